/*
 * Drawing of the numbered PTZ markers over the source picture and of the view
 * numbers over the PTZ views, into the images the play-control library hands
 * to its draw callbacks.
 */
#ifndef VV_PLAYER_VIEWS_PTZ_MARKERS_H
#define VV_PLAYER_VIEWS_PTZ_MARKERS_H

#include "gdi/VvGdi.h"

constexpr COLORREF kPtzNumberColour = RGB(0, 128, 255);
constexpr COLORREF kPtzMarkerFill = RGB(255, 255, 0);
constexpr BYTE kPtzMarkerAlpha = 64;

/*
 * Marker `number` in the square `rect`, given in client pixels of the source
 * pane (paneWidth x paneHeight): the number centred at the top of the square,
 * then the square blended over in yellow with a constant alpha of 64. The
 * library's image may be larger or smaller than the pane it is shown in; the
 * marker is scaled with it so that it lands where the pane shows the square.
 * A pane size of 0 draws in image pixels.
 */
void DrawPTZMarker(HDC dc, const RECT &rect, int number, const VvLogFont &font, LONG paneWidth, LONG paneHeight);

/* The view number centred at the top of (0, 0, 30, 50) of the view's image. */
void DrawPTZViewNumber(HDC dc, int number, const VvLogFont &font);

#endif
