// Backups against a simulated device: each kind's command and request size,
// the status to its end, who closes the link and when, a lost or silent
// link, the export checks.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSimBackup.h"
#include "DevSimPolledTask.h"
#include "LoginTestUtil.h"
#include "common/LongPeriodScale.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/transfer/BackupEngine.h"

namespace {

using logintest::LastError;
using Bytes = std::vector<uint8_t>;

// Longest time a wait may take, in milliseconds. The waits return as soon as their condition
// holds, so a passing run does not spend it.
constexpr uint32_t kGuardMs = 30000;

// Written by the exception callback and read by the tests, which may run on different threads, so
// `count` and `handle` are touched only with `lock` held.
struct Exceptions {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
    // -1 stands for no exception yet; a started backup has a handle of 0 or more.
    LONG handle = -1;
};
// Global because the callback is a plain function and is registered with a null user pointer.
Exceptions g_exceptions;

void OnException(DWORD type, LONG, LONG handle, void *) {
    // Other exception types are dropped here, so `count` holds only those of type 0x8014 and a
    // test can demand an exact number.
    if (type != 0x8014) return;
    std::lock_guard<std::mutex> guard(g_exceptions.lock);
    ++g_exceptions.count;
    g_exceptions.handle = handle;
    // The count changes under the lock that the waiting test uses for its predicate, so the
    // wake-up cannot fall between its check and its sleep.
    g_exceptions.changed.notify_all();
}

// Waits until `done` holds (a state that stays once reached), within a generous guard.
bool WaitUntil(const std::function<bool()> &done) {
    // The steady clock keeps the deadline right when the system time is changed during a run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    // The condition is tested before the deadline and before the first sleep, so a state already
    // reached returns at once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Leaves starting the device to each test, because the simulated answers differ per case. Tests
// that loop start a new device for each case and stop `m_sim` at the end of it.
class BackupSessionTest : public logintest::LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        {
            // Cleared before the callback is registered, so an exception that comes right after
            // registration is not wiped out.
            std::lock_guard<std::mutex> guard(g_exceptions.lock);
            g_exceptions.count = 0;
            g_exceptions.handle = -1;
        }
        ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &OnException, nullptr));
    }
    void TearDown() override {
        // The callback goes before the base fixture is torn down, the reverse of the order in
        // SetUp.
        NET_VIG_SetExceptionCallBack_V30(0, nullptr, nullptr, nullptr);
        LoginTest::TearDown();
    }
    // The order matters: StartDevice provides the simulator that Install attaches the backup
    // commands to, and the login comes last, so the commands are in place once the caller has a
    // user handle.
    LONG StartBackupDevice(const devsim::BackupConfig &config) {
        StartDevice(devsim::LoginConfig());
        m_backup = devsim::BackupDevice::Create(config);
        m_backup->Install(*m_sim);
        return LoginAdmin();
    }
    static DWORD State(LONG handle) {
        // A start value that no case expects, so a failed call cannot pass for a status. The check
        // is EXPECT because ASSERT cannot be used in a function that returns a value.
        DWORD state = 0xFFFFFFFF;
        EXPECT_TRUE(NET_VIG_GetBackupProgress(handle, &state)) << LastError();
        return state;
    }

    std::shared_ptr<devsim::BackupDevice> m_backup;
};

// A valid by-time record: 2020-01-02 03:04:05 to 04:00:00.
Bytes ByTimeRecord() {
    Bytes r(120, 0);
    // Words 1 to 6 are the start and words 7 to 12 the end, in host order. They fill the first 52
    // of the 120 bytes; the start hour is words[4], at byte 16.
    const uint32_t words[13] = {1, 2020, 1, 2, 3, 4, 5, 2020, 1, 2, 4, 0, 0};
    memcpy(r.data(), words, sizeof(words));
    return r;
}

TEST_F(BackupSessionTest, EachKindSendsItsCommandAndRequest) {
    struct Case {
        DWORD kind;
        uint32_t size;
        uint32_t command;
        // Length of the request the device receives, which need not be the caller's size: kind 1
        // shrinks from 3832 to 1672 bytes, kind 2 grows from 120 to 124, kinds 4 and 5 keep
        // theirs.
        size_t wire;
    };
    const std::vector<Case> cases = {
        {1, 3832, 0x1110E0, 1672}, {2, 120, 0x1110E1, 124}, {3, 8276, 0x1110E2, 7276},
        {4, 364, 0x30D2C, 364},    {5, 196, 0x116118, 196},
    };
    devsim::BackupConfig config;
    config.statuses = {100};
    const LONG u = StartBackupDevice(config);
    size_t started = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // Zeros will do for kinds 1, 3 and 5. Kind 2 needs a real time range, and kind 4 gets a 1
        // in its first byte.
        Bytes record = c.kind == 2 ? ByTimeRecord() : Bytes(c.size, 0);
        if (c.kind == 4) record[0] = 1;
        const LONG h = NET_VIG_Backup(u, c.kind, record.data(), c.size);
        ASSERT_GE(h, 0) << LastError();
        ++started;
        // The device counts over the whole login, so the awaited number grows with each case. Its
        // report can precede the client's handling of it, hence the polling for 100 that follows.
        ASSERT_TRUE(m_backup->WaitForReported(started, kGuardMs));
        EXPECT_TRUE(WaitUntil([&] { return State(h) == 100; }));
        // Earlier cases have ended and been stopped, so the last start belongs to this one.
        const devsim::BackupStart start = m_backup->Starts().back();
        EXPECT_EQ(start.command, c.command);
        EXPECT_EQ(start.content.size(), c.wire);
        EXPECT_TRUE(NET_VIG_StopBackup(h));
    }
    // Checked once after the loop: each of the five stops must have released its session.
    EXPECT_EQ(CBackupEngine::GetSessionCount(), 0);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

TEST_F(BackupSessionTest, StatusFollowsTheDeviceToItsEnd) {
    struct Case {
        const char *name;
        std::vector<uint32_t> statuses;
        DWORD state;
    };
    const std::vector<Case> cases = {
        {"finished", {10, 55, 100}, 100},
        {"finished too", {101}, 101},
        {"device failure", {20, 450}, 450},
        {"range end", {600}, 600},
        {"still running", {10, 99}, 99},
        {"after the end nothing counts", {400, 20}, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devsim::BackupConfig config;
        config.statuses = c.statuses;
        config.relogins = 1;  // the first start meets a device that forgot the login
        const LONG u = StartBackupDevice(config);
        const Bytes record = ByTimeRecord();
        const LONG h = NET_VIG_BackupByTime(u, (void *)record.data());
        ASSERT_GE(h, 0) << LastError();
        // The repeated login is hidden from the caller: the start succeeds and leaves no error
        // behind.
        EXPECT_EQ(LastError(), 0);
        ASSERT_TRUE(m_backup->WaitForReported(1, kGuardMs));
        EXPECT_TRUE(WaitUntil([&] { return State(h) == c.state; })) << State(h);
        // Two starts for one handle: the one that met the forgotten login and its repetition.
        EXPECT_EQ(m_backup->Starts().size(), 2u);
        EXPECT_EQ(CBackupEngine::GetSessionCount(), 1);
        // The resume stop also accepts a by-time handle. It releases the session, so the second
        // stop, under the other name, finds no such handle and fails with 12.
        EXPECT_TRUE(NET_VIG_InquestStopResume(h));
        EXPECT_FALSE(NET_VIG_StopBackup(h));
        EXPECT_EQ(LastError(), 12);
        EXPECT_EQ(CBackupEngine::GetSessionCount(), 0);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
    std::lock_guard<std::mutex> guard(g_exceptions.lock);
    // The count is not reset between cases, so this covers all six: an end or failure that the
    // device itself reports, such as 450, raises no exception.
    EXPECT_EQ(g_exceptions.count, 0);
}

// A backup that ended (its statuses or a failure) closes its link without a
// stop: the device sees the client close the connection, the status stays
// readable, and the stop that follows still succeeds. A status that does not
// end the backup keeps the link until the stop.
TEST_F(BackupSessionTest, EndedBackupClosesItsLinkBeforeTheStop) {
    struct Case {
        const char *name;
        std::vector<uint32_t> statuses;  // then the device stays silent
        DWORD state;
        bool ends;
        // The library's receive time-out: 1000 ms over the 5000 ms wait of a
        // local link fails a silent link at its first time-out; 60000 ms keeps
        // a running one open on a loaded machine.
        DWORD recvTimeOutMs;
    };
    const std::vector<Case> cases = {
        {"finished", {10, 100}, 100, true, 60000},
        {"finished too", {101}, 101, true, 60000},
        {"range start", {10, 400}, 400, true, 60000},
        {"device failure", {450}, 450, true, 60000},
        {"range end", {600}, 600, true, 60000},
        {"silent device fails", {10}, 400, true, 1000},
        {"still running", {10, 99}, 99, false, 60000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartDevice(devsim::LoginConfig());
        devsim::PolledTaskConfig config;
        // One packet for each status, sent in this order.
        for (uint32_t status : c.statuses) config.packets.push_back(devsim::PolledStatusPacket(status));
        auto device = devsim::PolledTaskDevice::Create(config);
        device->Install(*m_sim, {devsim::kCmdBackupByTime});
        const LONG u = LoginAdmin();
        // A library-wide setting, so it is changed after the login and put back to 5000 before the
        // logout.
        GetGlobalCtrl()->SetRecvTimeOut(c.recvTimeOutMs);
        const Bytes record = ByTimeRecord();
        const LONG h = NET_VIG_BackupByTime(u, (void *)record.data());
        ASSERT_GE(h, 0) << LastError();
        if (c.ends) {
            // No stop has been called yet, so this close is the client's own. The status is then
            // read once without polling: it must be final by the time the link is seen closed.
            EXPECT_TRUE(device->WaitForClientClose(0, kGuardMs));
            EXPECT_EQ(State(h), c.state);
        } else {
            // The link is checked only after 99 has arrived; checked earlier, it would be open
            // whatever the library does with that status.
            ASSERT_TRUE(device->WaitForSent(0, c.statuses.size(), kGuardMs));
            EXPECT_TRUE(WaitUntil([&] { return State(h) == c.state; }));
            EXPECT_FALSE(device->Runs()[0].clientClosed);
        }
        // Closing the link does not release the session; it counts until the stop, which is why
        // the status could still be read.
        EXPECT_EQ(CBackupEngine::GetSessionCount(), 1);
        EXPECT_TRUE(NET_VIG_StopBackup(h)) << LastError();
        EXPECT_TRUE(device->WaitForClientClose(0, kGuardMs));
        EXPECT_EQ(CBackupEngine::GetSessionCount(), 0);
        GetGlobalCtrl()->SetRecvTimeOut(5000);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

// A closed link and a silent device (a library receive time-out of 1000 ms
// over the 5000 ms wait of a local link: one time-out is the limit) give
// status 400 and one exception; the status stays readable until the stop. So
// does a device that stops inside its second status packet with the link
// open, although the default receive time-out allows six silent periods.
TEST_F(BackupSessionTest, LostLinkGivesStatus400AndOneException) {
    struct Case {
        const char *name;
        bool close;
        bool stall;
        uint32_t recvTimeOutMs;
    };
    const LongPeriodScale scale(10);  // the link's receive time-out of 5 s becomes 500 ms
    for (const Case &c : {Case{"closed", true, false, 1000}, Case{"silent", false, false, 1000},
                          Case{"stalled inside a packet", false, true, 5000}}) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> guard(g_exceptions.lock);
            // Reset for each case, since exactly one exception is expected per lost link.
            g_exceptions.count = 0;
        }
        devsim::BackupConfig config;
        // Two statuses, so that the stalled case can receive one whole packet and hang inside the
        // second.
        config.statuses = {30, 30};
        config.closeAfter = c.close;
        const LONG u = StartBackupDevice(config);
        // 2 picks the second packet; 0 leaves the other two cases without a stall.
        m_sim->SetStallMidFrame(devsim::kCmdInquestResume, c.stall ? 2 : 0);
        GetGlobalCtrl()->SetRecvTimeOut(c.recvTimeOutMs);
        Bytes record(364, 0);
        record[0] = 2;
        const LONG h = NET_VIG_InquestResumeEvent(u, record.data());
        ASSERT_GE(h, 0) << LastError();
        {
            std::unique_lock<std::mutex> lock(g_exceptions.lock);
            // The test waits for the exception, not for the status, so the single read below also
            // shows that 400 is set by the time the callback runs. The wait releases the lock,
            // letting the callback in.
            ASSERT_TRUE(g_exceptions.changed.wait_for(lock, std::chrono::milliseconds(kGuardMs),
                                                      [] { return g_exceptions.count > 0; }));
            EXPECT_EQ(g_exceptions.handle, h);
        }
        DWORD state = 0;
        EXPECT_TRUE(NET_VIG_InquestGetResumeProgress(h, &state));
        EXPECT_EQ(state, 400u);
        EXPECT_TRUE(NET_VIG_StopBackup(h));
        {
            // Counted again after the stop, so a second exception raised by stopping a failed
            // backup would show.
            std::lock_guard<std::mutex> guard(g_exceptions.lock);
            EXPECT_EQ(g_exceptions.count, 1);
        }
        GetGlobalCtrl()->SetRecvTimeOut(5000);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

TEST_F(BackupSessionTest, BadRecordsStartNothing) {
    const LONG u = StartBackupDevice(devsim::BackupConfig());
    // As long as the largest record, kind 3, so the cases with a wrong kind or size still point at
    // enough memory.
    Bytes big(8276, 0);
    Bytes resume(364, 0);
    resume[0] = 3;
    Bytes backwards = ByTimeRecord();
    backwards[16] = 5;  // start hour 5, after the end hour 4
    struct Case {
        const char *name;
        std::function<LONG()> start;
    };
    // Each case breaks a rule of its own: 121 is one byte more than kind 2 takes, and kinds 0 and
    // 6 lie on either side of 1 to 5. A missing record gives 17 even with a wrong user handle.
    const std::vector<Case> cases = {
        {"kind 2 size 121", [&] { return NET_VIG_Backup(u, 2, big.data(), 121); }},
        {"kind 6", [&] { return NET_VIG_Backup(u, 6, big.data(), 196); }},
        {"kind 0", [&] { return NET_VIG_Backup(u, 0, big.data(), 196); }},
        {"no record", [&] { return NET_VIG_Backup(u, 1, nullptr, 3832); }},
        {"no record, bad user", [&] { return NET_VIG_Backup(u + 7, 1, nullptr, 3832); }},
        {"by name without record", [&] { return NET_VIG_BackupByName(u, nullptr); }},
        {"by time backwards", [&] { return NET_VIG_BackupByTime(u, backwards.data()); }},
        {"picture without record", [&] { return NET_VIG_BackupPicture(u, nullptr); }},
        {"three segments", [&] { return NET_VIG_InquestResumeEvent(u, resume.data()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.start(), -1);
        EXPECT_EQ(LastError(), 17);
    }
    // The refusals come before anything is sent: the device has seen no start.
    EXPECT_TRUE(m_backup->Starts().empty());
    EXPECT_EQ(CBackupEngine::GetSessionCount(), 0);
    EXPECT_FALSE(NET_VIG_GetBackupProgress(0, nullptr));
    EXPECT_EQ(LastError(), 17);
    DWORD state = 0;
    // Handle 3 belongs to no session. Only some error is required here, not a particular one.
    EXPECT_FALSE(NET_VIG_GetBackupProgress(3, &state));
    EXPECT_NE(LastError(), 0);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

TEST_F(BackupSessionTest, RefusedStartAndLogout) {
    devsim::BackupConfig config;
    config.startStatus = 23;
    const LONG u = StartBackupDevice(config);
    Bytes record(196, 0);
    EXPECT_EQ(NET_VIG_Backup(u, 5, record.data(), 196), -1);
    EXPECT_NE(LastError(), 0);
    // The request did reach the device and was not repeated; the refusal leaves no session to
    // stop.
    EXPECT_EQ(m_backup->Starts().size(), 1u);
    EXPECT_EQ(CBackupEngine::GetSessionCount(), 0);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
    m_sim->Stop();

    devsim::BackupConfig running;
    running.statuses = {10};
    const LONG u2 = StartBackupDevice(running);
    const LONG h = NET_VIG_Backup(u2, 5, record.data(), 196);
    ASSERT_GE(h, 0) << LastError();
    // Makes sure the backup is running when the logout comes. The logout must then end it without
    // a stop, after which its handle is unknown (12).
    EXPECT_TRUE(WaitUntil([&] { return State(h) == 10; }));
    EXPECT_TRUE(NET_VIG_Logout_V30(u2));
    EXPECT_EQ(CBackupEngine::GetSessionCount(), 0);
    DWORD state = 0;
    EXPECT_FALSE(NET_VIG_GetBackupProgress(h, &state));
    EXPECT_EQ(LastError(), 12);
}

}  // namespace
