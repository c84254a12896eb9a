// Live views over RTSP against the device simulator: the device's protocol
// value makes the live view choose RTSP, the RTSP port comes from the port
// query, the stream header arrives as data type 1 and the RTP packets follow
// to the standard-data callback and (converted) to the data callback; the
// player decodes the packets; a refused start carries the translated error;
// recording goes through the save converter; a silent stream is relinked.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DevSim.h"
#include "DevSimRtsp.h"
#include "DevSimSession.h"
#include "SessionTestSupport.h"
#include "common/SdkLogCapture.h"
#include "common/WaitDeadline.h"
#include "VvWindow.h"
#include "Vidmoctl.h"
#include "base/common/TimeScale.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserLogon.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/preview/NetPreviewEngine.h"
#include "module/preview/NetPreviewSession.h"

namespace {

using sessiontest::ExceptionRecorder;
using sessiontest::LastError;
using sessiontest::ReadFile;
using Bytes = std::vector<uint8_t>;

const char *const kSample = VV_BINARY_DIR "/media/ceiling_512.ps";
const char *const kLib = VV_BINARY_DIR "/lib/";
const char *const kDevice = "127.0.0.2";

// The header the device announces in its session description: RTP MPEG-PS
// (system format 4), H.264, 512 x 512, 25 frames per second.
const Bytes kStdHeader = {0x56, 0x4D, 0x53, 0x48, 0x01, 0x00, 0x28, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x02,
                          0x00, 0x02, 0xA8, 0x61, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// What one callback saw: its data types and blocks.
class Delivery {
public:
    static void Fn(int32_t, uint32_t type, uint8_t *buffer, uint32_t length, void *user) {
        Delivery *self = static_cast<Delivery *>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_types.push_back(type);
        self->m_blocks.emplace_back(buffer, buffer + length);
        self->m_cond.notify_all();
    }
    bool WaitBlocks(size_t count, int ms) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_blocks.size() >= count; });
    }
    std::vector<uint32_t> Types() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_types;
    }
    std::vector<Bytes> Blocks() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_blocks;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::vector<uint32_t> m_types;
    std::vector<Bytes> m_blocks;
};

// The RTP payloads of the packets, joined: the sample's bytes from its start.
void ExpectSamplePrefix(const std::vector<Bytes> &packets) {
    const Bytes file = ReadFile(kSample);
    Bytes joined;
    for (const Bytes &p : packets) {
        ASSERT_GT(p.size(), 12u);
        EXPECT_EQ(p[0], 0x80);
        EXPECT_EQ(p[1] & 0x7F, 96);
        joined.insert(joined.end(), p.begin() + 12, p.end());
    }
    ASSERT_LE(joined.size(), file.size());
    EXPECT_TRUE(std::equal(joined.begin(), joined.end(), file.begin()));
}

class PreviewRtspTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A silent RTSP session is noticed after 400 ms instead of 10 s.
        setenv("FERROCAST_HEARTBEAT_MS", "400", 1);
        ASSERT_FALSE(m_secrets.Dir().empty());
        ASSERT_EQ(SetLoginSecretsFile(m_secrets.Path().c_str()), 0);
        ASSERT_EQ(GetGlobalCtrl()->Init(), 0);
        GlobalCtrl *g = GetGlobalCtrl();
        ASSERT_EQ(g->SetFerrocastPath((std::string(kLib) + "libferrocast.so").c_str()), 0);
        ASSERT_EQ(g->SetConvexoPath((std::string(kLib) + "libconvexo.so").c_str()), 0);
        ASSERT_EQ(g->SetVidmoctlPath((std::string(kLib) + "libvidmoctl.so").c_str()), 0);
        GetMsgCallBackInstance()->SetExceptionCallBackV30(0, nullptr, ExceptionRecorder::OnException, &exceptions);
        SetLongPeriodDivisorForTest(50);  // ticks of 100 ms
        g->SetReconnect(1, 10000);
        engine = GetNetPreviewEngine();
        ASSERT_EQ(InstallNetPreviewSession(), 0);
    }
    void StartDevice(const devsim::RtspConfig &config = devsim::RtspConfig()) {
        ASSERT_NO_FATAL_FAILURE(sessiontest::StartSessionSimulator(kDevice, &sim, &session));
        std::string error;
        rtsp = std::make_unique<devsim::RtspDevice>(config);
        devsim::LiveChannel channel;
        channel.file = kSample;
        channel.width = 512;
        channel.height = 512;
        ASSERT_TRUE(rtsp->SetChannel(1, channel, &error)) << error;
        ASSERT_TRUE(rtsp->Start(&error)) << error;
        // The device names its own address, so the ports for that address count
        // (HTTP port: the RTSP endpoint, which takes tunnels too).
        devsim::RtspPortReply ports;
        ports.ipv4 = kDevice;
        rtsp->InstallPortQuery(*sim, ports);
        user = AddLogin(config.password);
    }
    void TearDown() override {
        for (int32_t h : handles) engine->PreviewStop(h);
        while (GetGlobalCtrl()->GetInitCount() > 0) GetGlobalCtrl()->Fini();
        if (rtsp) rtsp->Stop();
        if (sim) sim->Stop();
        SetLongPeriodDivisorForTest(1);
        SetLoginSecretsFile(nullptr);
    }
    int32_t AddLogin(const std::string &password) {
        USER_LOGIN_RECORD record = sessiontest::LiveLoginRecord(*session, kDevice, sim->TcpPort(), password);
        int32_t u = -1;
        EXPECT_EQ(GetUserCtrl()->AddUser(&record, &u), 0);
        // Main stream over RTSP (protocol bits 12-15), sub stream over the private protocol.
        GetUserCtrl()->SetDevProtocol(u, 0xF00F);
        return u;
    }
    PreviewStartParam Param(int32_t mode) {
        PreviewStartParam p;
        memset(&p, 0, sizeof(p));
        p.userId = user;
        p.channel = 1;
        p.blocking = 1;
        p.linkMode = mode;
        p.dataCallBack = &Delivery::Fn;
        p.user = &data;
        return p;
    }
    int32_t Start(const PreviewStartParam &p) {
        engine->Init();
        int32_t h = -1;
        if (engine->PreviewStart(&p, &h) == 0) handles.push_back(h);
        return h;
    }
    void Stop(int32_t h) {
        EXPECT_EQ(engine->PreviewStop(h), 0);
        handles.erase(std::remove(handles.begin(), handles.end(), h), handles.end());
    }
    std::string Url() const {
        return "rtsp://" + std::string(kDevice) + ":" + std::to_string(rtsp->Port()) + "/mpeg4/ch01/main/av_stream";
    }

    PrivateSecrets m_secrets;
    CNetPreviewEngine *engine = nullptr;
    std::unique_ptr<devsim::Simulator> sim;
    std::shared_ptr<devsim::SessionDevice> session;
    std::unique_ptr<devsim::RtspDevice> rtsp;
    int32_t user = -1;
    Delivery data, standard;
    ExceptionRecorder exceptions;
    std::vector<int32_t> handles;
};

struct ModeCase {
    int32_t callerMode;
    const char *name;
};

class PreviewRtspModes : public PreviewRtspTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PreviewRtspModes, HeaderThenPacketsReachBothCallbacksUntilStop) {
    devsim::RtspConfig config;
    config.password = "Pass-Word-71";
    StartDevice(config);
    SdkLogCapture log;
    const int32_t h = Start(Param(GetParam().callerMode));
    ASSERT_GE(h, 0) << LastError();
    ASSERT_EQ(engine->SetStandardDataCallBack(h, &Delivery::Fn, &standard), 0) << LastError();
    ASSERT_TRUE(data.WaitBlocks(40, 10000));
    ASSERT_TRUE(standard.WaitBlocks(40, 10000));
    // The data callback: the header (type 1) first, then the stream (type 2).
    const std::vector<uint32_t> types = data.Types();
    EXPECT_EQ(types[0], 1u);
    EXPECT_TRUE(std::all_of(types.begin() + 1, types.end(), [](uint32_t t) { return t == 2; }));
    const std::vector<Bytes> blocks = data.Blocks();
    EXPECT_EQ(blocks[0], kStdHeader);
    ExpectSamplePrefix(std::vector<Bytes>(blocks.begin() + 1, blocks.end()));
    // The standard-data callback set later gets the header at once, then payload type 96 as type 4.
    const std::vector<uint32_t> stdTypes = standard.Types();
    EXPECT_EQ(stdTypes[0], 1u);
    EXPECT_EQ(standard.Blocks()[0], kStdHeader);
    EXPECT_TRUE(std::all_of(stdTypes.begin() + 1, stdTypes.end(), [](uint32_t t) { return t == 4; }));
    // The device saw the live-view URL with its RTSP port, our user agent and valid Digest credentials.
    EXPECT_EQ(rtsp->PortQueries(), 1u);
    bool described = false;
    for (const devsim::RtspRequestRecord &r : rtsp->Requests()) {
        if (r.method != "DESCRIBE" || r.status != 200) continue;
        described = true;
        EXPECT_EQ(r.uri, Url());
        EXPECT_EQ(r.userAgent, "Ravplayer-1.00.00.081112");
        EXPECT_EQ(r.authScheme, "Digest");
    }
    EXPECT_TRUE(described);
    Stop(h);
    EXPECT_TRUE(rtsp->WaitForMethod("TEARDOWN", 1, 5000));
    // Neither the password nor the encoded credentials reach the log (ours or the transport library's).
    for (const std::string &line : log.Lines()) {
        EXPECT_EQ(line.find("Pass-Word-71"), std::string::npos) << line;
        EXPECT_EQ(line.find("YWRtaW46UGFzcy1Xb3JkLTcx"), std::string::npos) << line;
    }
}

// Caller modes 0 (interleaved frames), 1 (UDP), 2 (multicast), 4 (interleaved RTP) and 5 (RTSP over HTTP).
INSTANTIATE_TEST_SUITE_P(LinkModes, PreviewRtspModes,
                         ::testing::Values(ModeCase{0, "TcpFrames"}, ModeCase{1, "Udp"}, ModeCase{2, "Multicast"},
                                           ModeCase{4, "Tcp"}, ModeCase{5, "HttpTunnel"}),
                         [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

TEST_F(PreviewRtspTest, PlayerDecodesThePacketsIntoItsWindow) {
    StartDevice();
    HWND window = VvMemoryWindow_Create(160, 160);
    PreviewStartParam p = Param(0);
    p.window[0] = reinterpret_cast<uintptr_t>(window);
    const int32_t h = Start(p);
    ASSERT_GE(h, 0) << LastError();
    int32_t port = -1;
    ASSERT_EQ(engine->GetPlayerIndex(h, &port), 0);
    // The play-control library the live view loaded reports the frames it played.
    void *vidmo = dlopen((std::string(kLib) + "libvidmoctl.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(vidmo, nullptr);
    auto played = reinterpret_cast<DWORD(WINAPI *)(LONG)>(dlsym(vidmo, "Vidmo_GetPlayedFrames"));
    ASSERT_NE(played, nullptr);
    const auto until = WaitDeadline(20000);
    DWORD frames = 0;
    while ((frames = played(port)) < 10 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(frames, 10u);
    // Where a GPU device can be made, the pictures reach the window too.
    auto caps = reinterpret_cast<LONG(WINAPI *)()>(dlsym(vidmo, "Vidmo_GetCaps"));
    ASSERT_NE(caps, nullptr);
    if (caps() & VIDMO_CAP_DISPLAY) {
        EXPECT_GT(VvMemoryWindow_PresentCount(window), 0);
    }
    Stop(h);
    dlclose(vidmo);
    VvMemoryWindow_Destroy(window);
}

TEST_F(PreviewRtspTest, RefusedStartsCarryTheTranslatedError) {
    const struct {
        const char *what;
        uint32_t describeStatus;
        bool wrongPassword;
        SdkErrorCode expected;
    } cases[] = {
        {"credentials refused", 0, true, 401},
        {"stream not found", 404, false, 402},
        {"forbidden", 403, false, 403},
        {"other status", 415, false, 415},
    };
    for (const auto &c : cases) {
        devsim::RtspConfig config;
        config.faults.describeStatus = c.describeStatus;
        StartDevice(config);
        if (c.wrongPassword) {
            GetUserCtrl()->DelUser(user);
            user = AddLogin("not-the-password");
        }
        EXPECT_EQ(Start(Param(0)), -1) << c.what;
        EXPECT_EQ(LastError(), c.expected) << c.what;
        rtsp->Stop();
        sim->Stop();
        GetUserCtrl()->DelUser(user);
    }
}

TEST_F(PreviewRtspTest, RecordingGoesThroughTheSaveConverter) {
    StartDevice();
    const int32_t h = Start(Param(0));
    ASSERT_GE(h, 0) << LastError();
    const std::string file = m_secrets.Dir() + "/rtsp_record.bin";
    ASSERT_EQ(engine->SaveRealData(h, file.c_str(), 0), 0) << LastError();
    const size_t before = data.Blocks().size();
    ASSERT_TRUE(data.WaitBlocks(before + 30, 10000));
    ASSERT_EQ(engine->StopSaveRealData(h), 0) << LastError();
    const Bytes saved = ReadFile(file);
    ASSERT_GT(saved.size(), 40u + 12u);
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 40), kStdHeader);
    // Nothing to stop any more.
    EXPECT_EQ(engine->StopSaveRealData(h), -1);
    EXPECT_EQ(LastError(), 12);
    Stop(h);
}

TEST_F(PreviewRtspTest, SilentStreamIsRelinkedThroughANewRtspSession) {
    devsim::RtspConfig config;
    config.faults.silenceAfterPackets = 20;
    StartDevice(config);
    const int32_t h = Start(Param(4));
    ASSERT_GE(h, 0) << LastError();
    // The transport library's heartbeat time-out becomes status 73, the next tick relinks.
    ASSERT_TRUE(exceptions.WaitFor(EXCEPTION_LIVE_VIEW_RECONNECTED, 1, 20000));
    EXPECT_GE(exceptions.Count(EXCEPTION_LIVE_VIEW_RECONNECTING), 1u);
    EXPECT_TRUE(rtsp->WaitForMethod("PLAY", 2, 5000));
    EXPECT_GE(rtsp->PortQueries(), 2u);
    Stop(h);
}

// The URL's port from the device's answer to the port query (the URL is
// logged; nothing listens on these ports, so the starts fail).
TEST_F(PreviewRtspTest, UrlPortComesFromThePortQuery) {
    const struct {
        const char *what;
        int32_t callerMode;  // 5 becomes 8: RTSP over HTTP
        uint32_t status;
        const char *ipv4;
        uint16_t rtsp, rtspOther, http, httpOther;
        const char *port;
    } cases[] = {
        {"query refused", 0, 23, "", 0, 0, 0, 0, ":554/"},
        {"query refused, HTTP", 5, 23, "", 0, 0, 0, 0, ":80/"},
        {"no address", 0, 1, "", 7554, 7555, 0, 0, ":7554/"},
        {"no address, HTTP", 5, 1, "", 7554, 7555, 8081, 8082, ":80/"},
        {"own address", 0, 1, kDevice, 7554, 7555, 8081, 8082, ":7554/"},
        {"own address, HTTP", 5, 1, kDevice, 7554, 7555, 8081, 8082, ":8081/"},
        {"another address", 0, 1, "10.9.8.7", 7554, 7555, 8081, 8082, ":7555/"},
        {"another address, HTTP", 5, 1, "10.9.8.7", 7554, 7555, 8081, 8082, ":8082/"},
    };
    StartDevice();
    for (const auto &c : cases) {
        SdkLogCapture log;
        devsim::RtspPortReply reply;
        reply.status = c.status;
        reply.ipv4 = c.ipv4;
        reply.rtspPort = c.rtsp;
        reply.rtspPortOther = c.rtspOther;
        reply.httpPort = c.http;
        reply.httpPortOther = c.httpOther;
        rtsp->InstallPortQuery(*sim, reply);
        EXPECT_EQ(Start(Param(c.callerMode)), -1) << c.what;
        const std::string url = std::string("url:rtsp://") + kDevice + c.port + "mpeg4/ch01/main/av_stream";
        EXPECT_TRUE(log.Contains(url)) << c.what << ": " << url;
    }
}

// An RTSP live view of a device that answers status 30 (session unknown) to
// everything it is asked over its private protocol while its keep-alive still
// accepts the login: the start's port query gets three relogins, as every
// command does, and the start goes on with the default port, where nothing
// listens (the RTSP link's own refusals are never status 30). The start ends:
// blocking with the link's error, non-blocking with one exception 0x8003.
TEST_F(PreviewRtspTest, DeviceAnsweringStatus30EndsTheStartAfterThreeRelogins) {
    SetLongPeriodDivisorForTest(1);  // the login's own keep-alive rounds stay out of the counts
    StartDevice();
    devsim::RtspPortReply forgotten;
    forgotten.status = 30;
    rtsp->InstallPortQuery(*sim, forgotten);
    constexpr uint32_t kKeepAlive = 0x10200;
    auto keepAlives = [&] {
        size_t n = 0;
        for (const devsim::Request &r : sim->Requests())
            n += r.form != devsim::HeaderForm::Raw && r.command == kKeepAlive;
        return n;
    };
    for (int32_t blocking : {1, 0}) {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        const size_t queries = rtsp->PortQueries();
        const size_t relogins = keepAlives();
        const uint64_t connections = sim->ConnectionCount();
        const size_t failures = exceptions.Count(EXCEPTION_LIVE_VIEW);
        PreviewStartParam p = Param(0);
        p.blocking = blocking;
        auto start = std::async(std::launch::async, [&] {
            const int32_t h = Start(p);
            return std::make_pair(h, LastError());
        });
        if (start.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            sim->Stop();  // ends a start that would retry for ever
            start.wait();
            FAIL() << "the start did not end";
        }
        const auto [h, error] = start.get();
        if (blocking) {
            EXPECT_EQ(h, -1);
            EXPECT_EQ(error, 7) << "the RTSP link cannot connect";
        } else {
            ASSERT_GE(h, 0) << error;
            ASSERT_TRUE(exceptions.WaitFor(EXCEPTION_LIVE_VIEW, failures + 1, 30000));
            Stop(h);  // waits for the start's worker thread
            EXPECT_EQ(exceptions.Count(EXCEPTION_LIVE_VIEW), failures + 1);
        }
        EXPECT_EQ(rtsp->PortQueries() - queries, 4u);
        EXPECT_EQ(keepAlives() - relogins, 3u);
        EXPECT_EQ(sim->ConnectionCount() - connections, 7u);
        EXPECT_TRUE(rtsp->Requests().empty());
    }
}

// A login reply of a simulated RTSP device: its protocol bytes and the
// "supports RTP/RTSP" bit of device-information byte 55, which turns link
// mode 0 into 7 (RTP interleaved on the RTSP connection).
TEST_F(PreviewRtspTest, LoginOfAnRtspDeviceMakesMode0RunOverRtsp) {
    StartDevice();
    const std::vector<uint8_t> content = devsim::RtspLoginContent("DEVSIM-RTSP-0001", 4, 0xF0, 0x0F, 0x80);
    uint8_t info[LOGON_DEVICE_INFO_LEN];
    uint32_t devUserId = 0, protocol = 0;
    ParseLogonReply(content.data(), (uint32_t)content.size(), info, &devUserId, &protocol);
    EXPECT_EQ(protocol, 0xF00Fu);
    EXPECT_EQ(info[59], 0x80);
    USER_LOGIN_RECORD record;
    ASSERT_EQ(GetUserCtrl()->GetLoginRecord(user, &record), 0);
    BuildDeviceSummary(info, &record.summary);
    record.devProtocol = protocol;
    GetUserCtrl()->DelUser(user);
    ASSERT_EQ(GetUserCtrl()->AddUser(&record, &user), 0);
    ASSERT_EQ(GetUserCtrl()->GetDevInfoByte55(user), 0x80);
    SdkLogCapture log;
    const int32_t h = Start(Param(0));
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(data.WaitBlocks(10, 10000));
    EXPECT_TRUE(log.Contains("Preview[" + std::to_string(h) + "] support rtp/rtsp."));
    EXPECT_EQ(data.Blocks()[0], kStdHeader);
    Stop(h);
}

// Stops the live view from inside its own data callback (on the transport
// library's thread, inside the stream converter's output).
// Stops the live view from the first data block that arrives once the start
// has returned (blocks delivered while the start still runs are let through:
// the slot has no user until the start returns).
struct StopInside {
    std::mutex lock;
    std::condition_variable cond;
    bool armed = false;
    bool stopped = false;
    int32_t result = -7;
    static void Fn(int32_t handle, uint32_t type, uint8_t *, uint32_t, void *user) {
        StopInside *self = static_cast<StopInside *>(user);
        if (type != 2) return;
        {
            std::lock_guard<std::mutex> guard(self->lock);
            if (!self->armed || self->stopped) return;
            self->stopped = true;
        }
        const int32_t r = GetNetPreviewEngine()->PreviewStop(handle);
        std::lock_guard<std::mutex> guard(self->lock);
        self->result = r;
        self->cond.notify_all();
    }
};

TEST_F(PreviewRtspTest, StopFromInsideTheDataCallback) {
    StartDevice();
    StopInside inside;
    PreviewStartParam p = Param(4);
    p.dataCallBack = &StopInside::Fn;
    p.user = &inside;
    const int32_t h = Start(p);
    ASSERT_GE(h, 0) << LastError();
    {
        std::unique_lock<std::mutex> lock(inside.lock);
        inside.armed = true;
        ASSERT_TRUE(inside.cond.wait_for(lock, std::chrono::seconds(10), [&] { return inside.result != -7; }));
        EXPECT_EQ(inside.result, 0);
    }
    handles.clear();
    // The link is closed on another thread once the callback has returned.
    EXPECT_TRUE(rtsp->WaitForMethod("TEARDOWN", 1, 10000));
}

TEST_F(PreviewRtspTest, PrivateProtocolDevicesRefuseRtspOnlyModes) {
    StartDevice();
    GetUserCtrl()->SetDevProtocol(user, 0x0F0F);
    // Mode 4 becomes 7, which only RTSP carries.
    EXPECT_EQ(Start(Param(4)), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(rtsp->PortQueries(), 0u);
}

}  // namespace
