// The keep-alive against the device simulator: healthy devices, lost devices,
// forgotten sessions with and without relogin, devices that keep forgetting,
// push logins, and the thread's life from the first to the last keep-alive login.
#include <thread>

#include "SessionTestSupport.h"
#include "base/protocol/DeviceCommandCode.h"
#include "base/usercontrol/KeepAlive.h"

using namespace sessiontest;

namespace {

// Exception types as the recorder sees them: in these tests kLost follows a failed keep-alive
// test, and kResumed follows the first test that succeeds after a loss.
constexpr uint32_t kLost = 0x8000;
constexpr uint32_t kResumed = 0x8017;

// 120 s become 200 ms.
constexpr uint32_t kFastDivisor = 600;

// Runs the keep-alive on a shortened clock against the simulator of SessionTest. AddLogin puts a
// record straight into the user table without any login on the wire, so every login the device
// counts here is a relogin made by the keep-alive.
class KeepAliveTest : public SessionTest {
protected:
    // The keep-alive is registered and the divisor set before the base class starts the library,
    // so that no login can begin with the unscaled 120 s period, which would outlast every wait
    // below. The base TearDown sets the divisor back to 1.
    void SetUp() override {
        RegisterUserKeepAlive();
        SetLongPeriodDivisorForTest(kFastDivisor);
        SessionTest::SetUp();
    }
    // The flag can change on the keep-alive thread while the test reads it, hence the atomic load.
    // The login `u` must still be in the table, because its device info is dereferenced unchecked.
    uint8_t ExceptionPosted(int32_t u) {
        return __atomic_load_n(&GetUserCtrl()->GetDeviceInfo(u)->exceptionPosted, __ATOMIC_ACQUIRE);
    }
};

TEST(KeepAliveTimeScale, LongPeriodsAreDividedOnlyWhileATestAsksForIt) {
    struct Case {
        uint32_t divisor;
        uint32_t period;
        uint32_t scaled;
    };
    // Divisors 1 and 0 leave the period alone. 5000 / 100000 would be 0 in whole numbers but must
    // come out as 1, so that a real period never shrinks to no wait at all, while a period of 0
    // stays 0.
    const Case cases[] = {
        {1, 120000, 120000}, {0, 120000, 120000}, {600, 120000, 200},
        {1000, 5000, 5},     {100000, 5000, 1},   {600, 0, 0},
    };
    for (const Case &c : cases) {
        SetLongPeriodDivisorForTest(c.divisor);
        EXPECT_EQ(ScaleLongPeriodMs(c.period), c.scaled) << c.divisor << " " << c.period;
    }
    // A plain TEST has no TearDown to restore the process-wide divisor.
    SetLongPeriodDivisorForTest(1);
}

TEST_F(KeepAliveTest, HealthyDeviceIsTestedEveryPeriodWithItsSessionAndNothingIsPosted) {
    const int32_t u = AddLogin();
    const uint32_t session = GetUserCtrl()->GetDevUserID(u);
    ASSERT_TRUE(WaitForCommand(CMD_KEEPALIVE, 3, 5000));
    for (const devsim::Request &r : RequestsOf(CMD_KEEPALIVE)) {
        EXPECT_EQ(r.form, devsim::HeaderForm::NormalV4);
        EXPECT_EQ(r.userId, session);
        EXPECT_EQ(r.version, 99);
        // The 32 bytes are the header alone; a keep-alive carries no content.
        EXPECT_EQ(r.totalLength, 32u);
        EXPECT_EQ(r.contentLength, 0u);
    }
    EXPECT_EQ(device->LoginCount(), 0u);
    EXPECT_TRUE(exceptions.All().empty());
    EXPECT_EQ(ExceptionPosted(u), 0);
}

TEST_F(KeepAliveTest, LostDeviceIsReportedAfterEveryFailedTestAndItsReturnOnce) {
    const int32_t u = AddLogin();
    devsim::Reply lost;
    lost.fault = devsim::Fault::Close;
    device->SetKeepAliveReply(lost);
    // Waiting for the second report shows that each failed test posts again, not just the first
    // one.
    ASSERT_TRUE(exceptions.WaitFor(kLost, 2, 5000));
    EXPECT_EQ(ExceptionPosted(u), 1);
    EXPECT_EQ(exceptions.Count(kResumed), 0u);

    device->SetKeepAliveReply(devsim::Reply());
    ASSERT_TRUE(exceptions.WaitFor(kResumed, 1, 5000));
    // Counted only after the return was reported, since further tests may have failed between the
    // second loss and the change of reply.
    const size_t lostCount = exceptions.Count(kLost);
    // Two more healthy rounds: no further report.
    const size_t tests = RequestsOf(CMD_KEEPALIVE).size();
    ASSERT_TRUE(WaitForCommand(CMD_KEEPALIVE, tests + 2, 5000));
    EXPECT_EQ(exceptions.Count(kResumed), 1u);
    EXPECT_EQ(exceptions.Count(kLost), lostCount);
    EXPECT_EQ(ExceptionPosted(u), 0);
    for (const PostedException &e : exceptions.All()) {
        EXPECT_EQ(e.userId, u);
        EXPECT_EQ(e.handle, u);
    }
    EXPECT_EQ(device->LoginCount(), 0u) << "a lost device is not logged in again";
}

TEST_F(KeepAliveTest, ForgottenSessionIsRenewedAndTestedAgainAtOnce) {
    const int32_t u = AddLogin();
    const uint32_t oldSession = GetUserCtrl()->GetDevUserID(u);
    // The command order checked below starts at the very first request, so the device has to
    // forget the session before the first test reaches it.
    device->ForgetSessions();
    ASSERT_TRUE(exceptions.WaitFor(kResumed, 1, 5000));
    ASSERT_EQ(device->LoginCount(), 1u);
    const uint32_t newSession = device->LastSessionId();
    EXPECT_NE(newSession, oldSession);
    EXPECT_EQ(GetUserCtrl()->GetDevUserID(u), newSession);
    EXPECT_EQ(GetUserCtrl()->GetDevVersion(u), kDeviceVersion);

    // The failed test, the relogin's own check, the login, then the test again.
    const std::vector<uint32_t> commands = Commands();
    const std::vector<uint32_t> expected = {CMD_KEEPALIVE, CMD_KEEPALIVE, CMD_LOGIN, CMD_KEEPALIVE};
    ASSERT_GE(commands.size(), expected.size());
    // Only the first four are compared, because healthy rounds may already have followed.
    EXPECT_EQ(std::vector<uint32_t>(commands.begin(), commands.begin() + 4), expected);
    const std::vector<devsim::Request> tests = RequestsOf(CMD_KEEPALIVE);
    // tests[1] is the check made by the relogin, so the first test with the new session is
    // tests[2].
    EXPECT_EQ(tests[0].userId, oldSession);
    EXPECT_EQ(tests[2].userId, newSession);

    const std::vector<PostedException> all = exceptions.All();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].type, kLost);
    EXPECT_EQ(all[1].type, kResumed);
    EXPECT_EQ(ExceptionPosted(u), 0);
}

TEST_F(KeepAliveTest, ForgottenSessionWithReloginOffIsOnlyReported) {
    // Switched off before the login exists, so that the first failed test already finds it off.
    GetGlobalCtrl()->EnableRelogon(0);
    const int32_t u = AddLogin();
    const uint32_t session = GetUserCtrl()->GetDevUserID(u);
    device->ForgetSessions();
    // Two losses mean that two tests failed, and neither led to a login.
    ASSERT_TRUE(exceptions.WaitFor(kLost, 2, 5000));
    EXPECT_EQ(device->LoginCount(), 0u);
    EXPECT_EQ(GetUserCtrl()->GetDevUserID(u), session);
    EXPECT_EQ(exceptions.Count(kResumed), 0u);
    EXPECT_EQ(ExceptionPosted(u), 1);
}

TEST_F(KeepAliveTest, DeviceThatKeepsForgettingIsLoggedInAgainAtMostThreeTimesPerTest) {
    device->SetForgetful(true);
    AddLogin();
    // The fourth login is the first relogin of the next round's test.
    ASSERT_TRUE(WaitForCommand(CMD_LOGIN, 4, 8000));
    // Each relogin checks the session first and every test after it fails
    // again; the fourth failed test ends the first round's test, so the next
    // round begins with a test of its own (the device sees the same command
    // for a test and for a check, so the three in a row tell the rounds apart).
    constexpr uint32_t K = CMD_KEEPALIVE, L = CMD_LOGIN;
    // The first round takes ten commands: one test, then three times check, login and test. The
    // next round adds test, check and login, which makes 13; commands 10 to 12 are the three
    // keep-alives in a row.
    const std::vector<uint32_t> expected = {K, K, L, K, K, L, K, K, L, K, K, K, L};
    const std::vector<uint32_t> commands = Commands();
    ASSERT_GE(commands.size(), expected.size());
    EXPECT_EQ(std::vector<uint32_t>(commands.begin(), commands.begin() + expected.size()), expected);
    // Four failed tests in the first round, one before the next round's relogin.
    ASSERT_TRUE(exceptions.WaitFor(kLost, 5, 5000));
    // A relogin alone does not count as a return: the test after it has to succeed, and here none
    // does.
    EXPECT_EQ(exceptions.Count(kResumed), 0u);
}

TEST_F(KeepAliveTest, PushLoginsAreNeverTested) {
    // The push login comes first and alone, so that a thread count of 0 can be put down to it.
    const int32_t push = AddLogin(1, 5);
    EXPECT_EQ(GetUserKeepAliveThreadCount(), 0) << "a push login starts no keep-alive";
    const int32_t u = AddLogin();
    EXPECT_EQ(GetUserKeepAliveThreadCount(), 1);
    const uint32_t pushSession = GetUserCtrl()->GetDevUserID(push);
    ASSERT_TRUE(WaitForCommand(CMD_KEEPALIVE, 3, 5000));
    for (const devsim::Request &r : RequestsOf(CMD_KEEPALIVE)) {
        EXPECT_NE(r.userId, pushSession);
        EXPECT_EQ(r.userId, GetUserCtrl()->GetDevUserID(u));
    }
}

TEST_F(KeepAliveTest, LastKeepAliveLogoutStopsTheThreadAndTheNextLoginStartsANewOne) {
    EXPECT_EQ(GetUserKeepAliveThreadCount(), 0);
    const int32_t a = AddLogin();
    const int32_t b = AddLogin();
    EXPECT_EQ(GetUserKeepAliveThreadCount(), 1);
    ASSERT_EQ(GetUserCtrl()->DelUser(a), 0);
    // Login b still needs the thread.
    EXPECT_EQ(GetUserKeepAliveThreadCount(), 1);
    ASSERT_EQ(GetUserCtrl()->DelUser(b), 0);
    EXPECT_EQ(GetUserKeepAliveThreadCount(), 0) << "stopped before DelUser returned";

    // The simulator keeps the requests made for a and b, so only those beyond this count can prove
    // that the new thread is testing c.
    const size_t before = RequestsOf(CMD_KEEPALIVE).size();
    const int32_t c = AddLogin();
    EXPECT_EQ(GetUserKeepAliveThreadCount(), 1);
    ASSERT_TRUE(WaitForCommand(CMD_KEEPALIVE, before + 2, 5000));
    EXPECT_EQ(RequestsOf(CMD_KEEPALIVE).back().userId, GetUserCtrl()->GetDevUserID(c));
}

TEST_F(KeepAliveTest, LogoutDuringATestWaitsForItAndNothingIsPostedForTheGoneLogin) {
    const int32_t u = AddLogin();
    devsim::Reply slowLoss;
    // The wait below returns as soon as the request is seen, which leaves about 400 ms in which
    // the test is still waiting for its answer when DelUser is called.
    slowLoss.delayMs = 400;
    slowLoss.fault = devsim::Fault::Close;
    device->SetKeepAliveReply(slowLoss);
    ASSERT_TRUE(WaitForCommand(CMD_KEEPALIVE, 1, 5000));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(GetUserCtrl()->DelUser(u), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(GetUserKeepAliveThreadCount(), 0);
    // Leaves ample room for the 400 ms reply, yet fails if the logout hangs on far longer than the
    // test under way.
    EXPECT_LT(waited, std::chrono::seconds(3));
    // One more scaled period, in which a late report would still show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(exceptions.Count(kLost), 0u);
}

}  // namespace
