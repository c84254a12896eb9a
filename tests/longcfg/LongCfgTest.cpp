// Long-configuration state requests (RAID pull disk and scan, access-camera
// setting) against the simulated device: the device's statuses become states
// handed to the callback and kept for the state query, the end of delivery,
// link failures and the checks of the exports.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "Brevant.h"
#include "DevSimPolledTask.h"
#include "LoginTestUtil.h"
#include "common/LongPeriodScale.h"
#include "module/longcfg/LongCfgEngine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using devsim::PolledStatusPacket;
using devsim::PolledTaskConfig;
using logintest::LastError;

// The command decides how a status is read: 600 is state 1 for the pull-disk command but state 2
// for the scan command. The fixture installs all three on the simulated device.
constexpr uint32_t kCmdAccessCamera = 0x116202;
constexpr uint32_t kCmdPullDisk = 0x116015;
constexpr uint32_t kCmdScan = 0x116016;

// Makes one packet per status and keeps the order, so the list is the script the device plays back
// after it accepts a request.
std::vector<Bytes> StatusPackets(const std::vector<uint32_t> &statuses) {
    std::vector<Bytes> out;
    for (uint32_t s : statuses) out.push_back(PolledStatusPacket(s));
    return out;
}

// The states a session's callback received.
struct StateLog {
    // Guards calls, which the callback appends to while the test thread is waiting in WaitFor.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<LONG, LONG>> calls;  // (handle, state)

    // A plain function pointer cannot carry an object, so the log travels as the user argument.
    // The log must outlive the session, which is why the tests stop or close the handle before the
    // log leaves scope.
    static void CALLBACK OnState(LONG handle, LONG state, void *user) {
        StateLog *log = static_cast<StateLog *>(user);
        std::lock_guard<std::mutex> guard(log->lock);
        log->calls.push_back({handle, state});
        log->changed.notify_all();
    }
    // Returns true once at least count calls are in, including those that came before the wait,
    // and false after 20 seconds. It does not notice surplus calls; comparing the whole list from
    // States does.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, std::chrono::seconds(20), [&] { return calls.size() >= count; });
    }
    // Copies under the lock, so a test can compare the states while the session may still be
    // delivering.
    std::vector<LONG> States() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<LONG> out;
        for (const auto &c : calls) out.push_back(c.second);
        return out;
    }
};

TEST(LongCfgStatus, DeviceStatusesMapToStatesByCommand) {
    struct Case {
        uint32_t command, status;
        int32_t state;
        bool done;
    };
    // State 3 is the only one that leaves the request running. A status the command does not know,
    // such as 0 for the camera or 600 for the scan, ends it with state 2, the same as the
    // command's own 501, 601 or 701.
    const std::vector<Case> cases = {
        {kCmdAccessCamera, 500, 1, true}, {kCmdAccessCamera, 502, 3, false}, {kCmdAccessCamera, 501, 2, true},
        {kCmdAccessCamera, 0, 2, true},   {kCmdPullDisk, 600, 1, true},      {kCmdPullDisk, 602, 3, false},
        {kCmdPullDisk, 603, 4, true},     {kCmdPullDisk, 604, 5, true},      {kCmdPullDisk, 601, 2, true},
        {kCmdPullDisk, 700, 2, true},     {kCmdScan, 700, 1, true},          {kCmdScan, 702, 3, false},
        {kCmdScan, 703, 4, true},         {kCmdScan, 701, 2, true},          {kCmdScan, 600, 2, true},
    };
    for (const Case &c : cases) {
        // The start value -1 is no row's expected state, so a mapping that returned true without
        // filling in the answer would be caught.
        LongCfgStatusAnswer a{-1, false};
        ASSERT_TRUE(LongCfgMapStatus(c.command, c.status, &a)) << std::hex << c.command << std::dec << c.status;
        EXPECT_EQ(a.state, c.state) << std::hex << c.command << std::dec << " " << c.status;
        EXPECT_EQ(a.done, c.done) << std::hex << c.command << std::dec << " " << c.status;
    }
    // An unknown command is refused outright, even with status 500, which the access-camera
    // command maps to state 1.
    LongCfgStatusAnswer a{-1, false};
    EXPECT_FALSE(LongCfgMapStatus(0x111081, 500, &a));
}

class LongCfgTest : public logintest::LoginTest {
protected:
    // The command handlers are installed before the login, so they are in place for whatever the
    // test starts next. The login is checked with EXPECT because a gtest ASSERT cannot be used in
    // a function that returns a value.
    LONG StartLongCfgDevice(const PolledTaskConfig &config) {
        StartDevice(devsim::LoginConfig());
        m_device = devsim::PolledTaskDevice::Create(config);
        m_device->Install(*m_sim, {kCmdAccessCamera, kCmdPullDisk, kCmdScan});
        const LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << LastError();
        return u;
    }
    // Replaced on every start, so Runs()[0] is the first request of the current configuration,
    // also in tests that loop over cases.
    std::shared_ptr<devsim::PolledTaskDevice> m_device;
};

TEST_F(LongCfgTest, ScanReportsEachStateUntilTheFinalOne) {
    PolledTaskConfig config;
    // The 702 after the final 700 is there to show that a late status is dropped.
    config.packets = StatusPackets({702, 702, 700, 702});
    const LONG u = StartLongCfgDevice(config);
    StateLog log;
    const LONG h = NET_VIG_ScanRaidStart(u, &StateLog::OnState, &log);
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(LastError(), 0);
    // Waits for three calls, not four, because the fourth packet must not reach the callback.
    ASSERT_TRUE(log.WaitFor(3));
    LONG state = -1;
    EXPECT_TRUE(NET_VIG_RemoteConfigGetState(h, &state));
    EXPECT_EQ(state, 1);
    // All four packets must have left the device before the states are compared; otherwise the
    // list could look right only because the last 702 had not been sent yet.
    ASSERT_TRUE(m_device->WaitForSent(0, 4, 20000));
    EXPECT_TRUE(NET_VIG_StopRemoteConfig(h));
    // Nothing after the final state, and every call names the session.
    EXPECT_EQ(log.States(), std::vector<LONG>({3, 3, 1}));
    for (const auto &c : log.calls) EXPECT_EQ(c.first, h);
    // The scan request carries no body, unlike the pull-disk and camera requests.
    EXPECT_TRUE(m_device->Runs()[0].content.empty());
    EXPECT_TRUE(m_device->WaitForClientClose(0, 20000));
    // The stop has already released the handle, so closing it through the other export finds an
    // empty slot and gives error 12.
    EXPECT_FALSE(NET_VIG_CloseLongCfgHandle(h));
    EXPECT_EQ(LastError(), 12);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

TEST_F(LongCfgTest, PullDiskSendsTheArrayAndEndsAtItsFinalStatus) {
    struct Case {
        uint32_t status;
        LONG state;
    };
    // Status 42 lies outside the command's known values and must still end the request, as state
    // 2.
    const std::vector<Case> cases = {{600, 1}, {601, 2}, {603, 4}, {604, 5}, {42, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        PolledTaskConfig config;
        config.packets = StatusPackets({602, c.status});
        const LONG u = StartLongCfgDevice(config);
        StateLog log;
        // Four different bytes make a wrong byte order visible: the device must receive 0A 0B 0C
        // 0D, most significant byte first.
        const LONG h = NET_VIG_RaidPullDiskStart(u, 0x0A0B0C0D, &StateLog::OnState, &log);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(log.WaitFor(2));
        EXPECT_EQ(log.States(), std::vector<LONG>({3, c.state}));
        LONG state = -1;
        EXPECT_TRUE(NET_VIG_RemoteConfigGetState(h, &state));
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(m_device->Runs()[0].command, kCmdPullDisk);
        EXPECT_EQ(m_device->Runs()[0].content, Bytes({0x0A, 0x0B, 0x0C, 0x0D}));
        EXPECT_TRUE(NET_VIG_CloseLongCfgHandle(h));
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        // The next case starts a new simulated device, so this one is stopped first.
        m_sim->Stop();
    }
}

TEST_F(LongCfgTest, AccessCameraSendsTheChannelAndTheRecordAndLeavesTheRecordAlone) {
    PolledTaskConfig config;
    config.packets = StatusPackets({502, 500});
    const LONG u = StartLongCfgDevice(config);
    uint8_t record[68];
    // Each byte gets its own value, 1 to 68, so a shifted or truncated copy would not match.
    for (size_t i = 0; i < sizeof(record); ++i) record[i] = (uint8_t)(i + 1);
    // The first four bytes are a number in host order, which is sent most significant byte first.
    // The other 64 bytes go out unchanged.
    const uint32_t first = 0x11223344;
    memcpy(record, &first, 4);
    // Kept to prove that the byte order is converted in a copy and not in the caller's record.
    uint8_t before[68];
    memcpy(before, record, sizeof(record));
    StateLog log;
    const LONG h = NET_VIG_SetAccessCameraInfo(u, 3, record, &StateLog::OnState, &log);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(log.WaitFor(2));
    EXPECT_EQ(log.States(), std::vector<LONG>({3, 1}));
    EXPECT_EQ(memcmp(record, before, sizeof(record)), 0);
    // The body is 72 bytes: the channel in 4, the converted first word in 4, then record bytes 4
    // to 67 as they were.
    Bytes expected = {0, 0, 0, 3, 0x11, 0x22, 0x33, 0x44};
    expected.insert(expected.end(), before + 4, before + 68);
    EXPECT_EQ(m_device->Runs()[0].content, expected);
    EXPECT_TRUE(NET_VIG_StopRemoteConfig(h));
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

TEST_F(LongCfgTest, LinkLossEndsTheRequestAsFailed) {
    struct Case {
        const char *name;
        bool closeAfter;
        uint32_t recvTimeOutMs;
        bool stall;  // half a packet after the status
    };
    const std::vector<Case> cases = {
        {"device closes", true, 5000, false},
        // 1000 ms scaled on a local network over the link's 5000 ms: one time-out ends the request.
        {"silent device", false, 1000, false},
        // Six time-outs would be allowed; the link's receive thread ends at the first.
        {"device stalls inside a packet", false, 5000, true},
    };
    const LongPeriodScale scale(10);  // the link's receive time-out of 5 s becomes 500 ms
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PolledTaskConfig config;
        config.packets = StatusPackets({702});
        // Six bytes of a packet whose leading length says 12, so the receiver is left waiting for
        // the rest.
        if (c.stall) config.packets.push_back({0, 0, 0, 12, 0, 0});
        config.closeAfter = c.closeAfter;
        const LONG u = StartLongCfgDevice(config);
        // Set after the login and before the start, so the request runs with the shorter time-out
        // while the login does not.
        GetGlobalCtrl()->SetRecvTimeOut(c.recvTimeOutMs);
        StateLog log;
        const LONG h = NET_VIG_ScanRaidStart(u, &StateLog::OnState, &log);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(log.WaitFor(2));
        // State 3 comes from the 702 packet; state 2 comes from no packet but from the loss of the
        // link.
        EXPECT_EQ(log.States(), std::vector<LONG>({3, 2}));
        LONG state = -1;
        EXPECT_TRUE(NET_VIG_RemoteConfigGetState(h, &state));
        EXPECT_EQ(state, 2);
        EXPECT_TRUE(NET_VIG_StopRemoteConfig(h));
        // Stopping a request that has already failed must not call the callback again.
        EXPECT_EQ(log.States().size(), 2u);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
        // The time-out is global, so it is put back for whatever runs next.
        GetGlobalCtrl()->SetRecvTimeOut(5000);
    }
}

// The remote-configuration callback form: type 0, the state in the buffer
// argument itself, length 4.
struct RemoteLog {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<uint64_t>> calls;  // (type, buffer value, length)

    // The buffer pointer is never dereferenced: its value is the state, so state 3 arrives as the
    // address 3.
    static void OnRemote(uint32_t type, void *buffer, uint32_t length, void *user) {
        RemoteLog *log = static_cast<RemoteLog *>(user);
        std::lock_guard<std::mutex> guard(log->lock);
        log->calls.push_back({type, (uint64_t)(uintptr_t)buffer, length});
        log->changed.notify_all();
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, std::chrono::seconds(20), [&] { return calls.size() >= count; });
    }
};

TEST_F(LongCfgTest, RemoteCallbackCarriesTheStateInItsBufferArgument) {
    PolledTaskConfig config;
    config.packets = StatusPackets({602, 604});
    const LONG u = StartLongCfgDevice(config);
    // This test calls the engine directly because the exports used above take the two-number state
    // callback instead of this form.
    CLongCfgEngine *engine = GetLongCfgEngine();
    ASSERT_EQ(engine->Init(), 0);
    // The engine takes a ready-made body, here array 7 in the four-byte layout that the pull-disk
    // export sends.
    const uint8_t request[4] = {0, 0, 0, 7};
    RemoteLog log;
    int32_t h = -1;
    ASSERT_EQ(engine->Start(u, kCmdPullDisk, request, 4, &RemoteLog::OnRemote, &log, &h), 0) << LastError();
    ASSERT_TRUE(log.WaitFor(2));
    // 602 gives state 3 and 604 gives state 5, each with type 0 and length 4.
    EXPECT_EQ(log.calls, (std::vector<std::vector<uint64_t>>{{0, 3, 4}, {0, 5, 4}}));
    int32_t state = 0;
    EXPECT_EQ(engine->GetState(h, &state), 0);
    EXPECT_EQ(state, 5);
    // The handle is still valid here, so error 17 comes from the null output alone.
    EXPECT_EQ(engine->GetState(h, nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(engine->Stop(h), 0);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

TEST_F(LongCfgTest, RefusalsAndChecks) {
    PolledTaskConfig config;
    // The device answers the start with status 23, which the caller sees as error 49.
    config.startStatus = 23;
    const LONG u = StartLongCfgDevice(config);
    StateLog log;
    LONG state = 0;
    struct Call {
        const char *name;
        // Some exports return a handle and others a success flag; the lambdas turn both into 0 or
        // -1 so that one loop can check them.
        std::function<int32_t()> run;
        SdkErrorCode error;
    };
    // Handles outside 0 to 511 give 17, while an unused slot within the range gives 12. Handle 0
    // with a null output gives 17 although no session is open, so the argument check comes before
    // the slot lookup.
    const std::vector<Call> calls = {
        {"refused start", [&] { return NET_VIG_ScanRaidStart(u, &StateLog::OnState, &log) >= 0 ? 0 : -1; }, 49},
        {"null access record",
         [&] { return NET_VIG_SetAccessCameraInfo(u, 1, nullptr, &StateLog::OnState, &log) >= 0 ? 0 : -1; }, 17},
        {"unknown user", [&] { return NET_VIG_RaidPullDiskStart(9, 1, &StateLog::OnState, &log) >= 0 ? 0 : -1; },
         47},
        {"state null output", [&] { return NET_VIG_RemoteConfigGetState(0, nullptr) ? 0 : -1; }, 17},
        {"state negative handle", [&] { return NET_VIG_RemoteConfigGetState(-1, &state) ? 0 : -1; }, 17},
        {"state handle 512", [&] { return NET_VIG_RemoteConfigGetState(512, &state) ? 0 : -1; }, 17},
        {"state empty slot", [&] { return NET_VIG_RemoteConfigGetState(4, &state) ? 0 : -1; }, 12},
        {"stop never started", [&] { return NET_VIG_StopRemoteConfig(4) ? 0 : -1; }, 12},
    };
    for (const Call &c : calls) {
        // Cleared before each call, so an error left by the previous row cannot pass for this one;
        // several neighbouring rows expect the same code.
        GetGlobalCtrl()->SetLastError(0);
        EXPECT_EQ(c.run(), -1) << c.name;
        EXPECT_EQ(LastError(), c.error) << c.name;
    }
    // The refused start must give its session back, and none of the failed calls may reach the
    // callback.
    EXPECT_EQ(CLongCfgEngine::GetSessionCount(), 0);
    EXPECT_TRUE(log.States().empty());
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

}  // namespace
