// The engine side that the device-task modules (upgrade, alarm-host upgrade,
// device-side upgrade, disk format) share: a module of 512 sessions behind
// the module's own interface, plus the steps every one of them repeats:
//   - the checks before a start (handle output, module initialised, the
//     start's own arguments);
//   - a read of a session's state into the caller's outputs;
//   - the start on a link that a push-mode device opened, which ends the
//     session when that link fails.
#ifndef TASK_ENGINE_H
#define TASK_ENGINE_H

#include <stdint.h>

#include "base/baseengine/BaseEngine.h"
#include "base/globalcontrol/GlobalCtrl.h"

template <class TInterface, class TSession, int32_t ModuleId>
class CTaskModule : public TInterface, public CBaseModule<TSession, ModuleId, TSession, 512> {
public:
    typedef CBaseModule<TSession, ModuleId, TSession, 512> Module;

    int32_t Init() override { return Module::Init(); }
    int32_t Fini() override { return Module::Fini(); }
    int32_t DestroySession(int32_t handle) override { return Module::DestroySession(handle); }
    // True when a session occupies the slot.
    bool HasSession(int32_t handle) const { return Module::GetSessionUnchecked(handle) != nullptr; }

protected:
    // A null handle output: 17. Otherwise the output becomes -1 first.
    static bool TakeHandleOutput(int32_t *handle) {
        if (!handle) {
            SetSdkLastError(NET_VIG_PARAMETER_ERROR);
            return false;
        }
        *handle = -1;
        return true;
    }

    // The handle output (17), the module's Init (12), then the start's own
    // arguments (17), in this order.
    static bool StartAllowed(int32_t *handle, bool argumentsOk) {
        if (!TakeHandleOutput(handle)) return false;
        if (Module::GetUseCount() == 0) {
            SetSdkLastError(NET_VIG_ORDER_ERROR);
            return false;
        }
        if (!argumentsOk) {
            SetSdkLastError(NET_VIG_PARAMETER_ERROR);
            return false;
        }
        return true;
    }

    // The handle's session (its own error when there is none), then the
    // caller's outputs (17 when one is null); read(session) fills them.
    template <class TRead>
    int32_t ReadSession(int32_t handle, bool outputsOk, TRead &&read) const {
        TSession *session = nullptr;
        if (Module::CheckHandle(handle, &session) != 0) return -1;
        if (!outputsOk) {
            SetSdkLastError(NET_VIG_PARAMETER_ERROR);
            return -1;
        }
        read(*session);
        return 0;
    }

    // Runs start(session) (0 or -1) under the slot's lock, when the handle's
    // session still holds its slot (12 otherwise). A failed start ends the
    // session: its handle reads error 12 from then on.
    template <class TStart>
    int32_t StartOnDeviceLink(int32_t handle, TStart &&start) {
        TSession *session = nullptr;
        if (Module::CheckHandle(handle, &session) != 0) return -1;
        QPR_MUTEX_T *mutex = Module::GetSlotMutex(handle);
        QPR_MutexLock(mutex);
        // The slot may have been emptied (or refilled) while the lock was taken.
        int32_t result = -1;
        if (Module::GetSessionUnchecked(handle) == session && Module::GetSlotUser(handle) != -1) {
            result = start(*session);
            if (result != 0) {
                Module::SetSlotUser(handle, -1);
                session->Stop();
                session->Fini();
                Module::DestroySessionByIndex(handle);
            }
        } else {
            SetSdkLastError(NET_VIG_ORDER_ERROR);
        }
        QPR_MutexUnlock(mutex);
        return result;
    }
};

#endif  // TASK_ENGINE_H
