// Geometry of the correction views, stated in this library's own terms and
// matching the renderer's programs: which view kind a placing and correction
// type get, how a PTZ position (a picture point) becomes the renderer's
// direction, the renderer's edge test, where a view point lands in the
// picture, and the cruise and drag rules of Vidmo_FEC_Scan and
// Vidmo_FEC_PTZ2Window.
#pragma once

#include <cstdint>

namespace vidmo {

// Renderer view kinds used here.
enum ViewKind : int32_t {
    kKindPtzEdgeUp = 1,      // ceiling PTZ: the circle edge is up in the view
    kKindPtzCentreUp = 2,    // floor PTZ: the circle centre is up
    kKindPtzPanTilt = 3,     // wall PTZ: pan and tilt
    kKindPano360EdgeTop = 4, // ceiling 360
    kKindPano180EdgeTop = 5, // ceiling 180
    kKindPano360CentreTop = 6, // floor 360
    kKindPano180CentreTop = 7, // floor 180
    kKindWallPanorama = 8,   // wall panorama
};

// -1 for a combination that does not exist (wall 180, unknown values).
int32_t ViewKindFor(uint32_t place, uint32_t correct);
inline bool IsPtzKind(int32_t k) { return k >= 1 && k <= 3; }
inline bool IsTurnablePanorama(int32_t k) { return k >= 4 && k <= 7; }

// The renderer's panoramas sweep the circle counter-clockwise as the picture
// shows it (row 0 at the top). That is the turn of a person looking round the
// room for a camera looking up (floor), but the mirror image of it for a
// camera looking down (ceiling). Ceiling panoramas are therefore drawn with
// the renderer's left-to-right mirror transform, and their wide-scan angle is
// negated so that a larger offset turns every panorama the same way (the
// picture moves to the right).
constexpr int32_t kTransformUnchanged = 1;
constexpr int32_t kTransformMirrored = 6;
int32_t ViewTransformFor(int32_t kind);
float RendererWideScanAngle(int32_t kind, float offset);

struct Circle {
    float left = 0, right = 1, top = 0, bottom = 1;
};
bool CircleValid(const Circle &c);
// The largest centred circle of a picture of that size.
Circle DefaultCircle(int width, int height);

// The renderer's direction values of a PTZ view.
struct Direction {
    float hCos = 1, hSin = 0, vCos = 1, vSin = 0;
};

// Renderer zoom (fZoom) for a zoom value 0.00001..1; false outside.
bool ZoomToRenderer(float zoom, float *fZoom);

// The renderer's PTZ argument (x, y) for a PTZ position (picture point): the
// circle point for kinds 1 and 2, the pan and tilt fractions for kind 3 (chosen
// so that the centre of the view shows the picture point). False when the
// point lies outside the circle.
bool PtzArgument(int32_t kind, const Circle &circle, float px, float py, float *ax, float *ay);
// The renderer's direction for an argument, and its eight-point edge test.
bool DirectionFor(int32_t kind, float ax, float ay, Direction *out);
bool EdgeTestPasses(int32_t kind, const Direction &d, float fZoom, float ax, float ay);
// Whether the renderer takes the PTZ position with that zoom value.
bool PtzAccepted(int32_t kind, const Circle &circle, float zoom, float px, float py);

// Where view point (s, t) (fractions of the view) of a PTZ view aimed at the
// picture point (px, py) lands in the picture; false when it is not defined.
bool ViewPointToPicture(int32_t kind, const Circle &circle, float zoom, float px, float py, float s, float t,
                        float *x, float *y);

// One cruise step: the next PTZ position. `direction` (+1 or -1) is the wall
// pan sense, turned around at a side where the view would leave the circle.
bool ScanStep(int32_t kind, const Circle &circle, float zoom, float step, float px, float py, int *direction,
              float *nx, float *ny);

// Drag: the PTZ position that puts the picture point seen at (startX, startY)
// with the view aimed at (px, py) under (curX, curY).
bool DragPosition(int32_t kind, const Circle &circle, float zoom, float px, float py, float startX, float startY,
                  float curX, float curY, float *nx, float *ny);

}  // namespace vidmo
