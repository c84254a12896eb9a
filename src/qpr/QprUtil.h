// Portable runtime: time, debug output, sleeping, files and directories,
// strings, dynamic libraries and system information (POSIX implementation).
#ifndef QPR_UTIL_H
#define QPR_UTIL_H

#include <stdint.h>

#include "QprBase.h"

// Signed 64-bit microseconds since 1970-01-01 00:00:00 UTC.
typedef int64_t QPR_TIME_T;

// ---- dynamic libraries -----------------------------------------------------
QPR_HANDLE QPR_LoadLibrary(const char *path);
int32_t QPR_FreeLibrary(QPR_HANDLE handle);
void *QPR_GetLibrarySymbol(QPR_HANDLE handle, const char *name);

// ---- time ---------------------------------------------------------------------
uint32_t QPR_GetTimeTick();
QPR_TIME_T QPR_TimeNow();
int64_t QPR_GetHighResTime();

// ---- debug output and sleeping ------------------------------------------------
void QPR_OutputDebug(const char *format, ...) __attribute__((format(printf, 1, 2)));
void QPR_OutputDebugString(const char *text);
void QPR_Sleep(uint32_t milliseconds);

// ---- files ----------------------------------------------------------------------
int32_t QPR_GetCurExePath(char *buffer, uint32_t capacity);

// Debug-output sink: every runtime failure line ("rtdiag ...") goes through
// it. The default writes to stderr; a test may capture the lines.
typedef void (*QPR_DEBUG_SINK)(const char *text, void *user);
void QPR_SetDebugSink(QPR_DEBUG_SINK sink, void *user);

#endif  // QPR_UTIL_H
