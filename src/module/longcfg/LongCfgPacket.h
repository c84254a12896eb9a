// A result packet of a long configuration as the device sends it: big-endian
// words, word 0 the packet's length, word 1 the device status, then the
// body. The record statuses carry a record count in word 2 and the records
// after it, all of one size.
#ifndef LONG_CFG_PACKET_H
#define LONG_CFG_PACKET_H

#include <stdint.h>

struct LongCfgPacket {
    uint32_t status = 0;
    uint32_t count = 0;              // records, for a record status
    const uint8_t *records = nullptr;  // the first record, inside the packet
};

// Reads the packet's status; for `recordStatus` also its records of
// `recordSize` bytes. False for a malformed packet: none, shorter than its
// status, a length word other than the received length, or (record status)
// no count word or more records counted than the packet holds.
bool LongCfgParsePacket(const uint8_t *packet, uint32_t length, uint32_t recordStatus, uint32_t recordSize,
                        LongCfgPacket *out);

#endif  // LONG_CFG_PACKET_H
