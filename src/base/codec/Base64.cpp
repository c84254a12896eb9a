/*
 * Converts bytes to Base64 text with line breaks and back, in buffers the caller provides.
 * Encoding works out the full output size before it writes, then hands three-byte groups to
 * EncodeGroup. Decoding runs DecodeGroups twice over the same text, first to validate and count,
 * then to write, so a rejected text leaves the output untouched.
 */
#include "base/codec/Base64.h"

#include <stdint.h>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kLineLength = 76;

int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

void EncodeGroup(const uint8_t *in, uint32_t count, char *out) {
    // Absent bytes count as zero bits, and in[1] and in[2] are read only when `count` covers them.
    uint32_t v = (uint32_t)in[0] << 16;
    if (count > 1) v |= (uint32_t)in[1] << 8;
    if (count > 2) v |= in[2];
    out[0] = kAlphabet[(v >> 18) & 63];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = count > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out[3] = count > 2 ? kAlphabet[v & 63] : '=';
}

// Walks the text group by group; with `output` null it only validates and
// counts. Returns the byte count or -1.
int64_t DecodeGroups(const char *text, uint32_t textLength, uint8_t *output) {
    int64_t count = 0;
    uint32_t i = 0;
    bool padded = false;
    while (i < textLength) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c == '\0') break;
        // Tested after the line-break and zero-byte cases, so those may still follow a padded
        // group. The length test must precede the read of text[i + 3].
        if (padded || textLength - i < 4) return -1;
        int s[4];
        for (int k = 0; k < 4; ++k) s[k] = SextetOf(text[i + k]);
        const bool pad3 = text[i + 2] == '=';
        const bool pad4 = text[i + 3] == '=';
        // '=' has no sextet, so it passes only in the last two places; a line break inside a group
        // fails here too.
        if (s[0] < 0 || s[1] < 0 || (s[2] < 0 && !pad3) || (s[3] < 0 && !pad4) || (pad3 && !pad4)) return -1;
        // "TWE=" has sextets 19, 22 and 4, so v is 0x4D6100 and the bytes are 0x4D and 0x61.
        uint32_t v = (uint32_t)s[0] << 18 | (uint32_t)s[1] << 12 | (uint32_t)(pad3 ? 0 : s[2]) << 6 |
                     (uint32_t)(pad4 ? 0 : s[3]);
        int bytes = pad3 ? 1 : (pad4 ? 2 : 3);
        if (output) {
            output[count] = (uint8_t)(v >> 16);
            if (bytes > 1) output[count + 1] = (uint8_t)(v >> 8);
            if (bytes > 2) output[count + 2] = (uint8_t)v;
        }
        count += bytes;
        padded = bytes < 3;
        i += 4;
    }
    return count;
}

}  // namespace

int32_t Base64EncodeWithLineBreaks(const uint8_t *bytes, uint32_t length, char *output) {
    if (!bytes || !output || length == 0) return -1;
    const uint64_t groups = (length + 2ull) / 3;
    // 58 bytes make 20 groups, 80 characters, plus one CR LF: 82.
    const uint64_t total = groups * 4 + (length / 3 * 4 / kLineLength) * 2;
    if (total > INT32_MAX) return -1;
    uint32_t o = 0;
    uint32_t line = 0;
    uint32_t i = 0;
    for (; i + 3 <= length; i += 3) {
        EncodeGroup(bytes + i, 3, output + o);
        o += 4;
        line += 4;
        if (line == kLineLength) {
            output[o++] = '\r';
            output[o++] = '\n';
            line = 0;
        }
    }
    if (i < length) {
        EncodeGroup(bytes + i, length - i, output + o);
        o += 4;
    }
    return (int32_t)o;
}

int32_t Base64Decode(const char *text, uint32_t textLength, uint8_t *output, uint32_t outputSize) {
    if (!text || !output || textLength == 0) return -1;
    const int64_t count = DecodeGroups(text, textLength, nullptr);
    // The extra one reserves room for the closing zero byte.
    if (count < 0 || count > INT32_MAX || count + 1 > (int64_t)outputSize) return -1;
    DecodeGroups(text, textLength, output);
    output[count] = 0;
    return (int32_t)count;
}
