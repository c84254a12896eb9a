/*
 * Unpacks a big-endian reply, whose items and entries follow one another without gaps, into a
 * record where item i has a fixed offset. One cursor walks the reply and is checked before it
 * reads.
 */
#include "export/source/AbilityListReply.h"

#include <stddef.h>
#include <string.h>

#include "module/config/ConfigBaseFun.h"

namespace {

constexpr uint32_t kListItems = 12;
constexpr uint32_t kListEntries = 256;
constexpr uint32_t kWireEntrySize = 52;
constexpr uint32_t kWireItemHead = 40;  // id, 32 bytes, entry count

}  // namespace

void ConvertAbilityList(const uint8_t *reply, uint32_t replyLen, uint8_t *out) {
    memset(out, 0, kAbilityListRecordSize);
    uint32_t size = kAbilityListRecordSize;
    memcpy(out, &size, 4);
    if (replyLen < 4) return;
    uint32_t count = CfgLoadBE32(reply);
    if (count > kListItems) count = kListItems;
    // The announced count capped at 12, even if the reply ends sooner; items not reached stay
    // zero.
    memcpy(out + 4, &count, 4);
    size_t at = 4;
    for (uint32_t i = 0; i < count && at + kWireItemHead <= replyLen; ++i) {
        uint8_t *item = out + 8 + (size_t)i * kAbilityListSize;
        const uint32_t id = CfgLoadBE32(reply + at);
        uint32_t entries = CfgLoadBE32(reply + at + 36);
        at += kWireItemHead;
        // Cannot underflow, as the loop condition covered the head. With replyLen 200 and at = 44,
        // 156 / 52 = 3 entries fit.
        const uint32_t fit = (uint32_t)((replyLen - at) / kWireEntrySize);
        if (entries > kListEntries) entries = kListEntries;
        if (entries > fit) entries = fit;
        memcpy(item, &id, 4);
        memcpy(item + 36, &entries, 4);
        for (uint32_t e = 0; e < entries; ++e) {
            ConvertIndexNameItem(const_cast<uint8_t *>(reply + at), item + 40 + (size_t)e * kAbilityListItemSize, 1);
            at += kWireEntrySize;
        }
    }
}

