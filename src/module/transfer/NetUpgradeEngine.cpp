/*
 * Checks the arguments of the upgrade calls and hands each one to the session behind its handle. A
 * start creates the session and runs Init before Start; for a push-mode device that only asks for
 * the link, and Upgrade3GStart later brings the socket the upload runs over. The getters copy
 * values the session keeps in atomics, so polling sends nothing to the device.
 */
#include "module/transfer/NetUpgradeEngine.h"

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

int32_t CNetUpgradeEngine::StartUpgrade(int32_t userId, int32_t kind, const char *fileName, int32_t *handle,
                                        const void *extra, uint32_t extraLength) {
    // Kinds 0 to 3 pass; -1 or 4 fails before a session exists. Whether extra fits the kind is
    // checked later, in the session's Start.
    if (!StartAllowed(handle, fileName && kind >= NET_UPGRADE_FIRMWARE && kind <= NET_UPGRADE_OPTICAL)) return -1;
    return CreateSession(handle, [&](CNetUpgradeSession *session, int32_t slot) {
        if (session->Init(slot) != 0) return -1;
        return session->Start(userId, kind, fileName, extra, extraLength);
    });
}

int32_t CNetUpgradeEngine::Upgrade3GStart(int32_t userId, int32_t handle, int32_t socket, uint32_t *continueOffset) {
    return StartOnDeviceLink(handle, [&](CNetUpgradeSession &session) {
        return session.StartOnDeviceLink(userId, socket, continueOffset);
    });
}

int32_t CNetUpgradeEngine::GetState(int32_t handle, int32_t *state) {
    return ReadSession(handle, state != nullptr,
                       [&](const CNetUpgradeSession &session) { *state = session.GetState(); });
}

int32_t CNetUpgradeEngine::GetProgress(int32_t handle, int32_t *progress) {
    return ReadSession(handle, progress != nullptr,
                       [&](const CNetUpgradeSession &session) { *progress = session.GetProgress(); });
}

int32_t CNetUpgradeEngine::GetStep(int32_t handle, int32_t *step, int32_t *subStep) {
    return ReadSession(handle, step && subStep,
                       [&](const CNetUpgradeSession &session) { session.GetStep(step, subStep); });
}

CNetUpgradeEngine *GetNetUpgradeEngine() {
    static CNetUpgradeEngine engine;
    return &engine;
}
