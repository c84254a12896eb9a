// G.711 against the quantiser described by its segment tables: every 16-bit
// sample must land in the interval of its code, and every code must decode to
// the middle of its interval.
#include <gtest/gtest.h>

#include "base/codec/G711.h"

namespace {

// A-law works on the magnitude x >> 4 (11 bits, one's complement for
// negatives): 8 segments, the first two with step 1, then doubling.
struct Segment {
    int32_t start;
    int32_t step;
};
const Segment kALawSegments[8] = {{0, 1}, {16, 1}, {32, 2}, {64, 4}, {128, 8}, {256, 16}, {512, 32}, {1024, 64}};

uint8_t ExpectedALaw(int32_t x) {
    int32_t mag = (x >= 0 ? x : -x - 1) >> 4;
    int32_t seg = 7;
    while (mag < kALawSegments[seg].start) --seg;
    int32_t q = (mag - kALawSegments[seg].start) / kALawSegments[seg].step;
    int32_t code = (seg << 4) | q;
    if (x >= 0) code |= 0x80;
    return (uint8_t)(code ^ 0x55);
}

int32_t ExpectedALawValue(uint8_t code) {
    int32_t plain = code ^ 0x55;
    const Segment &s = kALawSegments[(plain >> 4) & 7];
    int32_t q = plain & 15;
    // Middle of the interval in the 16-bit scale (16 per magnitude unit).
    int32_t mid = 16 * (s.start + q * s.step) + 8 * s.step;
    return (plain & 0x80) ? mid : -mid;
}

// mu-law works on the biased magnitude (x >> 2) + 33, clipped at 8191: 8
// segments of 16 steps starting at 32 << k with step 2 << k; the code is the
// one's complement of segment and step.
uint8_t ExpectedMuLaw(int32_t x) {
    int32_t biased = ((x >= 0 ? x : -x - 1) >> 2) + 33;
    if (biased > 8191) biased = 8191;
    int32_t seg = 7;
    while (biased < (32 << seg)) --seg;
    int32_t q = (biased - (32 << seg)) / (2 << seg);
    int32_t code = (~((seg << 4) | q)) & 0x7F;
    if (x >= 0) code |= 0x80;
    return (uint8_t)code;
}

int32_t ExpectedMuLawValue(uint8_t code) {
    int32_t plain = (~code) & 0x7F;
    int32_t seg = plain >> 4;
    int32_t q = plain & 15;
    int32_t midBiased = (32 << seg) + q * (2 << seg) + (1 << seg);
    int32_t mid = 4 * (midBiased - 33);  // unbias, back to the 16-bit scale
    return (code & 0x80) ? mid : -mid;
}

TEST(G711, EveryLinearSampleEncodesToTheCodeOfItsInterval) {
    for (int32_t x = -32768; x <= 32767; ++x) {
        int16_t s = (int16_t)x;
        ASSERT_EQ(G711ALawCompress(s), ExpectedALaw(x)) << x;
        ASSERT_EQ(G711MuLawCompress(s), ExpectedMuLaw(x)) << x;
    }
}

TEST(G711, EveryCodeDecodesToTheMiddleOfItsInterval) {
    for (int32_t c = 0; c < 256; ++c) {
        ASSERT_EQ(G711ALawExpand((uint8_t)c), ExpectedALawValue((uint8_t)c)) << c;
        ASSERT_EQ(G711MuLawExpand((uint8_t)c), ExpectedMuLawValue((uint8_t)c)) << c;
    }
}

TEST(G711, KnownPointsAndRanges) {
    struct Case {
        int16_t sample;
        uint8_t alaw;
        int16_t alawBack;
        uint8_t mulaw;
        int16_t mulawBack;
    };
    const Case cases[] = {
        {0, 0xD5, 8, 0xFF, 0},
        {-1, 0x55, -8, 0x7F, 0},
        {32767, 0xAA, 32256, 0x80, 32124},
        {-32768, 0x2A, -32256, 0x00, -32124},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sample);
        EXPECT_EQ(G711ALawCompress(c.sample), c.alaw);
        EXPECT_EQ(G711ALawExpand(c.alaw), c.alawBack);
        EXPECT_EQ(G711MuLawCompress(c.sample), c.mulaw);
        EXPECT_EQ(G711MuLawExpand(c.mulaw), c.mulawBack);
    }
    int32_t aMin = 0, aMax = 0, uMin = 0, uMax = 0;
    for (int32_t c = 0; c < 256; ++c) {
        aMin = std::min<int32_t>(aMin, G711ALawExpand((uint8_t)c));
        aMax = std::max<int32_t>(aMax, G711ALawExpand((uint8_t)c));
        uMin = std::min<int32_t>(uMin, G711MuLawExpand((uint8_t)c));
        uMax = std::max<int32_t>(uMax, G711MuLawExpand((uint8_t)c));
    }
    EXPECT_EQ(aMin, -32256);
    EXPECT_EQ(aMax, 32256);
    EXPECT_EQ(uMin, -32124);
    EXPECT_EQ(uMax, 32124);
}

TEST(G711, LawFlagZeroIsMuLawAndAnyOtherIsALaw) {
    const int16_t in[4] = {0, -1, 1000, -30000};
    for (uint32_t law : {0u, 1u, 2u, 7u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(law);
        uint8_t codes[5] = {0, 0, 0, 0, 0x5A};
        G711Encode(law, 4, in, codes);
        int16_t back[5] = {0, 0, 0, 0, 0x1234};
        G711Decode(law, 4, back, codes);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(codes[i], law == 0 ? ExpectedMuLaw(in[i]) : ExpectedALaw(in[i]));
            EXPECT_EQ(back[i], law == 0 ? ExpectedMuLawValue(codes[i]) : ExpectedALawValue(codes[i]));
        }
        EXPECT_EQ(codes[4], 0x5A) << "one byte per sample";
        EXPECT_EQ(back[4], 0x1234) << "one sample per byte";
    }
    uint8_t untouched = 0x33;
    G711Encode(1, 0, in, &untouched);
    EXPECT_EQ(untouched, 0x33);
}

}  // namespace
