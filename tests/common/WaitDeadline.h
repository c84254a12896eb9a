// Deadlines of the waits for an event in the tests that decode and draw pictures. A deadline only
// ends a wait whose event never comes, so it lies far above what the event takes; the race
// detector's build decodes and draws several times slower (every memory access is checked, and
// the tests run side by side), so there the same waits allow kWaitScale times as long.
#ifndef VV_TESTS_COMMON_WAIT_DEADLINE_H
#define VV_TESTS_COMMON_WAIT_DEADLINE_H

#include <chrono>

#if defined(__SANITIZE_THREAD__)
constexpr int kWaitScale = 6;
#else
constexpr int kWaitScale = 1;
#endif

inline std::chrono::steady_clock::time_point WaitDeadline(int timeoutMs)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs) * kWaitScale;
}

#endif
