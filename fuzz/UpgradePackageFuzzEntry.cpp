// One input for the upgrade package reader: the first four bytes are the
// device language (little-endian), the rest is the file. The reader must
// stay inside the file, only move forward, and name either the whole file or
// one package whose descrambled header has the device's language.
#include "FuzzCheck.h"

#include <string.h>

#include "module/transfer/UpgradePackage.h"

namespace {

class InputReader : public IUpgradeFileReader {
public:
    InputReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    int64_t ReadAt(uint64_t offset, void *buffer, uint32_t count) override {
        ++calls;
        FUZZ_CHECK(count <= kUpgradeHeaderProbe);
        if (offset >= m_size) return 0;
        const uint64_t n = count < m_size - offset ? count : m_size - offset;
        memcpy(buffer, m_data + offset, n);
        return (int64_t)n;
    }
    size_t calls = 0;

private:
    const uint8_t *m_data;
    size_t m_size;
};

// The header key the seed packages were scrambled with (the test secrets' package_key).
const uint8_t kKey[kUpgradeScrambleKeyLen] = {0x5A, 0x3C, 0x96, 0x0F, 0xE1, 0x47, 0xB2, 0x68,
                                              0x1D, 0xC5, 0x73, 0x2E, 0x84, 0xF9, 0x0B, 0xA6};

uint32_t LE32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

}  // namespace

int UpgradePackageFuzzOne(const uint8_t *data, size_t size) {
    if (size < 4 || size - 4 > 0xFFFFFFFFu) return 0;
    const uint32_t language = LE32(data);
    const uint8_t *file = data + 4;
    const uint32_t length = (uint32_t)(size - 4);
    InputReader reader(file, length);
    uint32_t start = 0xDEADBEEF;
    uint32_t count = 0xDEADBEEF;
    const int32_t result = FindUpgradePackage(reader, length, language, kKey, &start, &count);
    FUZZ_CHECK(result == UPGRADE_PACKAGE_OK || result == UPGRADE_PACKAGE_READ_ERROR ||
               result == UPGRADE_PACKAGE_FORMAT_ERROR);
    // Every step reads at most two pieces and moves at least one byte on.
    FUZZ_CHECK(reader.calls <= 2 * (size_t)length + 4);
    if (result != UPGRADE_PACKAGE_OK) return 0;
    FUZZ_CHECK((uint64_t)start + count <= length);
    if (start == 0 && count == length) return 0;
    // A package: its header has the magic and the device's language.
    FUZZ_CHECK(count > 0 && (uint64_t)length - start >= kUpgradeHeaderProbe);
    uint8_t header[kUpgradeHeaderProbe];
    FUZZ_CHECK(UpgradeScramble(kKey, file + start, header, kUpgradeHeaderProbe) == 0);
    FUZZ_CHECK(memcmp(header, "PTRV", 4) == 0);
    FUZZ_CHECK(LE32(header + 20) == language);
    const uint32_t headerLength = LE32(header + 8);
    FUZZ_CHECK(headerLength >= kUpgradeHeaderMin && headerLength <= kUpgradeHeaderMax);
    FUZZ_CHECK((uint64_t)start + headerLength <= length);
    uint8_t parts[8];
    FUZZ_CHECK(UpgradeScramble(kKey, file + start + headerLength - 12, parts, 8, headerLength - 12) == 0);
    FUZZ_CHECK((uint64_t)LE32(parts) + LE32(parts + 4) == count);
    return 0;
}
