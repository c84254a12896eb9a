// The frame formats: for each code, the planes that a frame is cut into, the
// texture each plane goes to and where in the frame its bytes start.
#pragma once

#include "GpuTexture.h"

#include <cstdint>

namespace glimra {

// Longest frame side accepted; frame sizes are computed in 64 bits.
constexpr uint32_t kMaxFrameSide = 8192;

enum class PlaneOffset {
    Zero,              // 0
    Luma,              // w*h
    LumaAndQuarter,    // 5*w*h/4, rounded down
};

struct PlaneLayout {
    vvgpu::TexFormat texture;
    uint32_t divisor;  // plane size is (w / divisor) x (h / divisor)
    PlaneOffset offset;
};

struct FrameFormatInfo {
    uint32_t code;
    int planeCount;
    PlaneLayout planes[3];
    bool bottomUp24;     // 24-bit rows, bottom first: converted to 32-bit before upload
    bool needsProgram;   // drawn by a pixel program (else by the texture stage)
    bool fisheye;        // sub-ports may dewarp
};

// Null for a code without texture layout (frames of it are refused).
const FrameFormatInfo *FindFrameFormat(uint32_t code);

// Plane size in pixels; zero when the frame is too small for the plane.
inline uint32_t PlaneWidth(const PlaneLayout &plane, uint32_t w) { return w / plane.divisor; }
inline uint32_t PlaneHeight(const PlaneLayout &plane, uint32_t h) { return h / plane.divisor; }
uint64_t PlaneOffsetBytes(PlaneOffset offset, uint32_t w, uint32_t h);
// Bytes of the frame that a plane reads.
uint64_t PlaneBytes(const PlaneLayout &plane, uint32_t w, uint32_t h);

}  // namespace glimra
