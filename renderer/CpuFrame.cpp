#include "CpuFrame.h"

#include "RowWorkers.h"

#include <atomic>
#include <cstring>

namespace glimra {
namespace {

constexpr size_t kSlack = 4;

// Copies a w x h plane into a (w + 2) x (h + 2) buffer, repeating the edge
// texels; when `same` is given, rows equal to what the buffer holds are left
// as they are and *same is cleared at the first row that differs.
void CopyPadded(const uint8_t *src, uint32_t w, uint32_t h, uint8_t *dst, uint32_t firstRow, uint32_t lastRow,
                std::atomic<bool> *same) {
    const size_t stride = size_t(w) + 2;
    for (uint32_t r = firstRow; r < lastRow; ++r) {
        const uint32_t sr = r == 0 ? 0 : r > h ? h - 1 : r - 1;
        const uint8_t *in = src + size_t(sr) * w;
        uint8_t *out = dst + size_t(r) * stride;
        if (same && std::memcmp(out + 1, in, w) == 0) continue;  // the edges follow the row
        if (same) same->store(false, std::memory_order_relaxed);
        out[0] = in[0];
        std::memcpy(out + 1, in, w);
        out[w + 1] = in[w - 1];
    }
}

// Interleaves rows of a U and a V plane (w x h each) into a padded buffer of
// (w + 2) x (h + 2) U, V pairs, repeating the edge texels.
void InterleavePadded(const uint8_t *u, const uint8_t *v, uint32_t w, uint32_t h, uint8_t *dst, uint32_t firstRow,
                      uint32_t lastRow, std::atomic<bool> *same) {
    const size_t stride = (size_t(w) + 2) * 2;
    for (uint32_t r = firstRow; r < lastRow; ++r) {
        const uint32_t sr = r == 0 ? 0 : r > h ? h - 1 : r - 1;
        const uint8_t *inU = u + size_t(sr) * w, *inV = v + size_t(sr) * w;
        uint8_t *out = dst + size_t(r) * stride;
        if (same) {
            bool equal = true;
            for (uint32_t x = 0; x < w && equal; ++x) equal = out[2 + 2 * x] == inU[x] && out[3 + 2 * x] == inV[x];
            if (equal) continue;
            same->store(false, std::memory_order_relaxed);
        }
        out[0] = inU[0];
        out[1] = inV[0];
        for (uint32_t x = 0; x < w; ++x) {
            out[2 + 2 * x] = inU[x];
            out[3 + 2 * x] = inV[x];
        }
        out[2 * w + 2] = inU[w - 1];
        out[2 * w + 3] = inV[w - 1];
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
    if (!luma_.Resize((size_t(width) + 2) * (size_t(height) + 2) + kSlack) ||
        !chroma_.Resize((size_t(cw) + 2) * (size_t(ch) + 2) * 2 + kSlack)) {
        Clear();
        return false;
    }
    width_ = width;
    height_ = height;
    const uint8_t *y = data + PlaneOffsetBytes(format.planes[0].offset, width, height);
    const uint8_t *u = data + PlaneOffsetBytes(format.planes[1].offset, width, height);
    const uint8_t *v = data + PlaneOffsetBytes(format.planes[2].offset, width, height);
    // Rows in pieces across the workers: luma pieces first, then chroma pieces.
    constexpr uint32_t kRows = 256;
    const uint32_t lumaRows = height + 2, lumaPieces = (lumaRows + kRows - 1) / kRows;
    const uint32_t chromaRows = ch + 2, chromaPieces = (chromaRows + kRows - 1) / kRows;
    RunPieces(lumaPieces + chromaPieces, [&](size_t piece) {
        if (piece < lumaPieces) {
            const uint32_t first = uint32_t(piece) * kRows;
            CopyPadded(y, width, height, luma_.Data(), first, first + kRows < lumaRows ? first + kRows : lumaRows,
                       compare ? &same : nullptr);
        } else {
            const uint32_t first = uint32_t(piece - lumaPieces) * kRows;
            InterleavePadded(u, v, cw, ch, chroma_.Data(), first,
                             first + kRows < chromaRows ? first + kRows : chromaRows, compare ? &same : nullptr);
        }
    });
    changed_ = !same.load();
    return true;
}

}  // namespace glimra
