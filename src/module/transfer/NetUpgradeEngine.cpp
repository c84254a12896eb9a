#include "module/transfer/NetUpgradeEngine.h"

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

int32_t CNetUpgradeEngine::StartUpgrade(int32_t userId, int32_t kind, const char *fileName, int32_t *handle,
                                        const void *extra, uint32_t extraLength) {
    if (!handle) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    *handle = -1;
    if (GetUseCount() == 0) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    if (!fileName || kind < NET_UPGRADE_FIRMWARE || kind > NET_UPGRADE_OPTICAL) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    return CreateSession(handle, [&](CNetUpgradeSession *session, int32_t slot) {
        if (session->Init(slot) != 0) return -1;
        return session->Start(userId, kind, fileName, extra, extraLength);
    });
}

int32_t CNetUpgradeEngine::Upgrade3GStart(int32_t userId, int32_t handle, int32_t socket, uint32_t *continueOffset) {
    CNetUpgradeSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    QPR_MUTEX_T *mutex = GetSlotMutex(handle);
    QPR_MutexLock(mutex);
    // The slot may have been emptied (or refilled) while the lock was taken.
    int32_t result = -1;
    if (GetSessionUnchecked(handle) == session && GetSlotUser(handle) != -1) {
        result = session->StartOnDeviceLink(userId, socket, continueOffset);
        if (result != 0) {
            // The device's link failed: the session goes, its handle reads error 12 from now on.
            SetSlotUser(handle, -1);
            session->Stop();
            session->Fini();
            DestroySessionByIndex(handle);
        }
    } else {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
    }
    QPR_MutexUnlock(mutex);
    return result;
}

int32_t CNetUpgradeEngine::GetState(int32_t handle, int32_t *state) {
    CNetUpgradeSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    if (!state) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    *state = session->GetState();
    return 0;
}

int32_t CNetUpgradeEngine::GetProgress(int32_t handle, int32_t *progress) {
    CNetUpgradeSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    if (!progress) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    *progress = session->GetProgress();
    return 0;
}

int32_t CNetUpgradeEngine::GetStep(int32_t handle, int32_t *step, int32_t *subStep) {
    CNetUpgradeSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    if (!step || !subStep) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    session->GetStep(step, subStep);
    return 0;
}

CNetUpgradeEngine *GetNetUpgradeEngine() {
    static CNetUpgradeEngine engine;
    return &engine;
}
