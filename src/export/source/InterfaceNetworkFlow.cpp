// Exported network-flow test functions: start a test that reports the
// device's link figures to a callback, and stop it.
#include <string.h>

#include <type_traits>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/transfer/NetworkFlowEngine.h"

// Starting a test copies the caller's parameters into a start record and hands it to the engine;
// stopping destroys the session behind the handle. Each successful start leaves one engine Init
// outstanding, and the stop that destroys the session balances it with Fini.
static_assert(std::is_same<NET_VIG_NetworkFlowResultProc, NetworkFlowResultProc>::value, "callback types match");

LONG NET_VIG_StartNetworkFlowTest(LONG lUserID, void *pTestParam, NET_VIG_NetworkFlowResultProc fResultCallBack,
                                  void *pUser) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    if (!pTestParam || !fResultCallBack) {
        ExportFailure(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    NetworkFlowStart start;
    // The pointer is untyped, so the caller must supply at least sizeof(start.parameter) readable
    // bytes.
    memcpy(start.parameter, pTestParam, sizeof(start.parameter));
    start.callback = fResultCallBack;
    start.userId = lUserID;
    start.user = pUser;
    CNetworkFlowEngine *engine = GetNetworkFlowEngine();
    engine->Init();
    int32_t handle = -1;
    if (engine->StartTest(start, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

BOOL NET_VIG_StopNetworkFlowTest(LONG lHandle) {
    if (!ExportInitialised()) return FALSE;
    CNetworkFlowEngine *engine = GetNetworkFlowEngine();
    // A failed destroy returns before Fini, so it does not give back an Init belonging to another
    // test.
    if (engine->DestroySession(lHandle) != 0) return FALSE;
    engine->Fini();
    return ExportSuccess();
}
