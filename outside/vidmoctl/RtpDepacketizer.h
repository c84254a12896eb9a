// Turns the RTP packets of an RTP stream back into the byte stream the
// demuxer reads: H.264 in its RTP payload format (single NAL units, STAP-A,
// FU-A) becomes an Annex B stream; an MPEG-PS stream cut into packets becomes
// the program stream again (payload bytes in packet order).
//
// Each packet is turned into bytes without changing the depacketiser's state
// (Unpack); the caller commits the state (Commit) only once the bytes were
// taken, so a packet refused by a full buffer can be offered again unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vidmo {

class RtpDepacketizer {
public:
    enum class Payload { H264, MpegPs };

    // What Unpack leaves for Commit.
    struct State {
        bool haveSequence = false;
        uint16_t nextSequence = 0;
        bool inFragment = false;  // an FU-A unit is open (H.264)
    };

    explicit RtpDepacketizer(Payload payload = Payload::H264) : payload_(payload) {}
    void SetPayload(Payload payload) { payload_ = payload; }

    // Appends the bytes of one packet to `out` (cleared first) and gives the
    // state after it in `next`. False for a packet that is not RTP version 2
    // or whose header, CSRC list, extension or padding do not fit its length.
    // A packet that carries nothing usable (an H.264 fragment whose start was
    // lost, an unknown NAL unit type) is true with no bytes.
    bool Unpack(const uint8_t *packet, size_t length, std::vector<uint8_t> *out, State *next) const;
    void Commit(const State &next) { state_ = next; }
    void Reset() { state_ = State(); }

private:
    void UnpackH264(const uint8_t *payload, size_t length, bool gap, std::vector<uint8_t> *out, State *next) const;

    Payload payload_;
    State state_;
};

}  // namespace vidmo
