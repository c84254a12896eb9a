/*
 * Encrypts and decrypts login data in 16-byte blocks with a key loaded afresh for each call. Both
 * entry points check sizes first, let PrepareContext turn the stored key into schedules, run the
 * blocks and wipe the schedules. No state outlives a call.
 */
#include "base/codec/LoginCipher.h"

#include <string.h>

#include "base/codec/DesCipher.h"
#include "base/codec/LoginSecrets.h"

namespace {

// Builds the schedules from the login key; false when the key is missing.
bool PrepareContext(DES_BLOCK_CIPHER_CONTEXT *context, DesDirection direction) {
    LOGIN_SECRETS secrets;
    // A failed load returns before the context is filled, so callers leave without DesWipe.
    if (LoadLoginSecrets(&secrets, LOGIN_SECRET_LOGIN_KEY) != 0) return false;
    Des2Key(context, secrets.loginKey, direction);
    WipeLoginSecrets(&secrets);
    return true;
}

// The length must be a multiple of 16, or the last step would run past both buffers.
void RunBlocks(const DES_BLOCK_CIPHER_CONTEXT *context, const uint8_t *from, uint8_t *into, uint64_t length) {
    for (uint64_t offset = 0; offset < length; offset += LOGIN_CIPHER_BLOCK) {
        D2des(context, from + offset, into + offset);
    }
}

}  // namespace

int32_t EncryptLoginBlocks(uint8_t *data, uint32_t dataSize, uint32_t dataLength, uint8_t *output,
                           uint32_t outputSize, uint32_t *encryptedLength) {
    if (!data || !output || !encryptedLength) return -1;
    // Counted in 64 bits because adding 15 could wrap a 32-bit length. 17 bytes give 2 blocks, so
    // total is 32; 0 bytes are raised to one block.
    uint64_t blocks = ((uint64_t)dataLength + LOGIN_CIPHER_BLOCK - 1) / LOGIN_CIPHER_BLOCK;
    if (blocks == 0) blocks = 1;
    const uint64_t total = blocks * LOGIN_CIPHER_BLOCK;
    if (dataSize < total || outputSize < total) return -1;
    DES_BLOCK_CIPHER_CONTEXT context;
    if (!PrepareContext(&context, DES_ENCRYPT)) return -1;
    // Padding waits until no failure can follow, so -1 leaves the caller's data unchanged.
    memset(data + dataLength, 0, total - dataLength);
    RunBlocks(&context, data, output, total);
    DesWipe(&context);
    *encryptedLength = static_cast<uint32_t>(total);
    return 0;
}

int32_t DecryptLoginBlocks(const uint8_t *data, uint32_t dataLength, uint8_t *output, uint32_t outputSize,
                           uint32_t *outputLength) {
    if (!data || !output || !outputLength) return -1;
    if (dataLength % LOGIN_CIPHER_BLOCK != 0 || dataLength > outputSize) return -1;
    DES_BLOCK_CIPHER_CONTEXT context;
    if (!PrepareContext(&context, DES_DECRYPT)) return -1;
    RunBlocks(&context, data, output, dataLength);
    DesWipe(&context);
    *outputLength = dataLength;
    return 0;
}
