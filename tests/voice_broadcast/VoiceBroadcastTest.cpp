// Voice broadcast against simulated devices: one capture from the null sound
// device (fed with a test tone through its loopback) spoken to several
// devices in their own codings, members added and removed while the capture
// runs, the member limit, members whose link closes or goes silent, and no
// capture callback once the stop has returned.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSimVoiceCast.h"
#include "LoginTestUtil.h"
#include "base/codec/VoiceCodecFrame.h"
#include "base/wave/WaveStream.h"
#include "common/LongPeriodScale.h"

namespace {

using logintest::LastError;

constexpr uint32_t kGuardMs = 20000;
constexpr double kToneHz = 1000.0;
constexpr int16_t kToneAmplitude = 8000;

// Plays a steady 16 kHz tone into the null device's loopback, one 40 ms block
// at a time, until destroyed: the capture reads it back. The blocks go out
// paced at twice the capture's rate, so the loopback stays full and a writer
// that the machine delays never leaves the capture a stretch of silence (a
// paced stream that fell behind does not catch up). The oldest bytes give way
// in whole periods of the tone (32 bytes; the blocks and the 64 KiB ring are
// multiples of it), so what the capture reads stays one unbroken tone.
class TonePlayer {
public:
    TonePlayer() {
        m_thread = std::thread([this] {
            const WaveStreamFormat format = {2 * 16000, 1, 16};
            std::unique_ptr<WaveStream> out = OpenNullWaveStream(WaveDirection::Playback, format);
            std::vector<int16_t> block(640);
            uint64_t n = 0;
            while (!m_stop.load()) {
                for (int16_t &s : block)
                    s = (int16_t)lrint(kToneAmplitude * sin(2 * M_PI * kToneHz * (double)(n++) / 16000.0));
                if (out->Write(block.data(), (uint32_t)(block.size() * 2)) <= 0) break;
            }
        });
    }
    ~TonePlayer() {
        m_stop.store(true);
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Share of a signal's energy at `hz` (Goertzel over the whole buffer).
double ToneShare(const std::vector<int16_t> &pcm, double rate, double hz) {
    const double w = 2 * M_PI * hz / rate;
    double s1 = 0, s2 = 0, total = 0;
    for (int16_t v : pcm) {
        const double s = v + 2 * cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
        total += (double)v * v;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * cos(w) * s1 * s2;
    if (total <= 0) return 0;
    return 2 * power / ((double)pcm.size() * total);
}

// Decodes consecutive frames of one coding into PCM; the rate goes to *rate.
std::vector<int16_t> Decode(uint8_t type, const std::vector<devsim::VoiceCastFrame> &frames, double *rate) {
    std::vector<int16_t> pcm;
    if (type == 1 || type == 2) {
        *rate = 8000;
        for (const auto &f : frames) {
            int16_t out[160];
            for (int half = 0; half < 2; ++half) {
                EXPECT_EQ(DecodeG711Frame(type == 1 ? 0 : 1, f.block.data() + 160 * half, out), 1);
                pcm.insert(pcm.end(), out, out + 160);
            }
        }
    } else if (type == 6) {
        *rate = 8000;
        void *instance = nullptr;
        const intptr_t state = InitG726Decoder(&instance);
        EXPECT_NE(state, kNoCodecHandle);
        bool first = true;
        for (const auto &f : frames) {
            int16_t out[320];
            G726DecProcessParam p;
            memset(&p, 0, sizeof(p));
            p.input = f.block.data();
            p.output = out;
            p.inputLength = (uint32_t)f.block.size();
            p.firstFrame = first ? 1 : 0;
            first = false;
            EXPECT_EQ(DecodeG726Frame(instance, &p), 1);
            pcm.insert(pcm.end(), out, out + 320);
        }
        ReleaseG726Decoder(state);
    } else {
        *rate = 16000;
        const intptr_t decoder = InitG722Decoder(16000);
        EXPECT_NE(decoder, kNoCodecHandle);
        for (const auto &f : frames) {
            int16_t out[640];
            EXPECT_EQ(DecodeG722Frame(decoder, f.block.data(), out), 1);
            pcm.insert(pcm.end(), out, out + 640);
        }
        ReleaseG722Decoder(decoder);
    }
    return pcm;
}

// What the capture callback saw.
class CaptureLog {
public:
    void Add(const char *buffer, uint32_t bytes) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sizes.push_back(bytes);
        if (bytes >= 2) {
            int16_t first;
            memcpy(&first, buffer, 2);
            int32_t peak = 0;
            for (uint32_t i = 0; i + 1 < bytes; i += 2) {
                int16_t v;
                memcpy(&v, buffer + i, 2);
                peak = std::max(peak, abs((int32_t)v));
            }
            if (peak > kToneAmplitude / 2) ++m_toneBlocks;
        }
        m_changed.notify_all();
    }
    bool WaitForBlocks(size_t count) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] { return m_sizes.size() >= count; });
    }
    bool WaitForToneBlocks(size_t count) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] { return m_toneBlocks >= count; });
    }
    std::vector<uint32_t> Sizes() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_sizes;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<uint32_t> m_sizes;
    size_t m_toneBlocks = 0;
};

void CALLBACK OnCapture(char *buffer, DWORD bytes, void *user) { static_cast<CaptureLog *>(user)->Add(buffer, bytes); }

std::mutex g_exceptionLock;
std::condition_variable g_exceptionChanged;
std::vector<std::pair<LONG, LONG>> g_brokenLinks;  // (user, handle) of exception 0x8001

void CALLBACK OnException(DWORD type, LONG user, LONG handle, void *) {
    if (type != 0x8001) return;
    std::lock_guard<std::mutex> guard(g_exceptionLock);
    g_brokenLinks.emplace_back(user, handle);
    g_exceptionChanged.notify_all();
}

size_t BrokenCount() {
    std::lock_guard<std::mutex> guard(g_exceptionLock);
    return g_brokenLinks.size();
}

bool WaitForBrokenLink(LONG user, LONG handle) {
    std::unique_lock<std::mutex> lock(g_exceptionLock);
    return g_exceptionChanged.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] {
        for (const auto &e : g_brokenLinks)
            if (e.first == user && e.second == handle) return true;
        return false;
    });
}

// One simulated device with its login.
struct Device {
    std::unique_ptr<devsim::Simulator> sim;
    std::shared_ptr<devsim::VoiceCastDevice> voice;
    LONG user = -1;
};

class VoiceBroadcastTest : public logintest::LoginTest {
protected:
    void SetUp() override {
        logintest::LoginTest::SetUp();
        SetWaveDeviceName(kWaveNullDevice);
        {
            std::lock_guard<std::mutex> guard(g_exceptionLock);
            g_brokenLinks.clear();
        }
        ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &OnException, nullptr));
    }
    void TearDown() override {
        NET_VIG_ClientAudioStop();
        for (Device &d : m_devices) {
            if (d.user >= 0) NET_VIG_Logout_V30(d.user);
            d.sim->Stop();
        }
        m_devices.clear();
        SetWaveDeviceName("default");
        logintest::LoginTest::TearDown();
    }

    Device &AddSimulatedDevice(const devsim::VoiceCastConfig &config) {
        Device d;
        d.sim = std::make_unique<devsim::Simulator>();
        std::string error;
        EXPECT_TRUE(d.sim->Start(&error)) << error;
        auto login = devsim::LoginDevice::Create(devsim::LoginConfig(), m_secrets.Path(), &error);
        EXPECT_TRUE(login) << error;
        if (login) login->Install(*d.sim);
        d.voice = devsim::VoiceCastDevice::Create(config);
        d.voice->Install(*d.sim);
        d.user = NET_VIG_Login_V30("127.0.0.1", d.sim->TcpPort(), "admin", "12345", nullptr);
        EXPECT_GE(d.user, 0) << LastError();
        m_devices.push_back(std::move(d));
        return m_devices.back();
    }

    std::deque<Device> m_devices;  // references stay valid as devices are added
    // Capture callbacks' logs: members, so that they outlive a capture that a failed assertion leaves running.
    CaptureLog m_first, m_second, m_third;
};

devsim::VoiceCastConfig Coding(uint8_t type) {
    devsim::VoiceCastConfig c;
    c.audioType = type;
    return c;
}

// ---- coding per device ----------------------------------------------------------------------

TEST_F(VoiceBroadcastTest, EachDeviceReceivesTheCapturedToneInItsOwnCoding) {
    struct Case {
        uint8_t answered;   // byte 0 of the device's audio-type answer
        uint8_t coding;     // the coding the device then gets
        uint32_t head;      // head value of its packets
        size_t blockBytes;  // coded bytes per 40 ms
    };
    const std::vector<Case> cases = {
        {1, 1, 2, 320},  // G.711 mu-law
        {2, 2, 2, 320},  // G.711 A-law
        {6, 6, 1, 80},   // G.726
        {0, 0, 1, 80},   // G.722.1
        {5, 0, 1, 80},   // an unknown coding gets G.722.1
    };
    TonePlayer tone;
    CaptureLog &capture = m_first;
    ASSERT_TRUE(NET_VIG_ClientAudioStart_V30(&OnCapture, &capture)) << LastError();
    std::vector<LONG> handles;
    for (size_t i = 0; i < cases.size(); ++i) {
        Device &d = AddSimulatedDevice(Coding(cases[i].answered));
        const LONG h = NET_VIG_AddDVR_V30(d.user, (DWORD)(i + 1));
        ASSERT_GE(h, 0) << LastError();
        EXPECT_EQ(LastError(), 0);
        handles.push_back(h);
    }
    // The tone has reached the capture; frames coded from it follow.
    ASSERT_TRUE(capture.WaitForToneBlocks(5));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case &c = cases[i];
        devsim::VoiceCastDevice &v = *m_devices[i].voice;
        EXPECT_EQ(v.Queries(), std::vector<uint32_t>{(uint32_t)i});
        ASSERT_EQ(v.Starts().size(), 1u);
        // The simulated devices report version 3.0 build 2008-02-28: the V30 command.
        EXPECT_EQ(v.Starts()[0], std::make_pair(devsim::kCmdVoiceTalkV30, (uint32_t)i));
        const size_t already = v.Frames().size();
        ASSERT_TRUE(v.WaitForFrames(already + 20, kGuardMs))
            << "frames " << v.Frames().size() << " links ended " << v.LinksEnded() << " broken " << BrokenCount();
        const auto frames = v.Frames();
        for (const auto &f : frames) {
            EXPECT_EQ(f.head, c.head);
            EXPECT_EQ(f.block.size(), c.blockBytes);
        }
        // The last 15 frames were coded from the tone.
        const std::vector<devsim::VoiceCastFrame> tail(frames.end() - 15, frames.end());
        double rate = 0;
        const std::vector<int16_t> pcm = Decode(c.coding, tail, &rate);
        EXPECT_GT(ToneShare(pcm, rate, kToneHz), 0.8);
        EXPECT_LT(ToneShare(pcm, rate, 2 * kToneHz), 0.1);
    }
    for (uint32_t size : capture.Sizes()) EXPECT_EQ(size, 1280u);
    EXPECT_TRUE(NET_VIG_ClientAudioStop()) << LastError();
    for (Device &d : m_devices) EXPECT_TRUE(d.voice->WaitForLinksEnded(1, kGuardMs));
    // Every target went with the stop.
    for (LONG h : handles) {
        EXPECT_FALSE(NET_VIG_DelDVR_V30(h));
        EXPECT_EQ(LastError(), 12);
    }
}

TEST_F(VoiceBroadcastTest, StartCommandAndChannelByExport) {
    Device &d = AddSimulatedDevice(Coding(1));
    ASSERT_TRUE(NET_VIG_AddDVR(d.user)) << LastError();
    const LONG h = NET_VIG_AddDVR_V30(d.user, 3);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(d.voice->WaitForStarts(2, kGuardMs));
    // The plain form keeps the old command and channel 1 even on a newer device.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{devsim::kCmdVoiceTalk, 0},
                                                                 {devsim::kCmdVoiceTalkV30, 2}};
    EXPECT_EQ(d.voice->Starts(), expected);
    EXPECT_EQ(d.voice->Queries(), (std::vector<uint32_t>{0, 2}));
    // Targets without a capture send nothing.
    EXPECT_TRUE(d.voice->Frames().empty());
    EXPECT_TRUE(NET_VIG_DelDVR(d.user)) << LastError();
    EXPECT_TRUE(d.voice->WaitForLinksEnded(2, kGuardMs));
    EXPECT_FALSE(NET_VIG_DelDVR_V30(h));
    EXPECT_EQ(LastError(), 12);
}

// ---- members while broadcasting -------------------------------------------------------------

TEST_F(VoiceBroadcastTest, MembersComeAndGoWhileTheCaptureRuns) {
    Device &a = AddSimulatedDevice(Coding(2));
    Device &b = AddSimulatedDevice(Coding(6));
    ASSERT_TRUE(NET_VIG_ClientAudioStart()) << LastError();
    const LONG ha = NET_VIG_AddDVR_V30(a.user, 1);
    const LONG hb = NET_VIG_AddDVR_V30(b.user, 1);
    ASSERT_GE(ha, 0);
    ASSERT_GE(hb, 0);
    ASSERT_TRUE(a.voice->WaitForFrames(5, kGuardMs));
    ASSERT_TRUE(b.voice->WaitForFrames(5, kGuardMs));
    // A leaves; B goes on.
    EXPECT_TRUE(NET_VIG_DelDVR_V30(ha)) << LastError();
    EXPECT_TRUE(a.voice->WaitForLinksEnded(1, kGuardMs));
    const size_t aFrames = a.voice->Frames().size();
    size_t bFrames = b.voice->Frames().size();
    EXPECT_TRUE(b.voice->WaitForFrames(bFrames + 10, kGuardMs));
    EXPECT_EQ(a.voice->Frames().size(), aFrames);
    // A comes back under a new handle; then B leaves by its login.
    const LONG ha2 = NET_VIG_AddDVR_V30(a.user, 1);
    ASSERT_GE(ha2, 0) << LastError();
    EXPECT_TRUE(a.voice->WaitForFrames(aFrames + 5, kGuardMs));
    EXPECT_TRUE(NET_VIG_DelDVR(b.user)) << LastError();
    EXPECT_TRUE(b.voice->WaitForLinksEnded(1, kGuardMs));
    EXPECT_FALSE(NET_VIG_DelDVR_V30(hb));
    EXPECT_EQ(LastError(), 12);
    // Logout closes A's target.
    EXPECT_TRUE(NET_VIG_Logout_V30(a.user));
    a.user = -1;
    EXPECT_TRUE(a.voice->WaitForLinksEnded(2, kGuardMs));
    EXPECT_FALSE(NET_VIG_DelDVR_V30(ha2));
    EXPECT_EQ(LastError(), 12);
    EXPECT_TRUE(NET_VIG_ClientAudioStop()) << LastError();
}

TEST_F(VoiceBroadcastTest, TheHundredAndFirstMemberIsRefused) {
    Device &d = AddSimulatedDevice(Coding(0));
    std::vector<LONG> handles;
    for (int i = 0; i < 100; ++i) {
        const LONG h = NET_VIG_AddDVR_V30(d.user, 1);
        ASSERT_GE(h, 0) << i << " error " << LastError();
        handles.push_back(h);
    }
    std::sort(handles.begin(), handles.end());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(handles[i], i);
    EXPECT_EQ(NET_VIG_AddDVR_V30(d.user, 1), -1);
    EXPECT_EQ(LastError(), 46);
    EXPECT_FALSE(NET_VIG_AddDVR(d.user));
    EXPECT_EQ(LastError(), 46);
    // One slot freed makes room for one more.
    EXPECT_TRUE(NET_VIG_DelDVR_V30(42)) << LastError();
    EXPECT_EQ(NET_VIG_AddDVR_V30(d.user, 1), 42);
    EXPECT_TRUE(NET_VIG_ClientAudioStop()) << LastError();
    EXPECT_TRUE(d.voice->WaitForLinksEnded(101, kGuardMs));
}

// ---- broken members ---------------------------------------------------------------------------

TEST_F(VoiceBroadcastTest, AMemberWhoseLinkClosesOrGoesSilentIsReportedAndTheOthersGoOn) {
    devsim::VoiceCastConfig closing = Coding(1);
    closing.closeAfter = 5;
    devsim::VoiceCastConfig silent = Coding(2);
    silent.silent = true;
    Device &c = AddSimulatedDevice(closing);
    Device &s = AddSimulatedDevice(silent);
    Device &ok = AddSimulatedDevice(Coding(6));
    ASSERT_TRUE(NET_VIG_ClientAudioStart()) << LastError();
    // A library receive time-out of 1 s tolerates a single 5 s silence on a target's link.
    GetGlobalCtrl()->SetRecvTimeOut(1000);
    const LONG hc = NET_VIG_AddDVR_V30(c.user, 1);
    const LONG hs = NET_VIG_AddDVR_V30(s.user, 1);
    const LONG hok = NET_VIG_AddDVR_V30(ok.user, 1);
    ASSERT_GE(hc, 0);
    ASSERT_GE(hs, 0);
    ASSERT_GE(hok, 0);
    // The closed link and the silent one (no data within the receive time-out) each post 0x8001.
    EXPECT_TRUE(WaitForBrokenLink(c.user, hc));
    EXPECT_TRUE(WaitForBrokenLink(s.user, hs));
    const size_t okFrames = ok.voice->Frames().size();
    EXPECT_TRUE(ok.voice->WaitForFrames(okFrames + 10, kGuardMs));
    {
        std::lock_guard<std::mutex> guard(g_exceptionLock);
        for (const auto &e : g_brokenLinks) EXPECT_NE(e.second, hok);
    }
    // A broken target keeps its slot until it is removed.
    EXPECT_TRUE(NET_VIG_DelDVR_V30(hc)) << LastError();
    EXPECT_TRUE(NET_VIG_DelDVR_V30(hs)) << LastError();
    EXPECT_TRUE(NET_VIG_DelDVR_V30(hok)) << LastError();
}

// The device stops inside a keep-alive packet and keeps the link open. With the
// library's default receive time-out six silent periods would be tolerated; the
// link's receive thread ends at the first, and the member is reported broken.
TEST_F(VoiceBroadcastTest, AMemberStalledInsideAPacketIsReportedAndTheOthersGoOn) {
    devsim::VoiceCastConfig stalled = Coding(2);
    stalled.keepAliveMs = 100;
    stalled.stallMidPacket = true;
    Device &s = AddSimulatedDevice(stalled);
    Device &ok = AddSimulatedDevice(Coding(6));
    const LongPeriodScale scale(10);  // the link's receive time-out of 5 s becomes 500 ms
    ASSERT_TRUE(NET_VIG_ClientAudioStart()) << LastError();
    const LONG hs = NET_VIG_AddDVR_V30(s.user, 1);
    const LONG hok = NET_VIG_AddDVR_V30(ok.user, 1);
    ASSERT_GE(hs, 0);
    ASSERT_GE(hok, 0);
    EXPECT_TRUE(WaitForBrokenLink(s.user, hs));
    const size_t okFrames = ok.voice->Frames().size();
    EXPECT_TRUE(ok.voice->WaitForFrames(okFrames + 10, kGuardMs));
    {
        std::lock_guard<std::mutex> guard(g_exceptionLock);
        for (const auto &e : g_brokenLinks) EXPECT_NE(e.second, hok);
    }
    EXPECT_TRUE(NET_VIG_DelDVR_V30(hs)) << LastError();
    EXPECT_TRUE(NET_VIG_DelDVR_V30(hok)) << LastError();
}

// ---- capture ----------------------------------------------------------------------------------

TEST_F(VoiceBroadcastTest, NoCaptureCallbackAfterTheStopReturns) {
    CaptureLog &first = m_first;
    ASSERT_TRUE(NET_VIG_ClientAudioStart_V30(&OnCapture, &first)) << LastError();
    // Blocks reach the callback without any target.
    ASSERT_TRUE(first.WaitForBlocks(3));
    // The capture is held: a second start fails on the audio input.
    CaptureLog &other = m_third;
    EXPECT_FALSE(NET_VIG_ClientAudioStart_V30(&OnCapture, &other));
    EXPECT_EQ(LastError(), 69);
    EXPECT_TRUE(NET_VIG_ClientAudioStop()) << LastError();
    const size_t seen = first.Sizes().size();
    // A new capture runs for a while; the first callback stays quiet.
    CaptureLog &second = m_second;
    ASSERT_TRUE(NET_VIG_ClientAudioStart_V30(&OnCapture, &second)) << LastError();
    ASSERT_TRUE(second.WaitForBlocks(5));
    EXPECT_TRUE(NET_VIG_ClientAudioStop()) << LastError();
    EXPECT_EQ(first.Sizes().size(), seen);
    EXPECT_TRUE(other.Sizes().empty());
}

TEST_F(VoiceBroadcastTest, TheCaptureAndALocalAudioTalkExcludeEachOther) {
    Device &d = AddSimulatedDevice(Coding(0));
    ASSERT_TRUE(NET_VIG_ClientAudioStart()) << LastError();
    EXPECT_EQ(NET_VIG_StartVoiceCom_V30(d.user, 1, FALSE, nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), 69);
    EXPECT_TRUE(NET_VIG_ClientAudioStop()) << LastError();
    const LONG talk = NET_VIG_StartVoiceCom_V30(d.user, 1, FALSE, nullptr, nullptr);
    ASSERT_GE(talk, 0) << LastError();
    EXPECT_FALSE(NET_VIG_ClientAudioStart());
    EXPECT_EQ(LastError(), 69);
    EXPECT_TRUE(NET_VIG_StopVoiceCom(talk)) << LastError();
    EXPECT_TRUE(NET_VIG_ClientAudioStart()) << LastError();
}

// Each case runs in a process of its own: nothing has used the engine yet.
TEST_F(VoiceBroadcastTest, BeforeAnyUseTheOperationsAreOutOfOrder) {
    Device &d = AddSimulatedDevice(Coding(0));
    EXPECT_FALSE(NET_VIG_ClientAudioStop());
    EXPECT_EQ(LastError(), 12);
    EXPECT_FALSE(NET_VIG_DelDVR_V30(0));
    EXPECT_EQ(LastError(), 12);
    EXPECT_FALSE(NET_VIG_DelDVR(d.user));
    EXPECT_EQ(LastError(), 12);
}

TEST_F(VoiceBroadcastTest, BadArguments) {
    Device &d = AddSimulatedDevice(Coding(0));
    struct Case {
        const char *name;
        std::function<bool()> call;
        SdkErrorCode error;
    };
    const std::vector<Case> cases = {
        {"handle 100", [] { return NET_VIG_DelDVR_V30(100) != FALSE; }, 17},
        {"handle -1", [] { return NET_VIG_DelDVR_V30(-1) != FALSE; }, 17},
        {"empty slot", [] { return NET_VIG_DelDVR_V30(7) != FALSE; }, 12},
        {"channel 0", [&d] { return NET_VIG_AddDVR_V30(d.user, 0) != -1; }, 17},
        {"unknown user add", [] { return NET_VIG_AddDVR_V30(2047, 1) != -1; }, 47},
        {"unknown user del", [] { return NET_VIG_DelDVR(2047) != FALSE; }, 47},
    };
    ASSERT_TRUE(NET_VIG_ClientAudioStart()) << LastError();  // makes the engine active
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(LastError(), c.error);
    }
    EXPECT_TRUE(d.voice->Starts().empty());
}

}  // namespace
