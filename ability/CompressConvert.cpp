// Conversions between the two forms of the whole encoding capability:
// "2.0" lists the encodings per channel and stream with a frame rate and
// bitrate per resolution; "1.0" is flatter, with one frame rate and bitrate
// per stream.
#include <string>

#include "ability/AbilityAnalyze.h"  // the reason code
#include "ability/AbilityBuilders.h"
#include "ability/MergeSteps.h"

using mergesteps::EnterPath;
using mergesteps::KeptElement;
using mergesteps::LeaveLevels;

namespace {

constexpr const char *kChapter = "AudioVideoCompressInfo";

// Appends a copy of the source element `name` (searched forward at the
// source's level) to the target's current element.
void CopyElement(CXmlDoc &source, CXmlDoc &target, const char *name) {
    if (source.FindElement(name) && target.AddChildCopy(source)) target.LeaveElement();
}

// The frame rate and bitrate taken from the first resolution entry of a
// stream; kept from one stream to the next and only ever replaced.
struct StreamRates {
    std::string frameRate;
    KeptElement bitrate;
};

// One stream of the "2.0" form into the "1.0" form, `first` names copied
// before the resolution list.
void ConvertStreamDown(CXmlDoc &s, CXmlDoc &t, std::initializer_list<const char *> first, StreamRates &rates) {
    for (const char *name : first) CopyElement(s, t, name);
    if (s.FindElement("VideoResolutionList")) {
        t.AddChild("VideoResolutionList");
        bool firstEntry = true;
        if (s.EnterElement()) {
            do {
                if (s.GetTagName() != "VideoResolutionEntry") continue;
                t.AddChild("VideoResolutionEntry");
                s.EnterElement();
                CopyElement(s, t, "Index");
                CopyElement(s, t, "Name");
                CopyElement(s, t, "Resolution");
                if (firstEntry) {
                    if (s.FindElement("VideoFrameRate")) rates.frameRate = s.GetText();
                    if (s.FindElement("VideoBitrate")) rates.bitrate.Take(s);
                    firstEntry = false;
                }
                s.LeaveElement();
                t.LeaveElement();
            } while (s.NextElement());
        }
        s.LeaveElement();
        t.LeaveElement();
    }
    if (!rates.frameRate.empty()) {
        t.AddChild("VideoFrameRate");
        t.AddChildWithText("Range", rates.frameRate.c_str());
        t.LeaveElement();
        t.LeaveElement();
    }
    rates.bitrate.AppendTo(t);
    CopyElement(s, t, "IntervalBPFrame");
    CopyElement(s, t, "Eframe");
}

// Holds the stream's frame rate and bitrate (when it has them) and removes
// them from it; the cursor stays on the stream. Returns which were taken.
unsigned TakeRates(CXmlDoc &doc, KeptElement &frameRate, KeptElement &bitrate) {
    unsigned taken = 0;
    for (KeptElement *kept : {&frameRate, &bitrate}) {
        if (!doc.EnterElement()) {
            doc.LeaveElement();
            return taken;
        }
        if (doc.FindElement(kept == &frameRate ? "VideoFrameRate" : "VideoBitrate")) {
            kept->Take(doc);
            doc.RemoveCurrentKeepPlace();
            taken |= kept == &frameRate ? 1u : 2u;
        }
        doc.LeaveElement();
    }
    return taken;
}

// Spreading copies the frame rate and bitrate into every resolution entry;
// a device answer could make that multiply to gigabytes. Beyond this many
// bytes of copies a stream keeps its frame rate and bitrate for itself.
constexpr size_t kSpreadLimit = 16u << 20;

size_t ResolutionEntries(CXmlDoc &doc) {
    size_t entries = 0;
    if (doc.EnterElement() && doc.FindElement("VideoResolutionList")) {
        if (doc.EnterElement()) {
            do
                if (doc.GetTagName() == "VideoResolutionEntry") ++entries;
            while (doc.NextElement());
        }
        doc.LeaveElement();  // back on the list
    }
    doc.LeaveElement();  // back on the stream
    return entries;
}

// Every resolution entry of the stream's list gets the stream's frame rate
// (the text of its Range) and a copy of its bitrate.
void SpreadRateToResolutions(CXmlDoc &doc, const KeptElement &frameRate, const KeptElement &bitrate) {
    const std::string rate = frameRate.FirstChildText();
    if (!doc.EnterElement()) {
        doc.LeaveElement();
        return;
    }
    if (doc.FindElement("VideoResolutionList") && doc.EnterElement()) {
        do {
            if (doc.GetTagName() != "VideoResolutionEntry") continue;
            if (frameRate.Has() && doc.AddChildWithText("VideoFrameRate", rate.c_str())) doc.LeaveElement();
            bitrate.AppendTo(doc);
        } while (doc.NextElement());
        doc.LeaveElement();
    } else if (!doc.HasCursor()) {
        doc.LeaveElement();  // the list had no entries: back on the list
    }
    doc.LeaveElement();
}

void LiftStream(CXmlDoc &doc, KeptElement &frameRate, KeptElement &bitrate) {
    const unsigned taken = TakeRates(doc, frameRate, bitrate);
    const size_t each = frameRate.PrintedSize() + bitrate.PrintedSize() + 64;
    if (ResolutionEntries(doc) > kSpreadLimit / each) {
        if (taken & 1u) frameRate.AppendTo(doc);
        if (taken & 2u) bitrate.AppendTo(doc);
        return;
    }
    SpreadRateToResolutions(doc, frameRate, bitrate);
}

}  // namespace

void ConvertAudioCompressV20ToV10(CXmlDoc &s, CXmlDoc &t) {
    if (!s.FindElement("AudioCompressInfo")) return;
    t.AddChild("AudioCompressInfo");
    s.EnterElement();
    int entered = 0;
    if (EnterPath(s, {"Audio", "ChannelList", "ChannelEntry"}, &entered)) {
        if (s.FindElement("MainAudioEncodeType")) {
            if (s.EnterElement() && s.FindElement("Range")) {
                t.AddChild("AudioEncodeType");
                if (t.AddChildCopy(s)) t.LeaveElement();
                t.LeaveElement();
            }
            s.LeaveElement();
        }
        CopyElement(s, t, "AudioInType");
    }
    LeaveLevels(s, entered);
    if (EnterPath(s, {"VoiceTalk", "ChannelList", "ChannelEntry"}, &entered)) {
        CopyElement(s, t, "VoiceTalkEncodeType");
        CopyElement(s, t, "VoiceTalkInType");
    }
    LeaveLevels(s, entered);
    s.LeaveElement();
    t.LeaveElement();
}

void ConvertVideoCompressV20ToV10(CXmlDoc &s, CXmlDoc &t, int32_t reason) {
    if (!s.FindElement("VideoCompressInfo")) return;
    t.AddChild("VideoCompressInfo");
    s.EnterElement();
    if (s.FindElement("ChannelList")) {
        t.AddChild("ChannelList");
        StreamRates rates;
        if (s.EnterElement()) {
            do {
                if (s.GetTagName() != "ChannelEntry") continue;
                t.AddChild("ChannelEntry");
                s.EnterElement();
                if (reason == kAbilityNotSupported) {
                    t.AddChildWithText("ChannelNumber", "1");
                    t.LeaveElement();
                } else {
                    CopyElement(s, t, "ChannelNumber");
                }
                if (s.FindElement("MainChannel")) {
                    t.AddChild("MainChannel");
                    s.EnterElement();
                    ConvertStreamDown(s, t, {"VideoEncodeType", "VideoEncodeEfficiency"}, rates);
                    s.LeaveElement();
                    t.LeaveElement();
                }
                if (s.FindElement("SubChannelList")) {
                    t.AddChild("SubChannelList");
                    s.EnterElement();
                    if (s.FindElement("SubChannelEntry")) {
                        t.AddChild("SubChannelEntry");
                        s.EnterElement();
                        ConvertStreamDown(s, t, {"index", "VideoEncodeType", "VideoEncodeEfficiency"}, rates);
                        s.LeaveElement();
                        t.LeaveElement();
                    }
                    s.LeaveElement();
                    t.LeaveElement();
                }
                s.LeaveElement();
                t.LeaveElement();
            } while (s.NextElement());
        }
        s.LeaveElement();
        t.LeaveElement();
    }
    s.LeaveElement();
    t.LeaveElement();
}

void ConvertAudioCompressV10ToV20(CXmlDoc &doc) {
    if (!doc.ResetToRoot() || !doc.FindElement(kChapter) || !doc.EnterElement()) return;
    KeptElement range, inType, talkType, talkIn, video;
    if (doc.FindElement("AudioCompressInfo")) {
        if (doc.EnterElement()) {
            if (doc.FindElement("AudioEncodeType")) {
                if (doc.EnterElement() && doc.FindElement("Range")) range.Take(doc);
                doc.LeaveElement();
            }
            if (doc.FindElement("AudioInType")) inType.Take(doc);
            if (doc.FindElement("VoiceTalkEncodeType")) talkType.Take(doc);
            if (doc.FindElement("VoiceTalkInType")) talkIn.Take(doc);
        }
        doc.LeaveElement();
    }
    doc.LeaveElement();
    doc.EnterElement();
    if (doc.FindElement("VideoCompressInfo")) {
        video.Take(doc);
        doc.RemoveCurrentKeepPlace();
    }
    doc.LeaveElement();
    doc.EnterElement();
    if (doc.FindElement("AudioCompressInfo")) doc.RemoveCurrentKeepPlace();
    doc.LeaveElement();  // on AudioVideoCompressInfo

    doc.AddChild("AudioCompressInfo");
    if (range.Has() || inType.Has()) {
        doc.AddChild("Audio");
        doc.AddChild("ChannelList");
        doc.AddChild("ChannelEntry");
        if (range.Has()) {
            for (const char *name : {"MainAudioEncodeType", "SubAudioEncodeType", "EventAudioEncodeType"}) {
                doc.AddChild(name);
                range.AppendTo(doc);
                doc.LeaveElement();
            }
        }
        inType.AppendTo(doc);
        LeaveLevels(doc, 3);
    }
    if (talkType.Has() || talkIn.Has()) {
        doc.AddChild("VoiceTalk");
        doc.AddChild("ChannelList");
        doc.AddChild("ChannelEntry");
        talkType.AppendTo(doc);
        talkIn.AppendTo(doc);
        LeaveLevels(doc, 3);
    }
    doc.LeaveElement();
    video.AppendTo(doc);
}

void ConvertVideoCompressV10ToV20(CXmlDoc &doc) {
    int entered = 0;
    if (!doc.ResetToRoot() ||
        !EnterPath(doc, {kChapter, "VideoCompressInfo", "ChannelList", "ChannelEntry"}, &entered))
        return;
    KeptElement frameRate, bitrate;
    if (doc.FindElement("MainChannel")) LiftStream(doc, frameRate, bitrate);
    if (doc.FindElement("SubChannelList")) {
        if (doc.EnterElement() && doc.FindElement("SubChannelEntry")) LiftStream(doc, frameRate, bitrate);
        doc.LeaveElement();
    }
    if (doc.FindElement("EventChannel")) LiftStream(doc, frameRate, bitrate);
    LeaveLevels(doc, entered);
}
