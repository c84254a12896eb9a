// The exchange proxy: one thread while anything is registered,
// a tick of every registered live view every 5000 ms (scaled here), and no
// callback after UnRigisterCommandIndex returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>
#include <thread>

#include "base/common/TimeScale.h"
#include "module/preview/ExchangeProxy.h"

namespace {

// Counts the ticks of live views and checks the life of the proxy's thread, the handle range and
// the promise made by unregistering. Each entry carries Tick and a Probe; Tick gets the Probe back
// through the user pointer and leaves its counts there, in atomics because the test reads them
// from another thread. Probes are locals of the tests, so a handle must be unregistered before its
// Probe goes out of scope. Tests also unregister everything they add, since the thread is expected
// to be gone once nothing is registered.
struct Probe {
    std::atomic<int> ticks{0};
    std::atomic<int> inside{0};
    std::atomic<int> badArgs{0};
    std::atomic<int> sleepMs{0};
};

// A tick should bring no buffer, length 0 and status 10; other arguments are counted instead of
// checked here. The flag inside is raised before the sleep and lowered after the count, so 0 means
// that no tick is in progress for this Probe.
int32_t Tick(void *user, void *buffer, uint32_t length, int32_t status) {
    Probe *p = static_cast<Probe *>(user);
    p->inside = 1;
    if (buffer != nullptr || length != 0 || status != 10) ++p->badArgs;
    if (p->sleepMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(p->sleepMs.load()));
    ++p->ticks;
    p->inside = 0;
    return 0;
}

// The second field is 100 plus the handle, 103 for handle 3, so the two numbers differ in every
// entry.
ExchangeProxyEntry Entry(int32_t handle, Probe *p) { return {handle, 100 + handle, &Tick, p, 0}; }

// Polls every 5 ms, so 5000 ms give 1000 tries, and checks once more after the last sleep.
bool WaitFor(const std::function<bool()> &cond, int ms) {
    for (int i = 0; i < ms / 5; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cond();
}

class ExchangeProxyTest : public ::testing::Test {
protected:
    void SetUp() override { SetLongPeriodDivisorForTest(100); }  // 5000 ms -> 50 ms
    // The divisor outlives the fixture, so it is put back to 1 for tests that rely on real
    // periods.
    void TearDown() override { SetLongPeriodDivisorForTest(1); }
};

TEST_F(ExchangeProxyTest, ThreadExistsExactlyWhileRegistered) {
    IExchangeProxy *proxy = GetExchangeProxy();
    ASSERT_TRUE(proxy->IsInitialised());
    EXPECT_FALSE(proxy->IsThreadRunning());
    Probe a, b;
    ExchangeProxyEntry ea = Entry(3, &a), eb = Entry(511, &b);
    EXPECT_EQ(proxy->RigisterCommandIndex(&ea), 0);
    EXPECT_TRUE(proxy->IsThreadRunning());
    EXPECT_EQ(proxy->RigisterCommandIndex(&eb), 0);
    EXPECT_EQ(proxy->GetRegisteredCount(), 2);
    EXPECT_EQ(proxy->RigisterCommandIndex(&ea), -1);  // already registered
    EXPECT_EQ(proxy->GetRegisteredCount(), 2);
    EXPECT_EQ(proxy->UnRigisterCommandIndex(3), 0);
    EXPECT_TRUE(proxy->IsThreadRunning());
    EXPECT_EQ(proxy->UnRigisterCommandIndex(3), -1);  // not registered
    EXPECT_EQ(proxy->UnRigisterCommandIndex(511), 0);
    EXPECT_FALSE(proxy->IsThreadRunning());
    EXPECT_EQ(proxy->GetRegisteredCount(), 0);
    // A new live view starts a new thread.
    EXPECT_EQ(proxy->RigisterCommandIndex(&ea), 0);
    EXPECT_TRUE(proxy->IsThreadRunning());
    EXPECT_EQ(proxy->UnRigisterCommandIndex(3), 0);
    EXPECT_FALSE(proxy->IsThreadRunning());
}

// The range is 0 to 511. Both neighbours, 512 and -1, are refused for registering and
// unregistering, and a refused registration must not start the thread.
TEST_F(ExchangeProxyTest, HandlesOutOfRangeAreRefused) {
    IExchangeProxy *proxy = GetExchangeProxy();
    Probe a;
    ExchangeProxyEntry e = Entry(512, &a);
    EXPECT_EQ(proxy->RigisterCommandIndex(&e), -1);
    e.handle = -1;
    EXPECT_EQ(proxy->RigisterCommandIndex(&e), -1);
    EXPECT_EQ(proxy->RigisterCommandIndex(nullptr), -1);
    EXPECT_EQ(proxy->UnRigisterCommandIndex(512), -1);
    EXPECT_EQ(proxy->UnRigisterCommandIndex(-1), -1);
    EXPECT_FALSE(proxy->IsThreadRunning());
}

TEST_F(ExchangeProxyTest, TicksEveryRegisteredLiveView) {
    IExchangeProxy *proxy = GetExchangeProxy();
    Probe a, b;
    ExchangeProxyEntry ea = Entry(0, &a), eb = Entry(7, &b);
    ASSERT_EQ(proxy->RigisterCommandIndex(&ea), 0);
    ASSERT_EQ(proxy->RigisterCommandIndex(&eb), 0);
    EXPECT_EQ(a.ticks.load(), 0);  // the first tick comes after one period
    EXPECT_TRUE(WaitFor([&] { return a.ticks >= 3 && b.ticks >= 3; }, 5000));
    EXPECT_EQ(a.badArgs.load(), 0);
    EXPECT_EQ(proxy->UnRigisterCommandIndex(0), 0);
    EXPECT_EQ(proxy->UnRigisterCommandIndex(7), 0);
}

TEST_F(ExchangeProxyTest, NoCallbackAfterUnregisterReturns) {
    IExchangeProxy *proxy = GetExchangeProxy();
    Probe keep;
    ExchangeProxyEntry ek = Entry(1, &keep);
    ASSERT_EQ(proxy->RigisterCommandIndex(&ek), 0);  // keeps the thread alive
    for (int round = 0; round < 10; ++round) {
        Probe p;
        // A tick that lasts 20 ms lets the unregistering fall into a running callback, which it
        // then has to wait for.
        p.sleepMs = 20;
        ExchangeProxyEntry e = Entry(2, &p);
        ASSERT_EQ(proxy->RigisterCommandIndex(&e), 0);
        ASSERT_TRUE(WaitFor([&] { return p.inside.load() == 1 || p.ticks.load() > 0; }, 5000));
        EXPECT_EQ(proxy->UnRigisterCommandIndex(2), 0);
        EXPECT_EQ(p.inside.load(), 0);
        int after = p.ticks.load();
        // Two scaled periods of 50 ms fit into 120 ms, so a handle that was still registered would
        // tick again.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        EXPECT_EQ(p.ticks.load(), after);
    }
    EXPECT_EQ(proxy->UnRigisterCommandIndex(1), 0);
    EXPECT_FALSE(proxy->IsThreadRunning());
}

TEST_F(ExchangeProxyTest, ConcurrentRegistrations) {
    IExchangeProxy *proxy = GetExchangeProxy();
    Probe p;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Each thread has ten handles of its own, for instance 70 to 79 for thread 7. No
                // two threads meet on a handle, so every call must succeed, while the proxy's
                // thread may start and stop many times.
                ExchangeProxyEntry e = Entry(t * 10 + (i % 10), &p);
                if (proxy->RigisterCommandIndex(&e) != 0) ADD_FAILURE();
                if (proxy->UnRigisterCommandIndex(e.handle) != 0) ADD_FAILURE();
            }
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(proxy->GetRegisteredCount(), 0);
    EXPECT_FALSE(proxy->IsThreadRunning());
}

}  // namespace
