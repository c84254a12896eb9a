/*
 * Turns passwords into digit-table text and XORs credential fields, reading the constants from the
 * settings on each call and wiping them after use.
 */
#include "base/codec/Scramble.h"

#include <stdio.h>
#include <string.h>

#include "base/codec/LoginSecrets.h"

int32_t ScramblePassword(const char *text, char *output, uint32_t length) {
    if (!output) return -1;
    output[0] = '\0';
    if (!text || length == 0) return -1;
    LOGIN_SECRETS secrets;
    if (LoadLoginSecrets(&secrets, LOGIN_SECRET_SCRAMBLE_MULTIPLIER | LOGIN_SECRET_SCRAMBLE_DIGITS) != 0) return -1;
    uint32_t sum = 0;
    for (uint32_t i = 1; i <= length; ++i) {
        // The byte counts as a signed 8-bit value; products wrap at 32 bits.
        uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(text[i - 1])));
        // For "AB", i = 1 gives 1 ^ 65 = 64 and i = 2 gives 2 ^ 132 = 134, so the sum is 198.
        sum += i ^ (i * b);
    }
    char digits[SCRAMBLE_OUTPUT_LEN];
    // The product wraps at 32 bits, so it is at most 4294967295: ten digits and the zero byte just
    // fit.
    snprintf(digits, sizeof(digits), "%u", (unsigned)(sum * secrets.scrambleMultiplier));
    size_t count = strlen(digits);
    for (size_t k = 0; k < count; ++k) output[k] = secrets.scrambleDigits[digits[k] - '0'];
    output[count] = '\0';
    explicit_bzero(digits, sizeof(digits));
    WipeLoginSecrets(&secrets);
    return 0;
}

uint8_t *XorScrambleWords(void *buffer, uint32_t length) {
    if (!buffer) return nullptr;
    LOGIN_SECRETS secrets;
    if (LoadLoginSecrets(&secrets, LOGIN_SECRET_XOR_WORD) != 0) return nullptr;
    uint8_t *after = XorScrambleWordsWith(buffer, length, secrets.xorWord);
    WipeLoginSecrets(&secrets);
    return after;
}

uint8_t *XorScrambleWordsWith(void *buffer, uint32_t length, uint32_t xorWord) {
    if (!buffer) return nullptr;
    // Splitting by shifts fixes the byte order on any host: 0x01020304 becomes 04 03 02 01.
    uint8_t word[4] = {static_cast<uint8_t>(xorWord), static_cast<uint8_t>(xorWord >> 8),
                       static_cast<uint8_t>(xorWord >> 16), static_cast<uint8_t>(xorWord >> 24)};
    uint8_t *bytes = static_cast<uint8_t *>(buffer);
    // A length of 10 gives 2 words: 8 bytes change, the last 2 stay, and buffer + 8 is returned.
    uint32_t words = length / 4;
    for (uint32_t i = 0; i < words * 4; ++i) bytes[i] ^= word[i % 4];
    uint8_t *after = bytes + words * 4;
    explicit_bzero(word, sizeof(word));
    return after;
}
