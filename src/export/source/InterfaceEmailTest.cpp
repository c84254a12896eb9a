// Exported e-mail sending test: the device sends a test mail and reports its
// progress as a status number that the application polls until the stop.
#include "Brevant.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/transfer/PolledTaskEngine.h"

LONG NET_VIG_StartEmailTest(LONG lUserID) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    CEmailTestEngine *engine = GetEmailTestEngine();
    engine->Init();
    int32_t handle = -1;
    if (engine->StartEmailTest(lUserID, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

BOOL NET_VIG_GetEmailTestProgress(LONG lEmailTestHandle, LONG *pState) {
    if (!ExportInitialised()) return FALSE;
    if (!pState) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    int32_t status = 0;
    if (GetEmailTestEngine()->GetProgress(lEmailTestHandle, &status) != 0) return FALSE;
    *pState = status;
    return ExportSuccess();
}

BOOL NET_VIG_StopEmailTest(LONG lEmailTestHandle) {
    if (!ExportInitialised()) return FALSE;
    CEmailTestEngine *engine = GetEmailTestEngine();
    if (engine->DestroySession(lEmailTestHandle) != 0) return FALSE;
    if (engine->Fini() != 0) return FALSE;
    return ExportSuccess();
}
