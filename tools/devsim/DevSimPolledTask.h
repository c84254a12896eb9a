// Polled device tasks of a simulated device: the e-mail test 0x111081, the
// disk expansion 0x111115 and the one-step RAID configuration 0x111106 (or
// other commands of the same shape, such as the long-configuration state
// requests 0x116202, 0x116015 and 0x116016).
//
// The start command is answered (status 30 first a configured number of
// times, then the configured status); the device then sends the configured
// packets on the same connection - status packets, or any bytes for the
// faults (a packet too short for its status word, a length word over the
// link's limit) - each one only once the test allowed it when the device is
// stepped. After the last packet the device either closes the connection or
// keeps it open and silent until the client closes it, and records whether
// the client closed it.
#ifndef DEVSIM_POLLED_TASK_H
#define DEVSIM_POLLED_TASK_H

#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdEmailTest = 0x111081;
constexpr uint32_t kCmdExpandDisk = 0x111115;
constexpr uint32_t kCmdRaidFastConfig = 0x111106;

// A device packet that carries only `status`.
std::vector<uint8_t> PolledStatusPacket(uint32_t status);

struct PolledTaskConfig {
    uint32_t startStatus = 1;
    uint32_t relogins = 0;                      // answer the start with status 30 this many times first
    std::vector<std::vector<uint8_t>> packets;  // sent in order after the start's answer
    bool stepped = false;                       // each packet waits for one Step()
    bool closeAfter = false;                    // close after the last packet (else stay silent)
};

// One task as the device saw it.
struct PolledTaskRun {
    uint32_t command = 0;
    std::vector<uint8_t> content;  // the start command's content
    size_t sent = 0;               // packets sent
    bool clientClosed = false;     // the client closed the connection after the last packet
};

class PolledTaskDevice : public Handler, public std::enable_shared_from_this<PolledTaskDevice> {
public:
    static std::shared_ptr<PolledTaskDevice> Create(const PolledTaskConfig &config);
    ~PolledTaskDevice() override;
    void Install(Simulator &simulator);
    // Answers these commands instead (the long-configuration state requests have the same shape).
    void Install(Simulator &simulator, const std::vector<uint32_t> &commands);

    std::vector<PolledTaskRun> Runs() const;
    // Waits until run `index` has sent `sent` packets; false on time-out.
    bool WaitForSent(size_t index, size_t sent, uint32_t timeoutMs) const;
    // Waits until the client closed run `index`; false on time-out.
    bool WaitForClientClose(size_t index, uint32_t timeoutMs) const;
    // Lets a stepped device send its next packet.
    void Step();

    void OnRequest(const Request &request, Connection &connection) override;

private:
    explicit PolledTaskDevice(const PolledTaskConfig &config) : m_config(config) {}
    bool WaitForStep();

    PolledTaskConfig m_config;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<PolledTaskRun> m_runs;
    uint32_t m_reloginsLeft = 0;
    size_t m_steps = 0;
    bool m_closing = false;
};

}  // namespace devsim

#endif  // DEVSIM_POLLED_TASK_H
