/*
 * Checks number parsing, number formatting and the string functions of the QPR library, mostly
 * through tables of inputs and exact results. The parsers are tested for the value as well as for
 * the place where they stop, and the comparisons for the exact difference rather than just its
 * sign. Callers that rely on these precise results, on the overflow values or on the filling done
 * by the copies are what these tests protect.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "QprUtil.h"

namespace {

// One parse: the text, its radix and what must come back. Radix 0 lets the prefix decide, so
// "0x1F" is 31, "017" is octal 15 and "+7" is 7.
struct Strtoi32Case {
    const char *text;
    int32_t radix;
    int32_t value;
    size_t endOffset;  // from the start of the text
};

// Parsing stops at the first character that is no digit in the radix: "19" in radix 9 gives 1 and
// ends at the 9. Numbers out of range are clamped, but their remaining digits are still consumed.
TEST(QprStrtoi, ThirtyTwoBit) {
    const Strtoi32Case cases[] = {
        {"0x1F", 0, 31, 4},
        {"12a", 10, 12, 2},
        {"19", 9, 1, 1},
        {"99999999999", 10, INT32_MAX, 11},
        {"-99999999999x", 10, INT32_MIN, 12},
        {"2147483647", 10, INT32_MAX, 10},
        {"-2147483648", 10, INT32_MIN, 11},
        {"2147483648", 10, INT32_MAX, 10},
        {"  \t-42", 10, -42, 6},
        {"+7", 0, 7, 2},
        {"017", 0, 15, 3},
        {"0X1a", 16, 26, 4},
        {"1a", 16, 26, 2},
        {"101", 2, 5, 3},
        {"xyz", 10, 0, 0},   // no digit: the end is the text
        {"0x", 16, 0, 0},    // prefix without a digit
        {"12", 17, 0, 0},    // radix outside 2-16
        {"12", 1, 0, 0},
        {"", 10, 0, 0},
    };
    for (const Strtoi32Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as null, so a parser that never sets the end fails even where the expected end is
        // the text itself.
        char *end = nullptr;
        EXPECT_EQ(c.value, QPR_Strtoi32(c.text, &end, c.radix));
        EXPECT_EQ(c.text + c.endOffset, end);
    }
    EXPECT_EQ(-17, QPR_Atoi32(" -17 apples"));
    EXPECT_EQ(0, QPR_Strtoi32(nullptr, nullptr, 10));
}

TEST(QprStrtoi, SixtyFourBit) {
    // Out-of-range input gives -1 for either sign here, unlike the clamping of the 32-bit parser,
    // so the value alone can't be told from a real -1.
    struct Case {
        const char *text;
        int64_t value;
    } cases[] = {
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", -1},  // overflow gives -1
        {"-9223372036854775809", -1},
        {"99999999999", 99999999999LL},
        {"-12", -12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        char *end = nullptr;
        EXPECT_EQ(c.value, QPR_Strtoi64(c.text, &end, 10));
        EXPECT_EQ(c.text + strlen(c.text), end);  // every digit is consumed
        EXPECT_EQ(c.value, QPR_Atoi64(c.text));
    }
}

TEST(QprItoa, Radixes) {
    struct Case {
        int32_t value;
        int32_t radix;
        const char *expected;
    } cases[] = {
        {-15, 10, "-15"},   {255, 16, "ff"},       {0, 2, "0"},
        {5, 2, "101"},      {35, 36, "z"},         {INT32_MIN, 10, "-2147483648"},
        {INT32_MAX, 10, "2147483647"},
        {-1, 16, "ffffffff"},  // other radixes write the 32-bit pattern
    };
    for (const auto &c : cases) {
        // Room for the longest 32-bit result, 32 binary digits, and the terminator.
        char buffer[40];
        // The return value is the caller's own buffer, so calls can be nested.
        EXPECT_EQ(buffer, QPR_Itoa(buffer, c.value, c.radix));
        EXPECT_STREQ(c.expected, buffer);
    }
    char buffer[40];
    // Radixes run from 2 to 36; the values just outside are refused with null.
    EXPECT_EQ(nullptr, QPR_Itoa(buffer, 1, 1));
    EXPECT_EQ(nullptr, QPR_Itoa(buffer, 1, 37));
    EXPECT_EQ(nullptr, QPR_Itoa(nullptr, 1, 10));
}

TEST(QprStrings, Compare) {
    struct Case {
        const char *a;
        const char *b;
        size_t n;
        // The results are differences of the first unequal bytes. Ignoring case compares capitals,
        // so "ABC" and "abd" differ by 'C' - 'D' = -1, and "ab" against "abc" meets the terminator
        // first: 0 - 'C' = -67.
        int32_t cmp, ncmp, casecmp, ncasecmp;
    } cases[] = {
        {"abc", "abc", 3, 0, 0, 0, 0},
        {"abc", "abd", 2, -1, 0, -1, 0},
        {"a\xff", "a\x01", 5, 254, 254, 254, 254},  // bytes compare unsigned
        {"ABC", "abd", 3, 'A' - 'a', 'A' - 'a', 'C' - 'D', 'C' - 'D'},
        {"Hello", "hELLO", 5, 'H' - 'h', 'H' - 'h', 0, 0},
        {"ab", "abc", 9, -'c', -'c', -'C', -'C'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(c.cmp, QPR_Strcmp(c.a, c.b));
        EXPECT_EQ(c.ncmp, QPR_Strncmp(c.a, c.b, c.n));
        EXPECT_EQ(c.casecmp, QPR_Strcasecmp(c.a, c.b));
        EXPECT_EQ(c.ncasecmp, QPR_Strncasecmp(c.a, c.b, c.n));
    }
    EXPECT_EQ(-1, QPR_StdStrcmp("a", "b"));
    EXPECT_EQ(1, QPR_StdStrcmp("b", "a"));
    EXPECT_EQ(0, QPR_StdStricmp("AbC", "aBc"));
}

TEST(QprStrings, Search) {
    const char *text = "hello world";
    EXPECT_EQ(text + 4, QPR_Strchr(text, 'o'));
    EXPECT_EQ(nullptr, QPR_Strchr(text, 'z'));
    // The w is at index 6: a limit of 6 covers indexes 0 to 5 and misses it, 7 just reaches it.
    EXPECT_EQ(nullptr, QPR_Strnchr(text, 'w', 6));
    EXPECT_EQ(text + 6, QPR_Strnchr(text, 'w', 7));
    EXPECT_EQ(text + 6, QPR_Strstr(text, "wor"));
    EXPECT_EQ(nullptr, QPR_Strstr(text, "word"));
    EXPECT_EQ(text + 6, QPR_Strnstr(text, "worXX", 3));  // only n pattern bytes count
    EXPECT_EQ(nullptr, QPR_Strnstr(text, "worlds", 6));
    EXPECT_EQ(text + 6, QPR_Strcasestr(text, "WORLD"));
    // An empty pattern matches at the very start.
    EXPECT_EQ(text, QPR_Strcasestr(text, ""));
    EXPECT_EQ(nullptr, QPR_Strcasestr(text, "xyz"));
    EXPECT_EQ(text + 9, QPR_StdStrrchr(text, 'l'));
}

TEST(QprStrings, CopiesAndDuplicates) {
    char buffer[8];
    // The x filling makes written zeros distinguishable from bytes the copy never touched.
    memset(buffer, 'x', sizeof(buffer));
    QPR_Strncpy(buffer, "ab", 5);
    EXPECT_EQ(0, memcmp(buffer, "ab\0\0\0xxx", 8));  // the rest of the n filled with zeros
    memset(buffer, 'x', sizeof(buffer));
    // The limit is reached before the source ends, so exactly four characters are copied.
    QPR_Strncpy(buffer, "abcdef", 4);
    EXPECT_EQ(0, memcmp(buffer, "abcdxxxx", 8));  // no terminator
    EXPECT_STREQ("copy", QPR_Strcpy(buffer, "copy"));

    char *dup = QPR_Strdup("duplicate");
    ASSERT_NE(nullptr, dup);
    EXPECT_STREQ("duplicate", dup);
    // The duplicates are allocated for the caller, who releases them with free.
    free(dup);
    char *ndup = QPR_Strndup("duplicate", 3);
    ASSERT_NE(nullptr, ndup);
    EXPECT_STREQ("dup", ndup);
    free(ndup);
    EXPECT_EQ(nullptr, QPR_Strdup(nullptr));
}

}  // namespace
