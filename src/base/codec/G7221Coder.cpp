// Frame coding of the wideband codec: power envelope, categorisation, vector
// quantisation and Huffman coding (encoder), and their inverse with noise
// fill (decoder). The transforms are in G7221Transform.cpp.
#include <string.h>

#include "G7221Tables.h"
#include "base/codec/G7221Internal.h"
#include "base/codec/G7221Ops.h"
#include "base/codec/G7221Coder.h"

namespace g7221 {

namespace {

// Turns 320 samples into one frame of bits and back. The encoder windows and transforms the
// samples, sends a power envelope, derives a quantiser category per region from it, then recodes
// single regions until the Huffman bits suit the frame. The decoder runs the same Categorise on
// the same power indices and bit count, so a 4-bit count is enough to reach the encoder's
// categories; changing that arithmetic on one side alone breaks the bitstream. Sample history,
// overlap and noise seeds live in the states between calls, so a state must see its frames in
// order.
int32_t Clamp(int32_t x, int32_t lo, int32_t hi) { return x < lo ? lo : (x > hi ? hi : x); }

// Vector tables by category (0..6).
struct VqTables {
    // Lengths and codes are indexed by the packed vector index that CodeRegion builds; the tree
    // leads the decoder back to the same index.
    const int16_t *lengths;
    const uint16_t *codes;
    const int16_t (*tree)[2];
    int32_t treeNodes;
};
const VqTables kVq[7] = {
    {g7221_vq_code_lengths_cat0, g7221_vq_codes_cat0, g7221_vq_decoder_tree_cat0, 180},
    {g7221_vq_code_lengths_cat1, g7221_vq_codes_cat1, g7221_vq_decoder_tree_cat1, 93},
    {g7221_vq_code_lengths_cat2, g7221_vq_codes_cat2, g7221_vq_decoder_tree_cat2, 47},
    {g7221_vq_code_lengths_cat3, g7221_vq_codes_cat3, g7221_vq_decoder_tree_cat3, 519},
    {g7221_vq_code_lengths_cat4, g7221_vq_codes_cat4, g7221_vq_decoder_tree_cat4, 208},
    {g7221_vq_code_lengths_cat5, g7221_vq_codes_cat5, g7221_vq_decoder_tree_cat5, 191},
    {g7221_vq_code_lengths_cat6, g7221_vq_codes_cat6, g7221_vq_decoder_tree_cat6, 31},
};

// Region standard deviation by index; indices that a damaged frame drives
// outside the table give 0, the value at both of its ends.
int16_t RegionStdDev(int32_t index) { return index < 0 || index >= 64 ? 0 : g7221_region_std_dev[index]; }

// ---- bits ------------------------------------------------------------------------

class BitWriter {
public:
    BitWriter(uint16_t *words, int32_t bits) : m_words(words), m_limit(bits) {}
    void Put(uint32_t value, int32_t length) {
        for (int32_t k = length - 1; k >= 0; --k) PutBit((value >> k) & 1);
    }
    // Fills the rest of the frame with ones.
    void Finish() {
        while (m_pos < m_limit) PutBit(1);
    }

private:
    void PutBit(uint32_t bit) {
        if (m_pos >= m_limit) return;  // bits beyond the frame are dropped
        // Bits fill each word from the top: position 17 is word 1, mask 0x4000.
        uint16_t &w = m_words[m_pos >> 4];
        uint16_t mask = (uint16_t)(0x8000u >> (m_pos & 15));
        w = bit ? (uint16_t)(w | mask) : (uint16_t)(w & ~mask);
        ++m_pos;
    }
    uint16_t *m_words;
    int32_t m_limit;
    int32_t m_pos = 0;
};

class BitReader {
public:
    BitReader(const uint16_t *words, int32_t bits) : m_words(words), m_limit(bits) {}
    int32_t Bit() {
        if (m_pos >= m_limit) return 0;  // never reached: the steps count their bits
        int32_t b = (m_words[m_pos >> 4] >> (15 - (m_pos & 15))) & 1;
        ++m_pos;
        return b;
    }
    int32_t Bits(int32_t n) {
        int32_t v = 0;
        for (int32_t i = 0; i < n; ++i) v = (v << 1) | Bit();
        return v;
    }
    int32_t Used() const { return m_pos; }

private:
    const uint16_t *m_words;
    int32_t m_limit;
    int32_t m_pos = 0;
};

// ---- encoder ---------------------------------------------------------------------

// Magnitude shift of the windowed samples (applied before the transform).
int32_t MagnitudeShift(const int16_t *y) {
    // Uses the peak to pick a left shift that gives the transform more precision. A peak of 1000
    // gives a = 18, NormS 10 and shift 4, so the peak becomes 16000. Silence gives a = 0 and the
    // largest shift, 9; peaks of 14000 and above start from 0.
    int16_t m = 0;
    int32_t sum = 0;
    for (int32_t i = 0; i < kFrame; ++i) {
        int16_t a = AbsS(y[i]);
        if (a > m) m = a;
        sum = LAdd(sum, a);
    }
    int32_t s = 0;
    if (m < 14000) {
        int16_t t = m < 438 ? (int16_t)(m + 1) : m;
        int32_t a = LShr(LMult(t, 9587), 20);
        int32_t n = NormS(Lo16(a));
        s = n == 0 ? 9 : n - 6;
    }
    // A sum above 128 times the peak means an average above 0.4 of the peak, a dense signal, which
    // gets one bit more headroom. This can make the shift -1, a right shift.
    if (m < LShr(sum, 7)) --s;
    return s;
}

// Returns the region's energy as a rounded base-2 logarithm. Twenty coefficients of 100 sum to
// 200000, which two halvings bring to 50000; the final halving gives 25000, below the rounding
// threshold, so the result is 2. With 110 the last value is 30250 and the result rounds up to 3.
int32_t RegionPower(const int16_t *c) {
    int32_t e = 0;
    for (int32_t i = 0; i < kRegionSize; ++i) e = LAdd(e, LMult0(c[i], c[i]));
    int32_t p = 0;
    while (e >= 65536) {
        e >>= 1;
        ++p;
    }
    // Small energies are scaled up instead. The bound on p ends the loop for a region of zeros,
    // which returns -16.
    while (e <= 32767 && p >= -15) {
        e = LShl(e, 1);
        --p;
    }
    e >>= 1;
    if (e >= 28963) ++p;
    return p;
}

// The coded vectors of one region, sign bits included, held back from the bitstream so that the
// bit-fitting loops can replace a single region's codes and correct the total by the difference.
struct RegionCode {
    uint32_t code[kRegionSize];
    int8_t length[kRegionSize];
    int32_t count;
    int32_t bits;
};

// Codes one region's coefficients in category `cat` (0..6) with power index q.
void CodeRegion(const int16_t *x, int32_t cat, int32_t q, RegionCode *out) {
    out->count = 0;
    out->bits = 0;
    // Category 7 sends nothing; the decoder fills such a region with noise.
    if (cat >= 7) return;
    if (cat < 0) cat = 0;  // the balance list never lowers a category below 0
    // One reciprocal of step size times standard deviation replaces a division per coefficient.
    // Its two lowest bits are split off and multiplied separately, then added back as a small
    // correction to the level.
    int32_t t = LShr(LAdd(LShr(LMult(g7221_step_size_inverse[cat], g7221_std_dev_inverse[Clamp(q, 0, 63)]), 1), 4096), 13);
    int16_t low = (int16_t)(t & 3);
    int16_t inv = Lo16(LShr(t, 2));
    int32_t dim = g7221_vector_dimension[cat];
    int32_t maxBin = g7221_max_bin[cat];
    const VqTables &vq = kVq[cat];
    for (int32_t v = 0; v < g7221_vectors_per_region[cat]; ++v) {
        int32_t idx = 0, signs = 0, nz = 0;
        for (int32_t j = 0; j < dim; ++j) {
            int16_t xv = *x++;
            int16_t k = AbsS(xv);
            int32_t a = LShr(LMult(k, inv), 1);
            int16_t b = Lo16(LMult(k, low));
            b = Lo16(LShr(b, 1));
            b = Lo16(LAdd(b, g7221_dead_zone_low_bits[cat]));
            b = Lo16(LShr(b, 2));
            int32_t level = Lo16(LShr(LAdd(LAdd(a, g7221_dead_zone[cat]), b), 13));
            if (level != 0) {
                ++nz;
                // One sign bit per nonzero level, 1 for positive, the first level in the highest
                // bit: levels with signs +, 0, - give binary 10.
                signs = signs * 2 + (xv > 0 ? 1 : 0);
                if (level > maxBin) level = maxBin;
            }
            // Packs the levels as digits in base maxBin + 1, the first being the most significant.
            // In base 3, levels 1, 0, 2 give index 11.
            idx = idx * (maxBin + 1) + level;
        }
        // The signs follow the Huffman code directly, so both go out as one value.
        out->code[out->count] = ((uint32_t)vq.codes[idx] << nz) + (uint32_t)signs;
        out->length[out->count] = (int8_t)(vq.lengths[idx] + nz);
        out->bits += vq.lengths[idx] + nz;
        ++out->count;
    }
}

}  // namespace

// ---- categorisation --------------------------------------------------------------

void Categorise(int32_t available, const int16_t *power, int16_t *category, int16_t *balance) {
    const int16_t *eb = g7221_expected_bits;
    // Counts just five eighths of the bits above 320: 600 available bits are treated as 495.
    if (available > 320) available = (((available - 320) * 5) >> 3) + 320;

    // Binary search over offsets from -32 to 31. A step is kept while the expected bits still
    // reach the budget less 32; a higher offset means higher, coarser categories.
    int32_t off = -32;
    for (int32_t step = 32; step > 0; step >>= 1) {
        int32_t t = off + step;
        int32_t sum = 0;
        for (int32_t r = 0; r < kRegions; ++r) sum += eb[Clamp((t - power[r]) >> 1, 0, 7)];
        if (sum >= available - 32) off = t;
    }

    int32_t hi[kRegions], lo[kRegions];
    int32_t expected = 0;
    for (int32_t r = 0; r < kRegions; ++r) {
        // Two power steps make one category, and stronger regions get lower ones. With offset 10,
        // power 6 gives category 2 and power 12 is clamped to 0.
        category[r] = (int16_t)Clamp((off - power[r]) >> 1, 0, 7);
        hi[r] = lo[r] = category[r];
        expected += eb[category[r]];
    }
    // Two allocations grow apart from the same start: hi takes lower categories and more bits, lo
    // higher categories and fewer bits. Each turn extends the side that keeps their mean near the
    // budget.
    int32_t maxb = expected, minb = expected;
    // Lowered regions are stored downwards from the middle and raised ones upwards, so 15 turns
    // stay within the 32 entries. Read forwards, the list first undoes the lowerings, latest
    // first, then applies the raises, leading from hi to lo one category at a time.
    int32_t top = 16, bottom = 16;
    int32_t tmp[32] = {};
    for (int32_t n = 0; n < kBalance; ++n) {
        if (maxb + minb <= 2 * available) {
            int32_t ri = -1, best = 0;
            for (int32_t r = 0; r < kRegions; ++r) {
                if (hi[r] <= 0) continue;
                int32_t v = off - power[r] - 2 * hi[r];
                // The strict comparison gives ties to the lowest region here, and to the highest
                // in the other branch because that one scans backwards. Both ends of the codec
                // must break ties alike.
                if (ri < 0 || v < best) {
                    best = v;
                    ri = r;
                }
            }
            if (ri < 0) break;  // no region can take more bits; not reached with 14 regions
            tmp[--top] = ri;
            maxb += eb[hi[ri] - 1] - eb[hi[ri]];
            --hi[ri];
        } else {
            int32_t rj = -1, best = 0;
            for (int32_t r = kRegions - 1; r >= 0; --r) {
                if (lo[r] >= 7) continue;
                int32_t v = off - power[r] - 2 * lo[r];
                if (rj < 0 || v > best) {
                    best = v;
                    rj = r;
                }
            }
            if (rj < 0) break;
            tmp[bottom++] = rj;
            minb += eb[lo[rj] + 1] - eb[lo[rj]];
            ++lo[rj];
        }
    }
    // The result is the most expensive allocation; callers walk along the balance list to make it
    // cheaper.
    for (int32_t r = 0; r < kRegions; ++r) category[r] = (int16_t)hi[r];
    for (int32_t j = 0; j < kBalance; ++j) balance[j] = (int16_t)tmp[top + j];
}

// ---- encoder frame ---------------------------------------------------------------

void EncodeFrame(EncoderState *st, const int16_t *x, uint16_t *out) {
    const int16_t *w = g7221_analysis_window;
    int16_t y[kFrame];
    for (int32_t i = 0; i < kFrame / 2; ++i) {
        // Folds 640 windowed samples into 320: the first half of y comes from the previous frame,
        // the second from the new one. The history may be overwritten only after this loop.
        y[i] = Round(LMac(LMult(w[159 - i], st->history[159 - i]), w[160 + i], st->history[160 + i]));
        y[160 + i] = Round(LMac(LMult(w[319 - i], x[i]), Negate(w[i]), x[319 - i]));
    }
    memcpy(st->history, x, sizeof(st->history));

    int32_t s = MagnitudeShift(y);
    for (int32_t i = 0; i < kFrame; ++i) {
        if (s > 0) y[i] = Shl(y[i], s);
        if (s < 0) y[i] = Shr(y[i], -s);
    }
    int16_t c[kFrame];
    st->forward(y, c);

    int16_t p[kRegions];
    // Powers are squares, so a shift of s bits is taken out again as 2 * s. A region power of 2 at
    // shift 4 becomes 2 - 8 + 11 = 5.
    for (int32_t r = 0; r < kRegions; ++r) p[r] = (int16_t)(RegionPower(c + r * kRegionSize) - 2 * s + 11);

    // Limits each rise between neighbours to 11, the largest step the envelope code can send.
    // Running from the top region down lets a raised value lift the regions before it.
    for (int32_t r = 12; r >= 0; --r) {
        if (p[r] < p[r + 1] - 11) p[r] = (int16_t)(p[r + 1] - 11);
    }
    // The first index is sent as a plain 5-bit number; this range maps to 1..31 after adding 7.
    p[0] = (int16_t)Clamp(p[0], -6, 24);
    for (int32_t r = 1; r < kRegions; ++r) p[r] = (int16_t)Clamp(p[r], -15, 24);

    memset(out, 0, sizeof(uint16_t) * st->wordsPerFrame);
    BitWriter bits(out, st->bitsPerFrame);
    bits.Put((uint32_t)(p[0] + 7), 5);
    int32_t envelopeBits = 5;
    for (int32_t r = 1; r < kRegions; ++r) {
        int32_t d = p[r] - p[r - 1];
        if (d < -12) d = -12;
        if (d > 11) d = 11;  // cannot happen after the limits above; keeps the lookup in range
        // Continues from the value the decoder will rebuild, not the measured one. After 20, a
        // measured 3 is limited to a drop of 12 and becomes 8, and the next difference is taken
        // from 8.
        p[r] = (int16_t)(p[r - 1] + d);
        bits.Put(g7221_envelope_codes[r][d + 12], g7221_envelope_code_lengths[r][d + 12]);
        envelopeBits += g7221_envelope_code_lengths[r][d + 12];
    }
    // The 4 bits are the balance count written below. The decoder arrives at the same number by
    // subtracting what it has read.
    int32_t available = st->bitsPerFrame - envelopeBits - 4;

    int16_t cat[kRegions], balance[kBalance];
    Categorise(available, p, cat, balance);

    int32_t q[kRegions];
    for (int32_t r = 0; r < kRegions; ++r) {
        // Moves the index to the scale of the shifted coefficients. Where it exceeds 40, the
        // region is shifted right and the index lowered by 2 per bit: 44 gives n = 2 and index 40.
        q[r] = p[r] + 2 * s + 24;
        int32_t n = (q[r] - 39) >> 1;
        if (n > 0) {
            int16_t *region = c + r * kRegionSize;
            for (int32_t i = 0; i < kRegionSize; ++i) {
                region[i] = Lo16(LShr(LShr(LAdd((int32_t)region[i] * 65536, 32768), n), 16));
            }
            q[r] -= 2 * n;
        }
    }

    // Starts in the middle of the balance list; cc is the number of entries applied.
    for (int32_t j = 0; j < 7; ++j) ++cat[balance[j]];
    int32_t cc = 7;
    static_assert(sizeof(RegionCode) * kRegions < 8192, "region codes stay small on the stack");
    RegionCode codes[kRegions];
    int32_t total = 0;
    for (int32_t r = 0; r < kRegions; ++r) {
        CodeRegion(c + r * kRegionSize, cat[r], q[r], &codes[r]);
        total += codes[r].bits;
    }
    // With bits to spare, entries are undone until the budget is reached or passed; the next loop
    // then reapplies entries while the total is too large. With 520 available, totals of 500 and
    // then 530 end back at 500. The count stays within 0..15 and fits its 4 bits.
    while (total < available && cc > 0) {
        --cc;
        int32_t r = balance[cc];
        --cat[r];
        total -= codes[r].bits;
        CodeRegion(c + r * kRegionSize, cat[r], q[r], &codes[r]);
        total += codes[r].bits;
    }
    while (total > available && cc < kBalance) {
        int32_t r = balance[cc];
        ++cat[r];
        total -= codes[r].bits;
        CodeRegion(c + r * kRegionSize, cat[r], q[r], &codes[r]);
        total += codes[r].bits;
        ++cc;
    }

    bits.Put((uint32_t)cc, 4);
    for (int32_t r = 0; r < kRegions; ++r) {
        for (int32_t v = 0; v < codes[r].count; ++v) bits.Put(codes[r].code[v], codes[r].length[v]);
    }
    bits.Finish();
}

// ---- decoder frame ---------------------------------------------------------------

namespace {

// Additive generator over the last four values, wrapping at 16 bits. The seeds advance with each
// call, so the noise depends on the regions filled before.
int16_t NextRandom(DecoderState *st) {
    int16_t w = Lo16((int32_t)st->seeds[0] + st->seeds[3]);
    if (w < 0) w = (int16_t)(w + 1);
    st->seeds[3] = st->seeds[2];
    st->seeds[2] = st->seeds[1];
    st->seeds[1] = st->seeds[0];
    st->seeds[0] = w;
    return w;
}

// Noise for a region of category 5, 6 (zeros only) or 7 (everything).
void NoiseFill(DecoderState *st, int16_t *y, int32_t cat, int16_t sd) {
    // The noise has one magnitude, a category-dependent fraction of the region's standard
    // deviation, and random signs. Each random word serves ten coefficients and loses a bit per
    // filled one.
    int16_t pos = Mult(sd, g7221_noise_fill_factor[cat - 5]);
    int16_t neg = Negate(pos);
    for (int32_t half = 0; half < 2; ++half) {
        int32_t w = NextRandom(st);
        for (int32_t i = half * 10; i < half * 10 + 10; ++i) {
            if (cat == 7 || y[i] == 0) {
                y[i] = (w & 1) ? pos : neg;
                w >>= 1;
            }
        }
    }
}

}  // namespace

void DecodeFrame(DecoderState *st, const uint16_t *in, int16_t *out) {
    BitReader bits(in, st->bitsPerFrame);
    int16_t p[kRegions];
    p[0] = (int16_t)(bits.Bits(5) - 7);
    for (int32_t r = 1; r < kRegions; ++r) {
        int32_t node = 0, symbol;
        for (;;) {
            int32_t v = g7221_envelope_decoder_tree[r][node][bits.Bit()];
            // Positive entries are the next node, others a leaf holding the negated symbol. Zero
            // can mean symbol 0 because no branch returns to the root.
            if (v <= 0) {
                symbol = -v;
                break;
            }
            node = v;
        }
        p[r] = Lo16(p[r - 1] + symbol - 12);
    }

    int16_t sum = 0;
    int32_t mx = 0;
    for (int32_t r = 0; r < kRegions; ++r) {
        int32_t i = p[r] + 24;
        if (i > mx) mx = i;
        sum = Add(sum, RegionStdDev(i));
    }
    // Picks the largest scale, from 9 down to -1, that leaves headroom for the inverse transform.
    // Each step down halves the summed deviations and takes 2 from the largest index: a sum of 100
    // with a largest index of 20 falls to 6 after four steps, giving 5.
    int32_t s = 9;
    while (s >= 0 && (sum >= 8 || mx > 28)) {
        --s;
        sum = (int16_t)(sum >> 1);
        mx -= 2;
    }
    int16_t sd[kRegions];
    for (int32_t r = 0; r < kRegions; ++r) sd[r] = RegionStdDev(p[r] + 24 + 2 * s);

    int32_t cc = bits.Bits(4);
    int32_t left = st->bitsPerFrame - bits.Used();
    int16_t cat[kRegions], balance[kBalance];
    Categorise(left, p, cat, balance);
    for (int32_t j = 0; j < cc; ++j) {
        // If the list ended early, its unused entries name region 0; the check keeps that region
        // from passing category 7 and the ends of the tables.
        if (cat[balance[j]] < 7) ++cat[balance[j]];
    }

    int16_t y[kFrame] = {};
    bool outOfBits = false;
    for (int32_t r = 0; r < kRegions; ++r) {
        int16_t *region = y + r * kRegionSize;
        // Once the bits run out, this and the later regions are pure noise at the level the
        // envelope gives.
        int32_t c = outOfBits ? 7 : cat[r];
        if (c < 7) {
            const VqTables &vq = kVq[c];
            int32_t dim = g7221_vector_dimension[c];
            int32_t maxBin = g7221_max_bin[c];
            int16_t *dst = region;
            for (int32_t v = 0; v < g7221_vectors_per_region[c] && !outOfBits; ++v) {
                int32_t node = 0, index = 0;
                for (;;) {
                    if (left <= 0) {
                        outOfBits = true;
                        break;
                    }
                    int32_t t = vq.tree[node][bits.Bit()];
                    --left;
                    if (t <= 0) {
                        index = -t;
                        break;
                    }
                    node = t;
                }
                if (outOfBits) break;
                int32_t k[5];
                int32_t rest = index;
                for (int32_t j = dim - 1; j >= 0; --j) {
                    // Unpacks the digits from the last to the first, multiplying by a 15-bit
                    // reciprocal instead of dividing. In base 3, index 11 yields 2, 0, 1, so k is
                    // 1, 0, 2.
                    int32_t qq = (rest * g7221_max_bin_plus_one_inverse[c]) >> 15;
                    k[j] = rest - qq * (maxBin + 1);
                    rest = qq;
                }
                int32_t ns = 0;
                for (int32_t j = 0; j < dim; ++j) ns += k[j] != 0;
                // The signs are checked as a group, so a vector cut off before its last sign is
                // not used.
                if (left < ns) {
                    outOfBits = true;
                    break;
                }
                int32_t sg = bits.Bits(ns);
                left -= ns;
                int32_t mask = ns ? 1 << (ns - 1) : 0;
                for (int32_t j = 0; j < dim; ++j) {
                    // Centroids carry 12 fraction bits: 4096 would reproduce the standard
                    // deviation itself.
                    int16_t val = Lo16(LShr(LMult0(sd[r], g7221_centroids[c][Clamp(k[j], 0, 15)]), 12));
                    if (val != 0) {
                        if ((sg & mask) == 0) val = Negate(val);
                        mask >>= 1;
                    }
                    *dst++ = val;
                }
            }
            // A region cut short is dropped whole, including the vectors already decoded, and
            // becomes noise.
            if (outOfBits) {
                c = 7;
                memset(region, 0, sizeof(int16_t) * kRegionSize);
            }
        }
        if (c >= 5) NoiseFill(st, region, c, sd[r]);
    }
    if (outOfBits) left = -1;
    (void)left;

    // End of frame: keep the coefficients and the shift for concealment (never
    // used, as frames are never marked lost) and clear the uncoded band.
    memcpy(st->previousCoefs, y, sizeof(int16_t) * kCodedCoefs);
    st->previousShift = (int16_t)s;
    for (int32_t i = kCodedCoefs; i < kFrame; ++i) y[i] = 0;

    int16_t z[kFrame];
    st->inverse(y, z);
    for (int32_t i = 0; i < kFrame; ++i) {
        // Takes back the scale chosen from the envelope.
        if (s > 0) z[i] = Shr(z[i], s);
        if (s < 0) z[i] = Shl(z[i], -s);
    }
    const int16_t *v = g7221_synthesis_window;
    int16_t *o = st->overlap;
    for (int32_t i = 0; i < kFrame / 2; ++i) {
        // Overlap-add: the windowed first half of this transform joins the second half kept from
        // the previous frame.
        out[i] = Round(LShl(LMac(LMult(v[i], z[159 - i]), v[319 - i], o[i]), 2));
        out[160 + i] = Round(LShl(LMac(LMult(v[160 + i], z[i]), Negate(v[159 - i]), o[159 - i]), 2));
    }
    // Must follow the whole loop above, which reads the old overlap from both ends.
    for (int32_t i = 0; i < kFrame / 2; ++i) o[i] = z[160 + i];
    // Clears the two lowest bits, leaving 14-bit samples: 7 becomes 4 and -1 becomes -4.
    for (int32_t i = 0; i < kFrame; ++i) out[i] = (int16_t)(out[i] & (int16_t)0xFFFC);
}

}  // namespace g7221
