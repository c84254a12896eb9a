// The camera (front-end) parameter abilities. Form "2.0" (type 9) holds the
// parameters per channel in CAMERAPARA/ChannelList/ChannelEntry; form "1.0"
// (type 5) holds one channel's parameters directly under CAMERAPARA and is
// made from the first channel of the "2.0" answer.
#include <string.h>

#include <string>

#include "ability/AbilityAnalyze.h"
#include "ability/AbilityBuild.h"
#include "ability/AbilityBuilders.h"
#include "ability/AbilityPackage.h"
#include "ability/DeviceMerge.h"
#include "ability/MergeSteps.h"

namespace {

// Reads the template for a builder that may go on without one: 0 and the
// template, 0 and an empty document when a device answer can stand without
// it, else 1002 or 1003.
int32_t LoadTemplateOrEmpty(const DeviceConfigRecord &record, const char *logWord, int32_t reason, CXmlDoc &doc,
                            std::string *path) {
    const int32_t loaded = LoadDeviceTemplate(record, logWord, doc, path);
    if (loaded == kAbilityOk || reason != kAbilityNotSupported) {
        if (loaded != kAbilityOk) doc = CXmlDoc();
        return kAbilityOk;
    }
    return loaded;
}

}  // namespace

int32_t BuildFrontParamV20Ability(const DeviceConfigRecord &record, int32_t reason, const char *deviceText,
                                  char *output, uint32_t outputSize) {
    CXmlDoc doc;
    std::string path;
    const int32_t loaded = LoadTemplateOrEmpty(record, "FrontParamV20", reason, doc, &path);
    if (loaded != kAbilityOk) return loaded;
    uint32_t length = 0;
    if (reason == kAbilityNotSupported) {
        if (!doc.FindElement("DecviceAbility") || !doc.EnterElement() || !doc.FindElement("CAMERAPARA"))
            return kAbilityNotSupported;
        // The first channel stands for all channels.
        int entered = 0;
        mergesteps::EnterPath(doc, {"CAMERAPARA", "ChannelList", "ChannelEntry"}, &entered);
        if (entered == 3) doc.SetChildText("ChannelNumber", "0xff");
        mergesteps::LeaveLevels(doc, entered);  // back on CAMERAPARA
        doc.SetAttribute("xmlType", "mix");
        AbilityLog(3, "FrontParamV20--device not support, return local xml with ChannelNumber 0xff");
        return doc.WriteToBuffer(output, outputSize, &length);
    }
    CXmlDoc device;
    device.Parse(deviceText);
    if (device.ResetToRoot() && device.FindElement("CAMERAPARA")) {
        if (device.GetFirstAttributeValue() != "2.0") {
            AbilityLog(3, "FrontParamV20--device support FrontParamV10, change the format");
            ConvertCameraParaV10ToV20(device);
            device.SetAttribute("version", "2.0");
        }
        AbilityLog(3, "FrontParamV20--device support, return device data without parse");
        return device.WriteToBuffer(output, outputSize, &length);
    }
    doc.ResetToRoot();
    AbilityLog(3, "FrontParamV20--parse over");
    const int32_t merged = MergeCameraPara(doc, device, output, outputSize, &length);
    if (merged == kAbilityBadDeviceData)
        AbilityLog(1, "FrontParamV20--device lists more than %u channels", kAbilityMaxChannels);
    return merged;
}

int32_t BuildFrontParamV10Ability(const DeviceConfigRecord &record, int32_t reason, const char *deviceText,
                                  char *output, uint32_t outputSize) {
    AbilityLog(3, "FrontParamV10-- process as front param v20 first");
    const int32_t built = BuildFrontParamV20Ability(record, reason, deviceText, output, outputSize);
    if (built != kAbilityOk) return built;
    AbilityLog(3, "FrontParamV10-- process as front param v20 succ");
    CXmlDoc source;
    source.Parse(output);
    CXmlDoc result;
    result.AddRoot("CAMERAPARA");
    result.SetAttribute("version", "1.0");
    int entered = 0;
    if (!source.ResetToRoot() || !mergesteps::EnterPath(source, {"CAMERAPARA", "ChannelList", "ChannelEntry"}, &entered))
        return kAbilityOk;  // no channel structure: the "2.0" answer stands
    if (source.HasCursor()) {
        do {
            if (source.GetTagName() != "ChannelNumber" && result.AddChildCopy(source)) result.LeaveElement();
        } while (source.NextElement());
    }
    memset(output, 0, outputSize);
    result.SetAttribute("xmlType", "mix");
    AbilityLog(3, "FrontParamV10--parse over");
    uint32_t length = 0;
    return result.WriteToBuffer(output, outputSize, &length);
}
