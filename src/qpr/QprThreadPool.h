// Portable runtime: fixed and flexible thread pools.
//
// Fixed pools live in a process-wide table of 64 slots, each with up to 512
// preallocated worker records; a job is handed to an idle worker, and a new
// worker is started while the pool is below its maximum. Flexible pools queue
// work items and run a callback for each on detached workers that end after
// an idle time-out as long as another worker remains.
#ifndef QPR_THREADPOOL_H
#define QPR_THREADPOOL_H

#include <stdint.h>

#include "QprBase.h"

#define MAX_THREAD_PER_THREADPOOL 512
#define QPR_MAX_THREADPOOL_COUNT 64

// ---- fixed pools ----------------------------------------------------------------
struct QprThreadPoolRecord;
typedef QprThreadPoolRecord *QPR_THREADPOOL_T;
// A job; its result is not used.
typedef void *(*QPR_THREADPOOL_JOB)(void *arg);

// initial 0..maximum, maximum 1..512, stack size in bytes (0: 1 MiB), idle
// time-out in ms (-1: workers never end on their own). Null on failure.
QPR_THREADPOOL_T QPR_ThreadPool_Create(int32_t initialCount, int32_t maxCount, int32_t stackSize,
                                       int32_t idleTimeoutMs);
QPR_THREADPOOL_T QPR_ThreadPool_CreateWithStack(int32_t initialCount, int32_t maxCount, int32_t stackSize);
QPR_THREADPOOL_T QPR_ThreadPool_CreateDefault(int32_t initialCount, int32_t maxCount);
// 0 when a worker took the job. A full pool gives -1 at once, or with the
// wait flag blocks until a worker is free or the pool closes.
int32_t QPR_ThreadPool_Work(QPR_THREADPOOL_T pool, QPR_THREADPOOL_JOB job, void *arg, int32_t wait);
int32_t QPR_ThreadPool_TryWork(QPR_THREADPOOL_T pool, QPR_THREADPOOL_JOB job, void *arg);
// Stops every worker, waiting for running jobs to end, and frees the slot.
int32_t QPR_ThreadPool_Destroy(QPR_THREADPOOL_T pool);

class CQprThreadPool {
public:
    CQprThreadPool() = default;
    ~CQprThreadPool() { Destroy(); }
    CQprThreadPool(const CQprThreadPool &) = delete;
    CQprThreadPool &operator=(const CQprThreadPool &) = delete;

    int32_t Create(int32_t initialCount, int32_t maxCount) {
        if (m_pool) return QPR_ERROR;
        m_pool = QPR_ThreadPool_CreateDefault(initialCount, maxCount);
        return m_pool ? 0 : QPR_ERROR;
    }
    int32_t Destroy() {
        if (!m_pool) return QPR_ERROR;
        int32_t rc = QPR_ThreadPool_Destroy(m_pool);
        m_pool = nullptr;
        return rc;
    }
    int32_t Work(QPR_THREADPOOL_JOB job, void *arg) { return QPR_ThreadPool_TryWork(m_pool, job, arg); }

private:
    QPR_THREADPOOL_T m_pool = nullptr;
};

// ---- flexible pools ---------------------------------------------------------------
struct QprThreadPoolFlexRecord;
typedef QprThreadPoolFlexRecord *QPR_THREADPOOLFLEX_T;
// Called on a worker for each queued item.
typedef void (*QPR_THREADPOOLFLEX_CALLBACK)(void *item);

// maximum >= 1, idle time-out in ms (-1: workers never end on their own),
// stack size >= 0 (0: 1 MiB; below 64 KiB: 64 KiB). Null on failure.
QPR_THREADPOOLFLEX_T QPR_ThreadPoolFlex_Create(int32_t maxCount, int32_t idleTimeoutMs,
                                               QPR_THREADPOOLFLEX_CALLBACK callback, int32_t stackSize);
// 0 when queued; -1 for a null or closing pool, or when no worker can run it.
int32_t QPR_ThreadPoolFlex_Work(QPR_THREADPOOLFLEX_T pool, void *item);
// Wakes every worker, waits for the last to leave, frees queued items unrun.
int32_t QPR_ThreadPoolFlex_Destroy(QPR_THREADPOOLFLEX_T pool);

// ---- test hooks (not exported) ------------------------------------------------------
// Current worker count of a pool, or -1 for a null pool.
int32_t QprTestThreadPoolWorkers(QPR_THREADPOOL_T pool);
int32_t QprTestThreadPoolFlexWorkers(QPR_THREADPOOLFLEX_T pool);
// Stack size in bytes that the pool's workers are started with.
int32_t QprTestThreadPoolFlexStackSize(QPR_THREADPOOLFLEX_T pool);

#endif  // QPR_THREADPOOL_H
