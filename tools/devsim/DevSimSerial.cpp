/*
 * Acts as the device end of a serial channel: a start command turns its connection into a two-way
 * packet link that OnRequest serves until the peer leaves, a fault fires or the simulator stops.
 * One object handles three commands, possibly on several connection threads at once, so the
 * counters and the recorded packets are shared and guarded by one lock. Each change to what the
 * Wait methods watch is followed by a notify, and sends happen outside the lock so that a slow
 * client cannot block a test's queries.
 */
#include "DevSimSerial.h"

#include <string.h>

#include <chrono>

namespace devsim {

namespace {

void PutBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
uint32_t GetBE32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

bool SendPayload(Connection &c, const std::vector<uint8_t> &payload) {
    std::vector<uint8_t> packet = EncodeFramedPacket(payload.data(), payload.size());
    return c.Send(packet.data(), packet.size());
}

}  // namespace

std::shared_ptr<SerialDevice> SerialDevice::Create(const SerialConfig &config) {
    return std::shared_ptr<SerialDevice>(new SerialDevice(config));
}

// shared_from_this needs an object already owned by a shared_ptr, which Create and the private
// constructor ensure.
void SerialDevice::Install(Simulator &simulator) {
    std::shared_ptr<Handler> self = shared_from_this();
    for (uint32_t command : {kCmdSerialPort, kCmdSerialAlgoDebug, kCmdSerialAlarmHost})
        simulator.SetHandler(command, self);
}

std::vector<std::pair<uint32_t, uint32_t>> SerialDevice::Starts() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_starts;
}

std::vector<SerialPacket> SerialDevice::Packets() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_packets;
}

uint32_t SerialDevice::BadPackets() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bad;
}

// The count is cumulative and is tested before waiting, so starts that happened earlier satisfy it
// at once; false means the time ran out.
bool SerialDevice::WaitForStarts(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_starts.size() >= count; });
}

bool SerialDevice::WaitForPackets(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_packets.size() >= count; });
}

bool SerialDevice::WaitForBadPackets(uint32_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_bad >= count; });
}

// On the serial port, port value 2 and data AA BB give the 32-bit status, then 02 AA BB. The
// algorithm-debug port gets the status and data with nothing between.
bool SerialDevice::Echo(Connection &c, uint32_t command, uint32_t port, const SerialPacket &packet) {
    std::vector<uint8_t> payload(4);
    PutBE32(payload.data(), m_config.echoStatus);
    if (command == kCmdSerialAlarmHost) {
        payload.resize(8);
        PutBE32(payload.data() + 4, packet.channel);
    } else if (command == kCmdSerialPort) {
        payload.push_back(port == 1 || port == 2 ? (uint8_t)port : 0);
    }
    payload.insert(payload.end(), packet.data.begin(), packet.data.end());
    return SendPayload(c, payload);
}

void SerialDevice::OnRequest(const Request &request, Connection &c) {
    // A body shorter than 4 bytes counts as port 0.
    const uint32_t port = request.content.size() >= 4 ? GetBE32(request.content.data()) : 0;
    bool closeThisLink = false;
    {
        // The refusals left are shared by all links and commands, and a refused start does not
        // appear in Starts.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_reloginsLeft > 0) {
            --m_reloginsLeft;
            Reply reply;
            reply.status = 30;
            c.SendReply(reply);
            return;
        }
    }
    if (m_config.startStatus == 1) {
        // Counted before the answer: the client may look as soon as its start returns.
        std::lock_guard<std::mutex> guard(m_lock);
        m_starts.emplace_back(request.command, port);
        // The link claims its close under the lock, so simultaneous starts cannot exceed
        // closeLinks.
        if (m_config.closeAfter >= 0 && m_closedLinks < m_config.closeLinks) {
            ++m_closedLinks;
            closeThisLink = true;
        }
        m_changed.notify_all();
    }
    Reply reply;
    reply.status = m_config.startStatus;
    if (!c.SendReply(reply) || m_config.startStatus != 1) return;
    for (const std::vector<uint8_t> &payload : m_config.greeting)
        if (!SendPayload(c, payload)) return;
    if (!m_config.rawGreeting.empty() && !c.Send(m_config.rawGreeting.data(), m_config.rawGreeting.size())) return;
    int32_t taken = 0;
    for (;;) {
        // Tested before each read: with closeAfter 2, two packets are recorded and echoed before
        // the link closes, and with 0 it closes right after the greeting.
        if (closeThisLink && taken >= m_config.closeAfter) {
            c.Close();
            return;
        }
        if (m_config.stallAfter >= 0 && taken >= m_config.stallAfter) {
            // Stop cuts this wait short, so a stalled link does not hold it up.
            c.Wait(120000);
            return;
        }
        uint8_t head[8];
        if (!c.Receive(head, 4, -1)) return;
        const uint32_t length = GetBE32(head);
        // Checked before the subtraction below, which would wrap for a length under 8. A length of
        // 8 carries no data, and 1024 carries 1016 bytes.
        if (length < 8 || length > kSerialPacketMax) {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_bad;
            m_changed.notify_all();
            c.Close();
            return;
        }
        SerialPacket packet;
        packet.command = request.command;
        packet.port = port;
        packet.length = length;
        packet.data.resize(length - 8);
        if (!c.Receive(head + 4, 4, -1)) return;
        if (!packet.data.empty() && !c.Receive(packet.data.data(), packet.data.size(), -1)) return;
        packet.channel = GetBE32(head + 4);
        ++taken;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_packets.push_back(packet);
            m_changed.notify_all();
        }
        // The packet is recorded before its echo, so a client that has the echo can already find
        // it in Packets.
        if (m_config.echo && !Echo(c, request.command, port, packet)) return;
    }
}

}  // namespace devsim
