// Ends a session from inside one of its own callbacks, by the session's own
// stop or by a logout of its user, and watches what follows: the call's
// result and last error, and every callback that begins after the call
// returned (none may).
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

#include "Brevant.h"
#include "WaitDeadline.h"
#include "base/globalcontrol/SdkErrorCode.h"

namespace lifetimetest {

// How the session is ended from inside its callback.
enum class Ending { OwnStop, Logout };

inline const char *Name(Ending e) { return e == Ending::OwnStop ? "own stop" : "logout"; }

// Runs the ending once, at the first callback that matches. The test arms
// the probe with the handle its start returned; what a matching callback
// does before that is `unarmed`.
class InsideCallProbe {
public:
    enum class Unarmed {
        Wait,  // wait for the arming, so that the handle is known (bounded)
        Skip,  // let it through: a later matching callback ends the session
        Act,   // end the session there, before its start has returned
    };

    // Every wait of the probe and of its test is bounded by this (longer under the race detector).
    static constexpr int kGuardMs = 30000;

    // `ownStop` stops the session of the handle it is given.
    InsideCallProbe(Ending ending, LONG user, std::function<BOOL(LONG handle)> ownStop,
                    Unarmed unarmed = Unarmed::Wait)
        : m_ending(ending), m_user(user), m_ownStop(std::move(ownStop)), m_unarmed(unarmed) {}

    InsideCallProbe(const InsideCallProbe &) = delete;
    InsideCallProbe &operator=(const InsideCallProbe &) = delete;

    // The start returned `handle` (-1 for a session without one).
    void Arm(LONG handle = -1) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_armed = true;
        m_handle = handle;
        m_changed.notify_all();
    }

    // Called at the start of every callback of the session. `handle` is the
    // session's handle as the callback names it; -1 when it names none, and
    // then the armed one is used.
    void Enter(LONG handle = -1, bool matches = true) {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            if (m_returned) {
                ++m_late;
                return;
            }
            if (m_fired || !matches) return;
            if (!m_armed && m_unarmed == Unarmed::Skip) return;
            m_fired = true;
            if (m_unarmed == Unarmed::Wait &&
                !m_changed.wait_until(lock, WaitDeadline(kGuardMs), [&] { return m_armed; })) {
                ADD_FAILURE() << "the session's start never returned its handle";
                return;
            }
            if (handle < 0) handle = m_handle;
        }
        const BOOL result = m_ending == Ending::OwnStop ? m_ownStop(handle) : NET_VIG_Logout_V30(m_user);
        const SdkErrorCode error = NET_VIG_GetLastError();
        std::lock_guard<std::mutex> guard(m_lock);
        m_result = result;
        m_error = error;
        m_returned = true;
        m_changed.notify_all();
    }

    // The ending call returned (within the guard).
    bool WaitReturned() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_until(lock, WaitDeadline(kGuardMs), [&] { return m_returned; });
    }
    BOOL Result() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_result;
    }
    SdkErrorCode Error() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_error;
    }
    // Callbacks that began after the ending call returned.
    int Late() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_late;
    }

private:
    const Ending m_ending;
    const LONG m_user;
    const std::function<BOOL(LONG)> m_ownStop;
    const Unarmed m_unarmed;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_armed = false;
    LONG m_handle = -1;
    bool m_fired = false;
    bool m_returned = false;
    BOOL m_result = FALSE;
    SdkErrorCode m_error = -1;
    int m_late = 0;
};

}  // namespace lifetimetest
