/*
 * Runs the time-out callbacks of registered entries from one ticking thread. An entry's index is
 * also its table position, so no search is needed. The first registration starts the thread and
 * the last removal stops it, with table, count, start and stop under one mutex. A tick takes that
 * mutex by bounded tries and leaves its callbacks out when it does not get it.
 */
#include "module/alarm/TimeoutProxy.h"

#include "base/globalcontrol/GlobalCtrl.h"

namespace {
constexpr int32_t kStatusTimeout = 10;  // the receive time-out status of a link
constexpr SdkErrorCode kErrParameter = 17;
}  // namespace

TimeoutProxy::TimeoutProxy(uint32_t tickMs) : m_ticker(tickMs, [this] { return Tick(); }) {
    for (TimeoutProxyEntry &e : m_entries) e = {-1, nullptr, nullptr};
}

TimeoutProxy::~TimeoutProxy() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_ticker.Stop();
}

int32_t TimeoutProxy::Register(const TimeoutProxyEntry &entry) {
    // Negative indexes have no table position either.
    if (entry.index < 0 || entry.index >= kMaxEntries) return -1;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_entries[entry.index].index == entry.index) return 0;
    // Started before the entry is stored, so a failed start leaves the table and the count as they
    // were.
    if (m_count == 0 && !m_ticker.Start()) return -1;
    m_entries[entry.index] = entry;
    ++m_count;
    return 0;
}

int32_t TimeoutProxy::Unregister(int32_t index) {
    if (index < 0 || index >= kMaxEntries) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_entries[index].index != index) return -1;
    m_entries[index] = {-1, nullptr, nullptr};
    // The thread never blocks on m_lock (it only tries it), so it can be
    // joined while the lock is held here.
    if (--m_count == 0) m_ticker.Stop();
    return 0;
}

int32_t TimeoutProxy::Count() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_count;
}

bool TimeoutProxy::ThreadRunning() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ticker.Running();
}

bool TimeoutProxy::Tick() {
    bool ended = false;
    // 20 tries with 50 ms between them give up after about a second; the callbacks of such a tick
    // are not made up later.
    if (m_ticker.TryLock(m_lock, kLockTries, kLockRetryMs, &ended)) {
        for (const TimeoutProxyEntry &e : m_entries)
            if (e.index != -1 && e.callBack) e.callBack(e.user, nullptr, 0, kStatusTimeout);
        m_lock.unlock();
    }
    return !ended;
}

bool TimeoutProxy::TickNowAndWait(uint32_t guardMs) {
    return ThreadRunning() && m_ticker.TickNowAndWait(guardMs);
}

void TimeoutProxy::SetTickPeriod(uint32_t ms) { m_ticker.SetTickPeriod(ms); }

uint64_t TimeoutProxy::TicksDone() const { return m_ticker.TicksDone(); }

TimeoutProxy *GetTimeoutProxy() {
    static TimeoutProxy proxy;
    return &proxy;
}
