/*
 * Pure functions that turn pixel distances and pane fractions into direction codes, scan angles
 * and marker squares.
 */
#include "views/PaneGestures.h"

#include <cstdlib>

int DragDirectionCode(LONG dx, LONG dy)
{
    if (dx > 0) return dy > 0 ? 6 : (dy == 0 ? 2 : 4);
    if (dx < 0) return dy > 0 ? 7 : (dy == 0 ? 3 : 5);
    if (dy > 0) return 1;
    if (dy < 0) return 0;
    return -1;
}

float CalcWideScanAngle(LONG dx, LONG paneWidth)
{
    const unsigned distance = static_cast<unsigned>(std::labs(dx));
    const unsigned width = static_cast<unsigned>(paneWidth);
    if (width == 0) return 0.1f;
    // Only the distance counts here, as the direction code carries the sense: 100 or -100 pixels
    // in a 400-pixel pane both give about 3.14.
    return static_cast<float>(static_cast<double>(distance) / width * 3.1415925 * 4.0);
}

RECT PtzMarkerRect(LONG paneWidth, LONG paneHeight, float x, float y)
{
    RECT r;
    r.left = static_cast<LONG>(static_cast<float>(paneWidth) * x - 20.0f);
    r.top = static_cast<LONG>(static_cast<float>(paneHeight) * y - 20.0f);
    r.right = r.left + kPtzMarkerSize;
    r.bottom = r.top + kPtzMarkerSize;
    return r;
}
