/*
 * Runs a small RTSP server for tests on a thread of its own and passes each parsed request to a
 * handler, which writes the replies. One poll loop accepts connections, collects their bytes, cuts
 * out complete requests, records them and calls the handler. RTSP tunnelled over HTTP is unpacked
 * on the way: a GET and a POST with the same cookie form one channel, with base64 input on the
 * POST and replies on the GET. The connections belong to the server thread alone. The test thread
 * shares only the request list and two flags with it, under a lock, and wakes the loop through a
 * pipe.
 */
#include "ScriptedRtspServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace ferrotest {

namespace {

// strchr also finds the terminating zero of the alphabet, so a zero character is ruled out first.
// Characters outside the alphabet, '=' included, give -1.
int Base64Value(char c) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char *p = c ? strchr(kAlphabet, c) : nullptr;
    return p ? int(p - kAlphabet) : -1;
}

// Decodes whole groups of four characters and leaves the rest in text.
std::string DecodeGroups(std::string &text) {
    std::string out;
    // Rounds down to a multiple of four: of 10 characters 8 are decoded, and 2 stay in text until
    // more arrive.
    size_t whole = text.size() / 4 * 4;
    for (size_t i = 0; i < whole; i += 4) {
        uint32_t v = 0;
        int pad = 0;
        // Four characters of six bits each fill 24 bits, or three bytes. A '=' adds six zero bits
        // and costs one output byte: "TWE=" has one pad and gives the two bytes "Ma".
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=') {
                ++pad;
                v <<= 6;
            } else {
                v = v << 6 | uint32_t(Base64Value(c) & 63);
            }
        }
        out.push_back(char(v >> 16));
        if (pad < 2) out.push_back(char(v >> 8 & 0xff));
        if (pad < 1) out.push_back(char(v & 0xff));
    }
    text.erase(0, whole);
    return out;
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

} // namespace

// Names are compared without regard to case, and the first match wins. An absent header and an
// empty one both give an empty string.
std::string Request::Header(const char *name) const {
    for (const auto &h : headers)
        if (strcasecmp(h.first.c_str(), name) == 0) return h.second;
    return {};
}

long Request::CSeq() const {
    std::string v = Header("CSeq");
    return v.empty() ? -1 : strtol(v.c_str(), nullptr, 10);
}

void Connection::Send(const std::string &bytes) { SendBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()); }

// send may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// closed peer into an error instead of a SIGPIPE that would end the test process. After an error,
// or with m_fd at -1, the remaining bytes are dropped without a report.
void Connection::SendBytes(const uint8_t *data, size_t length) {
    while (length > 0 && m_fd >= 0) {
        ssize_t n = send(m_fd, data, length, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        data += n;
        length -= size_t(n);
    }
}

// Only shuts the sockets down and leaves the descriptors open, because the poll loop still uses
// them. The shutdown makes the next recv return 0, and ReadFrom closes the descriptor then. For a
// tunnel, both connections are shut down.
void Connection::Close() {
    if (m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
    if (m_inFd >= 0 && m_inFd != m_fd) shutdown(m_inFd, SHUT_RDWR);
}

// The port is left at 0, so the system picks a free one, and getsockname reads it back for Url().
// The thread starts last, when the listener and the wake pipe that it uses are ready.
ScriptedRtspServer::ScriptedRtspServer(Handler handler) : m_handler(std::move(handler)) {
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(m_listenFd, 16) != 0 || getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len) != 0 ||
        pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("scripted server: no listener");
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread(&ScriptedRtspServer::Run, this);
}

// The flag is set before the byte is written, so the loop finds it on waking. The descriptors are
// closed only after the join, since the thread polls them until then. Closing m_inFd is enough:
// m_fd is either the same descriptor or that of a tunnel's GET connection, which has its own
// entry.
ScriptedRtspServer::~ScriptedRtspServer() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_quit = true;
    }
    char c = 'q';
    if (write(m_wake[1], &c, 1) < 0) {
    }
    m_thread.join();
    for (auto &conn : m_conns) {
        if (conn->m_inFd >= 0) close(conn->m_inFd);
    }
    close(m_listenFd);
    close(m_wake[0]);
    close(m_wake[1]);
}

std::string ScriptedRtspServer::Url(const std::string &path) const {
    return "rtsp://127.0.0.1:" + std::to_string(m_port) + path;
}

// Returns a copy made under the lock, so the caller can walk through it while the server thread
// adds more requests.
std::vector<Request> ScriptedRtspServer::Requests() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

// Counts all requests of that method since the server started, not just those after the call. The
// GET and POST that open a tunnel are not recorded and so never count.
bool ScriptedRtspServer::WaitForRequest(const std::string &method, int timeoutMs, size_t count) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t n = 0;
        for (const Request &r : m_requests) n += r.method == method;
        return n >= count;
    });
}

// Only leaves a flag and wakes the loop; the connections are closed by the server thread, which
// owns them. The call can return before that has happened.
void ScriptedRtspServer::DropClients() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_dropClients = true;
    }
    char c = 'd';
    if (write(m_wake[1], &c, 1) < 0) {
    }
}

// The poll list is rebuilt each round: entry 0 is the wake pipe, entry 1 the listener, and entry i
// + 2 is connection i. That mapping must hold for the whole round, so Accept only appends and
// closed connections are removed at the end.
void ScriptedRtspServer::Run() {
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listenFd, POLLIN, 0});
        for (auto &conn : m_conns) fds.push_back({conn->m_inFd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) {
            char c;
            if (read(m_wake[0], &c, 1) < 0) {
            }
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_quit) return;
            if (m_dropClients) {
                for (auto &conn : m_conns) {
                    if (conn->m_inFd >= 0) {
                        shutdown(conn->m_inFd, SHUT_RDWR);
                        close(conn->m_inFd);
                    }
                }
                m_conns.clear();
                // The map holds plain descriptor numbers. After the closes above, the system may
                // give the same numbers to new connections, so old entries must go.
                m_tunnelGets.clear();
                m_dropClients = false;
            }
            // A new round is started because the poll list may still describe connections that
            // have just been removed.
            continue;
        }
        if (fds[1].revents) Accept();
        for (size_t i = 2; i < fds.size(); ++i)
            if (fds[i].revents) ReadFrom(i - 2);
        // Connections closed by the peer are removed after the round.
        for (size_t i = m_conns.size(); i-- > 0;) {
            // Walking from the back, an erase only shifts entries that were already checked.
            if (m_conns[i]->m_inFd < 0) m_conns.erase(m_conns.begin() + long(i));
        }
    }
}

void ScriptedRtspServer::Accept() {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = accept4(m_listenFd, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) return;
    auto conn = std::make_unique<Connection>();
    // Input and output share one socket until a tunnel's POST redirects m_fd. m_inFd is the
    // descriptor that this entry owns and closes.
    conn->m_fd = conn->m_inFd = fd;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    conn->m_peer = text;
    m_conns.push_back(std::move(conn));
}

void ScriptedRtspServer::ReadFrom(size_t index) {
    Connection &conn = *m_conns[index];
    char buf[8192];
    ssize_t n = recv(conn.m_inFd, buf, sizeof buf, 0);
    // The entry is only marked with -1 here; erasing it now would shift the indices that Run is
    // still using.
    if (n <= 0) {
        close(conn.m_inFd);
        conn.m_inFd = -1;
        return;
    }
    if (conn.m_tunnelPost) {
        // A read can end inside a group of four characters. The remainder waits in m_base64 and is
        // joined with the next read.
        conn.m_base64.append(buf, size_t(n));
        conn.m_in += DecodeGroups(conn.m_base64);
    } else {
        conn.m_in.append(buf, size_t(n));
    }
    Dispatch(conn);
}

// Handles every complete request in the buffer, since one read may bring several. An unfinished
// one stays in m_in and is parsed again from its start when more bytes come.
void ScriptedRtspServer::Dispatch(Connection &conn) {
    for (;;) {
        size_t end = conn.m_in.find("\r\n\r\n");
        if (end == std::string::npos) return;
        // The line end of the last header is kept, so each line in head has its "\r\n" and the
        // search below always finds one.
        std::string head = conn.m_in.substr(0, end + 2);
        Request req;
        size_t pos = 0;
        bool first = true;
        while (pos < head.size()) {
            size_t eol = head.find("\r\n", pos);
            std::string line = head.substr(pos, eol - pos);
            pos = eol + 2;
            if (first) {
                first = false;
                size_t sp1 = line.find(' ');
                size_t sp2 = line.find(' ', sp1 + 1);
                req.method = line.substr(0, sp1);
                req.uri = line.substr(sp1 + 1, sp2 - sp1 - 1);
                continue;
            }
            size_t colon = line.find(':');
            // Split at the first colon only, so a value that contains colons itself, such as a
            // URL, stays whole.
            if (colon != std::string::npos) req.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        }
        size_t bodyLength = 0;
        std::string cl = req.Header("Content-Length");
        // A POST's length is ignored: a tunnel's POST announces a body that goes on for the whole
        // session, and waiting for all of it would block the requests inside.
        if (!cl.empty() && req.method != "POST") bodyLength = size_t(strtoul(cl.c_str(), nullptr, 10));
        if (conn.m_in.size() < end + 4 + bodyLength) return;
        conn.m_in.erase(0, end + 4 + bodyLength);

        std::string cookie = req.Header("x-sessioncookie");
        if (req.method == "GET" && !cookie.empty()) {
            m_tunnelGets[cookie] = conn.m_fd;
            conn.Send("HTTP/1.0 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\nCache-Control: no-cache\r\n\r\n");
            continue;
        }
        if (req.method == "POST" && !cookie.empty()) {
            // From here on the stream is base64 text; replies go to the GET connection.
            auto it = m_tunnelGets.find(cookie);
            // Replies go out through the GET connection with the same cookie. If there is none,
            // m_fd becomes -1 and Send drops what it is given.
            conn.m_fd = it == m_tunnelGets.end() ? -1 : it->second;
            conn.m_tunnelPost = true;
            // Bytes that came along with the POST header are already base64, so they move to
            // m_base64 and their decoded text takes their place. The loop then looks for RTSP
            // requests in that text.
            conn.m_base64 = conn.m_in;
            conn.m_in = DecodeGroups(conn.m_base64);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The request is recorded before the handler runs, so a waiting test may see it before
            // the reply is sent. The handler is called without the lock, which lets it take m_lock
            // through Requests() and the like.
            m_requests.push_back(req);
        }
        m_cv.notify_all();
        m_handler(conn, req);
    }
}

// Byte 0 is 0x80: version 2, no CSRC entries. The timestamp simply repeats the sequence number.
// Payload bytes depend on position and sequence number, so packets can be told apart: with seq 2
// they begin 2, 9, 16, and they wrap at 256.
std::vector<uint8_t> MakeRtp(uint16_t seq, uint32_t ssrc, size_t payload, uint8_t payloadType) {
    std::vector<uint8_t> p(12 + payload);
    p[0] = 0x80;
    p[1] = payloadType;
    p[2] = uint8_t(seq >> 8);
    p[3] = uint8_t(seq);
    p[4] = 0, p[5] = 0, p[6] = uint8_t(seq >> 8), p[7] = uint8_t(seq);
    p[8] = uint8_t(ssrc >> 24);
    p[9] = uint8_t(ssrc >> 16);
    p[10] = uint8_t(ssrc >> 8);
    p[11] = uint8_t(ssrc);
    for (size_t i = 0; i < payload; ++i) p[12 + i] = uint8_t(i * 7 + seq);
    return p;
}

// The length is sent high byte first and leaves out the 4-byte prefix: 1012 becomes 03 F4. Sixteen
// bits limit a packet to 65535 bytes.
std::string Interleave(uint8_t channel, const std::vector<uint8_t> &rtp) {
    std::string out;
    out.push_back('$');
    out.push_back(char(channel));
    out.push_back(char(rtp.size() >> 8));
    out.push_back(char(rtp.size() & 0xff));
    out.append(reinterpret_cast<const char *>(rtp.data()), rtp.size());
    return out;
}

} // namespace ferrotest
