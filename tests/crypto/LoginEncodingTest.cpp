// The login encodings that use the secrets: the password scrambler, the XOR
// word scrambler and the login block cipher. Expected values follow the
// documented algorithms with the test secrets file, worked out with
// independent tools (a DES known to pass the published vectors).
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "CryptoTestSupport.h"
#include "base/codec/LoginCipher.h"
#include "base/codec/Scramble.h"

namespace {

struct ScrambleCase {
    std::string text;
    const char *scrambled;  // digits of sum × multiplier through the table
};

// The expected digits for "admin" can be worked by hand. Each byte is multiplied by its position
// from 1 and XORed with that position: 96 + 202 + 324 + 416 + 547 = 1585. Times the multiplier,
// kept to 32 bits, that is 383457666, and each decimal digit picks one letter.
TEST(ScramblePassword, TableOfTexts) {
    ScopedSecrets secrets;
    const ScrambleCase cases[] = {
        {"A", "xWQKxWQRzR"},          // sum 1 ^ 65 = 64; 64 × 0x19b1f722 = 1820182656
        {"\xff", "mTmQvWKQQK"},       // a signed byte: 1 ^ -1 = 0xfffffffe
        {"admin", "mWmTzvRRR"},       // 383457666: nine characters
        {"12345", "QpRpWWTvKT"},      // 2969884704: ten characters, the most
        {"\xe9t\xe9", "mRzRmmmmpR"},
        {"abcdefghijklmnopqrstuvwxyz012345", "mWQTxxKmRR"},
    };
    for (const ScrambleCase &c : cases) {
        // One byte more than the routine may use serves as a guard. A 32-bit number has at most
        // ten digits, which with the terminating zero makes 11 bytes.
        char out[SCRAMBLE_OUTPUT_LEN + 1];
        memset(out, '#', sizeof(out));
        ASSERT_EQ(ScramblePassword(c.text.data(), out, (uint32_t)c.text.size()), 0) << c.text;
        EXPECT_STREQ(out, c.scrambled) << c.text;
        EXPECT_EQ(out[SCRAMBLE_OUTPUT_LEN], '#') << "wrote past 11 bytes";
    }
    // Only the given length counts.
    char out[SCRAMBLE_OUTPUT_LEN];
    ASSERT_EQ(ScramblePassword("admin-and-more", out, 5), 0);
    EXPECT_STREQ(out, "mWmTzvRRR");
}

// A failure still leaves an empty string in a non-null output. The '#' fill before the calls makes
// that write visible.
TEST(ScramblePassword, EmptyTextMissingSettingsAndNullsFail) {
    char out[SCRAMBLE_OUTPUT_LEN];
    {
        ScopedSecrets secrets;
        memset(out, '#', sizeof(out));
        EXPECT_EQ(ScramblePassword("admin", out, 0), -1);
        EXPECT_STREQ(out, "");
        memset(out, '#', sizeof(out));
        EXPECT_EQ(ScramblePassword(nullptr, out, 5), -1);
        EXPECT_STREQ(out, "");
        EXPECT_EQ(ScramblePassword("admin", nullptr, 5), -1);
    }
    // The key and the multiplier are present but the digit table is not, so there are no letters
    // to write the number with. The first ScopedSecrets is already destroyed, so this text alone
    // is in force.
    ScopedSecrets withoutDigits("login_key = 1dbfbe6580127ab432c6d997e78c4828\nscramble_multiplier = 19b1f722\n");
    memset(out, '#', sizeof(out));
    EXPECT_EQ(ScramblePassword("admin", out, 5), -1);
    EXPECT_STREQ(out, "");
}

TEST(XorScrambleWords, WholeWordsOnlyAndItsOwnInverse) {
    ScopedSecrets secrets;
    // The word 0x90ae2338 lies in memory least significant byte first.
    uint8_t buffer[6] = {0x00, 0x00, 0x00, 0x00, 0x41, 0x42};
    // The result points just past the last whole word: six bytes hold one word, so it is buffer +
    // 4 and the last two bytes stay as they are.
    EXPECT_EQ(XorScrambleWords(buffer, sizeof(buffer)), buffer + 4);
    EXPECT_EQ(ToHex(buffer, sizeof(buffer)), "3823ae904142");
    // XOR with the same word a second time restores the bytes.
    EXPECT_EQ(XorScrambleWords(buffer, sizeof(buffer)), buffer + 4);
    EXPECT_EQ(ToHex(buffer, sizeof(buffer)), "000000004142");

    uint8_t name[32];
    for (size_t i = 0; i < sizeof(name); ++i) name[i] = (uint8_t)i;
    EXPECT_EQ(XorScrambleWords(name, sizeof(name)), name + 32);
    // Each word is XORed with the same value and nothing carries over: bytes 04 05 06 07 with 38
    // 23 ae 90 give 3c 26 a8 97.
    EXPECT_EQ(ToHex(name, 8), "3822ac933c26a897");
    EXPECT_EQ(ToHex(name + 28, 4), "243eb08f");

    uint8_t small[3] = {1, 2, 3};
    // Three bytes hold no whole word. That is a success with nothing done, so the start of the
    // buffer is returned and not null.
    EXPECT_EQ(XorScrambleWords(small, sizeof(small)), small);
    EXPECT_EQ(ToHex(small, 3), "010203");
}

TEST(XorScrambleWords, MissingWordOrBufferFailsAndLeavesTheBuffer) {
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(XorScrambleWords(nullptr, 8), nullptr);
    ScopedSecrets withoutWord("login_key = 1dbfbe6580127ab432c6d997e78c4828\n");
    EXPECT_EQ(XorScrambleWords(buffer, sizeof(buffer)), nullptr);
    EXPECT_EQ(ToHex(buffer, sizeof(buffer)), "0102030405060708");
}

struct CipherCase {
    std::string text;    // the data length is the text length
    uint32_t bufferSize; // data and output buffers
    const char *cipher;
};

// The length is rounded up to blocks of 16 bytes, with at least one block, so 17 becomes 32. The
// last two cases share their first 16 cipher bytes: the first block does not depend on what
// follows it.
TEST(EncryptLoginBlocks, BlocksAreRoundedUpAndTheTailZeroed) {
    ScopedSecrets secrets;
    const CipherCase cases[] = {
        {"", 16, "dce99538c0b91937e4410caa08d6de66"},  // length 0: one block of zeros
        {"admin", 16, "676f0c20aac848a54e726650123ec184"},
        {"0123456789abcdef", 16, "100de4122c9753382ca9d22f8fae2d53"},
        {"0123456789abcdefg", 32, "100de4122c9753382ca9d22f8fae2d5322beebd321aeb6caa1aa58045579270c"},
    };
    for (const CipherCase &c : cases) {
        std::vector<uint8_t> data(c.bufferSize, 0xee);  // the tail must be zeroed
        memcpy(data.data(), c.text.data(), c.text.size());
        // The extra last byte is a guard against writing past the output size.
        std::vector<uint8_t> out(c.bufferSize + 1, 0x5a);
        uint32_t length = 0;
        ASSERT_EQ(EncryptLoginBlocks(data.data(), c.bufferSize, (uint32_t)c.text.size(), out.data(), c.bufferSize,
                                     &length),
                  0)
            << c.text;
        // Two hex digits stand for one byte, so 64 digits mean a length of 32.
        ASSERT_EQ(length * 2, strlen(c.cipher));
        EXPECT_EQ(ToHex(out.data(), length), c.cipher) << c.text;
        EXPECT_EQ(out[c.bufferSize], 0x5a);
        // The zeros are written into the caller's own data buffer, which therefore must have room
        // for the rounded length and not just for the text.
        for (size_t i = c.text.size(); i < length; ++i) EXPECT_EQ(data[i], 0) << "tail byte " << i;

        // Decrypted in place, as the push login does.
        uint32_t plainLength = 0;
        ASSERT_EQ(DecryptLoginBlocks(out.data(), length, out.data(), c.bufferSize, &plainLength), 0);
        EXPECT_EQ(plainLength, length);
        // Decryption gives back the padded blocks, so the comparison is with the data buffer after
        // its tail was zeroed.
        EXPECT_EQ(ToHex(out.data(), length), ToHex(data.data(), length));
    }
}

TEST(EncryptLoginBlocks, SmallBuffersAndMissingKeyWriteNothing) {
    std::vector<uint8_t> data(32, 0xee);
    std::vector<uint8_t> out(32, 0x5a);
    uint32_t length = 7;
    {
        ScopedSecrets secrets;
        // 17 bytes need two blocks.
        EXPECT_EQ(EncryptLoginBlocks(data.data(), 16, 17, out.data(), 32, &length), -1);
        EXPECT_EQ(EncryptLoginBlocks(data.data(), 32, 17, out.data(), 16, &length), -1);
        // Even length 0 needs one full block, so 15 bytes of data are too few.
        EXPECT_EQ(EncryptLoginBlocks(data.data(), 15, 0, out.data(), 16, &length), -1);
        // Rounding this length up to 16 in 32 bits would wrap to 0 and seem to fit; it must be
        // refused.
        EXPECT_EQ(EncryptLoginBlocks(data.data(), 32, 0xffffffffu, out.data(), 32, &length), -1);
        EXPECT_EQ(EncryptLoginBlocks(nullptr, 32, 1, out.data(), 32, &length), -1);
        EXPECT_EQ(EncryptLoginBlocks(data.data(), 32, 1, nullptr, 32, &length), -1);
        EXPECT_EQ(EncryptLoginBlocks(data.data(), 32, 1, out.data(), 32, nullptr), -1);
    }
    ScopedSecrets withoutKey("xor_word = 90ae2338\n");
    EXPECT_EQ(EncryptLoginBlocks(data.data(), 32, 1, out.data(), 32, &length), -1);
    // The data is compared too: a refused call must not have zeroed the tail already.
    EXPECT_EQ(data, std::vector<uint8_t>(32, 0xee));
    EXPECT_EQ(out, std::vector<uint8_t>(32, 0x5a));
    EXPECT_EQ(length, 7u);
}

TEST(DecryptLoginBlocks, LengthsAndMissingKey) {
    std::vector<uint8_t> data = FromHex("676f0c20aac848a54e726650123ec184");
    std::vector<uint8_t> out(16, 0x5a);
    uint32_t length = 7;
    {
        ScopedSecrets secrets;
        // Cipher text must be whole blocks, so 15 bytes are refused even though the output has
        // room.
        EXPECT_EQ(DecryptLoginBlocks(data.data(), 15, out.data(), 16, &length), -1);
        EXPECT_EQ(DecryptLoginBlocks(data.data(), 16, out.data(), 15, &length), -1);
        EXPECT_EQ(DecryptLoginBlocks(nullptr, 16, out.data(), 16, &length), -1);
        EXPECT_EQ(DecryptLoginBlocks(data.data(), 16, out.data(), 16, nullptr), -1);
        EXPECT_EQ(out, std::vector<uint8_t>(16, 0x5a));
        EXPECT_EQ(length, 7u);
        // Unlike encryption, decryption takes length 0 as no blocks at all: it succeeds and
        // reports 0.
        EXPECT_EQ(DecryptLoginBlocks(data.data(), 0, out.data(), 0, &length), 0);
        EXPECT_EQ(length, 0u);
        ASSERT_EQ(DecryptLoginBlocks(data.data(), 16, out.data(), 16, &length), 0);
        const std::string plain(reinterpret_cast<const char *>(out.data()), 16);
        // The padding is not removed and the reported length counts it, so the caller has to find
        // the end of the text.
        EXPECT_EQ(plain, std::string("admin", 5) + std::string(11, '\0'));
    }
    ScopedSecrets withoutKey("xor_word = 90ae2338\n");
    std::vector<uint8_t> untouched(16, 0x11);
    // The successful call above changed the length, so it is set again to show that the failure
    // leaves it alone.
    length = 7;
    EXPECT_EQ(DecryptLoginBlocks(data.data(), 16, untouched.data(), 16, &length), -1);
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0x11));
    EXPECT_EQ(length, 7u);
}

}  // namespace
