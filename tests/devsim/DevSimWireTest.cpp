// The simulator's own decoder and encoders against the wire description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DevSim.h"
#include "DevSimTestUtil.h"

namespace {

using devsim::DecodeStatus;
using devsim::HeaderForm;
using devsim::Request;
using devsimtest::Hex;
using devsimtest::ToHex;

// Checks the header decoder and the encoders against literal hex, with no socket and no running
// simulator. Tables of byte texts go through Hex into DecodeRequestHeader, and the resulting
// Request, or the refusal, is compared with values written by hand. The encoder test runs the
// other way: it builds a reply or packet and compares ToHex of the output with fixed text. The
// tests share no mutable state, so they can run in any order.
struct DecodeCase {
    const char *name;
    const char *bytes;
    HeaderForm form;
    uint32_t headerLength, total, content, command, userId, clientVersion, clientIPv4;
    uint8_t version, family, marker;
    const char *mac;
    const char *ipv6;
};

// Blanks only group the fields. The first word is the total of header and content: normal v6 has
// 0x38 = 56, less its 48-byte header, which leaves 8. The IPv4 address arrives low byte first, so
// 1401A8C0 is expected as 0xC0A80114, while the other words are big-endian. Fields that a form
// does not carry are expected as zero.
const DecodeCase kForms[] = {
    {"normal v4", "00000020 5A 00 000000000000 00030000 1401A8C0 00000005 001122334455 0000", HeaderForm::NormalV4, 32,
     32, 0, 0x30000, 5, 0, 0xC0A80114, 90, 0, 0, "001122334455", "00000000000000000000000000000000"},
    {"normal v6", "00000038 63 01 000000000000 00030000 00000000 00000007 AABBCCDDEEFF 0000 20010DB8000000000000000000000005",
     HeaderForm::NormalV6, 48, 56, 8, 0x30000, 7, 0, 0, 99, 1, 0, "AABBCCDDEEFF", "20010DB8000000000000000000000005"},
    {"login v4", "00000054 63 00 000000000000 00010000 04020004 00000000 1401A8C0 001122334455 01 00", HeaderForm::LoginV4,
     36, 84, 48, 0x10000, 0, 0x04020004, 0xC0A80114, 99, 0, 1, "001122334455", "00000000000000000000000000000000"},
    {"login v6", "00000064 63 01 000000000000 00010010 04020004 0000000000000000 001122334455 0000 20010DB8000000000000000000000005",
     HeaderForm::LoginV6, 52, 100, 48, 0x10010, 0, 0x04020004, 0, 99, 1, 0, "001122334455",
     "20010DB8000000000000000000000005"},
};

TEST(DevSimDecoder, EveryRequestFormFieldByField) {
    for (const DecodeCase &c : kForms) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Hex(c.bytes);
        Request r;
        size_t needed = 0;
        std::string why;
        // Only the header bytes are passed, so a total of 84 with 36 bytes at hand must still
        // decode. The 1 << 20 is the content limit in bytes.
        ASSERT_EQ(devsim::DecodeRequestHeader(bytes.data(), bytes.size(), 1 << 20, &r, &needed, &why), DecodeStatus::Ok)
            << why;
        EXPECT_EQ(r.form, c.form);
        EXPECT_EQ(r.headerLength, c.headerLength);
        EXPECT_EQ(r.totalLength, c.total);
        EXPECT_EQ(r.contentLength, c.content);
        EXPECT_EQ(r.command, c.command);
        EXPECT_EQ(r.userId, c.userId);
        EXPECT_EQ(r.clientVersion, c.clientVersion);
        EXPECT_EQ(r.clientIPv4, c.clientIPv4);
        EXPECT_EQ(r.version, c.version);
        EXPECT_EQ(r.family, c.family);
        EXPECT_EQ(r.marker, c.marker);
        EXPECT_EQ(ToHex(r.clientMac.data(), 6), c.mac);
        EXPECT_EQ(ToHex(r.clientIPv6.data(), 16), c.ipv6);
        EXPECT_EQ(ToHex(r.header), ToHex(bytes));

        // Every shorter prefix asks for more, never for fewer bytes than it has.
        for (size_t n = 0; n < bytes.size(); ++n) {
            Request partial;
            ASSERT_EQ(devsim::DecodeRequestHeader(bytes.data(), n, 1 << 20, &partial, &needed, &why),
                      DecodeStatus::NeedMore)
                << n;
            // A reader that fetches up to `needed` bytes and tries again therefore makes progress
            // each time, starting from n = 0, and never reads past the header into the content.
            EXPECT_GT(needed, n);
            EXPECT_LE(needed, bytes.size());
        }
    }
}

// The sixth byte is the header length, 0x14 = 20 or 0x18 = 24. In the 24-byte form the content
// length comes from the last word, 4, and not from the 0x64 at offset 16, where the 20-byte form
// has it.
TEST(DevSimDecoder, PushHeadersOfVersionOneAndLater) {
    const struct {
        const char *bytes;
        uint32_t headerLength, content, command;
    } cases[] = {
        {"D7C9CEC4 01 14 01 80 00111FFF 00000000 00000064", 20, 100, 0x111FFF},
        {"D7C9CEC4 03 18 01 80 00111420 00000000 00000064 00000004", 24, 4, 0x111420},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<uint8_t> bytes = Hex(c.bytes);
        Request r;
        size_t needed = 0;
        std::string why;
        ASSERT_EQ(devsim::DecodeRequestHeader(bytes.data(), bytes.size(), 1 << 20, &r, &needed, &why), DecodeStatus::Ok);
        EXPECT_EQ(r.form, HeaderForm::Push);
        EXPECT_EQ(r.headerLength, c.headerLength);
        EXPECT_EQ(r.contentLength, c.content);
        // These headers hold no total word, so the total is a sum: 20 + 100 = 120 and 24 + 4 = 28.
        EXPECT_EQ(r.totalLength, c.headerLength + c.content);
        EXPECT_EQ(r.command, c.command);
        EXPECT_EQ(r.pushKind, 1);
        EXPECT_EQ(r.pushFlags, 0x80);
    }
}

// Several rows stop after 16 bytes, short of a whole header, and must give Malformed rather than
// NeedMore. The bad totals sit one below the header size, such as 31 for 32. The limits are passed
// by one byte: 0x00100021 - 32 = 1048577, against 1048576.
TEST(DevSimDecoder, MalformedHeadersAreNamed) {
    const struct {
        const char *name;
        const char *bytes;
    } cases[] = {
        {"version byte 98", "00000020 62 00 000000000000 00030000 1401A8C0 00000005 001122334455 0000"},
        {"family byte 2", "00000020 63 02 000000000000 00030000 1401A8C0 00000005 001122334455 0000"},
        {"normal v4 total 31", "0000001F 63 00 000000000000 00030000"},
        {"normal v6 total 47", "0000002F 63 01 000000000000 00030000"},
        {"login v4 total 35", "00000023 63 00 000000000000 00010000"},
        {"login v6 total 51", "00000033 63 01 000000000000 00010010"},
        {"total 0", "00000000 63 00 000000000000 00030000"},
        {"content above the limit", "00100021 63 00 000000000000 00030000"},
        {"push version 0", "D7C9CEC4 00 14 01 80 00111FFF 00000000"},
        {"push version 1 length 24", "D7C9CEC4 01 18 01 80 00111FFF 00000000"},
        {"push version 2 length 19", "D7C9CEC4 02 13 01 80 00111FFF 00000000"},
        {"push content above the limit", "D7C9CEC4 01 14 01 80 00111FFF 00000000 00100001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Hex(c.bytes);
        Request r;
        size_t needed = 0;
        std::string why;
        EXPECT_EQ(devsim::DecodeRequestHeader(bytes.data(), bytes.size(), 1 << 20, &r, &needed, &why),
                  DecodeStatus::Malformed);
        EXPECT_FALSE(why.empty());
    }
}

TEST(DevSimEncoder, RepliesPacketsAndPushHeads) {
    devsim::Reply reply;
    reply.status = 23;
    reply.value = 0x0300209C;
    reply.content = {0x0A, 0x0B};
    // The length counts the 16-byte head and the content: 16 + 2 = 0x12. Status 23 is the third
    // word, 0x17.
    EXPECT_EQ(ToHex(devsim::EncodeReply(reply)), "00000012" "00000000" "00000017" "0300209C" "0A0B");

    // Only the length word changes its byte order; status and value stay big-endian.
    reply.hostOrder = true;
    EXPECT_EQ(ToHex(devsim::EncodeReply(reply)), "12000000" "00000000" "00000017" "0300209C" "0A0B");

    reply.hostOrder = false;
    // The announced 15 no longer matches the 18 bytes that are sent: the override touches the
    // length word and leaves the content whole.
    reply.overrideLength = true;
    reply.totalLength = 15;
    EXPECT_EQ(ToHex(devsim::EncodeReply(reply)), "0000000F" "00000000" "00000017" "0300209C" "0A0B");

    devsim::Reply prefixed;
    // This form drops the zero word, status and value. What is left is a length that counts
    // itself, 4 + 3 = 7, and the content.
    prefixed.lengthPrefixed = true;
    prefixed.content = {1, 2, 3};
    EXPECT_EQ(ToHex(devsim::EncodeReply(prefixed)), "00000007010203");

    const uint8_t payload[2] = {0xAA, 0xBB};
    EXPECT_EQ(ToHex(devsim::EncodeFramedPacket(payload, 2)), "00000006AABB");
    // An empty packet is still a frame: a null payload of size 0 gives the length word alone,
    // holding 4.
    EXPECT_EQ(ToHex(devsim::EncodeFramedPacket(nullptr, 0)), "00000004");
    EXPECT_EQ(ToHex(devsim::EncodeFramedPacket(payload, 2, true)), "06000000AABB");
    // These are the same 20 bytes that the first row of the push header test decodes, so encoder
    // and decoder are held to one layout.
    EXPECT_EQ(ToHex(devsim::EncodePushHead(0x111FFF, 100)), "D7C9CEC4011401800011" "1FFF" "00000000" "00000064");
}

}  // namespace
