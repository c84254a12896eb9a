/*
 * Plays a scripted RTSP camera for the client library under test and records what the library
 * hands back. FerrocastTest starts the library with RecordMessage and RecordData as callbacks;
 * they copy each delivery into the one Events object, where a test blocks in WaitMessage or
 * WaitPackets until enough has arrived. On the camera side, the handler from CameraScript answers
 * each request: SETUP remembers the transport, and PLAY uses it to send packets and keeps a copy
 * for comparison. Log lines gather in a separate locked list, which tear-down searches for
 * credentials once the library has stopped.
 */
#include "FerrocastTestSupport.h"

#include <arpa/inet.h>
#include <nettle/md5.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace ferrotest {

namespace {

std::mutex g_logLock;
std::vector<std::string> g_log;

// Stores the level and the text as one line, so level 3 with "x" becomes "3 x".
void CaptureLog(int32_t level, const char *text) {
    std::lock_guard<std::mutex> lock(g_logLock);
    g_log.push_back(std::to_string(level) + " " + text);
}

// Writes the low byte first: 512 (0x0200) becomes 00 02. The vector must already reach past at +
// 1, because indexing does not grow it.
void PutLe16(std::vector<uint8_t> &v, size_t at, uint16_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}

// Same order over four bytes: 25000 (0x61A8) becomes A8 61 00 00.
void PutLe32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * i));
}

// Sends the packets by UDP from 127.0.0.1 to the client's RTP port.
void SendUdp(int port, const std::vector<std::vector<uint8_t>> &packets) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(port));
    for (const auto &p : packets) sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    close(fd);
}

} // namespace

void SendUdpForTest(int port, const std::vector<uint8_t> &packet) { SendUdp(port, {packet}); }

void SendMulticast(const std::string &group, int port, const std::vector<std::vector<uint8_t>> &packets) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    // Without a chosen interface the routing table would pick one, and the packets could leave by
    // a real network card.
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
    unsigned char one = 1;
    // Asks the kernel to deliver copies to group members on this same host, which is where the
    // client under test listens.
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    inet_pton(AF_INET, group.c_str(), &to.sin_addr);
    to.sin_port = htons(uint16_t(port));
    for (const auto &p : packets) sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    close(fd);
}

Events &Events::Get() {
    static Events events;
    return events;
}

// Packets and their values are cleared under one lock, so the two lists keep equal lengths.
void Events::Reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_messages.clear();
    m_packets.clear();
    m_values.clear();
}

void Events::AddMessage(Message m) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_messages.push_back(std::move(m));
    }
    // Notifies after the lock is released, so a woken waiter can take it at once. All waiters are
    // woken because message and packet waits share this condition variable.
    m_cv.notify_all();
}

// Copies the bytes, so the caller's buffer is free again on return. Entry i of m_packets and entry
// i of m_values belong to the same packet.
void Events::AddPacket(int32_t value1, int32_t value2, const uint8_t *data, uint32_t length) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_packets.emplace_back(data, data + length);
        m_values.emplace_back(value1, value2);
    }
    m_cv.notify_all();
}

// Counts every message with this code since the last Reset, including those that came before the
// call, so an early arrival is not missed. Returns false if the count is still short when the time
// runs out.
bool Events::WaitMessage(int32_t code, int timeoutMs, size_t count) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t n = 0;
        for (const Message &m : m_messages) n += m.code == code;
        return n >= count;
    });
}

bool Events::WaitPackets(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_packets.size() >= count; });
}

std::vector<Message> Events::Messages() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_messages;
}

std::vector<Message> Events::MessagesOf(int32_t code) {
    std::vector<Message> out;
    // Messages() returns a copy, so the lock is already free while this loop filters.
    for (Message &m : Messages())
        if (m.code == code) out.push_back(m);
    return out;
}

std::vector<std::vector<uint8_t>> Events::Packets() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_packets;
}

std::vector<std::pair<int32_t, int32_t>> Events::PacketValues() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_values;
}

// The session description is taken by length, value1 bytes, so zero bytes inside it survive. The
// SSRC is taken as text up to its terminating zero. Other codes keep an empty data string.
int32_t RecordMessage(int32_t session, int32_t code, void *data, int32_t value1, int32_t, void *) {
    Message m{session, code, value1, {}};
    if (code == FERROCAST_MSG_SESSION_DESCRIPTION && data && value1 > 0)
        m.data.assign(static_cast<const char *>(data), size_t(value1));
    else if (code == FERROCAST_MSG_SSRC && data)
        m.data = static_cast<const char *>(data);
    Events::Get().AddMessage(std::move(m));
    return 0;
}

// The session number is dropped: packets of all sessions land in one list in order of arrival.
int32_t RecordData(int32_t, int32_t value1, int32_t value2, uint8_t *packet, uint32_t length) {
    Events::Get().AddPacket(value1, value2, packet, length);
    return 0;
}

// Bytes 20 to 38 stay zero. As hex text the header is 80 digits long.
std::vector<uint8_t> CameraHeader() {
    // VIDMO_STREAM_HEADER: "VMSH", version 1, size 40, RTP MPEG-PS (4), H.264 (1), 512x512, 25 fps.
    std::vector<uint8_t> h(40, 0);
    h[0] = 'V', h[1] = 'M', h[2] = 'S', h[3] = 'H';
    PutLe16(h, 4, 1);
    PutLe16(h, 6, 40);
    PutLe16(h, 8, 4);
    PutLe16(h, 10, 1);
    PutLe16(h, 12, 512);
    PutLe16(h, 14, 512);
    PutLe32(h, 16, 25000);
    h[39] = 0xAB; // a letter digit in the last byte, to see the case of the text
    return h;
}

std::string Hex(const std::vector<uint8_t> &bytes, bool upper) {
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Packs three bytes into 24 bits and emits four 6-bit digits, with '=' where input bytes are
// missing. "Ma" gives 0x4D6100, digits 19, 22 and 4, hence "TWE=". Empty text gives an empty
// result.
std::string Base64(const std::string &text) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < text.size(); i += 3) {
        // The inner uint8_t cast keeps characters above 127 from being sign-extended into the
        // other bits.
        uint32_t v = uint32_t(uint8_t(text[i])) << 16;
        if (i + 1 < text.size()) v |= uint32_t(uint8_t(text[i + 1])) << 8;
        if (i + 2 < text.size()) v |= uint8_t(text[i + 2]);
        out.push_back(kAlphabet[v >> 18 & 63]);
        out.push_back(kAlphabet[v >> 12 & 63]);
        out.push_back(i + 1 < text.size() ? kAlphabet[v >> 6 & 63] : '=');
        out.push_back(i + 2 < text.size() ? kAlphabet[v & 63] : '=');
    }
    return out;
}

std::string Md5Hex(const std::string &text) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, text.size(), reinterpret_cast<const uint8_t *>(text.data()));
    std::vector<uint8_t> digest(MD5_DIGEST_SIZE);
    md5_digest(&ctx, digest.size(), digest.data());
    return Hex(digest, false);
}

// The headers text must be empty or end in CRLF, since the next header line or the closing blank
// line is appended directly. An empty body leaves out both content headers.
std::string Reply(const Request &req, int status, const std::string &reason, const std::string &headers,
                  const std::string &body) {
    std::string out = "RTSP/1.0 " + std::to_string(status) + " " + reason + "\r\nCSeq: " + std::to_string(req.CSeq()) +
                      "\r\n" + headers;
    if (!body.empty()) out += "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

// streamHeaderLine must also end in CRLF unless empty. It stands before the m= line, which makes
// it a session-level attribute.
std::string DefaultSdp(const std::string &streamHeaderLine, const std::string &rtpmap) {
    return "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=Live\r\nt=0 0\r\na=control:*\r\n" + streamHeaderLine +
           "m=video 0 RTP/AVP 96\r\na=rtpmap:96 " + rtpmap + "\r\na=control:trackID=1\r\n";
}

CameraScript::CameraScript() { sdp = DefaultSdp("a=x-stream-header:" + Hex(CameraHeader(), false) + "\r\n", "MP2P/90000"); }

std::vector<std::vector<uint8_t>> CameraScript::Sent() {
    std::lock_guard<std::mutex> l(lock);
    return sent;
}

void CameraScript::SetOverride(std::function<bool(Connection &, const Request &)> answer) {
    std::lock_guard<std::mutex> l(lock);
    override = std::move(answer);
}

// The returned handler holds a pointer to this script, so the script must outlive the server that
// runs it.
ScriptedRtspServer::Handler CameraScript::Handler() {
    return [this](Connection &conn, const Request &req) {
        std::function<bool(Connection &, const Request &)> answer;
        {
            std::lock_guard<std::mutex> l(lock);
            // The override is copied under the lock but called outside it, so it may itself call
            // SetOverride or Sent; the mutex is not recursive and would deadlock otherwise.
            answer = override;
        }
        // An override that returns false must not have replied, because the script then answers
        // the same request.
        if (answer && answer(conn, req)) return;
        const std::string sessionLine = "Session: " + session + "\r\n";
        if (req.method == "OPTIONS") {
            conn.Send(Reply(req, 200, "OK", "Public: " + publicMethods + "\r\n"));
        } else if (req.method == "DESCRIBE") {
            conn.Send(Reply(req, 200, "OK", "Content-Base: " + req.uri + "/\r\n", sdp));
        } else if (req.method == "SETUP") {
            std::string transport = req.Header("Transport");
            std::string ssrcPart = setupSsrc.empty() ? "" : ";ssrc=" + setupSsrc;
            std::string answer;
            if (transport.find("interleaved=") != std::string::npos) {
                // The client's own transport line is echoed, so its channel numbers come back
                // unchanged.
                answer = transport + ssrcPart;
            } else if (transport.find("multicast") != std::string::npos) {
 multicastMode = true;
                answer = "RTP/AVP;multicast;destination=" + multicastGroup + ";port=47002-47003;ttl=1" + ssrcPart;
            } else {
                size_t at = transport.find("client_port=");
                std::lock_guard<std::mutex> l(lock);
                // Skips the 12 characters of "client_port=" and stops at the next ';' or the end:
                // "RTP/AVP;unicast;client_port=5000-5001" yields "5000-5001".
                clientPorts = transport.substr(at + 12, transport.find(';', at) - at - 12);
                answer = "RTP/AVP;unicast;client_port=" + clientPorts + ";server_port=47000-47001" + ssrcPart;
            }
            conn.Send(Reply(req, 200, "OK", sessionLine + "Transport: " + answer + "\r\n"));
        } else if (req.method == "PLAY") {
            conn.Send(Reply(req, 200, "OK", sessionLine + "Range: npt=0.000-\r\n"));
            std::vector<std::vector<uint8_t>> packets;
            // With the defaults the numbers run 100, 101, 102 and the sizes 200, 201, 202, so a
            // lost or swapped packet can be told from the others.
            for (int i = 0; i < packetsAfterPlay; ++i) packets.push_back(MakeRtp(uint16_t(100 + i), ssrc, payloadBytes + size_t(i)));
            {
                std::lock_guard<std::mutex> l(lock);
                // Stored before anything is sent, so a test that has received a packet already
                // finds it in Sent().
                sent = packets;
            }
            std::string ports;
            {
                std::lock_guard<std::mutex> l(lock);
                ports = clientPorts;
            }
            if (!ports.empty()) {
                // atoi stops at the '-', so "5000-5001" sends to 5000, the first port of the pair.
                SendUdp(atoi(ports.c_str()), packets);
            } else if (multicastMode) {
                // The port must match the one announced in the multicast SETUP reply.
                SendMulticast(multicastGroup, 47002, packets);
            } else {
                for (const auto &p : packets) conn.Send(Interleave(0, p));
            }
        } else if (req.method == "GET_PARAMETER") {
            conn.Send(Reply(req, 200, "OK", sessionLine));
        } else if (req.method == "TEARDOWN") {
            if (answerTeardown) conn.Send(Reply(req, 200, "OK", sessionLine));
        } else {
            conn.Send(Reply(req, 501, "Not Implemented"));
        }
    };
}

void FerrocastTest::SetUp() {
    // Limits shortened by one case must not carry over to the next in the same process.
    unsetenv("FERROCAST_HEARTBEAT_MS");
    unsetenv("FERROCAST_REPLY_TIMEOUT_MS");
    Events::Get().Reset();
    {
        std::lock_guard<std::mutex> lock(g_logLock);
        g_log.clear();
    }
    // Installed before the library starts, so lines logged during start-up are captured too.
    ASSERT_EQ(Ferrocast_SetWriteLogFun(CaptureLog), 0);
    ASSERT_EQ(Ferrocast_InitLib(), 0);
    m_session = Ferrocast_CreateSessionEx(RecordMessage, RecordData, nullptr);
    ASSERT_GE(m_session, 0);
    ASSERT_LT(m_session, FERROCAST_MAX_SESSIONS);
}

void FerrocastTest::TearDown() {
    // m_session is still -1 when SetUp failed before creating a session; googletest runs TearDown
    // even then.
    if (m_session >= 0) {
        EXPECT_EQ(Ferrocast_DestroySession(m_session), 0);
    }
    EXPECT_EQ(Ferrocast_FiniLib(), 0);
    // Read only after the library has shut down, so lines written while closing are checked as
    // well.
    for (const std::string &line : LogLines()) {
        EXPECT_EQ(line.find("Authorization"), std::string::npos) << line;
        // Entries must not be empty, because an empty string is found in every line and would fail
        // the test.
        for (const std::string &secret : m_secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    Ferrocast_SetWriteLogFun(nullptr);
}

std::vector<std::string> FerrocastTest::LogLines() {
    std::lock_guard<std::mutex> lock(g_logLock);
    return g_log;
}

} // namespace ferrotest
