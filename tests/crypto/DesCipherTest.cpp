// DES through the key-schedule and block routines against published known
// answers (FIPS 81 and NBS SP 500-20), and the two-key D2des block routine
// against values worked out with an independent DES implementation following
// the documented order (left, swap, right, swap, third).
#include <gtest/gtest.h>

#include <string>

#include "CryptoTestSupport.h"
#include "base/codec/DesCipher.h"

namespace {

struct DesCase {
    const char *key;
    const char *plain;
    const char *cipher;
};

const DesCase kDesKnownAnswers[] = {
    {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},  // FIPS 81 ECB example, "Now is t"
    {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},  // SP 500-20 variable plaintext
    {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},  // SP 500-20 variable key
    {"7ca110454a1a6e57", "01a1d6d039776742", "690f5b0d9a26939b"},  // SP 500-20 sample data
    {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
};

TEST(DesCipher, KnownAnswersInBothDirections) {
    for (const DesCase &c : kDesKnownAnswers) {
        std::vector<uint8_t> key = FromHex(c.key);
        std::vector<uint8_t> plain = FromHex(c.plain);
        DES_KEY_SCHEDULE encrypt;
        DES_KEY_SCHEDULE decrypt;
        DesKey(&encrypt, key.data(), DES_ENCRYPT);
        DesKey(&decrypt, key.data(), DES_DECRYPT);
        uint8_t out[8];
        DesBlock(&encrypt, plain.data(), out);
        EXPECT_EQ(ToHex(out, 8), c.cipher) << "key " << c.key;
        DesBlock(&decrypt, out, out);  // in place
        EXPECT_EQ(ToHex(out, 8), c.plain) << "key " << c.key;
    }
}

TEST(DesCipher, WeakKeyStillGivesASchedule) {
    // 0101010101010101 is a weak key: encrypting twice gives the plaintext back.
    std::vector<uint8_t> key = FromHex("0101010101010101");
    DES_KEY_SCHEDULE schedule;
    DesKey(&schedule, key.data(), DES_ENCRYPT);
    uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    DesBlock(&schedule, block, block);
    EXPECT_NE(ToHex(block, 8), "0102030405060708");
    DesBlock(&schedule, block, block);
    EXPECT_EQ(ToHex(block, 8), "0102030405060708");
}

struct D2desCase {
    const char *key;
    const char *plain;
    const char *cipher;
};

const D2desCase kD2desCases[] = {
    {"0123456789abcdeffedcba9876543210", "0123456789abcdeffedcba9876543210", "8903f890a2ce7cae61b017843ee77c08"},
    {"1dbfbe6580127ab432c6d997e78c4828", "00000000000000000000000000000000", "dce99538c0b91937e4410caa08d6de66"},
    {"1dbfbe6580127ab432c6d997e78c4828", "30313233343536373839616263646566", "100de4122c9753382ca9d22f8fae2d53"},
};

TEST(DesCipher, TwoKeyBlockRoutineBothDirections) {
    for (const D2desCase &c : kD2desCases) {
        std::vector<uint8_t> key = FromHex(c.key);
        std::vector<uint8_t> plain = FromHex(c.plain);
        ASSERT_EQ(plain.size(), 16u) << c.plain;
        DES_BLOCK_CIPHER_CONTEXT encrypt;
        DES_BLOCK_CIPHER_CONTEXT decrypt;
        Des2Key(&encrypt, key.data(), DES_ENCRYPT);
        Des2Key(&decrypt, key.data(), DES_DECRYPT);
        uint8_t out[16];
        D2des(&encrypt, plain.data(), out);
        EXPECT_EQ(ToHex(out, 16), c.cipher) << "key " << c.key;
        D2des(&decrypt, out, out);
        EXPECT_EQ(ToHex(out, 16), c.plain) << "key " << c.key;
        DesWipe(&encrypt);
        EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t *>(&encrypt), sizeof(encrypt)),
                  std::string(2 * sizeof(encrypt), '0'));
    }
}

}  // namespace
