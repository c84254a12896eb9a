/*
 * Passes a user's stream key to a player and does the plain file output for sessions, using
 * descriptors that the caller must close.
 */
#include "module/player/SessionPlayerHelpers.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "base/usercontrol/UserCtrl.h"
#include "module/player/PlayerInterface.h"

namespace {
const char kNoKeyMarker[] = "PlainVideoMarker";
}  // namespace

void ApplyUserStreamKey(IPlayerInterface *player, int32_t userId) {
    const uint8_t *key = GetUserCtrl()->GetStreamKey(userId);
    if (!key || memcmp(key, kNoKeyMarker, 16) == 0) return;
    // One byte more than the longest copy, so the text stays zero-terminated.
    char text[129] = {};
    memcpy(text, key, USER_STREAM_KEY_LEN < 128 ? USER_STREAM_KEY_LEN : 128);
    player->SetSecretKey(1, text, 128);
}

int OpenForWriting(const char *path) { return open(path, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644); }

bool WriteAll(int fd, const uint8_t *data, uint32_t length, uint32_t *written) {
    uint32_t done = 0;
    bool ok = true;
    while (done < length) {
        const ssize_t n = write(fd, data + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        // A short write is no failure: after 4 of 10 bytes, the next pass writes 6 from offset 4.
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<uint32_t>(n);
    }
    if (written) *written = done;
    return ok;
}
