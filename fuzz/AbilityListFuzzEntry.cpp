// The compression-ability list reply (ability types 0x400 to 0x402) over
// device bytes of any length: the input is the reply, converted into the
// 160232-byte list record and compared byte for byte with a record built
// from an independent reading of the wire form (a big-endian item count,
// then per item a 32-bit id, 32 bytes, a 32-bit entry count and that many
// 52-byte entries whose first 40 bytes are a big-endian index, a 32-byte
// name and a big-endian value).
#include <string.h>

#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "export/source/AbilityListReply.h"
#include "module/config/ConfigBaseFun.h"

namespace {

FUZZ_REFERENCE uint32_t Be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
FUZZ_REFERENCE void PutHost32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

// The record as the reply describes it: at most 12 items and 256 entries an
// item, no more entries than whole ones inside the reply, an item only when
// its 40-byte head lies inside it; the count word is the reply's (at most 12).
FUZZ_REFERENCE void Expected(const uint8_t *reply, size_t n, uint8_t *record) {
    memset(record, 0, kAbilityListRecordSize);
    PutHost32(record, kAbilityListRecordSize);
    if (n < 4) return;
    const uint32_t items = Be32(reply) < 12 ? Be32(reply) : 12;
    PutHost32(record + 4, items);
    size_t at = 4;
    for (uint32_t i = 0; i < items && at + 40 <= n; ++i) {
        uint8_t *item = record + 8 + (size_t)i * kAbilityListSize;
        PutHost32(item, Be32(reply + at));
        uint32_t entries = Be32(reply + at + 36);
        at += 40;
        if (entries > 256) entries = 256;
        if (entries > (n - at) / 52) entries = (uint32_t)((n - at) / 52);
        PutHost32(item + 36, entries);
        for (uint32_t e = 0; e < entries; ++e, at += 52) {
            uint8_t *entry = item + 40 + (size_t)e * kAbilityListItemSize;
            PutHost32(entry, Be32(reply + at));
            memcpy(entry + 4, reply + at + 4, 32);
            PutHost32(entry + 36, Be32(reply + at + 36));
        }
    }
}

}  // namespace

int AbilityListFuzzOne(const uint8_t *data, size_t size) {
    // The reply in a buffer of exactly its size; the record in one of exactly
    // the record's size, filled with a pattern first (every byte is written).
    std::unique_ptr<uint8_t[]> reply(new uint8_t[size ? size : 1]);
    if (size) memcpy(reply.get(), data, size);
    static std::unique_ptr<uint8_t[]> record(new uint8_t[kAbilityListRecordSize]);
    static std::unique_ptr<uint8_t[]> expected(new uint8_t[kAbilityListRecordSize]);
    memset(record.get(), 0xA5, kAbilityListRecordSize);
    ConvertAbilityList(reply.get(), (uint32_t)size, record.get());
    FUZZ_CHECK(memcmp(reply.get(), data, size) == 0);
    Expected(data, size, expected.get());
    FUZZ_CHECK(memcmp(record.get(), expected.get(), kAbilityListRecordSize) == 0);
    return 0;
}
