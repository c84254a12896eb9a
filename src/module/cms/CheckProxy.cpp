#include "module/cms/CheckProxy.h"

#include <chrono>
#include <system_error>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {
constexpr int32_t kStatusTimeout = 10;  // the receive time-out status of a link
constexpr SdkErrorCode kErrParameter = 17;
constexpr uint32_t kPeriods[3] = {20000, 25000, 30000};
// Ticks of 5 s per period.
constexpr uint32_t kPeriodTicks[3] = {4, 5, 6};

int32_t PeriodPosition(uint32_t periodMs) {
    if (periodMs == kPeriods[1]) return 1;
    if (periodMs == kPeriods[2]) return 2;
    return 0;
}
}  // namespace

CheckProxy::CheckProxy(uint32_t tickMs) : m_tickMs(tickMs) {}

CheckProxy::~CheckProxy() {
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

bool CheckProxy::OnOwnThread() const { return m_threadId.load() == std::this_thread::get_id(); }

int32_t CheckProxy::Register(const CheckProxyEntry &entry) {
    if (entry.index < 0 || entry.index >= kMaxEntries) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> wake(m_wakeLock);
            m_exit = false;
        }
        for (uint32_t &t : m_ticks) t = 0;
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error &e) {
            SDK_ERROR("Create thread failed! error:%d", e.code().value());
            return -1;
        }
        m_threadId.store(m_thread.get_id());
    }
    Slot &slot = m_slots[entry.index];
    if (slot.index != -1) {
        // A position taken again replaces the entry it held.
        --m_periodCounts[PeriodPosition(slot.periodMs)];
        --m_count;
    }
    const int32_t position = PeriodPosition(entry.periodMs);
    slot.index = entry.index;
    slot.callBack = entry.callBack;
    slot.user = entry.user;
    slot.periodMs = kPeriods[position];
    slot.armed.store(0);
    ++m_periodCounts[position];
    ++m_count;
    return 0;
}

void CheckProxy::Remove(int32_t index) {
    Slot &slot = m_slots[index];
    --m_periodCounts[PeriodPosition(slot.periodMs)];
    --m_count;
    slot.index = -1;
    slot.callBack = nullptr;
    slot.user = nullptr;
    slot.armed.store(0);
}

int32_t CheckProxy::Unregister(int32_t index) {
    if (index < 0 || index >= kMaxEntries) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    if (OnOwnThread()) {
        // From a callback: the watchdog thread holds the lock already and
        // cannot join itself.
        if (m_slots[index].index != index) return -1;
        Remove(index);
        return 0;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_slots[index].index != index) return -1;
    Remove(index);
    if (m_count == 0 && m_thread.joinable()) {
        // The thread never blocks on m_lock (it only tries it), so it sees the
        // end request and can be joined while the lock is held here.
        {
            std::lock_guard<std::mutex> wake(m_wakeLock);
            m_exit = true;
        }
        m_wakeCond.notify_all();
        m_thread.join();
        m_threadId.store(std::thread::id());
    }
    return 0;
}

void CheckProxy::MarkDataSeen(int32_t index) {
    if (index >= 0 && index < kMaxEntries) m_slots[index].armed.store(0);
}

int32_t CheckProxy::Count() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_count;
}

bool CheckProxy::ThreadRunning() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_thread.joinable();
}

bool CheckProxy::WaitEnd(uint32_t ms) {
    std::unique_lock<std::mutex> wake(m_wakeLock);
    return m_wakeCond.wait_for(wake, std::chrono::milliseconds(ms), [&] { return m_exit; });
}

bool CheckProxy::WaitTick() {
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

void CheckProxy::CallPeriod(uint32_t periodMs) {
    for (Slot &slot : m_slots) {
        if (slot.index == -1 || slot.periodMs != periodMs) continue;
        // Armed means: no data since the last call of this entry.
        if (slot.callBack && slot.armed.load() != 0) slot.callBack(slot.user, nullptr, 0, kStatusTimeout);
        // The callback may have removed the entry; a free position stays unarmed.
        if (slot.index != -1) slot.armed.store(1);
    }
}

void CheckProxy::Run() {
    for (;;) {
        if (WaitTick()) return;
        uint64_t requests;
        {
            std::lock_guard<std::mutex> wake(m_wakeLock);
            requests = m_tickRequestsSeen = m_tickRequests;
        }
        for (uint32_t &t : m_ticks) ++t;
        bool locked = false;
        for (int32_t attempt = 0; attempt < kLockTries && !locked; ++attempt) {
            locked = m_lock.try_lock();
            if (!locked && WaitEnd(kLockRetryMs)) return;
        }
        if (locked) {
            // A period that came due on a skipped tick fires now.
            for (int32_t p = 0; p < 3; ++p) {
                if (m_ticks[p] < kPeriodTicks[p]) continue;
                m_ticks[p] = 0;
                if (m_periodCounts[p] > 0) CallPeriod(kPeriods[p]);
            }
            m_lock.unlock();
        }
        {
            std::lock_guard<std::mutex> wake(m_wakeLock);
            m_requestsServed = requests;
        }
        m_tickDoneCond.notify_all();
    }
}

bool CheckProxy::TickNowAndWait(uint32_t guardMs) {
    if (!ThreadRunning()) return false;
    std::unique_lock<std::mutex> wake(m_wakeLock);
    const uint64_t request = ++m_tickRequests;
    m_wakeCond.notify_all();
    return m_tickDoneCond.wait_for(wake, std::chrono::milliseconds(guardMs),
                                   [&] { return m_requestsServed >= request; });
}

void CheckProxy::SetTickPeriod(uint32_t ms) {
    std::lock_guard<std::mutex> wake(m_wakeLock);
    m_tickMs.store(ms);
    ++m_periodChanges;
    m_wakeCond.notify_all();
}

CheckProxy *GetCheckProxy() {
    static CheckProxy proxy;
    return &proxy;
}
