#include "module/monitor/ListenRequestFields.h"

namespace listensvc {

namespace {

// True when `count` bytes from `at` lie inside the request. Compares without
// subtracting from a length that may be smaller than the offset.
bool Inside(const ListenRequest &r, size_t at, size_t count) {
    return at <= r.length && count <= r.length - at;
}

}  // namespace

bool ReadBE32(const ListenRequest &r, size_t at, uint32_t *value) {
    if (!Inside(r, at, 4)) return false;
    const uint8_t *p = r.data + at;
    *value = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    return true;
}

bool ReadBE16(const ListenRequest &r, size_t at, uint16_t *value) {
    if (!Inside(r, at, 2)) return false;
    *value = (uint16_t)(r.data[at] << 8 | r.data[at + 1]);
    return true;
}

bool ReadByte(const ListenRequest &r, size_t at, uint8_t *value) {
    if (!Inside(r, at, 1)) return false;
    *value = r.data[at];
    return true;
}

bool ReadPreviewFields(const ListenRequest &r, PreviewFields *out) {
    PreviewFields &f = *out;
    f = PreviewFields();
    // Offsets 20-23 and 42-47 are not read; the block starts at 48.
    constexpr size_t kBlockAt = 48;
    const bool fields = ReadBE32(r, 24, &f.user) && ReadBE16(r, 28, &f.channel) && ReadByte(r, 30, &f.stream) &&
                        ReadByte(r, 31, &f.reconnect) && ReadBE16(r, 32, &f.index) && ReadBE16(r, 34, &f.udpPort) &&
                        ReadBE32(r, 36, &f.tag) && ReadBE16(r, 40, &f.blockLength);
    if (!fields || f.blockLength == 0 || f.blockLength > kMaxHeaderBlock || !Inside(r, kBlockAt, f.blockLength))
        return false;
    f.block = r.data + kBlockAt;
    return true;
}

bool ReadPlaybackFields(const ListenRequest &r, PlaybackFields *out) {
    PlaybackFields &f = *out;
    f = PlaybackFields();
    uint8_t version = 0;
    if (!ReadByte(r, 4, &version) || !ReadBE32(r, 20, &f.user)) return false;
    f.hasExtra = version >= 2;
    f.byName = r.command == 0x30101;
    if (f.byName) {
        // File name char[100] at 24, three words, the block length, the block
        // at 140 and, from version 2 on, one more word right after it.
        constexpr size_t kBlockAt = 140;
        if (!Inside(r, 24, 100) || !ReadBE32(r, 124, &f.totalSize) || !ReadBE32(r, 128, &f.totalTime) ||
            !ReadBE32(r, 132, &f.totalFrames) || !ReadBE16(r, 136, &f.blockLength))
            return false;
        if (f.blockLength > kMaxHeaderBlock || !Inside(r, kBlockAt, f.blockLength)) return false;
        if (f.hasExtra && !ReadBE32(r, kBlockAt + f.blockLength, &f.extra)) return false;
        f.fileName = r.data + 24;
        f.block = r.data + kBlockAt;
        return true;
    }
    // Channel, start and stop times of six words each, three words and, from
    // version 2 on, one more word at 100.
    if (!ReadBE16(r, 24, &f.channel)) return false;
    for (size_t i = 0; i < 6; ++i)
        if (!ReadBE32(r, 28 + 4 * i, &f.start[i]) || !ReadBE32(r, 52 + 4 * i, &f.stop[i])) return false;
    if (!ReadBE32(r, 76, &f.totalSize) || !ReadBE32(r, 80, &f.totalTime) || !ReadBE32(r, 84, &f.totalFrames))
        return false;
    return !f.hasExtra || ReadBE32(r, 100, &f.extra);
}

bool ReadPicViewFields(const ListenRequest &r, PicViewFields *out) {
    PicViewFields &f = *out;
    f = PicViewFields();
    constexpr size_t kDataAt = 68;
    uint32_t dataWord = 0;
    if (!ReadBE32(r, 24, &f.user) || !ReadBE16(r, 28, &f.value) || !ReadBE32(r, 64, &dataWord)) return false;
    f.dataLength = (uint16_t)dataWord;  // the low 16 bits
    if (f.dataLength > kMaxPicViewData || !Inside(r, kDataAt, f.dataLength)) return false;
    f.fourFields = r.data + 32;
    f.data = r.data + kDataAt;
    return true;
}

}  // namespace listensvc
