// Stops that arrive while a session's start still runs.
//
// A task session delivers from the moment its start resumed the link, before
// the start has returned the handle and before the slot is the user's: a
// callback may stop the session it is told about, and so may a thread it
// handed the handle to. Such a stop cannot end the session there and then
// (the start still works on it). The gate records it instead: the session
// ends its deliveries at once, the stop succeeds, and the start, once
// complete, stops the session itself. The start still returns its handle,
// which names no session from then on (a later stop fails with error 12).
// A logout of the session's user during the start (its close of the user's
// sessions cannot see a session whose start has not returned) is caught the
// same way: the start stops the session and fails with error 47.
//
// The gate keeps its phases per slot, outside the sessions, so that a stop
// never reads a session that another thread may be freeing. Lock order: the
// gate's lock comes after the slot mutex and before the session's own locks.
#ifndef TASK_START_GATE_H
#define TASK_START_GATE_H

#include <stdint.h>

#include <condition_variable>
#include <mutex>

#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/UserCtrl.h"

// Test hook: runs on the starting thread once a session's start succeeded,
// before the start returns its handle (moduleId, handle). Null: none.
typedef void (*TaskStartedHook)(int32_t moduleId, int32_t handle);
void SetTaskStartedHookForTest(TaskStartedHook hook);
void RunTaskStartedHook(int32_t moduleId, int32_t handle);

// True when `userId` is no longer logged in. A session checks it before it
// delivers: a logout during its start cannot reach it to end its deliveries.
inline bool TaskUserGone(int32_t userId) {
    SdkErrorCode kept = 0;
    GetGlobalCtrl()->GetLastError(&kept);
    const bool gone = GetUserCtrl()->CheckUserIndex(userId) != 0;
    if (gone) SetSdkLastError(kept);
    return gone;
}

// TModule: the CBaseModule of the sessions; TSession has EndDeliveries(),
// which stops the session's deliveries without blocking and without a lock
// that a stop may hold while it waits for the receive thread.
template <class TModule, class TSession>
class CTaskStartGate {
public:
    // The module's create with `start` (session, slot) -> 0 / -1; a stop that
    // came during the start ends the session before this returns, and so
    // does a logout of its user (then -1 with error 47).
    template <class TModule2, class TStart>
    int32_t Create(TModule2 &module, int32_t *handle, TStart &&start) {
        const int32_t result = module.CreateSession(handle, [&](TSession *session, int32_t slot) {
            SetPhase(slot, kStarting);
            const int32_t started = start(session, slot);
            if (started == 0) RunTaskStartedHook(TModule::kModuleId, slot);
            // A failed start frees the session: from here no stop reaches it.
            if (started != 0) SetPhase(slot, kIdle);
            return started;
        });
        if (result != 0) return result;
        // The user's logout closes the sessions it finds from here on.
        const bool userGone = GetUserCtrl()->CheckUserIndex(TModule::GetSlotUser(*handle)) != 0;
        bool stopAsked;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            stopAsked = m_phase[*handle] == kStopAsked;
            m_phase[*handle] = stopAsked || userGone ? kEnding : kIdle;
        }
        if (!stopAsked && !userGone) return 0;
        module.StopSlot(*handle);
        SetPhase(*handle, kIdle);
        if (stopAsked) return 0;
        *handle = -1;
        SetSdkLastError(NET_VIG_USERNOTEXIST);
        return -1;
    }

    // The engine's DestroySession: 0, or -1 always with an error (12 for a
    // session that is already stopping).
    template <class TModule2>
    int32_t Destroy(TModule2 &module, int32_t handle) {
        if (module.CheckHandle(handle, nullptr) != 0) return -1;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            if (m_phase[handle] == kStopAsked || m_phase[handle] == kEnding) {
                SetSdkLastError(NET_VIG_ORDER_ERROR);
                return -1;
            }
            if (m_phase[handle] == kStarting) {
                // The session lives until its start has seen this phase.
                TSession *session = TModule::GetSessionUnchecked(handle);
                m_phase[handle] = kStopAsked;
                if (session) session->EndDeliveries();
                if (CCallbackScope::StopInside(session)) return 0;
                // From another thread: back once the start has ended the
                // session, so that no callback comes after this returns.
                m_ended.wait(guard, [&] { return m_phase[handle] == kIdle || m_phase[handle] == kStarting; });
                return 0;
            }
        }
        if (module.StopSlot(handle) != 0) {
            SetSdkLastError(NET_VIG_ORDER_ERROR);
            return -1;
        }
        return 0;
    }

private:
    // kEnding: the start stops the session after a stop that came meanwhile.
    enum : uint8_t { kIdle, kStarting, kStopAsked, kEnding };

    void SetPhase(int32_t slot, uint8_t phase) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_phase[slot] = phase;
        m_ended.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_ended;
    uint8_t m_phase[TModule::kMaxSessions] = {};
};

#endif  // TASK_START_GATE_H
