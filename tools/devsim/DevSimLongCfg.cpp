/*
 * Plays configured packets to a client while collecting the words it sends back, with two threads
 * for each accepted start. The handler's thread reads the link, and a sender thread writes to a
 * duplicate of its socket. Runs, steps and end flags are shared under m_lock, and each change is
 * signalled through m_changed, on which both the tests and a stepped sender wait. Runs are only
 * appended, so an index stays valid. OnRequest joins its sender before it returns.
 */
#include "DevSimLongCfg.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace devsim {

namespace {
// Longest wait for the test's next step.
constexpr uint32_t kGuardMs = 30000;

void PutBE32(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back((uint8_t)(v >> 24));
    out.push_back((uint8_t)(v >> 16));
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)v);
}

// send() may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// makes a closed peer an error return instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const uint8_t *bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes += n;
        length -= (size_t)n;
    }
    return true;
}
}  // namespace

std::vector<uint8_t> LongCfgRecordPacket(uint32_t status, const std::vector<std::vector<uint8_t>> &records,
                                         bool withCount) {
    std::vector<uint8_t> payload;
    PutBE32(payload, status);
    if (withCount) {
        // Two records of 3 bytes give a payload of 4 + 4 + 6 = 14 bytes. Without the count the
        // records are ignored and the payload is 4 bytes.
        PutBE32(payload, (uint32_t)records.size());
        for (const std::vector<uint8_t> &r : records) payload.insert(payload.end(), r.begin(), r.end());
    }
    return EncodeFramedPacket(payload.data(), payload.size());
}

std::shared_ptr<LongCfgDevice> LongCfgDevice::Create(const LongCfgConfig &config) {
    return std::shared_ptr<LongCfgDevice>(new LongCfgDevice(config));
}

LongCfgDevice::~LongCfgDevice() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_closing = true;
    m_changed.notify_all();
}

void LongCfgDevice::Install(Simulator &simulator, const std::vector<uint32_t> &commands) {
    std::shared_ptr<Handler> self = shared_from_this();
    for (uint32_t command : commands) simulator.SetHandler(command, self);
}

std::vector<LongCfgRun> LongCfgDevice::Runs() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_runs;
}

bool LongCfgDevice::WaitForSent(size_t index, size_t sent, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    // The run may not exist yet when the wait begins, so the index is checked again at each
    // wake-up.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return index < m_runs.size() && m_runs[index].sent >= sent; });
}

bool LongCfgDevice::WaitForWord(size_t index, uint32_t word, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        if (index >= m_runs.size()) return false;
        for (uint32_t w : m_runs[index].words)
            if (w == word) return true;
        return false;
    });
}

bool LongCfgDevice::WaitForClientClose(size_t index, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return index < m_runs.size() && m_runs[index].clientClosed; });
}

void LongCfgDevice::Step(size_t count) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Steps form one pool for all runs and may be granted ahead: after Step(3), three packets go
    // out without waiting.
    m_steps += count;
    m_changed.notify_all();
}

bool LongCfgDevice::WaitForStep(size_t index) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(kGuardMs),
                            [&] { return m_steps > 0 || m_closing || m_ended[index]; }))
        return false;
    // An ended run takes no step, even if one is available, so it remains for another run.
    if (m_closing || m_ended[index]) return false;
    --m_steps;
    return true;
}

// Runs on a thread of its own, on a duplicate of the connection's socket, so
// that the handler's thread keeps reading what the client sends.
void LongCfgDevice::SendPackets(int fd, size_t index) {
    for (const std::vector<uint8_t> &packet : m_config.packets) {
        if (m_config.stepped && !WaitForStep(index)) return;
        if (!SendAll(fd, packet.data(), packet.size())) return;
        std::lock_guard<std::mutex> guard(m_lock);
        // Counted once the whole packet has been handed to the socket. The guard ends with each
        // pass, so the next wait or send runs unlocked.
        ++m_runs[index].sent;
        m_changed.notify_all();
    }
    // shutdown() acts on the connection itself, not just on this duplicate, so it also ends the
    // blocking read in OnRequest.
    if (m_config.closeAfter) shutdown(fd, SHUT_RDWR);
}

void LongCfgDevice::OnRequest(const Request &request, Connection &c) {
    size_t index;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        LongCfgRun run;
        run.command = request.command;
        run.content = request.content;
        // Recorded before the answer, so refused starts show up in Runs() too. Both lists grow
        // under the same lock and share the index.
        m_runs.push_back(run);
        m_ended.push_back(false);
        index = m_runs.size() - 1;
        m_changed.notify_all();
    }
    Reply reply;
    reply.status = m_config.startStatus;
    if (!c.SendReply(reply) || m_config.startStatus != 1) return;
    const int fd = c.DuplicateSocket();
    if (fd < 0) return;
    std::thread sender([this, fd, index] { SendPackets(fd, index); });
    // The client's content words, until it closes the link.
    uint8_t word[4];
    while (c.Receive(word, sizeof(word), -1)) {
        std::lock_guard<std::mutex> guard(m_lock);
        // The bytes 00 00 20 01 become 0x2001.
        m_runs[index].words.push_back(((uint32_t)word[0] << 24) | ((uint32_t)word[1] << 16) |
                                      ((uint32_t)word[2] << 8) | word[3]);
        m_changed.notify_all();
    }
    const bool byClient = c.Wait(0);  // false: the simulator stopped
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Must be set before the join below: a sender waiting for a step would otherwise hold it
        // up for as long as kGuardMs.
        m_ended[index] = true;
        // With closeAfter the device's own shutdown ends the read as well, so the end is not
        // credited to the client.
        if (byClient && !m_config.closeAfter) m_runs[index].clientClosed = true;
        m_changed.notify_all();
    }
    // A sender blocked on a client that no longer reads gives up.
    shutdown(fd, SHUT_RDWR);
    // The join comes before close(), or the sender could write to a descriptor number already
    // reused elsewhere.
    sender.join();
    close(fd);
}

}  // namespace devsim
