// Live view of a simulated device: start answers, paced streams on the three
// link modes, the live link's logged requests and the video-effect commands.
#include "DevSimLive.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <mutex>
#include <thread>

namespace devsim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kStatusOk = 1;
constexpr uint32_t kStatusSessionUnknown = 30;
constexpr uint8_t kForeSendByte = 0x55;

uint32_t GetBE32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
void PutBE32(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back((uint8_t)(v >> 24));
    out.push_back((uint8_t)(v >> 16));
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)v);
}
void PutLE16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void PutLE32(uint8_t *p, uint32_t v) {
    PutLE16(p, (uint16_t)v);
    PutLE16(p + 2, (uint16_t)(v >> 16));
}

uint32_t GetBE16(const uint8_t *p) { return (uint32_t)p[0] << 8 | p[1]; }

// A 33-bit time stamp in its 5-byte PES form.
uint64_t TimeStamp(const uint8_t *p) {
    // The 33 bits come in groups of 3, 15 and 15, with a marker bit after each that the shifts
    // drop. The bytes 21 00 05 BF 21 give 2 << 15, 191 << 7 and 16, together 90000, one second of
    // the 90 kHz clock.
    return (uint64_t)((p[0] >> 1) & 7) << 30 | (uint64_t)p[1] << 22 | (uint64_t)(p[2] >> 1) << 15 |
           (uint64_t)p[3] << 7 | (uint64_t)(p[4] >> 1);
}

// The presentation time of a video PES packet at `p` (`length` bytes), MPEG-2 or MPEG-1 form.
bool PresentationTime(const uint8_t *p, size_t length, uint64_t *pts) {
    // MPEG-2 form: byte 6 starts with the bits 10, the top bit of byte 7 says that a presentation
    // time is there, and its five bytes start at 9, hence the minimum of 14.
    if (length >= 14 && (p[6] & 0xC0) == 0x80) {
        if (!(p[7] & 0x80)) return false;
        *pts = TimeStamp(p + 9);
        return true;
    }
    size_t q = 6;
    while (q < length && p[q] == 0xFF) ++q;
    // MPEG-1 form: after the 0xFF stuffing an optional two-byte buffer field may come first. It
    // can push q past the length, which the next check catches before any byte of the stamp is
    // read.
    if (q < length && (p[q] & 0xC0) == 0x40) q += 2;
    if (q + 5 > length || ((p[q] & 0xF0) != 0x20 && (p[q] & 0xF0) != 0x30)) return false;
    *pts = TimeStamp(p + q);
    return true;
}

// Parses IPv4 or IPv6 text with a port.
bool MakeAddress(const std::string &text, uint16_t port, sockaddr_storage *out, socklen_t *length) {
    // Cleared whole, so the fields not set below, such as the IPv6 scope, go into bind and connect
    // as zero. Host names are refused: no lookup is made.
    memset(out, 0, sizeof(*out));
    auto *v4 = reinterpret_cast<sockaddr_in *>(out);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        *length = sizeof(sockaddr_in);
        return true;
    }
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(out);
    if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        *length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// A socket closed by its destructor.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() { Reset(); }
    Socket(Socket &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Socket &operator=(Socket &&other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    int Fd() const { return m_fd; }
    void Reset() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

}  // namespace

std::array<uint8_t, kLiveHeaderSize> EncodeLiveHeader(const LiveChannel &channel) {
    // The fields are little-endian, unlike the big-endian words around them in the start's answer,
    // and bytes after the frame rate stay zero. The rate is in thousandths: 25 pictures a second
    // are 25000.
    std::array<uint8_t, kLiveHeaderSize> h{};
    h[0] = 'V';
    h[1] = 'M';
    h[2] = 'S';
    h[3] = 'H';
    PutLE16(&h[4], 1);                       // version
    PutLE16(&h[6], (uint16_t)kLiveHeaderSize);
    PutLE16(&h[8], 2);                       // MPEG-PS
    PutLE16(&h[10], 1);                      // H.264
    PutLE16(&h[12], channel.width);
    PutLE16(&h[14], channel.height);
    PutLE32(&h[16], channel.frameRateMilli);
    // Sound, if any, travels inside the program stream: no separate sound.
    return h;
}

// Finds the distance between the lowest and the highest presentation time in the stream, in 90 kHz
// ticks. Both ends are searched for because pictures may be stored in another order than they are
// shown.
uint64_t VideoTimeSpan(const std::vector<uint8_t> &stream) {
    const uint8_t *d = stream.data();
    const size_t size = stream.size();
    size_t pos = 0;
    while (pos + 4 <= size && !(d[pos] == 0 && d[pos + 1] == 0 && d[pos + 2] == 1 && d[pos + 3] == 0xBA)) ++pos;
    uint64_t first = UINT64_MAX, last = 0;
    // Walk pack by pack and packet by packet; a unit that is not a start code ends the walk.
    while (pos + 6 <= size && d[pos] == 0 && d[pos + 1] == 0 && d[pos + 2] == 1) {
        const uint8_t id = d[pos + 3];
        size_t unit;
        if (id == 0xBA) {
            if (pos + 14 <= size && (d[pos + 4] & 0xC0) == 0x40)
                unit = 14 + (d[pos + 13] & 7);  // MPEG-2 pack with its stuffing
            else
                unit = 12;                      // MPEG-1 pack
        } else if (id == 0xB9) {
            break;                              // end code
        } else if (id >= 0xBB) {
            // The length field does not count the six bytes up to its own end. Whatever the
            // branch, unit is at least 6, so the walk moves forward.
            unit = 6 + GetBE16(d + pos + 4);
            uint64_t pts = 0;
            // Stream ids E0 to EF are video. A packet cut off by the end of the file is left out,
            // so its header is not read past the buffer.
            if (id >= 0xE0 && id <= 0xEF && pos + unit <= size && PresentationTime(d + pos, unit, &pts)) {
                first = std::min(first, pts);
                last = std::max(last, pts);
            }
        } else {
            break;
        }
        pos += unit;
    }
    // A single time stamp gives no span, so it counts as none: SetChannel then needs a bit rate
    // from its caller.
    return first == UINT64_MAX || last <= first ? 0 : last - first;
}

// State shared by the simulator's connection threads, the datagram workers and the test. lock
// guards the channels, the fault plan, the events and the links; workerLock guards the worker list
// alone. No path takes one while holding the other. config is fixed by the constructor and read
// without a lock.
struct LiveDevice::Impl {
    struct Channel {
        LiveChannel config;
        // Constant and shared: a running stream keeps its bytes when SetChannel replaces the
        // channel.
        std::shared_ptr<const std::vector<uint8_t>> data;
        uint32_t bitrate = 0;
    };

    // Where a stream stands: the next byte, the plays done and the pacing origin.
    struct Pacer {
        std::shared_ptr<const std::vector<uint8_t>> data;
        // Bits per second, never 0, as Deadline divides by it.
        uint32_t bitrate = 1;
        uint32_t loops = 0;
        size_t offset = 0;
        uint32_t played = 0;
        uint64_t sent = 0;        // bytes sent in this start
        uint64_t limit = UINT64_MAX;
        Clock::time_point origin;
        uint64_t sinceOrigin = 0;

        bool Finished() const { return sent >= limit || (loops != 0 && played >= loops); }
        // Starts the schedule afresh, so time spent waiting between slices or for the client is
        // not made up with a burst.
        void Rebase() {
            origin = Clock::now();
            sinceOrigin = 0;
        }
        // When the bytes sent since the origin are due, in whole seconds plus the rest
        // so that long streams at high rates do not overflow.
        Clock::time_point Deadline() const {
            // At 8000000 bits a second, 1500000 bytes are 12000000 bits: one whole second and a
            // rest of 4000000 bits, which is 0.5 s more. The rest is below 2^32, so its product
            // with 10^9 fits in 64 bits.
            const uint64_t bits = sinceOrigin * 8;
            const uint64_t ns = bits / bitrate * 1000000000ull + bits % bitrate * 1000000000ull / bitrate;
            return origin + std::chrono::nanoseconds(ns);
        }
        // The next piece of at most `chunk` bytes.
        size_t Next(uint32_t chunk) const {
            // A piece does not cross the end of the file: 2500 bytes in chunks of 1000 go as 1000,
            // 1000 and 500. Advance relies on this when it tests the offset for equality.
            uint64_t n = std::min<uint64_t>(chunk, data->size() - offset);
            return (size_t)std::min<uint64_t>(n, limit - sent);
        }
        void Advance(size_t n) {
            offset += n;
            sent += n;
            sinceOrigin += n;
            if (offset == data->size()) {
                offset = 0;
                ++played;
            }
        }
    };

    // A command link that started a live view.
    struct Link {
        int mode = 0;
        LiveFault fault = LiveFault::None;
        Pacer pacer;                    // mode 0
        bool ended = false;             // mode 0: no more data on this link
        // Set by a datagram worker, which has no Connection to close; OnLinkRequest acts on it at
        // the next request on the link.
        std::atomic<bool> closePending{false};
    };

    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    LiveConfig config;
    uint16_t devicePort = 0;

    mutable std::mutex lock;
    mutable std::condition_variable eventCv;
    std::map<int32_t, Channel> channels;
    int32_t zeroChannel = -1;
    LiveFaultPlan fault;
    uint32_t faultHits = 0;
    std::vector<LiveEvent> events;
    // Keyed by connection id. Holders keep a shared pointer, so a Link outlives its removal here.
    std::map<uint64_t, std::shared_ptr<Link>> links;
    size_t starts = 0;
    std::atomic<uint64_t> streamed{0};

    std::mutex workerLock;
    std::list<std::unique_ptr<Worker>> workers;
    // A pipe whose read end sits in each wait's poll. The byte Stop writes stays unread, so one
    // byte wakes all the waits.
    int wake[2] = {-1, -1};
    std::atomic<bool> stopping{false};

    // Waits until `deadline` or until the device stops (false), or until `fd` is readable (true, *ready).
    bool WaitUntil(Clock::time_point deadline, int fd = -1, bool *ready = nullptr) {
        pollfd fds[2] = {{wake[0], POLLIN, 0}, {fd, POLLIN, 0}};
        for (;;) {
            if (stopping) return false;
            // Rounded up, or the last part of a millisecond would become 0 and end the wait early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return true;
            const int r = poll(fds, fd >= 0 ? 2 : 1, (int)std::min<int64_t>(left, 1 << 30));
            if (r < 0 && errno != EINTR) return false;
            if (r > 0 && fds[0].revents) return false;
            if (r > 0 && fd >= 0 && fds[1].revents) {
                if (ready) *ready = true;
                return true;
            }
        }
    }

    void AddEvent(LiveEvent::Kind kind, uint64_t connection, uint32_t command, std::vector<uint8_t> content) {
        LiveEvent e;
        e.kind = kind;
        e.connection = connection;
        e.command = command;
        e.content = std::move(content);
        e.when = Clock::now();
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(std::move(e));
        eventCv.notify_all();
    }

    static Reply Status(uint32_t status) {
        Reply r;
        r.status = status;
        return r;
    }

    std::shared_ptr<Link> FindLink(uint64_t connection) {
        std::lock_guard<std::mutex> guard(lock);
        auto it = links.find(connection);
        return it == links.end() ? nullptr : it->second;
    }
    void DropLink(uint64_t connection) {
        std::lock_guard<std::mutex> guard(lock);
        links.erase(connection);
    }

    void OnRequest(const Request &request, Connection &connection);
    void OnStart(const Request &request, Connection &connection);
    void OnLinkRequest(const Request &request, Connection &connection);
    void LogPtz(const Request &request, uint64_t connection, bool onLiveLink);
    void OnVideoEffect(const Request &request, Connection &connection);
    void RunSlice(Link &link, Connection &connection);
    void StartWorker(std::function<void()> body);
    void StreamDatagrams(Socket socket, Pacer pacer, int mode, std::shared_ptr<Link> link, uint64_t connection);
};

void LiveDevice::Impl::OnRequest(const Request &request, Connection &connection) {
    const uint32_t c = request.command;
    if (c == kCmdRealPlay || c == kCmdRealPlay + 1 || c == kCmdRealPlay + 2 || c == kCmdZeroRealPlay ||
        c == kCmdZeroRealPlay + 1 || c == kCmdZeroRealPlay + 2) {
        OnStart(request, connection);
    } else if (c == kCmdGetVideoEffect || c == kCmdSetVideoEffect) {
        OnVideoEffect(request, connection);
    } else {
        OnLinkRequest(request, connection);
    }
}

// Takes the fault and a copy of the channel under the lock, opens the datagram socket if the mode
// needs one, answers, then streams: in mode 0 on this thread, otherwise in a worker. A socket that
// cannot be set up is answered with the refusal status.
void LiveDevice::Impl::OnStart(const Request &request, Connection &connection) {
    const bool zero = request.command >= kCmdZeroRealPlay;
    const int mode = (int)(request.command & 0xF);
    LiveFault hit = LiveFault::None;
    uint64_t afterBytes = 0;
    Channel channel;
    bool known = false;
    int32_t number = -1;
    uint32_t streamType = 0;
    // Any other size leaves number at -1, and the start is refused.
    if (request.content.size() == 8) {
        number = (int32_t)GetBE32(&request.content[0]);
        streamType = GetBE32(&request.content[4]);
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        ++starts;
        // A plan with starts 2 hits the next two starts and spares the third; 0 hits them all. A
        // start for an unknown channel uses up a hit too.
        if (fault.kind != LiveFault::None && (fault.starts == 0 || faultHits < fault.starts)) {
            ++faultHits;
            hit = fault.kind;
            afterBytes = fault.afterBytes;
        }
        // A zero-channel start plays the channel set by SetZeroChannel; its own number must still
        // be 0 or more and goes into the port arithmetic below.
        auto it = channels.find(zero ? zeroChannel : number);
        if (request.content.size() == 8 && number >= 0 && it != channels.end()) {
            channel = it->second;
            known = true;
        }
    }
    if (hit == LiveFault::Status30) {
        connection.SendReply(Status(kStatusSessionUnknown));
        return;
    }
    if (hit == LiveFault::Refuse || !known) {
        connection.SendReply(Status(config.refusalStatus));
        return;
    }

    // The datagram link's port (16-bit arithmetic as the client computes it).
    const uint16_t c16 = (uint16_t)number;
    uint32_t portOffset = 0;
    uint16_t port = 0;
    Socket socket;
    if (mode == 1) {
        sockaddr_storage addr;
        socklen_t len = 0;
        if (!MakeAddress(config.deviceAddress, 0, &addr, &len)) {
            connection.SendReply(Status(config.refusalStatus));
            return;
        }
        socket = Socket(::socket(addr.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        // Port 0 in the address lets the system pick a free one, which getsockname then reads
        // back.
        if (socket.Fd() < 0 || bind(socket.Fd(), reinterpret_cast<sockaddr *>(&addr), len) != 0 ||
            getsockname(socket.Fd(), reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
            connection.SendReply(Status(config.refusalStatus));
            return;
        }
        port = ntohs(addr.ss_family == AF_INET ? reinterpret_cast<sockaddr_in *>(&addr)->sin_port
                                               : reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port);
        // The distance left for the client to add: with device port 8000, channel 1 and socket
        // port 40000 it is 40000 - 8000 - 6 - 200 = 31794. A socket port below the sum wraps: 5000
        // gives 62330, and 8206 + 62330 is 5000 again in 16 bits.
        portOffset = (uint16_t)(port - devicePort - 6 * c16 - (zero ? 1736 : 200));
    } else if (mode == 2) {
        const uint16_t base = zero ? (streamType == 0 ? 856 : 920) : (streamType == 0 ? 600 : 664);
        // Device port 8000 and channel 1 give 8601 for stream type 0 and 8665 for other types.
        port = (uint16_t)(devicePort + c16 + base);
        socket = Socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        // A TTL of 0 keeps the stream on this host, and the loop option hands it to listeners
        // there.
        const unsigned char loop = 1, ttl = 0;
        in_addr iface{};
        if (socket.Fd() < 0 || setsockopt(socket.Fd(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof(loop)) != 0 ||
            setsockopt(socket.Fd(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl)) != 0 ||
            (!config.multicastInterface.empty() &&
             (inet_pton(AF_INET, config.multicastInterface.c_str(), &iface) != 1 ||
              setsockopt(socket.Fd(), IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof(iface)) != 0))) {
            connection.SendReply(Status(config.refusalStatus));
            return;
        }
        sockaddr_storage group;
        socklen_t len = 0;
        if (!MakeAddress(config.multicastGroup, port, &group, &len) || group.ss_family != AF_INET ||
            connect(socket.Fd(), reinterpret_cast<sockaddr *>(&group), len) != 0) {
            connection.SendReply(Status(config.refusalStatus));
            return;
        }
    }

    const auto header = EncodeLiveHeader(channel.config);
    Reply reply;
    reply.status = kStatusOk;
    PutBE32(reply.content, (uint32_t)kLiveHeaderSize);
    reply.content.insert(reply.content.end(), header.begin(), header.end());
    PutBE32(reply.content, portOffset);
    // Answered before any stream byte is sent, since in mode 0 both travel on this connection and
    // would mix.
    if (!connection.SendReply(reply)) return;

    auto link = std::make_shared<Link>();
    link->mode = mode;
    link->fault = hit;
    Pacer pacer;
    pacer.data = channel.data;
    pacer.bitrate = channel.bitrate;
    pacer.loops = config.loops;
    if (hit == LiveFault::Silence || hit == LiveFault::Close) pacer.limit = afterBytes;
    {
        std::lock_guard<std::mutex> guard(lock);
        links[connection.Id()] = link;
    }
    // In the datagram modes the close would otherwise wait for the client's next request.
    if (hit == LiveFault::Close && afterBytes == 0) {
        connection.Close();
        return;
    }
    if (mode == 0) {
        link->pacer = std::move(pacer);
        RunSlice(*link, connection);
        return;
    }
    // std::function needs a copyable body and Socket can only be moved, so it travels in a shared
    // pointer.
    auto shared = std::make_shared<Socket>(std::move(socket));
    const uint64_t id = connection.Id();
    StartWorker([this, shared, pacer, mode, link, id]() mutable {
        StreamDatagrams(std::move(*shared), std::move(pacer), mode, link, id);
    });
}

// Mode 0: streams on the link's own thread until the slice ends, the stream
// ends or a fault stops it.
void LiveDevice::Impl::RunSlice(Link &link, Connection &connection) {
    // Called by OnStart for the first slice and by OnLinkRequest for the next ones, so the stream
    // goes on when the client sends something. Returning between slices leaves the thread free to
    // take that request.
    if (link.ended) return;
    Pacer &p = link.pacer;
    p.Rebase();
    const auto sliceEnd = p.origin + std::chrono::milliseconds(config.sliceMs);
    while (!p.Finished()) {
        const auto deadline = p.Deadline();
        if (deadline >= sliceEnd) return;
        if (!WaitUntil(deadline)) return;
        const size_t n = p.Next(config.chunk);
        if (!connection.Send(p.data->data() + p.offset, n)) {
            link.ended = true;
            DropLink(connection.Id());
            return;
        }
        streamed += n;
        p.Advance(n);
    }
    link.ended = true;
    // A stream that played all its loops before the limit leaves the link open.
    if (link.fault == LiveFault::Close && p.sent >= p.limit) connection.Close();
}

void LiveDevice::Impl::StartWorker(std::function<void()> body) {
    std::lock_guard<std::mutex> guard(workerLock);
    for (auto it = workers.begin(); it != workers.end();)
        if ((*it)->done) {
            (*it)->thread.join();
            it = workers.erase(it);
        } else {
            ++it;
        }
    // Stop sets the flag under this same lock before it takes the list, so a worker cannot slip in
    // after it and stay unjoined.
    if (stopping) return;
    auto worker = std::make_unique<Worker>();
    // The thread keeps this raw pointer; the Worker sits on the heap and does not move with the
    // list.
    Worker *w = worker.get();
    w->thread = std::thread([w, body = std::move(body)] {
        body();
        w->done = true;
    });
    workers.push_back(std::move(worker));
}

// Modes 1 and 2: the datagram stream on the device's own socket.
void LiveDevice::Impl::StreamDatagrams(Socket socket, Pacer pacer, int mode, std::shared_ptr<Link> link,
                                       uint64_t connection) {
    if (mode == 1) {
        // The client's fore-send byte tells where the stream goes.
        const auto giveUp = Clock::now() + std::chrono::milliseconds(config.foreSendWaitMs);
        // The deadline is set once, so stray datagrams do not extend it. They are recorded as
        // events, but the stream waits for a datagram of exactly one byte 0x55.
        for (;;) {
            bool ready = false;
            if (!WaitUntil(giveUp, socket.Fd(), &ready) || !ready) return;
            uint8_t byte[64];
            sockaddr_storage peer{};
            socklen_t len = sizeof(peer);
            const ssize_t n = recvfrom(socket.Fd(), byte, sizeof(byte), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr *>(&peer), &len);
            if (n <= 0) continue;
            AddEvent(LiveEvent::ForeSend, connection, 0, std::vector<uint8_t>(byte, byte + n));
            if (n != 1 || byte[0] != kForeSendByte) continue;
            // From here on datagrams from other senders are dropped by the system, and a refusal
            // by the peer comes back as an error of send.
            if (connect(socket.Fd(), reinterpret_cast<sockaddr *>(&peer), len) != 0) return;
            break;
        }
    }
    pacer.Rebase();
    while (!pacer.Finished()) {
        if (!WaitUntil(pacer.Deadline())) return;
        const size_t n = pacer.Next(config.chunk);
        const ssize_t r = send(socket.Fd(), pacer.data->data() + pacer.offset, n, MSG_NOSIGNAL);
        // A client that closed its side answers with a refusal: the stream ends.
        if (r < 0 && errno != ENOBUFS && errno != EAGAIN) return;
        // A datagram that found the buffers full counts as sent and is not repeated: it is lost as
        // on a network, and the schedule holds.
        streamed += n;
        pacer.Advance(n);
    }
    if (link->fault == LiveFault::Close && pacer.sent >= pacer.limit) link->closePending = true;
}

// Writes the content as hex, so the bytes 0A FF become 0AFF, and a dash for empty content. Flushed
// per line so the log can be followed while the device runs.
void LiveDevice::Impl::LogPtz(const Request &request, uint64_t connection, bool onLiveLink) {
    if (!config.log) return;
    std::string hex;
    hex.reserve(request.content.size() * 2);
    static const char kDigits[] = "0123456789ABCDEF";
    for (uint8_t b : request.content) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    fprintf(config.log, "devsim: ptz conn=%llu cmd=%#x %s content=%s\n", (unsigned long long)connection,
            request.command, onLiveLink ? "live-link" : "answered", hex.empty() ? "-" : hex.c_str());
    fflush(config.log);
}

// Keep-alives and PTZ commands: logged, not answered, on a live link.
void LiveDevice::Impl::OnLinkRequest(const Request &request, Connection &connection) {
    std::shared_ptr<Link> link = FindLink(connection.Id());
    if (request.command != kCmdPreviewKeepAlive) LogPtz(request, connection.Id(), link != nullptr);
    // Off a live link a PTZ command is answered and not recorded as an event; a keep-alive there
    // is recorded but gets no answer.
    if (!link && request.command != kCmdPreviewKeepAlive) {
        connection.SendReply(Status(kStatusOk));  // a PTZ command on a short command exchange
        return;
    }
    AddEvent(request.command == kCmdPreviewKeepAlive ? LiveEvent::KeepAlive : LiveEvent::Ptz, connection.Id(),
             request.command, request.content);
    if (!link) return;
    if (link->closePending) {
        connection.Close();
        return;
    }
    if (link->mode == 0) RunSlice(*link, connection);
}

void LiveDevice::Impl::OnVideoEffect(const Request &request, Connection &connection) {
    const bool set = request.command == kCmdSetVideoEffect;
    // A set carries the channel number and four level bytes, a get the number alone. Another size
    // or an unknown channel gets the refusal status.
    const size_t want = set ? 8 : 4;
    Reply reply;
    reply.status = config.refusalStatus;
    if (request.content.size() == want) {
        std::lock_guard<std::mutex> guard(lock);
        auto it = channels.find((int32_t)GetBE32(&request.content[0]));
        if (it != channels.end()) {
            reply.status = kStatusOk;
            auto &levels = it->second.config.videoEffect;
            if (set)
                std::copy(request.content.begin() + 4, request.content.end(), levels.begin());
            else
                reply.content.assign(levels.begin(), levels.end());
        }
    }
    connection.SendReply(reply);
}

// Adapts a function to the Handler interface, so Impl need not be one itself.
class LiveHandler : public Handler {
public:
    LiveHandler(std::shared_ptr<LiveDevice> device, std::function<void(const Request &, Connection &)> on)
        : m_device(std::move(device)), m_on(std::move(on)) {}
    void OnRequest(const Request &request, Connection &connection) override { m_on(request, connection); }

private:
    std::shared_ptr<LiveDevice> m_device;  // keeps the device alive while the simulator holds the handler
    std::function<void(const Request &, Connection &)> m_on;
};

LiveDevice::LiveDevice(const LiveConfig &config) : m_impl(std::make_unique<Impl>()) {
    m_impl->config = config;
    // A chunk of 0 would make Next return 0 and the streams loop without moving on.
    m_impl->config.chunk = std::max<uint32_t>(1, config.chunk);
    // Non-blocking, so the drain in Install stops at an empty pipe and the write in Stop cannot
    // hang.
    if (pipe2(m_impl->wake, O_CLOEXEC | O_NONBLOCK) != 0) m_impl->wake[0] = m_impl->wake[1] = -1;
}

std::shared_ptr<LiveDevice> LiveDevice::Create(const LiveConfig &config) {
    return std::shared_ptr<LiveDevice>(new LiveDevice(config));
}

LiveDevice::~LiveDevice() {
    // Workers use Impl and the pipe, so they are joined before either goes.
    Stop();
    for (int fd : m_impl->wake)
        if (fd >= 0) close(fd);
}

bool LiveDevice::SetChannel(int32_t channel, const LiveChannel &config, std::string *error) {
    // Read before the lock is taken, so streams starting on other channels do not wait for the
    // disk.
    std::ifstream in(config.file, std::ios::binary);
    auto data = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                       std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) data->clear();
    if (data->empty()) {
        if (error) *error = "cannot read " + config.file;
        return false;
    }
    uint32_t bitrate = config.bitrate;
    if (bitrate == 0) {
        // The presentation times span the file but the last picture's period.
        const uint64_t frame = config.frameRateMilli ? 90000000ull / config.frameRateMilli : 3600;
        const uint64_t span = VideoTimeSpan(*data);
        if (span == 0) {
            if (error) *error = "no video time stamps in " + config.file;
            return false;
        }
        // For 250 pictures at 25 a second the span is 896400 ticks and the period 3600; a file of
        // 1000000 bytes then gives 8000000 * 90000 / 900000 = 800000 bits a second.
        bitrate = (uint32_t)std::min<uint64_t>(UINT32_MAX, data->size() * 8 * 90000 / (span + frame));
    }
    Impl::Channel c;
    c.config = config;
    c.data = std::move(data);
    c.bitrate = std::max<uint32_t>(1, bitrate);
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->channels[channel] = std::move(c);
    return true;
}

void LiveDevice::SetZeroChannel(int32_t channel) {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->zeroChannel = channel;
}

void LiveDevice::SetFault(const LiveFaultPlan &plan) {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->fault = plan;
    m_impl->faultHits = 0;
}

void LiveDevice::Install(Simulator &simulator) {
    m_impl->devicePort = simulator.TcpPort();
    if (m_impl->stopping) {
        // Installed again after a stop: empty the wake-up pipe first.
        char drain[16];
        // A byte left by Stop would make each new wait return at once as stopped.
        while (m_impl->wake[0] >= 0 && read(m_impl->wake[0], drain, sizeof(drain)) > 0) {
        }
        m_impl->stopping = false;
    }
    Impl *impl = m_impl.get();
    auto handler = std::make_shared<LiveHandler>(
        shared_from_this(), [impl](const Request &r, Connection &c) { impl->OnRequest(r, c); });
    for (uint32_t command : {kCmdRealPlay, kCmdRealPlay + 1, kCmdRealPlay + 2, kCmdZeroRealPlay, kCmdZeroRealPlay + 1,
                             kCmdZeroRealPlay + 2, kCmdPreviewKeepAlive, kCmdGetVideoEffect, kCmdSetVideoEffect,
                             kCmdPtzControl, kCmdPtzControlWithSpeed, kCmdPtzTransparent})
        simulator.SetHandler(command, handler);
}

void LiveDevice::Stop() {
    Impl &d = *m_impl;
    std::list<std::unique_ptr<Impl::Worker>> all;
    {
        std::lock_guard<std::mutex> guard(d.workerLock);
        d.stopping = true;
        // Taken out under the lock and joined outside it, so a start that is waiting in
        // StartWorker can go on and see the flag.
        all.swap(d.workers);
    }
    const char byte = 1;
    if (d.wake[1] >= 0 && write(d.wake[1], &byte, 1) < 0) {
        // Written once per stop; a full pipe still wakes every wait.
    }
    for (auto &w : all) w->thread.join();
    std::lock_guard<std::mutex> guard(d.lock);
    // A slice running on a link's thread is not joined here; it holds its own reference to the
    // Link and returns at its next wait.
    d.links.clear();
}

uint32_t LiveDevice::Bitrate(int32_t channel) const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    auto it = m_impl->channels.find(channel);
    return it == m_impl->channels.end() ? 0 : it->second.bitrate;
}

std::vector<LiveEvent> LiveDevice::Events() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->events;
}

bool LiveDevice::WaitForEvents(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> guard(m_impl->lock);
    // Counts from the creation of the device: events are not cleared, so count includes those
    // already seen.
    return m_impl->eventCv.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                    [&] { return m_impl->events.size() >= count; });
}

uint64_t LiveDevice::BytesStreamed() const { return m_impl->streamed; }

size_t LiveDevice::StartCount() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    // Includes refused starts and those hit by a fault.
    return m_impl->starts;
}

}  // namespace devsim
