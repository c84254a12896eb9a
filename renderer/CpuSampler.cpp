#include "CpuSampler.h"

#include "RowWorkers.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace glimra {
namespace {

// BT.601 coefficients of the programs, scaled by 2^13. Samples are whole
// levels times 256, so sums are in 2^-21 of a level.
constexpr int32_t kY = 9538;      // 1.1643
constexpr int32_t kRV = 13073;    // 1.5958
constexpr int32_t kGU = 3209;     // 0.39173
constexpr int32_t kGV = 6659;     // 0.81290
constexpr int32_t kBU = 16523;    // 2.017
constexpr int32_t kYOffset = 4080;   // 0.0625 * 255 * 256
constexpr int32_t kCOffset = 32640;  // 0.5 * 255 * 256
constexpr int kShift = 21;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// The sampler starts loading the cache lines that a row reads this many rows
// ahead of it, spread over the steps of the row before.
constexpr uint32_t kAheadRows = 3;

inline uint32_t Clamp8(int32_t v) {
    v = (v + (1 << (kShift - 1))) >> kShift;
    return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// 2 x 2 blend with weights in 1/256, rounded to a whole level as the device's
// filter of 8-bit textures hands it to the program.
inline int32_t Blend(int32_t topLeft, int32_t topRight, int32_t bottomLeft, int32_t bottomRight, int32_t wx,
                     int32_t wy) {
    const int32_t top = topLeft * (256 - wx) + topRight * wx;
    const int32_t bottom = bottomLeft * (256 - wx) + bottomRight * wx;
    return (top * (256 - wy) + bottom * wy + 32768) >> 16;
}

inline uint32_t Pixel(const RemapTable &t, const CpuFrame &frame, size_t at) {
    const uint32_t lo = t.luma[at];
    if (lo == kBlack) return kOpaqueBlack;
    const uint32_t wt = t.weights[at];
    const int32_t wlx = int32_t(wt & 255), wly = int32_t((wt >> 8) & 255);
    const int32_t wcx = int32_t((wt >> 16) & 255), wcy = int32_t(wt >> 24);
    const uint8_t *l = frame.Luma() + lo;               // top left, bottom left, top right, bottom right
    const uint8_t *c = frame.Chroma() + t.chroma[at];  // the same as U, V pairs
    const int32_t y = (Blend(l[0], l[2], l[1], l[3], wlx, wly) * 256 - kYOffset) * kY;
    const int32_t u = Blend(c[0], c[4], c[2], c[6], wcx, wcy) * 256 - kCOffset;
    const int32_t v = Blend(c[1], c[5], c[3], c[7], wcx, wcy) * 256 - kCOffset;
    return kOpaqueBlack | (Clamp8(y + kRV * v) << 16) | (Clamp8(y - kGU * u - kGV * v) << 8) | Clamp8(y + kBU * u);
}

void SampleRowsScalar(const RemapTable &t, const CpuFrame &frame, uint8_t *bgra, size_t pitch, uint32_t firstRow,
                      uint32_t lastRow) {
    const uint32_t w = t.geometry.viewWidth;
    for (uint32_t j = firstRow; j < lastRow; ++j) {
        uint32_t *out = reinterpret_cast<uint32_t *>(bgra + size_t(j) * pitch);
        for (uint32_t i = 0; i < w; ++i) out[i] = Pixel(t, frame, size_t(j) * w + i);
    }
}

#if defined(__x86_64__)
// Eight pixels at a time. A luma block is one 32-bit load, the U and V
// blocks of a pixel one 64-bit load; the arithmetic is the scalar code's,
// lane by lane.
// Blends texel pairs given as 16-bit lanes (left, right) of the top and bottom row.
__attribute__((target("avx2"))) inline __m256i BlendLanes(__m256i top, __m256i bottom, __m256i wx, __m256i wy) {
    const __m256i full = _mm256_set1_epi32(256);
    const __m256i weights = _mm256_or_si256(_mm256_sub_epi32(full, wx), _mm256_slli_epi32(wx, 16));
    const __m256i t = _mm256_madd_epi16(top, weights);
    const __m256i b = _mm256_madd_epi16(bottom, weights);
    const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(t, _mm256_sub_epi32(full, wy)), _mm256_mullo_epi32(b, wy));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
}

// Byte shuffle that spreads bytes a and b of each 32-bit lane into two 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i SpreadBytes(char a, char b) {
    const char z = char(-128);
    return _mm256_setr_epi8(a, z, b, z, char(a + 4), z, char(b + 4), z, char(a + 8), z, char(b + 8), z, char(a + 12),
                            z, char(b + 12), z, a, z, b, z, char(a + 4), z, char(b + 4), z, char(a + 8), z,
                            char(b + 8), z, char(a + 12), z, char(b + 12), z);
}

// Byte shuffle for two 64-bit chroma blocks per 128-bit lane (blocks p, q):
// the U (c = 0) or V (c = 1) top pairs of p and q, then their bottom pairs,
// as 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i ChromaPairs(char c) {
    const char z = char(-128);
    const char o[8] = {0, 4, 8, 12, 2, 6, 10, 14};
    return _mm256_setr_epi8(char(c + o[0]), z, char(c + o[1]), z, char(c + o[2]), z, char(c + o[3]), z,
                            char(c + o[4]), z, char(c + o[5]), z, char(c + o[6]), z, char(c + o[7]), z,
                            char(c + o[0]), z, char(c + o[1]), z, char(c + o[2]), z, char(c + o[3]), z,
                            char(c + o[4]), z, char(c + o[5]), z, char(c + o[6]), z, char(c + o[7]), z);
}

inline uint32_t Load32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t Load64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The luma blocks of eight pixels, one 32-bit lane each. Single loads put
// into their lanes take less than half the time of the gather instruction on
// the processors measured.
__attribute__((target("avx2"))) inline __m256i LumaBlocks(const uint8_t *luma, const uint32_t *at) {
    __m128i lo = _mm_cvtsi32_si128(int(Load32(luma + at[0])));
    lo = _mm_insert_epi32(lo, int(Load32(luma + at[1])), 1);
    lo = _mm_insert_epi32(lo, int(Load32(luma + at[2])), 2);
    lo = _mm_insert_epi32(lo, int(Load32(luma + at[3])), 3);
    __m128i hi = _mm_cvtsi32_si128(int(Load32(luma + at[4])));
    hi = _mm_insert_epi32(hi, int(Load32(luma + at[5])), 1);
    hi = _mm_insert_epi32(hi, int(Load32(luma + at[6])), 2);
    hi = _mm_insert_epi32(hi, int(Load32(luma + at[7])), 3);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// The chroma blocks of four pixels, one 64-bit lane each (pixels a, b in the
// low 128 bits, c, d in the high).
__attribute__((target("avx2"))) inline __m256i ChromaBlocks(const uint8_t *chroma, uint32_t a, uint32_t b, uint32_t c,
                                                            uint32_t d) {
    const __m128i lo = _mm_insert_epi64(_mm_cvtsi64_si128(int64_t(Load64(chroma + a))), int64_t(Load64(chroma + b)), 1);
    const __m128i hi = _mm_insert_epi64(_mm_cvtsi64_si128(int64_t(Load64(chroma + c))), int64_t(Load64(chroma + d)), 1);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Eight pixels to the view; streamed where the address allows it.
template <ViewStore kStore>
__attribute__((target("avx2"))) inline void Store(uint32_t *to, __m256i px) {
    if (kStore == ViewStore::Streamed && (reinterpret_cast<uintptr_t>(to) & 31) == 0)
        _mm256_stream_si256(reinterpret_cast<__m256i *>(to), px);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), px);
}

// A channel's sums as levels, rounded; the packs into bytes clamp them to 0..255.
__attribute__((target("avx2"))) inline __m256i Level(__m256i sum) {
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << (kShift - 1))), kShift);
}

// Loads the cache lines of a row (RemapTable::lines) into the caches, a
// share of them at each step of the row being drawn.
class LineLoader {
public:
    LineLoader(const RemapTable &t, const uint8_t *planes) : t_(t), planes_(planes) {}

    void LoadRow(uint32_t row) {
        Start(row, 1);
        Step();
    }
    void Start(uint32_t row, uint32_t steps) {
        const std::vector<uint32_t> &lines = t_.lines[row];
        next_ = lines.data();
        end_ = lines.data() + lines.size();
        perStep_ = uint32_t((lines.size() + steps - 1) / steps);
    }
    void Step() {
        for (uint32_t n = perStep_; n && next_ < end_; --n, ++next_)
            _mm_prefetch(reinterpret_cast<const char *>(planes_ + *next_), _MM_HINT_T0);
    }

private:
    const RemapTable &t_;
    const uint8_t *planes_;
    const uint32_t *next_ = nullptr, *end_ = nullptr;
    uint32_t perStep_ = 0;
};

template <ViewStore kStore>
__attribute__((target("avx2"))) void SampleRowsAvx2(const RemapTable &t, const CpuFrame &frame, uint8_t *bgra,
                                                    size_t pitch, uint32_t firstRow, uint32_t lastRow) {
    const uint32_t w = t.geometry.viewWidth;
    const uint8_t *luma = frame.Luma(), *chroma = frame.Chroma();
    const __m256i lumaTop = SpreadBytes(0, 2), lumaBottom = SpreadBytes(1, 3);
    const __m256i chromaU = ChromaPairs(0), chromaV = ChromaPairs(1);
    const __m256i black = _mm256_set1_epi32(int(kBlack));
    const __m256i opaque = _mm256_set1_epi32(int(kOpaqueBlack));
    const __m256i byte = _mm256_set1_epi32(255);
    const __m256i toPixels =
        _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    LineLoader loader(t, frame.Planes());
    for (uint32_t j = firstRow; j < lastRow && j < firstRow + kAheadRows; ++j) loader.LoadRow(j);
    const uint32_t steps = w / 8 ? w / 8 : 1;
    for (uint32_t j = firstRow; j < lastRow; ++j) {
        const size_t row = size_t(j) * w;
        uint32_t *out = reinterpret_cast<uint32_t *>(bgra + size_t(j) * pitch);
        if (j + kAheadRows < lastRow) loader.Start(j + kAheadRows, steps);
        uint32_t i = 0;
        for (; i + 8 <= w; i += 8) {
            loader.Step();
            const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&t.luma[row + i]));
            const __m256i isBlack = _mm256_cmpeq_epi32(lo, black);
            if (_mm256_movemask_epi8(isBlack) == -1) {
                Store<kStore>(out + i, opaque);
                continue;
            }
            const __m256i lumaAt = _mm256_andnot_si256(isBlack, lo);  // black lanes read texel 0
            const __m256i wt = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&t.weights[row + i]));
            const __m256i wlx = _mm256_and_si256(wt, byte);
            const __m256i wly = _mm256_and_si256(_mm256_srli_epi32(wt, 8), byte);
            const __m256i wcx = _mm256_and_si256(_mm256_srli_epi32(wt, 16), byte);
            const __m256i wcy = _mm256_srli_epi32(wt, 24);
            alignas(32) uint32_t lumaAt8[8];
            _mm256_store_si256(reinterpret_cast<__m256i *>(lumaAt8), lumaAt);
            const __m256i lb = LumaBlocks(luma, lumaAt8);
            const __m256i yl = BlendLanes(_mm256_shuffle_epi8(lb, lumaTop), _mm256_shuffle_epi8(lb, lumaBottom), wlx, wly);
            // Pixels 0 1 4 5 in the first register and 2 3 6 7 in the second, so
            // that joining their halves lane by lane gives pixels 0 to 7 in order.
            const uint32_t *chromaAt = &t.chroma[row + i];
            const __m256i c0 = ChromaBlocks(chroma, chromaAt[0], chromaAt[1], chromaAt[4], chromaAt[5]);
            const __m256i c1 = ChromaBlocks(chroma, chromaAt[2], chromaAt[3], chromaAt[6], chromaAt[7]);
            const __m256i u0 = _mm256_shuffle_epi8(c0, chromaU), u1 = _mm256_shuffle_epi8(c1, chromaU);
            const __m256i v0 = _mm256_shuffle_epi8(c0, chromaV), v1 = _mm256_shuffle_epi8(c1, chromaV);
            const __m256i ul = BlendLanes(_mm256_unpacklo_epi64(u0, u1), _mm256_unpackhi_epi64(u0, u1), wcx, wcy);
            const __m256i vl = BlendLanes(_mm256_unpacklo_epi64(v0, v1), _mm256_unpackhi_epi64(v0, v1), wcx, wcy);
            const __m256i y = _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_slli_epi32(yl, 8), _mm256_set1_epi32(kYOffset)),
                                                 _mm256_set1_epi32(kY));
            const __m256i u = _mm256_sub_epi32(_mm256_slli_epi32(ul, 8), _mm256_set1_epi32(kCOffset));
            const __m256i v = _mm256_sub_epi32(_mm256_slli_epi32(vl, 8), _mm256_set1_epi32(kCOffset));
            const __m256i r = Level(_mm256_add_epi32(y, _mm256_mullo_epi32(v, _mm256_set1_epi32(kRV))));
            const __m256i g = Level(_mm256_sub_epi32(_mm256_sub_epi32(y, _mm256_mullo_epi32(u, _mm256_set1_epi32(kGU))),
                                                     _mm256_mullo_epi32(v, _mm256_set1_epi32(kGV))));
            const __m256i b = Level(_mm256_add_epi32(y, _mm256_mullo_epi32(u, _mm256_set1_epi32(kBU))));
            // Per 128-bit lane: B of four pixels, G, R, then alpha, as saturated
            // bytes; the shuffle puts each pixel's four bytes together.
            const __m256i planes = _mm256_packus_epi16(_mm256_packs_epi32(b, g), _mm256_packs_epi32(r, byte));
            __m256i px = _mm256_shuffle_epi8(planes, toPixels);
            px = _mm256_blendv_epi8(px, opaque, isBlack);
            Store<kStore>(out + i, px);
        }
        for (; i < w; ++i) out[i] = Pixel(t, frame, row + i);  // the row's last pixels
    }
    if (kStore == ViewStore::Streamed) _mm_sfence();  // streamed rows complete before the caller goes on
}

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

}  // namespace

void SampleRows(const RemapTable &table, const CpuFrame &frame, uint8_t *bgra, size_t pitch, uint32_t firstRow,
                uint32_t lastRow, SampleCode code, ViewStore store) {
#if defined(__x86_64__)
    if (code != SampleCode::Scalar && HaveAvx2()) {
        if (store == ViewStore::Streamed)
            SampleRowsAvx2<ViewStore::Streamed>(table, frame, bgra, pitch, firstRow, lastRow);
        else
            SampleRowsAvx2<ViewStore::Cached>(table, frame, bgra, pitch, firstRow, lastRow);
        return;
    }
#endif
    (void)code;
    (void)store;
    SampleRowsScalar(table, frame, bgra, pitch, firstRow, lastRow);
}

void SampleViews(const ViewTarget *views, size_t count, const CpuFrame &frame, ViewStore store) {
    // About two pieces of each view a thread: enough to even out rows of
    // unequal cost, few enough that each thread keeps long runs of neighbouring
    // rows (their texels share cache lines). The pieces of all views go to the
    // workers in one call, so they are woken once.
    constexpr size_t kMaxViews = 32;
    if (count == 0 || count > kMaxViews) return;
    uint32_t rowsPerPiece[kMaxViews];
    size_t firstPiece[kMaxViews + 1];
    firstPiece[0] = 0;
    for (size_t v = 0; v < count; ++v) {
        const uint32_t h = views[v].table->geometry.viewHeight;
        const uint32_t share = uint32_t((h + 2 * PieceThreads() - 1) / (2 * PieceThreads()));
        rowsPerPiece[v] = share < 16 ? 16 : share;
        firstPiece[v + 1] = firstPiece[v] + (h + rowsPerPiece[v] - 1) / rowsPerPiece[v];
    }
    RunPieces(firstPiece[count], [&](size_t piece) {
        size_t v = 0;
        while (piece >= firstPiece[v + 1]) ++v;
        const ViewTarget &view = views[v];
        const uint32_t h = view.table->geometry.viewHeight;
        const uint32_t first = uint32_t(piece - firstPiece[v]) * rowsPerPiece[v];
        SampleRows(*view.table, frame, view.bgra, view.pitch, first,
                   first + rowsPerPiece[v] < h ? first + rowsPerPiece[v] : h, SampleCode::Best, store);
    });
}

void SampleView(const RemapTable &table, const CpuFrame &frame, uint8_t *bgra, size_t pitch, ViewStore store) {
    const ViewTarget view{&table, bgra, pitch};
    SampleViews(&view, 1, frame, store);
}

}  // namespace glimra
