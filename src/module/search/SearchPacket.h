// The data packets of a search link and the storing of their records: pure
// functions over the received bytes, kept apart from the session so that
// they can be checked and fuzzed alone.
//
// Packet (big-endian): length word, search status (25 searching, 26 done,
// 27 records); status 27 adds the record count and the records.
#ifndef SEARCH_PACKET_H
#define SEARCH_PACKET_H

#include <stdint.h>

namespace search {

struct SearchPacket {
    uint32_t status = 0;             // 0 when the packet is too short for its status word
    uint32_t count = 0;              // status 27: the count word (it may promise more than was sent)
    const uint8_t *records = nullptr;
    uint32_t recordBytes = 0;        // status 27: the bytes behind the count word
};

// Reads the packet head; false for a packet too short for its status word
// (or, with status 27, for its count word).
bool ParseSearchPacket(const uint8_t *data, uint32_t length, SearchPacket *out);

// Copies records of `slot` bytes from `records` (`bytes` long) into the
// array slots from index `written` on: at most `count` records, at most up to
// `capacity` slots, only whole records; with `partial` a last record shorter
// than its slot is taken too and the rest of its slot is zeroed. Returns the
// new number of stored records.
uint32_t StoreSearchRecords(uint8_t *array, uint32_t capacity, uint32_t slot, uint32_t written,
                            const uint8_t *records, uint32_t bytes, uint32_t count, bool partial);

}  // namespace search

#endif  // SEARCH_PACKET_H
