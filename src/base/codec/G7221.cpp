// Interface of the wideband codec: state queries, creation in the caller's
// buffer, frame loops and the processor feature query that picks the
// transform variant.
#include "base/codec/G7221.h"

#include <stdio.h>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "base/codec/G7221Coder.h"

using g7221::DecoderState;
using g7221::EncoderState;

// Callers allocate by the published constant, so a state that outgrew it would be written past the
// end of their buffer.
static_assert(sizeof(EncoderState) <= (size_t)kG7221EncoderStateSize, "encoder state fits its size");
static_assert(sizeof(DecoderState) <= (size_t)kG7221DecoderStateSize, "decoder state fits its size");

namespace {

constexpr int32_t kBookkeepingConstant = 672;

// Checks shared by both inits; prints the codec's messages.
bool AcceptInit(const G7221Param *param, int32_t needed) {
    // Rejecting sizes of zero or less here also matters for the inits, which cast stateSize to
    // size_t for memset.
    if (param->stateSize <= 0 || param->stateSize < needed || !param->state) {
        printf("buffer alloced is samll!\n");
        return false;
    }
    if (param->bitRate != 16000 && param->bitRate != 24000 && param->bitRate != 32000) {
        printf("Error: bitrate must be 16000 or 24000 or 32000");
        return false;
    }
    return true;
}

// Relies on the mask in the caller's G7221Param; the inits do not detect features again, so a mask
// of 0 selects the plain transform.
bool UsePacked(uint32_t features) { return (features & G7221_CPU_SSE) != 0; }

}  // namespace

// On processors other than x86 the mask stays 0, which leads to the plain transforms.
uint32_t G7221_DetectCpuFeatures() {
    uint32_t mask = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
    if (edx & (1u << 23)) mask |= G7221_CPU_MMX;
    if (edx & (1u << 25)) mask |= G7221_CPU_SSE;
    if (edx & (1u << 26)) mask |= G7221_CPU_SSE2;
    // Extended leaves have their own upper limit, so it is checked before the 3DNow! bit is read
    // from leaf 0x80000001.
    unsigned int highest = __get_cpuid_max(0x80000000u, nullptr);
    if (highest >= 0x80000001u && __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) && (edx & (1u << 31))) {
        mask |= G7221_CPU_3DNOW;
    }
#endif
    return mask;
}

uint32_t G7221_QueryEncoder(G7221Param *param) {
    if (!param) return 0;
    // Fills in what the init call needs apart from the bit rate and the buffer, which the caller
    // sets between the two calls.
    param->cpuFeatures = G7221_DetectCpuFeatures();
    param->stateSize = kG7221EncoderStateSize;
    return param->cpuFeatures;
}

uint32_t G7221_QueryDecoder(G7221Param *param) {
    if (!param) return 0;
    param->cpuFeatures = G7221_DetectCpuFeatures();
    param->stateSize = kG7221DecoderStateSize;
    return param->cpuFeatures;
}

void *G7221_InitEncoder(G7221Param *param) {
    if (!param || !AcceptInit(param, kG7221EncoderStateSize)) return nullptr;
    // Clears the whole size the caller stated, which may exceed the minimum, and must come before
    // the fields are set.
    memset(param->state, 0, (size_t)param->stateSize);
    EncoderState *st = static_cast<EncoderState *>(param->state);
    st->self = (uintptr_t)param->state;
    st->size = param->stateSize;
    st->constant672 = kBookkeepingConstant;
    // There are 50 frames a second: 24000 bit/s gives 480 bits, or 30 words, per frame.
    st->bitsPerFrame = param->bitRate / 50;
    st->wordsPerFrame = st->bitsPerFrame / 16;
    // The packed pointer can be null even when the processor has SSE, so both are tested before
    // falling back to the plain version.
    st->forward = UsePacked(param->cpuFeatures) && g7221::kForwardDctPacked ? g7221::kForwardDctPacked
                                                                             : g7221::ForwardDctPlain;
    // The instance is the caller's own buffer, so it must outlive all frame calls and is not freed
    // here.
    return param->state;
}

void *G7221_InitDecoder(G7221Param *param) {
    if (!param || !AcceptInit(param, kG7221DecoderStateSize)) return nullptr;
    memset(param->state, 0, (size_t)param->stateSize);
    DecoderState *st = static_cast<DecoderState *>(param->state);
    st->self = (uintptr_t)param->state;
    st->size = param->stateSize;
    st->constant672 = kBookkeepingConstant;
    st->bitsPerFrame = (int16_t)(param->bitRate / 50);
    st->wordsPerFrame = (int16_t)(st->bitsPerFrame / 16);
    // Has to follow the memset, which would otherwise leave the seeds at zero.
    for (int16_t &seed : st->seeds) seed = 1;
    st->inverse = UsePacked(param->cpuFeatures) && g7221::kInverseDctPacked ? g7221::kInverseDctPacked
                                                                             : g7221::InverseDctPlain;
    return param->state;
}

int32_t G7221_EncodeFrames(void *instance, const int16_t *pcm, int32_t pcmBytes, uint16_t *out, int32_t *outBytes) {
    // Set before the checks, so a failed call reports zero bytes.
    if (outBytes) *outBytes = 0;
    if (!instance) return 0;
    if (pcmBytes < 0 || pcmBytes % kG7221FramePcmBytes != 0) {
        printf("input pcm data size (%d) is not allign by audio frame (640 bytes)! \n", pcmBytes);
        return 0;
    }
    int32_t frames = pcmBytes / kG7221FramePcmBytes;
    // Null buffers are accepted when there are no frames; the call then succeeds with zero bytes.
    if (frames > 0 && (!pcm || !out)) return 0;
    EncoderState *st = static_cast<EncoderState *>(instance);
    for (int32_t f = 0; f < frames; ++f) {
        // Frames go in order through one state, with the output packed without gaps.
        g7221::EncodeFrame(st, pcm + f * kG7221FrameSamples, out + f * st->wordsPerFrame);
    }
    // Three frames at 24000 bit/s give 3 * 30 * 2 = 180 bytes.
    if (outBytes) *outBytes = frames * st->wordsPerFrame * 2;
    return 1;
}

int32_t G7221_DecodeFrames(void *instance, const uint16_t *in, int32_t inBytes, int16_t *pcm) {
    if (!instance) return 0;
    DecoderState *st = static_cast<DecoderState *>(instance);
    int32_t bytesPerFrame = st->wordsPerFrame * 2;
    // Unlike the encoder, a trailing partial frame is ignored: 150 bytes at 60 per frame decode as
    // two frames. The bytesPerFrame test avoids dividing by zero on a state that was never
    // initialised.
    int32_t frames = inBytes > 0 && bytesPerFrame > 0 ? inBytes / bytesPerFrame : 0;
    if (frames > 0 && (!in || !pcm)) return 0;
    for (int32_t f = 0; f < frames; ++f) {
        // `pcm` needs room for kG7221FrameSamples samples per whole input frame; its size is not
        // passed in, so the caller must ensure this.
        g7221::DecodeFrame(st, in + f * st->wordsPerFrame, pcm + f * kG7221FrameSamples);
    }
    return 1;
}
