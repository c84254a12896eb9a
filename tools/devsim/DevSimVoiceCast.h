// The receiving side of a voice broadcast on a simulated device: it answers
// the audio-type query (0x110044) with its coding, accepts the voice start
// (0x30500 or 0x111030, the 4-byte voice channel as content), then reads the
// client's raw voice packets - a 32-bit big-endian head value and one coded
// block whose size follows from the coding (320 bytes of G.711 for types 1
// and 2, 80 bytes otherwise) - and logs each one.
//
// While linked the device sends a small keep-alive packet every
// `keepAliveMs` so that the client's receive time-out stays quiet.
// Faults: silent (no keep-alive), stall (the first keep-alive goes out only in
// its first half, then nothing more, the link staying open), close (the link
// closes after `closeAfter` packets), no answer to the audio-type query.
#ifndef DEVSIM_VOICE_CAST_H
#define DEVSIM_VOICE_CAST_H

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

struct VoiceCastConfig {
    uint8_t audioType = 0;       // byte 0 of the audio-type answer
    bool answerQuery = true;     // false: the query is refused (status 23)
    uint32_t keepAliveMs = 1000;
    bool silent = false;         // never sends anything after the start's answer
    bool stallMidPacket = false; // half of the first keep-alive, then nothing
    int32_t closeAfter = -1;     // close the link after this many packets (-1: never)
};

// One voice packet as the device received it.
struct VoiceCastFrame {
    uint32_t head = 0;
    std::vector<uint8_t> block;
};

class VoiceCastDevice : public Handler, public std::enable_shared_from_this<VoiceCastDevice> {
public:
    static std::shared_ptr<VoiceCastDevice> Create(const VoiceCastConfig &config);
    void Install(Simulator &simulator);

    // Accepted starts: (command, voice channel).
    std::vector<std::pair<uint32_t, uint32_t>> Starts() const;
    // Voice channels of the audio-type queries.
    std::vector<uint32_t> Queries() const;
    std::vector<VoiceCastFrame> Frames() const;
    // Links that ended (closed by either side).
    uint32_t LinksEnded() const;
    bool WaitForFrames(size_t count, uint32_t timeoutMs) const;
    bool WaitForStarts(size_t count, uint32_t timeoutMs) const;
    bool WaitForLinksEnded(uint32_t count, uint32_t timeoutMs) const;

    void OnRequest(const Request &request, Connection &connection) override;

private:
    explicit VoiceCastDevice(const VoiceCastConfig &config) : m_config(config) {}
    void RunLink(const Request &request, Connection &c);

    VoiceCastConfig m_config;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<std::pair<uint32_t, uint32_t>> m_starts;
    std::vector<uint32_t> m_queries;
    std::vector<VoiceCastFrame> m_frames;
    uint32_t m_linksEnded = 0;
};

}  // namespace devsim

#endif  // DEVSIM_VOICE_CAST_H
