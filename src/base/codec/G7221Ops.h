// The 16/32-bit saturating fixed-point operators of the wideband codec. Each
// behaves as the codec's arithmetic requires; plain C++ arithmetic is used
// only where a step calls for it.
#ifndef CODEC_G7221_OPS_H
#define CODEC_G7221_OPS_H

#include <stdint.h>

namespace g7221 {

// Fixed-point helpers that clamp to the 16- or 32-bit range where plain arithmetic would wrap. The
// 16-bit operations widen to 32 bits and the 32-bit sums to 64 before clamping, and shifts accept
// negative counts by handing over to the opposite shift. Encoder, decoder and transforms rely on
// these exact limits, so a change here alters coded bits and samples.
constexpr int32_t kMax32 = 0x7FFFFFFF;
constexpr int32_t kMin32 = (int32_t)0x80000000;

inline int16_t Sat16(int32_t x) { return (int16_t)(x > 32767 ? 32767 : (x < -32768 ? -32768 : x)); }
inline int32_t Sat32(int64_t x) { return (int32_t)(x > kMax32 ? kMax32 : (x < kMin32 ? kMin32 : x)); }
// Keeps the low 16 bits without clamping: 32768 becomes -32768.
inline int16_t Lo16(int32_t x) { return (int16_t)(uint16_t)(uint32_t)x; }

inline int16_t Add(int16_t a, int16_t b) { return Sat16((int32_t)a + b); }
inline int16_t Sub(int16_t a, int16_t b) { return Sat16((int32_t)a - b); }
inline int16_t Negate(int16_t a) { return a == -32768 ? 32767 : (int16_t)-a; }
inline int16_t AbsS(int16_t a) { return a == -32768 ? 32767 : (int16_t)(a < 0 ? -a : a); }
inline int16_t Mult(int16_t a, int16_t b) { return Sat16(((int32_t)a * b) >> 15); }

// Declared ahead because the two shifts call each other.
inline int16_t Shl(int16_t a, int32_t n);
inline int16_t Shr(int16_t a, int32_t n) {
    if (n < 0) return Shl(a, -n);
    if (n >= 15) return (int16_t)(a < 0 ? -1 : 0);
    return (int16_t)(a >> n);
}
inline int16_t Shl(int16_t a, int32_t n) {
    if (n < 0) return Shr(a, -n);
    if (a == 0) return 0;
    if (n > 15) return (int16_t)(a > 0 ? 32767 : -32768);
    return Sat16((int32_t)a * (1 << n));
}

inline int32_t LMult(int16_t a, int16_t b) {
    // The one product whose doubling exceeds 32 bits.
    if (a == -32768 && b == -32768) return kMax32;
    return (int32_t)a * b * 2;
}
inline int32_t LMult0(int16_t a, int16_t b) { return (int32_t)a * b; }
inline int32_t LAdd(int32_t a, int32_t b) { return Sat32((int64_t)a + b); }
inline int32_t LSub(int32_t a, int32_t b) { return Sat32((int64_t)a - b); }
inline int32_t LMac(int32_t acc, int16_t a, int16_t b) { return LAdd(acc, LMult(a, b)); }

inline int32_t LShl(int32_t x, int32_t n);
inline int32_t LShr(int32_t x, int32_t n) {
    if (n < 0) return LShl(x, -n);
    if (n >= 31) return x < 0 ? -1 : 0;
    return x >> n;
}
inline int32_t LShl(int32_t x, int32_t n) {
    if (n <= 0) return LShr(x, -n);
    // Doubles bit by bit so that clamping happens before an overflow.
    for (; n > 0; --n) {
        if (x > 0x3FFFFFFF) return kMax32;
        if (x < -0x40000000) return kMin32;
        x *= 2;
    }
    return x;
}

// Rounds to the upper half: 0x18000 gives 2.
inline int16_t Round(int32_t x) { return (int16_t)(LAdd(x, 32768) >> 16); }

inline int16_t NormS(int16_t a) {
    if (a == 0) return 0;
    // Handled apart because its complement is 0, which would never leave the loop.
    if (a == -1) return 15;
    int32_t v = a < 0 ? ~a : a;
    int32_t n = 0;
    while (v < 16384) {
        v <<= 1;
        ++n;
    }
    return (int16_t)n;
}

}  // namespace g7221

#endif  // CODEC_G7221_OPS_H
