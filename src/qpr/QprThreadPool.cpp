// Fixed thread pools (a table of 64 pools with preallocated worker records)
// and flexible thread pools (an item queue served by detached workers).
#include "QprThreadPool.h"

#include <errno.h>

#include <atomic>
#include <new>

#include "QprStartup.h"
#include "QprUtil.h"
#include "QprWait.h"

namespace {

// Writes a runtime failure line without disturbing the caller's last error.
void Diag(const char *text) {
    int saved = errno;
    QPR_OutputDebug("%s", text);
    errno = saved;
}

}  // namespace

// ============================================================================
// Fixed pools
// ============================================================================
struct QprWorkerRecord {
    int32_t index;  // position in the pool; below the initial count: never ends on its own
    QprThreadPoolRecord *pool;
    int32_t idle;    // 1 idle, 0 busy
    int32_t stop;    // under the pool lock; set before the start semaphore is posted to end the worker
    QPR_THREAD_T thread;  // null while the record is free
    QPR_SEM_T startSem;
    QPR_THREADPOOL_JOB job;
    void *arg;
    bool exited;  // ended after its idle time-out; the thread is still to be joined
};

struct QprThreadPoolRecord {
    std::atomic<int32_t> inUse;
    int32_t closing;
    int32_t maxCount;
    int32_t initialCount;
    int32_t currCount;
    int32_t stackSize;
    int32_t idleTimeout;
    QPR_MUTEX_T lock;
    QPR_COND_T idleCond;          // a worker became idle or left, or the pool closes
    std::atomic<int32_t> users;   // callers inside QPR_ThreadPool_Work
    QprWorkerRecord workers[MAX_THREAD_PER_THREADPOOL];
};

namespace {

struct PoolTable {
    QPR_MUTEX_T lock;
    std::atomic<bool> ready{false};
    QprThreadPoolRecord pools[QPR_MAX_THREADPOOL_COUNT];
};
PoolTable g_poolTable;

constexpr uint32_t kDefaultStack = 0x100000;

bool IsPoolInTable(QPR_THREADPOOL_T pool) {
    for (auto &p : g_poolTable.pools)
        if (&p == pool) return true;
    return false;
}

QPR_THREADPOOL_T QPR_GetIdleThreadPool_Local() {
    if (!g_poolTable.ready.load()) {
        errno = EPERM;
        return nullptr;
    }
    CQprMutexGuard guard(&g_poolTable.lock);
    for (auto &p : g_poolTable.pools) {
        if (p.inUse.load() == 0) {
            p.inUse.store(1);
            return &p;
        }
    }
    errno = EMFILE;
    return nullptr;
}

void QPR_ReleaseThreadPool_Local(QPR_THREADPOOL_T pool) {
    if (!g_poolTable.ready.load()) {
        pool->inUse.store(0);
        return;
    }
    CQprMutexGuard guard(&g_poolTable.lock);
    pool->inUse.store(0);
}

void ClearWorker(QprWorkerRecord *w) {
    w->idle = 0;
    w->stop = 0;
    w->thread = nullptr;
    w->startSem = nullptr;
    w->job = nullptr;
    w->arg = nullptr;
    w->exited = false;
}

// Joins a worker that ended after its idle time-out. Pool lock held; the
// thread only returns after releasing that lock, so the join is short.
void ReapWorker(QprWorkerRecord *w) {
    QPR_Thread_Wait(w->thread);
    ClearWorker(w);
}

// After a job: false when the worker was told to stop, otherwise marks it
// idle. The stop flag is written under the pool lock while the job may still
// run, so it is read under that lock too.
bool QPR_SetIdle_Local(QprWorkerRecord *w) {
    QprThreadPoolRecord *pool = w->pool;
    QPR_MutexLock(&pool->lock);
    const bool stop = w->stop != 0;
    if (!stop) {
        w->idle = 1;
        QPR_CondBroadcast(pool->idleCond);
    }
    QPR_MutexUnlock(&pool->lock);
    return !stop;
}

uint32_t f_Thread_Svc(void *param) {
    QprWorkerRecord *w = static_cast<QprWorkerRecord *>(param);
    if (!w) {
        Diag("rtdiag !!! f_Thread_Svc pParam == NULL error, return NULL 1");
        return 0;
    }
    QprThreadPoolRecord *pool = w->pool;
    const bool unlimited = pool->idleTimeout == -1 || w->index < pool->initialCount;
    for (;;) {
        int32_t rc = unlimited ? QPR_SemWait(&w->startSem) : QPR_SemTimedWait(&w->startSem, pool->idleTimeout);
        if (rc != 0) {
            // A job may have been handed over between the time-out and here.
            QPR_MutexLock(&pool->lock);
            if (QPR_SemTimedWait(&w->startSem, 0) != 0) {
                QPR_SemDestroy(&w->startSem);
                w->job = nullptr;
                w->arg = nullptr;
                w->idle = 0;
                w->exited = true;
                pool->currCount--;
                QPR_CondBroadcast(pool->idleCond);  // room for a new worker
                QPR_MutexUnlock(&pool->lock);
                return 0;
            }
            QPR_MutexUnlock(&pool->lock);
        }
        // A job handed over before a stop still runs: its caller was told it
        // was taken.
        if (w->job) {
            w->job(w->arg);
            w->job = nullptr;
            w->arg = nullptr;
        }
        if (!QPR_SetIdle_Local(w)) return 0;
    }
}

// Pool lock held.
int32_t QPR_CreateThread_Local(QPR_THREADPOOL_T pool) {
    if (pool->currCount == pool->maxCount) {
        Diag("rtdiag !!! QPR_CreateThread_Local (pThreadPool->nCurrCount == pThreadPool->nMaxCount) error, "
             "return -1, 1");
        errno = EAGAIN;
        return QPR_ERROR;
    }
    QprWorkerRecord *w = nullptr;
    for (int32_t i = 0; i < pool->maxCount; ++i) {
        QprWorkerRecord *cand = &pool->workers[i];
        if (cand->thread && cand->exited) ReapWorker(cand);
        if (!cand->thread) {
            w = cand;
            w->index = i;
            break;
        }
    }
    if (!w) {  // cannot happen while the count is below the maximum
        errno = EAGAIN;
        return QPR_ERROR;
    }
    w->job = nullptr;
    w->arg = nullptr;
    if (QPR_SemCreate(&w->startSem, 0) != 0) {
        Diag("rtdiag !!! QPR_CreateThread_Local QPR_SemCreate error, return -1 2");
        return QPR_ERROR;
    }
    w->stop = 0;
    w->exited = false;
    w->pool = pool;
    w->idle = 0;
    uint32_t stack = pool->stackSize ? (uint32_t)pool->stackSize : kDefaultStack;
    QPR_THREAD_T thread = QPR_Thread_Create(f_Thread_Svc, w, stack, 0, 0, 0);
    if (!thread) {
        Diag("rtdiag !!! QPR_CreateThread_Local QPR_Thread_Create error, return -1 3");
        int saved = errno;
        QPR_SemDestroy(&w->startSem);
        ClearWorker(w);
        errno = saved;
        return QPR_ERROR;
    }
    w->idle = 1;
    w->thread = thread;
    pool->currCount++;
    return 0;
}

// Pool lock held: the first idle worker, marked busy.
QprWorkerRecord *QPR_GetIdle_Local(QPR_THREADPOOL_T pool) {
    for (int32_t i = 0; i < pool->maxCount; ++i) {
        QprWorkerRecord *w = &pool->workers[i];
        if (w->idle && w->thread && !w->exited) {
            w->idle = 0;
            return w;
        }
    }
    return nullptr;
}

// Stops one worker, waiting (without the pool lock) until its job has ended.
// Called without the pool lock held.
int32_t QPR_DestroyThread_Local(QPR_THREADPOOL_T pool) {
    QPR_MutexLock(&pool->lock);
    QprWorkerRecord *w = nullptr;
    if (pool->currCount > 0) {
        for (int32_t i = 0; i < pool->maxCount && !w; ++i) {
            QprWorkerRecord *cand = &pool->workers[i];
            if (cand->thread && !cand->exited) w = cand;
        }
    }
    if (!w) {
        QPR_MutexUnlock(&pool->lock);
        return QPR_ERROR;
    }
    w->idle = 0;
    w->stop = 1;
    QPR_SemPost(&w->startSem);
    QPR_THREAD_T thread = w->thread;
    QPR_MutexUnlock(&pool->lock);

    QPR_Thread_Wait(thread);

    QPR_MutexLock(&pool->lock);
    QPR_SemDestroy(&w->startSem);
    ClearWorker(w);
    pool->currCount--;
    QPR_MutexUnlock(&pool->lock);
    return 0;
}

void QPR_DestroyAllThreads_Local(QPR_THREADPOOL_T pool) {
    for (int32_t i = 0; i < pool->maxCount; ++i)
        if (QPR_DestroyThread_Local(pool) != 0) break;
    QPR_MutexLock(&pool->lock);
    for (int32_t i = 0; i < pool->maxCount; ++i) {
        QprWorkerRecord *w = &pool->workers[i];
        if (w->thread && w->exited) ReapWorker(w);
    }
    QPR_MutexUnlock(&pool->lock);
}

int32_t QPR_InitThread_Local(QPR_THREADPOOL_T pool) {
    if (!pool) {
        Diag("rtdiag !!! QPR_InitThread_Local pThreadPool == NULL error, return -1 1");
        errno = EINVAL;
        return QPR_ERROR;
    }
    if (QPR_MutexCreate(&pool->lock, -1) != 0) return QPR_ERROR;
    if (QPR_CondCreate(&pool->idleCond) != 0) {
        int saved = errno;
        QPR_MutexDestroy(&pool->lock);
        errno = saved;
        return QPR_ERROR;
    }
    QPR_MutexLock(&pool->lock);
    for (int32_t i = 0; i < pool->initialCount; ++i) {
        if (QPR_CreateThread_Local(pool) != 0) {
            Diag("rtdiag !!! QPR_InitThread_Local QPR_CreateThread_Local error, return -1 2");
            int saved = errno;
            QPR_MutexUnlock(&pool->lock);
            QPR_DestroyAllThreads_Local(pool);
            QPR_CondDestroy(pool->idleCond);
            QPR_MutexDestroy(&pool->lock);
            errno = saved;
            return QPR_ERROR;
        }
    }
    QPR_MutexUnlock(&pool->lock);
    return 0;
}

bool UsablePool(QPR_THREADPOOL_T pool) { return pool && IsPoolInTable(pool) && pool->inUse.load() != 0; }

}  // namespace

int32_t QPR_InitThreadPoolTable_Local() {
    if (QPR_MutexCreate(&g_poolTable.lock, -1) != 0) return QPR_ERROR;
    for (auto &p : g_poolTable.pools) {
        if (p.inUse.load() != 0) continue;  // a pool left open from an earlier start-up
        p.closing = 0;
        p.currCount = 0;
        p.users.store(0);
        for (auto &w : p.workers) ClearWorker(&w);
    }
    g_poolTable.ready.store(true);
    return 0;
}

void QPR_FiniThreadPoolTable_Local() {
    if (!g_poolTable.ready.exchange(false)) return;
    QPR_MutexDestroy(&g_poolTable.lock);
}

QPR_THREADPOOL_T QPR_ThreadPool_Create(int32_t initialCount, int32_t maxCount, int32_t stackSize,
                                       int32_t idleTimeoutMs) {
    if (maxCount > MAX_THREAD_PER_THREADPOOL) {
        Diag("rtdiag !!! QPR_ThreadPool_Create nMaxCount > MAX_THREAD_PER_THREADPOOL error, return -1 1");
        errno = EINVAL;
        return nullptr;
    }
    if (maxCount < 1 || initialCount < 0 || initialCount > maxCount || stackSize < 0 || idleTimeoutMs < -1) {
        Diag("rtdiag !!! QPR_ThreadPool_Create param error, return -1 1");
        errno = EINVAL;
        return nullptr;
    }
    QPR_THREADPOOL_T pool = QPR_GetIdleThreadPool_Local();
    if (!pool) {
        Diag("rtdiag !!! QPR_ThreadPool_Create QPR_GetIdleThreadPool_Local error, return -1 2");
        return nullptr;
    }
    pool->closing = 0;
    pool->initialCount = initialCount;
    pool->maxCount = maxCount;
    pool->currCount = 0;
    pool->stackSize = stackSize;
    pool->idleTimeout = idleTimeoutMs;
    pool->users.store(0);
    for (auto &w : pool->workers) ClearWorker(&w);
    if (QPR_InitThread_Local(pool) != 0) {
        Diag("rtdiag !!! QPR_ThreadPool_Create QPR_InitThread_Local error, return -1 3");
        QPR_ReleaseThreadPool_Local(pool);
        return nullptr;
    }
    return pool;
}

QPR_THREADPOOL_T QPR_ThreadPool_CreateWithStack(int32_t initialCount, int32_t maxCount, int32_t stackSize) {
    return QPR_ThreadPool_Create(initialCount, maxCount, stackSize, -1);
}

QPR_THREADPOOL_T QPR_ThreadPool_CreateDefault(int32_t initialCount, int32_t maxCount) {
    return QPR_ThreadPool_Create(initialCount, maxCount, 0, -1);
}

int32_t QPR_ThreadPool_Work(QPR_THREADPOOL_T pool, QPR_THREADPOOL_JOB job, void *arg, int32_t wait) {
    if (!UsablePool(pool) || !job) {
        Diag("rtdiag !!! QPR_ThreadPool_Work param error, return -1 1");
        errno = EINVAL;
        return QPR_ERROR;
    }
    pool->users.fetch_add(1);
    QPR_MutexLock(&pool->lock);
    int32_t result = QPR_ERROR;
    int err = 0;
    for (;;) {
        if (pool->closing) {
            err = ECANCELED;
            break;
        }
        QprWorkerRecord *w = QPR_GetIdle_Local(pool);
        if (!w) {
            if (pool->currCount >= pool->maxCount) {
                if (!wait) {
                    err = EBUSY;
                    break;
                }
                QPR_CondWait(pool->idleCond, &pool->lock);  // a worker frees up, leaves, or the pool closes
                continue;
            }
            if (QPR_CreateThread_Local(pool) != 0 || !(w = QPR_GetIdle_Local(pool))) {
                err = errno ? errno : EAGAIN;
                break;
            }
        }
        w->job = job;
        w->arg = arg;
        QPR_SemPost(&w->startSem);
        result = 0;
        break;
    }
    if (pool->users.fetch_sub(1) == 1 && pool->closing) QPR_CondBroadcast(pool->idleCond);
    QPR_MutexUnlock(&pool->lock);
    if (result != 0) errno = err;
    return result;
}

int32_t QPR_ThreadPool_TryWork(QPR_THREADPOOL_T pool, QPR_THREADPOOL_JOB job, void *arg) {
    return QPR_ThreadPool_Work(pool, job, arg, 0);
}

int32_t QPR_ThreadPool_Destroy(QPR_THREADPOOL_T pool) {
    if (!UsablePool(pool)) {
        Diag("rtdiag !!! QPR_ThreadPool_Destroy pThreadPool == NULL return");
        errno = EINVAL;
        return QPR_ERROR;
    }
    QPR_MutexLock(&pool->lock);
    if (pool->closing) {
        QPR_MutexUnlock(&pool->lock);
        errno = EINVAL;
        return QPR_ERROR;
    }
    pool->closing = 1;
    QPR_CondBroadcast(pool->idleCond);
    // Callers still inside QPR_ThreadPool_Work see the flag and leave first.
    while (pool->users.load() > 0) QPR_CondWait(pool->idleCond, &pool->lock);
    QPR_MutexUnlock(&pool->lock);

    QPR_DestroyAllThreads_Local(pool);
    QPR_CondDestroy(pool->idleCond);
    pool->idleCond = nullptr;
    QPR_MutexDestroy(&pool->lock);
    QPR_ReleaseThreadPool_Local(pool);
    return 0;
}

int32_t QprTestThreadPoolWorkers(QPR_THREADPOOL_T pool) {
    if (!UsablePool(pool)) return QPR_ERROR;
    CQprMutexGuard guard(&pool->lock);
    return pool->currCount;
}

// ============================================================================
// Flexible pools
//
// The pool lock guards the queue and every count, so the decision of a worker
// to leave after its idle time-out and the decision of QPR_ThreadPoolFlex_Work
// to start a worker never miss each other. `idleCount` counts waiting workers
// that no item has been handed to yet: a work call that finds one hands it
// the item (one signal), otherwise it starts a new worker.
// ============================================================================
namespace {
struct FlexItem {
    FlexItem *next;
    void *item;
};
}  // namespace

struct QprThreadPoolFlexRecord {
    int32_t stackSize;
    int32_t closing;
    int32_t maxCount;
    int32_t currCount;
    int32_t idleCount;
    int32_t idleTimeout;
    QPR_THREADPOOLFLEX_CALLBACK callback;
    QPR_COND_T exitCond;  // a worker or a work call left while the pool closes
    QPR_COND_T workCond;  // an item was handed to an idle worker, or the pool closes
    QPR_MUTEX_T lock;
    FlexItem *first;
    FlexItem *last;
    int32_t count;
    std::atomic<int32_t> users;  // callers inside QPR_ThreadPoolFlex_Work
};

namespace {

uint32_t QPR_ThreadPoolFlex_Worker_Local(void *param) {
    QPR_THREADPOOLFLEX_T pool = static_cast<QPR_THREADPOOLFLEX_T>(param);
    QPR_MutexLock(&pool->lock);
    for (;;) {
        if (pool->closing) break;
        if (FlexItem *node = pool->first) {
            pool->first = node->next;
            if (!pool->first) pool->last = nullptr;
            pool->count--;
            QPR_MutexUnlock(&pool->lock);
            void *item = node->item;
            delete node;
            pool->callback(item);
            QPR_MutexLock(&pool->lock);
            continue;
        }
        // The last worker never leaves on its own, so it waits without limit.
        const bool mayLeave = pool->currCount > 1 && pool->idleTimeout != -1;
        pool->idleCount++;
        int32_t rc = mayLeave ? QPR_CondTimedWait(pool->workCond, &pool->lock, pool->idleTimeout)
                              : QPR_CondWait(pool->workCond, &pool->lock);
        if (rc != 0) {
            pool->idleCount--;  // timed out: nobody handed this worker an item
            if (!pool->closing && !pool->first && pool->currCount > 1) break;
        }
    }
    pool->currCount--;
    if (pool->closing) QPR_CondBroadcast(pool->exitCond);
    QPR_MutexUnlock(&pool->lock);
    return 0;
}

}  // namespace

QPR_THREADPOOLFLEX_T QPR_ThreadPoolFlex_Create(int32_t maxCount, int32_t idleTimeoutMs,
                                               QPR_THREADPOOLFLEX_CALLBACK callback, int32_t stackSize) {
    if (maxCount <= 0 || !callback || stackSize < 0 || idleTimeoutMs < -1) {
        errno = EINVAL;
        return nullptr;
    }
    QPR_THREADPOOLFLEX_T pool = new (std::nothrow) QprThreadPoolFlexRecord();
    if (!pool) {
        errno = ENOMEM;
        return nullptr;
    }
    if (QPR_MutexCreate(&pool->lock, -1) != 0) {
        delete pool;
        return nullptr;
    }
    if (QPR_CondCreate(&pool->workCond) != 0 || QPR_CondCreate(&pool->exitCond) != 0) {
        int saved = errno;
        if (pool->workCond) QPR_CondDestroy(pool->workCond);
        QPR_MutexDestroy(&pool->lock);
        delete pool;
        errno = saved;
        return nullptr;
    }
    pool->maxCount = maxCount;
    pool->idleTimeout = idleTimeoutMs;
    pool->callback = callback;
    if (stackSize > 0xFFFF)
        pool->stackSize = stackSize;
    else if (stackSize > 0)
        pool->stackSize = 0x10000;
    else
        pool->stackSize = (int32_t)kDefaultStack;
    return pool;
}

int32_t QPR_ThreadPoolFlex_Work(QPR_THREADPOOLFLEX_T pool, void *item) {
    if (!pool) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    pool->users.fetch_add(1);
    QPR_MutexLock(&pool->lock);
    int32_t result = QPR_ERROR;
    int err = 0;
    FlexItem *node = nullptr;
    if (pool->closing) {
        err = ECANCELED;
    } else if (!(node = new (std::nothrow) FlexItem{nullptr, item})) {
        err = ENOMEM;
    } else {
        if (pool->last)
            pool->last->next = node;
        else
            pool->first = node;
        pool->last = node;
        pool->count++;
        result = 0;
        if (pool->idleCount > 0) {
            pool->idleCount--;
            QPR_CondSignal(pool->workCond);
        } else if (pool->currCount < pool->maxCount) {
            pool->currCount++;  // counted before it runs; it needs this lock first
            if (!QPR_Thread_CreateDetached(QPR_ThreadPoolFlex_Worker_Local, pool, (uint32_t)pool->stackSize)) {
                pool->currCount--;
                if (pool->currCount == 0) {
                    // Nobody would ever run it: take it back and report the failure.
                    err = errno ? errno : EAGAIN;
                    FlexItem **link = &pool->first;
                    FlexItem *prev = nullptr;
                    while (*link != node) {
                        prev = *link;
                        link = &(*link)->next;
                    }
                    *link = nullptr;
                    pool->last = prev;
                    pool->count--;
                    delete node;
                    result = QPR_ERROR;
                }
            }
        }
    }
    if (pool->users.fetch_sub(1) == 1 && pool->closing) QPR_CondBroadcast(pool->exitCond);
    QPR_MutexUnlock(&pool->lock);
    if (result != 0) errno = err;
    return result;
}

int32_t QPR_ThreadPoolFlex_Destroy(QPR_THREADPOOLFLEX_T pool) {
    if (!pool) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    QPR_MutexLock(&pool->lock);
    if (pool->closing) {
        QPR_MutexUnlock(&pool->lock);
        errno = EINVAL;
        return QPR_ERROR;
    }
    pool->closing = 1;
    QPR_CondBroadcast(pool->workCond);
    while (pool->currCount > 0 || pool->users.load() > 0) QPR_CondWait(pool->exitCond, &pool->lock);
    QPR_MutexUnlock(&pool->lock);

    while (FlexItem *node = pool->first) {
        pool->first = node->next;
        delete node;
    }
    QPR_CondDestroy(pool->workCond);
    QPR_CondDestroy(pool->exitCond);
    QPR_MutexDestroy(&pool->lock);
    delete pool;
    return 0;
}

int32_t QprTestThreadPoolFlexWorkers(QPR_THREADPOOLFLEX_T pool) {
    if (!pool) return QPR_ERROR;
    CQprMutexGuard guard(&pool->lock);
    return pool->currCount;
}

int32_t QprTestThreadPoolFlexStackSize(QPR_THREADPOOLFLEX_T pool) { return pool ? pool->stackSize : QPR_ERROR; }
