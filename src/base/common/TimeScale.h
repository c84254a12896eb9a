// Process-wide scale of the library's long periods (the keep-alive period and
// other waits of many seconds). A period passes through ScaleLongPeriodMs
// before the library waits for it; the divisor is 1 unless a test sets it, so
// that a two-minute period can be exercised in a fraction of a second.
//
// Internal to the library: nothing here is exported.
#ifndef TIME_SCALE_H
#define TIME_SCALE_H

#include <stdint.h>

// The period divided by the current divisor, at least 1 ms (0 stays 0).
uint32_t ScaleLongPeriodMs(uint32_t periodMs);

// Test hook: divides every long period by `divisor` from now on (0 or 1
// restores the real periods). Waits already in progress keep their length.
void SetLongPeriodDivisorForTest(uint32_t divisor);

#endif  // TIME_SCALE_H
