// The newer configuration records by conversion id and by SDK command
// against literal device and application records: a get of the device
// record gives the application record, a set of that gives the device record
// back; then the records with rules of their own (device type names, date
// unions, one-direction records, size words that are only written) and the
// size words each record refuses.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "base/globalcontrol/GlobalCtrl.h"
#include "common/SdkLogCapture.h"
#include "config/ConfigTestUtil.h"
#include "module/config/ConvertBaseParam.h"

namespace {

using namespace cfg;
using configtest::Bytes;
using configtest::FirstDifference;
using configtest::Hex;
using configtest::LastError;
using configtest::Put;
using configtest::PutLE16;
using configtest::PutLE32;
using configtest::PutText;

constexpr uint32_t kVersion = 0x0400FFFF;


// A converter step by its key: conversion id (Base) or SDK command (BaseByCmd).
int32_t Convert(ConvertStep step, uint32_t key, Bytes &wire, Bytes &api, int32_t direction) {
    // The two key spaces have separate entry points, so a number such as 6001 means nothing
    // without its step.
    if (step == ConvertStep::Base)
        return ConvertBaseCfgParam(key, wire.data(), (uint32_t)wire.size(), api.data(), (uint32_t)api.size(),
                                   direction, kVersion);
    return ConvertBaseCfgParamByCmd(key, wire.data(), (uint32_t)wire.size(), api.data(), (uint32_t)api.size(),
                                    direction, kVersion);
}

// One record as it should look on each side. The two flags exclude a direction for records that
// refuse it.
struct Fixture {
    const char *name;
    ConvertStep step;
    uint32_t key;
    Bytes wire;
    Bytes api;
    bool get = true;
    bool set = true;
};

// Fixtures: device record, then the application record written at the same
// offsets in host order.
std::vector<Fixture> Fixtures() {
    std::vector<Fixture> out;
    // Both records start zeroed and fill writes the non-zero fields, so a byte that fill does not
    // mention is expected to be zero after the conversion too.
    auto add = [&](const char *name, ConvertStep step, uint32_t key, size_t wireSize, size_t apiSize,
                   const std::function<void(Bytes &, Bytes &)> &fill, bool get = true, bool set = true) {
        Fixture f{name, step, key, Bytes(wireSize, 0), Bytes(apiSize, 0), get, set};
        fill(f.wire, f.api);
        out.push_back(f);
    };
    const ConvertStep B = ConvertStep::Base, C = ConvertStep::BaseByCmd;
    add("1100 device with a type word", B, 0x107B, 180, 180, [](Bytes &w, Bytes &a) {
        Put(w, 0, "000000B4");
        PutLE32(a, 0, 180);
        PutText(w, 4, "DEVICE-NAME");
        PutText(a, 4, "DEVICE-NAME");
        Put(w, 36, "00000001 00000002");
        PutLE32(a, 36, 1);
        PutLE32(a, 40, 2);
        Put(w, 92, "00000003");
        PutLE32(a, 92, 3);
        Put(w, 112, "00000008");
        PutLE32(a, 112, 8);
        Put(w, 120, "0A0B");
        Put(a, 120, "0A0B");
        // 500 is a real type number and is passed on. The value FFFF is treated differently, as
        // the test of the type byte shows.
        Put(w, 138, "01F4");
        PutLE16(a, 138, 500);
        PutText(w, 140, "TYPE-NAME");
        PutText(a, 140, "TYPE-NAME");
        Put(w, 170, "CC");
        Put(a, 170, "CC");
    });
    add("1112", B, 0x107C, 244, 244, [](Bytes &w, Bytes &a) {
        // A byte with three zero bytes behind it, then two u16 that are turned one by one: 0102
        // 0304 becomes 0201 0403.
        Put(w, 0, "000000F4 07 000000 0102 0304");
        PutLE32(a, 0, 244);
        Put(a, 4, "07 000000 0201 0403");
        PutText(w, 12, "first");
        PutText(a, 12, "first");
        // Two steps of 32 bytes behind the first text, which checks the distance between the
        // texts.
        PutText(w, 76, "third");
        PutText(a, 76, "third");
        Put(w, 140, "1234");
        PutLE16(a, 140, 0x1234);
    });
    add("11070 with an address record", B, 0x1091, 164, 284, [](Bytes &w, Bytes &a) {
        Put(w, 0, "000000A4 0050 09");
        PutLE32(a, 0, 284);
        PutLE16(a, 4, 0x50);
        a[6] = 9;
        // This address has its first octet first, while record 6111 below stores the last octet
        // first. Using the wrong reader would give 1.1.168.192.
        Put(w, 76, "C0A80101");  // 192.168.1.1 in network order
        PutText(a, 76, "192.168.1.1");
        PutText(a, 92, "::");
        PutText(w, 100, "text at 100");
        // The address texts need 120 bytes more than the binary form, so what follows them moves
        // from 100 to 220 and the record grows from 164 to 284.
        PutText(a, 220, "text at 100");
    });
    add("1240 date modes 0, 1, 2", B, 0x1092, 2340, 2340, [](Bytes &w, Bytes &a) {
        Put(w, 0, "00000924");
        PutLE32(a, 0, 2340);
        // Entries are 68 bytes apart and the second byte is the date mode. Mode 0 carries four
        // bytes and mode 1 six, both unchanged.
        Put(w, 4, "01 00 0000 11223344");
        Put(a, 4, "01 00 0000 11223344");
        PutText(w, 20, "entry 0");
        PutText(a, 20, "entry 0");
        Put(w, 72, "02 01 0000 AABBCCDDEEFF");
        Put(a, 72, "02 01 0000 AABBCCDDEEFF");
        // Mode 2 is the one with numbers inside: the u16 07E7 and 0102 are turned, the single
        // bytes around them are not.
        Put(w, 140, "03 02 0000 07E7 0C 1F 0102 03 04");
        Put(a, 140, "03 02 0000 E707 0C 1F 0201 03 04");
    });
    add("1252 entries", B, 0x1094, 92, 92, [](Bytes &w, Bytes &a) {
        Put(w, 0, "0000005C 0102 03");
        PutLE32(a, 0, 92);
        Put(a, 4, "0201 03");
        // These look like words but are byte strings: their order must not change, unlike the u16
        // at 4.
        Put(w, 8, "AABBCCDD EEFF");
        Put(a, 8, "AABBCCDD EEFF");
        Put(w, 64, "01020304 0506");
        Put(a, 64, "01020304 0506");
    });
    add("1280 names with strides", B, 0x1098, 880, 1840, [](Bytes &w, Bytes &a) {
        Put(w, 0, "00000370 0001 0002 00000003");
        PutLE32(a, 0, 1840);
        Put(a, 4, "0100 0200 03000000");
        // The last of 32 names. A name takes 16 bytes on the wire and 36 in the application
        // record, so the next table starts at 32 + 16 x 32 = 544 and at 32 + 36 x 32 = 1184.
        PutText(w, 32 + 16 * 31, "name-31");
        PutText(a, 32 + 36 * 31, "name-31");
        PutText(w, 544 + 16 * 15, "alias-15");
        PutText(a, 1184 + 36 * 15, "alias-15");
        // The last of 16 entries; behind it come 544 + 256 = 800 and 1184 + 576 = 1760, the
        // offsets of the byte below.
        Put(w, 800, "7E");
        Put(a, 1760, "7E");
    });
    add("6111 addresses as texts", B, 0x10A1, 240, 360, [](Bytes &w, Bytes &a) {
        Put(w, 0, "000000F0 0001 0002 0A01A8C0");  // 192.168.1.10, last octet first
        PutLE32(a, 0, 360);
        PutLE16(a, 4, 1);
        PutLE16(a, 6, 2);
        PutText(a, 8, "192.168.1.10");
        // The 16 bytes stay in network order and become the shortened text. From here on
        // application offsets are 120 higher than wire offsets.
        Put(w, 12, "FE800000000000000000000000000001");
        PutText(a, 24, "fe80::1");
        Put(w, 32, "0011 0022");
        PutLE16(a, 152, 0x11);
        PutLE16(a, 154, 0x22);
        Put(w, 64, "0033 0044");
        PutLE16(a, 184, 0x33);
        PutLE16(a, 186, 0x44);
        PutText(w, 80, "block");
        PutText(a, 200, "block");
        w[144] = 0x55;
        a[264] = 0x55;
    });
    add("6116", B, 0x10A5, 812, 812, [](Bytes &w, Bytes &a) {
        Put(w, 0, "0000032C 00000001");
        PutLE32(a, 0, 812);
        PutLE32(a, 4, 1);
        Put(w, 88, "00000002 0304 0506");
        // 0304 is two single bytes and stays, 0506 is a u16 and is turned. The same pattern
        // returns at 352.
        PutLE32(a, 88, 2);
        Put(a, 92, "0304 0605");
        PutText(w, 96, "url one");
        PutText(a, 96, "url one");
        Put(w, 352, "0708 090A");
        Put(a, 352, "0708 0A09");
        PutText(w, 356, "url two");
        PutText(a, 356, "url two");
    });
    add("9005", B, 0x5073, 40, 40, [](Bytes &w, Bytes &a) {
        Put(w, 0, "00000028 0102");
        PutLE32(a, 0, 40);
        Put(a, 4, "0102");
    });
    add("1114 text blocks", C, 1114, 320, 320, [](Bytes &w, Bytes &a) {
        Put(w, 0, "00000140 010203 000000 0405");
        PutLE32(a, 0, 320);
        Put(a, 4, "010203 000000 0504");
        Put(w, 140, "0607");
        PutLE16(a, 140, 0x0607);
        PutText(w, 216, "second block");
        PutText(a, 216, "second block");
        Put(w, 248, "0A0B0C");
        Put(a, 248, "0A0B0C");
        PutText(w, 272, "last text");
        PutText(a, 272, "last text");
    });
    add("6001 byte 3", C, 6001, 36, 40, [](Bytes &w, Bytes &a) {
        // The device record has no size word. The application record puts its own, 40, in front,
        // so wire byte 0 becomes byte 4.
        w[0] = 3;
        PutLE32(a, 0, 40);
        a[4] = 3;
    });
    add("6013 entries", C, 6013, 1028, 1028, [](Bytes &w, Bytes &a) {
        Put(w, 0, "00000404");
        PutLE32(a, 0, 1028);
        // The last of 64 entries of 16 bytes, at offset 1012; it ends exactly at 1028.
        Put(w, 4 + 16 * 63, "0102 0304 00000005");
        Put(a, 4 + 16 * 63, "0102 0403 05000000");
    });
    add("9009", C, 9009, 60, 60, [](Bytes &w, Bytes &a) {
        Put(w, 0, "0000003C 0102030405");
        PutLE32(a, 0, 60);
        Put(a, 4, "0102030405");
        Put(w, 16, "00000006 00000007 0008 0009");
        Put(a, 16, "06000000 07000000 0800 0900");
    });
    add("6009 receive only", C, 6009, 48, 52, [](Bytes &w, Bytes &a) {
        // No size word on the wire: the converter supplies the 52 (0x34) itself and moves the rest
        // four bytes back.
        Put(w, 0, "00000001 00000002 00000003 00000004");
        Put(a, 0, "34000000 01000000 02000000 03000000 04000000");
    }, true, false);
    add("6008 send only", C, 6008, 64, 68, [](Bytes &w, Bytes &a) {
        // The application size word is left at zero on purpose, since this set is expected to
        // succeed without looking at it.
        PutText(w, 0, "first-text");
        PutText(a, 4, "first-text");
        PutText(w, 16, "second-text");
        PutText(a, 20, "second-text");
    }, false, true);
    return out;
}

TEST(CfgRecords, LiteralFixturesBothWays) {
    for (const Fixture &f : Fixtures()) {
        SCOPED_TRACE(f.name);
        if (f.get) {
            // Convert takes its buffers by non-const reference, so the fixture is copied and stays
            // as the expected value for the other direction.
            Bytes wire = f.wire;
            Bytes api(f.api.size(), 0);
            ASSERT_EQ(Convert(f.step, f.key, wire, api, 1), 0) << "error " << LastError();
            EXPECT_EQ(FirstDifference(api, f.api), -1) << "get: first difference at this API offset";
        }
        if (f.set) {
            Bytes api = f.api;
            // The export's send buffer starts zeroed; bytes a record does not convert stay so.
            Bytes wire(f.wire.size(), 0);
            ASSERT_EQ(Convert(f.step, f.key, wire, api, 0), 0) << "error " << LastError();
            EXPECT_EQ(FirstDifference(wire, f.wire), -1) << "set: first difference at this wire offset";
        }
    }
}

TEST(CfgRecords, DeviceTypeByteNamesTheType) {
    Bytes wire(180, 0), api(180, 0);
    Put(wire, 0, "000000B4");
    wire[123] = 5;
    // FFFF in the type word means that the type is taken from the byte at 123. Both the number and
    // the name are then filled in on the application side.
    Put(wire, 138, "FFFF");
    ASSERT_EQ(Convert(ConvertStep::Base, 0x107B, wire, api, 1), 0);
    uint16_t type;
    memcpy(&type, api.data() + 138, 2);
    EXPECT_EQ(type, 5);
    // The expected name is asked from the same table the converter uses, so the test does not
    // depend on the wording.
    const char *name = GetGlobalCtrl()->GetDeviceTypeName(5);
    ASSERT_NE(name, nullptr);
    // The name field has 24 bytes and may be full, in which case there is no terminator; hence the
    // bounded length and the cut to 24.
    EXPECT_EQ(std::string((const char *)api.data() + 140, strnlen((const char *)api.data() + 140, 24)),
              std::string(name).substr(0, 24));
    // A name the device sent stays.
    PutText(wire, 140, "OWN NAME");
    ASSERT_EQ(Convert(ConvertStep::Base, 0x107B, wire, api, 1), 0);
    EXPECT_STREQ((const char *)api.data() + 140, "OWN NAME");
}

TEST(CfgRecords, UnknownDateModeLeavesTheUnionAndConvertsTheRest) {
    Bytes wire(2340, 0), api(2340, 0);
    Put(wire, 0, "00000924");
    Put(wire, 4, "01 07 0000 11223344");
    PutText(wire, 20, "kept");
    // A following entry with a valid mode: the unknown one before it must not end the loop.
    Put(wire, 4 + 68, "02 00 0000 55667788");
    // The log has to be set up before the capture object starts to collect from it.
    InitSdkLog();
    SdkLogCapture log;
    ASSERT_EQ(Convert(ConvertStep::Base, 0x1092, wire, api, 1), 0);
    EXPECT_TRUE(log.Contains("Unknown date mode"));
    // The mode byte 07 is passed on as received while the date bytes behind it stay zero.
    EXPECT_EQ(Bytes(api.begin() + 4, api.begin() + 16), Hex("01 07 0000 00000000 00000000"));
    EXPECT_STREQ((const char *)api.data() + 20, "kept");
    EXPECT_EQ(Bytes(api.begin() + 72, api.begin() + 80), Hex("02 00 0000 55667788"));
}

TEST(CfgRecords, RecordsWithRulesOfTheirOwn) {
    // An IPv4 text with a part over 255 goes out as 0.
    Bytes api(360, 0), wire(240, 0xEE);
    PutLE32(api, 0, 360);
    PutText(api, 8, "300.1.1.1");
    // An unreadable address does not make the set fail. The wire is filled with EE, so the four
    // zeros were really written.
    ASSERT_EQ(Convert(ConvertStep::Base, 0x10A1, wire, api, 0), 0);
    EXPECT_EQ(Bytes(wire.begin() + 8, wire.begin() + 12), Hex("00000000"));

    // 6113 and 6114 never fail; 6113 copies four words unchanged.
    Bytes w6113(80, 0xAB), a6113(80, 0xEE);
    // The fill makes the size position nonsense, too, and the call still returns 0. Everything
    // behind the 16 copied bytes must be cleared from EE to zero.
    ASSERT_EQ(Convert(ConvertStep::Base, 0x10A2, w6113, a6113, 1), 0);
    Bytes want6113(80, 0);
    memset(want6113.data(), 0xAB, 16);
    EXPECT_EQ(a6113, want6113);
    Bytes w6114(152, 0xFF), a6114(272, 0);
    ASSERT_EQ(Convert(ConvertStep::Base, 0x10A4, w6114, a6114, 1), 0);
    EXPECT_STREQ((const char *)a6114.data(), "255.255.255.255");

    // 6126 copies 64 bytes and leaves 68-579 zero.
    Bytes w6126(580, 0x5A), a6126(580, 0xEE);
    // 0x244 is 580, the full size, although just the 64 bytes behind this word are carried. The EE
    // fill shows that the remainder is cleared.
    Put(w6126, 0, "00000244");
    ASSERT_EQ(Convert(ConvertStep::BaseByCmd, 6126, w6126, a6126, 1), 0);
    EXPECT_EQ(Bytes(a6126.begin() + 4, a6126.begin() + 68), Bytes(64, 0x5A));
    EXPECT_EQ(Bytes(a6126.begin() + 68, a6126.end()), Bytes(512, 0));
}

TEST(CfgRecords, SizeWordsAndDirectionsTheRecordsRefuse) {
    // One conversion with a chosen size word in an otherwise zero record, and the return value and
    // last error it must give.
    struct Case {
        const char *name;
        ConvertStep step;
        uint32_t key;
        size_t wireSize, apiSize;
        int32_t direction;
        std::string sizeHex;  // the size word of the source record (hex, as it lies in memory)
        int32_t result;
        SdkErrorCode error;
    };
    // The records do not agree on their errors: a wrong size on a set is 17 for 1252 but 6 for
    // 9005 and 6140, and 9013 reports 17 for a wrong device size. Each record's own behaviour is
    // fixed here, so a common size check for all of them would break cases.
    const Case cases[] = {
        {"1112 device size 243", ConvertStep::Base, 0x107C, 244, 244, 1, "000000F3", -1, 6},
        {"1112 set does not check the application size", ConvertStep::Base, 0x107C, 244, 244, 0, "00000000", 0, 0},
        {"1252 set checks the application size", ConvertStep::Base, 0x1094, 92, 92, 0, "5B000000", -1, 17},
        {"9005 get of a wrong size is 6", ConvertStep::Base, 0x5073, 40, 40, 1, "00000027", -1, 6},
        {"9005 set of a wrong size is 6 too", ConvertStep::Base, 0x5073, 40, 40, 0, "27000000", -1, 6},
        {"6140 set of a wrong size is 6", ConvertStep::BaseByCmd, 6140, 36, 36, 0, "23000000", -1, 6},
        {"6008 asked with direction 1", ConvertStep::BaseByCmd, 6008, 64, 68, 1, "00000000", -1, 17},
        {"6009 asked with direction 0", ConvertStep::BaseByCmd, 6009, 48, 52, 0, "34000000", -1, 17},
        {"9013 device size 1300", ConvertStep::BaseByCmd, 9013, 1316, 1316, 1, "00000514", -1, 17},
        {"9013 set converts nothing and succeeds", ConvertStep::BaseByCmd, 9013, 1316, 1316, 0, "00000000", 0, 0},
        {"6013 has no size check", ConvertStep::BaseByCmd, 6013, 1028, 1028, 1, "00000001", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Accepted cases expect 0 as the last error, so the value from the case before must not
        // remain.
        SetSdkLastError(0);
        Bytes wire(c.wireSize, 0), api(c.apiSize, 0);
        // The size word belongs in the record being read: the device record on a get, with the
        // high byte first, and the application record on a set, with the low byte first.
        Put(c.direction == 1 ? wire : api, 0, c.sizeHex);
        EXPECT_EQ(Convert(c.step, c.key, wire, api, c.direction), c.result);
        EXPECT_EQ(LastError(), c.error);
    }
    // 9013's set leaves the device record as it was.
    Bytes wire(1316, 0xEE), api(1316, 0);
    // A return of 0 alone does not show whether bytes were written; the EE fill does.
    ASSERT_EQ(Convert(ConvertStep::BaseByCmd, 9013, wire, api, 0), 0);
    EXPECT_EQ(wire, Bytes(1316, 0xEE));
}

TEST(CfgRecords, TablesAreValid) {
    // Filled with the reason when the tables are refused, and printed with the failure.
    std::string why;
    EXPECT_TRUE(ValidateConverterTables(&why)) << why;
}

}  // namespace
