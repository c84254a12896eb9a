// G.726: creation and frame checks, the first samples worked out by hand from
// the Recommendation's initial state, and round-trip properties.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "base/codec/G726.h"

namespace {

// The alignment matches the 128 passed in the records below. 260 bytes is the size the encoder
// asks for; the decoder's 248 fit in the same block. The compiler pads the struct to 384 bytes, so
// the records take sizeof(mem.bytes) and not sizeof(Memory).
struct alignas(128) Memory {
    uint8_t bytes[260];
};

// The instance lives inside mem, so an Encoder must stay where it was built: a copy would still
// point into the memory of the first object. The checks here are EXPECT, since gtest's ASSERT
// macros return without a value and so cannot stand in a constructor or in a function with a
// result.
struct Encoder {
    Memory mem{};
    void *instance = nullptr;
    Encoder() {
        G726EncCreateParam p{};
        p.sampleRate = 8000;
        p.channels = 1;
        p.bitRate = 16000;
        G726MemRecord rec{mem.bytes, sizeof(mem.bytes), 128};
        EXPECT_EQ(G726EncCreate(&p, &rec, &instance), G726_OK);
    }
    // Reads one frame of 320 samples from pcm, which at 2 bits each gives 320 x 2 / 8 = 80 bytes.
    // Pass first = true to start from the initial state and false to continue from the previous
    // call.
    std::vector<uint8_t> Encode(const int16_t *pcm, bool first) {
        std::vector<uint8_t> out(80);
        G726EncProcessParam p{pcm, out.data(), 0, first ? 1u : 0u};
        EXPECT_EQ(G726EncProcess(instance, &p), G726_OK);
        EXPECT_EQ(p.outputLength, 80u);
        return out;
    }
};

struct Decoder {
    Memory mem{};
    void *instance = nullptr;
    // The rate is fixed at creation and decides how many bytes Decode consumes for a frame.
    explicit Decoder(int32_t rate = 16000) {
        G726MemRecord rec{mem.bytes, 248, 128};
        EXPECT_EQ(G726DecCreate(&rate, &rec, &instance), G726_OK);
    }
    // length may be larger than a frame. The output is 320 samples at each rate, hence the 640
    // bytes expected below.
    std::vector<int16_t> Decode(const uint8_t *codes, uint32_t length, bool first) {
        std::vector<int16_t> out(320);
        G726DecProcessParam p{};
        p.input = codes;
        p.output = out.data();
        p.inputLength = length;
        p.firstFrame = first ? 1u : 0u;
        EXPECT_EQ(G726DecProcess(instance, &p), G726_OK);
        EXPECT_EQ(p.outputLength, 640u);
        return out;
    }
};

// offset shifts the phase by whole samples, so blocks made one after another can join without a
// jump.
std::vector<int16_t> Tone(double hz, double amplitude, int32_t samples, int32_t offset = 0) {
    std::vector<int16_t> v(samples);
    for (int32_t i = 0; i < samples; ++i) v[i] = (int16_t)lround(amplitude * sin(2 * M_PI * hz * (i + offset) / 8000.0));
    return v;
}

// Power of `hz` in a block (Goertzel), normalised to amplitude.
double AmplitudeAt(const int16_t *x, int32_t n, double hz) {
    double w = 2 * M_PI * hz / 8000.0, c = 2 * cos(w), s1 = 0, s2 = 0;
    for (int32_t i = 0; i < n; ++i) {
        double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    // A sine of amplitude A over n samples gives a magnitude of about A x n / 2, so the factor 2 /
    // n brings A back: amplitude 4000 over 4000 samples gives 8000000, and 2 x 8000000 / 4000 =
    // 4000.
    return 2 * sqrt(power) / n;
}

TEST(G726, MemoryQueries) {
    // The base starts as a non-null dummy so that the query can be seen to clear it.
    G726MemRecord rec{reinterpret_cast<void *>(1), 0, 0};
    EXPECT_EQ(G726EncGetMemSize(nullptr, &rec), G726_OK);
    EXPECT_EQ(rec.base, nullptr);
    EXPECT_EQ(rec.size, 260u);
    EXPECT_EQ(rec.alignment, 128u);
    EXPECT_EQ(G726DecGetMemSize(nullptr, &rec), G726_OK);
    EXPECT_EQ(rec.size, 248u);
    EXPECT_EQ(rec.alignment, 128u);
    EXPECT_EQ(G726EncGetMemSize(nullptr, nullptr), G726_E_NULL);
}

TEST(G726, EncoderCreationChecksInOrder) {
    struct Case {
        const char *what;
        int32_t rate, channels, bitRate;
        uint32_t size;
        uint32_t result;
    };
    // Cases with several bad values at once pin the order of the checks: memory size, then bit
    // rate, then sample rate, then channels. Changing that order changes the error a caller sees.
    const Case cases[] = {
        {"valid", 8000, 1, 16000, 260, G726_OK},
        {"smallest memory", 8000, 1, 16000, 132, G726_OK},
        {"24 kbit/s", 8000, 1, 24000, 260, G726_E_BIT_RATE},
        {"stereo", 8000, 2, 16000, 260, G726_E_CHANNELS},
        {"16 kHz", 16000, 1, 16000, 260, G726_E_SAMPLE_RATE},
        {"100 bytes before the rates", 16000, 2, 24000, 100, G726_E_MEMORY},
        {"bit rate before sample rate", 16000, 2, 24000, 260, G726_E_BIT_RATE},
        {"sample rate before channels", 16000, 2, 16000, 260, G726_E_SAMPLE_RATE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Memory mem;
        // The fill makes writes past the given size visible. With 132 bytes given, bytes 132 to
        // 259 must still be 0xEE; with 260 given there is nothing left to compare.
        memset(mem.bytes, 0xEE, sizeof(mem.bytes));
        G726EncCreateParam p{};
        p.sampleRate = c.rate;
        p.channels = c.channels;
        p.bitRate = c.bitRate;
        G726MemRecord rec{mem.bytes, c.size, 128};
        void *instance = nullptr;
        EXPECT_EQ(G726EncCreate(&p, &rec, &instance), c.result);
        if (c.result == G726_OK) {
            EXPECT_EQ(instance, mem.bytes);
            for (uint32_t i = c.size; i < sizeof(mem.bytes); ++i) {
                ASSERT_EQ(mem.bytes[i], 0xEE) << "only the given size is zeroed";
            }
        }
    }
    // The parameters are all zero and so invalid too, yet the null error is expected: the null
    // checks come before the rate checks.
    G726EncCreateParam p{};
    void *instance = nullptr;
    G726MemRecord noBase{nullptr, 260, 128};
    EXPECT_EQ(G726EncCreate(&p, &noBase, &instance), G726_E_NULL);
    EXPECT_EQ(G726EncCreate(nullptr, &noBase, &instance), G726_E_NULL);
}

TEST(G726, DecoderCreationAndFrameLengths) {
    struct Case {
        int32_t rate;
        uint32_t result;
        uint32_t frameBytes;
    };
    // A frame is 320 samples at rate / 8000 bits each, so 24000 means 3 bits and 320 x 3 / 8 = 120
    // bytes, and 40000 means 5 bits and 200 bytes.
    const Case cases[] = {{16000, G726_OK, 80}, {24000, G726_OK, 120}, {32000, G726_OK, 160},
                          {40000, G726_OK, 200}, {8000, G726_E_BIT_RATE, 0},  {48000, G726_E_BIT_RATE, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        Memory mem;
        // 120 bytes is the smallest memory the decoder takes; 119 is refused at the end of this
        // test.
        G726MemRecord rec{mem.bytes, 120, 128};
        void *instance = nullptr;
        int32_t rate = c.rate;
        ASSERT_EQ(G726DecCreate(&rate, &rec, &instance), c.result);
        if (c.result != G726_OK) continue;
        std::vector<uint8_t> in(400, 0x5A);
        // One sample more than a frame, as a guard behind the output.
        std::vector<int16_t> out(321, 0x1111);
        G726DecProcessParam p{};
        p.input = in.data();
        p.output = out.data();
        // One byte short of a frame must leave the output untouched. The same instance then
        // decodes normally, so the short call does not spoil it.
        p.inputLength = c.frameBytes - 1;
        p.firstFrame = 1;
        EXPECT_EQ(G726DecProcess(instance, &p), G726_NEED_MORE_INPUT);
        EXPECT_EQ(out[0], 0x1111) << "nothing decoded from a short input";
        // 400 bytes hold at least two frames at each of these rates, but a call decodes one and
        // reports its bytes in consumedLength.
        p.inputLength = 400;
        EXPECT_EQ(G726DecProcess(instance, &p), G726_OK);
        EXPECT_EQ(p.consumedLength, c.frameBytes);
        EXPECT_EQ(p.outputLength, 640u);
        EXPECT_EQ(out[320], 0x1111) << "320 samples per frame";
    }
    Memory mem;
    int32_t rate = 16000;
    void *instance = nullptr;
    G726MemRecord small{mem.bytes, 119, 128};
    EXPECT_EQ(G726DecCreate(&rate, &small, &instance), G726_E_MEMORY);
    G726MemRecord rec{mem.bytes, 248, 128};
    EXPECT_EQ(G726DecCreate(nullptr, &rec, &instance), G726_E_NULL);
}

TEST(G726, NullArgumentsAndWrongMode) {
    Encoder enc;
    int16_t pcm[320] = {};
    uint8_t out[80];
    G726EncProcessParam ep{nullptr, out, 0, 1};
    EXPECT_EQ(G726EncProcess(enc.instance, &ep), G726_E_NULL);
    ep = {pcm, nullptr, 0, 1};
    EXPECT_EQ(G726EncProcess(enc.instance, &ep), G726_E_NULL);
    EXPECT_EQ(G726EncProcess(nullptr, &ep), G726_E_NULL);
    EXPECT_EQ(G726EncProcess(enc.instance, nullptr), G726_E_NULL);

    // A decoder made at 32 kbit/s is not a 2-bit encoder.
    Decoder dec32(32000);
    // Both buffers are valid again, so the decoder instance is the one thing left to refuse.
    ep = {pcm, out, 0, 1};
    EXPECT_EQ(G726EncProcess(dec32.instance, &ep), G726_E_BIT_RATE);

    Decoder dec;
    G726DecProcessParam dp{};
    dp.input = out;
    dp.inputLength = 80;
    EXPECT_EQ(G726DecProcess(dec.instance, &dp), G726_E_NULL);
    dp.output = pcm;
    dp.input = nullptr;
    EXPECT_EQ(G726DecProcess(dec.instance, &dp), G726_E_NULL);
    EXPECT_EQ(G726DecProcess(nullptr, &dp), G726_E_NULL);
}

// From the initial state (scale factor 544, no prediction) the first code c
// reconstructs |dq| = antilog(dqln[c] + 136): with dql = dqln + 136,
// dq = ((128 + (dql & 127)) << 7) >> (14 - (dql >> 7)), and the output is 2 x dq.
TEST(G726, FirstSampleOfEachRateFromTheInitialState) {
    struct Case {
        int32_t rate;
        uint8_t firstByte;
        int16_t sample;
    };
    // Codes are packed from the high bits down, so the first code sits at the top of the byte:
    // 0x40 is 01 at 2 bits, 0x60 is 011 at 3, 0x78 is 01111 at 5. For dql 252 the formula gives
    // (128 + 124) << 7 = 32256, shifted right by 13 = 3, and the output is 6.
    const Case cases[] = {
        {16000, 0x00, 6},    // code 0:  dqln 116 -> dql 252 -> 3
        {16000, 0x40, 30},   // code 1:  365 -> 501 -> 15
        {16000, 0x80, -30},  // code 2
        {16000, 0xC0, -6},   // code 3
        {24000, 0x60, 30},   // code 3:  373 -> 509 -> 15
        {24000, 0x00, 0},    // code 0:  -2048, below zero -> 0
        {32000, 0x70, 44},   // code 7:  425 -> 561 -> 22
        {32000, 0x90, -30},  // code 9:  negative, dqln 373 -> 509 -> 15
        {40000, 0x78, 94},   // code 15: 566 -> 702 -> 47
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << int(c.firstByte));
        Decoder dec(c.rate);
        // 200 bytes is a whole frame at 40 kbit/s, the largest, so one buffer serves all the
        // rates.
        std::vector<uint8_t> in(200, 0);
        in[0] = c.firstByte;
        EXPECT_EQ(dec.Decode(in.data(), 200, true)[0], c.sample);
    }
}

// Two samples of 4000 (14-bit 1000): the first gives code 1 (log 1274 - 136 >=
// 261) and dq 15. The adaptation then gives yu 966, yl 35238, ap 32, a1 192,
// a2 128, b 128: the estimate stays 0, y = 550 + (416 x 8 >> 6) = 602, the
// second code is 1 again and dq = antilog(365 + 150) = 16.
TEST(G726, TwoSamplesWorkedByHand) {
    Encoder enc;
    int16_t pcm[320] = {4000, 4000};
    std::vector<uint8_t> codes = enc.Encode(pcm, true);
    // The shift keeps the first two codes. The other two in the byte belong to the zero samples
    // and are not worked out here.
    EXPECT_EQ(codes[0] >> 4, 0x5) << "codes 01 01";

    Decoder dec;
    uint8_t in[80] = {0x50};
    std::vector<int16_t> out = dec.Decode(in, 80, true);
    EXPECT_EQ(out[0], 30);
    // With dql 515 the antilog is (128 + 3) << 7 = 16768, shifted right by 10 = 16, and doubled
    // 32.
    EXPECT_EQ(out[1], 32);
}

TEST(G726, SilenceStaysSilence) {
    Encoder enc;
    Decoder dec;
    int16_t zeros[320] = {};
    for (int frame = 0; frame < 25; ++frame) {
        std::vector<uint8_t> codes = enc.Encode(zeros, frame == 0);
        std::vector<int16_t> out = dec.Decode(codes.data(), 80, frame == 0);
        // Exact zeros cannot be expected: at 16 kbit/s the smallest code still reconstructs a
        // small value, 6 from the initial state. The bound has to hold while the state runs on
        // through 25 frames, one second.
        for (int16_t v : out) ASSERT_LE(abs(v), 16) << "frame " << frame;
    }
}

TEST(G726, ToneKeepsFrequencyAndComesBackAtHalfLevel) {
    for (double hz : {300.0, 1000.0, 2500.0}) {
        SCOPED_TRACE(hz);
        Encoder enc;
        Decoder dec;
        std::vector<int16_t> decoded;
        const int frames = 25;
        // The tone is made in one piece and then cut, so its phase runs on across frame borders.
        std::vector<int16_t> in = Tone(hz, 8000, 320 * frames);
        for (int f = 0; f < frames; ++f) {
            std::vector<uint8_t> codes = enc.Encode(&in[320 * f], f == 0);
            std::vector<int16_t> out = dec.Decode(codes.data(), 80, f == 0);
            decoded.insert(decoded.end(), out.begin(), out.end());
        }
        // Skip the first half second while the coder adapts.
        const int32_t start = 4000, n = 4000;
        double level = AmplitudeAt(&decoded[start], n, hz);
        EXPECT_NEAR(level, 4000, 4000 * 0.3) << "half the input amplitude";
        // The comparison frequency is no harmonic of the tone and stays below 4000 Hz, half the
        // sample rate: 2500 x 1.37 = 3425.
        double other = AmplitudeAt(&decoded[start], n, hz * 1.37);
        EXPECT_LT(other, level * 0.25) << "the tone stays where it was";
    }
}

TEST(G726, FirstFrameFlagRestartsAndOtherwiseCarriesState) {
    std::vector<int16_t> tone = Tone(700, 6000, 640);
    Encoder a, b;
    std::vector<uint8_t> a1 = a.Encode(&tone[0], true);
    std::vector<uint8_t> a2 = a.Encode(&tone[320], false);
    std::vector<uint8_t> b2 = b.Encode(&tone[320], true);
    EXPECT_NE(a2, b2) << "without the flag the second frame continues from the first";
    std::vector<uint8_t> a3 = a.Encode(&tone[320], true);
    EXPECT_EQ(a3, b2) << "the flag restarts from the initial values";
    // After three frames the flag must still bring back the very first result, so nothing of the
    // old state may survive it.
    EXPECT_EQ(a.Encode(&tone[0], true), a1);

    Decoder d1, d2;
    d1.Decode(a1.data(), 80, true);
    std::vector<int16_t> carried = d1.Decode(a2.data(), 80, false);
    std::vector<int16_t> fresh = d2.Decode(a2.data(), 80, true);
    // Both decoders get the same bytes, so the difference can come from the carried state alone.
    EXPECT_NE(carried, fresh);
    EXPECT_EQ(d1.Decode(a2.data(), 80, true), fresh);
}

}  // namespace
