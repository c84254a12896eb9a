// The RTSP endpoint of a simulated device: see DevSimRtsp.h.
//
// Threads: one accept thread; one thread per RTSP connection that reads and
// answers its requests; one streaming thread per playing session. The
// streaming thread sends interleaved media on the connection under the
// connection's send lock, so replies and media never interleave mid-message.
// Stop shuts every socket down, wakes every pacing wait and joins everything.
#include "DevSimRtsp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <nettle/md5.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <mutex>
#include <sstream>
#include <thread>

#include "DevSimLogin.h"

namespace devsim {

namespace {

using Clock = std::chrono::steady_clock;

void PutBE16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// The cast matters: tolower is undefined for negative values, which a plain char above 0x7F can
// have.
std::string Lower(std::string s) {
    for (char &c : s) c = char(tolower((unsigned char)c));
    return s;
}

// A carriage return is stripped at the end only, because header lines are split at the line feed
// and still carry it there.
std::string Trim(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// The digits come out in lower case, so a digest received from a client has to be lowered before
// it is compared with this result.
std::string Md5Hex(const std::string &text) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, text.size(), reinterpret_cast<const uint8_t *>(text.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof digest, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

// Each character adds six bits to `acc`, and a byte is output as soon as eight are waiting. "TWE="
// gives 18 bits, hence the two bytes "Ma", and the last two bits are dropped. Missing padding is
// accepted, but a foreign character, data after '=' or more than two '=' fails. On failure `out`
// may already hold the bytes decoded so far.
bool Base64Decode(const std::string &in, std::string *out) {
    out->clear();
    uint32_t acc = 0;
    int bits = 0;
    size_t pads = 0;
    for (char c : in) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '=') {
            ++pads;
            continue;
        } else return false;
        if (pads) return false;  // data after padding
        // Bits pushed out at the top of `acc` have been output already: fewer than eight are
        // pending before each step.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out->push_back(char((acc >> bits) & 0xFF));
        }
    }
    return pads <= 2;
}

// The parameters of an Authorization: Digest header.
std::map<std::string, std::string> ParseAuthParams(const std::string &text) {
    // Keys are lowered and a repeated key keeps its last value. Parsing stops at a missing '=' or
    // an unclosed quote and returns what was collected up to there, so the caller has to check for
    // the parameters it needs.
    std::map<std::string, std::string> params;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == ',')) ++at;
        const size_t eq = text.find('=', at);
        if (eq == std::string::npos) break;
        const std::string key = Lower(Trim(text.substr(at, eq - at)));
        at = eq + 1;
        std::string value;
        // A quoted value runs to the next quote and may contain commas, as a URI can; an unquoted
        // one such as nc=00000001 ends at the comma.
        if (at < text.size() && text[at] == '"') {
            const size_t close = text.find('"', at + 1);
            if (close == std::string::npos) break;
            value = text.substr(at + 1, close - at - 1);
            at = close + 1;
        } else {
            const size_t comma = text.find(',', at);
            value = Trim(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            at = comma == std::string::npos ? text.size() : comma;
        }
        params[key] = value;
    }
    return params;
}

// Holds an RTSP request as well as the HTTP request that opens a tunnel; `version` tells them
// apart. Header expects a lower-case name and returns an empty string for a missing header, so
// missing and empty look the same to callers.
struct RtspMessage {
    std::string method, uri, version;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
    std::string Header(const std::string &name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// The stream a path names: channel and file index; false for an unknown path.
bool ParseStreamPath(const std::string &uri, int32_t *channel, bool *zero) {
    // Strip "rtsp://host[:port]".
    std::string path = uri;
    const size_t scheme = path.find("://");
    if (scheme != std::string::npos) {
        const size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    // The result of sscanf counts conversions only and would be 2 even if the text after the kind
    // did not match. `used` is written by %n after "/av_stream" has matched, so a value above 0
    // proves the whole pattern.
    int ch = -1, z = -1, k = -1;
    char kind[8] = {0};
    int used = 0;
    *zero = false;
    if (sscanf(path.c_str(), "/mpeg4/ch00/zero%2d/%7[a-z0-9]/av_stream%n", &z, kind, &used) == 2 && used > 0) {
        *zero = true;
        *channel = z;
    } else if (sscanf(path.c_str(), "/mpeg4/ch%2d/%7[a-z0-9]/av_stream%n", &ch, kind, &used) == 2 && used > 0) {
        *channel = ch;
    } else {
        return false;
    }
    // What follows must be empty or begin with a slash: "/av_stream/trackID=1", the track address
    // a client derives from the SDP, passes, while "/av_streamx" does not.
    const std::string rest = path.substr(size_t(used));
    if (!rest.empty() && rest[0] != '/') return false;
    const std::string k1 = kind;
    if (k1 == "main" || k1 == "sub") return true;
    // The kind holds at most seven characters, which leaves one digit after "stream": stream6
    // passes, and stream12 has already failed the pattern above. The kind is only checked, not
    // returned, so main, sub and stream1 of a channel name the same channel.
    return sscanf(kind, "stream%d", &k) == 1 && k >= 1 && k <= 6;
}

}  // namespace

// Builds the 84-byte content; bytes not set here stay zero.
std::vector<uint8_t> RtspLoginContent(const std::string &serial, uint8_t channels, uint8_t mainProtocol,
                                      uint8_t subProtocol, uint8_t rtspByte) {
    // The login reply form longer than 80 bytes: byte 61 the sub-stream
    // protocol, byte 63 the capability byte the client keeps as byte 55 of its
    // device summary.
    std::vector<uint8_t> c(84, 0);
    // The serial number fills bytes 4 to 51: a longer one is cut at 48 bytes so that it cannot run
    // into the fields from byte 52 on.
    memcpy(c.data() + 4, serial.data(), std::min<size_t>(48, serial.size()));
    c[52] = 0;
    c[53] = channels;
    c[54] = 1;
    c[55] = 4;
    c[56] = 2;
    c[57] = 1;
    c[58] = mainProtocol;
    c[59] = 2;
    c[60] = 0;
    c[61] = subProtocol;
    c[62] = 3;
    c[63] = rtspByte;
    return c;
}

// Starts from the ordinary live header of the channel and changes only bytes 8 and 9. DESCRIBE
// sends the result as hex text in the SDP.
std::array<uint8_t, kLiveHeaderSize> EncodeRtspHeader(const LiveChannel &channel) {
    std::array<uint8_t, kLiveHeaderSize> h = EncodeLiveHeader(channel);
    h[8] = 4;  // RTP MPEG-PS
    h[9] = 0;
    return h;
}

// ---------------------------------------------------------------------------

struct Channel {
    LiveChannel config;
    // The bytes are shared and constant, so a stream can copy the Channel under the lock and then
    // read the file data without it. Replacing the channel leaves running streams on the old data.
    std::shared_ptr<const std::vector<uint8_t>> data;
    // Bits per second; it sets both the pacing and the RTP timestamps.
    uint32_t bitrate = 0;
};

// State shared by the accept, connection and streaming threads, each of which holds a shared_ptr
// to it. `lock` guards the channel map, connection list, tunnels, records, counters and each
// connection's `stream` pointer. Stream::lock guards `stop` and `playing`, and Conn::sendLock
// covers writes to the socket. No thread holds two of these at once; keep it so, because there is
// no defined order between them.
struct RtspDevice::Impl : std::enable_shared_from_this<RtspDevice::Impl> {
    struct Stream;
    // One accepted TCP connection. Its own Serve thread closes `fd`, after the stream that writes
    // to it has been joined.
    struct Conn {
        int fd = -1;
        std::thread thread;
        // Held for one whole reply or one whole interleaved packet. Writers are the streaming
        // thread and the thread that answers, which in a tunnel belongs to the POST connection.
        std::mutex sendLock;
        sockaddr_storage peer{};
        std::shared_ptr<Stream> stream;  // the connection's session (one per connection)
        bool done = false;               // the thread has ended (guarded by Impl::lock)
    };
    // One RTSP session: SETUP creates it, PLAY starts its thread and StopStream ends it. `kind`
    // decides whether packets go out on the RTSP connection or through `udpFd` to `target`.
    struct Stream {
        std::string sessionId;
        uint32_t ssrc = 0;
        int32_t channel = 0;
        enum Kind { Interleaved, Udp, Multicast } kind = Interleaved;
        uint8_t rtpChannel = 0;
        sockaddr_storage target{};
        int udpFd = -1;
        uint16_t serverPort = 0;
        std::thread thread;
        std::mutex lock;
        std::condition_variable cond;
        bool stop = false;
        // Set by the first PLAY and not cleared again, so one session starts at most one streaming
        // thread.
        bool playing = false;
        // The socket is closed when the last reference goes. The streaming thread holds one, so
        // the descriptor stays valid for as long as that thread may send on it.
        ~Stream() {
            if (udpFd >= 0) close(udpFd);
        }
    };

    RtspConfig config;
    std::map<int32_t, Channel> channels;
    // The descriptor and both ports are written by Start before the accept thread exists, which is
    // why that thread reads them without the lock.
    int listenFd = -1;
    uint16_t port = 0;
    uint16_t multicastPort = 0;
    std::thread acceptThread;
    mutable std::mutex lock;
    mutable std::condition_variable cond;
    bool stopping = false;
    std::list<std::shared_ptr<Conn>> conns;
    std::vector<RtspRequestRecord> records;
    uint64_t packets = 0;
    // The number of streaming threads inside RunStream, including those silenced by a fault
    // setting.
    size_t active = 0;
    size_t portQueries = 0;
    uint32_t nextSsrc = 0;
    uint32_t nextSession = 0x51A0;
    // Raised for each 401 reply so that successive nonces differ.
    uint32_t nonceCount = 0;

    void AcceptLoop();
    void Serve(std::shared_ptr<Conn> conn);
    bool ReadMessage(Conn &conn, std::string &buffer, RtspMessage *out);
    // 1: a whole message was taken from the buffer; 0: more bytes needed; -1: malformed.
    int ParseMessage(std::string &buffer, RtspMessage *out);
    void ServeTunnelGet(const std::shared_ptr<Conn> &conn, const RtspMessage &get, std::string &buffer);
    void ServeTunnelPost(const std::shared_ptr<Conn> &conn, const RtspMessage &post, std::string &buffer);
    std::map<std::string, std::shared_ptr<Conn>> tunnels;  // cookie -> GET connection
    void Answer(Conn &conn, const RtspMessage &request);
    bool Authorized(const RtspMessage &request, std::string *scheme);
    bool SendText(Conn &conn, const std::string &text);
    void StartStream(const std::shared_ptr<Conn> &conn);
    void StopStream(Conn &conn);
    void RunStream(std::shared_ptr<Conn> conn, std::shared_ptr<Stream> stream);
    void Record(const RtspMessage &request, const std::string &scheme, bool authorized, uint32_t status);
};

namespace {

// The client gets the number as well; codes without an entry, such as the 500 for a failed UDP
// socket, read "Error".
std::string StatusText(uint32_t status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 454: return "Session Not Found";
    case 455: return "Method Not Valid in This State";
    case 461: return "Unsupported Transport";
    case 501: return "Not Implemented";
    default: return "Error";
    }
}

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a write to a closed
// connection into an error return, where SIGPIPE would by default end the process. For a
// connection's socket the caller holds its sendLock, or two messages could mix.
bool SendAll(int fd, const void *data, size_t length) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (length > 0) {
        const ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

}  // namespace

RtspDevice::RtspDevice(const RtspConfig &config) : m_impl(std::make_shared<Impl>()) {
    m_impl->config = config;
    m_impl->nextSsrc = config.ssrc;
}

// Joins the threads; destroying a std::thread that is still joinable would terminate the process.
RtspDevice::~RtspDevice() { Stop(); }

// Loads the whole file into memory and computes the rate before taking the lock, so running
// streams are not held up by file reading. A missing file and an empty one give the same error,
// and a failed call leaves the channel as it was.
bool RtspDevice::SetChannel(int32_t channel, const LiveChannel &config, std::string *error) {
    std::ifstream in(config.file, std::ios::binary);
    auto data = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                       std::istreambuf_iterator<char>());
    if (data->empty()) {
        if (error) *error = "cannot read " + config.file;
        return false;
    }
    Channel c;
    c.config = config;
    c.bitrate = config.bitrate;
    if (!c.bitrate) {
        const uint64_t span = VideoTimeSpan(*data);
        if (!span) {
            if (error) *error = "no video time span in " + config.file;
            return false;
        }
        // The span covers all frames but the last one.
        const double fps = config.frameRateMilli ? config.frameRateMilli / 1000.0 : 25.0;
        // The span is in 90 kHz ticks. With 250 frames at 25 fps it is 249 * 3600 = 896400, or
        // 9.96 s; one more frame of 0.04 s makes 10 s. A file of 2,500,000 bytes then gives
        // 2,000,000 bit/s.
        const double seconds = span / 90000.0 + 1.0 / fps;
        c.bitrate = uint32_t(data->size() * 8 / seconds);
    }
    c.data = data;
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->channels[channel] = c;
    return true;
}

// Everything the connection threads read without the lock, such as the ports, is settled here
// before the accept thread starts. On failure the descriptor is closed and reset to -1.
bool RtspDevice::Start(std::string *error) {
    Impl &d = *m_impl;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (inet_pton(AF_INET, d.config.address.c_str(), &a.sin_addr) != 1) {
        if (error) *error = "bad address " + d.config.address;
        return false;
    }
    d.listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(d.listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (d.listenFd < 0 || bind(d.listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        listen(d.listenFd, 16) != 0) {
        if (error) *error = std::string("rtsp listen: ") + strerror(errno);
        if (d.listenFd >= 0) close(d.listenFd);
        d.listenFd = -1;
        return false;
    }
    socklen_t len = sizeof a;
    // The bind used port 0, which lets the system choose; the real number is known only from here
    // on.
    getsockname(d.listenFd, reinterpret_cast<sockaddr *>(&a), &len);
    d.port = ntohs(a.sin_port);
    // Devices of parallel test processes may share a multicast group: their
    // sessions get different SSRCs.
    d.nextSsrc = d.config.ssrc + (uint32_t(getpid()) << 16) + d.port;
    d.multicastPort = d.config.multicastPort;
    if (!d.multicastPort) {
        // A free even port pair on this host for the group.
        for (int tries = 0; tries < 20 && !d.multicastPort; ++tries) {
            // Binding to port 0 makes the system offer a free port. The pair is p and p + 1 with p
            // even, so 40001 is dropped and tried again, while 40002 gives 40002-40003. The limit
            // of 65534 keeps p + 1 in range.
            int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in any{};
            any.sin_family = AF_INET;
            bind(probe, reinterpret_cast<sockaddr *>(&any), sizeof any);
            len = sizeof any;
            getsockname(probe, reinterpret_cast<sockaddr *>(&any), &len);
            close(probe);
            const uint16_t p = ntohs(any.sin_port);
            if (p % 2 == 0 && p < 65534) d.multicastPort = p;
        }
    }
    // The thread holds its own reference to the shared state.
    auto self = m_impl;
    d.acceptThread = std::thread([self] { self->AcceptLoop(); });
    return true;
}

// First wakes every blocked thread, then joins, and only then closes the listening socket. A
// further call after a completed stop returns at once.
void RtspDevice::Stop() {
    Impl &d = *m_impl;
    std::list<std::shared_ptr<Impl::Conn>> conns;
    {
        std::lock_guard<std::mutex> guard(d.lock);
        if (d.stopping && d.listenFd < 0) return;
        // Set under the same lock as the copy of the list. A connection being accepted is
        // therefore either in the copy or meets `stopping` in AcceptLoop and is closed there.
        d.stopping = true;
        conns = d.conns;
    }
    // Shutdown makes the blocked accept fail but keeps the descriptor number taken. Closing it
    // here could let another socket get that number while the accept thread still uses it.
    if (d.listenFd >= 0) shutdown(d.listenFd, SHUT_RDWR);
    for (auto &c : conns) {
        std::shared_ptr<Impl::Stream> stream;
        {
            std::lock_guard<std::mutex> guard(d.lock);
            stream = c->stream;
        }
        // Wakes a stream that is waiting for its next send time or held silent; shutting down the
        // socket alone would not end that wait.
        if (stream) {
            std::lock_guard<std::mutex> guard(stream->lock);
            stream->stop = true;
            stream->cond.notify_all();
        }
        shutdown(c->fd, SHUT_RDWR);
    }
    if (d.acceptThread.joinable()) d.acceptThread.join();
    // Joined without `lock`, because Serve takes that lock on its way out and would otherwise
    // block forever.
    for (auto &c : conns)
        if (c->thread.joinable()) c->thread.join();
    if (d.listenFd >= 0) close(d.listenFd);
    d.listenFd = -1;
    std::lock_guard<std::mutex> guard(d.lock);
    d.conns.clear();
}

// Zero until Start has succeeded.
uint16_t RtspDevice::Port() const { return m_impl->port; }
uint16_t RtspDevice::MulticastPort() const { return m_impl->multicastPort; }

// Returns a copy, since connection threads may append while the caller reads.
std::vector<RtspRequestRecord> RtspDevice::Requests() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->records;
}

// Counts all matching requests since the device was made, not since this call, and includes
// refused ones; it returns at once if there are enough. A request is recorded before its reply is
// sent, so success does not mean that the client has the answer yet.
bool RtspDevice::WaitForMethod(const std::string &method, size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_impl->lock);
    return m_impl->cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return size_t(std::count_if(m_impl->records.begin(), m_impl->records.end(),
                                    [&](const RtspRequestRecord &r) { return r.method == method; })) >= count;
    });
}

uint64_t RtspDevice::PacketsSent() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->packets;
}

// Compares with the running total over all sessions and loops; to wait for new packets, add to an
// earlier PacketsSent value.
bool RtspDevice::WaitForPackets(uint64_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_impl->lock);
    return m_impl->cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_impl->packets >= count; });
}

// Rises when a streaming thread begins to run, which can be slightly after the client has its PLAY
// reply.
size_t RtspDevice::ActiveStreams() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->active;
}

size_t RtspDevice::PortQueries() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->portQueries;
}

// ---- the RTSP-port query on the private protocol -------------------------------------------

namespace {

// Answers from values fixed at construction and reports each query through the callback, so it
// does not depend on the RTSP device itself.
class PortQueryHandler : public Handler {
public:
    PortQueryHandler(std::function<void()> counted, const RtspPortReply &reply, uint16_t port)
        : m_counted(std::move(counted)), m_reply(reply), m_port(port) {}
    void OnRequest(const Request &request, Connection &connection) override;

private:
    std::function<void()> m_counted;
    RtspPortReply m_reply;
    uint16_t m_port;
};

}  // namespace

// Call this after Start: the port is copied here and would still be 0 before. The handler holds
// only a weak reference, so once the device is gone it still answers but no longer counts.
void RtspDevice::InstallPortQuery(Simulator &simulator, const RtspPortReply &reply) {
    std::weak_ptr<Impl> weak = m_impl;
    auto counted = [weak] {
        if (auto impl = weak.lock()) {
            std::lock_guard<std::mutex> guard(impl->lock);
            ++impl->portQueries;
        }
    };
    simulator.SetHandler(kCmdGetRtspPort, std::make_shared<PortQueryHandler>(counted, reply, m_impl->port));
}

namespace {

void PortQueryHandler::OnRequest(const Request &request, Connection &connection) {
    // Counted before the content is checked, so malformed queries are included in PortQueries.
    m_counted();
    Reply reply;
    const std::vector<uint8_t> &c = request.content;
    // The content must be 16 bytes long, begin with its own length as a big-endian u32 and have 1
    // at byte 4. Otherwise the reply is status 17 without content. A well-formed query gets the
    // configured status, and only status 1 brings the 60 bytes below.
    const bool wellFormed = c.size() == 16 && c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 16 && c[4] == 1;
    if (!wellFormed || m_reply.status != 1) {
        reply.status = wellFormed ? m_reply.status : 17;
        connection.SendReply(reply);
        return;
    }
    reply.content.assign(60, 0);
    uint8_t *r = reply.content.data();
    r[3] = 60;
    // A zero port in the configuration means "use the default". With rtspPort 8554 and the other
    // one 0, both fields carry 8554; with both 0 they carry the listener's own port.
    PutBE16(r + 4, m_reply.rtspPort ? m_reply.rtspPort : m_port);
    PutBE16(r + 6, m_reply.rtspPortOther ? m_reply.rtspPortOther : (m_reply.rtspPort ? m_reply.rtspPort : m_port));
    in_addr v4{};
    if (!m_reply.ipv4.empty() && inet_pton(AF_INET, m_reply.ipv4.c_str(), &v4) == 1) {
        // The address goes out reversed: for a.b.c.d, byte 8 holds d and byte 11 holds a. An empty
        // or unreadable address leaves the four bytes zero.
        const uint8_t *o = reinterpret_cast<const uint8_t *>(&v4.s_addr);  // a.b.c.d in network order
        r[11] = o[0];
        r[10] = o[1];
        r[9] = o[2];
        r[8] = o[3];
    }
    memcpy(r + 12, m_reply.ipv6.data(), 16);
    // The HTTP ports default to the RTSP listener because tunnelled HTTP requests are served on
    // that same port.
    PutBE16(r + 32, m_reply.httpPortOther ? m_reply.httpPortOther : m_port);
    PutBE16(r + 34, m_reply.httpPort ? m_reply.httpPort : m_port);
    connection.SendReply(reply);
}

}  // namespace

// ---- connections -----------------------------------------------------------------------

void RtspDevice::Impl::AcceptLoop() {
    for (;;) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        const int fd = accept4(listenFd, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            // These two concern a single attempt and the loop goes on; other errors, including the
            // one caused by Stop, end the thread.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        auto conn = std::make_shared<Conn>();
        conn->fd = fd;
        conn->peer = peer;
        std::lock_guard<std::mutex> guard(lock);
        if (stopping) {
            close(fd);
            return;
        }
        // Forget connections whose threads have ended.
        for (auto it = conns.begin(); it != conns.end();) {
            // Joining under the lock cannot deadlock: a thread sets `done` as its last step while
            // holding this lock, so it does not need the lock again.
            if ((*it)->done) {
                (*it)->thread.join();
                it = conns.erase(it);
            } else {
                ++it;
            }
        }
        // The connection is listed and its thread started under one hold of the lock, so Stop does
        // not find an entry whose thread is still to come.
        conns.push_back(conn);
        auto self = shared_from_this();
        conn->thread = std::thread([self, conn] { self->Serve(conn); });
    }
}

// Parses before it receives, because one recv may bring several requests and the rest stays in
// `buffer` for the next call. End of stream, a socket error and a malformed message all return
// false and end the connection.
bool RtspDevice::Impl::ReadMessage(Conn &conn, std::string &buffer, RtspMessage *out) {
    for (;;) {
        const int parsed = ParseMessage(buffer, out);
        if (parsed > 0) return true;
        if (parsed < 0) return false;
        char chunk[4096];
        const ssize_t n = recv(conn.fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer.append(chunk, size_t(n));
    }
}

int RtspDevice::Impl::ParseMessage(std::string &buffer, RtspMessage *out) {
    {
        // Interleaved data from the client (RTCP receiver reports): skipped.
        while (!buffer.empty() && buffer[0] == '$') {
            if (buffer.size() < 4) break;
            // A frame is '$', a channel byte, a big-endian length and the data: length bytes 0x00
            // 0x1C make 4 + 28 = 32 bytes to drop. A frame that is not complete yet stays in the
            // buffer.
            const size_t n = 4 + ((size_t(uint8_t(buffer[2])) << 8) | uint8_t(buffer[3]));
            if (buffer.size() < n) break;
            buffer.erase(0, n);
        }
        const size_t end = buffer.find("\r\n\r\n");
        // If the buffer still begins with '$', a frame is incomplete and a blank line found here
        // may lie inside its binary data, so more bytes are awaited.
        if (end != std::string::npos && (buffer.empty() || buffer[0] != '$')) {
            std::istringstream head(buffer.substr(0, end));
            std::string line;
            std::getline(head, line);
            std::istringstream first(Trim(line));
            *out = RtspMessage();
            first >> out->method >> out->uri >> out->version;
            while (std::getline(head, line)) {
                // Only the first colon splits, so values may contain colons. Lines without one are
                // ignored, and a repeated header keeps its last value.
                const size_t colon = line.find(':');
                if (colon == std::string::npos) continue;
                out->headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
            }
            // A missing or non-numeric length counts as 0.
            size_t bodyLength = size_t(strtoul(out->Header("content-length").c_str(), nullptr, 10));
            // The POST of a tunnel announces a length its base64 stream never ends.
            if (out->method == "POST" && out->version.rfind("HTTP/", 0) == 0) bodyLength = 0;
            if (bodyLength > (1u << 20)) return -1;
            // Until the body is complete nothing is removed, and the next call parses the header
            // again from the start.
            if (buffer.size() >= end + 4 + bodyLength) {
                out->body = buffer.substr(end + 4, bodyLength);
                buffer.erase(0, end + 4 + bodyLength);
                return 1;
            }
        }
        // Bounds what a peer can pile up without finishing a message: above 1 MiB the connection
        // is given up.
        return buffer.size() > (1u << 20) ? -1 : 0;
    }
}

// Runs one connection from its first request to its end. An HTTP request line turns the connection
// into one half of a tunnel; it then stays that until it closes and does not return to plain RTSP.
void RtspDevice::Impl::Serve(std::shared_ptr<Conn> conn) {
    std::string buffer;
    RtspMessage request;
    while (ReadMessage(*conn, buffer, &request)) {
        if (request.version.rfind("HTTP/", 0) == 0) {
            if (request.method == "GET") ServeTunnelGet(conn, request, buffer);
            else if (request.method == "POST") ServeTunnelPost(conn, request, buffer);
            break;
        }
        Answer(*conn, request);
    }
    // The order matters: the streaming thread must be joined before the close, or it could write
    // to a new connection that got the same descriptor number. `done` comes last because it lets
    // AcceptLoop join this thread.
    StopStream(*conn);
    close(conn->fd);
    std::lock_guard<std::mutex> guard(lock);
    conn->done = true;
}

bool RtspDevice::Impl::SendText(Conn &conn, const std::string &text) {
    std::lock_guard<std::mutex> guard(conn.sendLock);
    return SendAll(conn.fd, text.data(), text.size());
}

void RtspDevice::Impl::Record(const RtspMessage &request, const std::string &scheme, bool authorized,
                              uint32_t status) {
    // Logging is done before the lock is taken, so slow output does not hold up the streams.
    RtspRequestRecord r;
    r.method = request.method;
    r.uri = request.uri;
    r.userAgent = request.Header("user-agent");
    r.authScheme = scheme;
    r.authorized = authorized;
    r.status = status;
    if (config.log) {
        // The client's words, with anything unprintable shown as '?'.
        auto printable = [](std::string text) {
            for (char &c : text)
                if ((unsigned char)c < 0x20 || (unsigned char)c > 0x7E) c = '?';
            return text;
        };
        fprintf(config.log, "devsim: rtsp %s %s %s -> %u\n", printable(r.method).c_str(), printable(r.uri).c_str(),
                scheme.empty() ? "-" : scheme.c_str(), status);
        fflush(config.log);
    }
    std::lock_guard<std::mutex> guard(lock);
    records.push_back(r);
    cond.notify_all();
}

// `scheme` receives what the client sent even if the check fails, so the record shows the attempt.
// When no authentication is configured it stays empty.
bool RtspDevice::Impl::Authorized(const RtspMessage &request, std::string *scheme) {
    if (config.auth == RtspAuth::None) return true;
    const std::string header = request.Header("authorization");
    const size_t space = header.find(' ');
    *scheme = header.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : Trim(header.substr(space + 1));
    // The decoded text must equal "user:password" exactly; the scheme name is compared without
    // regard to case.
    if (config.auth == RtspAuth::Basic) {
        std::string decoded;
        return Lower(*scheme) == "basic" && Base64Decode(rest, &decoded) &&
               decoded == config.userName + ":" + config.password;
    }
    if (Lower(*scheme) != "digest") return false;
    auto p = ParseAuthParams(rest);
    // Looking up a missing parameter yields an empty string, so a missing user name is compared
    // like an empty one.
    if (p["username"] != config.userName || p["realm"] != config.realm || p["nonce"].empty()) return false;
    const std::string ha1 = Md5Hex(config.userName + ":" + config.realm + ":" + config.password);
    // Uses the URI from the Authorization header, the text the client hashed, which may be written
    // differently from the one in the request line.
    const std::string ha2 = Md5Hex(request.method + ":" + p["uri"]);
    std::string expected;
    // With qop the client's counter and own nonce enter the hash; without it the older, shorter
    // form applies. Only "auth" is supported.
    if (!p["qop"].empty()) {
        if (p["qop"] != "auth") return false;
        expected = Md5Hex(ha1 + ":" + p["nonce"] + ":" + p["nc"] + ":" + p["cnonce"] + ":auth:" + ha2);
    } else {
        expected = Md5Hex(ha1 + ":" + p["nonce"] + ":" + ha2);
    }
    return Lower(p["response"]) == expected;
}

// Handles one request in fixed steps: check authorization, work out status and headers by method,
// record, send, and only then start or stop the stream. Media thus cannot reach the client before
// the reply to its PLAY. In a tunnel `conn` is the GET connection, which therefore owns the
// session.
void RtspDevice::Impl::Answer(Conn &conn, const RtspMessage &request) {
    std::ostringstream reply;
    std::string extra, body;
    uint32_t status = 200;
    std::string scheme;
    const std::string cseq = request.Header("cseq");
    // OPTIONS is answered without credentials.
    const bool authorized = request.method == "OPTIONS" || Authorized(request, &scheme);
    int32_t channel = -1;
    bool zero = false;
    const bool knownPath = ParseStreamPath(request.uri, &channel, &zero);
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard<std::mutex> guard(lock);
        stream = conn.stream;
    }
    // Drops parameters after the id: "000051A0;timeout=60" becomes "000051A0".
    const std::string session = Trim(request.Header("session").substr(0, request.Header("session").find(';')));

    if (!authorized) {
        status = 401;
        char nonce[32];
        {
            std::lock_guard<std::mutex> guard(lock);
            // The first nonce of a device without sessions is "5eed0001000051a0".
            snprintf(nonce, sizeof nonce, "%08x%08x", 0x5EED0000u + ++nonceCount, nextSession);
        }
        if (config.auth == RtspAuth::Basic)
            extra += "WWW-Authenticate: Basic realm=\"" + config.realm + "\"\r\n";
        else
            extra += "WWW-Authenticate: Digest realm=\"" + config.realm + "\", nonce=\"" + nonce + "\"" +
                     (config.digestQop ? ", qop=\"auth\"" : "") + ", algorithm=MD5\r\n";
    } else if (request.method == "OPTIONS") {
        extra += "Public: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER, SET_PARAMETER, TEARDOWN\r\n";
    } else if (request.method == "DESCRIBE") {
        Channel ch;
        bool found = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            auto it = channels.find(channel);
            if (knownPath && it != channels.end()) {
                // Copied under the lock so that the reply can be built without it.
                ch = it->second;
                found = true;
            }
        }
        if (!found) {
            status = 404;
        } else if (config.faults.describeStatus) {
            status = config.faults.describeStatus;
        } else {
            const auto header = EncodeRtspHeader(ch.config);
            char hex[2 * kLiveHeaderSize + 1];
            // Each call writes two digits and a terminator that the next call overwrites; the last
            // terminator takes the extra byte of the array.
            for (size_t i = 0; i < kLiveHeaderSize; ++i) snprintf(hex + 2 * i, 3, "%02X", header[i]);
            std::ostringstream sdp;
            sdp << "v=0\r\no=- 1 1 IN IP4 " << config.address << "\r\ns=devsim live\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n"
                << "a=control:*\r\n";
            if (!config.faults.noStreamHeader) sdp << "a=x-stream-header:" << hex << "\r\n";
            sdp << "m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP2P/90000\r\na=control:trackID=1\r\n";
            body = sdp.str();
            std::string base = request.uri;
            // The trailing slash makes the relative "trackID=1" append to the path; without it a
            // client would replace "av_stream".
            if (base.empty() || base.back() != '/') base += '/';
            extra += "Content-Base: " + base + "\r\nContent-Type: application/sdp\r\n";
        }
    } else if (request.method == "SETUP") {
        const std::string transport = request.Header("transport");
        bool found;
        {
            std::lock_guard<std::mutex> guard(lock);
            found = knownPath && channels.count(channel) != 0;
        }
        if (!found) {
            status = 404;
        } else if (config.faults.setupStatus) {
            status = config.faults.setupStatus;
        } else if (stream) {
            status = 455;  // one session per connection
        } else {
            auto s = std::make_shared<Stream>();
            s->channel = channel;
            {
                // Drawn under the lock, so sessions set up at the same time get different ids and
                // SSRCs.
                std::lock_guard<std::mutex> guard(lock);
                s->ssrc = nextSsrc++;
                char id[16];
                snprintf(id, sizeof id, "%08X", nextSession++);
                s->sessionId = id;
            }
            char ssrcText[16];
            snprintf(ssrcText, sizeof ssrcText, "%08X", s->ssrc);
            const std::string t = Lower(transport);
            unsigned a = 0, b = 0;
            // The tests run in this order on the lowered header: a transport that names both
            // multicast and client_port is treated as multicast.
            if (t.find("rtp/avp/tcp") != std::string::npos) {
                const size_t at = t.find("interleaved=");
                // Without the parameter the pair is 0-1. Only the first number is used: 2-3 puts
                // the media on channel 2.
                if (at != std::string::npos) sscanf(t.c_str() + at, "interleaved=%u-%u", &a, &b);
                s->kind = Stream::Interleaved;
                s->rtpChannel = uint8_t(a);
                char text[96];
                snprintf(text, sizeof text, "RTP/AVP/TCP;unicast;interleaved=%u-%u;ssrc=%s", a, a + 1, ssrcText);
                extra += "Transport: " + std::string(text) + "\r\n";
            } else if (t.find("multicast") != std::string::npos) {
                s->kind = Stream::Multicast;
                s->udpFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                // Loopback lets receivers on this same host get the packets, and a TTL of 0 keeps
                // them from leaving it.
                const unsigned char loop = 1, ttl = 0;
                in_addr iface{};
                inet_pton(AF_INET, config.multicastInterface.c_str(), &iface);
                setsockopt(s->udpFd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
                setsockopt(s->udpFd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
                setsockopt(s->udpFd, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface);
                sockaddr_in *g = reinterpret_cast<sockaddr_in *>(&s->target);
                g->sin_family = AF_INET;
                g->sin_port = htons(multicastPort);
                inet_pton(AF_INET, config.multicastGroup.c_str(), &g->sin_addr);
                char text[160];
                snprintf(text, sizeof text, "RTP/AVP;multicast;destination=%s;port=%u-%u;ttl=0;ssrc=%s",
                         config.multicastGroup.c_str(), multicastPort, multicastPort + 1, ssrcText);
                extra += "Transport: " + std::string(text) + "\r\n";
            } else if (t.find("client_port=") != std::string::npos) {
                sscanf(t.c_str() + t.find("client_port="), "client_port=%u-%u", &a, &b);
                s->kind = Stream::Udp;
                s->udpFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                // Port 0 lets the system choose; getsockname then tells the number to announce as
                // server_port.
                sockaddr_in local{};
                local.sin_family = AF_INET;
                inet_pton(AF_INET, config.address.c_str(), &local.sin_addr);
                socklen_t len = sizeof local;
                if (s->udpFd < 0 || bind(s->udpFd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
                    getsockname(s->udpFd, reinterpret_cast<sockaddr *>(&local), &len) != 0) {
                    status = 500;
                } else {
                    s->serverPort = ntohs(local.sin_port);
                    // Media goes to the host the RTSP connection came from, at the client's first
                    // port: client_port=5000-5001 sends to 5000.
                    s->target = conn.peer;
                    reinterpret_cast<sockaddr_in *>(&s->target)->sin_port = htons(uint16_t(a));
                    char text[128];
                    snprintf(text, sizeof text, "RTP/AVP;unicast;client_port=%u-%u;server_port=%u-%u;ssrc=%s", a,
                             b ? b : a + 1, s->serverPort, s->serverPort + 1, ssrcText);
                    extra += "Transport: " + std::string(text) + "\r\n";
                }
            } else {
                status = 461;
            }
            // Only a successful SETUP attaches the session. Otherwise `s` goes out of scope and
            // its destructor closes any UDP socket.
            if (status == 200) {
                std::lock_guard<std::mutex> guard(lock);
                conn.stream = s;
                stream = s;
            }
        }
    } else if (request.method == "PLAY" || request.method == "GET_PARAMETER" || request.method == "SET_PARAMETER" ||
               request.method == "TEARDOWN") {
        if (!stream || session != stream->sessionId) {
            // A keep-alive without a session is answered too; the others need theirs.
            if (request.method != "GET_PARAMETER" || !session.empty()) status = 454;
        } else if (request.method == "PLAY") {
            // A repeated PLAY is answered with 200 but without a Range header, and StartStream
            // leaves the running stream alone.
            bool already;
            {
                std::lock_guard<std::mutex> guard(stream->lock);
                already = stream->playing;
            }
            if (!already) extra += "Range: npt=0.000-\r\n";
        }
    } else {
        status = 501;
    }

    if (stream && status == 200 && request.method != "OPTIONS" && request.method != "DESCRIBE") {
        char text[64];
        snprintf(text, sizeof text, "Session: %s;timeout=%u\r\n", stream->sessionId.c_str(), config.sessionTimeout);
        extra += text;
    }
    reply << "RTSP/1.0 " << status << " " << StatusText(status) << "\r\nCSeq: " << cseq << "\r\n"
          << "Server: devsim\r\n" << extra;
    if (!body.empty()) reply << "Content-Length: " << body.size() << "\r\n";
    reply << "\r\n" << body;
    Record(request, scheme, authorized, status);
    const bool sent = SendText(conn, reply.str());
    // A refused request changes nothing, and a failed send means the connection is ending, where
    // Serve stops the stream.
    if (status != 200 || !sent) return;
    if (request.method == "PLAY") {
        // The streaming thread has to keep the connection alive, but only a reference is at hand,
        // so the owning pointer is looked up in the list.
        std::shared_ptr<Conn> self;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (auto &c : conns)
                if (c.get() == &conn) self = c;
        }
        if (self) StartStream(self);
    } else if (request.method == "TEARDOWN") {
        StopStream(conn);
    }
}

// ---- RTSP tunnelled over HTTP -------------------------------------------------------------

// The GET connection carries the replies and the media: it is registered
// under its cookie and then only read (and its bytes dropped) until the
// client closes it.
void RtspDevice::Impl::ServeTunnelGet(const std::shared_ptr<Conn> &conn, const RtspMessage &get, std::string &) {
    const std::string cookie = get.Header("x-sessioncookie");
    uint32_t status = 200;
    {
        std::lock_guard<std::mutex> guard(lock);
        // A cookie names one open GET connection; an empty one or one in use is refused and the
        // existing tunnel stays.
        if (cookie.empty() || tunnels.count(cookie)) status = 400;
        else tunnels[cookie] = conn;
    }
    Record(get, "", true, status);
    const std::string reply = status == 200 ? "HTTP/1.0 200 OK\r\nServer: devsim\r\nCache-Control: no-cache\r\n"
                                              "Pragma: no-cache\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\n"
                                            : "HTTP/1.0 400 Bad Request\r\n\r\n";
    if (!SendText(*conn, reply) || status != 200) return;
    char chunk[1024];
    // Reading serves only to notice the close. Afterwards the cookie is free again, and Serve
    // stops the session attached to this connection.
    for (;;) {
        const ssize_t n = recv(conn->fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
    }
    std::lock_guard<std::mutex> guard(lock);
    tunnels.erase(cookie);
}

// The POST connection carries the requests, base64-encoded; each is answered
// on the GET connection of the same cookie.
void RtspDevice::Impl::ServeTunnelPost(const std::shared_ptr<Conn> &conn, const RtspMessage &post,
                                       std::string &buffer) {
    std::shared_ptr<Conn> get;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = tunnels.find(post.Header("x-sessioncookie"));
        if (it != tunnels.end()) get = it->second;
    }
    Record(post, "", get != nullptr, get ? 200 : 400);
    if (!get) return;  // no answer: the client gave an unknown cookie
    // Bytes that arrived together with the POST header are already the start of the base64 stream.
    std::string text = buffer, decoded;
    buffer.clear();
    for (;;) {
        // Decode whole groups of four; each request carries its own padding.
        size_t used = 0;
        std::string group;
        for (size_t i = 0; i + 4 <= text.size(); i += 4) {
            // Groups are decoded one by one because Base64Decode refuses data after padding, and
            // here a padded group may be followed by the next request. Of ten characters eight are
            // decoded and two wait for more.
            if (!Base64Decode(text.substr(i, 4), &group)) return;
            decoded += group;
            used = i + 4;
        }
        text.erase(0, used);
        RtspMessage request;
        int parsed;
        while ((parsed = ParseMessage(decoded, &request)) > 0) Answer(*get, request);
        // Ends only this POST connection; the GET connection and its stream go on until they are
        // closed or torn down.
        if (parsed < 0) return;
        char chunk[4096];
        const ssize_t n = recv(conn->fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // Line breaks inside the base64 text are dropped, since they would shift the groups of
        // four and fail to decode.
        for (ssize_t i = 0; i < n; ++i)
            if (!isspace((unsigned char)chunk[i])) text.push_back(chunk[i]);
    }
}

// ---- streaming --------------------------------------------------------------------------

void RtspDevice::Impl::StartStream(const std::shared_ptr<Conn> &conn) {
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard<std::mutex> guard(lock);
        stream = conn->stream;
        // After Stop has begun no new streaming thread is started.
        if (!stream || stopping) return;
    }
    {
        std::lock_guard<std::mutex> guard(stream->lock);
        if (stream->playing) return;
        // Tested and set under one hold of the lock, so two PLAY requests cannot both start a
        // thread.
        stream->playing = true;
    }
    auto self = shared_from_this();
    stream->thread = std::thread([self, conn, stream] { self->RunStream(conn, stream); });
}

// Called for TEARDOWN and at the end of each connection. Taking the pointer out under the lock
// means only one caller gets the session and joins it; the other finds nothing to do. The
// connection can then accept a new SETUP.
void RtspDevice::Impl::StopStream(Conn &conn) {
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard<std::mutex> guard(lock);
        stream = std::move(conn.stream);
        conn.stream.reset();
    }
    if (!stream) return;
    {
        std::lock_guard<std::mutex> guard(stream->lock);
        stream->stop = true;
        stream->cond.notify_all();
    }
    // Joined without `lock`, which RunStream needs for its counters. A session that was set up but
    // not played has no thread to join.
    if (stream->thread.joinable()) stream->thread.join();
}

void RtspDevice::Impl::RunStream(std::shared_ptr<Conn> conn, std::shared_ptr<Stream> stream) {
    Channel ch;
    {
        std::lock_guard<std::mutex> guard(lock);
        ch = channels[stream->channel];
        ++active;
    }
    const std::vector<uint8_t> &data = *ch.data;
    // At 1,000,000 bit/s this is 125,000 bytes per second. After 12,500 bytes the next packet is
    // due 100 ms after the start and carries timestamp 12,500 * 90,000 / 125,000 = 9000.
    const double bytesPerSecond = ch.bitrate / 8.0;
    // At least 1, or the position in the file would not advance.
    const uint32_t maxPayload = std::max<uint32_t>(1, config.maxPayload);
    std::vector<uint8_t> packet;
    packet.reserve(4 + 12 + maxPayload);
    uint16_t sequence = uint16_t(stream->ssrc * 7);
    // Runs on across loops, so send times and timestamps continue smoothly when the file starts
    // again.
    uint64_t sentTotal = 0, packetCount = 0;
    const auto start = Clock::now();
    bool ok = true;
    for (uint32_t loop = 0; ok && (config.loops == 0 || loop < config.loops); ++loop) {
        for (size_t at = 0; ok && at < data.size();) {
            const size_t n = std::min<size_t>(maxPayload, data.size() - at);
            // Pace by the bytes sent so far, against absolute deadlines.
            const auto deadline = start + std::chrono::microseconds(uint64_t(sentTotal * 1e6 / bytesPerSecond));
            {
                std::unique_lock<std::mutex> guard(stream->lock);
                // True means `stop` was set; false means the deadline has come. A deadline already
                // past does not wait, so a late stream catches up.
                if (stream->cond.wait_until(guard, deadline, [&] { return stream->stop; })) {
                    ok = false;
                    break;
                }
            }
            // Goes silent after the given number of packets while the connection and session stay
            // open, until the stream is stopped.
            if (config.faults.silenceAfterPackets && packetCount >= config.faults.silenceAfterPackets) {
                std::unique_lock<std::mutex> guard(stream->lock);
                stream->cond.wait(guard, [&] { return stream->stop; });
                ok = false;
                break;
            }
            const uint32_t timestamp = uint32_t(uint64_t(sentTotal * 90000.0 / bytesPerSecond));
            packet.clear();
            if (stream->kind == Stream::Interleaved) {
                // Counts the 12-byte RTP header and the payload but not the 4-byte prefix: 1400
                // bytes of payload give 1412, sent as 05 84.
                const uint16_t length = uint16_t(12 + n);
                packet.insert(packet.end(), {'$', stream->rtpChannel, uint8_t(length >> 8), uint8_t(length)});
            }
            // The marker bit is set on the final packet of each pass through the file, which turns
            // payload type 96 into 0xE0.
            const bool last = at + n == data.size();
            packet.insert(packet.end(),
                          {0x80, uint8_t((last ? 0x80 : 0) | 96), uint8_t(sequence >> 8), uint8_t(sequence),
                           uint8_t(timestamp >> 24), uint8_t(timestamp >> 16), uint8_t(timestamp >> 8),
                           uint8_t(timestamp), uint8_t(stream->ssrc >> 24), uint8_t(stream->ssrc >> 16),
                           uint8_t(stream->ssrc >> 8), uint8_t(stream->ssrc)});
            packet.insert(packet.end(), data.begin() + long(at), data.begin() + long(at + n));
            if (stream->kind == Stream::Interleaved) {
                // Held for the whole packet, so a reply cannot land between the length prefix and
                // its data.
                std::lock_guard<std::mutex> guard(conn->sendLock);
                ok = SendAll(conn->fd, packet.data(), packet.size());
            } else {
                const socklen_t len = stream->target.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
                // A datagram the client's side refuses does not end the stream: RTSP governs it.
                sendto(stream->udpFd, packet.data(), packet.size(), MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr *>(&stream->target), len);
            }
            if (!ok) break;
            // The 16-bit number wraps from 65535 to 0, as RTP expects.
            ++sequence;
            ++packetCount;
            sentTotal += n;
            at += n;
            std::lock_guard<std::mutex> guard(lock);
            ++packets;
            cond.notify_all();
        }
    }
    // Reached on each way out of the loops, so the count of active streams comes back down.
    std::lock_guard<std::mutex> guard(lock);
    --active;
}

}  // namespace devsim
