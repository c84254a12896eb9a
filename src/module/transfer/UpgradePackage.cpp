#include "module/transfer/UpgradePackage.h"

#include <string.h>

namespace {

uint32_t LoadLE32(const uint8_t *p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Reads exactly `count` bytes at `offset`: 1, 0 when the file ends first, -1 on a read failure.
int32_t ReadExactly(IUpgradeFileReader &file, uint64_t offset, uint8_t *buffer, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        const int64_t n = file.ReadAt(offset + done, buffer + done, count - done);
        if (n < 0) return -1;
        if (n == 0) return 0;
        done += (uint32_t)n;
    }
    return 1;
}

}  // namespace

int32_t UpgradeScramble(const uint8_t *key, const uint8_t *source, uint8_t *destination, uint32_t count,
                        uint32_t first) {
    if (!key || !source || !destination) return -1;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t i = first + k;
        destination[k] = source[k] ^ key[(i % 16 + i / 16) % 16];
    }
    return 0;
}

int32_t FindUpgradePackage(IUpgradeFileReader &file, uint32_t fileLength, uint32_t language, const uint8_t *key,
                           uint32_t *start, uint32_t *length) {
    *start = 0;
    *length = fileLength;
    uint32_t offset = 0;
    while (offset < fileLength) {
        uint8_t raw[kUpgradeHeaderProbe];
        uint8_t header[kUpgradeHeaderProbe];
        const int32_t r = ReadExactly(file, offset, raw, sizeof(raw));
        if (r < 0) return UPGRADE_PACKAGE_READ_ERROR;
        // Fewer bytes than a header: this is no package.
        if (r == 0) break;
        UpgradeScramble(key, raw, header, sizeof(raw));
        if (memcmp(header, "PTRV", 4) != 0) break;
        const uint32_t headerLength = LoadLE32(header + 8);
        if (headerLength < kUpgradeHeaderMin || headerLength > kUpgradeHeaderMax) return UPGRADE_PACKAGE_FORMAT_ERROR;
        // Only the two length parts are needed from the rest of the header;
        // descrambling is by position, so they are read and descrambled alone.
        // A file that ends inside the header cannot be read as a package.
        uint8_t tail[12];
        const uint32_t tailAt = headerLength - 12;
        if (tailAt + 12 <= kUpgradeHeaderProbe) {
            memcpy(tail, header + tailAt, 12);
        } else {
            const int32_t t = ReadExactly(file, (uint64_t)offset + tailAt, raw, 12);
            if (t <= 0) return UPGRADE_PACKAGE_READ_ERROR;
            UpgradeScramble(key, raw, tail, 12, tailAt);
        }
        const uint64_t packageLength = (uint64_t)LoadLE32(tail) + LoadLE32(tail + 4);
        const uint64_t end = (uint64_t)offset + packageLength;
        // The search only moves forward and never names bytes the file does not hold.
        if (packageLength == 0 || end > 0xFFFFFFFFull) return UPGRADE_PACKAGE_FORMAT_ERROR;
        if (LoadLE32(header + 20) == language) {
            if (end > fileLength) return UPGRADE_PACKAGE_FORMAT_ERROR;
            *start = offset;
            *length = (uint32_t)packageLength;
            return UPGRADE_PACKAGE_OK;
        }
        if (language == 0 || end >= fileLength) break;
        offset = (uint32_t)end;
    }
    *start = 0;
    *length = fileLength;
    return UPGRADE_PACKAGE_OK;
}
