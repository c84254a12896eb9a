// The coder follows the Recommendation's block diagram sample by sample:
// signal estimate (two-pole, six-zero predictor in the 11-bit floating-point
// form), scale factor mix, logarithmic quantiser and inverse quantiser, then
// the adaptation of scale factor, speed control, predictor, tone and
// transition detectors. 16-bit registers wrap as the Recommendation's do.
#include "base/codec/G726.h"

#include <string.h>

#include <cstddef>

namespace {

// Codec state in the caller's memory (zeroed at creation).
struct G726State {
    int32_t yl;   // slow scale factor (19 bits)
    int32_t yu;   // fast scale factor (13 bits)
    int32_t dms;  // short-term average of the transition function
    int32_t dml;  // long-term average
    int32_t ap;   // speed control
    int32_t td;   // tone detected
    int16_t a[2];
    int16_t b[6];
    int16_t pk[2];  // signs of the two latest partial signal estimates
    int16_t dq[6];  // latest quantized differences, floating-point form
    int16_t sr[2];  // latest reconstructed signals, floating-point form
    int16_t se;
    int16_t sez;
    // Frame registers.
    const void *input;
    void *output;
    uint32_t samplesPerFrame;
    uint32_t firstFrame;
    uint32_t bitsPerCode;
    uint32_t frameBytes;  // decoder only
};
static_assert(sizeof(G726State) <= kG726DecMinMemory, "the state fits the smallest memory the creation accepts");

constexpr uint32_t kEncMemSize = 260;
constexpr uint32_t kDecMemSize = 248;
constexpr uint32_t kMemAlign = 128;

// Number of significant bits of each byte value (0 for 0).
struct BitCountTable {
    uint8_t bits[256];
    constexpr BitCountTable() : bits() {
        for (int32_t v = 1; v < 256; ++v) {
            int32_t n = 0;
            for (int32_t x = v; x != 0; x >>= 1) ++n;
            bits[v] = (uint8_t)n;
        }
    }
};
constexpr BitCountTable kBitCount;

inline int32_t Bits(int32_t v) {  // v in 0..65535
    return v > 255 ? 8 + kBitCount.bits[v >> 8] : kBitCount.bits[v];
}

inline int32_t Wrap16(int32_t v) { return (int16_t)(uint16_t)(uint32_t)v; }

struct RateTables {
    const int32_t *dqln;  // log of the quantized difference by code
    const int32_t *wi;    // scale factor multiplier by code (x 512)
    const int32_t *fi;    // transition function by code (x 512)
};

// The second half of each table mirrors the first: codes with the top bit set
// carry a negative difference of the same magnitude.
const int32_t kDqln16[4] = {116, 365, 365, 116};
const int32_t kWi16[4] = {-704, 14048, 14048, -704};
const int32_t kFi16[4] = {0, 0xE00, 0xE00, 0};

const int32_t kDqln24[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
const int32_t kWi24[8] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
const int32_t kFi24[8] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};

const int32_t kDqln32[16] = {-2048, 4, 135, 213, 273, 323, 373, 425, 425, 373, 323, 273, 213, 135, 4, -2048};
const int32_t kWi32[16] = {-384,  576,  1312, 2048, 3584, 6336, 11360, 35904,
                           35904, 11360, 6336, 3584, 2048, 1312, 576,  -384};
const int32_t kFi32[16] = {0, 0, 0, 0x200, 0x200, 0x200, 0x600, 0xE00, 0xE00, 0x600, 0x200, 0x200, 0x200, 0, 0, 0};

const int32_t kDqln40[32] = {-2048, -66, 28,  104, 169, 224, 274, 318, 358, 395, 429, 459, 488, 514, 539, 566,
                             566,   539, 514, 488, 459, 429, 395, 358, 318, 274, 224, 169, 104, 28,  -66, -2048};
const int32_t kWi40[32] = {448,   448,   768,   1248,  1280,  1312, 1856, 3200, 4512, 5728, 7008,
                           8960,  11456, 14080, 16928, 22272, 22272, 16928, 14080, 11456, 8960, 7008,
                           5728,  4512,  3200,  1856,  1312,  1280,  1248,  768,   448,   448};
const int32_t kFi40[32] = {0,     0,     0,     0,     0,     0x200, 0x200, 0x200, 0x200, 0x200, 0x400,
                           0x600, 0x800, 0xA00, 0xC00, 0xC00, 0xC00, 0xC00, 0xA00, 0x800, 0x600, 0x400,
                           0x200, 0x200, 0x200, 0x200, 0x200, 0,     0,     0,     0,     0};

const RateTables kRates[4] = {
    {kDqln16, kWi16, kFi16},
    {kDqln24, kWi24, kFi24},
    {kDqln32, kWi32, kFi32},
    {kDqln40, kWi40, kFi40},
};

// The Recommendation's initial values.
void Reset(G726State *s) {
    s->yl = 34816;
    s->yu = 544;
    s->dms = s->dml = s->ap = s->td = 0;
    for (int16_t &v : s->a) v = 0;
    for (int16_t &v : s->b) v = 0;
    for (int16_t &v : s->dq) v = 32;
    for (int16_t &v : s->sr) v = 32;
    // The two sign registers start from 0 as well: a restarted coder must not
    // carry the previous stream's signs into its first adaptation.
    s->pk[0] = s->pk[1] = 0;
    s->se = s->sez = 0;
}

// 11-bit floating-point form: sign (bit 10), exponent (4 bits), mantissa (6
// bits); zero has the mantissa 32.
inline int16_t FloatForm(int32_t sign, int32_t mag) {
    int32_t exp = Bits(mag);
    int32_t mant = mag == 0 ? 32 : (mag << 6) >> exp;
    return (int16_t)((sign << 10) + (exp << 6) + mant);
}

// Product of a predictor coefficient (16-bit two's complement) and a stored
// signal in floating-point form; 16-bit two's complement result.
inline int32_t FMult(int32_t an, int32_t srn) {
    int32_t ans = an < 0 ? 1 : 0;
    int32_t anmag = ans ? (-(an >> 2)) & 8191 : an >> 2;
    int32_t anexp = Bits(anmag);
    int32_t anmant = anmag == 0 ? 32 : (anmag << 6) >> anexp;
    int32_t srns = (srn >> 10) & 1;
    int32_t srnexp = (srn >> 6) & 15;
    int32_t srnmant = srn & 63;
    int32_t wanexp = srnexp + anexp;
    int32_t wanmant = (srnmant * anmant + 48) >> 4;
    int32_t wanmag = wanexp <= 26 ? (wanmant << 7) >> (26 - wanexp) : ((wanmant << 7) << (wanexp - 26)) & 32767;
    return (srns ^ ans) ? -wanmag : wanmag;
}

// Signal estimate (se, sez) of the next sample.
inline void Predict(G726State *s) {
    int32_t sezi = 0;
    for (int32_t i = 0; i < 6; ++i) sezi += FMult(s->b[i], s->dq[i]);
    sezi = Wrap16(sezi);
    int32_t sei = Wrap16(sezi + FMult(s->a[1], s->sr[1]) + FMult(s->a[0], s->sr[0]));
    s->sez = (int16_t)(sezi >> 1);
    s->se = (int16_t)(sei >> 1);
}

// Scale factor mixed from the fast and slow factors by the speed control.
inline int32_t ScaleFactor(const G726State *s) {
    int32_t al = s->ap >= 256 ? 64 : s->ap >> 2;
    int32_t ylp = s->yl >> 6;
    int32_t dif = s->yu - ylp;
    int32_t prod = dif >= 0 ? (dif * al) >> 6 : -((-dif * al) >> 6);
    return (ylp + prod) & 8191;
}

// Magnitude of the quantized difference from its log and the scale factor.
inline int32_t InverseQuantize(int32_t dqln, int32_t y) {
    int32_t dql = dqln + (y >> 2);
    if (dql < 0) return 0;
    int32_t dex = (dql >> 7) & 15;
    int32_t dqt = 128 + (dql & 127);
    return (dqt << 7) >> (14 - dex);
}

// Adaptation after one sample.
void Update(G726State *s, uint32_t bitsPerCode, int32_t y, int32_t wi, int32_t fi, int32_t dqs, int32_t dqmag,
            int32_t sr, int32_t dqsez) {
    int32_t pk0 = dqsez < 0 ? 1 : 0;
    int32_t sigpk = dqsez == 0 ? 1 : 0;

    // Transition detector.
    int32_t ylint = s->yl >> 15;
    int32_t ylfrac = (s->yl >> 10) & 31;
    int32_t thr1 = (32 + ylfrac) << ylint;
    int32_t thr2 = ylint > 9 ? 31 << 10 : thr1;
    int32_t dqthr = (thr2 + (thr2 >> 1)) >> 1;
    int32_t tr = (s->td == 1 && dqmag > dqthr) ? 1 : 0;

    // Scale factors.
    int32_t yu = y + ((wi - y) >> 5);
    if (yu < 544) yu = 544;
    if (yu > 5120) yu = 5120;
    s->yl = s->yl + yu + ((-s->yl) >> 6);
    s->yu = yu;

    // Predictor coefficients.
    int32_t a2p = 0;
    if (tr) {
        s->a[0] = s->a[1] = 0;
        for (int16_t &v : s->b) v = 0;
    } else {
        int32_t pks1 = pk0 ^ s->pk[0];
        int32_t pks2 = pk0 ^ s->pk[1];
        int32_t a1 = s->a[0];
        int32_t a2 = s->a[1];
        a2p = a2 - (a2 >> 7);
        if (!sigpk) {
            int32_t fa1 = a1 > 8191 ? 8191 * 4 : (a1 < -8191 ? -8191 * 4 : a1 * 4);
            int32_t fa = pks1 ? fa1 : -fa1;
            a2p += ((pks2 ? -16384 : 16384) + fa) >> 7;
        }
        if (a2p < -12288) a2p = -12288;
        if (a2p > 12288) a2p = 12288;
        int32_t a1p = a1 - (a1 >> 8);
        if (!sigpk) a1p += pks1 ? -192 : 192;
        int32_t a1ul = 15360 - a2p;
        if (a1p < -a1ul) a1p = -a1ul;
        if (a1p > a1ul) a1p = a1ul;
        s->a[0] = (int16_t)a1p;
        s->a[1] = (int16_t)a2p;
        int32_t leak = bitsPerCode == 5 ? 9 : 8;
        for (int32_t i = 0; i < 6; ++i) {
            int32_t bn = s->b[i];
            bn -= bn >> leak;
            if (dqmag != 0) bn += (dqs ^ ((s->dq[i] >> 10) & 1)) ? -128 : 128;
            s->b[i] = (int16_t)Wrap16(bn);
        }
    }

    // Delays.
    for (int32_t i = 5; i > 0; --i) s->dq[i] = s->dq[i - 1];
    s->dq[0] = FloatForm(dqs, dqmag);
    s->sr[1] = s->sr[0];
    s->sr[0] = FloatForm(sr < 0 ? 1 : 0, sr < 0 ? (-sr) & 32767 : sr);
    s->pk[1] = s->pk[0];
    s->pk[0] = (int16_t)pk0;

    // Tone detector.
    int32_t tdp = a2p < -11776 ? 1 : 0;
    s->td = tr ? 0 : tdp;

    // Speed control.
    s->dms += (fi - s->dms) >> 5;
    s->dml += ((fi << 2) - s->dml) >> 7;
    if (tr) {
        s->ap = 256;
    } else {
        int32_t difm = (s->dms << 2) - s->dml;
        if (difm < 0) difm = -difm;
        int32_t ax = (y >= 1536 && difm < (s->dml >> 3) && tdp == 0) ? 0 : 1;
        s->ap += ((ax << 9) - s->ap) >> 4;
    }
}

// Reconstructs one sample from its code and adapts; returns the
// reconstructed signal.
inline int32_t Reconstruct(G726State *s, const RateTables &t, uint32_t bitsPerCode, int32_t y, int32_t code) {
    int32_t dqs = code >> (bitsPerCode - 1);
    int32_t dqmag = InverseQuantize(t.dqln[code], y);
    int32_t dq = dqs ? -dqmag : dqmag;
    int32_t sr = Wrap16(s->se + dq);
    int32_t dqsez = Wrap16(dq + s->sez);
    Update(s, bitsPerCode, y, t.wi[code], t.fi[code], dqs, dqmag, sr, dqsez);
    return sr;
}

// 2-bit quantiser: one decision level.
inline int32_t Quantize16(int32_t d, int32_t y) {
    int32_t ds = d < 0 ? 1 : 0;
    int32_t dqm = ds ? (-d) & 32767 : d;
    int32_t exp = dqm > 1 ? Bits(dqm) - 1 : 0;
    int32_t mant = ((dqm << 7) >> exp) & 127;
    int32_t dl = (exp << 7) + mant;
    int32_t dln = dl - (y >> 2);
    int32_t mag = dln >= 261 ? 1 : 0;
    return ds ? 3 - mag : mag;
}

void EncodeFrame16(G726State *s, const int16_t *in, uint8_t *out) {
    const RateTables &t = kRates[0];
    uint32_t acc = 0;
    uint32_t accBits = 0;
    for (uint32_t n = 0; n < s->samplesPerFrame; ++n) {
        Predict(s);
        int32_t sl = in[n] >> 2;
        int32_t d = Wrap16(sl - s->se);
        int32_t y = ScaleFactor(s);
        int32_t code = Quantize16(d, y);
        Reconstruct(s, t, 2, y, code);
        acc = (acc << 2) | (uint32_t)code;
        accBits += 2;
        if (accBits == 32) {
            out[0] = (uint8_t)(acc >> 24);
            out[1] = (uint8_t)(acc >> 16);
            out[2] = (uint8_t)(acc >> 8);
            out[3] = (uint8_t)acc;
            out += 4;
            acc = 0;
            accBits = 0;
        }
    }
    // Remaining bits, left-aligned, byte by byte.
    while (accBits > 0) {
        uint32_t take = accBits >= 8 ? 8 : accBits;
        *out++ = (uint8_t)((acc >> (accBits - take)) << (8 - take));
        accBits -= take;
    }
}

void DecodeFrame(G726State *s, const uint8_t *in, int16_t *out) {
    uint32_t bitsPerCode = s->bitsPerCode;
    const RateTables &t = kRates[bitsPerCode - 2];
    uint32_t bitPos = 0;
    for (uint32_t n = 0; n < s->samplesPerFrame; ++n) {
        int32_t code = 0;
        for (uint32_t k = 0; k < bitsPerCode; ++k, ++bitPos) {
            code = (code << 1) | ((in[bitPos >> 3] >> (7 - (bitPos & 7))) & 1);
        }
        Predict(s);
        int32_t y = ScaleFactor(s);
        int32_t sr = Reconstruct(s, t, bitsPerCode, y, code);
        out[n] = (int16_t)(uint16_t)((uint32_t)sr << 1);
    }
}

}  // namespace

uint32_t G726EncGetMemSize(const void *, G726MemRecord *mem) {
    if (!mem) return G726_E_NULL;
    mem->base = nullptr;
    mem->size = kEncMemSize;
    mem->alignment = kMemAlign;
    return G726_OK;
}

uint32_t G726DecGetMemSize(const void *, G726MemRecord *mem) {
    if (!mem) return G726_E_NULL;
    mem->base = nullptr;
    mem->size = kDecMemSize;
    mem->alignment = kMemAlign;
    return G726_OK;
}

uint32_t G726EncCreate(const G726EncCreateParam *param, G726MemRecord *mem, void **instance) {
    if (!param || !mem || !mem->base || !instance) return G726_E_NULL;
    if (mem->size < kG726EncMinMemory) return G726_E_MEMORY;
    if (param->bitRate != 16000) return G726_E_BIT_RATE;
    if (param->sampleRate != 8000) return G726_E_SAMPLE_RATE;
    if (param->channels != 1) return G726_E_CHANNELS;
    memset(mem->base, 0, mem->size);
    G726State *s = static_cast<G726State *>(mem->base);
    s->bitsPerCode = 2;
    *instance = mem->base;
    return G726_OK;
}

uint32_t G726DecCreate(const int32_t *bitRate, G726MemRecord *mem, void **instance) {
    if (!mem || !mem->base || !instance) return G726_E_NULL;
    if (mem->size < kG726DecMinMemory) return G726_E_MEMORY;
    if (!bitRate) return G726_E_NULL;
    uint32_t bits;
    switch (*bitRate) {
        case 16000: bits = 2; break;
        case 24000: bits = 3; break;
        case 32000: bits = 4; break;
        case 40000: bits = 5; break;
        default: return G726_E_BIT_RATE;
    }
    memset(mem->base, 0, mem->size);
    G726State *s = static_cast<G726State *>(mem->base);
    s->bitsPerCode = bits;
    s->frameBytes = bits * 40;
    *instance = mem->base;
    return G726_OK;
}

uint32_t G726EncProcess(void *instance, G726EncProcessParam *param) {
    if (!param || !instance) return G726_E_NULL;
    G726State *s = static_cast<G726State *>(instance);
    s->samplesPerFrame = kG726FrameSamples;
    s->input = param->input;
    s->output = param->output;
    s->firstFrame = param->firstFrame;
    if (!param->input || !param->output) return G726_E_NULL;
    if (s->bitsPerCode != 2) return G726_E_BIT_RATE;
    if (s->firstFrame & 1) Reset(s);
    EncodeFrame16(s, param->input, param->output);
    param->outputLength = kG726FrameSamples * 2 / 8;
    return G726_OK;
}

uint32_t G726DecProcess(void *instance, G726DecProcessParam *param) {
    if (!param || !instance || !param->input) return G726_E_NULL;
    G726State *s = static_cast<G726State *>(instance);
    s->samplesPerFrame = kG726FrameSamples;
    s->input = param->input;
    s->output = param->output;
    s->firstFrame = param->firstFrame;
    if (!param->output) return G726_E_NULL;
    // A state whose code width was damaged cannot index the rate tables.
    if (s->bitsPerCode < 2 || s->bitsPerCode > 5) return G726_E_BIT_RATE;
    if (param->inputLength < s->frameBytes) return G726_NEED_MORE_INPUT;
    if (s->firstFrame & 1) Reset(s);
    DecodeFrame(s, param->input, param->output);
    param->consumedLength = s->frameBytes;
    param->outputLength = kG726FrameSamples * 2;
    return G726_OK;
}
