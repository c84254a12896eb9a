// The network setting chapter: the template's wireless modes and security
// methods take the device's values; those the device does not list leave
// the template.
#include "ability/AbilityMerge.h"
#include "ability/DeviceMerge.h"
#include "ability/MergeSteps.h"

using mergesteps::EnterBoth;
using mergesteps::LeaveBoth;

namespace {

// Children-or-drop of `name` with up to three child texts.
void Drop(CXmlDoc &t, CXmlDoc &d, const char *name, const char *c1, const char *c2 = nullptr) {
    MergeOrRemoveElement(t, d, name, c1, c2);
}

// A security block the template has: entered in both and merged when the
// device has it too, else removed from the template or kept.
template <typename Merge>
void SecurityBlock(CXmlDoc &t, CXmlDoc &d, const char *name, bool removeWhenDeviceLacks, Merge merge) {
    // Look-ups only run forward, so blocks must be merged in the order the documents list them.
    // After a merge both cursors stand on the block just left, and the next search starts there.
    if (!t.FindElement(name)) return;
    if (d.FindElement(name)) {
        t.EnterElement();
        d.EnterElement();
        merge();
        LeaveBoth(t, d);
    } else if (removeWhenDeviceLacks) {
        // The cursor moves to the following sibling, so the next block is still found: with WEP
        // and WPA_PSK in the template and only WPA_PSK in the device, WEP goes and the cursor
        // already stands on WPA_PSK.
        t.RemoveCurrentKeepPlace();
    }
}

// `Certificate` of an EAP method, when both have it.
void MergeCertificate(CXmlDoc &t, CXmlDoc &d) {
    // When only the template has it, nothing is removed and the template's values stay.
    if (!EnterBoth(t, d, "Certificate")) return;
    Drop(t, d, "Certtype", "Range");
    Drop(t, d, "FileType", "Range");
    LeaveBoth(t, d);
}

void MergeLength(CXmlDoc &t, CXmlDoc &d, const char *name) { Drop(t, d, name, "Min", "Max"); }

}  // namespace

void MergeWep(CXmlDoc &t, CXmlDoc &d) {
    SecurityBlock(t, d, "WEP", true, [&] {
        Drop(t, d, "AuthenticationType", "Range");
        Drop(t, d, "WEPKeyLength", "Range");
        Drop(t, d, "WEPKeyType", "Range");
    });
}

void MergeWpaPsk(CXmlDoc &t, CXmlDoc &d) {
    SecurityBlock(t, d, "WPA_PSK", true, [&] {
        // Devices name the key length in one of three ways.
        if (t.FindElement("WPAKeyLength")) {
            // A failed look-up leaves the device's cursor where it was, so each name is tried from
            // the same element.
            if (d.FindElement("WPAKeyLength") || d.FindElement("WPA_PSK KeyLength") ||
                d.FindElement("WPA_PSKKeyLength")) {
                t.EnterElement();
                d.EnterElement();
                CopyChildText(t, d, "Min");
                CopyChildText(t, d, "Max");
                LeaveBoth(t, d);
            } else {
                t.RemoveCurrentKeepPlace();
            }
        }
        Drop(t, d, "WPAEncryptType", "Range");
    });
}

void MergeWpa2Psk(CXmlDoc &t, CXmlDoc &d) {
    SecurityBlock(t, d, "WPA2_PSK", true, [&] {
        MergeLength(t, d, "WPAKeyLength");
        Drop(t, d, "WPAEncryptType", "Range");
    });
}

void MergeWpaEnterprise(CXmlDoc &t, CXmlDoc &d) {
    // Unlike the WEP and PSK blocks, this one stays in the template when the device lacks it.
    SecurityBlock(t, d, "WPA_enterprise", false, [&] {
        Drop(t, d, "WPAEncryptType", "Range");
        Drop(t, d, "AuthType", "Range");
        // An EAP method missing from the device keeps the template's values. EnterBoth then leaves
        // the template on that method, from where the search for the next one goes on.
        if (EnterBoth(t, d, "EAP_TTLS")) {
            Drop(t, d, "EapolVersion", "Range");
            Drop(t, d, "InterAuthType", "Range");
            MergeLength(t, d, "AnonyIdentityLength");
            MergeLength(t, d, "UserNameLength");
            MergeLength(t, d, "PasswordLength");
            MergeCertificate(t, d);
            LeaveBoth(t, d);
        }
        if (EnterBoth(t, d, "EAP_PEAP")) {
            Drop(t, d, "EapolVersion", "Range");
            Drop(t, d, "InterAuthType", "Range");
            Drop(t, d, "PeapVersion", "Range");
            Drop(t, d, "PeapLabel", "Range");
            MergeLength(t, d, "AnonyIdentityLength");
            MergeLength(t, d, "UserNameLength");
            MergeLength(t, d, "PasswordLength");
            MergeCertificate(t, d);
            LeaveBoth(t, d);
        }
        if (EnterBoth(t, d, "EAP_TLS")) {
            Drop(t, d, "EapolVersion", "Range");
            MergeLength(t, d, "IdentityLength");
            MergeLength(t, d, "PrivateKeyPswdLength");
            MergeCertificate(t, d);
            LeaveBoth(t, d);
        }
    });
}

void MergeWps(CXmlDoc &t, CXmlDoc &d) {
    // A device without WPS leaves the template's block as it is.
    SecurityBlock(t, d, "WPS", false, [&] {
        Drop(t, d, "Enabled", "Range", "Default");
        Drop(t, d, "WPSConnect", "Range");
    });
}

namespace {

void MergeSecurityMode(CXmlDoc &t, CXmlDoc &d) {
    if (!t.FindElement("SecurityMode")) return;
    if (!d.FindElement("SecurityMode")) {
        // Without any device modes the whole element goes, NONE included.
        t.RemoveCurrentKeepPlace();
        return;
    }
    t.EnterElement();
    d.EnterElement();
    // The device's look-up must not move its cursor past the blocks that follow.
    const bool deviceHasNone = d.FindElement("NONE");
    // Leaving and entering again puts the cursor back on the first child. If NONE came last, WEP
    // and the others before it could no longer be found.
    d.LeaveElement();
    d.EnterElement();
    // NONE stays only if the device lists it too.
    if (!deviceHasNone && t.FindElement("NONE")) t.RemoveCurrentToFirstSibling();
    // Brings the template back to its first mode as well. This also holds when NONE was the only
    // child: the empty level is left and entered again.
    t.LeaveElement();
    t.EnterElement();
    MergeWep(t, d);
    MergeWpaPsk(t, d);
    MergeWpa2Psk(t, d);
    MergeWpaEnterprise(t, d);
    LeaveBoth(t, d);
}

}  // namespace

// Expects the template at its root and NetworkSetting at the device's top level. When the device
// lacks that element, the template's chapter is written with its own values, still marked "mix".
int32_t MergeNetworkSetting(CXmlDoc &t, CXmlDoc &d, char *output, uint32_t outputSize, uint32_t *length) {
    if (!t.FindElement("DecviceAbility")) return kXmlWriteNoElement;
    t.EnterElement();
    if (EnterBoth(t, d, "NetworkSetting")) {
        if (EnterBoth(t, d, "WirelessSetting")) {
            Drop(t, d, "InterfaceMode", "Range");
            Drop(t, d, "NetworkMode", "Range");
            MergeSecurityMode(t, d);
            LeaveBoth(t, d);
        }
        // Both cursors stand on WirelessSetting if it was merged, so WPS is found only when it
        // comes after it.
        MergeWps(t, d);
        LeaveBoth(t, d);
    }
    return mergesteps::WriteMixedChapter(t, "NetworkSetting", output, outputSize, length);
}
