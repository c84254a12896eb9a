// Base64 with line breaks and the bounded decoder. Expected texts come from
// RFC 4648's test vectors and from a standard encoder with 76-character lines.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/codec/Base64.h"

namespace {

struct Vector {
    std::string bytes;
    std::string text;
};

// RFC 4648, section 10.
const Vector kRfc4648[] = {
    {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

std::string Repeat(const std::string &piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// The bytes 0..199, encoded in lines of 76 characters.
const char kRange200[] =
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\r\n"
    "OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3Bx\r\n"
    "cnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmq\r\n"
    "q6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsc=";

std::string Range200() {
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes.push_back((char)i);
    return bytes;
}

std::string Encode(const std::string &bytes) {
    std::string out(bytes.size() * 2 + 8, '\x7f');
    int32_t n = Base64EncodeWithLineBreaks(reinterpret_cast<const uint8_t *>(bytes.data()), (uint32_t)bytes.size(),
                                           out.data());
    EXPECT_GT(n, 0);
    EXPECT_EQ(out[n], '\x7f') << "no terminating zero, nothing past the count";
    return out.substr(0, n > 0 ? n : 0);
}

TEST(Base64EncodeWithLineBreaks, VectorsAndLineBreaks) {
    const Vector cases[] = {
        kRfc4648[0], kRfc4648[1], kRfc4648[2], kRfc4648[3], kRfc4648[4], kRfc4648[5],
        // 57 bytes fill one line of 76 characters, which ends with CR LF.
        {Repeat("foo", 19), Repeat("Zm9v", 19) + "\r\n"},
        // One more byte: a final group after the break and no break after it.
        {Repeat("foo", 19) + "f", Repeat("Zm9v", 19) + "\r\nZg=="},
        {Repeat("foo", 38), Repeat("Zm9v", 19) + "\r\n" + Repeat("Zm9v", 19) + "\r\n"},
        {Range200(), kRange200},
    };
    for (const Vector &c : cases) EXPECT_EQ(Encode(c.bytes), c.text) << c.bytes.size() << " bytes";
}

TEST(Base64EncodeWithLineBreaks, NullOrEmptyInputFails) {
    char out[8] = {};
    const uint8_t bytes[1] = {'f'};
    EXPECT_EQ(Base64EncodeWithLineBreaks(nullptr, 1, out), -1);
    EXPECT_EQ(Base64EncodeWithLineBreaks(bytes, 1, nullptr), -1);
    EXPECT_EQ(Base64EncodeWithLineBreaks(bytes, 0, out), -1);
}

// Decodes into a buffer of `size` bytes; returns the result and the buffer.
int32_t Decode(const std::string &text, uint32_t size, std::string *out) {
    std::vector<uint8_t> buffer(size + 1, 0x7f);
    int32_t n = Base64Decode(text.data(), (uint32_t)text.size(), buffer.data(), size);
    EXPECT_EQ(buffer[size], 0x7f) << "wrote past the output size";
    out->assign(reinterpret_cast<const char *>(buffer.data()), size);
    return n;
}

TEST(Base64Decode, VectorsLineBreaksAndTheZeroByte) {
    const Vector cases[] = {
        kRfc4648[0], kRfc4648[1], kRfc4648[2], kRfc4648[3], kRfc4648[4], kRfc4648[5],
        {Repeat("foo", 19) + "f", Repeat("Zm9v", 19) + "\r\nZg=="},
        {Range200(), kRange200},
        // CR and LF where a group begins are skipped one by one.
        {"foobar", "\r\n\nZm9v\r\r\nYmFy\n"},
        // A zero byte where a group begins ends the text.
        {"foo", std::string("Zm9v\0garbage", 12)},
    };
    for (const Vector &c : cases) {
        std::string out;
        uint32_t size = (uint32_t)c.bytes.size() + 1;
        ASSERT_EQ(Decode(c.text, size, &out), (int32_t)c.bytes.size()) << c.text;
        EXPECT_EQ(out, c.bytes + '\0') << c.text;
    }
    std::string out;
    EXPECT_EQ(Decode("\r\n", 1, &out), 0);
    EXPECT_EQ(out[0], '\0');
}

TEST(Base64Decode, OutputBoundHoldsTheBytesAndTheZeroByte) {
    // A challenge buffer of 64 bytes takes at most 63 decoded bytes.
    const std::string text63 = Encode(std::string(63, 'c'));
    const std::string text64 = Encode(std::string(64, 'c'));
    std::string out;
    EXPECT_EQ(Decode(text63, 64, &out), 63);
    EXPECT_EQ(out, std::string(63, 'c') + '\0');
    EXPECT_EQ(Decode(text64, 64, &out), -1);
    EXPECT_EQ(out, std::string(64, '\x7f')) << "nothing written on failure";
    EXPECT_EQ(Decode("Zm9v", 3, &out), -1);
    EXPECT_EQ(Decode("Zm9v", 4, &out), 3);
}

TEST(Base64Decode, MalformedTextIsRefusedWithoutWriting) {
    const char *const cases[] = {
        "Zm9",        // incomplete final group
        "Zm9vY",      // one character after the last group
        "Zm9v Zm9v",  // a space
        "Zm\r\n9v",   // a line break inside a group
        "Zm-v",       // outside the alphabet
        "Z===",       // '=' in the second place
        "Zg=v",       // third '=' without the fourth
        "Zg==Zm9v",   // data after a padded group
        "====",
    };
    for (const char *text : cases) {
        std::string out;
        EXPECT_EQ(Decode(text, 16, &out), -1) << text;
        EXPECT_EQ(out, std::string(16, '\x7f')) << text;
    }
    uint8_t buffer[4];
    EXPECT_EQ(Base64Decode(nullptr, 4, buffer, 4), -1);
    EXPECT_EQ(Base64Decode("Zm9v", 4, nullptr, 4), -1);
    EXPECT_EQ(Base64Decode("Zm9v", 0, buffer, 4), -1);
}

}  // namespace
