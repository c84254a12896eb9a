// The camera parameter chapter: per video channel the image settings the
// camera offers. The template's channel list is grown to the device's
// number of channels, then each channel is merged setting by setting in the
// templates' order. Devices wrap each channel in a ChannelEntry or let the
// channels' elements follow one another, each channel starting with its
// ChannelNumber; both layouts are read, the second regrouped by channel.
#include <string>

#include "ability/AbilityAnalyze.h"  // result codes
#include "ability/AbilityMerge.h"
#include "ability/DeviceMerge.h"
#include "ability/MergeSteps.h"

using mergesteps::EnterBoth;
using mergesteps::LeaveBoth;

namespace {

constexpr uint32_t kTooManyChannels = UINT32_MAX;

enum class Step { kCopy, kChildrenOrDrop, kCopyOrDrop, kBlock, kLightInhibit };

struct ChannelStep {
    Step step;
    const char *name;
    const char *c1;
    const char *c2;
    const char *c3;
    void (*block)(CXmlDoc &, CXmlDoc &);
};

#define COPY(n) {Step::kCopy, n, nullptr, nullptr, nullptr, nullptr}
#define DROP1(n, a) {Step::kChildrenOrDrop, n, a, nullptr, nullptr, nullptr}
#define DROP2(n, a, b) {Step::kChildrenOrDrop, n, a, b, nullptr, nullptr}
#define DROP3(n) {Step::kChildrenOrDrop, n, "Min", "Max", "Default", nullptr}
#define BLOCK(f) {Step::kBlock, nullptr, nullptr, nullptr, nullptr, f}

// One channel's settings in the templates' order.
constexpr ChannelStep kChannelSteps[] = {
    COPY("ChannelNumber"),
    DROP2("PowerLineFrequencyMode", "Range", "Default"),
    BLOCK(MergeWhiteBalance),
    BLOCK(MergeExposure),
    DROP2("IrisMode", "Range", "Default"),
    DROP3("AutoApertureLevel"),
    DROP3("GainLevel"),
    DROP3("BrightnessLevel"),
    DROP3("ContrastLevel"),
    DROP3("SharpnessLevel"),
    DROP3("HorizonAperture"),
    DROP3("VerticalAperture"),
    DROP3("ChromaSuppress"),
    DROP3("SaturationLevel"),
    DROP3("HueLevel"),
    BLOCK(MergeGammaCorrection),
    BLOCK(MergeWdr),
    BLOCK(MergeDayNightFilter),
    BLOCK(MergeBacklight),
    BLOCK(MergeLowLightLimit),
    BLOCK(MergeImageStabilize),
    DROP2("CameraIRCorrection", "Range", "Default"),
    DROP1("HighSensitivitySupport", "Range"),
    DROP1("InitializeLensSupport", "Range"),
    DROP1("CameraResetSupport", "Range"),
    DROP1("CameraRestoreSupport", "Range"),
    DROP2("Mirror", "Range", "Default"),
    DROP1("EPTZ", "Range"),
    DROP1("LOCALOUTPUT", "Range"),
    BLOCK(MergeDigitalNoiseReduction),
    DROP2("SceneMode", "Range", "Default"),
    DROP2("ColorRange", "Range", "Default"),
    DROP2("DigitalZoom", "Range", "Default"),
    DROP1("DeadPixelDetect", "Range"),
    DROP1("LINEENCODE", "Range"),
    {Step::kCopyOrDrop, "OnepushFocus", nullptr, nullptr, nullptr, nullptr},
    DROP1("Dehaze", "DehazeEnable"),
    DROP2("DimmerMode", "Range", "Default"),
    DROP2("PaletteMode", "Range", "Default"),
    DROP2("EnhancedMode", "Range", "Default"),
    DROP1("FilterSwitch", "Range"),
    DROP3("FocusSpeed"),
    DROP3("AutoCompensationInterval"),
    DROP1("SmartIR", "Range"),
    DROP1("Illumination", "Range"),
    {Step::kLightInhibit, "LightInhibit", nullptr, nullptr, nullptr, nullptr},
    DROP1("GrayLevel", "Range"),
    BLOCK(MergeAutoFocusMode),
    BLOCK(MergeAutoExposureMode),
    BLOCK(MergeZoomPara),
    BLOCK(MergeSnapExposure),
    BLOCK(MergeDynamicContrast),
};

#undef COPY
#undef DROP1
#undef DROP2
#undef DROP3
#undef BLOCK

// Copies the device's attribute values onto the template's element (an
// attribute the device lacks becomes empty).
void CopyAttributes(CXmlDoc &t, CXmlDoc &d, const char *name, std::initializer_list<const char *> attributes) {
    if (!t.FindElement(name) || !d.FindElement(name)) return;
    for (const char *attribute : attributes) t.SetAttribute(attribute, d.GetAttribute(attribute).c_str());
}

void MergeLightInhibit(CXmlDoc &t, CXmlDoc &d) {
    if (!t.FindElement("LightInhibit")) return;
    if (!d.FindElement("LightInhibit")) {
        t.RemoveCurrentKeepPlace();
        return;
    }
    t.EnterElement();
    d.EnterElement();
    CopyAttributes(t, d, "LightInhibitEnable", {"opt"});
    CopyAttributes(t, d, "level", {"min", "max"});
    LeaveBoth(t, d);
}

void MergeOneChannel(CXmlDoc &t, CXmlDoc &d) {
    for (const ChannelStep &s : kChannelSteps) {
        switch (s.step) {
            case Step::kCopy: CopyChildText(t, d, s.name); break;
            case Step::kChildrenOrDrop: MergeOrRemoveElement(t, d, s.name, s.c1, s.c2, s.c3); break;
            case Step::kCopyOrDrop: CopyTextOrRemove(t, d, s.name); break;
            case Step::kBlock: s.block(t, d); break;
            case Step::kLightInhibit: MergeLightInhibit(t, d); break;
        }
    }
}

// The device's channels: its ChannelEntry children, else its ChannelNumber
// children. Counting stops past the limit.
uint32_t CountDeviceChannels(CXmlDoc &d) {
    uint32_t entries = 0;
    uint32_t numbers = 0;
    if (d.EnterElement()) {
        do {
            const std::string tag = d.GetTagName();
            if (tag == "ChannelEntry") ++entries;
            if (tag == "ChannelNumber") ++numbers;
        } while (entries <= kAbilityMaxChannels && numbers <= kAbilityMaxChannels && d.NextElement());
    }
    d.LeaveElement();
    const uint32_t count = entries ? entries : numbers;
    return count > kAbilityMaxChannels ? kTooManyChannels : count;
}

uint32_t ExpandCameraChannelList(CXmlDoc &t, CXmlDoc &d) {
    uint32_t count = 0;
    if (EnterBoth(t, d, "CAMERAPARA")) {
        if (t.FindElement("ChannelList") && d.FindElement("ChannelList")) {
            count = CountDeviceChannels(d);
            if (count != kTooManyChannels) {
                t.EnterElement();
                for (uint32_t i = 1; i < count; ++i) DuplicateElement(t, "ChannelEntry");
                t.LeaveElement();
            }
        }
        LeaveBoth(t, d);
    }
    return count;
}

// Moves from inside one channel entry into the next one; false (and the
// cursor on the list's level) when there is none.
bool NextEntry(CXmlDoc &doc) {
    doc.LeaveElement();
    if (!doc.NextElement() || !doc.FindElement("ChannelEntry")) return false;
    doc.EnterElement();
    return true;
}

// Channels given one after another, each starting with its ChannelNumber,
// regrouped into one ChannelEntry per channel (elements before the first
// number belong to no channel). A channel's look-ups then end at the next
// channel's number: a setting one channel lacks is not taken from the
// channel behind it, and the look-ups of all channels together stay linear
// in the size of the list. `d` stands inside the device's ChannelList.
void GroupDirectChannels(CXmlDoc &d, CXmlDoc &grouped) {
    grouped.AddRoot("ChannelList");
    bool inEntry = false;
    if (d.HasCursor()) {
        do {
            if (d.GetTagName() == "ChannelNumber") {
                grouped.ResetToRoot();
                grouped.AddChild("ChannelEntry");
                inEntry = true;
            }
            if (inEntry && grouped.AddChildCopy(d)) grouped.LeaveElement();
        } while (d.NextElement());
    }
    grouped.ResetToRoot();
}

void MergeCameraChannels(CXmlDoc &t, CXmlDoc &d, uint32_t count) {
    if (!EnterBoth(t, d, "CAMERAPARA")) return;
    if (EnterBoth(t, d, "ChannelList")) {
        CXmlDoc grouped;
        const bool wrapped = d.FindElement("ChannelEntry");
        if (!wrapped) GroupDirectChannels(d, grouped);
        CXmlDoc &source = wrapped ? d : grouped;
        if (!wrapped) source.EnterElement();
        bool deviceInEntry = source.FindElement("ChannelEntry");
        if (deviceInEntry) source.EnterElement();
        bool templateInEntry = t.FindElement("ChannelEntry");
        if (templateInEntry) t.EnterElement();
        for (uint32_t i = 0; i < count && templateInEntry && deviceInEntry; ++i) {
            MergeOneChannel(t, source);
            if (i + 1 == count) break;
            templateInEntry = NextEntry(t);
            deviceInEntry = NextEntry(source);
        }
        if (templateInEntry) t.LeaveElement();
        if (wrapped && deviceInEntry) d.LeaveElement();
        LeaveBoth(t, d);
    }
    LeaveBoth(t, d);
}

}  // namespace

int32_t MergeCameraPara(CXmlDoc &t, CXmlDoc &d, char *output, uint32_t outputSize, uint32_t *length) {
    if (!t.FindElement("DecviceAbility")) return kXmlWriteNoElement;
    t.EnterElement();
    const uint32_t count = ExpandCameraChannelList(t, d);
    if (count == kTooManyChannels) {
        return kAbilityBadDeviceData;
    }
    MergeCameraChannels(t, d, count);
    return mergesteps::WriteMixedChapter(t, "CAMERAPARA", output, outputSize, length);
}
