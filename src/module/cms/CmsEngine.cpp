/*
 * Runs heart links in the slots of a session table. A start takes a slot, initialises the session,
 * starts it and only then records the user; when either session step fails, the slot is given
 * back. Later calls come in by handle and pass one shared check first. A send enters the session
 * under the slot mutex but does its waiting outside it.
 */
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
    if (!handle) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    *handle = -1;
    if (GetUseCount() == 0) {
        SDK_ERROR("userid[%d] StartCmsWork CheckEngineInitState failed", userId);
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    int32_t slot = -1;
    if (AllocSession(&slot) != 0) {
        SdkErrorCode error = 0;
        GetGlobalCtrl()->GetLastError(&error);
        SDK_ERROR("userid[%d] StartCmsWork in AllocSession failed[%d]", userId, (int32_t)error);
        return -1;
    }
    SDK_LOG(SDK_LOG_DEBUG, "[%d] StartCmsWork in user[%d]", slot, userId);
    CCmsSession *session = GetSessionUnchecked(slot);
    if (session->InitSession(slot, userId, socket, heartbeatPeriod, timeOutLimit) != 0) {
        SDK_ERROR("[%d] InitSession fail in FiniSession", slot);
        // Read before the clean-up, because Fini and FreeSession could set an error of their own;
        // putting it back last shows the caller why the start failed.
        SdkErrorCode error = 0;
        GetGlobalCtrl()->GetLastError(&error);
        session->Fini();
        FreeSession(slot);
        SetSdkLastError(error);
        return -1;
    }
    if (session->StartCms() != 0) {
        SdkErrorCode error = 0;
        GetGlobalCtrl()->GetLastError(&error);
        session->Fini();
        FreeSession(slot);
        SetSdkLastError(error);
        return -1;
    }
    // SendCommandUseHeartLink refuses a slot whose user is -1, so the user is entered only once
    // the link has started.
    SetSlotUser(slot, userId);
    *handle = slot;
    return 0;
}

int32_t CCmsEngine::DestroySession(int32_t handle) {
    SDK_LOG(SDK_LOG_DEBUG, "push--StopCmsWork[%d]", handle);
    if (CheckIndex(handle, nullptr) != 0) return -1;
    return StopSlot(handle);
}

int32_t CCmsEngine::SendCommandUseHeartLink(int32_t handle, SHORT_COMMAND_PARAM *param) {
    if (CheckIndex(handle, nullptr) != 0) return -1;
    // The slot mutex guards the look-up only: the session cannot be freed
    // while a sender is entered, and a stop wakes a waiting sender at once.
    QPR_MUTEX_T *mutex = GetSlotMutex(handle);
    if (!mutex) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    QPR_MutexLock(mutex);
    CCmsSession *session = GetSessionUnchecked(handle);
    // CheckIndex ran without the mutex, so the slot may have been emptied since; this look
    // decides. EnterSender stands last in the chain, so its success alone makes `entered` true,
    // and LeaveSender below is called exactly when it succeeded.
    const bool entered = session && GetSlotUser(handle) != -1 && session->EnterSender();
    QPR_MutexUnlock(mutex);
    if (!entered) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    const int32_t result = session->SendCommandUseHeartLink(param);
    session->LeaveSender();
    return result;
}

int32_t CCmsEngine::GetHeartbeatParam(int32_t handle, uint16_t *heartbeatPeriod, uint8_t *timeOutLimit) {
    CCmsSession *session = nullptr;
    if (CheckIndex(handle, &session) != 0) return -1;
    // Tested after the handle: an idle engine with a null output gives 12, not 17.
    if (!heartbeatPeriod || !timeOutLimit) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    *heartbeatPeriod = session->HeartbeatPeriod();
    *timeOutLimit = session->TimeOutLimit();
    return 0;
}

CCmsEngine *GetCmsEngine() {
    // Built on the first call, so static initialisers elsewhere can use it whatever order the
    // files are initialised in.
    static CCmsEngine engine;
    return &engine;
}

namespace {
// The engine registers its per-user close (module 18) when the library loads.
CCmsEngine *const g_cmsEngineAtLoad = GetCmsEngine();
}  // namespace
