#include "module/cms/CheckProxy.h"

#include "base/globalcontrol/GlobalCtrl.h"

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

CheckProxy::CheckProxy(uint32_t tickMs) : m_ticker(tickMs, [this] { return Tick(); }) {}

CheckProxy::~CheckProxy() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_ticker.Stop();
}

int32_t CheckProxy::Register(const CheckProxyEntry &entry) {
    if (entry.index < 0 || entry.index >= kMaxEntries) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_ticker.Running()) {
        for (uint32_t &t : m_ticks) t = 0;
        if (!m_ticker.Start()) return -1;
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
    if (m_ticker.OnThread()) {
        // From a callback: the watchdog thread holds the lock already and
        // cannot join itself.
        if (m_slots[index].index != index) return -1;
        Remove(index);
        return 0;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_slots[index].index != index) return -1;
    Remove(index);
    // The thread never blocks on m_lock (it only tries it), so it can be
    // joined while the lock is held here.
    if (m_count == 0) m_ticker.Stop();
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
    return m_ticker.Running();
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

bool CheckProxy::Tick() {
    for (uint32_t &t : m_ticks) ++t;
    bool ended = false;
    if (m_ticker.TryLock(m_lock, kLockTries, kLockRetryMs, &ended)) {
        // A period that came due on a skipped tick fires now.
        for (int32_t p = 0; p < 3; ++p) {
            if (m_ticks[p] < kPeriodTicks[p]) continue;
            m_ticks[p] = 0;
            if (m_periodCounts[p] > 0) CallPeriod(kPeriods[p]);
        }
        m_lock.unlock();
    }
    return !ended;
}

bool CheckProxy::TickNowAndWait(uint32_t guardMs) { return ThreadRunning() && m_ticker.TickNowAndWait(guardMs); }

void CheckProxy::SetTickPeriod(uint32_t ms) { m_ticker.SetTickPeriod(ms); }

CheckProxy *GetCheckProxy() {
    static CheckProxy proxy;
    return &proxy;
}
