// The remote-control pairs of the matrix and the alarm host, the alarm-host
// ability record, and the engine operations these families added: a union
// member for every other selector, a selector without a member reported
// while the record converts, and a batch list with its own converter.
#include <gtest/gtest.h>
#include <string.h>

#include "WallFixture.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "config/ConfigTestUtil.h"
#include "module/config/ConvertHostCfg.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace {

using namespace cfg;
using configtest::Bytes;
using configtest::Hex;
using configtest::LastError;
using configtest::Put;
using walltest::H;
using walltest::Rec;

CFG_PARAM Control(uint32_t command, Bytes &wire, Bytes &api, int32_t direction) {
    CFG_PARAM p;
    memset(&p, 0, sizeof(p));
    p.dwCommand = command;
    p.dwDirection = direction;
    p.struTempBuf = {wire.data(), (uint32_t)wire.size()};
    p.struSdkBuf = {api.data(), (uint32_t)api.size()};
    return p;
}

TEST(HostCtrl, Pairs) {
    Bytes wire(76, 0), api(76, 0);
    CFG_PARAM p = Control(1320, wire, api, 0);
    ASSERT_EQ(LookupMatrixCtrlCmd(&p), 0);
    EXPECT_EQ(p.dwCommToDVR, 0x210021u);
    EXPECT_EQ(p.struTempBuf.dwBufSize, 24u);
    EXPECT_EQ(p.struSdkBuf.dwBufSize, 24u);
    // The upgrade target: the size word converted, the rest copied.
    Put(api, 0, "18000000 01 02 A1A2");
    ASSERT_EQ(ConvertMatrixCtrlParam(&p), 0);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 8), Hex("00000018 01 02 A1A2"));
    CFG_PARAM other = Control(1321, wire, api, 0);
    EXPECT_EQ(LookupMatrixCtrlCmd(&other), -2);
    EXPECT_EQ(ConvertMatrixCtrlParam(&other), -1);

    for (uint32_t command : {2013u, 2014u, 2017u}) {
        CFG_PARAM q = Control(command, wire, api, 0);
        ASSERT_EQ(LookupAlarmHostCtrlCmd(&q), 0) << command;
        EXPECT_EQ(q.dwCommToDVR, command == 2013 ? 0x111267u : command == 2014 ? 0x111268u : 0x11126Bu);
        EXPECT_EQ(q.struTempBuf.dwBufSize, 76u);
    }
    CFG_PARAM q = Control(2015, wire, api, 0);
    EXPECT_EQ(LookupAlarmHostCtrlCmd(&q), -2);
    EXPECT_EQ(ConvertAlarmHostCtrlParam(&q), -1);
}

TEST(HostCtrl, AlarmHostAbility) {
    // Byte 52 = 0x05 gives the inverted flags 0, 1, 0; the u16 at 50 = 0x1001 flags 0 and 12.
    Bytes wire = Rec(132, {H(0, "00000084 0001 0002"), H(44, "0015 A1A2A3 01 1001 05 B1B2B3B4B5 EE")});
    Bytes api(220, 0x5A);
    ASSERT_EQ(ConvertRecord(kAbilityType0500Kind, wire.data(), 132, api.data(), 220, kDirGet), 0);
    Bytes want = Rec(71, {H(0, "DC000000 0100 0200"), H(44, "1500 A1A2A3 00 000100 01 0000000000000000000000 01"),
                          H(66, "B1B2B3B4B5")});
    EXPECT_EQ(Bytes(api.begin(), api.begin() + 71), want);
    EXPECT_EQ(api[71], 0x5A) << "not written";
    EXPECT_EQ(ConvertRecord(kAbilityType0500Kind, wire.data(), 132, api.data(), 220, kDirSet), kNoError);
}

// A union with a member for every other selector and one that reports a
// selector without a member.
using namespace cfg::rows;
constexpr Field kByteFields[] = {Copy(0, 0, 1)};
constexpr RecordKind kOneByte = Plain("one byte", 1, 1, kByteFields);
constexpr Field kSwapFields[] = {U16(0, 0)};
constexpr RecordKind kSwap = Plain("one u16", 2, 2, kSwapFields);
constexpr UnionMember kMembers[] = {{1, &kOneByte}};
constexpr UnionDesc kWithOther = {"with other", 2, 2, 0, 0, 1, kMembers, 1, nullptr, &kSwap};
constexpr UnionDesc kReporting = {"reporting", 2, 2, 0, 0, 1, kMembers, 1, nullptr, nullptr, 17};
constexpr Field kOtherFields[] = {Copy(0, 0, 1), UnionOf(kWithOther, 1, 1)};
constexpr Field kReportFields[] = {Copy(0, 0, 1), UnionOf(kReporting, 1, 1)};
constexpr RecordKind kOtherKind = Plain("selector and union", 3, 3, kOtherFields);
constexpr RecordKind kReportKind = Plain("selector and reporting union", 3, 3, kReportFields);
constexpr Field kWide[] = {Copy(0, 0, 3)};
constexpr RecordKind kWideKind = Plain("three bytes", 3, 3, kWide);
constexpr UnionDesc kTooSmall = {"too small", 2, 2, 0, 0, 1, kMembers, 1, nullptr, &kWideKind};
constexpr Field kTooSmallFields[] = {UnionOf(kTooSmall, 1, 1)};
constexpr RecordKind kTooSmallKind = Plain("too small holder", 3, 3, kTooSmallFields);

TEST(HostEngine, UnionOtherwiseAndReportedSelector) {
    std::string why;
    EXPECT_TRUE(ValidateRecordKind(kOtherKind, &why)) << why;
    EXPECT_TRUE(ValidateRecordKind(kReportKind, &why)) << why;
    Bytes wire = Hex("01 A1A2"), api(3, 0xEE);
    ConvertContext context;
    ASSERT_EQ(ConvertRecord(kOtherKind, wire.data(), 3, api.data(), 3, kDirGet, context), 0);
    EXPECT_EQ(api, Hex("01 A1 00"));
    wire = Hex("02 A1A2");
    ASSERT_EQ(ConvertRecord(kOtherKind, wire.data(), 3, api.data(), 3, kDirGet, context), 0);
    EXPECT_EQ(api, Hex("02 A2A1"));
    EXPECT_EQ(context.softError, 0);
    ASSERT_EQ(ConvertRecord(kReportKind, wire.data(), 3, api.data(), 3, kDirGet, context), 0);
    EXPECT_EQ(api, Hex("02 0000"));
    EXPECT_EQ(context.softError, 17);
    // A member for other selectors larger than the union is refused by the validation.
    EXPECT_FALSE(ValidateRecordKind(kTooSmallKind, &why));
}

}  // namespace
