// Wideband codec: interface rules, framing, the packed transform against the
// plain one, and round-trip properties.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "base/codec/G7221.h"
#include "base/codec/G7221Internal.h"

namespace {

// The handle is the address of the buffer's own storage, so the two must live and move together.
// Moving an Instance keeps the heap block and the handle stays valid; a copy's handle would still
// point into the source's buffer.
struct Instance {
    std::vector<uint8_t> buffer;
    void *handle = nullptr;
};

// Set-up takes three steps in a fixed order: the query fills in stateSize for the rate, the caller
// allocates that many bytes, and the init builds the encoder inside them. Nothing has to be
// released beyond the buffer.
Instance MakeEncoder(int32_t rate, uint32_t features) {
    Instance in;
    G7221Param p{rate, 0, 0, nullptr};
    G7221_QueryEncoder(&p);
    EXPECT_EQ(p.stateSize, 928);
    in.buffer.resize(p.stateSize);
    p.state = in.buffer.data();
    p.cpuFeatures = features;
    in.handle = G7221_InitEncoder(&p);
    EXPECT_EQ(in.handle, in.buffer.data());
    return in;
}

// Same sequence as for the encoder, but the state is larger: 1264 bytes against 928. A buffer
// sized for one kind therefore can't be assumed to fit the other.
Instance MakeDecoder(int32_t rate, uint32_t features) {
    Instance in;
    G7221Param p{rate, 0, 0, nullptr};
    G7221_QueryDecoder(&p);
    EXPECT_EQ(p.stateSize, 1264);
    in.buffer.resize(p.stateSize);
    p.state = in.buffer.data();
    p.cpuFeatures = features;
    in.handle = G7221_InitDecoder(&p);
    EXPECT_EQ(in.handle, in.buffer.data());
    return in;
}

std::vector<int16_t> Tone(double hz, double amplitude, int32_t n) {
    std::vector<int16_t> v(n);
    // The sample rate is fixed at 16 kHz, and the amplitude must stay within 16 bits because the
    // cast does not clip.
    for (int32_t i = 0; i < n; ++i) v[i] = (int16_t)lround(amplitude * sin(2 * M_PI * hz * i / 16000.0));
    return v;
}

// Goertzel filter at one frequency. For a sine of amplitude A over n samples the bin's magnitude
// is A * n / 2, so scaling by 2 / n gives back A whatever the phase. This is accurate when n spans
// whole cycles: 1000 Hz over 6400 samples is exactly 400.
double AmplitudeAt(const int16_t *x, int32_t n, double hz) {
    double w = 2 * M_PI * hz / 16000.0, c = 2 * cos(w), s1 = 0, s2 = 0;
    for (int32_t i = 0; i < n; ++i) {
        double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * sqrt(s1 * s1 + s2 * s2 - c * s1 * s2) / n;
}

// Encodes and decodes `pcm` frame by frame at `rate`.
std::vector<int16_t> RoundTrip(const std::vector<int16_t> &pcm, int32_t rate, uint32_t features) {
    // One encoder and one decoder serve the whole signal, because both carry state from frame to
    // frame.
    Instance enc = MakeEncoder(rate, features), dec = MakeDecoder(rate, features);
    std::vector<int16_t> out(pcm.size());
    // A frame is 320 samples, 20 ms at 16 kHz, so it holds rate / 50 bits, or rate / 800 words of
    // 16 bits: 20, 30 or 40 words for 16000, 24000 and 32000.
    const int32_t words = rate / 800;
    // A tail shorter than 320 samples is not coded; its place in the result stays zero.
    for (size_t f = 0; f + 320 <= pcm.size(); f += 320) {
        std::vector<uint16_t> frame(words);
        int32_t bytes = -1;
        EXPECT_EQ(G7221_EncodeFrames(enc.handle, &pcm[f], 640, frame.data(), &bytes), 1);
        EXPECT_EQ(bytes, words * 2);
        EXPECT_EQ(G7221_DecodeFrames(dec.handle, frame.data(), words * 2, &out[f]), 1);
    }
    return out;
}

TEST(G7221, InitRefusesBadRatesAndSmallStates) {
    struct Case {
        int32_t rate;
        int32_t size;
        const char *message;
    };
    // The first two rows have room enough for either codec, so only the rate can fail. The last
    // row is wrong in both respects and expects the size message, which pins the order of the
    // checks: size before rate.
    const Case cases[] = {
        {8000, 1264, "Error: bitrate must be 16000 or 24000 or 32000"},
        {48000, 1264, "Error: bitrate must be 16000 or 24000 or 32000"},
        {16000, 0, "buffer alloced is samll!\n"},
        {16000, 927, "buffer alloced is samll!\n"},
        {8000, 100, "buffer alloced is samll!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << "/" << c.size);
        std::vector<uint8_t> buffer(1264);
        G7221Param p{c.rate, 0, c.size, buffer.data()};
        testing::internal::CaptureStdout();
        EXPECT_EQ(G7221_InitEncoder(&p), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        // 927 is one byte below the encoder's need, so it probes that limit alone; the decoder's
        // own limit is probed after the loop.
        if (c.size != 927) {
            testing::internal::CaptureStdout();
            EXPECT_EQ(G7221_InitDecoder(&p), nullptr);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        }
    }
    EXPECT_EQ(G7221_InitEncoder(nullptr), nullptr);
    EXPECT_EQ(G7221_InitDecoder(nullptr), nullptr);
    G7221Param small{16000, 0, 928, nullptr};
    std::vector<uint8_t> buffer(928);
    small.state = buffer.data();
    testing::internal::CaptureStdout();
    EXPECT_EQ(G7221_InitDecoder(&small), nullptr) << "928 bytes are too few for a decoder";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "buffer alloced is samll!\n");
}

TEST(G7221, EncoderTakesWholeFramesOnly) {
    Instance enc = MakeEncoder(16000, 0);
    std::vector<int16_t> pcm = Tone(440, 8000, 640);
    // Two frames fill 40 words; the 41st is a marker that shows any write past them.
    std::vector<uint16_t> out(41, 0xABCD);
    int32_t bytes = -1;
    ASSERT_EQ(G7221_EncodeFrames(enc.handle, pcm.data(), 1280, out.data(), &bytes), 1);
    EXPECT_EQ(bytes, 80);
    EXPECT_EQ(out[40], 0xABCD) << "two frames of 20 words";

    // Preset to -1 so that the zero expected below must have been written by the failing call.
    bytes = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(G7221_EncodeFrames(enc.handle, pcm.data(), 1279, out.data(), &bytes), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "input pcm data size (1279) is not allign by audio frame (640 bytes)! \n");
    EXPECT_EQ(bytes, 0);
    bytes = -1;
    EXPECT_EQ(G7221_EncodeFrames(nullptr, pcm.data(), 640, out.data(), &bytes), 0);
    EXPECT_EQ(bytes, 0);
}

TEST(G7221, DecoderTakesWholeFramesOfItsRate) {
    struct Case {
        int32_t rate;
        int32_t frames;  // in 80 bytes
    };
    // A frame takes rate / 400 bytes, so 80 bytes hold two frames of 40 at 16000, one of 60 with
    // 20 bytes left over at 24000, and one of 80 at 32000.
    for (Case c : {Case{16000, 2}, Case{24000, 1}, Case{32000, 1}}) {
        SCOPED_TRACE(c.rate);
        Instance dec = MakeDecoder(c.rate, 0);
        std::vector<uint16_t> in(40, 0);
        std::vector<int16_t> out(641, 0x5555);
        EXPECT_EQ(G7221_DecodeFrames(dec.handle, in.data(), 80, out.data()), 1);
        // The marker is odd while decoded samples are multiples of four, so a written sample can't
        // be mistaken for it.
        EXPECT_NE(out[320 * c.frames - 1], 0x5555);
        EXPECT_EQ(out[320 * c.frames], 0x5555) << "nothing beyond the whole frames";
        // Even the smallest frame needs 40 bytes, so 10 bytes hold none at any rate.
        EXPECT_EQ(G7221_DecodeFrames(dec.handle, in.data(), 10, out.data()), 1) << "no whole frame is success";
    }
}

TEST(G7221, DecodedSamplesAreMultiplesOfFourEvenForDamagedFrames) {
    std::mt19937 rng(7);
    for (int32_t rate : {16000, 24000, 32000}) {
        SCOPED_TRACE(rate);
        Instance dec = MakeDecoder(rate, 0);
        const int32_t words = rate / 800;
        std::vector<int16_t> out(320);
        for (int frame = 0; frame < 300; ++frame) {
            std::vector<uint16_t> in(words);
            for (uint16_t &w : in) w = (uint16_t)rng();
            // Frames 0, 100 and 200 are all zeros, frames 50, 150 and 250 all ones; the rest are
            // random bits. The decoder keeps its state throughout, so each frame also meets what
            // the damaged ones before it left behind.
            if (frame % 50 == 0) std::fill(in.begin(), in.end(), frame % 100 == 0 ? 0 : 0xFFFF);
            ASSERT_EQ(G7221_DecodeFrames(dec.handle, in.data(), words * 2, out.data()), 1);
            for (int16_t v : out) ASSERT_EQ(v & 3, 0);
        }
    }
}

// The packed transforms must reproduce the plain ones exactly, including the
// saturating corners: full-scale, alternating and random input.
TEST(G7221, PackedTransformsMatchThePlainOnesBitForBit) {
    // The packed transforms are function pointers that may be null, so this check must precede the
    // calls below.
    if (!g7221::kForwardDctPacked || !g7221::kInverseDctPacked) GTEST_SKIP() << "no packed transforms in this build";
    std::mt19937 rng(11);
    std::vector<std::vector<int16_t>> inputs;
    inputs.push_back(std::vector<int16_t>(320, 32767));
    inputs.push_back(std::vector<int16_t>(320, -32768));
    inputs.push_back(std::vector<int16_t>(320, 0));
    std::vector<int16_t> alternating(320);
    for (int i = 0; i < 320; ++i) alternating[i] = (i & 1) ? -32768 : 32767;
    inputs.push_back(alternating);
    for (int n = 0; n < 500; ++n) {
        std::vector<int16_t> v(320);
        int32_t scale = 1 << (n % 16);
        for (int16_t &x : v) x = (int16_t)((int32_t)(rng() % 65536) - 32768);
        if (n % 3 == 0) {
            // The remainder keeps the sign, so values stay within +-(scale - 1): n = 33 gives
            // scale 2 and samples of -1, 0 and 1, while n = 0 gives scale 1 and plain silence.
            for (int16_t &x : v) x = (int16_t)(x % scale);  // quieter inputs, down to +-1
        }
        inputs.push_back(v);
    }
    for (size_t n = 0; n < inputs.size(); ++n) {
        int16_t plain[320], packed[320];
        g7221::ForwardDctPlain(inputs[n].data(), plain);
        g7221::kForwardDctPacked(inputs[n].data(), packed);
        ASSERT_EQ(0, memcmp(plain, packed, sizeof(plain))) << "forward, input " << n;
        g7221::InverseDctPlain(inputs[n].data(), plain);
        g7221::kInverseDctPacked(inputs[n].data(), packed);
        ASSERT_EQ(0, memcmp(plain, packed, sizeof(plain))) << "inverse, input " << n;
    }
}

TEST(G7221, PackedAndPlainCodecsGiveTheSameFramesAndSamples) {
    std::vector<int16_t> pcm = Tone(1000, 12000, 320 * 30);
    std::mt19937 rng(3);
    // Frames 10 to 19 become noise between -20000 and 19999, and frames 25 to 29 a full-scale
    // square wave that flips every 7 samples. The tone remains in between, so the codecs also pass
    // through abrupt changes.
    for (size_t i = 320 * 10; i < 320 * 20; ++i) pcm[i] = (int16_t)(rng() % 40000 - 20000);
    for (size_t i = 320 * 25; i < pcm.size(); ++i) pcm[i] = (i / 7) % 2 ? 32767 : -32768;
    for (int32_t rate : {16000, 24000, 32000}) {
        SCOPED_TRACE(rate);
        Instance encPlain = MakeEncoder(rate, 0), encPacked = MakeEncoder(rate, G7221_CPU_SSE);
        Instance decPlain = MakeDecoder(rate, 0), decPacked = MakeDecoder(rate, G7221_CPU_SSE);
        const int32_t words = rate / 800;
        for (size_t f = 0; f < pcm.size(); f += 320) {
            std::vector<uint16_t> a(words), b(words);
            int32_t bytes;
            G7221_EncodeFrames(encPlain.handle, &pcm[f], 640, a.data(), &bytes);
            G7221_EncodeFrames(encPacked.handle, &pcm[f], 640, b.data(), &bytes);
            ASSERT_EQ(a, b) << "frame " << f / 320;
            std::vector<int16_t> x(320), y(320);
            // Both decoders read the same frame, so a difference here comes from decoding alone.
            G7221_DecodeFrames(decPlain.handle, a.data(), words * 2, x.data());
            G7221_DecodeFrames(decPacked.handle, a.data(), words * 2, y.data());
            ASSERT_EQ(x, y) << "frame " << f / 320;
        }
    }
}

TEST(G7221, SilenceStaysSilence) {
    for (int32_t rate : {16000, 24000, 32000}) {
        std::vector<int16_t> out = RoundTrip(std::vector<int16_t>(320 * 20, 0), rate, 0);
        // Silence need not decode to exact zeros; up to 16 either way is accepted.
        for (int16_t v : out) ASSERT_LE(abs(v), 16) << rate;
    }
}

TEST(G7221, ToneKeepsItsFrequencyAndLevel) {
    for (int32_t rate : {16000, 24000, 32000}) {
        for (double hz : {500.0, 1000.0, 3000.0}) {
            SCOPED_TRACE(testing::Message() << rate << " " << hz);
            std::vector<int16_t> out = RoundTrip(Tone(hz, 10000, 320 * 30), rate, G7221_DetectCpuFeatures());
            // Measures frames 5 to 24, leaving out the start and the end. The 6400 samples hold
            // whole cycles of each tone and of 1.5 times its frequency, so the tone itself does
            // not leak into the second measurement.
            const int32_t start = 320 * 5, n = 320 * 20;
            double level = AmplitudeAt(&out[start], n, hz);
            EXPECT_NEAR(level, 10000, 2500);
            EXPECT_LT(AmplitudeAt(&out[start], n, hz * 1.5), level * 0.1);
        }
    }
}

TEST(G7221, UnusedBitsAtTheEndOfAFrameAreOnes) {
    // Silence needs few bits: the last bits of each frame are the fill.
    Instance enc = MakeEncoder(32000, 0);
    std::vector<int16_t> pcm(640, 0);
    std::vector<uint16_t> out(80);
    int32_t bytes;
    ASSERT_EQ(G7221_EncodeFrames(enc.handle, pcm.data(), 1280, out.data(), &bytes), 1);
    // Words 39 and 79 close the two 40-word frames. The vector starts at zero, so the ones must
    // come from the encoder.
    EXPECT_EQ(out[39], 0xFFFF);
    EXPECT_EQ(out[79], 0xFFFF);
}

}  // namespace
