#include "base/protocol/CommandFactory.h"
#include "base/protocol/VeyAsyncIOInstance.h"
#include "base/protocol/rtsp/RtspProtocolInstance.h"

#include <atomic>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandInstance.h"
#include "base/sdklog/SdkLog.h"

namespace {

// Registered kinds; constant-initialised so that modules may register from
// their static initialisers in any order.
std::atomic<const COMMAND_INSTANCE_FUNCS *> g_commandTypes[COMMAND_TYPE_COUNT];

// Kinds tested by DestroyCommandInstance, in this order.
constexpr int32_t kDestroyOrder[] = {COMMAND_TYPE_BLOCKING, COMMAND_TYPE_RTSP, COMMAND_TYPE_ASYNC};

// One row of the factory rule: commands [first, last] pick `lowModeType` for
// link modes below the RTSP modes (unless a row of exact commands below says
// otherwise) and `rtspType` for the RTSP modes.
struct FactoryRule {
    uint32_t first;
    uint32_t last;
    int32_t lowModeType;
    int32_t rtspType;
};

constexpr FactoryRule kFactoryRules[] = {
    // live view over TCP and UDP: the completion queue; its other link modes block
    {0x30000, 0x30001, COMMAND_TYPE_ASYNC, COMMAND_TYPE_RTSP},
    {0x30002, 0x30003, COMMAND_TYPE_BLOCKING, COMMAND_TYPE_RTSP},
    {0x130000, 0x130003, COMMAND_TYPE_BLOCKING, COMMAND_TYPE_RTSP},  // zero-channel live view
    // playback by name and by time, forwards and in reverse
    {0x30101, 0x30102, COMMAND_TYPE_BLOCKING, COMMAND_TYPE_RTSP},
    {0x30123, 0x30124, COMMAND_TYPE_BLOCKING, COMMAND_TYPE_RTSP},
    {0x11610A, 0x11610A, COMMAND_TYPE_BLOCKING, COMMAND_TYPE_RTSP},
    // searches, alarm channels and the push heart link: the completion queue in every mode
    {0x30100, 0x30100, COMMAND_TYPE_ASYNC, COMMAND_TYPE_ASYNC},
    {0x30400, 0x30400, COMMAND_TYPE_ASYNC, COMMAND_TYPE_ASYNC},
    {0x30E00, 0x30E00, COMMAND_TYPE_ASYNC, COMMAND_TYPE_ASYNC},
    {0x90413, 0x90413, COMMAND_TYPE_ASYNC, COMMAND_TYPE_ASYNC},
    {0x111000, 0x111000, COMMAND_TYPE_ASYNC, COMMAND_TYPE_ASYNC},
    {0x111020, 0x111020, COMMAND_TYPE_ASYNC, COMMAND_TYPE_ASYNC},
    {0x111040, 0x111040, COMMAND_TYPE_ASYNC, COMMAND_TYPE_ASYNC},
    {0x1110C1, 0x1110C1, COMMAND_TYPE_ASYNC, COMMAND_TYPE_ASYNC},
    {0x111FFF, 0x111FFF, COMMAND_TYPE_ASYNC, COMMAND_TYPE_ASYNC},
};

// The three kinds register on the factory's first use.
void RegisterBuiltInTypes() {
    if (!g_commandTypes[COMMAND_TYPE_BLOCKING].load(std::memory_order_acquire))
        RegisterCommandInstanceType(COMMAND_TYPE_BLOCKING, IVeyProtocolInstance::Funcs());
    if (!g_commandTypes[COMMAND_TYPE_ASYNC].load(std::memory_order_acquire)) RegisterVeyAsyncIOInstanceType();
    if (!g_commandTypes[COMMAND_TYPE_RTSP].load(std::memory_order_acquire)) RegisterRtspProtocolInstanceType();
}

}  // namespace

int32_t RegisterCommandInstanceType(int32_t nType, const COMMAND_INSTANCE_FUNCS *pFuncs) {
    if (nType < 0 || nType >= COMMAND_TYPE_COUNT || nType == COMMAND_TYPE_UNUSED || !pFuncs ||
        !pFuncs->pfnCreate || !pFuncs->pfnDestroy || !pFuncs->pfnIsType)
        return -1;
    const COMMAND_INSTANCE_FUNCS *expected = nullptr;
    if (g_commandTypes[nType].compare_exchange_strong(expected, pFuncs)) return 0;
    return expected == pFuncs ? 0 : -1;
}

int32_t GetCommandInstanceType(uint32_t dwCommand, uint32_t dwLinkMode) {
    for (const FactoryRule &rule : kFactoryRules) {
        if (dwCommand < rule.first || dwCommand > rule.last) continue;
        return dwLinkMode >= COMMAND_LINK_RTSP ? rule.rtspType : rule.lowModeType;
    }
    return COMMAND_TYPE_BLOCKING;
}

ICommandInterface *CreateCommandInstance(const COMMAND_LINK_PARAM *pParam) {
    if (!pParam) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return nullptr;
    }
    RegisterBuiltInTypes();
    int32_t type = GetCommandInstanceType(pParam->nCommand, pParam->nLinkMode);
    const COMMAND_INSTANCE_FUNCS *funcs = g_commandTypes[type].load(std::memory_order_acquire);
    if (!funcs) {
        SDK_ERROR("CreateCommandInstance: link type %d not available, cmd=%#x", type, pParam->nCommand);
        SetSdkLastError(NET_VIG_NOSUPPORT);
        return nullptr;
    }
    return funcs->pfnCreate();
}

int32_t DestroyCommandInstance(ICommandInterface *pInstance) {
    RegisterBuiltInTypes();
    if (pInstance) {
        for (int32_t type : kDestroyOrder) {
            const COMMAND_INSTANCE_FUNCS *funcs = g_commandTypes[type].load(std::memory_order_acquire);
            if (funcs && funcs->pfnIsType(pInstance) == 0) return funcs->pfnDestroy(pInstance);
        }
    }
    SetSdkLastError(NET_VIG_PARAMETER_ERROR);
    return -1;
}

int32_t ShellExecuteCommand::CreateCommandInstance(SHORT_COMMAND_PARAM *pParam) {
    if (!pParam || pParam->dwSize != sizeof(SHORT_COMMAND_PARAM)) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    ICommandInterface *link = ::CreateCommandInstance(&pParam->struLinkParam);
    if (!link) {
        SDK_ERROR("ShellExecuteCommand::CreateCommandInstance failed");
        // A kind that is not available keeps its own "not supported" code.
        SdkErrorCode cause = 0;
        GetGlobalCtrl()->GetLastError(&cause);
        if (cause != NET_VIG_NOSUPPORT) SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    int32_t result = link->OpenConnection(&pParam->struLinkParam);
    if (result == 0) {
        result = link->SendHeaderWithRecv(pParam->struLinkParam.nCommand, &pParam->struSendBuf, &pParam->struRecvBuf);
        // Closing must not replace the exchange's own error.
        SdkErrorCode cause = 0;
        GetGlobalCtrl()->GetLastError(&cause);
        link->CloseConnection();
        SetSdkLastError(cause);
    }
    DestroyCommandInstance(link);
    return result;
}
