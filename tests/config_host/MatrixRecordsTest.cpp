// Matrix-switch and video-wall records against literal device and
// application bytes, the converter step by conversion id, and the wall-scene
// and wall-output batch lists with their wrong records.
#include <gtest/gtest.h>
#include <string.h>

#include "HostFixture.h"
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
using walltest::ByKind;
using walltest::Case;
using walltest::H;
using walltest::Rec;
using walltest::T;
using walltest::Ways;
using walltest::With;

Bytes RouteWire(bool lastBlock) {
    Bytes w = Rec(924, {H(0, "0000039C 04050607 00000001 00000002 00000003"), H(20, "01"), H(36, "A1A2"), H(259, "A3"),
                        H(260, "B1"), H(292, "C1C2C3C4 00000100"), H(311, "80"), H(316, "D1"), H(540, "E1"),
                        H(572, "00000009 03"), H(872, "0000000F"), H(887, "80")});
    return lastBlock ? With(w, {H(892, "F1"), H(923, "F2")}) : w;
}
Bytes RouteApi() {
    Bytes a = Rec(2364, {H(0, "3C090000 04050607 01000000 02000000 03000000"), H(20, "01"), H(116, "A1A2"),
                         H(339, "A3"), H(340, "B1"), H(372, "C1C2C3C4 00010000"), H(475, "01"), H(476, "D1"),
                         H(700, "E1"), H(732, "09000000 0101"), H(2232, "0F000000"), H(2331, "01"), H(2332, "F1"),
                         H(2363, "F2")});
    return a;
}

const Case kCases[] = {
    // Flag 0 of group 1 is bit 0 of byte 20, flag 95 of group 2 bit 7 of byte 311; the last
    // block goes to the application only.
    {"route, get", ByKind(kMatrixRouteCfgKind), RouteWire(true), RouteApi(), Ways::Get},
    {"route, set", ByKind(kMatrixRouteCfgKind), RouteWire(false), RouteApi(), Ways::Set},
    {"1232", ByKind(kMatrixRecord1232Kind), Rec(1232, {H(0, "000004D0 0102030405060708 0A0B0C0D EE"), H(1231, "FF")}),
     Rec(1232, {H(0, "D0040000 0102030405060708 0D0C0B0A EE"), H(1231, "FF")}), Ways::Both},
    {"entry 40", ByKind(kMatrixEntry40Kind),
     Rec(40, {H(0, "00000028 01020304 0001 0002 0003 0004 0005 0006"), H(20, "A0A1A2"), H(39, "A3")}),
     Rec(40, {H(0, "28000000 01020304 0100 0200 0300 0400 0500 0600"), H(20, "A0A1A2"), H(39, "A3")}), Ways::Both},
    // A bad size word in entry 5: that entry stays zero, the others convert.
    {"entry list", ByKind(kMatrixEntryListKind),
     Rec(1308, {H(0, "0000051C 00000028 11223344 0102"), H(204, "00000027 55"), H(1244, "00000028 66"),
                H(1252, "0708"), H(1284, "C1C2"), H(1307, "C3")}),
     Rec(1308, {H(0, "1C050000 28000000 11223344 0201"), H(1244, "28000000 66"), H(1252, "0807"), H(1284, "C1C2"),
                H(1307, "C3")}),
     Ways::Get},
    {"36A", ByKind(kMatrixRecord36AKind),
     Rec(36, {H(0, "00000024 0102 0304 05 060708 090A 0B0C 0D 0E0F10 2122"), H(35, "23")}),
     Rec(36, {H(0, "24000000 0201 0403 05 060708 0A09 0C0B 0D 0E0F10 2122"), H(35, "23")}), Ways::Both},
    {"one word (256)", ByKind(kMatrixWordKind), Hex("00000100"), Hex("00010000"), Ways::Both},
    {"36B", ByKind(kMatrixRecord36BKind), Rec(36, {H(0, "00000024 01 02"), H(35, "03")}),
     Rec(36, {H(0, "24000000 01 02"), H(35, "03")}), Ways::Both},
    {"44", ByKind(kMatrixRecord44Kind), Rec(44, {H(0, "0000002C 01020304 05060708"), H(43, "09")}),
     Rec(44, {H(0, "2C000000 01020304 05060708"), H(43, "09")}), Ways::Both},
    {"copy 28", ByKind(kCopyMatrixRecord28Kind), Rec(28, {H(0, "0000001C AABB"), H(27, "CC")}),
     Rec(28, {H(0, "1C000000 AABB"), H(27, "CC")}), Ways::Both},
    {"copy 36, no size word", ByKind(kCopyMatrixRecord36Kind), Rec(36, {H(0, "0102030405"), H(35, "FF")}),
     Rec(36, {H(0, "0102030405"), H(35, "FF")}), Ways::Both},
    {"address, set form", ByKind(kMatrixAddrRecordSetKind),
     Rec(56, {H(0, "00000038 00000005 00000006 00000007 0401A8C0 FE800000000000000000000000000001"), H(40, "1F90")}),
     With(Rec(176, {H(0, "B0000000 05000000 06000000 07000000"), H(160, "901F")}),
          {T(16, "192.168.1.4"), T(32, "fe80::1")}),
     Ways::Both},
    {"address, get form", ByKind(kMatrixAddrRecordGetKind),
     Rec(56, {H(0, "00000038 05000000 00000006 00000007 0401A8C0 FE800000000000000000000000000001"), H(40, "1F90")}),
     With(Rec(176, {H(0, "B0000000 05000000 06000000 07000000"), H(160, "901F")}),
          {T(16, "192.168.1.4"), T(32, "fe80::1")}),
     Ways::Both},
    {"optical upgrade", ByKind(kOpticalUpgradeParamKind), Rec(24, {H(0, "00000018 01 02 0304"), H(22, "05")}),
     Rec(24, {H(0, "18000000 01 02 0304"), H(22, "05")}), Ways::Both},
};

TEST(MatrixRecords, LiteralRecords) {
    for (const Case &c : kCases) walltest::Run(c);
}

// The network record: both blocks through the base network converter, whose
// size words a set stamps first; the tail bytes copied.
TEST(MatrixRecords, NetworkRecord) {
    Bytes wire = Rec(1052, {H(0, "0000041C 000001EC"), H(496, "000001EC"), H(988, "11 12"), H(1050, "13 14")});
    Bytes api(3980, 0xEE);
    ASSERT_EQ(ConvertMatrixCfgParam(405, wire.data(), 1052, api.data(), 3980, kDirGet), 0) << LastError();
    EXPECT_EQ(Bytes(api.begin(), api.begin() + 8), Hex("8C0F0000 A4070000"));
    EXPECT_EQ(Bytes(api.begin() + 1960, api.begin() + 1964), Hex("A4070000"));
    EXPECT_EQ(Bytes(api.begin() + 3916, api.begin() + 3918), Hex("1112"));
    EXPECT_EQ(Bytes(api.begin() + 3978, api.end()), Hex("1314"));
    // A set stamps the block size words itself.
    memset(api.data() + 4, 0, 4);
    memset(api.data() + 1960, 0, 4);
    Bytes out(1052, 0xEE);
    ASSERT_EQ(ConvertMatrixCfgParam(405, out.data(), 1052, api.data(), 3980, kDirSet), 0) << LastError();
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Hex("0000041C 000001EC"));
    EXPECT_EQ(Bytes(out.begin() + 496, out.begin() + 500), Hex("000001EC"));
    EXPECT_EQ(Bytes(out.begin() + 988, out.begin() + 990), Hex("1112"));
    // A block whose size word is wrong fails the record.
    wire[499] = 0xED;
    EXPECT_EQ(ConvertMatrixCfgParam(405, wire.data(), 1052, api.data(), 3980, kDirGet), -1);
    EXPECT_EQ(LastError(), 6);
}

TEST(MatrixRecords, StepAndSizeWords) {
    Bytes wire = Rec(36, {H(0, "00000023")}), api(36, 0);
    // Wrong size words: 6 on a get, 17 on a set; the address records 17 either way.
    EXPECT_EQ(ConvertMatrixCfgParam(550, wire.data(), 36, api.data(), 36, kDirGet), -1);
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(ConvertMatrixCfgParam(550, wire.data(), 36, api.data(), 36, kDirSet), -1);
    EXPECT_EQ(LastError(), 17);
    Bytes addr(56, 0), addrApi(176, 0);
    for (int32_t direction : {kDirGet, kDirSet}) {
        SetSdkLastError(0);
        EXPECT_EQ(ConvertMatrixCfgParam(555, addr.data(), 56, addrApi.data(), 176, direction), -1);
        EXPECT_EQ(LastError(), 17);
    }
    // Another family's id is not the step's; a span shorter than the record is refused.
    EXPECT_EQ(ConvertMatrixCfgParam(0x3003, wire.data(), 36, api.data(), 36, kDirGet), -2);
    EXPECT_EQ(ConvertMatrixCfgParam(503, wire.data(), 36, api.data(), 36, kDirGet), -2);
    wire = Hex("00000024");
    wire.resize(35);
    EXPECT_EQ(ConvertMatrixCfgParam(550, wire.data(), 35, api.data(), 36, kDirGet), -1);
    EXPECT_EQ(LastError(), 17);
}

Bytes SceneWire(uint8_t tag) { return Rec(116, {H(0, "00000074"), H(4, std::string(2, "0123456789ABCDEF"[tag & 15])), H(35, "5A"), H(40, "EE")}); }
Bytes SceneApi(uint8_t tag) { return Rec(116, {H(0, "74000000"), H(4, std::string(2, "0123456789ABCDEF"[tag & 15])), H(35, "5A")}); }

// Wall scenes and outputs: records from byte 0 without a count word; a wrong
// size word stops the list with -1 and no error, the records before it stay.
TEST(MatrixRecords, WallSceneAndOutputLists) {
    Bytes wire = configtest::Cat({SceneWire(1), SceneWire(2)});
    Bytes api(232, 0xEE);
    ASSERT_EQ(ConvertBatchCfgParam(9007, 2, wire.data(), 232, api.data(), 232, kDirGet), 0) << LastError();
    EXPECT_EQ(api, configtest::Cat({SceneApi(1), SceneApi(2)}));
    // Item count 0 converts one record.
    Bytes one(116, 0xEE);
    ASSERT_EQ(ConvertBatchCfgParam(9007, 0, wire.data(), 116, one.data(), 116, kDirGet), 0);
    EXPECT_EQ(one, SceneApi(1));
    // A set whose second record has size 55.
    Bytes in = configtest::Cat({SceneApi(3), SceneApi(4)});
    in[116] = 55;
    Bytes out(232, 0xEE);
    SetSdkLastError(0);
    EXPECT_EQ(ConvertBatchCfgParam(9008, 2, out.data(), 232, in.data(), 232, kDirSet), -1);
    EXPECT_EQ(LastError(), 0) << "no error for a wrong record size";
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 116), Rec(116, {H(0, "00000074"), H(4, "33"), H(35, "5A")}));

    Bytes outWire = Rec(80, {H(0, "00000050 01020304 A1A2A3A4A5A6A7A8"), H(20, "EE")});
    Bytes outApi(80, 0xEE);
    ASSERT_EQ(ConvertBatchCfgParam(9011, 1, outWire.data(), 80, outApi.data(), 80, kDirGet), 0);
    EXPECT_EQ(outApi, Rec(80, {H(0, "50000000 04030201 A1A2A3A4A5A6A7A8")}));
    Bytes back(80, 0xEE);
    ASSERT_EQ(ConvertBatchCfgParam(9012, 1, back.data(), 80, outApi.data(), 80, kDirSet), 0);
    EXPECT_EQ(back, Rec(80, {H(0, "00000050 01020304 A1A2A3A4A5A6A7A8")}));
    // More records than the bytes received: the device's fault (6), nothing read past them.
    EXPECT_EQ(ConvertBatchCfgParam(9011, 2, outWire.data(), 80, api.data(), 160, kDirGet), -1);
    EXPECT_EQ(LastError(), 6);
}

// The matrix wall list of a get begins with a count word that must equal the
// item count: 17 and nothing converted.
TEST(MatrixRecords, WallListCountWord) {
    Bytes wire = configtest::Cat({Hex("00000002"), Rec(56, {H(0, "00000038 01")}), Rec(56, {H(0, "00000038 02")}),
                                  Rec(56, {H(0, "00000038 03")})});
    Bytes api(3 * 56, 0xEE);
    EXPECT_EQ(ConvertBatchCfgParam(9002, 3, wire.data(), (uint32_t)wire.size(), api.data(), 168, kDirGet), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(api, Bytes(168, 0xEE));
    // The words of a record: a byte, a u32 at 8, four u16 from 12.
    Bytes one = configtest::Cat({Hex("00000001"), Rec(56, {H(0, "00000038 05 060708 00000009 000A 000B 000C 000D")})});
    ASSERT_EQ(ConvertBatchCfgParam(9002, 1, one.data(), 60, api.data(), 56, kDirGet), 0) << LastError();
    EXPECT_EQ(Bytes(api.begin(), api.begin() + 56), Rec(56, {H(0, "38000000 05 000000 09000000 0A00 0B00 0C00 0D00")}));
}

// Copy records and the byte-swapped word of the 1232 record, as layouts.
TEST(MatrixRecords, CopyLayouts) {
    using hosttest::Layout;
    const Layout layouts[] = {
        {"36B", &kMatrixRecord36BKind, 36, true, {}, {}, {{4, 35}}},
        {"44", &kMatrixRecord44Kind, 44, true, {}, {}, {{4, 43}}},
        {"28", &kCopyMatrixRecord28Kind, 28, true, {}, {}, {{4, 27}}},
        {"1232", &kMatrixRecord1232Kind, 1232, true, {12}, {}, {{4, 11}, {16, 1231}}},
    };
    for (const Layout &l : layouts) hosttest::CheckLayout(l);
}

}  // namespace
