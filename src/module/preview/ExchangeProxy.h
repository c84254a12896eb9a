// The live view's shared timer: a table of 512 registrations and
// one thread, running exactly while at least one live view is registered,
// that every 5000 ms (scaled by the long-period hook of TimeScale.h in tests)
// calls each registered callback with (user value, null, 0, 10).
// Once UnRigisterCommandIndex returns, the callback of that handle is not
// running and will not run again.
#ifndef EXCHANGE_PROXY_H
#define EXCHANGE_PROXY_H

#include <stdint.h>

#include "QprBase.h"
#include "QprWait.h"
#include "module/preview/PreviewTypes.h"

class IExchangeProxy {
public:
    enum { kEntries = PREVIEW_MAX_SESSIONS, kTickMs = 5000 };

    IExchangeProxy();
    ~IExchangeProxy();
    IExchangeProxy(const IExchangeProxy &) = delete;
    IExchangeProxy &operator=(const IExchangeProxy &) = delete;

    int32_t Init();  // at load; 0 or -1
    int32_t Fini();  // at unload
    // 0, or -1: not initialised, handle not in 0..511, already registered,
    // thread cannot start.
    int32_t RigisterCommandIndex(const ExchangeProxyEntry *entry);
    // 0, or -1: not initialised, handle not in 0..511, not registered.
    int32_t UnRigisterCommandIndex(int32_t handle);

    // Test hooks.
    int32_t GetRegisteredCount();
    bool IsThreadRunning();
    bool IsInitialised() const { return m_initialised != 0; }

private:
    static uint32_t ProxyThread(void *arg);
    void Run();

    int32_t m_count = 0;
    QPR_MUTEX_T m_tableLock;
    QPR_SEM_T m_semExit = nullptr;
    QPR_THREAD_T m_thread = nullptr;
    ExchangeProxyEntry m_entries[kEntries];
    QPR_MUTEX_T m_entryLocks[kEntries];
    int32_t m_initialised = 0;
};

IExchangeProxy *GetExchangeProxy();

#endif  // EXCHANGE_PROXY_H
