// The watchdog on heart links: a link silent for a whole check period posts
// the lost-link exception, data bring the resumed exception, and after the
// login's time-out limit of silent periods the application is told that the
// device is gone. The watchdog ticks only when the test asks.
#include "HeartLinkTestUtil.h"

namespace cmstest {
namespace {

constexpr uint32_t kLost = 0x8000;
constexpr uint32_t kResumed = 0x8017;
// Ticks of 5 s in one period of 20 s.
constexpr int kTicks20 = 4;

TEST_F(HeartLinkTest, SilentLinkIsReportedAndDataBringItBack) {
    PushLink &link = StartLink(0, 15, 3);
    ASSERT_EQ(GetCmsEngine()->GetSessionUnchecked(link.handle)->CheckPeriod(), 20000u);
    // The first period only arms the entry; at the end of the second the link
    // has been silent for 20 s, more than the 15-s heartbeat allows.
    Tick(2 * kTicks20);
    ASSERT_TRUE(WaitException(kLost));
    const PostedException lost = Exceptions()[0];
    EXPECT_EQ(lost.user, link.user);
    EXPECT_EQ(lost.handle, link.handle);

    ASSERT_TRUE(link.device->SendKeepAlive(1));
    ASSERT_TRUE(WaitException(kResumed));
    EXPECT_EQ(Exceptions().back().handle, link.handle);

    // Three silent periods in a row (the limit) and the device is given up.
    Tick(kTicks20);  // arms again after the data
    Tick(3 * kTicks20);
    ASSERT_TRUE(WaitRegistered(1));
    const Registered gone = RegisteredCalls()[0];
    EXPECT_EQ(gone.user, link.user);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(gone.device.data())), kDeviceId);
    EXPECT_EQ(gone.device[100], 0);
    ASSERT_TRUE(WaitException(kLost, 2));
    EXPECT_EQ(ExceptionCount(kLost), 2u) << "posted once per silence, not per period";
}

TEST_F(HeartLinkTest, HeartbeatLongerThanOnePeriodNeedsTwoSilentPeriods) {
    // 30-s heartbeats checked every 20 s: one silent period (19 s) is within
    // the heartbeat, two (39 s) are not.
    PushLink &link = StartLink(0, 30, 1);
    Tick(kTicks20);
    Tick(2 * kTicks20);
    ASSERT_TRUE(WaitException(kLost));
    // Limit 1: that single silent event already gives the device up.
    ASSERT_TRUE(WaitRegistered(1));
    EXPECT_EQ(RegisteredCalls()[0].user, link.user);
}

TEST_F(HeartLinkTest, PeriodByteChoosesTheCheckPeriod) {
    struct Case {
        uint8_t byte;
        uint32_t periodMs;
    };
    const Case cases[] = {{0, 20000}, {1, 25000}, {2, 30000}, {3, 20000}, {255, 20000}};
    for (const Case &c : cases) {
        PushLink &link = StartLink(c.byte);
        CCmsSession *session = GetCmsEngine()->GetSessionUnchecked(link.handle);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->CheckPeriod(), c.periodMs) << (int)c.byte;
    }
}

TEST_F(HeartLinkTest, LogoutFromTheRegisterCallbackOfTheWatchdog) {
    // An application that logs the device out when told that it is gone:
    // the stop runs on the watchdog's own thread and must not wait for it.
    PushLink &link = StartLink(0, 15, 1);
    const int32_t handle = link.handle;
    link.handle = -1;  // stopped by the callback below
    m_onGone = [handle] { EXPECT_EQ(GetCmsEngine()->StopCmsWork(handle), 0); };
    Tick(2 * kTicks20);
    ASSERT_TRUE(WaitRegistered(1));
    EXPECT_TRUE(link.device->WaitClientClosed(kGuardMs));
    EXPECT_EQ(GetCmsEngine()->GetSessionUnchecked(handle), nullptr);
    Tick(kTicks20);  // the watchdog goes on ticking
}

}  // namespace
}  // namespace cmstest
