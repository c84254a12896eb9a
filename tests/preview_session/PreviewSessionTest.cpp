// Live-view sessions end to end against the device simulator: start and stop
// in each link mode, the header then the data in the callback, keep-alives per
// tick, reconnect after a close and after silence, recording files, bad input.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DevSim.h"
#include "DevSimLive.h"
#include "DevSimSession.h"
#include "SessionTestSupport.h"
#include "base/codec/LoginSecrets.h"
#include "common/PrivateSecrets.h"
#include "base/common/TimeScale.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/UserCtrl.h"
#include "QprLibrary.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/preview/ExchangeProxy.h"
#include "module/preview/NetPreviewEngine.h"
#include "module/preview/NetPreviewSession.h"

namespace {

using sessiontest::ExceptionRecorder;
using sessiontest::LastError;
using sessiontest::PostedException;
using sessiontest::ReadFile;
using Bytes = std::vector<uint8_t>;

const char *const kSample = VV_BINARY_DIR "/media/ceiling_512.ps";
const char *const kDevice = "127.0.0.2";

// The stream header the simulator announces for a 512 x 512 channel at 25 frames per second.
const Bytes kHeader = {0x56, 0x4D, 0x53, 0x48, 0x01, 0x00, 0x28, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x02,
                       0x00, 0x02, 0xA8, 0x61, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// What the application's data callback saw.
class Delivery {
public:
    static void Fn(int32_t handle, uint32_t type, uint8_t *buffer, uint32_t length, void *user) {
        Delivery *self = static_cast<Delivery *>(user);
        PreviewDataCallBack stopHere = nullptr;
        {
            std::lock_guard<std::mutex> guard(self->m_lock);
            self->m_handle = handle;
            self->m_types.push_back(type);
            if (type == 1) {
                self->m_headers.emplace_back(buffer, buffer + length);
                self->m_sinceHeader.clear();
            } else {
                self->m_data.insert(self->m_data.end(), buffer, buffer + length);
                self->m_sinceHeader.insert(self->m_sinceHeader.end(), buffer, buffer + length);
            }
            self->m_cond.notify_all();
            if (type == 2 && self->m_stopInside) {
                self->m_stopInside = false;
                stopHere = Fn;
            }
        }
        if (stopHere) {
            self->stopResult = GetNetPreviewEngine()->PreviewStop(handle);
            std::lock_guard<std::mutex> guard(self->m_lock);
            self->m_stopped = true;
            self->m_cond.notify_all();
        }
    }
    bool WaitData(size_t bytes, int ms) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_data.size() >= bytes; });
    }
    bool WaitHeaders(size_t count, int ms) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_headers.size() >= count; });
    }
    bool WaitSinceHeader(size_t bytes, int ms) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_sinceHeader.size() >= bytes; });
    }
    bool WaitStopped(int ms) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stopped; });
    }
    void StopInside() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopInside = true;
    }
    Bytes Data() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_data;
    }
    Bytes SinceHeader() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_sinceHeader;
    }
    std::vector<Bytes> Headers() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_headers;
    }
    std::vector<uint32_t> Types() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_types;
    }
    int32_t stopResult = -7;

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    int32_t m_handle = -1;
    std::vector<uint32_t> m_types;
    std::vector<Bytes> m_headers;
    Bytes m_data;
    Bytes m_sinceHeader;
    bool m_stopInside = false;
    bool m_stopped = false;
};

class PreviewSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_secrets.Dir().empty());
        m_dir = m_secrets.Dir();
        ASSERT_EQ(SetLoginSecretsFile(m_secrets.Path().c_str()), 0);
        ASSERT_EQ(GetGlobalCtrl()->Init(), 0);
        ASSERT_NE(GetMsgCallBackInstance(), nullptr);
        GetMsgCallBackInstance()->SetExceptionCallBackV30(0, nullptr, ExceptionRecorder::OnException, &exceptions);
        // Ticks of 100 ms instead of 5 s.
        SetLongPeriodDivisorForTest(50);
        GetGlobalCtrl()->SetReconnect(1, 10000);
        engine = GetNetPreviewEngine();
        ASSERT_EQ(InstallNetPreviewSession(), 0);
    }
    void StartDevice(const devsim::LiveFaultPlan &fault = devsim::LiveFaultPlan()) {
        ASSERT_NO_FATAL_FAILURE(sessiontest::StartSessionSimulator(kDevice, &sim, &session));
        std::string error;
        devsim::LiveConfig config;
        config.deviceAddress = kDevice;
        config.sliceMs = 20;
        live = devsim::LiveDevice::Create(config);
        devsim::LiveChannel channel;
        channel.file = kSample;
        channel.width = 512;
        channel.height = 512;
        for (int32_t c : {0, 1, 2}) ASSERT_TRUE(live->SetChannel(c, channel, &error)) << error;
        live->SetFault(fault);
        live->Install(*sim);
        user = AddLogin();
    }
    void TearDown() override {
        for (int32_t h : handles) engine->PreviewStop(h);
        while (GetGlobalCtrl()->GetInitCount() > 0) GetGlobalCtrl()->Fini();
        if (live) live->Stop();
        if (sim) sim->Stop();
        SetLongPeriodDivisorForTest(1);
        SetLoginSecretsFile(nullptr);
    }
    int32_t AddLogin() {
        USER_LOGIN_RECORD record = sessiontest::LiveLoginRecord(*session, kDevice, sim->TcpPort(), "ka-test-pass");
        int32_t u = -1;
        EXPECT_EQ(GetUserCtrl()->AddUser(&record, &u), 0);
        return u;
    }
    PreviewStartParam Param(int32_t mode, int32_t channel = 0, int32_t blocking = 1) {
        PreviewStartParam p;
        memset(&p, 0, sizeof(p));
        p.userId = user;
        p.channel = channel;
        p.blocking = blocking;
        p.linkMode = mode;
        p.dataCallBack = &Delivery::Fn;
        p.user = &delivery;
        return p;
    }
    int32_t Start(const PreviewStartParam &p) {
        // Every live view holds one use of the engine, as the exports take it.
        engine->Init();
        int32_t h = -1;
        if (engine->PreviewStart(&p, &h) == 0) handles.push_back(h);
        return h;
    }
    void Stop(int32_t h) {
        EXPECT_EQ(engine->PreviewStop(h), 0);
        handles.erase(std::remove(handles.begin(), handles.end(), h), handles.end());
    }
    std::vector<devsim::Request> RequestsOf(uint32_t command) {
        std::vector<devsim::Request> out;
        for (const devsim::Request &r : sim->Requests())
            if (r.form != devsim::HeaderForm::Raw && r.command == command) out.push_back(r);
        return out;
    }
    size_t EventsOf(devsim::LiveEvent::Kind kind) {
        size_t n = 0;
        for (const devsim::LiveEvent &e : live->Events()) n += e.kind == kind;
        return n;
    }
    // The delivered data are the sample's bytes in order from its start.
    void ExpectSamplePrefix(const Bytes &data) {
        const Bytes file = ReadFile(kSample);
        ASSERT_LE(data.size(), file.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin()));
    }

    PrivateSecrets m_secrets;
    std::string m_dir;
    CNetPreviewEngine *engine = nullptr;
    std::unique_ptr<devsim::Simulator> sim;
    std::shared_ptr<devsim::SessionDevice> session;
    std::shared_ptr<devsim::LiveDevice> live;
    int32_t user = -1;
    Delivery delivery;
    ExceptionRecorder exceptions;
    std::vector<int32_t> handles;
};

TEST_F(PreviewSessionTest, TcpStartDeliversHeaderThenDataAndStops) {
    StartDevice();
    const int32_t h = Start(Param(0, 2));
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(delivery.WaitData(64 * 1024, 5000));
    const std::vector<uint32_t> types = delivery.Types();
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types[0], 1u);
    EXPECT_TRUE(std::all_of(types.begin() + 1, types.end(), [](uint32_t t) { return t == 2; }));
    ASSERT_EQ(delivery.Headers().size(), 1u);
    EXPECT_EQ(delivery.Headers()[0], kHeader);
    ExpectSamplePrefix(delivery.Data());
    const std::vector<devsim::Request> starts = RequestsOf(0x30000);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].content, Bytes({0, 0, 0, 2, 0, 0, 0, 0}));
    int32_t count = -1;
    GetUserCtrl()->GetModuleLinkNum(0, &count);
    EXPECT_EQ(count, 1);
    Stop(h);
    GetUserCtrl()->GetModuleLinkNum(0, &count);
    EXPECT_EQ(count, 0);
    const size_t after = delivery.Data().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(delivery.Data().size(), after);
}

// Keep-alives go out on the proxy's ticks (100 ms apart in tests, each wait
// starting after the previous tick): at least five arrive, and never more
// than the ticks that fit into the time the live view ran, however late the
// machine delivers them.
TEST_F(PreviewSessionTest, KeepAliveGoesOutOnEveryTick) {
    StartDevice();
    const auto started = std::chrono::steady_clock::now();
    const int32_t h = Start(Param(0));
    ASSERT_GE(h, 0);
    ASSERT_TRUE(live->WaitForEvents(5, 30000));
    Stop(h);
    const auto ranMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    const std::vector<devsim::LiveEvent> events = live->Events();
    std::vector<devsim::LiveEvent> keepAlives;
    for (const devsim::LiveEvent &e : events)
        if (e.kind == devsim::LiveEvent::KeepAlive) keepAlives.push_back(e);
    ASSERT_GE(keepAlives.size(), 5u);
    EXPECT_LE((long long)keepAlives.size(), ranMs / 100 + 1) << "more keep-alives than ticks in " << ranMs << " ms";
    for (const devsim::LiveEvent &k : keepAlives) {
        EXPECT_EQ(k.command, 0x30006u);
        EXPECT_TRUE(k.content.empty());
    }
}

TEST_F(PreviewSessionTest, ReconnectsAfterCloseAndAfterSilence) {
    struct Case {
        const char *name;
        devsim::LiveFault fault;
    } cases[] = {{"close", devsim::LiveFault::Close}, {"silence", devsim::LiveFault::Silence}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        devsim::LiveFaultPlan plan;
        plan.kind = k.fault;
        plan.afterBytes = 20000;
        plan.starts = 1;
        StartDevice(plan);
        ExceptionRecorder &ex = exceptions;
        const size_t before5 = ex.Count(0x8005), before15 = ex.Count(0x8015), seen = ex.All().size();
        Delivery local;
        PreviewStartParam p = Param(0);
        p.user = &local;
        const int32_t h = Start(p);
        ASSERT_GE(h, 0);
        ASSERT_TRUE(ex.WaitFor(0x8005, before5 + 1, 8000));
        ASSERT_TRUE(ex.WaitFor(0x8015, before15 + 1, 8000));
        // The header again, then the stream from its start.
        ASSERT_TRUE(local.WaitHeaders(2, 3000));
        ASSERT_TRUE(local.WaitSinceHeader(30000, 5000));
        ExpectSamplePrefix(local.SinceHeader());
        EXPECT_EQ(local.Headers()[1], kHeader);
        const std::vector<PostedException> all = ex.All();
        for (size_t i = seen; i < all.size(); ++i) {
            const PostedException &e = all[i];
            if (e.type == 0x8005 || e.type == 0x8015) {
                EXPECT_EQ(e.handle, h);
                EXPECT_EQ(e.userId, user);
            }
        }
        EXPECT_EQ(ex.Count(0x8003), 0u);
        Stop(h);
        EXPECT_EQ(live->StartCount(), 2u);
        live->Stop();
        sim->Stop();
    }
}

// The device stops inside the first pack of the stream (10000 bytes in) and
// keeps its links open: on the TCP link of the completion queue and on the
// multicast link with its own receive thread alike, the silence ends the view.
TEST_F(PreviewSessionTest, SilenceWithReconnectOffPostsOneException) {
    GetGlobalCtrl()->SetReconnect(0, 10000);
    for (int32_t mode : {0, 2}) {
        SCOPED_TRACE(mode == 0 ? "TCP" : "multicast");
        const size_t before = exceptions.Count(0x8003);
        devsim::LiveFaultPlan plan;
        plan.kind = devsim::LiveFault::Silence;
        plan.afterBytes = 10000;
        StartDevice(plan);
        const int32_t h = Start(Param(mode));
        ASSERT_GE(h, 0);
        ASSERT_TRUE(exceptions.WaitFor(0x8003, before + 1, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(exceptions.Count(0x8003), before + 1);
        EXPECT_EQ(exceptions.Count(0x8005), 0u);
        EXPECT_EQ(live->StartCount(), 1u);
        Stop(h);
        live->Stop();
        sim->Stop();
    }
}

TEST_F(PreviewSessionTest, RecordingHoldsHeaderThenTheStreamByteForByte) {
    StartDevice();
    const int32_t h = Start(Param(0));
    ASSERT_GE(h, 0);
    // The waits end when the data are there; their bound only ends a stream that never comes.
    ASSERT_TRUE(delivery.WaitData(4096, 30000));
    const std::string path = m_dir + "/record.ps";
    ASSERT_EQ(engine->SaveRealData(h, path.c_str(), 0), 0);
    const size_t from = delivery.Data().size();
    ASSERT_TRUE(delivery.WaitData(from + 100000, 30000));
    ASSERT_EQ(engine->StopSaveRealData(h), 0);
    const Bytes file = ReadFile(path);
    Stop(h);
    ASSERT_GT(file.size(), kHeader.size() + 50000);
    EXPECT_TRUE(std::equal(kHeader.begin(), kHeader.end(), file.begin()));
    // After the header: a contiguous run of what the callback received, from
    // the block after the save started.
    const Bytes data = delivery.Data();
    const Bytes body(file.begin() + kHeader.size(), file.end());
    auto at = std::search(data.begin(), data.end(), body.begin(), body.end());
    ASSERT_NE(at, data.end());
    EXPECT_GE((size_t)(at - data.begin()), from);
    // Nothing to stop any more; bad names.
    EXPECT_EQ(engine->StopSaveRealData(h), -1);
}

TEST_F(PreviewSessionTest, RecordingRefusesBadNames) {
    StartDevice();
    const int32_t h = Start(Param(0));
    ASSERT_GE(h, 0);
    const std::string longName(257, 'a');
    struct Case {
        const char *name;
        std::string path;
        int32_t error;
    } cases[] = {{"empty", "", 17}, {"too long", longName, 17}, {"no folder", m_dir + "/none/x.ps", 34}};
    for (const Case &k : cases) {
        EXPECT_EQ(engine->SaveRealData(h, k.path.c_str(), 0), -1) << k.name;
        EXPECT_EQ(LastError(), k.error) << k.name;
    }
    EXPECT_EQ(engine->StopSaveRealData(h), -1);
    EXPECT_EQ(LastError(), 12);
    Stop(h);
}

TEST_F(PreviewSessionTest, UdpAndMulticastLinksDeliverHeaderThenData) {
    struct Case {
        int32_t mode;
        uint32_t command;
    } cases[] = {{1, 0x30001}, {3, 0x30001}, {2, 0x30002}};
    StartDevice();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mode);
        Delivery local;
        PreviewStartParam p = Param(k.mode, 1);
        p.user = &local;
        const size_t starts = RequestsOf(k.command).size();
        const int32_t h = Start(p);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(local.WaitData(20000, 5000));
        EXPECT_EQ(local.Types()[0], 1u);
        EXPECT_EQ(local.Headers()[0], kHeader);
        const std::vector<devsim::Request> seen = RequestsOf(k.command);
        ASSERT_EQ(seen.size(), starts + 1);
        EXPECT_EQ(seen.back().content, Bytes({0, 0, 0, 1, 0, 0, 0, 0}));
        Stop(h);
    }
    EXPECT_EQ(EventsOf(devsim::LiveEvent::ForeSend), 2u);
}

TEST_F(PreviewSessionTest, NonBlockingStartReturnsAtOnceAndStreams) {
    StartDevice();
    const int32_t h = Start(Param(0, 0, 0));
    ASSERT_GE(h, 0);
    ASSERT_TRUE(delivery.WaitData(20000, 5000));
    EXPECT_EQ(delivery.Types()[0], 1u);
    Stop(h);
}

TEST_F(PreviewSessionTest, FailedStartsReportTheirError) {
    devsim::LiveFaultPlan plan;
    plan.kind = devsim::LiveFault::Refuse;
    StartDevice(plan);
    // Refused by the device: blocking start fails; non-blocking posts 0x8003.
    EXPECT_EQ(Start(Param(0)), -1);
    EXPECT_NE(LastError(), 0);
    const int32_t h = Start(Param(0, 0, 0));
    ASSERT_GE(h, 0);
    ASSERT_TRUE(exceptions.WaitFor(0x8003, 1, 5000));
    Stop(h);
    // Modes above 8 are refused before linking; 6 is not a private-protocol mode.
    for (int32_t mode : {9, 6}) {
        EXPECT_EQ(Start(Param(mode)), -1) << mode;
        EXPECT_EQ(LastError(), 17) << mode;
    }
    int32_t count = -1;
    GetUserCtrl()->GetModuleLinkNum(0, &count);
    EXPECT_EQ(count, 0);
}

// A device that answers every start with status 30 (session unknown) while its
// keep-alive still accepts the login: each relogin is one keep-alive that
// succeeds, so the device never stops asking. A start makes at most three
// relogins, as a command does, and then fails with 47 (status 30): a blocking
// start returns the error, a non-blocking one posts exception 0x8003 once.
TEST_F(PreviewSessionTest, StartRefusedWithStatus30GetsAtMostThreeRelogins) {
    // The login's own keep-alive rounds stay out of the counts below.
    SetLongPeriodDivisorForTest(1);
    devsim::LiveFaultPlan plan;
    plan.kind = devsim::LiveFault::Status30;
    StartDevice(plan);
    constexpr uint32_t kKeepAlive = 0x10200;
    struct Case {
        const char *name;
        int32_t mode;
        int32_t blocking;
    } cases[] = {{"blocking TCP", 0, 1}, {"blocking UDP", 1, 1}, {"non-blocking TCP", 0, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const size_t starts = live->StartCount();
        const size_t keepAlives = RequestsOf(kKeepAlive).size();
        const uint64_t connections = sim->ConnectionCount();
        const size_t failures = exceptions.Count(0x8003);
        PreviewStartParam p = Param(k.mode, 0, k.blocking);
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
        if (k.blocking) {
            EXPECT_EQ(h, -1);
            EXPECT_EQ(error, 47);
        } else {
            ASSERT_GE(h, 0) << error;
            ASSERT_TRUE(exceptions.WaitFor(0x8003, failures + 1, 30000));
            Stop(h);  // waits for the start's worker thread
            EXPECT_EQ(exceptions.Count(0x8003), failures + 1);
        }
        // One start and three repeats, each on a connection of its own, and
        // three relogins of one keep-alive exchange each.
        EXPECT_EQ(live->StartCount() - starts, 4u);
        EXPECT_EQ(RequestsOf(kKeepAlive).size() - keepAlives, 3u);
        EXPECT_EQ(sim->ConnectionCount() - connections, 7u);
        EXPECT_EQ(session->LoginCount(), 0u) << "the device still knew the login";
    }
    int32_t count = -1;
    GetUserCtrl()->GetModuleLinkNum(0, &count);
    EXPECT_EQ(count, 0);
}

// Answers the TCP start with a scripted reply content.
class StartReply : public devsim::Handler {
public:
    explicit StartReply(Bytes content) : m_content(std::move(content)) {}
    void OnRequest(const devsim::Request &, devsim::Connection &connection) override {
        devsim::Reply reply;
        reply.content = m_content;
        connection.SendReply(reply);
    }

private:
    Bytes m_content;
};

TEST_F(PreviewSessionTest, StartReplyIsCheckedAgainstItsReceivedLength) {
    StartDevice();
    Bytes header(40);
    for (size_t i = 0; i < header.size(); ++i) header[i] = (uint8_t)(0xA0 + i);
    auto word = [](uint32_t v) { return Bytes{(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v}; };
    auto cat = [](Bytes a, const Bytes &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char *name;
        Bytes content;
        bool starts;
    } cases[] = {
        {"announced 36, still a 40-byte header", cat(cat(word(36), header), word(0)), true},
        {"no port offset", cat(word(40), header), true},
        {"header cut short", cat(word(40), Bytes(header.begin(), header.begin() + 20)), false},
        {"empty reply", Bytes(), false},
    };
    for (const Case &k : cases) {
        sim->SetHandler(0x30000, std::make_shared<StartReply>(k.content));
        Delivery local;
        PreviewStartParam p = Param(0);
        p.user = &local;
        const int32_t h = Start(p);
        if (!k.starts) {
            EXPECT_EQ(h, -1) << k.name;
            EXPECT_EQ(LastError(), 6) << k.name;
            EXPECT_TRUE(local.Headers().empty()) << k.name;
            continue;
        }
        ASSERT_GE(h, 0) << k.name;
        ASSERT_EQ(local.Headers().size(), 1u) << k.name;
        EXPECT_EQ(local.Headers()[0], header) << k.name;
        Stop(h);
    }
}

TEST_F(PreviewSessionTest, StopDuringStartAndFromInsideTheCallback) {
    StartDevice();
    // A non-blocking start stopped at once.
    for (int i = 0; i < 5; ++i) {
        const int32_t h = Start(Param(0, 0, 0));
        ASSERT_GE(h, 0);
        Stop(h);
    }
    // Stopped by the application's own callback on the receive thread, once
    // the start has returned the handle.
    int32_t h = -1;
    PreviewStartParam p = Param(0);
    engine->Init();
    ASSERT_EQ(engine->PreviewStart(&p, &h), 0);
    delivery.StopInside();
    ASSERT_TRUE(delivery.WaitStopped(5000));
    EXPECT_EQ(delivery.stopResult, 0);
    const size_t after = delivery.Data().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(delivery.Data().size(), after);
    EXPECT_EQ(engine->PreviewStop(h), -1);
}

// Device-initiated live views: the device's open connection carries the
// stream; blocks reach the session through Dispatch as the engine's shared
// receive function hands them on.
class PassiveSessionTest : public PreviewSessionTest {
protected:
    void TearDown() override {
        if (view) {
            view->Stop();
            delete view;
        }
        if (fds[0] >= 0) close(fds[0]);
        PreviewSessionTest::TearDown();
    }
    void StartPassive(int32_t mode, uint16_t kind) {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        PassivePreviewParam p;
        memset(&p, 0, sizeof(p));
        p.userId = user;
        p.linkMode = mode;
        p.attachedConnection = fds[1];
        p.headerLength = 40;
        memcpy(p.header, kHeader.data(), kHeader.size());
        memcpy(p.header + 8, &kind, sizeof(kind));
        // A standard stream (kind 4) reaches the data callbacks through the stream converter.
        ASSERT_EQ(GetGlobalCtrl()->SetConvexoPath(VV_BINARY_DIR "/lib/libconvexo.so"), 0);
        view = new CNetPreviewSession();
        ASSERT_EQ(view->Preview3GStart(7, &p, nullptr, 1), 0) << LastError();
    }
    int fds[2] = {-1, -1};
    CNetPreviewSession *view = nullptr;
};

TEST_F(PassiveSessionTest, DatagramsShorterThanTheirPrefixAreDropped) {
    StartDevice();
    ASSERT_NO_FATAL_FAILURE(StartPassive(1, 2));
    ASSERT_EQ(view->SetRealDataCallBack(&Delivery::Fn, &delivery), 0);
    ASSERT_EQ(delivery.Headers().size(), 1u);  // the known header at once
    Bytes datagram = {0, 0, 0, 0, 0, 0, 0, 9, 0xAA, 0xBB, 0xCC};
    for (uint32_t length = 0; length < 8; ++length) view->Dispatch(2, datagram.data(), length);
    EXPECT_TRUE(delivery.Data().empty());
    view->Dispatch(2, datagram.data(), (uint32_t)datagram.size());
    EXPECT_EQ(delivery.Data(), Bytes({0xAA, 0xBB, 0xCC}));
}

TEST_F(PassiveSessionTest, StandardTcpFramesReachTheStandardCallbackWhole) {
    StartDevice();
    ASSERT_NO_FATAL_FAILURE(StartPassive(0, 4));
    ASSERT_EQ(view->SetStandardDataCallBack(&Delivery::Fn, &delivery), 0);
    Delivery converted;
    ASSERT_EQ(view->SetRealDataCallBack(&Delivery::Fn, &converted), 0);
    EXPECT_TRUE(converted.Headers().empty());  // the header comes with the first converted block
    // Two frames with RTP payload types 96 and 0, cut across three blocks,
    // after 5 bytes of garbage and a head announcing 15 bytes.
    Bytes stream = {1, 2, 3, 4, 5, 3, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x55, 0x66, 0x77, 0x88};
    const Bytes first = {3, 0, 20, 0, 0x80, 96, 1, 2, 3, 4, 5, 6, 0x55, 0x66, 0x77, 0x88, 7, 8, 9, 10};
    const Bytes second = {3, 0, 16, 0, 0x80, 0, 1, 2, 3, 4, 5, 6, 0x55, 0x66, 0x77, 0x88};
    stream.insert(stream.end(), first.begin(), first.end());
    stream.insert(stream.end(), second.begin(), second.end());
    const size_t cuts[] = {0, 9, 30, stream.size()};
    for (int i = 0; i < 3; ++i)
        view->Dispatch(2, stream.data() + cuts[i], (uint32_t)(cuts[i + 1] - cuts[i]));
    // The header, then both payloads as types 4 and 5; the last frame is not
    // held back for more bytes.
    EXPECT_EQ(delivery.Types(), std::vector<uint32_t>({1, 4, 5}));
    Bytes expected(first.begin() + 4, first.end());
    expected.insert(expected.end(), second.begin() + 4, second.end());
    EXPECT_EQ(delivery.Data(), expected);
    // The data callback gets the converter's output: the device's header, then the
    // payloads (the converter shipped here passes the stream through unchanged).
    Bytes header = kHeader;
    header[8] = 4;  // the stream kind the device wrote into its header
    EXPECT_EQ(converted.Headers(), std::vector<Bytes>({header}));
    EXPECT_EQ(converted.Data(), expected);
}

#ifdef FAKE_PLAYCTL_PATH
// The scripting side of the fake play-control library.
struct FakePlayCtl {
    QPR_HANDLE handle = nullptr;
    template <typename T>
    T Fn(const char *name) {
        return reinterpret_cast<T>(QPR_GetLibrarySymbol(handle, name));
    }
    int Calls(const char *name) { return Fn<int (*)(const char *)>("FakePlayCtl_CallCount")(name); }
};

TEST_F(PreviewSessionTest, PlayerInAWindowGetsTheStreamAndSurvivesReconnect) {
    ASSERT_EQ(GetGlobalCtrl()->SetVidmoctlPath(FAKE_PLAYCTL_PATH), 0);
    FakePlayCtl fake;
    fake.handle = QPR_LoadLibrary(FAKE_PLAYCTL_PATH);
    ASSERT_NE(fake.handle, nullptr);
    fake.Fn<void (*)()>("FakePlayCtl_Reset")();
    devsim::LiveFaultPlan plan;
    plan.kind = devsim::LiveFault::Close;
    plan.afterBytes = 20000;
    plan.starts = 2;
    StartDevice(plan);
    PreviewStartParam p = Param(0);
    p.window[0] = 0x1234;
    const int32_t h = Start(p);
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(fake.Calls("Vidmo_OpenStream"), 1);
    EXPECT_EQ(fake.Calls("Vidmo_Play"), 1);
    // First reconnect: the same player takes the header again and the new stream.
    ASSERT_TRUE(exceptions.WaitFor(0x8015, 1, 8000));
    ASSERT_TRUE(delivery.WaitHeaders(2, 3000));
    EXPECT_EQ(fake.Calls("Vidmo_OpenStream"), 1);
    const int inputs = fake.Calls("Vidmo_InputData");
    ASSERT_TRUE(delivery.WaitSinceHeader(10000, 5000));
    EXPECT_GT(fake.Calls("Vidmo_InputData"), inputs);
    // Paused by the application: the next reconnect leaves it detached.
    EXPECT_EQ(engine->RealPlayPause(h), 0);
    EXPECT_EQ(fake.Calls("Vidmo_Stop"), 1);
    ASSERT_TRUE(exceptions.WaitFor(0x8015, 2, 8000));
    EXPECT_EQ(fake.Calls("Vidmo_OpenStream"), 1);
    int32_t port = -1;
    EXPECT_EQ(engine->GetPlayerIndex(h, &port), -2);
    EXPECT_EQ(LastError(), 12);
    // Restarted into a window: a new player opens the stream.
    PreviewDisplayParam display = {};
    display.display[0] = 0x1234;
    EXPECT_EQ(engine->RealPlayRestart(h, &display), 0);
    EXPECT_EQ(fake.Calls("Vidmo_OpenStream"), 2);
    EXPECT_EQ(engine->GetPlayerIndex(h, &port), 0);
    Stop(h);
    EXPECT_EQ(fake.Calls("Vidmo_Stop"), 2);
    QPR_FreeLibrary(fake.handle);
}

TEST_F(PreviewSessionTest, CapturesThroughThePlayer) {
    ASSERT_EQ(GetGlobalCtrl()->SetVidmoctlPath(FAKE_PLAYCTL_PATH), 0);
    FakePlayCtl fake;
    fake.handle = QPR_LoadLibrary(FAKE_PLAYCTL_PATH);
    ASSERT_NE(fake.handle, nullptr);
    fake.Fn<void (*)()>("FakePlayCtl_Reset")();
    StartDevice();
    // Without a player: 12.
    const int32_t bare = Start(Param(0));
    ASSERT_GE(bare, 0);
    const std::string picture = m_dir + "/picture";
    EXPECT_EQ(engine->CapturePicture(bare, picture.c_str()), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(engine->CapturePictureBlock(bare, picture.c_str(), 0), -1);
    EXPECT_EQ(LastError(), 12);
    Stop(bare);

    PreviewStartParam p = Param(0);
    p.window[0] = 0x1234;
    const int32_t h = Start(p);
    ASSERT_GE(h, 0);
    // The picture size of the fake is 640 x 480: a buffer of 640*480*4+100;
    // the image is written with the length the library reports.
    struct Case {
        int32_t mode;
        const char *call;
        uintmax_t size;
    } cases[] = {{0, "Vidmo_GetBMP", 54}, {1, "Vidmo_GetJPEG", 99}};
    for (const Case &k : cases) {
        ASSERT_EQ(GetGlobalCtrl()->SetCapturePictureMode(k.mode), 0);
        const std::string path = m_dir + "/block" + std::to_string(k.mode);
        ASSERT_EQ(engine->CapturePictureBlock(h, path.c_str(), 0), 0) << k.call;
        EXPECT_EQ(fake.Calls(k.call), 1) << k.call;
        EXPECT_EQ(std::filesystem::file_size(path), k.size) << k.call;
    }
    char args[64];
    fake.Fn<void (*)(const char *, char *, size_t)>("FakePlayCtl_LastArgs")("Vidmo_GetBMP", args, sizeof args);
    EXPECT_NE(std::string(args).find(" 1228900"), std::string::npos) << args;
    // A name that cannot be created: 34; none: 17.
    EXPECT_EQ(engine->CapturePictureBlock(h, (m_dir + "/none/x").c_str(), 0), -1);
    EXPECT_EQ(LastError(), 34);
    EXPECT_EQ(engine->CapturePicture(h, ""), -1);
    EXPECT_EQ(LastError(), 17);
    Stop(h);
    QPR_FreeLibrary(fake.handle);
}
#endif

}  // namespace
