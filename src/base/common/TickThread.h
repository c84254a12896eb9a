// A watchdog's timer thread: calls a tick function once per period, or at
// once on request, until it is stopped. The owner keeps its own table and
// lock; the tick function only tries that lock (TryLock), so the owner may
// stop (join) the thread while holding it.
#ifndef BASE_TICK_THREAD_H
#define BASE_TICK_THREAD_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TickThread {
public:
    // `tick` runs on the thread; it returns false when the thread must end
    // (the end was requested while it waited for the owner's lock).
    TickThread(uint32_t tickMs, std::function<bool()> tick);
    ~TickThread();
    TickThread(const TickThread &) = delete;
    TickThread &operator=(const TickThread &) = delete;

    // Starts the thread; false (logged) when it cannot be started. The owner
    // serialises Start, Stop and Running.
    bool Start();
    // Requests the end and joins the thread; nothing when none runs. Must not
    // be called from the tick function.
    void Stop();
    bool Running() const { return m_thread.joinable(); }
    bool OnThread() const { return m_threadId.load() == std::this_thread::get_id(); }

    // For the tick function: tries `lock` up to `tries` times with `retryMs`
    // between two tries; true when taken. *ended is set when the end was
    // requested meanwhile (the tick then returns false).
    bool TryLock(std::mutex &lock, int32_t tries, uint32_t retryMs, bool *ended);

    // The period between two ticks; a wait under way starts over with it.
    void SetTickPeriod(uint32_t ms);
    // Makes the thread tick now and waits until a tick that started after
    // this call has ended (true), or until `guardMs` passed (false).
    bool TickNowAndWait(uint32_t guardMs);
    // Ticks ended since construction.
    uint64_t TicksDone() const;

private:
    void Run();
    // Waits one period or for a tick request; true when the thread must end.
    bool WaitTick();
    // Waits up to `ms` for the end request; true when the thread must end.
    bool WaitEnd(uint32_t ms);

    std::function<bool()> m_tick;
    std::atomic<uint32_t> m_tickMs;
    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId{};

    mutable std::mutex m_wakeLock;  // everything below
    std::condition_variable m_wakeCond;
    std::condition_variable m_tickDoneCond;
    bool m_exit = false;
    uint64_t m_tickRequests = 0;
    uint64_t m_tickRequestsSeen = 0;
    uint64_t m_requestsServed = 0;  // tick requests that a finished tick had seen
    uint64_t m_ticksDone = 0;
    uint64_t m_periodChanges = 0;
};

#endif  // BASE_TICK_THREAD_H
