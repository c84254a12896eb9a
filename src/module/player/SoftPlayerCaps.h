// Capabilities of the play-control library, known once a player has bound it.
#ifndef SOFT_PLAYER_CAPS_H
#define SOFT_PLAYER_CAPS_H

#include <stdint.h>

// 0 with the library's capability bits, or -1 with error 12 when no player
// has bound the play-control library yet.
int32_t SoftPlayerGetCaps(int32_t *caps);

#endif  // SOFT_PLAYER_CAPS_H
