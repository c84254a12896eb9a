#include "module/alarm/AlarmEngine.h"

#include "Brevant.h"
#include "QprBase.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {

// Checks of an operation on a handle of an engine that holds no session:
// idle engine 12, handle out of range 17, empty slot 12. Always -1.
int32_t RefuseHandle(volatile int32_t *useCount, int32_t handle, int32_t count) {
    if (useCount && __atomic_load_n(useCount, __ATOMIC_SEQ_CST) == 0) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
    } else if (handle < 0 || handle >= count) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
    } else {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
    }
    return -1;
}

}  // namespace

// ---- alarm channels --------------------------------------------------------------
int32_t CAlarmEngine::CreateSession(int32_t userId, uint32_t command, int32_t *handle, int32_t pushSocket,
                                    const void *setup) {
    return Module::CreateSession(handle, [&](CAlarmSession *session, int32_t slot) {
        SDK_LOG(SDK_LOG_DEBUG, "[%d] SetupAlarmChan in user[%d]", slot, userId);
        if (session->InitSession(slot, userId, command, pushSocket) != 0) return -1;
        return session->StartAlarm(setup);
    });
}

CAlarmEngine *GetAlarmEngine() {
    static CAlarmEngine engine;
    return &engine;
}

namespace {
// The engine registers its per-user close (module 7) when the library loads.
CAlarmEngine *const g_alarmEngineAtLoad = GetAlarmEngine();
}  // namespace
