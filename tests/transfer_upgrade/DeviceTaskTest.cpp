// Alarm-host upgrades, device-side upgrades and disk formats against the
// simulated device, and the logout that closes every task of a login.
#include <atomic>
#include <mutex>

#include "UpgradeTestUtil.h"
#include "module/transfer/AlarmUpgradeEngine.h"
#include "module/transfer/DVCSUpgradeEngine.h"
#include "module/transfer/NetFormatEngine.h"
#include "module/transfer/NetUpgradeEngine.h"
#include "DevSimDevice.h"
#include "common/LongPeriodScale.h"
#include "base/usercontrol/UserCtrl.h"

namespace {

using namespace upgradetest;
using devsim::UpgradeConfig;
using logintest::LastError;

// Runs the long device tasks (alarm-host upgrade, device-side upgrade, disk format) against a
// simulated device and checks both the requests it recorded and the states the library reports. A
// test describes the device's behaviour in a config, logs in through StartUpgradeDevice, starts a
// task and polls with WaitUntil or waits for callbacks, because the tasks go on after the start
// call has returned. Progress callbacks write to a Reports object on the test's stack, so the
// session has to end before that object does. Format exceptions go to two global atomics, which
// are reset before each format that checks them.
class DeviceTaskTest : public UpgradeTest {};

// ---- alarm host --------------------------------------------------------------------------

TEST_F(DeviceTaskTest, AlarmHostUploadIsOnePacketPerAcknowledgement) {
    struct Case {
        size_t size;
        std::vector<uint32_t> packets;  // sizes of the upload packets, count included
    };
    // The first 40 bytes of the file travel with the start, the rest in pieces of up to 1024 with
    // a 4-byte count before each. So 1064 - 40 = 1024 makes one packet of 1028, and 2000 - 40 =
    // 1960 makes 1028 and 936 + 4 = 940.
    const std::vector<Case> cases = {
        {1064, {1028}},
        {2088, {1028, 1028}},
        {2000, {1028, 940}},
        {30, {}},  // shorter than the start's 40 bytes: nothing follows the start
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes file = Pattern(c.size, 20);
        UpgradeConfig config;
        config.expected = file;
        config.alarmHost = true;
        const LONG u = StartUpgradeDevice(config);
        TempFile temp(file);
        CAlarmUpgradeEngine *engine = GetAlarmUpgradeEngine();
        engine->Init();
        int32_t h = -1;
        ASSERT_EQ(engine->StartUpgrade(u, temp.Path(), &h), 0) << LastError();
        ASSERT_TRUE(m_upgrade->WaitForUploads(1, 20000));
        const devsim::UpgradeUpload up = m_upgrade->Uploads()[0];
        // 40 file bytes and 4 more. The start has this size even for the 30-byte file, while the
        // announced size stays the real one.
        ASSERT_EQ(up.startContent.size(), 44u);
        EXPECT_EQ(up.announced, c.size);
        EXPECT_EQ(up.packets, c.packets);
        EXPECT_TRUE(up.matched);
        int32_t state = -2;
        // The device has the whole upload before the session has read the final answer, so the
        // state is polled until it is 1. The initial -2 cannot be mistaken for it.
        EXPECT_TRUE(WaitUntil([&] { return engine->GetState(h, &state) == 0 && state == 1; }));
        int32_t progress = -1;
        EXPECT_EQ(engine->GetProgress(h, &progress), 0);
        EXPECT_EQ(progress, 100);
        EXPECT_EQ(engine->DestroySession(h), 0);
        // Once the session is destroyed, no descriptor of the upgrade file may remain open in the
        // process.
        EXPECT_EQ(OpenDescriptorsOf(temp.Path()), 0);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

// Two engines stand behind the same state, progress and close calls. The test keeps a firmware
// upgrade open next to an alarm-host one and checks that each handle is answered by its own
// engine, also after the other has been closed.
TEST_F(DeviceTaskTest, UpgradeOfAnAlarmHostGoesToItsEngineAndEachHandleKeepsItsOwn) {
    const Bytes file = Pattern(3000, 21);
    UpgradeConfig config;
    config.expected = file;
    config.alarmHost = true;
    const LONG u = StartUpgradeDevice(config);
    TempFile temp(file);
    // Two firmware-engine upgrades (adapter firmware: no alarm-host probe); the
    // first is closed, so the alarm-host upgrade below does not share the
    // handle number of the one that stays.
    const LONG first = NET_VIG_AdapterUpgrade(u, temp.Path());
    const LONG firmware = NET_VIG_AdapterUpgrade(u, temp.Path());
    ASSERT_GE(first, 0) << LastError();
    ASSERT_GE(firmware, 0) << LastError();
    EXPECT_EQ(FinalUpgradeState(first), 1);
    EXPECT_EQ(FinalUpgradeState(firmware), 1);
    EXPECT_TRUE(NET_VIG_CloseUpgradeHandle(first));

    const LONG alarm = NET_VIG_Upgrade(u, temp.Path());
    ASSERT_GE(alarm, 0) << LastError();
    // With equal handle numbers the checks below could not tell which engine answered, so the test
    // stops here in that case.
    ASSERT_NE(alarm, firmware);
    // The type is 1 while the alarm-host upgrade exists and goes back to 0 when its handle is
    // closed.
    EXPECT_EQ(GetGlobalCtrl()->GetUpgradeType(), 1);
    EXPECT_EQ(FinalUpgradeState(alarm), 1);
    EXPECT_EQ(NET_VIG_GetUpgradeProgress(alarm), 100);
    // Only the general upgrade call may use the alarm-host command; the two adapter upgrades must
    // not have sent it.
    EXPECT_EQ(RequestsOf(devsim::kCmdAlarmHostUpgrade).size(), 1u);
    // The firmware upgrade still answers for itself while the alarm-host one runs.
    EXPECT_EQ(NET_VIG_GetUpgradeState(firmware), 1);
    EXPECT_EQ(NET_VIG_GetUpgradeProgress(firmware), 100);
    EXPECT_TRUE(NET_VIG_CloseUpgradeHandle(alarm));
    EXPECT_EQ(GetGlobalCtrl()->GetUpgradeType(), 0);
    // A closed handle gives -1 with error 12, although the firmware upgrade is still open at this
    // point.
    EXPECT_EQ(NET_VIG_GetUpgradeState(alarm), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_TRUE(NET_VIG_CloseUpgradeHandle(firmware));
    for (const devsim::UpgradeUpload &up : m_upgrade->Uploads()) EXPECT_TRUE(up.matched);
}

// ---- device-side upgrade -----------------------------------------------------------------

struct Reports {
    // Guards both lists: the progress callback appends to them while the test thread polls and
    // compares.
    std::mutex lock;
    std::vector<std::pair<int32_t, int32_t>> seen;  // (progress, state)
    std::vector<LONG> handles;
};

// Takes a record of nine 32-bit words in host order: progress, state and seven that have to be 0.
// The bytes are copied out, so the record needs no alignment. A record of another length is stored
// with state -99, which matches no expected pair and so fails the comparison.
void OnProgress(LONG handle, void *record, DWORD length, void *user) {
    Reports *r = static_cast<Reports *>(user);
    int32_t words[9] = {};
    if (length == 36) memcpy(words, record, 36);
    std::lock_guard<std::mutex> guard(r->lock);
    r->seen.push_back({words[0], length == 36 ? words[1] : -99});
    r->handles.push_back(handle);
    for (int i = 2; i < 9; ++i) EXPECT_EQ(words[i], 0);
}

TEST_F(DeviceTaskTest, DeviceSideUpgradeReportsEachStepToTheCallback) {
    struct Case {
        const char *name;
        std::vector<uint32_t> values;
        uint32_t end;
        std::vector<std::pair<int32_t, int32_t>> expected;
    };
    // State 2 goes with a running upgrade, 1 with a finished one and 3 with a failed one. The
    // three values therefore give three reports with state 2, and the end adds (100, 1); a refusal
    // before the first value gives the single pair (0, 3).
    const std::vector<Case> cases = {
        {"finished", {10, 50, 90}, 1, {{10, 2}, {50, 2}, {90, 2}, {100, 1}}},
        {"failed", {}, 23, {{0, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeConfig config;
        config.deviceReports = c.values;
        config.deviceEnd = c.end;
        const LONG u = StartUpgradeDevice(config);
        uint8_t record[56] = {};
        const uint32_t size = 56, second = 0x11223344;
        // The first two words are written in host order, as the application would fill them. The
        // other bytes hold their own index, so a shifted or cleared byte can be seen in the
        // request.
        memcpy(record, &size, 4);
        memcpy(record + 4, &second, 4);
        for (int i = 8; i < 56; ++i) record[i] = (uint8_t)i;
        Reports reports;
        const LONG h = NET_VIG_StartUpgrade(u, record, &OnProgress, &reports);
        ASSERT_GE(h, 0) << LastError();
        EXPECT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> guard(reports.lock);
            return reports.seen.size() >= c.expected.size();
        }));
        {
            std::lock_guard<std::mutex> guard(reports.lock);
            // The wait above ends as soon as enough reports are there; comparing the whole list
            // also fails on a wrong order or an extra report that has arrived by then.
            EXPECT_EQ(reports.seen, c.expected);
            for (LONG seen : reports.handles) EXPECT_EQ(seen, h);
        }
        // The order on the wire: size and second field big-endian, bytes 8..23 as given, the rest 0.
        ASSERT_EQ(m_upgrade->DeviceStarts().size(), 1u);
        Bytes order(56, 0);
        order[3] = 56;
        order[4] = 0x11, order[5] = 0x22, order[6] = 0x33, order[7] = 0x44;
        for (int i = 8; i < 24; ++i) order[i] = (uint8_t)i;
        EXPECT_EQ(m_upgrade->DeviceStarts()[0], order);
        EXPECT_TRUE(NET_VIG_StopUpgrade(u, record, h));
        // Start and stop use the same command, so the start is entry 0 and the stop entry 1.
        const auto stops = RequestsOf(devsim::kCmdDeviceSideUpgrade);
        ASSERT_EQ(stops.size(), 2u);
        Bytes stop(record, record + 56);
        // Unlike the start, the stop carries bytes 24 to 55 as the caller gave them. Just the
        // first two words change, to big-endian, and they are the same as in the start.
        memcpy(stop.data(), order.data(), 8);
        EXPECT_EQ(stops[1].content, stop);
        // The first stop removed the session, so repeating it with the same handle has to fail.
        EXPECT_FALSE(NET_VIG_StopUpgrade(u, record, h));
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

TEST_F(DeviceTaskTest, DeviceSideUpgradeRelinksAndRepeatsTheStart) {
    GetGlobalCtrl()->SetReconnect(1, 100);
    UpgradeConfig config;
    config.deviceReports = {10, 50, 90};
    // The link breaks after the first report, which leaves the upgrade unfinished and forces a
    // relink.
    config.deviceBreakAfter = 1;
    const LONG u = StartUpgradeDevice(config);
    // Sets the first byte to 56 and the rest to 0, which a little-endian host reads as a size word
    // of 56.
    uint8_t record[56] = {56};
    Reports reports;
    const LONG h = NET_VIG_StartUpgrade(u, record, &OnProgress, &reports);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(m_upgrade->WaitForDeviceStarts(2, 20000));
    // The repeated start has to be byte for byte the first one.
    EXPECT_EQ(m_upgrade->DeviceStarts()[0], m_upgrade->DeviceStarts()[1]);
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(reports.lock);
        return !reports.seen.empty() && reports.seen.back().second == 1;
    }));
    {
        std::lock_guard<std::mutex> guard(reports.lock);
        // The 10 appears twice because the device begins its reports again after the repeated
        // start; the callback gets them as they come, without dropping the repeat.
        const std::vector<std::pair<int32_t, int32_t>> expected = {{10, 2}, {10, 2}, {50, 2}, {90, 2}, {100, 1}};
        EXPECT_EQ(reports.seen, expected);
    }
    EXPECT_TRUE(NET_VIG_StopUpgrade(u, record, h));
}

TEST_F(DeviceTaskTest, DeviceSideStopThatTheDeviceRefusesLeavesTheSession) {
    UpgradeConfig config;
    config.deviceReports = {10};
    config.deviceStopStatus = 23;
    const LONG u = StartUpgradeDevice(config);
    uint8_t record[56] = {56};
    Reports reports;
    const LONG h = NET_VIG_StartUpgrade(u, record, &OnProgress, &reports);
    ASSERT_GE(h, 0) << LastError();
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(reports.lock);
        // The report of 10 and the one for the end. After both the device has no more to say, so
        // the refused stop is the only thing left to test.
        return reports.seen.size() >= 2;
    }));
    EXPECT_FALSE(NET_VIG_StopUpgrade(u, record, h));
    int32_t state = -1;
    EXPECT_EQ(GetDVCSUpgradeEngine()->GetState(h, &state), 0);  // still there
    // The refused stop left the session in place with a pointer to the local Reports, so it is
    // removed directly in the engine before the test returns.
    EXPECT_EQ(GetDVCSUpgradeEngine()->DestroySession(h), 0);
}

TEST_F(DeviceTaskTest, DeviceSideUpgradeRefusesBadRecords) {
    const LONG u = StartUpgradeDevice(UpgradeConfig());
    // A size word of 55 instead of 56. The start refuses it with error 6, while a missing record
    // is error 17.
    uint8_t record[56] = {55};
    EXPECT_EQ(NET_VIG_StartUpgrade(u, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_StartUpgrade(u, record, nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), 6);
    // No upgrade was started, so handle 0 has no session; the stop ends with error 17 here, not
    // with the 6 of the start.
    EXPECT_FALSE(NET_VIG_StopUpgrade(u, record, 0));
    EXPECT_EQ(LastError(), 17);
    EXPECT_TRUE(m_upgrade->DeviceStarts().empty());
}

// ---- disk format -------------------------------------------------------------------------

std::atomic<int> g_formatExceptions{0};
// Handle of the last format exception; meaningful once g_formatExceptions is above 0.
std::atomic<LONG> g_formatExceptionHandle{-1};
// Stores the handle before raising the counter. The test waits for the counter and then reads the
// handle, so the other order could let it read the handle of an earlier format.
void OnException(DWORD type, LONG, LONG handle, void *) {
    if (type != 0x8011) return;
    g_formatExceptionHandle = handle;
    ++g_formatExceptions;
}

TEST_F(DeviceTaskTest, FormatFollowsTheDiskAndPercentToTheEnd) {
    struct Case {
        const char *name;
        uint32_t end;
        LONG state, disk, percent;
        int exceptions;
    };
    // The device reports disk 1 at 50 percent, then disk 2 at 10. End status 29 turns that into
    // state 1 with 100 percent. The other three end in state 2, keep the last report (disk 2, 10
    // percent) and raise one exception.
    const std::vector<Case> cases = {
        {"finished", 29, 1, 2, 100, 0},
        {"device busy", 16, 2, 2, 10, 1},
        {"no disk", 12, 2, 2, 10, 1},
        {"unknown status", 77, 2, 2, 10, 1},
    };
    ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &OnException, nullptr));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_formatExceptions = 0;
        UpgradeConfig config;
        config.formatReports = {{1, 50}, {2, 10}};
        config.formatEnd = c.end;
        const LONG u = StartUpgradeDevice(config);
        const LONG h = NET_VIG_FormatDisk(u, 0xFF);
        ASSERT_GE(h, 0) << LastError();
        LONG disk = -9, percent = -9, state = -9;
        // State 0 means still running. The exception comes separately from the state, so a failing
        // case also waits for the counter; otherwise the check of the count could run too early.
        EXPECT_TRUE(WaitUntil([&] {
            return NET_VIG_GetFormatProgress(h, &disk, &percent, &state) && state != 0 && state != -1 &&
                   (c.exceptions == 0 || g_formatExceptions.load() > 0);
        }));
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(disk, c.disk);
        EXPECT_EQ(percent, c.percent);
        // An exact count: none for a finished format, and one and not more for a failed one.
        EXPECT_EQ(g_formatExceptions.load(), c.exceptions);
        if (c.exceptions) {
            EXPECT_EQ(g_formatExceptionHandle.load(), h);
        }
        const auto starts = RequestsOf(devsim::kCmdFormatDisk);
        ASSERT_EQ(starts.size(), 1u);
        // The disk number goes out as a 4-byte big-endian word, so 0xFF fills the last byte.
        EXPECT_EQ(starts[0].content, Bytes({0, 0, 0, 0xFF}));
        // The handle is still open here, so error 17 comes from the missing disk pointer and not
        // from the handle.
        EXPECT_FALSE(NET_VIG_GetFormatProgress(h, nullptr, &percent, &state));
        EXPECT_EQ(LastError(), 17);
        EXPECT_TRUE(NET_VIG_CloseFormatHandle(h));
        // The first close freed the handle; the second one finds no session and gives 12.
        EXPECT_FALSE(NET_VIG_CloseFormatHandle(h));
        EXPECT_EQ(LastError(), 12);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

// ---- logout ------------------------------------------------------------------------------

TEST_F(DeviceTaskTest, LogoutClosesEveryTaskOfTheLogin) {
    const Bytes file = Pattern(4u << 20, 30);
    UpgradeConfig config;
    config.expected = file;
    // The stalled upgrade and the format without an end are both meant to be open still when the
    // logout comes.
    config.outcome = devsim::UpgradeOutcome::Stall;
    config.dropAfter = 50000;
    config.formatReports = {{1, 5}};
    config.formatEnd = 0;  // the format goes on
    const LONG u = StartUpgradeDevice(config);
    TempFile temp(file);
    const LONG upgrade = NET_VIG_Upgrade(u, temp.Path());
    ASSERT_GE(upgrade, 0) << LastError();
    const LONG format = NET_VIG_FormatDisk(u, 1);
    ASSERT_GE(format, 0) << LastError();
    ASSERT_TRUE(m_upgrade->WaitForUploads(1, 20000));
    // Shows that the format really is there before the logout, so that the zero afterwards means
    // something.
    EXPECT_EQ(CNetFormatEngine::GetSessionCount(), 1);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
    EXPECT_EQ(CNetFormatEngine::GetSessionCount(), 0);
    EXPECT_EQ(CNetUpgradeEngine::GetSessionCount(), 0);
    LONG a, b, c;
    // The old handles are refused after the logout: the format query fails with error 12 and the
    // upgrade state is -1.
    EXPECT_FALSE(NET_VIG_GetFormatProgress(format, &a, &b, &c));
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(NET_VIG_GetUpgradeState(upgrade), -1);
    // The logout also has to close the upgrade file, which the unfinished upload still needed
    // until then.
    EXPECT_EQ(OpenDescriptorsOf(temp.Path()), 0);
}

}  // namespace

namespace {

using namespace upgradetest;
using logintest::LastError;

// ---- receive time-outs -------------------------------------------------------------------

TEST_F(DeviceTaskTest, SilentDeviceEndsUpgradeAndFormatAtTheTimeOutLimit) {
    const Bytes file = Pattern(10000, 40);
    devsim::UpgradeConfig config;
    config.expected = file;
    config.outcome = devsim::UpgradeOutcome::Silent;
    // One report and no end: the format gets as far as disk 1 at 5 percent, then the device sends
    // nothing more.
    config.formatReports = {{1, 5}};
    config.formatEnd = 0;
    const LONG u = StartUpgradeDevice(config);
    // The links wait 5000 ms per receive; a library receive time-out of 1000 ms
    // on a local network gives a limit of 6000 / 5000 = 1 time-out.
    GetGlobalCtrl()->SetRecvTimeOut(1000);
    ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &OnException, nullptr));
    // Cleared before the format starts, since an earlier test may have raised the counter and the
    // wait below would then be met at once.
    g_formatExceptions = 0;
    TempFile temp(file);
    const LONG upgrade = NET_VIG_Upgrade(u, temp.Path());
    ASSERT_GE(upgrade, 0) << LastError();
    const LONG format = NET_VIG_FormatDisk(u, 1);
    ASSERT_GE(format, 0) << LastError();
    // State 4 is the end by time-out, different from the 1 of a finished upgrade.
    EXPECT_EQ(FinalUpgradeState(upgrade), 4);
    LONG disk = 0, percent = 0, state = 0;
    EXPECT_TRUE(WaitUntil([&] { return NET_VIG_GetFormatProgress(format, &disk, &percent, &state) && state == 2; }));
    // The failed format keeps the last disk and percent it was told; the time-out does not clear
    // them.
    EXPECT_EQ(disk, 1);
    EXPECT_EQ(percent, 5);
    // The state can change before the exception arrives, so the counter is waited for first and
    // then checked to be exactly 1.
    EXPECT_TRUE(WaitUntil([&] { return g_formatExceptions.load() >= 1; }));
    EXPECT_EQ(g_formatExceptions.load(), 1);
    EXPECT_TRUE(NET_VIG_CloseUpgradeHandle(upgrade));
    EXPECT_TRUE(NET_VIG_CloseFormatHandle(format));
    EXPECT_EQ(OpenDescriptorsOf(temp.Path()), 0);
}

// The device stops inside its second report and keeps the link open. Six
// receive time-outs would be allowed (the library's default over the link's
// 5000 ms), but the link's receive thread ends at the first: the format fails
// with its exception, and the device-side upgrade links again.
TEST_F(DeviceTaskTest, DeviceStalledInsideAReportEndsFormatAndRelinksDeviceSideUpgrade) {
    devsim::UpgradeConfig config;
    config.formatReports = {{1, 5}, {1, 6}};
    config.deviceReports = {10, 50};
    const LONG u = StartUpgradeDevice(config);
    // Both commands stall in their second report, so the first one arrives whole: (1, 5) for the
    // format and 10 for the upgrade.
    m_sim->SetStallMidFrame(devsim::kCmdFormatDisk, 2);
    m_sim->SetStallMidFrame(devsim::kCmdDeviceSideUpgrade, 2);
    const LongPeriodScale scale(10);  // the link's receive time-out of 5 s becomes 500 ms
    GetGlobalCtrl()->SetReconnect(1, 100);
    ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &OnException, nullptr));
    g_formatExceptions = 0;
    const LONG format = NET_VIG_FormatDisk(u, 1);
    ASSERT_GE(format, 0) << LastError();
    LONG disk = 0, percent = 0, state = 0;
    EXPECT_TRUE(WaitUntil([&] { return NET_VIG_GetFormatProgress(format, &disk, &percent, &state) && state == 2; }));
    // The half-received second report would have set 6; the percent stays at the last complete
    // report.
    EXPECT_EQ(percent, 5);
    EXPECT_TRUE(WaitUntil([&] { return g_formatExceptions.load() >= 1; }));
    EXPECT_EQ(g_formatExceptions.load(), 1);
    EXPECT_TRUE(NET_VIG_CloseFormatHandle(format));

    uint8_t record[56] = {56};
    Reports reports;
    const LONG h = NET_VIG_StartUpgrade(u, record, &OnProgress, &reports);
    ASSERT_GE(h, 0) << LastError();
    // The stalled device counts its upgrade as done; it answers the next start without reports.
    auto starts = [&] {
        size_t n = 0;
        // Adds 1 for each request with the command. The stop uses the same command and would be
        // counted too, so the count has to reach 2 before the stop is sent.
        for (const devsim::Request &r : m_sim->Requests()) n += r.command == devsim::kCmdDeviceSideUpgrade;
        return n;
    };
    EXPECT_TRUE(WaitUntil([&] { return starts() >= 2; })) << "linked again";
    {
        std::lock_guard<std::mutex> guard(reports.lock);
        ASSERT_FALSE(reports.seen.empty());
        // Only the first report is checked, because what follows depends on the relink.
        EXPECT_EQ(reports.seen[0], std::make_pair(10, 2));
    }
    EXPECT_TRUE(NET_VIG_StopUpgrade(u, record, h));
}

// ---- push logins -------------------------------------------------------------------------

TEST_F(DeviceTaskTest, PushLoginWhoseDeviceCannotBeAskedStartsNothing) {
    // The login is entered into the user table by hand instead of through a device: the record
    // says push login, but there is no link to reach the device by. Both tasks must fail when they
    // try to open their own link.
    USER_LOGIN_RECORD record;
    // Zeroes the fields that the test does not set, so they do not hold leftovers from the stack.
    memset(&record, 0, sizeof(record));
    QPR_MakeAddrByString(QPR_AF_INET, "127.0.0.1", 1, &record.devAddress);
    record.summary.pushLogin = 1;
    record.summary.heartLinkIndex = 7;  // no push link runs under it
    int32_t u = -1;
    ASSERT_EQ(GetUserCtrl()->AddUser(&record, &u), 0);
    TempFile temp(Pattern(5000, 41));
    EXPECT_EQ(NET_VIG_Upgrade(u, temp.Path()), -1);
    EXPECT_EQ(NET_VIG_FormatDisk(u, 1), -1);
    // A failed start must give everything back: no session in either engine and, below, no open
    // descriptor of the upgrade file.
    EXPECT_EQ(CNetUpgradeEngine::GetSessionCount(), 0);
    EXPECT_EQ(CNetFormatEngine::GetSessionCount(), 0);
    EXPECT_EQ(OpenDescriptorsOf(temp.Path()), 0);
    // The user was added directly and is removed the same way; there is no device to log out from.
    EXPECT_EQ(GetUserCtrl()->DelUser(u), 0);
}

}  // namespace

namespace {

using namespace upgradetest;
using logintest::LastError;

// The whole simulated device (as the devsim program runs it) takes any
// upgrade file and formats its disk.
TEST_F(DeviceTaskTest, WholeDeviceTakesAnUpgradeAndAFormat) {
    devsim::DeviceConfig config;
    // Port 0 lets the system choose a free port, so the login below asks the device which one it
    // got.
    config.port = 0;
    config.secretsFile = m_secrets.Path();
    // The path is joined from adjacent string literals, so VV_BINARY_DIR has to be defined as a
    // string literal. The media file is looked for below that directory.
    config.channels = {VV_BINARY_DIR "/media/ceiling_512.ps"};
    devsim::Device device;
    std::string error;
    // The start fills in the error text, which is printed if the device does not come up; the rest
    // of the test needs it running.
    ASSERT_TRUE(device.Start(config, &error)) << error;
    const LONG u = NET_VIG_Login_V30("127.0.0.1", device.Port(), "admin", "12345", nullptr);
    ASSERT_GE(u, 0) << LastError();
    TempFile temp(Pattern(50000, 50));
    const LONG h = NET_VIG_Upgrade(u, temp.Path());
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(FinalUpgradeState(h), 1);
    EXPECT_TRUE(NET_VIG_CloseUpgradeHandle(h));
    const LONG f = NET_VIG_FormatDisk(u, 1);
    ASSERT_GE(f, 0) << LastError();
    LONG disk = 0, percent = 0, state = 0;
    EXPECT_TRUE(WaitUntil([&] { return NET_VIG_GetFormatProgress(f, &disk, &percent, &state) && state == 1; }));
    EXPECT_EQ(percent, 100);
    EXPECT_TRUE(NET_VIG_CloseFormatHandle(f));
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
    // Stopped after the logout, so that the logout still finds the device. This one is local to
    // the test and separate from the fixture's simulator.
    device.Stop();
}

}  // namespace
