// The polled device tasks (e-mail test, disk expansion, one-step RAID
// configuration) against the simulated device: the status the application
// polls, who closes the link and when, failures of the link, start refusals
// and the checks of the engines and exports.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSimPolledTask.h"
#include "LoginTestUtil.h"
#include "common/LongPeriodScale.h"
#include "module/transfer/PolledTaskEngine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using devsim::PolledStatusPacket;
using devsim::PolledTaskConfig;
using logintest::LastError;

// Waits until `done` holds (a status that stays until the device's next
// step), within a generous guard.
bool WaitUntil(const std::function<bool()> &done, uint32_t guardMs = 20000) {
    // The steady clock keeps a change of the system time from shortening or stretching the guard.
    // The condition is tested before the deadline in each pass, so a state that already holds
    // returns at once and one reached during the last sleep still counts.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Builds one device packet for each status, in the given order.
std::vector<Bytes> StatusPackets(const std::vector<uint32_t> &statuses) {
    std::vector<Bytes> out;
    for (uint32_t s : statuses) out.push_back(PolledStatusPacket(s));
    return out;
}

// The callback may run on a thread other than the test's, hence the atomics. The two ids start at
// -1, which is no valid user or handle.
std::atomic<int> g_emailExceptions{0};
std::atomic<LONG> g_exceptionUser{-1};
std::atomic<LONG> g_exceptionHandle{-1};
// Records exceptions of type 0x8013 and ignores other types. The counter is raised last, so a test
// that sees it above 0 can already read the user and handle that belong to it.
void OnException(DWORD type, LONG user, LONG handle, void *) {
    if (type != 0x8013) return;
    g_exceptionUser = user;
    g_exceptionHandle = handle;
    ++g_emailExceptions;
}

// StartTaskDevice replaces m_device each time. The tests that loop over cases therefore log out
// and stop m_sim at the end of a round, before the next start.
class PolledTaskTest : public logintest::LoginTest {
protected:
    // Installs the task device before the login, so it is in place when the test starts a task.
    // The login is checked with EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value; on failure the caller gets the negative id.
    LONG StartTaskDevice(const PolledTaskConfig &config) {
        StartDevice(devsim::LoginConfig());
        m_device = devsim::PolledTaskDevice::Create(config);
        m_device->Install(*m_sim);
        const LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << LastError();
        return u;
    }
    // The start value -9 is a status that no test expects, so a failed read cannot pass for a real
    // one. A failed read is also recorded as a test failure, even inside WaitUntil, so the handle
    // must be valid while it is polled.
    LONG EmailStatus(LONG handle) {
        LONG state = -9;
        EXPECT_TRUE(NET_VIG_GetEmailTestProgress(handle, &state)) << LastError();
        return state;
    }
    std::shared_ptr<devsim::PolledTaskDevice> m_device;
};

// ---- e-mail test -----------------------------------------------------------------------

TEST_F(PolledTaskTest, EmailTestFollowsTheDeviceToItsEndAndTheWaitThreadClosesTheLink) {
    // Both 100 and 500 end an e-mail test, so the whole sequence runs once with each.
    for (uint32_t end : {100u, 500u}) {
        SCOPED_TRACE(end);
        PolledTaskConfig config;
        // A packet too short for its status word changes nothing.
        config.packets = {PolledStatusPacket(1), {0, 0, 0, 6, 0, 0}, PolledStatusPacket(2), PolledStatusPacket(end)};
        // The device sends one packet for each Step, so every status can be observed before the
        // next one replaces it.
        config.stepped = true;
        const LONG u = StartTaskDevice(config);
        const LONG h = NET_VIG_StartEmailTest(u);
        ASSERT_GE(h, 0) << LastError();
        EXPECT_EQ(LastError(), 0);
        // No packet has been sent yet, and the status reads 0 until the first one arrives.
        EXPECT_EQ(EmailStatus(h), 0);
        // There are four packets but only three changes. The second packet has a length word of 6,
        // which counts its own four bytes, so two bytes remain and the status stays 1.
        const std::vector<LONG> expected = {1, 1, 2, (LONG)end};
        for (size_t i = 0; i < expected.size(); ++i) {
            m_device->Step();
            // This only confirms that the device has sent packet i + 1. The library takes it in on
            // its own thread, so the status is polled afterwards.
            ASSERT_TRUE(m_device->WaitForSent(0, i + 1, 20000));
            EXPECT_TRUE(WaitUntil([&] { return EmailStatus(h) == expected[i]; })) << "packet " << i;
        }
        // The end closes the link without a stop, and the status stays.
        EXPECT_TRUE(m_device->WaitForClientClose(0, 20000));
        EXPECT_EQ(EmailStatus(h), (LONG)end);
        const auto runs = m_device->Runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].command, devsim::kCmdEmailTest);
        EXPECT_TRUE(runs[0].content.empty());
        // Stopping after the wait thread closed the link only joins the thread.
        EXPECT_TRUE(NET_VIG_StopEmailTest(h));
        // The first stop has freed the handle, so a second stop and a later status query both fail
        // with error 12.
        EXPECT_FALSE(NET_VIG_StopEmailTest(h));
        EXPECT_EQ(LastError(), 12);
        LONG state = 0;
        EXPECT_FALSE(NET_VIG_GetEmailTestProgress(h, &state));
        EXPECT_EQ(LastError(), 12);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

// Every case first sends status 3, so 400 has to replace a status that came from the device. The
// exception must name the user and the handle of the task.
TEST_F(PolledTaskTest, EmailTestLinkFailureGives400AndOneException) {
    struct Case {
        const char *name;
        std::vector<Bytes> packets;
        bool closeAfter;
        uint32_t recvTimeOutMs;  // the library's receive time-out
    };
    const std::vector<Case> cases = {
        {"device closes", StatusPackets({3}), true, 5000},
        // A length word over the link's packet limit.
        {"oversized packet", {PolledStatusPacket(3), {0x7F, 0xFF, 0xFF, 0xFF}}, false, 5000},
        // 1000 ms scaled on a local network over the link's 5000 ms: one time-out ends the task.
        {"silent device", StatusPackets({3}), false, 1000},
        // Half a packet, the link left open: six time-outs would be allowed, but
        // the link's receive thread ends at the first.
        {"device stalls inside a packet", {PolledStatusPacket(3), {0, 0, 0, 12, 0, 0}}, false, 5000},
    };
    const LongPeriodScale scale(10);  // the link's receive time-out of 5 s becomes 500 ms
    ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &OnException, nullptr));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is cleared before the task starts, because each case expects exactly one
        // exception of its own.
        g_emailExceptions = 0;
        PolledTaskConfig config;
        config.packets = c.packets;
        config.closeAfter = c.closeAfter;
        const LONG u = StartTaskDevice(config);
        // Set after the login and before the start, so the task runs with this time-out. It is put
        // back to 5000 at the end of the round, or the 1000 ms of the silent device would carry
        // over to the next case.
        GetGlobalCtrl()->SetRecvTimeOut(c.recvTimeOutMs);
        const LONG h = NET_VIG_StartEmailTest(u);
        ASSERT_GE(h, 0) << LastError();
        // Waits for the status and the exception together, so the test does not depend on which of
        // them shows first.
        EXPECT_TRUE(WaitUntil([&] { return EmailStatus(h) == 400 && g_emailExceptions.load() > 0; }));
        EXPECT_EQ(g_emailExceptions.load(), 1);
        EXPECT_EQ(g_exceptionUser.load(), u);
        EXPECT_EQ(g_exceptionHandle.load(), h);
        // Where the device closes the link itself, there is no close by the client to wait for.
        if (!c.closeAfter) {
            EXPECT_TRUE(m_device->WaitForClientClose(0, 20000));
        }
        EXPECT_EQ(EmailStatus(h), 400);
        EXPECT_TRUE(NET_VIG_StopEmailTest(h));
        // Stopping a task that has already failed must not report the failure a second time.
        EXPECT_EQ(g_emailExceptions.load(), 1);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
        GetGlobalCtrl()->SetRecvTimeOut(5000);
    }
    // The callback was registered once for all cases and is removed here, so later tests do not
    // reach it.
    NET_VIG_SetExceptionCallBack_V30(0, nullptr, nullptr, nullptr);
}

// A start that the device answers with a demand for a new login is repeated by the library: the
// rows with one and two such demands still start, and the row with four does not.
TEST_F(PolledTaskTest, StartIsRefusedWithTheDeviceStatusAndRetriedOnceAfterRelogin) {
    struct Case {
        const char *name;
        uint32_t startStatus;
        uint32_t relogins;
        bool started;
        // For a row that does not start, 0 means that the exact error is left open and only has to
        // differ from 0.
        SdkErrorCode error;
        // The number of task runs the device has recorded. A start refused with status 23 counts
        // as a run, while attempts answered with a login demand do not: two demands followed by a
        // start give 1, and four demands give 0.
        size_t runs;
    };
    const std::vector<Case> cases = {
        {"refused", 23, 0, false, 49, 1},  // device status 23: error 49
        {"relogin once", 1, 1, true, 0, 1},
        {"relogin twice", 1, 2, true, 0, 1},
        {"relogin beyond the limit", 1, 4, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PolledTaskConfig config;
        config.startStatus = c.startStatus;
        config.relogins = c.relogins;
        config.packets = StatusPackets({1});
        const LONG u = StartTaskDevice(config);
        const LONG h = NET_VIG_StartEmailTest(u);
        EXPECT_EQ(h >= 0, c.started) << LastError();
        if (c.started) {
            EXPECT_TRUE(WaitUntil([&] { return EmailStatus(h) == 1; }));
            // One session exists while the task runs. The check after the branches expects 0
            // again, both after a stop and after a refused start, so a refusal must not leave a
            // session behind.
            EXPECT_EQ(CEmailTestEngine::GetSessionCount(), 1);
            EXPECT_TRUE(NET_VIG_StopEmailTest(h));
        } else if (c.error != 0) {
            EXPECT_EQ(LastError(), c.error);
        } else {
            EXPECT_NE(LastError(), 0);
        }
        EXPECT_EQ(CEmailTestEngine::GetSessionCount(), 0);
        EXPECT_EQ(m_device->Runs().size(), c.runs);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

TEST_F(PolledTaskTest, LogoutEndsARunningTask) {
    PolledTaskConfig config;
    config.packets = StatusPackets({1});
    const LONG u = StartTaskDevice(config);
    const LONG h = NET_VIG_StartEmailTest(u);
    ASSERT_GE(h, 0) << LastError();
    // Waits for the first packet, so the logout meets a task that is running on an open link.
    ASSERT_TRUE(m_device->WaitForSent(0, 1, 20000));
    EXPECT_EQ(CEmailTestEngine::GetSessionCount(), 1);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
    // Checked without waiting: the logout must have removed the session by the time it returns.
    EXPECT_EQ(CEmailTestEngine::GetSessionCount(), 0);
    EXPECT_TRUE(m_device->WaitForClientClose(0, 20000));
    LONG state = 0;
    // The handle is gone without a call to NET_VIG_StopEmailTest, so the query fails with 12 as it
    // does after a stop.
    EXPECT_FALSE(NET_VIG_GetEmailTestProgress(h, &state));
    EXPECT_EQ(LastError(), 12);
}

// ---- disk expansion and one-step RAID ------------------------------------------------------

// Every status is kept and none ends the task: the link stays until the stop.
TEST_F(PolledTaskTest, ExpandAndFastConfigKeepTheirLinkUntilTheStop) {
    // Gives both engines the same three signatures, so one loop can drive them. The content is
    // what the device should receive with the start command.
    struct Case {
        const char *name;
        uint32_t command;
        std::function<int32_t(int32_t, int32_t *)> start;
        std::function<int32_t(int32_t, int32_t *)> progress;
        std::function<int32_t(int32_t)> stop;
        Bytes content;
    };
    // The expected contents show the form on the link. The number 0x01020304 goes out with its
    // highest byte first, as 1, 2, 3, 4, and the user id is not part of the content. A name is
    // sent as 16 bytes: the full one has no terminator, and the short one is followed by 14 zeros.
    const std::vector<Case> cases = {
        {"expand", devsim::kCmdExpandDisk,
         [](int32_t u, int32_t *h) {
             const ExpandParam p = {u, 0x01020304};
             return GetExpandEngine()->Start(&p, sizeof(p), h);
         },
         [](int32_t h, int32_t *s) { return GetExpandEngine()->GetProgress(h, s); },
         [](int32_t h) { return GetExpandEngine()->Stop(h); }, Bytes({1, 2, 3, 4})},
        {"fast config, full name", devsim::kCmdRaidFastConfig,
         [](int32_t u, int32_t *h) {
             FastConfigParam p = {u, {}};
             memcpy(p.name, "ABCDEFGHIJKLMNOP", 16);
             return GetFastConfigEngine()->Start(&p, sizeof(p), h);
         },
         [](int32_t h, int32_t *s) { return GetFastConfigEngine()->GetProgress(h, s); },
         [](int32_t h) { return GetFastConfigEngine()->Stop(h); }, Bytes({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I',
                                                                            'J', 'K', 'L', 'M', 'N', 'O', 'P'})},
        {"fast config, short name", devsim::kCmdRaidFastConfig,
         [](int32_t u, int32_t *h) {
             // The empty braces zero the name, so the bytes after the two that are copied are 0.
             FastConfigParam p = {u, {}};
             memcpy(p.name, "r5", 2);
             return GetFastConfigEngine()->Start(&p, sizeof(p), h);
         },
         [](int32_t h, int32_t *s) { return GetFastConfigEngine()->GetProgress(h, s); },
         [](int32_t h) { return GetFastConfigEngine()->Stop(h); },
         Bytes({'r', '5', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each start takes a use reference of its engine and each stop gives one back.
        ASSERT_EQ(GetExpandEngine()->Init(), 0);
        ASSERT_EQ(GetFastConfigEngine()->Init(), 0);
        PolledTaskConfig config;
        // The statuses 100 and 500, which end an e-mail test, stand before 77 on purpose: 77 can
        // only arrive if neither of them closed the link.
        config.packets = StatusPackets({5, 100, 500, 77});
        config.stepped = true;
        const LONG u = StartTaskDevice(config);
        int32_t h = -1;
        ASSERT_EQ(c.start(u, &h), 0) << LastError();
        const std::vector<int32_t> expected = {5, 100, 500, 77};
        for (size_t i = 0; i < expected.size(); ++i) {
            m_device->Step();
            ASSERT_TRUE(m_device->WaitForSent(0, i + 1, 20000));
            int32_t status = -9;
            EXPECT_TRUE(WaitUntil([&] { return c.progress(h, &status) == 0 && status == expected[i]; }));
        }
        auto runs = m_device->Runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].command, c.command);
        EXPECT_EQ(runs[0].content, c.content);
        // The client side is still open after all four statuses, so the close seen further down is
        // the work of the stop.
        EXPECT_FALSE(runs[0].clientClosed);
        EXPECT_EQ(c.stop(h), 0);
        EXPECT_TRUE(m_device->WaitForClientClose(0, 20000));
        int32_t status = 0;
        EXPECT_EQ(c.progress(h, &status), -1);
        EXPECT_EQ(LastError(), 12);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

TEST_F(PolledTaskTest, ExpandLinkLossGives400WithoutAnException) {
    ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &OnException, nullptr));
    // The counter is shared with the e-mail tests, so it has to start from 0 here.
    g_emailExceptions = 0;
    PolledTaskConfig config;
    config.packets = StatusPackets({40});
    config.closeAfter = true;
    const LONG u = StartTaskDevice(config);
    ASSERT_EQ(GetExpandEngine()->Init(), 0);
    const ExpandParam p = {u, 2};
    int32_t h = -1;
    ASSERT_EQ(GetExpandEngine()->Start(&p, sizeof(p), &h), 0) << LastError();
    int32_t status = 0;
    EXPECT_TRUE(WaitUntil([&] { return GetExpandEngine()->GetProgress(h, &status) == 0 && status == 400; }));
    // The loss of the link does not free the handle. Status 400 stays readable until this stop,
    // which still succeeds.
    EXPECT_EQ(GetExpandEngine()->Stop(h), 0);
    EXPECT_EQ(g_emailExceptions.load(), 0);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
    NET_VIG_SetExceptionCallBack_V30(0, nullptr, nullptr, nullptr);
}

// ---- checks ---------------------------------------------------------------------------

TEST_F(PolledTaskTest, EnginesAndExportsCheckTheirArguments) {
    ASSERT_EQ(GetEmailTestEngine()->Init(), 0);
    ASSERT_EQ(GetExpandEngine()->Init(), 0);
    ASSERT_EQ(GetFastConfigEngine()->Init(), 0);
    const ExpandParam expand = {0, 1};
    const FastConfigParam fast = {0, {}};
    int32_t handle = 5;
    int32_t status = 0;
    LONG state = 0;
    struct Call {
        const char *name;
        std::function<int32_t()> run;
        SdkErrorCode error;
    };
    // The error tells the kinds of refusal apart. Null pointers, a wrong record length and handles
    // outside 0 to 511 give 17; a handle in range without a task gives 12; a user id that is not
    // logged in gives 47. Handle 511 is the last slot and gives 12, while 512 gives 17. A length
    // of 7 is one byte short of the expand record.
    const std::vector<Call> calls = {
        {"expand short record", [&] { return GetExpandEngine()->Start(&expand, 7, &handle); }, 17},
        {"expand null record", [&] { return GetExpandEngine()->Start(nullptr, 8, &handle); }, 17},
        {"expand null handle", [&] { return GetExpandEngine()->Start(&expand, 8, nullptr); }, 17},
        {"fast config long record", [&] { return GetFastConfigEngine()->Start(&fast, 21, &handle); }, 17},
        {"e-mail null handle", [&] { return GetEmailTestEngine()->StartEmailTest(0, nullptr); }, 17},
        {"progress handle 512", [&] { return GetExpandEngine()->GetProgress(512, &status); }, 17},
        {"progress handle -1", [&] { return GetFastConfigEngine()->GetProgress(-1, &status); }, 17},
        {"progress empty slot", [&] { return GetEmailTestEngine()->GetProgress(511, &status); }, 12},
        {"stop empty slot", [&] { return GetExpandEngine()->Stop(3); }, 12},
        {"export progress null state", [&] { return NET_VIG_GetEmailTestProgress(0, nullptr) ? 0 : -1; }, 17},
        {"export progress empty slot", [&] { return NET_VIG_GetEmailTestProgress(0, &state) ? 0 : -1; }, 12},
        {"export start unknown user", [&] { return NET_VIG_StartEmailTest(7) >= 0 ? 0 : -1; }, 47},
    };
    for (const Call &c : calls) {
        // Cleared before each call, so a code left by the previous one cannot satisfy the check.
        GetGlobalCtrl()->SetLastError(0);
        EXPECT_EQ(c.run(), -1) << c.name;
        EXPECT_EQ(LastError(), c.error) << c.name;
    }
    // The handle began as 5: a refused start writes -1 through the pointer it is given.
    EXPECT_EQ(handle, -1);
}

}  // namespace
