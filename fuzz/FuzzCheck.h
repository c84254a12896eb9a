// Shared by the fuzz entries: a rule that must hold for every input. A broken
// rule prints where and aborts, so libFuzzer and the corpus replay tests both
// report it with the input that broke it.
#ifndef FUZZ_CHECK_H
#define FUZZ_CHECK_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#define FUZZ_CHECK(cond)                                                            \
    do {                                                                            \
        if (!(cond)) {                                                              \
            fprintf(stderr, "%s:%d: rule broken: %s\n", __FILE__, __LINE__, #cond); \
            abort();                                                                \
        }                                                                           \
    } while (0)

// Marks the entries' own reference readings, which need no coverage guidance
// and would only slow the fuzzer down.
#if defined(__clang__)
#define FUZZ_REFERENCE __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_REFERENCE
#endif

// True when none of the first `length` bytes is a control character (below
// 0x20 or 0x7F): what goes into a request line or header must pass this.
inline bool FuzzNoControlChars(const char *text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = (unsigned char)text[i];
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

#endif  // FUZZ_CHECK_H
