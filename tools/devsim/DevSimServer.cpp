// The simulator's sockets and threads: one accept thread, one thread per TCP
// connection (requests of a connection are answered in order, handlers run on
// it), one datagram thread. A pipe that becomes readable at Stop wakes every
// wait, so stopping never depends on a time-out.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "DevSim.h"

namespace devsim {
namespace {

constexpr size_t kReadPiece = 65536;

struct SockAddr {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// Accepts numeric addresses, IPv4 first and then IPv6; host names are not resolved. The length is
// set to that of the family found, because bind expects the matching size.
bool ParseAddress(const std::string &text, uint16_t port, SockAddr *out) {
    auto *v4 = reinterpret_cast<sockaddr_in *>(&out->storage);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        out->length = sizeof(sockaddr_in);
        return true;
    }
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&out->storage);
    if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        out->length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// Asks the kernel for the port really in use, which matters when the requested port was 0. Returns
// 0 on failure.
uint16_t BoundPort(int fd) {
    sockaddr_storage ss{};
    socklen_t len = sizeof(ss);
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len) != 0) return 0;
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port);
}

std::string Errno(const char *what) { return std::string(what) + ": " + strerror(errno); }

}  // namespace

// State shared by the accept, datagram and connection threads and by the test's own calls.
// recordLock guards what was received, scriptLock guards what to answer, and connLock guards the
// connection list and the closing of connection sockets. Scripts are copied out under their lock
// before use, so a blocking send or handler runs without it.
struct Simulator::Impl {
    struct TcpConn;
    struct UdpConn;

    Options options;
    int listenFd = -1;
    int udpFd = -1;
    // Stop writes one byte that is not read back, so the read end stays readable and wakes current
    // and later waits alike.
    int wake[2] = {-1, -1};
    uint16_t tcpPort = 0;
    uint16_t udpPort = 0;
    bool started = false;
    std::atomic<bool> stopping{false};
    std::thread acceptThread;
    std::thread udpThread;

    mutable std::mutex recordLock;
    mutable std::condition_variable recordCv;
    std::vector<Request> requests;
    std::vector<std::string> faults;

    std::mutex scriptLock;
    std::map<uint32_t, Reply> replies;
    std::map<uint32_t, std::shared_ptr<Handler>> handlers;
    Reply defaultReply;
    std::optional<Reply> rawReply;
    std::map<uint32_t, uint32_t> stalls;  // command -> the send after the reply cut in half

    std::mutex connLock;
    std::list<std::unique_ptr<TcpConn>> conns;
    // Also the source of connection ids: the first connection gets 1, while datagrams report 0.
    std::atomic<uint64_t> connCount{0};

    std::mutex logLock;

    // Waits up to `ms` (-1: no limit) for `fd` to become readable; false when stopping.
    bool WaitReadable(int fd, int ms) {
        // The pipe takes the first slot so that it is still polled when fd is negative and the
        // count drops to 1.
        pollfd fds[2] = {{wake[0], POLLIN, 0}, {fd, POLLIN, 0}};
        for (;;) {
            int r = poll(fds, fd >= 0 ? 2 : 1, ms);
            if (r < 0 && errno == EINTR) continue;
            // The pipe is looked at before fd, so a stop wins even when data is waiting.
            if (r < 0 || fds[0].revents) return false;
            // Zero means the time ran out: false for a real descriptor, true when there was none
            // to wait for.
            return r > 0 || fd < 0;
        }
    }
    // Returns true after the full time and false when a stop cuts it short. The time left is
    // recomputed on each round, so a signal that interrupts poll neither shortens nor restarts the
    // wait.
    bool Sleep(uint32_t ms) {
        pollfd fd = {wake[0], POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return !stopping;
            int r = poll(&fd, 1, (int)left.count());
            if (r > 0) return false;
        }
    }

    // The format must take two strings; with b left out the second prints as nothing, which is why
    // the callers' formats hold two placeholders.
    void Log(const char *format, const std::string &a, const std::string &b = std::string()) {
        if (!options.log) return;
        std::lock_guard<std::mutex> guard(logLock);
        fprintf(options.log, format, a.c_str(), b.c_str());
        fflush(options.log);
    }

    void Record(const Request &r) {
        if (options.log) {
            char line[256];
            snprintf(line, sizeof(line), "conn=%llu %s %s cmd=%#x ver=%u fam=%u user=%u client=%#x total=%u content=%u",
                     (unsigned long long)r.connection, r.udp ? "udp" : "tcp", HeaderFormName(r.form), r.command,
                     r.version, r.family, r.userId, r.clientVersion, r.totalLength, r.contentLength);
            Log("devsim: request %s%s\n", line);
        }
        // Taken after the log output, so slow log writes do not hold up threads that read the
        // records.
        std::lock_guard<std::mutex> guard(recordLock);
        requests.push_back(r);
        recordCv.notify_all();
    }
    void RecordFault(const std::string &what) {
        Log("devsim: fault %s%s\n", what);
        std::lock_guard<std::mutex> guard(recordLock);
        faults.push_back(what);
        recordCv.notify_all();
    }

    // Answers one request from the handler table, the reply rows or the default.
    void Dispatch(const Request &request, Connection &connection) {
        // Holding a shared_ptr keeps the handler alive while it runs, even if the test replaces it
        // or clears the script meanwhile. The call happens after scriptLock is released, because a
        // handler may serve its connection for a long time and the setters must not wait for it.
        std::shared_ptr<Handler> handler;
        Reply reply;
        {
            std::lock_guard<std::mutex> guard(scriptLock);
            if (request.form == HeaderForm::Raw) {
                // Raw bytes without a scripted raw reply are recorded but get no answer.
                if (!rawReply) return;
                reply = *rawReply;
            } else if (auto h = handlers.find(request.command); h != handlers.end()) {
                handler = h->second;
            } else if (auto row = replies.find(request.command); row != replies.end()) {
                reply = row->second;
            } else {
                reply = defaultReply;
            }
        }
        if (handler) {
            handler->OnRequest(request, connection);
        } else {
            connection.SendReply(reply);
        }
    }

    // Shared by both transports: delay, fault, reply bytes, stream, close.
    static bool Answer(Impl &impl, Connection &c, const Reply &reply) {
        // A delay cut short by a stop sends nothing and reports failure.
        if (reply.delayMs && !c.Wait(reply.delayMs)) return false;
        switch (reply.fault) {
            // Reports success although nothing is sent, so a handler that checks the result
            // carries on.
            case Fault::Silence: return true;
            case Fault::Close: c.Close(); return true;
            case Fault::Reset: c.Reset(); return true;
            default: break;
        }
        std::vector<uint8_t> bytes = EncodeReply(reply);
        // Both faults send the first cutAt bytes, limited to the reply's size: with cutAt 10, a
        // 16-byte reply ends after 10 bytes. ShortReply leaves the connection open, while
        // PartialReply closes it.
        if (reply.fault == Fault::ShortReply || reply.fault == Fault::PartialReply) {
            bool ok = c.Send(bytes.data(), std::min<size_t>(reply.cutAt, bytes.size()));
            if (reply.fault == Fault::PartialReply) c.Close();
            return ok;
        }
        if (!c.Send(bytes.data(), bytes.size())) return false;
        // The order matters: the stream belongs to this reply, so it goes out before raw mode
        // applies to the next input and before any close.
        if (reply.stream.bytes && !SendStream(impl, c, reply.stream)) return false;
        if (reply.rawAfter) c.SetRawMode(true);
        if (reply.closeAfter) c.Close();
        return true;
    }

    // Sends a predictable pattern: the byte at stream offset k is k modulo 256, across chunk
    // borders, so a receiver can detect lost or repeated data. With 10 bytes, chunk 4 and framing,
    // the pieces hold 4, 4 and 2 bytes behind length words 8, 8 and 6, since each word counts
    // itself.
    static bool SendStream(Impl &impl, Connection &c, const Stream &stream) {
        // A chunk of 0 would leave the offset where it is and loop without end.
        const uint32_t chunk = std::max<uint32_t>(1, stream.chunk);
        std::vector<uint8_t> piece;
        piece.reserve(chunk + 4);
        uint64_t offset = 0;
        while (offset < stream.bytes && !impl.stopping) {
            const uint32_t n = (uint32_t)std::min<uint64_t>(chunk, stream.bytes - offset);
            piece.clear();
            if (stream.framed) {
                const uint32_t total = n + 4;
                piece.push_back((uint8_t)(total >> 24));
                piece.push_back((uint8_t)(total >> 16));
                piece.push_back((uint8_t)(total >> 8));
                piece.push_back((uint8_t)total);
            }
            for (uint32_t i = 0; i < n; ++i) piece.push_back((uint8_t)(offset + i));
            if (!c.Send(piece.data(), piece.size())) return false;
            offset += n;
        }
        // False when a stop ended the loop early.
        return offset == stream.bytes;
    }

    void AcceptLoop();
    void UdpLoop();
    void ReapFinished();
};

// One accepted TCP connection; its thread reads, decodes and answers.
struct Simulator::Impl::TcpConn : Connection {
    Impl &impl;
    uint64_t id;
    int fd;  // closed only by this connection's thread, under connLock
    bool closed = false;
    bool raw = false;
    std::atomic<bool> done{false};
    std::thread thread;
    // Bytes read but not yet used start at head. Consuming moves head instead of erasing, so
    // several small requests from one read cost no copying of the rest.
    std::vector<uint8_t> pending;
    size_t head = 0;

    // A stall inside a frame (SetStallMidFrame): the send cut in half, counted after the reply.
    uint32_t stallAt = 0;
    uint32_t sendsAfterReply = 0;
    // Set while SendReply runs, so that Send can tell the reply's own bytes from those that
    // follow.
    bool replying = false;
    bool replied = false;

    TcpConn(Impl &owner, uint64_t number, int socket) : impl(owner), id(number), fd(socket) {}

    uint64_t Id() const override { return id; }
    bool IsUdp() const override { return false; }
    bool Send(const void *bytes, size_t length) override {
        // With stallAt 2, the reply and the next send go out whole, the second one is halved (50
        // of 100 bytes), and later ones are dropped. Dropped sends report success, so the handler
        // keeps going while the client waits in the middle of a frame.
        if (replying) {
            replying = false;  // the reply itself; a scripted stream follows it
            replied = true;
        } else if (stallAt != 0 && replied) {
            const uint32_t n = ++sendsAfterReply;
            if (n > stallAt) return true;
            if (n == stallAt) {
                impl.RecordFault("conn=" + std::to_string(id) + " stalled inside a frame");
                length /= 2;
            }
        }
        return SendAll(bytes, length);
    }
    // The kernel may take part of the bytes, so the loop continues from where it stopped.
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
    // the process.
    bool SendAll(const void *bytes, size_t length) {
        const uint8_t *p = static_cast<const uint8_t *>(bytes);
        while (length > 0) {
            if (closed || impl.stopping) return false;
            ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            length -= (size_t)n;
        }
        return true;
    }
    bool SendReply(const Reply &reply) override {
        replying = true;
        const bool ok = Answer(impl, *this, reply);
        // Send clears this flag too, but a silent reply makes no send. Resetting it here lets the
        // handler's later sends count towards the stall in that case as well.
        replying = false;
        replied = true;
        return ok;
    }
    // A stalled connection neither sends nor ends any more.
    bool Stalled() const { return stallAt != 0 && sendsAfterReply >= stallAt; }
    // Shuts the socket down but keeps the descriptor until Finish. The number therefore cannot be
    // reused while Stop may still act on it, and shutdown also ends the connection for duplicates
    // of the socket.
    void Close() override {
        if (closed || Stalled()) return;
        closed = true;
        shutdown(fd, SHUT_RDWR);
    }
    void Reset() override {
        if (closed || Stalled()) return;
        closed = true;
        // Lingering for zero seconds makes close discard unsent data and send a TCP reset instead
        // of a normal end.
        linger l = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
        // Stop reads fd under this lock, so it sees either the open socket or -1.
        std::lock_guard<std::mutex> guard(impl.connLock);
        close(fd);
        fd = -1;
    }
    bool Wait(uint32_t ms) override { return impl.Sleep(ms); }
    void SetRawMode(bool on) override { raw = on; }
    // The caller owns the returned descriptor and must close it; -1 means the connection is closed
    // or the duplication failed.
    int DuplicateSocket() override {
        std::lock_guard<std::mutex> guard(impl.connLock);
        return closed || fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
    }
    // Takes exactly length bytes or none: after a time-out the bytes that did arrive stay buffered
    // for the next call. Data that came in together with the request is used first. A negative
    // time-out waits without limit, and 0 succeeds only with what is already buffered.
    bool Receive(void *bytes, size_t length, int32_t timeoutMs) override {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        while (Available() < length) {
            if (closed || impl.stopping) return false;
            int wait = -1;
            if (timeoutMs >= 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    end - std::chrono::steady_clock::now());
                if (left.count() <= 0) return false;
                wait = (int)left.count();
            }
            // The limited wait comes first because ReadMore waits without limit; once the socket
            // is readable, its own wait returns at once.
            if (!impl.WaitReadable(fd, wait) || !ReadMore()) return false;
        }
        memcpy(bytes, Data(), length);
        Consume(length);
        return true;
    }

    // The first request on the connection that has a stall row arms it.
    void ArmStall(uint32_t command) {
        // Zero means not armed, which works because a stall row of 0 is removed rather than
        // stored. Once armed, the connection keeps its stall whatever commands follow.
        if (stallAt != 0) return;
        std::lock_guard<std::mutex> guard(impl.scriptLock);
        if (auto row = impl.stalls.find(command); row != impl.stalls.end()) stallAt = row->second;
    }

    size_t Available() const { return pending.size() - head; }
    const uint8_t *Data() const { return pending.data() + head; }
    // n must not exceed Available. When the buffer is used up, both size and head go back to zero,
    // so it does not creep forward.
    void Consume(size_t n) {
        head += n;
        if (head == pending.size()) {
            pending.clear();
            head = 0;
        }
    }
    // Appends what the socket holds; false when the peer is gone or the simulator stops.
    bool ReadMore() {
        if (closed || !impl.WaitReadable(fd, -1)) return false;
        // Moves the unread bytes to the front once at least half the buffer is used: with 600 of
        // 1000 consumed, 400 are moved. A move thus costs no more bytes than were consumed.
        // Pointers obtained from Data do not survive this or the resize below.
        if (head > 0 && head * 2 >= pending.size()) {
            pending.erase(pending.begin(), pending.begin() + (ptrdiff_t)head);
            head = 0;
        }
        const size_t old = pending.size();
        pending.resize(old + kReadPiece);
        ssize_t n;
        do {
            n = recv(fd, pending.data() + old, kReadPiece, 0);
        } while (n < 0 && errno == EINTR);
        // Trims the space reserved for the read to what arrived, also after an error or end of
        // stream, so Available does not count unread space.
        pending.resize(old + (n > 0 ? (size_t)n : 0));
        return n > 0;
    }
    bool ReadAtLeast(size_t n) {
        while (Available() < n)
            if (!ReadMore()) return false;
        return true;
    }

    // Serves one request per round, decoding the header, collecting the content, recording and
    // then dispatching on this thread. The next request is not decoded until the handler returns.
    // Each way out goes through Finish, which releases the socket and marks the connection ready
    // to be reaped.
    void Run() {
        for (;;) {
            if (closed || impl.stopping) break;
            if (raw) {
                // Bytes already buffered behind the request that switched on raw mode are
                // delivered first, without waiting for more.
                if (Available() == 0 && !ReadMore()) break;
                Request r;
                r.connection = id;
                r.form = HeaderForm::Raw;
                // Raw input has no boundaries: one request is whatever the buffer holds, so a
                // client's single write may arrive as several requests, or several writes as one.
                r.content.assign(Data(), Data() + Available());
                r.contentLength = r.totalLength = (uint32_t)r.content.size();
                Consume(Available());
                impl.Record(r);
                impl.Dispatch(r, *this);
                continue;
            }
            Request r;
            std::string why;
            size_t needed = 0;
            DecodeStatus status;
            // The decoder reports how many bytes it needs, counted from the start of the request,
            // and is asked again after they arrive because the answer may grow as more of the
            // header becomes known.
            while ((status = DecodeRequestHeader(Data(), Available(), impl.options.maxContent, &r, &needed, &why)) ==
                   DecodeStatus::NeedMore) {
                if (!ReadAtLeast(needed)) {
                    // An end of stream between two requests is a normal goodbye; leftover bytes
                    // mean the client stopped in the middle of one.
                    if (Available() > 0 && !impl.stopping)
                        impl.RecordFault("conn=" + std::to_string(id) + " closed inside a header (" +
                                         std::to_string(Available()) + " bytes)");
                    Finish();
                    return;
                }
            }
            if (status == DecodeStatus::Malformed) {
                impl.RecordFault("conn=" + std::to_string(id) + " " + why);
                // Without a valid header the start of the next request is unknown, so the
                // connection ends here.
                break;
            }
            if (!ReadAtLeast((size_t)r.headerLength + r.contentLength)) {
                if (!impl.stopping)
                    impl.RecordFault("conn=" + std::to_string(id) + " closed inside the content of command " +
                                     std::to_string(r.command));
                break;
            }
            r.connection = id;
            // Copied before Consume, which may empty the buffer that Data points into.
            r.content.assign(Data() + r.headerLength, Data() + r.headerLength + r.contentLength);
            Consume((size_t)r.headerLength + r.contentLength);
            // Recorded before it is answered, so a test whose client already has the reply can
            // find the request.
            impl.Record(r);
            ArmStall(r.command);
            impl.Dispatch(r, *this);
        }
        Finish();
    }
    // Runs under connLock so that Stop cannot shut down a descriptor that was just closed. done is
    // set last; from then on the accept thread may join this thread and delete the object.
    void Finish() {
        std::lock_guard<std::mutex> guard(impl.connLock);
        if (fd >= 0) close(fd);
        fd = -1;
        closed = true;
        done = true;
    }
};

// The sender of one datagram: answers go back to it as datagrams.
struct Simulator::Impl::UdpConn : Connection {
    Impl &impl;
    SockAddr peer;
    UdpConn(Impl &owner, const SockAddr &from) : impl(owner), peer(from) {}
    uint64_t Id() const override { return 0; }
    bool IsUdp() const override { return true; }
    // Each call becomes one datagram, so a reply and the pieces of a stream arrive separately. A
    // partial send counts as failure.
    bool Send(const void *bytes, size_t length) override {
        if (impl.stopping) return false;
        return sendto(impl.udpFd, bytes, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&peer.storage),
                      peer.length) == (ssize_t)length;
    }
    bool SendReply(const Reply &reply) override { return Answer(impl, *this, reply); }
    // The one datagram socket serves all peers, so closing or resetting it for a single sender has
    // no effect.
    void Close() override {}
    void Reset() override {}
    bool Wait(uint32_t ms) override { return impl.Sleep(ms); }
    void SetRawMode(bool) override {}
};

// Finished connections are moved out under the lock and joined after it is released, so other
// threads are not held up. The join comes before the list is destroyed, since the thread still
// uses its TcpConn until it ends.
void Simulator::Impl::ReapFinished() {
    std::list<std::unique_ptr<TcpConn>> finished;
    {
        std::lock_guard<std::mutex> guard(connLock);
        for (auto it = conns.begin(); it != conns.end();) {
            if ((*it)->done) {
                finished.push_back(std::move(*it));
                it = conns.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &c : finished) c->thread.join();
}

void Simulator::Impl::AcceptLoop() {
    while (WaitReadable(listenFd, -1)) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // A client may give up between the poll and the accept; that must not end the loop.
        if (fd < 0) continue;
        int one = 1;
        // Turns off Nagle's algorithm, so small packets leave at once instead of waiting for
        // earlier ones to be acknowledged.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        ReapFinished();
        auto conn = std::make_unique<TcpConn>(*this, ++connCount, fd);
        TcpConn *raw = conn.get();
        // Held until the thread object is assigned. A very short connection needs the same lock in
        // Finish, so it cannot be seen as done and joined before its thread member is filled in.
        std::lock_guard<std::mutex> guard(connLock);
        if (stopping) {
            close(fd);
            break;
        }
        conns.push_back(std::move(conn));
        raw->thread = std::thread([raw] { raw->Run(); });
    }
}

void Simulator::Impl::UdpLoop() {
    // Larger than a UDP payload can be, so a datagram is not truncated.
    std::vector<uint8_t> buffer(65536);
    while (WaitReadable(udpFd, -1)) {
        SockAddr from;
        from.length = sizeof(from.storage);
        ssize_t n = recvfrom(udpFd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from.storage),
                             &from.length);
        if (n <= 0) continue;
        Request r;
        r.udp = true;
        std::string why;
        size_t needed = 0;
        DecodeStatus status = DecodeRequestHeader(buffer.data(), (size_t)n, options.maxContent, &r, &needed, &why);
        // Unlike on TCP, no further bytes can follow, so an incomplete header is a fault at once.
        if (status == DecodeStatus::NeedMore) {
            RecordFault("udp datagram of " + std::to_string(n) + " bytes shorter than its header");
            continue;
        }
        if (status == DecodeStatus::Malformed) {
            RecordFault("udp " + why);
            continue;
        }
        // Extra bytes behind the announced content are accepted and left out of the request.
        if ((size_t)n < (size_t)r.headerLength + r.contentLength) {
            RecordFault("udp datagram of " + std::to_string(n) + " bytes shorter than its total length");
            continue;
        }
        r.content.assign(buffer.data() + r.headerLength, buffer.data() + r.headerLength + r.contentLength);
        Record(r);
        UdpConn conn(*this, from);
        // Runs on the only datagram thread, so a delayed reply or slow handler also holds back
        // later datagrams.
        Dispatch(r, conn);
    }
}

Simulator::Simulator(Options options) : m_impl(std::make_unique<Impl>()) { m_impl->options = std::move(options); }

Simulator::~Simulator() { Stop(); }

bool Simulator::Start(std::string *error) {
    Impl &d = *m_impl;
    // The message is built before Stop runs, so the cleanup calls cannot change the errno it
    // reports.
    auto fail = [&](const std::string &why) {
        if (error) *error = why;
        Stop();
        return false;
    };
    if (d.started) return fail("already started");
    SockAddr addr;
    if (!ParseAddress(d.options.address, d.options.port, &addr)) return fail("bad address " + d.options.address);
    if (pipe2(d.wake, O_CLOEXEC) != 0) return fail(Errno("pipe"));
    // Set before the sockets are opened, so that when a later step fails, Stop does its work and
    // closes the pipe and any socket already created.
    d.started = true;
    d.stopping = false;
    const int family = addr.storage.ss_family;
    // Uses the current content of addr. When bind fails, the descriptor stays in *fd for the
    // caller or Stop to close.
    auto open = [&](int type, int *fd) -> bool {
        *fd = socket(family, type | SOCK_CLOEXEC, 0);
        if (*fd < 0) return false;
        int one = 1;
        setsockopt(*fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        // Keeps an IPv6 socket from also taking the IPv4 side of the port.
        if (family == AF_INET6) setsockopt(*fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
        return bind(*fd, reinterpret_cast<sockaddr *>(&addr.storage), addr.length) == 0;
    };
    if (d.options.tcp) {
        if (!open(SOCK_STREAM, &d.listenFd) || listen(d.listenFd, 64) != 0) return fail(Errno("tcp socket"));
        d.tcpPort = BoundPort(d.listenFd);
    }
    if (d.options.udp) {
        // With TCP on an ephemeral port, UDP takes the same number when it is free.
        if (d.tcpPort && d.options.port == 0) {
            // If TCP was given port 40001, UDP tries 40001 too. When that is taken, the second
            // swap restores the address with port 0 and the code below lets the kernel choose
            // another port.
            SockAddr same = addr;
            ParseAddress(d.options.address, d.tcpPort, &same);
            std::swap(addr, same);
            if (!open(SOCK_DGRAM, &d.udpFd)) {
                if (d.udpFd >= 0) close(d.udpFd);
                d.udpFd = -1;
                std::swap(addr, same);
            }
        }
        if (d.udpFd < 0 && !open(SOCK_DGRAM, &d.udpFd)) return fail(Errno("udp socket"));
        d.udpPort = BoundPort(d.udpFd);
    }
    // Threads start last, when both descriptors and port numbers are final, because they read them
    // without a lock.
    if (d.listenFd >= 0) d.acceptThread = std::thread([&d] { d.AcceptLoop(); });
    if (d.udpFd >= 0) d.udpThread = std::thread([&d] { d.UdpLoop(); });
    return true;
}

// The order matters: set the flag, wake the waits, join the two loops so that no new connection
// can appear, then end the existing ones. Calling it again, or before a start, does nothing.
void Simulator::Stop() {
    Impl &d = *m_impl;
    if (!d.started) return;
    d.stopping = true;
    const char byte = 1;
    if (write(d.wake[1], &byte, 1) < 0) {
        // The pipe cannot be full: it is written once.
    }
    if (d.acceptThread.joinable()) d.acceptThread.join();
    if (d.udpThread.joinable()) d.udpThread.join();
    std::list<std::unique_ptr<Impl::TcpConn>> all;
    {
        std::lock_guard<std::mutex> guard(d.connLock);
        // The pipe wakes threads that poll, but not one blocked in send because its client stopped
        // reading; shutting the socket down releases that one.
        for (auto &c : d.conns)
            if (c->fd >= 0) shutdown(c->fd, SHUT_RDWR);
        all.swap(d.conns);
    }
    // Joined without connLock, which each thread needs in Finish; holding it here would deadlock.
    for (auto &c : all) c->thread.join();
    // Closed after all threads are joined, so none can poll a descriptor number that has been
    // reused. The -1 values let a later Start begin afresh.
    for (int *fd : {&d.listenFd, &d.udpFd, &d.wake[0], &d.wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    d.started = false;
}

uint16_t Simulator::TcpPort() const { return m_impl->tcpPort; }
uint16_t Simulator::UdpPort() const { return m_impl->udpPort; }

// Replaces an earlier row for the command and applies from the next dispatch; a request already
// being answered keeps its copy.
void Simulator::SetReply(uint32_t command, const Reply &reply) {
    std::lock_guard<std::mutex> guard(m_impl->scriptLock);
    m_impl->replies[command] = reply;
}
void Simulator::SetDefaultReply(const Reply &reply) {
    std::lock_guard<std::mutex> guard(m_impl->scriptLock);
    m_impl->defaultReply = reply;
}
void Simulator::SetHandler(uint32_t command, std::shared_ptr<Handler> handler) {
    std::lock_guard<std::mutex> guard(m_impl->scriptLock);
    // An empty handler removes the entry, and the command falls back to its reply row or the
    // default.
    if (handler)
        m_impl->handlers[command] = std::move(handler);
    else
        m_impl->handlers.erase(command);
}
void Simulator::SetRawReply(const Reply &reply) {
    std::lock_guard<std::mutex> guard(m_impl->scriptLock);
    m_impl->rawReply = reply;
}
void Simulator::SetStallMidFrame(uint32_t command, uint32_t send) {
    std::lock_guard<std::mutex> guard(m_impl->scriptLock);
    // Send 1 is the first one after the reply, so 0 is free to mean no stall. Connections already
    // armed are not changed.
    if (send)
        m_impl->stalls[command] = send;
    else
        m_impl->stalls.erase(command);
}

// Resets the answers but keeps the recorded requests and faults, and connections already in raw
// mode or armed to stall stay so.
void Simulator::ClearScript() {
    std::lock_guard<std::mutex> guard(m_impl->scriptLock);
    m_impl->stalls.clear();
    m_impl->replies.clear();
    m_impl->handlers.clear();
    m_impl->defaultReply = Reply();
    m_impl->rawReply.reset();
}

std::vector<Request> Simulator::Requests() const {
    std::lock_guard<std::mutex> guard(m_impl->recordLock);
    return m_impl->requests;
}
// Counts all requests recorded so far, so a test waiting for one more must pass the earlier number
// plus one. False means the time ran out.
bool Simulator::WaitForRequests(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> guard(m_impl->recordLock);
    return m_impl->recordCv.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                     [&] { return m_impl->requests.size() >= count; });
}
std::vector<std::string> Simulator::Faults() const {
    std::lock_guard<std::mutex> guard(m_impl->recordLock);
    return m_impl->faults;
}
// Counts the connections accepted so far, including those that have ended.
uint64_t Simulator::ConnectionCount() const { return m_impl->connCount; }

}  // namespace devsim
