// Literal record fixtures: bytes placed at offsets given as numbers, records
// joined from parts, and a record converted both ways through one converter.
#ifndef CONFIG_TEST_UTIL_H
#define CONFIG_TEST_UTIL_H

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "common/HexBytes.h"

namespace configtest {

using Bytes = std::vector<uint8_t>;

using testhex::Hex;

// Writes the hex bytes at `offset`.
inline void Put(Bytes &b, size_t offset, const std::string &hex) {
    const Bytes v = Hex(hex);
    memcpy(b.data() + offset, v.data(), v.size());
}

// Writes the text (without its terminating zero) at `offset`.
inline void PutText(Bytes &b, size_t offset, const std::string &text) {
    memcpy(b.data() + offset, text.data(), text.size());
}

// Host-order words as the application records hold them.
inline void PutLE32(Bytes &b, size_t offset, uint32_t v) { memcpy(b.data() + offset, &v, 4); }
inline void PutLE16(Bytes &b, size_t offset, uint16_t v) { memcpy(b.data() + offset, &v, 2); }
inline void PutFloat(Bytes &b, size_t offset, float v) { memcpy(b.data() + offset, &v, 4); }

// The parts one after the other.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// `n` copies of `b` one after the other.
inline Bytes Repeat(const Bytes &b, size_t n) {
    Bytes out;
    for (size_t i = 0; i < n; ++i) out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The bytes of a record as it lies in memory.
template <typename Record>
Bytes BytesOf(const Record &r) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&r);
    return Bytes(p, p + sizeof r);
}

inline SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

// The first offset where the two differ, or -1.
inline long FirstDifference(const Bytes &a, const Bytes &b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return (long)i;
    return a.size() == b.size() ? -1 : (long)std::min(a.size(), b.size());
}

// One converter call: direction 1 reads the device record into the
// application record, 0 writes the application record into the device
// record; 0 or -1 (last error set).
using ConvertFn = std::function<int32_t(Bytes &wire, Bytes &api, int32_t direction)>;

// Device record -> application record; a get leaves the device record.
inline void ExpectGet(const ConvertFn &convert, const Bytes &wire, const Bytes &api) {
    Bytes w = wire, got(api.size(), 0xEE);
    ASSERT_EQ(convert(w, got, 1), 0) << "error " << LastError();
    EXPECT_EQ(FirstDifference(got, api), -1) << "get: first difference at this application offset";
    EXPECT_EQ(w, wire) << "a get leaves the device record";
}

// Application record -> device record.
inline void ExpectSet(const ConvertFn &convert, const Bytes &api, const Bytes &wire) {
    Bytes a = api, got(wire.size(), 0xEE);
    ASSERT_EQ(convert(got, a, 0), 0) << "error " << LastError();
    EXPECT_EQ(FirstDifference(got, wire), -1) << "set: first difference at this device offset";
}

inline void ExpectBothWays(const ConvertFn &convert, const Bytes &wire, const Bytes &api) {
    ExpectGet(convert, wire, api);
    ExpectSet(convert, api, wire);
}

}  // namespace configtest

#endif  // CONFIG_TEST_UTIL_H
