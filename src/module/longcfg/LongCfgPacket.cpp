/*
 * Checks a packet's framing and points at its records in place, so they are valid only while the
 * packet is.
 */
#include "module/longcfg/LongCfgPacket.h"

namespace {
uint32_t LoadBE32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}
}  // namespace

bool LongCfgParsePacket(const uint8_t *packet, uint32_t length, uint32_t recordStatus, uint32_t recordSize,
                        LongCfgPacket *out) {
    *out = LongCfgPacket();
    if (!packet || length < 8 || LoadBE32(packet) != length) return false;
    out->status = LoadBE32(packet + 4);
    if (out->status != recordStatus) return true;
    if (length < 12) return false;
    const uint32_t count = LoadBE32(packet + 8);
    // Multiplied in 64 bits so a huge count cannot wrap. A 156-byte packet holds two 72-byte
    // records.
    if ((uint64_t)count * recordSize > (uint64_t)(length - 12)) return false;
    out->count = count;
    out->records = packet + 12;
    return true;
}
