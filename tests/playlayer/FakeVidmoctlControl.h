/*
 * Scripted stand-in for the play-control library used by the play-layer
 * tests. It exports the Vidmo_ entry points the player binds, records every
 * call as one text line ("Vidmo_OpenFile 5 /tmp/a.mp4") and answers with
 * scripted results. The functions below script it; tests reach them with
 * dlsym on the same library the play layer loaded.
 *
 * Defaults: every BOOL call succeeds, Vidmo_GetPort hands out port 5,
 * Vidmo_FEC_GetPort sub-port 1, Vidmo_GetLastError answers 0, value queries
 * answer 0, Vidmo_FEC_Scan and Vidmo_FEC_PTZ2Window give (0, 0).
 */
#ifndef VV_TEST_FAKE_VIDMOCTL_CONTROL_H
#define VV_TEST_FAKE_VIDMOCTL_CONTROL_H

#include "PlatformTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Back to the defaults; the call record is cleared. */
typedef void (*FakeVidmo_Reset_t)(void);
/* The BOOL result of every later call of the named entry point. */
typedef void (*FakeVidmo_SetResult_t)(const char *name, BOOL result);
/* The value of a query (Vidmo_GetFileTime, Vidmo_GetPlayedTimeEx, Vidmo_GetLastError) or the
 * number handed out (Vidmo_GetPort, Vidmo_FEC_GetPort). */
typedef void (*FakeVidmo_SetValue_t)(const char *name, DWORD value);
/* The point Vidmo_FEC_Scan and Vidmo_FEC_PTZ2Window write. */
typedef void (*FakeVidmo_SetPoint_t)(float x, float y);
typedef int (*FakeVidmo_CallCount_t)(void);
/* Copies the text of call `index` (0 the oldest); FALSE past the end. */
typedef BOOL (*FakeVidmo_GetCall_t)(int index, char *text, size_t size);
/* Runs the end-of-file callback last registered, with its port, on a thread of the fake
 * (as the library runs it on its play thread); returns once it has run. FALSE when none is set. */
typedef BOOL (*FakeVidmo_FireFileEnd_t)(void);

#ifdef __cplusplus
}
#endif

#endif
