// A camera chapter in the one-channel form ("1.0": the parameters directly
// under CAMERAPARA) rearranged into the per-channel form ("2.0": the same
// parameters inside CAMERAPARA/ChannelList/ChannelEntry).
#include "ability/AbilityBuilders.h"

void ConvertCameraParaV10ToV20(CXmlDoc &doc) {
    if (!doc.ResetToRoot() || !doc.FindElement("CAMERAPARA")) return;
    // The former children are copied from a snapshot, then removed.
    CXmlDoc former(doc);
    uint32_t count = 0;
    if (former.EnterElement()) {
        do ++count;
        while (former.NextElement());
        former.LeaveElement();
        former.EnterElement();
    }
    doc.AddChild("ChannelList");
    doc.AddChild("ChannelEntry");
    for (uint32_t i = 0; i < count; ++i) {
        if (doc.AddChildCopy(former)) doc.LeaveElement();
        former.NextElement();
    }
    doc.LeaveElement();
    doc.LeaveElement();
    for (uint32_t i = 0; i < count; ++i) doc.RemoveNthChild(1);
}
