// Exported long-configuration state requests: pulling a disk out of a storage
// array, scanning the arrays and setting access-camera information, each a
// session of the long-configuration engine that reports its states through
// the caller's callback; the state query and the stop.
#include <string.h>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/longcfg/LongCfgEngine.h"
#include "module/transfer/TaskLink.h"

static_assert(sizeof(LONG) == sizeof(int32_t), "callback types match");

namespace {

constexpr uint32_t kAccessCameraRecordLen = 68;

LONG StartStateRequest(LONG lUserID, uint32_t command, const void *request, uint32_t requestSize,
                       NET_VIG_LongCfgStateCallBackProc callback, void *user, const char *what) {
    CLongCfgEngine *engine = GetLongCfgEngine();
    if (engine->Init() != 0) return -1;
    int32_t handle = -1;
    if (engine->StartWithCallback(lUserID, command, request, requestSize,
                                  reinterpret_cast<LongCfgStateCallBack>(callback), user, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    SDK_INFO("%s %d succ!", what, handle);
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

BOOL StopLongCfg(LONG lHandle) {
    if (!ExportInitialised()) return FALSE;
    CLongCfgEngine *engine = GetLongCfgEngine();
    if (engine->Stop(lHandle) != 0) return FALSE;
    engine->Fini();
    SDK_INFO("Close long config handle %d succ!", lHandle);
    return ExportSuccess();
}

}  // namespace

LONG NET_VIG_RaidPullDiskStart(LONG lUserID, LONG lArrayID, NET_VIG_LongCfgStateCallBackProc fnStateCallBack,
                               void *pUser) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    uint8_t request[4];
    TaskStoreBE32(request, (uint32_t)lArrayID);
    return StartStateRequest(lUserID, LONGCFG_CMD_RAID_PULL_DISK, request, sizeof(request), fnStateCallBack, pUser,
                             "Start pull disk");
}

LONG NET_VIG_ScanRaidStart(LONG lUserID, NET_VIG_LongCfgStateCallBackProc fnStateCallBack, void *pUser) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    return StartStateRequest(lUserID, LONGCFG_CMD_RAID_SCAN, nullptr, 0, fnStateCallBack, pUser, "Start scan raid");
}

LONG NET_VIG_SetAccessCameraInfo(LONG lUserID, LONG lChannel, const void *lpAccessCameraInfo,
                                 NET_VIG_LongCfgStateCallBackProc fnStateCallBack, void *pUser) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    if (!lpAccessCameraInfo) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // The channel, then the record with its first word in network order.
    uint8_t request[4 + kAccessCameraRecordLen];
    TaskStoreBE32(request, (uint32_t)lChannel);
    memcpy(request + 4, lpAccessCameraInfo, kAccessCameraRecordLen);
    uint32_t first;
    memcpy(&first, lpAccessCameraInfo, sizeof(first));
    TaskStoreBE32(request + 4, first);
    return StartStateRequest(lUserID, LONGCFG_CMD_ACCESS_CAMERA, request, sizeof(request), fnStateCallBack, pUser,
                             "set access camera");
}

BOOL NET_VIG_RemoteConfigGetState(LONG lHandle, LONG *pState) {
    if (!ExportInitialised()) return FALSE;
    if (lHandle < 0 || !pState) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    int32_t state = 0;
    if (GetLongCfgEngine()->GetState(lHandle, &state) != 0) return FALSE;
    *pState = state;
    return ExportSuccess();
}

BOOL NET_VIG_StopRemoteConfig(LONG lHandle) { return StopLongCfg(lHandle); }

BOOL NET_VIG_CloseLongCfgHandle(LONG lHandle) { return StopLongCfg(lHandle); }
