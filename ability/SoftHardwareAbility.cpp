// Ability type 1: the device's BasicCapability chapter from its template,
// with the channel and disk counts of the device's configuration record, and
// merged with the device's own answer when it gave one.
#include <string>

#include "ability/AbilityBuild.h"
#include "ability/AbilityMerge.h"

namespace {

// Templates of models whose channel elements describe the model as it is
// built: six models in versions 3.0 to 3.2, two in 1.0 to 1.2, one in 2.2.
const char *const kChannelCountExempt[] = {
    "Tarn4_v30.xml",  "Tarn4_v31.xml",  "Tarn4_v32.xml",  "Tarn8_v30.xml",  "Tarn8_v31.xml",
    "Tarn8_v32.xml",  "Tarn16_v30.xml", "Tarn16_v31.xml", "Tarn16_v32.xml", "Brook4_v30.xml",
    "Brook4_v31.xml", "Brook4_v32.xml", "Brook8_v30.xml", "Brook8_v31.xml", "Brook8_v32.xml",
    "Brook16_v30.xml", "Brook16_v31.xml", "Brook16_v32.xml", "Fell1_v10.xml", "Fell1_v11.xml",
    "Fell1_v12.xml",  "Fell2_v10.xml",  "Fell2_v11.xml",  "Fell2_v12.xml",  "Moss1_v22.xml",
};

// Puts the cursor inside DecviceAbility/BasicCapability on HardwareCapability.
bool FindHardware(CXmlDoc &doc) {
    // Starting from the root makes the result independent of where an earlier correction left the
    // cursor. The chain stops at the first missing or empty level, with the cursor left there.
    return doc.ResetToRoot() && doc.FindElement("DecviceAbility") && doc.EnterElement() &&
           doc.FindElement("BasicCapability") && doc.EnterElement() && doc.FindElement("HardwareCapability");
}

// A count of 0 removes the three elements; any other count overwrites their text, and elements the
// template lacks are not added.
void CorrectChannelCounts(CXmlDoc &doc, uint8_t channels) {
    if (!FindHardware(doc)) return;
    if (channels != 0) {
        // The uint8_t is promoted to int, so 16 becomes "16" and not a character.
        const std::string count = std::to_string(channels);
        if (doc.EnterElement()) {
            // Each is searched forward from the one before.
            doc.SetChildText("VideoInNum", count.c_str());
            doc.SetChildText("AudioInNum", count.c_str());
            doc.SetChildText("AnalogChannelNum", count.c_str());
            doc.LeaveElement();
        }
    } else {
        // Removal looks through the children of HardwareCapability from the first one, so here
        // their order does not matter and the level is not entered.
        doc.RemoveChildNamed("VideoInNum");
        doc.RemoveChildNamed("AudioInNum");
        doc.RemoveChildNamed("AnalogChannelNum");
    }
}

void CorrectDiskCount(CXmlDoc &doc, uint8_t disks) {
    // The fresh search lets HardDiskNum stand before the channel elements.
    if (!FindHardware(doc)) return;
    if (disks == 0) {
        AbilityLog(3, "SoftHardware--remove HardDiskNum");
        doc.RemoveChildNamed("HardDiskNum");
    } else {
        AbilityLog(3, "SoftHardware--change HardDiskNum");
        const std::string count = std::to_string(disks);
        if (doc.EnterElement()) {
            doc.SetChildText("HardDiskNum", count.c_str());
            doc.LeaveElement();
        }
    }
}

}  // namespace

bool IsChannelCountExempt(const std::string &member) {
    for (const char *name : kChannelCountExempt)
        if (member == name) return true;
    return false;
}

int32_t BuildSoftHardwareAbility(const DeviceConfigRecord &record, int32_t reason, const char *deviceText,
                                 char *output, uint32_t outputSize) {
    CXmlDoc doc;
    std::string path;
    const int32_t loaded = LoadDeviceTemplate(record, "SoftHardware", doc, &path);
    if (loaded != kAbilityOk) return loaded;

    // Keeps the file name alone, "x/Fell1_v10.xml" giving "Fell1_v10.xml". Without a slash npos +
    // 1 wraps to 0 and the whole path is kept.
    const std::string member = path.substr(path.rfind('/') + 1);
    const bool correctChannels = !IsChannelCountExempt(member);
    if (correctChannels) {
        AbilityLog(3, "SoftHardware--change VideoInNum,AudioInNum and AnalogChannelNum");
        CorrectChannelCounts(doc, record.bytes[kDevRecChannelCount]);
    }
    // The exemption covers channels only; the disk count is corrected for every template.
    CorrectDiskCount(doc, record.bytes[kDevRecDiskCount]);

    // The corrections leave the cursor down at HardwareCapability, where a forward search would
    // not find DecviceAbility.
    doc.ResetToRoot();
    if (reason == kAbilityNotSupported) {
        if (!doc.FindElement("DecviceAbility") || !doc.EnterElement() || !doc.FindElement("BasicCapability"))
            return kAbilityNotSupported;
        // The mark goes on BasicCapability because WriteToBuffer prints the element under the
        // cursor, without its parents.
        doc.SetAttribute("xmlType", TemplateXmlType(path));
        AbilityLog(3, "SoftHardware--device not support, return local xml immediately");
        uint32_t length = 0;
        return doc.WriteToBuffer(output, outputSize, &length);
    }
    CXmlDoc device;
    // A null or refused text leaves an empty document. Parsing also clears the cursor, so the
    // first look-up starts at the device's root.
    device.Parse(deviceText);
    AbilityLog(3, "SoftHardware--parse over");
    uint32_t length = 0;
    // The merge is told whether the channel counts came from the record.
    return MergeBasicCapability(doc, device, output, outputSize, &length, correctChannels);
}
