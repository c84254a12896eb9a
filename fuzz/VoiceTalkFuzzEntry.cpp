// What a device sends on a voice talk link, read as the talk session reads
// it: each received block's audio behind the head of the talk command, the
// audio collected into whole frames of the coding (frames cut anywhere
// between blocks), and the G.711 frames decoded.
//
// Input: byte 0 chooses the talk command (bit 0 set: the V30 command), the
// coding (bits 1-2: G.722.1, mu-law, A-law, G.726) and after how many frames
// the receiver stops (bits 3-7, 0: never); then blocks, each a 16-bit
// little-endian length and that many bytes (the last one cut where the input ends).
#include "FuzzCheck.h"

#include <string.h>

#include <vector>

#include "base/codec/G711.h"
#include "module/voice/VoiceCoding.h"
#include "module/voice/VoiceTalkFrames.h"

namespace {

struct Coding {
    int32_t type;
    uint32_t frame;
};
// The coded frame sizes of the device codings.
constexpr Coding kCodings[] = {{VOICE_AUDIO_G722, 80}, {VOICE_AUDIO_ULAW, 160}, {VOICE_AUDIO_ALAW, 160},
                               {VOICE_AUDIO_G726, 80}};

// Expanding a code and compressing the sample gives the code back; mu-law's
// negative zero comes back as positive zero.
void CheckG711Frame(int32_t type, const uint8_t *frame) {
    const uint32_t law = type == VOICE_AUDIO_ALAW ? 1 : 0;
    int16_t samples[160];
    G711Decode(law, 160, samples, frame);
    uint8_t again[160];
    G711Encode(law, 160, samples, again);
    for (int i = 0; i < 160; ++i) {
        FUZZ_CHECK(samples[i] == (law ? G711ALawExpand(frame[i]) : G711MuLawExpand(frame[i])));
        FUZZ_CHECK(again[i] == frame[i] || (!law && frame[i] == 0x7F && again[i] == 0xFF));
    }
}

}  // namespace

int VoiceTalkFuzzOne(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint32_t command = data[0] & 1 ? CMD_VOICETALK_V30 : CMD_VOICETALK;
    const Coding coding = kCodings[(data[0] >> 1) & 3];
    const uint32_t stopAfter = data[0] >> 3;
    static CVoiceFrameCollector collector;
    collector.Clear();
    std::vector<uint8_t> taken;  // every accepted payload byte, in order
    uint32_t frames = 0;
    bool stopped = false;
    size_t at = 1;
    while (at < size && !stopped) {
        size_t length = data[at] | (at + 1 < size ? data[at + 1] << 8 : 0);
        at += 2;
        if (at > size) break;
        if (length > size - at) length = size - at;
        const uint8_t *block = data + at;
        at += length;

        const uint8_t *payload = nullptr;
        uint32_t payloadLength = 0;
        const uint32_t head = command == CMD_VOICETALK_V30 ? 8 : 4;
        const bool audio = VoiceBlockPayload(command, block, (uint32_t)length, &payload, &payloadLength);
        const bool silent = head == 8 && length >= 8 && block[4] == 2 && block[5] == 0 && block[6] == 0 &&
                            block[7] == 0;
        FUZZ_CHECK(audio == (length >= head && !silent));
        if (!audio) continue;
        FUZZ_CHECK(payload == block + head && payloadLength == length - head);
        if (payloadLength == 0) continue;

        const uint32_t waiting = collector.Waiting();
        const bool fits = payloadLength <= CVoiceFrameCollector::kCapacity - waiting;
        if (fits) taken.insert(taken.end(), payload, payload + payloadLength);
        const bool added = collector.Add(payload, payloadLength, coding.frame, [&](const uint8_t *frame) {
            // Frames come out whole and in the order their bytes arrived.
            FUZZ_CHECK((size_t)(frames + 1) * coding.frame <= taken.size());
            FUZZ_CHECK(memcmp(frame, taken.data() + (size_t)frames * coding.frame, coding.frame) == 0);
            if (coding.type == VOICE_AUDIO_ULAW || coding.type == VOICE_AUDIO_ALAW) CheckG711Frame(coding.type, frame);
            ++frames;
            if (stopAfter && frames == stopAfter) stopped = true;
            return !stopped;
        });
        FUZZ_CHECK(added == (fits && !stopped));
        if (!fits) FUZZ_CHECK(collector.Waiting() == waiting);
        if (added) {
            FUZZ_CHECK(collector.Waiting() < coding.frame);
            FUZZ_CHECK(collector.Waiting() == taken.size() - (size_t)frames * coding.frame);
        }
    }
    return 0;
}
