// Log output of the library: one hook (Ferrocast_SetWriteLogFun), one line per call.
// Callers never pass credentials or Authorization headers here.
#pragma once

#include "Ferrocast.h"

namespace ferrocast {

enum LogLevel { kLogError = 1, kLogDebug = 2, kLogInfo = 3 };

void SetLogHook(FerrocastLogCallback hook);
void Log(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

} // namespace ferrocast
