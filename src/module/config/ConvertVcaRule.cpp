// Analysis rule sets of both generations and their pieces, the layout copy
// between the two application rule sets, the PTZ position information and
// the position rules that bind a rule set to a PTZ position.
#include "module/config/ConvertVcaCfg.h"
#include "module/config/RecordRowsVca.h"
#include "module/config/RecordRowsVcaEvent.h"

namespace cfg {

using namespace rows;

// VcaFilter: the filter block of a rule.
// A refused first rectangle stops the filter before the second.
constexpr Field kFilterFields[] = {Copy(0, 0, 2), RectsF(4, 4), RectsF(12, 20)};
constexpr RecordKind kVcaFilterKind = Loose("ConvertVcaFilter", 20, 36, kFilterFields);

// HandlingFlags: the handling word and its 96 flags.
constexpr Field kHandlingFields[] = {U32(0, 0), BitsLsb(4, 4, 96)};
constexpr RecordKind kHandlingFlagsKind = Loose("ConvertHandlingFlags", 16, 100, kHandlingFields);

// VcaEventParam: the event parameters of a rule.
// The selector is the rule's event type at offset 40 (the union lies at 44).
constexpr UnionDesc kVcaEventUnion = VcaEventUnion("ConvertVcaEventUnion", 40);

// ---- rules and rule sets ----

// VcaRule (first generation) and VcaRuleV2 (second): one rule with its event
// parameters, filter, VcaSchedule (copied: 56 bytes, 224 in the second
// generation), handling block and 64 channel flags.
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

// VcaRuleCfg and VcaRuleCfgV2: the rule sets of eight rules.
// Neither direction checks the incoming size word or clears the target; the
// size of the record produced is written.
constexpr Field kRuleCfgFields[] = {DevSize<1740>(), ApiSize<3148>(), Copy(4, 4, 3), Sub(kU16PairKind, 8, 8),
                                    Sub(kVcaRuleKind, 12, 12, 8, 216, 392)};
constexpr RecordKind kVcaRuleCfgKind = Loose("ConvertVcaRuleCfg", 1740, 3148, kRuleCfgFields);

constexpr Field kRuleCfgV2Fields[] = {DevSize<3596>(), ApiSize<5004>(), Copy(4, 4, 3), Sub(kU16PairKind, 8, 8),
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

// PtzPositionInfo: a byte, a 32-byte name and four u16 positions.
constexpr Field kPtzInfoFields[] = {Copy(0, 0, 1), Copy(4, 4, 32), Sub(kPtzPosKind, 36, 36)};
constexpr RecordKind kPtzPositionInfoKind = Loose("ConvertPtzPositionInfo", 84, 84, kPtzInfoFields);

// PositionRuleCfg: a rule set bound to a PTZ position.
constexpr Field kPositionRuleFields[] = {ApiSize<3316>(), Sub(kPtzPositionInfoKind, 4, 4),
                                         Sub(kVcaRuleCfgKind, 88, 88)};
constexpr RecordKind kPositionRuleKind = Rec("ConvertPositionRule", 1908, 3316, false, false, kPositionRuleFields);

// PositionRuleCfgV41: the same with the second-generation rule set.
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
