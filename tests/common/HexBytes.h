// Byte fixtures written as hex text ("D7C9CEC4 01 14", blanks ignored) and
// bytes printed as upper-case hex for failure messages.
#ifndef VV_TESTS_COMMON_HEX_BYTES_H
#define VV_TESTS_COMMON_HEX_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace testhex {

inline std::vector<uint8_t> Hex(const std::string &text) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back((uint8_t)std::stoul(digits.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string ToHex(const uint8_t *p, size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}
inline std::string ToHex(const std::vector<uint8_t> &v) { return ToHex(v.data(), v.size()); }

}  // namespace testhex

#endif  // VV_TESTS_COMMON_HEX_BYTES_H
