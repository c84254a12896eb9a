// A running session over time: keep-alives, the heartbeat time-out, a server that dies or
// breaks a frame, Stop and DestroySession that never hang, and the session table.
#include "FerrocastTestSupport.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>
#include <future>

namespace ferrotest {
namespace {

constexpr const char *kAgent = "Ravplayer-1.00.00.081112";
using Clock = std::chrono::steady_clock;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class LifecycleTest : public FerrocastTest {};

// Measured on the steady clock, so a change of the system time cannot bend a limit. Fractions are
// cut off: 299.9 ms counts as 299.
long ElapsedMs(Clock::time_point since) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// publicMethods is what the scripted server says it supports; method is the request the client
// should then pick as its keep-alive.
struct KeepAliveCase {
    const char *name;
    std::string publicMethods;
    std::string method;
};

void PrintTo(const KeepAliveCase &c, std::ostream *os) { *os << c.name; }

class KeepAliveTest : public FerrocastTest, public ::testing::WithParamInterface<KeepAliveCase> {};

// The server announces a session time-out of 2 seconds, so a keep-alive is due each second. The
// number of requests at the moment Start returns is also the index of the first request after the
// dialogue, and that one has to be the keep-alive.
TEST_P(KeepAliveTest, SentAtHalfTheSessionTimeout) {
    CameraScript camera;
    camera.publicMethods = GetParam().publicMethods;
    camera.session = "77;timeout=2"; // keep-alive every second
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), 0);
    const size_t before = server.Requests().size();
    // The wait is for two keep-alives. GET_PARAMETER needs a count of 2, while OPTIONS needs 3
    // because the opening request is counted as well.
    const std::string &method = GetParam().method;
    // OPTIONS was also the first request of the dialogue.
    ASSERT_TRUE(server.WaitForRequest(method, 10000, method == "OPTIONS" ? 3 : 2));
    auto requests = server.Requests();
    ASSERT_GT(requests.size(), before);
    EXPECT_EQ(requests[before].method, method);
    // The client must send back the bare session id; ";timeout=2" is a parameter of the server's
    // header and not part of the id.
    EXPECT_EQ(requests[before].Header("Session"), "77");
    EXPECT_TRUE(Events::Get().WaitMessage(FERROCAST_MSG_KEEPALIVE_DONE, 10000));
}

// A server that lists GET_PARAMETER gets that as keep-alive. One that does not list it gets
// OPTIONS instead.
INSTANTIATE_TEST_SUITE_P(
    Public, KeepAliveTest,
    ::testing::Values(KeepAliveCase{"GetParameter", "OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER", "GET_PARAMETER"},
                      KeepAliveCase{"Options", "OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN", "OPTIONS"}),
    [](const auto &info) { return std::string(info.param.name); });

// With a limit of 300 ms and no media at all, the time-out must be reported once and then not
// again. The second wait asks for two such messages within 1500 ms, room for five more limits, and
// has to fail.
TEST_F(LifecycleTest, SilentServerGivesHeartbeatTimeoutOnce) {
    setenv("FERROCAST_HEARTBEAT_MS", "300", 1);
    CameraScript camera;
    camera.packetsAfterPlay = 0;
    ScriptedRtspServer server(camera.Handler());
    // Taken before Start, so the measured time includes the whole silence and the lower bound of
    // 300 ms cannot fail through a late reading.
    auto started = Clock::now();
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), 0);
    ASSERT_TRUE(Events::Get().WaitMessage(FERROCAST_MSG_HEARTBEAT_TIMEOUT, 10000));
    EXPECT_GE(ElapsedMs(started), 300);
    // Several more limits pass: still one report.
    EXPECT_FALSE(Events::Get().WaitMessage(FERROCAST_MSG_HEARTBEAT_TIMEOUT, 1500, 2));
    EXPECT_EQ(Events::Get().MessagesOf(FERROCAST_MSG_HEARTBEAT_TIMEOUT)[0].session, m_session);
}

// Packets arrive for 4 seconds under a limit of 2 seconds. If media did not restart the limit, a
// report would come about halfway through. The last wait shows that the time-out was armed all
// along.
TEST_F(LifecycleTest, MediaKeepsTheHeartbeatQuiet) {
    setenv("FERROCAST_HEARTBEAT_MS", "2000", 1);
    CameraScript camera;
    camera.packetsAfterPlay = 0;
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_UDP, nullptr), 0);
    // atoi stops at the first character that is no digit, so from a pair such as "50000-50001" it
    // takes 50000, the port the packets are sent to.
    int port = atoi(camera.clientPorts.c_str());
    // A packet every 100 ms for 4 s, twice the limit.
    for (int i = 0; i < 40; ++i) {
        // The wake-up time is fixed before the send, so the time spent sending is part of the 100
        // ms and does not stretch the interval.
        auto next = Clock::now() + std::chrono::milliseconds(100);
        SendUdpForTest(port, MakeRtp(uint16_t(i), 1, 20));
        std::this_thread::sleep_until(next);
    }
    EXPECT_TRUE(Events::Get().MessagesOf(FERROCAST_MSG_HEARTBEAT_TIMEOUT).empty());
    ASSERT_TRUE(Events::Get().WaitMessage(FERROCAST_MSG_HEARTBEAT_TIMEOUT, 10000)); // once the packets stop
}

// The server reads TEARDOWN but never replies. Stop must still send it, give up waiting within 5
// seconds and return success.
TEST_F(LifecycleTest, StopAgainstADeadServerDoesNotHang) {
    CameraScript camera;
    camera.answerTeardown = false;
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), 0);
    auto started = Clock::now();
    EXPECT_EQ(Ferrocast_Stop(m_session), 0);
    EXPECT_LT(ElapsedMs(started), 5000);
    EXPECT_TRUE(server.WaitForRequest("TEARDOWN", 1000));
    // No callback after Stop: a packet sent now goes nowhere.
    size_t messages = Events::Get().Messages().size();
    // The message count taken above is compared again after the second Stop, so a repeated STOPPED
    // message or any late callback in between would show.
    EXPECT_EQ(Events::Get().MessagesOf(FERROCAST_MSG_STOPPED).size(), 1u);
    EXPECT_EQ(Ferrocast_Stop(m_session), 0); // stopping twice is harmless
    EXPECT_EQ(Events::Get().Messages().size(), messages);
}

TEST_F(LifecycleTest, StopEndsAStartThatWaitsForAReply) {
    // The server never answers DESCRIBE; the reply limit stays at its 10 s default.
    CameraScript camera;
    // Returning true tells the script that the request has been dealt with. As nothing is sent
    // here, the client is left waiting; any other request returns false and gets the normal
    // answer.
    camera.override = [](Connection &, const Request &req) { return req.method == "DESCRIBE"; };
    ScriptedRtspServer server(camera.Handler());
    // launch::async forces a thread of its own; a deferred call would not begin until get() and
    // the test would wait for DESCRIBE in vain. The error is fetched inside the lambda, on the
    // thread that ran Start.
    auto start = std::async(std::launch::async, [&] {
        int32_t result = Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr);
        return std::make_pair(result, Ferrocast_GetLastErrorByTls());
    });
    // Once DESCRIBE has reached the server, Start is known to be waiting for a reply, which is the
    // state the test wants to interrupt.
    ASSERT_TRUE(server.WaitForRequest("DESCRIBE", 10000));
    auto stopped = Clock::now();
    EXPECT_EQ(Ferrocast_DestroySession(m_session), 0);
    // The lambda read m_session before DESCRIBE went out, so clearing it now does not affect that
    // call. The id itself is gone.
    m_session = -1;
    // get() blocks until Start has returned. The bound of 5 seconds lies below the 10-second reply
    // limit, so passing it shows that the destroy ended the wait and not the time-out.
    auto [result, error] = start.get();
    EXPECT_LT(ElapsedMs(stopped), 5000);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, FERROCAST_ERR_STOPPED);
}

TEST_F(LifecycleTest, ServerDropsTheConnectionWhilePlaying) {
    CameraScript camera;
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), 0);
    // Waiting for packets first makes sure the connection is cut during play and not during the
    // opening dialogue.
    ASSERT_TRUE(Events::Get().WaitPackets(3, 10000));
    server.DropClients();
    ASSERT_TRUE(Events::Get().WaitMessage(FERROCAST_MSG_SERVER_CLOSED, 10000));
    auto started = Clock::now();
    EXPECT_EQ(Ferrocast_Stop(m_session), 0);
    EXPECT_LT(ElapsedMs(started), 5000);
}

TEST_F(LifecycleTest, TruncatedFrameWhilePlayingIsNotDelivered) {
    CameraScript camera;
    camera.packetsAfterPlay = 0;
    // The lambda runs on the server's thread and refers to camera. That holds because camera is
    // declared before server: the server is destroyed first and joins its thread while camera
    // still exists.
    camera.override = [&](Connection &conn, const Request &req) {
        if (req.method != "PLAY") return false;
        conn.Send(Reply(req, 200, "OK", "Session: 5A5A0001\r\n"));
        auto whole = MakeRtp(1, 9, 100);
        // The second frame has 4 + 12 + 1000 = 1016 bytes and announces a packet of 1012, but only
        // 300 bytes go out before the connection closes. The client holds 296 bytes of that packet
        // and must drop them.
        auto cut = Interleave(0, MakeRtp(2, 9, 1000));
        conn.Send(Interleave(0, whole) + cut.substr(0, 300));
        conn.Close();
        std::lock_guard<std::mutex> lock(camera.lock);
        // Only the complete packet is recorded as sent, so delivery of the cut one would make the
        // final comparison fail.
        camera.sent = {whole};
        return true;
    };
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), 0);
    ASSERT_TRUE(Events::Get().WaitMessage(FERROCAST_MSG_SERVER_CLOSED, 10000));
    EXPECT_EQ(Events::Get().Packets(), camera.Sent());
}

TEST_F(LifecycleTest, RtcpByeIsReported) {
    CameraScript camera;
    camera.packetsAfterPlay = 1;
    camera.override = [&](Connection &conn, const Request &req) {
        if (req.method != "GET_PARAMETER" && req.method != "PLAY") return false;
        if (req.method == "GET_PARAMETER") return false;
        conn.Send(Reply(req, 200, "OK", "Session: 5A5A0001\r\n"));
        // Receiver report (empty) + BYE in one compound packet, on the RTCP channel.
        std::vector<uint8_t> rtcp = {0x80, 201, 0, 1, 0, 0, 0, 9, 0x81, 203, 0, 1, 0, 0, 0, 9};
        // The compound packet has 16 bytes, two parts of 8. An RTCP length counts 32-bit words
        // less one, so 1 means (1 + 1) * 4 = 8 bytes. The frame around it is '$', channel 1 and a
        // 16-bit length whose high byte is 0.
        std::string frame = "$";
        frame.push_back(1);
        frame.push_back(0);
        frame.push_back(char(rtcp.size()));
        frame.append(rtcp.begin(), rtcp.end());
        conn.Send(frame);
        return true;
    };
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), 0);
    ASSERT_TRUE(Events::Get().WaitMessage(FERROCAST_MSG_STREAM_BYE, 10000));
    EXPECT_TRUE(Events::Get().Packets().empty()); // RTCP is not media
}

// An RTCP packet on the RTCP channel, then one RTP packet: once the RTP packet arrives, the RTCP
// one before it has been read, and a BYE in it reported.
struct ByeCase {
    const char *name;
    std::vector<uint8_t> rtcp;
    // Whether a BYE message is expected; when false, the count must be exactly 0.
    bool reported;
};

void PrintTo(const ByeCase &c, std::ostream *os) { *os << c.name; }

class RtcpByeTest : public FerrocastTest, public ::testing::WithParamInterface<ByeCase> {};

TEST_P(RtcpByeTest, OnlyAWholeByeIsReported) {
    CameraScript camera;
    const std::vector<uint8_t> rtp = MakeRtp(1, 9, 40);
    camera.override = [&](Connection &conn, const Request &req) {
        if (req.method != "PLAY") return false;
        conn.Send(Reply(req, 200, "OK", "Session: 5A5A0001\r\n"));
        const std::vector<uint8_t> &rtcp = GetParam().rtcp;
        std::string frame = "$";
        frame.push_back(1);
        frame.push_back(0);
        frame.push_back(char(rtcp.size()));
        frame.append(rtcp.begin(), rtcp.end());
        // Both frames go out in one send, RTCP first. The RTP packet acts as a marker: when it has
        // arrived, a missing BYE message is a real result and not just a matter of waiting too
        // briefly.
        conn.Send(frame + Interleave(0, rtp));
        return true;
    };
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), 0);
    ASSERT_TRUE(Events::Get().WaitPackets(1, 10000));
    EXPECT_EQ(Events::Get().Packets()[0], rtp);
    EXPECT_EQ(Events::Get().MessagesOf(FERROCAST_MSG_STREAM_BYE).size(), GetParam().reported ? 1u : 0u);
}

// The first byte holds the version in its top two bits: 0x81 is version 2 with one source, 0x41 is
// version 1. A BYE counts only if its version is right, its claimed length fits into the packet,
// and it starts where the part before it ends.
INSTANTIATE_TEST_SUITE_P(
    Compound, RtcpByeTest,
    ::testing::Values(ByeCase{"ByeAlone", {0x81, 203, 0, 1, 0, 0, 0, 9}, true},
                      // A length of 5 words after the header: 24 bytes, of which the packet holds 8.
                      ByeCase{"ByeLongerThanThePacket", {0x80, 201, 0, 1, 0, 0, 0, 9, 0x81, 203, 0, 5, 0, 0, 0, 9}, false},
                      // The report claims 32 bytes, so what follows inside them is no part of its own.
                      ByeCase{"ByeInsideTheReport", {0x80, 201, 0, 7, 0, 0, 0, 9, 0x81, 203, 0, 1, 0, 0, 0, 9}, false},
                      ByeCase{"NotVersionTwo", {0x41, 203, 0, 1, 0, 0, 0, 9}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LifecycleTest, ResetDataCallbackSwitchesDelivery) {
    CameraScript camera;
    camera.packetsAfterPlay = 0;
    ScriptedRtspServer server(camera.Handler());
    // The fixture's data callback is removed before Start, so the first packet meets a session
    // without one.
    ASSERT_EQ(Ferrocast_ResetDataCallBackEx(m_session, nullptr), 0);
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_UDP, nullptr), 0);
    int port = atoi(camera.clientPorts.c_str());
    SendUdpForTest(port, MakeRtp(1, 5, 10));
    // The SSRC report proves the first packet went through the session, without a callback.
    ASSERT_TRUE(Events::Get().WaitMessage(FERROCAST_MSG_SSRC, 10000));
    EXPECT_TRUE(Events::Get().Packets().empty());
    ASSERT_EQ(Ferrocast_ResetDataCallBackEx(m_session, RecordData), 0);
    SendUdpForTest(port, MakeRtp(2, 5, 10));
    ASSERT_TRUE(Events::Get().WaitPackets(1, 10000));
    // The first recorded packet is the second one sent. The earlier packet was not kept back and
    // delivered once a callback was set.
    EXPECT_EQ(Events::Get().Packets()[0], MakeRtp(2, 5, 10));
}

TEST_F(LifecycleTest, LocalAddressIsUsedForTheConnection) {
    CameraScript camera;
    std::string peer;
    camera.override = [&](Connection &conn, const Request &req) {
        if (req.method == "OPTIONS" && peer.empty()) peer = conn.PeerAddress();
        return false;
    };
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_SetLocalIP("127.0.0.3", 2), 0);
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), 0);
    EXPECT_EQ(peer, "127.0.0.3");
    EXPECT_EQ(Ferrocast_SetLocalIP("no address", 2), -1);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), FERROCAST_ERR_PARAMETER);
    EXPECT_EQ(Ferrocast_SetLocalIP("127.0.0.1", 7), -1);
}

// The fixture's own id takes one place, so the loop starts at 1 and fills the rest of the table.
// One more create must fail. After one id is destroyed, the next create has a single free place
// and must return that same id.
TEST_F(LifecycleTest, SessionTableHolds512Ids) {
    std::vector<int32_t> ids = {m_session};
    for (int i = 1; i < FERROCAST_MAX_SESSIONS; ++i) {
        int32_t id = Ferrocast_CreateSessionEx(RecordMessage, RecordData, nullptr);
        ASSERT_GE(id, 0);
        ASSERT_LT(id, FERROCAST_MAX_SESSIONS);
        ids.push_back(id);
    }
    // std::unique only finds equal neighbours, so the ids are sorted first; reaching the end
    // unchanged means that no id was given out twice.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(Ferrocast_CreateSessionEx(RecordMessage, RecordData, nullptr), -1);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), FERROCAST_ERR_NO_SESSION_SLOT);
    EXPECT_EQ(Ferrocast_DestroySession(ids[7]), 0);
    EXPECT_EQ(Ferrocast_DestroySession(ids[7]), -1);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), FERROCAST_ERR_BAD_SESSION);
    EXPECT_EQ(Ferrocast_CreateSessionEx(RecordMessage, RecordData, nullptr), ids[7]);
    // The last FiniLib (tear-down) frees them all; the fixture's own id goes with them.
}

// Closing the library with a session still running must send that session's TEARDOWN. Afterwards a
// create fails until the library is initialised again.
TEST_F(LifecycleTest, FiniLibStopsRunningSessions) {
    CameraScript camera;
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), 0);
    ASSERT_EQ(Ferrocast_FiniLib(), 0);
    EXPECT_TRUE(server.WaitForRequest("TEARDOWN", 5000));
    EXPECT_EQ(Ferrocast_CreateSessionEx(RecordMessage, RecordData, nullptr), -1);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), FERROCAST_ERR_NOT_INIT);
    ASSERT_EQ(Ferrocast_InitLib(), 0); // for the fixture's tear-down
    // The id belonged to the library run that has just ended and must not be used in the new one.
    m_session = -1;
}

} // namespace
} // namespace ferrotest
