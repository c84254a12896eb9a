// Entry points of the voice-talk engine that the core calls (voice exports,
// logout).
//
// The sessions of this engine are not built yet: it answers as a module that
// holds no session. Init and Fini keep the use count; an operation
// on a handle fails as for an empty slot; a start is refused with error 41
// (no session object could be made) after the engine's own checks; the
// operations over all sessions succeed and change nothing.
#ifndef VOICE_ENGINE_H
#define VOICE_ENGINE_H

#include <stdint.h>

// Start record of a voice talk. Callback and user data are pointer-sized.
struct VoiceTalkStartParam {
    int32_t userId;
    int32_t localAudio;    // nonzero: capture and play on this computer
    uint32_t command;      // 0x30500, or 0 to choose by device version
    uint32_t channel;      // voice channel index
    int32_t dataFlag;      // nonzero: hand the voice data to the callback
    void *dataCallBack;
    void *userData;
    uint32_t reserved[4];  // 0
};

// Voice-talk engine (module 8, handles 0..511).
class CVoiceTalkEngine {
public:
    static constexpr int32_t kMaxSessions = 512;
    int32_t Init();  // use count + 1; 0
    int32_t Fini();  // 0, changes nothing
    // 0 with the handle, or -1 with the handle -1 and 17 (missing record or
    // handle output), 12 (engine idle) or 41.
    int32_t CreateSession(const VoiceTalkStartParam *param, int32_t *handle);
    // Every per-handle operation: -1 with 12 (idle or empty slot) or 17
    // (outside 0..511).
    int32_t DestroySession(int32_t handle);
    int32_t SetVolume(int32_t handle, uint16_t volume);
    int32_t SendData(int32_t handle, const char *buffer, uint32_t length);
    int32_t SetVoiceDataCallBack(int32_t handle, const VoiceTalkStartParam *param);

private:
    volatile int32_t m_useCount = 0;
};
CVoiceTalkEngine *GetVoiceTalkEngine();

// The voice-broadcast engine lives in module/voice/VoiceCastEngine.h.

#endif  // VOICE_ENGINE_H
