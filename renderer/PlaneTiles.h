// How the processor's dewarp path lays out a padded plane in memory.
//
// Each position of the plane holds its texel and the texel below it (for
// interleaved U, V planes: U, V, U below, V below), so the 2 x 2 block that
// starts at a position is that position and the next one: one load of 4 bytes
// (luma) or 8 bytes (chroma) fetches a whole block.
//
// Positions are laid out in small 2D tiles instead of rows: the sample points
// of a view that sweeps across the plane in any direction (the circles of a
// panorama) then stay within few cache lines. Neighbouring tiles of a tile row
// overlap by one position (tile k holds positions k * (tileTexels - 1)
// onwards), so the right neighbour of any position that starts a block is the
// next position of the same tile.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glimra {

struct PlaneTiling {
    uint32_t positionBytes = 2;  // 2 for luma (texel, texel below), 4 for U, V pairs
    uint32_t tileTexels = 8;     // positions in a tile row
    uint32_t tileRows = 8;       // rows of positions in a tile
    uint32_t tilesAcross = 0;    // tiles in a tile row of the plane
    uint32_t tilesDown = 0;      // tile rows of the plane

    // The tiling of a plane of width x height texels padded by one texel all
    // round: blocks start at padded positions 0 to width (height), and a
    // position holds padded rows y and y + 1.
    static PlaneTiling For(uint32_t width, uint32_t height, uint32_t positionBytes, uint32_t tileTexels,
                           uint32_t tileRows) {
        PlaneTiling t;
        t.positionBytes = positionBytes;
        t.tileTexels = tileTexels;
        t.tileRows = tileRows;
        t.tilesAcross = width / (tileTexels - 1) + 1;
        t.tilesDown = height / tileRows + 1;
        return t;
    }

    uint32_t StepAcross() const { return tileTexels - 1; }  // padded positions from one tile to the next
    uint32_t RowBytes() const { return tileTexels * positionBytes; }
    uint32_t TileBytes() const { return RowBytes() * tileRows; }
    size_t TileRowBytes() const { return size_t(TileBytes()) * tilesAcross; }
    size_t Bytes() const { return TileRowBytes() * tilesDown; }

    // Byte offset of padded position (x, y) as the top left of a 2 x 2 block
    // (x up to width, y up to height).
    size_t Offset(uint32_t x, uint32_t y) const {
        const uint32_t k = x / StepAcross(), m = y / tileRows;
        return size_t(m) * TileRowBytes() + size_t(k) * TileBytes() + size_t(y - m * tileRows) * RowBytes() +
               size_t(x - k * StepAcross()) * positionBytes;
    }
};

// The tiles the frame copy and the remap tables use.
constexpr uint32_t kLumaTileTexels = 16, kLumaTileRows = 4;
constexpr uint32_t kChromaTileTexels = 8, kChromaTileRows = 4;

inline PlaneTiling LumaTiling(uint32_t frameWidth, uint32_t frameHeight) {
    return PlaneTiling::For(frameWidth, frameHeight, 2, kLumaTileTexels, kLumaTileRows);
}
inline PlaneTiling ChromaTiling(uint32_t frameWidth, uint32_t frameHeight) {
    return PlaneTiling::For(frameWidth / 2, frameHeight / 2, 4, kChromaTileTexels, kChromaTileRows);
}

// A frame's two planes lie in one buffer: luma first, chroma from the first
// page boundary after it.
constexpr size_t kPlanePage = 4096;
inline size_t ChromaStart(uint32_t frameWidth, uint32_t frameHeight) {
    return (LumaTiling(frameWidth, frameHeight).Bytes() + kPlanePage - 1) / kPlanePage * kPlanePage;
}
inline size_t FramePlanesBytes(uint32_t frameWidth, uint32_t frameHeight) {
    return ChromaStart(frameWidth, frameHeight) + ChromaTiling(frameWidth, frameHeight).Bytes();
}

}  // namespace glimra
