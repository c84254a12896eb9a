// G.726 ADPCM core for 8 kHz mono speech: the encoder codes 16 kbit/s
// (2-bit codes), the decoder 16, 24, 32 and 40 kbit/s. Frames of 320
// samples. All state lives in memory that the caller provides and owns; the
// core never allocates.
//
// Frame layout: codes are packed most significant bit first; a 16 kbit/s
// frame is 80 bytes. Decoded samples are the reconstructed signal doubled, so
// a signal that passes through encoder and decoder returns at half its
// amplitude (the encoder takes the sample shifted right by 2).
#ifndef CODEC_G726_H
#define CODEC_G726_H

#include <stdint.h>

constexpr uint32_t G726_OK = 1;
constexpr uint32_t G726_NEED_MORE_INPUT = 2;  // decode: less than one frame offered
constexpr uint32_t G726_E_NULL = 0x80000000u;
constexpr uint32_t G726_E_CHANNELS = 0x80000003u;
constexpr uint32_t G726_E_SAMPLE_RATE = 0x80000004u;
constexpr uint32_t G726_E_BIT_RATE = 0x80000007u;
constexpr uint32_t G726_E_MEMORY = 0x80000009u;

constexpr uint32_t kG726FrameSamples = 320;

struct G726MemRecord {
    void *base;          // set by the caller
    uint32_t size;       // bytes
    uint32_t alignment;  // bytes
};

struct G726EncCreateParam {
    int32_t sampleRate;  // 8000
    int32_t channels;    // 1
    int32_t bitRate;     // 16000
    uint8_t reserved[56];
};

struct G726EncProcessParam {
    const int16_t *input;   // 320 samples
    uint8_t *output;        // 80 bytes
    uint32_t outputLength;  // written by the core
    uint32_t firstFrame;    // bit 0: start from the initial state
};

struct G726DecProcessParam {
    const uint8_t *input;
    int16_t *output;          // 320 samples
    uint32_t inputLength;     // bytes available
    uint32_t consumedLength;  // written by the core
    uint32_t outputLength;    // bytes, written by the core
    uint8_t reserved[76];
    uint32_t firstFrame;  // bit 0: start from the initial state
};

// Memory need: base 0, size 260 (encoder) or 248 (decoder), alignment 128.
uint32_t G726EncGetMemSize(const void *createParam, G726MemRecord *mem);
uint32_t G726DecGetMemSize(const void *createParam, G726MemRecord *mem);

// Zero the memory and make the codec in it; the instance is the memory's base.
uint32_t G726EncCreate(const G726EncCreateParam *param, G726MemRecord *mem, void **instance);
uint32_t G726DecCreate(const int32_t *bitRate, G726MemRecord *mem, void **instance);

// One frame each.
uint32_t G726EncProcess(void *instance, G726EncProcessParam *param);
uint32_t G726DecProcess(void *instance, G726DecProcessParam *param);

// Smallest memory that the creation accepts.
constexpr uint32_t kG726EncMinMemory = 132;
constexpr uint32_t kG726DecMinMemory = 120;

#endif  // CODEC_G726_H
