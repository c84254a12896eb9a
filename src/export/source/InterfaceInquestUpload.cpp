// Exported file uploads: the inquest upload to an interrogation-room
// recorder (with or without a room), the typed file upload with its 44-byte
// parameter record, their state and progress polls and their stops. Each
// start takes one use of the upload engine, which its stop gives back.
#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/transfer/InquestUploadEngine.h"

namespace {

// Devices from this version on take the room's own upload command.
constexpr uint32_t kRoomVersion = 0x0300209C;
constexpr DWORD kUploadTypeFile = 1;

LONG StartUpload(LONG userId, const char *path, uint8_t room, uint32_t command, const void *param,
                 uint32_t paramLength, const char *logFormat) {
    CInquestUploadEngine *engine = GetInquestUploadEngine();
    if (engine->Init() != 0) return -1;
    int32_t handle = -1;
    if (engine->Start(userId, path, &handle, room, command, param, paramLength) != 0) {
        engine->Fini();
        return -1;
    }
    SDK_INFO(logFormat, handle);
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

LONG UploadState(LONG handle, DWORD *progress) {
    if (!ExportInitialised()) return -1;
    if (!progress) {
        ExportFailure(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    CInquestUploadEngine *engine = GetInquestUploadEngine();
    int32_t state = -1, percent = 0;
    if (engine->GetState(handle, &state) != 0 || engine->GetProgress(handle, &percent) != 0) return -1;
    *progress = (DWORD)percent;
    SetSdkLastError(NET_VIG_NOERROR);
    return state;
}

BOOL CloseUpload(LONG handle, const char *logFormat) {
    if (!ExportInitialised()) return FALSE;
    CInquestUploadEngine *engine = GetInquestUploadEngine();
    if (engine->Stop(handle) != 0) return FALSE;
    engine->Fini();
    SDK_INFO(logFormat, (int)handle);
    return ExportSuccess();
}

}  // namespace

LONG NET_VIG_InquestUploadFile(LONG lUserID, char *sFileName) {
    if (!ExportInitialised()) return -1;
    if (!sFileName) {
        ExportFailure(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    return StartUpload(lUserID, sFileName, 1, INQUEST_UPLOAD_CMD_FILE, nullptr, 0, "Start Upload %d succ!");
}

LONG NET_VIG_InquestUploadFile_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, char *sFileName) {
    if (!ExportInitialised()) return -1;
    if (!pInquestRoom || !sFileName) {
        ExportFailure(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    const bool newer = GetUserCtrl()->GetDevVersion(lUserID) >= kRoomVersion;
    return StartUpload(lUserID, sFileName, pInquestRoom->byRoomIndex,
                       newer ? INQUEST_UPLOAD_CMD_ROOM_FILE : INQUEST_UPLOAD_CMD_FILE, nullptr, 0,
                       "Start Upload %d succ!");
}

LONG NET_VIG_InquestGetUploadState(LONG lUploadHandle, DWORD *pProgress) { return UploadState(lUploadHandle, pProgress); }

BOOL NET_VIG_InquestUploadClose(LONG lUploadHandle) { return CloseUpload(lUploadHandle, "Close Upload handle %d succ!"); }

LONG NET_VIG_UploadFile(LONG lUserID, DWORD dwUploadType, void *lpInBuffer, DWORD dwInBufferLen, char *sFileName) {
    if (!ExportInitialised()) return -1;
    // Only files of type 1 are defined; another type starts nothing.
    if (!sFileName || dwUploadType != kUploadTypeFile) {
        ExportFailure(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    return StartUpload(lUserID, sFileName, 0, INQUEST_UPLOAD_CMD_TYPED, lpInBuffer, dwInBufferLen,
                       "Start Upload file%d succ!");
}

LONG NET_VIG_GetUploadState(LONG lUploadHandle, DWORD *pProgress) { return UploadState(lUploadHandle, pProgress); }

BOOL NET_VIG_UploadClose(LONG lUploadHandle) { return CloseUpload(lUploadHandle, "Close Upload file handle %d succ!"); }
