// Exported voice-broadcast functions: open and close the shared capture, add
// and remove the devices it is spoken to.
#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/voice/VoiceCastEngine.h"

// Passes each call to the one engine that GetVoiceCastEngine returns, so the capture and the
// device list are shared by all callers. A call first checks ExportInitialised, then treats a
// nonzero engine result as failure, and sets success only at the end. Starting the capture and
// adding a device both run the engine's Init first; stopping and deleting expect an engine already
// in use. A device leaves either by its user id or by the handle that the V30 add returns.
static_assert(sizeof(NET_VIG_VoiceCastDataCallBack) == sizeof(VoiceCastDataCallBack), "same callback form");

namespace {

BOOL StartCapture(NET_VIG_VoiceCastDataCallBack callback, void *user) {
    if (!ExportInitialised()) return FALSE;
    CVoiceCastEngine *engine = GetVoiceCastEngine();
    engine->Init();
    // The cast relies on both callback types having the same form, of which only the size is
    // asserted above. A refused start runs Fini to undo the Init just made.
    if (engine->ClientAudioStart(reinterpret_cast<VoiceCastDataCallBack>(callback), user) != 0) {
        engine->Fini();
        return FALSE;
    }
    return ExportSuccess();
}

}  // namespace

BOOL NET_VIG_ClientAudioStart(void) { return StartCapture(nullptr, nullptr); }

BOOL NET_VIG_ClientAudioStart_V30(NET_VIG_VoiceCastDataCallBack fVoiceCastDataCallBack, void *pUser) {
    return StartCapture(fVoiceCastDataCallBack, pUser);
}

BOOL NET_VIG_ClientAudioStop(void) {
    if (!ExportInitialised()) return FALSE;
    if (GetVoiceCastEngine()->ClientAudioStop() != 0) return FALSE;
    return ExportSuccess();
}

BOOL NET_VIG_AddDVR(LONG lUserID) {
    if (!ExportInitialised()) return FALSE;
    CVoiceCastEngine *engine = GetVoiceCastEngine();
    engine->Init();
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return FALSE;
    // The null last argument means no handle comes back, so a device added here is removed by user
    // id through NET_VIG_DelDVR.
    if (engine->AddDevice(lUserID, CMD_VOICETALK, 0, nullptr) != 0) return FALSE;
    return ExportSuccess();
}

LONG NET_VIG_AddDVR_V30(LONG lUserID, DWORD dwVoiceChan) {
    if (!ExportInitialised()) return -1;
    CVoiceCastEngine *engine = GetVoiceCastEngine();
    engine->Init();
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    // Channels count from 1; 0 names no channel.
    if (dwVoiceChan == 0) {
        ExportFailure(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    int32_t handle = -1;
    // The engine counts channels from 0, so the caller's channel 1 is passed as 0.
    if (engine->AddDevice(lUserID, 0, dwVoiceChan - 1, &handle) != 0) return -1;
    SDK_INFO("Voice broadcast device %d of user %d added", handle, lUserID);
    ExportSuccess();
    return handle;
}

BOOL NET_VIG_DelDVR(LONG lUserID) {
    if (!ExportInitialised()) return FALSE;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return FALSE;
    if (GetVoiceCastEngine()->DelDeviceByUser(lUserID) != 0) return FALSE;
    return ExportSuccess();
}

BOOL NET_VIG_DelDVR_V30(LONG lVoiceHandle) {
    if (!ExportInitialised()) return FALSE;
    if (GetVoiceCastEngine()->DelDevice(lVoiceHandle) != 0) return FALSE;
    return ExportSuccess();
}
