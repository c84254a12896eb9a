// Same-layout records checked against their layout as ranges: every record
// byte is either a byte-swapped u16 or u32, copied, or not converted (zero on
// the target side); the size word at 0 is big-endian on the device and host
// order in the application record.
#ifndef HOST_FIXTURE_H
#define HOST_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/ConfigTestUtil.h"
#include "module/config/RecordEngine.h"

namespace hosttest {

using configtest::Bytes;

struct Range {
    uint32_t first;
    uint32_t last;  // inclusive
};

struct Layout {
    const char *name;
    const cfg::RecordKind *kind;
    uint32_t size;
    bool sizeWord;
    std::vector<uint32_t> u32;
    std::vector<uint32_t> u16;
    std::vector<Range> copied;
};

// Offsets first, first + step, ... (n of them).
inline std::vector<uint32_t> Every(uint32_t first, uint32_t step, uint32_t n) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(first + i * step);
    return out;
}
inline std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A device record of the layout's size with a byte pattern and its size word.
inline Bytes PatternWire(const Layout &l) {
    Bytes w(l.size, 0);
    for (size_t i = 0; i < w.size(); ++i) w[i] = (uint8_t)(i * 13 + 7);
    if (l.sizeWord) {
        w[0] = (uint8_t)(l.size >> 24), w[1] = (uint8_t)(l.size >> 16), w[2] = (uint8_t)(l.size >> 8);
        w[3] = (uint8_t)l.size;
    }
    return w;
}

// What a get makes of `wire` (application side) or a set of that (device side).
inline Bytes Expected(const Layout &l, const Bytes &wire, bool application) {
    Bytes out(l.size, 0);
    if (l.sizeWord) {
        for (int i = 0; i < 4; ++i) out[i] = application ? wire[3 - i] : wire[i];
    }
    for (uint32_t at : l.u32)
        for (int i = 0; i < 4; ++i) out[at + i] = application ? wire[at + 3 - i] : wire[at + i];
    for (uint32_t at : l.u16)
        for (int i = 0; i < 2; ++i) out[at + i] = application ? wire[at + 1 - i] : wire[at + i];
    for (const Range &r : l.copied)
        for (uint32_t i = r.first; i <= r.last; ++i) out[i] = wire[i];
    return out;
}

inline void CheckLayout(const Layout &l) {
    SCOPED_TRACE(l.name);
    ASSERT_EQ(l.kind->devSize, l.size);
    ASSERT_EQ(l.kind->appSize, l.size);
    const Bytes wire = PatternWire(l);
    const Bytes api = Expected(l, wire, true);
    Bytes w = wire, got(l.size, 0xEE);
    ASSERT_EQ(cfg::ConvertRecord(*l.kind, w.data(), w.size(), got.data(), got.size(), cfg::kDirGet), 0);
    EXPECT_EQ(configtest::FirstDifference(got, api), -1) << "get: first difference";
    Bytes back(l.size, 0xEE), a = api;
    ASSERT_EQ(cfg::ConvertRecord(*l.kind, back.data(), back.size(), a.data(), a.size(), cfg::kDirSet), 0);
    EXPECT_EQ(configtest::FirstDifference(back, Expected(l, wire, false)), -1) << "set: first difference";
}

}  // namespace hosttest

#endif  // HOST_FIXTURE_H
