// Per-thread last error (FERROCAST_ERR_*), read by Ferrocast_GetLastErrorByTls.
#pragma once

#include <cstdint>

namespace ferrocast {

void SetLastError(int32_t error);
int32_t LastError();

// Maps an RTSP status that is not 2xx to the error number callers translate.
int32_t ErrorFromStatus(int status);

} // namespace ferrocast
