// Portable runtime: time, debug output, sleeping, files and directories,
// strings, dynamic libraries and system information (POSIX implementation).
// This header declares the debug output, sleeping and the small helpers, and
// includes the headers of the other services.
#ifndef QPR_UTIL_H
#define QPR_UTIL_H

#include <stddef.h>
#include <stdint.h>

#include "QprBase.h"
#include "QprFile.h"
#include "QprLibrary.h"
#include "QprString.h"
#include "QprSysInfo.h"
#include "QprTime.h"

// ---- debug output --------------------------------------------------------------
// Formats the text (at most 5118 characters; longer text is cut), appends a
// newline and writes it to the debug output. Every runtime failure line
// ("rtdiag ...") goes through it.
void QPR_OutputDebug(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Writes the text to the debug output unchanged.
void QPR_OutputDebugString(const char *text);

// Debug-output sink: the default writes to stderr; a test may capture the lines.
typedef void (*QPR_DEBUG_SINK)(const char *text, void *user);
void QPR_SetDebugSink(QPR_DEBUG_SINK sink, void *user);

// ---- sleeping and small helpers ------------------------------------------------------
void QPR_Sleep(uint32_t milliseconds);
// Sleeps whole milliseconds (microseconds / 1000).
void QPR_USleep(uint32_t microseconds);
// A pseudo-random number 0..RAND_MAX; the generator of the calling thread is
// reseeded from the tick count at every call.
int32_t QPR_Rand();
// Fills with zero bytes; 0, or -1 for null.
int32_t QPR_ZeroMemory(void *buffer, size_t length);

#endif  // QPR_UTIL_H
