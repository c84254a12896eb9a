// Engine framework: every session module is one engine object
// that owns a fixed table of N sessions; a session is named by its slot index
// (the handle of the exports).
//
// CBaseModule<TSession, ModuleId, TCreate, N> keeps, per instantiation, one
// set of module data shared by the whole process: use count, session count,
// last probed index, module name, module lock, session table, slot mutexes,
// slot users and the session pool. It registers its forced-close callback in
// the module registry under ModuleId the first time the module data is made
// (the engine's constructor makes it, so a static engine registers at load).
//
// Module names are fixed strings by module id (not run-time type names).
// Errors go to the calling thread's last error.
//
// A stop claims its slot under the slot mutex (slot user -1, marked stopping),
// gives the mutex back, runs the session's Stop and Fini, and frees the slot
// under the mutex again. An operation that uses a session under its slot mutex
// therefore either ends before the stop claims the slot, or sees the slot
// stopping and leaves the session alone; the free waits for it. No slot mutex
// is held while a session's Stop joins its threads, so those threads may take
// it. A stop from inside one of the session's own callbacks frees the session
// on another thread, after the joins its Stop handed over.
#ifndef BASE_ENGINE_H
#define BASE_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#include <new>
#include <type_traits>

#include "QprBase.h"
#include "base/common/MemoryPool.h"
#include "base/common/ModuleRegistry.h"
#include "base/common/SessionLifetime.h"
#include "base/sdklog/SdkLog.h"

// ---- module table ---------------------------------------------------------------
struct BaseEngineModuleInfo {
    const char *name;     // session class name printed in the framework's log lines
    int32_t maxSessions;  // most sessions of the module
    uint32_t poolStep;    // blocks per pool chunk; 0: no pool (objects from the heap)
    uint32_t poolLimit;   // most pool blocks
};
// The row of a module id 0..25 (ids 9 and 22 have no module: name "CBaseSession",
// 512 sessions, growth 8 / 512); null for other ids.
const BaseEngineModuleInfo *GetBaseEngineModuleInfo(int32_t moduleId);

// Thin wrappers so that the header does not pull in the global control.
void BaseEngineSetLastError(int32_t code);
// Runtime mutex helpers that never throw.
enum { BASE_ENGINE_ERR_ORDER = 12, BASE_ENGINE_ERR_PARAMETER = 17, BASE_ENGINE_ERR_ALLOC = 41,
       BASE_ENGINE_ERR_MAX_NUM = 46 };

// ---- sessions -------------------------------------------------------------------
// Base of every session class. Slot 0 is the destructor; the engine destroys a
// session through it and gives the memory back to the module's pool.
template <class T>
class CBaseSession {
public:
    virtual ~CBaseSession() {}
    virtual int32_t GetUserID() = 0;  // the user id the session was started for
    virtual int32_t Stop() = 0;       // closes the session's links and threads
    virtual int32_t Fini() = 0;       // releases what the start acquired
};

// How a module makes its session objects: the block size and a constructor
// into a block. A module whose created class is complete gets the default
// maker; a module whose created class is abstract (its concrete session lives
// elsewhere) is given a maker with SetSessionMaker before its first session.
template <class TSession>
struct BaseSessionMaker {
    size_t size;
    TSession *(*construct)(void *block);
};

template <class TSession, int32_t ModuleId, class TCreate, int32_t N>
class CBaseModule {
    static_assert(N > 0, "a module holds at least one session");
    static_assert(ModuleId >= 0 && ModuleId < MODULE_ID_COUNT, "module ids are 0..25");

public:
    static constexpr int32_t kModuleId = ModuleId;
    static constexpr int32_t kMaxSessions = N;

    CBaseModule() { (void)Data(); }
    virtual ~CBaseModule() {}

    // Use count + 1; 0.
    int32_t Init() {
        QPR_AtomicInc(&Data().useCount);
        return 0;
    }
    // 0; changes nothing.
    int32_t Fini() { return 0; }

    // Generic create: AllocSession, then start(session, slot) (0 or -1). On
    // success the slot user becomes the session's user id and *handle the
    // slot; on failure the session's Fini runs, the slot is freed and *handle
    // is -1 (the start leaves its error in place).
    template <class TStart>
    int32_t CreateSession(int32_t *handle, TStart &&start) {
        if (!handle) {
            BaseEngineSetLastError(BASE_ENGINE_ERR_PARAMETER);
            return -1;
        }
        if (AllocSession(handle) != 0) {
            *handle = -1;
            return -1;
        }
        int32_t slot = *handle;
        TSession *session = GetSessionUnchecked(slot);
        if (start(session, slot) != 0) {
            session->Fini();
            DestroySessionByIndex(slot);
            *handle = -1;
            return -1;
        }
        SetSlotUser(slot, session->GetUserID());
        return 0;
    }

    // Stops and frees the session of `handle` (DestroySession).
    int32_t DestroySession(int32_t handle) {
        if (CheckHandle(handle, nullptr) != 0) return -1;
        return StopSlot(handle);
    }

    // Steps 2-9 of AllocSession: *handle gets the slot (session constructed,
    // slot user -1) or -1 with error 12, 46 or 41. The handle pointer is the
    // caller's to check.
    int32_t AllocSession(int32_t *handle) {
        ModuleData &d = Data();
        if (QPR_AtomicAdd(&d.useCount, 0) == 0) {
            BaseEngineSetLastError(BASE_ENGINE_ERR_ORDER);
            return -1;
        }
        QPR_MutexLock(&d.moduleLock);
        if (QPR_AtomicAdd(&d.sessionCount, 0) == N) {
            BaseEngineSetLastError(BASE_ENGINE_ERR_MAX_NUM);
            QPR_MutexUnlock(&d.moduleLock);
            return -1;
        }
        *handle = -1;
        int32_t slot = -1;
        for (int32_t probe = 0; probe < N; ++probe) {
            int32_t next = NextIndex(d.lastIndex);
            d.lastIndex = next;
            if (LoadSlot(next)) continue;
            TSession *session = MakeSession(d);
            if (!session) {
                WriteSdkLog(SDK_LOG_ERROR, __FILE__, __LINE__, "AllocSession alloc _M_KerSession_[%d] failed", next);
                BaseEngineSetLastError(BASE_ENGINE_ERR_ALLOC);
                QPR_MutexUnlock(&d.moduleLock);
                return -1;
            }
            // The slot mutex exists before the session becomes visible in the table.
            if (!d.slotMutexMade[next]) {
                QPR_MutexCreate(&d.slotMutex[next], -1);
                d.slotMutexMade[next] = 1;
            }
            __atomic_store_n(&d.slotUser[next], -1, __ATOMIC_SEQ_CST);
            __atomic_store_n(&d.table[next], session, __ATOMIC_SEQ_CST);
            *handle = next;
            slot = next;
            QPR_AtomicInc(&d.sessionCount);
            break;
        }
        if (slot < 0) {
            QPR_MutexUnlock(&d.moduleLock);
            WriteSdkLog(SDK_LOG_ERROR, __FILE__, __LINE__,
                        "BaseEngine[%s/ %d / %d / %d]::AllocSession find position failed, serious problem!!!", d.name,
                        N, QPR_AtomicAdd(&d.sessionCount, 0), QPR_AtomicAdd(&d.useCount, 0));
            BaseEngineSetLastError(BASE_ENGINE_ERR_ALLOC);
            return -1;
        }
        QPR_MutexUnlock(&d.moduleLock);
        TSession *session = LoadSlot(slot);
        if (!session) {
            WriteSdkLog(SDK_LOG_ERROR, __FILE__, __LINE__, "BaseEngine[%s / %d / %d]::AllocSession[%d] memory alloc failed",
                        d.name, QPR_AtomicAdd(&d.sessionCount, 0), QPR_AtomicAdd(&d.useCount, 0), slot);
            *handle = -1;
            QPR_AtomicDec(&d.sessionCount);
            BaseEngineSetLastError(BASE_ENGINE_ERR_ALLOC);
            return -1;
        }
        WriteSdkLog(SDK_LOG_DEBUG, __FILE__, __LINE__, "BaseEngine[%s / %d / %d]::AllocSession[%d] get instance[%p]",
                    d.name, QPR_AtomicAdd(&d.sessionCount, 0), QPR_AtomicAdd(&d.useCount, 0), slot,
                    static_cast<void *>(session));
        return 0;
    }

    // Frees a slot whose first-stage init failed (FreeSession); -1.
    int32_t FreeSession(int32_t slot) {
        ModuleData &d = Data();
        WriteSdkLog(SDK_LOG_INFO, __FILE__, __LINE__, "BaseEngine[%s / %d / %d / %d]::FreeSession[%d]", d.name, N,
                    QPR_AtomicAdd(&d.sessionCount, 0), QPR_AtomicAdd(&d.useCount, 0), slot);
        if (slot < 0 || slot >= N) {
            BaseEngineSetLastError(BASE_ENGINE_ERR_PARAMETER);
            return -1;
        }
        if (!LoadSlot(slot)) {
            BaseEngineSetLastError(BASE_ENGINE_ERR_ORDER);
            return -1;
        }
        QPR_MutexLock(&d.slotMutex[slot]);
        DestroySessionByIndex(slot);
        QPR_MutexUnlock(&d.slotMutex[slot]);
        return -1;
    }

    // Destroys the session in the slot (back to the pool) and clears the slot.
    static void DestroySessionByIndex(int32_t slot) {
        ModuleData &d = Data();
        if (slot < 0 || slot >= N) return;
        TSession *session = LoadSlot(slot);
        if (session) {
            __atomic_store_n(&d.slotUser[slot], -1, __ATOMIC_SEQ_CST);
            __atomic_store_n(&d.stopping[slot], 0, __ATOMIC_SEQ_CST);
            DestroyObject(d, session);
            WriteSdkLog(SDK_LOG_DEBUG, __FILE__, __LINE__,
                        "BaseEngine[%s / %d / %d / %d]::DestroySessionByIndex[%d] instance[%p]", d.name, N,
                        QPR_AtomicAdd(&d.sessionCount, 0), QPR_AtomicAdd(&d.useCount, 0), slot,
                        static_cast<void *>(session));
            __atomic_store_n(&d.table[slot], static_cast<TSession *>(nullptr), __ATOMIC_SEQ_CST);
            QPR_AtomicDec(&d.sessionCount);
        } else {
            WriteSdkLog(SDK_LOG_DEBUG, __FILE__, __LINE__,
                        "BaseEngine[%s / %d / %d / %d]::DestroySessionByIndex[%d] but ptr's NULL", d.name, N,
                        QPR_AtomicAdd(&d.sessionCount, 0), QPR_AtomicAdd(&d.useCount, 0), slot);
        }
    }

    // The forced-close callback of the module registry: closes every running
    // session of `user` (-1: every occupied slot not already stopping). Returns 0.
    static int32_t ForceCloseUserSessions(int32_t user) {
        ModuleData &d = Data();
        int32_t n = QPR_AtomicAdd(&d.sessionCount, 0);
        if (n == 0) return 0;
        for (int32_t slot = 0; slot < N && n > 0; ++slot) {
            if (!Matches(slot, user)) continue;
            QPR_MutexLock(&d.slotMutex[slot]);
            TSession *session = Matches(slot, user) ? LoadSlot(slot) : nullptr;
            if (session) Claim(slot);
            QPR_MutexUnlock(&d.slotMutex[slot]);
            if (!session) continue;
            StopClaimed(slot, session);
            QPR_AtomicDec(&d.useCount);
            WriteSdkLog(SDK_LOG_DEBUG, __FILE__, __LINE__, "force close [%s][type:%u] link[%u] of user[%d]", d.name,
                        static_cast<uint32_t>(ModuleId), static_cast<uint32_t>(slot), user);
            --n;
        }
        return 0;
    }

    // Common checks of every engine operation on a handle: use count 0 -> 12,
    // handle outside 0..N-1 -> 17, empty slot -> 12; each -1. On success the
    // session goes to *session when given.
    int32_t CheckHandle(int32_t handle, TSession **session) const {
        ModuleData &d = Data();
        if (QPR_AtomicAdd(&d.useCount, 0) == 0) {
            BaseEngineSetLastError(BASE_ENGINE_ERR_ORDER);
            return -1;
        }
        if (handle < 0 || handle >= N) {
            BaseEngineSetLastError(BASE_ENGINE_ERR_PARAMETER);
            return -1;
        }
        TSession *s = LoadSlot(handle);
        if (!s) {
            BaseEngineSetLastError(BASE_ENGINE_ERR_ORDER);
            return -1;
        }
        if (session) *session = s;
        return 0;
    }

    // The stop of DestroySession after the checks: a running session is
    // claimed under the slot mutex, then stopped, finished and freed, use
    // count - 1, 0; a session already stopping (slot user -1) gives -1
    // without an error.
    int32_t StopSlot(int32_t slot) {
        ModuleData &d = Data();
        QPR_MutexLock(&d.slotMutex[slot]);
        TSession *session = LoadSlot(slot);
        const bool claimed = session && __atomic_load_n(&d.slotUser[slot], __ATOMIC_SEQ_CST) != -1;
        if (claimed) Claim(slot);
        QPR_MutexUnlock(&d.slotMutex[slot]);
        if (!claimed) return -1;
        StopClaimed(slot, session);
        QPR_AtomicDec(&d.useCount);
        return 0;
    }

    // Accessors for engines and tests.
    static TSession *GetSessionUnchecked(int32_t slot) { return (slot >= 0 && slot < N) ? LoadSlot(slot) : nullptr; }
    static void SetSlotUser(int32_t slot, int32_t user) {
        if (slot >= 0 && slot < N) __atomic_store_n(&Data().slotUser[slot], user, __ATOMIC_SEQ_CST);
    }
    static int32_t GetSlotUser(int32_t slot) {
        return (slot >= 0 && slot < N) ? __atomic_load_n(&Data().slotUser[slot], __ATOMIC_SEQ_CST) : -1;
    }
    // True from the moment a stop or forced close claims the slot until its
    // session is freed: an operation under the slot mutex leaves it alone.
    static bool IsStopping(int32_t slot) {
        return slot >= 0 && slot < N && __atomic_load_n(&Data().stopping[slot], __ATOMIC_SEQ_CST) != 0;
    }
    // The slot mutex of a slot that was handed out at least once (else null).
    static QPR_MUTEX_T *GetSlotMutex(int32_t slot) {
        ModuleData &d = Data();
        if (slot < 0 || slot >= N || !d.slotMutexMade[slot]) return nullptr;
        return &d.slotMutex[slot];
    }
    static int32_t GetUseCount() { return QPR_AtomicAdd(&Data().useCount, 0); }
    static int32_t GetSessionCount() { return QPR_AtomicAdd(&Data().sessionCount, 0); }
    static const char *GetModuleName() { return Data().name; }

    // Replaces the maker (and with it the pool) while no session exists. 0,
    // or -1 while sessions exist or for a null constructor / zero size.
    static int32_t SetSessionMaker(size_t size, TSession *(*construct)(void *block)) {
        ModuleData &d = Data();
        if (!construct || size == 0) return -1;
        CQprMutexGuard guard(&d.moduleLock);
        if (QPR_AtomicAdd(&d.sessionCount, 0) != 0) return -1;
        delete d.pool;
        d.pool = nullptr;
        d.maker.size = size;
        d.maker.construct = construct;
        d.pool = MakePool(size);
        return 0;
    }

private:
    struct ModuleData {
        volatile int32_t useCount = 0;
        volatile int32_t sessionCount = 0;
        int32_t lastIndex = -1;
        char name[64] = {};
        QPR_MUTEX_T moduleLock;
        TSession *table[N] = {};
        QPR_MUTEX_T slotMutex[N];
        uint8_t slotMutexMade[N] = {};
        uint8_t stopping[N] = {};  // claimed by a stop or forced close, not yet freed
        int32_t slotUser[N];
        BaseSessionMaker<TSession> maker = {0, nullptr};
        CMemoryPool *pool = nullptr;

        ModuleData() {
            const BaseEngineModuleInfo *info = GetBaseEngineModuleInfo(ModuleId);
            const char *src = info ? info->name : "CBaseSession";
            size_t i = 0;
            for (; src[i] && i + 1 < sizeof(name); ++i) name[i] = src[i];
            name[i] = '\0';
            QPR_MutexCreate(&moduleLock, -1);
            for (int32_t k = 0; k < N; ++k) slotUser[k] = -1;
            if constexpr (!std::is_abstract_v<TCreate>) {
                maker.size = sizeof(TCreate);
                maker.construct = &ConstructDefault;
                pool = MakePool(maker.size);
            }
            RegisterFuncCloseUIDLink(ModuleId, &CBaseModule::ForceCloseUserSessions);
        }
        ~ModuleData() {
            QPR_MutexDestroy(&moduleLock);
            for (int32_t k = 0; k < N; ++k)
                if (slotMutexMade[k]) QPR_MutexDestroy(&slotMutex[k]);
            delete pool;
        }
        ModuleData(const ModuleData &) = delete;
        ModuleData &operator=(const ModuleData &) = delete;
    };

    static ModuleData &Data() {
        static ModuleData data;
        return data;
    }

    static TSession *ConstructDefault(void *block) {
        if constexpr (!std::is_abstract_v<TCreate>) {
            return new (block) TCreate();
        } else {
            (void)block;
            return nullptr;
        }
    }

    static CMemoryPool *MakePool(size_t size) {
        const BaseEngineModuleInfo *info = GetBaseEngineModuleInfo(ModuleId);
        if (!info || info->poolStep == 0) return nullptr;
        return new (std::nothrow) CMemoryPool(size, info->poolStep, info->poolLimit);
    }

    // Under the module lock. Null when no maker is set or no memory is left.
    static TSession *MakeSession(ModuleData &d) {
        if (!d.maker.construct) return nullptr;
        void *block = d.pool ? d.pool->Alloc(d.maker.size) : ::operator new(d.maker.size, std::nothrow);
        if (!block) return nullptr;
        TSession *session = d.maker.construct(block);
        if (!session) {  // a maker may refuse: the block goes back
            if (d.pool)
                d.pool->Free(block, d.maker.size);
            else
                ::operator delete(block);
        }
        return session;
    }

    static void DestroyObject(ModuleData &d, TSession *session) {
        // The object's address is the block's: every created class has TSession
        // as its first (primary) base.
        void *block = dynamic_cast<void *>(session);
        session->~TSession();
        if (d.pool)
            d.pool->Free(block, d.maker.size);
        else
            ::operator delete(block);
    }

    static int32_t NextIndex(int32_t last) {
        if constexpr (ModuleId == 10) return (last + 1) % 100;
        if constexpr ((N & (N - 1)) == 0) return (last + 1) & (N - 1);
        return (last + 1) % N;
    }

    static TSession *LoadSlot(int32_t slot) { return __atomic_load_n(&Data().table[slot], __ATOMIC_SEQ_CST); }

    static bool Matches(int32_t slot, int32_t user) {
        if (!LoadSlot(slot) || __atomic_load_n(&Data().stopping[slot], __ATOMIC_SEQ_CST)) return false;
        return user == -1 || __atomic_load_n(&Data().slotUser[slot], __ATOMIC_SEQ_CST) == user;
    }

    // Under the slot mutex: the slot's session is this caller's to stop; every
    // other stop, forced close and operation under the mutex leaves it alone.
    static void Claim(int32_t slot) {
        ModuleData &d = Data();
        __atomic_store_n(&d.slotUser[slot], -1, __ATOMIC_SEQ_CST);
        __atomic_store_n(&d.stopping[slot], 1, __ATOMIC_SEQ_CST);
    }

    // Stops, finishes and frees the claimed session of `slot`, without the
    // slot mutex. From inside one of the session's own callbacks the Stop ends
    // the deliveries and hands its joins over; Fini and the free then follow
    // on another thread once those have ended, so that neither the callback
    // still running here nor the handed-over joins see the object go.
    static void StopClaimed(int32_t slot, TSession *session) {
        if (!CCallbackScope::Inside(session) && !CCallbackScope::Inside(dynamic_cast<void *>(session))) {
            session->Stop();
            session->Fini();
            FreeClaimed(slot);
            return;
        }
        CLaterGroup handedOver;
        session->Stop();
        // Without a thread the session is kept (never freed under a running thread).
        handedOver.Then([slot, session] {
            session->Fini();
            FreeClaimed(slot);
        });
    }

    // Frees a claimed slot once no operation holds its slot mutex.
    static void FreeClaimed(int32_t slot) {
        ModuleData &d = Data();
        QPR_MutexLock(&d.slotMutex[slot]);
        DestroySessionByIndex(slot);
        QPR_MutexUnlock(&d.slotMutex[slot]);
    }
};

#endif  // BASE_ENGINE_H
