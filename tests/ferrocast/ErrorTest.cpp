// Failed starts and their error numbers, bad replies, and authentication (Basic, Digest, 401
// loops), with the log checked for credentials after each case.
#include "FerrocastTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace ferrotest {
namespace {

constexpr const char *kAgent = "Ravplayer-1.00.00.081112";

// ---- replies to DESCRIBE or SETUP and the error they give ------------------------------------------

struct ReplyCase {
    const char *name;
    std::function<void(Connection &, const Request &)> answer; // answers the request of `method`
    int32_t error;
    const char *method = "DESCRIBE";
};

void PrintTo(const ReplyCase &c, std::ostream *os) { *os << c.name; }

class BadReplyTest : public FerrocastTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(BadReplyTest, StartFailsWithTheDocumentedError) {
    setenv("FERROCAST_REPLY_TIMEOUT_MS", "700", 1);
    CameraScript camera;
    camera.override = [&](Connection &conn, const Request &req) {
        if (req.method != GetParam().method) return false;
        GetParam().answer(conn, req);
        return true;
    };
    ScriptedRtspServer server(camera.Handler());
    EXPECT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), -1);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), GetParam().error);
    EXPECT_TRUE(Events::Get().MessagesOf(FERROCAST_MSG_SESSION_DESCRIPTION).empty());
    // The session can be started again once the server behaves; the short reply time-out served only
    // the silent case, so this start waits as long as any other.
    camera.SetOverride(nullptr);
    unsetenv("FERROCAST_REPLY_TIMEOUT_MS");
    EXPECT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, nullptr), 0);
}

void Status(Connection &c, const Request &r, int status) { c.Send(Reply(r, status, "Status")); }

// A SETUP reply of the given Transport header.
std::function<void(Connection &, const Request &)> SetupAnswer(std::string transport) {
    return [transport](Connection &c, const Request &r) {
        c.Send(Reply(r, 200, "OK", "Session: 5A5A0001;timeout=60\r\nTransport: " + transport + "\r\n"));
    };
}

INSTANTIATE_TEST_SUITE_P(
    Reply, BadReplyTest,
    ::testing::Values(
        ReplyCase{"Forbidden", [](Connection &c, const Request &r) { Status(c, r, 403); }, FERROCAST_ERR_FORBIDDEN},
        ReplyCase{"NotFound", [](Connection &c, const Request &r) { Status(c, r, 404); }, FERROCAST_ERR_NOT_FOUND},
        ReplyCase{"NotAcceptable", [](Connection &c, const Request &r) { Status(c, r, 406); }, 100406},
        ReplyCase{"LastListedStatus", [](Connection &c, const Request &r) { Status(c, r, 446); }, 100446},
        ReplyCase{"SessionNotFound", [](Connection &c, const Request &r) { Status(c, r, 454); }, FERROCAST_ERR_SERVER_STATUS},
        ReplyCase{"MethodNotAllowed", [](Connection &c, const Request &r) { Status(c, r, 405); }, 100405},
        ReplyCase{"ServerError", [](Connection &c, const Request &r) { Status(c, r, 500); }, FERROCAST_ERR_SERVER_STATUS},
        ReplyCase{"Redirect", [](Connection &c, const Request &r) { Status(c, r, 302); }, FERROCAST_ERR_SERVER_STATUS},
        ReplyCase{"WrongCSeq",
                  [](Connection &c, const Request &r) {
                      c.Send("RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(r.CSeq() + 5) + "\r\n\r\n");
                  },
                  FERROCAST_ERR_CSEQ},
        ReplyCase{"NoCSeq", [](Connection &c, const Request &) { c.Send("RTSP/1.0 200 OK\r\n\r\n"); }, FERROCAST_ERR_BAD_REPLY},
        ReplyCase{"NotRtsp", [](Connection &c, const Request &) { c.Send("HTTP/1.1 200 OK\r\nCSeq: 2\r\n\r\n"); },
                  FERROCAST_ERR_BAD_REPLY},
        ReplyCase{"BadStatusLine", [](Connection &c, const Request &) { c.Send("RTSP/1.0 2x0 OK\r\nCSeq: 2\r\n\r\n"); },
                  FERROCAST_ERR_BAD_REPLY},
        ReplyCase{"HeaderWithoutColon",
                  [](Connection &c, const Request &r) {
                      c.Send("RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(r.CSeq()) + "\r\nnonsense\r\n\r\n");
                  },
                  FERROCAST_ERR_BAD_REPLY},
        ReplyCase{"HugeContentLength",
                  [](Connection &c, const Request &r) {
                      c.Send("RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(r.CSeq()) + "\r\nContent-Length: 99999999\r\n\r\n");
                  },
                  FERROCAST_ERR_BAD_REPLY},
        ReplyCase{"BodyCutOff",
                  [](Connection &c, const Request &r) {
                      c.Send("RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(r.CSeq()) + "\r\nContent-Length: 500\r\n\r\nv=0\r\n");
                      c.Close();
                  },
                  FERROCAST_ERR_BAD_REPLY},
        ReplyCase{"FrameCutOff",
                  [](Connection &c, const Request &) {
                      c.Send(std::string("$\0\x03\xe8", 4) + "only ten b");
                      c.Close();
                  },
                  FERROCAST_ERR_BAD_REPLY},
        ReplyCase{"EndlessHead",
                  [](Connection &c, const Request &) { c.Send("RTSP/1.0 200 OK\r\nX: " + std::string(20000, 'a')); },
                  FERROCAST_ERR_BAD_REPLY},
        ReplyCase{"Closed", [](Connection &c, const Request &) { c.Close(); }, FERROCAST_ERR_NETWORK},
        ReplyCase{"Silent", [](Connection &, const Request &) {}, FERROCAST_ERR_TIMEOUT},
        ReplyCase{"NotSdp",
                  [](Connection &c, const Request &r) { c.Send(Reply(r, 200, "OK", "", "hello world\r\n")); },
                  FERROCAST_ERR_BAD_SDP},
        ReplyCase{"NotRtpTransport", SetupAnswer("RAW/RAW/UDP;unicast"), FERROCAST_ERR_BAD_TRANSPORT, "SETUP"},
        ReplyCase{"ChannelPastLast", SetupAnswer("RTP/AVP/TCP;unicast;interleaved=255"), FERROCAST_ERR_BAD_TRANSPORT,
                  "SETUP"},
        // A port given alone names RTP; RTCP is the next one, and after 65535 there is none.
        ReplyCase{"MulticastPortPastLast", SetupAnswer("RTP/AVP;multicast;destination=239.255.42.17;port=65535"),
                  FERROCAST_ERR_BAD_TRANSPORT, "SETUP"},
        ReplyCase{"ServerPortPastLast", SetupAnswer("RTP/AVP/TCP;unicast;interleaved=0-1;server_port=65535"),
                  FERROCAST_ERR_BAD_TRANSPORT, "SETUP"},
        ReplyCase{"PortZero", SetupAnswer("RTP/AVP;multicast;destination=239.255.42.17;port=0-1"),
                  FERROCAST_ERR_BAD_TRANSPORT, "SETUP"},
        // An SSRC is 32 bits of hexadecimal digits; a sign would wrap it to another value.
        ReplyCase{"NegativeSsrc", SetupAnswer("RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=-1"),
                  FERROCAST_ERR_BAD_TRANSPORT, "SETUP"},
        ReplyCase{"SignedSsrc", SetupAnswer("RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=+1A2B3C4D"),
                  FERROCAST_ERR_BAD_TRANSPORT, "SETUP"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- refused before any request ---------------------------------------------------------------------

class StartArgumentTest : public FerrocastTest {};

TEST_F(StartArgumentTest, BadArgumentsAndStates) {
    CameraScript camera;
    ScriptedRtspServer server(camera.Handler());
    const std::string url = server.Url();
    struct Case {
        int32_t session;
        const char *url;
        const char *agent;
        int32_t kind;
        const char *credentials;
        int32_t error;
    } cases[] = {
        {m_session, nullptr, kAgent, 0, nullptr, FERROCAST_ERR_PARAMETER},
        {m_session, url.c_str(), kAgent, 5, nullptr, FERROCAST_ERR_PARAMETER},
        {m_session, url.c_str(), kAgent, -1, nullptr, FERROCAST_ERR_PARAMETER},
        {m_session, url.c_str(), "agent\r\nX-Injected: 1", 0, nullptr, FERROCAST_ERR_PARAMETER},
        {m_session, "http://127.0.0.1/x", kAgent, 0, nullptr, FERROCAST_ERR_BAD_URL},
        {m_session, "rtsp://127.0.0.1:99999/x", kAgent, 0, nullptr, FERROCAST_ERR_BAD_URL},
        {m_session, "rtsp://127.0.0.1/a\r\nX-Injected: 1", kAgent, 0, nullptr, FERROCAST_ERR_BAD_URL},
        {m_session, "rtsp:///x", kAgent, 0, nullptr, FERROCAST_ERR_BAD_URL},
        {m_session, url.c_str(), kAgent, 0, "not base64!", FERROCAST_ERR_BAD_CREDENTIALS},
        {m_session, url.c_str(), kAgent, 0, "bm9jb2xvbg==" /* "nocolon" */, FERROCAST_ERR_BAD_CREDENTIALS},
        {m_session, "rtsp://no-such-host.invalid/x", kAgent, 0, nullptr, FERROCAST_ERR_RESOLVE},
        {FERROCAST_MAX_SESSIONS, url.c_str(), kAgent, 0, nullptr, FERROCAST_ERR_BAD_SESSION},
        {-1, url.c_str(), kAgent, 0, nullptr, FERROCAST_ERR_BAD_SESSION},
        {(m_session + 1) % FERROCAST_MAX_SESSIONS, url.c_str(), kAgent, 0, nullptr, FERROCAST_ERR_BAD_SESSION},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.url ? c.url : "(null)") + " kind " + std::to_string(c.kind));
        EXPECT_EQ(Ferrocast_Start(c.session, c.url, c.agent, c.kind, c.credentials), -1);
        EXPECT_EQ(Ferrocast_GetLastErrorByTls(), c.error);
    }
    EXPECT_TRUE(server.Requests().empty());
    // Started twice: the second is refused while the first runs.
    ASSERT_EQ(Ferrocast_Start(m_session, url.c_str(), kAgent, 0, nullptr), 0);
    EXPECT_EQ(Ferrocast_Start(m_session, url.c_str(), kAgent, 0, nullptr), -1);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), FERROCAST_ERR_STATE);
}

TEST_F(StartArgumentTest, ConnectRefused) {
    uint16_t port;
    {
        CameraScript camera;
        ScriptedRtspServer server(camera.Handler());
        port = server.Port();
    } // closed: nobody listens there any more
    std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/x";
    EXPECT_EQ(Ferrocast_Start(m_session, url.c_str(), kAgent, 0, nullptr), -1);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), FERROCAST_ERR_CONNECT);
}

TEST_F(StartArgumentTest, ErrorIsPerThread) {
    EXPECT_EQ(Ferrocast_Start(m_session, nullptr, kAgent, 0, nullptr), -1);
    int32_t other = -2;
    std::thread([&] { other = Ferrocast_GetLastErrorByTls(); }).join();
    EXPECT_EQ(other, FERROCAST_ERR_NONE);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), FERROCAST_ERR_PARAMETER);
}

TEST_F(StartArgumentTest, UnofferedFunctionsSayNotSupported) {
    EXPECT_EQ(Ferrocast_Pause(m_session), -1);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), FERROCAST_ERR_NOT_SUPPORTED);
    EXPECT_EQ(Ferrocast_Resume(m_session), -1);
    EXPECT_EQ(Ferrocast_RandomPlay(m_session, 0, 10), -1);
    EXPECT_EQ(Ferrocast_ChangeRate(m_session, 2), -1);
    EXPECT_EQ(Ferrocast_SetUDPRetrans(m_session, 1), -1);
    EXPECT_EQ(Ferrocast_PrivateTrans(m_session, 0, 0, 0, nullptr, 0), -1);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), FERROCAST_ERR_NOT_SUPPORTED);
    EXPECT_EQ(Ferrocast_Pause(FERROCAST_MAX_SESSIONS), -1);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), FERROCAST_ERR_BAD_SESSION);
    EXPECT_EQ(Ferrocast_SetUDPPortRange(5000, 5000), -1); // no even/odd pair fits
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), FERROCAST_ERR_PARAMETER);
    EXPECT_EQ(Ferrocast_SetTCPPortRange(10, 5), -1);
    EXPECT_EQ(Ferrocast_SetUDPPortRange(0, 0), 0);
}

TEST(FerrocastLibrary, CallsBeforeInitFail) {
    EXPECT_EQ(Ferrocast_CreateSessionEx(RecordMessage, RecordData, nullptr), -1);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), FERROCAST_ERR_NOT_INIT);
    EXPECT_EQ(Ferrocast_Start(0, "rtsp://127.0.0.1/x", kAgent, 0, nullptr), -1);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), FERROCAST_ERR_NOT_INIT);
    EXPECT_EQ(Ferrocast_SetLocalIP("127.0.0.1", 2), -1);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), FERROCAST_ERR_NOT_INIT);
}

// ---- authentication ---------------------------------------------------------------------------------

const std::string kUser = "operator";
const std::string kPassword = "pa55:word"; // a colon inside the password stays part of it

// Parameters of a Digest Authorization header (quoted values unescaped).
std::map<std::string, std::string> DigestParams(const std::string &header) {
    std::map<std::string, std::string> out;
    EXPECT_EQ(header.rfind("Digest ", 0), 0u) << header;
    size_t i = 7;
    while (i < header.size()) {
        while (i < header.size() && (header[i] == ' ' || header[i] == ',')) ++i;
        size_t eq = header.find('=', i);
        if (eq == std::string::npos) break;
        std::string name = header.substr(i, eq - i);
        std::string value;
        i = eq + 1;
        if (header[i] == '"') {
            // A quoted string: a backslash takes the next character as it is.
            for (++i; i < header.size() && header[i] != '"'; ++i) {
                if (header[i] == '\\' && i + 1 < header.size()) ++i;
                value.push_back(header[i]);
            }
            ++i;
        } else {
            size_t comma = header.find(',', i);
            value = header.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
            i = comma == std::string::npos ? header.size() : comma;
        }
        out[name] = value;
    }
    return out;
}

class AuthTest : public FerrocastTest {
protected:
    void SetUp() override {
        FerrocastTest::SetUp();
        m_secrets = {kPassword, Base64(kUser + ":" + kPassword)};
    }
    // A camera that wants the given challenges until a request carries accepted authorization.
    void Protect(CameraScript &camera, std::vector<std::string> challenges,
                 std::function<bool(const Request &)> accepts) {
        camera.override = [=](Connection &conn, const Request &req) {
            if (req.method == "TEARDOWN") return false;
            if (accepts(req)) return false;
            std::string lines;
            for (const std::string &c : challenges) lines += "WWW-Authenticate: " + c + "\r\n";
            conn.Send(Reply(req, 401, "Unauthorized", lines));
            return true;
        };
    }
    int32_t StartWithCredentials(ScriptedRtspServer &server) {
        std::string credentials = Base64(kUser + ":" + kPassword);
        return Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, credentials.c_str());
    }
};

TEST_F(AuthTest, BasicOnlyWhenAsked) {
    CameraScript camera;
    const std::string expected = "Basic " + Base64(kUser + ":" + kPassword);
    Protect(camera, {"Basic realm=\"cam\""}, [=](const Request &r) { return r.Header("Authorization") == expected; });
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(StartWithCredentials(server), 0);
    auto requests = server.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Authorization"), ""); // nothing before the challenge
    EXPECT_EQ(requests[1].Header("Authorization"), expected);
    EXPECT_EQ(requests.back().Header("Authorization"), expected);
}

struct DigestCase {
    const char *name;
    const char *qop; // "" none
};

void PrintTo(const DigestCase &c, std::ostream *os) { *os << c.name; }

class DigestTest : public AuthTest, public ::testing::WithParamInterface<DigestCase> {};

TEST_P(DigestTest, ResponseFollowsRfc2617) {
    const std::string realm = "IP Camera(12345)";
    const std::string nonce = "a1b2c3d4e5f60718";
    const std::string opaque = "5ccc069c403ebaf9f0171e9517f40e41";
    const std::string qop = GetParam().qop;
    std::string challenge = "Digest realm=\"" + realm + "\", nonce=\"" + nonce + "\", opaque=\"" + opaque + "\"";
    if (!qop.empty()) challenge += ", qop=\"" + qop + "\"";
    // Also offered: Basic, which must not be chosen over Digest.
    std::vector<std::string> failures;
    std::mutex failuresLock;
    auto accepts = [&, realm, nonce, opaque, qop](const Request &r) {
        std::string header = r.Header("Authorization");
        if (header.empty()) return false;
        auto p = DigestParams(header);
        std::string ha1 = Md5Hex(kUser + ":" + realm + ":" + kPassword);
        std::string ha2 = Md5Hex(r.method + ":" + p["uri"]);
        std::string expected = qop.empty() ? Md5Hex(ha1 + ":" + nonce + ":" + ha2)
                                           : Md5Hex(ha1 + ":" + nonce + ":" + p["nc"] + ":" + p["cnonce"] + ":auth:" + ha2);
        bool ok = p["username"] == kUser && p["realm"] == realm && p["nonce"] == nonce && p["uri"] == r.uri &&
                  p["opaque"] == opaque && p["response"] == expected && (qop.empty() || p["qop"] == "auth");
        if (!ok) {
            std::lock_guard<std::mutex> lock(failuresLock);
            failures.push_back(r.method + ": " + header);
        }
        return ok;
    };
    CameraScript camera;
    Protect(camera, {"Basic realm=\"cam\"", challenge}, accepts);
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(StartWithCredentials(server), 0) << Ferrocast_GetLastErrorByTls();
    {
        std::lock_guard<std::mutex> lock(failuresLock);
        EXPECT_TRUE(failures.empty()) << failures.front();
    }
    auto requests = server.Requests();
    // OPTIONS refused once, then every request authorised with a fresh count.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].Header("Authorization"), "");
    std::vector<std::string> counts;
    for (size_t i = 1; i < requests.size(); ++i) counts.push_back(DigestParams(requests[i].Header("Authorization"))["nc"]);
    if (!qop.empty()) {
        EXPECT_EQ(counts, (std::vector<std::string>{"00000001", "00000002", "00000003", "00000004"}));
    }
    Ferrocast_Stop(m_session);
}

INSTANTIATE_TEST_SUITE_P(Qop, DigestTest,
                         ::testing::Values(DigestCase{"Auth", "auth"}, DigestCase{"AuthIntAndAuth", "auth-int,auth"},
                                           DigestCase{"None", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AuthTest, DigestUriWithQuotesStaysOneParameter) {
    // A control URL of the description with a quote and a backslash in it.
    CameraScript camera;
    const std::string control = "a=control:trackID=1";
    camera.sdp.replace(camera.sdp.find(control), control.size(), "a=control:track\"1\\x");
    std::vector<std::string> seen;
    std::mutex seenLock;
    Protect(camera, {"Digest realm=\"r\", nonce=\"n1\""}, [&](const Request &r) {
        std::string header = r.Header("Authorization");
        if (header.empty()) return false;
        auto p = DigestParams(header);
        std::string ha1 = Md5Hex(kUser + ":r:" + kPassword);
        std::string expected = Md5Hex(ha1 + ":n1:" + Md5Hex(r.method + ":" + r.uri));
        std::lock_guard<std::mutex> lock(seenLock);
        seen.push_back(r.method + " " + p["uri"]);
        return p.size() == 5 && p["uri"] == r.uri && p["response"] == expected;
    });
    ScriptedRtspServer server(camera.Handler());
    ASSERT_EQ(StartWithCredentials(server), 0) << Ferrocast_GetLastErrorByTls();
    std::lock_guard<std::mutex> lock(seenLock);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "SETUP " + server.Url() + "/track\"1\\x"), seen.end());
}

struct LoopCase {
    const char *name;
    std::vector<std::string> challenges;
    bool credentials;
    size_t optionsRequests; // OPTIONS requests the server sees before the client gives up
};

void PrintTo(const LoopCase &c, std::ostream *os) { *os << c.name; }

class AuthLoopTest : public AuthTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(AuthLoopTest, RefusedAuthenticationEndsWith401) {
    CameraScript camera;
    Protect(camera, GetParam().challenges, [](const Request &) { return false; });
    ScriptedRtspServer server(camera.Handler());
    std::string credentials = GetParam().credentials ? Base64(kUser + ":" + kPassword) : "";
    EXPECT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, credentials.c_str()), -1);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), 100401);
    EXPECT_EQ(server.Requests().size(), GetParam().optionsRequests);
}

INSTANTIATE_TEST_SUITE_P(
    Challenges, AuthLoopTest,
    ::testing::Values(LoopCase{"Digest", {"Digest realm=\"r\", nonce=\"n1\""}, true, 2},
                      LoopCase{"Basic", {"Basic realm=\"r\""}, true, 2},
                      // stale=true earns one more answer, then the loop ends all the same
                      LoopCase{"StaleDigest", {"Digest realm=\"r\", nonce=\"n2\", stale=true"}, true, 3},
                      LoopCase{"NoCredentials", {"Basic realm=\"r\""}, false, 1},
                      LoopCase{"UnknownScheme", {"Negotiate abc"}, true, 1},
                      LoopCase{"OtherAlgorithm", {"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256"}, true, 1}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace ferrotest
