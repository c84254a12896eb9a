#include "ConfigFuzzEntry.h"

#include "FuzzCheck.h"

#include <string.h>

#include <memory>
#include <vector>

#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertBaseFamily.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/RecordEngine.h"

namespace {

using namespace cfg;

struct Target {
    const RecordKind *kind;
    const BatchListKind *batch;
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
    if (r == kErrDeviceSize) {
        for (uint8_t b : api) FUZZ_CHECK(b == 0xA5);  // a refused record leaves the target as it was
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
    if (t.kind) {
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
