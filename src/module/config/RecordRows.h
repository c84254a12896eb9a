// Short constructors for the rows of record kinds: one line per field.
#ifndef RECORD_ROWS_H
#define RECORD_ROWS_H

#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordEngine.h"

namespace cfg {
namespace rows {

// n bytes unchanged.
constexpr Field Copy(uint32_t dev, uint32_t app, uint32_t n, uint8_t dirs = BOTH) {
    return {Op::Copy, dev, app, n, 0, 0, 0, dirs, nullptr};
}
// n u16 / u32 byte-swapped (strides 0: packed).
constexpr Field U16(uint32_t dev, uint32_t app, uint32_t n = 1, uint32_t ds = 0, uint32_t as = 0) {
    return {Op::Swap16, dev, app, n, ds, as, 0, BOTH, nullptr};
}
constexpr Field U32(uint32_t dev, uint32_t app, uint32_t n = 1, uint32_t ds = 0, uint32_t as = 0) {
    return {Op::Swap32, dev, app, n, ds, as, 0, BOTH, nullptr};
}
// u16 byte-swapped; a device value of 0 reads as `value`.
constexpr Field U16Default(uint32_t dev, uint32_t app, uint32_t value) {
    return {Op::Swap16Default, dev, app, 1, 0, 0, value, BOTH, nullptr};
}
// Flags: device bits, least significant first in bytes; application one byte each.
constexpr Field BitsLsb(uint32_t dev, uint32_t app, uint32_t flags) {
    return {Op::BitsLsb, dev, app, flags, 0, 0, 1, BOTH, nullptr};
}
// Flags: device bits of big-endian u32 words; application one byte each.
constexpr Field BitsBE32(uint32_t dev, uint32_t app, uint32_t flags) {
    return {Op::BitsBE32, dev, app, flags, 0, 0, 1, BOTH, nullptr};
}
// IPv4 text alone and address pairs, device IPv4 word in reversed-octet order.
constexpr Field Ip4Rev(uint32_t dev, uint32_t app, uint32_t n = 1, uint32_t ds = 0, uint32_t as = 0) {
    return {Op::Ipv4, dev, app, n, ds, as, kIpv4ReversedOrder, BOTH, nullptr};
}
constexpr Field PairRev(uint32_t dev, uint32_t app, uint32_t n = 1, uint32_t ds = 0, uint32_t as = 0) {
    return {Op::AddrPair, dev, app, n, ds, as, kIpv4ReversedOrder, BOTH, nullptr};
}
// A byte written into the target of the given directions.
constexpr Field Const8(uint32_t dev, uint32_t app, uint8_t value, uint8_t dirs) {
    return {Op::Const8, dev, app, 1, 0, 0, value, dirs, nullptr};
}
// n nested records of `kind`.
constexpr Field Sub(const RecordKind &kind, uint32_t dev, uint32_t app, uint32_t n = 1, uint32_t ds = 0,
                    uint32_t as = 0) {
    return {Op::Nested, dev, app, n, ds, as, 0, BOTH, &kind};
}

// The same field, marked as writing again what an earlier field wrote.
constexpr Field Rewrite(Field f) {
    f.dirs = (uint8_t)(f.dirs | REWRITE);
    return f;
}

// A record kind with the usual policies: size words checked (6 for the
// device side, 17 for the application side) and written, target zero-filled,
// both directions.
template <size_t N>
constexpr RecordKind Kind(const char *name, uint32_t devSize, uint32_t appSize, SizeWord devWord, SizeWord appWord,
                          const Field (&fields)[N]) {
    return {name, devSize, appSize, devWord, appWord, BOTH, kErrParameter, true,
            kErrDeviceSize, kErrParameter, fields, (uint32_t)N};
}
// A kind with both size words (big-endian device, host-order application).
template <size_t N>
constexpr RecordKind Sized(const char *name, uint32_t devSize, uint32_t appSize, const Field (&fields)[N]) {
    return Kind(name, devSize, appSize, SizeWord::U32BE, SizeWord::U32Host, fields);
}
// A kind without size words (entries, blocks, records without a size).
template <size_t N>
constexpr RecordKind Plain(const char *name, uint32_t devSize, uint32_t appSize, const Field (&fields)[N]) {
    return Kind(name, devSize, appSize, SizeWord::None, SizeWord::None, fields);
}

}  // namespace rows
}  // namespace cfg

#endif  // RECORD_ROWS_H
