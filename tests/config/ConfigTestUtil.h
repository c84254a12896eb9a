// Literal record fixtures: bytes placed at offsets given as numbers.
#ifndef CONFIG_TEST_UTIL_H
#define CONFIG_TEST_UTIL_H

#include <string.h>

#include <string>
#include <vector>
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

// The first offset where the two differ, or -1.
inline long FirstDifference(const Bytes &a, const Bytes &b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return (long)i;
    return a.size() == b.size() ? -1 : (long)std::min(a.size(), b.size());
}

}  // namespace configtest

#endif  // CONFIG_TEST_UTIL_H
