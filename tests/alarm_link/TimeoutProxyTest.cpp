// The alarm channels' watchdog: table rules of Register and Unregister, one
// thread only while something is registered, every registered entry called
// per tick with the time-out status, and no call after Unregister returned.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "module/alarm/TimeoutProxy.h"

namespace {

// Upper bound for waits that normally end much sooner; only a failing case uses it up.
constexpr uint32_t kGuardMs = 20000;
// Long enough that no tick comes on its own during a case: ticks come from the hook.
constexpr uint32_t kQuietTickMs = 3600 * 1000;

SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

// Records every call of its callback.
struct Probe {
    // Guards calls and badArguments, since the callback runs on the proxy's thread while the test
    // reads from its own.
    std::mutex lock;
    std::condition_variable cond;
    std::vector<int32_t> calls;  // the probe's id per call, in order
    bool badArguments = false;

    // The user pointer is a pair of probe and id, so several entries can share one probe and still
    // be told apart. The pair must outlive its registration. badArguments stays set once any call
    // has differed, so one check at the end covers all calls.
    static int32_t CallBack(void *user, void *buffer, uint32_t length, int32_t status) {
        auto *self = static_cast<std::pair<Probe *, int32_t> *>(user);
        std::lock_guard<std::mutex> guard(self->first->lock);
        if (buffer != nullptr || length != 0 || status != 10) self->first->badArguments = true;
        self->first->calls.push_back(self->second);
        self->first->cond.notify_all();
        return 0;
    }
    // Returns a copy made under the lock, so the caller can compare it while ticks go on.
    std::vector<int32_t> Calls() {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
};

TEST(TimeoutProxy, TableRulesOfRegisterAndUnregister) {
    TimeoutProxy proxy(kQuietTickMs);
    // Locals are destroyed in reverse order, the probe and its pairs before the proxy. Each case
    // therefore unregisters everything before it ends, or the thread could still call into a
    // destroyed probe.
    Probe probe;
    std::pair<Probe *, int32_t> first{&probe, 1}, second{&probe, 2};
    struct Case {
        const char *name;
        std::function<int32_t()> call;
        int32_t result;
        int32_t countAfter;
    };
    // The rows run in order on one proxy, so each count builds on the rows before. Registering 7 a
    // second time returns 0 like the first time, but the count stays at 1.
    const std::vector<Case> cases = {
        {"index 1024 is outside the table", [&] { return proxy.Register({1024, &Probe::CallBack, &first}); }, -1, 0},
        {"a negative index is outside the table", [&] { return proxy.Register({-1, &Probe::CallBack, &first}); }, -1,
         0},
        {"register 7", [&] { return proxy.Register({7, &Probe::CallBack, &first}); }, 0, 1},
        {"7 again keeps the first entry", [&] { return proxy.Register({7, &Probe::CallBack, &second}); }, 0, 1},
        {"register 1023", [&] { return proxy.Register({1023, &Probe::CallBack, &second}); }, 0, 2},
        {"unregister an unknown index", [&] { return proxy.Unregister(8); }, -1, 2},
        {"unregister 7", [&] { return proxy.Unregister(7); }, 0, 1},
        {"unregister 7 twice", [&] { return proxy.Unregister(7); }, -1, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(proxy.Count(), c.countAfter) << c.name;
    }
    // The 5 is a marker: it survives the failed removal of 9, which lies inside the table, while
    // 1024 and -1 lie outside and replace it with 17.
    SetSdkLastError(5);
    EXPECT_EQ(proxy.Unregister(9), -1);
    EXPECT_EQ(LastError(), 5) << "an index that is not registered sets no error";
    EXPECT_EQ(proxy.Unregister(1024), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(proxy.Unregister(-1), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(proxy.Count(), 1);
    // Index 1023 is the one entry the table above leaves registered.
    ASSERT_EQ(proxy.Unregister(1023), 0);
}

TEST(TimeoutProxy, OneThreadOnlyWhileSomethingIsRegistered) {
    TimeoutProxy proxy(kQuietTickMs);
    Probe probe;
    std::pair<Probe *, int32_t> a{&probe, 1};
    EXPECT_FALSE(proxy.ThreadRunning());
    EXPECT_FALSE(proxy.TickNowAndWait(100)) << "no thread, no tick";
    ASSERT_EQ(proxy.Register({3, &Probe::CallBack, &a}), 0);
    ASSERT_EQ(proxy.Register({4, &Probe::CallBack, &a}), 0);
    EXPECT_TRUE(proxy.ThreadRunning());
    ASSERT_EQ(proxy.Unregister(3), 0);
    EXPECT_TRUE(proxy.ThreadRunning());
    ASSERT_EQ(proxy.Unregister(4), 0);
    EXPECT_FALSE(proxy.ThreadRunning()) << "the last removal ends the thread";
    ASSERT_EQ(proxy.Register({3, &Probe::CallBack, &a}), 0);
    EXPECT_TRUE(proxy.ThreadRunning()) << "a later registration starts a new one";
    ASSERT_TRUE(proxy.TickNowAndWait(kGuardMs));
    // A single call, although 3 and 4 were registered earlier: no tick ran during that first
    // registration, and only 3 is in the table now.
    EXPECT_EQ(probe.Calls(), std::vector<int32_t>({1}));
    ASSERT_EQ(proxy.Unregister(3), 0);
}

TEST(TimeoutProxy, EveryTickCallsEachEntryInIndexOrderWithTheTimeOutStatus) {
    TimeoutProxy proxy(kQuietTickMs);
    Probe probe;
    std::pair<Probe *, int32_t> p900{&probe, 900}, p2{&probe, 2}, p40{&probe, 40};
    // Registered out of order on purpose, so that the expected 2, 40, 900 can only come from the
    // index and not from the order of registration.
    ASSERT_EQ(proxy.Register({900, &Probe::CallBack, &p900}), 0);
    ASSERT_EQ(proxy.Register({2, &Probe::CallBack, &p2}), 0);
    ASSERT_EQ(proxy.Register({40, &Probe::CallBack, &p40}), 0);
    ASSERT_TRUE(proxy.TickNowAndWait(kGuardMs));
    ASSERT_TRUE(proxy.TickNowAndWait(kGuardMs));
    EXPECT_EQ(probe.Calls(), std::vector<int32_t>({2, 40, 900, 2, 40, 900}));
    EXPECT_FALSE(probe.badArguments) << "called with (user, null, 0, 10)";
    for (int32_t i : {2, 40, 900}) ASSERT_EQ(proxy.Unregister(i), 0);
}

TEST(TimeoutProxy, TicksComeByThemselvesAtTheTickPeriod) {
    TimeoutProxy proxy(10);  // a short period instead of 5 s
    Probe probe;
    std::pair<Probe *, int32_t> a{&probe, 1};
    ASSERT_EQ(proxy.Register({0, &Probe::CallBack, &a}), 0);
    {
        std::unique_lock<std::mutex> lock(probe.lock);
        // The predicate reads calls directly because the wait already holds probe.lock; Calls()
        // would lock the same non-recursive mutex again. Three calls show that the period repeats
        // and is not a single time-out.
        EXPECT_TRUE(probe.cond.wait_for(lock, std::chrono::milliseconds(kGuardMs),
                                        [&] { return probe.calls.size() >= 3; }));
    }
    // Must come after the scope above has released probe.lock. Unregister waits for a running
    // callback, and that callback may itself be waiting for this lock.
    ASSERT_EQ(proxy.Unregister(0), 0);
}

// A callback that runs while Unregister is called: Unregister waits for it,
// and once it returned the removed entry is never called again.
TEST(TimeoutProxy, NoCallAfterUnregisterReturned) {
    TimeoutProxy proxy(kQuietTickMs);
    std::mutex lock;
    std::condition_variable cond;
    bool inside = false, release = false;
    std::atomic<bool> unregistered{false};
    std::atomic<int> slowCalls{0};
    std::atomic<bool> calledAfterUnregister{false};
    struct Slow {
        std::mutex *lock;
        std::condition_variable *cond;
        bool *inside, *release;
        std::atomic<bool> *unregistered, *calledAfter;
        std::atomic<int> *calls;
    } slow{&lock, &cond, &inside, &release, &unregistered, &calledAfterUnregister, &slowCalls};
    auto slowCallBack = [](void *user, void *, uint32_t, int32_t) -> int32_t {
        Slow *s = static_cast<Slow *>(user);
        // The flag is set only after Unregister has returned, so seeing it here means that the
        // entry was called too late.
        if (s->unregistered->load()) s->calledAfter->store(true);
        // Only the first call blocks. A wrong later call would run through and be counted, so it
        // shows up as a failed check and not as a hang.
        if (s->calls->fetch_add(1) == 0) {
            std::unique_lock<std::mutex> l(*s->lock);
            *s->inside = true;
            s->cond->notify_all();
            // The wait gives up the lock, which lets the test thread see inside and later set
            // release. Both flags share one condition variable, so each waiter checks its own
            // predicate.
            s->cond->wait(l, [s] { return *s->release; });
            // Unregister of this entry is waiting for the tick to end.
            if (s->unregistered->load()) s->calledAfter->store(true);
        }
        return 0;
    };
    Probe probe;
    std::pair<Probe *, int32_t> other{&probe, 2};
    ASSERT_EQ(proxy.Register({1, slowCallBack, &slow}), 0);
    ASSERT_EQ(proxy.Register({2, &Probe::CallBack, &other}), 0);

    // This tick cannot finish before release is set, so it needs a thread of its own; called
    // directly, it would block the test until the guard time.
    auto tick = std::async(std::launch::async, [&] { return proxy.TickNowAndWait(kGuardMs); });
    {
        std::unique_lock<std::mutex> l(lock);
        ASSERT_TRUE(cond.wait_for(l, std::chrono::milliseconds(kGuardMs), [&] { return inside; }));
    }
    // Started only once the callback is known to be inside. Release may still be set before this
    // thread reaches Unregister; the results expected below are the same in either order.
    auto removal = std::async(std::launch::async, [&] {
        const int32_t r = proxy.Unregister(1);
        unregistered.store(true);
        return r;
    });
    {
        std::lock_guard<std::mutex> l(lock);
        release = true;
    }
    cond.notify_all();
    EXPECT_EQ(removal.get(), 0);
    EXPECT_TRUE(tick.get());
    ASSERT_TRUE(proxy.TickNowAndWait(kGuardMs));
    ASSERT_TRUE(proxy.TickNowAndWait(kGuardMs));
    EXPECT_FALSE(calledAfterUnregister.load());
    EXPECT_EQ(slowCalls.load(), 1);
    // Entry 2 is called in all three ticks: the blocked one, where its turn comes after entry 1 is
    // released, and the two after the removal. Entry 1 took part only in the first.
    EXPECT_EQ(probe.Calls(), std::vector<int32_t>({2, 2, 2}));
    ASSERT_EQ(proxy.Unregister(2), 0);
}

// The last removal joins the thread while it holds the table lock, even when
// the thread is just trying to take that lock for a tick.
TEST(TimeoutProxy, LastRemovalDuringABusyTickEndsTheThread) {
    TimeoutProxy proxy(1);  // a tick every millisecond: the removal meets ticks
    Probe probe;
    std::pair<Probe *, int32_t> a{&probe, 1};
    // The table is empty at the start of each round, so every Register starts a thread and every
    // Unregister has to end it. Unregister has no time limit here, so a deadlock between the
    // removal and a tick would show as a hanging test.
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(proxy.Register({round % 1024, &Probe::CallBack, &a}), 0);
        ASSERT_EQ(proxy.Unregister(round % 1024), 0);
        ASSERT_FALSE(proxy.ThreadRunning());
    }
}

}  // namespace

namespace {

// A new period applies to the wait that is already running.
TEST(TimeoutProxy, ANewPeriodAppliesToTheRunningWait) {
    TimeoutProxy proxy(kQuietTickMs);
    Probe probe;
    std::pair<Probe *, int32_t> a{&probe, 1};
    ASSERT_EQ(proxy.Register({0, &Probe::CallBack, &a}), 0);
    // The thread may already be in its one-hour wait. If the new period counted only from the next
    // wait, the guard of 20 seconds below would run out first.
    proxy.SetTickPeriod(5);
    {
        std::unique_lock<std::mutex> lock(probe.lock);
        // Two calls are needed: the first can come from the wait that was cut short, the second
        // shows that the following wait uses the new period too.
        EXPECT_TRUE(probe.cond.wait_for(lock, std::chrono::milliseconds(kGuardMs),
                                        [&] { return probe.calls.size() >= 2; }));
    }
    ASSERT_EQ(proxy.Unregister(0), 0);
}

}  // namespace
