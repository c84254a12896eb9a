// The audio and video compression chapters. The whole compression chapter
// holds three per-channel lists (audio, voice talk, video); the template
// usually describes one channel, so each list is first grown to the device's
// number of channels by copying the template's first channel, then merged
// channel by channel in order of position.
#include <string>

#include "ability/AbilityAnalyze.h"  // result codes
#include "ability/AbilityMerge.h"
#include "ability/DeviceMerge.h"
#include "ability/MergeSteps.h"

using mergesteps::EnterBoth;
using mergesteps::EnterPath;
using mergesteps::EnterPathBoth;
using mergesteps::LeaveBoth;
using mergesteps::LeaveLevels;
using mergesteps::LeaveLevelsBoth;

namespace {

constexpr const char *kChapter = "AudioVideoCompressInfo";
constexpr uint32_t kTooManyChannels = UINT32_MAX;

// The text of the first child element of the current element ("" without one).
std::string KeyOf(CXmlDoc &doc) {
    std::string key;
    if (doc.EnterElement()) key = doc.GetText();
    doc.LeaveElement();
    return key;
}

// Inside a list: the device's first entry whose key is `key` (the cursor
// then stands on it). False when none has it.
bool FindEntryByKey(CXmlDoc &d, const std::string &key) {
    d.LeaveElement();
    if (!d.EnterElement()) return false;
    for (;;) {
        if (KeyOf(d) == key) return true;
        if (!d.NextElement()) return false;
    }
}

// Grows the template's list at `path` (the last name is the ChannelList)
// to the device's number of channels. Returns that number: 0 when either
// document lacks a level of the path, kTooManyChannels beyond the limit.
// With `removeParent`, a list parent the device lacks leaves the template.
uint32_t ExpandChannelList(CXmlDoc &t, CXmlDoc &d, std::initializer_list<const char *> path, bool removeParent) {
    uint32_t count = 0;
    int depth = 0;
    const size_t levels = path.size();
    size_t level = 0;
    for (const char *name : path) {
        const bool templateHas = t.FindElement(name);
        const bool deviceHas = templateHas && d.FindElement(name);
        if (!deviceHas) {
            if (templateHas && removeParent && level + 2 == levels) t.RemoveCurrentKeepPlace();
            break;
        }
        if (level + 1 == levels) {
            // Both have the list: count the device's channels.
            if (d.EnterElement()) {
                do ++count;
                while (count <= kAbilityMaxChannels && d.NextElement());
                d.LeaveElement();
            } else {
                d.LeaveElement();
                count = 1;  // an empty list: the template's channel stands alone
            }
            if (count > kAbilityMaxChannels) {
                count = kTooManyChannels;
                break;
            }
            if (t.EnterElement()) {
                CXmlDoc first;
                first.Parse(t.ToText().c_str());
                first.ResetToRoot();
                t.LeaveElement();
                for (uint32_t i = 1; i < count; ++i)
                    if (t.AddChildCopy(first)) t.LeaveElement();
            } else {
                t.LeaveElement();
            }
            break;
        }
        t.EnterElement();
        d.EnterElement();
        ++depth;
        ++level;
    }
    LeaveLevelsBoth(t, d, depth);
    return count;
}

// Marks the first channel of the template's list at `path` for all channels.
void MarkFirstChannel(CXmlDoc &t, std::initializer_list<const char *> path) {
    int entered = 0;
    if (EnterPath(t, path, &entered)) t.SetChildText("ChannelNumber", "0xff");
    LeaveLevels(t, entered);
}

// Runs `merge` on the first `count` channel entries both lists have, in
// order of position. The cursors stand on the lists' levels.
template <typename Merge>
void MergeChannels(CXmlDoc &t, CXmlDoc &d, std::initializer_list<const char *> path, uint32_t count, Merge merge) {
    int entered = 0;
    if (EnterPathBoth(t, d, path, &entered)) {
        for (uint32_t i = 0; i < count; ++i) {
            if (t.FindElement("ChannelEntry") && d.FindElement("ChannelEntry")) {
                t.EnterElement();
                d.EnterElement();
                merge();
                LeaveBoth(t, d);
            }
            t.NextElement();
            d.NextElement();
        }
    }
    LeaveLevelsBoth(t, d, entered);
}

#define AUDIO_PATH kChapter, "AudioCompressInfo", "Audio", "ChannelList"
#define VOICE_PATH kChapter, "AudioCompressInfo", "VoiceTalk", "ChannelList"
#define VIDEO_PATH kChapter, "VideoCompressInfo", "ChannelList"

void MergeAudioChannels(CXmlDoc &t, CXmlDoc &d, uint32_t count) {
    if (count == 0) MarkFirstChannel(t, {AUDIO_PATH, "ChannelEntry"});
    MergeChannels(t, d, {AUDIO_PATH}, count, [&] {
        CopyChildText(t, d, "ChannelNumber");
        MergeOrRemoveElement(t, d, "MainAudioEncodeType", "Range");
        MergeOrRemoveElement(t, d, "SubAudioEncodeType", "Range");
        MergeOrRemoveElement(t, d, "EventAudioEncodeType", "Range");
        MergeOrRemoveElement(t, d, "AudioInType", "Range");
        MergeOrRemoveElement(t, d, "AudioInVolume", "Min", "Max");
    });
}

void MergeVoiceTalkChannels(CXmlDoc &t, CXmlDoc &d, uint32_t count) {
    if (count == 0) MarkFirstChannel(t, {VOICE_PATH, "ChannelEntry"});
    MergeChannels(t, d, {VOICE_PATH}, count, [&] {
        CopyChildText(t, d, "ChannelNumber");
        MergeOrRemoveElement(t, d, "VoiceTalkEncodeType", "Range");
        MergeOrRemoveElement(t, d, "VoiceTalkInType", "Range");
    });
}

// One stream's encoding, from its encode type to its frame kinds.
void MergeStreamBody(CXmlDoc &t, CXmlDoc &d) {
    MergeChildTexts(t, d, "VideoEncodeType", "Range");
    MergeOrRemoveElement(t, d, "VideoEncodeEfficiency", "Range");
    CopyTextOrRemove(t, d, "VideoCabac");
    MergeVideoResolutionList(t, d, ResolutionMerge::kFull);
    MergeChildTexts(t, d, "IntervalBPFrame", "Range");
    CopyChildText(t, d, "Eframe");
}

// A stream the device lacks leaves the template; the template's cursor
// returns to the first child of the channel entry.
void MergeStreamChannel(CXmlDoc &t, CXmlDoc &d, const char *name) {
    if (!t.FindElement(name)) return;
    if (!d.FindElement(name)) {
        t.RemoveCurrentToFirstSibling();
        return;
    }
    t.EnterElement();
    d.EnterElement();
    MergeStreamBody(t, d);
    LeaveBoth(t, d);
}

// Only the first sub stream entry is merged.
void MergeSubChannelList(CXmlDoc &t, CXmlDoc &d) {
    if (!t.FindElement("SubChannelList")) return;
    if (!d.FindElement("SubChannelList")) {
        t.RemoveCurrentToFirstSibling();
        return;
    }
    t.EnterElement();
    d.EnterElement();
    if (EnterBoth(t, d, "SubChannelEntry")) {
        CopyChildText(t, d, "index");
        MergeStreamBody(t, d);
        LeaveBoth(t, d);
    }
    LeaveBoth(t, d);
}

void MergeVideoChannels(CXmlDoc &t, CXmlDoc &d, uint32_t count) {
    MergeChannels(t, d, {VIDEO_PATH}, count, [&] {
        CopyChildText(t, d, "ChannelNumber");
        MergeStreamChannel(t, d, "MainChannel");
        MergeSubChannelList(t, d);
        MergeStreamChannel(t, d, "EventChannel");
    });
}

void MergeCurrentCompressChannel(CXmlDoc &t, CXmlDoc &d) {
    CopyChildText(t, d, "ChannelNumber");
    CopyChildText(t, d, "VideoEncodeType");
    CopyChildText(t, d, "VideoResolution");
    MergeChildTexts(t, d, "VideoFrameRate", "Range");
    MergeChildTexts(t, d, "VideoBitrate", "Min", "Max", "Range");
    if (EnterBoth(t, d, "SubChannelList")) {
        if (EnterBoth(t, d, "SubChannelEntry")) {
            CopyChildText(t, d, "index");
            MergeVideoResolutionList(t, d, ResolutionMerge::kFrameRate);
            LeaveBoth(t, d);
        }
        LeaveBoth(t, d);
    }
}

}  // namespace

void MergeVideoResolutionList(CXmlDoc &t, CXmlDoc &d, ResolutionMerge mode) {
    if (!EnterBoth(t, d, "VideoResolutionList")) return;
    if (t.HasCursor()) {
        for (;;) {
            const std::string key = KeyOf(t);
            if (FindEntryByKey(d, key)) {
                t.EnterElement();
                d.EnterElement();
                if (mode == ResolutionMerge::kFull) {
                    CopyChildText(t, d, "Name");
                    CopyChildText(t, d, "Resolution");
                    CopyChildText(t, d, "VideoFrameRate");
                } else {
                    MergeChildTexts(t, d, "VideoFrameRate", "Range");
                }
                MergeChildTexts(t, d, "VideoBitrate", "Min", "Max", "Range");
                LeaveBoth(t, d);
                if (!t.NextElement()) break;
            } else {
                // Unmatched: removed; the look-up goes on with the entry behind it.
                const bool more = t.NextElement();
                if (more) t.PrevNode();
                t.RemoveCurrentKeepPlace();
                if (!more) break;
            }
        }
    }
    LeaveBoth(t, d);
}

void MarkAllCompressChannels(CXmlDoc &t) {
    MarkFirstChannel(t, {AUDIO_PATH, "ChannelEntry"});
    MarkFirstChannel(t, {VOICE_PATH, "ChannelEntry"});
    MarkFirstChannel(t, {VIDEO_PATH, "ChannelEntry"});
}

int32_t MergeAudioVideoCompressInfo(CXmlDoc &t, CXmlDoc &d, char *output, uint32_t outputSize, uint32_t *length) {
    if (!t.FindElement("DecviceAbility")) return kXmlWriteNoElement;
    t.EnterElement();
    const uint32_t audio = ExpandChannelList(t, d, {AUDIO_PATH}, true);
    const uint32_t voice = audio == kTooManyChannels ? 0 : ExpandChannelList(t, d, {VOICE_PATH}, true);
    const uint32_t video = audio == kTooManyChannels || voice == kTooManyChannels
                               ? 0
                               : ExpandChannelList(t, d, {VIDEO_PATH}, false);
    if (audio == kTooManyChannels || voice == kTooManyChannels || video == kTooManyChannels) {
        return kAbilityBadDeviceData;
    }
    MergeAudioChannels(t, d, audio);
    MergeVoiceTalkChannels(t, d, voice);
    MergeVideoChannels(t, d, video);
    return mergesteps::WriteMixedChapter(t, kChapter, output, outputSize, length);
}

int32_t MergeCurrentCompressInfo(CXmlDoc &t, CXmlDoc &d, char *output, uint32_t outputSize, uint32_t *length) {
    if (!t.FindElement("DecviceAbility")) return kXmlWriteNoElement;
    t.EnterElement();
    if (EnterBoth(t, d, "CurrentCompressInfo")) {
        MergeCurrentCompressChannel(t, d);
        LeaveBoth(t, d);
    }
    return mergesteps::WriteMixedChapter(t, "CurrentCompressInfo", output, outputSize, length);
}
