// Reader of upgrade package files: a row of packages placed back to back from
// offset 0, each a scrambled header followed by its image. The reader finds
// the image whose language equals the device's and tells which stretch of
// the file to send; files that are no package, and packages without such an
// image, are sent whole.
//
// Header after descrambling (little-endian fields): [0] magic "PTRV";
// [8] header length (64..1048576); [20] language; [length - 12] and
// [length - 8] the two parts whose sum is the package length (counted from
// the header's first byte).
//
// The reader has no dependency beyond the C library so that it can be tested
// and fuzzed on its own; the file comes through a small reader interface.
#ifndef UPGRADE_PACKAGE_H
#define UPGRADE_PACKAGE_H

#include <stddef.h>
#include <stdint.h>

constexpr uint32_t kUpgradeHeaderProbe = 64;           // bytes read to recognise a header
constexpr uint32_t kUpgradeHeaderMin = 64;
constexpr uint32_t kUpgradeHeaderMax = 1048576;
constexpr uint32_t kUpgradeScrambleKeyLen = 16;

// Results of FindUpgradePackage (the library's error codes).
enum UpgradePackageResult : int32_t {
    UPGRADE_PACKAGE_OK = 0,
    UPGRADE_PACKAGE_READ_ERROR = 35,    // the file cannot be read
    UPGRADE_PACKAGE_FORMAT_ERROR = 39,  // a header that cannot be right
};

// The file as the reader sees it.
class IUpgradeFileReader {
public:
    virtual ~IUpgradeFileReader() = default;
    // Reads up to `count` bytes at `offset`; the count read (fewer at the end
    // of the file), or -1 when the read fails.
    virtual int64_t ReadAt(uint64_t offset, void *buffer, uint32_t count) = 0;
};

// XORs byte i of `source` (i counted from a header's first byte, starting at
// `first`) with byte (i mod 16 + i div 16) mod 16 of the 16-byte `key` (the
// package_key setting) into `destination`. Its own inverse. -1 for a null
// key, source or destination, else 0.
int32_t UpgradeScramble(const uint8_t *key, const uint8_t *source, uint8_t *destination, uint32_t count,
                        uint32_t first = 0);

// The stretch of the file to send for a device of `language` (0: unknown).
// On UPGRADE_PACKAGE_OK *start and *length name the package of that language,
// or the whole file (0 and `fileLength`). A package that extends past the end
// of the file, whose length is 0 or whose end does not fit in 32 bits is
// refused with UPGRADE_PACKAGE_FORMAT_ERROR, like a header length out of range.
// Headers are descrambled with the 16-byte `key`.
int32_t FindUpgradePackage(IUpgradeFileReader &file, uint32_t fileLength, uint32_t language, const uint8_t *key,
                           uint32_t *start, uint32_t *length);

#endif  // UPGRADE_PACKAGE_H
