// The ability builders beyond the soft- and hardware chapter: each answers one
// ability type with one chapter of the device's template, merged with the
// device's own answer where the type allows, and returns a result code of
// the component (AbilityAnalyze.h). `deviceText` may lie in `output` itself:
// every builder has read it before it writes.
#ifndef ABILITY_BUILDERS_H
#define ABILITY_BUILDERS_H

#include <stddef.h>
#include <stdint.h>

#include "ability/DeviceConfigRecord.h"
#include "ability/XmlDoc.h"

// The video-picture query without a channel in its condition.
constexpr int32_t kAbilityParameterError = 17;

// Types 2 and 13: the network chapter.
int32_t BuildNetworkAbility(const DeviceConfigRecord &record, int32_t reason, const char *deviceText, char *output,
                            uint32_t outputSize);
// Type 4: the current encoding chapter.
int32_t BuildCurrentEncodingAbility(const DeviceConfigRecord &record, int32_t reason, const char *deviceText,
                                    char *output, uint32_t outputSize);
// Type 7: the RAID chapter; a device that answered is passed on as it answered.
int32_t BuildRaidAbility(const DeviceConfigRecord &record, int32_t reason, const char *deviceText, char *output,
                         uint32_t outputSize);

// Types 9 (per-channel form "2.0") and 5 (one-channel form "1.0"): the camera parameters.
int32_t BuildFrontParamV20Ability(const DeviceConfigRecord &record, int32_t reason, const char *deviceText,
                                  char *output, uint32_t outputSize);
int32_t BuildFrontParamV10Ability(const DeviceConfigRecord &record, int32_t reason, const char *deviceText,
                                  char *output, uint32_t outputSize);
// A one-channel camera chapter rearranged into the per-channel form in place;
// the cursor ends on CAMERAPARA. A document without CAMERAPARA stays as it is.
void ConvertCameraParaV10ToV20(CXmlDoc &doc);

// Types 8 (form "2.0") and 3 (form "1.0"): the whole encoding capability.
// With `structFormat`, `deviceText` holds `deviceLength` bytes of binary
// compression-ability records instead of XML.
int32_t BuildEncodeAllV20Ability(const DeviceConfigRecord &record, int32_t reason, const char *deviceText,
                                 char *output, uint32_t outputSize, const char *condition, bool structFormat,
                                 uint32_t deviceLength);
int32_t BuildEncodeAllV10Ability(const DeviceConfigRecord &record, int32_t reason, const char *deviceText,
                                 char *output, uint32_t outputSize, const char *condition);
// Conversions between the two forms (cursors as their builders leave them:
// the source inside AudioVideoCompressInfo, the target on its root).
void ConvertAudioCompressV20ToV10(CXmlDoc &source, CXmlDoc &target);
void ConvertVideoCompressV20ToV10(CXmlDoc &source, CXmlDoc &target, int32_t reason);
void ConvertAudioCompressV10ToV20(CXmlDoc &doc);
void ConvertVideoCompressV10ToV20(CXmlDoc &doc);

// The IP channel configuration as far as the channel list of the records reads it.
constexpr uint32_t kIpChannelConfigSize = 50792;
constexpr uint32_t kIpChannelCountAt = 12;      // u8
constexpr uint32_t kIpChannelFirstAt = 16;      // u32
constexpr uint32_t kIpChannelEnabledAt = 84;    // u8 per channel
constexpr uint32_t kIpChannelEntrySize = 296;
// Builds a "2.0" AudioVideoCompressInfo (video part only) into the empty
// `target` from one 160232-byte compression-ability record per channel of the
// condition's VideoChannelNumber list ("0xff" or none: the analogue channels
// of `record`, then the enabled IP channels of `ipChannels`, which may be
// null). False, with `target` left empty, when `records` holds fewer records
// than the list names channels, the list names more than the channel limit,
// or the document would grow beyond 16 MB.
bool ConvertCompressAbilityRecords(CXmlDoc &target, const uint8_t *records, size_t recordsLength,
                                   const char *condition, const DeviceConfigRecord &record,
                                   const uint8_t *ipChannels, size_t ipChannelsLength);

// Types 12, 14, 15, 16 and 609: answered from the template alone.
int32_t BuildUserAbility(const DeviceConfigRecord &record, int32_t reason, const char *condition, char *output,
                         uint32_t outputSize);
int32_t BuildVideoPicAbility(const DeviceConfigRecord &record, int32_t reason, const char *condition, char *output,
                             uint32_t outputSize);
int32_t BuildJpegCaptureAbility(const DeviceConfigRecord &record, int32_t reason, const char *condition,
                                char *output, uint32_t outputSize);
int32_t BuildSerialAbility(const DeviceConfigRecord &record, int32_t reason, const char *condition, char *output,
                           uint32_t outputSize);
int32_t BuildDecoderAbility(const DeviceConfigRecord &record, int32_t reason, const char *condition, char *output,
                            uint32_t outputSize);

#endif  // ABILITY_BUILDERS_H
