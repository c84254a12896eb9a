// Runtime start-up, mutexes, atomics, threads and thread-local slots.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "QprBase.h"
#include "QprSocket.h"
#include "QprStartup.h"
#include "QprUtil.h"

namespace {

// Every test leaves the runtime stopped.
class QprStartupTest : public ::testing::Test {
protected:
    // Stopping comes first, while the handler and test hooks are still in place. The hooks are
    // process-wide, so a failure or library name left set would reach the next test.
    void TearDown() override {
        while (QprTestStartupCount() > 0) QPR_Fini();
        QprTestFailStartupStep(0);
        QprTestSetAdapterLibrary(nullptr);
        QPR_SetLogOutputHandler(nullptr);
    }
};

// What the log-output handler was called with, in order.
struct LogSwitchCall {
    uint32_t flags;
    std::string path;  // "(null)" for a null path
    // Compares both fields, which lets whole vectors of calls be checked for content, order and
    // count in one expectation.
    bool operator==(const LogSwitchCall &) const = default;
};
// Global because the handler receives no user pointer. A test that reads it has to clear it first.
std::vector<LogSwitchCall> g_logSwitchCalls;
// A null path is turned into a marker text, since building a std::string from a null pointer is
// undefined.
void RecordLogSwitch(uint32_t flags, const char *path) { g_logSwitchCalls.push_back({flags, path ? path : "(null)"}); }

// The getIfAddrs pointer serves as the visible sign of a running start-up: set after the first
// Init, kept while the count is 1, and null once it reaches 0.
TEST_F(QprStartupTest, CountsReferencesAndShutsDownOnLastFini) {
    ASSERT_EQ(QPR_Init(), 0);
    ASSERT_EQ(QPR_Init(), 0);
    EXPECT_EQ(QprTestStartupCount(), 2);
    EXPECT_NE(QprGetAdapterApi()->getIfAddrs, nullptr);

    QPR_Fini();
    EXPECT_EQ(QprTestStartupCount(), 1);
    EXPECT_NE(QprGetAdapterApi()->getIfAddrs, nullptr) << "one reference still holds the runtime";

    QPR_Fini();
    EXPECT_EQ(QprTestStartupCount(), 0);
    EXPECT_EQ(QprGetAdapterApi()->getIfAddrs, nullptr) << "last Fini undoes the start-up";
    QPR_ADAPTER_INFO_T *list = nullptr;
    EXPECT_EQ(QPR_GetAdapterList(&list), -1);
}

// A full stop must not be final. The second Init has to load the adapter functions again, and a
// real list call proves that they work.
TEST_F(QprStartupTest, RestartsAfterFullShutdown) {
    ASSERT_EQ(QPR_Init(), 0);
    QPR_Fini();
    ASSERT_EQ(QPR_Init(), 0);
    EXPECT_NE(QprGetAdapterApi()->getIfAddrs, nullptr);
    QPR_ADAPTER_INFO_T *list = nullptr;
    EXPECT_EQ(QPR_GetAdapterList(&list), 0);
    QPR_FreeAdapterList(list);
}

// The adapter library is optional: start-up still succeeds and counts, the function pointer stays
// null, and only the adapter list call reports -1.
TEST_F(QprStartupTest, MissingAdapterLibraryIsNoFailure) {
    QprTestSetAdapterLibrary("libno-such-adapter-library.so");
    ASSERT_EQ(QPR_Init(), 0);
    EXPECT_EQ(QprGetAdapterApi()->getIfAddrs, nullptr);
    QPR_ADAPTER_INFO_T *list = nullptr;
    EXPECT_EQ(QPR_GetAdapterList(&list), -1);
}

// Makes each of the steps 2, 3 and 4 fail in turn. Init must then undo what the earlier steps did,
// so the count is 0 and the adapter pointer is null.
TEST_F(QprStartupTest, FailedStepLeavesCountAtZeroAndRetries) {
    for (int step : {2, 3, 4}) {
        SCOPED_TRACE(step);
        QprTestFailStartupStep(step);
        EXPECT_EQ(QPR_Init(), -1);
        EXPECT_EQ(QprTestStartupCount(), 0);
        EXPECT_EQ(QprGetAdapterApi()->getIfAddrs, nullptr);
        // With the injected failure off, the same process must be able to start, which shows that
        // the failed attempt left nothing in the way.
        QprTestFailStartupStep(0);
        EXPECT_EQ(QPR_Init(), 0);
        QPR_Fini();
    }
}

// A Fini without a matching Init must not take the count to -1. If it did, the following InitEx
// would give 0 instead of 1.
TEST_F(QprStartupTest, ExtraFiniIsHarmless) {
    QPR_Fini();
    EXPECT_EQ(QprTestStartupCount(), 0);
    ASSERT_EQ(QPR_InitEx(), 0);
    EXPECT_EQ(QprTestStartupCount(), 1);
}

TEST_F(QprStartupTest, LogSwitchGoesToTheHandlerAndOffAtTheLastFini) {
    g_logSwitchCalls.clear();
    // Without a handler the switch does nothing and still gives 0.
    EXPECT_EQ(QPR_SetLogOutput(3, "/var/log/x"), 0);
    ASSERT_EQ(QPR_Init(), 0);
    QPR_Fini();
    EXPECT_TRUE(g_logSwitchCalls.empty());

    QPR_SetLogOutputHandler(&RecordLogSwitch);
    EXPECT_EQ(QPR_SetLogOutput(2, "/var/log/x"), 0);
    ASSERT_EQ(QPR_Init(), 0);
    ASSERT_EQ(QPR_InitEx(), 0);
    QPR_Fini();  // one reference left: the outputs stay
    // The record holds the explicit call alone: neither Init nor InitEx nor the Fini that drops
    // the count from 2 to 1 calls the handler.
    EXPECT_EQ(g_logSwitchCalls, (std::vector<LogSwitchCall>{{2, "/var/log/x"}}));
    QPR_Fini();  // shut-down: outputs off
    QPR_Fini();  // nothing left to shut down
    // The Fini from 1 to 0 adds one call with flags 0 and a null path. The Fini after it finds the
    // count at 0 and adds nothing.
    EXPECT_EQ(g_logSwitchCalls, (std::vector<LogSwitchCall>{{2, "/var/log/x"}, {0, "(null)"}}));

    QPR_SetLogOutputHandler(nullptr);
    EXPECT_EQ(QPR_SetLogOutput(1, nullptr), 0);
    EXPECT_EQ(g_logSwitchCalls.size(), 2u);
}

TEST(QprMisc, VersionAndErrno) {
    EXPECT_EQ(QPR_GetVersion(), 0x01000003u);
    QPR_SetSystemLastError(1234);
    EXPECT_EQ(QPR_GetSystemLastError(), 1234u);
    // The errno value is separate from the system last error: it reads 0 although 1234 has just
    // been stored there.
    EXPECT_EQ(QPR_GetErrno(), 0);
    EXPECT_EQ(QPR_SetErrno(5), 0);
}

TEST(QprMutex, NullAddressesAreRefused) {
    EXPECT_EQ(QPR_MutexCreate(nullptr, 0), -1);
    EXPECT_EQ(QPR_MutexDestroy(nullptr), -1);
    EXPECT_EQ(QPR_MutexLock(nullptr), -1);
    EXPECT_EQ(QPR_MutexTryLock(nullptr), -1);
    EXPECT_EQ(QPR_MutexUnlock(nullptr), -1);
}

// The mutex counts the locks of its holder. Two locks need two unlocks, so the other thread gets
// -1, then -1 again after the first unlock, and 0 after the second.
TEST(QprMutex, RecursiveAndTryLockAcrossThreads) {
    QPR_MUTEX_T m;
    ASSERT_EQ(QPR_MutexCreate(&m, 7), 0);
    ASSERT_EQ(QPR_MutexLock(&m), 0);
    EXPECT_EQ(QPR_MutexTryLock(&m), 0) << "the holder may lock again";

    int other = 0;
    // The attempt needs its own thread because the holder would simply succeed. Joining at once
    // makes it safe to read the result here.
    std::thread([&] { other = QPR_MutexTryLock(&m); }).join();
    EXPECT_EQ(other, -1) << "another thread fails at once";

    EXPECT_EQ(QPR_MutexUnlock(&m), 0);
    std::thread([&] { other = QPR_MutexTryLock(&m); }).join();
    EXPECT_EQ(other, -1) << "one lock is still held";

    EXPECT_EQ(QPR_MutexUnlock(&m), 0);
    std::thread([&] {
        other = QPR_MutexTryLock(&m);
        // The thread that took the lock has to release it before it ends, so that the mutex is
        // free when it is destroyed.
        if (other == 0) QPR_MutexUnlock(&m);
    }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(QPR_MutexDestroy(&m), 0);
}

TEST(QprMutex, LockGuardUnlocksOnException) {
    CQprMutex mutex;
    try {
        CQprLockGuard guard(&mutex);
        throw 1;
    } catch (int) {
    }
    int other = 0;
    // Tested from another thread, because a recursive mutex would let this one in even if the
    // guard had left it locked.
    std::thread([&] {
        other = mutex.TryLock();
        if (other == 0) mutex.Unlock();
    }).join();
    EXPECT_EQ(other, 0);
}

// Inc and Dec return the new value, while Add, Set and Cas return the value from before the call:
// adding 3 to 5 returns 5 and leaves 8.
TEST(QprAtomic, ResultsFollowTheirContracts) {
    volatile int32_t v = 1;
    EXPECT_EQ(QPR_AtomicDec(&v), 0);
    EXPECT_EQ(QPR_AtomicInc(&v), 1);
    v = 5;
    EXPECT_EQ(QPR_AtomicAdd(&v, 3), 5);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(QPR_AtomicSet(&v, 2), 8);
    EXPECT_EQ(v, 2);
    v = 5;
    // The new value comes before the expected one. Here 7 would be stored only if v were 4, but v
    // is 5, so nothing changes. The next call expects 5 and stores 7.
    EXPECT_EQ(QPR_AtomicCas(&v, 7, 4), 5);
    EXPECT_EQ(v, 5) << "no store when the expected value differs";
    EXPECT_EQ(QPR_AtomicCas(&v, 7, 5), 5);
    EXPECT_EQ(v, 7);

    int a = 0, b = 0;
    void *volatile p = &a;
    // The same argument order as the integer form: p holds &a, not the expected &b, so it keeps
    // its value.
    EXPECT_EQ(QPR_AtomicCasPtr(&p, &b, &b), &a);
    EXPECT_EQ(p, &a);
    EXPECT_EQ(QPR_AtomicCasPtr(&p, &b, &a), &a);
    EXPECT_EQ(p, &b);
}

// Eight threads add 10000 each. An increment that was not one atomic step would lose updates and
// end below 80000.
TEST(QprAtomic, ConcurrentIncrementsAreNotLost) {
    volatile int32_t v = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) QPR_AtomicInc(&v);
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(v, 80000);
}

// Shared between the test and its worker thread, hence atomic. It lives on the test's stack, so
// the worker must be done with it before the test returns.
struct Counter {
    std::atomic<int> runs{0};
    std::atomic<bool> stop{false};
    std::atomic<long> ticks{0};
};

uint32_t CountOnce(void *arg) {
    static_cast<Counter *>(arg)->runs.fetch_add(1);
    // Non-zero on purpose: QPR_Thread_Wait still returns 0, so its result tells whether the wait
    // worked, not what the thread returned.
    return 7;
}

// Runs until stop is set, so a test must set it before waiting for the thread or the wait never
// ends. The growing tick count shows whether the thread is making progress.
uint32_t Spin(void *arg) {
    auto *c = static_cast<Counter *>(arg);
    while (!c->stop.load()) {
        c->ticks.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return 0;
}

TEST(QprThread, CreateAndWait) {
    Counter c;
    QPR_THREAD_T t = QPR_Thread_Create(CountOnce, &c, 0x40000, 0, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(QPR_Thread_Wait(t), 0);
    EXPECT_EQ(c.runs.load(), 1);
    EXPECT_EQ(QPR_Thread_Wait(nullptr), -1);
    EXPECT_EQ(QPR_Thread_Create(nullptr, nullptr, 0, 0, 0, 0), nullptr);
}

TEST(QprThread, SuspendedThreadWaitsForResume) {
    Counter c;
    // The fourth argument, 1 here and 0 in the other tests, creates the thread suspended.
    QPR_THREAD_T t = QPR_Thread_Create(CountOnce, &c, 0, 1, 0, 0);
    ASSERT_NE(t, nullptr);
    // Gives a thread that wrongly started enough time to show itself in the run count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(c.runs.load(), 0) << "a suspended thread has not run";
    EXPECT_EQ(QPR_Thread_Resume(t), 0);
    EXPECT_EQ(QPR_Thread_Wait(t), 0);
    EXPECT_EQ(c.runs.load(), 1);
}

TEST(QprThread, SuspendAndResumeARunningThread) {
    Counter c;
    CQprThread thread;
    ASSERT_EQ(thread.Create(Spin, &c, 0, 0, 0, 0), 0);
    while (c.ticks.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    ASSERT_EQ(thread.Suspend(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Sampled after a pause so that the suspension has taken effect. One more tick is tolerated
    // below, for an increment that was already under way.
    long frozen = c.ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_LE(c.ticks.load(), frozen + 1) << "a suspended thread makes no progress";

    ASSERT_EQ(thread.Resume(), 0);
    long resumedAt = c.ticks.load();
    // Polls for at most 200 times 5 ms, about one second, so a thread that never resumes fails the
    // test instead of hanging it.
    for (int i = 0; i < 200 && c.ticks.load() < resumedAt + 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(c.ticks.load(), resumedAt + 5) << "a resumed thread runs again";

    c.stop = true;
    EXPECT_EQ(thread.Wait(), 0);
}

TEST(QprThread, NullHandlesAreRefused) {
    EXPECT_EQ(QPR_Thread_Suspend(nullptr), -1);
    EXPECT_EQ(QPR_Thread_Resume(nullptr), -1);
    EXPECT_EQ(QPR_Thread_SetPriority(nullptr, 0), -1);
    EXPECT_EQ(QPR_SetProcessPriority(nullptr, 0x20), -1);
}

TEST(QprThread, PriorityOfARunningThread) {
    Counter c;
    QPR_THREAD_T t = QPR_Thread_Create(Spin, &c, 0, 0, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(QPR_Thread_SetPriority(t, -2), 0);
    // Values outside the known set are refused and not rounded to a near one. The same holds for
    // the process priority below.
    EXPECT_EQ(QPR_Thread_SetPriority(t, 12345), -1) << "not a priority value";
    EXPECT_EQ(QPR_SetProcessPriority(t, 0x20), 0);
    EXPECT_EQ(QPR_SetProcessPriority(t, 0x12345), -1);
    c.stop = true;
    EXPECT_EQ(QPR_Thread_Wait(t), 0);
}

// Success is 1 and failure 0 here, unlike the other thread calls, where 0 means success and -1
// failure.
TEST(QprThread, DetachedResultConvention) {
    Counter c;
    EXPECT_EQ(QPR_Thread_CreateDetached(CountOnce, &c, 0), 1);
    EXPECT_EQ(QPR_Thread_CreateDetached(nullptr, &c, 0), 0);
    // A detached thread gives no handle to wait on, so the counter is polled, for about one second
    // at most.
    for (int i = 0; i < 500 && c.runs.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(c.runs.load(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it release its record
}

TEST(QprTls, PerThreadValues) {
    int32_t slot = QPR_ThreadTls_Create();
    ASSERT_NE(slot, -1);
    int mine = 1;
    EXPECT_EQ(QPR_ThreadTls_SetValue(slot, &mine), 0);
    // Starts as a non-null pointer, so the null seen afterwards must have come from the slot.
    void *seenByOther = &mine;
    std::thread([&] { seenByOther = QPR_ThreadTls_GetValue(slot); }).join();
    EXPECT_EQ(seenByOther, nullptr) << "a thread that never set the slot reads null";
    EXPECT_EQ(QPR_ThreadTls_GetValue(slot), &mine);
    EXPECT_EQ(QPR_ThreadTls_Destroy(slot), 0);

    EXPECT_EQ(QPR_ThreadTls_SetValue(-1, &mine), -1);
    EXPECT_EQ(QPR_ThreadTls_GetValue(-1), nullptr);
    EXPECT_EQ(QPR_ThreadTls_Destroy(-1), -1);
}

}  // namespace
