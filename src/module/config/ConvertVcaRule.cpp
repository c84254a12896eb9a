// Analysis rule sets of both generations and their pieces, the layout copy
// between the two application rule sets, the PTZ position information and
// the position rules that bind a rule set to a PTZ position.
#include "module/config/ConvertVcaCfg.h"
#include "module/config/RecordRowsVca.h"

namespace cfg {

using namespace rows;

constexpr Field kLineFields[] = {Points(0, 0, 2)};
constexpr RecordKind kVcaLineKind = Loose("ConvertVcaLine", 8, 16, kLineFields);

// The u32 point count is carried; all ten points convert whatever it holds.
constexpr Field kPolygonFields[] = {U32(0, 0), Points(4, 4, 10)};
constexpr RecordKind kVcaPolygonKind = Loose("ConvertVcaPolygon", 44, 84, kPolygonFields);

// A refused first rectangle stops the filter before the second.
constexpr Field kFilterFields[] = {Copy(0, 0, 2), RectsF(4, 4), RectsF(12, 20)};
constexpr RecordKind kVcaFilterKind = Loose("ConvertVcaFilter", 20, 36, kFilterFields);

constexpr Field kHandlingFields[] = {U32(0, 0), BitsLsb(4, 4, 96)};
constexpr RecordKind kHandlingFlagsKind = Loose("ConvertHandlingFlags", 16, 100, kHandlingFields);

namespace {

// ---- members of the event union (offsets inside the 60 / 92-byte union) ----

constexpr Field kEvLineFields[] = {Sub(kVcaLineKind, 0, 0), U32(8, 16), Copy(12, 20, 1)};
constexpr RecordKind kEvLine = Loose("event: line, word, byte", 60, 92, kEvLineFields);
constexpr Field kEvPolyByteFields[] = {Sub(kVcaPolygonKind, 0, 0), Copy(44, 84, 1)};
constexpr RecordKind kEvPolyByte = Loose("event: polygon, byte", 60, 92, kEvPolyByteFields);
constexpr Field kEvPolyU16ByteFields[] = {Sub(kVcaPolygonKind, 0, 0), U16(44, 84), Copy(46, 86, 1)};
constexpr RecordKind kEvPolyU16Byte = Loose("event: polygon, u16, byte", 60, 92, kEvPolyU16ByteFields);
constexpr Field kEvPolyMilliBytesFields[] = {Sub(kVcaPolygonKind, 0, 0), Milli16(44, 84), Copy(46, 88, 1),
                                             Copy(47, 89, 1)};
constexpr RecordKind kEvPolyMilliBytes = Loose("event: polygon, thousandths, two bytes", 60, 92,
                                               kEvPolyMilliBytesFields);
constexpr Field kEvPolyMilliU16Fields[] = {Sub(kVcaPolygonKind, 0, 0), Milli16(44, 84), Copy(46, 88, 1),
                                           U16(48, 90)};
constexpr RecordKind kEvPolyMilliU16 = Loose("event: polygon, thousandths, byte, u16", 60, 92, kEvPolyMilliU16Fields);
constexpr Field kEvLineU16Fields[] = {Sub(kVcaLineKind, 0, 0), U16(8, 16)};
constexpr RecordKind kEvLineU16 = Loose("event: line, u16", 60, 92, kEvLineU16Fields);
constexpr Field kEvPolyU16Fields[] = {Sub(kVcaPolygonKind, 0, 0), U16(44, 84)};
constexpr RecordKind kEvPolyU16 = Loose("event: polygon, u16", 60, 92, kEvPolyU16Fields);
constexpr Field kEvPolyTwoU16Fields[] = {Sub(kVcaPolygonKind, 0, 0), U16(44, 84, 2)};
constexpr RecordKind kEvPolyTwoU16 = Loose("event: polygon, two u16", 60, 92, kEvPolyTwoU16Fields);
constexpr Field kEvPolyLateByteFields[] = {Sub(kVcaPolygonKind, 0, 0), Copy(46, 86, 1)};
constexpr RecordKind kEvPolyLateByte = Loose("event: polygon, byte at 46", 60, 92, kEvPolyLateByteFields);
constexpr Field kEvU16ByteFields[] = {U16(0, 0), Copy(2, 2, 1)};
constexpr RecordKind kEvU16Byte = Loose("event: u16, byte", 60, 92, kEvU16ByteFields);

// One event type per member; the type is compared for equality, so a value
// with two bits set (or 0, or 0x10000000) selects nothing.
constexpr UnionMember kEventMembers[] = {
    {0x00000001, &kEvLine},          {0x00000002, &kEvPolyByte},       {0x00000004, &kEvPolyByte},
    {0x00000008, &kEvPolyU16Byte},   {0x00000010, &kEvPolyU16Byte},    {0x00000020, &kEvPolyU16Byte},
    {0x00000040, &kEvPolyU16Byte},   {0x00000200, &kEvPolyU16Byte},    {0x00080000, &kEvPolyU16Byte},
    {0x40000000, &kEvPolyU16Byte},   {0x80000000, &kEvPolyU16Byte},    {0x00000080, &kEvPolyMilliBytes},
    {0x00000100, &kEvPolyMilliU16},  {0x00000400, &kEvLineU16},        {0x00000800, &kEvPolyU16},
    {0x00001000, &kEvPolyU16},       {0x00002000, &kEvPolyU16},        {0x20000000, &kEvPolyU16},
    {0x00004000, &kEvPolyTwoU16},    {0x00008000, &kEvPolyLateByte},   {0x00100000, &kEvU16Byte},
};

}  // namespace

// The selector is the rule's event type at offset 40 (the union lies at 44).
constexpr UnionDesc kVcaEventUnion = {"ConvertVcaEventUnion", 60, 92, 40, 40, 4, kEventMembers,
                                      (uint32_t)(sizeof(kEventMembers) / sizeof(kEventMembers[0]))};

// ---- rules and rule sets ----

// A refused filter rectangle is recorded (error 17) and the rule goes on.
constexpr Field kRuleFields[] = {Copy(0, 0, 1),       Copy(8, 8, 32),
                                 U32(40, 40),         Copy(124, 172, 56),
                                 BitsLsb(200, 328, 64), Sub(kHandlingFlagsKind, 180, 228),
                                 SubSoft(kVcaFilterKind, 104, 136), UnionOf(kVcaEventUnion, 44, 44)};
constexpr RecordKind kVcaRuleKind = Loose("ConvertVcaRule", 216, 392, kRuleFields);

constexpr Field kRuleV2Fields[] = {Copy(0, 0, 1),       Copy(8, 8, 32),
                                   U32(40, 40),         Copy(124, 172, 224),
                                   BitsLsb(368, 496, 64), Sub(kHandlingFlagsKind, 348, 396),
                                   SubSoft(kVcaFilterKind, 104, 136), UnionOf(kVcaEventUnion, 44, 44)};
constexpr RecordKind kVcaRuleV2Kind = Loose("ConvertVcaRuleV2", 444, 620, kRuleV2Fields);

// Neither direction checks the incoming size word or clears the target; the
// size of the record produced is written.
constexpr Field kRuleCfgFields[] = {DevSize<1740>(), ApiSize<3148>(), Copy(4, 4, 3), U16(8, 8, 2),
                                    Sub(kVcaRuleKind, 12, 12, 8, 216, 392)};
constexpr RecordKind kVcaRuleCfgKind = Loose("ConvertVcaRuleCfg", 1740, 3148, kRuleCfgFields);

constexpr Field kRuleCfgV2Fields[] = {DevSize<3596>(), ApiSize<5004>(), Copy(4, 4, 3), U16(8, 8, 2),
                                      Sub(kVcaRuleV2Kind, 12, 12, 8, 444, 620)};
constexpr RecordKind kVcaRuleCfgV2Kind = Loose("ConvertVcaRuleCfgV2", 3596, 5004, kRuleCfgV2Fields);

namespace {

// One schedule row: 2 segments of the first generation, 8 of the second
// (segments 2-7 stay zero going up and are dropped going down).
constexpr Field kScheduleRowFields[] = {Copy(0, 0, 8)};
constexpr RecordKind kScheduleRowCopy = Loose("schedule row copy", 8, 32, kScheduleRowFields);

// One application rule as its second-generation application form.
constexpr Field kRuleCopyFields[] = {Copy(0, 0, 1),   Copy(8, 8, 32),    Copy(40, 40, 4),
                                     Copy(44, 44, 92), Copy(136, 136, 36), Sub(kScheduleRowCopy, 172, 172, 7, 8, 32),
                                     Copy(228, 396, 100), Copy(328, 496, 64)};
constexpr RecordKind kRuleCopy = Loose("application rule copy", 392, 620, kRuleCopyFields);

template <size_t N>
constexpr RecordKind ZeroedCopy(const char *name, uint32_t from, uint32_t to, const Field (&fields)[N]) {
    return KindE(name, from, to, SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter, true, BOTH, fields,
                 kNoError);
}

}  // namespace

// The target is cleared and its size word left 0.
constexpr Field kRuleCfgToV2Fields[] = {Copy(4, 4, 3), Copy(8, 8, 4), Sub(kRuleCopy, 12, 12, 8, 392, 620)};
constexpr RecordKind kVcaRuleCfgToV2Kind = ZeroedCopy("CopyVcaRuleCfgToV2", 3148, 5004, kRuleCfgToV2Fields);

// ---- PTZ position information and position rules ----

constexpr Field kPtzInfoFields[] = {Copy(0, 0, 1), Copy(4, 4, 32), U16(36, 36, 4)};
constexpr RecordKind kPtzPositionInfoKind = Loose("ConvertPtzPositionInfo", 84, 84, kPtzInfoFields);

constexpr Field kPositionRuleFields[] = {ApiSize<3316>(), Sub(kPtzPositionInfoKind, 4, 4),
                                         Sub(kVcaRuleCfgKind, 88, 88)};
constexpr RecordKind kPositionRuleKind = Rec("ConvertPositionRule", 1908, 3316, false, false, kPositionRuleFields);

constexpr Field kPositionRuleV41Fields[] = {ApiSize<5172>(), Sub(kPtzPositionInfoKind, 4, 4),
                                            Sub(kVcaRuleCfgV2Kind, 88, 88), Copy(3684, 5092, 1), U16(3686, 5094)};
constexpr RecordKind kPositionRuleV41Kind =
    Rec("ConvertPositionRuleV41", 3764, 5172, false, false, kPositionRuleV41Fields);

// Older application record -> V41: the PTZ information, the first two head
// bytes of the rule set, its u16 pair bytes and the rules; the rest is 0.
constexpr Field kPositionRuleToV41Fields[] = {Copy(4, 4, 84), Copy(92, 92, 2), Copy(96, 96, 4),
                                              Sub(kRuleCopy, 100, 100, 8, 392, 620)};
constexpr RecordKind kPositionRuleToV41Kind =
    ZeroedCopy("ConvertPositionRuleToV41", 3316, 5172, kPositionRuleToV41Fields);

}  // namespace cfg
