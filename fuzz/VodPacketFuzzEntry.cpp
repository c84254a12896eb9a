// One input for what a device sends on a playback link: the input is read as
// a status packet (length word, status, payload) and as the start reply of
// each start kind; what is parsed stays inside the input and is bounded by it.
#include "FuzzCheck.h"

#include <string.h>

#include "module/vod/VodWire.h"

namespace {

uint32_t BE32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

void CheckPacket(const uint8_t *data, size_t size) {
    const uint32_t length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
    VodPacket p;
    const VodPacketResult r = ParseVodPacket(data, length, &p);
    if (size < 8) {
        FUZZ_CHECK(r == VOD_PACKET_TOO_SHORT);
        return;
    }
    FUZZ_CHECK(p.status == BE32(data + 4));
    if (r != VOD_PACKET_OK) {
        FUZZ_CHECK(p.data == nullptr);
        return;
    }
    switch (p.status) {
        case VOD_PACKET_HEADER:
            FUZZ_CHECK(p.headerLength == VOD_HEADER_SIZE);
            FUZZ_CHECK(size >= 24 + VOD_HEADER_SIZE);
            FUZZ_CHECK(p.header == data + 24);
            break;
        case VOD_PACKET_DATA:
        case VOD_PACKET_DATA_B:
        case VOD_PACKET_DATA_C:
            FUZZ_CHECK(p.data == data + 8);
            FUZZ_CHECK(p.dataLength == length - 8);
            break;
        case VOD_PACKET_POSITION:
            FUZZ_CHECK(size >= 12);
            FUZZ_CHECK(p.positionLow == BE32(data + 8));
            FUZZ_CHECK(p.hasHigh == (size >= 16));
            break;
        case VOD_PACKET_ALL_FILES_END:
            break;
        default:
            FUZZ_CHECK(false);
    }
}

void CheckStartReply(const uint8_t *data, size_t size) {
    const uint32_t length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
    for (int32_t kind = VOD_PLAY_BY_NAME; kind <= VOD_PLAY_BY_TIME_STREAM; ++kind) {
        VodStartReply r;
        ParseVodStartReply(kind, data, length, &r);
        FUZZ_CHECK(r.headerLength <= VOD_HEADER_MAX);
        FUZZ_CHECK(r.headerLength == 0 || 16 + (size_t)r.headerLength <= size);
        if (r.headerLength) FUZZ_CHECK(memcmp(r.header, data + 16, r.headerLength) == 0);
        FUZZ_CHECK(r.totalSize == (size >= 4 ? BE32(data) : 0u));
    }
    // The percentages never divide by zero, whatever the sizes the device gives.
    if (size >= 12) {
        const uint32_t total = BE32(data) % 200;  // often 1-99
        const uint32_t base = VodBaseFromOffset(data[8] % 101, BE32(data + 4), total);
        FUZZ_CHECK(base <= 100);
        FUZZ_CHECK(VodRunningPercent(base, BE32(data + 8), total) <= 99 || base >= 100);
    }
}

}  // namespace

int VodPacketFuzzOne(const uint8_t *data, size_t size) {
    CheckPacket(data, size);
    CheckStartReply(data, size);
    return 0;
}
