/*
 * Scripted stand-in for the play-control library used by the view-controller
 * and live-source tests. It exports the Vidmo_ entry points the player binds,
 * records every call as one text line and keeps the state a test asks about:
 * for every correction sub-port its parameter block, its window and whether a
 * draw callback is set. Tests reach the FecFake_ functions with dlsym on the
 * library the play layer loaded.
 *
 * Behaviour: every BOOL call succeeds unless scripted otherwise; Vidmo_GetPort
 * hands out port 7; Vidmo_FEC_Enable starts a new set of sub-ports numbered
 * 1, 2, 3, ... in the order they are asked for. Vidmo_FEC_SetParam applies
 * the fields its update flags name (the circle to every sub-port of the
 * port); Vidmo_FEC_GetParam fills the whole block. A new sub-port has zoom
 * 0.5, position (0.5, 0.5) and wide-scan offset 0; the circle starts as
 * (0.1, 0.9, 0.1, 0.9). Vidmo_FEC_Scan gives (x + step, y) of the sub-port's
 * position; Vidmo_FEC_PTZ2Window gives the scripted point.
 *
 * Records: "Vidmo_FEC_GetPort <port> <place> 0x<correct> -> <sub>",
 * "Vidmo_FEC_SetParam <port> <sub> <flags> <x> <y> <zoom> <widescan> <l> <r> <t> <b>",
 * "Vidmo_FEC_GetParam <port> <sub>", "Vidmo_FEC_SetWnd <port> <sub> <window or 0>",
 * "Vidmo_FEC_Scan <port> <sub> <step> <place>", numbers with %g, others as named.
 */
#ifndef VV_TEST_FEC_FAKE_CONTROL_H
#define VV_TEST_FEC_FAKE_CONTROL_H

#include "Vidmoctl.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*FecFake_Reset_t)(void);
/* The BOOL result of every later call of the named entry point. */
typedef void (*FecFake_SetResult_t)(const char *name, BOOL result);
/* The point Vidmo_FEC_PTZ2Window writes. */
typedef void (*FecFake_SetPoint_t)(float x, float y);
typedef int (*FecFake_CallCount_t)(void);
/* Copies the text of call `index` (0 the oldest); FALSE past the end. */
typedef BOOL (*FecFake_GetCall_t)(int index, char *text, size_t size);
/* Waits until at least `count` calls beginning with `prefix` were recorded; FALSE on time-out. */
typedef BOOL (*FecFake_WaitCalls_t)(const char *prefix, int count, int timeoutMs);
/* State of a sub-port of the current set; FALSE when it does not exist. */
typedef BOOL (*FecFake_GetSub_t)(LONG subPort, VIDMO_FEC_PARAM *block, HWND *window, BOOL *hasCallback);

#ifdef __cplusplus
}
#endif

#endif
