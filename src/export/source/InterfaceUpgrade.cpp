// Exported upgrade and disk-format functions: firmware, adapter, calibration
// and optical-module upgrades from a file, the alarm-host upload, the
// device-side upgrade, and disk formatting.
//
// An upgrade handle belongs to the firmware engine or to the alarm-host
// engine. Each handle remembers which engine gave it, so that the state,
// progress and close of one upgrade reach its own engine even while another
// upgrade of the other kind runs; the library-wide upgrade path flag is still
// kept as the last NET_VIG_Upgrade left it.
#include <string.h>

#include <atomic>

#include "Brevant.h"
#include "QprUtil.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/transfer/AlarmUpgradeEngine.h"
#include "module/transfer/DVCSUpgradeEngine.h"
#include "module/transfer/NetFormatEngine.h"
#include "module/transfer/NetUpgradeEngine.h"
#include "module/transfer/TaskLink.h"

// The engines hand out int32_t handles that leave here as LONG, and NET_VIG_StartUpgrade casts the
// caller's callback to the engine's type, so LONG and DWORD must keep these 32-bit widths.
static_assert(sizeof(LONG) == sizeof(int32_t) && sizeof(DWORD) == sizeof(uint32_t), "callback types match");

namespace {

constexpr uint32_t kCmdAlarmHostProbe = 0x11124C;
constexpr uint32_t kCmdDeviceUpgrade = 0x1119CB;
constexpr uint32_t kUpgradeRecordLen = 56;
// Pause in milliseconds between an accepted probe and the start of the alarm-host upgrade.
constexpr uint32_t kAlarmHostWaitMs = 4000;
// Size of the route table. A handle of 512 or more has no slot, and IsAlarmUpgrade falls back to
// the library-wide flag for it.
constexpr int32_t kHandles = 512;

// Per handle: true when the alarm-host engine gave it out last.
std::atomic<bool> g_alarmRoute[kHandles];

// Called after a successful start with the handle the engine gave out. A handle outside 0 to 511
// is dropped silently, since g_alarmRoute has no slot for it.
void SetRoute(int32_t handle, bool alarm) {
    if (handle >= 0 && handle < kHandles) g_alarmRoute[handle].store(alarm);
}

// The engine of an upgrade handle: the one that holds a session under it;
// when both do, the one that gave it out last.
bool IsAlarmUpgrade(LONG handle) {
    // Without a table slot, the flag left by the last NET_VIG_Upgrade or alarm-host close decides.
    if (handle < 0 || handle >= kHandles) return GetGlobalCtrl()->GetUpgradeType() == 1;
    const bool alarm = GetAlarmUpgradeEngine()->HasSession(handle);
    const bool firmware = GetNetUpgradeEngine()->HasSession(handle);
    // When just one engine holds the handle, alarm is already the answer: true with firmware false
    // means the alarm-host engine, false with firmware true means the firmware engine.
    if (alarm != firmware) return alarm;
    // Reached when both engines hold this number or neither does. A slot that was never set reads
    // false, so an unknown handle goes to the firmware engine.
    return g_alarmRoute[handle].load();
}

// Shared start of the upgrades that the firmware engine runs. A successful start leaves the
// engine's Init open until NET_VIG_CloseUpgradeHandle calls the matching Fini; a failed one undoes
// it here, so the two calls stay paired. The extra bytes are optional: firmware and adapter
// upgrades pass null and 0.
LONG StartFirmware(LONG lUserID, int32_t kind, const char *fileName, const void *extra, uint32_t extraLength) {
    CNetUpgradeEngine *engine = GetNetUpgradeEngine();
    engine->Init();
    int32_t handle = -1;
    if (engine->StartUpgrade(lUserID, kind, fileName, &handle, extra, extraLength) != 0) {
        engine->Fini();
        return -1;
    }
    // Clears what an alarm-host upgrade with the same number may have left in this slot.
    SetRoute(handle, false);
    SDK_INFO("Start upgrade %d succ!", handle);
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

// Checks shared by the file upgrades: initialised, a logged-in user, a file name.
bool FileUpgradeChecks(LONG lUserID, const char *fileName) {
    // The order decides which error the caller sees first: library state, then login, then file
    // name.
    if (!ExportInitialised()) return false;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return false;
    if (!fileName) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return false;
    }
    return true;
}

uint32_t LoadHost32(const void *record, uint32_t offset) {
    uint32_t value = 0;
    // Copied with memcpy because the record comes in as an untyped pointer that need not be
    // aligned for a 32-bit read.
    memcpy(&value, static_cast<const uint8_t *>(record) + offset, 4);
    return value;
}

// The device's form of a 56-byte upgrade record: size and second field
// big-endian; `keepTail` keeps the record's bytes from 24 on, else they are 0.
void UpgradeOrder(const void *record, bool keepTail, uint8_t order[kUpgradeRecordLen]) {
    // The zero fill has to come before the copy: with keepTail false, 24 bytes are copied and
    // bytes 24 to 55 keep these zeros.
    memset(order, 0, kUpgradeRecordLen);
    memcpy(order, record, keepTail ? kUpgradeRecordLen : 24);
    // Replaces the host-order size word just copied: 56 goes out as the hex bytes 00 00 00 38.
    // Bytes 8 to 23 are passed on as the caller wrote them.
    TaskStoreBE32(order, kUpgradeRecordLen);
    TaskStoreBE32(order + 4, LoadHost32(record, 4));
}

}  // namespace

// ---- firmware and module upgrades -------------------------------------------------------

LONG NET_VIG_Upgrade(LONG lUserID, char *sFileName) {
    if (!FileUpgradeChecks(lUserID, sFileName)) return -1;
    // An alarm host takes this probe; any other device refuses it.
    const bool alarmHost = SimpleCommandToDvr(lUserID, kCmdAlarmHostProbe, nullptr, 0, 0) == 0;
    // Set before either engine starts, and left in place when the start fails.
    GetGlobalCtrl()->SetUpgradeType(alarmHost ? 1 : 0);
    if (!alarmHost) return StartFirmware(lUserID, NET_UPGRADE_FIRMWARE, sFileName, nullptr, 0);
    // Blocks the calling thread for four seconds before the alarm-host upgrade starts.
    QPR_Sleep(kAlarmHostWaitMs);
    CAlarmUpgradeEngine *engine = GetAlarmUpgradeEngine();
    engine->Init();
    int32_t handle = -1;
    // Init and Fini are paired as in StartFirmware: a failed start gives its Init back, a
    // successful one leaves that to NET_VIG_CloseUpgradeHandle.
    if (engine->StartUpgrade(lUserID, sFileName, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    SetRoute(handle, true);
    SDK_INFO("Start upgrade %d succ!", handle);
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

LONG NET_VIG_AdapterUpgrade(LONG lUserID, char *sFileName) {
    if (!FileUpgradeChecks(lUserID, sFileName)) return -1;
    return StartFirmware(lUserID, NET_UPGRADE_ADAPTER, sFileName, nullptr, 0);
}

LONG NET_VIG_VcalibUpgrade(LONG lUserID, LONG lChannel, char *sFileName) {
    if (!FileUpgradeChecks(lUserID, sFileName)) return -1;
    // The engine takes extra data as an address and a length, so the channel is put in a variable
    // of fixed four-byte width.
    const int32_t channel = lChannel;
    return StartFirmware(lUserID, NET_UPGRADE_CALIBRATION, sFileName, &channel, sizeof(channel));
}

LONG NET_VIG_OpticalUpgrade(LONG lUserID, char *sFileName, LPVOID lpOpticalParam) {
    if (!FileUpgradeChecks(lUserID, sFileName)) return -1;
    if (!lpOpticalParam) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // The caller's block must supply kOpticalUpgradeParamLen bytes, since an LPVOID carries no
    // length of its own.
    return StartFirmware(lUserID, NET_UPGRADE_OPTICAL, sFileName, lpOpticalParam, kOpticalUpgradeParamLen);
}

LONG NET_VIG_GetUpgradeState(LONG lUpgradeHandle) {
    if (!ExportInitialised()) return -1;
    int32_t state = -1;
    const int32_t r = IsAlarmUpgrade(lUpgradeHandle) ? GetAlarmUpgradeEngine()->GetState(lUpgradeHandle, &state)
                                                     : GetNetUpgradeEngine()->GetState(lUpgradeHandle, &state);
    // A failed query returns -1 and does not reset the last error; success sets it to
    // NET_VIG_NOERROR before the state is returned.
    if (r != 0) return -1;
    SetSdkLastError(NET_VIG_NOERROR);
    return state;
}

LONG NET_VIG_GetUpgradeProgress(LONG lUpgradeHandle) {
    if (!ExportInitialised()) return -1;
    int32_t progress = -1;
    const int32_t r = IsAlarmUpgrade(lUpgradeHandle)
                          ? GetAlarmUpgradeEngine()->GetProgress(lUpgradeHandle, &progress)
                          : GetNetUpgradeEngine()->GetProgress(lUpgradeHandle, &progress);
    if (r != 0) return -1;
    SetSdkLastError(NET_VIG_NOERROR);
    return progress;
}

LONG NET_VIG_GetUpgradeStep(LONG lUpgradeHandle, LONG *pSubProgress) {
    if (!ExportInitialised()) return -1;
    int32_t step = 0;
    int32_t subStep = 0;
    // Steps are asked of the firmware engine whatever the handle, without going through
    // IsAlarmUpgrade.
    if (GetNetUpgradeEngine()->GetStep(lUpgradeHandle, &step, &subStep) != 0) return -1;
    if (pSubProgress) *pSubProgress = subStep;
    SetSdkLastError(NET_VIG_NOERROR);
    // Step 0 is reported as -1 although the last error is already NET_VIG_NOERROR, so the error
    // code tells this case from a failed call.
    return step == 0 ? -1 : step;
}

BOOL NET_VIG_CloseUpgradeHandle(LONG lUpgradeHandle) {
    if (!ExportInitialised()) return FALSE;
    // The route has to be settled before the session is destroyed, because IsAlarmUpgrade asks the
    // engines which of them holds the handle.
    if (IsAlarmUpgrade(lUpgradeHandle)) {
        CAlarmUpgradeEngine *engine = GetAlarmUpgradeEngine();
        // If the session cannot be destroyed, Fini is skipped, so that it does not outnumber the
        // successful starts.
        if (engine->DestroySession(lUpgradeHandle) != 0) return FALSE;
        engine->Fini();
        // Puts the fallback for handles without a table slot back to the firmware engine.
        GetGlobalCtrl()->SetUpgradeType(0);
    } else {
        CNetUpgradeEngine *engine = GetNetUpgradeEngine();
        if (engine->DestroySession(lUpgradeHandle) != 0) return FALSE;
        engine->Fini();
    }
    SDK_INFO("Close upgrade handle %d succ!", lUpgradeHandle);
    return ExportSuccess();
}

// ---- device-side upgrade ----------------------------------------------------------------

LONG NET_VIG_StartUpgrade(LONG lUserID, LPVOID lpUpgradeParam, NET_VIG_UpgradeProgressProc fnCallBack,
                          void *pUser) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    if (!lpUpgradeParam) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // The size word is read in host order, before UpgradeOrder converts it. A mismatch is
    // NET_VIG_VERSIONNOMATCH here, but NET_VIG_PARAMETER_ERROR in NET_VIG_StopUpgrade.
    if (LoadHost32(lpUpgradeParam, 0) != kUpgradeRecordLen) {
        SetSdkLastError(NET_VIG_VERSIONNOMATCH);
        return -1;
    }
    uint8_t order[kUpgradeRecordLen];
    UpgradeOrder(lpUpgradeParam, false, order);
    CDVCSUpgradeEngine *engine = GetDVCSUpgradeEngine();
    engine->Init();
    int32_t handle = -1;
    if (engine->StartUpgrade(lUserID, kCmdDeviceUpgrade, order, sizeof(order), &handle,
                             reinterpret_cast<DvcsProgressCallBack>(fnCallBack), pUser) != 0) {
        engine->Fini();
        return -1;
    }
    SDK_INFO("Start upgrade %d succ!", handle);
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

BOOL NET_VIG_StopUpgrade(LONG lUserID, LPVOID lpUpgradeParam, LONG lUpgradeHandle) {
    if (!ExportInitialised()) return FALSE;
    if (!lpUpgradeParam || LoadHost32(lpUpgradeParam, 0) != kUpgradeRecordLen)
        return ExportFailure(NET_VIG_PARAMETER_ERROR);
    uint8_t order[kUpgradeRecordLen];
    // Start and stop send the same command code. The stop order keeps the caller's bytes from 24
    // on, where the start order has zeros.
    UpgradeOrder(lpUpgradeParam, true, order);
    // The device is told first. If it refuses, the local session and the engine's Init stay, and
    // the call can be repeated with the same handle.
    if (SimpleCommandToDvr(lUserID, kCmdDeviceUpgrade, order, sizeof(order), 0) != 0) return FALSE;
    CDVCSUpgradeEngine *engine = GetDVCSUpgradeEngine();
    if (engine->DestroySession(lUpgradeHandle) != 0) return FALSE;
    engine->Fini();
    SDK_INFO("Close upgrade handle %d succ!", lUpgradeHandle);
    return ExportSuccess();
}

// ---- disk format ------------------------------------------------------------------------

LONG NET_VIG_FormatDisk(LONG lUserID, LONG lDiskNumber) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    CNetFormatEngine *engine = GetNetFormatEngine();
    engine->Init();
    int32_t handle = -1;
    // On success the Init above stays open until NET_VIG_CloseFormatHandle; on failure it is
    // undone at once.
    if (engine->StartFormat(lUserID, lDiskNumber, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    SDK_INFO("start disk format succ: %d!", handle);
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

BOOL NET_VIG_GetFormatProgress(LONG lFormatHandle, LONG *pCurrentFormatDisk, LONG *pCurrentDiskPos,
                               LONG *pFormatStatic) {
    if (!ExportInitialised()) return FALSE;
    // All three outputs are required, unlike the optional pSubProgress of NET_VIG_GetUpgradeStep.
    if (!pCurrentFormatDisk || !pCurrentDiskPos || !pFormatStatic) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    if (GetNetFormatEngine()->GetProgress(lFormatHandle, pCurrentFormatDisk, pCurrentDiskPos, pFormatStatic) != 0)
        return FALSE;
    return ExportSuccess();
}

BOOL NET_VIG_CloseFormatHandle(LONG lFormatHandle) {
    if (!ExportInitialised()) return FALSE;
    CNetFormatEngine *engine = GetNetFormatEngine();
    if (engine->DestroySession(lFormatHandle) != 0) return FALSE;
    engine->Fini();
    return ExportSuccess();
}
