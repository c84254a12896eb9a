// Frames per second of each voice codec's encoder and decoder on one core,
// over a speech-like signal (two tones with a slow envelope plus noise). The
// G.722.1 rows run both transforms; the plain one is the baseline of the
// packed one's ratio.
#include <math.h>
#include <stdio.h>

#include <chrono>
#include <random>
#include <vector>

#include "base/codec/G711.h"
#include "base/codec/G7221.h"
#include "base/codec/G726.h"

namespace {

using Clock = std::chrono::steady_clock;

// The fixed seed gives the same samples on every run, which keeps results comparable. The envelope
// lies between 0 and 1, the tones add up to at most 9000 and the noise to 400, so no value leaves
// the 16-bit range.
std::vector<int16_t> Signal(int32_t rate, int32_t samples) {
    std::mt19937 rng(1);
    std::vector<int16_t> v(samples);
    for (int32_t i = 0; i < samples; ++i) {
        double t = (double)i / rate;
        double env = 0.5 + 0.5 * sin(2 * M_PI * 3 * t);
        // The cast comes before the subtraction because the generator's values are unsigned: 100 -
        // 400 would wrap to a huge number instead of giving -300.
        double x = env * (6000 * sin(2 * M_PI * 440 * t) + 3000 * sin(2 * M_PI * 1700 * t)) + (double)(rng() % 801) - 400;
        v[i] = (int16_t)x;
    }
    return v;
}

// Runs `frame(i)` over `frames` frames for at least half a second and gives
// frames per second.
template <typename F>
double FramesPerSecond(int32_t frames, F frame) {
    int64_t done = 0;
    Clock::time_point start = Clock::now();
    double seconds = 0;
    // The clock is read only between full passes, so its cost hardly counts and at least one pass
    // always runs. With 250 frames a pass, 40 passes in 0.5 s give 20000 frames/s. Codec state
    // carries over from one pass to the next unless the callback resets it.
    do {
        for (int32_t i = 0; i < frames; ++i) frame(i);
        done += frames;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.5);
    return (double)done / seconds;
}

void Row(const char *name, double fps, double samplesPerFrame, int32_t rate) {
    // The last figure is seconds of audio handled per second: 20000 frames/s of 160 samples at
    // 8000 Hz are 400 x real time.
    printf("%-34s %12.0f frames/s  (%7.0f x real time)\n", name, fps, fps * samplesPerFrame / rate);
}

}  // namespace

int main() {
    const int32_t frames = 250;
    // G.711, 160-sample frames.
    std::vector<int16_t> pcm8 = Signal(8000, 160 * frames);
    std::vector<uint8_t> codes(160 * frames);
    for (uint32_t law : {0u, 1u}) {
        // Encoding has to be timed first, since it fills the codes that the decoder reads below.
        // Each sample takes one byte.
        double enc = FramesPerSecond(frames, [&](int32_t i) { G711Encode(law, 160, &pcm8[160 * i], &codes[160 * i]); });
        std::vector<int16_t> back(160 * frames);
        double dec = FramesPerSecond(frames, [&](int32_t i) { G711Decode(law, 160, &back[160 * i], &codes[160 * i]); });
        Row(law ? "G.711 A-law encode (160)" : "G.711 mu-law encode (160)", enc, 160, 8000);
        Row(law ? "G.711 A-law decode (160)" : "G.711 mu-law decode (160)", dec, 160, 8000);
    }

    // G.726 at 16 kbit/s, 320-sample frames.
    {
        // The codec states live in these stack buffers, which must outlast both handles. The
        // alignment matches the 128 given in the memory records.
        alignas(128) uint8_t encMem[260], decMem[248];
        G726EncCreateParam cp{};
        cp.sampleRate = 8000;
        cp.channels = 1;
        cp.bitRate = 16000;
        G726MemRecord em{encMem, sizeof(encMem), 128}, dm{decMem, sizeof(decMem), 128};
        void *enc = nullptr, *dec = nullptr;
        // This is the bit rate, not the sample rate, and has to equal the encoder's.
        int32_t rate = 16000;
        G726EncCreate(&cp, &em, &enc);
        G726DecCreate(&rate, &dm, &dec);
        std::vector<int16_t> pcm = Signal(8000, 320 * frames);
        // 16000 bit/s over 8000 samples/s leave 2 bits per sample, so 320 samples take 80 bytes.
        std::vector<uint8_t> coded(80 * frames);
        std::vector<int16_t> out(320 * frames);
        double e = FramesPerSecond(frames, [&](int32_t i) {
            // The last field marks the first frame, so every pass starts the signal afresh. The
            // decoder sets its mark on the same frame to stay in step.
            G726EncProcessParam p{&pcm[320 * i], &coded[80 * i], 0, i == 0 ? 1u : 0u};
            G726EncProcess(enc, &p);
        });
        double d = FramesPerSecond(frames, [&](int32_t i) {
            G726DecProcessParam p{};
            p.input = &coded[80 * i];
            p.output = &out[320 * i];
            p.inputLength = 80;
            p.firstFrame = i == 0;
            G726DecProcess(dec, &p);
        });
        Row("G.726 16 kbit/s encode (320)", e, 320, 8000);
        Row("G.726 16 kbit/s decode (320)", d, 320, 8000);
    }

    // G.722.1 at each rate, 320-sample frames, plain and packed transforms.
    std::vector<int16_t> pcm16 = Signal(16000, 320 * frames);
    for (int32_t rate : {16000, 24000, 32000}) {
        double base[2] = {0, 0};
        // The plain variant must come first, because the packed one is divided by its figures in
        // base.
        for (uint32_t features : {0u, G7221_CPU_SSE}) {
            // Each variant gets fresh state memory, which has to live as long as the handles made
            // from it.
            std::vector<uint8_t> es(kG7221EncoderStateSize), ds(kG7221DecoderStateSize);
            G7221Param ep{rate, features, kG7221EncoderStateSize, es.data()};
            G7221Param dp{rate, features, kG7221DecoderStateSize, ds.data()};
            void *enc = G7221_InitEncoder(&ep);
            void *dec = G7221_InitDecoder(&dp);
            // A frame of 320 samples at 16000 Hz lasts 20 ms, so it holds rate / 50 bits, or rate
            // / 800 words of 16 bits: 20, 30 and 40 words for the three rates.
            const int32_t words = rate / 800;
            std::vector<uint16_t> coded((size_t)words * frames);
            std::vector<int16_t> out(320 * frames);
            int32_t bytes = 0;
            double e = FramesPerSecond(frames, [&](int32_t i) {
                // The input length is in bytes, 320 samples of two bytes; the decoder's length
                // below is likewise words * 2.
                G7221_EncodeFrames(enc, &pcm16[320 * i], 640, &coded[(size_t)words * i], &bytes);
            });
            double d = FramesPerSecond(frames, [&](int32_t i) {
                G7221_DecodeFrames(dec, &coded[(size_t)words * i], words * 2, &out[320 * i]);
            });
            char name[64];
            snprintf(name, sizeof(name), "G.722.1 %d encode, %s", rate, features ? "packed" : "plain");
            Row(name, e, 320, 16000);
            snprintf(name, sizeof(name), "G.722.1 %d decode, %s", rate, features ? "packed" : "plain");
            Row(name, d, 320, 16000);
            if (!features) {
                base[0] = e;
                base[1] = d;
            } else {
                // Above 1 the packed transform is faster: 30000 against 10000 frames/s prints
                // 3.00.
                printf("    packed / plain: encode %.2f, decode %.2f\n", e / base[0], d / base[1]);
            }
        }
    }
    return 0;
}
