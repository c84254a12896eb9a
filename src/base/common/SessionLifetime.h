// How a session ends when the application stops it from inside one of the
// session's own callbacks, or from another thread while the session works.
//
// The rule every session kind follows:
//  1. Every application callback runs inside a CCallbackScope of its session,
//     on whatever thread calls it (receive thread, capture thread, pool worker,
//     reconnect or worker thread).
//  2. A stop, close or logout checks CCallbackScope::StopInside(session). When
//     it is inside, it ends further deliveries, hands every join and every free
//     to RunLater (or JoinOrHandOver) and returns its result at once.
//  3. When the callback returns, the code that called it reads Stopped() of
//     its scope and then touches nothing of the session: it is gone or going.
//  4. No thread joins itself (JoinOrHandOver), and a link is never destroyed
//     on its own receive thread.
//  5. No lock is held while joining a thread that may take it: the slot of a
//     session is emptied under its lock, the stop runs after the lock is given
//     back.
//
// Lock order, outermost first (a thread holding one may take only those after
// it): module lock, session slot mutex, the session's own locks, the link
// table's slot lock, a link's send lock, a link's socket lock. The slot mutex
// is never held across a session's Stop (rule 5).
#ifndef BASE_SESSION_LIFETIME_H
#define BASE_SESSION_LIFETIME_H

#include <stdint.h>

#include <functional>
#include <memory>
#include <thread>

// Marks, for the calling thread, that an application callback of `session`
// runs. Scopes nest (a callback may run another session's callback).
class CCallbackScope {
public:
    explicit CCallbackScope(const void *session);
    ~CCallbackScope();
    CCallbackScope(const CCallbackScope &) = delete;
    CCallbackScope &operator=(const CCallbackScope &) = delete;

    // The session was stopped from inside this callback: the caller returns
    // without touching it.
    bool Stopped() const { return m_stopped; }

    // True when a callback of `session` runs on this thread (at any depth).
    static bool Inside(const void *session);
    // Marks every scope of `session` on this thread stopped; true when there
    // was one (the stop must then defer its joins and frees).
    static bool StopInside(const void *session);
    // True when a scope of `session` on this thread was stopped: code that
    // runs deeper in the callback's caller (a converter's output after the
    // application stopped the session) then leaves the session alone.
    static bool StoppedInside(const void *session);

private:
    const void *m_session;
    CCallbackScope *m_outer;
    bool m_stopped = false;
};

// Runs `work` on a thread of its own (joins and frees that may not run on the
// calling thread). Counted, so that the library's last clean-up can wait for
// it. False (logged) when no thread can be started: the work is dropped, so
// what it would free leaks rather than being freed under a running thread.
bool RunLater(std::function<void()> work);
// RunLater for work that waits for the calling thread to end what it runs
// (a stop from inside a pool worker's callback that waits for the pool). A
// WaitForLaterWork on this same thread does not wait for it: it would wait
// for itself.
bool RunLaterAfterCaller(std::function<void()> work);
// Waits until every work handed to RunLater has ended (at most `guardMs`;
// false with a log line when some still run then), except the work that
// waits for the calling thread (RunLaterAfterCaller).
bool WaitForLaterWork(uint32_t guardMs);
// True when the calling thread is one that RunLater started.
bool OnLaterThread();

// Gathers the work that the calling thread hands to RunLater while the group
// is open (and whatever that work hands on in turn), so that a release can wait
// for all of it: a session stopped from inside its own callback defers its
// joins, and its object may go only after them. Groups nest per thread.
class CLaterGroup {
public:
    CLaterGroup();
    ~CLaterGroup();  // closes the group if Then did not
    CLaterGroup(const CLaterGroup &) = delete;
    CLaterGroup &operator=(const CLaterGroup &) = delete;

    // Closes the group and runs `then` on a RunLater thread once every work of
    // the group has ended. False as RunLater (then `then` never runs).
    bool Then(std::function<void()> then);

    struct State;

private:
    void Close();

    std::shared_ptr<State> m_state;
    std::shared_ptr<State> m_outer;
    bool m_open = true;
};

// Joins `thread` and then runs `then`: here, or on a RunLater thread when the
// thread to join is the calling thread itself. Nothing to join: `then` runs
// here.
void JoinOrHandOver(std::thread &thread, std::function<void()> then = nullptr);

#endif  // BASE_SESSION_LIFETIME_H
