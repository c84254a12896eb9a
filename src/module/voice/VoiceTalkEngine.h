// Voice-talk engine (module 8, handles 0..511): two-way voice with one voice
// channel of a logged-in device, either with local capture and playback or
// through the application's data callback. See VoiceTalkSession.h.
#ifndef VOICE_TALK_ENGINE_H
#define VOICE_TALK_ENGINE_H

#include <stdint.h>

#include "module/voice/VoiceCoding.h"

// (handle, data, byte count, audio flag: 0 captured here / 1 from the device, user data)
typedef void (*VoiceDataCallBack)(int32_t handle, char *data, uint32_t length, uint8_t audioFlag, void *user);

// Start record of a voice talk; fields a start path does not set are zero.
// SetVoiceDataCallBack takes it as its VoiceDataCallBackParam and reads the
// PCM flag, the callback and the user data only.
struct VoiceTalkStartParam {
    int32_t userId;
    int32_t localAudio;    // nonzero: capture and play on this computer
    uint32_t command;      // 0x30500 / 0x111030, or 0 to choose by device version
    uint32_t channel;      // voice channel index (0-based)
    int32_t dataFlag;      // nonzero: the V30 callback receives PCM
    void *dataCallBack;    // VoiceDataCallBack
    void *userData;
    int32_t pushSocket;    // device-opened links: the connected socket
    uint8_t pushFlag;      // 1 for a link that the device opened
    uint8_t audioType;     // device-opened links: the coding the device named
    uint8_t pad[2];
    uint32_t reserved[2];  // 0
};

class CVoiceTalkSession;

class CVoiceTalkEngine {
public:
    static constexpr int32_t kMaxSessions = 512;
    CVoiceTalkEngine();
    int32_t Init();  // use count + 1; 0
    int32_t Fini();  // 0, changes nothing
    // 0 with the handle, or -1 with the handle -1 and 17 (missing record or
    // handle output), 12 (engine idle), 46 (512 talks), 41, 69 (audio input
    // held), 30 (sound device) or the link's error.
    int32_t CreateSession(const VoiceTalkStartParam *param, int32_t *handle);
    // Every per-handle operation: -1 with 12 (idle or empty slot) or 17
    // (outside 0..511).
    int32_t DestroySession(int32_t handle);
    // 12 on a data-only talk; else the volume result of the playback.
    int32_t SetClientVolume(int32_t handle, uint16_t volume);
    // Queues one encoded frame (17: null or over the packet size).
    int32_t SendData(int32_t handle, const char *buffer, uint32_t length);
    // Replaces the V30 callback, its user data and the PCM flag (17: null record).
    int32_t SetVoiceDataCallBack(int32_t handle, const VoiceTalkStartParam *param);
};
CVoiceTalkEngine *GetVoiceTalkEngine();

// Starts a talk on a voice link that the device opened (listen server): the
// engine's Init and CreateSession with a push record. 0 with the handle, or -1.
int32_t StartPushedVoiceTalk(int32_t userId, uint32_t command, uint32_t channel, int32_t socket, uint8_t audioType,
                             int32_t *handle);

#endif  // VOICE_TALK_ENGINE_H
