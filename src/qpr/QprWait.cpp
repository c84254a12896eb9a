// Counting semaphores and condition variables on POSIX: each semaphore is a
// mutex, a condition variable on CLOCK_MONOTONIC and a bounded count; each
// condition variable hands out wake-up tickets so that a signal releases
// exactly one waiter and a broadcast every waiter present.
#include "QprWait.h"

#include <errno.h>
#include <time.h>

#include <new>

namespace {

// Absolute deadline on CLOCK_MONOTONIC for a limit in ms (>= 0).
struct timespec DeadlineAfter(int32_t timeoutMs) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += timeoutMs / 1000;
    ts.tv_nsec += (long)(timeoutMs % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

bool ValidLimit(int32_t timeoutMs) { return timeoutMs >= 0 || timeoutMs == QPR_WAIT_INFINITE; }

int InitMonotonicCond(pthread_cond_t *cv) {
    pthread_condattr_t attr;
    int rc = pthread_condattr_init(&attr);
    if (rc != 0) return rc;
    rc = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    if (rc == 0) rc = pthread_cond_init(cv, &attr);
    pthread_condattr_destroy(&attr);
    return rc;
}

}  // namespace

// ============================================================================
// Semaphores
// ============================================================================
struct QprSemRecord {
    pthread_mutex_t lock;
    pthread_cond_t cv;  // count became positive, or the semaphore closes
    int32_t count;
    int32_t maxCount;
    int32_t waiters;
    bool closing;
};

int32_t QPR_SemCreateMax(QPR_SEM_T *sem, int32_t initialCount, int32_t maxCount) {
    if (!sem || maxCount < 1 || initialCount < 0 || initialCount > maxCount) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    QprSemRecord *rec = new (std::nothrow) QprSemRecord();
    if (!rec) {
        errno = ENOMEM;
        return QPR_ERROR;
    }
    int rc = pthread_mutex_init(&rec->lock, nullptr);
    if (rc != 0) {
        delete rec;
        errno = rc;
        return QPR_ERROR;
    }
    rc = InitMonotonicCond(&rec->cv);
    if (rc != 0) {
        pthread_mutex_destroy(&rec->lock);
        delete rec;
        errno = rc;
        return QPR_ERROR;
    }
    rec->count = initialCount;
    rec->maxCount = maxCount;
    rec->waiters = 0;
    rec->closing = false;
    *sem = rec;
    return 0;
}

int32_t QPR_SemCreate(QPR_SEM_T *sem, int32_t initialCount) {
    return QPR_SemCreateMax(sem, initialCount, QPR_SEM_MAX_COUNT);
}

int32_t QPR_SemDestroy(QPR_SEM_T *sem) {
    if (!sem || !*sem) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    QprSemRecord *rec = *sem;
    *sem = nullptr;
    pthread_mutex_lock(&rec->lock);
    rec->closing = true;
    pthread_cond_broadcast(&rec->cv);
    while (rec->waiters > 0) pthread_cond_wait(&rec->cv, &rec->lock);
    pthread_mutex_unlock(&rec->lock);
    pthread_cond_destroy(&rec->cv);
    pthread_mutex_destroy(&rec->lock);
    delete rec;
    return 0;
}

namespace {

int32_t SemWaitUntil(QPR_SEM_T *sem, const struct timespec *deadline) {
    if (!sem || !*sem) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    QprSemRecord *rec = *sem;
    pthread_mutex_lock(&rec->lock);
    int32_t result = QPR_ERROR;
    int err = 0;
    ++rec->waiters;
    for (;;) {
        if (rec->closing) {
            err = EINVAL;
            break;
        }
        if (rec->count > 0) {
            --rec->count;
            result = 0;
            break;
        }
        int rc = deadline ? pthread_cond_timedwait(&rec->cv, &rec->lock, deadline)
                          : pthread_cond_wait(&rec->cv, &rec->lock);
        if (rc == ETIMEDOUT && rec->count == 0 && !rec->closing) {
            err = ETIMEDOUT;
            break;
        }
    }
    --rec->waiters;
    if (rec->closing && rec->waiters == 0) pthread_cond_broadcast(&rec->cv);
    pthread_mutex_unlock(&rec->lock);
    if (result != 0) errno = err;
    return result;
}

}  // namespace

int32_t QPR_SemWait(QPR_SEM_T *sem) { return SemWaitUntil(sem, nullptr); }

int32_t QPR_SemTimedWait(QPR_SEM_T *sem, int32_t timeoutMs) {
    if (!ValidLimit(timeoutMs)) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    if (timeoutMs == QPR_WAIT_INFINITE) return SemWaitUntil(sem, nullptr);
    struct timespec deadline = DeadlineAfter(timeoutMs);
    return SemWaitUntil(sem, &deadline);
}

int32_t QPR_SemPostCount(QPR_SEM_T *sem, int32_t releaseCount) {
    if (!sem || !*sem || releaseCount < 1) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    QprSemRecord *rec = *sem;
    pthread_mutex_lock(&rec->lock);
    int32_t result = QPR_ERROR;
    if (rec->closing) {
        errno = EINVAL;
    } else if (releaseCount > rec->maxCount - rec->count) {
        errno = EOVERFLOW;
    } else {
        rec->count += releaseCount;
        if (rec->waiters > 0) {
            if (releaseCount == 1)
                pthread_cond_signal(&rec->cv);
            else
                pthread_cond_broadcast(&rec->cv);
        }
        result = 0;
    }
    pthread_mutex_unlock(&rec->lock);
    return result;
}

int32_t QPR_SemPost(QPR_SEM_T *sem) { return QPR_SemPostCount(sem, 1); }

int32_t QprTestSemWaiters(QPR_SEM_T *sem) {
    if (!sem || !*sem) return QPR_ERROR;
    pthread_mutex_lock(&(*sem)->lock);
    int32_t n = (*sem)->waiters;
    pthread_mutex_unlock(&(*sem)->lock);
    return n;
}

// ============================================================================
// Condition variables
//
// Every waiter remembers the generation it started in. A signal adds one
// ticket and a broadcast one ticket per waiter, and each starts a new
// generation; only waiters from an older generation may take a ticket, so a
// thread that starts waiting after a signal never consumes it, and a wake-up
// without a ticket (spurious) just waits on towards the same deadline.
// ============================================================================
struct QprCondRecord {
    pthread_cond_t cv;
    uint32_t generation;
    int32_t tickets;  // wake-ups handed out and not yet taken
    int32_t waiters;  // threads inside a wait
};

int32_t QPR_CondCreate(QPR_COND_T *cond) {
    if (!cond) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    QprCondRecord *rec = new (std::nothrow) QprCondRecord();
    if (!rec) {
        errno = ENOMEM;
        return QPR_ERROR;
    }
    int rc = InitMonotonicCond(&rec->cv);
    if (rc != 0) {
        delete rec;
        errno = rc;
        return QPR_ERROR;
    }
    rec->generation = 0;
    rec->tickets = 0;
    rec->waiters = 0;
    *cond = rec;
    return 0;
}

int32_t QPR_CondDestroy(QPR_COND_T cond) {
    if (!cond) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    cond->tickets = 0;
    int rc = pthread_cond_destroy(&cond->cv);
    delete cond;
    if (rc != 0) {
        errno = rc;
        return QPR_ERROR;
    }
    return 0;
}

namespace {

int32_t CondWaitUntil(QPR_COND_T cond, QPR_MUTEX_T *mutex, const struct timespec *deadline) {
    const uint32_t myGeneration = cond->generation;
    ++cond->waiters;
    int32_t result = QPR_ERROR;
    for (;;) {
        int rc = deadline ? pthread_cond_timedwait(&cond->cv, &mutex->m, deadline)
                          : pthread_cond_wait(&cond->cv, &mutex->m);
        // A ticket is taken even when the deadline passed at the same moment.
        if (cond->tickets > 0 && cond->generation != myGeneration) {
            --cond->tickets;
            result = 0;
            break;
        }
        if (rc == ETIMEDOUT) {
            errno = ETIMEDOUT;
            break;
        }
        if (rc != 0 && rc != EINTR) {
            errno = rc;
            break;
        }
    }
    --cond->waiters;
    return result;
}

}  // namespace

int32_t QPR_CondWait(QPR_COND_T cond, QPR_MUTEX_T *mutex) {
    if (!cond || !mutex) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    return CondWaitUntil(cond, mutex, nullptr);
}

int32_t QPR_CondTimedWait(QPR_COND_T cond, QPR_MUTEX_T *mutex, int32_t timeoutMs) {
    if (!cond || !mutex || !ValidLimit(timeoutMs)) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    if (timeoutMs == QPR_WAIT_INFINITE) return CondWaitUntil(cond, mutex, nullptr);
    struct timespec deadline = DeadlineAfter(timeoutMs);
    return CondWaitUntil(cond, mutex, &deadline);
}

int32_t QPR_CondSignal(QPR_COND_T cond) {
    if (!cond) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    if (cond->waiters > cond->tickets) {
        ++cond->tickets;
        ++cond->generation;
        // Every waiter re-checks; only one of the older generation gets the ticket.
        int rc = pthread_cond_broadcast(&cond->cv);
        if (rc != 0) {
            errno = rc;
            return QPR_ERROR;
        }
    }
    return 0;
}

int32_t QPR_CondBroadcast(QPR_COND_T cond) {
    if (!cond) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    if (cond->waiters > cond->tickets) {
        cond->tickets = cond->waiters;
        ++cond->generation;
        int rc = pthread_cond_broadcast(&cond->cv);
        if (rc != 0) {
            errno = rc;
            return QPR_ERROR;
        }
    }
    return 0;
}
