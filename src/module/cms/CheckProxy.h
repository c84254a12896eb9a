// The heart links' shared watchdog: one thread ticks every 5 s and, once per
// period of an entry (20, 25 or 30 s), calls the entry's receive callback
// with the time-out status when no data arrived on that link during the
// whole period. The thread exists only while entries are registered.
//
// Callbacks run on the watchdog thread with the watchdog lock held; the
// thread only tries the lock, so Unregister can join it while holding the
// lock. A callback may unregister entries (its own included): that path
// takes no lock and leaves the thread running until the next Unregister
// from another thread or the watchdog's end.
#ifndef CMS_CHECK_PROXY_H
#define CMS_CHECK_PROXY_H

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "base/common/TickThread.h"

// Form of a link receive callback; the watchdog calls it with (user, null, 0, 10).
typedef int32_t (*CheckProxyCallBack)(void *user, void *buffer, uint32_t length, int32_t status);

struct CheckProxyEntry {
    int32_t index;  // 0..2047; -1 marks a free table position
    CheckProxyCallBack callBack;
    void *user;
    uint32_t periodMs;  // 20000, 25000 or 30000
};

class CheckProxy {
public:
    static constexpr int32_t kMaxEntries = 2048;
    static constexpr uint32_t kDefaultTickMs = 5000;
    static constexpr int32_t kLockTries = 20;
    static constexpr uint32_t kLockRetryMs = 50;

    explicit CheckProxy(uint32_t tickMs = kDefaultTickMs);
    ~CheckProxy();
    CheckProxy(const CheckProxy &) = delete;
    CheckProxy &operator=(const CheckProxy &) = delete;

    // 0; -1 with error 17 for an index outside 0..2047, or -1 when the
    // thread cannot be started. A period other than 25000 or 30000 counts
    // as 20000. The entry starts unarmed.
    int32_t Register(const CheckProxyEntry &entry);
    // 0 when removed; -1 with error 17 outside 0..2047; -1 without error
    // when the index is not registered.
    int32_t Unregister(int32_t index);
    // Data arrived on the link of `index`: it is not called at the end of
    // the current period.
    void MarkDataSeen(int32_t index);

    int32_t Count() const;
    bool ThreadRunning() const;

    // Test hooks: the tick period (takes effect at once), one tick now and a
    // wait for its end (false after `guardMs` or without a thread).
    void SetTickPeriod(uint32_t ms);
    bool TickNowAndWait(uint32_t guardMs);

private:
    struct Slot {
        int32_t index = -1;
        CheckProxyCallBack callBack = nullptr;
        void *user = nullptr;
        uint32_t periodMs = 0;
        std::atomic<uint32_t> armed{0};
    };

    // One tick: the periods that came due, when the lock is free in time.
    bool Tick();
    void CallPeriod(uint32_t periodMs);
    void Remove(int32_t index);

    mutable std::mutex m_lock;  // table, counts, thread start and stop
    Slot m_slots[kMaxEntries];
    int32_t m_count = 0;
    int32_t m_periodCounts[3] = {};  // entries with 20, 25 and 30 s
    uint32_t m_ticks[3] = {};  // ticks since each period last fired (thread only)
    TickThread m_ticker;  // last: stopped before the table goes
};

// The process-wide watchdog of the heart links.
CheckProxy *GetCheckProxy();

#endif  // CMS_CHECK_PROXY_H
