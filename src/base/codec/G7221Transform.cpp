// DCT-IV of the wideband codec: five butterfly stages, a 10-point core on 32
// blocks, five rotation stages. Every stage reads the whole output of the
// previous one and writes a fresh array.
//
// The packed variant computes the same values with 128-bit integer vectors:
// the butterflies and the rotation stages run four or eight lanes at once;
// the products of a rotation are summed exactly (a 16 x 16 multiply-add
// cannot overflow 32 bits with these tables) and then doubled, saturated and
// rounded the way the scalar operators do it. The core uses packed sums for
// the blocks that cannot saturate and the scalar chain for the others.
#include <string.h>

#include "G7221Tables.h"
#include "base/codec/G7221Internal.h"
#include "base/codec/G7221Ops.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace g7221 {

namespace {

typedef const int16_t (*Pairs)[2];

Pairs ForwardRotation(int32_t h) {
    switch (h) {
        case 10: return g7221_dct_fwd_rotation_10;
        case 20: return g7221_dct_fwd_rotation_20;
        case 40: return g7221_dct_fwd_rotation_40;
        case 80: return g7221_dct_fwd_rotation_80;
        default: return g7221_dct_fwd_rotation_160;
    }
}

Pairs InverseRotation(int32_t h) {
    switch (h) {
        case 10: return g7221_dct_inv_rotation_10;
        case 20: return g7221_dct_inv_rotation_20;
        case 40: return g7221_dct_inv_rotation_40;
        case 80: return g7221_dct_inv_rotation_80;
        default: return g7221_dct_inv_rotation_160;
    }
}

// One butterfly stage over blocks of `len`: sums to the front, differences to
// the back in reverse order; halved (forward) or saturated (inverse).
void Butterflies(const int16_t *u, int16_t *v, int32_t len, bool halve) {
    for (int32_t b0 = 0; b0 < kFrame; b0 += len) {
        const int16_t *ub = u + b0;
        int16_t *vb = v + b0;
        for (int32_t i = 0; i < len / 2; ++i) {
            if (halve) {
                vb[i] = Lo16(LShr(LAdd(ub[2 * i], ub[2 * i + 1]), 1));
                vb[len - 1 - i] = Lo16(LShr(LSub(ub[2 * i], ub[2 * i + 1]), 1));
            } else {
                vb[i] = Add(ub[2 * i], ub[2 * i + 1]);
                vb[len - 1 - i] = Sub(ub[2 * i], ub[2 * i + 1]);
            }
        }
    }
}

void Core(const int16_t *u, int16_t *v, const int16_t (*core)[10]) {
    for (int32_t b0 = 0; b0 < kFrame; b0 += 10) {
        for (int32_t k = 0; k < 10; ++k) {
            int32_t acc = 0;
            for (int32_t i = 0; i < 10; ++i) acc = LMac(acc, u[b0 + i], core[i][k]);
            v[b0 + k] = Round(acc);
        }
    }
}

// One rotation stage over blocks of `len`; `shift` 1 doubles each sum first
// (inverse transform).
void Rotation(const int16_t *u, int16_t *v, int32_t len, Pairs t, bool doubled) {
    int32_t h = len / 2;
    for (int32_t b0 = 0; b0 < kFrame; b0 += len) {
        const int16_t *ub = u + b0;
        int16_t *vb = v + b0;
        for (int32_t i = 0; i < h; i += 2) {
            int16_t c0 = t[i][0], s0 = t[i][1], c1 = t[i + 1][0], s1 = t[i + 1][1];
            int32_t r0 = LMac(LMult(c0, ub[i]), (int16_t)-s0, ub[h + i]);
            int32_t r1 = LMac(LMult(s0, ub[i]), c0, ub[h + i]);
            int32_t r2 = LMac(LMult(c1, ub[i + 1]), s1, ub[h + i + 1]);
            int32_t r3 = LMac(LMult(s1, ub[i + 1]), (int16_t)-c1, ub[h + i + 1]);
            if (doubled) {
                r0 = LShl(r0, 1);
                r1 = LShl(r1, 1);
                r2 = LShl(r2, 1);
                r3 = LShl(r3, 1);
            }
            vb[i] = Round(r0);
            vb[len - 1 - i] = Round(r1);
            vb[i + 1] = Round(r2);
            vb[len - 2 - i] = Round(r3);
        }
    }
}

}  // namespace

void ForwardDctPlain(const int16_t *in, int16_t *out) {
    int16_t a[kFrame], b[kFrame];
    for (int32_t i = 0; i < kFrame; ++i) a[i] = Add(in[i], g7221_dct_fwd_bias[i]);
    int16_t *u = a, *v = b;
    for (int32_t k = 0; k < 5; ++k) {
        Butterflies(u, v, kFrame >> k, true);
        int16_t *t = u;
        u = v;
        v = t;
    }
    Core(u, v, g7221_dct_fwd_core);
    for (int32_t k = 4; k >= 0; --k) {
        int16_t *t = u;
        u = v;
        v = t;
        int32_t len = kFrame >> k;
        Rotation(u, v, len, ForwardRotation(len / 2), false);
    }
    memcpy(out, v, sizeof(int16_t) * kFrame);
}

// The first stage of the inverse transform adds the dither and halves.
static void InverseFirstStage(const int16_t *y, int16_t *z) {
    for (int32_t i = 0; i < kFrame / 2; ++i) {
        int16_t lo = y[2 * i], hi = y[2 * i + 1];
        z[i] = Lo16(LShr(LAdd(Add(lo, g7221_dct_inv_dither[2 * i]), hi), 1));
        z[kFrame - 1 - i] = Lo16(LShr(LSub(Add(lo, g7221_dct_inv_dither[2 * i + 1]), hi), 1));
    }
}

void InverseDctPlain(const int16_t *in, int16_t *out) {
    int16_t a[kFrame], b[kFrame];
    InverseFirstStage(in, a);
    int16_t *u = a, *v = b;
    for (int32_t k = 1; k < 5; ++k) {
        Butterflies(u, v, kFrame >> k, false);
        int16_t *t = u;
        u = v;
        v = t;
    }
    Core(u, v, g7221_dct_inv_core);
    for (int32_t k = 4; k >= 0; --k) {
        int16_t *t = u;
        u = v;
        v = t;
        int32_t len = kFrame >> k;
        Rotation(u, v, len, InverseRotation(len / 2), true);
    }
    for (int32_t i = 0; i < kFrame; ++i) out[i] = Sat16((int32_t)v[i] + g7221_dct_inv_bias[i]);
}

#if defined(__SSE2__)

namespace {

// Eight 16-bit lanes of (x + y) >> 1 computed in 32 bits (no saturation can
// occur), and the difference likewise.
inline __m128i HalfSum(__m128i x, __m128i y) {
    __m128i xl = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16), xh = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
    __m128i yl = _mm_srai_epi32(_mm_unpacklo_epi16(y, y), 16), yh = _mm_srai_epi32(_mm_unpackhi_epi16(y, y), 16);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(xl, yl), 1), _mm_srai_epi32(_mm_add_epi32(xh, yh), 1));
}
inline __m128i HalfDiff(__m128i x, __m128i y) {
    __m128i xl = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16), xh = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
    __m128i yl = _mm_srai_epi32(_mm_unpacklo_epi16(y, y), 16), yh = _mm_srai_epi32(_mm_unpackhi_epi16(y, y), 16);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_sub_epi32(xl, yl), 1), _mm_srai_epi32(_mm_sub_epi32(xh, yh), 1));
}

// Splits 16 consecutive samples into their 8 even and 8 odd ones.
inline void Deinterleave(const int16_t *p, __m128i *even, __m128i *odd) {
    __m128i a = _mm_loadu_si128((const __m128i *)p), b = _mm_loadu_si128((const __m128i *)(p + 8));
    // Sign-extend pairs into 32-bit lanes: low halves are the even samples.
    __m128i ae = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16), be = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
    __m128i ao = _mm_srai_epi32(a, 16), bo = _mm_srai_epi32(b, 16);
    *even = _mm_packs_epi32(ae, be);
    *odd = _mm_packs_epi32(ao, bo);
}

inline __m128i Reverse8(__m128i x) {
    x = _mm_shuffle_epi32(x, _MM_SHUFFLE(0, 1, 2, 3));
    x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_shufflehi_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
}

void ButterfliesPacked(const int16_t *u, int16_t *v, int32_t len, bool halve) {
    if (len % 16 != 0) {
        Butterflies(u, v, len, halve);
        return;
    }
    for (int32_t b0 = 0; b0 < kFrame; b0 += len) {
        const int16_t *ub = u + b0;
        int16_t *vb = v + b0;
        for (int32_t i = 0; i < len / 2; i += 8) {
            __m128i even, odd;
            Deinterleave(ub + 2 * i, &even, &odd);
            __m128i sum = halve ? HalfSum(even, odd) : _mm_adds_epi16(even, odd);
            __m128i diff = halve ? HalfDiff(even, odd) : _mm_subs_epi16(even, odd);
            _mm_storeu_si128((__m128i *)(vb + i), sum);
            _mm_storeu_si128((__m128i *)(vb + len - 8 - i), Reverse8(diff));
        }
    }
}

// Saturating doubling of 32-bit lanes, `times` times (0, 1 or 2), then the
// rounding to the upper 16 bits.
inline __m128i ClampEpi32(__m128i x, int32_t lo, int32_t hi) {
    __m128i vlo = _mm_set1_epi32(lo), vhi = _mm_set1_epi32(hi);
    __m128i over = _mm_cmpgt_epi32(x, vhi), under = _mm_cmpgt_epi32(vlo, x);
    x = _mm_or_si128(_mm_andnot_si128(over, x), _mm_and_si128(over, vhi));
    return _mm_or_si128(_mm_andnot_si128(under, x), _mm_and_si128(under, vlo));
}
inline __m128i ScaleRound(__m128i exact, int32_t shift) {
    // exact = a*b + c*d; the reference forms sat(2 * exact) (and doubles it
    // once more with saturation for the inverse transform), then rounds.
    int32_t limitHi = (int32_t)(0x7FFFFFFF >> shift), limitLo = (int32_t)((int32_t)0x80000000 >> shift);
    __m128i x = _mm_slli_epi32(ClampEpi32(exact, limitLo, limitHi), shift);
    // Rounding saturates at the top: clamp so that adding 0x8000 cannot wrap.
    x = ClampEpi32(x, (int32_t)0x80000000, 0x7FFF7FFF);
    return _mm_srai_epi32(_mm_add_epi32(x, _mm_set1_epi32(0x8000)), 16);
}

// Rotation stage, four pairs (i, i+1) at a time: lanes carry the products
// of (coefficient, sample) pairs for _mm_madd_epi16.
void RotationPacked(const int16_t *u, int16_t *v, int32_t len, Pairs t, bool doubled) {
    int32_t h = len / 2;
    if (h % 8 != 0) {
        Rotation(u, v, len, t, doubled);
        return;
    }
    int32_t shift = doubled ? 2 : 1;
    for (int32_t b0 = 0; b0 < kFrame; b0 += len) {
        const int16_t *ub = u + b0;
        int16_t *vb = v + b0;
        for (int32_t i = 0; i < h; i += 8) {
            __m128i xa = _mm_loadu_si128((const __m128i *)(ub + i));      // u[i..i+7]
            __m128i xb = _mm_loadu_si128((const __m128i *)(ub + h + i));  // u[h+i..h+i+7]
            __m128i lo = _mm_unpacklo_epi16(xa, xb);                       // (u[i], u[h+i]) pairs 0-3
            __m128i hi = _mm_unpackhi_epi16(xa, xb);                       // pairs 4-7
            // Coefficient pairs for the front outputs: even j (c, -s), odd j (c, s);
            // for the back outputs: even j (s, c), odd j (s, -c).
            alignas(16) int16_t front[16], back[16];
            for (int32_t j = 0; j < 8; ++j) {
                int16_t c = t[i + j][0], s = t[i + j][1];
                bool even = (j & 1) == 0;
                front[2 * j] = c;
                front[2 * j + 1] = even ? (int16_t)-s : s;
                back[2 * j] = s;
                back[2 * j + 1] = even ? c : (int16_t)-c;
            }
            __m128i f0 = _mm_madd_epi16(lo, _mm_load_si128((const __m128i *)front));
            __m128i f1 = _mm_madd_epi16(hi, _mm_load_si128((const __m128i *)(front + 8)));
            __m128i k0 = _mm_madd_epi16(lo, _mm_load_si128((const __m128i *)back));
            __m128i k1 = _mm_madd_epi16(hi, _mm_load_si128((const __m128i *)(back + 8)));
            __m128i fr = _mm_packs_epi32(ScaleRound(f0, shift), ScaleRound(f1, shift));
            __m128i bk = _mm_packs_epi32(ScaleRound(k0, shift), ScaleRound(k1, shift));
            _mm_storeu_si128((__m128i *)(vb + i), fr);
            _mm_storeu_si128((__m128i *)(vb + len - 8 - i), Reverse8(bk));
        }
    }
}

// The 10-point core with packed multiply-adds. The scalar chain saturates
// at every step; a block whose largest input keeps every partial sum below
// 2^31 (largest input x 2 x largest column sum of absolute table values) can
// have no saturation at all, and its exact sums are the scalar results. Other
// blocks take the scalar chain.
struct CorePairs {
    // For inputs (2p, 2p+1) and outputs 4g..4g+3: the two coefficients of
    // each output side by side, zeros past output 9.
    alignas(16) int16_t w[5][3][8];
    int64_t columnSumMax;
};

CorePairs MakeCorePairs(const int16_t (*core)[10]) {
    CorePairs t{};
    for (int32_t p = 0; p < 5; ++p) {
        for (int32_t g = 0; g < 3; ++g) {
            for (int32_t j = 0; j < 4; ++j) {
                int32_t k = 4 * g + j;
                t.w[p][g][2 * j] = k < 10 ? core[2 * p][k] : 0;
                t.w[p][g][2 * j + 1] = k < 10 ? core[2 * p + 1][k] : 0;
            }
        }
    }
    for (int32_t k = 0; k < 10; ++k) {
        int64_t sum = 0;
        for (int32_t i = 0; i < 10; ++i) sum += core[i][k] < 0 ? -core[i][k] : core[i][k];
        if (sum > t.columnSumMax) t.columnSumMax = sum;
    }
    return t;
}

void CorePacked(const int16_t *u, int16_t *v, const int16_t (*core)[10], const CorePairs &t) {
    const int64_t limit = 0x7FFFFFFF - 0x8000;  // room for the rounding as well
    for (int32_t b0 = 0; b0 < kFrame; b0 += 10) {
        const int16_t *ub = u + b0;
        int32_t maxAbs = 0;
        for (int32_t i = 0; i < 10; ++i) {
            int32_t a = ub[i] < 0 ? -(int32_t)ub[i] : ub[i];
            if (a > maxAbs) maxAbs = a;
        }
        if ((int64_t)maxAbs * 2 * t.columnSumMax >= limit) {
            for (int32_t k = 0; k < 10; ++k) {
                int32_t acc = 0;
                for (int32_t i = 0; i < 10; ++i) acc = LMac(acc, ub[i], core[i][k]);
                v[b0 + k] = Round(acc);
            }
            continue;
        }
        __m128i acc[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
        for (int32_t p = 0; p < 5; ++p) {
            uint32_t pair = (uint32_t)(uint16_t)ub[2 * p] | (uint32_t)(uint16_t)ub[2 * p + 1] << 16;
            __m128i pv = _mm_set1_epi32((int32_t)pair);
            for (int32_t g = 0; g < 3; ++g) {
                acc[g] = _mm_add_epi32(acc[g], _mm_madd_epi16(pv, _mm_load_si128((const __m128i *)t.w[p][g])));
            }
        }
        const __m128i half = _mm_set1_epi32(0x8000);
        alignas(16) int16_t r[16];
        for (int32_t g = 0; g < 3; g += 2) {
            __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(acc[g], 1), half), 16);
            __m128i hi = g + 1 < 3 ? _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(acc[g + 1], 1), half), 16)
                                   : _mm_setzero_si128();
            _mm_store_si128((__m128i *)(r + 4 * g), _mm_packs_epi32(lo, hi));
        }
        memcpy(v + b0, r, sizeof(int16_t) * 10);
    }
}

const CorePairs &ForwardCorePairs() {
    static const CorePairs t = MakeCorePairs(g7221_dct_fwd_core);
    return t;
}

const CorePairs &InverseCorePairs() {
    static const CorePairs t = MakeCorePairs(g7221_dct_inv_core);
    return t;
}

void ForwardDctPacked(const int16_t *in, int16_t *out) {
    alignas(16) int16_t a[kFrame], b[kFrame];
    for (int32_t i = 0; i < kFrame; i += 8) {
        __m128i x = _mm_loadu_si128((const __m128i *)(in + i));
        __m128i bias = _mm_loadu_si128((const __m128i *)(g7221_dct_fwd_bias + i));
        _mm_store_si128((__m128i *)(a + i), _mm_adds_epi16(x, bias));
    }
    int16_t *u = a, *v = b;
    for (int32_t k = 0; k < 5; ++k) {
        ButterfliesPacked(u, v, kFrame >> k, true);
        int16_t *t = u;
        u = v;
        v = t;
    }
    CorePacked(u, v, g7221_dct_fwd_core, ForwardCorePairs());
    for (int32_t k = 4; k >= 0; --k) {
        int16_t *t = u;
        u = v;
        v = t;
        int32_t len = kFrame >> k;
        RotationPacked(u, v, len, ForwardRotation(len / 2), false);
    }
    memcpy(out, v, sizeof(int16_t) * kFrame);
}

void InverseDctPacked(const int16_t *in, int16_t *out) {
    alignas(16) int16_t a[kFrame], b[kFrame];
    InverseFirstStage(in, a);
    int16_t *u = a, *v = b;
    for (int32_t k = 1; k < 5; ++k) {
        ButterfliesPacked(u, v, kFrame >> k, false);
        int16_t *t = u;
        u = v;
        v = t;
    }
    CorePacked(u, v, g7221_dct_inv_core, InverseCorePairs());
    for (int32_t k = 4; k >= 0; --k) {
        int16_t *t = u;
        u = v;
        v = t;
        int32_t len = kFrame >> k;
        RotationPacked(u, v, len, InverseRotation(len / 2), true);
    }
    for (int32_t i = 0; i < kFrame; i += 8) {
        __m128i x = _mm_load_si128((const __m128i *)(v + i));
        __m128i bias = _mm_loadu_si128((const __m128i *)(g7221_dct_inv_bias + i));
        _mm_storeu_si128((__m128i *)(out + i), _mm_adds_epi16(x, bias));
    }
}

}  // namespace

const DctFunction kForwardDctPacked = ForwardDctPacked;
const DctFunction kInverseDctPacked = InverseDctPacked;

#else

const DctFunction kForwardDctPacked = nullptr;
const DctFunction kInverseDctPacked = nullptr;

#endif

}  // namespace g7221
