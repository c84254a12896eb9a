#include "CommandRowsFuzzEntry.h"

#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "export/source/ConfigCommandTable.h"
#include "module/config/RecordEngine.h"

namespace {

// Room behind the caller's record of an older command's row: the newer
// records these rows lift into are all smaller.
constexpr size_t kNewerRoom = 65536;
constexpr size_t kGuard = 16;
constexpr uint8_t kFill = 0xA5;

std::vector<const cfgcmd::Row *> ReplyRows() {
    std::vector<const cfgcmd::Row *> out;
    size_t tableCount = 0;
    const cfgcmd::RowTable *tables = cfgcmd::RowTables(&tableCount);
    for (size_t t = 0; t < tableCount; ++t) {
        size_t count = 0;
        const cfgcmd::Row *rows = tables[t](&count);
        for (size_t i = 0; i < count; ++i)
            if (rows[i].replyKind && rows[i].replyLen) out.push_back(&rows[i]);
    }
    return out;
}

// A converter that needs a setting may also fail with the settings file's errors.
bool ValidResult(int32_t r) {
    return r == 0 || r == cfg::kErrDeviceSize || r == cfg::kErrParameter || r == cfg::kNoError || r == 35 || r == 39;
}

}  // namespace

int CommandRowsFuzzOne(const uint8_t *data, size_t size) {
    static const std::vector<const cfgcmd::Row *> rows = ReplyRows();
    if (size < 2 || rows.empty()) return 0;
    const cfgcmd::Row &row = *rows[(((size_t)data[0] << 8) | data[1]) % rows.size()];
    const cfg::RecordKind &kind = *row.replyKind;
    const uint8_t *reply = data + 2;
    const size_t n = size - 2;

    // The reply buffer as the interpreter fills it: the row's length, the
    // bytes that came, zero bytes behind a short reply.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[row.replyLen]());
    memcpy(buffer.get(), reply, std::min(n, (size_t)row.replyLen));
    std::vector<uint8_t> record(kind.appSize + kGuard, kFill);
    int32_t r = cfg::ConvertRecord(kind, buffer.get(), row.replyLen, record.data(), kind.appSize, cfg::kDirGet);
    FUZZ_CHECK(ValidResult(r));
    for (size_t i = kind.appSize; i < record.size(); ++i) FUZZ_CHECK(record[i] == kFill);
    if (r == 0 && row.compat) {
        // The older record lifted into the caller's newer one.
        std::vector<uint8_t> newer(kNewerRoom, kFill);
        FUZZ_CHECK(ValidResult(row.compat(record.data(), kind.appSize, newer.data(), newer.size(), cfg::kDirGet)));
    }

    // The received bytes alone, in a buffer of exactly their size: a span
    // shorter than the kind is refused before anything is read.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 1]);
    if (n) memcpy(exact.get(), reply, n);
    std::fill(record.begin(), record.end(), kFill);
    r = cfg::ConvertRecord(kind, exact.get(), n, record.data(), kind.appSize, cfg::kDirGet);
    FUZZ_CHECK(ValidResult(r));
    if (n < kind.devSize) FUZZ_CHECK(r == cfg::kErrParameter);
    for (size_t i = kind.appSize; i < record.size(); ++i) FUZZ_CHECK(record[i] == kFill);
    return 0;
}
