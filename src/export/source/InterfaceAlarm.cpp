// Exported alarm-channel functions: open an alarm channel to a logged-in
// device (the device then pushes its alarms, which reach the application's
// message callback) and close it.
#include <stddef.h>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/alarm/AlarmEngine.h"

static_assert(sizeof(NET_VIG_SETUPALARM_PARAM) == 20, "alarm set-up record is 20 bytes");
static_assert(offsetof(NET_VIG_SETUPALARM_PARAM, byLevel) == 4, "first parameter byte at 4");
static_assert(offsetof(NET_VIG_SETUPALARM_PARAM, byAlarmInfoType) == 5, "second parameter byte at 5");

namespace {

// Opens one channel: `command` 0 lets the engine choose by device version.
LONG SetupAlarmChan(LONG user, uint32_t command, const NET_VIG_SETUPALARM_PARAM *setup) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(user) != 0) return -1;
    CAlarmEngine *engine = GetAlarmEngine();
    engine->Init();
    int32_t handle = -1;
    if (engine->CreateSession(user, command, &handle, -1, setup) != 0) {
        engine->Fini();
        return -1;
    }
    SDK_INFO("Setup alarm chan %d in user %d succ!", handle, user);
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

}  // namespace

LONG NET_VIG_SetupAlarmChan_V41(LONG lUserID, NET_VIG_SETUPALARM_PARAM *lpSetupParam) {
    return SetupAlarmChan(lUserID, 0, lpSetupParam);
}

LONG NET_VIG_SetupAlarmChan_V30(LONG lUserID) { return SetupAlarmChan(lUserID, 0, nullptr); }

LONG NET_VIG_SetupAlarmChan(LONG lUserID) { return SetupAlarmChan(lUserID, CMD_SETUP_ALARMCHAN, nullptr); }

BOOL NET_VIG_CloseAlarmChan_V30(LONG lAlarmHandle) {
    if (!ExportInitialised()) return FALSE;
    CAlarmEngine *engine = GetAlarmEngine();
    if (engine->DestroySession(lAlarmHandle) != 0) return FALSE;
    engine->Fini();
    SDK_INFO("Close alarm chan %d!", lAlarmHandle);
    return ExportSuccess();
}

BOOL NET_VIG_CloseAlarmChan(LONG lAlarmHandle) { return NET_VIG_CloseAlarmChan_V30(lAlarmHandle); }
