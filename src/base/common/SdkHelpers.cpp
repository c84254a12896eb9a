/*
 * Checks calendar times and time ranges, and encodes bytes as Base64 text. The functions share no
 * state, and the time checks report 0 for valid and -1 for invalid.
 */
#include "base/common/SdkHelpers.h"

#include <stdlib.h>
#include <string.h>

int32_t CheckTimeValid(const SDK_TIME *t) {
    if (!t) return -1;
    if (t->dwHour > 24) return -1;
    // Hour 24 is accepted only as 24:00:00, the end of a day.
    if (t->dwHour == 24 && (t->dwMinute != 0 || t->dwSecond != 0)) return -1;
    if (t->dwMinute > 59 || t->dwSecond > 59) return -1;
    if (t->dwMonth == 0 || t->dwMonth > 12 || t->dwDay == 0) return -1;
    static const uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    uint32_t limit = kDays[t->dwMonth - 1];
    if (t->dwMonth == 2) {
        // 2024 and 2000 are leap years, 1900 is not.
        bool leap = (t->dwYear % 400 == 0) || (t->dwYear % 4 == 0 && t->dwYear % 100 != 0);
        if (leap) limit = 29;
    }
    return t->dwDay > limit ? -1 : 0;
}

int32_t CheckTimeRange(const SDK_TIME *first, const SDK_TIME *last) {
    if (CheckTimeValid(first) != 0 || CheckTimeValid(last) != 0) return -1;
    const uint32_t a[6] = {first->dwYear, first->dwMonth, first->dwDay, first->dwHour, first->dwMinute, first->dwSecond};
    const uint32_t b[6] = {last->dwYear, last->dwMonth, last->dwDay, last->dwHour, last->dwMinute, last->dwSecond};
    // Fields run from year down to second, so the first difference decides; equal times count as a
    // valid range. As fields are compared as they stand, 24:00:00 sorts before 00:00:00 of the
    // next day.
    for (int i = 0; i < 6; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? 0 : -1;
    }
    return 0;
}

char *Base64EncodeText(uint32_t length, const uint8_t *bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!bytes) return nullptr;
    // A length of 0 means NUL-terminated text, so binary data needs its real length.
    size_t n = length ? length : strlen(reinterpret_cast<const char *>(bytes));
    // Room for the padded text and its end: 4 bytes give 5 + 5 = 10, of which 8 characters and a
    // NUL are used. The zeroed memory supplies the NUL, and the caller releases the result with
    // free.
    char *out = static_cast<char *>(calloc(n * 4 / 3 + 4 + 1, 1));
    if (!out) return nullptr;
    size_t o = 0;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = (uint32_t)bytes[i] << 16 | (uint32_t)bytes[i + 1] << 8 | bytes[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = kAlphabet[v & 63];
    }
    // One byte left gives two characters and two pads: 0x4D becomes "TQ==".
    if (n - i == 1) {
        uint32_t v = (uint32_t)bytes[i] << 16;
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = '=';
        out[o++] = '=';
    } else if (n - i == 2) {
        uint32_t v = (uint32_t)bytes[i] << 16 | (uint32_t)bytes[i + 1] << 8;
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = '=';
    }
    return out;
}
