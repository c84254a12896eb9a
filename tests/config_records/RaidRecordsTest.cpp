// Storage-array records with literal records at the documented offsets:
// the array configuration through its converter step, the list entries and
// the requests of the array exports, both directions where both exist.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "config/ConfigTestUtil.h"
#include "module/config/ConfigChain.h"
#include "module/config/ConvertRaidRecords.h"

namespace {

using configtest::Bytes;
using configtest::FirstDifference;
using configtest::Hex;
using configtest::LastError;
using configtest::Put;
using configtest::PutText;
using namespace cfg;

using EntryFn = int32_t (*)(void *, void *, int32_t);

// Checks that storage-array records convert byte for byte between the wire form and the API form,
// against literals written by hand. The two forms differ in byte order: 16- and 32-bit words are
// swapped, while single bytes and texts stay as they are. Direction 1 reads the wire buffer and
// fills the API buffer, direction 0 does the reverse, and both tests of two-way records start the
// way back from the literal API record, so two errors that cancel out cannot hide. Targets are
// filled with 0xEE beforehand, which exposes bytes a converter leaves unwritten.
TEST(RaidRecords, KindsValidate) {
    for (const RecordKind *k : {&kRaidCfgKind, &kArrayAttrKind, &kPDInfoKind, &kArrayInfoKind, &kVDInfoKind,
                                &kArraySpaceAllocKind, &kArrayParamKind, &kVDParamKind, &kSpareDiskKind}) {
        std::string why;
        EXPECT_TRUE(ValidateRecordKind(*k, &why)) << k->name << ": " << why;
    }
}

// One entry or request both ways: the wire form and the API form, literal.
struct Fixture {
    const char *name;
    // Called as (wire, API, direction) in both directions, so the wire buffer stays the first
    // argument even when it is the target.
    EntryFn convert;
    Bytes wire;
    Bytes api;
};

// Builds a record of `size` zero bytes and writes hex text at the given offsets. Gaps stay zero,
// so a comparison also demands zeros in the bytes no part names. {4, "0004"} puts 00 at byte 4 and
// 04 at byte 5.
Bytes Entry(size_t size, std::initializer_list<std::pair<size_t, const char *>> parts) {
    Bytes b(size, 0);
    for (const auto &p : parts) Put(b, p.first, p.second);
    return b;
}

TEST(RaidRecords, EntriesAndRequestsBothWays) {
    // Physical disk: a 40-character name without terminating zero stays 40 bytes.
    Bytes pdWire = Entry(172, {{0, "0102"}, {2, "03 04"}, {44, "00000010 00000020"}, {68, "0506"}});
    Bytes pdApi = Entry(172, {{0, "0201"}, {2, "03 04"}, {44, "10000000 20000000"}, {68, "0605"}});
    // The name fills bytes 4 to 43 and the next word starts at 44. A terminator written after it
    // would turn the first byte of that API word from 10 to 00 and fail the comparison.
    const std::string model(40, 'M');
    PutText(pdWire, 4, model);
    PutText(pdApi, 4, model);
    PutText(pdWire, 52, "SN-1");
    PutText(pdApi, 52, "SN-1");

    // The words at 40 and 70, and those at 72 and 102, are 30 bytes apart: the first and last of
    // 16 two-byte slots, so a loop that stops early shows.
    Bytes arrWire = Entry(192, {{0, "0001"}, {2, "02 03"}, {4, "00000004 00000005 00000006 00000007"},
                                {36, "08 09"}, {40, "000A"}, {70, "000B"}, {72, "000C"}, {102, "000D"},
                                {104, "0E 0F 0010"}});
    Bytes arrApi = Entry(192, {{0, "0100"}, {2, "02 03"}, {4, "04000000 05000000 06000000 07000000"},
                               {36, "08 09"}, {40, "0A00"}, {70, "0B00"}, {72, "0C00"}, {102, "0D00"},
                               {104, "0E 0F 1000"}});
    PutText(arrWire, 20, "array-1");
    PutText(arrApi, 20, "array-1");

    Bytes vdWire = Entry(144, {{0, "0001"}, {2, "02 03"}, {4, "0004"}, {6, "05"},
                               {40, "00000006 00000007 00000008 00000009"}, {56, "0A 0B 000C"}});
    Bytes vdApi = Entry(144, {{0, "0100"}, {2, "02 03"}, {4, "0400"}, {6, "05"},
                              {40, "06000000 07000000 08000000 09000000"}, {56, "0A 0B 0C00"}});
    PutText(vdWire, 8, "vd-name");
    PutText(vdApi, 8, "vd-name");
    PutText(vdWire, 24, "array-1");
    PutText(vdApi, 24, "array-1");

    Bytes vpWire = Entry(44, {{0, "0001"}, {2, "02 03"}, {4, "00000004 00000005"}});
    Bytes vpApi = Entry(44, {{0, "0100"}, {2, "02 03"}, {4, "04000000 05000000"}});
    PutText(vpWire, 12, "new-vd");
    PutText(vpApi, 12, "new-vd");

    const Fixture fixtures[] = {
        {"array attribute", ConvertArrayAttr, Hex("01 02 0304"), Hex("01 02 0403")},
        {"physical disk", ConvertPDInfo, pdWire, pdApi},
        {"array", ConvertArrayInfo, arrWire, arrApi},
        {"virtual disk", ConvertVDInfo, vdWire, vdApi},
        {"space allocation", ConvertArraySpaceAlloc, Hex("0001 02 0000000000 00000003 00000004"),
         Hex("0100 02 0000000000 03000000 04000000")},
        {"virtual disk request", ConvertVDParam, vpWire, vpApi},
        // The five words at 36-52 keep the application's byte order.
        {"array request", ConvertArrayParam,
         Entry(72, {{0, "01 02 0003"}, {4, "0004"}, {34, "0005"}, {36, "11121314 21222324"}, {52, "51525354"}}),
         Entry(72, {{0, "01 02 0300"}, {4, "0400"}, {34, "0500"}, {36, "11121314 21222324"}, {52, "51525354"}})},
    };
    for (const Fixture &f : fixtures) {
        SCOPED_TRACE(f.name);
        // The converters take non-const pointers, so they work on copies and the fixtures stay
        // intact.
        Bytes wire = f.wire, api(f.api.size(), 0xEE);
        ASSERT_EQ(f.convert(wire.data(), api.data(), 1), 0);
        EXPECT_EQ(api, f.api) << FirstDifference(api, f.api);
        Bytes back(f.wire.size(), 0xEE), in = f.api;
        ASSERT_EQ(f.convert(back.data(), in.data(), 0), 0);
        EXPECT_EQ(back, f.wire) << FirstDifference(back, f.wire);
    }
}

TEST(RaidRecords, SpareDiskRequestGoesToTheDeviceOnly) {
    Bytes api = Hex("0100 0200 03 000000 00000000");
    Bytes wire(12, 0xEE);
    ASSERT_EQ(ConvertSpareDiskHostToNet(wire.data(), api.data(), 0), 0);
    EXPECT_EQ(wire, Hex("0001 0002 03 000000 00000000"));
    // This request has no way back: direction 1 fails with error 17 and must not write to the
    // application's buffer.
    Bytes untouched(12, 0xEE);
    EXPECT_EQ(ConvertSpareDiskHostToNet(wire.data(), untouched.data(), 1), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(untouched, Bytes(12, 0xEE));
}

TEST(RaidRecords, ArrayConfigurationThroughItsStep) {
    // The 48 zero digits are 24 bytes, which brings the 24 bytes before them to 48, the value 0x30
    // in the size word.
    const Bytes wire = Hex("00000030 0001 0002 0003 0004 05 06 07 08 0009 000A 0B 000000" + std::string(48, '0'));
    const Bytes api = Hex("30000000 0100 0200 0300 0400 05 06 07 08 0900 0A00 0B 000000" + std::string(48, '0'));
    ASSERT_EQ(wire.size(), 48u);
    Bytes w = wire, a(48, 0xEE);
    ASSERT_EQ(ConvertRaidCfgParam(0x10A3, w.data(), 48, a.data(), 48, 1), 0);
    EXPECT_EQ(a, api);
    Bytes back(48, 0xEE), in = api;
    ASSERT_EQ(ConvertRaidCfgParam(0x10A3, back.data(), 48, in.data(), 48, 0), 0);
    EXPECT_EQ(back, wire);
    // Another id is not this step's; a wrong device size word is error 6.
    EXPECT_EQ(ConvertRaidCfgParam(0x10A2, w.data(), 48, a.data(), 48, 1), -2);
    // 0x2F is 47, one less than the record size, while the span passed is still 48, so only the
    // size word can cause the refusal.
    Put(w, 0, "0000002F");
    Bytes untouched(48, 0xEE);
    EXPECT_EQ(ConvertRaidCfgParam(0x10A3, w.data(), 48, untouched.data(), 48, 1), -1);
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(untouched, Bytes(48, 0xEE));

    // The converter chain reaches the step by the conversion id of SDK 1134.
    CFG_PARAM p;
    memset(&p, 0, sizeof p);
    p.dwCommand = 1134;
    p.dwInterComm = 0x10A3;
    p.dwDirection = 1;
    // A fresh copy of `wire` is needed because the size word in `w` was changed above.
    Bytes chainWire = wire, chainApi(48, 0xEE);
    p.struTempBuf = {chainWire.data(), 48};
    p.struSdkBuf = {chainApi.data(), 48};
    ASSERT_TRUE(ConvertCfgParamChain(&p)) << LastError();
    EXPECT_EQ(chainApi, api);
}

}  // namespace
