// The old-device answers' conversions between an older application record,
// as the older command read it from the device, and the newer record the
// caller asked for (and back): every row of the common form that converts in
// memory alone, the compression, storage-list, text-entry, stream-item and
// device-record conversions of the other answers, and the CCD record built
// from the image, ability and VTP records.
//
// Input: byte 0 picks the conversion; byte 1 the direction (bit 0: 1 older to
// newer, 0 back) and whether every record's leading size word is set to its
// size (bit 1); the rest fills the records one after the other (zero bytes
// past its end). Each record lies in a buffer of its own size, so a read or
// write past it shows.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "module/config/ConvertBaseFamily.h"
#include "module/config/ConvertFallbackRecords.h"
#include "module/config/ConvertFallbackRows.h"
#include "module/config/ConvertHostCfg.h"

namespace {

using namespace cfg;

typedef int32_t (*Convert4)(uint8_t *const *records, int32_t direction);

// One conversion: its records in the order it takes them, those only read in
// each direction (bits), and how it runs.
struct Conversion {
    const char *name;
    uint32_t sizes[4];
    uint8_t readGet, readSet;
    const FallbackRow *row;
    Convert4 run;
};

uint32_t Host32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

std::vector<Conversion> Conversions() {
    std::vector<Conversion> out;
    size_t count = 0;
    const FallbackRow *rows = FallbackRows(&count);
    for (size_t i = 0; i < count; ++i)
        if (!rows[i].readsDevice)
            out.push_back({"row", {rows[i].olderSize, rows[i].newerSize, 0, 0}, 1, 2, &rows[i], nullptr});
    out.push_back({"ConvertCompressionCfgToEx", {28, 36, 0, 0}, 1, 2, nullptr,
                   [](uint8_t *const *r, int32_t d) { return ConvertCompressionCfgToEx(r[0], r[1], d); }});
    out.push_back({"ConvertCompressionCfgToStream", {28, 28, 116, 0}, 3, 4, nullptr,
                   [](uint8_t *const *r, int32_t d) { return ConvertCompressionCfgToStream(r[0], r[1], r[2], d); }});
    out.push_back({"ConvertCompressionCfgExToStream", {36, 28, 116, 0}, 3, 4, nullptr,
                   [](uint8_t *const *r, int32_t d) { return ConvertCompressionCfgExToStream(r[0], r[1], r[2], d); }});
    out.push_back({"ConvertNetCfgToBaseCfgCmd230", {376, 1156, 0, 0}, 1, 2, nullptr,
                   [](uint8_t *const *r, int32_t d) { return ConvertNetCfgToBaseCfgCmd230(r[0], r[1], d); }});
    out.push_back({"ConvertBaseCfgCmd230ToV30", {1156, 5508, 0, 0}, 1, 2, nullptr,
                   [](uint8_t *const *r, int32_t d) { return ConvertBaseCfgCmd230ToV30(r[0], 1156, r[1], 5508, d); }});
    out.push_back({"ConvertBaseCfgCmd274ToV30", {196, 1900, 0, 0}, 1, 2, nullptr,
                   [](uint8_t *const *r, int32_t d) { return ConvertBaseCfgCmd274ToV30(r[0], 196, r[1], 1900, d); }});
    out.push_back({"ConvertCfgRecord3216Compat", {116, 348, 0, 0}, 1, 2, nullptr,
                   [](uint8_t *const *r, int32_t d) { return ConvertCfgRecord3216Compat(r[0], r[1], d); }});
    out.push_back({"ConvertCfgRecord1010Compat", {692, 1900, 0, 0}, 1, 2, nullptr,
                   [](uint8_t *const *r, int32_t d) { return ConvertCfgRecord1010Compat(r[0], r[1], d); }});
    out.push_back({"ConvertCcdFromImageRecords", {152, 320, 40, 204}, 1 | 4 | 8, 2 | 4, nullptr,
                   [](uint8_t *const *r, int32_t d) { return ConvertCcdFromImageRecords(r[0], r[1], r[2], r[3], d); }});
    return out;
}

bool ValidResult(int32_t r) { return r == 0 || r == kErrDeviceSize || r == kErrParameter || r == -1; }

}  // namespace

int OldDeviceFallbackFuzzOne(const uint8_t *data, size_t size) {
    static const std::vector<Conversion> conversions = Conversions();
    if (size < 2) return 0;
    const Conversion &c = conversions[data[0] % conversions.size()];
    const int32_t direction = data[1] & 1;
    const bool sized = data[1] & 2;
    data += 2;
    size -= 2;

    std::unique_ptr<uint8_t[]> records[4];
    std::vector<uint8_t> before[4];
    uint8_t *at[4] = {nullptr, nullptr, nullptr, nullptr};
    size_t used = 0;
    for (int k = 0; k < 4 && c.sizes[k]; ++k) {
        const size_t n = c.sizes[k];
        records[k].reset(new uint8_t[n]);
        at[k] = records[k].get();
        memset(at[k], 0, n);
        const size_t take = used < size ? (size - used < n ? size - used : n) : 0;
        if (take) memcpy(at[k], data + used, take);
        used += take;
        if (sized) memcpy(at[k], &n, 4);
        before[k].assign(at[k], at[k] + n);
    }

    int32_t r;
    if (c.row) {
        r = ConvertFallbackRow(*c.row, at[0], at[1], direction, -1);
    } else {
        r = c.run(at, direction);
    }
    FUZZ_CHECK(ValidResult(r));

    // What a direction only reads stays as it was.
    const uint8_t readOnly = direction == kDirGet ? c.readGet : c.readSet;
    for (int k = 0; k < 4 && c.sizes[k]; ++k)
        if (readOnly & (1u << k)) FUZZ_CHECK(memcmp(at[k], before[k].data(), c.sizes[k]) == 0);

    // A record kind checks the size word of its source and writes the one of its target.
    if (c.row && c.row->kind) {
        const RecordKind &kind = *c.row->kind;
        const SizeWord sourceWord = direction == kDirGet ? kind.devWord : kind.appWord;
        const SizeWord targetWord = direction == kDirGet ? kind.appWord : kind.devWord;
        const uint8_t *source = direction == kDirGet ? at[0] : at[1];
        const uint8_t *target = direction == kDirGet ? at[1] : at[0];
        const uint32_t sourceSize = direction == kDirGet ? kind.devSize : kind.appSize;
        const uint32_t targetSize = direction == kDirGet ? kind.appSize : kind.devSize;
        if (r == 0 && sourceWord == SizeWord::U32Host) FUZZ_CHECK(Host32(source) == sourceSize);
        if (r == 0 && targetWord == SizeWord::U32Host) FUZZ_CHECK(Host32(target) == targetSize);
        return 0;
    }
    if (c.row && c.row->fallback == 1100) {
        // The device records of 100/101 (132) and 1100/1101 (180): size words checked and written.
        const uint8_t *source = direction == kDirGet ? before[0].data() : before[1].data();
        FUZZ_CHECK((r == 0) == (Host32(source) == (direction == kDirGet ? 132u : 180u)));
        if (r == 0) FUZZ_CHECK(Host32(direction == kDirGet ? at[1] : at[0]) == (direction == kDirGet ? 180u : 132u));
        return 0;
    }
    if (!c.run) return 0;
    const std::string name = c.name;
    if (name == "ConvertCfgRecord3216Compat") {
        // Three items of 116 bytes, stream type k from the older record's entry k.
        static const uint32_t kEntry[3] = {4, 88, 60};
        const uint8_t *source = direction == kDirGet ? before[0].data() : before[1].data();
        FUZZ_CHECK((r == 0) == (Host32(source) == 116) && (r == 0 || r == kErrDeviceSize));
        if (r == 0 && direction == kDirGet) {
            for (uint32_t k = 0; k < 3; ++k) {
                const uint8_t *item = at[1] + 116 * k;
                FUZZ_CHECK(Host32(item) == 116 && Host32(item + 4) == k);
                FUZZ_CHECK(memcmp(item + 8, before[0].data() + kEntry[k], 19) == 0);
            }
        }
        if (r == 0 && direction == kDirSet) FUZZ_CHECK(Host32(at[0]) == 116);
    } else if (name == "ConvertCfgRecord1010Compat") {
        FUZZ_CHECK(r == 0);
        if (direction == kDirGet) FUZZ_CHECK(at[1][0] == before[0][212] && at[1][1] == 2);
        // The mode byte stays as the device holds it.
        if (direction == kDirSet) FUZZ_CHECK(at[0][212] == before[0][212]);
    } else if (name == "ConvertCompressionCfgToEx") {
        // The older record knows stream types 0-13 only.
        if (direction == kDirSet && (Host32(before[1].data() + 12) >= 14 || Host32(before[1].data() + 28) >= 14))
            FUZZ_CHECK(r == kErrParameter);
    } else if (name == "ConvertNetCfgToBaseCfgCmd230") {
        FUZZ_CHECK(r == 0);
        if (direction == kDirGet) FUZZ_CHECK(Host32(at[1]) == 1156);
    }
    return 0;
}
