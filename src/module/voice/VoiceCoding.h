// What the voice modules share about a device's voice link: the codings a
// device speaks (sizes, rates, packet layout), the coding query, the choice
// of the talk command by device version, and the framing of packets.
#ifndef VOICE_CODING_H
#define VOICE_CODING_H

#include <stdint.h>

#include "base/wave/WaveInOut.h"

constexpr uint32_t CMD_VOICETALK = 0x30500;
constexpr uint32_t CMD_VOICETALK_V30 = 0x111030;
constexpr uint32_t CMD_GET_CURRENT_AUDIO_COMPRESS = 0x110044;
// Devices above this version speak CMD_VOICETALK_V30.
constexpr uint32_t kVoiceTalkV30Version = 0x0300209B;

// Device voice codings.
enum VoiceAudioType : int32_t {
    VOICE_AUDIO_G722 = 0,   // G.722.1 at 16 kbit/s, 16 kHz
    VOICE_AUDIO_ULAW = 1,   // G.711 mu-law, 8 kHz
    VOICE_AUDIO_ALAW = 2,   // G.711 A-law, 8 kHz
    VOICE_AUDIO_G726 = 6,   // G.726 at 16 kbit/s, 8 kHz
};

struct VoiceCoding {
    int32_t type;            // the coding's own type (0 for any unknown type)
    uint32_t sampleRate;     // Hz
    uint32_t bytesPerSecond; // 16-bit mono PCM
    uint32_t pcmBlock;       // bytes of PCM per captured or played block
    uint32_t frame;          // bytes of one encoded frame
    uint32_t packet;         // bytes of one outgoing talk packet (4-byte head + frame)
};

// The coding of a type; every type other than 1, 2 and 6 is coded as type 0.
const VoiceCoding &VoiceCodingOf(int32_t type);
// A device's answer byte as a coding type: 1, 2 and 6 as they are, else 0.
int32_t MapVoiceAudioType(uint8_t value);
// The 16-bit mono PCM wave format of a coding.
void VoiceWaveFormat(int32_t type, WAVEFORMATEX *format);

// Asks the device which coding its voice channel (0-based) uses. A failed
// query gives type 0.
int32_t QueryVoiceAudioType(int32_t userId, uint32_t channel);
// The talk command: `given` when non-zero, else by the login's device version.
uint32_t ChooseVoiceCommand(int32_t userId, uint32_t given);

// Writes a talk packet: big-endian 1, then the frame. `out` holds frame + 4 bytes.
void BuildVoicePacket(const uint8_t *frame, uint32_t length, uint8_t *out);

#endif  // VOICE_CODING_H
