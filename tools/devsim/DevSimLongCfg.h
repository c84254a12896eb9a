// Long-configuration record streams of a simulated device: the
// stream-information list 0x11601E and the vehicle GPS records 0x1118A5 (or
// any command of the same shape).
//
// The start command is answered with the configured status; the device then
// sends the configured packets on the same connection (record packets,
// progress and final statuses, or any bytes for faults), each one only once
// the test allowed it when the device is stepped. Meanwhile it collects the
// 4-byte content words the client sends on the link (0x2000 when the client
// found nothing queued, 0x2001 when its list is complete). After the last
// packet the device closes the connection or stays silent (a stream that
// never sends its final status) until the client closes it.
#ifndef DEVSIM_LONG_CFG_H
#define DEVSIM_LONG_CFG_H

#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdStreamInfoList = 0x11601E;
constexpr uint32_t kCmdVehicleGps = 0x1118A5;

// A packet of `status` carrying `records` (a count word, then the records
// back to back); a packet of the status alone when `withCount` is false.
std::vector<uint8_t> LongCfgRecordPacket(uint32_t status, const std::vector<std::vector<uint8_t>> &records,
                                         bool withCount = true);

struct LongCfgConfig {
    uint32_t startStatus = 1;
    std::vector<std::vector<uint8_t>> packets;  // sent in order after the start's answer
    bool stepped = false;                       // each packet waits for one Step()
    bool closeAfter = false;                    // close after the last packet (else stay silent)
};

struct LongCfgRun {
    uint32_t command = 0;
    std::vector<uint8_t> content;  // the start command's content
    size_t sent = 0;               // packets sent
    std::vector<uint32_t> words;   // content words received from the client
    bool clientClosed = false;     // the client closed the connection
};

class LongCfgDevice : public Handler, public std::enable_shared_from_this<LongCfgDevice> {
public:
    static std::shared_ptr<LongCfgDevice> Create(const LongCfgConfig &config);
    ~LongCfgDevice() override;
    void Install(Simulator &simulator, const std::vector<uint32_t> &commands);

    std::vector<LongCfgRun> Runs() const;
    bool WaitForSent(size_t index, size_t sent, uint32_t timeoutMs) const;
    // Waits until run `index` received `word` from the client; false on time-out.
    bool WaitForWord(size_t index, uint32_t word, uint32_t timeoutMs) const;
    bool WaitForClientClose(size_t index, uint32_t timeoutMs) const;
    void Step(size_t count = 1);

    void OnRequest(const Request &request, Connection &connection) override;

private:
    explicit LongCfgDevice(const LongCfgConfig &config) : m_config(config) {}
    bool WaitForStep(size_t index);
    void SendPackets(int fd, size_t index);

    LongCfgConfig m_config;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<LongCfgRun> m_runs;
    std::vector<bool> m_ended;  // per run: the connection is over
    size_t m_steps = 0;
    bool m_closing = false;
};

}  // namespace devsim

#endif  // DEVSIM_LONG_CFG_H
