// The reference reading of a stream of standard frames (16-byte heads:
// 3, 0, a little-endian length that holds the head itself, the marker bytes
// 0x55 0x66 0x77 0x88 at 12-15) that the frame reassembly entries compare the
// code under test with, and the input areas they share.
#ifndef FUZZ_FRAME_STREAM_REFERENCE_H
#define FUZZ_FRAME_STREAM_REFERENCE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "FuzzCheck.h"

namespace fuzzref {

constexpr size_t kHead = 16;

// A head of the largest length (zero payload) for fillers.
constexpr uint8_t kHeadOfLargest[16] = {3, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x55, 0x66, 0x77, 0x88};

// A frame's payload (without the first 4 bytes) as a place in the stream.
struct Frame {
    size_t offset;
    size_t length;
};

FUZZ_REFERENCE inline bool IsFrameHead(const uint8_t *p) {
    const uint32_t length = p[2] | (uint32_t)p[3] << 8;
    return p[0] == 3 && p[1] == 0 && p[12] == 0x55 && p[13] == 0x66 && p[14] == 0x77 && p[15] == 0x88 &&
           length >= kHead;
}

// Reads the whole stream at once: frames at valid heads (kept when `frames`
// is given), anything else skipped up to the next valid head; returns the
// count of unread bytes (an incomplete frame, or the last 15 bytes when no
// head follows).
FUZZ_REFERENCE inline size_t ReadWhole(const uint8_t *d, size_t n, std::vector<Frame> *frames) {
    size_t pos = 0;
    while (n - pos >= kHead) {
        if (IsFrameHead(d + pos)) {
            const size_t length = d[pos + 2] | (size_t)d[pos + 3] << 8;
            if (length > n - pos) break;
            if (frames) frames->push_back({pos + 4, length - 4});
            pos += length;
            continue;
        }
        // The next head, tried only where a 0x03 byte stands.
        size_t q = pos + 1;
        while (q + kHead <= n) {
            const void *at = memchr(d + q, 3, n - kHead + 1 - q);
            if (!at) {
                q = n;
                break;
            }
            q = (size_t)(static_cast<const uint8_t *>(at) - d);
            if (IsFrameHead(d + q)) break;
            ++q;
        }
        if (q + kHead > n) return kHead - 1;
        pos = q;
    }
    return n - pos;
}

// Copies `n` bytes to the end of an area kept from call to call: the copy
// ends where the allocation ends, so that a read past it shows.
inline const uint8_t *AtAreaEnd(const uint8_t *bytes, size_t n) {
    static std::unique_ptr<uint8_t[]> area;
    static size_t capacity = 0;
    if (n > capacity) {
        area.reset(new uint8_t[n]);
        capacity = n;
    }
    uint8_t *at = area.get() + (capacity - n);
    if (n) memcpy(at, bytes, n);
    return at;
}

}  // namespace fuzzref

#endif  // FUZZ_FRAME_STREAM_REFERENCE_H
