// The old-device answers of the common form: for a conversion id and a
// device version (or ability bit), the older SDK command that the device
// understands and the conversion between its record and the newer one.
// ConvertFallback.cpp runs them against the device; the conversions
// themselves are pure (except the two marked as reading the device or the
// login's record).
#ifndef CONVERT_FALLBACK_ROWS_H
#define CONVERT_FALLBACK_ROWS_H

#include <stddef.h>
#include <stdint.h>

#include "module/config/CfgParam.h"
#include "module/config/RecordEngine.h"

namespace cfg {

enum class FallbackWhen : uint8_t {
    Always,
    Below,          // version < a
    AboveAndBelow,  // b < version < a
    Bit56Clear,     // bit 0 of ability byte 56 clear
};

// A conversion of its own: 0 or an error code (>0, not yet set), or -1 with
// the last error set.
typedef int32_t (*FallbackConverter)(uint8_t *older, uint8_t *newer, int32_t direction, int32_t userId);

// One answer: the newer record of the fallback's command (conversion id
// `id`, 0 for any) from the older record of `olderGet` / `olderSet`,
// converted by `kind` (older record as its device side) or `convert`.
struct FallbackRow {
    int32_t fallback;  // the number in the fallback's name
    uint32_t id;
    FallbackWhen when;
    uint32_t a, b;
    uint32_t olderGet, olderSet, olderSize, newerSize;
    const RecordKind *kind;
    FallbackConverter convert;
    bool readsDevice;  // the conversion also reads the device or the login's record
};

const FallbackRow *FallbackRows(size_t *count);
// Whether the row answers for this request (conversion id and device).
bool FallbackRowHolds(const FallbackRow &row, const CFG_PARAM &p);
// Converts between the row's records (olderSize and newerSize bytes),
// direction 1 older to newer: 0 or an error code (>0, not yet set), or -1
// with the last error set.
int32_t ConvertFallbackRow(const FallbackRow &row, uint8_t *older, uint8_t *newer, int32_t direction, int32_t userId);

}  // namespace cfg

#endif  // CONVERT_FALLBACK_ROWS_H
