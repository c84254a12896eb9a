// The base rule of a session stopped from inside its own callback: the
// callback scope tells a stop where it runs, and a thread is joined by
// another thread, never by itself.
#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "base/common/SessionLifetime.h"

namespace {

TEST(CallbackScope, AStopInsideMarksEveryScopeOfItsSessionAndNoOther) {
    int first = 0, second = 0;
    EXPECT_FALSE(CCallbackScope::Inside(&first));
    EXPECT_FALSE(CCallbackScope::StopInside(&first)) << "no callback runs: the stop joins and frees at once";
    CCallbackScope outer(&first);
    {
        CCallbackScope inner(&second);  // a callback of another session, run from inside the first's
        EXPECT_TRUE(CCallbackScope::Inside(&first));
        EXPECT_TRUE(CCallbackScope::Inside(&second));
        EXPECT_TRUE(CCallbackScope::StopInside(&first));
        EXPECT_FALSE(inner.Stopped()) << "the other session goes on";
    }
    EXPECT_TRUE(outer.Stopped());
    EXPECT_FALSE(CCallbackScope::Inside(&second)) << "its scope has ended";
    // Scopes belong to their thread.
    std::async(std::launch::async, [&] {
        EXPECT_FALSE(CCallbackScope::Inside(&first));
        EXPECT_FALSE(CCallbackScope::StopInside(&first));
    }).get();
}

// Code deeper in a callback's caller, which holds no scope object of its own,
// learns on its thread that an outer scope of the session was stopped.
TEST(CallbackScope, AStoppedScopeIsSeenFromDeeperOnItsThreadOnly) {
    int session = 0, other = 0;
    CCallbackScope outer(&session);
    EXPECT_FALSE(CCallbackScope::StoppedInside(&session));
    {
        CCallbackScope inner(&other);
        EXPECT_TRUE(CCallbackScope::StopInside(&session));
        EXPECT_TRUE(CCallbackScope::StoppedInside(&session));
        EXPECT_FALSE(CCallbackScope::StoppedInside(&other));
    }
    EXPECT_FALSE(CCallbackScope::StoppedInside(nullptr));
    std::async(std::launch::async, [&] { EXPECT_FALSE(CCallbackScope::StoppedInside(&session)); }).get();
}

// A thread that asks for its own join gets it from a thread of the library's,
// which runs the release after the join; the clean-up's wait covers it.
TEST(JoinOrHandOver, AThreadThatStopsItselfIsJoinedElsewhereAndReleasedAfterItEnds) {
    std::atomic<bool> leftBody{false};
    std::atomic<bool> releasedAfterEnd{false};
    std::promise<void> released;
    std::thread worker;
    std::promise<void> started;
    std::shared_future<void> go = started.get_future().share();
    worker = std::thread([&, go] {
        go.wait();
        JoinOrHandOver(worker, [&] {
            releasedAfterEnd = leftBody.load();
            EXPECT_TRUE(OnLaterThread());
            released.set_value();
        });
        leftBody = true;  // the thread still runs after its own stop returned
    });
    started.set_value();
    ASSERT_EQ(released.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(releasedAfterEnd) << "the release ran before the thread had ended";
    EXPECT_TRUE(WaitForLaterWork(30000));
    EXPECT_FALSE(worker.joinable());
}

TEST(JoinOrHandOver, AnotherThreadIsJoinedHereBeforeTheRelease) {
    std::atomic<bool> ended{false};
    std::thread worker([&] { ended = true; });
    bool seen = false;
    JoinOrHandOver(worker, [&] { seen = ended.load() && !OnLaterThread(); });
    EXPECT_TRUE(seen);
    EXPECT_FALSE(worker.joinable());
    std::thread none;
    bool ran = false;
    JoinOrHandOver(none, [&] { ran = true; });
    EXPECT_TRUE(ran) << "nothing to join: the release runs at once";
}

// A clean-up on the thread that deferred work waits for does not wait for
// that work (it would wait for itself); any other thread still does.
TEST(RunLaterAfterCaller, TheCallersOwnWaitSkipsWorkThatWaitsForIt) {
    std::promise<void> callerDone;
    std::shared_future<void> done = callerDone.get_future().share();
    std::atomic<bool> workEnded{false};
    bool callerWaitOk = false;
    bool endedBeforeCallerWait = true;
    std::thread caller([&] {
        ASSERT_TRUE(RunLaterAfterCaller([&, done] {
            done.wait_for(std::chrono::seconds(30));
            workEnded = true;
        }));
        callerWaitOk = WaitForLaterWork(30000);
        endedBeforeCallerWait = workEnded.load();
        callerDone.set_value();
    });
    caller.join();
    EXPECT_TRUE(callerWaitOk);
    EXPECT_FALSE(endedBeforeCallerWait) << "the caller's wait returned before the work it is waited for";
    EXPECT_TRUE(WaitForLaterWork(30000));
    EXPECT_TRUE(workEnded) << "another thread's wait covers the work";
}

// A release waits for the work handed over while its group was open, also
// for work that work handed on, but not for work handed over after.
TEST(LaterGroup, TheReleaseRunsAfterEveryWorkOfItsGroupAndNoOther) {
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<bool> firstDone{false}, nestedDone{false};
    std::promise<bool> release;
    std::promise<void> afterGate;
    std::shared_future<void> afterOpen = afterGate.get_future().share();
    {
        CLaterGroup group;
        ASSERT_TRUE(RunLater([&, open] {
            open.wait();
            RunLater([&] { nestedDone = true; });
            firstDone = true;
        }));
        ASSERT_TRUE(group.Then([&] { release.set_value(firstDone.load() && nestedDone.load()); }));
        // Handed over after the group closed: the release must not wait for it.
        ASSERT_TRUE(RunLater([afterOpen] { afterOpen.wait(); }));
    }
    std::future<bool> released = release.get_future();
    gate.set_value();
    ASSERT_EQ(released.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(released.get()) << "the release ran before the work of its group had ended";
    afterGate.set_value();
    EXPECT_TRUE(WaitForLaterWork(30000));
}

}  // namespace
