// Portable runtime: string functions and integer conversions.
//
// Null arguments give null (pointer results) or -1 (integer results).
#ifndef QPR_STRING_H
#define QPR_STRING_H

#include <stddef.h>
#include <stdint.h>

// Writes the value in radix 2-36 with lower-case digits and a terminator.
// Radix 10 writes a minus sign for negative values; other radixes write the
// 32-bit pattern as an unsigned number. The buffer must hold 33 bytes for
// radix 2. Gives the buffer, or null for a bad radix or a null buffer.
char *QPR_Itoa(char *buffer, int32_t value, int32_t radix);

// Text to integer: optional blanks, an optional sign, then digits of the
// radix (2-16; 0 chooses 16 after "0x", 8 after a leading '0', else 10).
// On overflow the 64-bit form gives -1 and the 32-bit form INT32_MAX or
// INT32_MIN by the sign; later digits are still consumed. *end (when not
// null) gets the character after the last digit, or the text when no digit
// was read. A radix outside 2-16 gives 0 with *end = text.
int64_t QPR_Strtoi64(const char *text, char **end, int32_t radix);
int32_t QPR_Strtoi32(const char *text, char **end, int32_t radix);
int64_t QPR_Atoi64(const char *text);
int32_t QPR_Atoi32(const char *text);

char *QPR_Strcpy(char *destination, const char *source);
// Copies at most n characters and fills the rest of the n with zeros; no
// terminator when the source has n characters or more.
char *QPR_Strncpy(char *destination, const char *source, size_t n);
// A new copy (release with free()); null when out of memory.
char *QPR_Strdup(const char *text);
// A new copy of at most n characters, terminated (release with free()).
char *QPR_Strndup(const char *text, size_t n);

// Difference of the first differing bytes as unsigned values; 0 when equal.
int32_t QPR_Strcmp(const char *a, const char *b);
int32_t QPR_Strncmp(const char *a, const char *b, size_t n);
// The same after upper-casing each character.
int32_t QPR_Strcasecmp(const char *a, const char *b);
int32_t QPR_Strncasecmp(const char *a, const char *b, size_t n);

// First occurrence of the character (within the first n characters), or null.
char *QPR_Strchr(const char *text, int32_t c);
char *QPR_Strnchr(const char *text, int32_t c, size_t n);
// First occurrence of the pattern, or null.
char *QPR_Strstr(const char *text, const char *pattern);
// First occurrence of the n pattern bytes in the text, or null.
char *QPR_Strnstr(const char *text, const char *pattern, size_t n);
// First case-insensitive occurrence; an empty pattern gives the text.
char *QPR_Strcasestr(const char *text, const char *pattern);

// Thin wrappers of the C library's routines.
int32_t QPR_StdAtoi(const char *text);
char *QPR_StdStrcpy(char *destination, const char *source);
char *QPR_StdStrncpy(char *destination, const char *source, size_t n);
char *QPR_StdStrcat(char *destination, const char *source);
size_t QPR_StdStrlen(const char *text);
int32_t QPR_StdStrcmp(const char *a, const char *b);  // -1, 0 or 1
int32_t QPR_StdStricmp(const char *a, const char *b);
int32_t QPR_StdStrnicmp(const char *a, const char *b, size_t n);
char *QPR_StdStrchr(const char *text, int32_t c);
char *QPR_StdStrrchr(const char *text, int32_t c);
char *QPR_StdStrstr(const char *text, const char *pattern);
char *QPR_StdItoa(int32_t value, char *buffer, int32_t radix);

#endif  // QPR_STRING_H
