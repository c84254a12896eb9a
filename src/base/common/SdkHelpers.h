// Small helpers shared by the modules: date-time record checks and a base64
// text encoder.
#ifndef SDK_HELPERS_H
#define SDK_HELPERS_H

#include <stdint.h>

// The interface's date-time record.
struct SDK_TIME {
    uint32_t dwYear;
    uint32_t dwMonth;   // 1-12
    uint32_t dwDay;     // 1-31
    uint32_t dwHour;
    uint32_t dwMinute;
    uint32_t dwSecond;
};

// 0 when the record is a valid date and time of day (24:00:00 is valid), -1 otherwise.
int32_t CheckTimeValid(const SDK_TIME *time);
// 0 when both records are valid and the first is not later than the last.
int32_t CheckTimeRange(const SDK_TIME *first, const SDK_TIME *last);
// Standard base64 of `length` bytes (0: the length of the zero-terminated
// input) as a new zero-terminated text the caller frees with free(); null for
// null input or when memory is short.
char *Base64EncodeText(uint32_t length, const uint8_t *bytes);

#endif  // SDK_HELPERS_H
