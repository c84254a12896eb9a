// MD5 message digest (RFC 1321) over the crypto library's implementation.
#ifndef CODEC_MD5_H
#define CODEC_MD5_H

#include <stddef.h>
#include <stdint.h>

enum { MD5_DIGEST_LEN = 16 };

// Running state of one digest: bit count, four state words and the partial
// input block. Callers treat it as opaque.
struct MD5_CONTEXT {
    alignas(8) uint8_t state[128];
};

void Md5Init(MD5_CONTEXT *context);
void Md5Update(MD5_CONTEXT *context, const uint8_t *bytes, size_t length);
// Writes the 16-byte digest and clears the context.
void Md5Final(uint8_t digest[MD5_DIGEST_LEN], MD5_CONTEXT *context);

#endif  // CODEC_MD5_H
