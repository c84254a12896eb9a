// Record schedules: per day an all-day entry and a list of time segments,
// each with a recording type code. The device numbers one type 9 where the
// application numbers it 6.
#include "module/config/ConvertBaseFamily.h"
#include "module/config/RecordRows.h"

namespace cfg {

using namespace rows;

namespace {

constexpr MapPair kTypeGet[] = {{9, 6}};
constexpr MapPair kTypeSet[] = {{6, 9}};
constexpr TypeMapDesc kRecordType = {"recording type", 1, 1, kTypeGet, 1, kTypeSet, 1, false, 0};
constexpr Field Type(uint32_t at) { return {Op::TypeMap, at, at, 1, 0, 0, 0, BOTH, &kRecordType}; }

constexpr Field kAllDayFields[] = {U16(0, 0), Type(2)};
constexpr RecordKind kAllDay = Plain("all-day entry", 4, 4, kAllDayFields);

constexpr Field kSegmentFields[] = {Copy(0, 0, 4), Type(4), Copy(5, 5, 1)};
constexpr RecordKind kSegment = Plain("record segment", 8, 8, kSegmentFields);
constexpr Field kSegmentV30Fields[] = {Copy(0, 0, 4), Type(4)};
constexpr RecordKind kSegmentV30 = Plain("V30 record segment", 8, 8, kSegmentV30Fields);

constexpr Field kRecordFields[] = {
    U32(4, 4),                   // record switch
    Sub(kAllDay, 8, 8, 7),
    Sub(kSegment, 36, 36, 7 * 4),  // 7 days of 4 segments
    U32(260, 260, 2),            // values 1, 2
};

constexpr Field kRecordV30Fields[] = {
    U32(4, 4),
    Sub(kAllDay, 8, 8, 7),
    Sub(kSegmentV30, 36, 36, 7 * 8),  // 7 days of 8 segments
    U32(484, 484, 3),                 // values 1-3
    Copy(496, 496, 11),               // bytes 1-11
};

}  // namespace

constexpr RecordKind kRecordCfgKind = Sized("ConvertRecordCfg", 268, 268, kRecordFields);
constexpr RecordKind kRecordCfgV30Kind = Sized("ConvertRecordCfgV30", 508, 508, kRecordV30Fields);

}  // namespace cfg
