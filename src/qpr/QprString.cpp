/*
 * Converts between text and integers and copies, compares and searches C strings, testing the
 * pointers for null before use. Parsing for both integer widths runs through one template, and
 * each wrapper turns its overflow flag into its own result. The unbounded compares and QPR_Strchr
 * call the length-limited forms with SIZE_MAX, so the matching rules live in one place. No state
 * is kept between calls, and the size of a destination buffer is never checked, so the caller must
 * provide enough room.
 */
#include "QprString.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <type_traits>

namespace {

// Value of a digit character: '0'-'9' are 0-9, letters of either case 10-35.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    // Not a digit in any radix; ParseInteger stops at a negative value.
    return -1;
}

// The cast matters because toupper is undefined for negative values other than EOF, which a signed
// char above 0x7F would give.
int Upper(char c) { return toupper((unsigned char)c); }

// Shared body of QPR_Strtoi32 and QPR_Strtoi64: the accumulated value, with
// *overflow set when it left the range of T.
template <typename T>
T ParseInteger(const char *text, char **end, int32_t radix, bool *overflow, bool *negative) {
    *overflow = false;
    *negative = false;
    const char *p = text;
    while (isspace((unsigned char)*p)) ++p;
    if (*p == '-' || *p == '+') {
        *negative = *p == '-';
        ++p;
    }
    // The prefix is consumed before any digit is seen. For "0x" alone no digit follows, so the
    // result is 0 and *end goes back to the start of the text.
    if ((radix == 0 || radix == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        radix = 16;
        p += 2;
    } else if (radix == 0) {
        // The leading '0' is not skipped: it is read again as an octal digit, so "0" alone still
        // counts as a number.
        radix = *p == '0' ? 8 : 10;
    }
    // Tested after the automatic choice, because 0 is valid on input but has been replaced by 8,
    // 10 or 16 here.
    if (radix < 2 || radix > 16) {
        if (end) *end = const_cast<char *>(text);
        return 0;
    }
    // Negative numbers are built downwards from zero rather than negated at the end. That way
    // "-2147483648" fits in 32 bits: -214748364 * 10 - 8 is exactly INT32_MIN, while +2147483648
    // would overflow.
    T value = 0;
    bool anyDigit = false;
    for (;; ++p) {
        int digit = DigitValue(*p);
        if (digit < 0 || digit >= radix) break;
        anyDigit = true;
        // Skipping only the arithmetic lets *end land after the whole number even when it is too
        // large.
        if (*overflow) continue;  // later digits are still consumed
        T next;
        // The builtins report overflow instead of causing undefined signed arithmetic. The result
        // goes to next, so value keeps the last number that fitted.
        bool over = __builtin_mul_overflow(value, (T)radix, &next);
        if (!over) {
            over = *negative ? __builtin_sub_overflow(next, (T)digit, &next)
                             : __builtin_add_overflow(next, (T)digit, &next);
        }
        if (over)
            *overflow = true;
        else
            value = next;
    }
    if (end) *end = const_cast<char *>(anyDigit ? p : text);
    return value;
}

}  // namespace

char *QPR_Itoa(char *buffer, int32_t value, int32_t radix) {
    if (!buffer || radix < 2 || radix > 36) {
        errno = EINVAL;
        return nullptr;
    }
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    char *p = buffer;
    uint32_t u = (uint32_t)value;
    if (radix == 10 && value < 0) {
        *p++ = '-';
        // Negating in unsigned arithmetic also works for INT32_MIN, giving 2147483648; negating
        // the signed value would overflow.
        u = 0u - u;
    }
    char reversed[33];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse: 26 in radix 16 yields 'a', then
    // '1', and is written as "1a". The body runs at least once, so zero gives "0".
    do {
        reversed[n++] = kDigits[u % (uint32_t)radix];
        u /= (uint32_t)radix;
    } while (u != 0);
    while (n > 0) *p++ = reversed[--n];
    *p = '\0';
    return buffer;
}

int64_t QPR_Strtoi64(const char *text, char **end, int32_t radix) {
    if (!text) {
        if (end) *end = nullptr;
        return 0;
    }
    bool overflow, negative;
    int64_t value = ParseInteger<int64_t>(text, end, radix, &overflow, &negative);
    return overflow ? -1 : value;
}

int32_t QPR_Strtoi32(const char *text, char **end, int32_t radix) {
    if (!text) {
        if (end) *end = nullptr;
        return 0;
    }
    bool overflow, negative;
    int32_t value = ParseInteger<int32_t>(text, end, radix, &overflow, &negative);
    // The sign seen by the parser picks the limit, since value stops at the last number that
    // fitted.
    if (overflow) return negative ? INT32_MIN : INT32_MAX;
    return value;
}

int64_t QPR_Atoi64(const char *text) { return QPR_Strtoi64(text, nullptr, 10); }

int32_t QPR_Atoi32(const char *text) { return QPR_Strtoi32(text, nullptr, 10); }

// Copies up to and including the terminator with no bound, so the destination needs strlen(source)
// + 1 bytes and must not overlap the source.
char *QPR_Strcpy(char *destination, const char *source) {
    if (!destination || !source) return nullptr;
    char *d = destination;
    while ((*d++ = *source++) != '\0') {
    }
    return destination;
}

char *QPR_Strncpy(char *destination, const char *source, size_t n) {
    if (!destination || !source) return nullptr;
    size_t i = 0;
    for (; i < n && source[i]; ++i) destination[i] = source[i];
    for (; i < n; ++i) destination[i] = '\0';
    return destination;
}

char *QPR_Strdup(const char *text) {
    if (!text) return nullptr;
    size_t len = strlen(text);
    char *copy = static_cast<char *>(malloc(len + 1));
    if (!copy) return nullptr;
    memcpy(copy, text, len + 1);
    return copy;
}

char *QPR_Strndup(const char *text, size_t n) {
    if (!text) return nullptr;
    // strnlen looks at no more than n characters, so the text needs no terminator when it has at
    // least n of them.
    size_t len = strnlen(text, n);
    char *copy = static_cast<char *>(malloc(len + 1));
    if (!copy) return nullptr;
    memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

int32_t QPR_Strcmp(const char *a, const char *b) { return QPR_Strncmp(a, b, SIZE_MAX); }

// With n of 0 the result is 0, but a null argument gives -1 first, even if both are null.
int32_t QPR_Strncmp(const char *a, const char *b, size_t n) {
    if (!a || !b) return -1;
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        // Comparing as unsigned bytes puts 0x80-0xFF after ASCII whatever the signedness of char.
        if (ca != cb) return (int32_t)ca - (int32_t)cb;
        // Both strings end here; going on would read past their terminators.
        if (ca == '\0') break;
    }
    return 0;
}

int32_t QPR_Strcasecmp(const char *a, const char *b) { return QPR_Strncasecmp(a, b, SIZE_MAX); }

int32_t QPR_Strncasecmp(const char *a, const char *b, size_t n) {
    if (!a || !b) return -1;
    for (size_t i = 0; i < n; ++i) {
        int ca = Upper(a[i]), cb = Upper(b[i]);
        if (ca != cb) return ca - cb;
        if (ca == '\0') break;
    }
    return 0;
}

char *QPR_Strchr(const char *text, int32_t c) { return QPR_Strnchr(text, c, SIZE_MAX); }

char *QPR_Strnchr(const char *text, int32_t c, size_t n) {
    if (!text) return nullptr;
    for (size_t i = 0; i < n; ++i) {
        // The match is tested before the end of the text, so searching for 0 finds the terminator.
        // Only the low byte of c counts.
        if (text[i] == (char)c) return const_cast<char *>(text + i);
        if (text[i] == '\0') break;
    }
    return nullptr;
}

char *QPR_Strstr(const char *text, const char *pattern) {
    if (!text || !pattern) return nullptr;
    return QPR_Strnstr(text, pattern, strlen(pattern));
}

char *QPR_Strnstr(const char *text, const char *pattern, size_t n) {
    if (!text || !pattern) return nullptr;
    // QPR_Strstr relies on this for an empty pattern, which matches at the start of the text.
    if (n == 0) return const_cast<char *>(text);
    size_t len = strlen(text);
    // The bound keeps memcmp inside the text: with 5 characters and n of 2 the last start tried is
    // 3. If n exceeds the length, the loop does not run.
    for (size_t i = 0; i + n <= len; ++i)
        if (text[i] == pattern[0] && memcmp(text + i, pattern, n) == 0) return const_cast<char *>(text + i);
    return nullptr;
}

char *QPR_Strcasestr(const char *text, const char *pattern) {
    if (!text || !pattern) return nullptr;
    size_t n = strlen(pattern);
    if (n == 0) return const_cast<char *>(text);
    // Near the end of the text the comparison stops at the terminator, which differs from the
    // pattern's character, so a short tail is not overrun.
    for (const char *p = text; *p; ++p)
        if (QPR_Strncasecmp(p, pattern, n) == 0) return const_cast<char *>(p);
    return nullptr;
}

// ---- thin wrappers ---------------------------------------------------------------

int32_t QPR_StdAtoi(const char *text) { return text ? atoi(text) : -1; }

char *QPR_StdStrcpy(char *destination, const char *source) {
    return (destination && source) ? strcpy(destination, source) : nullptr;
}

char *QPR_StdStrncpy(char *destination, const char *source, size_t n) {
    return (destination && source) ? strncpy(destination, source, n) : nullptr;
}

char *QPR_StdStrcat(char *destination, const char *source) {
    return (destination && source) ? strcat(destination, source) : nullptr;
}

// Null counts as an empty string here, not as -1.
size_t QPR_StdStrlen(const char *text) { return text ? strlen(text) : 0; }

int32_t QPR_StdStrcmp(const char *a, const char *b) {
    if (!a || !b) return -1;
    int r = strcmp(a, b);
    // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1. The
    // case-insensitive wrappers below pass the library's value through.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int32_t QPR_StdStricmp(const char *a, const char *b) { return (a && b) ? strcasecmp(a, b) : -1; }

int32_t QPR_StdStrnicmp(const char *a, const char *b, size_t n) { return (a && b) ? strncasecmp(a, b, n) : -1; }

char *QPR_StdStrchr(const char *text, int32_t c) { return text ? const_cast<char *>(strchr(text, c)) : nullptr; }

char *QPR_StdStrrchr(const char *text, int32_t c) {
    return text ? const_cast<char *>(strrchr(text, c)) : nullptr;
}

char *QPR_StdStrstr(const char *text, const char *pattern) {
    return (text && pattern) ? const_cast<char *>(strstr(text, pattern)) : nullptr;
}

// Takes the value before the buffer, the reverse of QPR_Itoa.
char *QPR_StdItoa(int32_t value, char *buffer, int32_t radix) { return QPR_Itoa(buffer, value, radix); }
