/*
 * Converts samples by arithmetic instead of lookup tables: the compress functions find a segment
 * and a four-bit step within it, and the expand functions return the middle of that step.
 * G711Encode and G711Decode apply them over arrays.
 */
#include "base/codec/G711.h"

uint8_t G711ALawCompress(int16_t sample) {
    int32_t x = sample;
    // One's complement for negative samples keeps -1 and 0 in the same step.
    int32_t m = x >= 0 ? (x >> 4) : ((~x) >> 4);
    int32_t code;
    if (m > 15) {
        int32_t e = 1;
        // Sample 1000 gives m = 62, halved once to 31 with e = 2, so code is 47 and the result
        // 0xFA, which expands to 1008.
        while (m > 31) {
            m >>= 1;
            ++e;
        }
        code = m - 16 + 16 * e;
    } else {
        code = m;
    }
    if (x >= 0) code |= 0x80;
    return (uint8_t)(code ^ 0x55);
}

int16_t G711ALawExpand(uint8_t code) {
    int32_t v = (code ^ 0x55) & 0x7F;
    int32_t e = v >> 4;
    int32_t m = v & 0x0F;
    if (e > 0) m += 16;
    m = (m << 4) + 8;
    if (e > 1) m <<= (e - 1);
    return (int16_t)(code > 127 ? m : -m);
}

uint8_t G711MuLawCompress(int16_t sample) {
    int32_t x = sample;
    int32_t a = (x >= 0 ? (x >> 2) : ((~x) >> 2)) + 33;
    // Sample 32767 gives 8224, which without the limit would need a ninth segment and make 8 - s
    // negative.
    if (a > 8191) a = 8191;
    int32_t s = 1;
    for (int32_t rest = a >> 6; rest != 0; rest >>= 1) ++s;
    int32_t code = ((8 - s) << 4) | (15 - ((a >> s) & 0x0F));
    if (x >= 0) code |= 0x80;
    return (uint8_t)code;
}

int16_t G711MuLawExpand(uint8_t code) {
    int32_t sign = code < 0x80 ? -1 : 1;
    int32_t c = (uint8_t)~code;
    int32_t e = (c >> 4) & 7;
    int32_t m = c & 0x0F;
    int32_t step = 4 << (e + 1);
    // 132 removes the compressor's bias of 33 at four times the scale. Code 0xCE has e = 3 and m =
    // 1, giving 1024 + 64 + 32 - 132 = 988.
    return (int16_t)(sign * ((0x80 << e) + step * m + step / 2 - 132));
}

void G711Encode(uint32_t law, uint32_t count, const int16_t *samples, uint8_t *codes) {
    if (law == 0) {
        for (uint32_t i = 0; i < count; ++i) codes[i] = G711MuLawCompress(samples[i]);
    } else {
        for (uint32_t i = 0; i < count; ++i) codes[i] = G711ALawCompress(samples[i]);
    }
}

void G711Decode(uint32_t law, uint32_t count, int16_t *samples, const uint8_t *codes) {
    if (law == 0) {
        for (uint32_t i = 0; i < count; ++i) samples[i] = G711MuLawExpand(codes[i]);
    } else {
        for (uint32_t i = 0; i < count; ++i) samples[i] = G711ALawExpand(codes[i]);
    }
}
