// Single-chapter builders: the network setting (types 2 and 13), the
// current encoding (type 4) and the RAID chapter (type 7).
#include <string.h>

#include <string>

#include "ability/AbilityAnalyze.h"
#include "ability/AbilityBuild.h"
#include "ability/AbilityBuilders.h"
#include "ability/DeviceMerge.h"

namespace {

// Network answers keep their first 70 characters; beyond them every blank
// (space, tab, line break, vertical tab, form feed, carriage return) goes.
constexpr size_t kNetworkTextKept = 70;

std::string WithoutLaterBlanks(const char *text) {
    const size_t length = strnlen(text, kXmlDocMaxText + 1);
    std::string out(text, length < kNetworkTextKept ? length : kNetworkTextKept);
    for (size_t i = out.size(); i < length; ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') continue;
        out += c;
    }
    return out;
}

// The template's chapter with the cursor on it and its origin mark set; the
// reason when the template lacks DecviceAbility or the chapter.
int32_t LocalChapter(CXmlDoc &doc, const std::string &path, const char *chapter, int32_t reason) {
    if (!doc.FindElement("DecviceAbility") || !doc.EnterElement() || !doc.FindElement(chapter)) return reason;
    doc.SetAttribute("xmlType", TemplateXmlType(path));
    return kAbilityOk;
}

}  // namespace

int32_t BuildNetworkAbility(const DeviceConfigRecord &record, int32_t reason, const char *deviceText, char *output,
                            uint32_t outputSize) {
    CXmlDoc doc;
    std::string path;
    const int32_t loaded = LoadDeviceTemplate(record, "Network", doc, &path);
    if (loaded != kAbilityOk) return loaded;
    uint32_t length = 0;
    if (reason == kAbilityNotSupported) {
        const int32_t found = LocalChapter(doc, path, "NetworkSetting", kAbilityNotSupported);
        if (found != kAbilityOk) return found;
        AbilityLog(3, "Network--device not support, return local xml immediately");
        return doc.WriteToBuffer(output, outputSize, &length);
    }
    if (!deviceText || !deviceText[0]) {
        AbilityLog(1, "Network--device data error");
        return kAbilityBadDeviceData;
    }
    CXmlDoc device;
    device.Parse(WithoutLaterBlanks(deviceText).c_str());
    device.ResetToRoot();
    AbilityLog(3, "Network--parse over");
    return MergeNetworkSetting(doc, device, output, outputSize, &length);
}

int32_t BuildCurrentEncodingAbility(const DeviceConfigRecord &record, int32_t reason, const char *deviceText,
                                    char *output, uint32_t outputSize) {
    CXmlDoc doc;
    std::string path;
    const int32_t loaded = LoadDeviceTemplate(record, "EncodeCurrent", doc, &path);
    if (loaded != kAbilityOk) return loaded;
    if (reason != 0) return reason;
    CXmlDoc device;
    device.Parse(deviceText);
    device.ResetToRoot();
    AbilityLog(3, "EncodeCurrent--parse over");
    uint32_t length = 0;
    return MergeCurrentCompressInfo(doc, device, output, outputSize, &length);
}

int32_t BuildRaidAbility(const DeviceConfigRecord &record, int32_t reason, const char *deviceText, char *output,
                         uint32_t outputSize) {
    if (reason == 0) {
        // The device's own text is the answer, with its terminating zero.
        const char *text = deviceText ? deviceText : "";
        const size_t length = strnlen(text, outputSize);
        if (!output || length >= outputSize) return kAbilityNoBuffer;
        if (text != output) memmove(output, text, length);
        output[length] = '\0';
        return kAbilityOk;
    }
    CXmlDoc doc;
    std::string path;
    const int32_t loaded = LoadDeviceTemplate(record, "Raid", doc, &path);
    if (loaded != kAbilityOk) return loaded;
    const int32_t found = LocalChapter(doc, path, "RAID", reason);
    if (found != kAbilityOk) return found;
    AbilityLog(3, "Raid--device not support, return local xml immediately");
    uint32_t length = 0;
    return doc.WriteToBuffer(output, outputSize, &length);
}
