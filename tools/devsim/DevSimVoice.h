// Voice talk of a simulated device: the coding query (0x110044) answers the
// device's coding type; the talk commands (0x30500, 0x111030) are answered
// with status 1 (or status 30 a configured number of times first). After the
// answer the device sends the configured audio blocks - each framed with its
// 32-bit total length, and with a 32-bit word 0 after the length on 0x111030
// - then reads the client's packets of its coding's size (84 bytes for types
// 0 and 6, 164 for types 1 and 2) and keeps each one. Echo sends each packet's
// frame back as one block.
// Faults: silence (the device reads but never sends), close (the first
// `closeLinks` links close after `closeAfter` packets), stall (after the
// configured blocks the device sends the first half of one more block and
// then nothing, reading on with the link open).
#ifndef DEVSIM_VOICE_H
#define DEVSIM_VOICE_H

#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdVoiceTalk = 0x30500;
constexpr uint32_t kCmdVoiceTalkV30 = 0x111030;
constexpr uint32_t kCmdAudioCompress = 0x110044;

struct VoiceConfig {
    uint8_t audioType = 0;     // answer of the coding query
    bool answerQuery = true;   // false: the query is refused (status 23)
    uint32_t startStatus = 1;
    uint32_t relogins = 0;
    bool echo = false;
    bool silence = false;
    bool stallMidBlock = false;  // after the blocks, half a block, then nothing
    std::vector<std::vector<uint8_t>> blocks;  // audio payloads sent after the start
    int32_t closeAfter = -1;   // close the link after this many packets (-1: never)
    uint32_t closeLinks = 1;
};

struct VoicePacket {
    uint32_t command = 0;
    std::vector<uint8_t> bytes;  // the whole packet (head word and frame)
};

class VoiceDevice : public Handler, public std::enable_shared_from_this<VoiceDevice> {
public:
    static std::shared_ptr<VoiceDevice> Create(const VoiceConfig &config);
    void Install(Simulator &simulator);
    static uint32_t PacketSize(uint8_t audioType);

    // Successful starts: (command, voice channel).
    std::vector<std::pair<uint32_t, uint32_t>> Starts() const;
    std::vector<VoicePacket> Packets() const;
    // Links that ended (the client closed or the device did).
    uint32_t EndedLinks() const;
    bool WaitForStarts(size_t count, uint32_t timeoutMs) const;
    bool WaitForPackets(size_t count, uint32_t timeoutMs) const;
    bool WaitForEndedLinks(uint32_t count, uint32_t timeoutMs) const;

    void OnRequest(const Request &request, Connection &connection) override;

private:
    explicit VoiceDevice(const VoiceConfig &config) : m_config(config), m_reloginsLeft(config.relogins) {}
    void Talk(const Request &request, Connection &c);
    // `half`: only the first half of the framed block goes out.
    bool SendBlock(Connection &c, uint32_t command, const uint8_t *audio, size_t length, bool half = false);

    VoiceConfig m_config;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    uint32_t m_reloginsLeft = 0;
    uint32_t m_closedLinks = 0;
    uint32_t m_ended = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_starts;
    std::vector<VoicePacket> m_packets;
};

}  // namespace devsim

#endif  // DEVSIM_VOICE_H
