/*
 * Describes the device voice codings in one table and derives the PCM wave format from it, asks a
 * device which coding a channel uses, picks the talk command and frames packets. Unknown types and
 * failed queries both lead to G.722.1. The functions share only the constant table, so they need
 * no order of calls.
 */
#include "module/voice/VoiceCoding.h"

#include <string.h>

#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"

namespace {

// VoiceCodingOf picks rows by position, so the order must stay: G.726 is type 6 but row 3.
constexpr VoiceCoding kCodings[] = {
    {VOICE_AUDIO_G722, 16000, 32000, 1280, 80, 84},
    {VOICE_AUDIO_ULAW, 8000, 16000, 320, 160, 164},
    {VOICE_AUDIO_ALAW, 8000, 16000, 320, 160, 164},
    {VOICE_AUDIO_G726, 8000, 16000, 640, 80, 84},
};

constexpr uint32_t kQueryTimeOutMs = 0;  // the library's command time

void StoreBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

}  // namespace

const VoiceCoding &VoiceCodingOf(int32_t type) {
    switch (type) {
        case VOICE_AUDIO_ULAW: return kCodings[1];
        case VOICE_AUDIO_ALAW: return kCodings[2];
        case VOICE_AUDIO_G726: return kCodings[3];
        default: return kCodings[0];
    }
}

int32_t MapVoiceAudioType(uint8_t value) {
    return (value == VOICE_AUDIO_ULAW || value == VOICE_AUDIO_ALAW || value == VOICE_AUDIO_G726) ? value : 0;
}

void VoiceWaveFormat(int32_t type, WAVEFORMATEX *format) {
    const VoiceCoding &coding = VoiceCodingOf(type);
    memset(format, 0, sizeof(*format));
    format->wFormatTag = 1;
    format->nChannels = 1;
    format->nSamplesPerSec = coding.sampleRate;
    format->nAvgBytesPerSec = coding.bytesPerSecond;
    // One channel of 16 bits makes 2 bytes per sample, so 16000 samples per second give the
    // table's 32000 bytes.
    format->nBlockAlign = 2;
    format->wBitsPerSample = 16;
}

int32_t QueryVoiceAudioType(int32_t userId, uint32_t channel) {
    uint8_t request[36];
    memset(request, 0, sizeof(request));
    // The channel fills the first four bytes; the other 32 stay zero.
    StoreBE32(request, channel);
    uint8_t reply[8];
    memset(reply, 0, sizeof(reply));
    uint32_t received = 0;
    if (SimpleCommandToDvr(userId, CMD_GET_CURRENT_AUDIO_COMPRESS, request, sizeof(request), kQueryTimeOutMs, reply,
                           sizeof(reply), &received) != 0 ||
        received < 1) {
        SDK_INFO("user[%d] voice channel[%u]: audio type query failed, G.722.1 used", userId, channel);
        return VOICE_AUDIO_G722;
    }
    return MapVoiceAudioType(reply[0]);
}

uint32_t ChooseVoiceCommand(int32_t userId, uint32_t given) {
    if (given != 0) return given;
    // The comparison is strict: version 0x0300209B itself still gets CMD_VOICETALK, 0x0300209C
    // gets the V30 command.
    return GetUserCtrl()->GetDevVersion(userId) > kVoiceTalkV30Version ? CMD_VOICETALK_V30 : CMD_VOICETALK;
}

void BuildVoicePacket(const uint8_t *frame, uint32_t length, uint8_t *out) {
    // An 80-byte frame becomes 84 bytes starting with 00 00 00 01.
    StoreBE32(out, 1);
    memcpy(out + 4, frame, length);
}

