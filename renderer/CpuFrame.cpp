#include "CpuFrame.h"

#include "RowWorkers.h"

#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glimra {
namespace {

// Row of the plane (0 .. n - 1) that padded row or column p shows.
inline uint32_t Unpad(uint32_t p, uint32_t n) { return p == 0 ? 0 : p > n ? n - 1 : p - 1; }

#if defined(__SSE2__)
// 16 bytes to a tile row: streamed to memory when the plane is written
// directly (the rows are read back in scattered order, after the whole frame
// is copied, so loading the old bytes into the caches first is wasted work),
// stored through the caches into the tile being compared.
inline void Put(uint8_t *to, __m128i v, bool stream) {
    if (stream)
        _mm_stream_si128(reinterpret_cast<__m128i *>(to), v);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), v);
}
#endif

// One row of positions of a tile that lies wholly inside the plane: the
// texels from column `from` on of the top and bottom source rows, interleaved.
// `to` is 16-byte aligned.
template <uint32_t kChannels, uint32_t kTexels>
inline void FillRow(uint8_t *to, const uint8_t *const top[kChannels], const uint8_t *const bottom[kChannels],
                    uint32_t from, bool stream) {
#if defined(__SSE2__)
    if constexpr (kChannels == 1 && kTexels == 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(top[0] + from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bottom[0] + from));
        Put(to, _mm_unpacklo_epi8(a, b), stream);
        Put(to + 16, _mm_unpackhi_epi8(a, b), stream);
        return;
    } else if constexpr (kChannels == 2 && kTexels == 8) {
        const __m128i uv0 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(top[0] + from)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i *>(top[1] + from)));
        const __m128i uv1 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(bottom[0] + from)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i *>(bottom[1] + from)));
        Put(to, _mm_unpacklo_epi16(uv0, uv1), stream);
        Put(to + 16, _mm_unpackhi_epi16(uv0, uv1), stream);
        return;
    }
#endif
    (void)stream;
    for (uint32_t i = 0; i < kTexels; ++i)
        for (uint32_t c = 0; c < kChannels; ++c) {
            to[i * 2 * kChannels + c] = top[c][from + i];
            to[i * 2 * kChannels + kChannels + c] = bottom[c][from + i];
        }
}

// Fills tile rows [firstTileRow, lastTileRow) of a padded plane in the pair
// layout (PlaneTiles.h) from kChannels source planes of w x h texels (one:
// luma; two: U and V), repeating the edge texels. While *same is set, each
// tile is compared with what the buffer holds and *same is cleared at the
// first tile that differs.
template <uint32_t kChannels, uint32_t kTexels, uint32_t kRows>
void CopyTiled(const PlaneTiling &t, const uint8_t *const src[kChannels], uint32_t w, uint32_t h, uint8_t *dst,
               uint32_t firstTileRow, uint32_t lastTileRow, std::atomic<bool> *same) {
    constexpr uint32_t kPositionBytes = 2 * kChannels, kRowBytes = kTexels * kPositionBytes;
    constexpr uint32_t kTileBytes = kRowBytes * kRows;
    static_assert(kRowBytes % 16 == 0, "tile rows start on 16-byte boundaries (planes start on pages)");
    alignas(64) uint8_t tile[kTileBytes];
    for (uint32_t m = firstTileRow; m < lastTileRow; ++m) {
        const uint8_t *top[kRows][kChannels], *bottom[kRows][kChannels];
        for (uint32_t r = 0; r < kRows; ++r) {
            const uint32_t y = m * kRows + r;  // padded row of the position row
            for (uint32_t c = 0; c < kChannels; ++c) {
                top[r][c] = src[c] + size_t(Unpad(y, h)) * w;
                bottom[r][c] = src[c] + size_t(Unpad(y + 1, h)) * w;
            }
        }
        uint8_t *out = dst + size_t(m) * t.TileRowBytes();
        for (uint32_t k = 0; k < t.tilesAcross; ++k, out += kTileBytes) {
            const bool compare = same && same->load(std::memory_order_relaxed);
            uint8_t *to = compare ? tile : out;
            const uint32_t x0 = k * (kTexels - 1);  // padded column of the tile's first position
            if (x0 >= 1 && x0 + kTexels - 1 <= w) {
                for (uint32_t r = 0; r < kRows; ++r)
                    FillRow<kChannels, kTexels>(to + r * kRowBytes, top[r], bottom[r], x0 - 1, !compare);
            } else {
                for (uint32_t r = 0; r < kRows; ++r)
                    for (uint32_t i = 0; i < kTexels; ++i) {
                        const uint32_t sx = Unpad(x0 + i, w);
                        uint8_t *at = to + r * kRowBytes + i * kPositionBytes;
                        for (uint32_t c = 0; c < kChannels; ++c) {
                            at[c] = top[r][c][sx];
                            at[kChannels + c] = bottom[r][c][sx];
                        }
                    }
            }
            if (compare && std::memcmp(out, tile, kTileBytes) != 0) {
                same->store(false, std::memory_order_relaxed);
                std::memcpy(out, tile, kTileBytes);
            }
        }
    }
#if defined(__SSE2__)
    _mm_sfence();  // streamed rows complete before the workers report the copy done
#endif
}

}  // namespace

void CpuFrame::Clear() {
    width_ = height_ = 0;
    changed_ = true;
    chromaStart_ = 0;
    planes_.Clear();
}

bool CpuFrame::Load(const FrameFormatInfo &format, const uint8_t *data, uint32_t width, uint32_t height) {
    const uint32_t cw = width / 2, ch = height / 2;
    if (format.planeCount != 3 || cw == 0 || ch == 0) return false;
    // A frame of the size held is compared row by row while it is copied.
    const bool compare = width == width_ && height == height_;
    std::atomic<bool> same{compare};
    const PlaneTiling lumaTiles = LumaTiling(width, height), chromaTiles = ChromaTiling(width, height);
    if (!planes_.Resize(FramePlanesBytes(width, height))) {
        Clear();
        return false;
    }
    chromaStart_ = ChromaStart(width, height);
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
            CopyTiled<1, kLumaTileTexels, kLumaTileRows>(lumaTiles, y, width, height, planes_.Data(), first, last,
                                                         compareWith);
        } else {
            const uint32_t first = uint32_t(piece - lumaPieces) * kTileRows;
            const uint32_t last =
                first + kTileRows < chromaTiles.tilesDown ? first + kTileRows : chromaTiles.tilesDown;
            CopyTiled<2, kChromaTileTexels, kChromaTileRows>(chromaTiles, uv, cw, ch, planes_.Data() + chromaStart_, first, last,
                                                             compareWith);
        }
    });
    changed_ = !same.load();
    return true;
}

}  // namespace glimra
