// The processor's form of the pixel programs of planar 4:2:0 frames: for each
// pixel of a view, where in the frame the program samples (or that it shows
// black), worked out once per geometry change into a remap table. Frames are
// then drawn from the table (CpuSampler.h) instead of running the programs.
#pragma once

#include "LargeBuffer.h"
#include "ShaderSource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glimra {

// Everything a view's sample points depend on. Two geometries with the same
// bytes give the same table.
struct ViewGeometry {
    ProgramId program = ProgramId::PlainPlanar;
    // fHAngleCos, fHAngleSin, fVAngleCos, fVAngleSin, fZoom, fAngle, fRX1, fRX2, fRY1, fRY2
    float constants[10] = {1, 0, 1, 0, 0, 0, 0, 1, 0, 1};
    float texCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};  // quad corners TL, TR, BL, BR
    uint32_t frameWidth = 0, frameHeight = 0;
    uint32_t viewWidth = 0, viewHeight = 0;

    bool operator==(const ViewGeometry &o) const;
    bool operator!=(const ViewGeometry &o) const { return !(*this == o); }
};

// True for the programs that the remap table can stand in for.
bool TableProgram(ProgramId program);

// The frame coordinate (0..1 each way) that the program samples for the view
// point (u, v); false where the program shows black. Same formulas, same
// single-precision order of operations as the program texts.
bool ProgramSamplePoint(const ViewGeometry &g, float u, float v, float *x, float *y);

// Per view pixel: the byte offset of the 2 x 2 block it blends in the tiled
// padded luma and chroma planes (CpuFrame.h, PlaneTiles.h), and the blend
// weights in 1/256,
// kept as three arrays so that several pixels load at once.
constexpr uint32_t kBlack = 0xFFFFFFFFu;  // luma offset of a pixel that shows black
constexpr uint32_t kCacheLine = 64;       // bytes the processor loads at a time

inline uint32_t PackWeights(uint32_t lumaX, uint32_t lumaY, uint32_t chromaX, uint32_t chromaY) {
    return lumaX | (lumaY << 8) | (chromaX << 16) | (chromaY << 24);
}

struct RemapTable {
    ViewGeometry geometry;
    // viewWidth * viewHeight each, rows top first.
    LargeArray<uint32_t> luma;     // offset in the padded luma plane, or kBlack
    LargeArray<uint32_t> chroma;   // byte offset of the U, V pair in the padded chroma plane
    LargeArray<uint32_t> weights;  // PackWeights(luma x, luma y, chroma x, chroma y)
    // Per row, the cache lines of the frame's planes that its pixels read, as
    // byte offsets from the start of the planes (CpuFrame::Planes()): those
    // of the luma plane, then those of the chroma plane. The sampler loads a
    // row's lines a few rows ahead of it.
    std::vector<std::vector<uint32_t>> lines;
};

// Builds the table of a geometry (rows shared among the worker threads); null
// when the geometry has no table program or memory is short.
std::shared_ptr<const RemapTable> BuildRemapTable(const ViewGeometry &g);

}  // namespace glimra
