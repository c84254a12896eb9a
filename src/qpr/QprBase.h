// Portable runtime: start-up and shut-down, recursive mutexes, 32-bit atomics,
// threads and thread-local slots (POSIX implementation).
//
// Functions return 0 on success and QPR_ERROR (-1) on failure, leaving the
// cause in the calling thread's system last error (QPR_GetSystemLastError).
#ifndef QPR_BASE_H
#define QPR_BASE_H

#include <pthread.h>
#include <stdint.h>

#include "PlatformTypes.h"

#define QPR_OK 0
#define QPR_ERROR (-1)

typedef void *QPR_HANDLE;

// A recursive mutex stored inside its owner and passed by address.
struct QPR_MUTEX_T {
    pthread_mutex_t m;
};

typedef QPR_HANDLE QPR_THREAD_T;
typedef uint32_t (*QPR_THREAD_FUNC)(void *arg);

// ---- start-up -------------------------------------------------------------
int32_t QPR_Init();
void QPR_Fini();
int32_t QPR_InitEx();
uint32_t QPR_GetVersion();
// Switches the library's log outputs (flags 0: off; bit 0: debugger output;
// bit 1: files in `path`) through the handler set with QPR_SetLogOutputHandler;
// without one it does nothing. Gives 0. The QPR_Fini that shuts the runtime
// down calls it with flags 0.
int32_t QPR_SetLogOutput(uint32_t flags, const char *path);
// The runtime has no log of its own: the library's log module sets the handler
// that carries out QPR_SetLogOutput when the library starts (null removes it).
typedef void (*QPR_LOG_OUTPUT_HANDLER)(uint32_t flags, const char *path);
void QPR_SetLogOutputHandler(QPR_LOG_OUTPUT_HANDLER handler);

// ---- mutexes ----------------------------------------------------------------
int32_t QPR_MutexCreate(QPR_MUTEX_T *mutex, int32_t flag);
int32_t QPR_MutexDestroy(QPR_MUTEX_T *mutex);
int32_t QPR_MutexLock(QPR_MUTEX_T *mutex);
int32_t QPR_MutexTryLock(QPR_MUTEX_T *mutex);
int32_t QPR_MutexUnlock(QPR_MUTEX_T *mutex);

// ---- atomics (full barriers) ------------------------------------------------
int32_t QPR_AtomicInc(volatile int32_t *target);
int32_t QPR_AtomicDec(volatile int32_t *target);
int32_t QPR_AtomicAdd(volatile int32_t *target, int32_t addend);
int32_t QPR_AtomicSet(volatile int32_t *target, int32_t value);
int32_t QPR_AtomicCas(volatile int32_t *target, int32_t value, int32_t expected);
void *QPR_AtomicCasPtr(void *volatile *target, void *value, void *expected);

// ---- threads ----------------------------------------------------------------
QPR_THREAD_T QPR_Thread_Create(QPR_THREAD_FUNC func, void *arg, uint32_t stackSize, int32_t suspended,
                               int32_t reserved1, int32_t reserved2);
int32_t QPR_Thread_CreateDetached(QPR_THREAD_FUNC func, void *arg, uint32_t stackSize);
[[noreturn]] void QPR_Thread_Exit();
int32_t QPR_Thread_Wait(QPR_THREAD_T thread);
int32_t QPR_Thread_Suspend(QPR_THREAD_T thread);
int32_t QPR_Thread_Resume(QPR_THREAD_T thread);
int32_t QPR_Thread_SetPriority(QPR_THREAD_T thread, int32_t priority);
int32_t QPR_SetProcessPriority(QPR_THREAD_T thread, int32_t priorityClass);

// ---- thread-local slots -----------------------------------------------------
int32_t QPR_ThreadTls_Create();
int32_t QPR_ThreadTls_SetValue(int32_t slot, void *value);
void *QPR_ThreadTls_GetValue(int32_t slot);
int32_t QPR_ThreadTls_Destroy(int32_t slot);

// ---- system last error -------------------------------------------------------
uint32_t QPR_GetSystemLastError();
void QPR_SetSystemLastError(uint32_t code);
int32_t QPR_GetErrno();
int32_t QPR_SetErrno(int32_t value);

// ---- classes ----------------------------------------------------------------
class CQprMutex {
public:
    CQprMutex() { QPR_MutexCreate(&m_mutex, -1); }
    explicit CQprMutex(int32_t flag) { QPR_MutexCreate(&m_mutex, flag); }
    ~CQprMutex() { QPR_MutexDestroy(&m_mutex); }
    CQprMutex(const CQprMutex &) = delete;
    CQprMutex &operator=(const CQprMutex &) = delete;

    int32_t Lock() { return QPR_MutexLock(&m_mutex); }
    int32_t Unlock() { return QPR_MutexUnlock(&m_mutex); }
    int32_t TryLock() { return QPR_MutexTryLock(&m_mutex); }
    QPR_MUTEX_T *Get() { return &m_mutex; }

private:
    QPR_MUTEX_T m_mutex;
};

class CQprVirtualMutex {
public:
    CQprVirtualMutex() { QPR_MutexCreate(&m_mutex, -1); }
    virtual ~CQprVirtualMutex() { QPR_MutexDestroy(&m_mutex); }
    CQprVirtualMutex(const CQprVirtualMutex &) = delete;
    CQprVirtualMutex &operator=(const CQprVirtualMutex &) = delete;

    int32_t Lock() { return QPR_MutexLock(&m_mutex); }
    int32_t Unlock() { return QPR_MutexUnlock(&m_mutex); }
    int32_t TryLock() { return QPR_MutexTryLock(&m_mutex); }

private:
    QPR_MUTEX_T m_mutex;
};

class CQprLockGuard {
public:
    explicit CQprLockGuard(CQprMutex *mutex) : m_mutex(mutex) {
        if (m_mutex) m_mutex->Lock();
    }
    ~CQprLockGuard() {
        if (m_mutex) m_mutex->Unlock();
        m_mutex = nullptr;
    }
    CQprLockGuard(const CQprLockGuard &) = delete;
    CQprLockGuard &operator=(const CQprLockGuard &) = delete;

private:
    CQprMutex *m_mutex;
};

// Scope guard over a plain QPR_MUTEX_T.
class CQprMutexGuard {
public:
    explicit CQprMutexGuard(QPR_MUTEX_T *mutex) : m_mutex(mutex) { QPR_MutexLock(m_mutex); }
    ~CQprMutexGuard() { QPR_MutexUnlock(m_mutex); }
    CQprMutexGuard(const CQprMutexGuard &) = delete;
    CQprMutexGuard &operator=(const CQprMutexGuard &) = delete;

private:
    QPR_MUTEX_T *m_mutex;
};

class CQprThread {
public:
    CQprThread() = default;
    ~CQprThread() = default;
    int32_t Create(QPR_THREAD_FUNC func, void *arg, uint32_t stackSize, int32_t suspended, int32_t reserved1,
                   int32_t reserved2);
    int32_t Wait();
    int32_t Suspend();
    int32_t Resume();
    int32_t SetPriority(int32_t priority);
    int32_t SetProcessPriority(int32_t priorityClass);

private:
    QPR_THREAD_T m_thread = nullptr;
};

#endif  // QPR_BASE_H
