// Short constructors for the rows of the analysis (VCA) and traffic records
// besides RecordRows.h and RecordRowsMore.h: points, thousandths words,
// nested records whose failure does not stop their holder.
#ifndef RECORD_ROWS_VCA_H
#define RECORD_ROWS_VCA_H

#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {
namespace rows {

// n device points of two u16 thousandths <-> n pairs of floats (packed).
constexpr Field Points(uint32_t dev, uint32_t app, uint32_t n) {
    return {Op::PointF, dev, app, n, 0, 0, 0, BOTH, nullptr};
}
// n device rectangles of four u16 thousandths <-> four floats each.
constexpr Field RectsF(uint32_t dev, uint32_t app, uint32_t n = 1, uint32_t ds = 0, uint32_t as = 0) {
    return {Op::RectF, dev, app, n, ds, as, 0, BOTH, nullptr};
}
// n device u32 thousandths <-> floats.
constexpr Field Milli32(uint32_t dev, uint32_t app, uint32_t n = 1) {
    return {Op::MilliU32, dev, app, n, 0, 0, 0, BOTH, nullptr};
}
// Nested records whose failure is recorded in the context while the holder goes on.
constexpr Field SubSoft(const RecordKind &kind, uint32_t dev, uint32_t app, uint32_t n = 1, uint32_t ds = 0,
                        uint32_t as = 0) {
    return {Op::Nested, dev, app, n, ds, as, kSoftFail, BOTH, &kind};
}
// IPv4 text alone, device word in network order.
constexpr Field Ip4Net(uint32_t dev, uint32_t app) {
    return {Op::Ipv4, dev, app, 1, 0, 0, kIpv4NetworkOrder, BOTH, nullptr};
}
// A kind without size words or zero fill (sizes written by fields, if at all).
template <size_t N>
constexpr RecordKind Loose(const char *name, uint32_t devSize, uint32_t appSize, const Field (&fields)[N],
                           uint8_t dirs = BOTH) {
    return KindE(name, devSize, appSize, SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter, false, dirs,
                 fields, kNoError);
}

}  // namespace rows
}  // namespace cfg

#endif  // RECORD_ROWS_VCA_H
