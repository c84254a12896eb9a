// Engine framework: slot allocation, use and session counts,
// stop and forced close, pools, fixed module names.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "base/baseengine/BaseEngine.h"
#include "base/common/ModuleRegistry.h"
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

class FakeSession : public CBaseSession<FakeSession> {
public:
    FakeSession() { ++g_alive; }
    ~FakeSession() override { --g_alive; }
    int32_t GetUserID() override { return m_user; }
    int32_t Stop() override {
        ++g_stops;
        if (g_stopDelayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(g_stopDelayMs.load()));
        return 0;
    }
    int32_t Fini() override {
        ++g_finis;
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

}  // namespace
