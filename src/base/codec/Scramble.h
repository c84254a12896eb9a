// One-way password scrambler of the middle client versions and the XOR word
// scrambler of credential fields in configuration records. Their constants
// are settings (LoginSecrets.h).
#ifndef CODEC_SCRAMBLE_H
#define CODEC_SCRAMBLE_H

#include <stdint.h>

enum { SCRAMBLE_OUTPUT_LEN = 11 };  // at most 10 characters and the zero byte

// Scrambles the first `length` bytes of `text` into `output` (at least 11
// bytes): a decimal text of at most 10 characters with each digit replaced
// from the digit table. Returns 0; -1 with `output` the empty text when the
// length is 0, the text is null or the scramble settings are missing.
int32_t ScramblePassword(const char *text, char *output, uint32_t length);

// XORs every whole 32-bit word of `buffer` (length / 4 words, in memory
// order) with the XOR word, stored as the devices store it (least significant
// byte first); 1 to 3 trailing bytes stay. Applying it twice restores the
// buffer. Returns the address after the last word, or null (buffer untouched)
// when the buffer is null or the XOR word setting is missing.
uint8_t *XorScrambleWords(void *buffer, uint32_t length);
// The same with the XOR word given (for callers that scramble many fields
// with one reading of the setting); null only for a null buffer.
uint8_t *XorScrambleWordsWith(void *buffer, uint32_t length, uint32_t xorWord);

#endif  // CODEC_SCRAMBLE_H
