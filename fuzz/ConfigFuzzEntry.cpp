#include "ConfigFuzzEntry.h"

#include "FuzzCheck.h"

#include <string.h>

#include <memory>
#include <vector>

#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertBaseFamily.h"
#include "export/source/ConfigCommandTable.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertBatchCfg.h"
#include "module/config/ConvertCfgRecords.h"
#include "module/config/ConvertExportRecords.h"
#include "module/config/ConvertIpcAlarm.h"
#include "module/config/ConvertRaidRecords.h"
#include "module/config/RecordEngine.h"

namespace {

using namespace cfg;

struct Target {
    const RecordKind *kind;
    const BatchListKind *batch;
    const CondRecordRow *cond = nullptr;
};

std::vector<Target> Targets() {
    std::vector<Target> out;
    size_t count = 0;
    const ConverterRow *rows = ConverterRows(&count);
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].kind) out.push_back({rows[i].kind, nullptr});
        if (rows[i].batch) out.push_back({nullptr, rows[i].batch});
    }
    const RecordKind *const *apiKinds = ApiToApiKinds(&count);
    for (size_t i = 0; i < count; ++i) out.push_back({apiKinds[i], nullptr});
    out.push_back({&kIpcDevInfoKind, nullptr});
    out.push_back({&kIpcChanInfoKind, nullptr});
    const RecordKind *const *more = UnreachedCfgRecordKinds(&count);
    for (size_t i = 0; i < count; ++i) out.push_back({more[i], nullptr});
    // The auxiliary-alarm record, the 0x3000 group and the remote-control records.
    out.push_back({&kIpcAuxAlarmKind, nullptr});
    const Cfg305Row *group = Cfg305Rows(&count);
    for (size_t i = 0; i < count; ++i) out.push_back({group[i].kind, nullptr});
    const CtrlRow *ctrl = CtrlRows(&count);
    for (size_t i = 0; i < count; ++i)
        if (ctrl[i].kind) out.push_back({ctrl[i].kind, nullptr});
    // The records the one-command exports convert their replies into.
    const cfgcmd::Row *commands = cfgcmd::Rows(&count);
    for (size_t i = 0; i < count; ++i)
        if (commands[i].replyKind) out.push_back({commands[i].replyKind, nullptr});
    // The storage-array records and the records exports convert from device bytes.
    for (const RecordKind *k : {&kRaidCfgKind, &kPDInfoKind, &kArrayInfoKind, &kVDInfoKind, &kArraySpaceAllocKind,
                                &kArrayParamKind, &kVDParamKind, &kRecordLabelKind, &kCorrectDeadPixelKind,
                                &kLockFileByTimeResultKind, &kVehicleGpsInfoKind, &kAbilityType0271Kind,
                                &kInquestUploadParamKind, &kControlRecord76Kind, &kMirnInfoKind})
        out.push_back({k, nullptr});
    // The condition lists of the batch commands (application to device).
    const CondRecordRow *conds = CondRecordRows(&count);
    for (size_t i = 0; i < count; ++i) out.push_back({nullptr, nullptr, &conds[i]});
    return out;
}

// A converter that needs a setting (the user records' XOR word) may also
// fail with the settings file's errors.
bool ValidResult(int32_t r) {
    return r == 0 || r == kErrDeviceSize || r == kErrParameter || r == kNoError || r == 35 || r == 39;
}

// One record of `kind` from the device bytes: exactly the bytes received,
// in a buffer of that size, so that ASan sees any read past them.
void ConvertOne(const RecordKind &kind, const uint8_t *data, size_t size) {
    std::unique_ptr<uint8_t[]> wire(new uint8_t[size ? size : 1]);
    if (size) memcpy(wire.get(), data, size);
    std::vector<uint8_t> api(kind.appSize, 0xA5);
    const int32_t r = ConvertRecord(kind, wire.get(), size, api.data(), api.size(), kDirGet);
    FUZZ_CHECK(ValidResult(r));
    if (size < kind.devSize) FUZZ_CHECK(r == kErrParameter);
    FUZZ_CHECK(memcmp(wire.get(), data, size) == 0);  // a get never writes the device record
    // A record refused for its size word leaves the target as it was (a count
    // refused inside the record may come after the target was cleared).
    if (r == kErrDeviceSize && kind.devWord == SizeWord::U32BE && CfgLoadBE32(wire.get()) != kind.devSize) {
        for (uint8_t b : api) FUZZ_CHECK(b == 0xA5);
    }
    if (r == 0 && kind.appWord == SizeWord::U32Host) {
        uint32_t word;
        memcpy(&word, api.data(), 4);
        FUZZ_CHECK(word == kind.appSize);
    }
    if (r != 0) return;
    // What came from the device goes back out: the application record is
    // complete, and a set of it fits the device record exactly.
    std::unique_ptr<uint8_t[]> back(new uint8_t[kind.devSize ? kind.devSize : 1]);
    const int32_t s = ConvertRecord(kind, back.get(), kind.devSize, api.data(), api.size(), kDirSet);
    FUZZ_CHECK(ValidResult(s));
    if (s == 0 && kind.devWord == SizeWord::U32BE) FUZZ_CHECK(CfgLoadBE32(back.get()) == kind.devSize);
}

void ConvertList(const BatchListKind &list, uint32_t count, const uint8_t *data, size_t size) {
    std::unique_ptr<uint8_t[]> wire(new uint8_t[size ? size : 1]);
    if (size) memcpy(wire.get(), data, size);
    // The application list as the export sizes it for this count.
    const size_t n = count == 0 ? 1 : count;
    std::vector<uint8_t> api(n * list.kind->appSize, 0);
    const int32_t r = ConvertBatchList(list, count, wire.get(), size, api.data(), api.size(), kDirGet);
    FUZZ_CHECK(ValidResult(r));
    FUZZ_CHECK(memcmp(wire.get(), data, size) == 0);
}

// Conditions as a caller gives them: the count from the first two bytes, the
// rest the condition list, in a buffer of exactly that size; the send buffer
// as the lookup sizes it for the count (at most 256 items).
void ConvertConditions(const CondRecordRow &row, const uint8_t *data, size_t size) {
    if (size < 2) return;
    const uint32_t count = (uint32_t)data[0] << 8 | data[1];
    data += 2;
    size -= 2;
    std::unique_ptr<uint8_t[]> cond(new uint8_t[size ? size : 1]);
    if (size) memcpy(cond.get(), data, size);
    const uint64_t n = row.single || count == 0 ? 1 : (count > 256 ? 256 : count);
    const size_t sendLen = (size_t)((row.prefix ? 4 : 0) + n * row.kind->devSize);
    std::unique_ptr<uint8_t[]> send(new uint8_t[sendLen]);
    memset(send.get(), 0, sendLen);
    const int32_t r = ConvertRecordCondHostToNet(row.first, count, send.get(), (uint32_t)sendLen, cond.get(),
                                                 (uint32_t)size);
    FUZZ_CHECK(r == 0 || r == -1);
    FUZZ_CHECK(memcmp(cond.get(), data, size) == 0);  // the caller's conditions are only read
    if (r != 0) return;
    // Every converted condition came from whole caller records, and the prefix is the count.
    FUZZ_CHECK((uint64_t)n * row.kind->appSize <= size);
    if (row.prefix) FUZZ_CHECK(CfgLoadBE32(send.get()) == count);
}

}  // namespace

int ConfigConvertFuzzOne(const uint8_t *data, size_t size) {
    static const std::vector<Target> targets = Targets();
    if (size < 1 || targets.empty()) return 0;
    // A first byte of 0xC0 or more picks a kind of the picture, user,
    // IP-channel and list records (the kinds their converters use).
    size_t familyCount = 0;
    const RecordKind *const *family = FamilyKinds(&familyCount);
    if (data[0] >= 0xC0 && familyCount) {
        ConvertOne(*family[(data[0] - 0xC0) % familyCount], data + 1, size - 1);
        return 0;
    }
    const Target &t = targets[data[0] % targets.size()];
    if (t.cond) {
        ConvertConditions(*t.cond, data + 1, size - 1);
    } else if (t.kind) {
        ConvertOne(*t.kind, data + 1, size - 1);
        // The field helpers on the bytes as they are, whatever the kind.
        if (size >= 21) {
            char pair[144];
            uint8_t copy[20];
            memcpy(copy, data + 1, 20);
            ConvertIpAddress(copy, pair, 1, data[0] & 1);
            FUZZ_CHECK(memchr(pair, 0, 16) != nullptr);
            FUZZ_CHECK(memchr(pair + 16, 0, 128) != nullptr);
        }
    } else {
        // The count: the second byte (0..255), or 0xFFFFFFFF-style counts from the device word.
        const uint32_t count = size >= 2 ? data[1] : 0;
        ConvertList(*t.batch, count, data + 2 > data + size ? data + size : data + 2, size >= 2 ? size - 2 : 0);
    }
    return 0;
}
