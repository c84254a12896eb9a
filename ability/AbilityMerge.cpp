/*
 * Merges a device's answer into the local template by moving a cursor through each document in
 * step. Small helpers settle one element each: copy its text, drop it, or leave it as the template
 * has it. The chapter functions run these helpers over name lists and write the merged chapter
 * out. The device document is only read, while the template is changed in place. Each level
 * entered in both documents has to be left in both before the next look-up, or the two cursors
 * would search different levels.
 */
#include "ability/AbilityMerge.h"

#include <string.h>

#include <string>

// Changes nothing when either side lacks the element, so the template's text stays as the default.
// An empty device text is still copied.
bool CopyChildText(CXmlDoc &tmpl, CXmlDoc &device, const char *name) {
    if (!tmpl.FindElement(name) || !device.FindElement(name)) return false;
    const std::string text = device.GetText();
    return tmpl.SetChildText(name, text.c_str());
}

namespace {

// Both cursors must stand on the element of the same name. Entering and leaving are paired, so the
// caller gets both back at the level it started from; null names are unused slots.
void CopyChildren(CXmlDoc &tmpl, CXmlDoc &device, const char *child1, const char *child2, const char *child3) {
    tmpl.EnterElement();
    device.EnterElement();
    for (const char *child : {child1, child2, child3})
        if (child) CopyChildText(tmpl, device, child);
    tmpl.LeaveElement();
    device.LeaveElement();
}

}  // namespace

bool MergeOrRemoveElement(CXmlDoc &tmpl, CXmlDoc &device, const char *name, const char *child1,
                          const char *child2, const char *child3) {
    // True is returned whether the element was merged, removed or absent, so the result does not
    // tell these cases apart.
    if (!tmpl.FindElement(name)) return true;
    if (device.FindElement(name))
        CopyChildren(tmpl, device, child1, child2, child3);
    else
        tmpl.RemoveCurrentKeepPlace();
    return true;
}

bool MergeChildTexts(CXmlDoc &tmpl, CXmlDoc &device, const char *name, const char *child1, const char *child2,
                     const char *child3) {
    if (tmpl.FindElement(name) && device.FindElement(name)) CopyChildren(tmpl, device, child1, child2, child3);
    return true;
}

// With a template text of "4", a device text of "0" removes the element and "2" replaces the text.
// A device without the element leaves "4" in place and gives false.
bool CopyTextOrRemoveIfZero(CXmlDoc &tmpl, CXmlDoc &device, const char *name) {
    if (!tmpl.FindElement(name) || !device.FindElement(name)) return false;
    const std::string text = device.GetText();
    // The comparison is on the exact text, so "00" or an empty text is copied as a value.
    if (text == "0")
        tmpl.RemoveCurrentToFirstSibling();
    else
        tmpl.SetChildText(name, text.c_str());
    return true;
}

// Here absence from the device is what removes the element; a device text of "0" is copied like
// any other value.
bool CopyTextOrRemove(CXmlDoc &tmpl, CXmlDoc &device, const char *name) {
    if (!tmpl.FindElement(name)) return false;
    if (device.FindElement(name)) {
        const std::string text = device.GetText();
        tmpl.SetChildText(name, text.c_str());
    } else {
        tmpl.RemoveCurrentToFirstSibling();
    }
    return true;
}

bool DuplicateElement(CXmlDoc &doc, const char *name) {
    if (!doc.FindElement(name)) return true;
    // The element is rebuilt from its text in a separate document, so the copy shares nothing with
    // the tree it is then appended to.
    CXmlDoc copy;
    copy.Parse(doc.ToText().c_str());
    copy.ResetToRoot();
    doc.LeaveElement();
    doc.AddChildCopy(copy);
    doc.LeaveElement();
    doc.EnterElement();
    return true;
}

// ---- basic capability ------------------------------------------------------

namespace {

// The three hardware lists form one sequence. The breaks between them are the places of VideoInNum
// and AudioInNum, then of AnalogChannelNum, which may have to be skipped.
const char *const kHardwareBeforeCounts[] = {
    "HardwareVersion", "AlarmInPortNum", "AlarmOutPortNum", "RS232Num", "RS485Num", "NetworkPortNum", "USBNum",
    "FlashSize",       "RamSize",        "USBVersion",      "SDNum",    "SATANum",  "eSATANum",       "miniSASNum",
};
const char *const kHardwareBetweenCounts[] = {
    "VideoOutNum", "AudioOutNum", "AudioTalkNum", "SDSupport",       "WiFiSupport",
    "POESupport",  "IRSupport",   "VideoOutSupport", "ResetSupport",
};
const char *const kHardwareAfterCounts[] = {
    "IPChannelNum", "MultiNetworkCard", "NetworkCardNumber", "BondingSupport", "VGANumber",
    "HDMINumber",   "CVBSNumber",       "AuxoutNumber",      "RAIDType",
};

// The software names are split where MIRNVersion and LocalVout need handling other than the zero
// rule.
const char *const kSoftwareFirst[] = {
    "NewHdNo",        "MaxNetworkHDNum",      "NasSupport",          "NasNumber",   "ShowStringNumber",
    "MotionDetectAlarmSupport", "VILostAlarmSupport", "HideAlarmSupport", "ShelterSupport", "RtspSupport",
    "RtpoverRtspSupport", "RtspoverHttpSupport", "NtpSupport",      "EptzSupport", "PtzSupport",
    "DDNSSupport",    "DDNSHostType",         "SNMPSupport",         "SNMPVersion", "UPNPSupport",
    "iSCSISupport",   "iSCSINum",             "Ipv6Support",         "VCASupport",  "MultipleStreamSupport",
    "SubStreamSupport", "EmailSupport",
};
const char *const kSoftwareSecond[] = {
    "ZeroChanNumber", "BackupSupport",    "FindFileByEventSupport", "SmartSearchSupport", "ATMSupport",
    "FileLockSupport", "BitrateLimitSupport", "MaxLoginNum",        "MaxPreviewNum",      "MaxPlayBackNum",
    "MaxChanLinkNum", "ShutDownSupport",  "FrameFreezeSupport",     "HDgroupConfig",      "RS232Config",
    "PPPoEConfig",    "RedundancyRecord", "VideoOutScaleConfig",    "GuestUser",          "UploadFTP",
    "NotSupportDiskQuota",
};
const char *const kSoftwareThird[] = {"SingleStorageMaxCap", "IPCPlug"};
const char *const kNeedReboot[] = {
    "ImportConfigurationFileReboot", "EsataUseageChange", "AlarmInTypeChange",   "AnalogChanEnableChange",
    "RestoreConfig",          "RS232workModeChange",  "NetPortChange",       "RtspPortChange",
    "DhcpEnableChange",       "HttpPortChange",       "PPPoEChange",         "NetMultiCastIPChange",
    "HardDiskParamChange",    "RecordTimeChange",     "VideoEncodeTypeChange", "AudioEncodeTypeChange",
    "StandardTypeChange",     "DehazeEnableChange",   "LineCodingEnableChange", "LocalOutputEnableChange",
    "LocalMainVoutTypeChange",
};

template <size_t N>
void ZeroDropAll(CXmlDoc &tmpl, CXmlDoc &device, const char *const (&names)[N]) {
    for (const char *name : names) CopyTextOrRemoveIfZero(tmpl, device, name);
}

// Enters `name` in both documents when both have it; false otherwise.
bool EnterBoth(CXmlDoc &tmpl, CXmlDoc &device, const char *name) {
    // The template is searched first and neither document is entered on failure, so LeaveBoth
    // belongs only after a true result.
    if (!tmpl.FindElement(name) || !device.FindElement(name)) return false;
    tmpl.EnterElement();
    device.EnterElement();
    return true;
}

void LeaveBoth(CXmlDoc &tmpl, CXmlDoc &device) {
    tmpl.LeaveElement();
    device.LeaveElement();
}

}  // namespace

// With keepCounts the three channel counts are never looked up, so even a device value of "0"
// cannot remove them from the template.
void MergeHardwareCapability(CXmlDoc &tmpl, CXmlDoc &device, bool keepCounts) {
    ZeroDropAll(tmpl, device, kHardwareBeforeCounts);
    if (!keepCounts) {
        CopyTextOrRemoveIfZero(tmpl, device, "VideoInNum");
        CopyTextOrRemoveIfZero(tmpl, device, "AudioInNum");
    }
    ZeroDropAll(tmpl, device, kHardwareBetweenCounts);
    if (!keepCounts) CopyTextOrRemoveIfZero(tmpl, device, "AnalogChannelNum");
    ZeroDropAll(tmpl, device, kHardwareAfterCounts);
}

void MergeSoftwareCapability(CXmlDoc &tmpl, CXmlDoc &device) {
    ZeroDropAll(tmpl, device, kSoftwareFirst);
    // A version text: "0" is a value here, not an absence.
    CopyChildText(tmpl, device, "MIRNVersion");
    ZeroDropAll(tmpl, device, kSoftwareSecond);
    if (EnterBoth(tmpl, device, "LocalVout")) {
        // The value is read after entering, so it comes from inside LocalVout. The device's first
        // attribute is taken whatever its name and stored as "opt".
        const std::string opt = device.GetFirstAttributeValue();
        tmpl.SetAttribute("opt", opt.c_str());
        LeaveBoth(tmpl, device);
    }
    ZeroDropAll(tmpl, device, kSoftwareThird);
    if (EnterBoth(tmpl, device, "NeedReboot")) {
        // Plain copying keeps a "0" as a value, so no reboot entry is ever removed.
        for (const char *name : kNeedReboot) CopyChildText(tmpl, device, name);
        LeaveBoth(tmpl, device);
    }
}

int32_t MergeBasicCapability(CXmlDoc &tmpl, CXmlDoc &device, char *output, uint32_t outputSize, uint32_t *length,
                             bool keepCounts) {
    // Only the template is taken down through this element; the device cursor must already be at
    // the level that holds BasicCapability. This early return leaves the output untouched.
    if (!tmpl.FindElement("DecviceAbility")) return kXmlWriteNoElement;
    tmpl.EnterElement();
    if (EnterBoth(tmpl, device, "BasicCapability")) {
        if (EnterBoth(tmpl, device, "HardwareCapability")) {
            MergeHardwareCapability(tmpl, device, keepCounts);
            LeaveBoth(tmpl, device);
        }
        if (EnterBoth(tmpl, device, "SoftwareCapability")) {
            MergeSoftwareCapability(tmpl, device);
            LeaveBoth(tmpl, device);
        }
        LeaveBoth(tmpl, device);
    }
    // The look-up is repeated for the template alone, so a device without this chapter still gets
    // the template's values, also marked "mix".
    if (tmpl.FindElement("BasicCapability")) {
        tmpl.SetAttribute("xmlType", "mix");
        const int32_t result = tmpl.WriteToBuffer(output, outputSize, length);
        tmpl.LeaveElement();
        return result;
    }
    // Without a chapter to write, the whole buffer is cleared so that no earlier text is taken for
    // an answer. The length is not set on this path.
    if (output && outputSize) memset(output, 0, outputSize);
    return kXmlWriteNoElement;
}
