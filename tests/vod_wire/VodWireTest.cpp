// The playback link's wire forms: the start request of every start form, the
// start reply, the status packets (lengths bounded by what was received) and
// the percentages of the position queries (no division by zero for totals of
// 1-99 bytes).
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "module/vod/VodWire.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Compares request building, reply and packet parsing and percentage arithmetic with values
// written out by hand. Hex turns a spaced dump into bytes, with blanks allowed between byte pairs,
// and Zeros fills the long empty fields. Requests go from a parameter block through Build and are
// compared whole. The parsers get complete and cut input together with the number of bytes really
// received, and that number, not a length inside the data, limits what they may read.
Bytes Hex(const std::string &text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back((uint8_t)std::stoul(text.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// The count is in bytes, two digits each: Zeros(29) gives 58 digits.
std::string Zeros(size_t bytes) { return std::string(bytes * 2, '0'); }

const VodTime kStart = {2026, 1, 2, 3, 4, 5};
// The stop lies 61 seconds after the start, so swapped times would change the minute and second
// words.
const VodTime kStop = {2026, 1, 2, 3, 5, 6};
// The two times as six big-endian words each.
const std::string kStartHex = "000007EA 00000001 00000002 00000003 00000004 00000005 ";
// 0x7EA is 2026. The trailing blank lets these strings be joined with what follows, and Hex skips
// it.
const std::string kStopHex = "000007EA 00000001 00000002 00000003 00000005 00000006 ";

// A negative result becomes an empty vector. Otherwise only the bytes written are kept, so a
// request that is too long or too short fails the comparison.
Bytes Build(const PlaybackStartParam &param) {
    uint8_t out[VOD_REQUEST_MAX];
    const int32_t n = BuildVodStartRequest(param, out, sizeof(out));
    return n < 0 ? Bytes() : Bytes(out, out + n);
}

PlaybackStartParam ByName(int32_t kind, uint32_t command, const char *name) {
    PlaybackStartParam p{};
    p.kind = kind;
    p.command = command;
    strcpy(p.selection.fileName, name);
    return p;
}

// Everything not set here is zero, which is why the expected requests show 00 wherever a case adds
// nothing of its own.
PlaybackStartParam ByTime(int32_t kind, uint32_t command, int32_t channel) {
    PlaybackStartParam p{};
    p.kind = kind;
    p.command = command;
    p.selection.time.channel = channel;
    p.selection.time.start = kStart;
    p.selection.time.stop = kStop;
    return p;
}

TEST(VodStartRequest, EveryStartForm) {
    PlaybackStartParam byTime = ByTime(VOD_PLAY_BY_TIME, VOD_CMD_BYTIME, 1);
    byTime.selection.time.streamByte = 1;
    // Same command as byTime but another kind: the last byte of the request changes from 00 to 01.
    // The byte before it is streamByte, set for playing only.
    PlaybackStartParam download = ByTime(VOD_GET_BY_TIME, VOD_CMD_BYTIME, 1);
    PlaybackStartParam extra = ByTime(VOD_PLAY_BY_TIME_NEW, VOD_CMD_BYTIME_NEW, 2);
    extra.selection.time.extra[0] = 7;
    extra.selection.time.extra[1] = 8;
    PlaybackStartParam stream{};
    stream.kind = VOD_PLAY_BY_TIME_STREAM;
    stream.command = VOD_CMD_BYTIME_STREAM;
    // The parameter holds pointers to these two times, and so does its copy in the case table, so
    // both must live until the requests are built.
    VodTime start = kStart, stop = kStop;
    stream.selection.stream.block.word = 0x11223344;
    strcpy(stream.selection.stream.block.id, "abc");
    stream.selection.stream.block.channel = 3;
    stream.selection.stream.start = &start;
    stream.selection.stream.stop = &stop;
    PlaybackStartParam pcnvr = ByTime(VOD_PLAY_BY_TIME, VOD_CMD_BYTIME_PCNVR, 4);
    strcpy(pcnvr.pcnvrIPv4, "10.1.2.3");
    strcpy(pcnvr.pcnvrIPv6, "::1");
    pcnvr.pcnvrWord = 0x1234;
    strcpy(pcnvr.pcnvrText1, "t1");
    strcpy(pcnvr.pcnvrText2, "t2");

    struct Case {
        const char *name;
        PlaybackStartParam param;
        std::string expected;
    };
    // A plain name goes out with neither length nor terminator. The length-prefixed form has a
    // four-byte length in front and a byte behind, 00 for play and 01 for download. The stream
    // form starts with its own total length, which includes that word: 4 + 4 + 32 + 4 + 32 + 48 +
    // 32 = 156, or 0x9C.
    const Case cases[] = {
        {"play by name", ByName(VOD_PLAY_BY_NAME, VOD_CMD_BYNAME, "ch01.ps"), "63 68 30 31 2E 70 73"},
        {"reverse by name", ByName(VOD_PLAY_BY_NAME, VOD_CMD_REVERSE_BYNAME, "ab"), "61 62"},
        {"play by name, length-prefixed", ByName(VOD_PLAY_BY_NAME, VOD_CMD_BYNAME_EX, "ab"), "00000002 6162 00"},
        {"download by name, length-prefixed", ByName(VOD_GET_BY_NAME, VOD_CMD_BYNAME_EX, "ab"), "00000002 6162 01"},
        {"play by time", byTime, "00000001 " + kStartHex + kStopHex + "01 00"},
        {"download by time", download, "00000001 " + kStartHex + kStopHex + "00 01"},
        {"by time with two extra words", extra, "00000002 " + kStartHex + kStopHex + "00000007 00000008"},
        {"by time with a stream identifier", stream,
         "0000009C 11223344 616263" + Zeros(29) + "00000003" + Zeros(32) + kStartHex + kStopHex + Zeros(32)},
        {"by time on a PC-based recorder", pcnvr,
         "0A010203" + Zeros(15) + "01" + Zeros(4) + "1234 0000 7431" + Zeros(62) + "7432" + Zeros(46) +
             "00000004 " + kStartHex + kStopHex},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Build(c.param), Hex(c.expected));
    }
    PlaybackStartParam unknown{};
    // No start form has kind 7, so nothing may be built for it.
    unknown.kind = 7;
    EXPECT_TRUE(Build(unknown).empty());
}

TEST(VodStartReply, ByNameKeepsAHeaderBoundedByTheBytesReceived) {
    // The reply holds four big-endian words, size, time, frames and header length, and then the
    // header. Eighty digits 'A' are 40 bytes of 0xAA.
    const Bytes full = Hex("00001000 0000000A 000000FA 00000028" + std::string(80, 'A'));
    VodStartReply r;
    ParseVodStartReply(VOD_PLAY_BY_NAME, full.data(), (uint32_t)full.size(), &r);
    EXPECT_EQ(r.totalSize, 0x1000u);
    EXPECT_EQ(r.totalTime, 10u);
    EXPECT_EQ(r.totalFrames, 250u);
    EXPECT_EQ(r.headerLength, 40u);
    EXPECT_EQ(r.header[39], 0xAA);

    // A header length of 200 with 4 header bytes received keeps 4.
    const Bytes cut = Hex("00001000 0000000A 000000FA 000000C8 01020304");
    ParseVodStartReply(VOD_GET_BY_NAME, cut.data(), (uint32_t)cut.size(), &r);
    EXPECT_EQ(r.headerLength, 4u);
    EXPECT_EQ(r.header[3], 0x04);
    // Shorter than its fields: what is missing stays 0.
    ParseVodStartReply(VOD_PLAY_BY_NAME, cut.data(), 6, &r);
    // Six bytes hold the first word and half of the second. The half word is not used, and
    // totalTime is 0 although the same r held 10 from the parse before, so old values must not
    // survive.
    EXPECT_EQ(r.totalSize, 0x1000u);
    EXPECT_EQ(r.totalTime, 0u);
    EXPECT_EQ(r.headerLength, 0u);
}

TEST(VodStartReply, ByTimeSplitsTheHighWord) {
    // The second word carries two things: the top bit is the flag, the other 31 bits are the
    // length. 0x80000002 gives 1 and 2, and that 2 is also the high half of the total: 2 * 2^32 +
    // 0x10 = 0x200000010.
    const Bytes reply = Hex("00000010 80000002" + Zeros(16) + "00000028");
    VodStartReply r;
    ParseVodStartReply(VOD_PLAY_BY_TIME, reply.data(), (uint32_t)reply.size(), &r);
    EXPECT_EQ(r.totalSize, 0x10u);
    EXPECT_EQ(r.timeFlag, 1u);
    EXPECT_EQ(r.timeLength, 2u);
    EXPECT_EQ(r.totalLength, 0x200000010ull);
    // The reply ends in 0x28, but for a start by time this is not taken as a header length.
    EXPECT_EQ(r.headerLength, 0u) << "the header comes with status 19";
}

TEST(VodPacket, StatusesAndLengths) {
    struct Case {
        const char *name;
        std::string hex;
        VodPacketResult result;
        uint32_t status;
    };
    const std::string header40 = std::string(80, 'B');
    // Each packet starts with a length word and a status word. For a media header, 24 bytes of
    // words plus 40 of header make 0x40. The 36-byte header arrives whole and is still refused for
    // its size, while the cut one announces 40 and brings 2. Two tests below pick rows 0 and 9 by
    // index, so new rows belong at the end.
    const Case cases[] = {
        {"media header", "00000040 00000013 00000001 0000000A 000000FA 00000028" + header40, VOD_PACKET_OK, 19},
        {"media header of 36 bytes", "0000003C 00000013 00000001 0000000A 000000FA 00000024" + std::string(72, 'B'),
         VOD_PACKET_BAD_HEADER, 19},
        {"media header cut inside the header", "00000020 00000013 00000001 0000000A 000000FA 00000028 0000",
         VOD_PACKET_TOO_SHORT, 19},
        {"media header without its length word", "00000014 00000013 00000001 0000000A 000000FA",
         VOD_PACKET_TOO_SHORT, 19},
        {"media data", "0000000B 00000014 010203", VOD_PACKET_OK, 20},
        {"media data, empty", "00000008 0000005A", VOD_PACKET_OK, 90},
        {"media data 91", "00000009 0000005B 07", VOD_PACKET_OK, 91},
        {"all files end", "00000008 00000015", VOD_PACKET_OK, 21},
        {"position by name", "0000000C 0000005C 00000190", VOD_PACKET_OK, 92},
        {"position by time", "00000010 0000005C 00000190 00000001", VOD_PACKET_OK, 92},
        {"position without its word", "0000000A 0000005C 0001", VOD_PACKET_TOO_SHORT, 92},
        {"unknown status", "00000008 0000004D", VOD_PACKET_UNKNOWN, 77},
        {"shorter than a status", "00000006 0000", VOD_PACKET_TOO_SHORT, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes b = Hex(c.hex);
        VodPacket p;
        EXPECT_EQ(ParseVodPacket(b.data(), (uint32_t)b.size(), &p), c.result);
        // The status is reported for refused packets too, as long as its word arrived. With six
        // bytes it stays 0.
        EXPECT_EQ(p.status, c.status);
        if (c.result == VOD_PACKET_OK && (c.status == 20 || c.status == 90 || c.status == 91)) {
            EXPECT_EQ(p.dataLength, b.size() - 8);
            // The data is not copied: p.data points into the received bytes just behind the two
            // leading words, so b must outlive p. Eleven bytes received leave a dataLength of 3.
            EXPECT_EQ(p.data, b.data() + 8);
        }
    }
    const Bytes header = Hex(cases[0].hex);
    VodPacket p;
    ASSERT_EQ(ParseVodPacket(header.data(), (uint32_t)header.size(), &p), VOD_PACKET_OK);
    EXPECT_EQ(p.headerWords[1], 10u);
    EXPECT_EQ(p.headerWords[2], 250u);
    // The header starts after six words, at byte 24, and is again a pointer into the input.
    EXPECT_EQ(p.header, header.data() + 24);
    const Bytes position = Hex(cases[9].hex);
    ASSERT_EQ(ParseVodPacket(position.data(), (uint32_t)position.size(), &p), VOD_PACKET_OK);
    EXPECT_EQ(p.positionLow, 400u);
    EXPECT_EQ(p.positionHigh, 1u);
    // The second position word is optional. hasHigh tells the 16-byte form from the 12-byte one,
    // where a high word of 0 would be ambiguous.
    EXPECT_TRUE(p.hasHigh);
}

TEST(VodPercent, BaseFromOffsetAndRunningPercent) {
    struct BaseCase {
        uint32_t base, offset, size, expected;
    };
    // From 100 bytes on, the size is divided by 100 first and loses its remainder: 1099 gives 10,
    // so 999 comes out as 99 where the exact share is about 90. Below 100 that divisor would be 0,
    // so the offset is multiplied instead: 25 * 100 / 50 = 50. 5000 / 10 = 500 is cut to 100.
    const BaseCase bases[] = {
        {7, 500, 1000, 50},     // 500 / (1000 / 100)
        {7, 999, 1099, 99},     // 999 / 10 in integer division
        {7, 123, 0, 7},         // no size: the base stays
        {7, 25, 50, 50},        // 1-99 bytes: the offset over the size in percent
        {7, 1, 1, 100},
        {7, 5000, 1000, 100},   // an offset beyond the size is bounded
    };
    for (const BaseCase &c : bases) {
        SCOPED_TRACE(std::to_string(c.offset) + "/" + std::to_string(c.size));
        EXPECT_EQ(VodBaseFromOffset(c.base, c.offset, c.size), c.expected);
    }
    struct RunCase {
        uint32_t base;
        uint64_t progress, total;
        uint32_t expected;
    };
    // Here the base is added to the share: 10 + 300 / 10 = 40. The sum stops at 99, so 90 + 20
    // gives 99 and not 110. The last row needs 64-bit arithmetic, since both values exceed 32
    // bits.
    const RunCase runs[] = {
        {10, 300, 1000, 40},
        {0, 0, 0, 0},
        {30, 500, 0, 30},            // no total: the base alone
        {0, 3, 7, 42},               // 1-99 bytes: 300 / 7
        {0, 7, 7, 99},               // 100 or more becomes 99
        {90, 200, 1000, 99},
        {0, 1ull << 40, (1ull << 41), 50},
    };
    for (const RunCase &c : runs) {
        SCOPED_TRACE(std::to_string(c.progress) + "/" + std::to_string(c.total));
        EXPECT_EQ(VodRunningPercent(c.base, c.progress, c.total), c.expected);
    }
}

}  // namespace
