// The stream-transport binder and the RTSP command link against scripted
// transport libraries: loading and its failures, the wrappers' not-loaded
// lines, the start with its arguments and translated errors, the stream
// header of the session description, heartbeat time-outs, the SSRC filter and
// the reassembly of interleaved frames.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "common/SdkLogCapture.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandFactory.h"
#include "base/protocol/rtsp/RtspProtocolInstance.h"
#include "base/protocol/rtsp/TransUnitMgr.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The code starts at 0, so it reads as no error unless GetLastError writes something. The cast
// gives the tests one signed type to compare with literals such as 84 or 10.
int32_t LastError() {
    SdkErrorCode code = 0;
    GetGlobalCtrl()->GetLastError(&code);
    return (int32_t)code;
}

// ---- pure rules ---------------------------------------------------------------------------

TEST(RtspRules, StartErrorsTranslateByTheTable) {
    // Codes 1 and 2 have targets of their own, and 100401, 100404 and 100446 lose their 100000.
    // The other non-zero inputs here end as 7: the neighbours 100400 and 100447, a negative value,
    // and 401, which already looks like a result but is not passed through.
    const struct {
        int32_t from, to;
    } cases[] = {{0, 0},         {1, 403},      {2, 402},      {100401, 401}, {100404, 404}, {100446, 446},
                 {100400, 7},    {100447, 7},   {5, 7},        {-1, 7},       {401, 7}};
    for (const auto &c : cases) EXPECT_EQ(TranslateFerrocastError(c.from), c.to) << c.from;
}

TEST(RtspRules, TransportKindFollowsTheLinkMode) {
    // Kind 0 is a real result, given for mode 7, so it cannot double as "unknown". Mode 0 gets
    // kind 2, the same as modes 5, 9 and 10.
    const struct {
        uint32_t mode;
        int32_t kind;
    } cases[] = {{4, 1}, {5, 2}, {6, 3}, {7, 0}, {8, 4}, {9, 2}, {10, 2}, {0, 2}};
    for (const auto &c : cases) EXPECT_EQ(RtspTransportKind(c.mode), c.kind) << c.mode;
}

TEST(RtspRules, StreamHeaderTextTakesBothCasesOfHexDigits) {
    std::string upper, lower;
    Bytes expected(40);
    for (int i = 0; i < 40; ++i) {
        // The sum runs from 160 to 277 and the cast wraps it: i = 31 gives 0xFD, i = 32 gives 0x00
        // and i = 39 gives 0x15. The bytes thus cover letters, which differ between the two texts,
        // as well as values that need a leading zero.
        expected[i] = uint8_t(0xA0 + i * 3);
        char two[3];
        snprintf(two, sizeof two, "%02X", expected[i]);
        upper += two;
        snprintf(two, sizeof two, "%02x", expected[i]);
        lower += two;
    }
    uint8_t header[40];
    ASSERT_TRUE(ConvertStrToStreamHeader(upper.c_str(), header));
    EXPECT_EQ(Bytes(header, header + 40), expected);
    // Lower-case digits are digits too (a device writing them would otherwise get a corrupt header).
    ASSERT_TRUE(ConvertStrToStreamHeader(lower.c_str(), header));
    EXPECT_EQ(Bytes(header, header + 40), expected);
    // Short text: the rest stays 0; characters that are no digits count as 0; text beyond 80 digits is not read.
    ASSERT_TRUE(ConvertStrToStreamHeader("1aZ3", header));
    // The header array still holds the 40 bytes of the previous conversion, so the expected zeros
    // show that the function clears what the text does not fill. In "1aZ3" the Z counts as 0,
    // which makes the second byte 0x03.
    Bytes shortOne(40, 0);
    shortOne[0] = 0x1A;
    shortOne[1] = 0x03;
    EXPECT_EQ(Bytes(header, header + 40), shortOne);
    ASSERT_TRUE(ConvertStrToStreamHeader((upper + "FFFF").c_str(), header));
    EXPECT_EQ(Bytes(header, header + 40), expected);
    // An empty text is a failure and not a header of 40 zero bytes. The "empty text" case further
    // down, where the start ends with error 10, rests on this result.
    EXPECT_FALSE(ConvertStrToStreamHeader("", header));
    EXPECT_FALSE(ConvertStrToStreamHeader(nullptr, header));
}

// ---- against the scripted libraries --------------------------------------------------------

const char kHeaderText[] =
    "564D534801002800040001000002000200000000000000000000000000000000000000000000abcd";

// The expected header goes through the same conversion as the one under test. Comparisons with it
// therefore check how the header travels to the caller, while the digit rules are checked in the
// RtspRules tests.
Bytes HeaderBytes() {
    uint8_t h[40];
    ConvertStrToStreamHeader(kHeaderText, h);
    return Bytes(h, h + 40);
}

// What the link handed to its receive callback.
struct Received {
    // Deliveries may come from a second thread while the test thread reads the list, so the
    // callback and Blocks() both take this lock.
    std::mutex lock;
    std::vector<std::pair<Bytes, int32_t>> blocks;
    // The user pointer is the Received object that Open registers. The bytes are copied, so the
    // record does not depend on the sender's buffer after the call. With length 0 the range is
    // empty and the block keeps just its status, which is how a heartbeat time-out is recorded.
    static int32_t CallBack(void *user, void *data, uint32_t length, int32_t status) {
        auto *self = static_cast<Received *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        const uint8_t *p = static_cast<const uint8_t *>(data);
        self->blocks.emplace_back(Bytes(p, p + length), status);
        return 0;
    }
    // Returns a copy, so a test can walk through the blocks without holding the lock.
    std::vector<std::pair<Bytes, int32_t>> Blocks() {
        std::lock_guard<std::mutex> guard(lock);
        return blocks;
    }
};

// A test first selects the library with UseFake, then scripts its answers, and then calls Open,
// because the library is loaded during the open. Start follows on the open link, and packets reach
// the callback after CallBackContrl(1). Control and the helpers built on it need the handle that
// UseFake stores.
class RtspLinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetGlobalCtrl()->Init(), 0); }
    // The link goes first, while the library it uses is still loaded, and the test's own handle
    // goes last. The loop runs until the count is 0, so it also suits a test that has already done
    // the clean-up itself.
    void TearDown() override {
        if (m_link) {
            m_link->CloseConnection();
            DestroyCommandInstance(m_link);
        }
        while (GetGlobalCtrl()->GetInitCount() > 0) GetGlobalCtrl()->Fini();
        if (m_fake) dlclose(m_fake);
    }
    void UseFake(const char *path = FAKE_FERROCAST) {
        ASSERT_EQ(GetGlobalCtrl()->SetFerrocastPath(path), 0);
        // dlopen counts references per library, so this handle refers to the same copy, with the
        // same counters and scripted results, that the link uses. It also keeps that copy in
        // memory after the last Fini, so the call counts can still be read.
        m_fake = dlopen(path, RTLD_NOW);
        ASSERT_NE(m_fake, nullptr) << dlerror();
    }
    // The compiler cannot check the function type given here against the library's entry point.
    // Each caller has to spell out the exact signature, and the name must exist, since dlsym
    // returns null for an unknown one.
    template <typename Fn>
    Fn Control(const char *name) {
        return reinterpret_cast<Fn>(dlsym(m_fake, name));
    }
    int32_t Calls(const char *entry) { return Control<int32_t (*)(const char *)>("FakeFerrocast_Calls")(entry); }
    // All five results are set together, so a test that changes one has to restate the others. A
    // create value of -100 lets the session be made, -1 makes it fail, and 600 comes back as the
    // session id.
    void SetResults(int32_t init, int32_t localIp, int32_t create, int32_t start, int32_t error) {
        Control<void (*)(int32_t, int32_t, int32_t, int32_t, int32_t)>("FakeFerrocast_SetResults")(init, localIp, create,
                                                                                                     start, error);
    }
    void SetDescription(const char *text, int32_t describeNull = 0) {
        Control<void (*)(const char *, int32_t)>("FakeFerrocast_SetDescription")(text, describeNull);
    }
    // Tests read the received blocks as soon as this returns, so the callback must have run by
    // then. While delivery is paused the call waits for the resume, which is why the pause test
    // calls it from threads of its own.
    int32_t Deliver(const Bytes &packet) {
        return Control<int32_t (*)(int32_t, const uint8_t *, uint32_t)>("FakeFerrocast_Deliver")(-1, packet.data(),
                                                                                               (uint32_t)packet.size());
    }
    int32_t Message(int32_t code, void *data) {
        return Control<int32_t (*)(int32_t, int32_t, void *)>("FakeFerrocast_Message")(-1, code, data);
    }
    // Opens an RTSP link of `mode` to 127.0.0.2:554 with the receive callback.
    int32_t Open(uint32_t mode) {
        COMMAND_LINK_PARAM p{};
        p.nCommand = 0x30000;
        p.nLinkMode = mode;
        QPR_MakeAddrByString(QPR_AF_INET, "127.0.0.2", 554, &p.struDevAddr);
        m_link = CreateCommandInstance(&p);
        // The value differs from the -1 of a failed open, so a test that expects -1 cannot pass
        // because no link was created.
        if (!m_link) return -9;
        const int32_t r = m_link->OpenConnection(&p);
        if (r != 0) {
            // A link that failed to open is destroyed here and the pointer cleared. TearDown then
            // leaves it alone, and the test can call Open again.
            DestroyCommandInstance(m_link);
            m_link = nullptr;
            return r;
        }
        m_link->SetRecvDataCallBack(&Received::CallBack, &received);
        return 0;
    }
    // Starts the link as a live view does: URL as content, credentials in the reply buffer.
    int32_t Start(uint32_t timeOutMs = 0) {
        const std::string url = "rtsp://127.0.0.2:554/mpeg4/ch01/main/av_stream";
        COMMAND_SEND_BUF send = {url.data(), (uint32_t)url.size()};
        // The fill value makes stray writes visible: after a 40-byte header, reply[40] must still
        // be 0x7E.
        memset(reply, 0x7E, sizeof reply);
        const char credentials[] = "admin:12345";
        memcpy(reply, credentials, strlen(credentials));
        memset(&recv, 0, sizeof recv);
        recv.pBuf = reply;
        // The buffer serves both directions. It goes in with the 11 characters of the credentials,
        // without a zero byte, and comes back with the stream header written over them, so each
        // start has to fill it again.
        recv.len = (uint32_t)strlen(credentials);
        recv.nTimeOut = timeOutMs;
        return m_link->SendHeaderWithRecv(0x30000, &send, &recv);
    }

    void *m_fake = nullptr;
    ICommandInterface *m_link = nullptr;
    Received received;
    // The reply and its descriptor are members so that a test can still look at the header,
    // nActualRecvBytes and nDvrStatus after Start has returned.
    uint8_t reply[512];
    COMMAND_RECV_BUF recv;
};

TEST_F(RtspLinkTest, MissingLibraryFailsTheOpenWith84AndWrappersSayNotLoaded) {
    SdkLogCapture log;
    // The path is set directly, since UseFake opens the library itself and would already fail on a
    // path that does not exist.
    ASSERT_EQ(GetGlobalCtrl()->SetFerrocastPath("/nonexistent/libferrocast.so"), 0);
    EXPECT_EQ(Open(5), -1);
    EXPECT_EQ(LastError(), 84);
    // The manager can still be reached after the failed load, and the wrappers called on it answer
    // -1.
    CTransUnitMgr *mgr = GetTransUnitMgr();
    EXPECT_FALSE(mgr->IsLoaded());
    EXPECT_EQ(mgr->Stop(0), -1);
    EXPECT_EQ(mgr->Ferrocast_GetLastError(), -1);
    const char ipv4[16] = "127.0.0.1";
    EXPECT_EQ(mgr->SetLocalIP(ipv4, 2), -1);
    EXPECT_EQ(mgr->SetTcpPortRange(1, 2), -1);
    EXPECT_TRUE(log.Contains("Load Ferrocast failed[syserr: "));
    EXPECT_TRUE(log.Contains("CTransUnitMgr::Stop dll(Ferrocast.dll) Not Load"));
    EXPECT_TRUE(log.Contains("CTransUnitMgr::Ferrocast_GetLastError dll(Ferrocast.dll) Not Load"));
    EXPECT_TRUE(log.Contains("CTransUnitMgr::Start dll(Ferrocast.dll) Not Load"));
    EXPECT_TRUE(log.Contains("CTransUnitMgr::SetTcpPortRange dll(Ferrocast.dll) Not Load"));
}

TEST_F(RtspLinkTest, StartPassesItsArgumentsAndReturnsTheHeaderWithoutLoggingTheCredentials) {
    SdkLogCapture log;
    UseFake();
    SetDescription(kHeaderText);
    ASSERT_EQ(Open(7), 0);
    EXPECT_TRUE(log.Contains("CTransUnitMgr::LoadTransUnitLib Load Succ, m_iInitCount = 0"));
    EXPECT_TRUE(log.Contains("fake transport started"));  // the library's own lines come through its hook
    EXPECT_TRUE(log.Contains("[0]rtsp this["));
    EXPECT_TRUE(log.Contains("CreateSession to[127.0.0.2:554] success"));
    // Wrappers pass results through unchanged.
    EXPECT_EQ(GetTransUnitMgr()->SetTcpPortRange(3, 4), 7);
    ASSERT_EQ(Start(), 0) << LastError();
    char url[256] = {0}, agent[256] = {0}, credentials[256] = {0};
    const int32_t kind = Control<int32_t (*)(char *, char *, char *)>("FakeFerrocast_LastStart")(url, agent, credentials);
    EXPECT_STREQ(url, "rtsp://127.0.0.2:554/mpeg4/ch01/main/av_stream");
    EXPECT_STREQ(agent, "Ravplayer-1.00.00.081112");
    EXPECT_STREQ(credentials, "YWPdsV65YJPiCUW=");  // base64 of "admin:12345"
    // The link was opened with mode 7, which RtspTransportKind turns into kind 0.
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(recv.nActualRecvBytes, 40u);
    EXPECT_EQ(Bytes(reply, reply + 40), HeaderBytes());
    EXPECT_EQ(reply[40], 0x7E);  // nothing written past the header
    // The check covers the link's lines as well as those the library sends through its hook, and
    // looks for the password both in clear and inside the base64 form.
    for (const std::string &line : log.Lines()) {
        EXPECT_EQ(line.find("12345"), std::string::npos) << line;
        EXPECT_EQ(line.find("YWPdsV65YJPiCUW="), std::string::npos) << line;
    }
    EXPECT_TRUE(log.Contains("[0]rtsp this["));
    EXPECT_TRUE(log.Contains("start in"));
    EXPECT_TRUE(log.Contains("proc_describe write header"));
    // Stop once; a second destroy is a success without another stop.
    EXPECT_EQ(m_link->DestroySocket(), 0);
    EXPECT_EQ(m_link->DestroySocket(), 0);
    EXPECT_EQ(Calls("Stop"), 1);
    EXPECT_TRUE(log.Contains("[0] Rtsp stop session return 0"));
    // Stopping and closing are separate steps: DestroySocket ended the stream, and this call gives
    // the session back to the library.
    EXPECT_EQ(m_link->CloseConnection(), 0);
    EXPECT_EQ(Calls("DestroySession"), 1);
    EXPECT_EQ(m_link->CloseConnection(), -1);  // no session any more
    // The library stays loaded until the last clean-up unloads it.
    EXPECT_TRUE(GetTransUnitMgr()->IsLoaded());
    while (GetGlobalCtrl()->GetInitCount() > 0) GetGlobalCtrl()->Fini();
    EXPECT_FALSE(GetTransUnitMgr()->IsLoaded());
    // The count can be read after the unload because the fixture's own handle still holds the
    // library.
    EXPECT_EQ(Calls("FiniLib"), 1);
}

TEST_F(RtspLinkTest, FailedStartsCarryTheTranslatedError) {
    UseFake();
    ASSERT_EQ(Open(5), 0);
    const struct {
        // The last case matters most: the start fails although the library reports error 0.
        // TranslateFerrocastError(0) alone would give 0, yet a failed start must not look like
        // success, so 7 is expected.
        int32_t error, expected;
    } cases[] = {{100401, 401}, {100446, 446}, {2, 402}, {1, 403}, {5, 7}, {0, 7}};
    for (const auto &c : cases) {
        // A new capture for each case keeps a line logged by an earlier case from satisfying the
        // check. The link itself is reused, so a failed start must leave it fit for another one.
        SdkLogCapture log;
        SetResults(0, 0, -100, -1, c.error);
        EXPECT_EQ(Start(), -1);
        EXPECT_EQ(LastError(), c.expected) << c.error;
        EXPECT_EQ(recv.nDvrStatus, (uint32_t)c.expected) << c.error;
        EXPECT_TRUE(log.Contains("start out err[" + std::to_string(c.expected) + "]")) << c.error;
    }
}

TEST_F(RtspLinkTest, MissingStartEntryPointFailsTheStart) {
    UseFake(FAKE_FERROCAST_NOSTART);
    ASSERT_EQ(Open(5), 0);
    // The library loads and the session opens without this entry point, so its absence shows up
    // here for the first time, as the general error 7.
    EXPECT_EQ(Start(), -1);
    EXPECT_EQ(LastError(), 7);
    EXPECT_EQ(Calls("Start"), 0);
}

TEST_F(RtspLinkTest, NoStreamHeaderWithinTheTimeOutFailsWith10) {
    UseFake();
    const struct {
        const char *what;
        const char *text;
        int32_t describeNull;
    } cases[] = {{"no description", nullptr, 0}, {"description without data", nullptr, 1}, {"empty text", "", 0}};
    for (const auto &c : cases) {
        SdkLogCapture log;
        SetDescription(c.text, c.describeNull);
        ASSERT_EQ(Open(5), 0) << c.what;
        // No start failure is scripted here; what is missing is the header. The error is therefore
        // 10 and not a translated library code, and the 200 ms limit keeps the three waits short.
        EXPECT_EQ(Start(200), -1) << c.what;
        EXPECT_EQ(LastError(), 10) << c.what;
        EXPECT_EQ(recv.nDvrStatus, 10u) << c.what;
        if (c.describeNull) {
            EXPECT_TRUE(log.Contains("rtsp proc_describe pSDPInfo = NULL, failed")) << c.what;
        }
        if (c.text) {
            EXPECT_TRUE(log.Contains("proc_describe ConvertStrToStreamHeader fail")) << c.what;
        }
        // Open overwrites m_link, so the link of this case has to be closed and destroyed before
        // the next round.
        m_link->CloseConnection();
        DestroyCommandInstance(m_link);
        m_link = nullptr;
    }
}

TEST_F(RtspLinkTest, SessionsThatCannotBeMadeOrKeptFailWith41) {
    SdkLogCapture log;
    UseFake();
    SetResults(0, 0, -1, 0, 0);
    EXPECT_EQ(Open(5), -1);
    EXPECT_EQ(LastError(), 41);
    EXPECT_TRUE(log.Contains("Create Rtsp Session to[127.0.0.2:554] failed"));
    // An id beyond the session table is given back.
    SetResults(0, 0, 600, 0, 0);
    EXPECT_EQ(Open(5), -1);
    EXPECT_EQ(LastError(), 41);
    EXPECT_EQ(Control<int32_t (*)()>("FakeFerrocast_LastDestroyed")(), 600);
    // The library stays loaded for the other links.
    EXPECT_TRUE(GetTransUnitMgr()->IsLoaded());
    // Two opens have failed by now, yet the library was initialised once: a session failure does
    // not cause a reload.
    EXPECT_EQ(Calls("InitLib"), 1);
}

TEST_F(RtspLinkTest, LibraryThatCannotStartIsNotKept) {
    UseFake();
    // The library is found but its initialisation fails. The caller sees the same 84 as for a
    // missing file, and the manager must not count the library as loaded.
    SetResults(-1, 0, -100, 0, 0);
    EXPECT_EQ(Open(5), -1);
    EXPECT_EQ(LastError(), 84);
    EXPECT_FALSE(GetTransUnitMgr()->IsLoaded());
}

TEST_F(RtspLinkTest, BoundLibraryGetsTheSelectedAddressesAndFailsWithoutThem) {
    GetGlobalCtrl()->GetLocalIP();
    // Addresses have to be selected before the open, because the load hands them to the library. A
    // machine without a local IPv4 address cannot run this case and skips it.
    if (GetGlobalCtrl()->SetValidIP(0, 1) != 0) GTEST_SKIP() << "no local IPv4 address to select";
    UseFake();
    {
        SdkLogCapture log;
        // The IPv4 address is refused, so the load gives up before trying IPv6. Initialisation had
        // already succeeded, which is why one FiniLib call is expected to undo it.
        SetResults(0, -1, -100, 0, 0);
        EXPECT_EQ(Open(5), -1);
        EXPECT_EQ(LastError(), 84);
        EXPECT_TRUE(log.Contains("Set ipv4 fail."));
        EXPECT_EQ(Calls("FiniLib"), 1);
        EXPECT_FALSE(GetTransUnitMgr()->IsLoaded());
    }
    // The same process tries again after the failed load, which shows that the failure left
    // nothing behind to block a later open.
    SetResults(0, 0, -100, 0, 0);
    ASSERT_EQ(Open(5), 0);
    EXPECT_EQ(Calls("SetLocalIP"), 1 + 2);  // the failed load's IPv4 try, then IPv4 and IPv6
}

// If the heartbeat waited for a resume as packets do, Message would never return here, because the
// thread that could resume delivery is the one making the call.
TEST_F(RtspLinkTest, HeartbeatTimeOutReachesEvenAPausedLinkAsStatus73) {
    UseFake();
    SetDescription(kHeaderText);
    ASSERT_EQ(Open(7), 0);
    ASSERT_EQ(Start(), 0);
    // Delivery is still paused (never resumed); the heartbeat comes through.
    EXPECT_EQ(Message(62, nullptr), 0);
    auto blocks = received.Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].second, 73);
    EXPECT_TRUE(blocks[0].first.empty());
    // Informational codes are accepted, unknown ones refused.
    for (int32_t code : {21, 22, 23, 31, 41, 51, 61, 71, 91}) EXPECT_EQ(Message(code, nullptr), 0) << code;
    EXPECT_EQ(Message(99, nullptr), -1);
    // With callbacks disabled the heartbeat is not handed on.
    m_link->EnableCallBack(0);
    Message(62, nullptr);
    EXPECT_EQ(received.Blocks().size(), 1u);
}

// Builds a 12-byte RTP header followed by the payload. The SSRC lies in bytes 8 to 11 with the
// highest byte first, so 0x1A2B3C4D is stored as 1A 2B 3C 4D; the filter test reads it back from
// there.
Bytes Rtp(uint32_t ssrc, uint8_t fill, size_t payload = 4) {
    Bytes p = {0x80, 96, 0, 1, 0, 0, 0, 0, uint8_t(ssrc >> 24), uint8_t(ssrc >> 16), uint8_t(ssrc >> 8), uint8_t(ssrc)};
    p.insert(p.end(), payload, fill);
    return p;
}

TEST_F(RtspLinkTest, SsrcFilterDropsOtherMulticastSourcesOnly) {
    UseFake();
    SetDescription(kHeaderText);
    // The sources are given as hexadecimal text, and leading zeros may be missing: "5" stands for
    // 0x00000005.
    for (const char *ssrc : {"1A2B3C4D", "5"}) Control<void (*)(const char *)>("FakeFerrocast_AddSsrc")(ssrc);
    // Mode 6 is transport kind 3, where source 7 is not in the list and gets dropped. Mode 5 is
    // kind 2, where the same list has no effect and all three packets arrive.
    const struct {
        uint32_t mode;
        std::vector<uint32_t> delivered;
    } cases[] = {{6, {0x1A2B3C4D, 5}}, {5, {0x1A2B3C4D, 5, 7}}};
    for (const auto &c : cases) {
        ASSERT_EQ(Open(c.mode), 0);
        ASSERT_EQ(Start(), 0);
        ASSERT_EQ(m_link->CallBackContrl(1), 0);
        received.blocks.clear();
        // A filtered packet is still answered with 0, so the return value does not tell whether it
        // was handed on; the recorded blocks do.
        for (uint32_t ssrc : {0x1A2B3C4Du, 5u, 7u}) EXPECT_EQ(Deliver(Rtp(ssrc, 1)), 0);
        std::vector<uint32_t> got;
        // The cast on the first byte is needed because a byte of 0x80 or more, shifted by 24 as a
        // signed int, would not fit.
        for (auto &b : received.Blocks()) got.push_back(uint32_t(b.first[8]) << 24 | b.first[9] << 16 | b.first[10] << 8 | b.first[11]);
        EXPECT_EQ(got, c.delivered) << c.mode;
        m_link->CloseConnection();
        DestroyCommandInstance(m_link);
        m_link = nullptr;
    }
}

// An interleaved frame of transport kind 1 around an RTP packet.
Bytes Frame(uint8_t fill, size_t payload) {
    // The head is 03 00 and then the total length, low byte first, unlike the RTP fields. The
    // total includes the 4 head bytes: a payload of 30 gives 4 + 12 + 30 = 46, stored as 2E 00.
    Bytes rtp = Rtp(0x55667788, fill, payload);
    const uint16_t total = uint16_t(4 + rtp.size());
    Bytes f(4 + rtp.size());
    f[0] = 0x03;
    f[1] = 0x00;
    f[2] = uint8_t(total);
    f[3] = uint8_t(total >> 8);
    std::copy(rtp.begin(), rtp.end(), f.begin() + 4);
    return f;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The range is half-open, so Part(a, 0, 10) and Part(a, 10, a.size()) together give the whole
// frame. Part(a, 4, a.size()) is the RTP packet without its head, which is what the callback
// should receive.
Bytes Part(const Bytes &b, size_t from, size_t to) { return Bytes(b.begin() + long(from), b.begin() + long(to)); }

TEST_F(RtspLinkTest, InterleavedFramesAreReassembled) {
    UseFake();
    SetDescription(kHeaderText);
    const Bytes a = Frame(0xA1, 30), b = Frame(0xB2, 5);
    // Followed by the first 3 bytes of frame b, this makes a 23-byte chunk whose head is still one
    // byte short. The frame can be found later if those 3 bytes survive until the remaining 18
    // arrive.
    const Bytes garbage20(20, 0x11);
    // A head whose total (8) cannot hold its own head: skipped, never looped on.
    Bytes tinyHead = Frame(0xC3, 4);
    // The frame really has 4 + 12 + 4 = 20 bytes, but its head now claims 8. Nothing of it may be
    // delivered, and the search has to go on to the intact frame behind it.
    tinyHead[2] = 8;
    struct Case {
        const char *what;
        std::vector<Bytes> chunks;
        std::vector<Bytes> payloads;
    } cases[] = {
        {"whole frame delivered at once", {a}, {Part(a, 4, a.size())}},
        {"two frames in one chunk", {Join({a, b})}, {Part(a, 4, a.size()), Part(b, 4, b.size())}},
        {"frame split over chunks", {Part(a, 0, 10), Part(a, 10, a.size())}, {Part(a, 4, a.size())}},
        {"garbage before the head", {Join({Bytes(5, 0x22), a})}, {Part(a, 4, a.size())}},
        // The last 15 of 20 bytes without a head are kept: a head starting in them is found later.
        {"head begins in the kept bytes", {Join({garbage20, Part(b, 0, 3)}), Part(b, 3, b.size())}, {Part(b, 4, b.size())}},
        {"head with a length below 16", {Join({tinyHead, a})}, {Part(a, 4, a.size())}},
    };
    for (const Case &c : cases) {
        // Mode 4 is transport kind 1, the one with interleaved frames. Each case gets a new link,
        // so bytes kept from one case cannot leak into the next.
        ASSERT_EQ(Open(4), 0) << c.what;
        ASSERT_EQ(Start(), 0) << c.what;
        ASSERT_EQ(m_link->CallBackContrl(1), 0);
        received.blocks.clear();
        for (const Bytes &chunk : c.chunks) EXPECT_EQ(Deliver(chunk), 0) << c.what;
        std::vector<Bytes> got;
        for (auto &blk : received.Blocks()) got.push_back(blk.first);
        // Comparing the whole lists checks the number and order of the packets as well as their
        // content, so an extra or split block fails too.
        EXPECT_EQ(got, c.payloads) << c.what;
        m_link->CloseConnection();
        DestroyCommandInstance(m_link);
        m_link = nullptr;
    }
}

TEST_F(RtspLinkTest, PausedDeliveryResumesWhenTheOwnerSaysSo) {
    UseFake();
    SetDescription(kHeaderText);
    ASSERT_EQ(Open(7), 0);
    ASSERT_EQ(Start(), 0);
    // A packet arriving before the owner resumed waits for the resume.
    std::thread feeder([this] { Deliver(Rtp(1, 9)); });
    // The pause gives the feeder time to reach the waiting link. On a slow machine the check may
    // run before the packet arrives, but it then still finds no blocks and does not fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(received.Blocks().empty());
    ASSERT_EQ(m_link->CallBackContrl(1), 0);
    // The join has to follow the resume, since the feeder is held inside Deliver until then. After
    // it the delivery is complete and the count can be exact.
    feeder.join();
    EXPECT_EQ(received.Blocks().size(), 1u);
    // Pausing again holds later packets back until the next resume.
    ASSERT_EQ(m_link->CallBackContrl(0), 0);
    std::thread second([this] { Deliver(Rtp(2, 9)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(received.Blocks().size(), 1u);
    ASSERT_EQ(m_link->CallBackContrl(1), 0);
    second.join();
    EXPECT_EQ(received.Blocks().size(), 2u);
}

}  // namespace
