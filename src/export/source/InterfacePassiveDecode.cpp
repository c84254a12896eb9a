// Exported passive decoding: the application pushes its own stream into a
// decoder channel. Start, data, status and stop forward to the passive-decode
// engine's sessions; the control command is a row of the one-command table.
#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "export/source/ConfigCommandRun.h"
#include "module/matrix/PassiveDecodeEngine.h"

extern "C" {

LONG NET_VIG_MatrixStartPassiveDecode(LONG lUserID, DWORD dwDecChanNum, LPVOID lpPassiveMode) {
    if (!cfgcmd::Enter(lUserID)) return -1;
    CPassiveDecodeEngine *engine = GetPassiveDecodeEngine();
    // The session holds a use reference on the engine until its stop.
    if (engine->Init() != 0) return -1;
    int32_t handle = -1;
    if (engine->CreateSession(lUserID, (int32_t)dwDecChanNum, lpPassiveMode, &handle) != 0) {
        const SdkErrorCode error = cfgcmd::LastError();
        SDK_LOG(3, "MatrixStartPassiveDecode PassiveDecodeStart failed, lUserID: %d, chan : %d!", (int)lUserID,
                (int)dwDecChanNum);
        engine->Fini();  // gives back the use reference
        SetSdkLastError(error);
        return -1;
    }
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

BOOL NET_VIG_MatrixSendData(LONG lPassiveHandle, char *pSendBuf, DWORD dwBufSize) {
    if (!ExportInitialised()) return FALSE;
    // The last error is left as it was when the data were taken.
    return GetPassiveDecodeEngine()->SendData(lPassiveHandle, pSendBuf, dwBufSize) == 0 ? TRUE : FALSE;
}

LONG NET_VIG_MatrixGetPassiveDecodeStatus(LONG lPassiveHandle) {
    if (!ExportInitialised()) return 0;
    return GetPassiveDecodeEngine()->GetState(lPassiveHandle);
}

BOOL NET_VIG_MatrixStopPassiveDecode(LONG lPassiveHandle) {
    if (!ExportInitialised()) return FALSE;
    // Freeing the session gives back the use reference its start took.
    if (GetPassiveDecodeEngine()->DestroySession(lPassiveHandle) != 0) return FALSE;
    return ExportSuccess();
}

// No user check of its own: the command path refuses a bad user id.
BOOL NET_VIG_MatrixPassiveDecodeControl(LONG lUserID, DWORD dwDecChanNum, NET_VIG_PASSIVE_DECODE_CONTROL *lpInter) {
    if (!ExportInitialised()) return FALSE;
    if (!lpInter) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    cfgcmd::Call c = cfgcmd::For(lUserID, (LONG)dwDecChanNum);
    c.source = lpInter;
    c.sourceLen = sizeof(*lpInter);
    return cfgcmd::RunExport("NET_VIG_MatrixPassiveDecodeControl", c);
}

}  // extern "C"
