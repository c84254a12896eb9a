/*
 * Turns a point on the fisheye circle into the angles of a PTZ view and tells whether a view would
 * leave the circle. PtzCandidate produces a direction from the point, EdgeTest feeds that
 * direction and a zoom through EdgePointPasses for the view's outer points, and ZoomFromRange
 * supplies zoom values. Nothing is stored between calls, and outputs are written only on success.
 */
#include "FecGeometry.h"

#include <cmath>

namespace glimra {

bool PtzCandidate(int32_t kind, float x, float y, PtzDirection *out) {
    if (!IsPtzKind(kind) || !std::isfinite(x) || !std::isfinite(y)) return false;
    const double dx = double(x) - 0.5, dy = double(y) - 0.5;
    const float e = float(std::sqrt(dy * dy + dx * dx));
    if (e > 0.5f) return false;
    PtzDirection d;
    // So near the centre the division by ed below would be unstable, so the default direction,
    // straight ahead, is used.
    if (e < 0.001f) {
        *out = d;
        return true;
    }
    if (kind == 3) {
        const double pi = 3.1415926;
        d.hCos = float(std::cos(dx * pi) - 0.000001);
        d.hSin = float(std::sin(dx * pi) - 0.000001);
        d.vCos = float(std::cos(dy * pi) - 0.000001);
        d.vSin = float(std::sin(dy * pi) - 0.000001);
    } else {
        // For kind 1 the point (0.5, 0.25) has ed 0.25 and gives hCos 1, hSin 0, vSin 0.5 and vCos
        // 0.866; kind 2 flips hCos to -1. The earlier limit on e keeps the square root's argument
        // from going negative.
        const double ed = e;
        d.hCos = float((kind == 2 ? dy : -dy) / ed);
        d.hSin = float(-dx / ed);
        d.vCos = float(std::sqrt(0.25 - ed * ed) / 0.5);
        d.vSin = float(ed / 0.5);
    }
    *out = d;
    return true;
}

bool EdgePointPasses(int32_t kind, const PtzDirection &d, float zoom, float s, float t) {
    const double hc = d.hCos, hs = d.hSin, vc = d.vCos, vs = d.vSin, z = zoom;
    if (kind == 1 || kind == 2) {
        double px = double(s) - 0.5;
        double py = z * vs + (0.5 - double(t)) * vc;
        const double z2 = z * vc - (0.5 - double(t)) * vs;
        const double D = std::sqrt(z2 * z2 + py * py + px * px) + z2;
        px = 0.5 * px / D;
        py = 0.5 * py / D;
        const double a = (px * hc - py * hs) + 0.5;
        const double b = 0.5 - (py * hc + px * hs);
        // Kinds 1 and 2 must stay within radius 0.4, while kind 3 below may use the full 0.5.
        return std::sqrt((b - 0.5) * (b - 0.5) + (a - 0.5) * (a - 0.5)) <= 0.4;
    }
    if (kind == 3) {
        const double py = z * vs + (double(t) - 0.5) * vc;
        const double z2 = z * vc - (double(t) - 0.5) * vs;
        const double qx = z2 * hs + (double(s) - 0.5) * hc;
        const double z3 = z2 * hc - (double(s) - 0.5) * hs;
        const double D = std::sqrt(z3 * z3 + py * py + qx * qx) + z3;
        const double a = 0.5 * qx / D + 0.5;
        const double b = 0.5 * py / D + 0.5;
        return std::sqrt((b - 0.5) * (b - 0.5) + (a - 0.5) * (a - 0.5)) <= 0.5;
    }
    return true;
}

bool EdgeTest(int32_t kind, const PtzDirection &d, float zoom, float x, float y) {
    struct Check {
        float s, t;
        bool applies;
    };
    // Comparisons are strict: (0.7, 0.5) tests one point, (0.7, 0.3) tests three, and the exact
    // centre tests none and passes.
    const Check checks[] = {
        {1.0f, 0.5f, x > 0.5f},
        {0.0f, 0.5f, x < 0.5f},
        {0.5f, 1.0f, y > 0.5f},
        {0.5f, 0.0f, y < 0.5f},
        {0.0f, 0.0f, x < 0.5f && y < 0.5f},
        {0.0f, 1.0f, x < 0.5f && y > 0.5f},
        {1.0f, 1.0f, x > 0.5f && y > 0.5f},
        {1.0f, 0.0f, x > 0.5f && y < 0.5f},
    };
    for (const Check &c : checks)
        if (c.applies && !EdgePointPasses(kind, d, zoom, c.s, c.t)) return false;
    return true;
}

bool ZoomFromRange(float x, float *zoom) {
    if (!std::isfinite(x) || x < 0.00001f || x > 1.0f) return false;
    *zoom = 7.0f * x + 1.0f;
    return true;
}

}  // namespace glimra
