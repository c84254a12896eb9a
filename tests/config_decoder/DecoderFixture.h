// Record fixtures given as placements: hex bytes or a text at an offset of a
// zero record of the given size. A case converts through one function both
// ways (or one way) and must give the other record byte for byte.
#ifndef DECODER_FIXTURE_H
#define DECODER_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/ConfigTestUtil.h"

namespace decodertest {

using configtest::Bytes;

// "t:" followed by a text places the text; anything else is hex.
struct Place {
    size_t at;
    std::string what;
};

// `n` bytes counting up from `first` (wrapping), as hex.
inline std::string Seq(size_t n, uint8_t first) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = (uint8_t)(first + i);
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

inline Bytes Build(size_t size, const std::vector<Place> &places) {
    Bytes b(size, 0);
    for (const Place &p : places) {
        if (p.what.rfind("t:", 0) == 0)
            configtest::PutText(b, p.at, p.what.substr(2));
        else
            configtest::Put(b, p.at, p.what);
    }
    return b;
}

enum Ways { kBoth, kGetOnly, kSetOnly };

struct RecordCase {
    const char *name;
    std::function<int32_t(Bytes &dev, Bytes &app, int32_t direction)> convert;
    size_t devSize;
    size_t appSize;
    std::vector<Place> dev;
    std::vector<Place> app;
    Ways ways;
};

inline void RunCase(const RecordCase &c) {
    SCOPED_TRACE(c.name);
    const Bytes dev = Build(c.devSize, c.dev), app = Build(c.appSize, c.app);
    if (c.ways != kSetOnly) {
        Bytes d = dev, got(c.appSize, 0xEE);
        ASSERT_EQ(c.convert(d, got, 1), 0);
        EXPECT_EQ(configtest::FirstDifference(got, app), -1) << "get: first different application byte";
        EXPECT_EQ(d, dev) << "a get leaves the device record";
    }
    if (c.ways != kGetOnly) {
        Bytes a = app, got(c.devSize, 0xEE);
        ASSERT_EQ(c.convert(got, a, 0), 0);
        EXPECT_EQ(configtest::FirstDifference(got, dev), -1) << "set: first different device byte";
        EXPECT_EQ(a, app) << "a set leaves the application record";
    }
}

}  // namespace decodertest

#endif  // DECODER_FIXTURE_H
