/*
 * Opens alarm channels by giving the module framework a callback that prepares and starts the
 * session, and holds the one engine instance that callers share.
 */
#include "module/alarm/AlarmEngine.h"

#include "Brevant.h"
#include "QprBase.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

// ---- alarm channels --------------------------------------------------------------
int32_t CAlarmEngine::CreateSession(int32_t userId, uint32_t command, int32_t *handle, int32_t pushSocket,
                                    const void *setup) {
    return Module::CreateSession(handle, [&](CAlarmSession *session, int32_t slot) {
        SDK_LOG(SDK_LOG_DEBUG, "[%d] SetupAlarmChan in user[%d]", slot, userId);
        // StartAlarm runs only after InitSession has returned 0.
        if (session->InitSession(slot, userId, command, pushSocket) != 0) return -1;
        return session->StartAlarm(setup);
    });
}

CAlarmEngine *GetAlarmEngine() {
    // Built on the first call, so static initialisers elsewhere may call this in any order.
    static CAlarmEngine engine;
    return &engine;
}

namespace {
// The engine registers its per-user close (module 7) when the library loads.
CAlarmEngine *const g_alarmEngineAtLoad = GetAlarmEngine();
}  // namespace
