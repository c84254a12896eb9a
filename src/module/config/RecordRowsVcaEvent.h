// The event parameters of an analysis rule: a 60 / 92-byte union chosen by
// the rule's event type, with the line and polygon pieces it is made of.
// Both the analysis configuration rules and the alarm results that carry a
// rule hold this union; each holder names where its event type lies.
#ifndef RECORD_ROWS_VCA_EVENT_H
#define RECORD_ROWS_VCA_EVENT_H

#include "module/config/RecordRowsVca.h"

namespace cfg {

// VcaLine: two points.
inline constexpr Field kVcaLineFields[] = {rows::Points(0, 0, 2)};
inline constexpr RecordKind kVcaLineKind = rows::Loose("ConvertVcaLine", 8, 16, kVcaLineFields);  // 8 / 16

// VcaPolygon: a point count and ten points.
// The u32 point count is carried; all ten points convert whatever it holds.
inline constexpr Field kVcaPolygonFields[] = {rows::U32(0, 0), rows::Points(4, 4, 10)};
inline constexpr RecordKind kVcaPolygonKind = rows::Loose("ConvertVcaPolygon", 44, 84, kVcaPolygonFields);  // 44 / 84

// Two u16.
inline constexpr Field kU16PairFields[] = {rows::U16(0, 0, 2)};
inline constexpr RecordKind kU16PairKind = rows::Loose("ConvertU16Pair", 4, 4, kU16PairFields);

// A PTZ position: four u16.
inline constexpr Field kPtzPosFields[] = {rows::U16(0, 0, 4)};
inline constexpr RecordKind kPtzPosKind = rows::KindE("ConvertPtzPos", 8, 8, SizeWord::None, SizeWord::None,
                                                      kErrDeviceSize, kErrParameter, true, BOTH, kPtzPosFields,
                                                      kNoError);

namespace vcaevent {

using namespace rows;

// ---- members of the event union (offsets inside the 60 / 92-byte union) ----

inline constexpr Field kLineFields[] = {Sub(kVcaLineKind, 0, 0), U32(8, 16), Copy(12, 20, 1)};
inline constexpr RecordKind kLine = Loose("event: line, word, byte", 60, 92, kLineFields);
inline constexpr Field kPolyByteFields[] = {Sub(kVcaPolygonKind, 0, 0), Copy(44, 84, 1)};
inline constexpr RecordKind kPolyByte = Loose("event: polygon, byte", 60, 92, kPolyByteFields);
inline constexpr Field kPolyU16ByteFields[] = {Sub(kVcaPolygonKind, 0, 0), U16(44, 84), Copy(46, 86, 1)};
inline constexpr RecordKind kPolyU16Byte = Loose("event: polygon, u16, byte", 60, 92, kPolyU16ByteFields);
inline constexpr Field kPolyMilliBytesFields[] = {Sub(kVcaPolygonKind, 0, 0), Milli16(44, 84), Copy(46, 88, 2)};
inline constexpr RecordKind kPolyMilliBytes = Loose("event: polygon, thousandths, two bytes", 60, 92,
                                                    kPolyMilliBytesFields);
inline constexpr Field kPolyMilliU16Fields[] = {Sub(kVcaPolygonKind, 0, 0), Milli16(44, 84), Copy(46, 88, 1),
                                                U16(48, 90)};
inline constexpr RecordKind kPolyMilliU16 = Loose("event: polygon, thousandths, byte, u16", 60, 92,
                                                  kPolyMilliU16Fields);
inline constexpr Field kLineU16Fields[] = {Sub(kVcaLineKind, 0, 0), U16(8, 16)};
inline constexpr RecordKind kLineU16 = Loose("event: line, u16", 60, 92, kLineU16Fields);
inline constexpr Field kPolyU16Fields[] = {Sub(kVcaPolygonKind, 0, 0), U16(44, 84)};
inline constexpr RecordKind kPolyU16 = Loose("event: polygon, u16", 60, 92, kPolyU16Fields);
inline constexpr Field kPolyTwoU16Fields[] = {Sub(kVcaPolygonKind, 0, 0), U16(44, 84, 2)};
inline constexpr RecordKind kPolyTwoU16 = Loose("event: polygon, two u16", 60, 92, kPolyTwoU16Fields);
inline constexpr Field kPolyLateByteFields[] = {Sub(kVcaPolygonKind, 0, 0), Copy(46, 86, 1)};
inline constexpr RecordKind kPolyLateByte = Loose("event: polygon, byte at 46", 60, 92, kPolyLateByteFields);
inline constexpr Field kU16ByteFields[] = {U16(0, 0), Copy(2, 2, 1)};
inline constexpr RecordKind kU16Byte = Loose("event: u16, byte", 60, 92, kU16ByteFields);

// One event type per member; the type is compared for equality, so a value
// with two bits set (or 0, or 0x10000000) selects nothing.
inline constexpr UnionMember kMembers[] = {
    {0x00000001, &kLine},          {0x00000002, &kPolyByte},      {0x00000004, &kPolyByte},
    {0x00000008, &kPolyU16Byte},   {0x00000010, &kPolyU16Byte},   {0x00000020, &kPolyU16Byte},
    {0x00000040, &kPolyU16Byte},   {0x00000200, &kPolyU16Byte},   {0x00080000, &kPolyU16Byte},
    {0x40000000, &kPolyU16Byte},   {0x80000000, &kPolyU16Byte},   {0x00000080, &kPolyMilliBytes},
    {0x00000100, &kPolyMilliU16},  {0x00000400, &kLineU16},       {0x00000800, &kPolyU16},
    {0x00001000, &kPolyU16},       {0x00002000, &kPolyU16},       {0x20000000, &kPolyU16},
    {0x00004000, &kPolyTwoU16},    {0x00008000, &kPolyLateByte},  {0x00100000, &kU16Byte},
};

}  // namespace vcaevent

// The event union of a holder whose event type lies at `selector` (the same
// offset on both sides; a u32, or as wide as `width` says), named `name` in
// the log.
constexpr UnionDesc VcaEventUnion(const char *name, uint32_t selector, uint8_t width = 4) {
    return {name, 60, 92, selector, selector, width, vcaevent::kMembers,
            (uint32_t)(sizeof(vcaevent::kMembers) / sizeof(vcaevent::kMembers[0]))};
}

}  // namespace cfg

#endif  // RECORD_ROWS_VCA_EVENT_H
