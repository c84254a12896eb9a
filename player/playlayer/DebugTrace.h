/*
 * The player's debug trace: printf-style lines that begin "vtrace::".
 *
 * Lines go to a sink, standard error by default. A test (or a front end that
 * shows the trace) may put its own sink in place; the sink may be called from
 * any thread, one line at a time. A formatted line is cut at 511 characters.
 */
#ifndef VV_PLAYER_DEBUG_TRACE_H
#define VV_PLAYER_DEBUG_TRACE_H

/* Longest text one trace call writes; longer text is cut. */
constexpr int kDebugTraceMaxText = 511;

using DebugTraceSink = void (*)(void *user, const char *text);

void DebugTrace(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* A null sink puts standard error back. */
void SetDebugTraceSink(DebugTraceSink sink, void *user);

#endif
