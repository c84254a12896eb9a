// More short constructors for record rows (besides RecordRows.h): texts,
// thousandths, maps, unions, hooks, one-direction fields, size words that a
// record writes without checking, and kinds with explicit policies.
#ifndef RECORD_ROWS_MORE_H
#define RECORD_ROWS_MORE_H

#include <string.h>

#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordEngine.h"

namespace cfg {
namespace rows {

// Zero-terminated text of at most n bytes.
constexpr Field Text(uint32_t dev, uint32_t app, uint32_t n) {
    return {Op::Text, dev, app, n, 0, 0, 0, BOTH, nullptr};
}
// Device u16 thousandths <-> float.
constexpr Field Milli16(uint32_t dev, uint32_t app) { return {Op::MilliU16, dev, app, 1, 0, 0, 0, BOTH, nullptr}; }
constexpr Field Map(const TypeMapDesc &map, uint32_t dev, uint32_t app) {
    return {Op::TypeMap, dev, app, 1, 0, 0, 0, BOTH, &map};
}
constexpr Field UnionOf(const UnionDesc &u, uint32_t dev, uint32_t app) {
    return {Op::Union, dev, app, 1, 0, 0, 0, BOTH, &u};
}
constexpr Field HookOf(const HookDesc &h, uint32_t dev, uint32_t app) {
    return {Op::Hook, dev, app, 1, 0, 0, 0, BOTH, &h};
}
// Address pair with the device IPv4 word in network order.
constexpr Field PairNet(uint32_t dev, uint32_t app, uint32_t n = 1, uint32_t ds = 0, uint32_t as = 0) {
    return {Op::AddrPair, dev, app, n, ds, as, kIpv4NetworkOrder, BOTH, nullptr};
}
// 16 IPv6 bytes <-> char[128] text.
constexpr Field Ip6(uint32_t dev, uint32_t app) { return {Op::Ipv6, dev, app, 1, 0, 0, 0, BOTH, nullptr}; }
// Device point of two u16 thousandths <-> two floats.
constexpr Field PointF(uint32_t dev, uint32_t app) { return {Op::PointF, dev, app, 1, 0, 0, 0, BOTH, nullptr}; }
// n records of `kind` with explicit strides.
constexpr Field SubS(const RecordKind &kind, uint32_t dev, uint32_t app, uint32_t n, uint32_t ds, uint32_t as) {
    return {Op::Nested, dev, app, n, ds, as, 0, BOTH, &kind};
}

// n records of `kind` with explicit strides, each converted whole with its
// own size words; a refused one does not fail the outer record.
constexpr Field SubOwn(const RecordKind &kind, uint32_t dev, uint32_t app, uint32_t n, uint32_t ds, uint32_t as) {
    return {Op::NestedOwn, dev, app, n, ds, as, 0, BOTH, &kind};
}

constexpr Field SetOnly(Field f) {
    f.dirs = TO_DEV;
    return f;
}
constexpr Field GetOnly(Field f) {
    f.dirs = TO_APP;
    return f;
}

// The application size word written by a get, without a check on a set.
template <uint32_t Size>
int32_t WriteApiSize(uint8_t *, uint8_t *app, int32_t, const ConvertContext &) {
    const uint32_t v = Size;
    memcpy(app, &v, 4);
    return 0;
}
template <uint32_t Size>
constexpr HookDesc kApiSizeHook = {"application size word", 0, 4, &WriteApiSize<Size>};
template <uint32_t Size>
constexpr Field ApiSize() {
    return {Op::Hook, 0, 0, 1, 0, 0, 0, TO_APP, &kApiSizeHook<Size>};
}
// The device size word written by a set, without a check on a get.
template <uint32_t Size>
int32_t WriteDevSize(uint8_t *dev, uint8_t *, int32_t, const ConvertContext &) {
    CfgStoreBE32(dev, Size);
    return 0;
}
template <uint32_t Size>
constexpr HookDesc kDevSizeHook = {"device size word", 4, 0, &WriteDevSize<Size>};
template <uint32_t Size>
constexpr Field DevSize() {
    return {Op::Hook, 0, 0, 1, 0, 0, 0, TO_DEV, &kDevSizeHook<Size>};
}

// A kind with every policy given.
template <size_t N>
constexpr RecordKind KindE(const char *name, uint32_t devSize, uint32_t appSize, SizeWord devWord, SizeWord appWord,
                           int32_t devError, int32_t appError, bool zeroFill, uint8_t dirs,
                           const Field (&fields)[N], int32_t refusedError = kErrParameter) {
    return {name, devSize, appSize, devWord, appWord, dirs, refusedError, zeroFill,
            devError, appError, fields, (uint32_t)N};
}

// A record whose device size word is checked on a get (6) and written on a
// set; `sendChecks`: a set first checks the application size word (17) - else
// the fields must write it on a get themselves (ApiSize).
template <size_t N>
constexpr RecordKind Rec(const char *name, uint32_t devSize, uint32_t appSize, bool sendChecks, bool zeroFill,
                         const Field (&fields)[N]) {
    return KindE(name, devSize, appSize, SizeWord::U32BE, sendChecks ? SizeWord::U32Host : SizeWord::None,
                 kErrDeviceSize, kErrParameter, zeroFill, BOTH, fields);
}

}  // namespace rows
}  // namespace cfg

#endif  // RECORD_ROWS_MORE_H
