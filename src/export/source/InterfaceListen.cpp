// Exported listen-server functions: start and stop the servers on which
// devices open connections to the application.
#include "Brevant.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "export/ExportFrame.h"
#include "module/monitor/ListenEngine.h"

LONG NET_VIG_StartListen_V30(char *sLocalIP, WORD wLocalPort, NET_VIG_MessageCallBackV30Proc DataCallback,
                             void *pUserData) {
    if (!ExportInitialised()) return -1;
    CListenEngine *engine = GetListenEngine();
    engine->Init();
    int32_t handle = -1;
    if (engine->StartListen(sLocalIP, wLocalPort, reinterpret_cast<void *>(DataCallback), pUserData, &handle, 0) !=
        0) {
        engine->Fini();
        return -1;
    }
    SDK_INFO("Start listen at %s :%d!", sLocalIP ? sLocalIP : "0.0.0.0", (int)wLocalPort);
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

BOOL NET_VIG_StopListen_V30(LONG lListenHandle) {
    if (!ExportInitialised()) return FALSE;
    CListenEngine *engine = GetListenEngine();
    if (engine->StopListen(lListenHandle) != 0) return FALSE;
    if (engine->Fini() != 0) return FALSE;
    return ExportSuccess();
}

LONG NET_VIG_StartServer(char *sLocalIP, WORD wLocalPort, BYTE bProtocol) {
    if (!ExportInitialised()) return -1;
    CListenEngine *engine = GetListenEngine();
    engine->Init();
    int32_t handle = -1;
    if (engine->StartServer(sLocalIP, wLocalPort, bProtocol, &handle, 1) != 0) {
        engine->Fini();
        return -1;
    }
    GetGlobalCtrl()->GetLocalIP();
    SDK_INFO("StartServer at %s :%d!", sLocalIP ? sLocalIP : "0.0.0.0", (int)wLocalPort);
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

BOOL NET_VIG_StopServer(LONG lServerHandle) { return NET_VIG_StopListen_V30(lServerHandle); }

BOOL NET_VIG_StartListen(char *sLocalIP, WORD wLocalPort) {
    if (!ExportInitialised()) return FALSE;
    CListenEngine *engine = GetListenEngine();
    engine->Init();
    if (engine->StartListenLegacy(sLocalIP, wLocalPort) != 0) {
        engine->Fini();
        return FALSE;
    }
    return ExportSuccess();
}

BOOL NET_VIG_StopListen(void) {
    if (!ExportInitialised()) return FALSE;
    CListenEngine *engine = GetListenEngine();
    // The use count is given back only for a listener that was stopped: a
    // stop without a running listener must not idle the engine under the
    // servers that still run.
    if (engine->StopListenLegacy() != 0) return FALSE;
    if (engine->Fini() != 0) return FALSE;
    return ExportSuccess();
}
