// Process-wide functions of the soft-decode players that need no player of
// their own: capabilities, display devices and the exclusive sound. The
// exported functions call them directly. Each returns 0, or -1 with the
// reason in the calling thread's last error.
#ifndef SOFT_PLAYER_CAPS_H
#define SOFT_PLAYER_CAPS_H

#include <stdint.h>

// Writes the play-control library's capability bits; -1 with error 12 while
// the library is not bound (no player and no display device holds it).
int32_t SoftPlayerGetCaps(int32_t *caps);
// Takes a display-device reference on the library (loading it), then starts
// the display device: 65 when the library lacks the function, 51 when it
// fails. The reference stays taken either way; -1 without an error code when
// the library cannot be loaded.
int32_t SoftPlayerInitDDrawDevice();
// Releases the display device and drops one display-device reference; a
// release without such a reference leaves the players' references alone.
// -1 with error 12 while the library is not bound.
int32_t SoftPlayerReleaseDDrawDevice();
// 12 while not bound; 17 for a null pointer.
int32_t SoftPlayerGetDDrawDeviceTotalNums(int32_t *count);
// 12 while not bound; 51 when the library refuses.
int32_t SoftPlayerSetDDrawDevice(int32_t port, int32_t deviceIndex);
// Ends the exclusive sound, whichever player started it: 12 while not bound;
// 51 when the library refuses.
int32_t SoftPlayerStopSound();

// The process-wide exclusive-sound flag: set after a player's PlaySound
// succeeded, cleared after SoftPlayerStopSound succeeded.
void SoftPlayerSetExclusiveSound();
bool SoftPlayerExclusiveSoundOn();

#endif  // SOFT_PLAYER_CAPS_H
