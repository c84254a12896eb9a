/*
 * Divides long periods by one process-wide atomic divisor: with 1000, 120000 ms becomes 120 ms.
 */
#include "base/common/TimeScale.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_divisor{1};
}  // namespace

uint32_t ScaleLongPeriodMs(uint32_t periodMs) {
    const uint32_t divisor = g_divisor.load(std::memory_order_relaxed);
    if (periodMs == 0 || divisor <= 1) return periodMs;
    const uint32_t scaled = periodMs / divisor;
    // 500 ms with divisor 1000 gives 1, not 0.
    return scaled > 0 ? scaled : 1;
}

void SetLongPeriodDivisorForTest(uint32_t divisor) {
    g_divisor.store(divisor > 1 ? divisor : 1, std::memory_order_relaxed);
}
