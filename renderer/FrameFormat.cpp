/*
 * Describes how a raw frame is split into textures and computes the byte range of each plane. A
 * format code selects a row of a constant table; the row's plane entries, together with the frame
 * size, then give each plane's start and length. The table is never modified, so lookups share no
 * changing state.
 */
#include "FrameFormat.h"

namespace glimra {
namespace {

using vvgpu::TexFormat;

// Fills the unused plane slots, which planeCount excludes. Its divisor is 1 so that the size
// helpers still divide by a nonzero number.
constexpr PlaneLayout kNoPlane{TexFormat::Luminance8, 1, PlaneOffset::Zero};

// Codes are unique. Codes 1 and 3 differ only in which chroma plane comes first in the frame;
// swapping those offsets would swap U and V on screen.
const FrameFormatInfo kFormats[] = {
    // Planar 4:2:0 Y, V, U: plane 1 takes U, plane 2 takes V.
    {1, 3,
     {{TexFormat::Luminance8, 1, PlaneOffset::Zero},
      {TexFormat::Luminance8, 2, PlaneOffset::LumaAndQuarter},
      {TexFormat::Luminance8, 2, PlaneOffset::Luma}},
     false, true, true},
    // Y plane, then one interleaved U,V plane.
    {2, 2,
     {{TexFormat::Luminance8, 1, PlaneOffset::Zero},
      {TexFormat::AlphaLuminance16, 2, PlaneOffset::Luma},
      kNoPlane},
     false, true, false},
    // Planar 4:2:0 Y, U, V.
    {3, 3,
     {{TexFormat::Luminance8, 1, PlaneOffset::Zero},
      {TexFormat::Luminance8, 2, PlaneOffset::Luma},
      {TexFormat::Luminance8, 2, PlaneOffset::LumaAndQuarter}},
     false, true, true},
    {4, 1, {{TexFormat::UYVY, 1, PlaneOffset::Zero}, kNoPlane, kNoPlane}, false, false, false},
    {6, 1, {{TexFormat::R5G6B5, 1, PlaneOffset::Zero}, kNoPlane, kNoPlane}, false, false, false},
    {9, 3,
     {{TexFormat::Luminance8, 1, PlaneOffset::Zero},
      {TexFormat::Luminance8, 2, PlaneOffset::Luma},
      {TexFormat::Luminance8, 2, PlaneOffset::LumaAndQuarter}},
     false, true, true},
    {12, 1, {{TexFormat::A8R8G8B8, 1, PlaneOffset::Zero}, kNoPlane, kNoPlane}, false, false, false},
    {13, 1, {{TexFormat::A8R8G8B8, 1, PlaneOffset::Zero}, kNoPlane, kNoPlane}, true, false, false},
    {14, 1, {{TexFormat::A4R4G4B4, 1, PlaneOffset::Zero}, kNoPlane, kNoPlane}, false, true, false},
    {15, 1, {{TexFormat::A4R4G4B4, 1, PlaneOffset::Zero}, kNoPlane, kNoPlane}, false, true, false},
};

}  // namespace

// The result points into the static table, so it stays valid for the whole run and must not be
// freed.
const FrameFormatInfo *FindFrameFormat(uint32_t code) {
    for (const auto &f : kFormats)
        if (f.code == code) return &f;
    return nullptr;
}

uint64_t PlaneOffsetBytes(PlaneOffset offset, uint32_t w, uint32_t h) {
    const uint64_t luma = uint64_t(w) * h;
    switch (offset) {
        case PlaneOffset::Zero: return 0;
        case PlaneOffset::Luma: return luma;
        // Multiplying before dividing keeps the rounding to one step at the end. A 1920 x 1080
        // frame has 2073600 luma bytes, so the second chroma plane starts at 2592000.
        case PlaneOffset::LumaAndQuarter: return luma * 5 / 4;
    }
    return 0;
}

// Sides are divided first and rounded down, so a frame of height 1 gives 0 bytes for a plane with
// divisor 2.
uint64_t PlaneBytes(const PlaneLayout &plane, uint32_t w, uint32_t h) {
    return vvgpu::RowBytes(plane.texture, PlaneWidth(plane, w)) * PlaneHeight(plane, h);
}

}  // namespace glimra
