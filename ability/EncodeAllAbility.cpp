// The whole encoding capability, AudioVideoCompressInfo with its audio and
// video parts. Form "2.0" (type 8) lists the encodings per channel and
// stream; form "1.0" (type 3) is the older, flatter form, made from the
// "2.0" answer. Devices answering in the "1.0" form are lifted to "2.0";
// devices that only give binary compression-ability records have them
// turned into a "2.0" document first.
#include <string.h>

#include <string>

#include "ability/AbilityAnalyze.h"
#include "ability/AbilityBuild.h"
#include "ability/AbilityBuilders.h"
#include "ability/AbilityPackage.h"
#include "ability/DeviceMerge.h"

namespace {

constexpr const char *kChapter = "AudioVideoCompressInfo";

// The template is put back on its root because the merge looks for DecviceAbility there; the
// device cursor must already be in place.
int32_t Merge(CXmlDoc &doc, CXmlDoc &device, char *output, uint32_t outputSize) {
    doc.ResetToRoot();
    uint32_t length = 0;
    const int32_t result = MergeAudioVideoCompressInfo(doc, device, output, outputSize, &length);
    if (result == kAbilityBadDeviceData)
        AbilityLog(1, "EncodeAllV20--device lists more than %u channels", kAbilityMaxChannels);
    return result;
}

}  // namespace

// Three ways lead to an answer: the marked template when the device does not support the query,
// converted records merged into the template, or the device's XML. XML whose root is the chapter
// is returned without the template; other XML is merged.
int32_t BuildEncodeAllV20Ability(const DeviceConfigRecord &record, int32_t reason, const char *deviceText,
                                 char *output, uint32_t outputSize, const char *condition, bool structFormat,
                                 uint32_t deviceLength) {
    CXmlDoc doc;
    std::string path;
    int32_t loaded = LoadDeviceTemplate(record, "EncodeAllV20", doc, &path);
    if (loaded != kAbilityOk) {
        if (reason == kAbilityNotSupported) return loaded;
        doc = CXmlDoc();  // a device answer may stand without a template
    }
    uint32_t length = 0;
    if (reason == kAbilityNotSupported) {
        // Marking needs the cursor on the chapter's level and leaves it there. The chapter is then
        // found again so that xmlType lands on it.
        if (!doc.FindElement("DecviceAbility")) return kAbilityNotSupported;
        doc.EnterElement();
        MarkAllCompressChannels(doc);
        if (!doc.FindElement(kChapter)) return kAbilityNotSupported;
        doc.SetAttribute("xmlType", TemplateXmlType(path));
        AbilityLog(3, "EncodeAllV20--device not support, return local xml with ChannelNumber 0xff");
        return doc.WriteToBuffer(output, outputSize, &length);
    }
    CXmlDoc device;
    if (structFormat) {
        AbilityLog(3, "EncodeAllV20--device suppot struct format, convert struct to xml");
        // No IP channel data is passed, so a condition that names no channels yields the analogue
        // channels only. False also covers too many channels and an oversized document.
        if (!ConvertCompressAbilityRecords(device, reinterpret_cast<const uint8_t *>(deviceText), deviceLength,
                                           condition, record, nullptr, 0)) {
            AbilityLog(1, "EncodeAllV20--compression records shorter than the channels asked");
            return kAbilityBadDeviceData;
        }
        device.ResetToRoot();
        AbilityLog(3, "EncodeAllV20--parse over");
        return Merge(doc, device, output, outputSize);
    }
    device.Parse(deviceText);
    if (device.ResetToRoot() && device.FindElement(kChapter)) {
        // The version is taken from the first attribute, whatever its name. Any text other than
        // "2.0" sends both parts through the conversion.
        if (device.GetFirstAttributeValue() != "2.0") {
            AbilityLog(3, "EncodeAllV20--device suppot EncodeAllV10, change the format");
            ConvertAudioCompressV10ToV20(device);
            ConvertVideoCompressV10ToV20(device);
            // The reset puts the version on the root element wherever the conversions left the
            // cursor.
            device.ResetToRoot();
            device.SetAttribute("version", "2.0");
        }
        AbilityLog(3, "EncodeAllV20--device support, return device data without parse");
        return device.WriteToBuffer(output, outputSize, &length);
    }
    AbilityLog(3, "EncodeAllV20--parse over");
    return Merge(doc, device, output, outputSize);
}

// The output buffer is used twice, first for the "2.0" answer and then for the "1.0" one, so it
// must be large enough for either. If the first step fails, its result is passed on.
int32_t BuildEncodeAllV10Ability(const DeviceConfigRecord &record, int32_t reason, const char *deviceText,
                                 char *output, uint32_t outputSize, const char *condition) {
    AbilityLog(3, "EncodeAllV10-- process as encode all v10 first");
    const int32_t built =
        BuildEncodeAllV20Ability(record, reason, deviceText, output, outputSize, condition, false, 0);
    if (built != kAbilityOk) return built;
    AbilityLog(3, "EncodeAllV10-- process as encode all v10 succ");
    CXmlDoc source;
    source.Parse(output);
    CXmlDoc target;
    target.AddRoot(kChapter);
    target.SetAttribute("version", "1.0");
    if (source.ResetToRoot() && source.FindElement(kChapter)) {
        if (source.EnterElement()) {
            ConvertAudioCompressV20ToV10(source, target);
            ConvertVideoCompressV20ToV10(source, target, reason);
        }
        // Needed even when EnterElement found no child, as in the merge code, where a failed enter
        // is also followed by a leave.
        source.LeaveElement();
    }
    // Cleared only after the "2.0" text has been parsed and converted, since source is read from
    // this same buffer.
    memset(output, 0, outputSize);
    target.ResetToRoot();
    target.SetAttribute("xmlType", "mix");
    AbilityLog(3, "EncodeAllV10--parse over");
    uint32_t length = 0;
    return target.WriteToBuffer(output, outputSize, &length);
}
