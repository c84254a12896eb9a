// Fixed and flexible thread pools with real workers: limits, waiting for a
// free worker, idle time-outs, destruction while work runs.
#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qpr/QprBase.h"
#include "qpr/QprThreadPool.h"
#include "qpr/QprUtil.h"
#include "qpr/QprWait.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads a steady clock, so changes to the system time don't disturb the limits. The cast drops
// fractions: 99.9 ms gives 99.
int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Polls a condition of the test itself (not of the code under test) until it
// holds or a generous limit passes.
template <class F>
bool Eventually(F f, int limitMs = 3000) {
    auto start = Clock::now();
    // The condition is tried before the limit is looked at, so one that already holds returns
    // without sleeping. The limit isn't exact: the last sleep and the time spent in f come on top
    // of it.
    while (!f()) {
        if (MsSince(start) > limitMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Collects the library's debug output. The lock is needed because worker threads may write lines
// while the test thread searches them.
struct DebugLines {
    std::mutex lock;
    std::vector<std::string> lines;
    // Static so that it fits a plain function pointer; the object comes back through user. The
    // text is copied into a string, so the caller's buffer need not outlive the call.
    static void Sink(const char *text, void *user) {
        auto *self = static_cast<DebugLines *>(user);
        std::lock_guard<std::mutex> g(self->lock);
        self->lines.emplace_back(text);
    }
    // Compares whole lines, so the expected text must include the trailing newline.
    bool Has(const std::string &line) {
        std::lock_guard<std::mutex> g(lock);
        for (auto &l : lines)
            if (l == line) return true;
        return false;
    }
};

// Jobs that count themselves and block until the test opens the gate.
struct Gate {
    // Guards open only. The two counters are atomic because tests poll them without taking this
    // lock.
    std::mutex lock;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};

    // Setting the flag under the lock closes the gap between a job's check of open and its going
    // to sleep; without it the wake-up could be lost. The gate then stays open, so jobs that
    // arrive later pass straight through.
    void Open() {
        std::lock_guard<std::mutex> g(lock);
        open = true;
        cv.notify_all();
    }
    void Pass() {
        // Counted before the gate, so started == 2 with the gate closed means two jobs are inside
        // at the same moment, each holding a worker.
        started++;
        std::unique_lock<std::mutex> g(lock);
        cv.wait(g, [this] { return open; });
        finished++;
    }
    // Has the signature of a fixed pool's job; arg must point to a Gate that outlives the job.
    static void *Job(void *arg) {
        static_cast<Gate *>(arg)->Pass();
        return nullptr;
    }
};

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QPR_Init(), 0);
        // The library is handed a pointer to debug_, which is why TearDown takes the sink away
        // again before the fixture object goes.
        QPR_SetDebugSink(&DebugLines::Sink, &debug_);
    }
    void TearDown() override {
        QPR_SetDebugSink(nullptr, nullptr);
        QPR_Fini();
    }
    DebugLines debug_;
};

// ---- fixed pools --------------------------------------------------------------------

TEST_F(PoolTest, FixedCreateRefusesBadSizes) {
    // Each row breaks a single rule: maximum above 512, maximum of zero, negative initial count,
    // initial count above the maximum, negative stack size, idle time below -1.
    struct Case {
        int32_t initial, max, stack, idle;
    } cases[] = {{0, 513, 0, -1}, {0, 0, 0, -1}, {-1, 2, 0, -1}, {3, 2, 0, -1}, {0, 2, -1, -1}, {0, 2, 0, -2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << "," << c.max << "," << c.stack << "," << c.idle);
        EXPECT_EQ(QPR_ThreadPool_Create(c.initial, c.max, c.stack, c.idle), nullptr);
    }
    EXPECT_TRUE(debug_.Has("rtdiag !!! QPR_ThreadPool_Create nMaxCount > MAX_THREAD_PER_THREADPOOL error, return -1 1\n"));
    // 512 is the largest maximum accepted, one below the first refused row. An initial count of 0
    // is valid too.
    QPR_THREADPOOL_T pool = QPR_ThreadPool_Create(0, 512, 0, -1);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(QPR_ThreadPool_Destroy(pool), 0);
}

TEST_F(PoolTest, FixedTableHoldsSixtyFourPools) {
    std::vector<QPR_THREADPOOL_T> pools;
    for (int i = 0; i < 64; ++i) {
        QPR_THREADPOOL_T p = QPR_ThreadPool_CreateDefault(0, 1);
        ASSERT_NE(p, nullptr) << i;
        pools.push_back(p);
    }
    // All 64 slots are taken, so the 65th pool is refused although its arguments are valid.
    EXPECT_EQ(QPR_ThreadPool_CreateDefault(0, 1), nullptr);
    EXPECT_TRUE(debug_.Has("rtdiag !!! QPR_ThreadPool_Create QPR_GetIdleThreadPool_Local error, return -1 2\n"));
    // Destroying one pool must give its slot back. The new handle replaces the old one in the
    // vector, so the final loop destroys each live pool exactly once.
    EXPECT_EQ(QPR_ThreadPool_Destroy(pools.back()), 0);
    pools.back() = QPR_ThreadPool_CreateDefault(0, 1);
    EXPECT_NE(pools.back(), nullptr);
    for (auto p : pools) EXPECT_EQ(QPR_ThreadPool_Destroy(p), 0);
}

TEST_F(PoolTest, FixedFullPoolRefusesOrWaitsForAFreeWorker) {
    // Starts with one worker and may grow to two, so the second job has to bring a second worker
    // into being.
    QPR_THREADPOOL_T pool = QPR_ThreadPool_Create(1, 2, 0, -1);
    ASSERT_NE(pool, nullptr);
    Gate first;
    EXPECT_EQ(QPR_ThreadPool_TryWork(pool, &Gate::Job, &first), 0);
    EXPECT_EQ(QPR_ThreadPool_TryWork(pool, &Gate::Job, &first), 0);
    ASSERT_TRUE(Eventually([&] { return first.started == 2; }));  // both run at once
    EXPECT_EQ(QprTestThreadPoolWorkers(pool), 2);

    auto start = Clock::now();
    // A last argument of 0 means refuse when no worker is free. With the gate still closed, a call
    // that waited instead would never come back.
    EXPECT_EQ(QPR_ThreadPool_Work(pool, &Gate::Job, &first, 0), -1);
    EXPECT_EQ(QPR_GetSystemLastError(), (uint32_t)EBUSY);
    EXPECT_LT(MsSince(start), 250);

    Gate third;
    // Work returns 0 or -1 here, so the starting value 1 shows that the call has not returned yet.
    std::atomic<int32_t> waited{1};
    std::thread caller([&] { waited = QPR_ThreadPool_Work(pool, &Gate::Job, &third, 1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(waited.load(), 1);  // still waiting
    // Frees both workers, and one of them takes the third job. That job's own gate is still closed
    // when the caller is joined, so Work must return once the job is handed over, not when it
    // ends.
    first.Open();
    caller.join();
    EXPECT_EQ(waited.load(), 0);
    third.Open();
    // The jobs use gates on this stack frame, so all three must be through before the function may
    // end.
    ASSERT_TRUE(Eventually([&] { return third.finished == 1 && first.finished == 2; }));
    EXPECT_EQ(QPR_ThreadPool_Destroy(pool), 0);
}

TEST_F(PoolTest, FixedDestroyWaitsForRunningJob) {
    QPR_THREADPOOL_T pool = QPR_ThreadPool_CreateWithStack(1, 4, 0x40000);
    ASSERT_NE(pool, nullptr);
    // Static because the job must be a lambda without captures to convert to a function pointer; a
    // captured local would prevent that.
    static std::atomic<bool> done{false};
    auto job = [](void *) -> void * {
        QPR_Sleep(200);
        done = true;
        return nullptr;
    };
    ASSERT_EQ(QPR_ThreadPool_TryWork(pool, job, nullptr), 0);
    // Gives the worker time to pick the job up, so Destroy meets a running job with about 180 of
    // its 200 ms left.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(QPR_ThreadPool_Destroy(pool), 0);
    // Read without polling: the flag must already be set when Destroy returns.
    EXPECT_TRUE(done.load());
    // The slot is free again and the handle is no longer usable.
    EXPECT_EQ(QPR_ThreadPool_Destroy(pool), -1);
    EXPECT_EQ(QPR_ThreadPool_TryWork(pool, job, nullptr), -1);
}

TEST_F(PoolTest, FixedDestroyReleasesCallerWaitingForAWorker) {
    QPR_THREADPOOL_T pool = QPR_ThreadPool_Create(0, 1, 0, -1);
    ASSERT_NE(pool, nullptr);
    Gate busy;
    // Occupies the only worker the pool may have, so the next call with a last argument of 1 has
    // to wait.
    ASSERT_EQ(QPR_ThreadPool_TryWork(pool, &Gate::Job, &busy), 0);
    std::atomic<int32_t> waited{1};
    std::thread caller([&] { waited = QPR_ThreadPool_Work(pool, &Gate::Job, &busy, 1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Needs its own thread, because Destroy blocks until the running job ends and this thread is
    // the one that opens the gate.
    std::thread destroyer([&] { EXPECT_EQ(QPR_ThreadPool_Destroy(pool), 0); });
    // The gate is still closed here, so no worker has come free; only the destruction can have
    // ended the wait.
    ASSERT_TRUE(Eventually([&] { return waited.load() != 1; }));
    EXPECT_EQ(waited.load(), -1);
    caller.join();
    busy.Open();  // the destroyer waits for the running job
    destroyer.join();
    // One, not two: the job whose Work call returned -1 never ran.
    EXPECT_EQ(busy.finished.load(), 1);
}

TEST_F(PoolTest, FixedWorkersBeyondInitialEndAfterIdleTimeOut) {
    // One initial worker, at most three, and 100 ms of idleness before an extra worker ends.
    QPR_THREADPOOL_T pool = QPR_ThreadPool_Create(1, 3, 0, 100);
    ASSERT_NE(pool, nullptr);
    Gate gate;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(QPR_ThreadPool_TryWork(pool, &Gate::Job, &gate), 0);
    ASSERT_TRUE(Eventually([&] { return gate.started == 3; }));
    EXPECT_EQ(QprTestThreadPoolWorkers(pool), 3);
    gate.Open();
    ASSERT_TRUE(Eventually([&] { return QprTestThreadPoolWorkers(pool) == 1; }));
    // More than two further idle periods, enough for the last worker to leave if the time-out
    // applied to it as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(QprTestThreadPoolWorkers(pool), 1);  // the initial worker stays
    // Ended workers' records are reused.
    Gate again;
    // Three blocked jobs need two new workers beside the one left. This would fail if ended
    // workers still counted towards the maximum of three.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(QPR_ThreadPool_TryWork(pool, &Gate::Job, &again), 0);
    ASSERT_TRUE(Eventually([&] { return again.started == 3; }));
    again.Open();
    EXPECT_EQ(QPR_ThreadPool_Destroy(pool), 0);
    EXPECT_EQ(again.finished.load(), 3);
}

TEST_F(PoolTest, FixedBadArgumentsAreRefused) {
    // The null job argument is never touched, since the refused call doesn't run Gate::Job, which
    // would dereference it.
    EXPECT_EQ(QPR_ThreadPool_Work(nullptr, &Gate::Job, nullptr, 0), -1);
    EXPECT_TRUE(debug_.Has("rtdiag !!! QPR_ThreadPool_Work param error, return -1 1\n"));
    EXPECT_EQ(QPR_ThreadPool_Destroy(nullptr), -1);
    EXPECT_TRUE(debug_.Has("rtdiag !!! QPR_ThreadPool_Destroy pThreadPool == NULL return\n"));
    QPR_THREADPOOL_T pool = QPR_ThreadPool_CreateDefault(0, 1);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(QPR_ThreadPool_TryWork(pool, nullptr, nullptr), -1);
    int dummy = 0;
    // A non-null pointer that no create call returned. It must be refused and leave the real pool
    // intact, which the next line destroys normally.
    EXPECT_EQ(QPR_ThreadPool_Destroy(reinterpret_cast<QPR_THREADPOOL_T>(&dummy)), -1);
    EXPECT_EQ(QPR_ThreadPool_Destroy(pool), 0);

    CQprThreadPool cls;
    // Before Create the object has no pool, so work is refused.
    EXPECT_EQ(cls.Work(&Gate::Job, nullptr), -1);
    ASSERT_EQ(cls.Create(1, 2), 0);
    Gate gate;
    gate.Open();
    EXPECT_EQ(cls.Work(&Gate::Job, &gate), 0);
    // gate is declared after cls and is therefore destructed first. The explicit Destroy finishes
    // the job while gate still exists, and the count below needs no polling.
    EXPECT_EQ(cls.Destroy(), 0);
    EXPECT_EQ(gate.finished.load(), 1);
}

// ---- flexible pools -----------------------------------------------------------------

struct FlexState {
    Gate gate;
    std::atomic<int> runs{0};
    std::atomic<size_t> stackSize{0};
};
// The flexible pool's callback receives nothing but the item, so the state reaches it through this
// global. FlexTest sets it; pools must be destroyed before TearDown clears it.
FlexState *g_flex = nullptr;

void FlexCallback(void *item) {
    // Record the stack size before counting the run: the tests read it as soon
    // as the count moves.
    pthread_attr_t attr;
    // Asks for the attributes of the running thread itself, thus the stack really in use. On
    // success attr holds resources and must be destroyed.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        size_t size = 0;
        pthread_attr_getstacksize(&attr, &size);
        g_flex->stackSize = size;
        pthread_attr_destroy(&attr);
    }
    g_flex->runs++;
    // A null item only counts as a run; any other value waits at the gate and is never
    // dereferenced.
    if (item) g_flex->gate.Pass();
}

class FlexTest : public PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        g_flex = &state_;
    }
    void TearDown() override {
        g_flex = nullptr;
        PoolTest::TearDown();
    }
    FlexState state_;
    void *const kBlock = reinterpret_cast<void *>(1);  // items that wait at the gate
};

TEST_F(FlexTest, CreateRefusesBadArguments) {
    // Arguments are maximum, idle time, callback and stack size, and each call has one bad value.
    // There is no initial worker count as in the fixed pool.
    EXPECT_EQ(QPR_ThreadPoolFlex_Create(0, 100, FlexCallback, 0), nullptr);
    EXPECT_EQ(QPR_ThreadPoolFlex_Create(-1, 100, FlexCallback, 0), nullptr);
    EXPECT_EQ(QPR_ThreadPoolFlex_Create(2, 100, nullptr, 0), nullptr);
    EXPECT_EQ(QPR_ThreadPoolFlex_Create(2, 100, FlexCallback, -1), nullptr);
    EXPECT_EQ(QPR_ThreadPoolFlex_Create(2, -2, FlexCallback, 0), nullptr);
    EXPECT_EQ(QPR_ThreadPoolFlex_Work(nullptr, nullptr), -1);
    EXPECT_EQ(QPR_ThreadPoolFlex_Destroy(nullptr), -1);
}

TEST_F(FlexTest, StackSizeRules) {
    // Zero selects the default of 0x100000; anything else below 0x10000 is raised to it, so both
    // 1000 and 0xFFFF give 65536. Larger sizes such as 0x20000 are kept.
    struct Case {
        int32_t given, used;
    } cases[] = {{1000, 0x10000}, {0, 0x100000}, {0x20000, 0x20000}, {0xFFFF, 0x10000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        QPR_THREADPOOLFLEX_T pool = QPR_ThreadPoolFlex_Create(1, 100, FlexCallback, c.given);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(QprTestThreadPoolFlexStackSize(pool), c.used);
        // state_ is shared by all rows, so the count restarts. The previous row's pool is already
        // destroyed and can't add to it.
        state_.runs = 0;
        ASSERT_EQ(QPR_ThreadPoolFlex_Work(pool, nullptr), 0);
        ASSERT_TRUE(Eventually([&] { return state_.runs == 1; }));
        EXPECT_GE(state_.stackSize.load(), (size_t)c.used);
#ifndef __SANITIZE_THREAD__
        // The race detector's runtime gives every thread a larger stack of its
        // own choosing, so there only the size asked for and the lower bound hold.
        EXPECT_LT(state_.stackSize.load(), (size_t)c.used + 0x10000);
#endif
        EXPECT_EQ(QPR_ThreadPoolFlex_Destroy(pool), 0);
    }
}

TEST_F(FlexTest, GrowsUpToMaximumAndKeepsOneWorkerWhenIdle) {
    QPR_THREADPOOLFLEX_T pool = QPR_ThreadPoolFlex_Create(2, 100, FlexCallback, 0);
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(QPR_ThreadPoolFlex_Work(pool, kBlock), 0);
    ASSERT_TRUE(Eventually([&] { return state_.gate.started == 1; }));
    EXPECT_EQ(QprTestThreadPoolFlexWorkers(pool), 1);
    ASSERT_EQ(QPR_ThreadPoolFlex_Work(pool, kBlock), 0);  // none idle: a second worker
    ASSERT_TRUE(Eventually([&] { return state_.gate.started == 2; }));
    ASSERT_EQ(QPR_ThreadPoolFlex_Work(pool, kBlock), 0);  // at the maximum: queued
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(QprTestThreadPoolFlexWorkers(pool), 2);
    EXPECT_EQ(state_.gate.started.load(), 2);
    // The two held items finish and a freed worker takes the queued one, which makes three.
    state_.gate.Open();
    ASSERT_TRUE(Eventually([&] { return state_.gate.finished == 3; }));

    // 100 ms without items: one of the two leaves, the other stays for good.
    ASSERT_TRUE(Eventually([&] { return QprTestThreadPoolFlexWorkers(pool) == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(QprTestThreadPoolFlexWorkers(pool), 1);

    // The remaining worker busy: a new item starts a second worker again.
    Gate &gate = state_.gate;
    {
        // Jobs read open under this lock, so closing the gate takes it too. No item is inside at
        // this point, since all three have finished.
        std::lock_guard<std::mutex> g(gate.lock);
        gate.open = false;
    }
    gate.started = 0;
    ASSERT_EQ(QPR_ThreadPoolFlex_Work(pool, kBlock), 0);
    ASSERT_TRUE(Eventually([&] { return gate.started == 1; }));
    ASSERT_EQ(QPR_ThreadPoolFlex_Work(pool, kBlock), 0);
    ASSERT_TRUE(Eventually([&] { return gate.started == 2; }));
    EXPECT_EQ(QprTestThreadPoolFlexWorkers(pool), 2);
    gate.Open();
    EXPECT_EQ(QPR_ThreadPoolFlex_Destroy(pool), 0);
    // Three items from the first phase and two from the second; Destroy waited for the two that
    // were running.
    EXPECT_EQ(state_.runs.load(), 5);
}

TEST_F(FlexTest, ManyItemsAllRunOnce) {
    QPR_THREADPOOLFLEX_T pool = QPR_ThreadPoolFlex_Create(4, 20, FlexCallback, 0x20000);
    ASSERT_NE(pool, nullptr);
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 200; ++i) ASSERT_EQ(QPR_ThreadPoolFlex_Work(pool, nullptr), 0);
        // Slightly longer than the 20 ms idle time, so new items arrive just as workers are
        // leaving. An item lost in that overlap would keep the count below 1000.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));  // let workers time out between rounds
    }
    ASSERT_TRUE(Eventually([&] { return state_.runs == 1000; }));
    EXPECT_EQ(QPR_ThreadPoolFlex_Destroy(pool), 0);
    // Checked again once no worker is left: an item run twice would push the count past 5 * 200.
    EXPECT_EQ(state_.runs.load(), 1000);
}

TEST_F(FlexTest, DestroyRefusesNewWorkAndDropsQueuedItems) {
    QPR_THREADPOOLFLEX_T pool = QPR_ThreadPoolFlex_Create(1, -1, FlexCallback, 0);
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(QPR_ThreadPoolFlex_Work(pool, kBlock), 0);
    ASSERT_TRUE(Eventually([&] { return state_.gate.started == 1; }));
    // The single worker is held at the gate and the maximum is one, so these can't start.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(QPR_ThreadPoolFlex_Work(pool, kBlock), 0);  // queued

    std::atomic<bool> destroyed{false};
    // Destroy waits for the held worker, so it must not run on the thread that opens the gate.
    std::thread destroyer([&] {
        EXPECT_EQ(QPR_ThreadPoolFlex_Destroy(pool), 0);
        destroyed = true;
    });
    // Once the destruction has begun, work is refused (the pool is still
    // alive: its worker is held at the gate).
    ASSERT_TRUE(Eventually([&] { return QPR_ThreadPoolFlex_Work(pool, kBlock) == -1; }));
    EXPECT_FALSE(destroyed.load());
    state_.gate.Open();
    destroyer.join();
    // Calls of the polling loop that came before the destruction may have been accepted and queued
    // as well; they are dropped like the other three, so the count stays at one.
    EXPECT_EQ(state_.runs.load(), 1);  // queued items are freed, not run
}

}  // namespace
