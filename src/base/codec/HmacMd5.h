// HMAC-MD5 (RFC 2104): the digest a device's login challenge asks for.
#ifndef CODEC_HMAC_MD5_H
#define CODEC_HMAC_MD5_H

#include <stddef.h>
#include <stdint.h>

// Keyed digest of `text` (textLength bytes) with `key` (keyLength bytes; a key
// longer than 64 bytes is replaced by its MD5 digest) into 16 bytes of
// `output`. Returns 0, or -1 when the output is missing or a pointer with a
// non-zero length is null (nothing is written then).
int32_t HmacMd5(const uint8_t *text, size_t textLength, const uint8_t *key, size_t keyLength, uint8_t output[16]);

#endif  // CODEC_HMAC_MD5_H
