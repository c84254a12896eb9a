// States and frame functions of the wideband codec (internal).
#ifndef CODEC_G7221_CODER_H
#define CODEC_G7221_CODER_H

#include <stdint.h>

#include "base/codec/G7221Internal.h"

namespace g7221 {

// Lives at the start of the caller's 928-byte state buffer.
struct EncoderState {
    int32_t bitsPerFrame;
    int32_t wordsPerFrame;
    uintptr_t self;       // bookkeeping: the state's own address,
    int32_t size;         // its size
    int32_t constant672;  // and a constant; the codec does not read them
    int16_t history[kFrame];  // the previous frame's input samples
    DctFunction forward;
};

// Lives at the start of the caller's 1264-byte state buffer.
struct DecoderState {
    int16_t bitsPerFrame;
    int16_t wordsPerFrame;
    int16_t previousShift;
    int16_t previousCoefs[kFrame];  // 280 carry data
    int16_t overlap[kFrame / 2];
    uintptr_t self;
    int32_t size;
    int32_t constant672;
    int16_t seeds[4];  // noise-fill generator
    DctFunction inverse;
};

void EncodeFrame(EncoderState *st, const int16_t *pcm, uint16_t *out);
void DecodeFrame(DecoderState *st, const uint16_t *in, int16_t *pcm);

}  // namespace g7221

#endif  // CODEC_G7221_CODER_H
