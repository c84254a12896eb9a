/*
 * Runs 16-byte blocks through three DES passes joined by word swaps, using Nettle for DES itself.
 * Des2Key must fill a context before D2des uses it, and DesWipe clears it afterwards. The
 * direction is stored in the schedules, so D2des has the same steps for encryption and decryption.
 */
#include "base/codec/DesCipher.h"

#include <nettle/des.h>
#include <string.h>

// Impl views `words` as a des_ctx and DesKey copies between them, so the sizes must match.
static_assert(sizeof(des_ctx) == sizeof(DES_KEY_SCHEDULE::words), "DES schedule size");

namespace {

const des_ctx *Impl(const DES_KEY_SCHEDULE *schedule) { return reinterpret_cast<const des_ctx *>(schedule->words); }

void SwapMiddleWords(uint8_t block[16]) {
    uint8_t keep[4];
    memcpy(keep, block + 4, 4);
    memcpy(block + 4, block + 8, 4);
    memcpy(block + 8, keep, 4);
}

void BothHalves(const DES_KEY_SCHEDULE *schedule, uint8_t block[16]) {
    DesBlock(schedule, block, block);
    DesBlock(schedule, block + 8, block + 8);
}

}  // namespace

void DesKey(DES_KEY_SCHEDULE *schedule, const uint8_t key[8], DesDirection direction) {
    des_ctx context;
    // The return value only flags weak keys; the schedule is built for them too.
    (void)des_set_key(&context, key);
    memcpy(schedule->words, context.key, sizeof(schedule->words));
    // A plain memset on a local about to go out of scope could be optimised away, leaving key
    // material on the stack.
    explicit_bzero(&context, sizeof(context));
    schedule->direction = direction;
}

void DesBlock(const DES_KEY_SCHEDULE *schedule, const uint8_t from[8], uint8_t into[8]) {
    uint8_t block[8];
    memcpy(block, from, 8);
    if (schedule->direction == DES_DECRYPT) {
        des_decrypt(Impl(schedule), 8, into, block);
    } else {
        des_encrypt(Impl(schedule), 8, into, block);
    }
}

void Des2Key(DES_BLOCK_CIPHER_CONTEXT *context, const uint8_t key[16], DesDirection direction) {
    // Encryption runs encrypt, decrypt, encrypt; decryption runs the reverse. As left and third
    // are equal and the swap undoes itself, the same sequence inverts the block.
    const DesDirection reverse = direction == DES_ENCRYPT ? DES_DECRYPT : DES_ENCRYPT;
    DesKey(&context->right, key + 8, reverse);
    DesKey(&context->left, key, direction);
    context->third = context->left;
}

void D2des(const DES_BLOCK_CIPHER_CONTEXT *context, const uint8_t from[16], uint8_t into[16]) {
    uint8_t block[16];
    memcpy(block, from, 16);
    BothHalves(&context->left, block);
    SwapMiddleWords(block);
    BothHalves(&context->right, block);
    SwapMiddleWords(block);
    BothHalves(&context->third, block);
    memcpy(into, block, 16);
    explicit_bzero(block, sizeof(block));
}

void DesWipe(DES_BLOCK_CIPHER_CONTEXT *context) { explicit_bzero(context, sizeof(*context)); }
