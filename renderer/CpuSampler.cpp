#include "CpuSampler.h"

#include "RowWorkers.h"

#include <cstring>

namespace glimra {
namespace {

// BT.601 coefficients of the programs, scaled by 2^13; samples are in 1/256
// of a level, so sums are in 2^-21 of a level.
constexpr int32_t kY = 9538;      // 1.1643
constexpr int32_t kRV = 13073;    // 1.5958
constexpr int32_t kGU = 3209;     // 0.39173
constexpr int32_t kGV = 6659;     // 0.81290
constexpr int32_t kBU = 16523;    // 2.017
constexpr int32_t kYOffset = 4080;     // 0.0625 * 255 * 256
constexpr int32_t kCOffset = 32640;    // 0.5 * 255 * 256
constexpr int kShift = 21;

inline uint32_t Clamp8(int32_t v) {
    v = (v + (1 << (kShift - 1))) >> kShift;
    return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// 2 x 2 blend with weights in 1/256, rounded to a whole level as the device's
// filter of 8-bit textures gives it to the program; the result in 1/256 of a
// level.
inline int32_t Blend(const uint8_t *p, uint32_t stride, int32_t wx, int32_t wy) {
    const int32_t top = int32_t(p[0]) * 256 + (int32_t(p[1]) - int32_t(p[0])) * wx;
    const int32_t bottom = int32_t(p[stride]) * 256 + (int32_t(p[stride + 1]) - int32_t(p[stride])) * wx;
    return ((top * 256 + (bottom - top) * wy + 32768) >> 16) << 8;
}

}  // namespace

void SampleRows(const RemapTable &table, const CpuFrame &frame, uint8_t *bgra, size_t pitch, uint32_t firstRow,
                uint32_t lastRow) {
    const uint32_t w = table.geometry.viewWidth;
    const uint8_t *luma = frame.Luma(), *planeU = frame.U(), *planeV = frame.V();
    const uint32_t ls = table.lumaStride, cs = table.chromaStride;
    for (uint32_t j = firstRow; j < lastRow; ++j) {
        const RemapEntry *e = table.entries.data() + size_t(j) * w;
        uint32_t *out = reinterpret_cast<uint32_t *>(bgra + size_t(j) * pitch);
        for (uint32_t i = 0; i < w; ++i) {
            const RemapEntry &m = e[i];
            if (m.luma == kBlack) {
                out[i] = 0xFF000000u;
                continue;
            }
            const int32_t y = (Blend(luma + m.luma, ls, m.lumaX, m.lumaY) - kYOffset) * kY;
            const int32_t u = Blend(planeU + m.chroma, cs, m.chromaX, m.chromaY) - kCOffset;
            const int32_t v = Blend(planeV + m.chroma, cs, m.chromaX, m.chromaY) - kCOffset;
            const uint32_t r = Clamp8(y + kRV * v);
            const uint32_t g = Clamp8(y - kGU * u - kGV * v);
            const uint32_t b = Clamp8(y + kBU * u);
            out[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
}

void SampleView(const RemapTable &table, const CpuFrame &frame, uint8_t *bgra, size_t pitch) {
    const uint32_t h = table.geometry.viewHeight;
    constexpr uint32_t kRowsPerPiece = 16;
    RunPieces((h + kRowsPerPiece - 1) / kRowsPerPiece, [&](size_t piece) {
        const uint32_t first = uint32_t(piece) * kRowsPerPiece;
        SampleRows(table, frame, bgra, pitch, first, first + kRowsPerPiece < h ? first + kRowsPerPiece : h);
    });
}

}  // namespace glimra
