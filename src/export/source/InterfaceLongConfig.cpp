// Exported long configurations: the start by command (stream-information
// list, access camera, RAID pull disk and scan, vehicle GPS records), the
// state requests of their own (pull disk, scan, access camera), the vehicle
// GPS query, each a session of the long-configuration engine that reports
// through the caller's callback; the next queued record, the state query and
// the stop.
#include <string.h>

#include <memory>
#include <new>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/config/ConvertExportRecords.h"
#include "module/longcfg/LongCfgCommands.h"
#include "module/longcfg/LongCfgEngine.h"
#include "module/transfer/TaskLink.h"

// The exported callbacks are cast to the engine's own callback types. Calling through such a cast
// only works while the parameters have the same width on both sides.
static_assert(sizeof(LONG) == sizeof(int32_t), "callback types match");

namespace {

// The function gets no size from the caller, so the record it is given must hold at least these 68
// bytes.
constexpr uint32_t kAccessCameraRecordLen = 68;
constexpr uint32_t kGpsConditionLen = 132;

// Starts one of the state sessions. Init takes a use of the engine, which a failed start gives
// back at once; after success it stays taken until StopLongCfg. Returns the session handle or -1.
LONG StartStateRequest(LONG lUserID, uint32_t command, const void *request, uint32_t requestSize,
                       NET_VIG_LongCfgStateCallBackProc callback, void *user, const char *what) {
    CLongCfgEngine *engine = GetLongCfgEngine();
    if (engine->Init() != 0) return -1;
    int32_t handle = -1;
    if (engine->CreateStateSession(lUserID, command, request, requestSize,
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
    // Fini follows only a stop that worked. A wrong handle, or one stopped before, must not give
    // back the use of a session that still runs.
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
    // The array number goes out in network order: 5 becomes 00 00 00 05.
    TaskStoreBE32(request, (uint32_t)lArrayID);
    return StartStateRequest(lUserID, LONGCFG_CMD_RAID_PULL_DISK, request, sizeof(request), fnStateCallBack, pUser,
                             "Start pull disk");
}

LONG NET_VIG_ScanRaidStart(LONG lUserID, NET_VIG_LongCfgStateCallBackProc fnStateCallBack, void *pUser) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    // The scan has no parameters, so the request is empty.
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
    // The first word was just copied in host order and is now overwritten at offset 4: on a
    // little-endian host 44 00 00 00 becomes 00 00 00 44. It is read by memcpy because the
    // caller's pointer is untyped and need not be aligned. The other 64 bytes go out as given.
    uint32_t first;
    memcpy(&first, lpAccessCameraInfo, sizeof(first));
    TaskStoreBE32(request + 4, first);
    return StartStateRequest(lUserID, LONGCFG_CMD_ACCESS_CAMERA, request, sizeof(request), fnStateCallBack, pUser,
                             "set access camera");
}

BOOL NET_VIG_RemoteConfigGetState(LONG lHandle, LONG *pState) {
    if (!ExportInitialised()) return FALSE;
    if (lHandle < 0 || !pState) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // The state goes through a local, so the caller's value is unchanged when the query fails.
    int32_t state = 0;
    if (GetLongCfgEngine()->GetState(lHandle, &state) != 0) return FALSE;
    *pState = state;
    return ExportSuccess();
}

// Both exported stops do the same, so either one closes a handle from any of the starts here. A
// handle needs just one of them.
BOOL NET_VIG_StopRemoteConfig(LONG lHandle) { return StopLongCfg(lHandle); }

BOOL NET_VIG_CloseLongCfgHandle(LONG lHandle) { return StopLongCfg(lHandle); }

LONG NET_VIG_StartRemoteConfig(LONG lUserID, DWORD dwCommand, void *lpInBuffer, DWORD dwInBufferSize,
                               NET_VIG_RemoteConfigCallBackProc cbStateCallBack, void *pUserData) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    // The row gives the exact input size, the size of the converted request and the device's own
    // command code, which is what the engine is started with instead of dwCommand.
    const LongCfgCommand *row = LookupLongCfgCmd(dwCommand);
    // Commands without input ignore what the caller gives; the others need
    // exactly their record.
    if (!row || (row->inputSize != 0 && (dwInBufferSize != row->inputSize || !lpInBuffer))) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // Owns the converted request and frees it on each return. For a command without input it stays
    // null with size 0, and that is what the engine is given.
    std::unique_ptr<uint8_t[]> request;
    uint32_t requestSize = 0;
    if (row->inputSize != 0) {
        request.reset(new (std::nothrow) uint8_t[row->requestSize]);
        if (!request) {
            SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
            return -1;
        }
        // Bytes that the converter does not write go to the device as zero instead of old heap
        // content.
        memset(request.get(), 0, row->requestSize);
        // A converter that refuses without naming an error refuses the input.
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        // The conversion comes before Init, so a refused input has no engine use to give back.
        if (ConvertLongCfgInput(dwCommand, request.get(), lpInBuffer, 0) != 0) return -1;
        requestSize = row->requestSize;
    }
    CLongCfgEngine *engine = GetLongCfgEngine();
    if (engine->Init() != 0) return -1;
    int32_t handle = -1;
    if (engine->Start(lUserID, row->deviceCommand, request.get(), requestSize,
                      reinterpret_cast<LongCfgRemoteCallBack>(cbStateCallBack), pUserData, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

// Fetches the next queued record of a session into the caller's buffer. The result is the engine's
// status, or -1 when the call itself failed, so the caller has to tell the statuses apart before
// using the buffer.
LONG NET_VIG_RemoteConfigGetNext(LONG lHandle, void *lpOutBuff, DWORD dwOutBuffSize) {
    if (!ExportInitialised()) return -1;
    if (!lpOutBuff) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    int32_t status = 0;
    if (GetLongCfgEngine()->GetNext(lHandle, lpOutBuff, dwOutBuffSize, &status) != 0) {
        SDK_ERROR("[NET_VIG_GetNext] GetNext FAILED, handle=%d", lHandle);
        return -1;
    }
    SetSdkLastError(NET_VIG_NOERROR);
    return status;
}

LONG NET_VIG_GetVehicleGpsInfo(LONG lUserID, const void *lpGpsCond, NET_VIG_VehicleGpsCallBackProc fnGpsCallBack,
                               void *pUser) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    // The callback is required here, while the other starts pass theirs on unchecked.
    if (!lpGpsCond || !fnGpsCallBack) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // The mode and its times are checked by the conversion; the caller's record stays as it is.
    uint8_t condition[kGpsConditionLen];
    // Exactly 132 bytes are read, so the caller's condition must be at least that long. The
    // converter works on this copy.
    memcpy(condition, lpGpsCond, sizeof(condition));
    uint8_t request[kGpsConditionLen] = {};
    // Whatever the converter objects to is reported as a parameter error, before the engine is
    // touched.
    if (cfg::ConvertVehicleGpsInfoCond(request, condition, 0) != 0) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    CLongCfgEngine *engine = GetLongCfgEngine();
    if (engine->Init() != 0) return -1;
    int32_t handle = -1;
    // The same pairing as in StartStateRequest: a failed start gives the use back, a running
    // session keeps it until it is stopped.
    if (engine->CreateGpsSession(lUserID, LONGCFG_CMD_VEHICLE_GPS, request, sizeof(request),
                                 reinterpret_cast<LongCfgGpsCallBack>(fnGpsCallBack), pUser, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}
