// Alarm channels through the exports against the simulated device: the set-up
// command and block by export and device, close, messages delivered, the
// export errors, relinking after a close or a silence with its exceptions,
// close from inside the message callback and from an exception, logout.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "AlarmLinkTestUtil.h"
#include "module/alarm/AlarmEngine.h"

namespace alarmtest {
namespace {

using Clock = std::chrono::steady_clock;

const Bytes kZeroBlock(20, 0);

// ---- set-up and close ------------------------------------------------------------------------

TEST_F(AlarmLinkTest, SetUpCommandAndBlockByExportAndDevice) {
    NET_VIG_SETUPALARM_PARAM record{};
    record.dwSize = 20;
    record.byLevel = 2;
    record.byAlarmInfoType = 1;
    NET_VIG_SETUPALARM_PARAM unsized = record;
    unsized.dwSize = 0;
    const Bytes block = {0, 0, 0, 20, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char *name;
        int form;  // 0 SetupAlarmChan, 30 _V30, 41 _V41
        uint32_t version;
        bool setupBlock;
        NET_VIG_SETUPALARM_PARAM *record;
        uint32_t command;
        Bytes content;
    };
    const std::vector<Case> cases = {
        {"plain form on a new device", 0, 0x0300209C, false, nullptr, 0x30400, {}},
        {"V30 on a device before 3.0 build 2008-02-28", 30, 0x0300209B, false, nullptr, 0x30400, {}},
        {"V30 on a newer device", 30, 0x0300209C, false, nullptr, 0x111020, {}},
        {"V41 on an older device", 41, 0x0300209B, false, &record, 0x30400, {}},
        {"V41 without the block bit sends no block", 41, 0x04000000, false, &record, 0x111020, {}},
        {"V41 with the block bit", 41, 0x04000000, true, &record, 0x111020, block},
        {"V41 with a record of a wrong size sends zeros", 41, 0x04000000, true, &unsized, 0x111020, kZeroBlock},
        {"V30 with the block bit sends zeros", 30, 0x04000000, true, nullptr, 0x111020, kZeroBlock},
        {"plain form with the block bit", 0, 0x04000000, true, nullptr, 0x30400, kZeroBlock},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LONG user = StartAlarmDevice(c.version, c.setupBlock);
        ASSERT_GE(user, 0);
        const LONG handle = c.form == 0    ? NET_VIG_SetupAlarmChan(user)
                            : c.form == 30 ? NET_VIG_SetupAlarmChan_V30(user)
                                           : NET_VIG_SetupAlarmChan_V41(user, c.record);
        ASSERT_GE(handle, 0) << LastError();
        EXPECT_LT(handle, 1024);
        EXPECT_EQ(LastError(), 0);
        const std::vector<devsim::Request> setups = m_pusher->Setups();
        ASSERT_EQ(setups.size(), 1u);
        EXPECT_EQ(setups[0].command, c.command);
        EXPECT_EQ(setups[0].content, c.content);
        ASSERT_TRUE(m_pusher->WaitForLinks(1, kGuardMs));
        PushAndReceive(7);

        EXPECT_TRUE(NET_VIG_CloseAlarmChan_V30(handle));
        EXPECT_EQ(LastError(), 0);
        EXPECT_TRUE(m_pusher->WaitClientClosed(0, kGuardMs)) << "the link is closed";
        EXPECT_FALSE(NET_VIG_CloseAlarmChan(handle)) << "closed once";
        EXPECT_EQ(LastError(), 12);
        ASSERT_TRUE(NET_VIG_Logout_V30(user));
    }
}

TEST_F(AlarmLinkTest, MessagesArriveInOrderAndBadOnesLeaveTheChannelUp) {
    const LONG user = StartAlarmDevice();
    const LONG handle = NET_VIG_SetupAlarmChan_V30(user);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(m_pusher->WaitForLinks(1, kGuardMs));
    // Several messages in one send, an unknown type and a record too short for its type between them.
    Bytes bytes;
    for (uint32_t t : {1u, 2u}) {
        const Bytes m = devsim::EncodeAlarmMessage(kAlarmInfoType, AlarmInfoRecord(t));
        bytes.insert(bytes.end(), m.begin(), m.end());
    }
    for (const Bytes &m : {devsim::EncodeAlarmMessage(0x7777, Bytes(24, 1)),
                           devsim::EncodeAlarmMessage(kAlarmInfoType, Bytes(10, 0)),
                           devsim::EncodeAlarmMessage(kAlarmInfoType, AlarmInfoRecord(3))})
        bytes.insert(bytes.end(), m.begin(), m.end());
    ASSERT_TRUE(m_pusher->Push(bytes));
    ASSERT_TRUE(WaitMessages(3));
    PushAndReceive(4);
    std::vector<uint32_t> types;
    for (const Message &m : Messages()) types.push_back(FirstWord(m.record));
    EXPECT_EQ(types, std::vector<uint32_t>({1, 2, 3, 4}));
    EXPECT_TRUE(Exceptions().empty());
    EXPECT_TRUE(NET_VIG_CloseAlarmChan_V30(handle));
}

// ---- export errors -----------------------------------------------------------------------------

TEST_F(AlarmLinkTest, ExportErrors) {
    // Nothing opened a channel in this process yet: the engine is idle.
    EXPECT_FALSE(NET_VIG_CloseAlarmChan_V30(0));
    EXPECT_EQ(LastError(), 12);

    const LONG user = StartAlarmDevice();
    ASSERT_GE(user, 0);
    const LONG handle = NET_VIG_SetupAlarmChan_V30(user);
    ASSERT_GE(handle, 0);
    struct Case {
        const char *name;
        std::function<LONG()> call;
        LONG result;
        SdkErrorCode error;
    };
    const std::vector<Case> cases = {
        {"user out of range", [] { return NET_VIG_SetupAlarmChan_V30(5000); }, -1, 17},
        {"user not logged in", [user] { return NET_VIG_SetupAlarmChan(user + 1); }, -1, 47},
        {"close -1", [] { return (LONG)NET_VIG_CloseAlarmChan_V30(-1); }, FALSE, 17},
        {"close 1024", [] { return (LONG)NET_VIG_CloseAlarmChan(1024); }, FALSE, 17},
        {"close a free slot", [handle] { return (LONG)NET_VIG_CloseAlarmChan_V30((handle + 1) % 1024); }, FALSE, 12},
    };
    for (const Case &c : cases) {
        SetSdkLastError(0);
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(LastError(), c.error) << c.name;
    }
    EXPECT_TRUE(NET_VIG_CloseAlarmChan_V30(handle));
}

TEST_F(AlarmLinkTest, RefusedSetUpFailsAndAForgottenLoginIsRenewed) {
    const LONG user = StartAlarmDevice();
    ASSERT_GE(user, 0);
    // Device status 12 is the library's error 19.
    m_pusher->RefuseNext(1, 12);
    EXPECT_EQ(NET_VIG_SetupAlarmChan_V30(user), -1);
    EXPECT_EQ(LastError(), 19);
    EXPECT_EQ(m_pusher->LinkCount(), 0u);

    // Status 30: the device forgot the login; the channel logs in again and links.
    // The relogin first tries the login with a keep-alive (0x10200), which this device answers.
    const size_t relogonsBefore = Sent(0x10200).size();
    m_pusher->RefuseNext(1, 30);
    const LONG handle = NET_VIG_SetupAlarmChan_V30(user);
    ASSERT_GE(handle, 0) << LastError();
    EXPECT_EQ(Sent(0x10200).size(), relogonsBefore + 1);
    EXPECT_EQ(m_pusher->SetupCount(), 3u);
    PushAndReceive(5);

    // A device that forgets every renewed login: a few relogins, then the set-up fails.
    m_pusher->SetSetupStatus(30);
    EXPECT_EQ(NET_VIG_SetupAlarmChan_V30(user), -1);
    EXPECT_NE(LastError(), 0);
    EXPECT_TRUE(NET_VIG_CloseAlarmChan_V30(handle));
}

// ---- relinking ------------------------------------------------------------------------------------

// The device closes the link: the next watchdog tick starts the relink,
// which the device first refuses (the reconnecting exception is posted once
// per attempt), then accepts.
TEST_F(AlarmLinkTest, RelinksAfterTheDeviceClosedTheLink) {
    const LONG user = StartAlarmDevice();
    const LONG handle = NET_VIG_SetupAlarmChan_V30(user);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(m_pusher->WaitForLinks(1, kGuardMs));
    PushAndReceive(1);

    m_pusher->SetSetupStatus(12);
    const size_t setups = m_pusher->SetupCount();
    m_pusher->CloseLink();
    // Once the channel has seen the link fail, the next tick relinks.
    CAlarmSession *session = GetAlarmEngine()->GetSessionUnchecked(handle);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->WaitLinkFailures(1, kGuardMs));
    Tick(1);
    ASSERT_TRUE(WaitException(kReconnecting));
    ASSERT_TRUE(m_pusher->WaitForSetups(setups + 1, kGuardMs));
    m_pusher->SetSetupStatus(1);
    ASSERT_TRUE(WaitException(kReconnected));
    ASSERT_TRUE(m_pusher->WaitForLinks(2, kGuardMs));
    PushAndReceive(2);

    const std::vector<Exception> ex = Exceptions();
    ASSERT_FALSE(ex.empty());
    EXPECT_EQ(ex.front().type, kReconnecting);
    size_t reconnected = 0;
    for (const Exception &e : ex) {
        EXPECT_TRUE(e.type == kReconnecting || e.type == kReconnected) << std::hex << e.type;
        EXPECT_EQ(e.user, user);
        EXPECT_EQ(e.handle, handle);
        if (e.type == kReconnected) ++reconnected;
    }
    EXPECT_EQ(reconnected, 1u);
    EXPECT_TRUE(NET_VIG_CloseAlarmChan_V30(handle));
    EXPECT_TRUE(m_pusher->WaitClientClosed(1, kGuardMs));
}

// A device that stays silent: each tick counts one silent period; the
// channel is declared dead when the count reaches its limit (6 with the
// default receive time-out), and a single message starts the count anew.
TEST_F(AlarmLinkTest, RelinksAfterSilence) {
    const LONG user = StartAlarmDevice();
    const LONG handle = NET_VIG_SetupAlarmChan_V30(user);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(m_pusher->WaitForLinks(1, kGuardMs));
    Tick(6);
    PushAndReceive(1);  // the count starts anew
    Settle(handle);
    Tick(6);
    EXPECT_EQ(m_pusher->SetupCount(), 1u) << "six silent periods after a message are not yet dead";
    EXPECT_TRUE(Exceptions().empty());
    Tick(1);
    ASSERT_TRUE(WaitException(kReconnecting));
    ASSERT_TRUE(WaitException(kReconnected));
    ASSERT_TRUE(m_pusher->WaitForLinks(2, kGuardMs));
    EXPECT_TRUE(m_pusher->WaitClientClosed(0, kGuardMs)) << "the silent link was dropped";
    // While the new link has brought nothing, ticks leave the channel alone.
    Tick(8);
    EXPECT_EQ(m_pusher->SetupCount(), 2u);
    PushAndReceive(2);
    EXPECT_EQ(CountOf(kReconnected), 1u);
    EXPECT_TRUE(NET_VIG_CloseAlarmChan_V30(handle));
}

// A device that stops inside a message and keeps the link open: the part
// received delivers nothing and the watchdog relinks as after a silence.
TEST_F(AlarmLinkTest, RelinksAfterAStallInsideAMessage) {
    const LONG user = StartAlarmDevice();
    const LONG handle = NET_VIG_SetupAlarmChan_V30(user);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(m_pusher->WaitForLinks(1, kGuardMs));
    PushAndReceive(1);
    Settle(handle);  // a tick meeting the first message's delivery would leave the link alone
    Bytes half = devsim::EncodeAlarmMessage(kAlarmInfoType, AlarmInfoRecord(2));
    half.resize(half.size() / 2);
    ASSERT_TRUE(m_pusher->Push(half));
    Tick(7);
    ASSERT_TRUE(WaitException(kReconnecting));
    ASSERT_TRUE(WaitException(kReconnected));
    ASSERT_TRUE(m_pusher->WaitForLinks(2, kGuardMs));
    EXPECT_TRUE(m_pusher->WaitClientClosed(0, kGuardMs)) << "the stalled link was dropped";
    PushAndReceive(3);
    EXPECT_EQ(Messages().size(), 2u) << "nothing of the part of a message";
    EXPECT_TRUE(NET_VIG_CloseAlarmChan_V30(handle));
}

// A heartbeat (device alarm type 2) delivers nothing but shows the link alive.
TEST_F(AlarmLinkTest, HeartbeatsKeepASilentChannelUp) {
    const LONG user = StartAlarmDevice();
    const LONG handle = NET_VIG_SetupAlarmChan_V30(user);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(m_pusher->WaitForLinks(1, kGuardMs));
    CAlarmSession *session = GetAlarmEngine()->GetSessionUnchecked(handle);
    ASSERT_NE(session, nullptr);
    Tick(6);
    ASSERT_TRUE(m_pusher->PushMessage(2, {}));
    ASSERT_TRUE(session->WaitReceived(1, kGuardMs));
    Tick(6);
    EXPECT_EQ(m_pusher->SetupCount(), 1u);
    EXPECT_TRUE(Exceptions().empty());
    Tick(1);
    ASSERT_TRUE(WaitException(kReconnected));
    EXPECT_TRUE(Messages().empty()) << "heartbeats reach no application";
    EXPECT_TRUE(NET_VIG_CloseAlarmChan_V30(handle));
}

TEST_F(AlarmLinkTest, RelinkingOffPostsTheBrokenChannelOnce) {
    ASSERT_TRUE(NET_VIG_SetReconnect(20, FALSE));
    const LONG user = StartAlarmDevice();
    const LONG handle = NET_VIG_SetupAlarmChan_V30(user);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(m_pusher->WaitForLinks(1, kGuardMs));
    Tick(7);
    ASSERT_TRUE(WaitException(kChannelBroken));
    Tick(7);
    EXPECT_EQ(m_pusher->SetupCount(), 1u);
    const std::vector<Exception> ex = Exceptions();
    ASSERT_EQ(ex.size(), 1u);
    EXPECT_EQ(ex[0].type, kChannelBroken);
    EXPECT_TRUE(NET_VIG_CloseAlarmChan_V30(handle));
}

// Closing while the device stays away: the relink wait ends at once and
// nothing more is posted.
TEST_F(AlarmLinkTest, CloseWhileRelinkingEndsTheWaitAndPostsNothingMore) {
    ASSERT_TRUE(NET_VIG_SetReconnect(600000, TRUE));
    const LONG user = StartAlarmDevice();
    const LONG handle = NET_VIG_SetupAlarmChan_V30(user);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(m_pusher->WaitForLinks(1, kGuardMs));
    m_pusher->SetSetupStatus(12);
    Tick(7);
    ASSERT_TRUE(WaitException(kReconnecting));
    // The refused attempt has been made; the thread now waits the interval.
    ASSERT_TRUE(m_pusher->WaitForSetups(2, kGuardMs));
    const auto start = Clock::now();
    EXPECT_TRUE(NET_VIG_CloseAlarmChan_V30(handle));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(60)) << "not the 600 s interval";
    const size_t posted = Exceptions().size();
    EXPECT_EQ(CountOf(kReconnected), 0u);
    // Whatever was posted before the close has arrived; nothing came after it.
    EXPECT_EQ(Exceptions().size(), posted);
    EXPECT_EQ(m_pusher->SetupCount(), 2u);
}

// ---- closing from callbacks and at logout ----------------------------------------------------------

TEST_F(AlarmLinkTest, CloseFromInsideTheMessageCallback) {
    const LONG user = StartAlarmDevice();
    const LONG handle = NET_VIG_SetupAlarmChan_V30(user);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(m_pusher->WaitForLinks(1, kGuardMs));
    std::promise<BOOL> closed;
    bool once = false;
    SetOnMessage([&](LONG) {
        if (once) return;
        once = true;
        closed.set_value(NET_VIG_CloseAlarmChan_V30(handle));
    });
    // Two messages in one send: the second must not reach the closed channel's application.
    Bytes bytes = devsim::EncodeAlarmMessage(kAlarmInfoType, AlarmInfoRecord(1));
    const Bytes second = devsim::EncodeAlarmMessage(kAlarmInfoType, AlarmInfoRecord(2));
    bytes.insert(bytes.end(), second.begin(), second.end());
    ASSERT_TRUE(m_pusher->Push(bytes));
    auto result = closed.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(kGuardMs)), std::future_status::ready);
    EXPECT_TRUE(result.get());
    EXPECT_TRUE(m_pusher->WaitClientClosed(0, kGuardMs));
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_FALSE(NET_VIG_CloseAlarmChan_V30(handle));
    // The slot serves a new channel.
    const LONG again = NET_VIG_SetupAlarmChan_V30(user);
    ASSERT_GE(again, 0);
    SetOnMessage(nullptr);
    PushAndReceive(3);
    EXPECT_TRUE(NET_VIG_CloseAlarmChan_V30(again));
}

// The watchdog finds the channel dead while a message is being delivered:
// the link is not handed to a relink under that delivery, so a close from
// inside the callback does not wait for a relink that waits for the callback.
TEST_F(AlarmLinkTest, CloseInsideTheCallbackWhileTheWatchdogFindsTheChannelDead) {
    const LONG user = StartAlarmDevice();
    const LONG handle = NET_VIG_SetupAlarmChan_V30(user);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(m_pusher->WaitForLinks(1, kGuardMs));
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<BOOL> closed;
    SetOnMessage([&](LONG) {
        entered.set_value();
        released.wait();
        closed.set_value(NET_VIG_CloseAlarmChan_V30(handle));
    });
    ASSERT_TRUE(m_pusher->PushMessage(kAlarmInfoType, AlarmInfoRecord(1)));
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::milliseconds(kGuardMs)), std::future_status::ready);
    Tick(7);  // six silent periods and the one that finds the count at its limit
    release.set_value();
    auto result = closed.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(kGuardMs)), std::future_status::ready);
    EXPECT_TRUE(result.get());
    EXPECT_TRUE(m_pusher->WaitClientClosed(0, kGuardMs));
    EXPECT_TRUE(Exceptions().empty());
    SetOnMessage(nullptr);
}

TEST_F(AlarmLinkTest, CloseFromTheReconnectingException) {
    const LONG user = StartAlarmDevice();
    const LONG handle = NET_VIG_SetupAlarmChan_V30(user);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(m_pusher->WaitForLinks(1, kGuardMs));
    m_pusher->SetSetupStatus(12);
    std::promise<BOOL> closed;
    bool once = false;
    SetOnException([&](DWORD type, LONG h) {
        if (type != kReconnecting || h != handle || once) return;
        once = true;
        closed.set_value(NET_VIG_CloseAlarmChan_V30(handle));
    });
    Tick(7);
    auto result = closed.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(kGuardMs)), std::future_status::ready);
    EXPECT_TRUE(result.get());
    EXPECT_EQ(CountOf(kReconnected), 0u);
    SetOnException(nullptr);
}

TEST_F(AlarmLinkTest, LogoutClosesEveryChannelOfTheUser) {
    const LONG user = StartAlarmDevice();
    const LONG first = NET_VIG_SetupAlarmChan_V30(user);
    const LONG second = NET_VIG_SetupAlarmChan(user);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(m_pusher->WaitForLinks(2, kGuardMs));
    ASSERT_TRUE(NET_VIG_Logout_V30(user));
    EXPECT_TRUE(m_pusher->WaitClientClosed(0, kGuardMs));
    EXPECT_TRUE(m_pusher->WaitClientClosed(1, kGuardMs));
    EXPECT_EQ(GetAlarmEngine()->GetSessionCount(), 0);
    EXPECT_FALSE(NET_VIG_CloseAlarmChan_V30(first));
    EXPECT_EQ(LastError(), 12);
    EXPECT_FALSE(NET_VIG_CloseAlarmChan_V30(second));
}

}  // namespace
}  // namespace alarmtest
