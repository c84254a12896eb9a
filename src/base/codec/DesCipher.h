// DES key schedules and the double-length block routine of the login block
// cipher, in the form of the classic public-domain D3DES routines (deskey,
// des2key, desfunc, D2des), with the DES rounds done by the crypto library.
#ifndef CODEC_DES_CIPHER_H
#define CODEC_DES_CIPHER_H

#include <stdint.h>

// Direction of a key schedule (D3DES's EN0 and DE1).
enum DesDirection : int32_t {
    DES_ENCRYPT = 0,
    DES_DECRYPT = 1,
};

// One DES key schedule (32 words) and the direction it runs in.
struct DES_KEY_SCHEDULE {
    uint32_t words[32];
    int32_t direction;
};

// The context of the two-key routines: left, right and third schedules.
struct DES_BLOCK_CIPHER_CONTEXT {
    DES_KEY_SCHEDULE left;
    DES_KEY_SCHEDULE right;
    DES_KEY_SCHEDULE third;
};

// deskey: builds the schedule of an 8-byte key (parity bits ignored; weak
// keys are accepted as they are).
void DesKey(DES_KEY_SCHEDULE *schedule, const uint8_t key[8], DesDirection direction);
// desfunc: one 8-byte block through one schedule; `from` and `into` may be
// the same buffer.
void DesBlock(const DES_KEY_SCHEDULE *schedule, const uint8_t from[8], uint8_t into[8]);
// des2key: key bytes 0..7 give the left and third schedules in `direction`,
// key bytes 8..15 the right schedule in the opposite direction.
void Des2Key(DES_BLOCK_CIPHER_CONTEXT *context, const uint8_t key[16], DesDirection direction);
// D2des: one 16-byte block. Both halves through the left schedule, bytes
// 4..7 and 8..11 swapped, both halves through the right schedule, swapped
// again, both halves through the third schedule. `from` and `into` may be the
// same buffer.
void D2des(const DES_BLOCK_CIPHER_CONTEXT *context, const uint8_t from[16], uint8_t into[16]);
// Clears the key material of a context.
void DesWipe(DES_BLOCK_CIPHER_CONTEXT *context);

#endif  // CODEC_DES_CIPHER_H
