// One keep-alive object per start: its own thread, wake semaphore, stop flag,
// worker pool and per-login work items, so a keep-alive that is still
// stopping never shares state with the one the next login starts.
#include "base/usercontrol/KeepAlive.h"

#include <errno.h>
#include <stdlib.h>

#include <atomic>
#include <new>

#include "QprThreadPool.h"
#include "QprWait.h"
#include "base/common/TimeScale.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandFactory.h"
#include "base/protocol/DeviceCommandCode.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserLogon.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

constexpr uint32_t kStatusSessionUnknown = 30;

std::atomic<int32_t> g_threads{0};

void PostException(uint32_t type, int32_t u) {
    if (CMsgCallBack *messages = GetMsgCallBackInstance()) messages->PostExceptionMessage(type, u, u);
}

class UserKeepAlive {
public:
    static UserKeepAlive *Start();
    void Stop();

private:
    // The work item of one login: queued at most once at a time, so a device
    // slower than the period is not tested by several workers at once.
    struct Item {
        UserKeepAlive *owner;
        int32_t u;
        std::atomic<uint32_t> generation;
        std::atomic<bool> queued;
    };

    UserKeepAlive() {
        for (int32_t u = 0; u < USER_TABLE_SIZE; ++u) {
            m_items[u].owner = this;
            m_items[u].u = u;
            m_items[u].generation = 0;
            m_items[u].queued = false;
        }
    }
    ~UserKeepAlive() = default;

    static uint32_t UserExchange(void *arg);
    void UserLoopCheckExchange(QPR_THREADPOOLFLEX_T pool);
    static bool QueueLogin(int32_t u, const USER_LOGIN_RECORD *record, void *context);
    static void KeepAliveWorker(void *item);
    void TestDevice(int32_t u, uint32_t generation);

    std::atomic<bool> m_stop{false};
    QPR_SEM_T m_wake = nullptr;
    QPR_THREAD_T m_thread = nullptr;
    QPR_THREADPOOLFLEX_T m_pool = nullptr;  // used by the round only, on the keep-alive thread
    Item m_items[USER_TABLE_SIZE];
};

UserKeepAlive *UserKeepAlive::Start() {
    UserKeepAlive *self = new (std::nothrow) UserKeepAlive();
    if (!self) return nullptr;
    if (QPR_SemCreate(&self->m_wake, 0) != 0) {
        SDK_ERROR("create UserExchange thread failed[syserr: %d]!!!", (int)QPR_GetSystemLastError());
        delete self;
        return nullptr;
    }
    g_threads.fetch_add(1);
    self->m_thread = QPR_Thread_Create(UserExchange, self, KEEPALIVE_THREAD_STACK, 0, 0, 0);
    if (!self->m_thread) {
        SDK_ERROR("create UserExchange thread failed[syserr: %d]!!!", (int)QPR_GetSystemLastError());
        g_threads.fetch_sub(1);
        QPR_SemDestroy(&self->m_wake);
        delete self;
        return nullptr;
    }
    return self;
}

void UserKeepAlive::Stop() {
    m_stop = true;
    QPR_SemPost(&m_wake);
    QPR_Thread_Wait(m_thread);
    m_thread = nullptr;
    QPR_SemDestroy(&m_wake);
    delete this;
}

uint32_t UserKeepAlive::UserExchange(void *arg) {
    UserKeepAlive *self = static_cast<UserKeepAlive *>(arg);
    QPR_THREADPOOLFLEX_T pool = QPR_ThreadPoolFlex_Create(KEEPALIVE_MAX_WORKERS, KEEPALIVE_WORKER_IDLE_MS,
                                                          KeepAliveWorker, KEEPALIVE_WORKER_STACK);
    if (!pool) {
        SDK_ERROR("ThreadPool created failed in UserExchange");
        g_threads.fetch_sub(1);
        return 0;
    }
    // A post of the wake semaphore is the stop signal; a time-out is the next round.
    while (!self->m_stop) {
        if (QPR_SemTimedWait(&self->m_wake, (int32_t)ScaleLongPeriodMs(KEEPALIVE_PERIOD_MS)) == 0) break;
        if (QPR_GetSystemLastError() != ETIMEDOUT || self->m_stop) break;
        self->UserLoopCheckExchange(pool);
    }
    // Waits for the workers still testing a device; queued tests are dropped.
    QPR_ThreadPoolFlex_Destroy(pool);
    g_threads.fetch_sub(1);
    return 0;
}

void UserKeepAlive::UserLoopCheckExchange(QPR_THREADPOOLFLEX_T pool) {
    m_pool = pool;
    GetUserCtrl()->ForEachUser(QueueLogin, this);
    m_pool = nullptr;
}

// Under the table lock: queue the login unless its test is still pending.
bool UserKeepAlive::QueueLogin(int32_t u, const USER_LOGIN_RECORD *record, void *context) {
    UserKeepAlive *self = static_cast<UserKeepAlive *>(context);
    if (self->m_stop) return false;
    if (record->summary.pushLogin != 0) return true;
    Item &item = self->m_items[u];
    if (item.queued.exchange(true)) return true;
    item.generation = GetUserCtrl()->GetUserGeneration(u);
    if (QPR_ThreadPoolFlex_Work(self->m_pool, &item) != 0) {
        item.queued = false;
        SDK_ERROR("UserLoopCheckExchange QPR_ThreadPoolFlex_Work failed,system error is[%d]",
                  (int)QPR_GetSystemLastError());
    }
    return true;
}

void UserKeepAlive::KeepAliveWorker(void *arg) {
    Item *item = static_cast<Item *>(arg);
    item->owner->TestDevice(item->u, item->generation.load());
    item->queued = false;
}

void UserKeepAlive::TestDevice(int32_t u, uint32_t generation) {
    UserCtrl *users = GetUserCtrl();
    for (int32_t relogons = 0; !m_stop; ++relogons) {
        // The slot may have been logged out, or given to another login, since it was queued.
        if (users->IsSameLogin(u, generation) != 0) return;
        SHORT_COMMAND_PARAM param{};
        param.dwSize = sizeof(param);
        param.struLinkParam.nLinkMode = COMMAND_LINK_TCP;
        param.struLinkParam.nCommand = CMD_KEEPALIVE;
        param.struLinkParam.nUserId = users->GetDevUserID(u);
        param.struLinkParam.nDevVersion = users->GetDevVersion(u);
        users->GetUserAddress(u, &param.struLinkParam.struDevAddr);
        GetGlobalCtrl()->GetConnectTime(&param.struLinkParam.nConnectTimeOut, nullptr);
        const int32_t result = ShellExecuteCommand::CreateCommandInstance(&param);
        free(param.struRecvBuf.pBuf);  // a keep-alive reply carries nothing the library reads
        if (users->IsSameLogin(u, generation) != 0) return;

        uint8_t *posted = &users->GetDeviceInfo(u)->exceptionPosted;
        if (result == 0) {
            if (__atomic_exchange_n(posted, 0, __ATOMIC_ACQ_REL) != 0) PostException(EXCEPTION_KEEPALIVE_RESUMED, u);
            return;
        }
        PostException(EXCEPTION_KEEPALIVE_LOST, u);
        __atomic_store_n(posted, 1, __ATOMIC_RELEASE);
        if (param.struRecvBuf.nDvrStatus != kStatusSessionUnknown || relogons >= kCommandMaxRelogons || m_stop)
            return;
        if (ReLogonDevice(u) != 0) return;
    }
}

void *StartKeepAlive() { return UserKeepAlive::Start(); }
void StopKeepAlive(void *keepAlive) {
    if (keepAlive) static_cast<UserKeepAlive *>(keepAlive)->Stop();
}

[[maybe_unused]] const bool g_registered = (RegisterUserKeepAlive(), true);

}  // namespace

void RegisterUserKeepAlive() {
    static const UserKeepAliveHooks hooks = {StartKeepAlive, StopKeepAlive};
    SetUserKeepAliveHooks(&hooks);
}

int32_t GetUserKeepAliveThreadCount() { return g_threads.load(); }
