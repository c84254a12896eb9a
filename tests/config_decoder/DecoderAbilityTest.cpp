// Decoder and matrix ability records from the device's replies, with the
// newer records built from older replies, against literal fixtures.
#include <gtest/gtest.h>

#include "config_decoder/DecoderFixture.h"
#include "module/config/ConvertDecoderAbility.h"

namespace {

using namespace cfg;
using namespace decodertest;

// The version words pack as the two version bytes, then year - 2000 from bit 10, month from bit 6
// and day below: 11 x 1024 + 8 x 64 + 5 = 0x2E05. kOldDevice lies below both limits checked in
// RequestTypes, so it selects the older reply for 0x230, 0x260 and 0x270, while kNewDevice is
// exactly the limit for the last two.
constexpr uint32_t kOldDevice = 0x04000000;  // before 4.0 build 2010-03-01
constexpr uint32_t kNewDevice = 0x04012E05;  // 4.1 build 2011-08-05

// Adapts the converter to the signature of a RecordCase. The direction is ignored, as abilities
// are only read from the device; type and version are held by value because the returned function
// outlives this call.
std::function<int32_t(Bytes &, Bytes &, int32_t)> Ability(uint32_t type, uint32_t version) {
    return [type, version](Bytes &reply, Bytes &out, int32_t) {
        return ConvertDecoderAbility(type, version, reply.data(), reply.size(), out.data(), out.size());
    };
}

// The 0x220 reply: output 1 with flags 0, 2 and 33, and flags 0 and 7 of its byte at 15.
const std::vector<Place> kReply0220 = {{4, "0102abcd"}, {88, "0102030405"}, {93, "05000000020000000000"},
                                       {103, "81"}, {104, Seq(32, 0x40)}, {488, Seq(64, 0x80)}};
// The 0x200 reply: counts 1 (kind 0), 2 (kind 1), 1 (kind 2), 0 (kind 3); flags 1, 3, 10, 22 and 37.
const std::vector<Place> kReply0200 = {{4, "02030201"}, {8, "t:BNC-1"}, {20, "t:BNC-2"}, {104, "t:VGA"},
                                       {108, "060100"}, {124, "0040040a00000020"}, {132, "t:HDMI"}};

// Entry 0 of type 3, entry 1 of type 6, entry 2 of type 9, each with the bytes 12 34 56 78 9a bc at 8.
std::vector<Place> Entries0210(std::vector<Place> places) {
    // The same six bytes in each entry show which 16-bit fields are swapped for its type. Type 3
    // swaps the first pair, 1234 to 3412; type 6 also the second, 5678 to 7856; type 9 leaves
    // both, and swaps the third, 9abc to bc9a, for 0x230 but not for 0x210.
    for (size_t e = 0; e < 3; ++e) places.push_back({24 + 208 * e + 8, "123456789abc"});
    places.push_back({24, "03"}), places.push_back({232, "06"}), places.push_back({440, "09"});
    return places;
}

// Byte 3 of the entries 3-79 (type 0): 255.
std::vector<Place> Unused80(std::vector<Place> places) {
    // When 0x230 is built from the older reply, byte 3 of entries 0 to 2 holds their index, and
    // 255 marks those without a type. The older reply has 80 entries and the newer record 120, so
    // entries 80-119 stay zero and the tail moves from 24 + 208 x 80 = 16664 to 24 + 208 x 120 =
    // 24984.
    for (size_t e = 3; e < 80; ++e) places.push_back({24 + 208 * e + 3, "ff"});
    return places;
}

// Each case gives reply length, record length, reply bytes and expected record bytes. Flag bits
// expand to one byte each, but their order depends on the reply. In 0x200 they are big-endian
// words: 80000001 00000002 sets flags 0, 31 and 33, at bytes 124, 155 and 157. In 0x220 they count
// byte by byte from the lowest bit: 05 in the first byte and 02 in the fifth set flags 0, 2 and
// 33, at bytes 173, 175 and 206.
const RecordCase kCases[] = {
    {"0x200", Ability(0x200, kNewDevice), 196, 276,
     {{4, "01020304"}, {8, Seq(96, 1)}, {104, "abcd0001"}, {108, "050607"}, {111, Seq(12, 0x70)}, {123, "08"},
      {124, "8000000100000002"}, {132, Seq(32, 0x90)}, {164, Seq(32, 0xB0)}},
     {{4, "01020304"}, {8, Seq(96, 1)}, {104, "abcd0001"}, {108, "050607"}, {111, Seq(12, 0x70)}, {123, "08"},
      {124, "01"}, {155, "01"}, {157, "01"}, {188, Seq(32, 0x90)}, {220, Seq(32, 0xB0)}},
     kGetOnly},
    {"0x211", Ability(0x211, kNewDevice), 46, 144,
     {{4, "000000010000000200000003"}, {16, "0a0b0cff"}, {20, Seq(24, 1)}, {44, "0d0e"}},
     {{4, "010000000200000003000000"}, {16, "0a0b0c"}, {20, Seq(24, 1)}, {44, "0d0e"}},
     kGetOnly},
    {"0x220: a flag per resolution code", Ability(0x220, kNewDevice), 552, 1032, kReply0220,
     {{4, "0102abcd"}, {168, "0102030405"}, {173, "01"}, {175, "01"}, {206, "01"}, {253, "01"}, {260, "01"},
      {261, Seq(32, 0x40)}, {968, Seq(64, 0x80)}},
     kGetOnly},
    {"0x270 from the 0x220 reply of an older device", Ability(0x270, kOldDevice), 552, 4032, kReply0220,
     {{4, "0102"}, {668, "0102030405"}, {676, "3c2c21033c8001043ce00105"}, {1188, "0100000000000001"},
      {1196, Seq(8, 0x40)}, {1208, Seq(8, 0x48)}, {1220, Seq(8, 0x50)}, {1232, Seq(8, 0x58)}},
     kGetOnly},
    {"0x210: u16 fields swapped by entry type", Ability(0x210, kNewDevice), 17304, 17304,
     Entries0210({{0, "aabbccdd"}, {17000, "aabb"}}),
     {{0, "aabbccdd"}, {17000, "aabb"}, {24, "03"}, {32, "341256789abc"}, {232, "06"}, {240, "341278569abc"},
      {440, "09"}, {448, "123456789abc"}},
     kGetOnly},
    {"0x230 from the 0x210 reply of an older device", Ability(0x230, kOldDevice), 16667, 25624,
     Entries0210({{16664, "aabbcc"}}),
     Unused80({{24, "03"}, {32, "341256789abc"}, {232, "06000001"}, {240, "341278569abc"}, {440, "09000002"},
               {448, "12345678bc9a"}, {24984, "aabbcc"}}),
     kGetOnly},
    {"0x230", Ability(0x230, kNewDevice), 25144, 25624,
     {{24 + 208 * 119, "09"}, {24 + 208 * 119 + 12, "1234"}, {24990, "01020304"}, {25143, "ee"}},
     {{24 + 208 * 119, "09"}, {24 + 208 * 119 + 12, "3412"}, {24990, "02010403"}, {25143, "ee"}},
     kGetOnly},
    {"0x240", Ability(0x240, kNewDevice), 868, 868,
     {{0, "00000364"}, {4, "0000000100000002"}, {12, "000100020003000400050006"}, {24, "0a0b0c0d00000007"},
      {32, "01020304"}, {36, Seq(16, 1)}, {432, "00000008"}, {816, "05060708"}, {820, Seq(16, 0x21)}},
     {{4, "0100000002000000"}, {12, "010002000300040005000600"}, {24, "0a0b0c0d07000000"}, {32, "02010403"},
      {36, Seq(16, 1)}, {432, "08000000"}, {816, "06050807"}, {820, Seq(16, 0x21)}},
     kGetOnly},
    {"0x260", Ability(0x260, kNewDevice), 1184, 1184,
     {{0, "000004a0"}, {4, Seq(8, 1)}, {12, "0102abcd00000001"}, {140, "00000020"}, {408, "0304ef0100000009"},
      {540, Seq(512, 0)}, {1052, Seq(132, 0x10)}},
     {{4, Seq(8, 1)}, {12, "0102abcd01000000"}, {140, "20000000"}, {408, "0304ef0109000000"}, {540, Seq(512, 0)},
      {1052, Seq(132, 0x10)}},
     kGetOnly},
    {"0x260 from the 0x200 reply of an older device", Ability(0x260, kOldDevice), 196, 1184, kReply0200,
     {{4, "060203"}, {12, "0201"}, {16, "3c2c21033c800104"}, {144, "0109"}, {276, "0119"}, {280, "3c800104"},
      {408, "001d"}, {412, "3c8001043c680105"}, {540, "00010000"}, {544, "t:VGA"}, {556, "01010000"},
      {560, "t:BNC-1"}, {572, "01020000"}, {576, "t:BNC-2"}, {588, "02010000"}, {592, "t:HDMI"}},
     kGetOnly},
    {"0x600", Ability(0x600, kNewDevice), 554, 608,
     {{4, Seq(18, 1)}, {24, "00000001"}, {152, "0a0b"}, {156, "00000002"}, {548, "0c0d01020304"}},
     {{4, Seq(18, 1)}, {24, "01000000"}, {152, "0a0b"}, {156, "02000000"}, {548, "0c0d02010403"}},
     kGetOnly},
    {"0x610", Ability(0x610, kNewDevice), 432, 456,
     {{4, Seq(5, 1)}, {9, "ff"}, {28, "01020304"}, {32, "00000005"}, {36, Seq(16, 1)}, {412, "00000006"},
      {416, Seq(16, 0x31)}},
     {{4, Seq(5, 1)}, {28, "01020403"}, {32, "05000000"}, {36, Seq(16, 1)}, {412, "06000000"}, {416, Seq(16, 0x31)}},
     kGetOnly},
};

TEST(DecoderAbility, LiteralFixtures) {
    for (const RecordCase &c : kCases) RunCase(c);
}

TEST(DecoderAbility, RefusedRecordsAndBuffers) {
    struct Bad {
        uint32_t type, version;
        size_t replyLen, outLen;
        const char *word;  // the reply's first word
        int32_t want;
    };
    // The first two cases have correct lengths and a size word off by one (868 is 0x364, 1184 is
    // 0x4a0), so only the word can cause the device size error. Short caller buffers and types
    // without a conversion give the parameter error instead.
    const Bad bad[] = {
        {0x240, kNewDevice, 868, 868, "00000363", kErrDeviceSize},
        {0x260, kNewDevice, 1184, 1184, "000004a1", kErrDeviceSize},
        {0x600, kNewDevice, 608, 600, "00000000", kErrParameter},  // the caller's buffer must hold 608 bytes
        {0x610, kNewDevice, 456, 455, "00000000", kErrParameter},
        {0x230, kNewDevice, 25624, 25623, "00000000", kErrParameter},
        {0x270, kNewDevice, 4032, 4032, "00000000", kErrParameter},  // no conversion of the newer reply
        {0x100, kNewDevice, 64, 64, "00000000", kErrParameter},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.type);
        Bytes reply(b.replyLen, 0);
        configtest::Put(reply, 0, b.word);
        // Eight bytes more than the length passed on, so the comparison below also catches a write
        // beyond the caller's buffer.
        Bytes out(b.outLen + 8, 0);
        EXPECT_EQ(ConvertDecoderAbility(b.type, b.version, reply.data(), reply.size(), out.data(), b.outLen), b.want);
        EXPECT_EQ(out, Bytes(b.outLen + 8, 0)) << "the record stays zero";
    }
}

TEST(DecoderAbility, ShortRepliesReadAsZeroBytes) {
    // Twelve bytes of a 0x610 reply: the rest of the record is zero, nothing read beyond the reply.
    const Bytes reply = configtest::Hex("00000000 0102030405 ffffff");
    Bytes out(456, 0xEE);
    ASSERT_EQ(ConvertDecoderAbility(0x610, kNewDevice, reply.data(), reply.size(), out.data(), out.size()), 0);
    EXPECT_EQ(out, Build(456, {{4, "0102030405"}}));
}

TEST(DecoderAbility, RefusedCodeStopsThe0260Lists) {
    // Flags 22, 23 and 40: code 40 is refused; group 4 keeps the words before it, no name entries.
    std::vector<Place> reply = kReply0200;
    // Takes the place of the flag bytes already in kReply0200, which relies on Build applying
    // places in order. 00c00000 sets flags 22 and 23; bit 8 of the second word is flag 32 + 8 =
    // 40.
    reply.push_back({124, "00c0000000000100"});
    Bytes dev = Build(196, reply), out(1184, 0);
    // The refused code ends the lists but is not an error for the caller. Group 4 holds the two
    // words for codes 22 and 23 followed by zero, and the name entries, which come after the
    // groups, are never reached.
    EXPECT_EQ(ConvertDecoderAbility(0x260, kOldDevice, dev.data(), dev.size(), out.data(), out.size()), kNoError);
    EXPECT_EQ(Bytes(out.begin() + 412, out.begin() + 424), configtest::Hex("3c800104 3c000205 00000000"));
    EXPECT_EQ(Bytes(out.begin() + 540, out.end()), Bytes(1184 - 540, 0));
}

TEST(DecoderAbility, NameEntriesStayInsideTheirArrays) {
    // Counts of 200 per kind: 32 entries at most, names only from texts inside the record's arrays.
    std::vector<Place> reply = kReply0200;
    // Sets all four counts, at bytes 6, 7, 109 and 110, to 0xc8 = 200. Kind 0 comes first and uses
    // up the 32 entries, so the other kinds get none.
    reply.push_back({4, "0203c8c8"}), reply.push_back({108, "06c8c8"});
    Bytes dev = Build(196, reply), out(1184 + 16, 0x77);
    ASSERT_EQ(ConvertDecoderAbility(0x260, kOldDevice, dev.data(), dev.size(), out.data(), 1184), 0);
    // Kind 0 fills all 32 entries, each named "VGA".
    for (size_t n = 0; n < 32; ++n) {
        Bytes want = Build(16, {{4, "t:VGA"}});
        // Byte 0 of an entry is the kind, here 0, and byte 1 its number within the kind, counted
        // from 1; the name starts at byte 4. Entries are 16 bytes, so the 32 of them fill bytes
        // 540-1051.
        want[1] = (uint8_t)(n + 1);
        EXPECT_EQ(Bytes(out.begin() + 540 + 16 * n, out.begin() + 556 + 16 * n), want) << n;
    }
    // The 16 bytes beyond the stated length of 1184 must keep their 0x77, which shows that the
    // large counts do not push writes past the record.
    EXPECT_EQ(Bytes(out.begin() + 1184, out.end()), Bytes(16, 0x77));
}

TEST(DecoderAbility, RequestTypes) {
    // Gives the type to ask the device for, whose reply then goes to ConvertDecoderAbility under
    // the wanted type. Each limit is tested with the last older version and the first newer one:
    // 0x28C0 and 0x28C1 for 0x230, 0x2E04 and 0x2E05 for 0x260. Type 0x600 has no older
    // substitute, so even version 0 returns it unchanged.
    EXPECT_EQ(DecoderAbilityRequestType(0x230, 0x040028C0), 0x210u);
    EXPECT_EQ(DecoderAbilityRequestType(0x230, 0x040028C1), 0x230u);
    EXPECT_EQ(DecoderAbilityRequestType(0x260, 0x04012E04), 0x200u);
    EXPECT_EQ(DecoderAbilityRequestType(0x260, 0x04012E05), 0x260u);
    EXPECT_EQ(DecoderAbilityRequestType(0x270, 0x04012E04), 0x220u);
    EXPECT_EQ(DecoderAbilityRequestType(0x600, 0), 0x600u);
}

TEST(DecoderAbility, EveryKindValidates) {
    size_t n = 0;
    const RecordKind *const *kinds = DecoderAbilityKinds(&n);
    for (size_t i = 0; i < n; ++i) {
        // Declared inside the loop so that a message left by one kind cannot be printed for the
        // next.
        std::string why;
        EXPECT_TRUE(ValidateRecordKind(*kinds[i], &why)) << why;
    }
}

}  // namespace
