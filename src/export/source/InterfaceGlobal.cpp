// Exported functions that act on the library as a whole: start-up and
// clean-up, errors and versions, time-outs, reconnection, outside-library
// paths, the local address, log output, state and limits, and the global
// player and push settings.
#include <string.h>

#include "Brevant.h"
#include "base/common/ModuleRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/player/SoftPlayerCaps.h"

// Applications pass this record by pointer, so its size is part of the binary interface and a
// changed field must stop the build.
static_assert(sizeof(NET_VIG_SDK_STATE) == 84, "state record is 84 bytes");
// NET_VIG_SetPushModeParam copies GLOBAL_PUSH_PARAM_LEN bytes out of this record, so that constant
// must not exceed these 20 bytes.
static_assert(sizeof(NET_VIG_PUSHMODE_PARAM) == 20, "push-mode record is 20 bytes");

namespace {

// Link-counter ids of the state record's fields 1 to 10 and 12 to 14.
enum StateCounter : int32_t {
    COUNTER_PREVIEW = 0,
    COUNTER_PLAYBACK = 1,
    COUNTER_FILE_SEARCH = 2,
    COUNTER_LOG_SEARCH = 3,
    COUNTER_SERIAL = 4,
    COUNTER_UPGRADE = 5,
    COUNTER_FORMAT = 6,
    COUNTER_ALARM = 7,
    // The values jump from 7 to 9 and from 10 to 12. They are arguments of GetModuleLinkCount, so
    // they must not be renumbered to close the gaps or to follow the field order of the record.
    COUNTER_VOICE_TALK = 9,
    COUNTER_BROADCAST = 10,
    COUNTER_EMAIL_TEST = 12,
    COUNTER_BACKUP = 13,
    COUNTER_INQUEST_UPLOAD = 14,
};

DWORD Counter(int32_t id) { return (DWORD)GetModuleLinkCount(id); }

}  // namespace

extern "C" {

// There is no ExportInitialised gate as in most of the exports below, since this is the call that
// brings the library up.
BOOL NET_VIG_Init(void) {
    if (GetGlobalCtrl()->Init() != 0) return FALSE;
    return ExportSuccess();
}

BOOL NET_VIG_Cleanup(void) {
    if (GetGlobalCtrl()->Fini() != 0) return FALSE;
    return ExportSuccess();
}

LONG NET_VIG_IsSupport(void) {
    if (!ExportInitialised()) return -1;
    int32_t caps = 0;
    if (SoftPlayerGetCaps(&caps) != 0) return -1;
    SetSdkLastError(NET_VIG_NOERROR);
    // A successful call does not return 0: caps of 0 is reported as 511 (0x1FF, the low nine bits
    // set), while caps of 3 comes back as 3. The value -1 is the failure result.
    return caps == 0 ? 511 : caps;
}

// Has no initialisation gate and does not go through ExportSuccess or ExportFailure, so asking for
// the error does not record a new one here. The result is 0 if the global control leaves the code
// unset.
DWORD NET_VIG_GetLastError(void) {
    SdkErrorCode code = 0;
    GetGlobalCtrl()->GetLastError(&code);
    return (DWORD)code;
}

const char *NET_VIG_GetErrorMsg(LONG *pErrorNo) { return GetGlobalCtrl()->GetErrorMsg(pErrorNo); }

DWORD NET_VIG_GetSDKVersion(void) {
    if (!ExportInitialised()) return (DWORD)-1;
    uint32_t word = GetGlobalCtrl()->GetSDKVersion();
    // Moves the top byte into the high half and the next byte into the low half, and drops the
    // lower 16 bits. A word of 0x05030210 gives 0x00050003; NET_VIG_GetSDKBuildVersion returns the
    // same word whole.
    return ((word >> 24) << 16) | ((word >> 16) & 0xFFu);
}

DWORD NET_VIG_GetSDKBuildVersion(void) {
    if (!ExportInitialised()) return (DWORD)-1;
    return GetGlobalCtrl()->GetSDKVersion();
}

BOOL NET_VIG_SetConnectTime(DWORD dwWaitTime, DWORD dwTryTimes) {
    if (!ExportInitialised()) return FALSE;
    // Neither value is range-checked here, and the try count becomes signed, so a count above
    // 0x7FFFFFFF arrives as a negative number.
    GetGlobalCtrl()->SetConnectTime(dwWaitTime, (int32_t)dwTryTimes);
    return ExportSuccess();
}

BOOL NET_VIG_SetReconnect(DWORD dwInterval, BOOL bEnableRecon) {
    if (!ExportInitialised()) return FALSE;
    // The argument order is reversed on the way in: the export takes the interval first, the
    // global control takes the switch first.
    GetGlobalCtrl()->SetReconnect(bEnableRecon, (int32_t)dwInterval);
    return ExportSuccess();
}

BOOL NET_VIG_SetRecvTimeOut(DWORD nRecvTimeOut) {
    if (!ExportInitialised()) return FALSE;
    GetGlobalCtrl()->SetRecvTimeOut(nRecvTimeOut);
    return ExportSuccess();
}

BOOL NET_VIG_SetNetworkEnvironment(DWORD dwEnvironmentLevel) {
    if (!ExportInitialised()) return FALSE;
    // Levels 0 and 1 are accepted; the argument is unsigned, so one comparison also refuses a
    // caller's -1.
    if (dwEnvironmentLevel > 1) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    GetGlobalCtrl()->SetNetworkEnvironment((int32_t)dwEnvironmentLevel);
    return ExportSuccess();
}

BOOL NET_VIG_EnableRelogon(BOOL bEnable, DWORD /*dwReserved*/) {
    if (!ExportInitialised()) return FALSE;
    GetGlobalCtrl()->EnableRelogon(bEnable);
    return ExportSuccess();
}

BOOL NET_VIG_LoadAdditionalLib(LONG lType, const char *sDllName) {
    if (!ExportInitialised()) return FALSE;
    GlobalCtrl *global = GetGlobalCtrl();
    int32_t rc;
    // Each library type has its own path setter, and a type outside the five is refused before any
    // path changes. A new type needs a case here as well as a setter.
    switch (lType) {
        case OUTSIDE_LIB_VIDMOCTL: rc = global->SetVidmoctlPath(sDllName); break;
        case OUTSIDE_LIB_DECARO: rc = global->SetDecaroPath(sDllName); break;
        case OUTSIDE_LIB_CONVEXO: rc = global->SetConvexoPath(sDllName); break;
        case OUTSIDE_LIB_FERROCAST: rc = global->SetFerrocastPath(sDllName); break;
        case OUTSIDE_LIB_QUALTIDE: rc = global->SetQualtidePath(sDllName); break;
        default: return ExportFailure(NET_VIG_PARAMETER_ERROR);
    }
    if (rc != 0) return FALSE;  // the setter set error 17
    return ExportSuccess();
}

// The record comes without a length, so the caller's buffer must be as large as the global control
// expects; only null can be caught here. The same holds for NET_VIG_GetSDKLocalConfig, which
// writes to it.
BOOL NET_VIG_SetSDKLocalConfig(void *lpLocalConfig) {
    if (!ExportInitialised()) return FALSE;
    if (!lpLocalConfig) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    GetGlobalCtrl()->SetSDKLocalConfig(lpLocalConfig);
    return ExportSuccess();
}

BOOL NET_VIG_GetSDKLocalConfig(void *lpLocalConfig) {
    if (!ExportInitialised()) return FALSE;
    if (!lpLocalConfig) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    GetGlobalCtrl()->GetSDKLocalConfig(lpLocalConfig);
    return ExportSuccess();
}

// Rescans the addresses first and then copies the table out, so each call asks for fresh data. The
// array is required, while the count and the bind flag may be null. A row of 16 characters just
// fits the longest dotted IPv4 address, 15 characters and the terminator.
BOOL NET_VIG_GetLocalIP(char strIP[16][16], DWORD *pValidNum, BOOL *pEnableBind) {
    if (!ExportInitialised()) return FALSE;
    if (!strIP) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    GlobalCtrl *global = GetGlobalCtrl();
    global->GetLocalIP();  // a failed rescan keeps the tables as they are
    uint32_t count = 0;
    int32_t bind = 0;
    global->GetLocalIPList(strIP, &count, &bind);
    if (pValidNum) *pValidNum = count;
    if (pEnableBind) *pEnableBind = bind;
    return ExportSuccess();
}

BOOL NET_VIG_SetValidIP(DWORD dwIPIndex, BOOL bEnableBind) {
    if (!ExportInitialised()) return FALSE;
    // The index is not checked here; a nonzero result from the global control becomes FALSE and no
    // other error is set over it.
    if (GetGlobalCtrl()->SetValidIP(dwIPIndex, bEnableBind) != 0) return FALSE;
    return ExportSuccess();
}

// Rows are 16 raw bytes, the size of a binary IPv6 address, and not text as in NET_VIG_GetLocalIP.
// The same rescan call comes before the copy.
BOOL NET_VIG_GetLocalIPv6(BYTE strIP[16][16], DWORD *pValidNum, BOOL *pEnableBind) {
    if (!ExportInitialised()) return FALSE;
    if (!strIP) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    GlobalCtrl *global = GetGlobalCtrl();
    global->GetLocalIP();
    uint32_t count = 0;
    int32_t bind = 0;
    global->GetLocalIPv6List(strIP, &count, &bind);
    if (pValidNum) *pValidNum = count;
    if (pEnableBind) *pEnableBind = bind;
    return ExportSuccess();
}

BOOL NET_VIG_SetValidIPv6(DWORD dwIPIndex, BOOL bEnableBind) {
    if (!ExportInitialised()) return FALSE;
    if (GetGlobalCtrl()->SetValidIPv6(dwIPIndex, bEnableBind) != 0) return FALSE;
    return ExportSuccess();
}

BOOL NET_VIG_SetLogPrint(BOOL bLogPrint) {
    if (!ExportInitialised()) return FALSE;
    if (bLogPrint)
        EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 0);
    else
        DisableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER);
    return ExportSuccess();
}

BOOL NET_VIG_SetLogToFile(DWORD nLogLevel, const char *strLogDir, BOOL bAutoDel) {
    if (!ExportInitialised()) return FALSE;
    // A level outside 1 to 3 leaves the current level as it is, but the value still switches the
    // targets below. Level 5, for example, keeps the old level and turns output on.
    if ((int32_t)nLogLevel >= 1 && (int32_t)nLogLevel <= 3) SetSdkLogLevel((int32_t)nLogLevel);
    // The level doubles as a switch: any nonzero value turns on debugger output along with the
    // file, and 0 turns both off.
    NET_VIG_SetLogPrint((BOOL)nLogLevel);
    if (nLogLevel != 0)
        EnableSdkLogTarget(SDK_LOG_TARGET_FILE, strLogDir, 0, bAutoDel);
    else
        DisableSdkLogTarget(SDK_LOG_TARGET_FILE);
    return ExportSuccess();
}

BOOL NET_VIG_SetLogPrintAction(DWORD nLogLevel, DWORD nToDevice, BOOL bEnable, DWORD /*nRes1*/,
                               DWORD /*nRes2*/) {
    if (!ExportInitialised()) return FALSE;
    if (nLogLevel >= 1 && nLogLevel <= 3) SetSdkLogLevel((int32_t)nLogLevel);
    // Device 1 is the console and 2 the debugger. Any other number gives -1, so no target changes,
    // yet a valid level has already been applied and the call still returns TRUE.
    int32_t target = nToDevice == 1 ? SDK_LOG_TARGET_CONSOLE : nToDevice == 2 ? SDK_LOG_TARGET_DEBUGGER : -1;
    if (target >= 0) {
        if (bEnable)
            EnableSdkLogTarget(target, nullptr, 0, 0);
        else
            DisableSdkLogTarget(target);
    }
    return ExportSuccess();
}

BOOL NET_VIG_GetSDKState(NET_VIG_SDK_STATE *pSDKState) {
    if (!ExportInitialised()) return FALSE;
    if (!pSDKState) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // Clears the whole record so that fields not assigned below read as 0.
    memset(pSDKState, 0, sizeof(*pSDKState));
    // Logins and, further down, listening links have their own counters outside the module link
    // table. The counts are read one after another, so they need not all belong to the same
    // instant.
    pSDKState->dwTotalLoginNum = (DWORD)GetSdkLoginCount();
    pSDKState->dwTotalRealPlayNum = Counter(COUNTER_PREVIEW);
    pSDKState->dwTotalPlayBackNum = Counter(COUNTER_PLAYBACK);
    pSDKState->dwTotalAlarmChanNum = Counter(COUNTER_ALARM);
    pSDKState->dwTotalFormatNum = Counter(COUNTER_FORMAT);
    pSDKState->dwTotalFileSearchNum = Counter(COUNTER_FILE_SEARCH);
    pSDKState->dwTotalLogSearchNum = Counter(COUNTER_LOG_SEARCH);
    pSDKState->dwTotalSerialNum = Counter(COUNTER_SERIAL);
    pSDKState->dwTotalUpgradeNum = Counter(COUNTER_UPGRADE);
    pSDKState->dwTotalVoiceComNum = Counter(COUNTER_VOICE_TALK);
    pSDKState->dwTotalBroadCastNum = Counter(COUNTER_BROADCAST);
    pSDKState->dwTotalListenNum = (DWORD)GetGlobalLinkCount(0);
    pSDKState->dwEmailTestNum = Counter(COUNTER_EMAIL_TEST);
    pSDKState->dwBackupNum = Counter(COUNTER_BACKUP);
    pSDKState->dwTotalInquestUploadNum = Counter(COUNTER_INQUEST_UPLOAD);
    return ExportSuccess();
}

BOOL NET_VIG_GetSDKAbility(NET_VIG_SDK_ABILITY *pSDKAbl) {
    if (!ExportInitialised()) return FALSE;
    if (!pSDKAbl) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // These limits are fixed numbers and do not depend on the current state. Nothing clears the
    // record first, so just the fields assigned here are written.
    pSDKAbl->dwMaxLoginNum = 2048;
    pSDKAbl->dwMaxRealPlayNum = 512;
    pSDKAbl->dwMaxPlayBackNum = 512;
    pSDKAbl->dwMaxAlarmChanNum = 1024;
    pSDKAbl->dwMaxFormatNum = 512;
    pSDKAbl->dwMaxFileSearchNum = 512;
    pSDKAbl->dwMaxLogSearchNum = 512;
    pSDKAbl->dwMaxSerialNum = 512;
    pSDKAbl->dwMaxUpgradeNum = 512;
    pSDKAbl->dwMaxVoiceComNum = 512;
    pSDKAbl->dwMaxBroadCastNum = 100;
    pSDKAbl->dwMaxListenNum = 10;
    return ExportSuccess();
}

BOOL NET_VIG_SetShowMode(DWORD dwShowType, DWORD colorKey) {
    if (!ExportInitialised()) return FALSE;
    // The colour key must fit in 24 bits: 0x00FFFFFF passes and 0x01000000 is refused.
    if (dwShowType > 1 || colorKey >= 0x1000000u) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    GetGlobalCtrl()->SetShowMode((int32_t)dwShowType, colorKey);
    return ExportSuccess();
}

BOOL NET_VIG_SetAudioMode(DWORD mode) {
    if (!ExportInitialised()) return FALSE;
    if (mode != 1 && mode != 2) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // The public modes 1 and 2 become 0 and 1 inside, so a public mode of 0 is an error and not
    // the first mode.
    GetGlobalCtrl()->SetAudioMode(mode == 1 ? 0 : 1);
    return ExportSuccess();
}

BOOL NET_VIG_SetCapturePictureMode(DWORD dwCaptureMode) {
    if (!ExportInitialised()) return FALSE;
    if (dwCaptureMode > 1) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    GetGlobalCtrl()->SetCapturePictureMode((int32_t)dwCaptureMode);
    return ExportSuccess();
}

BOOL NET_VIG_SetPushModeParam(NET_VIG_PUSHMODE_PARAM *pPushPara) {
    if (!ExportInitialised()) return FALSE;
    if (!pPushPara) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // The setter takes plain bytes, so the record is copied into a local buffer of exactly the
    // length the global control defines.
    uint8_t record[GLOBAL_PUSH_PARAM_LEN];
    memcpy(record, pPushPara, sizeof(record));
    GetGlobalCtrl()->SetPushModeParam(record);
    return ExportSuccess();
}

}  // extern "C"
