// Wideband voice codec (16 kHz, 20 ms frames of 320 samples, 16, 24 or 32
// kbit/s) in 16-bit fixed-point arithmetic. The caller queries the state
// size, allocates that many bytes, and the init turns them into an instance;
// the codec itself allocates nothing.
//
// Bitstream: a frame is bit rate / 50 bits in 16-bit words (host order), the
// first bit in the most significant bit of the first word; unused bits at
// the end of a frame are ones.
#ifndef CODEC_G7221_H
#define CODEC_G7221_H

#include <stdint.h>

// CPU feature mask bits (G7221_DetectCpuFeatures).
constexpr uint32_t G7221_CPU_MMX = 1;
constexpr uint32_t G7221_CPU_SSE = 2;  // selects the packed transforms
constexpr uint32_t G7221_CPU_SSE2 = 4;
constexpr uint32_t G7221_CPU_3DNOW = 8;

constexpr int32_t kG7221EncoderStateSize = 928;
constexpr int32_t kG7221DecoderStateSize = 1264;
constexpr int32_t kG7221FrameSamples = 320;
constexpr int32_t kG7221FramePcmBytes = 640;

struct G7221Param {
    int32_t bitRate;       // 16000, 24000 or 32000
    uint32_t cpuFeatures;  // written by the queries; bit 1 picks the packed transform
    int32_t stateSize;     // written by the queries
    void *state;           // the caller's allocation of stateSize bytes
};

uint32_t G7221_DetectCpuFeatures();

// Write the CPU feature mask and the state size; return the mask.
uint32_t G7221_QueryEncoder(G7221Param *param);
uint32_t G7221_QueryDecoder(G7221Param *param);

// Null for a null record, a state smaller than the query's size or an
// unsupported bit rate (each with a message on the standard output).
void *G7221_InitEncoder(G7221Param *param);
void *G7221_InitDecoder(G7221Param *param);

// Encodes whole 640-byte frames; *outBytes becomes the bytes written. 0 when
// the instance is null or the PCM size is not a multiple of 640.
int32_t G7221_EncodeFrames(void *instance, const int16_t *pcm, int32_t pcmBytes, uint16_t *out, int32_t *outBytes);

// Decodes every whole frame in `inBytes` (a remainder is ignored) into 320
// samples each. 1, or 0 for a null instance or buffer.
int32_t G7221_DecodeFrames(void *instance, const uint16_t *in, int32_t inBytes, int16_t *pcm);

#endif  // CODEC_G7221_H
