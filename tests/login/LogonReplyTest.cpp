// Login reply parsing into the 80-byte device-information record, the
// credential encodings of the login request and the version rule.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "DevSimLogin.h"
#include "LoginTestUtil.h"
#include "base/usercontrol/UserLogon.h"

namespace {

using logintest::Bytes;
using logintest::Hex;

// Reply content used by the parsing cases: id 00 01 02 03, serial of 'S',
// then bytes 52.. as listed.
Bytes ReplyContent(size_t length, uint8_t byte52 = 0x07) {
    // Builds the full 92 bytes first and cuts to the wanted length last, so an offset holds the
    // same value in any case long enough to reach it. The tail covers offsets 52 to 69 and its
    // values differ from one another, so a field taken from the wrong offset shows up as a wrong
    // value. From 70 on a byte is 0x30 plus its offset, 0x76 at 70.
    Bytes b(92, 0);
    b[0] = 0x00, b[1] = 0x01, b[2] = 0x02, b[3] = 0x03;
    for (size_t i = 4; i < 52; ++i) b[i] = 'S';
    const uint8_t tail[] = {byte52, 0x10, 0x11, 0x12, 0x13, 0x14, 0xF0, 0x0F, 0x20, 0x21,
                            0x22,   0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29};
    memcpy(b.data() + 52, tail, sizeof(tail));
    for (size_t i = 70; i < 92; ++i) b[i] = (uint8_t)(0x30 + i);
    b.resize(length);
    return b;
}

// An offset missing from bytes must be zero in the record, so a field that is filled although the
// content is too short for it fails just like a wrong value.
struct ParseCase {
    uint32_t length;
    uint8_t byte52;
    uint32_t userId;
    uint32_t serialBytes;                // leading 'S' bytes of D[0..47]
    std::map<int, uint8_t> bytes;        // D[n] from 48 on; every other byte 0
    uint32_t protocol;
};

// The expected records, from the table of the login reply.
const std::map<int, uint8_t> kFirstFields = {{48, 0x12}, {49, 0x13}, {50, 0x14}, {51, 0x07}, {52, 0x10}, {53, 0x11}};

// The base is taken by value, so kFirstFields itself stays unchanged. An entry of more replaces
// the one in base: {51, 0} turns the 0x07 of kFirstFields into 0 for the cases with byte 52 zero.
std::map<int, uint8_t> With(std::map<int, uint8_t> base, const std::map<int, uint8_t> &more) {
    for (auto &[k, v] : more) base[k] = v;
    return base;
}

// The lengths step through the fields of the content. With 20 bytes, 4 go to the id and 16 to the
// serial; with 2, the missing low bytes of the id count as zero, which gives 0x00010000. Length 80
// is a form of its own and not a shorter 84: D[54] comes from byte 66 there, but from byte 59 at
// 70 or 84.
TEST(LogonReplyTest, EveryFormOfTheReplyContent) {
    const ParseCase cases[] = {
        {0, 0x07, 0, 0, {{54, 1}}, 0x0F0F},
        {2, 0x07, 0x00010000, 0, {{54, 1}}, 0x0F0F},
        {20, 0x07, 0x00010203, 16, {{54, 1}}, 0x0F0F},
        {52, 0x07, 0x00010203, 48, {{54, 1}}, 0x0F0F},
        {53, 0x07, 0x00010203, 48, {{51, 0x07}, {54, 1}, {62, 0x07}}, 0x0F0F},
        {58, 0x07, 0x00010203, 48, With(kFirstFields, {{54, 1}, {62, 0x07}}), 0x0F0F},
        // Main-stream byte present: the absent sub-stream byte takes its value.
        {59, 0x07, 0x00010203, 48, With(kFirstFields, {{54, 1}, {57, 1}, {58, 1}, {62, 0x07}}), 0xF0F0},
        {60, 0x07, 0x00010203, 48, With(kFirstFields, {{54, 1}, {57, 1}, {62, 0x07}}), 0xF00F},
        // Long form from 61 bytes: D[54] from byte 59, D[55] from 60, sub-stream byte 61.
        {61, 0x07, 0x00010203, 48, With(kFirstFields, {{54, 0x0F}, {55, 0x20}, {57, 1}, {58, 1}, {62, 0x07}}), 0xF0F0},
        {70, 0x07, 0x00010203, 48,
         With(kFirstFields,
              {{54, 0x0F}, {55, 0x20}, {56, 0x22}, {57, 1}, {59, 0x23}, {60, 0x24}, {62, 0x07}, {64, 0x28}, {65, 0x29}}),
         0xF021},
        {80, 0x07, 0x00010203, 48, With(kFirstFields, {{54, 0x26}, {57, 1}, {59, 0x23}, {60, 0x22}, {62, 0x07}}),
         0xF00F},
        {84, 0x07, 0x00010203, 48,
         With(kFirstFields,
              {{54, 0x0F}, {55, 0x20}, {56, 0x22}, {57, 1}, {59, 0x23}, {60, 0x24}, {62, 0x07}, {64, 0x28}, {65, 0x29}}),
         0xF021},
        {92, 0x07, 0x00010203, 48,
         With(kFirstFields,
              {{54, 0x0F}, {55, 0x20}, {56, 0x22}, {57, 1}, {59, 0x23}, {60, 0x24}, {62, 0x07}, {64, 0x28}, {65, 0x29}}),
         0xF021},
        // Byte 52 zero: D[62..63] is the 16-bit field (at 64 in the 80-byte form, at 66 in the long form).
        {80, 0x00, 0x00010203, 48,
         With(kFirstFields, {{51, 0}, {54, 0x26}, {57, 1}, {59, 0x23}, {60, 0x22}, {62, 0x25}, {63, 0x24}}), 0xF00F},
        {84, 0x00, 0x00010203, 48,
         With(kFirstFields, {{51, 0},
                             {54, 0x0F},
                             {55, 0x20},
                             {56, 0x22},
                             {57, 1},
                             {59, 0x23},
                             {60, 0x24},
                             {62, 0x27},
                             {63, 0x26},
                             {64, 0x28},
                             {65, 0x29}}),
         0xF021},
        {60, 0x00, 0x00010203, 48, With(kFirstFields, {{51, 0}, {54, 1}, {57, 1}}), 0xF00F},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length) + " byte52 " + std::to_string(c.byte52));
        const Bytes content = ReplyContent(c.length, c.byte52);
        uint8_t info[80];
        // The 0xEE fill and the 0xDEAD start values make anything the parser leaves unwritten fail
        // the comparison, even for a reply of length 0.
        memset(info, 0xEE, sizeof(info));
        uint32_t userId = 0xDEAD, protocol = 0xDEAD;
        ParseLogonReply(content.data(), (uint32_t)content.size(), info, &userId, &protocol);
        EXPECT_EQ(userId, c.userId);
        EXPECT_EQ(protocol, c.protocol);
        for (int i = 0; i < 48; ++i) EXPECT_EQ(info[i], i < (int)c.serialBytes ? 'S' : 0) << "D[" << i << "]";
        for (int i = 48; i < 80; ++i) {
            auto it = c.bytes.find(i);
            EXPECT_EQ(info[i], it == c.bytes.end() ? 0 : it->second) << "D[" << i << "]";
        }
    }
}

TEST(LogonReplyTest, ContentBeyond92BytesIsNotRead) {
    Bytes longer = ReplyContent(92);
    longer.resize(300, 0x77);
    uint8_t a[80], b[80];
    uint32_t ida, idb, pa, pb;
    // Both calls get the same buffer and differ in the length alone. The bytes from 92 on are
    // 0x77, so a field taken from there would make the two records differ.
    ParseLogonReply(longer.data(), (uint32_t)longer.size(), a, &ida, &pa);
    ParseLogonReply(longer.data(), 92, b, &idb, &pb);
    EXPECT_EQ(memcmp(a, b, 80), 0);
    EXPECT_EQ(pa, pb);
    // A null content counts as an empty one whatever length comes with it: id 0 and protocol
    // 0x0F0F, as for length 0.
    ParseLogonReply(nullptr, 40, a, &ida, &pa);
    EXPECT_EQ(ida, 0u);
    EXPECT_EQ(pa, 0x0F0Fu);
}

// At 60 bytes the main-stream byte is at 58 and the sub-stream byte at 59. The floor of 15 applies
// to the main byte alone: a sub byte of 3 stays, giving 0x0F03. A flag is set where the resulting
// byte is 0xF0, so main 0xF0 with sub 0 sets both, because the sub byte takes the main value
// first.
TEST(LogonReplyTest, ProtocolBytes) {
    struct Case {
        uint8_t mainByte, subByte;
        uint32_t length;
        uint32_t protocol;
        uint8_t mainFlag, subFlag;
    };
    const Case cases[] = {
        {0x05, 0x00, 60, 0x0F0F, 0, 0},  // main below 16 becomes 15; sub 0 takes it
        {0x05, 0x03, 60, 0x0F03, 0, 0},
        {0x0F, 0xF0, 60, 0x0FF0, 0, 1},
        {0xF0, 0x00, 60, 0xF0F0, 1, 1},
        {0x20, 0x00, 60, 0x2020, 0, 0},
    };
    for (const Case &c : cases) {
        Bytes content = ReplyContent(c.length);
        content[58] = c.mainByte;
        content[59] = c.subByte;
        uint8_t info[80];
        uint32_t id, protocol;
        ParseLogonReply(content.data(), c.length, info, &id, &protocol);
        EXPECT_EQ(protocol, c.protocol) << (int)c.mainByte << "/" << (int)c.subByte;
        EXPECT_EQ(info[57], c.mainFlag);
        EXPECT_EQ(info[58], c.subFlag);
    }
}

// The rule is not one threshold: 0x0200191A is recent while the larger 0x0200191B and 0x02011A0D
// are not. Pairs one apart, such as 0x01061A0D and 0x01061A0E, pin the limit that holds for one
// upper half of the version.
TEST(LogonReplyTest, RecentVersions) {
    const std::pair<uint32_t, bool> cases[] = {
        {0x04012E05, true},  {0x02011A0E, true},  {0x02011A0D, false}, {0x0200191B, false},
        {0x0200191A, true},  {0x01061A0E, true},  {0x01061A0D, false}, {0x010214CF, false},
        {0x01001284, false}, {0x020220CE, true},  {0x0300209C, true},
    };
    for (auto [version, recent] : cases) EXPECT_EQ(IsRecentLogonVersion(version), recent) << std::hex << version;
}

class LogonEncodingTest : public logintest::LoginTest {};

// The 48-byte body: user name field (32) and password field (16).
TEST_F(LogonEncodingTest, BodiesOfEveryEncoding) {
    // The buffer is not cleared between the calls, so the zero checks below also prove that the
    // encoder wipes what the previous call left, such as the scrambled password before the empty
    // one.
    uint8_t body[48];
    // Credentials in clear: the oldest client version.
    ASSERT_EQ(EncodeLogonCredentials(LOGON_ENCODING_BY_VERSION, 0x01001284, "admin", "12345", nullptr, body), 0);
    EXPECT_EQ(Bytes(body, body + 48), Hex("61646D696E000000000000000000000000000000000000000000000000000000"
                                          "31323334350000000000000000000000"));
    // Scrambled from 0x010214CF on (digits of the test secrets file).
    ASSERT_EQ(EncodeLogonCredentials(LOGON_ENCODING_BY_VERSION, 0x04012E05, "admin", "12345", nullptr, body), 0);
    // Reading a field as a C string relies on a zero byte after the text. The 9 and 10 characters
    // here leave room for it in fields of 32 and 16 bytes.
    EXPECT_EQ(std::string((const char *)body), "mWmTzvRRR");
    EXPECT_EQ(std::string((const char *)body + 32), "QpRpWWTvKT");
    ASSERT_EQ(EncodeLogonCredentials(LOGON_ENCODING_BY_VERSION, 0x010214CF, "a", "", nullptr, body), 0);
    EXPECT_EQ(std::string((const char *)body), "QvmKQvmpWT");
    EXPECT_EQ(Bytes(body + 32, body + 48), Bytes(16, 0)) << "an empty password leaves its field zero";
    // Any other client version: both fields zero.
    ASSERT_EQ(EncodeLogonCredentials(LOGON_ENCODING_BY_VERSION, 0x01001000, "admin", "12345", nullptr, body), 0);
    EXPECT_EQ(Bytes(body, body + 48), Bytes(48, 0));
    // Challenge: HMAC-MD5 keyed with the challenge (RFC 2104 vector), 16 bytes in each field.
    ASSERT_EQ(EncodeLogonCredentials(LOGON_ENCODING_CHALLENGE, 0x04012E05, "what do ya want for nothing?", "pw", "Jefe",
                                     body),
              0);
    // The user name is the HMAC message. Its digest fills the first half of the 32-byte name field
    // and the second half must stay zero.
    EXPECT_EQ(Bytes(body, body + 32), Hex("750c783e6ab0b503eaa86e310a5db738 00000000000000000000000000000000"));
}

TEST_F(LogonEncodingTest, CipherFieldsDecryptWithTheSimulatorsOwnCipher) {
    devsim::LoginSecrets secrets;
    std::string error;
    // The secrets are loaded a second time for the simulator's cipher, so the fields are checked
    // by decrypting them and not against stored cipher bytes.
    ASSERT_TRUE(devsim::LoadLoginSecretsFile(m_secrets.Path(), &secrets, &error)) << error;
    uint8_t body[48], plain[16];
    ASSERT_EQ(EncodeLogonCredentials(LOGON_ENCODING_CIPHER, 0x04012E05, "operator", "0123456789abcdefXYZ", nullptr,
                                     body),
              0);
    // One block is 16 bytes: the 8 characters of "operator" are filled up with zeros before they
    // are encrypted.
    devsim::LoginBlockDecrypt(secrets, body, plain);
    EXPECT_EQ(Bytes(plain, plain + 16), Hex("6F70657261746F720000000000000000"));
    EXPECT_EQ(Bytes(body + 16, body + 32), Bytes(16, 0));
    devsim::LoginBlockDecrypt(secrets, body + 32, plain);
    // The block is full and has no terminating zero, so the length must be given. The password has
    // 19 characters and the last three are dropped, whereas a user name that is too long is left
    // out altogether.
    EXPECT_EQ(std::string((const char *)plain, 16), "0123456789abcdef") << "the password's first 16 characters";
    // A user name of 17 characters does not fit the one block: its field stays zero.
    ASSERT_EQ(EncodeLogonCredentials(LOGON_ENCODING_CIPHER, 0x04012E05, "operator-operator", "pw", nullptr, body), 0);
    EXPECT_EQ(Bytes(body, body + 32), Bytes(32, 0));
}

TEST_F(LogonEncodingTest, MissingSecretsRefuseTheEncodingsThatNeedThem) {
    // Setting a path to a file that does not exist succeeds; the failure shows only when an
    // encoding needs the secrets.
    ASSERT_EQ(SetLoginSecretsFile("/nonexistent/login_secrets.conf"), 0);
    uint8_t body[48];
    EXPECT_EQ(EncodeLogonCredentials(LOGON_ENCODING_BY_VERSION, 0x04012E05, "admin", "12345", nullptr, body), -1);
    EXPECT_EQ(logintest::LastError(), 35) << "the error of a file that cannot be opened";
    EXPECT_EQ(EncodeLogonCredentials(LOGON_ENCODING_CIPHER, 0x04012E05, "admin", "12345", nullptr, body), -1);
    // The buffer was never initialised in this test, so the zeros show that a refused call still
    // clears the body.
    EXPECT_EQ(Bytes(body, body + 48), Bytes(48, 0));
    // This encoding is keyed with the challenge itself, so it works without the secrets file.
    EXPECT_EQ(EncodeLogonCredentials(LOGON_ENCODING_CHALLENGE, 0x04012E05, "admin", "12345", "k", body), 0);
}

// The simulator's own encoders against published vectors.
TEST(DevSimLoginEncoders, KnownAnswers) {
    EXPECT_EQ(devsim::Base64Encode((const uint8_t *)"Man", 3, true), "TWFu");
    EXPECT_EQ(devsim::Base64Encode((const uint8_t *)"Ma", 2, true), "TWE=");
    // 57 bytes encode to 57 / 3 * 4 = 76 characters, a full line, after which the encoder adds CR
    // LF; hence 78.
    const std::string line(57, 'x');
    const std::string encoded = devsim::Base64Encode((const uint8_t *)line.data(), 57, true);
    EXPECT_EQ(encoded.size(), 78u);
    EXPECT_EQ(encoded.substr(76), "\r\n");
    uint8_t digest[16];
    const char text[] = "what do ya want for nothing?";
    // The key and text are those of the challenge case above, so the library and the simulator are
    // held to the same digest. strlen leaves out the terminating zero, which would change it.
    devsim::HmacMd5Digest((const uint8_t *)"Jefe", 4, (const uint8_t *)text, strlen(text), digest);
    EXPECT_EQ(Bytes(digest, digest + 16), Hex("750c783e6ab0b503eaa86e310a5db738"));
}

}  // namespace
