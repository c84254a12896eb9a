// Voice talks, the voice broadcast and live views ended from inside their own
// callbacks (the session's own stop, or the logout of its user) on every
// thread that calls them: the link's receive thread, the sound capture, the
// worker of a start that does not wait; and the same sessions ended while
// another thread works in them.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Brevant.h"
#include "DevSimLive.h"
#include "DevSimRtsp.h"
#include "DevSimSession.h"
#include "DevSimVoice.h"
#include "FakePreviewSession.h"
#include "InsideCallProbe.h"
#include "LoginTestUtil.h"
#include "SessionTestSupport.h"
#include "base/common/SessionLifetime.h"
#include "base/common/TimeScale.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserLogon.h"
#include "base/wave/WaveStream.h"
#include "common/WaitDeadline.h"
#include "module/preview/NetPreviewEngine.h"
#include "module/preview/NetPreviewSession.h"
#include "module/voice/VoiceCastEngine.h"

namespace {

using logintest::LastError;

// The longest time a wait in these tests may take before it counts as hung. A passing run returns
// as soon as its condition holds, so this value only bounds failures.
constexpr int kGuardMs = 30000;

using lifetimetest::Ending;
using lifetimetest::Name;
using Ender = lifetimetest::InsideCallProbe;

// The threads that the library hands joins and frees to have ended.
void ExpectDeferredWorkEnds() { EXPECT_TRUE(WaitForLaterWork(30000 * kWaitScale)); }

// ---- voice talk ---------------------------------------------------------------------------

struct TalkCase {
    const char *name;
    bool localAudio;
    BYTE flag;  // the callback that ends it: 0 captured here, 1 from the device
};

// What OnTalk gets as its user pointer. It and the ender it points to are locals of the test, so
// the talk must have ended before they leave scope.
struct TalkProbe {
    Ender *ender;
    BYTE flag;
};

// Reports every block to the ender but marks only those of the chosen direction as ones that may
// end the talk. With `flag` 1, a captured block (0) is passed with false and a device frame (1)
// with true, which decides the thread the ending runs on.
void CALLBACK OnTalk(LONG handle, char *, DWORD, BYTE flag, void *user) {
    TalkProbe *probe = static_cast<TalkProbe *>(user);
    probe->ender->Enter(handle, flag == probe->flag);
}

// Holds one login on a simulated device. The tests call TearDown and SetUp themselves between
// cases, so both must work repeatedly within one test, and TearDown must leave the members as a
// new fixture has them.
class LifetimeMediaTest : public logintest::LoginTest {
protected:
    // The null wave device stands in for the sound input, so captured blocks do not depend on the
    // machine having sound hardware.
    void SetUp() override {
        logintest::LoginTest::SetUp();
        SetWaveDeviceName(kWaveNullDevice);
    }
    void TearDown() override {
        // The logout comes while the simulator still runs, so the library can end its links to a
        // device that is there. After a logout from inside a callback `m_user` is already -1 and
        // this is skipped.
        if (m_user >= 0) NET_VIG_Logout_V30(m_user);
        m_user = -1;
        if (m_sim) m_sim->Stop();
        m_sim.reset();
        SetWaveDeviceName("default");
        logintest::LoginTest::TearDown();
    }
    // A failed assertion here returns only from this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. It needs StartDevice first, for the port.
    void Login() {
        m_user = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        ASSERT_GE(m_user, 0) << LastError();
    }
    // Arms `ender` with the handle `h` that the start returned and checks the
    // ending: the call from inside the callback succeeds, the deferred work
    // ends, no callback follows and the handle names no session any more.
    void ExpectEndedInside(Ender &ender, Ending ending, LONG h, const std::function<BOOL(LONG)> &ownStop,
                           const char *session) {
        // The handle exists only once the start has returned, while callbacks may run earlier on
        // other threads. Arming hands it over, so the ending cannot be called with a handle that
        // is not yet known.
        ender.Arm(h);
        ASSERT_TRUE(ender.WaitReturned());
        EXPECT_TRUE(ender.Result());
        // Must come before the late callbacks are counted: until the deferred joins and frees are
        // done, one of the session's threads could still deliver something, and a count of 0 would
        // prove nothing.
        ExpectDeferredWorkEnds();
        EXPECT_EQ(ender.Late(), 0) << "a callback after the " << session << " ended";
        // A second stop of the same handle has to fail, whether the first ending was the stop or
        // the logout. The last error is read directly afterwards, before another call can replace
        // it.
        EXPECT_FALSE(ownStop(h));
        EXPECT_EQ(NET_VIG_GetLastError(), 12u);
        // The user is already logged out, so TearDown must not log out the same id again.
        if (ending == Ending::Logout) m_user = -1;
    }
    LONG m_user = -1;
};

// Runs three talk cases with two endings each, six talks in all, each on a fresh device and login.
TEST_F(LifetimeMediaTest, VoiceTalkEndedFromInsideItsCallbacks) {
    const TalkCase cases[] = {
        {"local audio, captured block", true, 0},
        {"local audio, device frame", true, 1},
        {"data only, device frame", false, 1},
    };
    for (const TalkCase &c : cases) {
        for (Ending ending : {Ending::OwnStop, Ending::Logout}) {
            SCOPED_TRACE(std::string(c.name) + ", " + Name(ending));
            StartDevice(devsim::LoginConfig());
            devsim::VoiceConfig config;
            config.audioType = 0;
            // Twenty device frames of 80 bytes, each filled with its own index: the first is all
            // 0, the last all 19.
            for (int k = 0; k < 20; ++k) config.blocks.push_back(std::vector<uint8_t>(80, (uint8_t)k));
            auto voice = devsim::VoiceDevice::Create(config);
            voice->Install(*m_sim);
            ASSERT_NO_FATAL_FAILURE(Login());
            // The ender takes the value of `m_user` now, so it has to be built after the login and
            // anew for every case.
            Ender ender(ending, m_user, [](LONG h) { return NET_VIG_StopVoiceCom(h); });
            TalkProbe probe{&ender, c.flag};
            const LONG h = c.localAudio ? NET_VIG_StartVoiceCom_V30(m_user, 1, FALSE, &OnTalk, &probe)
                                        : NET_VIG_StartVoiceCom_MR_V30(m_user, 1, &OnTalk, &probe);
            ASSERT_GE(h, 0) << LastError();
            ASSERT_NO_FATAL_FAILURE(ExpectEndedInside(ender, ending, h, &NET_VIG_StopVoiceCom, "talk"));
            // The sound input is free again.
            const LONG again = c.localAudio && m_user >= 0 ? NET_VIG_StartVoiceCom_V30(m_user, 1, FALSE, nullptr, nullptr) : -2;
            // -2 means no second start was tried, either because the talk had no local audio or
            // because the logout left no user. A start that was tried and failed gives -1, which
            // still enters here and fails the check.
            if (again != -2) {
                EXPECT_GE(again, 0) << LastError();
                EXPECT_TRUE(NET_VIG_StopVoiceCom(again));
            }
            // Gives the next case a new device and login. The framework makes the first SetUp and
            // the last TearDown itself, so the calls stay paired.
            TearDown();
            SetUp();
        }
    }
}

// ---- voice broadcast ----------------------------------------------------------------------

struct CastProbe {
    Ender *ender;
};

// This callback carries no session handle, so -1 is passed, and every captured block may trigger
// the ending.
void CALLBACK OnCast(char *, DWORD, void *user) { static_cast<CastProbe *>(user)->ender->Enter(-1, true); }

TEST_F(LifetimeMediaTest, VoiceBroadcastEndedFromInsideItsCaptureCallback) {
    for (Ending ending : {Ending::OwnStop, Ending::Logout}) {
        SCOPED_TRACE(Name(ending));
        StartDevice(devsim::LoginConfig());
        // A voice device takes the broadcast's link as it takes a talk's.
        auto voice = devsim::VoiceDevice::Create(devsim::VoiceConfig());
        voice->Install(*m_sim);
        ASSERT_NO_FATAL_FAILURE(Login());
        // The stop takes no handle because the broadcast is a single one for the whole process;
        // the lambda ignores its argument only to fit the ender's signature.
        Ender ender(ending, m_user, [](LONG) { return NET_VIG_ClientAudioStop(); });
        CastProbe probe{&ender};
        ASSERT_TRUE(NET_VIG_ClientAudioStart_V30(&OnCast, &probe)) << LastError();
        const LONG target = NET_VIG_AddDVR_V30(m_user, 1);
        ASSERT_GE(target, 0) << LastError();
        // Armed only after the target was added, so that the ending finds the user in the
        // broadcast. Armed earlier, a logout could run before there was a target to remove.
        ender.Arm();
        ASSERT_TRUE(ender.WaitReturned());
        EXPECT_TRUE(ender.Result());
        // Either ending removes the user's target.
        EXPECT_FALSE(NET_VIG_DelDVR_V30(target));
        EXPECT_EQ(NET_VIG_GetLastError(), 12u);
        // The two endings differ here. The own stop ends the capture, so no block may follow; a
        // logout takes away only the user's target, and the capture goes on calling back, which is
        // why late callbacks are not counted for it.
        if (ending == Ending::OwnStop) {
            ExpectDeferredWorkEnds();
            EXPECT_FALSE(GetVoiceCastEngine()->CaptureOpen());
            EXPECT_EQ(ender.Late(), 0) << "a captured block after the capture was stopped";
            // The sound input is free again.
            ASSERT_TRUE(NET_VIG_ClientAudioStart_V30(nullptr, nullptr)) << LastError();
        } else {
            m_user = -1;
        }
        // Stops the broadcast that was started again after the own stop, or the original one,
        // which outlived the logout. Either way one is running, so TRUE is expected.
        EXPECT_TRUE(NET_VIG_ClientAudioStop());
        // `ender` and `probe` belong to this round, so the capture thread must be done with them
        // before the round ends.
        ExpectDeferredWorkEnds();
        TearDown();
        SetUp();
    }
}

// The capture's own callback and another thread stop the capture at once;
// both stops return and the capture ends.
TEST_F(LifetimeMediaTest, VoiceBroadcastCaptureStoppedFromItsCallbackAndAnotherThread) {
    // State shared by the capture callback and the test thread, all of it guarded by `lock`.
    // `fired` lets a single block make the stop, `inside` tells the test that this stop is about
    // to be called, and `returned` that both results are filled in.
    struct Race {
        std::mutex lock;
        std::condition_variable changed;
        bool inside = false;
        bool fired = false;
        bool returned = false;
        BOOL insideResult = FALSE;
        DWORD insideError = 0;
    };
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        Race race;
        // The lambda captures nothing, so it converts to the plain function pointer the library
        // takes; the race reaches it through the user pointer.
        auto onBlock = [](char *, DWORD, void *user) {
            Race *r = static_cast<Race *>(user);
            {
                // The lock is released before the stop is called. Held across it, the test thread
                // could not wake to start the second stop, and the two would never compete.
                std::lock_guard<std::mutex> guard(r->lock);
                if (r->fired) return;
                r->fired = true;
                r->inside = true;
                r->changed.notify_all();
            }
            const BOOL result = NET_VIG_ClientAudioStop();
            // The error is read on the thread that made the failing call, straight after it; 0
            // stands for success.
            const DWORD error = result ? 0 : NET_VIG_GetLastError();
            std::lock_guard<std::mutex> guard(r->lock);
            r->insideResult = result;
            r->insideError = error;
            r->returned = true;
            r->changed.notify_all();
        };
        ASSERT_TRUE(NET_VIG_ClientAudioStart_V30(onBlock, &race)) << LastError();
        {
            std::unique_lock<std::mutex> lock(race.lock);
            // The second stop starts only when the callback has reached its own. Which of them
            // gets to the broadcast first is left open, and the checks below accept both orders.
            ASSERT_TRUE(race.changed.wait_until(lock, WaitDeadline(kGuardMs), [&] { return race.inside; }));
        }
        // Runs on a thread of its own so that the test can wait with a deadline: two stops that
        // wait for each other become a failed assertion instead of a hang at this call.
        auto other = std::async(std::launch::async, [] {
            const BOOL result = NET_VIG_ClientAudioStop();
            return std::make_pair(result, result ? DWORD(0) : NET_VIG_GetLastError());
        });
        ASSERT_EQ(other.wait_until(WaitDeadline(kGuardMs)), std::future_status::ready) << "the stops wait for each other";
        const std::pair<BOOL, DWORD> outside = other.get();
        {
            std::unique_lock<std::mutex> lock(race.lock);
            ASSERT_TRUE(race.changed.wait_until(lock, WaitDeadline(kGuardMs), [&] { return race.returned; }))
                << "the stop inside the callback never returned";
        }
        // `race` is a local of the round and the callback writes to it, so the capture's thread
        // has to be finished before the round ends.
        ExpectDeferredWorkEnds();
        EXPECT_FALSE(GetVoiceCastEngine()->CaptureOpen());
        // Whichever stop comes second may find the broadcast already ended: it fails with the order error.
        std::lock_guard<std::mutex> guard(race.lock);
        // One success is enough. For example, the inside stop may return TRUE and the outside one
        // FALSE with error 12, or the reverse, or both may return TRUE; only two failures are
        // wrong.
        EXPECT_TRUE(race.insideResult || outside.first) << "neither stop ended the broadcast";
        if (!race.insideResult) {
            EXPECT_EQ(race.insideError, 12u);
        }
        if (!outside.first) {
            EXPECT_EQ(outside.second, 12u);
        }
    }
}

// ---- live view ----------------------------------------------------------------------------

struct ViewCase {
    const char *name;
    BOOL blocking;
    DWORD type;      // the callback that ends it: 1 the header, 2 the stream
    bool reconnect;  // the device closes the first link: the header comes again on the reconnect thread
};

struct ViewProbe {
    Ender *ender;
    DWORD type;
};

// Passes on every block, with true only for the type the case chose. In a case of type 2 the
// header (1) therefore arrives without ending the view.
void CALLBACK OnView(LONG handle, DWORD type, BYTE *, DWORD, void *user) {
    ViewProbe *probe = static_cast<ViewProbe *>(user);
    probe->ender->Enter(handle, type == probe->type);
}

// Adds a device that serves a recorded stream to the login of the base class, and can shorten the
// library's reconnect period for the case whose header comes a second time.
class LifetimeLiveViewTest : public LifetimeMediaTest {
protected:
    void StartLiveDevice(const devsim::LiveFaultPlan &fault = devsim::LiveFaultPlan()) {
        ASSERT_EQ(InstallNetPreviewSession(), 0);
        // The main stream over the private protocol.
        devsim::LoginConfig login;
        login.content[58] = 0x0F;
        StartDevice(login);
        devsim::LiveConfig config;
        config.deviceAddress = "127.0.0.1";
        config.sliceMs = 20;
        m_live = devsim::LiveDevice::Create(config);
        devsim::LiveChannel channel;
        channel.file = VV_BINARY_DIR "/media/ceiling_512.ps";
        std::string error;
        ASSERT_TRUE(m_live->SetChannel(1, channel, &error)) << error;
        m_live->SetFault(fault);
        m_live->Install(*m_sim);
        // The login comes last, when the channel, the fault and the live protocol are in place on
        // the simulator.
        ASSERT_NO_FATAL_FAILURE(Login());
    }
    void TearDown() override {
        // The base logs out and stops the simulator first, while the live device that serves it
        // still exists. The global reconnect settings and the period divisor are then put back, so
        // that they do not leak into the next case.
        LifetimeMediaTest::TearDown();
        if (m_live) m_live->Stop();
        m_live.reset();
        SetLongPeriodDivisorForTest(1);
        if (m_reconnectSaved) GetGlobalCtrl()->SetReconnect(m_reconnect[0], m_reconnect[1]);
        m_reconnectSaved = false;
    }
    void ReconnectFast() {
        // Saves the settings once only. A second call before TearDown would otherwise store the
        // fast values as the ones to restore.
        if (!m_reconnectSaved) GetGlobalCtrl()->GetReconnect(&m_reconnect[0], &m_reconnect[1]);
        m_reconnectSaved = true;
        // Ticks of 100 ms.
        SetLongPeriodDivisorForTest(50);
        GetGlobalCtrl()->SetReconnect(1, 10000);
    }
    std::shared_ptr<devsim::LiveDevice> m_live;
    bool m_reconnectSaved = false;
    int32_t m_reconnect[2] = {0, 0};
};

TEST_F(LifetimeLiveViewTest, LiveViewEndedFromInsideItsDataCallback) {
    const ViewCase cases[] = {
        {"stream on the receive thread", TRUE, 2, false},
        {"header on the worker of a start that does not wait", FALSE, 1, false},
        {"header on the reconnect thread", TRUE, 1, true},
    };
    for (const ViewCase &c : cases) {
        for (Ending ending : {Ending::OwnStop, Ending::Logout}) {
            SCOPED_TRACE(std::string(c.name) + ", " + Name(ending));
            devsim::LiveFaultPlan fault;
            if (c.reconnect) {
                // The first link closes after a few blocks.
                ReconnectFast();
                fault.kind = devsim::LiveFault::Close;
                fault.afterBytes = 20000;
                fault.starts = 1;
            }
            ASSERT_NO_FATAL_FAILURE(StartLiveDevice(fault));
            // The header of a waiting start comes before its handle: only a later one ends it.
            Ender ender(ending, m_user, [](LONG h) { return NET_VIG_StopRealPlay(h); },
                        c.reconnect ? Ender::Unarmed::Skip : Ender::Unarmed::Wait);
            ViewProbe probe{&ender, c.type};
            NET_VIG_PREVIEW_CLIENT_INFO info = {1, 0, nullptr, nullptr};
            // A start that waits runs its header callback before it returns, so that callback
            // cannot wait for the handle and has to be skipped while unarmed. A start that does
            // not wait can have its header held until Arm supplies the handle.
            const LONG h = NET_VIG_RealPlay_V30(m_user, &info, &OnView, &probe, c.blocking);
            ASSERT_GE(h, 0) << LastError();
            ASSERT_NO_FATAL_FAILURE(ExpectEndedInside(ender, ending, h, &NET_VIG_StopRealPlay, "live view"));
            TearDown();
            SetUp();
        }
    }
}

// ---- live view over RTSP --------------------------------------------------------------------

const char *const kLib = VV_BINARY_DIR "/lib/";
// The session simulator, the reply to the port query and the login record all name this address,
// so they must keep using the same constant.
const char *const kRtspDevice = "127.0.0.2";

// An RTSP live view of the simulated device's main stream: its data callback
// gets the stream converted by the stream converter, on the transport's thread.
class LifetimeRtspTest : public ::testing::Test {
protected:
    // Builds the login without a network logon: the record made from the simulated session goes
    // straight into the user table. The stream libraries' paths are set before any view starts,
    // and the RTSP device runs before its ports are announced.
    void SetUp() override {
        ASSERT_EQ(SetLoginSecretsFile(m_secrets.Path().c_str()), 0);
        ASSERT_EQ(GetGlobalCtrl()->Init(), 0);
        GlobalCtrl *g = GetGlobalCtrl();
        ASSERT_EQ(g->SetFerrocastPath((std::string(kLib) + "libferrocast.so").c_str()), 0);
        ASSERT_EQ(g->SetConvexoPath((std::string(kLib) + "libconvexo.so").c_str()), 0);
        ASSERT_EQ(g->SetVidmoctlPath((std::string(kLib) + "libvidmoctl.so").c_str()), 0);
        ASSERT_EQ(InstallNetPreviewSession(), 0);
        ASSERT_NO_FATAL_FAILURE(sessiontest::StartSessionSimulator(kRtspDevice, &m_sim, &m_session));
        m_rtsp = std::make_unique<devsim::RtspDevice>(devsim::RtspConfig());
        devsim::LiveChannel channel;
        channel.file = VV_BINARY_DIR "/media/ceiling_512.ps";
        channel.width = 512;
        channel.height = 512;
        std::string error;
        ASSERT_TRUE(m_rtsp->SetChannel(1, channel, &error)) << error;
        ASSERT_TRUE(m_rtsp->Start(&error)) << error;
        devsim::RtspPortReply ports;
        ports.ipv4 = kRtspDevice;
        m_rtsp->InstallPortQuery(*m_sim, ports);
        USER_LOGIN_RECORD record =
            sessiontest::LiveLoginRecord(*m_session, kRtspDevice, m_sim->TcpPort(), devsim::RtspConfig().password);
        ASSERT_EQ(GetUserCtrl()->AddUser(&record, &m_user), 0);
        // The main stream over RTSP.
        GetUserCtrl()->SetDevProtocol(m_user, 0xF00F);
    }
    void TearDown() override {
        if (m_user >= 0) NET_VIG_Logout_V30(m_user);
        while (GetGlobalCtrl()->GetInitCount() > 0) GetGlobalCtrl()->Fini();
        if (m_rtsp) m_rtsp->Stop();
        if (m_sim) m_sim->Stop();
        SetLoginSecretsFile(nullptr);
    }
    // Waits for the start to finish, so the callback can run before the handle is returned. The
    // ender, or the handle argument of the callback, covers that gap.
    LONG Start(NET_VIG_REALDATA_CALLBACK callBack, void *user) {
        NET_VIG_PREVIEW_CLIENT_INFO info = {1, 4, nullptr, nullptr};  // interleaved RTP
        return NET_VIG_RealPlay_V30(m_user, &info, callBack, user, TRUE);
    }

    PrivateSecrets m_secrets;
    std::unique_ptr<devsim::Simulator> m_sim;
    std::shared_ptr<devsim::SessionDevice> m_session;
    std::unique_ptr<devsim::RtspDevice> m_rtsp;
    int32_t m_user = -1;
};

// Both endings use the one login of the fixture, so the own stop has to come first: after the
// logout no user is left for another view.
TEST_F(LifetimeRtspTest, LiveViewEndedFromInsideTheConvertersOutput) {
    for (Ending ending : {Ending::OwnStop, Ending::Logout}) {
        SCOPED_TRACE(Name(ending));
        Ender ender(ending, m_user, [](LONG h) { return NET_VIG_StopRealPlay(h); });
        ViewProbe probe{&ender, 2};
        const LONG h = Start(&OnView, &probe);
        ASSERT_GE(h, 0) << sessiontest::LastError();
        ender.Arm(h);
        ASSERT_TRUE(ender.WaitReturned());
        EXPECT_TRUE(ender.Result());
        ExpectDeferredWorkEnds();
        EXPECT_EQ(ender.Late(), 0) << "a callback after the live view ended";
        // The device counts requests over the whole test. The own stop makes the first TEARDOWN
        // and the logout the second, so the expected count is 1, then 2.
        EXPECT_TRUE(m_rtsp->WaitForMethod("TEARDOWN", ending == Ending::OwnStop ? 1 : 2, 10000 * kWaitScale));
        if (ending == Ending::Logout) m_user = -1;
    }
}

// A data callback set from inside the data callback: the call returns and the
// stream goes on to the new callback.
struct Replacing {
    std::mutex lock;
    std::condition_variable changed;
    bool setReturned = false;
    BOOL setResult = FALSE;
    int replacedBlocks = 0;

    // Counts stream blocks only, so a header delivered to the new callback does not pass for the
    // stream going on.
    static void CALLBACK Replaced(LONG, DWORD type, BYTE *, DWORD, void *user) {
        Replacing *self = static_cast<Replacing *>(user);
        if (type != 2) return;
        std::lock_guard<std::mutex> guard(self->lock);
        ++self->replacedBlocks;
        self->changed.notify_all();
    }
    static void CALLBACK First(LONG handle, DWORD type, BYTE *, DWORD, void *user) {
        Replacing *self = static_cast<Replacing *>(user);
        if (type != 2) return;
        {
            std::lock_guard<std::mutex> guard(self->lock);
            // A block that still reaches the old callback after the set has returned is ignored,
            // so the callback is not set again.
            if (self->setReturned) return;
        }
        // Called without the lock, because the new callback takes the same lock and the stream may
        // already be going to it before this call returns.
        const BOOL result = NET_VIG_SetRealDataCallBack(handle, &Replaced, self);
        std::lock_guard<std::mutex> guard(self->lock);
        self->setResult = result;
        self->setReturned = true;
        self->changed.notify_all();
    }
};

TEST_F(LifetimeRtspTest, DataCallbackSetFromInsideTheDataCallback) {
    Replacing replacing;
    const LONG h = Start(&Replacing::First, &replacing);
    ASSERT_GE(h, 0) << sessiontest::LastError();
    {
        std::unique_lock<std::mutex> lock(replacing.lock);
        ASSERT_TRUE(replacing.changed.wait_until(lock, WaitDeadline(kGuardMs), [&] { return replacing.setReturned; }))
            << "the set from inside the callback does not return";
        EXPECT_TRUE(replacing.setResult);
        // Three blocks show that the stream continues, not just that one block got through. The
        // wait releases the lock, which the new callback needs in order to count.
        EXPECT_TRUE(replacing.changed.wait_until(lock, WaitDeadline(kGuardMs), [&] { return replacing.replacedBlocks >= 3; }));
    }
    // The stop comes before `replacing` leaves scope, since the callback writes to it.
    EXPECT_TRUE(NET_VIG_StopRealPlay(h));
}

// ---- shared receive of device-opened UDP live views ------------------------------------------

// A live view that reports whether it was destroyed while a datagram was
// being dispatched into it.
std::atomic<int> g_dispatching{0};
// Never reset between rounds: a single destruction during a dispatch makes the check fail in that
// round and in those after it.
std::atomic<int> g_destroyedWhileDispatching{0};
// Guards the two flags below, and the one condition variable signals both. `g_inDispatch` goes
// from the receiving thread to the test, `g_stopReturned` the other way.
std::mutex g_stopLock;
std::condition_variable g_stopChanged;
bool g_stopReturned = false;
bool g_inDispatch = false;

class DispatchWatch : public previewtest::FakePreviewSession {
public:
    // The dispatch count is above 0 from the entry of Dispatch to its end, so a nonzero value here
    // means the object is being freed under a running call.
    ~DispatchWatch() override {
        if (g_dispatching.load() != 0) ++g_destroyedWhileDispatching;
    }
    // Holds the dispatch open so that the stop on the other thread falls into it. The wait needs
    // its 300 ms limit: a correct stop waits for this call to end, and an unlimited wait for that
    // stop would leave both stuck.
    int32_t Dispatch(uint32_t, uint8_t *, uint32_t) override {
        ++g_dispatching;
        std::unique_lock<std::mutex> lock(g_stopLock);
        g_inDispatch = true;
        g_stopChanged.notify_all();
        // A stop that does not wait for the dispatch returns meanwhile; one
        // that waits lets this wait run out.
        g_stopChanged.wait_for(lock, std::chrono::milliseconds(300), [] { return g_stopReturned; });
        --g_dispatching;
        return 0;
    }
};

// Builds the session in memory that the engine provides, which is why SetSessionMaker is given the
// size of DispatchWatch along with this function.
INetPreviewSession *MakeWatch(void *block) { return new (block) DispatchWatch(); }

TEST(LifetimeSharedReceive, AViewStoppedOnAnotherThreadWaitsForTheDatagramDispatchedIntoIt) {
    CNetPreviewEngine *engine = GetNetPreviewEngine();
    ASSERT_EQ(CNetPreviewEngine::SetSessionMaker(sizeof(DispatchWatch), &MakeWatch), 0);
    uint8_t push[GLOBAL_PUSH_PARAM_LEN] = {1};
    GetGlobalCtrl()->SetPushModeParam(push);  // one shared receive for the UDP live views
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        engine->Init();
        engine->Init();
        PassivePreviewParam first, second;
        memset(&first, 0, sizeof(first));
        memset(&second, 0, sizeof(second));
        first.userId = second.userId = 4;
        first.linkMode = second.linkMode = 1;
        // The two views differ in the tag alone; user and link mode are the same. The tag is what
        // leads a datagram on the shared link to its view.
        first.streamTag = 0x11223344;
        second.streamTag = 0x55667788;
        int32_t owner = -1, view = -1;
        // The first view started owns the shared link, so the order of these two starts decides
        // which handle is `owner` and which only receives through it.
        ASSERT_EQ(engine->PassivePreviewStart(&first, &owner), 0);
        ASSERT_EQ(engine->PassivePreviewStart(&second, &view), 0);
        {
            std::lock_guard<std::mutex> guard(g_stopLock);
            // Cleared before the receive starts. A flag left true by the last round would end the
            // dispatch's wait at once, or let the test stop the view before the dispatch had
            // begun.
            g_stopReturned = false;
            g_inDispatch = false;
        }
        // The owner's link receives a datagram of the second view.
        auto receive = std::async(std::launch::async, [] {
            // Bytes 4 to 7 read 55 66 77 88, the second view's tag 0x55667788 with its highest
            // byte first, so the datagram goes to `view` although it arrives on the owner's link.
            uint8_t datagram[20] = {0, 0, 0, 0, 0x55, 0x66, 0x77, 0x88};
            return CNetPreviewEngine::SharedRecvCallBack(nullptr, datagram, sizeof(datagram), 0);
        });
        {
            std::unique_lock<std::mutex> lock(g_stopLock);
            ASSERT_TRUE(g_stopChanged.wait_until(lock, WaitDeadline(kGuardMs), [] { return g_inDispatch; }));
        }
        // Called while the dispatch is known to be inside the view. It is expected to return only
        // after the dispatch's 300 ms have run out; returning earlier would free the view in use.
        EXPECT_EQ(engine->PreviewStop(view), 0);
        {
            std::lock_guard<std::mutex> guard(g_stopLock);
            // Set only after the stop has returned, so a stop that did not wait is seen by the
            // dispatch, which then ends early.
            g_stopReturned = true;
            g_stopChanged.notify_all();
        }
        ASSERT_EQ(receive.wait_until(WaitDeadline(kGuardMs)), std::future_status::ready);
        EXPECT_EQ(receive.get(), 0);
        // The owner is stopped last, when no other view depends on its link and the receiving
        // thread has finished.
        EXPECT_EQ(engine->PreviewStop(owner), 0);
        EXPECT_EQ(g_destroyedWhileDispatching.load(), 0);
    }
    // The push parameters and the session maker are global to the process, so both are set back
    // for the tests that run after this one.
    uint8_t none[GLOBAL_PUSH_PARAM_LEN] = {0};
    GetGlobalCtrl()->SetPushModeParam(none);
    EXPECT_EQ(InstallNetPreviewSession(), 0);
}

}  // namespace
