// The interrogation-room recorder's and the storage-array recorder's command
// rows over device replies and caller records of any content: the first byte
// picks a row and a direction, the rest is the reply as the device sent it
// (or the caller's record of a set). A reply is checked as the row says
// (counted lists: 4 + count x entry bytes exactly) and converted from the
// reply buffer of the row's length, as the interpreter does.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "FuzzCheck.h"
#include "export/source/ConfigCommandTable.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordEngine.h"

namespace {

using namespace cfg;
using cfgcmd::Reply;
using cfgcmd::Row;

constexpr size_t kGuard = 16;
constexpr uint8_t kGuardByte = 0x5A;

std::vector<const Row *> Rows() {
    std::vector<const Row *> out;
    for (const Row *(*table)(size_t *) : {cfgcmd::InquestDvrRows, cfgcmd::RaidRows}) {
        size_t count = 0;
        const Row *rows = table(&count);
        for (size_t i = 0; i < count; ++i) out.push_back(&rows[i]);
    }
    return out;
}

// The reference reading of a counted reply: the count and whether the length holds it.
FUZZ_REFERENCE bool CountHolds(const Row &row, const uint8_t *reply, size_t returned, uint64_t *count) {
    if (returned < 4) return false;
    *count = row.reply == Reply::CountedByte ? reply[0] : CfgLoadBE32(reply);
    return 4 + *count * row.entrySize == returned;
}

uint32_t LoadHost32(const uint8_t *p) {
    uint32_t v = 0;
    memcpy(&v, p, sizeof(v));
    return v;
}

bool AllBytes(const uint8_t *p, size_t n, uint8_t value) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != value) return false;
    return true;
}

void Get(const Row &row, const uint8_t *data, size_t size) {
    const RecordKind &kind = *row.replyKind;
    // The device cannot send more than the reply buffer holds.
    if (size > row.replyLen) size = row.replyLen;
    std::vector<uint8_t> reply(row.replyLen, 0);
    if (size) memcpy(reply.data(), data, size);
    const bool counted = row.reply == Reply::Counted || row.reply == Reply::CountedByte;
    uint64_t count = 0;
    if (counted && !CountHolds(row, reply.data(), size, &count)) return;
    if (row.reply == Reply::Exact && size != row.replyLen) return;
    std::vector<uint8_t> api(kind.appSize + kGuard, 0xA5);
    memset(api.data() + kind.appSize, kGuardByte, kGuard);
    const std::vector<uint8_t> before = reply;
    const int32_t r = ConvertRecord(kind, reply.data(), reply.size(), api.data(), kind.appSize, kDirGet);
    // The reply buffer always holds the whole device record.
    FUZZ_CHECK(r == 0);
    FUZZ_CHECK(reply == before);
    FUZZ_CHECK(AllBytes(api.data() + kind.appSize, kGuard, kGuardByte));
    if (!counted) return;
    // A counted list holds exactly the entries the count names; the rest of the caller's record is zero.
    FUZZ_CHECK(count * row.entrySize + 4 <= row.replyLen);
    const size_t entriesAt = row.reply == Reply::CountedByte ? 4 : 8;
    if (row.reply == Reply::CountedByte) {
        FUZZ_CHECK(api[0] == count);
    } else {
        FUZZ_CHECK(LoadHost32(api.data()) == kind.appSize);
        FUZZ_CHECK(LoadHost32(api.data() + 4) == count);
    }
    const size_t used = entriesAt + (size_t)count * row.entrySize;
    FUZZ_CHECK(used <= kind.appSize);
    FUZZ_CHECK(AllBytes(api.data() + used, kind.appSize - used, 0));
}

void Set(const Row &row, const uint8_t *data, size_t size) {
    const RecordKind &kind = *row.requestKind;
    std::vector<uint8_t> app(kind.appSize, 0);
    if (size) memcpy(app.data(), data, size < app.size() ? size : app.size());
    const std::vector<uint8_t> before = app;
    std::vector<uint8_t> dev(kind.devSize + kGuard, kGuardByte);
    const int32_t r = ConvertRecord(kind, dev.data(), kind.devSize, app.data(), app.size(), kDirSet);
    FUZZ_CHECK(r == 0 || r == kErrParameter || r == kErrDeviceSize);
    FUZZ_CHECK(app == before);  // the caller's record is only read
    FUZZ_CHECK(AllBytes(dev.data() + kind.devSize, kGuard, kGuardByte));
}

}  // namespace

int InquestRaidRowsFuzzOne(const uint8_t *data, size_t size) {
    static const std::vector<const Row *> rows = Rows();
    if (size < 1 || rows.empty()) return 0;
    const Row &row = *rows[(data[0] >> 1) % rows.size()];
    const bool set = data[0] & 1;
    if (set && row.requestKind) Set(row, data + 1, size - 1);
    if (!set && row.replyKind) Get(row, data + 1, size - 1);
    return 0;
}
