#include "CpuFrame.h"

#include "RowWorkers.h"

#include <atomic>
#include <cstring>

namespace glimra {
namespace {

constexpr size_t kSlack = 4;

// Fills tile rows [firstTileRow, lastTileRow) of a tiled padded plane from
// kChannels source planes of w x h texels (one: luma; two: U and V, stored
// as pairs), repeating the edge texels. While *same is set, each tile is
// compared with what the buffer holds and *same is cleared at the first tile
// that differs.
template <uint32_t kChannels, uint32_t kTexels, uint32_t kRows>
void CopyTiled(const PlaneTiling &t, const uint8_t *const src[kChannels], uint32_t w, uint32_t h, uint8_t *dst,
               uint32_t firstTileRow, uint32_t lastTileRow, std::atomic<bool> *same) {
    constexpr uint32_t kRowBytes = kTexels * kChannels, kTileBytes = kRowBytes * kRows;
    alignas(64) uint8_t tile[kTileBytes];
    for (uint32_t m = firstTileRow; m < lastTileRow; ++m) {
        const uint8_t *rows[kRows][kChannels];
        for (uint32_t r = 0; r < kRows; ++r) {
            const uint32_t y = m * (kRows - 1) + r;  // padded row
            const uint32_t sy = y == 0 ? 0 : y > h ? h - 1 : y - 1;
            for (uint32_t c = 0; c < kChannels; ++c) rows[r][c] = src[c] + size_t(sy) * w;
        }
        uint8_t *out = dst + size_t(m) * t.TileRowBytes();
        for (uint32_t k = 0; k < t.tilesAcross; ++k, out += kTileBytes) {
            const bool compare = same && same->load(std::memory_order_relaxed);
            uint8_t *to = compare ? tile : out;
            const uint32_t x0 = k * (kTexels - 1);  // padded column of the tile's first texel
            if (x0 >= 1 && x0 + kTexels - 1 <= w) {
                for (uint32_t r = 0; r < kRows; ++r) {
                    uint8_t *row = to + r * kRowBytes;
                    if constexpr (kChannels == 1) {
                        std::memcpy(row, rows[r][0] + x0 - 1, kTexels);
                    } else {
                        for (uint32_t i = 0; i < kTexels; ++i) {
                            row[2 * i] = rows[r][0][x0 - 1 + i];
                            row[2 * i + 1] = rows[r][1][x0 - 1 + i];
                        }
                    }
                }
            } else {
                for (uint32_t r = 0; r < kRows; ++r) {
                    for (uint32_t i = 0; i < kTexels; ++i) {
                        const uint32_t x = x0 + i;
                        const uint32_t sx = x == 0 ? 0 : x > w ? w - 1 : x - 1;
                        for (uint32_t c = 0; c < kChannels; ++c) to[r * kRowBytes + i * kChannels + c] = rows[r][c][sx];
                    }
                }
            }
            if (compare && std::memcmp(out, tile, kTileBytes) != 0) {
                same->store(false, std::memory_order_relaxed);
                std::memcpy(out, tile, kTileBytes);
            }
        }
    }
}

}  // namespace

void CpuFrame::Clear() {
    width_ = height_ = 0;
    changed_ = true;
    luma_.Clear();
    chroma_.Clear();
}

bool CpuFrame::Load(const FrameFormatInfo &format, const uint8_t *data, uint32_t width, uint32_t height) {
    const uint32_t cw = width / 2, ch = height / 2;
    if (format.planeCount != 3 || cw == 0 || ch == 0) return false;
    // A frame of the size held is compared row by row while it is copied.
    const bool compare = width == width_ && height == height_;
    std::atomic<bool> same{compare};
    // A few bytes after each plane: the sampler reads four bytes where it needs two.
    const PlaneTiling lumaTiles = LumaTiling(width, height), chromaTiles = ChromaTiling(width, height);
    if (!luma_.Resize(lumaTiles.Bytes() + kSlack) || !chroma_.Resize(chromaTiles.Bytes() + kSlack)) {
        Clear();
        return false;
    }
    width_ = width;
    height_ = height;
    const uint8_t *y[1] = {data + PlaneOffsetBytes(format.planes[0].offset, width, height)};
    const uint8_t *uv[2] = {data + PlaneOffsetBytes(format.planes[1].offset, width, height),
                            data + PlaneOffsetBytes(format.planes[2].offset, width, height)};
    // Tile rows in pieces across the workers: luma pieces first, then chroma pieces.
    constexpr uint32_t kTileRows = 32;
    const uint32_t lumaPieces = (lumaTiles.tilesDown + kTileRows - 1) / kTileRows;
    const uint32_t chromaPieces = (chromaTiles.tilesDown + kTileRows - 1) / kTileRows;
    RunPieces(lumaPieces + chromaPieces, [&](size_t piece) {
        std::atomic<bool> *compareWith = compare ? &same : nullptr;
        if (piece < lumaPieces) {
            const uint32_t first = uint32_t(piece) * kTileRows;
            const uint32_t last = first + kTileRows < lumaTiles.tilesDown ? first + kTileRows : lumaTiles.tilesDown;
            CopyTiled<1, kLumaTileTexels, kLumaTileRows>(lumaTiles, y, width, height, luma_.Data(), first, last,
                                                         compareWith);
        } else {
            const uint32_t first = uint32_t(piece - lumaPieces) * kTileRows;
            const uint32_t last =
                first + kTileRows < chromaTiles.tilesDown ? first + kTileRows : chromaTiles.tilesDown;
            CopyTiled<2, kChromaTileTexels, kChromaTileRows>(chromaTiles, uv, cw, ch, chroma_.Data(), first, last,
                                                             compareWith);
        }
    });
    changed_ = !same.load();
    return true;
}

}  // namespace glimra
