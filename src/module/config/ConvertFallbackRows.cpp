/*
 * Holds the table of older commands that can answer for a conversion id on a given device, and
 * converts between the two records. A row joins a condition on the request, the older get and set
 * commands, both record sizes, and either a record kind or a converter function. The table comes
 * from FallbackRows, FallbackRowHolds tests a row against a request, and ConvertFallbackRow
 * converts buffers of that row's sizes. Nothing here keeps state; the small wrappers bring
 * converters with differing signatures to one function type.
 */
#include "module/config/ConvertFallbackRows.h"
#include "module/config/DeviceVersions.h"

#include "module/config/ConvertBaseFamily.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertFallbackRecords.h"
#include "module/config/ConvertNetCfgOld.h"

namespace cfg {

namespace {

// Adapts a converter that wants buffer lengths. O and N must equal the sizes in the row that uses
// it, because the row's own sizes are not passed on. The login is dropped.
template <int32_t (*F)(uint8_t *, size_t, uint8_t *, size_t, int32_t), uint32_t O, uint32_t N>
int32_t BySpans(uint8_t *older, uint8_t *newer, int32_t direction, int32_t) {
    return F(older, O, newer, N, direction);
}
int32_t NetOldToV30(uint8_t *older, uint8_t *newer, int32_t direction, int32_t userId) {
    return ConvertNetCfgOldToV30(older, newer, direction, userId);
}
// Adapts a converter that takes no lengths and so must know both sizes itself, as
// ConvertCfgRecord1100Compat does with 132 and 180.
template <int32_t (*F)(uint8_t *, uint8_t *, int32_t)>
int32_t ByPointers(uint8_t *older, uint8_t *newer, int32_t direction, int32_t) {
    return F(older, newer, direction);
}
int32_t IpcExToSource(uint8_t *older, uint8_t *newer, int32_t direction, int32_t userId) {
    return ConvertIpcCfgExToStreamSource(older, 10660, newer, 50792, direction, userId);
}

// Each row has a kind or a converter, never both. The two rows of 0x104F split the versions
// without overlap: b = kV14 - 1 under a strict comparison admits kV14 up to just below kV30, and
// the next row takes what is below kV14. Id 0x1052 stands in two rows with the same condition but
// different commands, so id and version alone don't single out a row. The id 0 in the last row
// matches any conversion id.
constexpr FallbackRow kRows[] = {
    {1000, 0x104E, FallbackWhen::Below, kV30, 0, 102, 103, 376, 1956, nullptr, NetOldToV30, true},
    {1000, 0x1080, FallbackWhen::Always, 0, 0, 1000, 1001, 1956, 3848, &kNetCfgV30ToMultiKind, nullptr, false},
    {1002, 0x104F, FallbackWhen::AboveAndBelow, kV30, kV14 - 1, 200, 201, 892, 7752,
     &kPicCfgExToV30Kind, nullptr, false},
    {1002, 0x104F, FallbackWhen::Below, kV14, 0, 104, 105, 868, 7752, &kPicCfgToV30Kind, nullptr, false},
    {1002, 0x100F, FallbackWhen::Below, kV14, 0, 104, 105, 868, 892, &kPicCfgToExKind, nullptr, false},
    {1004, 0x1050, FallbackWhen::Below, kV30, 0, 108, 109, 268, 508, &kRecordCfgToV30Kind, nullptr, false},
    {1006, 0x1051, FallbackWhen::AboveAndBelow, kV30, kV14 - 1, 202, 203, 5444, 25348,
     nullptr, BySpans<ConvertUserCfgExToV30, 5444, 25348>, false},
    {1006, 0x1051, FallbackWhen::Below, kV14, 0, 124, 125, 5252, 25348,
     nullptr, BySpans<ConvertUserCfgToV30, 5252, 25348>, false},
    {1006, 0x1018, FallbackWhen::Below, kV14, 0, 124, 125, 5252, 5444, &kUserCfgToExKind, nullptr, false},
    {1012, 0x1054, FallbackWhen::Below, kV30, 0, 250, 251, 344, 564, &kBaseCfgCmd250ToV30Kind, nullptr, false},
    {1024, 0x105A, FallbackWhen::Below, kV30, 0, 114, 115, 272, 1020, &kAlarmInCfgToV30Kind, nullptr, false},
    {1026, 0x105B, FallbackWhen::Below, kV30, 0, 116, 117, 152, 280, &kBaseCfgCmd116ToV30Kind, nullptr, false},
    {1028, 0x105D, FallbackWhen::Below, kV30, 0, 122, 123, 36, 1372, &kBaseCfgCmd122ToV30Kind, nullptr, false},
    {1030, 0x105F, FallbackWhen::Below, kV30, 0, 130, 131, 212, 420, &kBaseCfgCmd130ToV30Kind, nullptr, false},
    {1032, 0x1060, FallbackWhen::Below, kV30, 0, 140, 141, 92, 356, &kBaseCfgCmd140ToV30Kind, nullptr, false},
    {1034, 0x1061, FallbackWhen::Below, kV30, 0, 126, 127, 132, 3204, &kBaseCfgCmd126ToV30Kind, nullptr, false},
    {1036, 0x1065, FallbackWhen::Below, kV30, 0, 112, 113, 152, 492, &kBaseCfgCmd112ToV30Kind, nullptr, false},
    {1042, 0x1068, FallbackWhen::Below, kV30, 0, 110, 111, 400, 784, &kBaseCfgCmd110ToV30Kind, nullptr, false},
    {1044, 0x1052, FallbackWhen::Below, kV30, 0, 120, 121, 24, 288, &kBaseCfgCmd120ToV30Kind, nullptr, false},
    {1046, 0x1052, FallbackWhen::Below, kV30, 0, 142, 143, 24, 288, &kBaseCfgCmd120ToV30Kind, nullptr, false},
    {1060, 0x1078, FallbackWhen::Below, kV31, 0, 1048, 1049, 8612, 10660, &kIpcCfgToExKind, nullptr, false},
    {1062, 0x107D, FallbackWhen::Always, 0, 0, 1060, 1061, 10660, 50792, nullptr, IpcExToSource, true},
    {1100, 0x107B, FallbackWhen::Below, kV40, 0, 100, 101, 132, 180,
     nullptr, ByPointers<ConvertCfgRecord1100Compat>, false},
    {1114, 0, FallbackWhen::Bit56Clear, 0, 0, 1112, 1113, 244, 320,
     nullptr, BySpans<ConvertBaseCfgCmd1112To1114, 244, 320>, false},
};

}  // namespace

// The table is static: the pointer stays valid and must not be freed. `count` is written
// unconditionally, so it can't be null.
const FallbackRow *FallbackRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

// Does not look at row.fallback. For id 0x1052 below kV30 the rows 1044 and 1046 both hold, and
// telling them apart is up to the caller.
bool FallbackRowHolds(const FallbackRow &row, const CFG_PARAM &p) {
    if (row.id != 0 && p.dwInterComm != row.id) return false;
    const uint32_t v = p.dwDevVersion;
    switch (row.when) {
        case FallbackWhen::Always: return true;
        case FallbackWhen::Below: return v < row.a;
        // Both bounds are exclusive, so a version equal to `a` or `b` is not answered.
        case FallbackWhen::AboveAndBelow: return v > row.b && v < row.a;
        case FallbackWhen::Bit56Clear: return (p.dwAbility1 & 1) == 0;
    }
    // Reached only when `when` holds none of the listed values; such a row answers nothing.
    return false;
}

int32_t ConvertFallbackRow(const FallbackRow &row, uint8_t *older, uint8_t *newer, int32_t direction, int32_t userId) {
    // The sizes come from the kind, not the row, so the two have to agree: the 0x100F row says 868
    // and 892, as kPicCfgToExKind does. A mismatch would let the conversion run past buffers
    // allocated by the row's sizes.
    if (row.kind) return ConvertRecord(*row.kind, older, row.kind->devSize, newer, row.kind->appSize, direction);
    // A row without a kind must have a converter, since the pointer is called untested.
    return row.convert(older, newer, direction, userId);
}

}  // namespace cfg
