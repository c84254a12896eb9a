// Trigger-mode records: the member chosen by the trigger type with its lanes
// and regions, an unknown type, and the video-trigger batch items.
#include <gtest/gtest.h>
#include <string.h>

#include "WallFixture.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "config/ConfigTestUtil.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertHostCfg.h"

namespace {

using namespace cfg;
using configtest::Bytes;
using configtest::Hex;
using configtest::LastError;
using configtest::PutFloat;
using walltest::H;
using walltest::Rec;
using walltest::With;

const char *const kRectWire = "03E8 01F4 00FA 007D";
void PutRect(Bytes &a, size_t at) {
    PutFloat(a, at, 1.0f), PutFloat(a, at + 4, 0.5f), PutFloat(a, at + 8, 0.25f), PutFloat(a, at + 12, 0.125f);
}

// A 3003 record with trigger type 2: eight lanes of 268 bytes from union
// offset 40; lane 0 with a polygon of count 3 (all 20 points convert) and a
// rectangle, lane 7 with its first byte; a byte just behind the union.
Bytes Type2Wire() {
    return Rec(3188, {H(0, "00000C74 07 000000 00000002 A1A2A3A4 00000005"), H(52, "010203 00 04"),
                      H(60, "0001 0002 0003 0004"), H(76, "05 06"), H(80, "01 000000 00000003 03E8 01F4"),
                      H(164, "00FA 007D"), H(184, "00"), H(188, kRectWire), H(1928, "11"), H(2195, "EE FF")});
}
Bytes Type2Api() {
    Bytes a = Rec(4388, {H(0, "24110000 07 000000 02000000 A1A2A3A4 05000000"), H(52, "010203 00 04"),
                         H(60, "0100 0200 0300 0400"), H(76, "01 00 01 00 06"), H(84, "01 000000 03000000"),
                         H(3076, "11")});
    PutFloat(a, 92, 1.0f), PutFloat(a, 96, 0.5f);
    PutFloat(a, 92 + 19 * 8, 0.25f), PutFloat(a, 96 + 19 * 8, 0.125f);
    PutRect(a, 272);
    return a;
}

TEST(TriggerModeRecords, TypeTwoLanes) {
    Bytes wire = Type2Wire(), api(4388, 0xEE);
    ASSERT_EQ(ConvertSnapCfgParam(0x3026, wire.data(), 3188, api.data(), 4388, kDirGet), 0) << LastError();
    const Bytes want = Type2Api();
    EXPECT_EQ(configtest::FirstDifference(api, want), -1);
    EXPECT_EQ(api[3508], 0) << "the union ends at application offset 3508";
    Bytes back(3188, 0xEE);
    ASSERT_EQ(ConvertSnapCfgParam(0x3026, back.data(), 3188, api.data(), 4388, kDirSet), 0) << LastError();
    Bytes expected = Type2Wire();
    expected[2195] = 0, expected[2196] = 0;  // neither is converted
    EXPECT_EQ(configtest::FirstDifference(back, expected), -1);
    // Size words: 6 on a get, 17 on a set.
    wire[3] = 0x73;
    EXPECT_EQ(ConvertSnapCfgParam(0x3026, wire.data(), 3188, api.data(), 4388, kDirGet), -1);
    EXPECT_EQ(LastError(), 6);
    api[0] = 0x23;
    EXPECT_EQ(ConvertSnapCfgParam(0x3026, back.data(), 3188, api.data(), 4388, kDirSet), -1);
    EXPECT_EQ(LastError(), 17);
}

// An unknown trigger type: 17 as the last error, the record converts with
// its size, byte and type.
TEST(TriggerModeRecords, UnknownTypeConvertsTheHead) {
    Bytes wire = Rec(3188, {H(0, "00000C74 07 000000 00000003 A1A2")}), api(4388, 0xEE);
    SetSdkLastError(0);
    EXPECT_EQ(ConvertSnapCfgParam(0x3026, wire.data(), 3188, api.data(), 4388, kDirGet), 0);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(api, Rec(4388, {H(0, "24110000 07 000000 03000000")}));
}

// The 3013 body (no size word) with type 16: the 92-byte block, an entry with
// its rectangle and inner block, and the tail.
TEST(TriggerModeRecords, TypeSixteenBody) {
    Bytes wire = Rec(3152, {H(0, "09 000000 00000010 010203040506070809 AAAAAA 0102 0304 00000005"),
                            H(40, "0A0B0C0D"), H(60, "B1B2B3B4 00000006"), H(100, kRectWire), H(108, "C1C2 EE C3"),
                            H(112, "D1D2D3D4D5"), H(144, "02 000000"), H(148, kRectWire),
                            H(248, "01 000000 00000014 03E8 03E8"), H(1600, "E1E2 0102")});
    Bytes api(4352, 0xEE);
    ASSERT_EQ(ConvertSnapCfgParam(0x3027, wire.data(), 3152, api.data(), 4352, kDirGet), 0) << LastError();
    Bytes want = Rec(4352, {H(0, "09 000000 10000000 010203040506070809 000000 0201 0403 05000000"),
                            H(40, "0A0B0C0D"), H(60, "B1B2B3B4 06000000"), H(116, "C1C2"), H(124, "C3"),
                            H(128, "D1D2D3D4D5"), H(164, "02"), H(348, "01 000000 14000000"), H(2500, "E1E2 0201")});
    PutRect(want, 100);
    PutRect(want, 168);
    PutFloat(want, 356, 1.0f), PutFloat(want, 360, 1.0f);
    EXPECT_EQ(configtest::FirstDifference(api, want), -1);
}

// One video-trigger item (type 0x20000) on both sides.
Bytes ItemWire(const char *type = "00020000") {
    return Rec(3496, {H(0, "00000DA8"), H(4, type), H(8, "0102 0000 A1A2A3A4 00000003"), H(52, "01 000000 E0E1E2"),
                      H(73, "E3"), H(480, "31 000000 3233"), H(520, "00000004"), H(572, kRectWire), H(580, "41"),
                      H(780, "00000002 03E8 03E8"), H(3232, "01F4 01F4 01F4 01F4 51")});
}
Bytes ItemApi() {
    Bytes a = Rec(4640, {H(0, "20120000 00000200 0102 0000 A1A2A3A4 03000000"), H(52, "01 000000 E0E1E2"),
                         H(73, "E3"), H(576, "31 000000 3233"), H(616, "04000000"), H(684, "41"),
                         H(980, "02000000"), H(4480, "51")});
    PutRect(a, 668);
    PutFloat(a, 984, 1.0f), PutFloat(a, 988, 1.0f);
    for (int i = 0; i < 4; ++i) PutFloat(a, 4464 + 4 * i, 0.5f);
    return a;
}

TEST(TriggerModeRecords, VideoTriggerItems) {
    // Three items, the second of trigger type 0x10000: items 1 and 3 convert, 17, -1.
    Bytes wire = configtest::Cat({ItemWire(), ItemWire("00010000"), ItemWire()});
    Bytes api(3 * 4640, 0xEE);
    SetSdkLastError(0);
    EXPECT_EQ(ConvertBatchCfgParam(3017, 3, wire.data(), (uint32_t)wire.size(), api.data(), (uint32_t)api.size(),
                                   kDirGet),
              -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(configtest::FirstDifference(Bytes(api.begin(), api.begin() + 4640), ItemApi()), -1);
    EXPECT_EQ(Bytes(api.begin() + 4640, api.begin() + 9280), Rec(4640, {H(0, "20120000 00000100")}));
    EXPECT_EQ(configtest::FirstDifference(Bytes(api.begin() + 9280, api.end()), ItemApi()), -1);

    // Both ways with one item (count 0).
    Bytes one = ItemWire(), oneApi(4640, 0xEE);
    ASSERT_EQ(ConvertVideoTriggerParam(0, one.data(), 3496, oneApi.data(), 4640, kDirGet), 0);
    EXPECT_EQ(configtest::FirstDifference(oneApi, ItemApi()), -1);
    Bytes back(3496, 0xEE);
    ASSERT_EQ(ConvertVideoTriggerParam(0, back.data(), 3496, oneApi.data(), 4640, kDirSet), 0);
    EXPECT_EQ(configtest::FirstDifference(back, ItemWire()), -1);
    // Count 0 with another type: 17.
    Bytes other = ItemWire("00000002");
    EXPECT_EQ(ConvertVideoTriggerParam(0, other.data(), 3496, oneApi.data(), 4640, kDirGet), kErrParameter);

    // A wrong size word stops the list at once without an error; the items before stay.
    Bytes bad = configtest::Cat({ItemWire(), ItemWire()});
    bad[3496 + 3] = 0xA7;
    Bytes two(2 * 4640, 0xEE);
    EXPECT_EQ(ConvertVideoTriggerParam(2, bad.data(), bad.size(), two.data(), two.size(), kDirGet), kNoError);
    EXPECT_EQ(configtest::FirstDifference(Bytes(two.begin(), two.begin() + 4640), ItemApi()), -1);
    // More items than the bytes received: 6; a null list: 17.
    EXPECT_EQ(ConvertVideoTriggerParam(3, bad.data(), bad.size(), api.data(), api.size(), kDirGet), kErrDeviceSize);
    EXPECT_EQ(ConvertVideoTriggerParam(1, nullptr, 0, api.data(), api.size(), kDirGet), kErrParameter);
}

}  // namespace
