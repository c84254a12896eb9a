// One length-prefixed packet as a command link's receive thread reads it:
// the big-endian 32-bit total (which counts the packet itself, prefix
// included), checked (above 4, at most 3 MiB), then the rest of the packet,
// into the thread's buffer or, when the packet does not fit there, into a
// buffer of the packet's own size. The reading itself is the caller's.
#ifndef FRAMED_PACKET_READ_H
#define FRAMED_PACKET_READ_H

#include <stdint.h>

#include <memory>

enum FramedReadOutcome : int32_t {
    FRAMED_READ_PACKET,         // a whole packet (count = total)
    FRAMED_READ_WOKEN,          // woken before the length word's first byte: nothing read
    FRAMED_READ_PREFIX_FAILED,  // the length word's read failed (count = its bytes read)
    FRAMED_READ_BAD_TOTAL,      // a total of 4 or less or above 3 MiB (count = 4)
    FRAMED_READ_NO_MEMORY,      // the packet's own buffer cannot be had (count = 4)
    FRAMED_READ_BODY_FAILED,    // the rest's read failed (count = 4 + its bytes read)
};

struct FramedReadResult {
    FramedReadOutcome outcome;
    int32_t status;   // the failed read's status
    uint8_t *packet;  // where the packet (or what was read of it) starts
    uint32_t count;   // bytes there
    uint32_t total;   // the length word, once read
};

// Reads exactly `wanted` bytes to `dest`: 0, or the receive status of a
// failed read with `*got` bytes read; a negative result when `first` (the
// length word's read) was woken before its first byte.
typedef int32_t (*FramedReadFn)(void *user, uint8_t *dest, uint32_t wanted, uint32_t *got, bool first);

// Reads one packet with `read` into `buf` (`size` bytes, at least 4) or into
// `*own`, which then holds the packet.
FramedReadResult ReadFramedPacket(FramedReadFn read, void *user, uint8_t *buf, uint32_t size,
                                  std::unique_ptr<uint8_t[]> *own);

#endif  // FRAMED_PACKET_READ_H
