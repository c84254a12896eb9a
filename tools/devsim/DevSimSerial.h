// Transparent serial channels of a simulated device: the serial port
// (0x30600), the algorithm-debug port (0x30602) and the alarm host's serial
// bus (0x30603).
//
// The start command's 4-byte body is the port value (port type 1 RS-232,
// 2 RS-485, or a port number); it is answered (status 30 first a configured
// number of times, then the configured status). On success the device sends
// the configured greeting payloads (status word plus data, each framed with
// its length), then reads the client's packets on the same connection - a
// big-endian length that counts the 8-byte head (at most 1024), a big-endian
// channel, the data - and keeps each one. A packet whose length is below 8 or
// above 1024 is recorded as bad and the connection is closed.
//
// Echo: each packet's data go back as one status-20 packet (alarm host: the
// channel as the 32-bit value, then the data; `echoStatus` may make it 57).
// The serial port echoes the data behind one byte naming the port kind
// (1 RS-232, 2 RS-485, 0 otherwise), so that a test sees which port answered.
// Faults: silence (the device reads but never answers), close (the first
// `closeLinks` links close after `closeAfter` packets) and stall (the device
// stops reading after `stallAfter` packets, until the simulator stops).
#ifndef DEVSIM_SERIAL_H
#define DEVSIM_SERIAL_H

#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdSerialPort = 0x30600;
constexpr uint32_t kCmdSerialAlgoDebug = 0x30602;
constexpr uint32_t kCmdSerialAlarmHost = 0x30603;
constexpr uint32_t kSerialPacketMax = 1024;

struct SerialConfig {
    uint32_t startStatus = 1;
    uint32_t relogins = 0;  // answer the start with status 30 this many times first
    bool echo = true;
    uint32_t echoStatus = 20;
    std::vector<std::vector<uint8_t>> greeting;  // payloads (status word first) sent after the start's answer
    std::vector<uint8_t> rawGreeting;  // bytes sent as they are after the greeting (e.g. a bad length word)
    int32_t closeAfter = -1;  // close the link after this many packets (-1: never)
    uint32_t closeLinks = 1;  // how many links the close fault applies to
    int32_t stallAfter = -1;  // stop reading after this many packets (-1: never)
};

// One packet as the device received it.
struct SerialPacket {
    uint32_t command = 0;
    uint32_t port = 0;
    uint32_t length = 0;  // the packet's length word
    uint32_t channel = 0;
    std::vector<uint8_t> data;
};

class SerialDevice : public Handler, public std::enable_shared_from_this<SerialDevice> {
public:
    static std::shared_ptr<SerialDevice> Create(const SerialConfig &config);
    void Install(Simulator &simulator);

    // Start commands answered with success: (command, port value).
    std::vector<std::pair<uint32_t, uint32_t>> Starts() const;
    std::vector<SerialPacket> Packets() const;
    uint32_t BadPackets() const;
    // Waits until at least `count` successful starts / packets / bad packets were seen.
    bool WaitForStarts(size_t count, uint32_t timeoutMs) const;
    bool WaitForPackets(size_t count, uint32_t timeoutMs) const;
    bool WaitForBadPackets(uint32_t count, uint32_t timeoutMs) const;

    void OnRequest(const Request &request, Connection &connection) override;

private:
    explicit SerialDevice(const SerialConfig &config) : m_config(config), m_reloginsLeft(config.relogins) {}
    bool Echo(Connection &c, uint32_t command, uint32_t port, const SerialPacket &packet);

    SerialConfig m_config;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    uint32_t m_reloginsLeft = 0;
    uint32_t m_closedLinks = 0;
    uint32_t m_bad = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_starts;
    std::vector<SerialPacket> m_packets;
};

}  // namespace devsim

#endif  // DEVSIM_SERIAL_H
