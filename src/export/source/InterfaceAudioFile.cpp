// Exported audio and file transfers: uploads of an audio file (or a memory
// block) to a device's audio index, downloads of an index to a file or a data
// callback, their progress and state, and their stops. Every one is a session
// of the audio upload and download engine.
#include "Brevant.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/transfer/AudioUpDownEngine.h"

namespace {

// Initialisation, the user id, the path or record (17), then the engine's
// start. A failed start leaves the engine's error.
template <class TStart>
LONG StartSession(LONG userId, bool argumentOk, TStart &&start) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(userId) != 0) return -1;
    if (!argumentOk) {
        ExportFailure(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    CAudioUploadDownloadEngine *engine = GetAudioUploadDownloadEngine();
    engine->Init();
    int32_t handle = -1;
    if (start(engine, &handle) != 0) return -1;
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

// Progress or state of a session: the value, or 0 when the handle has none.
LONG Read(LONG handle, bool state) {
    if (!ExportInitialised()) return 0;
    CAudioUploadDownloadEngine *engine = GetAudioUploadDownloadEngine();
    int32_t value = 0;
    const int32_t result = state ? engine->GetState(handle, &value) : engine->GetProgress(handle, &value);
    if (result != 0) return 0;
    SetSdkLastError(NET_VIG_NOERROR);
    return value;
}

BOOL StopSession(LONG handle) {
    if (!ExportInitialised()) return FALSE;
    CAudioUploadDownloadEngine *engine = GetAudioUploadDownloadEngine();
    if (engine->StopSession(handle) != 0) return FALSE;
    engine->Fini();
    return ExportSuccess();
}

}  // namespace

LONG NET_VIG_StartUploadAudio(LONG lUserID, DWORD dwAudioIndex, DWORD dwAudioType, const char *sFileName) {
    return StartSession(lUserID, sFileName != nullptr, [&](CAudioUploadDownloadEngine *engine, int32_t *handle) {
        return engine->StartUploadAudio(lUserID, dwAudioIndex, dwAudioType, sFileName, handle);
    });
}

LONG NET_VIG_StartDownloadAudio(LONG lUserID, DWORD dwAudioIndex, const char *sFileName) {
    return StartSession(lUserID, sFileName != nullptr, [&](CAudioUploadDownloadEngine *engine, int32_t *handle) {
        return engine->StartDownloadAudio(lUserID, dwAudioIndex, sFileName, handle);
    });
}

LONG NET_VIG_StartUploadFile(LONG lUserID, AudioUploadFileParam *pParam) {
    return StartSession(lUserID, pParam != nullptr, [&](CAudioUploadDownloadEngine *engine, int32_t *handle) {
        return engine->StartUploadFile(lUserID, pParam, handle);
    });
}

LONG NET_VIG_StartDownloadFile(LONG lUserID, AudioDownloadFileParam *pParam) {
    return StartSession(lUserID, pParam != nullptr, [&](CAudioUploadDownloadEngine *engine, int32_t *handle) {
        return engine->StartDownloadFile(lUserID, pParam, handle);
    });
}

LONG NET_VIG_GetAudioProgress(LONG lHandle) { return Read(lHandle, false); }
LONG NET_VIG_GetUploadFileProgress(LONG lHandle) { return Read(lHandle, false); }
LONG NET_VIG_GetDownloadFileProgress(LONG lHandle) { return Read(lHandle, false); }
LONG NET_VIG_GetUploadFileState(LONG lHandle) { return Read(lHandle, true); }
LONG NET_VIG_GetDownloadFileState(LONG lHandle) { return Read(lHandle, true); }

BOOL NET_VIG_StopAudioOperate(LONG lHandle) { return StopSession(lHandle); }
BOOL NET_VIG_StopUploadFile(LONG lHandle) { return StopSession(lHandle); }
BOOL NET_VIG_StopDownloadFile(LONG lHandle) { return StopSession(lHandle); }
