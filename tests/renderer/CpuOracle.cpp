/*
 * Computes on the CPU the pixels a view should show. CutFrame first turns raw frame bytes into
 * float planes. RenderView then walks the output pixels and hands each one's texture coordinate to
 * ShadePixel, which maps it into the frame by view kind and samples there, converting YUV to RGB
 * where needed. Values stay unclamped floats until RenderView writes bytes. The functions share no
 * state beyond the frame and parameters passed in.
 */
#include "CpuOracle.h"

#include <algorithm>
#include <cmath>

namespace oracle {

void Plane::Sample(float u, float v, float *out) const {
    const float px = u * float(width) - 0.5f, py = v * float(height) - 0.5f;
    // Floor, not a plain cast: a cast would take -0.5 to 0 and leave a negative weight.
    const float fx0 = std::floor(px), fy0 = std::floor(py);
    const float fx = px - fx0, fy = py - fy0;
    const int x0 = int(fx0), y0 = int(fy0);
    auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return values[(size_t(y) * width + x) * channels + c];
    };
    for (int c = 0; c < channels; ++c) {
        const float top = at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx;
        const float bottom = at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx;
        out[c] = top * (1 - fy) + bottom * fy;
    }
}

namespace {

// Copies width * height * channels bytes, rows packed without padding, so the plane does not
// depend on data afterwards.
Plane BytePlane(const uint8_t *data, int width, int height, int channels) {
    Plane p;
    p.width = width;
    p.height = height;
    p.channels = channels;
    p.values.resize(size_t(width) * height * channels);
    for (size_t i = 0; i < p.values.size(); ++i) p.values[i] = float(data[i]) / 255.0f;
    return p;
}

// Expects video-range luma: Y = 0.0625 gives 0 and 235/255 gives about 1. U = V = 0.5 is grey.
// Strong colours can leave 0..1.
Rgb Yuv(float Y, float U, float V) {
    const float y = 1.1643f * (Y - 0.0625f), u = U - 0.5f, v = V - 0.5f;
    return {y + 1.5958f * v, y - 0.39173f * u - 0.81290f * v, y + 2.017f * u};
}

bool IsPlanar(int format) { return format == 1 || format == 3 || format == 9; }

Rgb SampleFrame(const Frame &f, float u, float v) {
    if (IsPlanar(f.format)) {
        float y, cu, cv;
        f.planes[0].Sample(u, v, &y);
        f.planes[1].Sample(u, v, &cu);
        f.planes[2].Sample(u, v, &cv);
        return Yuv(y, cu, cv);
    }
    if (f.format == 2) {
        float y, uv[2];
        f.planes[0].Sample(u, v, &y);
        f.planes[1].Sample(u, v, uv);
        return Yuv(y, uv[0], uv[1]);
    }
    float c[3];
    f.planes[0].Sample(u, v, c);
    if (f.format == 4) return Yuv(c[0], c[1], c[2]);
    return {c[0], c[1], c[2]};
}

Rgb SampleInside(const Frame &f, const ViewParams &p, float a, float b) {
    const float x = p.rx1 + (p.rx2 - p.rx1) * a, y = p.ry1 + (p.ry2 - p.ry1) * b;
    if (x < 0 || x > 1 || y < 0 || y > 1) return {0, 0, 0};
    return SampleFrame(f, x, y);
}

}  // namespace

// The data carries no size, so the caller must supply enough bytes for the format. The chroma
// offsets rely on even width and height: a 4 x 4 planar frame has its chroma planes at bytes 16
// and 20.
Frame CutFrame(int format, const uint8_t *data, int w, int h) {
    Frame f;
    f.format = format;
    const size_t luma = size_t(w) * h;
    const int cw = w / 2, ch = h / 2;
    switch (format) {
        case 1:  // Y, V, U
            // Planes are put in Y, U, V order here, so SampleFrame need not know which chroma
            // plane is stored first.
            f.planes = {BytePlane(data, w, h, 1), BytePlane(data + luma * 5 / 4, cw, ch, 1),
                        BytePlane(data + luma, cw, ch, 1)};
            break;
        case 3:
        case 9:  // Y, U, V
            f.planes = {BytePlane(data, w, h, 1), BytePlane(data + luma, cw, ch, 1),
                        BytePlane(data + luma * 5 / 4, cw, ch, 1)};
            break;
        case 2:
            f.planes = {BytePlane(data, w, h, 1), BytePlane(data + luma, cw, ch, 2)};
            break;
        case 4: {  // U Y0 V Y1 per pixel pair
            Plane p;
            p.width = w;
            p.height = h;
            p.channels = 3;
            p.values.resize(luma * 3);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Clearing the low bit of x finds the pair's start: pixels 4 and 5 of the
                    // first row both use bytes 8 to 11, sharing U and V and differing only in Y.
                    const uint8_t *pair = data + (size_t(y) * w + (x & ~1)) * 2;
                    float *out = &p.values[(size_t(y) * w + x) * 3];
                    out[0] = float(pair[(x & 1) ? 3 : 1]) / 255.0f;
                    out[1] = float(pair[0]) / 255.0f;
                    out[2] = float(pair[2]) / 255.0f;
                }
            f.planes = {p};
            break;
        }
        default: {  // 16- and 32-bit RGB
            Plane p;
            p.width = w;
            p.height = h;
            p.channels = 3;
            p.values.resize(luma * 3);
            for (size_t i = 0; i < luma; ++i) {
                float *out = &p.values[i * 3];
                if (format == 6) {
                    // Low byte first, with red in the top five bits: bytes 00 F8 form 0xF800, full
                    // red.
                    const unsigned word = data[i * 2] | (data[i * 2 + 1] << 8);
                    out[0] = float((word >> 11) & 31) / 31.0f;
                    out[1] = float((word >> 5) & 63) / 63.0f;
                    out[2] = float(word & 31) / 31.0f;
                } else if (format == 14 || format == 15) {
                    // Four bits per channel; the top four bits of the word are ignored.
                    const unsigned word = data[i * 2] | (data[i * 2 + 1] << 8);
                    out[0] = float((word >> 8) & 15) / 15.0f;
                    out[1] = float((word >> 4) & 15) / 15.0f;
                    out[2] = float(word & 15) / 15.0f;
                } else if (format == 12) {
                    out[0] = float(data[i * 4 + 2]) / 255.0f;
                    out[1] = float(data[i * 4 + 1]) / 255.0f;
                    out[2] = float(data[i * 4 + 0]) / 255.0f;
                } else if (format == 13) {  // bottom row first, bytes B, G, R
                    const size_t row = i / w, col = i % w;
                    const uint8_t *px = data + ((h - 1 - row) * w + col) * 3;
                    out[0] = float(px[2]) / 255.0f;
                    out[1] = float(px[1]) / 255.0f;
                    out[2] = float(px[0]) / 255.0f;
                }
            }
            f.planes = {p};
            break;
        }
    }
    return f;
}

Rgb ShadePixel(const Frame &f, const ViewParams &p, float u, float v) {
    // Only planar YUV frames are dewarped; every other frame shows as it is.
    const int kind = IsPlanar(f.format) ? p.kind : 0;
    switch (kind) {
        case 1:
        case 2: {
            // The view pixel becomes a ray with depth zoom, tilted by the v angle, scaled to
            // length 0.5 and turned in the image plane by the h angle. Without rotation, u = 1, v
            // = 0.5 gives a of about 0.72 at zoom 1 but 0.56 at zoom 4.5, so a larger zoom narrows
            // the view. Kind 1 measures y upwards and flips it back in b.
            const float ox = u - 0.5f;
            const float oy = kind == 1 ? 0.5f - v : v - 0.5f;
            const float z = p.zoom;
            float px = ox, py = oy * p.vCos + z * p.vSin;
            const float z2 = z * p.vCos - oy * p.vSin;
            const float d = std::sqrt(px * px + py * py + z2 * z2);
            px = 0.5f * px / d;
            py = 0.5f * py / d;
            const float a = (px * p.hCos - py * p.hSin) + 0.5f;
            const float b = kind == 1 ? 0.5f - (px * p.hSin + py * p.hCos) : (px * p.hSin + py * p.hCos) + 0.5f;
            return SampleInside(f, p, a, b);
        }
        case 3: {
            const float ox = u - 0.5f, oy = v - 0.5f, z = p.zoom;
            const float px = ox, py = oy * p.vCos + z * p.vSin;
            const float z2 = z * p.vCos - oy * p.vSin;
            const float qx = px * p.hCos + z2 * p.hSin, qy = py;
            const float z3 = z2 * p.hCos - px * p.hSin;
            // Adding z3 to the length makes this a stereographic projection: a ray straight ahead
            // lands at the centre, one at 90 degrees to it at distance 0.5.
            const float d = std::sqrt(qx * qx + qy * qy + z3 * z3) + z3;
            return SampleInside(f, p, 0.5f * qx / d + 0.5f, 0.5f * qy / d + 0.5f);
        }
        case 4:
        case 5:
        case 6:
        case 7: {
            // Each pixel becomes an angle and a radius about the centre. Kind 4 runs from the rim
            // at v = 0 to the centre at v = 1, kind 6 the other way, both over a full turn.
            float s = 0, theta = 0, r = 0;
            if (kind == 4 || kind == 6) {
                s = kind == 4 ? v : 1.0f - v;
                theta = 1.57f - 6.28f * u + p.angle;
                r = 0.5f - s / 2.0f;
            } else {
                s = v;
                // Kinds 5 and 7 stack two half turns. In one half of the view r is negative, which
                // reaches the opposite side of the circle: for kind 5, v = 0.25 gives r = 0.25 and
                // v = 0.75 gives r = -0.25.
                if (kind == 5 && v > 0.5f) s = 1.5f - v;
                if (kind == 7 && v < 0.5f) s = 0.5f - v;
                theta = 1.57f - 3.14f * u + p.angle;
                r = 0.5f - s;
            }
            return SampleInside(f, p, r * std::cos(theta) + 0.5f, r * std::sin(theta) + 0.5f);
        }
        case 8: {
            const float g = 1.0f, beta = 1.0f;
            const float e = v / g - 0.5f;
            // Half the circle's width at this row, so each row stretches one chord over the full
            // view. At v = 0.1, d is 0.3 and u = 0..1 covers 0.2..0.8 of the rectangle. v must
            // stay within 0..1, or the root is of a negative number.
            const float d = std::sqrt(0.25f - e * e * beta * beta);
            const float w = (0.5f - u / g) * d / 0.5f * beta;
            return SampleFrame(f, p.rx1 + (p.rx2 - p.rx1) * (0.5f - w),
                               p.ry1 + (p.ry2 - p.ry1) * (0.5f - (0.5f - v / g) * beta));
        }
        default:
            return SampleFrame(f, u, v);
    }
}

std::vector<uint8_t> RenderView(const Frame &frame, const ViewParams &p, int width, int height,
                                const float tc[8]) {
    std::vector<uint8_t> out(size_t(width) * height * 4);
    // Clamping comes first because the cast would wrap: 1.2 would scale to 306 and become 50.
    auto toByte = [](float c) { return uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
    for (int y = 0; y < height; ++y) {
        // Taken at pixel centres, so an unturned view of the frame's own size hits texel centres
        // and is not blurred.
        const float fy = (float(y) + 0.5f) / float(height);
        for (int x = 0; x < width; ++x) {
            const float fx = (float(x) + 0.5f) / float(width);
            // The quad's coordinates vary linearly from its corners.
            const float u = tc[0] + (tc[2] - tc[0]) * fx + (tc[4] - tc[0]) * fy;
            const float v = tc[1] + (tc[3] - tc[1]) * fx + (tc[5] - tc[1]) * fy;
            const Rgb c = ShadePixel(frame, p, u, v);
            uint8_t *o = &out[(size_t(y) * width + x) * 4];
            o[0] = toByte(c.b);
            o[1] = toByte(c.g);
            o[2] = toByte(c.r);
            o[3] = 255;
        }
    }
    return out;
}

}  // namespace oracle
