// What the matrix exports do with device bytes beside the row conversions:
// the device status of older devices (later outputs moved, outputs beyond the
// ability counts marked) and the sub-decoding joins of older devices lifted
// into the newer layouts. Pure functions over byte spans: nothing is read or
// written outside the lengths given.
#ifndef MATRIX_LIFTS_H
#define MATRIX_LIFTS_H

#include <stddef.h>
#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace matrixlift {

// The 5316-byte device status in the device's layout into the caller's
// record; a size word other than 5316 is refused with 17.
const cfg::RecordKind &StatusV41Kind();

// The older 3492-byte status of the device types that report their later
// outputs from output entry 8 on: `count` entries (68 bytes) from entry 8 go
// to entry `first`, as far as `len` bytes reach.
void MoveOlderOutputs(uint8_t *status, size_t len, uint8_t first, uint8_t count);

// Byte 1 of every 108-byte output entry of the 5316-byte status from the sum
// of the four ability counts (ability bytes 12, 144, 276 and 408) to entry 31
// is set to 255; an ability shorter than 409 bytes counts as zero outputs.
void MarkUncountedOutputs(uint8_t *status, size_t len, const uint8_t *ability, size_t abilityLen);

// The 12532-byte V40 joins from the older 3532-byte reply (cleared first,
// size word written); false when either span is too short.
bool JoinV40FromOlder(const uint8_t *reply, size_t replyLen, uint8_t *v40, size_t v40Len);
// The 85492-byte V41 joins from the V40 joins (cleared first, size word left
// 0); false when either span is too short.
bool JoinV41FromV40(const uint8_t *v40, size_t v40Len, uint8_t *v41, size_t v41Len);

}  // namespace matrixlift

#endif  // MATRIX_LIFTS_H
