// The device work-state records: the first-generation record (796 bytes, or
// 700 from the oldest devices), the V30 record (device 11704, application
// 57760), the first-generation application record lifted into the V30 one,
// and the work state of a video-analysis device. All of them convert device
// to application only (direction 1); a set is refused with -1 and no error.
#ifndef CONVERT_WORK_STATE_H
#define CONVERT_WORK_STATE_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "module/config/RecordEngine.h"

namespace cfg {

constexpr uint32_t kWorkStateApiSize = 796;
constexpr uint32_t kWorkStateDevSize = 796;
constexpr uint32_t kWorkStateOldDevSize = 700;
constexpr uint32_t kWorkStateV30DevSize = 11704;
constexpr uint32_t kWorkStateV30ApiSize = 57760;
constexpr uint32_t kVcaWorkStateDevSize = 1000;
constexpr uint32_t kVcaWorkStateApiSize = 2920;

// Devices below this version word answer the work state with the 700-byte record.
constexpr uint32_t kWorkStateFullVersion = 0x010214CF;
// Devices above this version word have the V30 work-state command.
constexpr uint32_t kWorkStateV30LastOldVersion = 0x0300209B;

extern const RecordKind kWorkStateOldKind;     // ConvertWorkStateOld: 700 -> 796
extern const RecordKind kWorkStateKind;        // ConvertWorkState: 796 -> 796
extern const RecordKind kWorkStateV30Kind;     // ConvertWorkStateV30: 11704 -> 57760
extern const RecordKind kWorkStateToV30Kind;   // ConvertWorkStateToV30: application 796 -> 57760
extern const RecordKind kVcaDevWorkStateKind;  // ConvertVcaDevWorkState: 1000 -> 2920

// The converters by name: 0, or -1 with the last error set (no error for a
// set, which none of them converts).
int32_t ConvertWorkStateOld(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction);
int32_t ConvertWorkState(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction);
int32_t ConvertWorkStateV30(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction);
int32_t ConvertWorkStateToV30(uint8_t *older, size_t olderLen, uint8_t *v30, size_t v30Len, int32_t direction);
int32_t ConvertVcaDevWorkState(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction);

// The kinds of this file, for the validation test and the device-input fuzzing.
const RecordKind *const *WorkStateKinds(size_t *count);
bool ValidateWorkStateKinds(std::string *why);

}  // namespace cfg

#endif  // CONVERT_WORK_STATE_H
