/*
 * Converts between points of a PTZ view, the circular image area of a picture and the renderer's
 * direction values, and builds the cruise and drag moves on top. A picture point becomes circle
 * coordinates, then an argument pair in PtzArgument, then sines and cosines in DirectionFor.
 * ViewToCircle and EdgeTestPasses take those sines and cosines, so the steps must run in that
 * order. No state is kept between calls: results go out through pointers, and the wall pan sense
 * lives with the caller of ScanStep.
 */
#include "ViewGeometry.h"

#include <cmath>

namespace vidmo {
namespace {

// PtzArgument divides by this value and DirectionFor multiplies by it, so its rounding cancels out
// between the two.
constexpr double kPi = 3.1415926;

bool Finite(float v) { return std::isfinite(v); }

// Circle point (unit coordinates, centre 0.5, 0.5) of a picture point and back.
void PictureToCircle(const Circle &c, double px, double py, double *a, double *b) {
    *a = (px - c.left) / (double(c.right) - c.left);
    *b = (py - c.top) / (double(c.bottom) - c.top);
}
void CircleToPicture(const Circle &c, double a, double b, float *x, float *y) {
    *x = float(c.left + (double(c.right) - c.left) * a);
    *y = float(c.top + (double(c.bottom) - c.top) * b);
}

// The renderer's PTZ programs: view point (s, t) to circle point.
bool ViewToCircle(int32_t kind, const Direction &d, float fZoom, double s, double t, double *a, double *b) {
    const double hc = d.hCos, hs = d.hSin, vc = d.vCos, vs = d.vSin, z = fZoom;
    if (kind == 1 || kind == 2) {
        const double ox = s - 0.5, oy = kind == 1 ? 0.5 - t : t - 0.5;
        // Tilt the ray (ox, oy, z) about the horizontal axis. A larger z narrows the view, because
        // the same offset then spans a smaller angle.
        double px = ox, py = oy * vc + z * vs;
        const double z2 = z * vc - oy * vs;
        const double len = std::sqrt(px * px + py * py + z2 * z2);
        if (len <= 0) return false;
        // Dividing by the ray's length keeps the offset within 0.5, and the turn by hc and hs
        // preserves it. At the view centre this gives py = 0.5 * vs: with vSin 0.6 the centre
        // lands 0.3 from the circle's middle, the distance DirectionFor started from.
        px = 0.5 * px / len;
        py = 0.5 * py / len;
        *a = (px * hc - py * hs) + 0.5;
        *b = kind == 1 ? 0.5 - (px * hs + py * hc) : (px * hs + py * hc) + 0.5;
        return true;
    }
    if (kind == 3) {
        const double ox = s - 0.5, oy = t - 0.5;
        const double py = oy * vc + z * vs, z2 = z * vc - oy * vs;
        const double qx = ox * hc + z2 * hs, z3 = z2 * hc - ox * hs;
        // Stereographic projection: the divisor is the ray's length plus its forward part, which
        // reaches zero for a ray pointing straight backwards.
        const double dd = std::sqrt(qx * qx + py * py + z3 * z3) + z3;
        if (dd <= 0) return false;
        *a = 0.5 * qx / dd + 0.5;
        *b = 0.5 * py / dd + 0.5;
        return true;
    }
    return false;
}

// Chains the two conversions from picture point to direction; a point outside the circle or a kind
// that is not PTZ stops it.
bool AimedDirection(int32_t kind, const Circle &circle, float px, float py, Direction *d) {
    float ax, ay;
    return PtzArgument(kind, circle, px, py, &ax, &ay) && DirectionFor(kind, ax, ay, d);
}

}  // namespace

int32_t ViewKindFor(uint32_t place, uint32_t correct) {
    switch (place) {
    case 1:
        return correct == 0x100 ? kKindPtzPanTilt : correct == 0x300 ? kKindWallPanorama : -1;
    case 2:
        return correct == 0x100   ? kKindPtzCentreUp
               : correct == 0x200 ? kKindPano180CentreTop
               : correct == 0x300 ? kKindPano360CentreTop
                                  : -1;
    case 3:
        return correct == 0x100   ? kKindPtzEdgeUp
               : correct == 0x200 ? kKindPano180EdgeTop
               : correct == 0x300 ? kKindPano360EdgeTop
                                  : -1;
    default:
        return -1;
    }
}

int32_t ViewTransformFor(int32_t kind) {
    return kind == kKindPano360EdgeTop || kind == kKindPano180EdgeTop ? kTransformMirrored : kTransformUnchanged;
}

float RendererWideScanAngle(int32_t kind, float offset) {
    return ViewTransformFor(kind) == kTransformMirrored ? -offset : offset;
}

// Edges may lie up to one picture size beyond 0..1, so a circle cut off by the picture is
// accepted. The strict order of the edges keeps the divisors in PictureToCircle above zero.
bool CircleValid(const Circle &c) {
    return Finite(c.left) && Finite(c.right) && Finite(c.top) && Finite(c.bottom) && c.left < c.right &&
           c.top < c.bottom && c.left >= -1 && c.right <= 2 && c.top >= -1 && c.bottom <= 2;
}

Circle DefaultCircle(int width, int height) {
    Circle c;
    // A size that is not positive gets the default circle, which spans the whole picture.
    if (width <= 0 || height <= 0) return c;
    if (width > height) {
        // Fractions are per axis, so the longer side needs the smaller one. For 1920x1080, half is
        // 0.28125 and the circle runs from 0.21875 to 0.78125 across the full height.
        const float half = 0.5f * float(height) / float(width);
        c.left = 0.5f - half;
        c.right = 0.5f + half;
    } else if (height > width) {
        const float half = 0.5f * float(width) / float(height);
        c.top = 0.5f - half;
        c.bottom = 0.5f + half;
    }
    return c;
}

// Maps the range linearly: 1.0 gives 8.0 and the smallest zoom gives just over 1.0. On failure
// fZoom is left unwritten.
bool ZoomToRenderer(float zoom, float *fZoom) {
    if (!Finite(zoom) || zoom < 0.00001f || zoom > 1.0f) return false;
    *fZoom = 7.0f * zoom + 1.0f;
    return true;
}

bool PtzArgument(int32_t kind, const Circle &circle, float px, float py, float *ax, float *ay) {
    if (!IsPtzKind(kind) || !Finite(px) || !Finite(py)) return false;
    double a, b;
    PictureToCircle(circle, px, py, &a, &b);
    // A point exactly on the rim still counts as inside.
    if (std::hypot(a - 0.5, b - 0.5) > 0.5) return false;
    if (kind != 3) {
        *ax = float(a);
        *ay = float(b);
        return true;
    }
    // The pan-tilt view shows at its centre the circle point of direction D
    // with (a, b) = 0.5 + 0.5 * (Dx, Dy) / (1 + Dz): invert that projection.
    const double X = 2 * (a - 0.5), Y = 2 * (b - 0.5), r2 = X * X + Y * Y;
    // Since r2 is at most 1 here, dz is not negative and the pan stays within a quarter turn
    // either way. Example: a = 0.75, b = 0.5 gives X = 0.5, r2 = 0.25, dx = 0.8, dz = 0.6, a pan
    // of about 0.927 radians and ax of about 0.795.
    const double dx = 2 * X / (1 + r2), dy = 2 * Y / (1 + r2), dz = (1 - r2) / (1 + r2);
    // Rounding could push dy slightly past 1, where asin returns NaN, hence the clamp.
    const double tilt = std::asin(std::fmax(-1.0, std::fmin(1.0, dy)));
    const double pan = std::atan2(dx, dz);
    *ax = float(pan / kPi + 0.5);
    *ay = float(tilt / kPi + 0.5);
    return true;
}

bool DirectionFor(int32_t kind, float ax, float ay, Direction *out) {
    if (!IsPtzKind(kind)) return false;
    const double dx = double(ax) - 0.5, dy = double(ay) - 0.5;
    const float e = float(std::sqrt(dy * dy + dx * dx));
    if (e > 0.5f) return false;
    Direction d;
    // Close to the middle the default direction, straight ahead, is kept; the other branch would
    // divide by a value near zero.
    if (e >= 0.001f) {
        if (kind == 3) {
            d.hCos = float(std::cos(dx * kPi) - 0.000001);
            d.hSin = float(std::sin(dx * kPi) - 0.000001);
            d.vCos = float(std::cos(dy * kPi) - 0.000001);
            d.vSin = float(std::sin(dy * kPi) - 0.000001);
        } else {
            // For kinds 1 and 2 the h pair is the bearing of the point around the middle and the v
            // pair the tilt away from it. With e = 0.3, vSin is 0.6 and vCos 0.8. The limit on e
            // keeps the square root's argument from going negative.
            d.hCos = float((kind == 2 ? dy : -dy) / e);
            d.hSin = float(-dx / e);
            d.vCos = float(std::sqrt(0.25 - double(e) * e) / 0.5);
            d.vSin = float(double(e) / 0.5);
        }
    }
    *out = d;
    return true;
}

// Projects border points of the view and requires them to stay within a set radius. For kinds 1
// and 2 this is not the ViewToCircle projection: the divisor also adds z2 and the limit is 0.4, so
// the two cannot be merged.
bool EdgeTestPasses(int32_t kind, const Direction &d, float fZoom, float ax, float ay) {
    auto passes = [&](double s, double t) {
        const double hc = d.hCos, hs = d.hSin, vc = d.vCos, vs = d.vSin, z = fZoom;
        if (kind == 3) {
            const double py = z * vs + (t - 0.5) * vc, z2 = z * vc - (t - 0.5) * vs;
            const double qx = z2 * hs + (s - 0.5) * hc, z3 = z2 * hc - (s - 0.5) * hs;
            const double D = std::sqrt(z3 * z3 + py * py + qx * qx) + z3;
            const double a = 0.5 * qx / D + 0.5, b = 0.5 * py / D + 0.5;
            return std::sqrt((b - 0.5) * (b - 0.5) + (a - 0.5) * (a - 0.5)) <= 0.5;
        }
        double px = s - 0.5, py = z * vs + (0.5 - t) * vc;
        const double z2 = z * vc - (0.5 - t) * vs;
        const double D = std::sqrt(z2 * z2 + py * py + px * px) + z2;
        px = 0.5 * px / D;
        py = 0.5 * py / D;
        const double a = (px * hc - py * hs) + 0.5, b = 0.5 - (py * hc + px * hs);
        return std::sqrt((b - 0.5) * (b - 0.5) + (a - 0.5) * (a - 0.5)) <= 0.4;
    };
    const bool right = ax > 0.5f, left = ax < 0.5f, down = ay > 0.5f, up = ay < 0.5f;
    // Only points on the side towards which the view is aimed are tested. With ax = 0.7 and ay =
    // 0.3 these are the right middle, the top middle and the top-right corner. At exactly 0.5, 0.5
    // nothing applies and the test passes.
    const struct {
        double s, t;
        bool applies;
    } checks[] = {{1, 0.5, right},        {0, 0.5, left},         {0.5, 1, down},         {0.5, 0, up},
                  {0, 0, left && up},     {0, 1, left && down},   {1, 1, right && down},  {1, 0, right && up}};
    for (const auto &c : checks)
        if (c.applies && !passes(c.s, c.t)) return false;
    return true;
}

bool PtzAccepted(int32_t kind, const Circle &circle, float zoom, float px, float py) {
    float fZoom, ax, ay;
    Direction d;
    // Each step fills the inputs of the next, so the short-circuit order matters.
    return ZoomToRenderer(zoom, &fZoom) && PtzArgument(kind, circle, px, py, &ax, &ay) &&
           DirectionFor(kind, ax, ay, &d) && EdgeTestPasses(kind, d, fZoom, ax, ay);
}

bool ViewPointToPicture(int32_t kind, const Circle &circle, float zoom, float px, float py, float s, float t,
                        float *x, float *y) {
    float fZoom;
    Direction d;
    double a, b;
    // There is no edge test here, and s and t may lie outside 0..1, so a position that PtzAccepted
    // refuses can still be mapped.
    if (!Finite(s) || !Finite(t) || !ZoomToRenderer(zoom, &fZoom) || !AimedDirection(kind, circle, px, py, &d) ||
        !ViewToCircle(kind, d, fZoom, s, t, &a, &b))
        return false;
    CircleToPicture(circle, a, b, x, y);
    return true;
}

bool ScanStep(int32_t kind, const Circle &circle, float zoom, float step, float px, float py, int *direction,
              float *nx, float *ny) {
    if (!IsPtzKind(kind) || !Finite(step) || !CircleValid(circle)) return false;
    float ax, ay;
    if (!PtzArgument(kind, circle, px, py, &ax, &ay)) return false;
    if (kind != 3) {
        // floor and ceiling: turn about the circle's centre at the same distance
        const double c = std::cos(double(step)), s = std::sin(double(step));
        // Rotating by step radians keeps the radius. With step a quarter turn, circle point (0.8,
        // 0.5) moves to (0.5, 0.8). Zoom and direction play no part for these kinds.
        const double a = ax - 0.5, b = ay - 0.5;
        CircleToPicture(circle, 0.5 + a * c - b * s, 0.5 + a * s + b * c, nx, ny);
        return true;
    }
    // wall: pan sideways; at a side the view would leave the circle, turn back
    float fZoom;
    if (!ZoomToRenderer(zoom, &fZoom)) return false;
    // The second attempt goes the opposite way. If both fail, direction has been flipped twice and
    // holds its original sense again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The argument counts half a turn as 1, so a step of 0.031415926 radians moves it by 0.01.
        const float next = float(double(ax) + *direction * double(step) / kPi);
        Direction d;
        if (DirectionFor(kind, next, ay, &d) && EdgeTestPasses(kind, d, fZoom, next, ay)) {
            double a, b;
            // The new position is the picture point seen at the centre of the turned view.
            if (!ViewToCircle(kind, d, fZoom, 0.5, 0.5, &a, &b)) return false;
            CircleToPicture(circle, a, b, nx, ny);
            return true;
        }
        *direction = -*direction;
    }
    *nx = px;  // no room either way: stay
    *ny = py;
    return true;
}

// Both view points are mapped with the old aim, and the position shifts by their difference:
// content grabbed at picture x 0.55 and dragged to 0.50 moves px by +0.05. The result is not
// checked against the circle or the edge test.
bool DragPosition(int32_t kind, const Circle &circle, float zoom, float px, float py, float startX, float startY,
                  float curX, float curY, float *nx, float *ny) {
    float sx, sy, cx, cy;
    if (!ViewPointToPicture(kind, circle, zoom, px, py, startX, startY, &sx, &sy) ||
        !ViewPointToPicture(kind, circle, zoom, px, py, curX, curY, &cx, &cy))
        return false;
    *nx = px + (sx - cx);
    *ny = py + (sy - cy);
    return true;
}

}  // namespace vidmo
