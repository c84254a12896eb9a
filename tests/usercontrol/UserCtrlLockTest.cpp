// User table: per-login locks and generations, and the keep-alive start and
// stop around the first and last keep-alive login.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/UserCtrl.h"

namespace {

SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

class UserLockTest : public ::testing::Test {
protected:
    UserCtrl *users = GetUserCtrl();
    void SetUp() override { ASSERT_EQ(GetGlobalCtrl()->Init(), 0); }
    // Undoes every Init that is still counted, so no login is carried into the next test. The
    // hooks go last because Fini deletes the remaining logins, and that may still have to stop a
    // running keep-alive.
    void TearDown() override {
        while (GetGlobalCtrl()->GetInitCount() > 0) GetGlobalCtrl()->Fini();
        SetUserKeepAliveHooks(nullptr);
    }
    // With pushLogin 0 the login takes part in the keep-alive; with 1 it does not.
    int32_t Add(uint8_t pushLogin = 0) {
        USER_LOGIN_RECORD record;
        memset(&record, 0, sizeof(record));
        QPR_MakeAddrByString(QPR_AF_INET, "10.0.0.1", 8000, &record.devAddress);
        record.summary.pushLogin = pushLogin;
        int32_t id = -1;
        EXPECT_EQ(users->AddUser(&record, &id), 0);
        return id;
    }
};

TEST_F(UserLockTest, UserLockIsRecursiveAndExclusiveBetweenThreads) {
    int32_t id = Add();
    ASSERT_EQ(users->LockUserByIndex(id), 0);
    ASSERT_EQ(users->TryLockUserByIndex(id), 0) << "the holder takes it again";
    // The busy case needs a second thread, since the lock is recursive and would let its own
    // holder in.
    std::thread([&] { EXPECT_EQ(users->TryLockUserByIndex(id), -1) << "busy for another thread"; }).join();
    // One unlock for each of the two successful locks; the other thread below gets in only after
    // both.
    users->UnlockUserByIndex(id);
    users->UnlockUserByIndex(id);
    std::thread([&] {
        EXPECT_EQ(users->TryLockUserByIndex(id), 0);
        users->UnlockUserByIndex(id);
    }).join();

    // The ids just outside the table, which holds 0 to 2047. They give 17, while a free slot
    // within the range gives 47.
    for (int32_t u : {-1, 2048}) {
        EXPECT_EQ(users->LockUserByIndex(u), -1);
        EXPECT_EQ(LastError(), 17);
        EXPECT_EQ(users->TryLockUserByIndex(u), -1);
        EXPECT_EQ(LastError(), 17);
    }
}

TEST_F(UserLockTest, LockOfALoggedOutSlotStaysUsableAndSaysTheLoginIsGone) {
    int32_t id = Add();
    ASSERT_EQ(users->DelUser(id), 0);
    EXPECT_EQ(users->LockUserByIndex(id), -1);
    EXPECT_EQ(LastError(), 47);
    EXPECT_EQ(users->TryLockUserByIndex(id), -1);
    EXPECT_EQ(LastError(), 47);
    // A slot that was never used answers like one whose login has gone.
    EXPECT_EQ(users->TryLockUserByIndex(id + 1), -1);
    EXPECT_EQ(LastError(), 47);
    // Runs on another thread because a lock left behind by this one would go unnoticed here: it is
    // recursive. From outside, DelUser would block on it.
    std::thread([&] {
        // Not left locked by the refused calls.
        EXPECT_EQ(users->DelUser(id), -1);
        EXPECT_EQ(LastError(), 47);
    }).join();
}

TEST_F(UserLockTest, GenerationTellsAReusedSlotFromTheLoginItWasReadFrom) {
    int32_t id = Add();
    // Read while the login exists; the id and this number together identify the login from here
    // on.
    uint32_t first = users->GetUserGeneration(id);
    EXPECT_EQ(users->IsSameLogin(id, first), 0);
    ASSERT_EQ(users->DelUser(id), 0);
    // An unchanged id is not enough: once the login is deleted, its generation no longer matches,
    // even before the slot is used again.
    EXPECT_EQ(users->IsSameLogin(id, first), -1);
    ASSERT_EQ(Add(), id) << "the emptied table gives the same id again";
    EXPECT_EQ(users->IsSameLogin(id, first), -1) << "another login in the same slot";
    EXPECT_EQ(users->IsSameLogin(id, users->GetUserGeneration(id)), 0);
    EXPECT_EQ(users->IsSameLogin(-1, 0), -1);
}

TEST_F(UserLockTest, LogoutWaitsForTheHolderOfTheUserLock) {
    int32_t id = Add();
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
        ASSERT_EQ(users->LockUserByIndex(id), 0);
        locked.set_value();
        release.get_future().wait();
        users->UnlockUserByIndex(id);
    });
    // Waits until the holder really has the lock. Otherwise DelUser could win the race and the
    // test would prove nothing.
    locked.get_future().wait();
    std::atomic<bool> deleted{false};
    std::thread logout([&] {
        EXPECT_EQ(users->DelUser(id), 0);
        deleted = true;
    });
    // Gives the logout thread time to reach the lock. If it is slower than this, the check below
    // still passes, so a loaded machine causes no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(deleted.load()) << "a relogin holding the lock finishes first";
    // The login stays valid for others while DelUser is waiting.
    EXPECT_EQ(users->CheckUserIndex(id), 0);
    release.set_value();
    holder.join();
    logout.join();
    EXPECT_TRUE(deleted.load());
    EXPECT_EQ(users->CheckUserIndex(id), -1);
}

// Fake keep-alive: counts starts and stops and checks that stop runs without
// the table lock (another thread can use the table meanwhile).
struct FakeKeepAlive {
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<bool> failStart{false};
    std::atomic<bool> tableFreeDuringStop{false};
    // Its address serves as the keep-alive handle, so FakeStop can tell that it gets back what
    // FakeStart returned.
    int token = 0;
};
FakeKeepAlive g_keepAlive;

void *FakeStart() {
    // A null handle is how a start reports failure; it is not counted as a start.
    if (g_keepAlive.failStart) return nullptr;
    ++g_keepAlive.starts;
    return &g_keepAlive.token;
}

void FakeStop(void *keepAlive) {
    EXPECT_EQ(keepAlive, &g_keepAlive.token);
    // The table has to be tried from another thread, as the calling one might hold the lock
    // itself. std::launch::async forces a real thread; a deferred call would never become ready in
    // wait_for.
    auto other = std::async(std::launch::async, [] {
        uint32_t count = 0;
        return GetUserCtrl()->GetUserNum(&count);
    });
    // GetUserNum counts as blocked if it has not finished within two seconds.
    g_keepAlive.tableFreeDuringStop = other.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    ++g_keepAlive.stops;
}

TEST_F(UserLockTest, KeepAliveRunsFromTheFirstToTheLastKeepAliveLogin) {
    UserKeepAliveHooks hooks{FakeStart, FakeStop};
    SetUserKeepAliveHooks(&hooks);

    // The push login comes first and stays through the keep-alive logins that follow, so it must
    // neither start the keep-alive nor hold off its stop.
    int32_t push = Add(1);
    EXPECT_EQ(g_keepAlive.starts, 0) << "push logins are not kept alive";
    int32_t a = Add();
    int32_t b = Add();
    EXPECT_EQ(g_keepAlive.starts, 1);
    // One keep-alive login is left after this, so nothing may stop yet.
    ASSERT_EQ(users->DelUser(a), 0);
    EXPECT_EQ(g_keepAlive.stops, 0);
    ASSERT_EQ(users->DelUser(b), 0);
    EXPECT_EQ(g_keepAlive.stops, 1) << "stopped before DelUser returns";
    EXPECT_TRUE(g_keepAlive.tableFreeDuringStop) << "no table lock held while stopping";

    // The new keep-alive login stays until TearDown, so deleting the push login below must not
    // stop anything.
    Add();
    EXPECT_EQ(g_keepAlive.starts, 2) << "a later keep-alive login starts a new one";
    ASSERT_EQ(users->DelUser(push), 0);
    EXPECT_EQ(g_keepAlive.stops, 1);
}

TEST_F(UserLockTest, LoginIsRefusedWhenTheKeepAliveCannotStart) {
    UserKeepAliveHooks hooks{FakeStart, FakeStop};
    SetUserKeepAliveHooks(&hooks);
    g_keepAlive.failStart = true;
    USER_LOGIN_RECORD record;
    memset(&record, 0, sizeof(record));
    int32_t id = -1;
    // The failed start undoes the whole login: error 41, no id written, count 0 and slot 0 free.
    EXPECT_EQ(users->AddUser(&record, &id), -1);
    EXPECT_EQ(LastError(), 41);
    EXPECT_EQ(id, -1);
    // Starts at 9 so that the 0 below must have been written by GetUserNum.
    uint32_t count = 9;
    users->GetUserNum(&count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(users->CheckUserIndex(0), -1) << "the slot stays free";

    int32_t push = Add(1);
    EXPECT_EQ(users->CheckUserIndex(push), 0) << "a push login needs no keep-alive";
    // The earlier refusal leaves no lasting mark: the next keep-alive login tries to start again
    // and succeeds.
    g_keepAlive.failStart = false;
    EXPECT_GE(Add(), 0);
    EXPECT_EQ(g_keepAlive.starts, 1);
}

}  // namespace
