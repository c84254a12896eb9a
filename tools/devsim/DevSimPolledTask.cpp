/*
 * Answers a start command and then plays a scripted series of packets on the same connection,
 * while a test watches and paces it from another thread. OnRequest appends one run per accepted
 * start and updates it as sending goes on. Step, WaitForSent and WaitForClientClose meet it
 * through one mutex and one condition variable. OnRequest drops the mutex before it waits for a
 * step, since WaitForStep takes it again.
 */
#include "DevSimPolledTask.h"

#include <chrono>

namespace devsim {

namespace {
// Longest wait for the test's next step.
constexpr uint32_t kGuardMs = 30000;
}  // namespace

std::vector<uint8_t> PolledStatusPacket(uint32_t status) {
    const uint8_t payload[4] = {(uint8_t)(status >> 24), (uint8_t)(status >> 16), (uint8_t)(status >> 8),
                                (uint8_t)status};
    return EncodeFramedPacket(payload, sizeof(payload));
}

// The constructor is private, and Install calls shared_from_this, so a device has to be owned by a
// shared_ptr from the start.
std::shared_ptr<PolledTaskDevice> PolledTaskDevice::Create(const PolledTaskConfig &config) {
    std::shared_ptr<PolledTaskDevice> device(new PolledTaskDevice(config));
    device->m_reloginsLeft = config.relogins;
    return device;
}

PolledTaskDevice::~PolledTaskDevice() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_closing = true;
    m_changed.notify_all();
}

void PolledTaskDevice::Install(Simulator &simulator) {
    std::shared_ptr<Handler> self = shared_from_this();
    for (uint32_t command : {kCmdEmailTest, kCmdExpandDisk, kCmdRaidFastConfig}) simulator.SetHandler(command, self);
}

void PolledTaskDevice::Install(Simulator &simulator, const std::vector<uint32_t> &commands) {
    std::shared_ptr<Handler> self = shared_from_this();
    for (uint32_t command : commands) simulator.SetHandler(command, self);
}

std::vector<PolledTaskRun> PolledTaskDevice::Runs() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_runs;
}

bool PolledTaskDevice::WaitForSent(size_t index, size_t sent, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    // The run may not exist yet: the index is tested first, so a test can wait before its request
    // arrives.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return index < m_runs.size() && m_runs[index].sent >= sent; });
}

bool PolledTaskDevice::WaitForClientClose(size_t index, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return index < m_runs.size() && m_runs[index].clientClosed; });
}

void PolledTaskDevice::Step() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Steps are counted, so one given before the handler waits is kept. The count belongs to the
    // device, not to a run.
    ++m_steps;
    m_changed.notify_all();
}

bool PolledTaskDevice::WaitForStep() {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] { return m_steps > 0 || m_closing; }))
        return false;
    // Closing wins over steps that are still left, so no further packet goes out.
    if (m_closing) return false;
    --m_steps;
    return true;
}

void PolledTaskDevice::OnRequest(const Request &request, Connection &c) {
    size_t index;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // With relogins = 2 the first two starts get status 30 and leave no run; the third becomes
        // run 0.
        if (m_reloginsLeft > 0) {
            --m_reloginsLeft;
            Reply reply;
            reply.status = 30;
            c.SendReply(reply);
            return;
        }
        PolledTaskRun run;
        run.command = request.command;
        run.content = request.content;
        m_runs.push_back(run);
        // An index stays valid when another start makes the vector grow; a reference might not.
        index = m_runs.size() - 1;
        m_changed.notify_all();
    }
    Reply reply;
    reply.status = m_config.startStatus;
    // Any start status but 1 ends the task here, with its run left at 0 packets sent.
    if (!c.SendReply(reply) || m_config.startStatus != 1) return;
    for (const std::vector<uint8_t> &packet : m_config.packets) {
        if (m_config.stepped && !WaitForStep()) return;
        if (!c.Send(packet.data(), packet.size())) return;
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_runs[index].sent;
        m_changed.notify_all();
    }
    if (m_config.closeAfter) {
        c.Close();
        return;
    }
    // Silent until the client closes the link (nothing is expected from it).
    uint8_t byte;
    while (c.Receive(&byte, 1, -1)) {
    }
    if (!c.Wait(0)) return;  // the simulator stopped, not the client
    // Reached only after the whole script was sent and closeAfter was off; otherwise clientClosed
    // stays false.
    std::lock_guard<std::mutex> guard(m_lock);
    m_runs[index].clientClosed = true;
    m_changed.notify_all();
}

}  // namespace devsim
