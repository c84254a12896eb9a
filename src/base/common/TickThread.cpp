/*
 * Runs a tick function on a thread of its own, once per period or earlier on request. Run waits in
 * WaitTick, notes which requests the coming tick covers, calls the function without holding
 * m_wakeLock, and then publishes the result to TickNowAndWait. The exit flag and the counters
 * share that lock.
 */
#include "base/common/TickThread.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "base/sdklog/SdkLog.h"

TickThread::TickThread(uint32_t tickMs, std::function<bool()> tick) : m_tick(std::move(tick)), m_tickMs(tickMs) {}

TickThread::~TickThread() { Stop(); }

bool TickThread::Start() {
    if (m_thread.joinable()) return true;
    {
        std::lock_guard<std::mutex> wake(m_wakeLock);
        m_exit = false;
    }
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error &e) {
        SDK_ERROR("Create thread failed! error:%d", e.code().value());
        return false;
    }
    // A separate atomic copy lets OnThread be asked from any thread without reading m_thread,
    // which the owner guards.
    m_threadId.store(m_thread.get_id());
    return true;
}

void TickThread::Stop() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> wake(m_wakeLock);
        m_exit = true;
    }
    m_wakeCond.notify_all();
    m_thread.join();
    m_threadId.store(std::thread::id());
}

bool TickThread::WaitEnd(uint32_t ms) {
    std::unique_lock<std::mutex> wake(m_wakeLock);
    return m_wakeCond.wait_for(wake, std::chrono::milliseconds(ms), [&] { return m_exit; });
}

bool TickThread::WaitTick() {
    std::unique_lock<std::mutex> wake(m_wakeLock);
    for (;;) {
        // A changed period wakes the wait without being a tick, so the loop goes round and waits
        // the full new period.
        const uint64_t changes = m_periodChanges;
        const bool woken = m_wakeCond.wait_for(wake, std::chrono::milliseconds(m_tickMs.load()), [&] {
            return m_exit || m_tickRequests != m_tickRequestsSeen || m_periodChanges != changes;
        });
        if (m_exit) return true;
        if (!woken || m_tickRequests != m_tickRequestsSeen) return false;
    }
}

bool TickThread::TryLock(std::mutex &lock, int32_t tries, uint32_t retryMs, bool *ended) {
    *ended = false;
    for (int32_t attempt = 0; attempt < tries; ++attempt) {
        if (lock.try_lock()) return true;
        // The pause between tries doubles as a wait for the end request, so an owner that calls
        // Stop while holding `lock` is not blocked for all the tries.
        if (WaitEnd(retryMs)) {
            *ended = true;
            return false;
        }
    }
    return false;
}

void TickThread::Run() {
    for (;;) {
        if (WaitTick()) return;
        uint64_t requests;
        {
            std::lock_guard<std::mutex> wake(m_wakeLock);
            // A request made during the tick gets a higher number than this snapshot: request 5
            // arriving while a tick covers up to 4 is served by the next tick.
            requests = m_tickRequestsSeen = m_tickRequests;
        }
        if (!m_tick()) return;
        {
            std::lock_guard<std::mutex> wake(m_wakeLock);
            ++m_ticksDone;
            m_requestsServed = requests;
        }
        m_tickDoneCond.notify_all();
    }
}

bool TickThread::TickNowAndWait(uint32_t guardMs) {
    std::unique_lock<std::mutex> wake(m_wakeLock);
    const uint64_t request = ++m_tickRequests;
    m_wakeCond.notify_all();
    return m_tickDoneCond.wait_for(wake, std::chrono::milliseconds(guardMs),
                                   [&] { return m_requestsServed >= request; });
}

void TickThread::SetTickPeriod(uint32_t ms) {
    std::lock_guard<std::mutex> wake(m_wakeLock);
    m_tickMs.store(ms);
    ++m_periodChanges;
    m_wakeCond.notify_all();
}

uint64_t TickThread::TicksDone() const {
    std::lock_guard<std::mutex> wake(m_wakeLock);
    return m_ticksDone;
}
