// Picture and compression records against literal fixtures: bits, grids,
// schedules, the 704 x 576 clamping with its write-back, the short device
// form of the oldest devices and the stream type byte.
#include "RecordFixtures.h"

namespace {

using namespace recordtest;

TEST(PictureRecords, V30Record) {
    // Flag sets shrink to bits on the device side, which is why 7752 application bytes fit into
    // 1968.
    Bytes wire(1968, 0), api(7752, 0);
    Put(wire, 0, "000007B0"), Put(api, 0, "481E0000");
    PutText(wire, 4, "cam"), PutText(api, 4, "cam");
    Put(wire, 36, "00000001"), Put(api, 36, "01000000");
    Put(wire, 40, "D0"), Put(api, 40, "D0");
    Put(wire, 103, "D1"), Put(api, 103, "D1");
    Put(wire, 104, "00000002"), Put(api, 104, "02000000");
    // Exactly (704, 576) is still allowed, so this record comes through a set unchanged.
    Put(wire, 108, "02C00240"), Put(api, 108, "C0024002");  // name at (704, 576)
    Put(wire, 112, "00000005"), Put(api, 112, "05");         // value 2 in a word
    Put(wire, 116, "00000003"), Put(api, 116, "03000000");
    Put(wire, 120, "01"), Put(api, 120, "01");
    // The set has 96 flags in 12 bytes, counted from the low bit of the first byte: byte 131 is
    // the twelfth, its top bit is flag 95, at 120 + 95 = 215.
    Put(wire, 131, "80"), Put(api, 215, "01");
    Put(wire, 136, "01020304"), Put(api, 216, "01020304");
    Put(wire, 359, "FF"), Put(api, 439, "FF");
    Put(wire, 360, "00000006"), Put(api, 440, "06");
    Put(wire, 364, "00000004"), Put(api, 444, "04000000");
    Put(wire, 368, "02"), Put(api, 449, "01");
    Put(wire, 384, "0A"), Put(api, 544, "0A");
    Put(wire, 608, "01"), Put(api, 768, "01");               // grid row 0, cell 0
    // A grid row is 12 device bytes or 96 application bytes, so row 1 starts at 608 + 12 = 620 and
    // 768 + 96 = 864. With 64 rows the last cell is at 768 + 64 * 96 - 1 = 6911.
    Put(wire, 620, "01"), Put(api, 864, "01");               // row 1, cell 0
    Put(wire, 1375, "80"), Put(api, 6911, "01");             // row 63, cell 95
    Put(wire, 1376, "010203"), Put(api, 6912, "010203");
    Put(wire, 1380, "00000007"), Put(api, 6916, "07000000");
    Put(wire, 1384, "04"), Put(api, 6922, "01");
    Put(wire, 1400, "0B"), Put(api, 7016, "0B");
    Put(wire, 1624, "01"), Put(api, 7240, "01");
    // This set has only 64 flags, so its last is at 7240 + 63 = 7303, and the device bytes from
    // 1632 to 1639 carry nothing.
    Put(wire, 1631, "80"), Put(api, 7303, "01");
    Put(wire, 1640, "00000008"), Put(api, 7304, "08000000");
    Put(wire, 1644, "0010002000300040"), Put(api, 7308, "1000200030004000");
    Put(wire, 1652, "00000009"), Put(api, 7316, "09000000");
    Put(wire, 1656, "08"), Put(api, 7323, "01");
    Put(wire, 1895, "0C"), Put(api, 7639, "0C");
    Put(wire, 1896, "0000000A"), Put(api, 7640, "0A000000");
    Put(wire, 1900, "0001000200030004"), Put(api, 7644, "0100020003000400");
    Put(wire, 1924, "0005000600070008"), Put(api, 7668, "0500060007000800");
    Put(wire, 1932, "0000000B"), Put(api, 7676, "0B000000");
    Put(wire, 1936, "006400C8"), Put(api, 7680, "6400C800");
    Put(wire, 1940, "0102030405"), Put(api, 7684, "0102030405");
    ExpectBothWays(0x104F, wire, api);
}

TEST(PictureRecords, PositionsAreClampedAndWrittenBack) {
    struct Case {
        const char *name;
        size_t apiAt, wireAt;
        const char *given;     // application u16 values (host order)
        const char *clamped;   // the same after the set
        const char *sent;      // device bytes
    };
    // A rectangle is x, y, width, height. The position is limited first, then the size to the room
    // left: x 700 leaves 4 of a width of 100, x 800 becomes 704 and leaves 0. For y 320 a height
    // of 256 just reaches 576, and 257 is cut to 256.
    const Case cases[] = {
        {"rectangle x 700 width 100", 7308, 1644, "BC02 0000 6400 0A00", "BC02 0000 0400 0A00", "02BC 0000 0004 000A"},
        {"rectangle x 800", 7308, 1644, "2003 0000 6400 0A00", "C002 0000 0000 0A00", "02C0 0000 0000 000A"},
        {"rectangle height reaching 576", 7644, 1900, "0000 4001 0000 0001", "0000 4001 0000 0001",
         "0000 0140 0000 0100"},
        {"rectangle height beyond 576", 7668, 1924, "0000 4001 0000 0101", "0000 4001 0000 0001",
         "0000 0140 0000 0100"},
        {"name position 800, 600", 108, 108, "2003 5802", "C002 4002", "02C0 0240"},
        {"second position inside", 7680, 1936, "0A00 1400", "0A00 1400", "000A 0014"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The device buffer starts as 0xEE, so zeros in the expected bytes prove that the set
        // wrote them.
        Bytes api(7752, 0), wire(1968, 0xEE);
        Put(api, 0, "481E0000");
        Put(api, c.apiAt, c.given);
        ASSERT_EQ(Convert(ConvertStep::Base, 0x104F, wire, api, 0), 0);
        const Bytes clamped = Hex(c.clamped), sent = Hex(c.sent);
        // The set also changes its input: the caller's record must afterwards hold the same
        // limited values that went to the device, in host order.
        EXPECT_EQ(Bytes(api.begin() + (long)c.apiAt, api.begin() + (long)(c.apiAt + clamped.size())), clamped)
            << "written back into the caller's record";
        EXPECT_EQ(Bytes(wire.begin() + (long)c.wireAt, wire.begin() + (long)(c.wireAt + sent.size())), sent);
    }
}

// Fields 0-507 of the 556- and 532-byte device forms (grid settings: `settings` bytes).
void PicCommon(Bytes &wire, Bytes &api, const char *settings) {
    PutText(wire, 4, "lobby"), PutText(api, 4, "lobby");
    Put(wire, 36, "00000001"), Put(api, 36, "01000000");
    Put(wire, 40, "01020304"), Put(api, 40, "01020304");
    Put(wire, 44, "00000002"), Put(api, 44, "02000000");
    Put(wire, 48, "00100020"), Put(api, 48, "10002000");
    // A four-byte device number ends up in a single application byte.
    Put(wire, 52, "00000009"), Put(api, 52, "09");
    Put(wire, 56, "00000003"), Put(api, 56, "03000000");
    Put(wire, 60, "0000000B"), Put(api, 60, "01010001");        // bits 0-3
    Put(wire, 64, "0102"), Put(api, 64, "0102");
    Put(wire, 175, "FF"), Put(api, 175, "FF");
    // Flags are counted within a 32-bit number sent high byte first, so flag 0 is in the fourth
    // byte, unlike in record 0x104F. 0x00200001 has bits 0 and 21 set, giving cells 176 and 176 +
    // 21 = 197. A row is 4 device bytes or 22 cells.
    Put(wire, 176, "00200001"), Put(api, 176, "01"), Put(api, 197, "01");  // row 0, cells 0 and 21
    Put(wire, 244, "00000002"), Put(api, 176 + 17 * 22 + 1, "01");         // row 17, cell 1
    Put(wire, 248, settings), Put(api, 572, settings);
    Put(wire, 252, "00000004"), Put(api, 576, "04000000");
    Put(wire, 256, "00000001"), Put(api, 580, "01");
    Put(wire, 260, "0A"), Put(api, 584, "0A");
    // Bit 15 of the number at 372 is flag 15 of the set that starts at 696, hence 711.
    Put(wire, 372, "00008000"), Put(api, 711, "01");            // second flag 15
    Put(wire, 376, "00000005"), Put(api, 712, "05000000");
    Put(wire, 380, "0001000200030004"), Put(api, 716, "0100020003000400");
    Put(wire, 388, "00000006"), Put(api, 724, "06000000");
    Put(wire, 392, "00000008"), Put(api, 731, "01");
    Put(wire, 507, "0B"), Put(api, 843, "0B");
}

TEST(PictureRecords, ExtendedRecord) {
    Bytes wire(556, 0), api(892, 0);
    Put(wire, 0, "0000022C"), Put(api, 0, "7C030000");
    PicCommon(wire, api, "0A0B0C");
    Put(wire, 508, "00000007"), Put(api, 844, "07000000");
    Put(wire, 512, "0001000200030004"), Put(api, 848, "0100020003000400");
    // This form has four rectangles from 512 to 543 where the 532-byte form has one. The three
    // extra ones take 24 bytes, which moves the later fields from 520, 524 and 528 to 544, 548 and
    // 552.
    Put(wire, 536, "0005000600070008"), Put(api, 872, "0500060007000800");
    Put(wire, 544, "0000000C"), Put(api, 880, "0C000000");
    Put(wire, 548, "00640032"), Put(api, 884, "64003200");
    Put(wire, 552, "01020304"), Put(api, 888, "01020304");
    ExpectBothWays(0x100F, wire, api);
}

TEST(PictureRecords, OldRecordInBothDeviceForms) {
    Bytes wire(532, 0), api(868, 0);
    Put(wire, 0, "00000214"), Put(api, 0, "64030000");
    PicCommon(wire, api, "0A0B");
    Put(wire, 508, "00000007"), Put(api, 844, "07000000");
    Put(wire, 512, "0001000200030004"), Put(api, 848, "0100020003000400");
    Put(wire, 520, "0000000C"), Put(api, 856, "0C000000");
    Put(wire, 524, "00640032"), Put(api, 860, "64003200");
    Put(wire, 528, "010203"), Put(api, 864, "010203");
    ExpectBothWays(0x1002, wire, api, 0x01031501);
    // The third grid-settings byte is not carried.
    Bytes third = wire;
    // Byte 250 is set on the device side only, and the application record must stay as it was.
    Put(third, 250, "0C");
    ExpectGet(0x1002, third, api, 0x01031501);

    // Devices before 1.3 build 2005-04-01: the 196-byte form without schedules.
    Bytes shortWire(196, 0), shortApi(868, 0);
    // The short form lacks three blocks of 112 bytes: 532 - 3 * 112 = 196 (0xC4). The application
    // record keeps its size, and its bytes for those blocks are expected to be zero.
    Put(shortWire, 0, "000000C4"), Put(shortApi, 0, "64030000");
    PutText(shortWire, 4, "gate"), PutText(shortApi, 4, "gate");
    Put(shortWire, 36, "00000001"), Put(shortApi, 36, "01000000");
    Put(shortWire, 48, "00100020"), Put(shortApi, 48, "10002000");
    Put(shortWire, 52, "00000009"), Put(shortApi, 52, "09");
    Put(shortWire, 56, "00000003"), Put(shortApi, 56, "03000000");
    Put(shortWire, 60, "00000001"), Put(shortApi, 60, "01");
    // With the first block gone the grid starts at 64, so row 17 is at 64 + 17 * 4 = 132, while
    // the application's grid stays at 176.
    Put(shortWire, 64, "00000001"), Put(shortApi, 176, "01");
    Put(shortWire, 132, "00200000"), Put(shortApi, 176 + 17 * 22 + 21, "01");
    Put(shortWire, 136, "0A0B"), Put(shortApi, 572, "0A0B");
    Put(shortWire, 140, "00000004"), Put(shortApi, 576, "04000000");
    Put(shortWire, 144, "00000002"), Put(shortApi, 581, "01");
    Put(shortWire, 148, "00000001"), Put(shortApi, 696, "01");
    Put(shortWire, 152, "00000005"), Put(shortApi, 712, "05000000");
    Put(shortWire, 156, "0001000200030004"), Put(shortApi, 716, "0100020003000400");
    Put(shortWire, 164, "00000006"), Put(shortApi, 724, "06000000");
    Put(shortWire, 168, "00000008"), Put(shortApi, 731, "01");
    Put(shortWire, 172, "00000007"), Put(shortApi, 844, "07000000");
    Put(shortWire, 176, "000A0014001E0028"), Put(shortApi, 848, "0A0014001E002800");
    Put(shortWire, 184, "0000000C"), Put(shortApi, 856, "0C000000");
    Put(shortWire, 188, "00640032"), Put(shortApi, 860, "64003200");
    Put(shortWire, 192, "010203"), Put(shortApi, 864, "010203");
    ExpectBothWays(0x1002, shortWire, shortApi, 0x01031500);
    // A device between the two thresholds that sends the long form: error 6.
    ExpectRefused(0x1002, wire, Bytes(868, 0x5A), 1, 6, 0x01031500);
}

TEST(CompressionRecords, StreamTypeByte) {
    Bytes wire(28, 0), api(28, 0);
    Put(wire, 0, "0000001C"), Put(api, 0, "1C000000");
    // The application's type is one lower than the device's, 1 becoming 0, and bit 7 is left
    // alone, so 0x81 reads as 0x80.
    Put(wire, 4, "81 0A0B0C 00000100 00000200"), Put(api, 4, "80 0A0B0C 00010000 00020000");  // bit 7 kept
    Put(wire, 16, "02 0D0E0F 00000300 00000400"), Put(api, 16, "01 0D0E0F 00030000 00040000");
    // Get and set need separate expectations: a device 2 reads as 1, but 1 is sent as 3.
    ExpectGet(0x1003, wire, api);
    Bytes sent = wire;
    Put(sent, 16, "03");  // the application's 1 goes out as 3
    ExpectSet(0x1003, api, sent);
    Put(api, 16, "00"), Put(sent, 16, "01");
    ExpectSet(0x1003, api, sent);
    // Type 1 on the device and 0 in the application convert into each other without loss, so one
    // pair of records serves both directions.
    Put(wire, 4, "01"), Put(api, 4, "00");
    Put(wire, 16, "01");
    ExpectBothWays(0x1003, wire, api);
}

TEST(CompressionRecords, StreamCompressionAndExtendedRecords) {
    Bytes wire(116, 0), api(116, 0);
    Put(wire, 0, "00000074"), Put(api, 0, "74000000");
    // Four entries of 28 bytes follow the size. Of each, bytes 0 to 18 are converted: the type,
    // three copied bytes, two 32-bit numbers, a 16-bit number and five copied bytes.
    Put(wire, 4, "01 010203 00000010 00000020 0030 0405060708"), Put(api, 4, "00 010203 10000000 20000000 3000 0405060708");
    Put(wire, 32, "01"), Put(api, 32, "00");
    Put(wire, 60, "81 112233"), Put(api, 60, "80 112233");   // bit 7 kept in the third entry
    Put(wire, 88, "01 000000 00000001"), Put(api, 88, "00 000000 01000000");
    Put(wire, 106, "0A"), Put(api, 106, "0A");
    ExpectBothWays(0x1067, wire, api);
    Bytes tail = wire;
    Put(tail, 23, "FF"), Put(tail, 115, "FF");  // +19 to +27 of an entry are not converted
    ExpectGet(0x1067, tail, api);
    // Bit 7 does not disturb the type mapping: 0x81 is type 1 with the bit set and goes out as
    // 0x83.
    Put(api, 60, "81"), Put(wire, 60, "83");
    ExpectSet(0x1067, api, wire);

    Bytes ex(36, 0), exApi(36, 0);
    Put(ex, 0, "00000024"), Put(exApi, 0, "24000000");
    // The extended record has two entries of 16 bytes, at 4 and 20, with the same type rule but
    // only two copied bytes at the end.
    Put(ex, 4, "01 010203 00000001 00000002 0003 0405"), Put(exApi, 4, "00 010203 01000000 02000000 0300 0405");
    Put(ex, 20, "01 060708 00000004 00000005 0006 090A"), Put(exApi, 20, "00 060708 04000000 05000000 0600 090A");
    ExpectBothWays(0x101B, ex, exApi);
    Put(ex, 20, "03"), Put(exApi, 20, "01");  // a device 3 reads as 1, and 1 goes out as 3
    ExpectBothWays(0x101B, ex, exApi);
}

}  // namespace
