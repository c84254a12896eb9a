/*
 * Calls registered live-view callbacks from one background thread, with a timed wait between
 * passes over the table. The first registration starts that thread, and the last removal posts the
 * exit semaphore and joins it, both under the table lock, so the count and the thread change
 * together. Each entry also has its own lock, which the thread holds during the callback. Code
 * that needs both locks takes the table lock first; the thread takes entry locks alone, so a
 * caller can join it while holding the table lock.
 */
#include "module/preview/ExchangeProxy.h"

#include <errno.h>

#include "base/common/TimeScale.h"
#include "base/sdklog/SdkLog.h"

namespace {
// Copied over an entry to free it: handle -1 makes Run skip it, and registered 0 lets the slot be
// taken again.
const ExchangeProxyEntry kFreeEntry = {-1, -1, nullptr, nullptr, 0};
}  // namespace

IExchangeProxy::IExchangeProxy() {
    for (int32_t i = 0; i < kEntries; ++i) m_entries[i] = kFreeEntry;
    Init();
}

IExchangeProxy::~IExchangeProxy() { Fini(); }

// A repeated call returns 0 at once. m_initialised is set last, so after a failure the other
// methods refuse to touch the locks.
int32_t IExchangeProxy::Init() {
    if (m_initialised) return 0;
    if (QPR_MutexCreate(&m_tableLock, -1) != 0) return -1;
    for (int32_t i = 0; i < kEntries; ++i) {
        if (QPR_MutexCreate(&m_entryLocks[i], -1) != 0) {
            WriteSdkLog(SDK_LOG_ERROR, __FILE__, __LINE__, "Create QPR_MUTEX_T failed! error:%d",
                        (int32_t)QPR_GetSystemLastError());
            // If creation fails at i = 3, only locks 0 to 2 exist, and just those are destroyed.
            for (int32_t k = 0; k < i; ++k) QPR_MutexDestroy(&m_entryLocks[k]);
            QPR_MutexDestroy(&m_tableLock);
            return -1;
        }
    }
    // The count starts at 0, so the wait in Run times out until a stop posts it.
    if (QPR_SemCreate(&m_semExit, 0) != 0) {
        for (int32_t k = 0; k < kEntries; ++k) QPR_MutexDestroy(&m_entryLocks[k]);
        QPR_MutexDestroy(&m_tableLock);
        WriteSdkLog(SDK_LOG_ERROR, __FILE__, __LINE__, "Create m_semExit QPR_MUTEX_T failed! error:%d",
                    (int32_t)QPR_GetSystemLastError());
        return -1;
    }
    m_initialised = 1;
    return 0;
}

int32_t IExchangeProxy::Fini() {
    if (!m_initialised) return 0;
    // A thread still running at unload is stopped first, so that nothing
    // touches the locks destroyed below.
    QPR_MutexLock(&m_tableLock);
    if (m_thread) {
        QPR_SemPost(&m_semExit);
        QPR_Thread_Wait(m_thread);
        m_thread = nullptr;
    }
    QPR_MutexUnlock(&m_tableLock);
    m_initialised = 0;
    for (int32_t i = 0; i < kEntries; ++i) QPR_MutexDestroy(&m_entryLocks[i]);
    QPR_MutexDestroy(&m_tableLock);
    QPR_SemDestroy(&m_semExit);
    return 0;
}

int32_t IExchangeProxy::RigisterCommandIndex(const ExchangeProxyEntry *entry) {
    if (!m_initialised || !entry || entry->handle < 0 || entry->handle >= kEntries) return -1;
    int32_t handle = entry->handle;
    QPR_MutexLock(&m_tableLock);
    if (m_entries[handle].registered) {
        WriteSdkLog(SDK_LOG_ERROR, __FILE__, __LINE__,
                    "(IExchangeProxy::RigisterCommandIndex)this preview[%d][%x] is registered.", handle,
                    (uint32_t)(uintptr_t)entry->user);
        QPR_MutexUnlock(&m_tableLock);
        return -1;
    }
    // The thread is started before the count or the entry changes, so a failed start leaves the
    // table as it was.
    if (m_count == 0) {
        m_thread = QPR_Thread_Create(&IExchangeProxy::ProxyThread, this, 0, 0, 0, 0);
        if (!m_thread) {
            WriteSdkLog(SDK_LOG_ERROR, __FILE__, __LINE__, "Create thread failed! error:%d",
                        (int32_t)QPR_GetSystemLastError());
            QPR_MutexUnlock(&m_tableLock);
            return -1;
        }
    }
    ++m_count;
    // The entry is filled while the table lock is still held, so that two
    // registrations of one handle cannot both pass the check above.
    QPR_MutexLock(&m_entryLocks[handle]);
    // The struct is copied and need not outlive this call, but what user points to must last until
    // the handle is unregistered.
    m_entries[handle] = *entry;
    m_entries[handle].registered = 1;
    QPR_MutexUnlock(&m_entryLocks[handle]);
    QPR_MutexUnlock(&m_tableLock);
    return 0;
}

int32_t IExchangeProxy::UnRigisterCommandIndex(int32_t handle) {
    if (!m_initialised || handle < 0 || handle >= kEntries) return -1;
    QPR_MutexLock(&m_tableLock);
    // Waits for a callback of this handle that is running on the proxy thread.
    QPR_MutexLock(&m_entryLocks[handle]);
    if (!m_entries[handle].registered) {
        QPR_MutexUnlock(&m_entryLocks[handle]);
        QPR_MutexUnlock(&m_tableLock);
        WriteSdkLog(SDK_LOG_ERROR, __FILE__, __LINE__,
                    "(IExchangeProxy::RigisterCommandIndex)this preview[%d] is not registered.", handle);
        return -1;
    }
    m_entries[handle] = kFreeEntry;
    QPR_MutexUnlock(&m_entryLocks[handle]);
    // The table lock stays held through the join, so no registration can start a second thread
    // meanwhile. The thread finishes its current pass first, so this may wait for callbacks of a
    // pass already under way.
    if (--m_count == 0 && m_thread) {
        QPR_SemPost(&m_semExit);
        QPR_Thread_Wait(m_thread);
        m_thread = nullptr;
    }
    QPR_MutexUnlock(&m_tableLock);
    return 0;
}

int32_t IExchangeProxy::GetRegisteredCount() {
    if (!m_initialised) return 0;
    CQprMutexGuard guard(&m_tableLock);
    return m_count;
}

bool IExchangeProxy::IsThreadRunning() {
    if (!m_initialised) return false;
    CQprMutexGuard guard(&m_tableLock);
    return m_thread != nullptr;
}

uint32_t IExchangeProxy::ProxyThread(void *arg) {
    static_cast<IExchangeProxy *>(arg)->Run();
    return 0;
}

void IExchangeProxy::Run() {
    for (;;) {
        // The period belongs to the thread, not to the entry: a view registered 3 s into an
        // unscaled 5 s wait gets its first call about 2 s later.
        int32_t rc = QPR_SemTimedWait(&m_semExit, (int32_t)ScaleLongPeriodMs(kTickMs));
        if (rc == 0) return;                                     // posted: stop
        if (QPR_GetSystemLastError() != ETIMEDOUT) return;       // semaphore gone
        for (int32_t i = 0; i < kEntries; ++i) {
            QPR_MutexLock(&m_entryLocks[i]);
            ExchangeProxyEntry &e = m_entries[i];
            // Runs under the entry lock, so a slow callback holds up the removal of its own handle
            // and delays the entries after it.
            if (e.handle != -1 && e.callBack) e.callBack(e.user, nullptr, 0, 10);
            QPR_MutexUnlock(&m_entryLocks[i]);
        }
    }
}

IExchangeProxy *GetExchangeProxy() {
    static IExchangeProxy proxy;
    return &proxy;
}

namespace {
// The proxy is initialised at library load.
[[maybe_unused]] IExchangeProxy *const g_loadProxy = GetExchangeProxy();
}  // namespace
