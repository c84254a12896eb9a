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

// A start on an engine whose sessions are not available: the handle is -1,
// 17 without a handle output, 12 while idle, else 41.
int32_t RefuseStart(volatile int32_t *useCount, int32_t *handle, const char *engine) {
    if (!handle) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    *handle = -1;
    if (__atomic_load_n(useCount, __ATOMIC_SEQ_CST) == 0) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    SDK_ERROR("%s: no session can be made", engine);
    SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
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

// ---- listen servers --------------------------------------------------------------
int32_t CListenEngine::Init() {
    QPR_AtomicInc(&m_useCount);
    return 0;
}

int32_t CListenEngine::Fini() {
    int32_t count = __atomic_load_n(&m_useCount, __ATOMIC_SEQ_CST);
    while (count > 0 && QPR_AtomicCas(&m_useCount, count - 1, count) != count) {
        count = __atomic_load_n(&m_useCount, __ATOMIC_SEQ_CST);
    }
    return 0;
}

int32_t CListenEngine::StartListen(const char *address, uint16_t, void *, void *, int32_t *handle, int32_t) {
    if (!address) {
        if (handle) *handle = -1;
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    return RefuseStart(&m_useCount, handle, "CListenEngine");
}

int32_t CListenEngine::StartServer(const char *address, uint16_t port, uint8_t, int32_t *handle, int32_t flag) {
    return StartListen(address, port, nullptr, nullptr, handle, flag);
}

int32_t CListenEngine::StopListen(int32_t handle) { return RefuseHandle(&m_useCount, handle, kMaxServers); }

int32_t CListenEngine::StartListenLegacy(const char *address, uint16_t, int32_t, int32_t) {
    if (!address) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    SDK_ERROR("CListenEngine: no session can be made for the older server");
    SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
    return -1;
}

int32_t CListenEngine::StopListenLegacy() {
    SetSdkLastError(NET_VIG_ORDER_ERROR);  // the older server does not run
    return -1;
}

CListenEngine *GetListenEngine() {
    static CListenEngine engine;
    return &engine;
}
