#include "Scene.h"

#include <algorithm>
#include <cmath>

namespace mediagen {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Camera frame: position, right, down (image axes) and forward (optical axis).
struct Camera {
    Vec origin, right, down, forward;
};

// Each camera is a proper (not mirrored) one: right x down = forward.
Camera CameraFor(Mount mount) {
    if (mount == Mount::Ceiling)  // looking down, north at the top of the picture, east at the right
        return {{0, 0, kHeight}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    if (mount == Mount::Floor)  // a little above the floor, looking up, south at the top, east at the right
        return {{0, 0, 0.05}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // on the south wall, a little in front of it, half way up, looking north
    return {{0, -kHalfWidth + 0.05, kHeight / 2}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
}

const Rgb kPalette[12] = {{230, 40, 40},   {40, 200, 60},   {40, 70, 230},   {235, 220, 50},
                          {50, 210, 220},  {220, 60, 210},  {245, 140, 30},  {130, 60, 190},
                          {235, 235, 235}, {120, 120, 120}, {30, 110, 60},   {250, 160, 190}};

// 3 x 5 digit glyphs, one row per 3 bits, top row first.
const uint16_t kDigits[10] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};

bool DigitPixel(int digit, int gx, int gy) {
    const int bit = 14 - (gy * 3 + gx);
    return (kDigits[digit] >> bit) & 1;
}

// Surface point of a ray from inside the room: surface, column, row and the
// position (u, v) inside the cell.
struct Hit {
    int surface;
    double a, b;  // surface coordinates in metres from the surface's top-left
};

Hit Trace(Vec o, Vec d) {
    double best = 1e30;
    Hit hit{0, 0, 0};
    auto consider = [&](double t, int surface) {
        if (t > 1e-9 && t < best) {
            best = t;
            hit.surface = surface;
        }
    };
    if (d.z < 0) consider((0 - o.z) / d.z, 0);
    if (d.z > 0) consider((kHeight - o.z) / d.z, 5);
    if (d.y > 0) consider((kHalfWidth - o.y) / d.y, 1);
    if (d.y < 0) consider((-kHalfWidth - o.y) / d.y, 3);
    if (d.x > 0) consider((kHalfWidth - o.x) / d.x, 2);
    if (d.x < 0) consider((-kHalfWidth - o.x) / d.x, 4);
    const Vec p = o + best * d;
    switch (hit.surface) {
    case 0: hit.a = p.x + kHalfWidth; hit.b = kHalfWidth - p.y; break;
    case 5: hit.a = p.x + kHalfWidth; hit.b = p.y + kHalfWidth; break;
    case 1: hit.a = p.x + kHalfWidth; hit.b = kHeight - p.z; break;
    case 2: hit.a = kHalfWidth - p.y; hit.b = kHeight - p.z; break;
    case 3: hit.a = kHalfWidth - p.x; hit.b = kHeight - p.z; break;
    default: hit.a = p.y + kHalfWidth; hit.b = kHeight - p.z; break;
    }
    return hit;
}

Vec SurfacePoint(const Cell &c) {
    const double a = c.col + 0.5, b = c.row + 0.5;
    switch (c.surface) {
    case 0: return {a - kHalfWidth, kHalfWidth - b, 0};
    case 5: return {a - kHalfWidth, b - kHalfWidth, kHeight};
    case 1: return {a - kHalfWidth, kHalfWidth, kHeight - b};
    case 2: return {kHalfWidth, kHalfWidth - a, kHeight - b};
    case 3: return {kHalfWidth - a, -kHalfWidth, kHeight - b};
    default: return {-kHalfWidth, a - kHalfWidth, kHeight - b};
    }
}

Rgb Shade(const Hit &hit) {
    const int cols = CellColumns(hit.surface), rows = CellRows(hit.surface);
    const int col = std::clamp(int(std::floor(hit.a)), 0, cols - 1);
    const int row = std::clamp(int(std::floor(hit.b)), 0, rows - 1);
    const double u = hit.a - col, v = hit.b - row;
    if (u < 0.03 || u > 0.97 || v < 0.03 || v > 0.97) return {30, 30, 30};
    // the cell number, two digits in the top-left corner
    const double nu = (u - 0.06) / 0.36, nv = (v - 0.06) / 0.30;
    if (nu >= 0 && nu < 1 && nv >= 0 && nv < 1) {
        const int number = row * cols + col;
        const int which = nu < 0.5 ? 0 : 1;
        const int digit = which == 0 ? (number / 10) % 10 : number % 10;
        const double gu = (nu - 0.5 * which) / 0.5;  // 0..1 inside the digit box (with a gap column)
        const int gx = int(gu * 4), gy = int(nv * 5);
        if (gx < 3 && DigitPixel(digit, gx, gy)) return {0, 0, 0};
    }
    return CellColour({hit.surface, col, row});
}

}  // namespace

int CellColumns(int) { return 8; }
int CellRows(int surface) { return surface == 0 || surface == 5 ? 8 : 3; }

Rgb CellColour(const Cell &cell) { return kPalette[(cell.col + 3 * cell.row + 5 * cell.surface) % 12]; }

bool CellCentreInPicture(Mount mount, const Cell &cell, double *x, double *y) {
    const Camera cam = CameraFor(mount);
    const Vec p = SurfacePoint(cell);
    const Vec d{p.x - cam.origin.x, p.y - cam.origin.y, p.z - cam.origin.z};
    const double f = Dot(d, cam.forward), r = Dot(d, cam.right), dn = Dot(d, cam.down);
    const double len = std::sqrt(f * f + r * r + dn * dn);
    const double theta = std::acos(std::clamp(f / len, -1.0, 1.0));
    if (theta > kPi / 2) return false;
    const double rr = theta / (kPi / 2);  // equidistant: radius proportional to the angle
    const double phi = std::atan2(dn, r);
    *x = 0.5 + 0.5 * rr * std::cos(phi);
    *y = 0.5 + 0.5 * rr * std::sin(phi);
    return true;
}

std::vector<Rgb> RenderFisheye(Mount mount, int size) {
    const Camera cam = CameraFor(mount);
    std::vector<Rgb> out(size_t(size) * size);
    const double c = size / 2.0;
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            const double dx = (px + 0.5 - c) / c, dy = (py + 0.5 - c) / c;
            const double rr = std::sqrt(dx * dx + dy * dy);
            Rgb colour{0, 0, 0};
            if (rr <= 1.0) {
                const double theta = rr * kPi / 2, phi = std::atan2(dy, dx);
                const double s = std::sin(theta);
                const Vec d = (s * std::cos(phi)) * cam.right + (s * std::sin(phi)) * cam.down +
                              std::cos(theta) * cam.forward;
                colour = Shade(Trace(cam.origin, d));
            }
            out[size_t(py) * size + px] = colour;
        }
    return out;
}

int FrameStampBlock(int size) { return std::max(4, size / 64); }

void StampFrameNumber(std::vector<Rgb> &picture, int size, int number) {
    const int block = FrameStampBlock(size);
    for (int bit = 0; bit < 10; ++bit) {
        const bool on = (number >> (9 - bit)) & 1;
        const Rgb colour = on ? Rgb{235, 235, 235} : Rgb{0, 0, 0};
        for (int y = block; y < 2 * block; ++y)
            for (int x = (1 + bit) * block; x < (2 + bit) * block; ++x) picture[size_t(y) * size + x] = colour;
    }
}

int ReadFrameNumber(const uint8_t *luma, int stride, int size) {
    if (!luma || size < 64) return -1;
    const int block = FrameStampBlock(size);
    int number = 0;
    for (int bit = 0; bit < 10; ++bit) {
        const int x = (1 + bit) * block + block / 2, y = block + block / 2;
        const int value = luma[size_t(y) * stride + x];
        if (value > 90 && value < 160) return -1;  // neither light nor dark: not a stamp
        number = number * 2 + (value >= 128 ? 1 : 0);
    }
    return number;
}

}  // namespace mediagen
