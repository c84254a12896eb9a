// Geometry of the fisheye updates: PTZ direction from a circle point with the
// edge test of the view, zoom from the range value.
#pragma once

#include <cstdint>

namespace glimra {

struct PtzDirection {
    float hCos = 1.0f, hSin = 0.0f, vCos = 1.0f, vSin = 0.0f;
};

inline bool IsPtzKind(int32_t kind) { return kind >= 1 && kind <= 3; }
inline bool IsPanoramaKind(int32_t kind) { return kind >= 4 && kind <= 7; }

// The direction that makes a PTZ view of the kind look at circle point (x, y),
// before the edge test. False when the point lies outside the circle (or is
// not a number).
bool PtzCandidate(int32_t kind, float x, float y, PtzDirection *out);

// True when view point (s, t) of a PTZ view with the direction and zoom maps inside the circle.
bool EdgePointPasses(int32_t kind, const PtzDirection &d, float zoom, float s, float t);

// The eight-point edge test of a move to (x, y): the view corners and edge
// midpoints on the side the point lies towards must stay inside the circle.
bool EdgeTest(int32_t kind, const PtzDirection &d, float zoom, float x, float y);

// fZoom for a range value 0.00001 to 1; false outside that range.
bool ZoomFromRange(float x, float *zoom);

}  // namespace glimra
