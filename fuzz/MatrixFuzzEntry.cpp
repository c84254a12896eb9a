// One input for the matrix exports' handling of device bytes beside the row
// conversions: the input as an older device status whose later outputs move
// (the first two bytes giving the entries), as an ability whose counts mark
// the uncounted outputs of a status, as a newest status converted into the
// caller's record, and as older joins lifted into the V40 and V41 layouts.
// Nothing outside the spans is touched (ASan sees it); the lifted records
// keep their sizes and index bytes.
#include "FuzzCheck.h"

#include <string.h>

#include <vector>

#include "export/source/MatrixLifts.h"

int MatrixLiftFuzzOne(const uint8_t *data, size_t size) {
    using namespace matrixlift;
    const uint8_t first = size > 0 ? data[0] : 0;
    const uint8_t count = size > 1 ? data[1] : 0;

    // The status exactly as long as the input: the move stays inside it.
    std::vector<uint8_t> status(data, data + size);
    MoveOlderOutputs(status.data(), status.size(), first, count);
    FUZZ_CHECK(status.size() == size);
    if (size < 1668 + 68 * (size_t)first) FUZZ_CHECK(status == std::vector<uint8_t>(data, data + size));

    // The ability counts mark byte 1 of the entries beyond their sum.
    std::vector<uint8_t> v41(5316, 0);
    MarkUncountedOutputs(v41.data(), v41.size(), data, size);
    size_t used = 0;
    if (size > 408) used = (size_t)data[12] + data[144] + data[276] + data[408];
    for (size_t i = 0; i < 32; ++i) FUZZ_CHECK(v41[1668 + 108 * i + 1] == (i >= used ? 255 : 0));

    // The newest status: converted only when whole and of the right size.
    std::vector<uint8_t> dev(data, data + size);
    std::vector<uint8_t> app(5316, 0xEE);
    const int32_t r = cfg::ConvertRecord(StatusV41Kind(), dev.data(), dev.size(), app.data(), app.size(), cfg::kDirGet);
    if (r == 0) {
        FUZZ_CHECK(size >= 5316);
        uint32_t word;
        memcpy(&word, app.data(), 4);
        FUZZ_CHECK(word == 5316);
    } else {
        FUZZ_CHECK(r == 17);
        FUZZ_CHECK(app == std::vector<uint8_t>(5316, 0xEE));
    }

    // The joins lifted twice.
    std::vector<uint8_t> v40(12532, 0xEE), joins(85492, 0xEE);
    const bool lifted = JoinV40FromOlder(data, size, v40.data(), v40.size());
    FUZZ_CHECK(lifted == (size >= 3532));
    if (!lifted) return 0;
    uint32_t word;
    memcpy(&word, v40.data(), 4);
    FUZZ_CHECK(word == 12532);
    for (size_t i = 0; i < 80; ++i) {
        const uint8_t *entry = v40.data() + 4 + 104 * i;
        FUZZ_CHECK(entry[41] == (entry[0] ? i : 255));
    }
    FUZZ_CHECK(JoinV41FromV40(v40.data(), v40.size(), joins.data(), joins.size()));
    memcpy(&word, joins.data(), 4);
    FUZZ_CHECK(word == 0);
    return 0;
}
