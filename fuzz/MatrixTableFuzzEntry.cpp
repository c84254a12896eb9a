// The matrix controller's list and scene replies: the entries a list reply's
// count names, converted into a caller's buffer of a given capacity, and a
// scene's head and arrays converted into arrays sized by its counts. Device
// bytes and caller buffers are exactly as long as given, so that ASan sees
// any access outside them.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "export/source/ConfigCommandTable.h"
#include "export/source/ListReply.h"
#include "export/source/MatrixSceneReply.h"
#include "module/config/ConfigBaseFun.h"

namespace {

std::vector<const cfgcmd::Row *> ListRows() {
    std::vector<const cfgcmd::Row *> out;
    size_t count = 0;
    const cfgcmd::Row *rows = cfgcmd::MatrixTableRows(&count);
    for (size_t i = 0; i < count; ++i)
        if (rows[i].reply == cfgcmd::Reply::List) out.push_back(&rows[i]);
    return out;
}

// Second byte: the caller's capacity in entries (0-7); the rest the reply.
void ListOne(const cfgcmd::Row &row, uint8_t capacity, const uint8_t *data, size_t size) {
    if (size > row.replyLen) size = row.replyLen;
    std::unique_ptr<uint8_t[]> reply(new uint8_t[size ? size : 1]);
    if (size) memcpy(reply.get(), data, size);
    const cfg::RecordKind &kind = *row.replyKind;
    const size_t targetLen = (size_t)(capacity % 8) * kind.appSize;
    std::unique_ptr<uint8_t[]> target(new uint8_t[targetLen ? targetLen : 1]);
    bool counted = false;
    uint32_t count = 0;
    int32_t r = 0;
    const cfgcmd::ListWalk walk = cfgcmd::ConvertListReply(kind, row.entrySize, reply.get(), (uint32_t)size,
                                                           row.replyLen, target.get(), targetLen, &counted, &count,
                                                           &r);
    FUZZ_CHECK(memcmp(reply.get(), data, size) == 0);  // the reply is only read
    FUZZ_CHECK(counted == (size >= row.entrySize));
    if (counted) FUZZ_CHECK(count == CfgLoadBE32(data + row.entrySize - 4));
    if (walk == cfgcmd::ListWalk::Done || walk == cfgcmd::ListWalk::Converter) {
        FUZZ_CHECK((uint64_t)count * kind.appSize <= targetLen);
        FUZZ_CHECK(row.entrySize + (uint64_t)count * kind.devSize <= size);
    }
    if (walk == cfgcmd::ListWalk::Converter) FUZZ_CHECK(r != 0);
}

// Low bit of the first byte: an older device (resolution codes translated).
void SceneOne(bool oldDevice, const uint8_t *data, size_t size) {
    std::unique_ptr<uint8_t[]> reply(new uint8_t[size ? size : 1]);
    if (size) memcpy(reply.get(), data, size);
    cfg::SceneCounts counts{};
    const bool fits = cfgcmd::SceneReplyCounts(reply.get(), size, &counts);
    if (!fits) {
        uint8_t head[cfgcmd::kSceneAppHeadBytes];
        const cfgcmd::SceneTargets none = {head, nullptr, 0, nullptr, 0, nullptr, 0};
        FUZZ_CHECK(cfgcmd::ConvertSceneReply(reply.get(), size, none, oldDevice) != 0);
        return;
    }
    FUZZ_CHECK(cfg::SceneWireBytes(counts) <= size);
    std::vector<uint8_t> head(cfgcmd::kSceneAppHeadBytes, 0);
    const size_t entriesLen = (size_t)counts.blocks * cfg::kMatrixSceneEntryListKind.appSize;
    const size_t channelsLen = (size_t)counts.channels * cfg::kMatrixSceneChanInfoKind.appSize;
    const size_t itemsLen = (size_t)counts.items * cfg::kMatrixSceneItemInfoKind.appSize;
    std::unique_ptr<uint8_t[]> entries(new uint8_t[entriesLen ? entriesLen : 1]);
    std::unique_ptr<uint8_t[]> channels(new uint8_t[channelsLen ? channelsLen : 1]);
    std::unique_ptr<uint8_t[]> items(new uint8_t[itemsLen ? itemsLen : 1]);
    const cfgcmd::SceneTargets to = {head.data(), entries.get(), entriesLen, channels.get(),
                                     channelsLen, items.get(),   itemsLen};
    const int32_t r = cfgcmd::ConvertSceneReply(reply.get(), size, to, oldDevice);
    FUZZ_CHECK(r == 0 || r == cfg::kErrDeviceSize || r == cfg::kErrParameter || r == cfg::kNoError);
    FUZZ_CHECK(memcmp(reply.get(), data, size) == 0);
    // Arrays too small for the counts are refused before anything is written.
    if (counts.items) {
        const cfgcmd::SceneTargets small = {head.data(), entries.get(), entriesLen, channels.get(),
                                            channelsLen, items.get(),   itemsLen - 1};
        FUZZ_CHECK(cfgcmd::ConvertSceneReply(reply.get(), size, small, oldDevice) == cfg::kErrParameter);
    }
}

}  // namespace

// First byte 0 or 1: a scene reply; otherwise the second byte picks a list row.
int MatrixTableFuzzOne(const uint8_t *data, size_t size) {
    static const std::vector<const cfgcmd::Row *> rows = ListRows();
    if (size < 1) return 0;
    if (data[0] < 2) {
        SceneOne(data[0] == 1, data + 1, size - 1);
        return 0;
    }
    if (size < 3 || rows.empty()) return 0;
    ListOne(*rows[data[1] % rows.size()], data[2], data + 3, size - 3);
    return 0;
}
