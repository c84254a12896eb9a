// Entry points of the voice-broadcast engine that the core calls (voice
// exports, logout). The voice-talk engine is in VoiceTalkEngine.h.
//
// The sessions of these engines are not built yet: every engine answers as a
// module that holds no session. Init and Fini keep the use count; an operation
// on a handle fails as for an empty slot; a start is refused with error 41
// (no session object could be made) after the engine's own checks; the
// operations over all sessions succeed and change nothing.
#ifndef VOICE_ENGINE_H
#define VOICE_ENGINE_H

#include <stdint.h>

#include "module/voice/VoiceTalkEngine.h"

// Voice-broadcast engine (module 10, handles 0..99).
class CVoiceCastEngine {
public:
    static constexpr int32_t kMaxSessions = 100;
    int32_t Init();  // use count + 1; 0
    int32_t Fini();  // 0, changes nothing
    // Starts the shared capture: -1 with 12 (idle) or 41.
    int32_t StartCapture(void *callback, void *user);
    // Ends the capture and every broadcast session: 0, or -1 with 12 (idle).
    int32_t StopAll();
    // 0 with the handle when one is asked for, or -1 with 12 (idle) or 41.
    int32_t AddDevice(int32_t userId, uint32_t command, uint32_t channel, int32_t *handle);
    // Ends every broadcast session of the user: 0, or -1 with 12 (idle) or
    // 17 (user id outside 0..2047).
    int32_t DelUserDevices(int32_t userId);
    // -1 with 12 (idle or empty slot) or 17 (outside 0..99).
    int32_t DelDevice(int32_t handle);

private:
    volatile int32_t m_useCount = 0;
};
CVoiceCastEngine *GetVoiceCastEngine();

#endif  // VOICE_ENGINE_H
