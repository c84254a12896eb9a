/*
 * Keeps one error number per thread and maps RTSP statuses to such numbers.
 */
#include "LastError.h"

#include "Ferrocast.h"

namespace ferrocast {

namespace {
thread_local int32_t t_lastError = FERROCAST_ERR_NONE;
}

void SetLastError(int32_t error) { t_lastError = error; }
int32_t LastError() { return t_lastError; }

// 403 and 404 are tested first because the range below includes them. 405 gives the base plus 405;
// 454 gives the general server error.
int32_t ErrorFromStatus(int status) {
    if (status == 403) return FERROCAST_ERR_FORBIDDEN;
    if (status == 404) return FERROCAST_ERR_NOT_FOUND;
    if (status >= 401 && status <= 446) return FERROCAST_ERR_STATUS_BASE + status;
    return FERROCAST_ERR_SERVER_STATUS;
}

} // namespace ferrocast
