// The start dialogue and the media path against the scripted camera: request order and
// headers, the session-description record, SSRC reports and the delivery per transport kind.
#include "FerrocastTestSupport.h"
#include "Vidmoctl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <thread>

namespace ferrotest {
namespace {

constexpr const char *kAgent = "Ravplayer-1.00.00.081112";

class DialogueTest : public FerrocastTest {};

bool LoopbackMulticastWorks(const char *group, int port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, group, &at.sin_addr);
    ip_mreq req{};
    req.imr_multiaddr = at.sin_addr;
    req.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0 &&
              setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &req, sizeof req) == 0;
    if (ok) {
        SendMulticast(group, port, {MakeRtp(1, 1, 4)});
        pollfd p{fd, POLLIN, 0};
        ok = poll(&p, 1, 2000) == 1;
    }
    close(fd);
    return ok;
}

// The record of message code 1: text length, zero word, NUL-terminated upper-case hex text.
void ExpectHeaderRecord(const std::string &record, const std::vector<uint8_t> &header) {
    ASSERT_EQ(record.size(), 8u + 80u + 1u);
    const auto *b = reinterpret_cast<const uint8_t *>(record.data());
    EXPECT_EQ(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24, 80u);
    EXPECT_EQ(b[4] | b[5] | b[6] | b[7], 0);
    EXPECT_EQ(record.substr(8, 80), Hex(header, true));
    EXPECT_EQ(record[88], '\0');
}

TEST_F(DialogueTest, TcpDialogueDeliversHeaderPacketsAndTearsDown) {
    CameraScript camera;
    camera.setupSsrc = "0A0B0C0D";
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), 0);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), FERROCAST_ERR_NONE);

    // The header is there when Start returns.
    auto headers = Events::Get().MessagesOf(FERROCAST_MSG_SESSION_DESCRIPTION);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].session, m_session);
    ExpectHeaderRecord(headers[0].data, CameraHeader());

    ASSERT_TRUE(Events::Get().WaitPackets(3, 10000));
    EXPECT_EQ(Events::Get().Packets(), camera.Sent()); // whole, without the '$' prefix
    for (auto [media, kind] : Events::Get().PacketValues()) {
        EXPECT_EQ(media, 0);
        EXPECT_EQ(kind, FERROCAST_TRANSPORT_TCP);
    }
    // SSRC from the SETUP reply, reported once.
    auto ssrcs = Events::Get().MessagesOf(FERROCAST_MSG_SSRC);
    ASSERT_EQ(ssrcs.size(), 1u);
    EXPECT_EQ(strtoul(ssrcs[0].data.c_str(), nullptr, 16), 0x0A0B0C0Du);

    EXPECT_EQ(Ferrocast_Stop(m_session), 0);
    auto requests = server.Requests();
    std::vector<std::string> methods;
    for (const Request &r : requests) methods.push_back(r.method);
    EXPECT_EQ(methods, (std::vector<std::string>{"OPTIONS", "DESCRIBE", "SETUP", "PLAY", "TEARDOWN"}));
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].CSeq(), long(i + 1)) << requests[i].method;
        EXPECT_EQ(requests[i].Header("User-Agent"), kAgent);
        EXPECT_EQ(requests[i].Header("Authorization"), ""); // nobody asked for it
    }
    EXPECT_EQ(requests[1].uri, server.Url());
    EXPECT_EQ(requests[1].Header("Accept"), "application/sdp");
    EXPECT_EQ(requests[2].uri, server.Url() + "/trackID=1"); // control against Content-Base
    EXPECT_NE(requests[2].Header("Transport").find("RTP/AVP/TCP;unicast;interleaved=0-1"), std::string::npos);
    EXPECT_EQ(requests[3].Header("Session"), "5A5A0001");
    EXPECT_EQ(requests[4].Header("Session"), "5A5A0001");
    EXPECT_EQ(Events::Get().MessagesOf(FERROCAST_MSG_TEARDOWN_SENT).size(), 1u);
}

// The SSRC reported for a media: the SETUP reply's ssrc= when it is 1 to 8 hexadecimal digits,
// else the one of the first RTP packet (the camera sends 0x11223344).
struct SsrcCase {
    const char *name;
    std::string setupSsrc; // after "ssrc=" in the SETUP reply's Transport
    uint32_t reported;
};

void PrintTo(const SsrcCase &c, std::ostream *os) { *os << c.name; }

class SsrcSourceTest : public FerrocastTest, public ::testing::WithParamInterface<SsrcCase> {};

TEST_P(SsrcSourceTest, ReportedOnce) {
    CameraScript camera;
    camera.ssrc = 0x11223344;
    camera.setupSsrc = GetParam().setupSsrc;
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), 0);
    ASSERT_TRUE(Events::Get().WaitPackets(3, 10000));
    auto ssrcs = Events::Get().MessagesOf(FERROCAST_MSG_SSRC);
    ASSERT_EQ(ssrcs.size(), 1u);
    char expected[9];
    snprintf(expected, sizeof expected, "%08X", GetParam().reported);
    EXPECT_EQ(ssrcs[0].data, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Setup, SsrcSourceTest,
    ::testing::Values(SsrcCase{"FewerDigits", "1a2b", 0x00001A2B},
                      SsrcCase{"NineDigits", "123456789", 0x11223344},
                      SsrcCase{"NotHexadecimal", "0x12", 0x11223344},
                      // An item whose name goes on past a NUL is not ssrc.
                      SsrcCase{"NameWithNul", std::string("0A0B0C0D;ssrc\0x=01020304", 24), 0x0A0B0C0D}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DialogueTest, FramedKindRewritesHeadAndSsrc) {
    CameraScript camera; // no ssrc= in SETUP: the first packet gives it
    camera.ssrc = 0xCAFEF00D;
    camera.payloadBytes = 300;
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP_FRAMED, nullptr), 0);
    ASSERT_TRUE(Events::Get().WaitPackets(3, 10000));
    auto sent = camera.Sent();
    auto got = Events::Get().Packets();
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const auto &rtp = sent[i];
        const auto &frame = got[i];
        ASSERT_EQ(frame.size(), rtp.size() + 4);
        EXPECT_EQ(frame[0], 0x03);
        EXPECT_EQ(frame[1], 0x00);
        EXPECT_EQ(size_t(frame[2] | frame[3] << 8), rtp.size() + 4);
        EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 4, frame.begin() + 12), std::vector<uint8_t>(rtp.begin(), rtp.begin() + 8));
        EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 12, frame.begin() + 16), (std::vector<uint8_t>{0x55, 0x66, 0x77, 0x88}));
        EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 16, frame.end()), std::vector<uint8_t>(rtp.begin() + 12, rtp.end()));
    }
    auto ssrcs = Events::Get().MessagesOf(FERROCAST_MSG_SSRC);
    ASSERT_EQ(ssrcs.size(), 1u);
    EXPECT_EQ(strtoul(ssrcs[0].data.c_str(), nullptr, 16), 0xCAFEF00Du);
}

TEST_F(DialogueTest, UdpTakesPacketsOnlyFromTheServer) {
    CameraScript camera;
    camera.packetsAfterPlay = 0; // the test sends them itself
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_UDP, nullptr), 0);
    std::string transport = server.Requests()[2].Header("Transport");
    EXPECT_EQ(transport.find("RTP/AVP;unicast;client_port="), 0u) << transport;
    int rtpPort = 0, rtcpPort = 0;
    ASSERT_EQ(sscanf(camera.clientPorts.c_str(), "%d-%d", &rtpPort, &rtcpPort), 2);
    EXPECT_EQ(rtpPort % 2, 0);
    EXPECT_EQ(rtcpPort, rtpPort + 1);

    // A stranger (another loopback address) sends first, then the server.
    auto stranger = MakeRtp(1, 0xBADBAD00, 50);
    auto good = MakeRtp(2, 0x12345678, 60);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(rtpPort));
    int other = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr *>(&from), sizeof from), 0);
    sendto(other, stranger.data(), stranger.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    close(other);
    int mine = socket(AF_INET, SOCK_DGRAM, 0);
    sendto(mine, good.data(), good.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    close(mine);

    ASSERT_TRUE(Events::Get().WaitPackets(1, 10000));
    EXPECT_EQ(Events::Get().Packets()[0], good);
    EXPECT_EQ(Events::Get().PacketValues()[0].second, FERROCAST_TRANSPORT_UDP);
}

TEST_F(DialogueTest, MulticastJoinsTheGroupTheServerGives) {
    // Needs multicast through the loopback interface; find out first with a datagram of our own.
    if (!LoopbackMulticastWorks("239.255.42.18", 47010)) GTEST_SKIP() << "no multicast on the loopback interface here";

    CameraScript camera;
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_MULTICAST, nullptr), 0);
    EXPECT_EQ(server.Requests()[2].Header("Transport"), "RTP/AVP;multicast");
    // The camera sent right after PLAY; the socket had joined before PLAY was sent.
    ASSERT_TRUE(Events::Get().WaitPackets(3, 10000));
    EXPECT_EQ(Events::Get().Packets(), camera.Sent());
}

TEST_F(DialogueTest, HttpTunnelCarriesTheDialogueAndTheMedia) {
    CameraScript camera;
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_HTTP, nullptr), 0);
    ASSERT_TRUE(Events::Get().WaitPackets(3, 10000));
    EXPECT_EQ(Events::Get().Packets(), camera.Sent());
    EXPECT_EQ(Ferrocast_Stop(m_session), 0);
    ASSERT_TRUE(server.WaitForRequest("TEARDOWN", 5000));
    EXPECT_EQ(server.Requests()[0].method, "OPTIONS");
}

// Stream header built from the description when it names none.
struct HeaderCase {
    const char *name;
    std::string sdp;
    int32_t error;        // of Start
    uint16_t systemFormat; // of the built header when Start succeeds
};

void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.name; }

class HeaderSourceTest : public FerrocastTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderSourceTest, HeaderFromDescription) {
    const HeaderCase &c = GetParam();
    CameraScript camera;
    camera.sdp = c.sdp;
    ScriptedRtspServer server(camera.Handler());
    int32_t result = Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr);
    auto headers = Events::Get().MessagesOf(FERROCAST_MSG_SESSION_DESCRIPTION);
    if (c.error != FERROCAST_ERR_NONE) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(Ferrocast_GetLastErrorByTls(), c.error);
        EXPECT_TRUE(headers.empty());
        for (const Request &r : server.Requests()) EXPECT_NE(r.method, "PLAY");
        return;
    }
    ASSERT_EQ(result, 0);
    ASSERT_EQ(headers.size(), 1u);
    std::vector<uint8_t> expected(40, 0);
    expected[0] = 'V', expected[1] = 'M', expected[2] = 'S', expected[3] = 'H';
    expected[4] = 1;  // version
    expected[6] = 40; // size
    expected[8] = uint8_t(c.systemFormat);
    expected[10] = 1; // H.264
    ExpectHeaderRecord(headers[0].data, expected);
}

const std::string kMediaHeader = Hex(CameraHeader(), true);

INSTANTIATE_TEST_SUITE_P(
    Sdp, HeaderSourceTest,
    ::testing::Values(
        HeaderCase{"H264", DefaultSdp("", "H264/90000"), FERROCAST_ERR_NONE, VIDMO_SYSTEM_RTP_H264},
        HeaderCase{"MP2P", DefaultSdp("", "MP2P/90000"), FERROCAST_ERR_NONE, VIDMO_SYSTEM_RTP_MPEG_PS},
        HeaderCase{"UnknownRtpmap", DefaultSdp("", "JPEG/90000"), FERROCAST_ERR_UNKNOWN_MEDIA, 0},
        HeaderCase{"WrongClock", DefaultSdp("", "H264/8000"), FERROCAST_ERR_UNKNOWN_MEDIA, 0},
        HeaderCase{"NoRtpmap", "v=0\r\ns=x\r\nm=video 0 RTP/AVP 96\r\n", FERROCAST_ERR_UNKNOWN_MEDIA, 0},
        // The m= line names no format, so no rtpmap can be its own.
        HeaderCase{"RtpmapOfNoFormat", "v=0\r\ns=x\r\nm=video 0 RTP/AVP x\r\na=rtpmap:-1 H264/90000\r\n",
                   FERROCAST_ERR_UNKNOWN_MEDIA, 0},
        HeaderCase{"ShortHeaderFallsBack", DefaultSdp("a=x-stream-header:0102\r\n", "H264/90000"), FERROCAST_ERR_NONE,
                   VIDMO_SYSTEM_RTP_H264},
        HeaderCase{"NoMedia", "v=0\r\ns=x\r\nt=0 0\r\n", FERROCAST_ERR_BAD_SDP, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DialogueTest, MediaLevelHeaderAttributeCounts) {
    CameraScript camera;
    camera.sdp = "v=0\r\ns=x\r\nt=0 0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 JPEG/90000\r\na=x-stream-header:" +
                 kMediaHeader + "\r\na=control:trackID=1\r\n";
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), 0);
    auto headers = Events::Get().MessagesOf(FERROCAST_MSG_SESSION_DESCRIPTION);
    ASSERT_EQ(headers.size(), 1u);
    ExpectHeaderRecord(headers[0].data, CameraHeader());
}

TEST_F(DialogueTest, CredentialsInTheUrlAreNeitherSentNorLogged) {
    CameraScript camera;
    ScriptedRtspServer server(camera.Handler());
    m_secrets = {"urlsecret"};
    std::string url = "rtsp://viewer:urlsecret@127.0.0.1:" + std::to_string(server.Port()) + "/mpeg4/ch01/main/av_stream";
    ASSERT_EQ(Ferrocast_Start(m_session, url.c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), 0);
    for (const Request &r : server.Requests()) EXPECT_EQ(r.uri.find("urlsecret"), std::string::npos) << r.uri;
}

} // namespace
} // namespace ferrotest

namespace ferrotest {
namespace {

TEST_F(DialogueTest, RequestsOfTheServerAreAnswered) {
    CameraScript camera;
    camera.override = [](Connection &conn, const Request &req) {
        if (req.method == "RTSP/1.0") return true; // the client's answers: recorded, nothing to say
        if (req.method != "DESCRIBE") return false;
        // Before its reply the server asks something of its own.
        conn.Send("SET_PARAMETER rtsp://127.0.0.1/x RTSP/1.0\r\nCSeq: 77\r\nContent-Length: 4\r\n\r\nab\r\n");
        conn.Send("OPTIONS * RTSP/1.0\r\nCSeq: 78\r\n\r\n");
        return false;
    };
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), 0);
    ASSERT_TRUE(server.WaitForRequest("RTSP/1.0", 5000, 2)); // the status lines of the answers
    std::map<long, std::string> answers;
    for (const Request &r : server.Requests())
        if (r.method == "RTSP/1.0") answers[r.CSeq()] = r.uri;
    EXPECT_EQ(answers[77], "501");
    EXPECT_EQ(answers[78], "200");
}

TEST_F(DialogueTest, SessionsRunSideBySide) {
    CameraScript camera;
    ScriptedRtspServer server(camera.Handler());
    constexpr int kSessions = 6;
    std::vector<int32_t> ids = {m_session};
    for (int i = 1; i < kSessions; ++i) ids.push_back(Ferrocast_CreateSessionEx(RecordMessage, RecordData, nullptr));
    std::vector<std::thread> threads;
    std::vector<int32_t> results(kSessions, -2);
    for (int i = 0; i < kSessions; ++i)
        threads.emplace_back([&, i] {
            results[size_t(i)] = Ferrocast_Start(ids[size_t(i)], server.Url().c_str(), kAgent,
                                                 i % 2 ? FERROCAST_TRANSPORT_UDP : FERROCAST_TRANSPORT_TCP, nullptr);
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(results, std::vector<int32_t>(kSessions, 0));
    std::set<int32_t> described;
    for (const Message &m : Events::Get().MessagesOf(FERROCAST_MSG_SESSION_DESCRIPTION)) described.insert(m.session);
    EXPECT_EQ(described, std::set<int32_t>(ids.begin(), ids.end()));
    ASSERT_TRUE(Events::Get().WaitPackets(3 * kSessions, 10000));
    threads.clear();
    for (int i = 1; i < kSessions; ++i) threads.emplace_back([&, i] { Ferrocast_DestroySession(ids[size_t(i)]); });
    for (auto &t : threads) t.join();
    EXPECT_TRUE(server.WaitForRequest("TEARDOWN", 5000, kSessions - 1));
}

} // namespace
} // namespace ferrotest
