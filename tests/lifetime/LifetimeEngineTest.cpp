// A session operation that runs under its slot mutex, called from inside the
// session's own callback while another thread stops the session: the serial
// send from the serial data callback against the serial stop and the logout
// of its user. Both calls return; the send finds the channel stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSimSerial.h"
#include "LoginTestUtil.h"
#include "WaitDeadline.h"
#include "module/transfer/NetSerialEngine.h"

namespace {

using logintest::LastError;

constexpr int kGuardMs = 20000;
constexpr int kRounds = 3;
constexpr LONG kPort = 2;

using SerialModule = CNetSerialEngine::Module;

// One round: the callback's first delivery lets the stopping thread go, waits
// until that stop has claimed the channel, then sends on it.
struct Round {
    LONG handle = -1;
    std::atomic<bool> entered{false};
    std::promise<void> inCallback;
    std::atomic<bool> stopReturned{false};
    std::atomic<int> lateDeliveries{0};
    std::atomic<bool> sawClaim{false};
    std::atomic<BOOL> sent{TRUE};
    std::atomic<int> sendError{-1};
    std::promise<void> sendReturned;
};

void CALLBACK OnSerial(LONG, char *, DWORD, void *user) {
    Round *r = static_cast<Round *>(user);
    if (r->stopReturned.load()) ++r->lateDeliveries;
    if (r->entered.exchange(true)) return;
    r->inCallback.set_value();
    const auto deadline = WaitDeadline(kGuardMs);
    while (SerialModule::GetSlotUser(r->handle) != -1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    r->sawClaim = SerialModule::GetSlotUser(r->handle) == -1;
    char data[16] = "from inside";
    r->sent = NET_VIG_SerialSend(r->handle, 3, data, sizeof(data));
    r->sendError = (int)LastError();
    r->sendReturned.set_value();
}

// A stop and a send that wait for each other cannot be undone: the process ends.
void WaitOrDie(std::future<void> &event, const char *what) {
    if (event.wait_until(WaitDeadline(kGuardMs)) == std::future_status::ready) return;
    std::fprintf(stderr, "HANG: %s did not return\n", what);
    std::fflush(stderr);
    std::_Exit(1);
}

class LifetimeEngineTest : public logintest::LoginTest {
protected:
    void SetUp() override {
        logintest::LoginTest::SetUp();
        StartDevice(devsim::LoginConfig());
        m_serial = devsim::SerialDevice::Create(devsim::SerialConfig());
        m_serial->Install(*m_sim);
    }
    void TearDown() override {
        if (m_sim) m_sim->Stop();
        logintest::LoginTest::TearDown();
    }

    std::shared_ptr<devsim::SerialDevice> m_serial;
};

TEST_F(LifetimeEngineTest, SerialSendInsideTheDataCallbackWhileAnotherThreadStopsTheChannel) {
    struct Case {
        const char *name;
        bool logout;  // else the channel's own stop
    };
    const Case cases[] = {{"serial stop", false}, {"logout of its user", true}};
    for (const Case &c : cases) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << c.name << " round " << round);
            const LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
            ASSERT_GE(u, 0) << LastError();
            Round r;
            r.handle = NET_VIG_SerialStart(u, kPort, &OnSerial, &r);
            ASSERT_GE(r.handle, 0) << LastError();
            std::future<void> entered = r.inCallback.get_future();
            std::future<void> sendReturned = r.sendReturned.get_future();
            std::promise<void> stopDone;
            std::future<void> stopReturned = stopDone.get_future();
            std::atomic<BOOL> stopped{FALSE};
            std::thread stopper([&] {
                if (entered.wait_until(WaitDeadline(kGuardMs)) != std::future_status::ready) {
                    stopDone.set_value();
                    return;
                }
                stopped = c.logout ? NET_VIG_Logout_V30(u) : NET_VIG_SerialStop(r.handle);
                r.stopReturned = true;
                stopDone.set_value();
            });
            // The device echoes this send: the echo is the callback's first delivery.
            char data[8] = "ping";
            const BOOL first = NET_VIG_SerialSend(r.handle, 1, data, sizeof(data));
            WaitOrDie(stopReturned, c.logout ? "NET_VIG_Logout_V30" : "NET_VIG_SerialStop");
            stopper.join();
            ASSERT_TRUE(first) << LastError();
            ASSERT_TRUE(r.entered.load()) << "no delivery came";
            WaitOrDie(sendReturned, "NET_VIG_SerialSend inside the callback");
            EXPECT_TRUE(stopped.load()) << LastError();
            EXPECT_TRUE(r.sawClaim.load());
            EXPECT_FALSE(r.sent.load()) << "the channel was stopping";
            EXPECT_EQ(r.sendError.load(), NET_VIG_ORDER_ERROR);
            EXPECT_EQ(r.lateDeliveries.load(), 0);
            EXPECT_FALSE(NET_VIG_SerialSend(r.handle, 1, data, sizeof(data)));
            EXPECT_EQ(LastError(), NET_VIG_ORDER_ERROR);
            if (!c.logout) {
                EXPECT_TRUE(NET_VIG_Logout_V30(u)) << LastError();
            }
        }
    }
}

}  // namespace
