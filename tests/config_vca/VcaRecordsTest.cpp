// Analysis rule sets, region and calibration records against literal
// fixtures: device bytes and application bytes written at the offsets of the
// record layouts, converted both ways through the analysis converter step.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "config/ConfigTestUtil.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertVcaCfg.h"

namespace {

using namespace cfg;
using configtest::Bytes;
using configtest::FirstDifference;
using configtest::LastError;
using configtest::Put;
using configtest::PutFloat;
using configtest::PutLE16;
using configtest::PutLE32;
using configtest::PutText;

void ClearError() { SetConfigLastError(0); }

int32_t Step(uint32_t id, Bytes &wire, Bytes &api, int32_t direction) {
    return ConvertVcaCfgParam(id, wire.data(), (uint32_t)wire.size(), api.data(), (uint32_t)api.size(), direction);
}

// Get into a zeroed application record and set into a zeroed device record:
// both must give the other fixture.
void ExpectBothWays(uint32_t id, const Bytes &wire, const Bytes &api) {
    Bytes w = wire, a(api.size(), 0);
    ASSERT_EQ(Step(id, w, a, 1), 0) << "error " << LastError();
    EXPECT_EQ(FirstDifference(a, api), -1) << "get: first difference at this application offset";
    Bytes a2 = api, w2(wire.size(), 0);
    ASSERT_EQ(Step(id, w2, a2, 0), 0) << "error " << LastError();
    EXPECT_EQ(FirstDifference(w2, wire), -1) << "set: first difference at this device offset";
}

TEST(VcaTables, EveryKindIsValid) {
    std::string why;
    EXPECT_TRUE(ValidateVcaFamily(&why)) << why;
}

// ---- rule sets ----

constexpr size_t kRule0 = 12;  // rule 0 of a rule set, both sides

// The rule set of the first generation with rule 0 filled except its union.
void RuleSetV1(Bytes *wire, Bytes *api) {
    Bytes w(1740, 0), a(3148, 0);
    Put(w, 0, "000006CC"), PutLE32(a, 0, 3148);
    Put(w, 4, "AABBCC"), Put(a, 4, "AABBCC");
    Put(w, 8, "00010002"), Put(a, 8, "01000200");
    const size_t r = kRule0;
    Put(w, r, "01"), Put(a, r, "01");
    PutText(w, r + 8, "rule name"), PutText(a, r + 8, "rule name");
    // Filter: two bytes, rectangles (0.5, 0.25, 0.1, 0.2) and (0, 0, 1, 1).
    Put(w, r + 104, "02030000" "01F400FA006400C8" "0000000003E803E8");
    Put(a, r + 136, "0203");
    PutFloat(a, r + 140, 0.5f), PutFloat(a, r + 144, 0.25f), PutFloat(a, r + 148, 0.1f), PutFloat(a, r + 152, 0.2f);
    PutFloat(a, r + 164, 1.0f), PutFloat(a, r + 168, 1.0f);
    // Schedule row 0.
    Put(w, r + 124, "0102030405060708"), Put(a, r + 172, "0102030405060708");
    // Handling: word 5, flags 0 and 95.
    Put(w, r + 180, "00000005" "010000000000000000000080"), PutLE32(a, r + 228, 5);
    a[r + 232] = 1, a[r + 232 + 95] = 1;
    // Channel flags 0 and 63.
    Put(w, r + 200, "0100000000000080");
    a[r + 328] = 1, a[r + 328 + 63] = 1;
    *wire = w;
    *api = a;
}

using Parts = std::vector<std::pair<size_t, std::string>>;

struct UnionCase {
    uint32_t type;
    Parts dev;  // hex at device union offsets
    Parts api;  // hex at application union offsets
    std::vector<std::pair<size_t, float>> floats;
};

// Points: (0.5, 0.25) is 01F4 00FA; 2.0 is 07D0; polygons hold their count at 0, points from 4.
const UnionCase kUnionCases[] = {
    {0x00000001, {{0, "01F400FA03E80000"}, {8, "00000007"}, {12, "09"}}, {{16, "07000000"}, {20, "09"}},
     {{0, 0.5f}, {4, 0.25f}, {8, 1.0f}}},
    {0x00000002, {{0, "00000003"}, {4, "01F400FA"}, {44, "66"}}, {{0, "03000000"}, {84, "66"}},
     {{4, 0.5f}, {8, 0.25f}}},
    // A count beyond the ten points is carried; the ten points convert, nothing behind them.
    {0x00000004, {{0, "0000000B"}, {40, "03E803E8"}, {44, "01"}}, {{0, "0B000000"}, {84, "01"}},
     {{76, 1.0f}, {80, 1.0f}}},
    {0x00000010, {{0, "00000001"}, {40, "01F400FA"}, {44, "0102"}, {46, "33"}},
     {{0, "01000000"}, {84, "0201"}, {86, "33"}}, {{76, 0.5f}, {80, 0.25f}}},
    {0x80000000, {{44, "0102"}, {46, "33"}}, {{84, "0201"}, {86, "33"}}, {}},
    {0x00000080, {{44, "07D0"}, {46, "1122"}}, {{88, "11"}, {89, "22"}}, {{84, 2.0f}}},
    {0x00000100, {{44, "07D0"}, {46, "33"}, {48, "0102"}}, {{88, "33"}, {90, "0201"}}, {{84, 2.0f}}},
    {0x00000400, {{0, "01F400FA"}, {8, "0304"}}, {{16, "0403"}}, {{0, 0.5f}, {4, 0.25f}}},
    {0x00004000, {{44, "00010002"}}, {{84, "0100"}, {86, "0200"}}, {}},
    {0x00008000, {{46, "44"}}, {{86, "44"}}, {}},
    {0x00100000, {{0, "1234"}, {2, "56"}}, {{0, "3412"}, {2, "56"}}, {}},
    {0x20000000, {{44, "0A0B"}}, {{84, "0B0A"}}, {}},
};

TEST(VcaRuleSet, EventUnionByType) {
    for (const UnionCase &c : kUnionCases) {
        SCOPED_TRACE(c.type);
        Bytes wire, api;
        RuleSetV1(&wire, &api);
        configtest::Put(wire, kRule0 + 40, "00000000");
        wire[kRule0 + 40] = (uint8_t)(c.type >> 24), wire[kRule0 + 41] = (uint8_t)(c.type >> 16);
        wire[kRule0 + 42] = (uint8_t)(c.type >> 8), wire[kRule0 + 43] = (uint8_t)c.type;
        PutLE32(api, kRule0 + 40, c.type);
        for (const auto &p : c.dev) Put(wire, kRule0 + 44 + p.first, p.second);
        for (const auto &p : c.api) Put(api, kRule0 + 44 + p.first, p.second);
        for (const auto &p : c.floats) PutFloat(api, kRule0 + 44 + p.first, p.second);
        ExpectBothWays(0x2001, wire, api);
    }
}

// A type of 0, two bits at once, or one without a member leaves the union alone both ways.
TEST(VcaRuleSet, UnionWithoutMemberIsLeftAlone) {
    for (uint32_t type : {0u, 3u, 0x10000000u}) {
        SCOPED_TRACE(type);
        Bytes wire, api;
        RuleSetV1(&wire, &api);
        PutLE32(api, kRule0 + 40, type);
        for (int i = 0; i < 4; ++i) wire[kRule0 + 40 + i] = (uint8_t)(type >> (24 - 8 * i));
        Bytes w = wire;
        Put(w, kRule0 + 44, "01F400FA");
        Bytes a(3148, 0);
        ASSERT_EQ(Step(0x2001, w, a, 1), 0);
        EXPECT_EQ(FirstDifference(a, api), -1);
        Bytes a2 = api;
        PutFloat(a2, kRule0 + 48, 0.5f);
        Bytes w2(1740, 0);
        ASSERT_EQ(Step(0x2001, w2, a2, 0), 0);
        EXPECT_EQ(FirstDifference(w2, wire), -1);
    }
}

// Bytes that nothing converts keep what the target held: the rule set clears nothing.
TEST(VcaRuleSet, TargetIsNotCleared) {
    Bytes wire, api;
    RuleSetV1(&wire, &api);
    Bytes a(3148, 0xEE);
    ASSERT_EQ(Step(0x2001, wire, a, 1), 0);
    EXPECT_EQ(a[7], 0xEE);
    EXPECT_EQ(a[kRule0 + 1], 0xEE);
    EXPECT_EQ(a[kRule0 + 392 * 7 + 1], 0xEE);
}

// The second generation: longer schedule, handling block at 348 / 396, channel bits at 368 / 496.
TEST(VcaRuleSet, SecondGenerationOffsets) {
    Bytes w(3596, 0), a(5004, 0);
    Put(w, 0, "00000E0C"), PutLE32(a, 0, 5004);
    const size_t r = kRule0 + 444;  // rule 1
    Put(w, r, "07"), Put(a, kRule0 + 620, "07");
    const size_t ar = kRule0 + 620;
    Put(w, r + 40, "00000002"), PutLE32(a, ar + 40, 2);
    Put(w, r + 44, "00000004" "03E803E8"), PutLE32(a, ar + 44, 4);
    PutFloat(a, ar + 48, 1.0f), PutFloat(a, ar + 52, 1.0f);
    Put(w, r + 124 + 216, "A1A2A3A4A5A6A7A8"), Put(a, ar + 172 + 216, "A1A2A3A4A5A6A7A8");  // row 6, segments 6, 7
    Put(w, r + 348, "00000009" "0000000000000000000000" "01"), PutLE32(a, ar + 396, 9), a[ar + 400 + 96 - 8] = 1;
    Put(w, r + 368, "8000000000000001"), a[ar + 496 + 7] = 1, a[ar + 496 + 56] = 1;
    ExpectBothWays(0x2030, w, a);
}

// A filter rectangle out of range on a set: 17 recorded, the rule set still converts.
TEST(VcaRuleSet, FilterOutOfRangeIsRecordedAndTheRestConverts) {
    Bytes wire, api;
    RuleSetV1(&wire, &api);
    PutFloat(api, kRule0 + 136 + 4 + 8, 70.0f);  // rectangle 1 width
    PutLE32(api, kRule0 + 40, 0x400);
    Put(api, kRule0 + 44 + 16, "0403");
    ClearError();
    Bytes w(1740, 0);
    ASSERT_EQ(Step(0x2001, w, api, 0), 0);
    EXPECT_EQ(LastError(), 17);
    // The filter's two bytes went out before its first rectangle was refused; both
    // rectangles stay zero; the union behind it converted.
    EXPECT_EQ(Bytes(w.begin() + kRule0 + 104, w.begin() + kRule0 + 124),
              configtest::Hex("0203" + std::string(36, '0')));
    EXPECT_EQ(w[kRule0 + 44 + 8], 0x03);
    EXPECT_EQ(w[kRule0 + 44 + 9], 0x04);
    // The filter alone refuses.
    Bytes f(20, 0), fa(36, 0);
    PutFloat(fa, 4 + 12, -0.5f);  // rectangle 1 height
    ClearError();
    EXPECT_EQ(Step(0x2018, f, fa, 0), -1);
    EXPECT_EQ(LastError(), 17);
}

// The layout copy of the fallback: segments 0-1 of each row, 2-7 zero; back they are dropped.
TEST(VcaRuleSet, FirstToSecondGenerationCopy) {
    Bytes v1(3148, 0), v2(5004, 0);
    PutLE32(v1, 0, 3148);
    Put(v1, 4, "010203"), Put(v1, 8, "04050607");
    Put(v1, kRule0 + 172, "1111111122222222"), Put(v1, kRule0 + 180, "3333333344444444");
    Put(v1, kRule0 + 228, "55"), Put(v1, kRule0 + 328, "01");
    Put(v2, 4, "010203"), Put(v2, 8, "04050607");
    Put(v2, kRule0 + 172, "1111111122222222"), Put(v2, kRule0 + 204, "3333333344444444");
    Put(v2, kRule0 + 396, "55"), Put(v2, kRule0 + 496, "01");
    Bytes got(5004, 0xEE), src = v1;
    ASSERT_EQ(ConvertRecord(kVcaRuleCfgToV2Kind, src.data(), src.size(), got.data(), got.size(), kDirGet), 0);
    EXPECT_EQ(FirstDifference(got, v2), -1);
    Bytes full = v2;
    Put(full, kRule0 + 180, "AAAAAAAA");  // segment 2 of row 0
    Bytes back(3148, 0xEE);
    ASSERT_EQ(ConvertRecord(kVcaRuleCfgToV2Kind, back.data(), back.size(), full.data(), full.size(), kDirSet), 0);
    Bytes want = v1;
    PutLE32(want, 0, 0);  // the size word stays 0
    EXPECT_EQ(FirstDifference(back, want), -1);
}

TEST(VcaPositionRule, DeviceSizeChecked) {
    Bytes w(1908, 0), a(3316, 0);
    Put(w, 0, "00000773");
    ClearError();
    EXPECT_EQ(ConvertRecord(kPositionRuleKind, w.data(), w.size(), a.data(), a.size(), kDirGet), 6);
    Put(w, 0, "00000774");
    Put(w, 4, "05"), Put(w, 40, "0001000200030004");
    Put(w, 88, "000006CC");
    ASSERT_EQ(ConvertRecord(kPositionRuleKind, w.data(), w.size(), a.data(), a.size(), kDirGet), 0);
    Bytes want(3316, 0);
    PutLE32(want, 0, 3316), Put(want, 4, "05"), Put(want, 40, "0100020003000400"), PutLE32(want, 88, 3148);
    EXPECT_EQ(FirstDifference(a, want), -1);
}

// ---- region and parameter records ----

TEST(VcaRegions, SmallRecords) {
    {   // 0x2019: only the first u16; the rest of the 44 bytes is zero.
        Bytes w(44, 0x77), a(44, 0);
        Put(w, 0, "1234");
        Put(a, 0, "3412");
        Bytes got(44, 0xEE);
        ASSERT_EQ(Step(0x2019, w, got, 1), 0);
        EXPECT_EQ(got, a);
    }
    {   // 0x2008: bytes 5-7 of each item stay 0 both ways.
        Bytes w(148, 0), a(148, 0);
        Put(w, 0, "00000094"), PutLE32(a, 0, 148);
        Put(w, 4, "0102030405"), Put(a, 4, "0102030405");
        Put(w, 4 + 15 * 8, "AABBCCDDEE"), Put(a, 4 + 15 * 8, "AABBCCDDEE");
        ExpectBothWays(0x2008, w, a);
        Bytes dirty = w;
        Put(dirty, 9, "FFFFFF");
        Bytes got(148, 0xEE);
        ASSERT_EQ(Step(0x2008, dirty, got, 1), 0);
        EXPECT_EQ(FirstDifference(got, a), -1);
    }
    {   // 0x2006: the two 4-byte values of a point keep the device's byte order.
        Bytes w(132, 0), a(156, 0);
        Put(w, 0, "00000084"), PutLE32(a, 0, 156);
        Put(w, 4, "010203"), Put(w, 8, "04"), Put(a, 4, "010203"), Put(a, 8, "04");
        Put(w, 12 + 20, "01F400FA" "0001000200030004" "11223344" "55667788");
        PutFloat(a, 12 + 24, 0.5f), PutFloat(a, 12 + 28, 0.25f);
        Put(a, 12 + 32, "0100020003000400" "11223344" "55667788");
        ExpectBothWays(0x2006, w, a);
    }
    {   // 0x2016: device size checked.
        Bytes w(24, 0), a(24, 0);
        Put(w, 0, "00000018" "0102" "0304" "0506070809"), PutLE32(a, 0, 24), Put(a, 4, "0201" "0403" "0506070809");
        ExpectBothWays(0x2016, w, a);
        Put(w, 0, "00000019");
        ClearError();
        EXPECT_EQ(Step(0x2016, w, a, 1), -1);
        EXPECT_EQ(LastError(), 6);
    }
}

// 7 x 4 nested records each carry their own size.
TEST(VcaRegions, NestedTablesWriteTheirSizes) {
    Bytes w(5604, 0), a(10084, 0);
    Put(w, 0, "000015E4"), PutLE32(a, 0, 10084);
    for (size_t i = 0; i < 28; ++i) Put(w, 4 + 200 * i, "000000C8"), PutLE32(a, 4 + 360 * i, 360);
    // Record 27, region 3: byte and polygon with point 0 (0.5, 0.25).
    Put(w, 4 + 200 * 27 + 8 + 48 * 3, "09000000" "00000001" "01F400FA");
    Put(a, 4 + 360 * 27 + 8 + 88 * 3, "09000000" "01000000");
    PutFloat(a, 4 + 360 * 27 + 8 + 88 * 3 + 8, 0.5f), PutFloat(a, 4 + 360 * 27 + 8 + 88 * 3 + 12, 0.25f);
    ExpectBothWays(0x200C, w, a);
}

// Rule item of 0x2021: the name is a bounded string, the item's offsets differ per side.
TEST(VcaRegions, RuleItemsOf2021) {
    Bytes w(2508, 0), a(3596, 0);
    Put(w, 0, "000009CC"), PutLE32(a, 0, 3596);
    Put(w, 4, "01"), Put(a, 4, "01"), Put(w, 8, "00050006"), Put(a, 8, "05000600");
    const size_t d = 12 + 308, p = 12 + 444;  // item 1
    Put(w, d, "02"), Put(a, p, "02");
    PutText(w, d + 4, "line one"), PutText(a, p + 4, "line one");
    Put(w, d + 36, "0000000A"), PutLE32(a, p + 36, 10);
    Put(w, d + 60, "00000002"), PutLE32(a, p + 76, 2);
    Put(w, d + 104, "0001"), PutLE16(a, p + 160, 1);
    Put(w, d + 148, "0A0B0C0D"), Put(a, p + 204, "0A0B0C0D");
    Put(w, d + 204, "00000003"), PutLE32(a, p + 260, 3);
    Put(w, d + 224, "02"), a[p + 360 + 1] = 1;
    ExpectBothWays(0x2021, w, a);
    // A name without a terminating zero ends at 32 bytes; bytes behind a zero are dropped.
    Bytes w2 = w;
    Put(w2, d + 4 + 9, "58");  // "line one\0X"
    Bytes got(3596, 0);
    ASSERT_EQ(Step(0x2021, w2, got, 1), 0);
    EXPECT_EQ(got[p + 4 + 9], 0);
}

TEST(VcaRegions, SizeWordErrors) {
    struct Case {
        uint32_t id;
        size_t dev, app;
        int direction;
        int error;
    };
    const Case cases[] = {
        {0x2025, 660, 1108, 0, 17}, {0x2028, 836, 836, 0, 17}, {0x2029, 140, 260, 0, 6},
        {0x2025, 660, 1108, 1, 6},  {0x2020, 380, 700, 1, 6},  {0x2011, 80, 128, 1, 6},
        {0x2022, 1388, 2476, 1, 6}, {0x2023, 812, 1196, 1, 6}, {0x2024, 244, 428, 1, 6},
        {0x2010, 260, 260, 1, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.direction ? " get" : " set"));
        Bytes w(c.dev, 0), a(c.app, 0);
        Put(w, 0, "00000001");
        PutLE32(a, 0, 1);
        ClearError();
        EXPECT_EQ(Step(c.id, w, a, c.direction), -1);
        EXPECT_EQ(LastError(), c.error);
    }
    // 0x2011 writes its own device size 80 on a set.
    Bytes w(80, 0), a(128, 0);
    ASSERT_EQ(Step(0x2011, w, a, 0), 0);
    EXPECT_EQ(Bytes(w.begin(), w.begin() + 4), configtest::Hex("00000050"));
}

TEST(VcaRegions, UnknownIds) {
    Bytes w(100, 0), a(100, 0);
    for (uint32_t id : {0x2012u, 0x2015u, 0x2017u, 0x200Fu}) EXPECT_EQ(Step(id, w, a, 1), -1) << id;
}

// ---- calibration ----

TEST(VcaCalibration, TypeTwoPointsAndParameters) {
    Bytes w(260, 0), a(260, 0);
    Put(w, 0, "00000104"), PutLE32(a, 0, 260);
    Put(w, 4, "0902"), Put(a, 4, "0902");
    const size_t u = 8;
    Put(w, u, "00000003"), PutLE32(a, u, 3);  // a count of 3 still converts all eight points
    Put(w, u + 4 + 16 * 7, "07000000" "01F400FA" "03E801F4" "000007D0");
    Put(a, u + 4 + 24 * 7, "07");
    PutFloat(a, u + 4 + 24 * 7 + 4, 0.5f), PutFloat(a, u + 4 + 24 * 7 + 8, 0.25f);
    PutFloat(a, u + 4 + 24 * 7 + 12, 1.0f), PutFloat(a, u + 4 + 24 * 7 + 16, 0.5f);
    PutFloat(a, u + 4 + 24 * 7 + 20, 2.0f);
    Put(w, u + 132, "05000000" "00000000" "000003E8"), Put(a, u + 196, "010001");
    PutFloat(a, u + 196 + 8, 1.0f);
    ExpectBothWays(0x2010, w, a);
    // 1.2345 goes out as 1235.
    PutFloat(a, u + 196 + 8, 1.2345f);
    Bytes out(260, 0);
    ASSERT_EQ(Step(0x2010, out, a, 0), 0);
    EXPECT_EQ(Bytes(out.begin() + u + 140, out.begin() + u + 144), configtest::Hex("000004D3"));
}

TEST(VcaCalibration, TypesWithoutMemberAndRectangles) {
    for (uint8_t type : {0, 5}) {
        Bytes w(260, 0), a(260, 0);
        Put(w, 0, "00000104"), Put(w, 4, "01"), w[5] = type, Put(w, 8, "FFFFFFFF");
        PutLE32(a, 0, 260), Put(a, 4, "01"), a[5] = type;
        Bytes got(260, 0);
        ASSERT_EQ(Step(0x2010, w, got, 1), 0);
        EXPECT_EQ(FirstDifference(got, a), -1) << (int)type;
    }
    // Type 1: six rectangles; one out of range is recorded and left zero.
    Bytes a(260, 0), w(260, 0);
    PutLE32(a, 0, 260), a[5] = 1, a[8] = 4;
    PutFloat(a, 8 + 12, 0.5f), PutFloat(a, 8 + 16, 0.25f), PutFloat(a, 8 + 20, 0.1f), PutFloat(a, 8 + 24, 0.2f);
    PutFloat(a, 8 + 12 + 16 + 8, 66.0f);
    PutFloat(a, 8 + 12 + 32, 1.0f);
    ClearError();
    ASSERT_EQ(Step(0x2010, w, a, 0), 0);
    EXPECT_EQ(LastError(), 17);
    Bytes want(260, 0);
    Put(want, 0, "00000104"), want[5] = 1, want[8] = 4;
    Put(want, 8 + 12, "01F400FA006400C8" "0000000000000000" "03E8000000000000");
    EXPECT_EQ(FirstDifference(w, want), -1);
}

}  // namespace
