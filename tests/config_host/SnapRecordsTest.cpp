// Snap-camera records: the same-layout records as layouts, the records with
// addresses and rectangles against literal bytes, and the CCD record built
// from the image, ability and VTP records of an older camera.
#include <gtest/gtest.h>
#include <string.h>

#include "HostFixture.h"
#include "WallFixture.h"
#include "config/ConfigTestUtil.h"
#include "module/config/ConvertHostCfg.h"

namespace {

using namespace cfg;
using configtest::Bytes;
using configtest::Hex;
using configtest::LastError;
using configtest::PutLE32;
using hosttest::Every;
using hosttest::Join;
using hosttest::Layout;
using walltest::ByKind;
using walltest::Case;
using walltest::H;
using walltest::Rec;
using walltest::T;
using walltest::Ways;
using walltest::With;

TEST(SnapRecords, SameLayoutRecords) {
    // Offsets missing from a row are expected to be zero after both conversions, so a row fixes
    // the gaps too. In 3011, bytes 4-5 are copied, 6 is a u16, 8 and 12 are u32, 16-17 are copied,
    // and 18-19 must come out zero. A range's last byte is inclusive.
    const Layout layouts[] = {
        {"3003", &kSnapCfg3003Kind, 152, true, {16, 32, 36, 40, 88, 92, 96, 100, 136, 140}, {},
         {{4, 13}, {20, 29}, {44, 85}, {108, 135}, {144, 151}}},
        {"3010", &kSnapCfg3010Kind, 8, true, {}, {}, {{4, 4}}},
        {"3011", &kSnapCfg3011Kind, 20, true, {8, 12}, {6}, {{4, 5}, {16, 17}}},
        {"3012", &kSnapCfg3012Kind, 16, true, {}, {}, {{4, 13}}},
        {"3013", &kSnapCfg3013Kind, 64, true, {}, Every(12, 2, 8), {{4, 9}, {28, 31}}},
        {"3014", &kSnapCfg3014Kind, 64, true, {8}, Every(16, 2, 8), {{4, 7}, {12, 15}}},
        {"3015", &kSnapCfg3015Kind, 152, true, {}, {}, {{4, 20}, {24, 99}}},
        {"continuous shooting", &kContinuousShootParamKind, 40, true, {}, Every(6, 2, 5), {{4, 5}}},
        {"3017", &kSnapCfg3017Kind, 204, true, Join({{8}, Every(68, 4, 9), Every(108, 4, 6)}),
         Join({Every(12, 2, 24), {66, 104, 106}}), {{4, 5}, {7, 7}, {60, 65}, {132, 141}}},
        {"3018", &kSnapCfg3018Kind, 76, true, {}, {8, 10}, {{4, 4}, {7, 7}, {12, 17}}},
        {"3020", &kSnapCfg3020Kind, 32, true, {}, {10}, {{4, 9}}},
        {"3022", &kSnapCfg3022Kind, 164, true, Every(4, 4, 7), {36, 38}, {{32, 34}}},
        {"3028", &kSnapCfg3028Kind, 36, true, {}, {}, {{4, 6}}},
        {"3029", &kSnapCfg3029Kind, 32, true, {8}, {12}, {{4, 5}, {14, 22}}},
        {"3030", &kSnapCfg3030Kind, 1216, true, Join({{300, 304}, Every(312, 4, 226)}),
         Join({Every(4, 2, 130), {282, 298, 310}}), {{264, 280}, {296, 297}, {308, 309}}},
        // The seven words at 176-200 are written by a set from the caller's record.
        {"CCD", &kCcdParamKind, 320, true, Join({{16, 32, 36, 88, 92, 96, 100, 164, 168}, Every(176, 4, 7)}), {},
         {{28, 28}, {4, 13}, {20, 22}, {44, 45}, {52, 55}, {72, 79}, {84, 85}, {108, 111}, {116, 120},
          {128, 132}, {140, 142}, {148, 150}, {160, 163}, {204, 211}, {220, 221}, {228, 239}}},
        {"ability 0x301", &kAbilityType0301Kind, 24, true, {4}, {}, {}},
    };
    // A failed ASSERT leaves only CheckLayout, so the remaining rows still run.
    for (const Layout &l : layouts) hosttest::CheckLayout(l);
}

// Rectangles of thousandths: 1000, 500, 250, 125 -> 1, 0.5, 0.25, 0.125.
Bytes RectApi(Bytes a, size_t at) {
    // The buffer is taken by value and returned, so calls can be nested. The four floats take 16
    // bytes from `at`, and these fractions are exact in binary, so the expected bytes involve no
    // rounding.
    configtest::PutFloat(a, at, 1.0f);
    configtest::PutFloat(a, at + 4, 0.5f);
    configtest::PutFloat(a, at + 8, 0.25f);
    configtest::PutFloat(a, at + 12, 0.125f);
    return a;
}
// Four big-endian u16 in 8 bytes, half the width of the application's four floats; fields behind a
// rectangle therefore shift between the two layouts.
const char *const kRectWire = "03E8 01F4 00FA 007D";

// Rectangles start at 16 on both sides and double in width, so the one at device byte 48 lands at
// 16 + (48 - 16) * 2 = 80, and the word at 56 at 96. That word is swapped, while the four bytes
// after it keep their order.
Bytes Snap3019Api() {
    Bytes a = Rec(172, {H(0, "AC000000 010203040506 0201 09 00 0403"), H(96, "08070605 0A0B0C0D")});
    a = RectApi(a, 16);
    return RectApi(a, 80);
}
// The same doubling puts the rectangle from device byte 56 at 16 + (56 - 16) * 2 = 96.
Bytes Snap3024Api() {
    Bytes a = Rec(144, {H(0, "90000000 01000000 02000000 03000000")});
    return RectApi(RectApi(a, 16), 96);
}

// Device bytes come first, then application bytes. In 1016 the 4-byte address becomes a 16-byte
// text field, so later fields move up by 12: device byte 63 is application byte 75.
const Case kCases[] = {
    // The address word's fourth byte comes first in the text.
    {"1016", ByKind(kSnapCfg1016Kind),
     Rec(96, {H(0, "00000060 00000001 C0A8010A 00000002 B1"), H(63, "B2"), H(64, "00000003 0004 0005 06")}),
     With(Rec(108, {H(0, "6C000000 01000000"), H(24, "02000000 B1"), H(75, "B2"), H(76, "03000000 0400 0500 06")}),
          {T(8, "10.1.168.192")}),
     Ways::Both},
    {"3019", ByKind(kSnapCfg3019Kind),
     Rec(132, {H(0, "00000084 010203040506 0102 09"), H(14, "0304"), H(16, kRectWire), H(48, kRectWire),
               H(56, "05060708 0A0B0C0D")}),
     Snap3019Api(), Ways::Both},
    {"3024", ByKind(kSnapCfg3024Kind),
     Rec(96, {H(0, "00000060 00000001 00000002 00000003"), H(16, kRectWire), H(56, kRectWire)}), Snap3024Api(),
     Ways::Both},
    // Entry 0 from 8 and entry 15 from 8 + 15 * 24; the other entries' addresses empty.
    {"3021", ByKind(kSnapCfg3021Kind),
     Rec(584, {H(0, "00000248 0001 0002 0100A8C0 20010DB8000000000000000000000001"), H(368, "0F00000A"),
               H(392, "00000007 A1A2A3A4 00000008 00000009 C1"), H(455, "C2 D1D2 E1"), H(467, "E2")}),
     [] {
         // Sixteen entries of 24 device bytes end at 8 + 16 * 24 = 392; at 144 application bytes
         // each they end at 8 + 16 * 144 = 2312. The tail keeps its spacing from there, so 455
         // maps to 2375.
         Bytes a = Rec(2504, {H(0, "C8090000 0100 0200"), H(2312, "07000000 A1A2A3A4 08000000 09000000 C1"),
                              H(2375, "C2 D1D2 E1"), H(2387, "E2")});
         a = With(a, {T(8, "192.168.0.1"), T(24, "2001:db8::1"), T(8 + 15 * 144, "10.0.0.15"),
                      T(24 + 15 * 144, "::")});
         for (int i = 1; i < 15; ++i) a = With(a, {T(8 + 144 * i, "0.0.0.0"), T(24 + 144 * i, "::")});
         return a;
     }(),
     Ways::Both},
    {"shutter, no size word", ByKind(kShutterParamKind), Rec(68, {H(0, "00000001 00000002")}),
     Rec(68, {H(0, "01000000 02000000")}), Ways::Both},
    {"ability 0x300, no size test", ByKind(kAbilityType0300Kind),
     Rec(40, {H(0, "00000028 0102030405060708 0A0B0C0D 111213")}),
     Rec(40, {H(0, "28000000 0102030405060708 0D0C0B0A 111213")}), Ways::Both},
};

TEST(SnapRecords, LiteralRecords) {
    for (const Case &c : kCases) walltest::Run(c);
    // The ability record 0x300 is not tested for its size; 0x301 is.
    Bytes wire = Rec(40, {H(0, "00000001")}), api(40, 0);
    EXPECT_EQ(ConvertRecord(kAbilityType0300Kind, wire.data(), 40, api.data(), 40, kDirGet), 0);
    // 0x19 is 25, one more than the record's 24 bytes. A get tests the device's size word, hence
    // the device error.
    Bytes w301 = Rec(24, {H(0, "00000019")}), a301(24, 0);
    EXPECT_EQ(ConvertRecord(kAbilityType0301Kind, w301.data(), 24, a301.data(), 24, kDirGet), kErrDeviceSize);
    // A set tests the application's size word instead, which is in host order, so byte 0 is its
    // low byte.
    a301[0] = 23;
    EXPECT_EQ(ConvertRecord(kAbilityType0301Kind, w301.data(), 24, a301.data(), 24, kDirSet), kErrParameter);
}

TEST(SnapRecords, StepBySizeAndId) {
    // 0x97 is 151, one short of the record size.
    Bytes wire = Rec(152, {H(0, "00000097")}), api(152, 0);
    EXPECT_EQ(ConvertSnapCfgParam(0x3003, wire.data(), 152, api.data(), 152, kDirGet), -1);
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(ConvertSnapCfgParam(0x3003, wire.data(), 152, api.data(), 152, kDirSet), -1);
    EXPECT_EQ(LastError(), 17);
    // -2 means the id is not claimed, as opposed to a failed conversion. 0x3025 shows that lying
    // among the handled 0x30xx ids is not enough.
    EXPECT_EQ(ConvertSnapCfgParam(0x4000, wire.data(), 152, api.data(), 152, kDirGet), -2);
    EXPECT_EQ(ConvertSnapCfgParam(0x3025, wire.data(), 152, api.data(), 152, kDirGet), -2);
}

// An image record with its fields marked, and the CCD record built from it.
Bytes ImageRecord() {
    // Each byte after the size word holds its own offset, so a value found in the CCD record names
    // the image byte it came from.
    Bytes image(152, 0);
    PutLE32(image, 0, 152);
    for (size_t i = 4; i < 152; ++i) image[i] = (uint8_t)i;
    return image;
}
TEST(SnapRecords, CcdFromImageRecord) {
    const Bytes image = ImageRecord();
    Bytes vtp(204, 0);
    // These values run from 196 to 231, above the image record's highest, 151, so the two sources
    // cannot be confused.
    for (size_t i = 68; i < 104; ++i) vtp[i] = (uint8_t)(0x80 + i);
    for (uint8_t form : {0, 1, 2}) {
        SCOPED_TRACE(form);
        Bytes ability(40, 0);
        // Byte 10 of the ability record selects how CCD bytes 160-171 are filled.
        ability[10] = form;
        Bytes im = image, ccd(320, 0xEE), v = vtp;
        ASSERT_EQ(ConvertCcdFromImageRecords(im.data(), ccd.data(), ability.data(), v.data(), kDirGet), 0);
        Bytes want(320, 0);
        PutLE32(want, 0, 320);
        for (size_t i = 4; i < 76; ++i) want[i] = (uint8_t)i;
        // Bytes 76-78 change places, and 80-83 are dropped, which the set below relies on.
        want[78] = 76, want[79] = 77, want[76] = 78;
        for (size_t i = 84; i < 116; ++i) want[i] = (uint8_t)i;
        want[228] = 116, want[229] = 117, want[230] = 118, want[142] = 119;
        for (size_t i = 0; i < 5; ++i) want[231 + i] = (uint8_t)(120 + i);
        want[220] = 129, want[221] = 130, want[239] = 131;
        if (form == 0) {
            // Form 0 puts a constant at 160 and uses image bytes 13 and 36-39 a second time; they
            // also stay at their own offsets.
            want[160] = 255;
            want[161] = 13;
            for (size_t i = 0; i < 4; ++i) want[164 + i] = (uint8_t)(36 + i);
        } else if (form == 1) {
            // Form 1 reorders 132-135 and takes two words from 136. Form 2 has no branch, so
            // 160-171 must be zero.
            want[160] = 132, want[161] = 134, want[162] = 135, want[163] = 133;
            for (size_t i = 0; i < 4; ++i) want[164 + i] = (uint8_t)(136 + i), want[168 + i] = (uint8_t)(140 + i);
        }
        // The nine VTP words move from 68 to 176 without swapping.
        for (size_t i = 0; i < 36; ++i) want[176 + i] = (uint8_t)(0x80 + 68 + i);
        EXPECT_EQ(configtest::FirstDifference(ccd, want), -1);

        // Back: the image record's mapped bytes and the VTP words.
        Bytes back(152, 0xEE), v2(204, 0);
        // The targets' old contents don't matter: `back` starts as 0xEE, yet its size word must
        // come out as 152 and uncarried bytes as zero.
        ASSERT_EQ(ConvertCcdFromImageRecords(back.data(), ccd.data(), ability.data(), v2.data(), kDirSet), 0);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + 4), Hex("98000000"));
        EXPECT_EQ(back[77], 77);
        EXPECT_EQ(back[119], 119);
        EXPECT_EQ(back[80], 0) << "not carried";
        // The bytes from 132 return only in form 1, so a set needs the same ability record as the
        // get.
        EXPECT_EQ(back[132], form == 1 ? 132 : 0);
        EXPECT_EQ(Bytes(v2.begin() + 68, v2.begin() + 104), Bytes(vtp.begin() + 68, vtp.begin() + 104));
    }
    // Wrong size words: 17.
    Bytes bad = image, ccd(320, 0), ability(40, 0), v(204, 0);
    bad[0] = 151;
    EXPECT_EQ(ConvertCcdFromImageRecords(bad.data(), ccd.data(), ability.data(), v.data(), kDirGet), kErrParameter);
    // Here the zeroed CCD record is the input at fault; the round trip above shows that a set
    // ignores the image record's old size word.
    EXPECT_EQ(ConvertCcdFromImageRecords(bad.data(), ccd.data(), ability.data(), v.data(), kDirSet), kErrParameter);
}

}  // namespace
