// CPU model of the renderer's pixel programs, written from their formulas:
// bilinear sampling with clamped edges at texel centres, BT.601 conversion,
// the PTZ, panorama and stretch mappings. The pixel tests compare the GPU's
// output with it.
#pragma once

#include <cstdint>
#include <vector>

namespace oracle {

struct ViewParams {
    int kind = 0;
    float hCos = 1, hSin = 0, vCos = 1, vSin = 0;
    float zoom = 4.5f;
    float angle = 0;
    float rx1 = 0, rx2 = 1, ry1 = 0, ry2 = 1;
};

struct Rgb {
    float r, g, b;
};

// One plane of a frame as values 0..1 per texel and channel.
struct Plane {
    int width = 0, height = 0, channels = 1;
    std::vector<float> values;
    // Bilinear sample at a texture coordinate; edges clamped.
    void Sample(float u, float v, float *out) const;
};

// A decoded frame cut into the planes its format samples from. Planar YUV
// formats give Y, U, V planes; NV12 gives Y and a two-channel U,V plane;
// the RGB formats give one three-channel plane; packed 4:2:2 gives one
// three-channel Y, U, V plane at full size (U and V repeated per pixel pair).
struct Frame {
    int format = 0;
    std::vector<Plane> planes;
};
Frame CutFrame(int format, const uint8_t *data, int width, int height);

// Colour of one view pixel at texture coordinate (u, v) for the frame's
// program and the view kind (0..1 per channel, before clamping).
Rgb ShadePixel(const Frame &frame, const ViewParams &p, float u, float v);

// Renders a whole view of width x height into BGRA bytes, with the quad's
// corner texture coordinates (top-left, top-right, bottom-left, bottom-right).
std::vector<uint8_t> RenderView(const Frame &frame, const ViewParams &p, int width, int height,
                                const float texCoords[8]);

}  // namespace oracle
