/*
 * Splits a received search packet into status, count and record bytes, and copies such records
 * into an array of fixed-size slots. The parsed packet only points into the received data, so its
 * records must be stored before that buffer is reused or freed.
 */
#include "module/search/SearchPacket.h"

#include <string.h>

namespace search {

namespace {

constexpr uint32_t kStatusOffset = 4;
constexpr uint32_t kCountOffset = 8;
constexpr uint32_t kRecordsOffset = 12;
constexpr uint32_t kStatusRecords = 27;

uint32_t LoadBE32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

}  // namespace

bool ParseSearchPacket(const uint8_t *data, uint32_t length, SearchPacket *out) {
    *out = SearchPacket();
    if (!data || length < kStatusOffset + 4) return false;
    const uint32_t status = LoadBE32(data + kStatusOffset);
    if (status == kStatusRecords) {
        if (length < kRecordsOffset) return false;
        out->count = LoadBE32(data + kCountOffset);
        out->records = data + kRecordsOffset;
        out->recordBytes = length - kRecordsOffset;
    }
    out->status = status;
    return true;
}

uint32_t StoreSearchRecords(uint8_t *array, uint32_t capacity, uint32_t slot, uint32_t written,
                            const uint8_t *records, uint32_t bytes, uint32_t count, bool partial) {
    if (!array || !records || slot == 0) return written;
    uint32_t offset = 0;
    // The count is only the device's claim, so the received bytes and the free slots bound the
    // loop too. With slot 100, count 5 and 250 bytes, two records are stored; the last 50 bytes
    // become a third, zero-filled record only with `partial`.
    for (uint32_t i = 0; i < count && written < capacity && offset < bytes; ++i) {
        uint32_t take = slot;
        if (bytes - offset < slot) {
            if (!partial) break;
            take = bytes - offset;
        }
        uint8_t *to = array + (size_t)written * slot;
        memcpy(to, records + offset, take);
        if (take < slot) memset(to + take, 0, slot - take);
        offset += take;
        ++written;
    }
    return written;
}

}  // namespace search
