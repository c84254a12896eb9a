// Network-flow test of a simulated device (0x111145): the start is answered
// with the configured status (status 30 first a configured number of times);
// then the configured reports go out, each a packet of a status and figure
// words, and the device either stays silent with the link open or closes it.
#ifndef DEVSIM_NETWORK_FLOW_H
#define DEVSIM_NETWORK_FLOW_H

#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdNetworkFlowTest = 0x111145;

struct NetworkFlowReport {
    uint32_t status = 0;
    std::vector<uint32_t> words;  // big-endian figure words after the status
};

struct NetworkFlowConfig {
    uint32_t startStatus = 1;
    uint32_t relogins = 0;  // answer the start with status 30 this many times first
    std::vector<NetworkFlowReport> reports;
    bool closeAfter = false;  // close the link after the reports (else stay silent)
};

class NetworkFlowDevice : public Handler, public std::enable_shared_from_this<NetworkFlowDevice> {
public:
    static std::shared_ptr<NetworkFlowDevice> Create(const NetworkFlowConfig &config);
    void Install(Simulator &simulator);

    // The content of each start request received.
    std::vector<std::vector<uint8_t>> Starts() const;
    // Waits until every report of `count` starts went out; false on time-out.
    bool WaitForReported(size_t count, uint32_t timeoutMs) const;

    void OnRequest(const Request &request, Connection &connection) override;

private:
    explicit NetworkFlowDevice(const NetworkFlowConfig &config)
        : m_config(config), m_reloginsLeft(config.relogins) {}

    NetworkFlowConfig m_config;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<std::vector<uint8_t>> m_starts;
    size_t m_reported = 0;
    uint32_t m_reloginsLeft = 0;
};

}  // namespace devsim

#endif  // DEVSIM_NETWORK_FLOW_H
