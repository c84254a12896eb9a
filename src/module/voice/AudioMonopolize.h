// One owner of the local audio input in the whole library at a time: a voice
// talk with local audio (owner id = its slot, 0..511) or the voice broadcast
// capture (owner id 512) takes the input before it opens the sound card for
// capture and gives it back when it closes the capture.
#ifndef VOICE_AUDIO_MONOPOLIZE_H
#define VOICE_AUDIO_MONOPOLIZE_H

#include <stdint.h>

constexpr int32_t kAudioInOwnerBroadcast = 512;

// 0 when the input was free and now belongs to `owner`; -1 with error 69 when
// anyone holds it (the same owner included).
int32_t EnterAudioIn(int32_t owner);

// 0 when `owner` held the input and it is free now; -1 with error 12 when
// nobody holds it, or 69 when another owner does (who keeps it).
int32_t LeaveAudioIn(int32_t owner);

#endif  // VOICE_AUDIO_MONOPOLIZE_H
