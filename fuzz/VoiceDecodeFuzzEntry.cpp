// One input for the voice decoders: what a device sends in a voice talk.
// The first byte picks the codec and its rate, the rest is the coded data:
// G.722.1 at 16, 24 or 32 kbit/s (any number of frames, damaged ones
// included; both transforms) or G.726 at 16 to 40 kbit/s (one frame).
#include "FuzzCheck.h"

#include <string.h>

#include <vector>

#include "base/codec/G7221.h"
#include "base/codec/G726.h"

namespace {

// Decodes with the plain and with the packed transform: the same samples.
void CheckG7221(int32_t rate, const uint8_t *data, size_t size) {
    const int32_t frameBytes = rate / 400;
    const size_t frames = size / (size_t)frameBytes;
    std::vector<uint16_t> words(size / 2 + 1);
    memcpy(words.data(), data, size);
    std::vector<int16_t> results[2];
    for (int variant = 0; variant < 2; ++variant) {
        std::vector<uint8_t> state(kG7221DecoderStateSize);
        G7221Param param{rate, variant ? G7221_CPU_SSE : 0u, kG7221DecoderStateSize, state.data()};
        void *decoder = G7221_InitDecoder(&param);
        FUZZ_CHECK(decoder == state.data());
        std::vector<int16_t> &pcm = results[variant];
        pcm.assign(frames * 320 + 16, 0x5A5A);
        FUZZ_CHECK(G7221_DecodeFrames(decoder, words.data(), (int32_t)size, pcm.data()) == 1);
        for (size_t i = 0; i < frames * 320; ++i) FUZZ_CHECK((pcm[i] & 3) == 0);
        for (size_t i = frames * 320; i < pcm.size(); ++i) FUZZ_CHECK(pcm[i] == 0x5A5A);
    }
    FUZZ_CHECK(results[0] == results[1]);
}

void CheckG726(int32_t rate, const uint8_t *data, size_t size) {
    alignas(128) uint8_t memory[248];
    G726MemRecord mem{memory, sizeof(memory), 128};
    void *decoder = nullptr;
    FUZZ_CHECK(G726DecCreate(&rate, &mem, &decoder) == G726_OK);
    const uint32_t frameBytes = (uint32_t)rate / 8000 * 40;
    std::vector<uint8_t> in(size + 1);  // never a null pointer, even for no data
    if (size) memcpy(in.data(), data, size);
    std::vector<int16_t> pcm(336, 0x5A5A);
    G726DecProcessParam p{};
    p.input = in.data();
    p.output = pcm.data();
    p.inputLength = (uint32_t)size;
    p.firstFrame = size & 1;
    uint32_t result = G726DecProcess(decoder, &p);
    if (size < frameBytes) {
        FUZZ_CHECK(result == G726_NEED_MORE_INPUT);
        for (int16_t v : pcm) FUZZ_CHECK(v == 0x5A5A);
        return;
    }
    FUZZ_CHECK(result == G726_OK);
    FUZZ_CHECK(p.consumedLength == frameBytes && p.outputLength == 640);
    for (size_t i = 0; i < 320; ++i) FUZZ_CHECK((pcm[i] & 1) == 0);  // the reconstruction doubled
    for (size_t i = 320; i < pcm.size(); ++i) FUZZ_CHECK(pcm[i] == 0x5A5A);
}

}  // namespace

int VoiceDecodeFuzzOne(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const uint8_t pick = data[0] % 7;
    if (size > 4001) size = 4001;  // a few dozen frames are enough
    if (pick < 3) {
        CheckG7221(16000 + 8000 * pick, data + 1, size - 1);
    } else {
        CheckG726(16000 + 8000 * (pick - 3), data + 1, size - 1);
    }
    return 0;
}
