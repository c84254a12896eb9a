// The one place where a push logon hands its connection to the push
// heart-link engine.
#ifndef LISTEN_PUSH_LINK_H
#define LISTEN_PUSH_LINK_H

#include <stdint.h>

#include "QprSocket.h"

namespace listensvc {

// Starts the heart link of push login `userId` on `sock` (heartbeat period in
// seconds, time-out count). 0 with the heart-link handle (the link then owns
// the socket), or -1; after a failure the socket may already be closed.
int32_t StartPushHeartLink(int32_t userId, QPR_SOCK_T sock, uint16_t period, uint8_t count, int32_t *handle);

}  // namespace listensvc

#endif  // LISTEN_PUSH_LINK_H
