// Serial channels, network-flow tests and long configurations ended from
// inside their own callbacks (by their own stop and by a logout of their
// user), stopped from a callback that runs before their start has returned,
// and a long configuration read with GetNext while another thread stops it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSimLongCfg.h"
#include "DevSimNetworkFlow.h"
#include "DevSimPolledTask.h"
#include "DevSimSerial.h"
#include "InsideCallProbe.h"
#include "LoginTestUtil.h"
#include "WaitDeadline.h"
#include "base/common/SessionLifetime.h"
#include "module/longcfg/LongCfgEngine.h"
#include "module/transfer/NetSerialEngine.h"
#include "module/transfer/NetworkFlowEngine.h"
#include "module/transfer/TaskStartGate.h"

namespace {

using Bytes = std::vector<uint8_t>;
using logintest::LastError;

constexpr int kGuardMs = 20000;
constexpr uint32_t kCmdScan = 0x116016;
constexpr DWORD kSdkStreamInfo = 6023;

Bytes BE32(uint32_t v) { return {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v}; }

// A device payload: its status word, then the data.
Bytes Payload(uint32_t status, const Bytes &data) {
    Bytes out = BE32(status);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A framed status packet of the long configuration: length 8, the status.
Bytes StatusPacket(uint32_t status) {
    Bytes out = BE32(8);
    Bytes s = BE32(status);
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

using lifetimetest::Ending;
using Probe = lifetimetest::InsideCallProbe;

void CALLBACK OnSerial(LONG handle, char *, DWORD, void *user) { static_cast<Probe *>(user)->Enter(handle, true); }
void CALLBACK OnFlow(LONG handle, void *, void *user) { static_cast<Probe *>(user)->Enter(handle, true); }
// The scan's final state is 1 (success).
void CALLBACK OnScanState(LONG handle, LONG state, void *user) {
    static_cast<Probe *>(user)->Enter(handle, state == 1);
}
// The list's final status (type 0, 1000 in the buffer argument).
void CALLBACK OnListResult(DWORD type, void *buffer, DWORD, void *user) {
    static_cast<Probe *>(user)->Enter(-1, type == 0 && (uintptr_t)buffer == 1000);
}

// One session kind: its device, its start with a probe, its stop export and
// its module's session count.
struct Kind {
    const char *name;
    std::function<void(devsim::Simulator &)> install;
    std::function<LONG(LONG user, Probe *probe)> start;
    std::function<BOOL(LONG)> stop;
    std::function<int32_t()> sessions;
};

std::vector<Kind> Kinds() {
    std::vector<Kind> kinds;
    kinds.push_back({"serial data",
                     [](devsim::Simulator &sim) {
                         devsim::SerialConfig config;
                         config.greeting = {Payload(20, {1, 2, 3}), Payload(20, {4, 5}), Payload(20, {6})};
                         auto device = devsim::SerialDevice::Create(config);
                         device->Install(sim);
                     },
                     [](LONG u, Probe *probe) { return NET_VIG_SerialStart(u, 1, &OnSerial, probe); },
                     [](LONG h) { return NET_VIG_SerialStop(h); },
                     [] { return CNetSerialEngine::GetSessionCount(); }});
    kinds.push_back({"flow result",
                     [](devsim::Simulator &sim) {
                         devsim::NetworkFlowConfig config;
                         config.reports = {{0, {1000, 2000}}, {0, {3000}}, {0, {4000}}};
                         auto device = devsim::NetworkFlowDevice::Create(config);
                         device->Install(sim);
                     },
                     [](LONG u, Probe *probe) {
                         uint32_t parameter[5] = {1, 7, 9, 4, 5};
                         return NET_VIG_StartNetworkFlowTest(u, parameter, &OnFlow, probe);
                     },
                     [](LONG h) { return NET_VIG_StopNetworkFlowTest(h); },
                     [] { return CNetworkFlowEngine::GetSessionCount(); }});
    kinds.push_back({"scan final state",
                     [](devsim::Simulator &sim) {
                         devsim::PolledTaskConfig config;
                         config.packets = {StatusPacket(702), StatusPacket(700), StatusPacket(702)};
                         auto device = devsim::PolledTaskDevice::Create(config);
                         device->Install(sim, {kCmdScan});
                     },
                     [](LONG u, Probe *probe) { return NET_VIG_ScanRaidStart(u, &OnScanState, probe); },
                     [](LONG h) { return NET_VIG_StopRemoteConfig(h); },
                     [] { return CLongCfgEngine::GetSessionCount(); }});
    kinds.push_back({"list final status",
                     [](devsim::Simulator &sim) {
                         devsim::LongCfgConfig config;
                         config.packets = {devsim::LongCfgRecordPacket(1001, {Bytes(72, 7)}),
                                           devsim::LongCfgRecordPacket(1000, {}, false),
                                           devsim::LongCfgRecordPacket(1001, {Bytes(72, 8)})};
                         auto device = devsim::LongCfgDevice::Create(config);
                         device->Install(sim, {devsim::kCmdStreamInfoList});
                     },
                     [](LONG u, Probe *probe) {
                         return NET_VIG_StartRemoteConfig(u, kSdkStreamInfo, nullptr, 0, &OnListResult, probe);
                     },
                     [](LONG h) { return NET_VIG_CloseLongCfgHandle(h); },
                     [] { return CLongCfgEngine::GetSessionCount(); }});
    return kinds;
}

class LifetimeLink : public logintest::LoginTest {
protected:
    LONG Device(const Kind &kind) {
        StartDevice(devsim::LoginConfig());
        kind.install(*m_sim);
        return LoginAdmin();
    }
    // Every release handed to a thread of its own has ended (links joined and freed).
    static bool Settled() { return WaitForLaterWork(kGuardMs * kWaitScale); }
};

// (a) the session's own stop and (b) a logout of its user, from inside the
// callback once the start has returned: the call succeeds, nothing is
// delivered afterwards, and every thread of the session ends and the session
// is freed.
TEST_F(LifetimeLink, StopOrLogoutInsideTheCallback) {
    for (const Kind &kind : Kinds()) {
        for (Ending action : {Ending::OwnStop, Ending::Logout}) {
            const std::string name = std::string(kind.name) + (action == Ending::OwnStop ? ": own stop" : ": logout");
            SCOPED_TRACE(name);
            const LONG u = Device(kind);
            ASSERT_GE(u, 0);
            Probe probe(action, u, kind.stop);
            const LONG h = kind.start(u, &probe);
            ASSERT_GE(h, 0) << LastError();
            probe.Arm(h);
            ASSERT_TRUE(probe.WaitReturned());
            EXPECT_TRUE(probe.Result());
            EXPECT_EQ(probe.Error(), 0);
            // The session is freed on another thread once the callback is back.
            EXPECT_TRUE(Settled());
            EXPECT_EQ(kind.sessions(), 0);
            EXPECT_FALSE(kind.stop(h)) << "the handle names no session";
            EXPECT_NE(LastError(), 0);
            EXPECT_EQ(probe.Late(), 0);
            if (action == Ending::OwnStop) {
                EXPECT_TRUE(NET_VIG_Logout_V30(u));
            }
            m_sim.reset();
        }
    }
}

// The device's data reach the callback before the start has returned (the
// start is held until the callback's call is back). A stop there succeeds;
// the start still returns its handle, and the session is over when it does.
// A logout there succeeds too; the start then fails with error 47 (its user
// is gone) and leaves no session behind.
Probe *g_early = nullptr;

void HoldStartUntilActed(int32_t, int32_t) {
    if (!g_early) return;
    g_early->WaitReturned();
}

TEST_F(LifetimeLink, StopOrLogoutInsideACallbackBeforeTheStartReturned) {
    for (const Kind &kind : Kinds()) {
        if (std::string(kind.name) == "list final status") continue;  // its callback does not name the session
        for (Ending action : {Ending::OwnStop, Ending::Logout}) {
            const bool stop = action == Ending::OwnStop;
            SCOPED_TRACE(std::string(kind.name) + (stop ? ": own stop" : ": logout"));
            const LONG u = Device(kind);
            ASSERT_GE(u, 0);
            Probe probe(action, u, kind.stop, Probe::Unarmed::Act);
            g_early = &probe;
            SetTaskStartedHookForTest(&HoldStartUntilActed);
            const LONG h = kind.start(u, &probe);
            const int32_t startError = LastError();
            SetTaskStartedHookForTest(nullptr);
            g_early = nullptr;
            ASSERT_TRUE(probe.WaitReturned());
            EXPECT_TRUE(probe.Result());
            EXPECT_EQ(probe.Error(), 0);
            if (stop) {
                EXPECT_GE(h, 0);
                EXPECT_EQ(startError, 0);
            } else {
                EXPECT_EQ(h, -1);
                EXPECT_EQ(startError, 47);
            }
            EXPECT_EQ(kind.sessions(), 0) << "the start ended the session before it returned";
            EXPECT_TRUE(Settled());
            if (stop) {
                EXPECT_FALSE(kind.stop(h));
                EXPECT_EQ(LastError(), 12);
                EXPECT_TRUE(NET_VIG_Logout_V30(u));
            }
            EXPECT_EQ(probe.Late(), 0);
            m_sim.reset();
        }
    }
}

// GetNext waits on its session without a lock while another thread stops
// that session: the stop waits for the GetNext under way, and the GetNext
// calls after it fail with error 12.
TEST_F(LifetimeLink, GetNextAgainstAStopOnAnotherThread) {
    StartDevice(devsim::LoginConfig());
    auto device = devsim::LongCfgDevice::Create(devsim::LongCfgConfig());  // silent after the start
    device->Install(*m_sim, {devsim::kCmdStreamInfoList});
    const LONG u = LoginAdmin();
    ASSERT_GE(u, 0);
    for (int round = 0; round < 300; ++round) {
        const LONG h = NET_VIG_StartRemoteConfig(u, kSdkStreamInfo, nullptr, 0, nullptr, nullptr);
        ASSERT_GE(h, 0) << "round " << round << " error " << LastError();
        std::mutex lock;
        std::condition_variable changed;
        bool calling = false;
        LONG unexpected = 0;
        int32_t lastError = 0;
        std::thread getter([&] {
            char record[72];
            for (;;) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    calling = true;
                }
                changed.notify_all();
                const LONG status = NET_VIG_RemoteConfigGetNext(h, record, sizeof(record));
                if (status == -1) {
                    lastError = LastError();
                    return;
                }
                if (status != 1001 && status != 1002) {
                    unexpected = status;
                    return;
                }
            }
        });
        {
            std::unique_lock<std::mutex> guard(lock);
            EXPECT_TRUE(changed.wait_until(guard, WaitDeadline(kGuardMs), [&] { return calling; }));
        }
        EXPECT_TRUE(NET_VIG_StopRemoteConfig(h)) << "round " << round;
        getter.join();
        ASSERT_EQ(unexpected, 0) << "round " << round;
        ASSERT_EQ(lastError, 12) << "round " << round;
    }
    EXPECT_EQ(CLongCfgEngine::GetSessionCount(), 0);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

}  // namespace
