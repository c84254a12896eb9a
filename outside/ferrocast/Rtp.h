// RTP packets as the client takes them in, from a UDP datagram or an interleaved frame: what
// counts as a packet, its SSRC, and the rewriting of a packet into a standard frame for the
// framed TCP kind.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ferrocast {

// A packet holds at least the 12-byte fixed header and says RTP version 2.
bool IsRtpPacket(const uint8_t *packet, size_t length);

// The SSRC of a packet (bytes 8-11, big-endian); the packet is an RTP packet.
uint32_t RtpSsrc(const uint8_t *packet);

// Rewrites an RTP packet that has 4 writable bytes in front of it (where an interleaved
// frame's '$' prefix was) into a standard frame in place: the frame starts 4 bytes before the
// packet with 0x03, 0x00 and the frame's total length (the packet plus 4, little-endian), and
// the SSRC gives way to the marker bytes 0x55 0x66 0x77 0x88. Returns the total, or 0 with
// nothing written when it would not fit the 16-bit length.
uint32_t RtpToFrame(uint8_t *packet, size_t length);

} // namespace ferrocast
