// Portable runtime: counting semaphores and condition variables (POSIX
// implementation).
//
// Time limits are milliseconds; -1 (QPR_WAIT_INFINITE) means no limit. Any
// other negative limit is refused with -1 and EINVAL. Every limit is turned
// into one absolute deadline on CLOCK_MONOTONIC when the wait starts, so an
// early or spurious wake-up never restarts it. A time-out gives -1 with
// ETIMEDOUT in the system last error.
#ifndef QPR_WAIT_H
#define QPR_WAIT_H

#include <stdint.h>

#include "QprBase.h"

#define QPR_WAIT_INFINITE (-1)
#define QPR_SEM_MAX_COUNT 0xFFFF
#define QPR_COUNTING_SEM_MAX_COUNT 0x7FFFFFFF

// ---- semaphores ---------------------------------------------------------------
// A QPR_SEM_T is a handle stored by its owner and passed by address; it is
// null while no semaphore is attached.
struct QprSemRecord;
typedef QprSemRecord *QPR_SEM_T;

// Creates a semaphore with maximum count QPR_SEM_MAX_COUNT. -1 (EINVAL) for a
// null address or an initial count outside 0..maximum; nothing is stored then.
int32_t QPR_SemCreate(QPR_SEM_T *sem, int32_t initialCount);
// Creates a semaphore with the given maximum count (1..0x7FFFFFFF).
int32_t QPR_SemCreateMax(QPR_SEM_T *sem, int32_t initialCount, int32_t maxCount);
// Wakes every thread still waiting (their waits give -1, EINVAL), waits until
// they have left, frees the semaphore and clears the handle.
int32_t QPR_SemDestroy(QPR_SEM_T *sem);
int32_t QPR_SemWait(QPR_SEM_T *sem);
int32_t QPR_SemTimedWait(QPR_SEM_T *sem, int32_t timeoutMs);
// Adds 1; -1 (EOVERFLOW) at the maximum count, the count unchanged.
int32_t QPR_SemPost(QPR_SEM_T *sem);
// Adds releaseCount (at least 1) at once; -1 (EOVERFLOW) when the sum would
// pass the maximum, the count unchanged.
int32_t QPR_SemPostCount(QPR_SEM_T *sem, int32_t releaseCount);

// ---- condition variables ------------------------------------------------------
// The caller holds the QPR_MUTEX_T it passes to a wait (locked once) and, by
// convention, when it signals or broadcasts. A signal wakes one waiter, a
// broadcast every waiter present; with nobody waiting nothing is remembered.
struct QprCondRecord;
typedef QprCondRecord *QPR_COND_T;

int32_t QPR_CondCreate(QPR_COND_T *cond);
// The owner makes sure nobody waits any more.
int32_t QPR_CondDestroy(QPR_COND_T cond);
int32_t QPR_CondWait(QPR_COND_T cond, QPR_MUTEX_T *mutex);
// 0 when woken by a signal or broadcast, with the mutex held again; -1 on
// time-out (the mutex is held again too), a bad limit or a null argument.
int32_t QPR_CondTimedWait(QPR_COND_T cond, QPR_MUTEX_T *mutex, int32_t timeoutMs);
int32_t QPR_CondSignal(QPR_COND_T cond);
int32_t QPR_CondBroadcast(QPR_COND_T cond);

// Test hook (not exported): threads inside a wait on the semaphore, -1 for none.
int32_t QprTestSemWaiters(QPR_SEM_T *sem);

// ---- classes --------------------------------------------------------------------
class CQprSemaphore {
public:
    CQprSemaphore(int32_t initialCount, int32_t maxCount) { QPR_SemCreateMax(&m_sem, initialCount, maxCount); }
    ~CQprSemaphore() {
        if (m_sem) QPR_SemDestroy(&m_sem);
    }
    CQprSemaphore(const CQprSemaphore &) = delete;
    CQprSemaphore &operator=(const CQprSemaphore &) = delete;

    int32_t Destroy() { return QPR_SemDestroy(&m_sem); }
    int32_t Wait() { return QPR_SemWait(&m_sem); }
    int32_t TimedWait(int32_t timeoutMs) { return QPR_SemTimedWait(&m_sem, timeoutMs); }
    int32_t Post() { return QPR_SemPost(&m_sem); }

private:
    QPR_SEM_T m_sem = nullptr;
};

class CQprCountingSemaphore {
public:
    CQprCountingSemaphore() : CQprCountingSemaphore(0) {}
    explicit CQprCountingSemaphore(int32_t initialCount) {
        m_createResult = QPR_SemCreateMax(&m_sem, initialCount, QPR_COUNTING_SEM_MAX_COUNT);
    }
    virtual ~CQprCountingSemaphore() {
        if (m_sem) QPR_SemDestroy(&m_sem);
    }
    CQprCountingSemaphore(const CQprCountingSemaphore &) = delete;
    CQprCountingSemaphore &operator=(const CQprCountingSemaphore &) = delete;

    int32_t CreateResult() const { return m_createResult; }
    int32_t Post(int32_t releaseCount) { return QPR_SemPostCount(&m_sem, releaseCount); }
    int32_t Post() { return QPR_SemPost(&m_sem); }
    // A negative limit means no limit.
    int32_t Wait(int32_t timeoutMs) {
        return timeoutMs < 0 ? QPR_SemWait(&m_sem) : QPR_SemTimedWait(&m_sem, timeoutMs);
    }

private:
    QPR_SEM_T m_sem = nullptr;
    int32_t m_createResult = QPR_ERROR;
};

#endif  // QPR_WAIT_H
