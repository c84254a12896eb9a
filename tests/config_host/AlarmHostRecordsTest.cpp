// Alarm-host records: flag maps, thousandths, the centre entries of
// 2005/2007, the copied records as layouts, and the size-word rules of the
// family (some sets untested, some 17, the 2005-2023 records 6 either way).
#include <gtest/gtest.h>
#include <string.h>

#include "HostFixture.h"
#include "WallFixture.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "config/ConfigTestUtil.h"
#include "module/config/ConvertHostCfg.h"

namespace {

using namespace cfg;
using configtest::Bytes;
using configtest::Hex;
using configtest::LastError;
using configtest::PutFloat;
using hosttest::Layout;
using walltest::ByKind;
using walltest::Case;
using walltest::H;
using walltest::Rec;
using walltest::T;
using walltest::Ways;
using walltest::With;

// Builds the application side of record 0x4000, whose device side holds signed thousandths:
// 000003E8 is 1000 and becomes 1.0, FFFFFC18 is -1000 and becomes -1.0, 000001F4 becomes 0.5. Only
// the value at offset 68 differs between the cases, so it is the parameter: 000000FA gives 0.25,
// FFFFFE0C gives -0.5.
Bytes Api4000(float seventh) {
    Bytes a = Rec(188, {H(0, "BC000000 0102"), H(39, "03"), H(64, "07000000")});
    PutFloat(a, 40, 1.0f), PutFloat(a, 44, -1.0f), PutFloat(a, 48, 0.5f);
    PutFloat(a, 68, seventh);
    return a;
}

// Centre entries of 2005: entry 0 complete, entry 3's port; the tail fields.
Bytes Wire2005(bool asSent) {
    // Device entries are 136 bytes apart from offset 4, so entry 3's port lies at 32 + 3 * 136 =
    // 440. The IPv4 address is stored last byte first: 0401A8C0 reads as 192.168.1.4.
    Bytes w = Rec(744, {H(0, "000002E8"), H(8, "0401A8C0 FE800000000000000000000000000001"), H(32, "1F90 ABCD B1"),
                        H(99, "B2 C1 C2"), H(107, "C3"), H(139, "C4"), H(440, "0050"), H(548, "F1"), H(580, "F2"),
                        H(604, "F3"), H(620, "F4F5F6"), H(624, "F8"), H(656, "0100000A")});
    // A set puts 256 into every entry's leading word. That is the application's entry spacing, not
    // the 136 bytes between entries on the device side.
    if (asSent) return With(w, {H(4, "00000100"), H(140, "00000100"), H(276, "00000100"), H(412, "00000100")});
    // What a get does not read: the entry words, byte 623, bytes 680-743.
    return With(w, {H(4, "DEADBEEF"), H(623, "F7"), H(680, "EE"), H(743, "EE")});
}
// Application entries are 256 bytes apart, so entry 3's port moves to 152 + 3 * 256 = 920. The
// fields behind the four entries all shift by 480 bytes, as from 548 to 1028 or from 656 to 1136.
Bytes Api2005() {
    Bytes a = Rec(1344, {H(0, "40050000"), H(152, "901F ABCD B1"), H(219, "B2 C1 C2"), H(227, "C3"), H(259, "C4"),
                         H(920, "5000"), H(1028, "F1"), H(1060, "F2"), H(1084, "F3"), H(1100, "F4F5F6"),
                         H(1104, "F8")});
    for (int e = 0; e < 4; ++e) {
        a = With(a, {H(4 + 256 * e, "00010000")});
        // An all-zero address comes out as text, not as an empty string. Entry 0 is skipped
        // because its real addresses are filled in below.
        if (e) a = With(a, {T(8 + 256 * e, "0.0.0.0"), T(24 + 256 * e, "::")});
    }
    return With(a, {T(8, "192.168.1.4"), T(24, "fe80::1"), T(1136, "10.0.0.1"), T(1152, "::")});
}

// Each row holds the device bytes, then the application bytes, then the directions to run. A
// device flag map spends one bit per flag and the application one byte, lowest bit first: in 4003
// the map starts at 156 on both sides, so 80 in its byte 63 (offset 219) is flag 63 * 8 + 7 = 511,
// at application offset 156 + 511 = 667. Rows limited to one direction contain bytes that the
// other direction would not reproduce.
const Case kCases[] = {
    // Words 0x00000001, 0x80000000, 0 and byte 0x81: flag 0, flag 31 of group 2, flags 0 and 7.
    {"4002", ByKind(kAlarmHostCfg4002Kind), Rec(80, {H(0, "00000050 00000001 80000000 00000000 81 5A")}),
     Rec(172, {H(0, "AC000000 01"), H(67, "01"), H(100, "01 00 00 00 00 00 00 01 5A")}), Ways::Both},
    {"4000", ByKind(kAlarmHostCfg4000Kind),
     Rec(188, {H(0, "000000BC 0102"), H(39, "03 000003E8 FFFFFC18 000001F4"), H(64, "00000007 000000FA")}),
     Api4000(0.25f), Ways::Both},
    {"4000, a negative seventh value read", ByKind(kAlarmHostCfg4000Kind),
     Rec(188, {H(0, "000000BC 0102"), H(39, "03 000003E8 FFFFFC18 000001F4"), H(64, "00000007 FFFFFE0C"),
               H(72, "EE"), H(187, "EE")}),
     Api4000(-0.5f), Ways::Get},
    {"4003", ByKind(kAlarmHostCfg4003Kind),
     Rec(280, {H(0, "00000118 A1"), H(35, "A2 0102 03 00 04050607 D1"), H(155, "D2 01"), H(219, "80 02 C1C2")}),
     Rec(728, {H(0, "D8020000 A1"), H(35, "A2 0201 03 00 07060504 D1"), H(155, "D2 01"), H(667, "01 00 01"),
               H(676, "C1C2")}),
     Ways::Both},
    {"4004", ByKind(kAlarmHostCfg4004Kind), Rec(164, {H(0, "000000A4 A1"), H(35, "A2 0102 00 00 80"), H(103, "01")}),
     Rec(612, {H(0, "64020000 A1"), H(35, "A2 0201 00 00"), H(47, "01"), H(544, "01")}), Ways::Both},
    {"4005", ByKind(kAlarmHostCfg4005Kind), Rec(172, {H(0, "000000AC 00"), H(40, "01")}),
     Rec(620, {H(0, "6C020000"), H(40, "01")}), Ways::Both},
    {"4023", ByKind(kAlarmHostCfg4023Kind), Rec(120, {H(0, "00000078 0102 0304 01"), H(79, "80")}),
     Rec(664, {H(0, "98020000 0201 0403 01"), H(583, "01")}), Ways::Both},
    {"4007, device to application", ByKind(kAlarmHostCfg4007Kind),
     Rec(340, {H(0, "00000154 01"), H(259, "80 80000001")}),
     Rec(2652, {H(0, "5C0A0000 01"), H(2051, "01 01"), H(2083, "01")}), Ways::Get},
    {"4008, device to application", ByKind(kAlarmHostCfg4008Kind), Rec(104, {H(0, "00000068 81")}),
     Rec(104, {H(0, "68000000 01 00 00 00 00 00 00 01")}), Ways::Get},
    {"2005, get", ByKind(kAlarmHostCfg2005Kind), Wire2005(false), Api2005(), Ways::Get},
    {"2005, set", ByKind(kAlarmHostCfg2005Kind), Wire2005(true), Api2005(), Ways::Set},
    {"2007", ByKind(kAlarmHostCfg2007Kind),
     Rec(580, {H(0, "00000244 00000100 0100007F"), H(32, "0016"), H(412, "00000100"), H(140, "00000100"),
               H(276, "00000100")}),
     [] {
         // Same entry spacing as in 2005, but only entry 0 has an IPv4 address and a port: 0016 on
         // the device side is 22, stored here low byte first.
         Bytes a = Rec(1060, {H(0, "24040000"), H(152, "1600")});
         for (int e = 0; e < 4; ++e) {
             a = With(a, {H(4 + 256 * e, "00010000")});
             if (e) a = With(a, {T(8 + 256 * e, "0.0.0.0"), T(24 + 256 * e, "::")});
         }
         return With(a, {T(8, "127.0.0.1"), T(24, "::")});
     }(),
     Ways::Both},
    // Only the first two bytes swap; the last byte is cleared either way.
    {"2020, get", ByKind(kAlarmHostCfg2020Kind), Hex("0102 0304050607 FF"), Hex("0201 0304050607 00"), Ways::Get},
    {"2020, set", ByKind(kAlarmHostCfg2020Kind), Hex("0102 0304050607 00"), Hex("0201 0304050607 77"), Ways::Set},
};

TEST(AlarmHostRecords, LiteralRecords) {
    for (const Case &c : kCases) walltest::Run(c);
}

TEST(AlarmHostRecords, CopiedRecords) {
    std::vector<hosttest::Range> entries4021;
    for (uint32_t e = 0; e < 4; ++e) {
        // Entries of 4021 are 112 bytes long. Bytes 68-73 and 80-111 of each are left out of the
        // copied ranges. Entry 3 ends at 452, where the two half-words at 452 and 454 follow, and
        // the last range runs from 456 to the record's end.
        entries4021.push_back({4 + 112 * e, 4 + 112 * e + 67});
        entries4021.push_back({4 + 112 * e + 74, 4 + 112 * e + 79});
    }
    entries4021.push_back({456, 475});
    std::vector<hosttest::Range> entries2015;
    std::vector<uint32_t> words2015;
    for (uint32_t e = 0; e < 3; ++e) {
        const uint32_t at = 4 + 20 * e;
        // A range names its first and last byte, so {at, at} is a single byte. Within a 20-byte
        // entry the half-words sit at 4 and 12, and bytes 1-3, 11 and 19 are not listed.
        entries2015.insert(entries2015.end(), {{at, at}, {at + 6, at + 10}, {at + 14, at + 18}});
        words2015.insert(words2015.end(), {at + 4, at + 12});
    }
    const Layout layouts[] = {
        {"4006", &kAlarmHostCfg4006Kind, 88, true, {40}, {36, 38}, {{4, 35}, {44, 49}}},
        {"4021", &kAlarmHostCfg4021Kind, 476, true, {}, {452, 454}, entries4021},
        {"4026", &kAlarmHostCfg4026Kind, 20, true, {}, {}, {{4, 18}}},
        {"2009", &kAlarmHostCfg2009Kind, 112, true, {}, {44, 46}, {{4, 41}}},
        {"2011", &kAlarmHostCfg2011Kind, 552, true, {}, {}, {{4, 551}}},
        {"2015", &kAlarmHostCfg2015Kind, 128, true, {}, words2015, entries2015},
        {"2018", &kAlarmHostCfg2018Kind, 104, true, {}, {}, {{4, 4}, {8, 55}}},
        {"2021", &kAlarmHostCfg2021Kind, 660, true, {}, {}, {{4, 531}}},
        {"2023", &kAlarmHostCfg2023Kind, 68, true, {}, {}, {{4, 5}}},
    };
    for (const Layout &l : layouts) hosttest::CheckLayout(l);
}

TEST(AlarmHostRecords, SizeWordRules) {
    // A nonzero setError is the last-error number that a set must leave when the application size
    // word is wrong.
    struct SizeCase {
        uint32_t id;
        uint32_t wire, api;
        int32_t setError;  // 0: the application size word is not tested
    };
    // The ids are those the conversion step takes, and they need not equal the number in the
    // record's name: id 2008 has the sizes of record 2007 (580 and 1060), and 2010 those of 2009.
    // The first ones are hexadecimal, the 20xx ones decimal.
    const SizeCase cases[] = {
        {0x4000, 188, 188, 0},  {0x4003, 280, 728, 0},   {0x4004, 164, 612, 0},   {0x4005, 172, 620, 0},
        {0x4006, 88, 88, 0},    {0x4002, 80, 172, 17},   {0x4021, 476, 476, 17},  {0x4023, 120, 664, 17},
        {0x4026, 20, 20, 17},   {2005, 744, 1344, 6},    {2008, 580, 1060, 6},    {2010, 112, 112, 6},
        {2012, 552, 552, 6},    {2016, 128, 128, 6},     {2019, 104, 104, 6},     {2022, 660, 660, 6},
        {2023, 68, 68, 6},
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.id);
        Bytes wire(c.wire, 0), api(c.api, 0);
        // The device size word is big-endian, so this spoils its low byte while the upper three
        // stay zero. For 744 (0x2E8) the byte becomes E7 and the word reads 231, which must fail
        // the get.
        wire[3] = (uint8_t)(c.wire - 1);
        SetSdkLastError(0);
        EXPECT_EQ(ConvertAlarmHostCfgParam(c.id, wire.data(), c.wire, api.data(), c.api, kDirGet), -1);
        EXPECT_EQ(LastError(), 6);
        // The application size word is little-endian and now reads 1, which fits no record here. A
        // set that still succeeds therefore shows that the word is not tested.
        api[0] = 1;
        SetSdkLastError(0);
        EXPECT_EQ(ConvertAlarmHostCfgParam(c.id, wire.data(), c.wire, api.data(), c.api, kDirSet),
                  c.setError ? -1 : 0);
        EXPECT_EQ(LastError(), c.setError);
        if (!c.setError) {
            // The byte held the size minus one until now, so a match proves that the set wrote it:
            // for 280 (0x118) it goes from 17 to 18.
            EXPECT_EQ(wire[3], (uint8_t)c.wire) << "a set writes the device size word";
        }
    }
    // A set of 1186 (0x4005) writes the size word big-endian: 00 00 00 AC.
    Bytes wire(172, 0xEE), api(620, 0);
    // The buffer starts as EE, so the three leading zeros of the size word must have been written
    // too.
    ASSERT_EQ(ConvertAlarmHostCfgParam(0x4005, wire.data(), 172, api.data(), 620, kDirSet), 0);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 4), Hex("000000AC"));
    // Device-to-application records refuse a set without an error.
    Bytes w340(340, 0), a2652(2652, 0);
    // The last error may still be the 6 from the final row above. Without this reset the check for
    // 0 could not tell a silent refusal from a stale number.
    SetSdkLastError(0);
    EXPECT_EQ(ConvertAlarmHostCfgParam(0x4007, w340.data(), 340, a2652.data(), 2652, kDirSet), -1);
    EXPECT_EQ(LastError(), 0);
    // The records of 0x4009 and 0x4020 are reached through this step; others are not its.
    EXPECT_NE(ConvertAlarmHostCfgParam(0x4009, w340.data(), 340, a2652.data(), 2652, kDirGet), -2);
    // -2 means that the id does not belong to this step, while -1 means that it does but the
    // conversion failed. The zeroed 0x4009 buffer is only required not to give -2, since its size
    // words are not valid ones.
    EXPECT_EQ(ConvertAlarmHostCfgParam(0x4001, w340.data(), 340, a2652.data(), 2652, kDirGet), -2);
    EXPECT_EQ(ConvertAlarmHostCfgParam(405, w340.data(), 340, a2652.data(), 2652, kDirGet), -2);
}

}  // namespace
