// The simulator's RTSP endpoint spoken to by a small client of the test's own:
// the dialogue with Digest and Basic credentials, the SDP with the stream
// header, RTP of the channel's file over interleaved TCP and over UDP, the
// stream paths, refusals and the end of the stream at TEARDOWN.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <nettle/md5.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "DevSimLogin.h"
#include "DevSimRtsp.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The device streams this file and the tests read it again to compare the payload, so both sides
// must use the same path.
const char *const kSample = VV_BINARY_DIR "/media/ceiling_512.ps";
// No test sets an address in its RtspConfig, so a default device must be reachable here.
const char *const kAddress = "127.0.0.2";

// The digits must be lower case: Digest hashes the hex text of one sum again inside the next, so
// another case would give another response.
std::string Md5Hex(const std::string &text) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, text.size(), reinterpret_cast<const uint8_t *>(text.data()));
    uint8_t d[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof d, d);
    char hex[2 * MD5_DIGEST_SIZE + 1];
    // Each call writes two digits and a terminator, and the next call overwrites that terminator;
    // the last one ends the string.
    for (size_t i = 0; i < sizeof d; ++i) snprintf(hex + 2 * i, 3, "%02x", d[i]);
    return hex;
}

// Returns the text between the quotes after the key, or an empty string when the key is absent.
// For nonce="ab" at position 0, start is 0 + 5 + 2 = 7 and the result is ab.
std::string Quoted(const std::string &header, const std::string &key) {
    const size_t at = header.find(key + "=\"");
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 2;
    return header.substr(start, header.find('"', start) - start);
}

// A status of 0 means that no reply head was read before the time-out or the close. Header names
// are kept as sent and looked up with their exact case.
struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
};

// A blocking RTSP client over one TCP connection.
class Client {
public:
    // A constructor can't hold an ASSERT_ macro, so the outcome is kept for the test to check
    // through Connected().
    explicit Client(uint16_t port) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, kAddress, &a.sin_addr);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~Client() { close(m_fd); }
    bool Connected() const { return m_connected; }

    // Sends one request and waits for its reply. Each extra header must bring its own line end,
    // because only the blank line that closes the head is added after them.
    Reply Send(const std::string &method, const std::string &uri, const std::string &headers = "") {
        std::string text = method + " " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(++m_cseq) + "\r\n" +
                           headers + "\r\n";
        // MSG_NOSIGNAL turns a write to a closed link into an error instead of a SIGPIPE that
        // would end the test program. Fill() then fails and the status stays 0.
        send(m_fd, text.data(), text.size(), MSG_NOSIGNAL);
        Reply r;
        for (;;) {
            // After PLAY, stream packets share this connection with the replies. Those in front of
            // the reply are dropped here and are lost to NextPacket().
            SkipInterleaved();
            const size_t end = m_buffer.find("\r\n\r\n");
            // A stream packet that has only partly arrived stays in front, and its bytes could
            // contain a blank line by chance. The check for '$' waits for the rest instead of
            // parsing it as a reply.
            if (end != std::string::npos && m_buffer[0] != '$') {
                std::string head = m_buffer.substr(0, end);
                sscanf(head.c_str(), "RTSP/1.0 %d", &r.status);
                size_t at = head.find("\r\n");
                // at stands on the line end before each header, so + 2 steps to the header's first
                // character. The last header has no line end left in head and runs to its end.
                while (at != std::string::npos) {
                    const size_t next = head.find("\r\n", at + 2);
                    const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos
                                                                                           : next - at - 2);
                    const size_t colon = line.find(':');
                    // Skips the colon and the one space after it; the value is taken as it stands.
                    if (colon != std::string::npos) r.headers[line.substr(0, colon)] = line.substr(colon + 2);
                    at = next;
                }
                // A missing Content-Length is read as an empty string, which atoi turns into 0: a
                // reply without a body.
                const size_t length = size_t(atoi(r.headers["Content-Length"].c_str()));
                // The body may come in a later read, in which case the head is simply parsed
                // again. With the blank line at 100 and a length of 50, 154 bytes are needed.
                if (m_buffer.size() >= end + 4 + length) {
                    r.body = m_buffer.substr(end + 4, length);
                    // Only this reply is removed. Stream packets that came in the same read stay
                    // in the buffer for NextPacket().
                    m_buffer.erase(0, end + 4 + length);
                    EXPECT_EQ(r.headers["CSeq"], std::to_string(m_cseq));
                    return r;
                }
            }
            // The limit holds for each read, not for the whole reply. If the body never completes,
            // the result has its status and headers but an empty body.
            if (!Fill(5000)) return r;
        }
    }
    // The next interleaved packet (without its 4-byte prefix); empty on time-out or close.
    Bytes NextPacket(uint8_t *channel, int ms = 5000) {
        for (;;) {
            // The buffer must start at a packet here. Send() takes each reply out whole, which
            // keeps the front on such a boundary.
            if (m_buffer.size() >= 4 && m_buffer[0] == '$') {
                // The length is big-endian and excludes the prefix: 05 84 is 1412, a 12-byte RTP
                // header with 1400 bytes of payload. The casts matter because a plain char may be
                // signed and 0x84 would turn negative.
                const size_t n = (size_t(uint8_t(m_buffer[2])) << 8) | uint8_t(m_buffer[3]);
                if (m_buffer.size() >= 4 + n) {
                    *channel = uint8_t(m_buffer[1]);
                    Bytes p(m_buffer.begin() + 4, m_buffer.begin() + long(4 + n));
                    m_buffer.erase(0, 4 + n);
                    return p;
                }
            }
            if (!Fill(ms)) return {};
        }
    }
    // Digest credentials for a request, from the challenge of a 401.
    static std::string Digest(const Reply &challenge, const std::string &method, const std::string &uri,
                              const std::string &user, const std::string &password) {
        const std::string auth = challenge.headers.at("WWW-Authenticate");
        const std::string realm = Quoted(auth, "realm"), nonce = Quoted(auth, "nonce");
        // The second hash binds the credentials to one method and one URI, so each request needs
        // its own call, though all can use the same challenge.
        const std::string ha1 = Md5Hex(user + ":" + realm + ":" + password), ha2 = Md5Hex(method + ":" + uri);
        // The count, the client nonce and "auth" are hashed here and repeated as text in the
        // header below; changing one place alone makes the response wrong.
        const std::string response = Md5Hex(ha1 + ":" + nonce + ":00000001:c0ffee:auth:" + ha2);
        return "Authorization: Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
               "\", uri=\"" + uri + "\", qop=auth, nc=00000001, cnonce=\"c0ffee\", response=\"" + response + "\"\r\n";
    }

private:
    // Drops whole packets only. It stops at a reply or at a packet whose bytes haven't all
    // arrived, which must stay until Fill() brings the rest.
    void SkipInterleaved() {
        while (m_buffer.size() >= 4 && m_buffer[0] == '$') {
            const size_t n = 4 + ((size_t(uint8_t(m_buffer[2])) << 8) | uint8_t(m_buffer[3]));
            if (m_buffer.size() < n) return;
            m_buffer.erase(0, n);
        }
    }
    // Appends whatever one recv gives, perhaps half a packet or several, so callers loop. False
    // stands for a time-out, an error or a close by the device.
    bool Fill(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char chunk[8192];
        const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        m_buffer.append(chunk, size_t(n));
        return true;
    }
    int m_fd = -1;
    bool m_connected = false;
    int m_cseq = 0;
    // Bytes received but not yet used; the front is always the start of a reply or of a stream
    // packet.
    std::string m_buffer;
};

// A file that can't be opened gives an empty result, which then fails the comparison with the
// stream.
Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DevSimRtspTest : public ::testing::Test {
protected:
    // Puts the same file on channels 1 and 2 before the device starts. A second call replaces the
    // device of the first.
    void Start(const devsim::RtspConfig &config = devsim::RtspConfig()) {
        device = std::make_unique<devsim::RtspDevice>(config);
        devsim::LiveChannel channel;
        channel.file = kSample;
        channel.width = 512;
        channel.height = 512;
        std::string error;
        for (int32_t c : {1, 2}) ASSERT_TRUE(device->SetChannel(c, channel, &error)) << error;
        ASSERT_TRUE(device->Start(&error)) << error;
    }
    std::string Url(const std::string &path) const {
        return "rtsp://" + std::string(kAddress) + ":" + std::to_string(device->Port()) + path;
    }
    // DESCRIBE answered through a Digest challenge.
    Reply Describe(Client &client, const std::string &url, const std::string &password = "12345") {
        const Reply challenge = client.Send("DESCRIBE", url);
        // Not an ASSERT_, since those need a void function. On another status the reply itself is
        // returned, so the caller compares what really came.
        EXPECT_EQ(challenge.status, 401);
        if (challenge.status != 401) return challenge;
        return client.Send("DESCRIBE", url, Client::Digest(challenge, "DESCRIBE", url, "admin", password));
    }
    std::unique_ptr<devsim::RtspDevice> device;
};

TEST_F(DevSimRtspTest, DigestDialogueStreamsTheFileInterleavedUntilTeardown) {
    Start();
    Client client(device->Port());
    ASSERT_TRUE(client.Connected());
    const std::string url = Url("/mpeg4/ch01/main/av_stream");
    const Reply options = client.Send("OPTIONS", url);
    EXPECT_EQ(options.status, 200);
    EXPECT_NE(options.headers.at("Public").find("GET_PARAMETER"), std::string::npos);

    const Reply challenge = client.Send("DESCRIBE", url);
    ASSERT_EQ(challenge.status, 401);
    const std::string auth = challenge.headers.at("WWW-Authenticate");
    EXPECT_EQ(auth.rfind("Digest ", 0), 0u);
    EXPECT_NE(auth.find("qop=\"auth\""), std::string::npos);
    const std::string credentials = Client::Digest(challenge, "DESCRIBE", url, "admin", "12345");
    const Reply describe = client.Send("DESCRIBE", url, credentials);
    ASSERT_EQ(describe.status, 200);
    // The play-control header for a 512 x 512 RTP MPEG-PS stream at 25 frames per second.
    EXPECT_NE(describe.body.find("a=x-stream-header:564D5348010028000400010000020002A861000000000000"
                                 "00000000000000000000000000000000\r\n"),
              std::string::npos)
        << describe.body;
    EXPECT_NE(describe.body.find("m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP2P/90000"), std::string::npos);
    EXPECT_EQ(describe.headers.at("Content-Base"), url + "/");

    // SETUP names the track, while PLAY, GET_PARAMETER and TEARDOWN name the whole presentation,
    // and each digest is built for the exact URI it is sent with.
    const std::string track = url + "/trackID=1";
    const Reply setup = client.Send("SETUP", track, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n" +
                                                        Client::Digest(challenge, "SETUP", track, "admin", "12345"));
    ASSERT_EQ(setup.status, 200);
    EXPECT_EQ(setup.headers.at("Transport").rfind("RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=", 0), 0u);
    // The header has the form id;timeout=60, and only the part before the semicolon is sent back
    // as the session.
    const std::string session = setup.headers.at("Session").substr(0, setup.headers.at("Session").find(';'));
    EXPECT_NE(setup.headers.at("Session").find(";timeout=60"), std::string::npos);

    const std::string sessionHeader = "Session: " + session + "\r\n";
    const Reply play = client.Send("PLAY", url, sessionHeader + Client::Digest(challenge, "PLAY", url, "admin", "12345"));
    ASSERT_EQ(play.status, 200);
    // The packets carry the file's bytes in order, at most 1400 per packet.
    const Bytes file = ReadFile(kSample);
    Bytes joined;
    uint16_t sequence = 0;
    for (int i = 0; i < 40; ++i) {
        uint8_t channel = 0xFF;
        const Bytes p = client.NextPacket(&channel);
        // 12 bytes of RTP header and at least one byte of payload.
        ASSERT_GE(p.size(), 13u);
        EXPECT_EQ(channel, 0);
        // RTP version 2 without padding, extension or contributing sources, so the payload begins
        // at byte 12.
        EXPECT_EQ(p[0], 0x80);
        // The top bit is the RTP marker, not part of the payload type, and may be set or not.
        EXPECT_EQ(p[1] & 0x7F, 96);
        EXPECT_LE(p.size() - 12, 1400u);
        const uint16_t s = uint16_t(p[2] << 8 | p[3]);
        if (i > 0) {
            // The cast makes the number wrap as RTP's 16 bits do: 65535 is followed by 0. The
            // first packet has no predecessor and only sets the start value.
            EXPECT_EQ(s, uint16_t(sequence + 1));
        }
        sequence = s;
        joined.insert(joined.end(), p.begin() + 12, p.end());
    }
    // std::equal reads as many bytes from the file as joined holds, so the file must be at least
    // that long. Forty packets make at most 56000 bytes.
    ASSERT_LE(joined.size(), file.size());
    EXPECT_TRUE(std::equal(joined.begin(), joined.end(), file.begin()));

    const Reply keepAlive =
        client.Send("GET_PARAMETER", url, sessionHeader + Client::Digest(challenge, "GET_PARAMETER", url, "admin", "12345"));
    EXPECT_EQ(keepAlive.status, 200);
    const Reply teardown =
        client.Send("TEARDOWN", url, sessionHeader + Client::Digest(challenge, "TEARDOWN", url, "admin", "12345"));
    EXPECT_EQ(teardown.status, 200);
    // Once the streaming thread has ended nothing more arrives.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // TEARDOWN may be answered before the streaming thread is done, so the test polls for up to
    // ten seconds and the check after it reports a thread that never ended.
    while (device->ActiveStreams() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(device->ActiveStreams(), 0u);
    const uint64_t sent = device->PacketsSent();
    uint8_t channel = 0;
    // Packets sent before the end may still wait in the socket. They are drained until 300 ms pass
    // in silence, and the device's count must not have moved.
    while (!client.NextPacket(&channel, 300).empty()) {
    }
    EXPECT_EQ(device->PacketsSent(), sent);
}

TEST_F(DevSimRtspTest, CredentialsAreCheckedWithTheConfiguredScheme) {
    {
        Start();
        Client client(device->Port());
        const std::string url = Url("/mpeg4/ch01/main/av_stream");
        EXPECT_EQ(Describe(client, url, "wrong").status, 401);
        // Basic credentials are not taken by a Digest device.
        const std::string basic = "admin:12345";
        EXPECT_EQ(client.Send("DESCRIBE", url,
                              "Authorization: Basic " +
                                  devsim::Base64Encode(reinterpret_cast<const uint8_t *>(basic.data()), basic.size(),
                                                       false) + "\r\n")
                      .status,
                  401);
        // Ends the first device before Start() puts the Basic one in its place.
        device->Stop();
    }
    devsim::RtspConfig config;
    config.auth = devsim::RtspAuth::Basic;
    Start(config);
    Client client(device->Port());
    const std::string url = Url("/mpeg4/ch01/main/av_stream");
    const Reply challenge = client.Send("DESCRIBE", url);
    ASSERT_EQ(challenge.status, 401);
    EXPECT_EQ(challenge.headers.at("WWW-Authenticate"), "Basic realm=\"devsim-rtsp\"");
    struct Case {
        std::string text;
        int status;
    } cases[] = {{"admin:12345", 200}, {"admin:1234", 401}, {"root:12345", 401}};
    for (const Case &c : cases) {
        const std::string header =
            "Authorization: Basic " +
            devsim::Base64Encode(reinterpret_cast<const uint8_t *>(c.text.data()), c.text.size(), false) + "\r\n";
        EXPECT_EQ(client.Send("DESCRIBE", url, header).status, c.status) << c.text;
    }
}

TEST_F(DevSimRtspTest, LiveViewPathsAndRefusals) {
    devsim::RtspConfig config;
    config.auth = devsim::RtspAuth::None;
    Start(config);
    struct Case {
        const char *path;
        // Only channels 1 and 2 were set, so ch07 is not found. The path with the added X shows
        // that it must match to its end, not just at its start.
        int status;
    } cases[] = {
        {"/mpeg4/ch01/main/av_stream", 200},   {"/mpeg4/ch02/sub/av_stream", 200},
        {"/mpeg4/ch01/stream3/av_stream", 200}, {"/mpeg4/ch00/zero01/main/av_stream", 200},
        {"/mpeg4/ch07/main/av_stream", 404},   {"/mpeg4/ch01/other/av_stream", 404},
        {"/live/ch01", 404},                   {"/mpeg4/ch01/main/av_streamX", 404},
    };
    // All requests use one connection, so a refusal must leave it open for the next.
    Client client(device->Port());
    for (const Case &c : cases) EXPECT_EQ(client.Send("DESCRIBE", Url(c.path)).status, c.status) << c.path;
    // PLAY and TEARDOWN of a session the device never set up.
    EXPECT_EQ(client.Send("PLAY", Url(cases[0].path), "Session: 1234\r\n").status, 454);
    // RTP/SAVP is the secure profile, and 461 is RTSP's answer for an unsupported transport.
    EXPECT_EQ(client.Send("SETUP", Url(cases[0].path), "Transport: RTP/SAVP;unicast\r\n").status, 461);
}

TEST_F(DevSimRtspTest, UnicastDatagramsReachTheClientPort) {
    devsim::RtspConfig config;
    config.auth = devsim::RtspAuth::None;
    Start(config);
    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
    // Port 0 lets the kernel pick a free port; getsockname then tells which, so that SETUP can
    // announce it.
    ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    socklen_t len = sizeof local;
    getsockname(udp, reinterpret_cast<sockaddr *>(&local), &len);
    const unsigned port = ntohs(local.sin_port);
    Client client(device->Port());
    const std::string url = Url("/mpeg4/ch01/main/av_stream");
    ASSERT_EQ(client.Send("DESCRIBE", url).status, 200);
    // The second port of the pair is the customary one for RTCP; the test announces it but opens
    // no socket for it.
    const Reply setup = client.Send("SETUP", url + "/trackID=1",
                                    "Transport: RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" +
                                        std::to_string(port + 1) + "\r\n");
    ASSERT_EQ(setup.status, 200);
    EXPECT_NE(setup.headers.at("Transport").find("server_port="), std::string::npos);
    const std::string session = setup.headers.at("Session").substr(0, setup.headers.at("Session").find(';'));
    ASSERT_EQ(client.Send("PLAY", url, "Session: " + session + "\r\n").status, 200);
    const Bytes file = ReadFile(kSample);
    // Larger than the 1412 bytes of a full packet, so recv can't cut a datagram.
    uint8_t datagram[2048];
    pollfd p{udp, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    const ssize_t n = recv(udp, datagram, sizeof datagram, 0);
    // Rules out a failed recv and a bare RTP header, either of which would leave the comparison
    // below without payload.
    ASSERT_GT(n, 12);
    EXPECT_EQ(datagram[1] & 0x7F, 96);
    // The first datagram has to carry the start of the file, so its payload is compared from byte
    // 0.
    EXPECT_TRUE(std::equal(datagram + 12, datagram + n, file.begin()));
    EXPECT_EQ(client.Send("TEARDOWN", url, "Session: " + session + "\r\n").status, 200);
    close(udp);
}

}  // namespace
