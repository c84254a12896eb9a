// What a device sends on a voice talk link: the audio of each received block
// (behind a 4- or 8-byte head by the talk command) and the reassembly of that
// audio into the coding's whole frames, which may be cut anywhere between
// blocks. No I/O, so that the talk session and the fuzz target share it.
#ifndef VOICE_TALK_FRAMES_H
#define VOICE_TALK_FRAMES_H

#include <stdint.h>
#include <string.h>

// The audio of a block that the link's receive path hands over (its 32-bit
// total length in front): the head is 4 bytes with CMD_VOICETALK and 8 with
// CMD_VOICETALK_V30. False when the block carries no audio (too short, or a
// V30 block whose second word is 02 00 00 00).
bool VoiceBlockPayload(uint32_t command, const uint8_t *block, uint32_t length, const uint8_t **payload,
                       uint32_t *payloadLength);

// Collects received audio and hands out whole frames of one coding. The
// bytes of a frame cut between blocks wait for the next block.
class CVoiceFrameCollector {
public:
    static constexpr uint32_t kCapacity = 10240;

    // Appends `size` bytes (a payload that does not fit beside what waits is
    // dropped whole) and calls `onFrame(const uint8_t *frame)` for each whole
    // frame of `frame` bytes in order. `onFrame` returns false when the
    // receiver stopped: nothing more is handed out. False when the payload
    // was dropped or the receiver stopped.
    template <typename OnFrame>
    bool Add(const uint8_t *payload, uint32_t size, uint32_t frame, OnFrame &&onFrame) {
        if (frame == 0 || size > kCapacity - m_fill) return false;  // dropped whole
        memcpy(m_buffer + m_fill, payload, size);
        m_fill += size;
        uint32_t at = 0;
        while (m_fill - at >= frame) {
            if (!onFrame(static_cast<const uint8_t *>(m_buffer + at))) return false;
            at += frame;
        }
        memmove(m_buffer, m_buffer + at, m_fill - at);
        m_fill -= at;
        return true;
    }
    // Bytes waiting for the rest of their frame.
    uint32_t Waiting() const { return m_fill; }
    void Clear() { m_fill = 0; }

private:
    uint8_t m_buffer[kCapacity];
    uint32_t m_fill = 0;
};

#endif  // VOICE_TALK_FRAMES_H
