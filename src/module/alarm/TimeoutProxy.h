// The alarm channels' shared watchdog: one thread calls the time-out callback
// of every registered channel once per tick (5 s), so that the channels need
// no timer thread of their own. The thread exists only while at least one
// entry is registered.
//
// Callbacks run on the proxy thread with the proxy lock held; Unregister
// takes the same lock, so once it returns the removed callback does not run
// again. A callback must not call Register or Unregister itself.
#ifndef ALARM_TIMEOUT_PROXY_H
#define ALARM_TIMEOUT_PROXY_H

#include <stdint.h>

#include <mutex>

#include "base/common/TickThread.h"

// Form of a link receive callback; the proxy calls it with (user, null, 0, 10).
typedef int32_t (*TimeoutProxyCallBack)(void *user, void *buffer, uint32_t length, int32_t status);

struct TimeoutProxyEntry {
    int32_t index;  // 0..1023; -1 marks a free table position
    TimeoutProxyCallBack callBack;
    void *user;
};

class TimeoutProxy {
public:
    static constexpr int32_t kMaxEntries = 1024;
    static constexpr uint32_t kDefaultTickMs = 5000;
    // Tries of the lock per tick, with this wait between two tries.
    static constexpr int32_t kLockTries = 20;
    static constexpr uint32_t kLockRetryMs = 50;

    explicit TimeoutProxy(uint32_t tickMs = kDefaultTickMs);
    ~TimeoutProxy();
    TimeoutProxy(const TimeoutProxy &) = delete;
    TimeoutProxy &operator=(const TimeoutProxy &) = delete;

    // 0 when registered or already registered (the first entry stays); -1 for
    // an index outside 0..1023 or when the thread cannot be started.
    int32_t Register(const TimeoutProxyEntry &entry);
    // 0 when removed; -1 with error 17 for an index outside 0..1023, -1
    // without error when the index is not registered.
    int32_t Unregister(int32_t index);

    int32_t Count() const;
    bool ThreadRunning() const;

    // The period between two ticks; takes effect from the next tick. Tests
    // lengthen it so that only the hook below ticks.
    void SetTickPeriod(uint32_t ms);

    // Test hooks: makes the thread run one tick now and waits until a tick
    // that started after this call has ended (true), or until `guardMs`
    // passed or no thread runs (false).
    bool TickNowAndWait(uint32_t guardMs);
    // Ticks ended since construction (ticks skipped for a busy lock included).
    uint64_t TicksDone() const;

private:
    // One tick: every entry's callback, when the lock is free in time.
    bool Tick();

    mutable std::mutex m_lock;  // table, count, thread start and stop
    TimeoutProxyEntry m_entries[kMaxEntries];
    int32_t m_count = 0;
    // The proxy's thread (TimeoutProxyThread): Tick each period. Last, so it stops before the table goes.
    TickThread m_ticker;
};

// The process-wide proxy of the alarm channels.
TimeoutProxy *GetTimeoutProxy();

#endif  // ALARM_TIMEOUT_PROXY_H
