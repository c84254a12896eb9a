/*
 * The arithmetic of the pane mouse gestures: the records a drag keeps from
 * button-down to button-up, the direction code of a drag, the wide-scan angle
 * of a panorama drag and the square of a numbered PTZ marker.
 */
#ifndef VV_PLAYER_VIEWS_PANE_GESTURES_H
#define VV_PLAYER_VIEWS_PANE_GESTURES_H

#include "PlatformTypes.h"

/* Everything zero and no marker between gestures. */
struct PaneDragRecord {
    POINT start{0, 0};            /* screen pixels */
    int direction = 0;            /* 0 up, 1 down, 2 left, 3 right, 4 up-left, 5 up-right, 6 down-left, 7 down-right */
    float start360Offset = 0.0f;  /* wide-scan offsets at the click */
    float start180Offset = 0.0f;
    float startFx = 0.0f;         /* start and current points as fractions of the pane */
    float startFy = 0.0f;
    float curFx = 0.0f;
    float curFy = 0.0f;
    float startPtzX = 0.0f;       /* PTZ position of the dragged view at the click */
    float startPtzY = 0.0f;
    RECT paneRect{0, 0, 0, 0};    /* client rectangle of the clicked pane at the click */
    int marker = -1;              /* PTZ marker (0 to 7) under the cursor at the click */
};

/*
 * Direction code of a drag by (dx, dy) from its start; -1 when both are zero.
 * The horizontal sense is reversed (a drag to the right gives a leftward code),
 * the vertical sense is kept.
 */
int DragDirectionCode(LONG dx, LONG dy);

/* |dx| / width * 4 pi as a float; 0.1 when the width is 0. */
float CalcWideScanAngle(LONG dx, LONG paneWidth);

constexpr LONG kPtzMarkerSize = 40;

/* The 40 x 40 square around the point (x, y) (fractions) of a w x h pane. */
RECT PtzMarkerRect(LONG paneWidth, LONG paneHeight, float x, float y);

#endif
