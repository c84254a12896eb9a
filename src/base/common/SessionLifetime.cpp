#include "base/common/SessionLifetime.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/sdklog/SdkLog.h"

namespace {

thread_local CCallbackScope *t_top = nullptr;
thread_local bool t_laterThread = false;

// The work running on RunLater's threads, for the clean-up's wait.
struct LaterWork {
    std::mutex lock;
    std::condition_variable ended;
    uint32_t running = 0;
};

LaterWork &Later() {
    static LaterWork *later = new LaterWork;  // outlives the threads it counts
    return *later;
}

}  // namespace

CCallbackScope::CCallbackScope(const void *session) : m_session(session), m_outer(t_top) { t_top = this; }

CCallbackScope::~CCallbackScope() { t_top = m_outer; }

bool CCallbackScope::Inside(const void *session) {
    if (!session) return false;
    for (CCallbackScope *scope = t_top; scope; scope = scope->m_outer)
        if (scope->m_session == session) return true;
    return false;
}

bool CCallbackScope::StopInside(const void *session) {
    if (!session) return false;
    bool inside = false;
    for (CCallbackScope *scope = t_top; scope; scope = scope->m_outer) {
        if (scope->m_session != session) continue;
        scope->m_stopped = true;
        inside = true;
    }
    return inside;
}

bool CCallbackScope::StoppedInside(const void *session) {
    if (!session) return false;
    for (CCallbackScope *scope = t_top; scope; scope = scope->m_outer)
        if (scope->m_session == session && scope->m_stopped) return true;
    return false;
}

bool RunLater(std::function<void()> work) {
    if (!work) return true;
    LaterWork &later = Later();
    {
        std::lock_guard<std::mutex> guard(later.lock);
        ++later.running;
    }
    auto task = std::make_shared<std::function<void()>>(std::move(work));
    auto body = [task, &later] {
        t_laterThread = true;
        (*task)();
        task->operator=(nullptr);  // what the work holds goes before it counts as ended
        std::lock_guard<std::mutex> guard(later.lock);
        if (--later.running == 0) later.ended.notify_all();
    };
    try {
        std::thread(body).detach();
    } catch (const std::system_error &) {
        SDK_ERROR("no thread for a deferred release; what it would free is kept");
        std::lock_guard<std::mutex> guard(later.lock);
        if (--later.running == 0) later.ended.notify_all();
        return false;
    }
    return true;
}

bool WaitForLaterWork(uint32_t guardMs) {
    LaterWork &later = Later();
    std::unique_lock<std::mutex> guard(later.lock);
    if (later.ended.wait_for(guard, std::chrono::milliseconds(guardMs), [&] { return later.running == 0; }))
        return true;
    SDK_ERROR("%u deferred releases still running", (unsigned)later.running);
    return false;
}

bool OnLaterThread() { return t_laterThread; }

void JoinOrHandOver(std::thread &thread, std::function<void()> then) {
    if (!thread.joinable()) {
        if (then) then();
        return;
    }
    if (thread.get_id() != std::this_thread::get_id()) {
        thread.join();
        if (then) then();
        return;
    }
    auto self = std::make_shared<std::thread>(std::move(thread));
    if (!RunLater([self, then] {
            self->join();
            if (then) then();
        }))
        self->detach();  // nobody can join it: it ends on its own, and what `then` frees is kept
}
