/*
 * Keeps a per-thread chain of callback scopes, so that a stop made inside a session's callback can
 * be recognised, and runs the joins and frees such a stop cannot do itself on detached threads.
 * The static queries walk the chain outwards from t_top. StartLater counts its work in one
 * process-wide record, which WaitForLaterWork waits on, and in the group the starting thread has
 * open, which the work given to Then waits on. The new thread takes over that group, so work it
 * hands on in turn is waited for as well.
 */
#include "base/common/SessionLifetime.h"

#include <chrono>
#include <condition_variable>
#include <map>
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
    // Of the running work, how many wait for each thread (RunLaterAfterCaller).
    std::map<std::thread::id, uint32_t> awaiting;
};

LaterWork &Later() {
    static LaterWork *later = new LaterWork;  // outlives the threads it counts
    return *later;
}

}  // namespace

// The works of one group still running.
struct CLaterGroup::State {
    std::mutex lock;
    std::condition_variable ended;
    uint32_t running = 0;

    void Enter() {
        std::lock_guard<std::mutex> guard(lock);
        ++running;
    }
    void Leave() {
        std::lock_guard<std::mutex> guard(lock);
        if (--running == 0) ended.notify_all();
    }
    void WaitEmpty() {
        std::unique_lock<std::mutex> guard(lock);
        ended.wait(guard, [&] { return running == 0; });
    }
};

namespace {
// The group that this thread's RunLater calls join (none: null).
thread_local std::shared_ptr<CLaterGroup::State> t_group;
}  // namespace

CCallbackScope::CCallbackScope(const void *session) : m_session(session), m_outer(t_top) { t_top = this; }

// Puts the outer scope back on top, so scopes must end in reverse order on the thread that made
// them, as local variables do.
CCallbackScope::~CCallbackScope() { t_top = m_outer; }

bool CCallbackScope::Inside(const void *session) {
    if (!session) return false;
    for (CCallbackScope *scope = t_top; scope; scope = scope->m_outer)
        if (scope->m_session == session) return true;
    return false;
}

// Walks on after the first match because the caller of every nested callback reads its own flag:
// with scopes A, B, A on the thread, a stop of A marks both A scopes and leaves B alone.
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

namespace {

// Starts `work` counted; `awaited` names the thread it waits for (none: the
// default id).
bool StartLater(std::function<void()> work, std::thread::id awaited) {
    if (!work) return true;
    LaterWork &later = Later();
    const bool awaits = awaited != std::thread::id();
    auto uncount = [&later, awaited, awaits] {
        std::lock_guard<std::mutex> guard(later.lock);
        --later.running;
        if (awaits) {
            auto it = later.awaiting.find(awaited);
            if (it != later.awaiting.end() && --it->second == 0) later.awaiting.erase(it);
        }
        later.ended.notify_all();
    };
    {
        std::lock_guard<std::mutex> guard(later.lock);
        // Counted before the thread exists, so a wait that begins right after this call cannot
        // miss work that has not started yet.
        ++later.running;
        if (awaits) ++later.awaiting[awaited];
    }
    std::shared_ptr<CLaterGroup::State> group = t_group;
    if (group) group->Enter();
    // The work sits behind a shared pointer so that copies of `body` share one function object,
    // and clearing it once releases everything it captured.
    auto task = std::make_shared<std::function<void()>>(std::move(work));
    auto body = [task, group, uncount] {
        t_laterThread = true;
        t_group = group;  // work handed on from here belongs to the same group
        (*task)();
        task->operator=(nullptr);  // what the work holds goes before it counts as ended
        t_group = nullptr;
        if (group) group->Leave();
        uncount();
    };
    try {
        std::thread(body).detach();
    } catch (const std::system_error &) {
        SDK_ERROR("no thread for a deferred release; what it would free is kept");
        // Both counts are taken back here, since no thread will do it and later waits would
        // otherwise never see them reach their goal.
        if (group) group->Leave();
        uncount();
        return false;
    }
    return true;
}

}  // namespace

bool RunLater(std::function<void()> work) { return StartLater(std::move(work), std::thread::id()); }

bool RunLaterAfterCaller(std::function<void()> work) {
    return StartLater(std::move(work), std::this_thread::get_id());
}

bool WaitForLaterWork(uint32_t guardMs) {
    LaterWork &later = Later();
    std::unique_lock<std::mutex> guard(later.lock);
    const std::thread::id self = std::this_thread::get_id();
    auto othersEnded = [&] {
        auto it = later.awaiting.find(self);
        // With 3 works running, 1 of them waiting for this thread, the wait is over once the count
        // is down to 1.
        return later.running == (it == later.awaiting.end() ? 0u : it->second);
    };
    if (later.ended.wait_for(guard, std::chrono::milliseconds(guardMs), othersEnded)) return true;
    SDK_ERROR("%u deferred releases still running", (unsigned)later.running);
    return false;
}

bool OnLaterThread() { return t_laterThread; }

CLaterGroup::CLaterGroup() : m_state(std::make_shared<State>()), m_outer(t_group) { t_group = m_state; }

CLaterGroup::~CLaterGroup() { Close(); }

void CLaterGroup::Close() {
    // A second Close, as from the destructor after Then, must not run on: m_outer has been moved
    // out, and the thread would lose the group it is in.
    if (!m_open) return;
    m_open = false;
    t_group = std::move(m_outer);
}

bool CLaterGroup::Then(std::function<void()> then) {
    // Closing first puts the waiting work into the outer group, if there is one. Inside this group
    // it would wait for itself.
    Close();
    std::shared_ptr<State> state = m_state;
    return RunLater([state, then = std::move(then)] {
        state->WaitEmpty();
        if (then) then();
    });
}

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
    // A std::function must be copyable and std::thread is not, hence the shared pointer. The
    // caller's `thread` is left with nothing to join.
    auto self = std::make_shared<std::thread>(std::move(thread));
    if (!RunLater([self, then] {
            self->join();
            if (then) then();
        }))
        self->detach();  // nobody can join it: it ends on its own, and what `then` frees is kept
}
