/*
 * Checks, reads and rewrites RTP packets inside the caller's buffer; the SSRC has to be read
 * before RtpToFrame, which overwrites those four bytes.
 */
#include "Rtp.h"

#include <cstring>

namespace ferrocast {

namespace {

constexpr uint8_t kFramedSsrc[4] = {0x55, 0x66, 0x77, 0x88};

} // namespace

bool IsRtpPacket(const uint8_t *packet, size_t length) { return length >= 12 && (packet[0] >> 6) == 2; }

uint32_t RtpSsrc(const uint8_t *packet) {
    return uint32_t(packet[8]) << 24 | uint32_t(packet[9]) << 16 | uint32_t(packet[10]) << 8 | packet[11];
}

uint32_t RtpToFrame(uint8_t *packet, size_t length) {
    const size_t total = length + 4;
    if (total > 0xffff) return 0;
    uint8_t *frame = packet - 4;
    frame[0] = 0x03;
    frame[1] = 0x00;
    // A 1000-byte packet gives a total of 1004 = 0x03EC, stored as EC 03.
    frame[2] = uint8_t(total);
    frame[3] = uint8_t(total >> 8);
    memcpy(packet + 8, kFramedSsrc, sizeof kFramedSsrc);
    return uint32_t(total);
}

} // namespace ferrocast
