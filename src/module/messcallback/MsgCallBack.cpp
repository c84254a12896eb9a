#include "module/messcallback/MsgCallBack.h"

#include <atomic>
#include <new>

namespace {
std::atomic<CMsgCallBack *> g_instance{nullptr};
std::atomic<bool> g_failNextCreate{false};
}  // namespace

CMsgCallBack::CMsgCallBack() { QPR_MutexCreate(&m_poolLock, -1); }

CMsgCallBack::~CMsgCallBack() { QPR_MutexDestroy(&m_poolLock); }

int32_t CreateMsgCallBackInstance() {
    if (g_failNextCreate.exchange(false)) return -1;
    if (g_instance.load()) return 0;
    CMsgCallBack *object = new (std::nothrow) CMsgCallBack();
    if (!object) return -1;
    CMsgCallBack *expected = nullptr;
    if (!g_instance.compare_exchange_strong(expected, object)) delete object;
    return 0;
}

void DestroyMsgCallBackInstance() { delete g_instance.exchange(nullptr); }

CMsgCallBack *GetMsgCallBackInstance() { return g_instance.load(); }

void MsgCallBackTestFailNextCreate() { g_failNextCreate.store(true); }
