/*
 * The circle of the circle-fitting dialog: its pixel rectangle in the video
 * area, the four fractions the view controller keeps, the handles, the
 * mouse rules for resizing and moving, and the overlay drawn over every
 * picture.
 */
#ifndef VV_PLAYER_CIRCLE_FIT_H
#define VV_PLAYER_CIRCLE_FIT_H

#include "gdi/VvGdi.h"

/* The circle as fractions of the video area, in this order. */
struct CircleFractions {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
};

enum CircleHandle { kHandleNone = -1, kHandleTop = 0, kHandleBottom = 1, kHandleLeft = 2, kHandleRight = 3 };
constexpr int kCircleHandleCount = 4;
/* Handles are squares of this side centred on the middle of an edge. */
constexpr int kCircleHandleSize = 10;

/* Overlay colours: red circle and cross, green box and handles with a black outline. */
constexpr COLORREF kCircleColour = RGB(255, 0, 0);
constexpr COLORREF kCircleBoxColour = 0x57D154;
constexpr COLORREF kHandleOutlineColour = RGB(0, 0, 0);

/* Fractions to pixels of an area width by height, each truncated. */
RECT CircleRectFromFractions(const CircleFractions &f, int width, int height);
/* Pixels to fractions; all 0 for an empty area. */
CircleFractions CircleFractionsFromRect(const RECT &circle, int width, int height);

/* Handle i (CircleHandle order) of a circle rectangle. */
RECT CircleHandleRect(const RECT &circle, int handle);
/* The first handle (0 to 3) holding the point, or kHandleNone. */
int CircleHandleAt(const RECT &circle, POINT point);

/*
 * Resize with a handle: `start` is the rectangle at button down, `point` the
 * mouse in area coordinates (clamped here to the area). The dragged edge
 * follows the point, the opposite edge moves the other way by as much; edges
 * that crossed are swapped; an edge pushed past the area's border stops at
 * it, the other edge taking the point.
 */
RECT ResizeCircle(const RECT &start, int handle, POINT point, int width, int height);

/* Move: `start` shifted by (dx, dy), then pushed back inside the area keeping its size. */
RECT MoveCircle(const RECT &start, int dx, int dy, int width, int height);

/*
 * Draws the overlay for a circle given in the coordinates of an area of
 * areaWidth by areaHeight onto dc, whose surface shows that area scaled to
 * its own size: the circle (pen 2), the centre cross when both half sizes are
 * nonzero, the bounding box (pen 2) and the four handles.
 */
void DrawCircleOverlay(VvDC &dc, const RECT &circle, int areaWidth, int areaHeight);

#endif
