// The package reader over package files that the simulator's package builder
// writes: which stretch of the file goes to a device of a given language.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "DevSimUpgrade.h"
#include "UpgradeTestUtil.h"
#include "module/transfer/UpgradePackage.h"

namespace {

using devsim::PackageImage;
using Bytes = std::vector<uint8_t>;
using upgradetest::TestPackage;

// The package_key setting of the test secrets file.
const uint8_t *Key() {
    static const Bytes key = upgradetest::TestPackageKey();
    return key.data();
}

class MemoryReader : public IUpgradeFileReader {
public:
    // Pass failAt to make reads fail from that byte on; the default of -1 never fails.
    explicit MemoryReader(const Bytes &bytes, int64_t failAt = -1) : m_bytes(bytes), m_failAt(failAt) {}
    int64_t ReadAt(uint64_t offset, void *buffer, uint32_t count) override {
        // A read fails when its end goes past failAt, wherever it starts: with failAt 10, 64 bytes
        // from offset 0 give -1, while 10 bytes from offset 0 still succeed.
        if (m_failAt >= 0 && offset + count > (uint64_t)m_failAt) return -1;
        // Reading at or past the end is no error but gives 0 bytes. The check also keeps the
        // subtraction below from wrapping around.
        if (offset >= m_bytes.size()) return 0;
        // A read that crosses the end is cut short: 64 bytes asked at offset 90 of 100 give 10,
        // and the caller has to look at the returned count.
        const uint64_t n = std::min<uint64_t>(count, m_bytes.size() - offset);
        memcpy(buffer, m_bytes.data() + offset, n);
        return (int64_t)n;
    }

private:
    // Only a reference is held, so the byte vector must outlive the reader.
    const Bytes &m_bytes;
    int64_t m_failAt;
};

Bytes Filled(size_t n, uint8_t seed) {
    Bytes b(n);
    // Because 7 is odd, the byte values repeat only after 256 positions, so a range that is off by
    // a few bytes does not look the same.
    for (size_t i = 0; i < n; ++i) b[i] = (uint8_t)(seed + i * 7);
    return b;
}

PackageImage Image(uint32_t language, size_t size, uint32_t headerLength = 64) {
    PackageImage image;
    image.language = language;
    // The language seeds the content, so images of different languages hold different bytes.
    image.image = Filled(size, (uint8_t)language);
    image.headerLength = headerLength;
    return image;
}

struct Case {
    const char *name;
    std::vector<PackageImage> images;
    size_t trailing;    // bytes after the packages
    uint32_t language;  // the device's
    int32_t result;
    int32_t pick;       // image index whose range is expected; -1: the whole file
};

TEST(UpgradePackage, PicksTheImageOfTheDeviceLanguage) {
    // The device language in this case is 2, the language of this very image. Without the magic it
    // is not taken as a package, and the whole file is expected with result 0, not an error.
    PackageImage noMagic = Image(2, 50);
    noMagic.magic = false;
    PackageImage pastEnd = Image(7, 10);
    // One byte more than the 64 header bytes and 10 image bytes that the file holds, the smallest
    // length that runs past the end.
    pastEnd.packageLength = 64 + 10 + 1;
    PackageImage zero = Image(7, 10);
    zero.packageLength = 0;
    // A length of 0 fails the search even in a package of another language, although a matching
    // image of language 7 follows it.
    PackageImage zeroOther = Image(8, 10);
    zeroOther.packageLength = 0;
    // The two language 0 cases show that only the first header counts for an unknown language:
    // images 0 and 7 give the first image, while images 1 and 0 give the whole file. The header
    // lengths probe both limits: 64 and 1048576 are accepted, 63 and 1048577 give 39.
    const std::vector<Case> cases = {
        {"single image of the language, shorter than the file", {Image(7, 100)}, 33, 7, 0, 0},
        {"no image of the language", {Image(1, 100), Image(2, 40)}, 0, 7, 0, -1},
        {"third image", {Image(1, 100), Image(2, 300), Image(7, 20)}, 0, 7, 0, 2},
        {"second image, longer header", {Image(1, 100, 80), Image(7, 120, 200)}, 0, 7, 0, 1},
        {"unknown language, first header of language 0", {Image(0, 30), Image(7, 30)}, 0, 0, 0, 0},
        {"unknown language, first header of another", {Image(1, 30), Image(0, 30)}, 0, 0, 0, -1},
        {"header length 1048576", {Image(7, 10, 1048576)}, 0, 7, 0, 0},
        {"header length 1048577", {Image(7, 10, 1048577)}, 0, 7, 39, -1},
        {"header length 63", {Image(7, 10, 63)}, 0, 7, 39, -1},
        {"second header without the magic", {Image(1, 30), noMagic}, 0, 2, 0, -1},
        {"image of the language past the end", {pastEnd}, 0, 7, 39, -1},
        {"package length 0", {zero}, 0, 7, 39, -1},
        {"package length 0 of another language", {zeroOther, Image(7, 10)}, 0, 7, 39, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = TestPackage(c.images);
        const Bytes tail = Filled(c.trailing, 0x55);
        // Trailing bytes make the file longer than its packages, so a length taken from the file
        // size would show up as wrong.
        file.insert(file.end(), tail.begin(), tail.end());
        MemoryReader reader(file);
        // 99 is no expected value here, so an output that was left unwritten fails the comparisons
        // below.
        uint32_t start = 99;
        uint32_t length = 99;
        EXPECT_EQ(FindUpgradePackage(reader, (uint32_t)file.size(), c.language, Key(), &start, &length), c.result);
        // The range is checked only on success; after an error nothing is expected of start and
        // length.
        if (c.result != 0) continue;
        if (c.pick < 0) {
            EXPECT_EQ(start, 0u);
            EXPECT_EQ(length, file.size());
        } else {
            // The expected range comes from the builder, which knows where it put each image.
            const auto range = devsim::PackageImageRange(c.images, (size_t)c.pick);
            EXPECT_EQ(start, range.first);
            EXPECT_EQ(length, range.second);
        }
    }
}

TEST(UpgradePackage, FilesThatAreNoPackageAreSentWhole) {
    // The sizes cover an empty file, one shorter than the smallest header, one of exactly 64 bytes
    // and one with plenty to read. In each, the missing package is a normal outcome.
    const std::vector<Bytes> files = {Bytes(), Filled(10, 1), Filled(64, 2), Filled(5000, 3)};
    for (const Bytes &file : files) {
        SCOPED_TRACE(file.size());
        MemoryReader reader(file);
        uint32_t start = 99;
        uint32_t length = 99;
        EXPECT_EQ(FindUpgradePackage(reader, (uint32_t)file.size(), 7, Key(), &start, &length), 0);
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(length, file.size());
    }
}

TEST(UpgradePackage, ReadFailuresAndHeadersCutShortGiveError35) {
    const Bytes file = TestPackage({Image(1, 100), Image(7, 100, 300)});
    uint32_t start = 0;
    uint32_t length = 0;
    // Any read that ends past byte 10 fails, so the first header cannot be read in full.
    MemoryReader failing(file, 10);
    EXPECT_EQ(FindUpgradePackage(failing, (uint32_t)file.size(), 7, Key(), &start, &length), 35);
    // The second header is 300 bytes long but the file ends inside it.
    const Bytes cut(file.begin(), file.begin() + 164 + 100);
    // The first package takes 64 + 100 = 164 bytes, so this file holds only 100 of the second
    // header's 300. The shortened size is passed as well, so reader and file length agree.
    MemoryReader shortFile(cut);
    EXPECT_EQ(FindUpgradePackage(shortFile, (uint32_t)cut.size(), 7, Key(), &start, &length), 35);
}

TEST(UpgradePackage, ScramblerIsItsOwnInverseAndTurnsTheKey) {
    Bytes plain = Filled(100, 9);
    Bytes once(plain.size());
    Bytes twice(plain.size());
    ASSERT_EQ(UpgradeScramble(Key(), plain.data(), once.data(), (uint32_t)plain.size()), 0);
    ASSERT_EQ(UpgradeScramble(Key(), once.data(), twice.data(), (uint32_t)plain.size()), 0);
    EXPECT_EQ(twice, plain);
    // The builder's scrambling of the same bytes is the reader's.
    Bytes built = plain;
    // The builder scrambles in place, hence the copy, which leaves the plain bytes intact.
    devsim::ScramblePackageHeader(Key(), built.data(), (uint32_t)built.size());
    EXPECT_EQ(built, once);
    // Byte 16 uses key byte 1, the key turned by one: byte 16 of a zero
    // header equals byte 1 of it, byte 17 byte 2.
    Bytes zeros(32, 0);
    Bytes key(32);
    UpgradeScramble(Key(), zeros.data(), key.data(), 32);
    EXPECT_EQ(Bytes(key.begin(), key.begin() + 16), Bytes(Key(), Key() + 16)) << "a zero header gives the key";
    EXPECT_EQ(key[16], key[1]);
    // Position 31 is the 16th of the second round: 15 plus the turn of one is 16, which wraps to
    // key byte 0.
    EXPECT_EQ(key[31], key[0]);
    // Starting at an offset continues the same positions.
    Bytes part(12);
    UpgradeScramble(Key(), zeros.data(), part.data(), 12, 20);
    // 12 bytes from position 20 cover positions 20 to 31, the rest of the 32 computed above.
    EXPECT_EQ(part, Bytes(key.begin() + 20, key.end()));
    // Each of the three pointers is refused with -1 when it is null.
    EXPECT_EQ(UpgradeScramble(Key(), nullptr, key.data(), 1), -1);
    EXPECT_EQ(UpgradeScramble(nullptr, zeros.data(), key.data(), 1), -1);
    EXPECT_EQ(UpgradeScramble(Key(), zeros.data(), nullptr, 1), -1);
}

}  // namespace
