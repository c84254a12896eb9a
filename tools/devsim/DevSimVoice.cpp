/*
 * Plays the device end of voice talk: a coding query is answered at once, while a talk command
 * occupies its OnRequest call until the link is over, sending audio and storing the client's
 * packets. Create comes first, then Install, which puts one object behind three commands. Links
 * share the counters and logs under m_lock, and changes wake the Wait methods through m_changed.
 * The logs are not cleared, so counts run from creation.
 */
#include "DevSimVoice.h"

#include <string.h>

#include <chrono>

namespace devsim {

namespace {

uint32_t GetBE32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

}  // namespace

// Install calls shared_from_this, which needs an owning shared_ptr to exist already, so devices
// are made here and the constructor is private.
std::shared_ptr<VoiceDevice> VoiceDevice::Create(const VoiceConfig &config) {
    return std::shared_ptr<VoiceDevice>(new VoiceDevice(config));
}

uint32_t VoiceDevice::PacketSize(uint8_t audioType) { return audioType == 1 || audioType == 2 ? 164 : 84; }

void VoiceDevice::Install(Simulator &simulator) {
    std::shared_ptr<Handler> self = shared_from_this();
    for (uint32_t command : {kCmdVoiceTalk, kCmdVoiceTalkV30, kCmdAudioCompress}) simulator.SetHandler(command, self);
}

std::vector<std::pair<uint32_t, uint32_t>> VoiceDevice::Starts() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_starts;
}

std::vector<VoicePacket> VoiceDevice::Packets() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_packets;
}

uint32_t VoiceDevice::EndedLinks() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ended;
}

// True as soon as the total since creation reaches count, at once if it already has; false when
// the time runs out first. The wait releases m_lock, so links can go on adding.
bool VoiceDevice::WaitForStarts(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_starts.size() >= count; });
}

bool VoiceDevice::WaitForPackets(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_packets.size() >= count; });
}

bool VoiceDevice::WaitForEndedLinks(uint32_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_ended >= count; });
}

bool VoiceDevice::SendBlock(Connection &c, uint32_t command, const uint8_t *audio, size_t length, bool half) {
    // The newer talk command puts 4 bytes before the audio.
    const size_t head = command == kCmdVoiceTalkV30 ? 4 : 0;
    std::vector<uint8_t> payload(head + length, 0);
    if (length) memcpy(payload.data() + head, audio, length);
    // The length prefix covers the whole block even when half is set: 160 bytes of audio on
    // kCmdVoiceTalk make 164 bytes, of which 82 go out, leaving the client waiting for the rest.
    std::vector<uint8_t> packet = EncodeFramedPacket(payload.data(), payload.size());
    return c.Send(packet.data(), half ? packet.size() / 2 : packet.size());
}

void VoiceDevice::OnRequest(const Request &request, Connection &c) {
    if (request.command == kCmdAudioCompress) {
        Reply reply;
        if (m_config.answerQuery) {
            reply.content.assign(8, 0);
            reply.content[0] = m_config.audioType;
        } else {
            reply.status = 23;
        }
        c.SendReply(reply);
        return;
    }
    Talk(request, c);
    std::lock_guard<std::mutex> guard(m_lock);
    // Reached on every return from Talk, so refused starts and failed sends count here too.
    ++m_ended;
    m_changed.notify_all();
}

void VoiceDevice::Talk(const Request &request, Connection &c) {
    const uint32_t channel = request.content.size() >= 4 ? GetBE32(request.content.data()) : 0xFFFFFFFF;
    bool closeThisLink = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The count is shared by the links: with relogins = 2 the first two talks get status 30
        // and the third gets startStatus.
        if (m_reloginsLeft > 0) {
            --m_reloginsLeft;
            Reply reply;
            reply.status = 30;
            c.SendReply(reply);
            return;
        }
        if (m_config.startStatus == 1) {
            m_starts.emplace_back(request.command, channel);
            // Closing links are picked under the lock in order of start: with closeLinks = 1 and
            // closeAfter = 3 the first accepted link closes after three packets and the second is
            // left open.
            if (m_config.closeAfter >= 0 && m_closedLinks < m_config.closeLinks) {
                ++m_closedLinks;
                closeThisLink = true;
            }
            m_changed.notify_all();
        }
    }
    Reply reply;
    reply.status = m_config.startStatus;
    if (!c.SendReply(reply) || m_config.startStatus != 1) return;
    if (!m_config.silence)
        for (const std::vector<uint8_t> &block : m_config.blocks)
            if (!SendBlock(c, request.command, block.data(), block.size())) return;
    // A stall turns echo off as well, since the client would take further bytes for the missing
    // half of the block.
    const bool quiet = m_config.silence || m_config.stallMidBlock;
    if (m_config.stallMidBlock) {
        const std::vector<uint8_t> audio(160, 0x5A);
        if (!SendBlock(c, request.command, audio.data(), audio.size(), true)) return;
    }
    const uint32_t size = PacketSize(m_config.audioType);
    int32_t taken = 0;
    for (;;) {
        if (closeThisLink && taken >= m_config.closeAfter) {
            c.Close();
            return;
        }
        VoicePacket packet;
        packet.command = request.command;
        packet.bytes.resize(size);
        if (!c.Receive(packet.bytes.data(), size, -1)) return;
        ++taken;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_packets.push_back(packet);
            m_changed.notify_all();
        }
        // The head word is left out: of an 84-byte packet, the 80-byte frame goes back with a new
        // length prefix.
        if (m_config.echo && !quiet && !SendBlock(c, request.command, packet.bytes.data() + 4, size - 4))
            return;
    }
}

}  // namespace devsim
