// MD5 against the RFC 1321 test suite and HMAC-MD5 against the RFC 2104 (and
// RFC 2202) test cases.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CryptoTestSupport.h"
#include "base/codec/HmacMd5.h"
#include "base/codec/Md5.h"

namespace {

struct Md5Case {
    std::string message;
    const char *digest;
};

const Md5Case kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Hashes the message in pieces of `chunk` bytes, the last one cut to what is left. `chunk` must
// not be 0, or the loop would never advance. An empty message skips the loop, so its digest comes
// from Md5Init and Md5Final alone.
std::string Md5Of(const std::string &message, size_t chunk) {
    MD5_CONTEXT context;
    Md5Init(&context);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(message.data());
    for (size_t at = 0; at < message.size(); at += chunk) {
        Md5Update(&context, bytes + at, std::min(chunk, message.size() - at));
    }
    uint8_t digest[MD5_DIGEST_LEN];
    Md5Final(digest, &context);
    return ToHex(digest, sizeof(digest));
}

TEST(Md5, Rfc1321TestSuiteInOneUpdateAndInPieces) {
    for (const Md5Case &c : kRfc1321Suite) {
        // One update, then pieces that straddle the 64-byte block in odd ways.
        for (size_t chunk : {std::max<size_t>(c.message.size(), 1), size_t{1}, size_t{7}, size_t{63}}) {
            // With 80 bytes in pieces of 63, the second piece has 17 bytes: one completes the
            // first block and 16 wait in the context for Md5Final. Each way of cutting must give
            // the same digest.
            EXPECT_EQ(Md5Of(c.message, chunk), c.digest) << '"' << c.message << "\" in pieces of " << chunk;
        }
    }
}

// A second Md5Init must drop all that the first message left behind. The digest of "a" comes out
// right only if nothing of "abc" remains in the state or the bit count.
TEST(Md5, ContextIsReusableAfterFinal) {
    MD5_CONTEXT context;
    Md5Init(&context);
    Md5Update(&context, reinterpret_cast<const uint8_t *>("abc"), 3);
    uint8_t digest[MD5_DIGEST_LEN];
    Md5Final(digest, &context);
    Md5Init(&context);
    Md5Update(&context, reinterpret_cast<const uint8_t *>("a"), 1);
    Md5Final(digest, &context);
    EXPECT_EQ(ToHex(digest, sizeof(digest)), "0cc175b9c0f1b6a831c399e269772661");
}

// Keys are byte vectors because most of them are repeated binary bytes; each is passed with its
// explicit length.
struct HmacCase {
    std::vector<uint8_t> key;
    std::string data;
    const char *digest;
};

// The keys cover lengths below the 64-byte block (4 and 16 bytes), which HMAC pads with zeros, and
// above it (80 bytes). The last case also has data longer than one block.
TEST(HmacMd5, Rfc2104AndRfc2202TestCases) {
    const HmacCase cases[] = {
        // RFC 2104, section "Test Vectors".
        {std::vector<uint8_t>(16, 0x0b), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {{'J', 'e', 'f', 'e'}, "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::vector<uint8_t>(16, 0xaa), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        // RFC 2202 cases 6 and 7: keys longer than 64 bytes are hashed first.
        {std::vector<uint8_t>(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {std::vector<uint8_t>(80, 0xaa), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    for (const HmacCase &c : cases) {
        uint8_t out[16] = {};
        ASSERT_EQ(HmacMd5(reinterpret_cast<const uint8_t *>(c.data.data()), c.data.size(), c.key.data(), c.key.size(),
                          out),
                  0);
        EXPECT_EQ(ToHex(out, sizeof(out)), c.digest) << c.data;
    }
}

TEST(HmacMd5, NullArgumentsAreRefusedWithoutWriting) {
    uint8_t out[16];
    memset(out, 0x5a, sizeof(out));
    const uint8_t key[4] = {1, 2, 3, 4};
    // Each call has one null pointer with otherwise usable arguments, so the result -1 can come
    // only from that pointer. `key` doubles as the data.
    EXPECT_EQ(HmacMd5(nullptr, 3, key, sizeof(key), out), -1);
    EXPECT_EQ(HmacMd5(key, sizeof(key), nullptr, 4, out), -1);
    EXPECT_EQ(HmacMd5(key, sizeof(key), key, sizeof(key), nullptr), -1);
    // Checked once after all the calls: the fill pattern shows that neither refusal with a valid
    // `out` touched it.
    EXPECT_EQ(ToHex(out, sizeof(out)), "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a");
}

}  // namespace
