// Runtime start-up and shut-down, mutexes, atomics, threads and thread-local
// slots on POSIX.
#include "QprBase.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "QprStartup.h"

// ============================================================================
// Start-up state
// ============================================================================
namespace {

// Process-wide start-up record. Each done flag means that one subsystem was started and still has
// to be undone, so the same shutdown routine serves a half-finished start and the final QPR_Fini.
// Start-up and shutdown change the fields with the lock held.
struct RuntimeState {
    CQprMutex lock;  // lives from library load to unload
    // Successful QPR_Init and QPR_InitEx calls not yet matched by QPR_Fini. The subsystems start
    // when it leaves 0 and stop when it returns to 0.
    int32_t count = 0;
    bool networkDone = false;
    bool msgQueueDone = false;
    bool threadPoolDone = false;
    bool asyncIo1Done = false;
    bool asyncIo2Done = false;
    void *adapterLib = nullptr;
    QprAdapterApi adapterApi{nullptr, nullptr};
    const char *adapterLibName = "libc.so.6";
    // Test switch: 2, 3 or 4 makes the network, message queue or thread pool step count as failed;
    // other values change nothing.
    int failStep = 0;
};

RuntimeState &State() {
    static RuntimeState *state = new RuntimeState();  // never destroyed: usable during unload
    return *state;
}

// Undoes only what the flags report and clears each flag afterwards, so a second call does
// nothing. The asynchronous I/O set was started before everything else and therefore goes last.
void CommonShutdown(RuntimeState &s) {
    if (s.networkDone) {
        QPR_FiniNetwork();
        s.networkDone = false;
    }
    if (s.msgQueueDone) {
        QPR_FiniMsgQTable_Local();
        s.msgQueueDone = false;
    }
    if (s.threadPoolDone) {
        QPR_FiniThreadPoolTable_Local();
        s.threadPoolDone = false;
    }
    if (s.adapterLib) {
        // The table is emptied before the library is released, so it does not keep function
        // pointers into a library that may be unloaded.
        s.adapterApi = {nullptr, nullptr};
        dlclose(s.adapterLib);
        s.adapterLib = nullptr;
    }
    if (s.asyncIo2Done) {
        QPR_AsyncIO2_Fini_Local();
        s.asyncIo2Done = false;
    }
    if (s.asyncIo1Done) {
        QPR_AsyncIO_Fini_Local();
        s.asyncIo1Done = false;
    }
}

// Starts the steps in order and sets each flag only after success. If a step fails, CommonShutdown
// takes back the earlier ones, including the asynchronous I/O set that InitWithSet started.
int32_t CommonStartup(RuntimeState &s) {
    s.networkDone = s.msgQueueDone = s.threadPoolDone = false;

    if (s.failStep == 2 || QPR_InitNetwork() != 0) {
        CommonShutdown(s);
        return QPR_ERROR;
    }
    s.networkDone = true;

    // A forced failure short-circuits the initialiser. With failStep 3 the network is already up
    // and the message queue table is never touched, so the shutdown finishes the network but skips
    // the message queue.
    if (s.failStep == 3 || QPR_InitMsgQTable_Local() != 0) {
        CommonShutdown(s);
        return QPR_ERROR;
    }
    s.msgQueueDone = true;

    if (s.failStep == 4 || QPR_InitThreadPoolTable_Local() != 0) {
        CommonShutdown(s);
        return QPR_ERROR;
    }
    s.threadPoolDone = true;

    // The adapter-query functions are optional: without them only the adapter
    // functions of the socket layer fail.
    s.adapterLib = dlopen(s.adapterLibName, RTLD_NOW | RTLD_LOCAL);
    if (s.adapterLib) {
        s.adapterApi.getIfAddrs = reinterpret_cast<int (*)(struct ifaddrs **)>(dlsym(s.adapterLib, "getifaddrs"));
        s.adapterApi.freeIfAddrs = reinterpret_cast<void (*)(struct ifaddrs *)>(dlsym(s.adapterLib, "freeifaddrs"));
        // Both functions or neither: a list obtained from getifaddrs could not be released without
        // freeifaddrs.
        if (!s.adapterApi.getIfAddrs || !s.adapterApi.freeIfAddrs) s.adapterApi = {nullptr, nullptr};
    }
    return 0;
}

// The first caller decides which asynchronous I/O set runs. QPR_InitEx after QPR_Init only raises
// the count to 2; the second set is not started until the count has dropped to 0 and QPR_InitEx
// comes first.
int32_t InitWithSet(bool second) {
    RuntimeState &s = State();
    CQprLockGuard guard(&s.lock);
    if (s.count == 0) {
        if (second) {
            // A failure here does not fail start-up: the flag stays false, and shutdown then skips
            // this set.
            if (QPR_AsyncIO2_Init_Local() == 0) s.asyncIo2Done = true;
        } else {
            if (QPR_AsyncIO_Init_Local() == 0) s.asyncIo1Done = true;
        }
        // The count stays 0 on failure, so the next call tries the whole start again and no
        // QPR_Fini is owed for this one.
        if (CommonStartup(s) != 0) return QPR_ERROR;
    }
    ++s.count;
    return 0;
}

}  // namespace

// Built at load time so that start-up and shut-down can be called at any time.
static RuntimeState &g_loadTimeState = State();

int32_t QPR_Init() { return InitWithSet(false); }

int32_t QPR_InitEx() { return InitWithSet(true); }

void QPR_Fini() {
    RuntimeState &s = State();
    CQprLockGuard guard(&s.lock);
    // Surplus calls are ignored, so the count cannot become negative and spoil a later start.
    if (s.count <= 0) return;
    --s.count;
    if (s.count == 0) {
        // Log output is reset while the subsystems are still up. The handler runs with the
        // start-up lock held.
        QPR_SetLogOutput(0, nullptr);
        CommonShutdown(s);
    }
}

uint32_t QPR_GetVersion() { return 0x01000003u; }

namespace {
// Set by the log module above the runtime; constant-initialised, so it can be
// set and read at any time from load to unload.
std::atomic<QPR_LOG_OUTPUT_HANDLER> g_logOutputHandler{nullptr};
}  // namespace

void QPR_SetLogOutputHandler(QPR_LOG_OUTPUT_HANDLER handler) { g_logOutputHandler.store(handler); }

int32_t QPR_SetLogOutput(uint32_t flags, const char *path) {
    // The pointer is loaded once, so the test and the call use the same handler even if another
    // thread replaces it in between. Without a handler the call still returns 0.
    if (QPR_LOG_OUTPUT_HANDLER handler = g_logOutputHandler.load()) handler(flags, path);
    return 0;
}

// The address stays the same for the life of the process, but the members change at start-up and
// shutdown. Callers must check them for null.
const QprAdapterApi *QprGetAdapterApi() { return &State().adapterApi; }

// Takes effect at the next real start, when the count leaves 0. Only the pointer is kept, so the
// name must remain valid until then; null restores the default.
void QprTestSetAdapterLibrary(const char *name) {
    RuntimeState &s = State();
    CQprLockGuard guard(&s.lock);
    s.adapterLibName = name ? name : "libc.so.6";
}

void QprTestFailStartupStep(int step) {
    RuntimeState &s = State();
    CQprLockGuard guard(&s.lock);
    s.failStep = step;
}

int32_t QprTestStartupCount() {
    RuntimeState &s = State();
    CQprLockGuard guard(&s.lock);
    return s.count;
}

// ============================================================================
// Mutexes
// ============================================================================
int32_t QPR_MutexCreate(QPR_MUTEX_T *mutex, int32_t /*flag*/) {
    if (!mutex) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc == 0) {
        // Recursive: the owning thread may lock again without deadlock, and must unlock as many
        // times as it locked.
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        rc = pthread_mutex_init(&mutex->m, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    if (rc != 0) {
        // The pthread functions return their error instead of setting errno. Copying it there lets
        // QPR_GetSystemLastError report it.
        errno = rc;
        return QPR_ERROR;
    }
    return 0;
}

int32_t QPR_MutexDestroy(QPR_MUTEX_T *mutex) {
    if (!mutex) return QPR_ERROR;
    pthread_mutex_destroy(&mutex->m);
    return 0;
}

int32_t QPR_MutexLock(QPR_MUTEX_T *mutex) {
    if (!mutex) return QPR_ERROR;
    int rc = pthread_mutex_lock(&mutex->m);
    if (rc != 0) {
        errno = rc;
        return QPR_ERROR;
    }
    return 0;
}

// Does not block: a mutex held by another thread gives QPR_ERROR with errno EBUSY, while the owner
// of a recursive mutex succeeds again.
int32_t QPR_MutexTryLock(QPR_MUTEX_T *mutex) {
    if (!mutex) return QPR_ERROR;
    int rc = pthread_mutex_trylock(&mutex->m);
    if (rc != 0) {
        errno = rc;
        return QPR_ERROR;
    }
    return 0;
}

int32_t QPR_MutexUnlock(QPR_MUTEX_T *mutex) {
    if (!mutex) return QPR_ERROR;
    int rc = pthread_mutex_unlock(&mutex->m);
    if (rc != 0) {
        errno = rc;
        return QPR_ERROR;
    }
    return 0;
}

// ============================================================================
// Atomics
// ============================================================================
int32_t QPR_AtomicInc(volatile int32_t *target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }

int32_t QPR_AtomicDec(volatile int32_t *target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }

// Returns the value before the addition, unlike QPR_AtomicInc and QPR_AtomicDec, which return the
// new one: adding 3 to 5 stores 8 and returns 5.
int32_t QPR_AtomicAdd(volatile int32_t *target, int32_t addend) {
    return __atomic_fetch_add(target, addend, __ATOMIC_SEQ_CST);
}

int32_t QPR_AtomicSet(volatile int32_t *target, int32_t value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

// The new value comes before the expected one. The result is the old content either way, because a
// failed exchange writes it into `expected`. With value 9 and expected 7, a target of 7 becomes 9
// and 7 is returned; a target of 8 stays and 8 is returned.
int32_t QPR_AtomicCas(volatile int32_t *target, int32_t value, int32_t expected) {
    __atomic_compare_exchange_n(target, &expected, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}

void *QPR_AtomicCasPtr(void *volatile *target, void *value, void *expected) {
    __atomic_compare_exchange_n(target, &expected, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}

// ============================================================================
// Threads
//
// A thread record carries the start gate and the suspend count. A thread made
// "suspended" waits on the gate before its entry function runs. A running
// thread is suspended by a signal whose handler waits (sigsuspend) until the
// count returns to 0 and the resume signal arrives.
// ============================================================================
namespace {

// The object behind a QPR_THREAD_T. A joinable thread's record is freed by QPR_Thread_Wait, a
// detached thread's by the thread itself as it ends.
struct ThreadRec {
    pthread_t tid{};
    QPR_THREAD_FUNC func = nullptr;
    void *arg = nullptr;
    pthread_mutex_t gateLock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t gateCond = PTHREAD_COND_INITIALIZER;
    // Suspensions nest: the thread may run only when this is 0.
    std::atomic<int32_t> suspendCount{0};
    std::atomic<bool> gated{true};     // still waiting on the start gate
    std::atomic<bool> finished{false};
    // Needed because setpriority takes a kernel thread id, not a pthread_t. It is 0 until the new
    // thread has stored it.
    std::atomic<pid_t> kernelTid{0};
    bool detached = false;
};

int SuspendSignal() { return SIGRTMIN + 6; }
int ResumeSignal() { return SIGRTMIN + 7; }

// Lets the signal handler, which receives no context, find its own record. Null in threads not
// started here and after the entry function has returned; the handler then returns at once.
thread_local ThreadRec *t_self = nullptr;

// Runs on the thread being suspended and holds it inside the handler. The resume signal is blocked
// here except within sigsuspend, which unblocks it and waits in one step. A resume sent between
// the count test and the wait therefore stays pending and still wakes the thread.
void OnSuspendSignal(int) {
    ThreadRec *self = t_self;
    if (!self) return;
    // The signal can land between a failed call and the reading of its errno, so the interrupted
    // code must find the value unchanged.
    int saved = errno;
    sigset_t waitMask;
    pthread_sigmask(SIG_SETMASK, nullptr, &waitMask);
    sigdelset(&waitMask, ResumeSignal());
    while (self->suspendCount.load() > 0) sigsuspend(&waitMask);
    errno = saved;
}

// Empty but necessary: sigsuspend returns only after a handler has run, and the default action of
// this signal would end the process.
void OnResumeSignal(int) {}

void InstallSignalHandlers() {
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] {
        struct sigaction sa;
        memset(&sa, 0, sizeof(sa));
        // Lets many interrupted system calls restart, so suspending a thread does not make them
        // fail with EINTR.
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaddset(&sa.sa_mask, ResumeSignal());  // delivered only inside sigsuspend
        sa.sa_handler = OnSuspendSignal;
        sigaction(SuspendSignal(), &sa, nullptr);
        struct sigaction ra;
        memset(&ra, 0, sizeof(ra));
        ra.sa_flags = SA_RESTART;
        sigemptyset(&ra.sa_mask);
        ra.sa_handler = OnResumeSignal;
        sigaction(ResumeSignal(), &ra, nullptr);
    });
}

void DestroyRec(ThreadRec *rec) {
    pthread_cond_destroy(&rec->gateCond);
    pthread_mutex_destroy(&rec->gateLock);
    delete rec;
}

// First function on every new thread: it publishes the identity, waits at the gate, runs the entry
// function and marks the end.
void *ThreadTrampoline(void *p) {
    ThreadRec *rec = static_cast<ThreadRec *>(p);
    t_self = rec;
    rec->kernelTid.store((pid_t)syscall(SYS_gettid));
    pthread_mutex_lock(&rec->gateLock);
    while (rec->suspendCount.load() > 0) pthread_cond_wait(&rec->gateCond, &rec->gateLock);
    // Cleared under the gate lock, so QPR_Thread_Suspend sees either a thread still at the gate,
    // for which the count is enough, or a running one that needs a signal.
    rec->gated.store(false);
    pthread_mutex_unlock(&rec->gateLock);

    uint32_t code = rec->func(rec->arg);
    // Cleared before the record can be freed, so a late suspend signal finds null rather than a
    // dead record.
    t_self = nullptr;
    rec->finished.store(true);
    if (rec->detached) DestroyRec(rec);
    return reinterpret_cast<void *>(static_cast<uintptr_t>(code));
}

// The C library carves the static thread-local blocks of every loaded object
// out of a thread's stack of a given size; a runtime with large per-thread
// state (the race detector's is hundreds of KiB) would leave a thread far less
// stack than it asked for. That part is added to the size asked for. 0 when
// the C library does not tell it.
size_t StaticTlsReserve() {
    static const size_t reserve = [] {
        typedef size_t (*MinStackFn)(const pthread_attr_t *);
        // Looked up at run time because this is an internal glibc function that other C libraries
        // may lack.
        MinStackFn minStack = reinterpret_cast<MinStackFn>(dlsym(RTLD_DEFAULT, "__pthread_get_minstack"));
        if (!minStack) return (size_t)0;
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) return (size_t)0;
        const size_t least = minStack(&attr);
        pthread_attr_destroy(&attr);
        // Only the part above the ordinary minimum is extra: if the minimum were 16384 and the
        // reported size 216384, the reserve would be 200000.
        return least > (size_t)PTHREAD_STACK_MIN ? least - (size_t)PTHREAD_STACK_MIN : (size_t)0;
    }();
    return reserve;
}

// Returns null with errno set on failure. For a detached thread the result serves only as a
// success mark, since the thread may already have freed the record.
ThreadRec *StartThread(QPR_THREAD_FUNC func, void *arg, uint32_t stackSize, bool suspended, bool detached) {
    if (!func) {
        errno = EINVAL;
        return nullptr;
    }
    InstallSignalHandlers();
    ThreadRec *rec = new (std::nothrow) ThreadRec();
    if (!rec) {
        errno = ENOMEM;
        return nullptr;
    }
    rec->func = func;
    rec->arg = arg;
    rec->detached = detached;
    // Set before the thread exists, so a thread created suspended cannot slip through the gate.
    rec->suspendCount.store(suspended ? 1 : 0);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize != 0) {
        // pthread_attr_setstacksize rejects sizes below the minimum, so small requests are raised
        // to it. A size of 0 keeps the system default.
        size_t size = stackSize < (uint32_t)PTHREAD_STACK_MIN ? (size_t)PTHREAD_STACK_MIN : stackSize;
        pthread_attr_setstacksize(&attr, size + StaticTlsReserve());
    }
    if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = pthread_create(&rec->tid, &attr, ThreadTrampoline, rec);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        DestroyRec(rec);
        errno = rc;
        return nullptr;
    }
    return rec;
}

}  // namespace

QPR_THREAD_T QPR_Thread_Create(QPR_THREAD_FUNC func, void *arg, uint32_t stackSize, int32_t suspended,
                               int32_t /*reserved1*/, int32_t /*reserved2*/) {
    return StartThread(func, arg, stackSize, suspended != 0, false);
}

// Returns 1 on success and 0 on failure, unlike the calls here that return 0 for success.
int32_t QPR_Thread_CreateDetached(QPR_THREAD_FUNC func, void *arg, uint32_t stackSize) {
    return StartThread(func, arg, stackSize, false, true) ? 1 : 0;
}

// pthread_exit does not return to ThreadTrampoline, so its closing steps are repeated here. A
// thread not started by this runtime has no record and simply exits.
void QPR_Thread_Exit() {
    ThreadRec *self = t_self;
    t_self = nullptr;
    if (self) {
        self->finished.store(true);
        if (self->detached) DestroyRec(self);
    }
    pthread_exit(nullptr);
}

// Blocks until the thread ends, then frees the record, so the handle must not be used again after
// success. A thread still held suspended has to be resumed first, or the join does not return.
int32_t QPR_Thread_Wait(QPR_THREAD_T thread) {
    if (!thread) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    ThreadRec *rec = static_cast<ThreadRec *>(thread);
    int rc = pthread_join(rec->tid, nullptr);
    if (rc != 0) {
        errno = rc;
        return QPR_ERROR;
    }
    DestroyRec(rec);
    return 0;
}

// Returns once the request is made, without waiting for the thread to stop. Only the step from 0
// to 1 sends a signal; deeper suspensions just raise the count.
int32_t QPR_Thread_Suspend(QPR_THREAD_T thread) {
    if (!thread) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    ThreadRec *rec = static_cast<ThreadRec *>(thread);
    pthread_mutex_lock(&rec->gateLock);
    int32_t result = 0;
    if (rec->finished.load()) {
        errno = ESRCH;
        result = QPR_ERROR;
    } else if (rec->gated.load()) {
        rec->suspendCount.fetch_add(1);
    } else if (rec->suspendCount.fetch_add(1) == 0) {
        int rc = pthread_kill(rec->tid, SuspendSignal());
        if (rc != 0) {
            // Taken back so that a failed suspension leaves nothing to resume.
            rec->suspendCount.fetch_sub(1);
            errno = rc;
            result = QPR_ERROR;
        }
    }
    pthread_mutex_unlock(&rec->gateLock);
    return result;
}

int32_t QPR_Thread_Resume(QPR_THREAD_T thread) {
    if (!thread) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    ThreadRec *rec = static_cast<ThreadRec *>(thread);
    pthread_mutex_lock(&rec->gateLock);
    // fetch_sub returns the old value, so 1 means the count has just reached 0. After two
    // suspensions the first resume only lowers 2 to 1 and the second wakes the thread. With a
    // count of 0 nothing happens and the call still succeeds.
    if (rec->suspendCount.load() > 0 && rec->suspendCount.fetch_sub(1) == 1) {
        // A thread at the gate waits on the condition; a running one sits in sigsuspend, which
        // only a signal ends.
        if (rec->gated.load())
            pthread_cond_broadcast(&rec->gateCond);
        else if (!rec->finished.load())
            pthread_kill(rec->tid, ResumeSignal());
    }
    pthread_mutex_unlock(&rec->gateLock);
    return 0;
}

namespace {

// Thread priorities of the platform's scale (-15 idle .. 15 time-critical)
// mapped onto nice values of the thread.
bool PriorityToNice(int32_t priority, int *nice) {
    switch (priority) {
        case -15: *nice = 19; return true;
        case -2: *nice = 10; return true;
        case -1: *nice = 5; return true;
        case 0: *nice = 0; return true;
        case 1: *nice = -5; return true;
        case 2: *nice = -10; return true;
        case 15: *nice = -20; return true;
        default: return false;
    }
}

// Process priority classes mapped onto nice values.
bool PriorityClassToNice(int32_t priorityClass, int *nice) {
    switch (priorityClass) {
        case 0x40: *nice = 19; return true;     // idle
        case 0x4000: *nice = 10; return true;   // below normal
        case 0x20: *nice = 0; return true;      // normal
        case 0x8000: *nice = -5; return true;   // above normal
        case 0x80: *nice = -10; return true;    // high
        case 0x100: *nice = -20; return true;   // real time
        default: return false;
    }
}

}  // namespace

int32_t QPR_Thread_SetPriority(QPR_THREAD_T thread, int32_t priority) {
    if (!thread) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    ThreadRec *rec = static_cast<ThreadRec *>(thread);
    int nice = 0;
    if (!PriorityToNice(priority, &nice)) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    pid_t tid = rec->kernelTid.load();
    // Waits at most 1000 rounds of 100 microseconds, about a tenth of a second plus scheduling
    // delay, before giving up with ESRCH.
    for (int i = 0; tid == 0 && i < 1000; ++i) {  // the thread records its id as it starts
        usleep(100);
        tid = rec->kernelTid.load();
    }
    if (tid == 0 || rec->finished.load()) {
        errno = ESRCH;
        return QPR_ERROR;
    }
    // On Linux a kernel thread id here changes that thread alone. Lowering the nice value usually
    // needs a privilege or a raised limit; without it the call fails and errno tells why.
    return setpriority(PRIO_PROCESS, (id_t)tid, nice) == 0 ? 0 : QPR_ERROR;
}

// The handle is only checked for null; the class applies to the whole process, whichever thread it
// names.
int32_t QPR_SetProcessPriority(QPR_THREAD_T thread, int32_t priorityClass) {
    if (!thread) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    int nice = 0;
    if (!PriorityClassToNice(priorityClass, &nice)) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    // The nice value is per thread on Linux: apply it to every thread.
    DIR *dir = opendir("/proc/self/task");
    if (!dir) return QPR_ERROR;
    int32_t result = 0;
    while (struct dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        id_t tid = (id_t)strtoul(entry->d_name, nullptr, 10);
        // A thread may end between the listing and this call, so ESRCH is not counted as a
        // failure. Other errors are remembered while the remaining threads are still handled.
        if (setpriority(PRIO_PROCESS, tid, nice) != 0 && errno != ESRCH) result = QPR_ERROR;
    }
    int saved = errno;
    closedir(dir);
    errno = saved;
    return result;
}

int32_t CQprThread::Create(QPR_THREAD_FUNC func, void *arg, uint32_t stackSize, int32_t suspended,
                           int32_t reserved1, int32_t reserved2) {
    m_thread = QPR_Thread_Create(func, arg, stackSize, suspended, reserved1, reserved2);
    return m_thread ? 0 : QPR_ERROR;
}

int32_t CQprThread::Wait() {
    int32_t rc = QPR_Thread_Wait(m_thread);
    // The record is gone after a successful wait; with the handle cleared, later calls fail with
    // EINVAL instead of reaching freed memory.
    if (rc == 0) m_thread = nullptr;
    return rc;
}

int32_t CQprThread::Suspend() { return QPR_Thread_Suspend(m_thread); }
int32_t CQprThread::Resume() { return QPR_Thread_Resume(m_thread); }
int32_t CQprThread::SetPriority(int32_t priority) { return QPR_Thread_SetPriority(m_thread, priority); }
int32_t CQprThread::SetProcessPriority(int32_t priorityClass) {
    return QPR_SetProcessPriority(m_thread, priorityClass);
}

// ============================================================================
// Thread-local slots
// ============================================================================
int32_t QPR_ThreadTls_Create() {
    pthread_key_t key;
    // No destructor is registered, so whatever a thread leaves in the slot must be freed by its
    // owner.
    int rc = pthread_key_create(&key, nullptr);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    // Slots are signed and -1 stands for none, so a key that does not fit is given back and
    // reported as EAGAIN.
    if (key > (pthread_key_t)INT32_MAX - 1) {
        pthread_key_delete(key);
        errno = EAGAIN;
        return -1;
    }
    return (int32_t)key;
}

int32_t QPR_ThreadTls_SetValue(int32_t slot, void *value) {
    if (slot == -1) return QPR_ERROR;
    int rc = pthread_setspecific((pthread_key_t)slot, value);
    if (rc != 0) {
        errno = rc;
        return QPR_ERROR;
    }
    return 0;
}

void *QPR_ThreadTls_GetValue(int32_t slot) {
    if (slot == -1) return nullptr;
    return pthread_getspecific((pthread_key_t)slot);
}

// Frees the slot only; values that threads stored in it are not released.
int32_t QPR_ThreadTls_Destroy(int32_t slot) {
    if (slot == -1) return QPR_ERROR;
    int rc = pthread_key_delete((pthread_key_t)slot);
    if (rc != 0) {
        errno = rc;
        return QPR_ERROR;
    }
    return 0;
}

// ============================================================================
// System last error
// ============================================================================
uint32_t QPR_GetSystemLastError() { return (uint32_t)errno; }
void QPR_SetSystemLastError(uint32_t code) { errno = (int)code; }
int32_t QPR_GetErrno() { return 0; }
int32_t QPR_SetErrno(int32_t) { return 0; }
