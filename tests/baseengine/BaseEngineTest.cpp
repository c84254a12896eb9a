// Engine framework: slot allocation, use and session counts,
// stop and forced close, pools, fixed module names.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "base/baseengine/BaseEngine.h"
#include "base/common/ModuleRegistry.h"
#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"

namespace {

SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

std::atomic<int> g_alive{0};
std::atomic<int> g_stops{0};
std::atomic<int> g_finis{0};
std::atomic<int> g_stopDelayMs{0};
// What a session's Stop and Fini do besides counting (set by one test at a time).
std::function<void(void *session)> g_onStop;
std::function<void(void *session)> g_onFini;

class FakeSession : public CBaseSession<FakeSession> {
public:
    FakeSession() { ++g_alive; }
    ~FakeSession() override { --g_alive; }
    int32_t GetUserID() override { return m_user; }
    int32_t Stop() override {
        ++g_stops;
        if (g_stopDelayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(g_stopDelayMs.load()));
        if (g_onStop) g_onStop(this);
        return 0;
    }
    int32_t Fini() override {
        ++g_finis;
        if (g_onFini) g_onFini(this);
        return 0;
    }
    int32_t m_user = -1;
    char m_payload[200] = {};
};

// Module 22 has no module of its own (link-count id only): 512 slots, pool 8 / 512.
class Engine22 : public CBaseModule<FakeSession, 22, FakeSession, 512> {};
// A small table to watch the round-robin search (id 9: no module either).
class Engine9 : public CBaseModule<FakeSession, 9, FakeSession, 8> {};
// A module without pool (the searches' row): objects come from the heap.
class Engine2 : public CBaseModule<FakeSession, 2, FakeSession, 512> {};

class AbstractSession : public CBaseSession<AbstractSession> {
public:
    virtual int32_t Extra() = 0;
};
class EngineAbstract : public CBaseModule<AbstractSession, 25, AbstractSession, 512> {};

template <class E>
int32_t Start(E &engine, int32_t user, int32_t *handle, int32_t result = 0, SdkErrorCode error = 0) {
    return engine.CreateSession(handle, [&](FakeSession *s, int32_t) {
        s->m_user = user;
        if (result != 0) GetGlobalCtrl()->SetLastError(error);
        return result;
    });
}

TEST(BaseEngine, ModuleTableAndFixedNames) {
    ASSERT_NE(GetBaseEngineModuleInfo(0), nullptr);
    EXPECT_STREQ(GetBaseEngineModuleInfo(0)->name, "CNetPreviewSession");
    EXPECT_EQ(GetBaseEngineModuleInfo(0)->maxSessions, 512);
    EXPECT_EQ(GetBaseEngineModuleInfo(0)->poolStep, 16u);
    EXPECT_STREQ(GetBaseEngineModuleInfo(1)->name, "CNetVODSession");
    EXPECT_EQ(GetBaseEngineModuleInfo(7)->maxSessions, 1024);
    EXPECT_EQ(GetBaseEngineModuleInfo(10)->maxSessions, 100);
    EXPECT_EQ(GetBaseEngineModuleInfo(18)->maxSessions, 2048);
    EXPECT_STREQ(GetBaseEngineModuleInfo(25)->name, "CDVCSUpgradeSession");
    EXPECT_EQ(GetBaseEngineModuleInfo(26), nullptr);
    EXPECT_EQ(GetBaseEngineModuleInfo(-1), nullptr);
    EXPECT_STREQ(Engine22::GetModuleName(), "CBaseSession");
    EXPECT_STREQ(Engine2::GetModuleName(), "CNetSearchFile");
}

TEST(BaseEngine, EverythingFailsWith12BeforeInit) {
    Engine22 e;
    int32_t h = 5;
    GetGlobalCtrl()->SetLastError(0);
    EXPECT_EQ(Start(e, 1, &h), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(h, -1);
    GetGlobalCtrl()->SetLastError(0);
    EXPECT_EQ(e.DestroySession(0), -1);
    EXPECT_EQ(LastError(), 12);
    GetGlobalCtrl()->SetLastError(0);
    EXPECT_EQ(e.CheckHandle(0, nullptr), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(e.CreateSession(nullptr, [](FakeSession *, int32_t) { return 0; }), -1);
    EXPECT_EQ(LastError(), 17);
}

TEST(BaseEngine, HandlesRoundRobinAndWrap) {
    Engine9 e;
    std::vector<int32_t> handles;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(e.Init(), 0);
        int32_t h = -1;
        ASSERT_EQ(Start(e, 3, &h), 0);
        handles.push_back(h);
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(handles[i], i);
    EXPECT_EQ(e.GetSessionCount(), 8);
    EXPECT_EQ(e.GetUseCount(), 8);
    // Free 2 and 5: the search goes on from 7, wraps to 0 and skips occupied slots.
    EXPECT_EQ(e.DestroySession(5), 0);
    EXPECT_EQ(e.DestroySession(2), 0);
    int32_t h = -1;
    e.Init();
    ASSERT_EQ(Start(e, 3, &h), 0);
    EXPECT_EQ(h, 2);
    e.Init();
    ASSERT_EQ(Start(e, 3, &h), 0);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(e.ForceCloseUserSessions(-1), 0);
    EXPECT_EQ(e.GetSessionCount(), 0);
}

TEST(BaseEngine, FullTableGives46AndStaysUnchanged) {
    Engine22 e;
    for (int i = 0; i < 513; ++i) e.Init();
    for (int i = 0; i < 512; ++i) {
        int32_t h = -1;
        ASSERT_EQ(Start(e, 1, &h), 0) << i;
        ASSERT_EQ(h, i);
    }
    EXPECT_EQ(g_alive.load(), 512);
    int32_t h = 77;
    GetGlobalCtrl()->SetLastError(0);
    EXPECT_EQ(Start(e, 1, &h), -1);
    EXPECT_EQ(LastError(), 46);
    EXPECT_EQ(e.GetSessionCount(), 512);
    EXPECT_EQ(g_alive.load(), 512);
    EXPECT_EQ(e.ForceCloseUserSessions(-1), 0);
    EXPECT_EQ(g_alive.load(), 0);
    EXPECT_EQ(e.GetSessionCount(), 0);
    EXPECT_EQ(e.GetUseCount(), 1);
}

TEST(BaseEngine, StopTwiceGives12AndUseCountFollows) {
    Engine22 e;
    e.Init();
    e.Init();
    int32_t h = -1;
    ASSERT_EQ(Start(e, 4, &h), 0);
    EXPECT_EQ(e.GetSlotUser(h), 4);
    EXPECT_EQ(e.Fini(), 0);
    EXPECT_EQ(e.GetUseCount(), 2);
    EXPECT_EQ(e.DestroySession(h), 0);
    EXPECT_EQ(g_stops.load(), 1);
    EXPECT_EQ(g_finis.load(), 1);
    EXPECT_EQ(e.GetUseCount(), 1);
    EXPECT_EQ(e.GetSlotUser(h), -1);
    GetGlobalCtrl()->SetLastError(0);
    EXPECT_EQ(e.DestroySession(h), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(e.GetUseCount(), 1);
    GetGlobalCtrl()->SetLastError(0);
    EXPECT_EQ(e.DestroySession(512), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(e.DestroySession(-1), -1);
    EXPECT_EQ(LastError(), 17);
}

TEST(BaseEngine, ConcurrentStopsOnlyOneWins) {
    Engine22 e;
    for (int round = 0; round < 20; ++round) {
        e.Init();
        int32_t h = -1;
        ASSERT_EQ(Start(e, 9, &h), 0);
        g_stopDelayMs = 5;
        std::atomic<int> wins{0};
        std::atomic<int> fails{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&] { (e.DestroySession(h) == 0 ? wins : fails)++; });
        // The forced close races with them too.
        e.ForceCloseUserSessions(9);
        for (auto &t : threads) t.join();
        g_stopDelayMs = 0;
        EXPECT_LE(wins.load(), 1);
        EXPECT_EQ(e.GetSessionCount(), 0);
        EXPECT_EQ(e.GetUseCount(), 0);
    }
    EXPECT_EQ(g_alive.load(), 0);
    EXPECT_EQ(g_stops.load(), 20);
}

TEST(BaseEngine, FailedStartFreesSlotAndNextTakesFollowing) {
    Engine22 e;
    e.Init();
    int32_t h = 9;
    GetGlobalCtrl()->SetLastError(0);
    EXPECT_EQ(Start(e, 1, &h, -1, 7), -1);
    EXPECT_EQ(LastError(), 7);  // the start's own error stays
    EXPECT_EQ(h, -1);
    EXPECT_EQ(g_stops.load(), 0);  // Stop is not called on this path
    EXPECT_EQ(g_finis.load(), 1);
    EXPECT_EQ(e.GetSessionCount(), 0);
    EXPECT_EQ(g_alive.load(), 0);
    ASSERT_EQ(Start(e, 1, &h), 0);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(e.DestroySession(h), 0);
}

TEST(BaseEngine, ForcedCloseByUserThroughRegistry) {
    Engine22 e;
    for (int i = 0; i < 10; ++i) e.Init();
    int32_t a = -1, b = -1, c = -1, starting = -1;
    ASSERT_EQ(Start(e, 1, &a), 0);
    ASSERT_EQ(Start(e, 2, &b), 0);
    ASSERT_EQ(Start(e, 1, &c), 0);
    // A session that is still starting (slot user -1) does not match a user.
    ASSERT_EQ(e.AllocSession(&starting), 0);
    static_cast<FakeSession *>(e.GetSessionUnchecked(starting))->m_user = 1;

    // The registry calls the module only while its link count is non-zero.
    EXPECT_EQ(CallRigisteredFuncCloseUIDLink(1), 0);
    EXPECT_EQ(e.GetSessionCount(), 4);
    IncModuleLinkCount(22);
    EXPECT_EQ(CallRigisteredFuncCloseUIDLink(1), 0);
    EXPECT_EQ(e.GetSessionCount(), 2);
    EXPECT_EQ(e.GetSessionUnchecked(a), nullptr);
    EXPECT_EQ(e.GetSessionUnchecked(c), nullptr);
    EXPECT_NE(e.GetSessionUnchecked(b), nullptr);
    EXPECT_NE(e.GetSessionUnchecked(starting), nullptr);
    EXPECT_EQ(e.GetUseCount(), 8);
    // Cleanup closes everything, whatever the slot user.
    EXPECT_EQ(CallRigisteredFuncCloseUIDLink(-1), 0);
    EXPECT_EQ(e.GetSessionCount(), 0);
    EXPECT_EQ(e.GetUseCount(), 6);
    EXPECT_EQ(g_alive.load(), 0);
    DecModuleLinkCount(22);
}

TEST(BaseEngine, HeapModuleWithoutPool) {
    Engine2 e;
    e.Init();
    e.Init();
    int32_t h1 = -1, h2 = -1;
    ASSERT_EQ(Start(e, 1, &h1), 0);
    ASSERT_EQ(Start(e, 1, &h2), 0);
    EXPECT_EQ(g_alive.load(), 2);
    EXPECT_EQ(e.DestroySession(h1), 0);
    EXPECT_EQ(e.DestroySession(h2), 0);
    EXPECT_EQ(g_alive.load(), 0);
}

TEST(BaseEngine, PoolObjectsAreReused) {
    Engine22 e;
    e.Init();
    int32_t h = -1;
    ASSERT_EQ(Start(e, 1, &h), 0);
    void *first = e.GetSessionUnchecked(h);
    EXPECT_EQ(e.DestroySession(h), 0);
    e.Init();
    ASSERT_EQ(Start(e, 1, &h), 0);
    EXPECT_EQ(static_cast<void *>(e.GetSessionUnchecked(h)), first);
    EXPECT_EQ(e.DestroySession(h), 0);
}

class ConcreteSession : public AbstractSession {
public:
    int32_t GetUserID() override { return 3; }
    int32_t Stop() override { return 0; }
    int32_t Fini() override { return 0; }
    int32_t Extra() override { return 42; }
};

TEST(BaseEngine, AbstractCreatedClassNeedsAMaker) {
    EngineAbstract e;
    e.Init();
    int32_t h = -1;
    GetGlobalCtrl()->SetLastError(0);
    EXPECT_EQ(e.CreateSession(&h, [](AbstractSession *, int32_t) { return 0; }), -1);
    EXPECT_EQ(LastError(), 41);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(e.GetSessionCount(), 0);
    ASSERT_EQ(EngineAbstract::SetSessionMaker(sizeof(ConcreteSession),
                                              [](void *block) -> AbstractSession * { return new (block) ConcreteSession(); }),
              0);
    ASSERT_EQ(e.CreateSession(&h, [](AbstractSession *, int32_t) { return 0; }), 0);
    EXPECT_EQ(h, 1);  // the failed probe used slot 0
    EXPECT_EQ(e.GetSessionUnchecked(h)->Extra(), 42);
    EXPECT_EQ(e.GetSlotUser(h), 3);
    // No maker change while sessions exist.
    EXPECT_EQ(EngineAbstract::SetSessionMaker(sizeof(ConcreteSession),
                                              [](void *block) -> AbstractSession * { return new (block) ConcreteSession(); }),
              -1);
    EXPECT_EQ(e.DestroySession(h), 0);
}

TEST(BaseEngine, ConcurrentCreateAndDestroy) {
    Engine22 e;
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                e.Init();
                int32_t h = -1;
                if (Start(e, t, &h) == 0) {
                    ++ok;
                    if (e.DestroySession(h) != 0) ADD_FAILURE() << "destroy " << h;
                } else {
                    e.Fini();
                }
            }
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(ok.load(), 1600);
    EXPECT_EQ(e.GetSessionCount(), 0);
    EXPECT_EQ(e.GetUseCount(), 0);
    EXPECT_EQ(g_alive.load(), 0);
}

// ---- stops against operations that use the session under its slot mutex --------------

constexpr auto kGuard = std::chrono::seconds(30);

// An engine operation on a session, as the serial send does it: the common
// checks, then the slot mutex, then the session only while it still holds its
// slot and is not stopping. 0 used, -1 stopping or replaced, -2 checks failed.
int32_t UseUnderSlotMutex(Engine22 &e, int32_t h) {
    FakeSession *session = nullptr;
    if (e.CheckHandle(h, &session) != 0) return -2;
    QPR_MUTEX_T *mutex = Engine22::GetSlotMutex(h);
    QPR_MutexLock(mutex);
    int32_t result = -1;
    if (Engine22::GetSessionUnchecked(h) == session && Engine22::GetSlotUser(h) != -1) {
        ++session->m_payload[0];
        result = 0;
    }
    QPR_MutexUnlock(mutex);
    return result;
}

// Runs `work` on a thread of its own; a work still running at the guard is a
// hang, and a hung engine cannot be left cleanly: the test ends the process.
void RunOrDie(const char *what, std::function<void()> work) {
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    std::thread runner([&] {
        work();
        done.set_value();
    });
    if (ended.wait_for(kGuard) != std::future_status::ready) {
        std::fprintf(stderr, "HANG: %s did not return\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    runner.join();
}

struct StopCase {
    const char *name;
    int32_t (*stop)(Engine22 &e, int32_t h);
};
const StopCase kStopCases[] = {
    {"destroy", [](Engine22 &e, int32_t h) { return e.DestroySession(h); }},
    {"forced close of its user", [](Engine22 &, int32_t) { return Engine22::ForceCloseUserSessions(5); }},
    {"clean-up", [](Engine22 &, int32_t) { return Engine22::ForceCloseUserSessions(-1); }},
};

// The session's Stop joins a thread of its own that runs an operation under
// the slot mutex (a receive thread sending from its callback), and another
// thread takes the slot mutex while the stop is about to free the session.
// Neither waits for the stop, and nothing uses the session after its free.
TEST(BaseEngine, StopsHoldNoSlotMutexWhileTheSessionJoinsAndFreeOnlyAfterTheOperations) {
    for (const StopCase &c : kStopCases) {
        SCOPED_TRACE(c.name);
        Engine22 e;
        e.Init();
        int32_t h = -1;
        ASSERT_EQ(Start(e, 5, &h), 0);
        std::atomic<int32_t> fromJoinedThread{99};
        g_onStop = [&](void *) {
            std::thread receive([&] { fromJoinedThread = UseUnderSlotMutex(e, h); });
            receive.join();
        };
        // While the stop goes from Fini to the free, another operation holds
        // the slot mutex: the session must outlive it.
        std::promise<void> finiReached, holding;
        std::atomic<bool> sawSessionWhileHolding{false};
        std::thread other([&, session = e.GetSessionUnchecked(h)] {
            if (finiReached.get_future().wait_for(kGuard) != std::future_status::ready) return;
            QPR_MUTEX_T *mutex = Engine22::GetSlotMutex(h);
            QPR_MutexLock(mutex);
            holding.set_value();
            sawSessionWhileHolding = Engine22::GetSessionUnchecked(h) == session && Engine22::GetSlotUser(h) == -1 &&
                                     session->m_payload[1] == 0;
            QPR_MutexUnlock(mutex);
        });
        std::atomic<bool> otherTookMutex{false};
        g_onFini = [&](void *) {
            finiReached.set_value();
            otherTookMutex = holding.get_future().wait_for(kGuard) == std::future_status::ready;
        };
        int32_t result = 99;
        RunOrDie(c.name, [&] { result = c.stop(e, h); });
        other.join();
        g_onStop = nullptr;
        g_onFini = nullptr;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(fromJoinedThread.load(), -1) << "the operation sees the session stopping and leaves it";
        EXPECT_TRUE(otherTookMutex) << "the slot mutex was held across Fini";
        EXPECT_TRUE(sawSessionWhileHolding) << "the session went while an operation held its slot mutex";
        EXPECT_EQ(UseUnderSlotMutex(e, h), -2);
        EXPECT_EQ(LastError(), 12);
        EXPECT_EQ(e.GetSessionCount(), 0);
        EXPECT_EQ(g_alive.load(), 0);
        EXPECT_EQ(e.GetUseCount(), 0);
    }
}

// While a stop runs, a second stop gives -1 without an error, a forced close
// of every user skips the slot, and the session is stopped once.
TEST(BaseEngine, ASlotBeingStoppedIsLeftToItsStop) {
    Engine22 e;
    e.Init();
    e.Init();
    int32_t h = -1;
    ASSERT_EQ(Start(e, 5, &h), 0);
    int32_t second = 99;
    SdkErrorCode secondError = -1;
    g_onStop = [&](void *) {
        std::thread([&] {
            GetGlobalCtrl()->SetLastError(0);
            second = e.DestroySession(h);
            secondError = LastError();
            Engine22::ForceCloseUserSessions(-1);
        }).join();
    };
    int32_t first = 99;
    RunOrDie("destroy", [&] { first = e.DestroySession(h); });
    g_onStop = nullptr;
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(secondError, 0);
    EXPECT_EQ(g_stops.load(), 1);
    EXPECT_EQ(g_finis.load(), 1);
    EXPECT_EQ(g_alive.load(), 0);
    EXPECT_EQ(e.GetUseCount(), 1);
}

// A stop from inside one of the session's own callbacks returns its result at
// once; the session is freed on another thread, after the joins its Stop
// handed over, never under the callback still running.
TEST(BaseEngine, AStopFromInsideACallbackFreesTheSessionElsewhereAfterWhatItsStopHandedOver) {
    for (const StopCase &c : kStopCases) {
        SCOPED_TRACE(c.name);
        Engine22 e;
        e.Init();
        e.Init();  // the engine stays in use after this stop
        const int32_t useCount = e.GetUseCount();
        int32_t h = -1;
        ASSERT_EQ(Start(e, 5, &h), 0);
        FakeSession *session = e.GetSessionUnchecked(h);
        std::promise<void> gate;
        std::shared_future<void> open = gate.get_future().share();
        std::atomic<bool> handedOverEnded{false};
        std::atomic<bool> finiAfterHandedOver{false};
        std::atomic<bool> finiOnLaterThread{false};
        g_onStop = [&](void *self) {
            if (!CCallbackScope::StopInside(self)) return;
            RunLater([&, open] {  // the joins that may not run on the callback's thread
                open.wait();
                handedOverEnded = true;
            });
        };
        g_onFini = [&](void *) {
            finiAfterHandedOver = handedOverEnded.load();
            finiOnLaterThread = OnLaterThread();
        };
        {
            CCallbackScope scope(session);
            EXPECT_EQ(c.stop(e, h), 0);
            EXPECT_TRUE(scope.Stopped());
            EXPECT_EQ(g_alive.load(), 1) << "freed under its own callback";
            EXPECT_EQ(e.GetSlotUser(h), -1);
            EXPECT_EQ(UseUnderSlotMutex(e, h), -1) << "the slot reads as stopping";
        }
        gate.set_value();
        ASSERT_TRUE(WaitForLaterWork(30000));
        g_onStop = nullptr;
        g_onFini = nullptr;
        EXPECT_TRUE(finiAfterHandedOver);
        EXPECT_TRUE(finiOnLaterThread);
        EXPECT_EQ(g_alive.load(), 0);
        EXPECT_EQ(e.GetSessionCount(), 0);
        EXPECT_EQ(e.GetSessionUnchecked(h), nullptr);
        EXPECT_EQ(e.GetUseCount(), useCount - 1);
    }
}

}  // namespace
