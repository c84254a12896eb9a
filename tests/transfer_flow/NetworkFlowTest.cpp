// Network-flow test against a simulated device: the start request, each report
// reaching the result callback once, a lost link reported once, and the stop.
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Brevant.h"
#include "DevSimNetworkFlow.h"
#include "LoginTestUtil.h"
#include "common/LongPeriodScale.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/transfer/NetworkFlowEngine.h"

namespace {

using logintest::LastError;
using Result = std::array<uint32_t, 8>;

// Upper bound for the waits on callbacks and on the device. A wait returns as soon as its
// condition holds, so the 30 s are spent only when a test fails.
constexpr uint32_t kGuardMs = 30000;

// What the callbacks saw, waited on by the test.
struct Seen {
    // Guards the fields below while callbacks and test run side by side; the callbacks write only
    // while holding it.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Result> results;
    std::vector<LONG> resultHandles;
    int exceptions = 0;
    LONG exceptionHandle = -1;

    // The predicate is evaluated with the lock held, so it may read the fields directly but must
    // not lock again, which would deadlock. The return value is the predicate's last result: false
    // means the guard time ran out.
    template <class TDone>
    bool WaitFor(TDone done) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(kGuardMs), done);
    }
};
Seen *g_seen = nullptr;

// The user pointer must be the Seen given at the start, and result must point to at least 32
// readable bytes. They are copied before returning, so the test keeps no pointer into the caller's
// buffer.
void OnResult(LONG handle, void *result, void *user) {
    Seen *seen = static_cast<Seen *>(user);
    Result r;
    memcpy(r.data(), result, sizeof(r));
    std::lock_guard<std::mutex> guard(seen->lock);
    seen->results.push_back(r);
    seen->resultHandles.push_back(handle);
    seen->changed.notify_all();
}

// Reaches the record through g_seen and ignores its user pointer, since the callback is registered
// with a null one. Other exception types are dropped, so the count holds type 0x8018 alone.
void OnException(DWORD type, LONG, LONG handle, void *) {
    if (type != 0x8018 || !g_seen) return;
    std::lock_guard<std::mutex> guard(g_seen->lock);
    ++g_seen->exceptions;
    g_seen->exceptionHandle = handle;
    g_seen->changed.notify_all();
}

class NetworkFlowTest : public logintest::LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        // Set before the callback is registered, so that an exception arriving at once is
        // recorded.
        g_seen = &m_seen;
        ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &OnException, nullptr));
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the callback goes first, then the pointer it reads, and the
        // base fixture last.
        NET_VIG_SetExceptionCallBack_V30(0, nullptr, nullptr, nullptr);
        g_seen = nullptr;
        LoginTest::TearDown();
    }
    // The order matters: StartDevice provides the simulator that Install needs, and the flow
    // handler is in place before the login and any start request. Returns the login handle.
    LONG StartFlowDevice(const devsim::NetworkFlowConfig &config) {
        StartDevice(devsim::LoginConfig());
        m_flow = devsim::NetworkFlowDevice::Create(config);
        m_flow->Install(*m_sim);
        return LoginAdmin();
    }

    Seen m_seen;
    std::shared_ptr<devsim::NetworkFlowDevice> m_flow;
};

std::vector<uint8_t> BigEndianWords(const std::vector<uint32_t> &words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) {
        out.push_back((uint8_t)(w >> 24));
        out.push_back((uint8_t)(w >> 16));
        out.push_back((uint8_t)(w >> 8));
        out.push_back((uint8_t)w);
    }
    return out;
}

TEST(NetworkFlowRequest, SendsItsSizeAndTheSecondAndThirdWords) {
    const uint32_t parameter[5] = {1, 7, 9, 4, 5};
    uint8_t body[20];
    BuildNetworkFlowRequest(reinterpret_cast<const uint8_t *>(parameter), body);
    // The first word, 1, is replaced by the body size 20; 7 and 9 go out big-endian; 4 and 5 are
    // not carried. The body starts uninitialised, so the two zero words must be written by the
    // builder.
    EXPECT_EQ(std::vector<uint8_t>(body, body + 20), BigEndianWords({20, 7, 9, 0, 0}));
}

TEST_F(NetworkFlowTest, EachReportReachesTheCallbackOnceUntilTheStop) {
    devsim::NetworkFlowConfig config;
    // Packet of a status and two figures: 4 (length) + 4 (status) + 8 = 16 bytes.
    config.reports = {{0, {1000, 2000}}, {0, {3000, 4000}}, {5, {77}}};
    const LONG u = StartFlowDevice(config);
    const uint32_t parameter[5] = {1, 7, 9, 4, 5};
    const LONG h = NET_VIG_StartNetworkFlowTest(u, (void *)parameter, &OnResult, &m_seen);
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(LastError(), 0);
    ASSERT_TRUE(m_flow->WaitForReported(1, kGuardMs));
    ASSERT_TRUE(m_seen.WaitFor([&] { return m_seen.results.size() >= 3; }));
    EXPECT_TRUE(NET_VIG_StopNetworkFlowTest(h));
    // Eight words per result: packet length, status, first figure, then zeros. The report {0,
    // {1000, 2000}} arrives as 16, 0, 1000, so its second figure is not passed on; {5, {77}} has
    // one figure and a length of 4 + 4 + 4 = 12.
    const std::vector<Result> expected = {
        {16, 0, 1000, 0, 0, 0, 0, 0},
        {16, 0, 3000, 0, 0, 0, 0, 0},
        {12, 5, 77, 0, 0, 0, 0, 0},
    };
    EXPECT_EQ(m_seen.results, expected);
    for (LONG handle : m_seen.resultHandles) EXPECT_EQ(handle, h);
    EXPECT_EQ(m_seen.exceptions, 0);
    const auto starts = m_flow->Starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], BigEndianWords({20, 7, 9, 0, 0}));
    EXPECT_EQ(CNetworkFlowEngine::GetSessionCount(), 0);
    // The first stop removed the session, so the same handle now fails with error 12.
    EXPECT_FALSE(NET_VIG_StopNetworkFlowTest(h));
    EXPECT_EQ(LastError(), 12);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// A closed link and a silent device (a library receive time-out of 1000 ms
// over the 5000 ms wait of a local link: one time-out is the limit) both end
// the deliveries with one exception; the handle lives until the stop. So does
// a device that stops inside its second report with the link open, although
// the default receive time-out allows six silent periods.
TEST_F(NetworkFlowTest, LostLinkIsReportedOnceAndTheStopStillWorks) {
    struct Case {
        const char *name;
        bool close;
        bool stall;
        uint32_t recvTimeOutMs;
    };
    const LongPeriodScale scale(10);  // the link's receive time-out of 5 s becomes 500 ms
    for (const Case &c : {Case{"closed", true, false, 1000}, Case{"silent", false, false, 1000},
                          Case{"stalled inside a report", false, true, 5000}}) {
        SCOPED_TRACE(c.name);
        {
            // One Seen serves all three cases, so the counts restart here. The inner block
            // releases the lock before the next start, whose callbacks need it.
            std::lock_guard<std::mutex> guard(m_seen.lock);
            m_seen.results.clear();
            m_seen.exceptions = 0;
        }
        devsim::NetworkFlowConfig config;
        config.reports = {{0, {1}}, {0, {2}}};
        config.closeAfter = c.close;
        const LONG u = StartFlowDevice(config);
        m_sim->SetStallMidFrame(devsim::kCmdNetworkFlowTest, c.stall ? 2 : 0);
        GetGlobalCtrl()->SetRecvTimeOut(c.recvTimeOutMs);
        const uint32_t parameter[5] = {};
        const LONG h = NET_VIG_StartNetworkFlowTest(u, (void *)parameter, &OnResult, &m_seen);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(m_seen.WaitFor([&] { return m_seen.exceptions > 0; }));
        EXPECT_EQ(m_seen.exceptionHandle, h);
        // The lost link alone does not remove the session; only the stop below brings the count to
        // 0.
        EXPECT_EQ(CNetworkFlowEngine::GetSessionCount(), 1);
        EXPECT_TRUE(NET_VIG_StopNetworkFlowTest(h));
        EXPECT_EQ(CNetworkFlowEngine::GetSessionCount(), 0);
        std::lock_guard<std::mutex> guard(m_seen.lock);
        EXPECT_EQ(m_seen.exceptions, 1);
        // The stall falls inside the second report, so only the first was complete; the other two
        // cases deliver both.
        EXPECT_EQ(m_seen.results.size(), c.stall ? 1u : 2u);
        // The time-out belongs to the global control object, so it is put back before the next
        // case.
        GetGlobalCtrl()->SetRecvTimeOut(5000);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

TEST_F(NetworkFlowTest, BadStartsLeaveNoSession) {
    devsim::NetworkFlowConfig config;
    config.startStatus = 23;
    const LONG u = StartFlowDevice(config);
    const uint32_t parameter[5] = {};
    EXPECT_EQ(NET_VIG_StartNetworkFlowTest(u, nullptr, &OnResult, &m_seen), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_StartNetworkFlowTest(u, (void *)parameter, nullptr, &m_seen), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_StartNetworkFlowTest(u + 1, (void *)parameter, &OnResult, &m_seen), -1);
    EXPECT_NE(LastError(), 0);
    // The three starts above failed before any request reached the device; the refused one below
    // does reach it and is counted.
    EXPECT_TRUE(m_flow->Starts().empty());
    // The device refuses the start.
    EXPECT_EQ(NET_VIG_StartNetworkFlowTest(u, (void *)parameter, &OnResult, &m_seen), -1);
    EXPECT_NE(LastError(), 0);
    EXPECT_EQ(m_flow->Starts().size(), 1u);
    EXPECT_EQ(CNetworkFlowEngine::GetSessionCount(), 0);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

TEST_F(NetworkFlowTest, RunningTestEndsWithTheLogout) {
    devsim::NetworkFlowConfig config;
    config.relogins = 1;  // the first start meets a device that forgot the login
    config.reports = {{0, {9}}};
    const LONG u = StartFlowDevice(config);
    const uint32_t parameter[5] = {};
    const LONG h = NET_VIG_StartNetworkFlowTest(u, (void *)parameter, &OnResult, &m_seen);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(m_seen.WaitFor([&] { return !m_seen.results.empty(); }));
    // The first start was refused for the forgotten login and a second one followed within the
    // same call, so the device saw two.
    EXPECT_EQ(m_flow->Starts().size(), 2u);
    EXPECT_EQ(CNetworkFlowEngine::GetSessionCount(), 1);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
    EXPECT_EQ(CNetworkFlowEngine::GetSessionCount(), 0);
    // The logout already ended the session, so the handle is as dead as after a stop.
    EXPECT_FALSE(NET_VIG_StopNetworkFlowTest(h));
    EXPECT_EQ(LastError(), 12);
}

}  // namespace
