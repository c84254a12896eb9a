#include "base/protocol/rtsp/TransUnitMgr.h"

#include <string.h>

#include "QprUtil.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {

typedef int32_t (*SetWriteLogFunFn)(void (*)(int32_t, const char *));
typedef int32_t (*InitLibFn)();
typedef int32_t (*FiniLibFn)();
typedef int32_t (*SetLocalIPFn)(const void *, int32_t);

// Writes the transport library's lines into our log as plain text.
void TransportLogHook(int32_t level, const char *text) {
    if (text) WriteSdkLog(level, "src/base/protocol/rtsp/TransUnit", 0, "%s", text);
}

}  // namespace

CTransUnitMgr *GetTransUnitMgr() {
    static CTransUnitMgr mgr;
    return &mgr;
}

bool CTransUnitMgr::IsLoaded() {
    CQprLockGuard guard(&m_lock);
    return m_module != nullptr;
}

void *CTransUnitMgr::Symbol(const char *name) {
    CQprLockGuard guard(&m_lock);
    return m_module ? QPR_GetLibrarySymbol(m_module, name) : nullptr;
}

int32_t CTransUnitMgr::Load() {
    CQprLockGuard guard(&m_lock);
    if (m_module) return 0;
    QPR_HANDLE module = GetGlobalCtrl()->LoadOutsideLib(OUTSIDE_LIB_FERROCAST);
    if (!module) {
        SDK_ERROR("Load Ferrocast failed, init count[%d]", m_iInitCount);
        SetSdkLastError(84);
        return -1;
    }
    if (auto setLog = reinterpret_cast<SetWriteLogFunFn>(QPR_GetLibrarySymbol(module, "Ferrocast_SetWriteLogFun")))
        setLog(TransportLogHook);
    auto initLib = reinterpret_cast<InitLibFn>(QPR_GetLibrarySymbol(module, "Ferrocast_InitLib"));
    if (!initLib || initLib() == -1) {
        if (auto finiLib = reinterpret_cast<FiniLibFn>(QPR_GetLibrarySymbol(module, "Ferrocast_FiniLib"))) finiLib();
        QPR_FreeLibrary(module);
        SetSdkLastError(84);
        return -1;
    }
    m_module = module;
    GlobalCtrl *global = GetGlobalCtrl();
    if (auto setLocal = reinterpret_cast<SetLocalIPFn>(QPR_GetLibrarySymbol(module, "Ferrocast_SetLocalIP"))) {
        if (global->IsBindEnabled() == 0) {
            char text[16] = {0};
            global->GetValidIPv4Text(text);
            setLocal(text, 2);
        }
    }
    SDK_INFO("Load Ferrocast success, init count[%d]", m_iInitCount);
    return 0;
}

void CTransUnitMgr::Unload() {
    CQprLockGuard guard(&m_lock);
    if (!m_module) return;
    if (auto finiLib = reinterpret_cast<FiniLibFn>(QPR_GetLibrarySymbol(m_module, "Ferrocast_FiniLib"))) finiLib();
    QPR_FreeLibrary(m_module);
    m_module = nullptr;
    SDK_INFO("Unload Ferrocast, init count[%d]", m_iInitCount);
}

int32_t CTransUnitMgr::SetLocalIP(const void *address, int32_t family) {
    CQprLockGuard guard(&m_lock);
    if (!m_module || !address) return -1;
    auto setLocal = reinterpret_cast<SetLocalIPFn>(QPR_GetLibrarySymbol(m_module, "Ferrocast_SetLocalIP"));
    if (!setLocal) return -1;
    return setLocal(address, family) == -1 ? -1 : 0;
}
