/*
 * Sorts a received preview packet by its second big-endian word and points to the data behind the
 * 8-byte head without copying it, so the result is valid only as long as the buffer.
 */
#include "module/transfer/PicViewPacket.h"

namespace {
constexpr uint32_t kHead = 8;

uint32_t LoadBE32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}
}  // namespace

PicViewPacket ReadPicViewPacket(const uint8_t *buffer, uint32_t length) {
    PicViewPacket packet;
    // A 20-byte packet must carry 20 in its first word and then yields 12 payload bytes; a
    // mismatch returns the initial values.
    if (!buffer || length < kHead || LoadBE32(buffer) != length) return packet;
    packet.status = LoadBE32(buffer + 4);
    switch (packet.status) {
        case 1: packet.dataType = 2; break;
        case 2: packet.kind = PicViewKind::Heartbeat; return packet;
        case 3: packet.dataType = 0; break;
        case 4: packet.dataType = 3; break;
        default: packet.kind = PicViewKind::Unknown; return packet;
    }
    packet.kind = PicViewKind::Data;
    packet.payload = buffer + kHead;
    packet.length = length - kHead;
    return packet;
}
