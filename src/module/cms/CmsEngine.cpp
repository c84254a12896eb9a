#include "module/cms/CmsEngine.h"

#include "Brevant.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

int32_t CCmsEngine::CheckIndex(int32_t handle, CCmsSession **session) const {
    if (handle < 0 || handle >= kMaxSessions) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    return CheckHandle(handle, session);
}

int32_t CCmsEngine::CreateSession(int32_t userId, int32_t *handle, int32_t socket, uint16_t heartbeatPeriod,
                                  uint8_t timeOutLimit) {
    (void)userId;
    (void)socket;
    (void)heartbeatPeriod;
    (void)timeOutLimit;
    if (handle) *handle = -1;
    SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
    return -1;
}

int32_t CCmsEngine::DestroySession(int32_t handle) {
    if (CheckIndex(handle, nullptr) != 0) return -1;
    return StopSlot(handle);
}

int32_t CCmsEngine::SendCommandUseHeartLink(int32_t handle, SHORT_COMMAND_PARAM *param) {
    CCmsSession *session = nullptr;
    if (CheckIndex(handle, &session) != 0) return -1;
    (void)param;
    SetSdkLastError(NET_VIG_ORDER_ERROR);
    return -1;
}

int32_t CCmsEngine::GetHeartbeatParam(int32_t handle, uint16_t *heartbeatPeriod, uint8_t *timeOutLimit) {
    CCmsSession *session = nullptr;
    if (CheckIndex(handle, &session) != 0) return -1;
    if (!heartbeatPeriod || !timeOutLimit) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    *heartbeatPeriod = session->HeartbeatPeriod();
    *timeOutLimit = session->TimeOutLimit();
    return 0;
}

CCmsEngine *GetCmsEngine() {
    static CCmsEngine engine;
    return &engine;
}

namespace {
// The engine registers its per-user close (module 18) when the library loads.
CCmsEngine *const g_cmsEngineAtLoad = GetCmsEngine();
}  // namespace
