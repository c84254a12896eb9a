/*
 * Accepts passive decode starts and collects the stream data the client then delivers, over the
 * control link or over a loopback UDP socket. OnRequest picks the mode from the start's content
 * and the configuration, then stays in Serve until the link ends, while the UDP sink runs on its
 * own thread. Both append to shared fields under m_lock and signal m_changed, which the WaitFor
 * methods wait on. m_current borrows the connection of the latest accepted start, so that a test
 * can push statuses to it while its handler is still running.
 */
#include "DevSimPassiveDecode.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace devsim {

namespace {

constexpr uint32_t kAnnouncementSize = 20;
constexpr uint32_t kMaxBlock = 0x80000;
constexpr size_t kDrainPiece = 65536;

void PutBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
uint32_t GetBE32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

std::vector<uint8_t> StatusRecords(const std::vector<uint32_t> &statuses) {
    // Each status fills a 16-byte record, with the status in the first word and zeros after it:
    // {1, 3} gives 32 bytes, with the statuses at 0 and 16.
    std::vector<uint8_t> bytes(statuses.size() * 16, 0);
    for (size_t i = 0; i < statuses.size(); ++i) PutBE32(bytes.data() + i * 16, statuses[i]);
    return bytes;
}

}  // namespace

std::shared_ptr<PassiveDecoder> PassiveDecoder::Create(const PassiveDecodeConfig &config) {
    return std::shared_ptr<PassiveDecoder>(new PassiveDecoder(config));
}

PassiveDecoder::~PassiveDecoder() {
    // The thread sleeps in poll() without a time limit, so a byte in the pipe wakes it. It must be
    // joined before the descriptors it uses are closed.
    if (m_udpThread.joinable()) {
        const char stop = 1;
        (void)!write(m_wakePipe[1], &stop, 1);
        m_udpThread.join();
    }
    for (int fd : {m_udpSocket, m_wakePipe[0], m_wakePipe[1]})
        if (fd >= 0) close(fd);
}

void PassiveDecoder::Install(Simulator &simulator) { simulator.SetHandler(kCmdPassiveDecodeStart, shared_from_this()); }

// Returns the port in host byte order, or 0 on failure or when a sink was already opened.
uint16_t PassiveDecoder::OpenUdpSink() {
    if (m_udpSocket >= 0) return 0;
    m_udpSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_udpSocket < 0 || pipe2(m_wakePipe, O_CLOEXEC) != 0) return 0;
    // Asks for 8 MiB, so that bursts can queue in the kernel while the thread is busy or waiting
    // for the lock.
    int size = 8 << 20;
    setsockopt(m_udpSocket, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port is left at 0, so the system picks a free one and getsockname() reads it back.
    if (bind(m_udpSocket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        getsockname(m_udpSocket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    // Started last, when the socket and the pipe are ready for the loop.
    m_udpThread = std::thread([this] { UdpLoop(); });
    return ntohs(address.sin_port);
}

void PassiveDecoder::UdpLoop() {
    // Larger than any UDP payload over IPv4 (65507 bytes), so no datagram is cut.
    std::vector<uint8_t> buffer(65536);
    for (;;) {
        pollfd fds[2] = {{m_udpSocket, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        // The stop is checked first, so datagrams still queued at that moment are not read.
        if (fds[1].revents) return;
        const ssize_t n = recv(m_udpSocket, buffer.data(), buffer.size(), 0);
        if (n < 0) continue;
        std::lock_guard<std::mutex> guard(m_lock);
        // Bytes are joined and sizes kept apart: datagrams of 100 and 50 bytes give 150 bytes and
        // the sizes {100, 50}.
        m_udpData.insert(m_udpData.end(), buffer.begin(), buffer.begin() + n);
        m_udpDatagrams.push_back((uint32_t)n);
        m_changed.notify_all();
    }
}

std::vector<std::vector<uint8_t>> PassiveDecoder::Starts() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_starts;
}
std::vector<uint32_t> PassiveDecoder::Announcements() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_announcements;
}
std::vector<uint8_t> PassiveDecoder::ControlData() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_controlData;
}
std::vector<uint8_t> PassiveDecoder::UdpData() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_udpData;
}
std::vector<uint32_t> PassiveDecoder::UdpDatagrams() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_udpDatagrams;
}
uint32_t PassiveDecoder::BadAnnouncements() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bad;
}

// The predicate runs with m_lock held, so it must read the fields directly: the getters would lock
// the same mutex again. A condition that holds just as the time runs out still gives true.
template <class TPredicate>
bool PassiveDecoder::WaitUntil(uint32_t timeoutMs, TPredicate &&predicate) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), predicate);
}

bool PassiveDecoder::WaitForStarts(size_t count, uint32_t timeoutMs) const {
    // A current link is required too, so the count alone is not enough once the latest link has
    // ended.
    return WaitUntil(timeoutMs, [&] { return m_starts.size() >= count && m_current; });
}
bool PassiveDecoder::WaitForControlData(size_t bytes, uint32_t timeoutMs) const {
    return WaitUntil(timeoutMs, [&] { return m_controlData.size() >= bytes; });
}
bool PassiveDecoder::WaitForUdpData(size_t bytes, uint32_t timeoutMs) const {
    return WaitUntil(timeoutMs, [&] { return m_udpData.size() >= bytes; });
}
bool PassiveDecoder::WaitForAnnouncements(size_t count, uint32_t timeoutMs) const {
    return WaitUntil(timeoutMs, [&] { return m_announcements.size() >= count; });
}
bool PassiveDecoder::WaitForBad(uint32_t count, uint32_t timeoutMs) const {
    return WaitUntil(timeoutMs, [&] { return m_bad >= count; });
}

bool PassiveDecoder::PushStatuses(const std::vector<uint32_t> &statuses) { return PushRaw(StatusRecords(statuses)); }

bool PassiveDecoder::PushRaw(const std::vector<uint8_t> &bytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Holding the lock during the send keeps OnRequest from clearing m_current and returning while
    // the connection is in use. It also keeps these bytes from mixing with the status answers of
    // Serve.
    return m_current && m_current->Send(bytes.data(), bytes.size());
}

void PassiveDecoder::OnRequest(const Request &request, Connection &c) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Starts answered with 30, like those refused below, are not added to m_starts.
        if (m_reloginsLeft > 0) {
            --m_reloginsLeft;
            Reply reply;
            reply.status = 30;
            c.SendReply(reply);
            return;
        }
    }
    Reply reply;
    reply.status = m_config.startStatus;
    reply.value = m_config.startValue;
    if (m_config.startStatus != 1) {
        c.SendReply(reply);
        return;
    }
    const std::vector<uint8_t> &body = request.content;
    // Transport at body bytes 4-5, stream type at byte 32.
    const bool tcpData = body.size() >= 40 && body[4] == 0 && body[5] == 0;
    const bool direct = m_config.startValue == 1 && body.size() >= 40 && body[32] == 1;
    bool closeThisLink = false;
    {
        // Kept before the answer: the client may look as soon as its start returns.
        std::lock_guard<std::mutex> guard(m_lock);
        m_starts.push_back(body);
        // A negative closeAfter turns this off. With closeLinks 1 and closeAfter 3, the first
        // accepted link closes after three announcements and later ones stay open.
        if (m_config.closeAfter >= 0 && m_closedLinks < m_config.closeLinks) {
            ++m_closedLinks;
            closeThisLink = true;
        }
        // Sent before m_current is set and under the same lock, so pushed statuses cannot precede
        // the start's answer on this link.
        if (!c.SendReply(reply)) return;
        m_current = &c;
        m_changed.notify_all();
    }
    Serve(c, direct, tcpData, closeThisLink);
    std::lock_guard<std::mutex> guard(m_lock);
    // An old link may end after the client's next link has started: that one stays current.
    if (m_current == &c) m_current = nullptr;
    m_changed.notify_all();
}

bool PassiveDecoder::Serve(Connection &c, bool direct, bool tcpData, bool closeThisLink) {
    int32_t announcements = 0;
    std::vector<uint8_t> piece(kDrainPiece);
    for (;;) {
        // Checked before the next blocking read, so 0 closes the link right after the start's
        // answer. Otherwise the last announcement's data block, if one is due, is read first.
        // Direct links count no announcements.
        if (closeThisLink && announcements >= m_config.closeAfter) {
            std::lock_guard<std::mutex> guard(m_lock);
            c.Close();
            return false;
        }
        if (direct) {
            // Whatever has arrived: one byte with waiting, then what is already there.
            if (!c.Receive(piece.data(), 1, -1)) return false;
            // With 300 bytes waiting, the first read takes 1 and the loop 299, and they are stored
            // in one go. A full buffer ends the loop as well.
            size_t n = 1;
            while (n < piece.size() && c.Receive(piece.data() + n, 1, 0)) ++n;
            std::lock_guard<std::mutex> guard(m_lock);
            m_controlData.insert(m_controlData.end(), piece.begin(), piece.begin() + (ptrdiff_t)n);
            m_changed.notify_all();
            continue;
        }
        uint8_t head[kAnnouncementSize];
        if (!c.Receive(head, sizeof(head), -1)) return false;
        const uint32_t length = GetBE32(head + 4);
        bool zeros = true;
        for (uint32_t i = 8; i < kAnnouncementSize; ++i) zeros = zeros && head[i] == 0;
        // A valid announcement is the word 20, a length and 12 zero bytes: 00 00 00 14, 00 00 10
        // 00 and zeros announce 4096 bytes. The length must be below 0x80000, which also bounds
        // the block allocated later. After a bad one the next boundary is unknown, so the link is
        // closed.
        if (GetBE32(head) != kAnnouncementSize || !zeros || length >= kMaxBlock) {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_bad;
            m_changed.notify_all();
            c.Close();
            return false;
        }
        ++announcements;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_announcements.push_back(length);
            m_changed.notify_all();
            // The status goes out before the data block is read, under the lock that PushRaw also
            // takes.
            if (!m_config.silent) {
                const std::vector<uint8_t> normal = StatusRecords({1});
                if (!c.Send(normal.data(), normal.size())) return false;
            }
        }
        // No block is read here for other transports or a silent device; the next 20 bytes are
        // taken as another announcement.
        if (!tcpData || m_config.silent) continue;
        std::vector<uint8_t> block(length);
        if (length > 0 && !c.Receive(block.data(), length, -1)) return false;
        std::lock_guard<std::mutex> guard(m_lock);
        // Added only when the whole block has arrived; a link that breaks off inside a block
        // leaves none of it here.
        m_controlData.insert(m_controlData.end(), block.begin(), block.end());
        m_changed.notify_all();
    }
}

}  // namespace devsim
