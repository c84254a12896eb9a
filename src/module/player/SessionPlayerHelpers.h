// Small pieces shared by the sessions that feed a player (live view and
// playback): the user's stream key handed to the player, and the files a
// session records to or captures into.
#ifndef SESSION_PLAYER_HELPERS_H
#define SESSION_PLAYER_HELPERS_H

#include <stdint.h>

class IPlayerInterface;

// Hands the stream key of the logged-in user to the player, unless the user
// has none (the key still holds the plain-video marker).
void ApplyUserStreamKey(IPlayerInterface *player, int32_t userId);

// Creates or truncates a file for writing; the descriptor, or -1.
int OpenForWriting(const char *path);

// Writes all bytes, retrying interrupted writes; false on the first failing
// write. *written (when given) counts what reached the file.
bool WriteAll(int fd, const uint8_t *data, uint32_t length, uint32_t *written = nullptr);

#endif
