// Semaphores and condition variables: counts, limits, wake-up rules and
// timing, with real threads.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "qpr/QprBase.h"
#include "qpr/QprWait.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fractions are cut off, so a wait of 99.9 ms reads as 99 and a lower bound equal to the limit
// could fail.
int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class SemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QPR_SemCreate(&sem_, 0), 0); }
    void TearDown() override {
        // A successful destroy sets the handle to null, so a test that has already destroyed the
        // semaphore is not made to do it twice.
        if (sem_) {
            EXPECT_EQ(QPR_SemDestroy(&sem_), 0);
        }
    }
    QPR_SEM_T sem_ = nullptr;
};

TEST_F(SemTest, ZeroLimitTakesOnlyWhatWasPosted) {
    auto start = Clock::now();
    // A limit of 0 only tries: with the count at zero it fails at once with a time-out error
    // instead of blocking.
    EXPECT_EQ(QPR_SemTimedWait(&sem_, 0), -1);
    EXPECT_EQ(QPR_GetSystemLastError(), (uint32_t)ETIMEDOUT);
    EXPECT_LT(MsSince(start), 250);
    EXPECT_EQ(QPR_SemPost(&sem_), 0);
    EXPECT_EQ(QPR_SemTimedWait(&sem_, 0), 0);
    // One post pays for one wait, so the second attempt finds the count at zero again.
    EXPECT_EQ(QPR_SemTimedWait(&sem_, 0), -1);
}

TEST_F(SemTest, TimedWaitEndsAfterItsLimit) {
    auto start = Clock::now();
    EXPECT_EQ(QPR_SemTimedWait(&sem_, 100), -1);
    int64_t elapsed = MsSince(start);
    // The lower bound leaves 5 ms for rounding and clock differences; the upper one is wide enough
    // for a busy machine.
    EXPECT_GE(elapsed, 95);
    EXPECT_LT(elapsed, 1000);
    // A time-out leaves the count unchanged.
    EXPECT_EQ(QPR_SemPost(&sem_), 0);
    EXPECT_EQ(QPR_SemTimedWait(&sem_, 0), 0);
}

TEST_F(SemTest, PostFromAnotherThreadWakesEveryKindOfWait) {
    // -1 and the largest limit both wait for the post; neither returns early.
    for (int32_t limit : {QPR_WAIT_INFINITE, INT32_MAX}) {
        SCOPED_TRACE(limit);
        std::atomic<bool> posted{false};
        std::thread poster([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Set before the post, so a wait that returned early would find it false. INT32_MAX ms
            // is almost 25 days, a limit where a careless deadline sum would overflow and end the
            // wait at once.
            posted = true;
            QPR_SemPost(&sem_);
        });
        EXPECT_EQ(QPR_SemTimedWait(&sem_, limit), 0);
        EXPECT_TRUE(posted.load());
        poster.join();
    }
    // The post may land before or after the wait begins. Both orders work, because a semaphore
    // keeps posts nobody is waiting for.
    std::thread poster([this] { QPR_SemPost(&sem_); });
    EXPECT_EQ(QPR_SemWait(&sem_), 0);
    poster.join();
}

TEST_F(SemTest, NegativeLimitOtherThanMinusOneIsRefused) {
    // Makes a count available, so the waits below fail because of their limit and not for want of
    // a post.
    EXPECT_EQ(QPR_SemPost(&sem_), 0);
    for (int32_t limit : {-2, -1000, INT32_MIN}) {
        SCOPED_TRACE(limit);
        auto start = Clock::now();
        EXPECT_EQ(QPR_SemTimedWait(&sem_, limit), -1);
        EXPECT_EQ(QPR_GetSystemLastError(), (uint32_t)EINVAL);
        EXPECT_LT(MsSince(start), 250);
    }
    // The refused waits took nothing.
    EXPECT_EQ(QPR_SemTimedWait(&sem_, 0), 0);
}

TEST_F(SemTest, PostAtMaximumCountFails) {
    QPR_SEM_T full = nullptr;
    // 65535 is the largest count allowed, so the semaphore starts full.
    ASSERT_EQ(QPR_SemCreate(&full, 65535), 0);
    EXPECT_EQ(QPR_SemPost(&full), -1);
    EXPECT_EQ(QPR_GetSystemLastError(), (uint32_t)EOVERFLOW);
    // Takes the count to 65534, which leaves room for exactly one more post.
    EXPECT_EQ(QPR_SemTimedWait(&full, 0), 0);
    EXPECT_EQ(QPR_SemPost(&full), 0);
    EXPECT_EQ(QPR_SemDestroy(&full), 0);
    EXPECT_EQ(full, nullptr);
}

TEST_F(SemTest, DestroyWakesBlockedWaiters) {
    std::atomic<int> results{0};
    // Counts the waits that end with -1. This one goes through sem_ itself, which Destroy sets to
    // null, so both threads must be inside their waits before the destruction starts.
    std::thread a([&] { results += QPR_SemWait(&sem_) == -1 ? 1 : 0; });
    QPR_SEM_T copy = sem_;  // the waiter in b holds its own copy of the handle
    std::thread b([&] { results += QPR_SemTimedWait(&copy, 5000) == -1 ? 1 : 0; });
    while (QprTestSemWaiters(&sem_) < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto start = Clock::now();
    EXPECT_EQ(QPR_SemDestroy(&sem_), 0);
    a.join();
    b.join();
    // A time-out would also give -1, so the result alone proves little for b. Ending far below its
    // 5000 ms limit shows that the destruction woke it.
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_EQ(results.load(), 2);
    EXPECT_EQ(sem_, nullptr);
}

TEST(QprSem, BadArgumentsAreRefused) {
    QPR_SEM_T sem = nullptr;
    EXPECT_EQ(QPR_SemCreate(nullptr, 0), -1);
    // -1 and 65536 lie just outside the valid range of 0 to 65535; neither attempt may store a
    // handle.
    EXPECT_EQ(QPR_SemCreate(&sem, -1), -1);
    EXPECT_EQ(QPR_SemCreate(&sem, 65536), -1);
    EXPECT_EQ(sem, nullptr);
    EXPECT_EQ(QPR_SemDestroy(nullptr), -1);
    // A valid address that holds a null handle is refused just like a null address.
    EXPECT_EQ(QPR_SemDestroy(&sem), -1);
    EXPECT_EQ(QPR_SemWait(nullptr), -1);
    EXPECT_EQ(QPR_SemWait(&sem), -1);
    EXPECT_EQ(QPR_SemTimedWait(nullptr, 0), -1);
    EXPECT_EQ(QPR_SemPost(nullptr), -1);
    EXPECT_EQ(QPR_SemPost(&sem), -1);
    EXPECT_EQ(QPR_GetSystemLastError(), (uint32_t)EINVAL);
}

TEST(QprSem, CountingSemaphoreReleasesSeveralAndWaitsWithoutLimit) {
    CQprCountingSemaphore sem;
    EXPECT_EQ(sem.CreateResult(), 0);
    // The count starts at zero: a post of 3 lets exactly three waits through and the fourth fails.
    EXPECT_EQ(sem.Post(3), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sem.Wait(0), 0);
    EXPECT_EQ(sem.Wait(0), -1);
    // A post must add at least one; zero is an error, not a call without effect.
    EXPECT_EQ(sem.Post(0), -1);

    // Beyond the old 0xFFFF limit of the plain semaphore.
    EXPECT_EQ(sem.Post(100000), 0);
    CQprCountingSemaphore big(QPR_COUNTING_SEM_MAX_COUNT);
    // Already at its maximum, so even a single post is refused.
    EXPECT_EQ(big.Post(), -1);

    CQprCountingSemaphore empty;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        empty.Post();
    });
    // Unlike QPR_SemTimedWait, which refuses -5 as invalid, this class treats it as waiting
    // forever.
    EXPECT_EQ(empty.Wait(-5), 0);  // negative: no limit
    poster.join();
}

TEST(QprSem, ClassSemaphoreKeepsItsMaximum) {
    // Starts at 1 with a maximum of 2. The first post makes it 2 and the second is refused without
    // being counted, so two waits succeed and the third fails.
    CQprSemaphore sem(1, 2);
    EXPECT_EQ(sem.Post(), 0);
    EXPECT_EQ(sem.Post(), -1);
    EXPECT_EQ(sem.TimedWait(0), 0);
    EXPECT_EQ(sem.Wait(), 0);
    EXPECT_EQ(sem.TimedWait(0), -1);
}

// ---- condition variables ------------------------------------------------------

class CondTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QPR_MutexCreate(&mutex_, -1), 0);
        ASSERT_EQ(QPR_CondCreate(&cond_), 0);
    }
    void TearDown() override {
        EXPECT_EQ(QPR_CondDestroy(cond_), 0);
        QPR_MutexDestroy(&mutex_);
    }
    // Waits with the mutex held; returns the result and the elapsed ms.
    std::pair<int32_t, int64_t> TimedWait(int32_t limit) {
        QPR_MutexLock(&mutex_);
        // Changed with the mutex held. The wait gives the mutex up while blocked, which is what
        // lets WaitForWaiters read the count.
        ++waiting_;
        auto start = Clock::now();
        int32_t rc = QPR_CondTimedWait(cond_, &mutex_, limit);
        // Taken after the wait has got the mutex back, so time spent regaining it is included;
        // time spent on the first lock is not.
        int64_t elapsed = MsSince(start);
        --waiting_;
        QPR_MutexUnlock(&mutex_);
        return {rc, elapsed};
    }
    void WaitForWaiters(int n) {
        for (;;) {
            QPR_MutexLock(&mutex_);
            int w = waiting_;
            QPR_MutexUnlock(&mutex_);
            if (w >= n) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Waiters count themselves before they wait; give them time to block.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    QPR_MUTEX_T mutex_;
    QPR_COND_T cond_ = nullptr;
    // A plain int is enough because it is read and written only with mutex_ held.
    int waiting_ = 0;
};

TEST_F(CondTest, SignalWithoutWaiterIsNotRemembered) {
    QPR_MutexLock(&mutex_);
    EXPECT_EQ(QPR_CondSignal(cond_), 0);
    EXPECT_EQ(QPR_CondBroadcast(cond_), 0);
    QPR_MutexUnlock(&mutex_);
    // The helper locks the mutex itself, so it has to be released first. A remembered signal would
    // end this wait with 0.
    auto [rc, elapsed] = TimedWait(10);
    EXPECT_EQ(rc, -1);
    // The helper unlocks the mutex between the wait and this check, so the error must survive a
    // successful unlock.
    EXPECT_EQ(QPR_GetSystemLastError(), (uint32_t)ETIMEDOUT);
    EXPECT_GE(elapsed, 9);
    EXPECT_LT(elapsed, 500);
}

TEST_F(CondTest, BroadcastWakesEveryWaiterAndRearms) {
    std::pair<int32_t, int64_t> r1, r2;
    std::thread a([&] { r1 = TimedWait(5000); });
    std::thread b([&] { r2 = TimedWait(5000); });
    WaitForWaiters(2);
    QPR_MutexLock(&mutex_);
    EXPECT_EQ(QPR_CondBroadcast(cond_), 0);
    QPR_MutexUnlock(&mutex_);
    a.join();
    b.join();
    EXPECT_EQ(r1.first, 0);
    EXPECT_EQ(r2.first, 0);
    // Far below the 5000 ms limit, so the broadcast ended the wait. The results are read after the
    // joins and need no lock.
    EXPECT_LT(r1.second, 2000);
    EXPECT_LT(r2.second, 2000);
    // Nothing is left over for a later waiter.
    EXPECT_EQ(TimedWait(20).first, -1);
}

TEST_F(CondTest, SignalWakesOneAndTheOtherKeepsItsOwnDeadline) {
    // Both wait 600 ms; a signal at about 300 ms releases exactly one. The
    // other may be woken internally as well but must end at its original
    // deadline (about 600 ms), not a full limit after the signal (900 ms).
    std::pair<int32_t, int64_t> r1, r2;
    std::thread a([&] { r1 = TimedWait(600); });
    std::thread b([&] { r2 = TimedWait(600); });
    WaitForWaiters(2);
    // Together with the 20 ms at the end of WaitForWaiters this puts the signal near 300 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(280));
    QPR_MutexLock(&mutex_);
    EXPECT_EQ(QPR_CondSignal(cond_), 0);
    QPR_MutexUnlock(&mutex_);
    a.join();
    b.join();
    // Either thread may be the one released, so the results are sorted by outcome. If both woke,
    // other.first would be 0; if neither did, woken.first would be -1. Both cases fail below.
    const auto &woken = r1.first == 0 ? r1 : r2;
    const auto &other = r1.first == 0 ? r2 : r1;
    EXPECT_EQ(woken.first, 0);
    EXPECT_LT(woken.second, 590);
    EXPECT_EQ(other.first, -1);
    EXPECT_GE(other.second, 590);
    // Well under the 900 ms that a restarted limit would give.
    EXPECT_LT(other.second, 850);
}

TEST_F(CondTest, WaiterArrivingAfterSignalDoesNotStealIt) {
    // A waits; a signal is given for A; B starts waiting before A has run.
    std::pair<int32_t, int64_t> ra, rb;
    std::thread a([&] { ra = TimedWait(3000); });
    WaitForWaiters(1);
    QPR_MutexLock(&mutex_);
    EXPECT_EQ(QPR_CondSignal(cond_), 0);
    // Still holding the mutex: A cannot return yet. B's wait starts in the
    // same critical section order once we unlock; it must time out.
    std::thread b([&] { rb = TimedWait(100); });
    // From here A and B compete for the mutex, and B may get it first and start waiting before A
    // returns.
    QPR_MutexUnlock(&mutex_);
    a.join();
    b.join();
    // If B had taken the signal, the results would be swapped: 0 for B, and -1 for A after its
    // full 3000 ms.
    EXPECT_EQ(ra.first, 0);
    EXPECT_EQ(rb.first, -1);
}

TEST_F(CondTest, BadArgumentsAreRefused) {
    // Held across all the refused waits. They must return with it still locked, since it is
    // unlocked just once afterwards.
    QPR_MutexLock(&mutex_);
    EXPECT_EQ(QPR_CondWait(nullptr, &mutex_), -1);
    EXPECT_EQ(QPR_CondWait(cond_, nullptr), -1);
    EXPECT_EQ(QPR_CondTimedWait(nullptr, &mutex_, 0), -1);
    for (int32_t limit : {-2, INT32_MIN}) {
        auto start = Clock::now();
        EXPECT_EQ(QPR_CondTimedWait(cond_, &mutex_, limit), -1);
        EXPECT_EQ(QPR_GetSystemLastError(), (uint32_t)EINVAL);
        EXPECT_LT(MsSince(start), 250);
    }
    QPR_MutexUnlock(&mutex_);
    EXPECT_EQ(QPR_CondSignal(nullptr), -1);
    EXPECT_EQ(QPR_CondBroadcast(nullptr), -1);
    EXPECT_EQ(QPR_CondDestroy(nullptr), -1);
    EXPECT_EQ(QPR_CondCreate(nullptr), -1);
}

TEST_F(CondTest, InfiniteWaitEndsOnSignal) {
    std::atomic<int32_t> rc{1};
    std::thread a([&] {
        QPR_MutexLock(&mutex_);
        // This thread calls the unlimited wait directly instead of the helper, so it has to count
        // itself or WaitForWaiters would never finish.
        ++waiting_;
        rc = QPR_CondWait(cond_, &mutex_);
        --waiting_;
        QPR_MutexUnlock(&mutex_);
    });
    WaitForWaiters(1);
    QPR_MutexLock(&mutex_);
    // Must come after the thread is waiting: an earlier signal would be forgotten and the join
    // would hang.
    QPR_CondSignal(cond_);
    QPR_MutexUnlock(&mutex_);
    a.join();
    EXPECT_EQ(rc.load(), 0);
}

}  // namespace
