// Pieces shared by the wideband codec's encoder, decoder and transforms.
#ifndef CODEC_G7221_INTERNAL_H
#define CODEC_G7221_INTERNAL_H

#include <stdint.h>

namespace g7221 {

constexpr int32_t kFrame = 320;
constexpr int32_t kRegions = 14;
constexpr int32_t kRegionSize = 20;
constexpr int32_t kCodedCoefs = kRegions * kRegionSize;  // 280
constexpr int32_t kCategories = 8;
constexpr int32_t kBalance = 15;  // category-control possibilities - 1

// DCT-IV of 320 points: the forward one (encoder) with its input bias, the
// inverse one (decoder) with its dither and output bias. `in` is not changed.
typedef void (*DctFunction)(const int16_t *in, int16_t *out);
void ForwardDctPlain(const int16_t *in, int16_t *out);
void InverseDctPlain(const int16_t *in, int16_t *out);
// Packed variants; the same results bit for bit. Null where the build has no
// packed instructions.
extern const DctFunction kForwardDctPacked;
extern const DctFunction kInverseDctPacked;

// Categorisation shared by encoder and decoder: categories and balance list
// from the available bits and the power indices.
void Categorise(int32_t availableBits, const int16_t *power, int16_t *category, int16_t *balance);

}  // namespace g7221

#endif  // CODEC_G7221_INTERNAL_H
