/*
 * Plays the device side of an alarm channel: a set-up request is recorded, then either refused or
 * answered and turned into a link. A link is a duplicated socket in m_links, through which a test
 * later pushes bytes, closes the connection or watches for the client's close. Set-ups arrive
 * through OnRequest while the test calls the other methods, so m_lock guards the shared state and
 * m_cond wakes the waiting calls. Push and CloseLink act on the newest link only.
 */
#include "DevSimAlarm.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace devsim {

namespace {

void PutBE32(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back((uint8_t)(v >> 24));
    out.push_back((uint8_t)(v >> 16));
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)v);
}

}  // namespace

std::vector<uint8_t> EncodeAlarmMessage(uint32_t type, const std::vector<uint8_t> &record) {
    std::vector<uint8_t> out;
    // The length counts its own word and the type word: a 12-byte record gives 20, sent as 00 00
    // 00 14.
    PutBE32(out, (uint32_t)(8 + record.size()));
    PutBE32(out, type);
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

AlarmPusher::~AlarmPusher() {
    for (int fd : m_links)
        if (fd >= 0) close(fd);
}

void AlarmPusher::OnRequest(const Request &request, Connection &connection) {
    uint32_t status;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_setups.push_back(request);
        // The refusal count goes before the standing status: after RefuseNext(2, 30) two set-ups
        // get 30 and the third gets m_status. Both set-up commands draw on the same count.
        if (m_refuseCount > 0) {
            --m_refuseCount;
            status = m_refuseStatus;
        } else {
            status = m_status;
        }
    }
    Reply reply;
    reply.status = status;
    if (status != 1) {
        connection.SendReply(reply);
        m_cond.notify_all();
        return;
    }
    // The link is kept before the answer goes out: once the client has its
    // answer, a test can push on the link.
    const int fd = connection.DuplicateSocket();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_links.push_back(fd);
    }
    m_cond.notify_all();
    connection.SendReply(reply);
}

void AlarmPusher::SetSetupStatus(uint32_t status) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_status = status;
}

void AlarmPusher::RefuseNext(uint32_t count, uint32_t status) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_refuseCount = count;
    m_refuseStatus = status;
}

size_t AlarmPusher::SetupCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_setups.size();
}

size_t AlarmPusher::LinkCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    // Closed links still count, because CloseLink keeps their slots.
    return m_links.size();
}

bool AlarmPusher::WaitForLinks(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_links.size() >= count; });
}

bool AlarmPusher::WaitForSetups(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_setups.size() >= count; });
}

std::vector<Request> AlarmPusher::Setups() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_setups;
}

bool AlarmPusher::Push(const std::vector<uint8_t> &bytes) {
    int fd;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // After CloseLink the last slot is -1, so a push fails until a new set-up is accepted,
        // even if older links are open.
        fd = m_links.empty() ? -1 : m_links.back();
    }
    if (fd < 0) return false;
    const uint8_t *p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a broken
        // connection into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = send(fd, p, left, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        left -= (size_t)n;
    }
    return true;
}

bool AlarmPusher::PushMessage(uint32_t type, const std::vector<uint8_t> &record) {
    return Push(EncodeAlarmMessage(type, record));
}

void AlarmPusher::CloseLink() {
    int fd;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_links.empty()) return;
        fd = m_links.back();
        // The slot stays, so the indexes given to WaitClientClosed keep their meaning, and -1
        // keeps the destructor from closing the descriptor again.
        m_links.back() = -1;
    }
    if (fd < 0) return;
    // The descriptor is a duplicate, so close alone would leave the connection open through the
    // simulator's own one; shutdown ends it for both.
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

bool AlarmPusher::WaitClientClosed(size_t index, uint32_t timeoutMs) const {
    int fd;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (index >= m_links.size()) return false;
        fd = m_links[index];
    }
    // A link closed from this side counts as closed at once, without a wait. An index with no link
    // yet returned false above.
    if (fd < 0) return true;
    // The peer's close stays visible on the socket, even after the
    // simulator's own reader saw it.
    pollfd p = {fd, POLLRDHUP, 0};
    const int n = poll(&p, 1, (int)timeoutMs);
    return n > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

std::shared_ptr<AlarmPusher> InstallAlarmPusher(Simulator &simulator) {
    auto pusher = std::make_shared<AlarmPusher>();
    simulator.SetHandler(kCmdSetupAlarmChan, pusher);
    simulator.SetHandler(kCmdSetupAlarmChanV30, pusher);
    return pusher;
}

}  // namespace devsim
