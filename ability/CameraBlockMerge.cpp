// The camera parameter blocks: each block names its sub-elements in the
// templates' order and the child texts merged for each.
#include <stddef.h>

#include "ability/AbilityMerge.h"

namespace {

// Trims and fills a template's camera blocks from a device's answer: a block the device lacks is
// removed from the template, and one that both have is merged sub-element by sub-element. Tables
// of SubElement rows hold what to merge, and MergeBlock walks both documents into the block,
// passes each row to MergeOrRemoveElement and walks both out again. The day/night filter has its
// own routine because its schedule can stand in two places. Both documents carry a cursor shared
// by successive merges, so each EnterElement needs its matching LeaveElement.
struct SubElement {
    const char *name;
    const char *child1;
    const char *child2;
    const char *child3;
};

// The unused third child is nullptr: RANGE_DEFAULT("IrisSet") gives {"IrisSet", "Range",
// "Default", nullptr}.
#define RANGE_DEFAULT(name) {name, "Range", "Default", nullptr}
#define MIN_MAX_DEFAULT(name) {name, "Min", "Max", "Default"}

constexpr SubElement kWhiteBalance[] = {RANGE_DEFAULT("WhiteBalanceMode"), MIN_MAX_DEFAULT("WhiteBalanceModeRGain"),
                                        MIN_MAX_DEFAULT("WhiteBalanceModeBGain")};
// XML names are case-sensitive, so the lower-case start of exposureUSERSET has to stay as the
// documents spell it.
constexpr SubElement kExposure[] = {RANGE_DEFAULT("ExposureMode"), RANGE_DEFAULT("ExposureSet"),
                                    MIN_MAX_DEFAULT("exposureUSERSET"), MIN_MAX_DEFAULT("ExposureTarget")};
constexpr SubElement kGammaCorrection[] = {RANGE_DEFAULT("GammaCorrectionEnabled"),
                                           MIN_MAX_DEFAULT("GammaCorrectionLevel")};
constexpr SubElement kWdr[] = {RANGE_DEFAULT("WDREnabled"), MIN_MAX_DEFAULT("WDRLevel1"), MIN_MAX_DEFAULT("WDRLevel2"),
                               MIN_MAX_DEFAULT("WDRContrastLevel")};
constexpr SubElement kBacklight[] = {RANGE_DEFAULT("BacklightMode"), MIN_MAX_DEFAULT("BacklightLevel")};
constexpr SubElement kLowLightLimit[] = {RANGE_DEFAULT("LowLightLimitEnabled"), RANGE_DEFAULT("LowLightLimitLevel")};
constexpr SubElement kImageStabilize[] = {RANGE_DEFAULT("ImageStabilizeLevel")};
constexpr SubElement kDigitalNoiseReduction[] = {
    RANGE_DEFAULT("DigitalNoiseReductionEnable"), MIN_MAX_DEFAULT("DigitalNoiseReductionLevel"),
    MIN_MAX_DEFAULT("DigitalNoiseSpectralLevel"), MIN_MAX_DEFAULT("DigitalNoiseTemporalLevel")};
constexpr SubElement kAutoFocusMode[] = {RANGE_DEFAULT("FocusModeSet"), RANGE_DEFAULT("AFModeChoose"),
                                         RANGE_DEFAULT("MinFocusDistance"), RANGE_DEFAULT("ZoomSpeedLevel"),
                                         RANGE_DEFAULT("FocusSpeedLevel")};
// ExposureSet is also a row of kExposure; the two stay apart because each is looked up only after
// its own block has been entered.
constexpr SubElement kAutoExposureMode[] = {RANGE_DEFAULT("ExposureSet"),   RANGE_DEFAULT("IrisSet"),
                                            RANGE_DEFAULT("ShutterSet"),    RANGE_DEFAULT("GainSet"),
                                            MIN_MAX_DEFAULT("GainLimit"), MIN_MAX_DEFAULT("ExposureComp")};
// DigitalZoom here carries Min, Max and Default inside ZoomPara, while the channel-level setting
// of the same name is merged with Range and Default.
constexpr SubElement kZoomPara[] = {RANGE_DEFAULT("ZoomDisplay"), MIN_MAX_DEFAULT("ZoomLimit"),
                                    MIN_MAX_DEFAULT("DigitalZoom")};
constexpr SubElement kSnapExposure[] = {RANGE_DEFAULT("SnapMode"), MIN_MAX_DEFAULT("SnapGain1"),
                                        MIN_MAX_DEFAULT("SnapGain2")};
constexpr SubElement kDynamicContrast[] = {MIN_MAX_DEFAULT("DynamicContrastLevel")};
// The switching schedule of the day/night filter; the last entry only where
// the schedule stands inside the filter block.
constexpr SubElement kSwitchSchedule[] = {
    RANGE_DEFAULT("SwitchScheduleEnabled"), RANGE_DEFAULT("DayToNightFilterLevel"),
    RANGE_DEFAULT("NightToDayFilterLevel"), MIN_MAX_DEFAULT("DayNightFilterTime"),
    MIN_MAX_DEFAULT("NightDayFilterTime"),  {"TimeSchedule", "BeginTime", "EndTime", nullptr}};

#undef RANGE_DEFAULT
#undef MIN_MAX_DEFAULT

// Both documents must already stand inside the block; rows are handled in table order.
void MergeSubElements(CXmlDoc &tmpl, CXmlDoc &device, const SubElement *subs, size_t count) {
    for (size_t i = 0; i < count; ++i)
        MergeOrRemoveElement(tmpl, device, subs[i].name, subs[i].child1, subs[i].child2, subs[i].child3);
}

// N is deduced from the table, so a new row is merged without a count to update: kGammaCorrection
// gives N = 2.
template <size_t N>
void MergeBlock(CXmlDoc &tmpl, CXmlDoc &device, const char *block, const SubElement (&subs)[N]) {
    // The template decides what can appear: a block found only in the device's document is
    // ignored.
    if (!tmpl.FindElement(block)) return;
    if (!device.FindElement(block)) {
        // Returns before either document is entered, so the depth of both cursors is unchanged for
        // the channel's next step.
        tmpl.RemoveCurrentKeepPlace();
        return;
    }
    tmpl.EnterElement();
    device.EnterElement();
    MergeSubElements(tmpl, device, subs, N);
    tmpl.LeaveElement();
    device.LeaveElement();
}

}  // namespace

// These wrappers share one signature so that the channel step table can hold them as function
// pointers and call them in turn.
void MergeWhiteBalance(CXmlDoc &t, CXmlDoc &d) { MergeBlock(t, d, "WhiteBalance", kWhiteBalance); }
void MergeExposure(CXmlDoc &t, CXmlDoc &d) { MergeBlock(t, d, "Exposure", kExposure); }
void MergeGammaCorrection(CXmlDoc &t, CXmlDoc &d) { MergeBlock(t, d, "GammaCorrection", kGammaCorrection); }
void MergeWdr(CXmlDoc &t, CXmlDoc &d) { MergeBlock(t, d, "WDR", kWdr); }
void MergeBacklight(CXmlDoc &t, CXmlDoc &d) { MergeBlock(t, d, "Backlight", kBacklight); }
void MergeLowLightLimit(CXmlDoc &t, CXmlDoc &d) { MergeBlock(t, d, "LowLightLimit", kLowLightLimit); }
void MergeImageStabilize(CXmlDoc &t, CXmlDoc &d) { MergeBlock(t, d, "ImageStabilize", kImageStabilize); }
void MergeDigitalNoiseReduction(CXmlDoc &t, CXmlDoc &d) {
    MergeBlock(t, d, "DigitalNoiseReduction", kDigitalNoiseReduction);
}
void MergeAutoFocusMode(CXmlDoc &t, CXmlDoc &d) { MergeBlock(t, d, "AutoFocusMode", kAutoFocusMode); }
void MergeAutoExposureMode(CXmlDoc &t, CXmlDoc &d) { MergeBlock(t, d, "AutoExposureMode", kAutoExposureMode); }
void MergeZoomPara(CXmlDoc &t, CXmlDoc &d) { MergeBlock(t, d, "ZoomPara", kZoomPara); }
void MergeSnapExposure(CXmlDoc &t, CXmlDoc &d) { MergeBlock(t, d, "SnapExposure", kSnapExposure); }
void MergeDynamicContrast(CXmlDoc &t, CXmlDoc &d) { MergeBlock(t, d, "DynamicContrast", kDynamicContrast); }

// Devices place the switching schedule inside the filter block or after it.
void MergeDayNightFilter(CXmlDoc &t, CXmlDoc &d) {
    if (!t.FindElement("DayNightFilter")) return;
    if (!d.FindElement("DayNightFilter")) {
        t.RemoveCurrentKeepPlace();
        return;
    }
    t.EnterElement();
    d.EnterElement();
    MergeOrRemoveElement(t, d, "DayNightFilterType", "Range", "Default");
    // Six rows in all; the five passed as kAll - 1 leave out TimeSchedule, which must therefore
    // stay last in the table.
    constexpr size_t kAll = sizeof kSwitchSchedule / sizeof kSwitchSchedule[0];
    if (t.FindElement("SwitchSchedule")) {
        if (d.FindElement("SwitchSchedule")) {
            t.EnterElement();
            d.EnterElement();
            MergeSubElements(t, d, kSwitchSchedule, kAll);
            t.LeaveElement();
            d.LeaveElement();
        } else {
            // The filter block holds no schedule, so the device cursor steps out to search the
            // level on which the filter block itself stands.
            d.LeaveElement();
            if (d.FindElement("SwitchSchedule")) {
                t.EnterElement();
                d.EnterElement();
                MergeSubElements(t, d, kSwitchSchedule, kAll - 1);  // no time schedule there
                t.LeaveElement();
                d.LeaveElement();
                // Goes down one level again because the LeaveElement that ends the function
                // expects the device document to be one level deep.
                d.EnterElement();
            } else {
                // The device has the schedule in neither place, so the template loses it.
                t.RemoveCurrentKeepPlace();
                d.EnterElement();
            }
        }
    }
    MergeOrRemoveElement(t, d, "AlarmInTrigType", "Range");
    t.LeaveElement();
    d.LeaveElement();
}
