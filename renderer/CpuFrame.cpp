#include "CpuFrame.h"

#include "RowWorkers.h"

#include <cstring>
#include <new>

namespace glimra {
namespace {

// Copies a w x h plane into a (w + 2) x (h + 2) buffer, repeating the edge texels.
void CopyPadded(const uint8_t *src, uint32_t w, uint32_t h, uint8_t *dst, uint32_t firstRow, uint32_t lastRow) {
    const size_t stride = size_t(w) + 2;
    for (uint32_t r = firstRow; r < lastRow; ++r) {
        const uint32_t sr = r == 0 ? 0 : r > h ? h - 1 : r - 1;
        const uint8_t *in = src + size_t(sr) * w;
        uint8_t *out = dst + size_t(r) * stride;
        out[0] = in[0];
        std::memcpy(out + 1, in, w);
        out[w + 1] = in[w - 1];
    }
}

}  // namespace

void CpuFrame::Clear() {
    width_ = height_ = 0;
    luma_.clear();
    u_.clear();
    v_.clear();
}

bool CpuFrame::Load(const FrameFormatInfo &format, const uint8_t *data, uint32_t width, uint32_t height) {
    const uint32_t cw = width / 2, ch = height / 2;
    if (format.planeCount != 3 || cw == 0 || ch == 0) return false;
    try {
        luma_.resize((size_t(width) + 2) * (size_t(height) + 2));
        u_.resize((size_t(cw) + 2) * (size_t(ch) + 2));
        v_.resize(u_.size());
    } catch (const std::bad_alloc &) {
        Clear();
        return false;
    }
    width_ = width;
    height_ = height;
    const uint8_t *y = data + PlaneOffsetBytes(format.planes[0].offset, width, height);
    const uint8_t *u = data + PlaneOffsetBytes(format.planes[1].offset, width, height);
    const uint8_t *v = data + PlaneOffsetBytes(format.planes[2].offset, width, height);
    // Luma rows in pieces across the workers; each chroma plane as one piece.
    constexpr uint32_t kRows = 256;
    const uint32_t lumaRows = height + 2, lumaPieces = (lumaRows + kRows - 1) / kRows;
    RunPieces(lumaPieces + 2, [&](size_t piece) {
        if (piece < lumaPieces) {
            const uint32_t first = uint32_t(piece) * kRows;
            CopyPadded(y, width, height, luma_.data(), first, first + kRows < lumaRows ? first + kRows : lumaRows);
        } else if (piece == lumaPieces) {
            CopyPadded(u, cw, ch, u_.data(), 0, ch + 2);
        } else {
            CopyPadded(v, cw, ch, v_.data(), 0, ch + 2);
        }
    });
    return true;
}

}  // namespace glimra
