/*
 * Puts one calling convention over three codec cores: arguments are checked first, then the core
 * runs, and its result becomes 1 or 0. G.711 calls need no handle, while the wideband codec and
 * G.726 need an Init, then frame calls, then the matching release. Each Init asks the core for its
 * memory needs, allocates them and lets the core build its instance there, giving back what was
 * taken if a step fails. A wideband handle is the address of a heap record, a G.726 handle that of
 * an aligned block. No lock is taken here, so callers serialise the use of one instance.
 */
#include "base/codec/VoiceCodecFrame.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "base/codec/G711.h"
#include "base/codec/G7221.h"
#include "base/globalcontrol/GlobalCtrl.h"

namespace {

// Returns 0, the failure value of the frame functions, so that they can end with this call
// directly.
int32_t ParameterError() {
    SetSdkLastError(NET_VIG_PARAMETER_ERROR);
    return 0;
}

intptr_t AllocationError() {
    SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
    return kNoCodecHandle;
}

// Covers both a handle variable still at zero and the -1 a failed Init returned; other values are
// taken as live handles and dereferenced.
bool BadHandle(intptr_t handle) { return handle == 0 || handle == kNoCodecHandle; }

// ---- aligned blocks ----------------------------------------------------------------
// size + alignment + one pointer from the heap; the returned address is the
// first multiple of the alignment at least one pointer into that area, and
// the heap pointer sits just below it.
void *AlignedAlloc(uint32_t size, uint32_t alignment) {
    // The mask below works only for powers of two, so any other alignment, or one smaller than a
    // pointer, becomes the pointer size.
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0) alignment = sizeof(void *);
    uint8_t *raw = static_cast<uint8_t *>(malloc((size_t)size + alignment + sizeof(void *)));
    if (!raw) return nullptr;
    // With 8-byte pointers, alignment 16 and a heap address ending in 0x08, the sum ends in 0x1F
    // and is masked to 0x10; the heap pointer then goes into the 8 bytes at 0x08.
    uintptr_t at = ((uintptr_t)raw + sizeof(void *) + alignment - 1) & ~(uintptr_t)(alignment - 1);
    memcpy(reinterpret_cast<void *>(at - sizeof(void *)), &raw, sizeof(raw));
    return reinterpret_cast<void *>(at);
}

void AlignedFree(void *block) {
    if (!block) return;
    void *raw;
    // The heap pointer is read from just below the block, so only addresses from AlignedAlloc may
    // come here.
    memcpy(&raw, static_cast<uint8_t *>(block) - sizeof(void *), sizeof(raw));
    free(raw);
}

// ---- wideband codec instances ----------------------------------------------------

// The record behind a wideband codec handle.
struct G722Record {
    G7221Param param;
    // Built by init from param. It has no release of its own; the record owns just the state
    // memory.
    void *instance;
};

typedef uint32_t (*QueryFunction)(G7221Param *);
typedef void *(*InitFunction)(G7221Param *);

intptr_t InitG722(int32_t bitRate, QueryFunction query, InitFunction init) {
    G722Record *record = new (std::nothrow) G722Record();
    if (!record) return AllocationError();
    // The rate must be set before the query, which works from this structure and leaves the state
    // size in it.
    record->param.bitRate = bitRate;
    query(&record->param);
    record->param.state = malloc((size_t)record->param.stateSize);
    if (!record->param.state) {
        delete record;
        return AllocationError();
    }
    // From here on a failure has two allocations to undo, the state and the record.
    record->instance = init(&record->param);
    if (!record->instance) {
        free(record->param.state);
        delete record;
        return AllocationError();
    }
    return reinterpret_cast<intptr_t>(record);
}

void ReleaseG722(intptr_t handle) {
    if (BadHandle(handle)) return;
    G722Record *record = reinterpret_cast<G722Record *>(handle);
    free(record->param.state);
    delete record;
}

// ---- G.726 instances ---------------------------------------------------------------

typedef uint32_t (*MemSizeFunction)(const void *, G726MemRecord *);

template <typename Create>
intptr_t InitG726(MemSizeFunction memSize, Create create) {
    // Filled by memSize with the size and alignment that the block must have.
    G726MemRecord mem{};
    if (memSize(nullptr, &mem) != G726_OK) return AllocationError();
    mem.base = AlignedAlloc(mem.size, mem.alignment);
    if (!mem.base) return AllocationError();
    // The core stores its instance through the caller's pointer, while the block's address is
    // returned because the release needs it.
    if (create(&mem) != G726_OK) {
        AlignedFree(mem.base);
        return AllocationError();
    }
    return reinterpret_cast<intptr_t>(mem.base);
}

}  // namespace

// ---- G.711 -------------------------------------------------------------------------

int32_t EncodeG711Frame(uint32_t law, uint32_t count, const void *pcm, uint8_t *coded) {
    if (!pcm || !coded) return ParameterError();
    const uint8_t *in = static_cast<const uint8_t *>(pcm);
    int16_t block[160];
    // Works in blocks of at most 160 samples: a count of 400 runs as 160, 160 and 80. A count of 0
    // writes nothing and still succeeds.
    for (uint32_t done = 0; done < count;) {
        uint32_t n = count - done < 160 ? count - done : 160;
        // Copying into an int16_t array lets the caller's samples start at an odd address; the
        // offset is doubled because each sample has two bytes.
        memcpy(block, in + 2 * (size_t)done, 2 * (size_t)n);
        G711Encode(law, n, block, coded + done);
        done += n;
    }
    return 1;
}

int32_t DecodeG711Frame(uint32_t law, const uint8_t *coded, void *pcm) {
    if (!coded || !pcm) return ParameterError();
    int16_t block[kG711DecodeSamples];
    G711Decode(law, kG711DecodeSamples, block, coded);
    // The output is copied from an aligned array for the same reason as in the encoder.
    memcpy(pcm, block, sizeof(block));
    return 1;
}

// ---- wideband codec ----------------------------------------------------------------

intptr_t InitG722Decoder(int32_t bitRate) { return InitG722(bitRate, G7221_QueryDecoder, G7221_InitDecoder); }

intptr_t InitG722Encoder() { return InitG722(16000, G7221_QueryEncoder, G7221_InitEncoder); }

void ReleaseG722Decoder(intptr_t handle) { ReleaseG722(handle); }

void ReleaseG722Encoder(intptr_t handle) { ReleaseG722(handle); }

int32_t DecodeG722Frame(intptr_t handle, const uint8_t *coded, void *pcm) {
    if (BadHandle(handle) || !coded || !pcm) return ParameterError();
    G722Record *record = reinterpret_cast<G722Record *>(handle);
    // The core reads 16-bit words, so the coded bytes are first copied to an aligned array.
    uint16_t words[kG722CodedBytes / 2];
    memcpy(words, coded, sizeof(words));
    int16_t samples[2 * kG7221FrameSamples];
    // 50 frames a second and 8 bits a byte make the divisor 400: 16000 bit/s gives 40 bytes and
    // two frames in 80 bytes, 24000 gives 60 bytes and one frame with 20 bytes left unread, 32000
    // gives 80 bytes and one frame.
    int32_t bytesPerFrame = record->param.bitRate / 400;
    int32_t frames = bytesPerFrame > 0 ? (int32_t)kG722CodedBytes / bytesPerFrame : 0;
    // The sample array holds two frames, so a lower rate with shorter frames must not yield more.
    if (frames > 2) frames = 2;
    if (G7221_DecodeFrames(record->instance, words, frames * bytesPerFrame, samples) != 1) return ParameterError();
    // Reached only after a successful decode, so a refused frame leaves the caller's buffer as it
    // was.
    memcpy(pcm, samples, (size_t)frames * kG7221FramePcmBytes);
    return 1;
}

int32_t EncodeG722Frame(intptr_t handle, const void *pcm, uint8_t *coded) {
    if (BadHandle(handle) || !pcm || !coded) return ParameterError();
    G722Record *record = reinterpret_cast<G722Record *>(handle);
    int16_t samples[kG722PcmBytes / 2];
    memcpy(samples, pcm, sizeof(samples));
    uint16_t words[kG722CodedBytes / 2];
    int32_t written = 0;
    // The 1280 PCM bytes are two frames of 320 samples; the core reports the coded length in
    // written, and just that many bytes are copied out.
    if (G7221_EncodeFrames(record->instance, samples, (int32_t)kG722PcmBytes, words, &written) != 1) {
        return ParameterError();
    }
    memcpy(coded, words, (size_t)written);
    return 1;
}

// ---- G.726 -------------------------------------------------------------------------

intptr_t InitG726Encoder(void **instance) {
    // The lambda runs inside InitG726, before this function returns, so its local parameters live
    // long enough for the create call.
    return InitG726(G726EncGetMemSize, [instance](G726MemRecord *mem) {
        G726EncCreateParam p{};
        p.sampleRate = 8000;
        p.channels = 1;
        p.bitRate = 16000;
        return G726EncCreate(&p, mem, instance);
    });
}

intptr_t InitG726Decoder(void **instance) {
    return InitG726(G726DecGetMemSize, [instance](G726MemRecord *mem) {
        int32_t bitRate = 16000;
        return G726DecCreate(&bitRate, mem, instance);
    });
}

int32_t EncodeG726Frame(void *instance, G726EncProcessParam *param) {
    // The buffers inside param go straight to the core without a local copy, so they are checked
    // here along with the instance.
    if (BadHandle(reinterpret_cast<intptr_t>(instance)) || !param || !param->input || !param->output) {
        return ParameterError();
    }
    return G726EncProcess(instance, param) == G726_OK ? 1 : 0;
}

int32_t DecodeG726Frame(void *instance, G726DecProcessParam *param) {
    if (BadHandle(reinterpret_cast<intptr_t>(instance)) || !param || !param->input || !param->output) {
        return ParameterError();
    }
    return G726DecProcess(instance, param) == G726_OK ? 1 : 0;
}

void ReleaseG726Encoder(intptr_t block) {
    // The block is the memory the instance was created in, so the instance pointer from Init is
    // dead after this.
    if (!BadHandle(block)) AlignedFree(reinterpret_cast<void *>(block));
}

void ReleaseG726Decoder(intptr_t block) {
    if (!BadHandle(block)) AlignedFree(reinterpret_cast<void *>(block));
}
