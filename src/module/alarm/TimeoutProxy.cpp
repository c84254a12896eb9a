#include "module/alarm/TimeoutProxy.h"

#include <chrono>
#include <system_error>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {
constexpr int32_t kStatusTimeout = 10;  // the receive time-out status of a link
constexpr SdkErrorCode kErrParameter = 17;
}  // namespace

TimeoutProxy::TimeoutProxy(uint32_t tickMs) : m_tickMs(tickMs) {
    for (TimeoutProxyEntry &e : m_entries) e = {-1, nullptr, nullptr};
}

TimeoutProxy::~TimeoutProxy() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        thread = std::move(m_thread);
    }
    if (thread.joinable()) {
        {
            std::lock_guard<std::mutex> wake(m_wakeLock);
            m_exit = true;
        }
        m_wakeCond.notify_all();
        thread.join();
    }
}

int32_t TimeoutProxy::Register(const TimeoutProxyEntry &entry) {
    // Negative indexes have no table position either.
    if (entry.index < 0 || entry.index >= kMaxEntries) return -1;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_entries[entry.index].index == entry.index) return 0;
    if (m_count == 0) {
        {
            std::lock_guard<std::mutex> wake(m_wakeLock);
            m_exit = false;
        }
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error &e) {
            SDK_ERROR("Create thread failed! error:%d", e.code().value());
            return -1;
        }
    }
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
    if (--m_count == 0 && m_thread.joinable()) {
        // The thread never blocks on m_lock (it only tries it), so it sees the
        // end request and can be joined while the lock is held here.
        {
            std::lock_guard<std::mutex> wake(m_wakeLock);
            m_exit = true;
        }
        m_wakeCond.notify_all();
        m_thread.join();
    }
    return 0;
}

int32_t TimeoutProxy::Count() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_count;
}

bool TimeoutProxy::ThreadRunning() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_thread.joinable();
}

bool TimeoutProxy::WaitEnd(uint32_t ms) {
    std::unique_lock<std::mutex> wake(m_wakeLock);
    return m_wakeCond.wait_for(wake, std::chrono::milliseconds(ms), [&] { return m_exit; });
}

bool TimeoutProxy::WaitTick() {
    std::unique_lock<std::mutex> wake(m_wakeLock);
    for (;;) {
        const uint64_t changes = m_periodChanges;
        const bool woken = m_wakeCond.wait_for(wake, std::chrono::milliseconds(m_tickMs.load()), [&] {
            return m_exit || m_tickRequests != m_tickRequestsSeen || m_periodChanges != changes;
        });
        if (m_exit) return true;
        if (!woken || m_tickRequests != m_tickRequestsSeen) return false;
    }
}

void TimeoutProxy::Run() {
    for (;;) {
        if (WaitTick()) return;
        uint64_t requests;
        {
            std::lock_guard<std::mutex> wake(m_wakeLock);
            requests = m_tickRequestsSeen = m_tickRequests;
        }
        bool locked = false;
        for (int32_t attempt = 0; attempt < kLockTries && !locked; ++attempt) {
            locked = m_lock.try_lock();
            if (!locked && WaitEnd(kLockRetryMs)) return;
        }
        if (locked) {
            for (const TimeoutProxyEntry &e : m_entries)
                if (e.index != -1 && e.callBack) e.callBack(e.user, nullptr, 0, kStatusTimeout);
            m_lock.unlock();
        }
        {
            std::lock_guard<std::mutex> wake(m_wakeLock);
            ++m_ticksDone;
            m_requestsServed = requests;
        }
        m_tickDoneCond.notify_all();
    }
}

bool TimeoutProxy::TickNowAndWait(uint32_t guardMs) {
    if (!ThreadRunning()) return false;
    std::unique_lock<std::mutex> wake(m_wakeLock);
    const uint64_t request = ++m_tickRequests;
    m_wakeCond.notify_all();
    return m_tickDoneCond.wait_for(wake, std::chrono::milliseconds(guardMs),
                                   [&] { return m_requestsServed >= request; });
}

void TimeoutProxy::SetTickPeriod(uint32_t ms) {
    // A wait that started with the old period starts over with the new one.
    std::lock_guard<std::mutex> wake(m_wakeLock);
    m_tickMs.store(ms);
    ++m_periodChanges;
    m_wakeCond.notify_all();
}

uint64_t TimeoutProxy::TicksDone() const {
    std::lock_guard<std::mutex> wake(m_wakeLock);
    return m_ticksDone;
}

TimeoutProxy *GetTimeoutProxy() {
    static TimeoutProxy proxy;
    return &proxy;
}
