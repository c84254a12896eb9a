// The login block cipher: 16-byte blocks through the two-key D2des routine
// with the login key (a setting, LoginSecrets.h). Used for the credentials of
// devices that ask for encrypted ones and of device-initiated push logins.
#ifndef CODEC_LOGIN_CIPHER_H
#define CODEC_LOGIN_CIPHER_H

#include <stdint.h>

enum { LOGIN_CIPHER_BLOCK = 16 };

// Encrypts `dataLength` bytes of `data` (buffer of `dataSize` bytes) in
// blocks of 16 (rounded up, at least one). The bytes from the data length to
// the end of the last block are zeroed in `data` first. The output (buffer
// of `outputSize` bytes; it may be `data`) gets blocks × 16 bytes and
// `*encryptedLength` that count. Returns 0, or -1 with nothing written when
// a buffer is smaller than the blocks, an argument is null or the login key
// setting is missing.
int32_t EncryptLoginBlocks(uint8_t *data, uint32_t dataSize, uint32_t dataLength, uint8_t *output,
                           uint32_t outputSize, uint32_t *encryptedLength);

// Decrypts `dataLength` bytes (a multiple of 16, 0 included, not more than
// `outputSize`) into `output` (it may be `data`) and sets `*outputLength` to
// the data length. Returns 0, or -1 with nothing written for a bad length, a
// null argument or a missing login key setting.
int32_t DecryptLoginBlocks(const uint8_t *data, uint32_t dataLength, uint8_t *output, uint32_t outputSize,
                           uint32_t *outputLength);

#endif  // CODEC_LOGIN_CIPHER_H
