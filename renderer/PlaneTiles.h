// How the processor's dewarp path lays out a padded plane in memory: in small
// 2D tiles of two cache lines instead of rows. Neighbouring texels above and
// below then mostly share a line with the texel (and the processor fetches
// the pair of lines together), so a 2 x 2 blend reads one tile and the sample
// points of a view that sweeps across the plane in any direction
// (the circles of a panorama) stay within few lines.
//
// Neighbouring tiles overlap by one texel across and one row down (tile k
// holds padded texels k * (tileTexels - 1) onwards), so the 2 x 2 block that
// starts at any padded texel lies inside the one tile that Offset() names:
// its right neighbour is the next texel of the tile row, its lower neighbour
// RowBytes() further on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glimra {

struct PlaneTiling {
    uint32_t texelBytes = 1;   // 1 for luma, 2 for interleaved U, V pairs
    uint32_t tileTexels = 8;   // texels in a tile row
    uint32_t tileRows = 8;     // rows in a tile
    uint32_t tilesAcross = 0;  // tiles in a tile row of the plane
    uint32_t tilesDown = 0;    // tile rows of the plane

    // The tiling of a plane of width x height texels padded by one texel all
    // round: 2 x 2 blocks start at padded texels 0 to width (height).
    static PlaneTiling For(uint32_t width, uint32_t height, uint32_t texelBytes, uint32_t tileTexels,
                           uint32_t tileRows) {
        PlaneTiling t;
        t.texelBytes = texelBytes;
        t.tileTexels = tileTexels;
        t.tileRows = tileRows;
        t.tilesAcross = width / (tileTexels - 1) + 1;
        t.tilesDown = height / (tileRows - 1) + 1;
        return t;
    }

    uint32_t StepAcross() const { return tileTexels - 1; }  // padded texels from one tile to the next
    uint32_t StepDown() const { return tileRows - 1; }
    uint32_t RowBytes() const { return tileTexels * texelBytes; }
    uint32_t TileBytes() const { return RowBytes() * tileRows; }
    size_t TileRowBytes() const { return size_t(TileBytes()) * tilesAcross; }
    size_t Bytes() const { return TileRowBytes() * tilesDown; }

    // Byte offset of padded texel (x, y) as the top left of a 2 x 2 block
    // (x up to width, y up to height).
    size_t Offset(uint32_t x, uint32_t y) const {
        const uint32_t k = x / StepAcross(), m = y / StepDown();
        return size_t(m) * TileRowBytes() + size_t(k) * TileBytes() + size_t(y - m * StepDown()) * RowBytes() +
               size_t(x - k * StepAcross()) * texelBytes;
    }
};

// The tiles the frame copy and the remap tables use: 128 bytes each (of the
// shapes measured from 64 to 256 bytes, these drew the ten views of a
// 2048 x 2048 frame fastest).
constexpr uint32_t kLumaTileTexels = 16, kLumaTileRows = 8;
constexpr uint32_t kChromaTileTexels = 8, kChromaTileRows = 8;  // U, V pairs

inline PlaneTiling LumaTiling(uint32_t frameWidth, uint32_t frameHeight) {
    return PlaneTiling::For(frameWidth, frameHeight, 1, kLumaTileTexels, kLumaTileRows);
}
inline PlaneTiling ChromaTiling(uint32_t frameWidth, uint32_t frameHeight) {
    return PlaneTiling::For(frameWidth / 2, frameHeight / 2, 2, kChromaTileTexels, kChromaTileRows);
}

}  // namespace glimra
