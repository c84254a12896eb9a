// Entry points of the voice engines that the core calls (voice exports,
// logout): the voice-talk engine and the voice-broadcast engine.
#ifndef VOICE_ENGINE_H
#define VOICE_ENGINE_H

#include "module/voice/VoiceCastEngine.h"
#include "module/voice/VoiceTalkEngine.h"

#endif  // VOICE_ENGINE_H
