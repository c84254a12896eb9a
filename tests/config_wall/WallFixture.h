// Records built from literal pieces: hex bytes and texts at given offsets.
#ifndef WALL_FIXTURE_H
#define WALL_FIXTURE_H

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "config/ConfigTestUtil.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordEngine.h"

namespace walltest {

using configtest::Bytes;

// One piece: hex bytes (text empty) or a text (hex empty) at an offset.
struct Piece {
    size_t at;
    std::string hex;
    std::string text;
};
inline Piece H(size_t at, const std::string &hex) { return {at, hex, ""}; }
inline Piece T(size_t at, const std::string &text) { return {at, "", text}; }

inline Bytes Rec(size_t size, std::initializer_list<Piece> pieces) {
    Bytes b(size, 0);
    for (const Piece &p : pieces) {
        if (!p.hex.empty())
            configtest::Put(b, p.at, p.hex);
        else
            configtest::PutText(b, p.at, p.text);
    }
    return b;
}

// An address pair of the application side as a get writes it.
inline std::vector<Piece> Pair(size_t at, const std::string &ipv4 = "0.0.0.0", const std::string &ipv6 = "::") {
    return {T(at, ipv4), T(at + 16, ipv6)};
}

inline Bytes With(Bytes b, const std::vector<Piece> &pieces) {
    for (const Piece &p : pieces) {
        if (!p.hex.empty())
            configtest::Put(b, p.at, p.hex);
        else
            configtest::PutText(b, p.at, p.text);
    }
    return b;
}

enum class Ways { Both, Get, Set };

// A conversion through a record kind: 0, or the engine's error code as the
// last error and -1.
inline configtest::ConvertFn ByKind(const cfg::RecordKind &kind) {
    return [&kind](Bytes &wire, Bytes &api, int32_t direction) {
        const int32_t r = cfg::ConvertRecord(kind, wire.data(), wire.size(), api.data(), api.size(), direction);
        if (r > 0) SetConfigLastError(r);
        return r == 0 ? 0 : -1;
    };
}

struct Case {
    const char *name;
    configtest::ConvertFn convert;
    Bytes wire;
    Bytes api;
    Ways ways;
};

inline void Run(const Case &c) {
    SCOPED_TRACE(c.name);
    if (c.ways != Ways::Set) configtest::ExpectGet(c.convert, c.wire, c.api);
    if (c.ways != Ways::Get) configtest::ExpectSet(c.convert, c.api, c.wire);
}

}  // namespace walltest

#endif  // WALL_FIXTURE_H
