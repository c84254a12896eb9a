// A decoder device taking a pushed stream into one of its decoding channels
// (start command 0x40538, stop command 0x40539).
//
// The start's 40-byte body (channel byte, 3 zero bytes, the 36-byte decode
// parameter) is kept; the start is answered (status 30 first a configured
// number of times, then the configured status, with the configured value:
// value 1 means that the decoder takes data at once for stream type 1).
// After a successful start the device reads the control link:
//   - when it takes data at once: the raw data bytes;
//   - otherwise 20-byte announcements (big-endian 20, the block length, 12
//     zero bytes), each answered with a "normal" status record (16 bytes,
//     big-endian status 1) unless silent; for TCP transport the block's
//     bytes follow on the control link.
// An announcement that is malformed or announces 512 KiB or more is counted
// as bad and closes the link. For UDP transport the data arrive as datagrams
// on the device's own UDP socket (the sink; its port goes into the caller's
// parameter record); every datagram is kept with its size.
// The test pushes status records on the current control link itself.
// Faults: silence (announcements are not answered) and close (the first
// `closeLinks` control links close after `closeAfter` announcements; 0
// closes right after the start's answer).
#ifndef DEVSIM_PASSIVE_DECODE_H
#define DEVSIM_PASSIVE_DECODE_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdPassiveDecodeStart = 0x40538;
constexpr uint32_t kCmdPassiveDecodeStop = 0x40539;

struct PassiveDecodeConfig {
    uint32_t startStatus = 1;
    uint32_t startValue = 0;
    uint32_t relogins = 0;
    bool silent = false;
    int32_t closeAfter = -1;  // announcements before the close (-1: never)
    uint32_t closeLinks = 1;
};

class PassiveDecoder : public Handler, public std::enable_shared_from_this<PassiveDecoder> {
public:
    static std::shared_ptr<PassiveDecoder> Create(const PassiveDecodeConfig &config);
    ~PassiveDecoder() override;
    // Handles the start command; the stop command gets the simulator's default answer.
    void Install(Simulator &simulator);
    // Opens the UDP sink on 127.0.0.1; its port, or 0 when it cannot be opened.
    uint16_t OpenUdpSink();

    // Start bodies of the accepted starts, in order.
    std::vector<std::vector<uint8_t>> Starts() const;
    std::vector<uint32_t> Announcements() const;
    std::vector<uint8_t> ControlData() const;  // data bytes that came on the control link
    std::vector<uint8_t> UdpData() const;
    std::vector<uint32_t> UdpDatagrams() const;  // sizes
    uint32_t BadAnnouncements() const;

    bool WaitForStarts(size_t count, uint32_t timeoutMs) const;
    bool WaitForControlData(size_t bytes, uint32_t timeoutMs) const;
    bool WaitForUdpData(size_t bytes, uint32_t timeoutMs) const;
    bool WaitForAnnouncements(size_t count, uint32_t timeoutMs) const;
    bool WaitForBad(uint32_t count, uint32_t timeoutMs) const;

    // Sends the status records in one piece on the current control link;
    // false when there is none.
    bool PushStatuses(const std::vector<uint32_t> &statuses);
    // Sends bytes as they are on the current control link.
    bool PushRaw(const std::vector<uint8_t> &bytes);

    void OnRequest(const Request &request, Connection &connection) override;

private:
    explicit PassiveDecoder(const PassiveDecodeConfig &config) : m_config(config), m_reloginsLeft(config.relogins) {}
    void UdpLoop();
    bool Serve(Connection &c, bool direct, bool tcpData, bool closeThisLink);
    template <class TPredicate>
    bool WaitUntil(uint32_t timeoutMs, TPredicate &&predicate) const;

    PassiveDecodeConfig m_config;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    uint32_t m_reloginsLeft = 0;
    uint32_t m_closedLinks = 0;
    uint32_t m_bad = 0;
    Connection *m_current = nullptr;  // the control link being served
    std::vector<std::vector<uint8_t>> m_starts;
    std::vector<uint32_t> m_announcements;
    std::vector<uint8_t> m_controlData;
    std::vector<uint8_t> m_udpData;
    std::vector<uint32_t> m_udpDatagrams;

    int m_udpSocket = -1;
    int m_wakePipe[2] = {-1, -1};
    std::thread m_udpThread;
};

}  // namespace devsim

#endif  // DEVSIM_PASSIVE_DECODE_H
