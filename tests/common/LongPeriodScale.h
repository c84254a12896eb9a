// Shortens the library's long periods (receive time-outs of many seconds,
// ticks) for one test scope and restores the real periods at its end, also
// when an assertion leaves the test early.
#ifndef LONG_PERIOD_SCALE_H
#define LONG_PERIOD_SCALE_H

#include <stdint.h>

#include "base/common/TimeScale.h"

class LongPeriodScale {
public:
    explicit LongPeriodScale(uint32_t divisor) { SetLongPeriodDivisorForTest(divisor); }
    ~LongPeriodScale() { SetLongPeriodDivisorForTest(1); }
    LongPeriodScale(const LongPeriodScale &) = delete;
    LongPeriodScale &operator=(const LongPeriodScale &) = delete;
};

#endif  // LONG_PERIOD_SCALE_H
