// Merging a device's own network, compression and camera parameter answers
// into the local template of the same chapter. Each merge takes the template
// (cursor on its root) and the parsed device answer (cursor on its root),
// grows and edits the template, and writes the template's chapter marked
// "mix" into `output`. Results: 0, 1001 (output too small), 1004 (the device
// lists more channels than an answer may hold) or 1006 (template without
// DecviceAbility or without the chapter).
#ifndef ABILITY_DEVICE_MERGE_H
#define ABILITY_DEVICE_MERGE_H

#include <stddef.h>
#include <stdint.h>

#include "ability/XmlDoc.h"

// Most channels a channel list of a merged answer is grown to: every channel
// a device can report (255 analogue and 255 IP channels) and a little more.
constexpr uint32_t kAbilityMaxChannels = 512;

// Network setting (ability types 2 and 13).
int32_t MergeNetworkSetting(CXmlDoc &tmpl, CXmlDoc &device, char *output, uint32_t outputSize, uint32_t *length);
// The security blocks, called with both cursors at the level where the block stands.
void MergeWep(CXmlDoc &tmpl, CXmlDoc &device);
void MergeWpaPsk(CXmlDoc &tmpl, CXmlDoc &device);
void MergeWpa2Psk(CXmlDoc &tmpl, CXmlDoc &device);
void MergeWpaEnterprise(CXmlDoc &tmpl, CXmlDoc &device);
void MergeWps(CXmlDoc &tmpl, CXmlDoc &device);

// Audio and video compression (ability type 8) and current encoding (type 4).
int32_t MergeAudioVideoCompressInfo(CXmlDoc &tmpl, CXmlDoc &device, char *output, uint32_t outputSize,
                                    uint32_t *length);
int32_t MergeCurrentCompressInfo(CXmlDoc &tmpl, CXmlDoc &device, char *output, uint32_t outputSize,
                                 uint32_t *length);
// With the cursor at the level of AudioVideoCompressInfo: the first channel
// of its audio, voice-talk and video lists gets the channel number "0xff"
// (all channels). The cursor stays on that level.
void MarkAllCompressChannels(CXmlDoc &tmpl);
// Resolution lists: every template entry is matched with the device entry of
// the same key (the text of the entry's first child element); unmatched
// template entries are removed. Full mode copies name, resolution and frame
// rate; frame-rate mode merges the frame rate's range. Both merge the bitrate.
enum class ResolutionMerge { kFull, kFrameRate };
void MergeVideoResolutionList(CXmlDoc &tmpl, CXmlDoc &device, ResolutionMerge mode);

// Camera parameters (ability type 9).
int32_t MergeCameraPara(CXmlDoc &tmpl, CXmlDoc &device, char *output, uint32_t outputSize, uint32_t *length);

#endif  // ABILITY_DEVICE_MERGE_H
