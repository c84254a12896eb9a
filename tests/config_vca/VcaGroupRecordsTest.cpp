// Traffic records, the 1145 group, the records of the PTZ and analysis query
// exports and the lookup rows of the analysis commands, against literal
// fixtures.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "config/ConfigTestUtil.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertVcaCfg.h"
#include "module/config/LookupCfgCmd.h"

namespace {

using namespace cfg;
using configtest::Bytes;
using configtest::FirstDifference;
using configtest::Hex;
using configtest::LastError;
using configtest::Put;
using configtest::PutFloat;
using configtest::PutLE16;
using configtest::PutLE32;
using configtest::PutText;

// Checks analysis and traffic records against literal bytes, then checks which conversion id,
// device command and buffer sizes the lookup gives for a command. Thin wrappers pass whole buffers
// to the converters, with direction 1 for device to application and 0 for the reverse. Some
// refusals set an error and others leave it alone, so the last error is cleared before a call
// whose error is examined. Error numbers for a wrong size differ between records, which is why the
// tests spell them out.
void ClearError() { SetConfigLastError(0); }

int32_t Its(uint32_t id, Bytes &w, Bytes &a, int32_t direction) {
    return ConvertVcaCfgParam(id, w.data(), (uint32_t)w.size(), a.data(), (uint32_t)a.size(), direction);
}
// Returns 0 on success, -1 on a refusal and -2 for an id that does not belong to the group.
int32_t Group(uint32_t id, Bytes &w, Bytes &a, int32_t direction) {
    return ConvertCfgParam1145(id, w.data(), (uint32_t)w.size(), a.data(), (uint32_t)a.size(), direction);
}
// Returns the error code itself, such as 6 for a wrong device size, where the two wrappers above
// return -1 and leave the code in the last error.
int32_t Kind(const RecordKind &k, Bytes &w, Bytes &a, int32_t direction) {
    return ConvertRecord(k, w.data(), w.size(), a.data(), a.size(), direction);
}

// ---- traffic records ----

TEST(ItsRecords, AddressBlocksOf5063) {
    // Two blocks follow the size word on each side: 4 + 2 * 64 = 132 device bytes and 4 + 2 * 184
    // = 372 application bytes.
    Bytes w(132, 0), a(372, 0);
    Put(w, 0, "00000084"), PutLE32(a, 0, 372);
    // Block 1: network-order address 10.1.2.3, u16, u32, two bytes, u16, u32.
    Put(w, 4, "0A010203"), PutText(a, 4, "10.1.2.3");
    // What follows the address starts at 24 in the device block and at 144 in the application
    // block, because the address becomes text there. 1F90 is 8080 and turns into 90 1F.
    Put(w, 4 + 24, "1F90" "0000" "00000010" "0102" "0003" "00000004");
    Put(a, 4 + 144, "901F" "0000" "10000000" "0102" "0300" "04000000");
    // The second block starts at 4 + 64 = 68 on the wire and at 4 + 184 = 188 in the application
    // record.
    Put(w, 68, "C0A80001"), PutText(a, 188, "192.168.0.1");

    {
        Bytes got(372, 0);
        ASSERT_EQ(Its(0x5063, w, got, 1), 0);
        EXPECT_EQ(FirstDifference(got, a), -1);
        Bytes back(132, 0);
        ASSERT_EQ(Its(0x5063, back, a, 0), 0);
        EXPECT_EQ(FirstDifference(back, w), -1);
    }
}

TEST(ItsRecords, AddressTableOf5065) {
    Bytes w(11884, 0);
    Put(w, 0, "00002E6C");
    // Entry 63, address 5: IPv4 bytes 1, 0, 168, 192 (reversed) and IPv6 2001:db8::1.
    const size_t e = 580 + 172 * 63;
    Put(w, e, "010203"), Put(w, e + 4, "00000001");
    // With e = 11416 this address lies at 11416 + 12 + 120 = 11548. Only the IPv4 part is
    // reversed; the IPv6 bytes are in reading order.
    Put(w, e + 12 + 24 * 5, "0100A8C0" "20010DB8000000000000000000000001");
    // One bit per flag: 0x81 has bits 0 and 7 set, which become the first and the last of eight
    // application bytes at 58168.
    Put(w, 11848, "81");
    Bytes a(58212, 0xEE);
    ASSERT_EQ(Its(0x5065, w, a, 1), 0);
    uint32_t size;
    memcpy(&size, a.data(), 4);
    EXPECT_EQ(size, 58212u);
    // Application entries are 892 bytes against 172 on the wire, since each address grows from 24
    // to 144 bytes. Entry 63 starts at 820 + 56196 = 57016.
    const size_t ae = 820 + 892 * 63;
    EXPECT_EQ(Bytes(a.begin() + ae, a.begin() + ae + 3), Hex("010203"));
    EXPECT_STREQ(reinterpret_cast<const char *>(a.data() + ae + 12 + 144 * 5), "192.168.0.1");
    EXPECT_STREQ(reinterpret_cast<const char *>(a.data() + ae + 12 + 144 * 5 + 16), "2001:db8::1");
    // An all-zero IPv6 address reads as the unspecified address.
    EXPECT_STREQ(reinterpret_cast<const char *>(a.data() + 820 + 12 + 16), "::");
    EXPECT_EQ(Bytes(a.begin() + 58168, a.begin() + 58176), Hex("0100000000000001"));
    // Get only; a wrong device size is 6.
    ClearError();
    // The set is refused with -1 and no error, so a caller cannot tell the reason from the last
    // error.
    EXPECT_EQ(Its(0x5065, w, a, 0), -1);
    EXPECT_EQ(LastError(), 0);
    Put(w, 0, "00002E6D");
    EXPECT_EQ(Its(0x5065, w, a, 1), -1);
    EXPECT_EQ(LastError(), 6);
}

TEST(ItsRecords, OverlapBatchStopsAtAWrongSize) {
    Bytes w(3 * 1560, 0), a(3 * 1560, 0xEE);
    for (int i = 0; i < 3; ++i) Put(w, 1560 * i, "00000618"), Put(w, 1560 * i + 8, "0102" "0A0B0C");
    // The second of three records announces 1559 bytes where 1560 (0x618) is right; the first and
    // third are correct.
    Put(w, 1560, "00000617");
    ClearError();
    const ConverterRow *row = FindConverter(ConvertStep::Batch, 5072);
    ASSERT_TRUE(row && row->batch);
    EXPECT_EQ(ConvertBatchCfgParam(5072, 3, w.data(), (uint32_t)w.size(), a.data(), (uint32_t)a.size(), 1), -1);
    EXPECT_EQ(LastError(), 0);
    Bytes first(1560, 0);
    PutLE32(first, 0, 1560), Put(first, 8, "0201" "0A0B0C");
    EXPECT_EQ(FirstDifference(Bytes(a.begin(), a.begin() + 1560), first), -1);
    // The third record is valid but is not converted after the failure. The remainder reads as
    // zeros and not as the 0xEE fill, so the batch clears the part of the target it does not
    // convert.
    EXPECT_EQ(Bytes(a.begin() + 1560, a.end()), Bytes(2 * 1560, 0));
}

TEST(ItsRecords, AddressWithPort) {
    Bytes w(28, 0), a(148, 0);
    // This record has no size word: the reversed IPv4 address is at 0, sixteen zero bytes of IPv6
    // follow and read as "::", and the port is at 24.
    Put(w, 0, "0100A8C0"), Put(w, 24, "1F90" "05" "06");
    PutText(a, 0, "192.168.0.1"), PutText(a, 16, "::"), Put(a, 144, "901F" "05" "06");
    Bytes got(148, 0);
    ASSERT_EQ(Kind(kIpAddrWithPortKind, w, got, 1), 0);
    EXPECT_EQ(FirstDifference(got, a), -1);
}

// ---- the 1145 group ----

TEST(Cfg1145Records, ShortHeader) {
    // 0x5000: the length is checked only with the flag byte exactly 1.
    Bytes a(104, 0);
    PutLE32(a, 0, 104), Put(a, 4, "07000000"), Put(a, 8, "AABB");
    // The header is a 16-bit length, the flag byte and one more byte. Length 0 with flag 0 and
    // length 0x1234 with flag 3 pass unchecked; 0x68 with flag 1 is checked and equals 104. The
    // application size is 104 in all three cases, so it is not taken from the header.
    for (const char *header : {"0000" "00" "00", "1234" "03" "00", "0068" "01" "00"}) {
        Bytes w(104, 0);
        Put(w, 0, header), Put(w, 4, "00000007"), Put(w, 8, "AABB");
        Bytes got(104, 0xEE);
        ASSERT_EQ(Group(0x5000, w, got, 1), 0) << header;
        EXPECT_EQ(FirstDifference(got, a), -1) << header;
    }
    Bytes w(104, 0);
    // 0x69 is 105, one too many, and flag 1 makes the length count.
    Put(w, 0, "0069" "01" "00");
    ClearError();
    EXPECT_EQ(Group(0x5000, w, a, 1), -1);
    EXPECT_EQ(LastError(), 6);
    // A set writes the length and sets bit 0 of the flag byte.
    Bytes out(104, 0xEE);
    // `a` was the target of the refused get, so these bytes also show that it was left intact. The
    // flag byte comes out as 01 and not EF, so nothing of the 0xEE fill remains in it.
    ASSERT_EQ(Group(0x5000, out, a, 0), 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 12), Hex("00680100" "00000007" "AABB0000"));
}

TEST(Cfg1145Records, FlagsAndAddresses) {
    {   // 0x5001: all 64 channel flags give device bytes 8-15 all 0xFF.
        Bytes a(748, 0), w(692, 0);
        PutLE32(a, 0, 748);
        // Application bytes 8 to 71 hold one flag each and pack into eight device bytes, which
        // accounts for the difference between 748 and 692.
        memset(a.data() + 8, 1, 64);
        ASSERT_EQ(Group(0x5001, w, a, 0), 0);
        EXPECT_EQ(Bytes(w.begin() + 8, w.begin() + 16), Bytes(8, 0xFF));
        // A wrong application size gives 6 here, not the 17 that other records use for it.
        PutLE32(a, 0, 747);
        ClearError();
        EXPECT_EQ(Group(0x5001, w, a, 0), -1);
        EXPECT_EQ(LastError(), 6);
    }
    {   // 0x400C: 32 flags per big-endian word, flag i in bit i.
        Bytes w(492, 0), a(1836, 0);
        Put(w, 0, "01EC0100"), PutLE32(a, 0, 1836);
        // 0x80000001 sets flags 0 and 31 of the first word. 0x00000100 sets flag 8 of the second
        // word, whose flags start 32 bytes further on in the application record.
        Put(w, 12 + 56 + 32, "80000001" "00000100");
        a[12 + 224 + 32 + 0] = 1, a[12 + 224 + 32 + 31] = 1, a[12 + 224 + 64 + 8] = 1;
        Bytes got(1836, 0);
        ASSERT_EQ(Group(0x400C, w, got, 1), 0);
        EXPECT_EQ(FirstDifference(got, a), -1);
        Bytes back(492, 0);
        ASSERT_EQ(Group(0x400C, back, a, 0), 0);
        EXPECT_EQ(FirstDifference(back, w), -1);
    }
    {   // 0x400B: get only, all 608 application bytes written, none a size word.
        Bytes w(132, 0), a(608, 0xEE);
        Put(w, 4, "0102"), Put(w, 20, "0A000001");
        ASSERT_EQ(Group(0x400B, w, a, 1), 0);
        EXPECT_EQ(Bytes(a.begin(), a.begin() + 4), Hex("01020000"));
        EXPECT_STREQ(reinterpret_cast<const char *>(a.data() + 16), "10.0.0.1");
        // The source contains no 0xEE, so a byte that still has this value was never written by
        // the converter.
        for (size_t i = 0; i < a.size(); ++i) ASSERT_NE(a[i], 0xEE) << i;
        ClearError();
        EXPECT_EQ(Group(0x400B, w, a, 0), -1);
        EXPECT_EQ(LastError(), 0);
    }
    {   // 0x5008: a wrong device size is 17; 0x5005: a reversed address.
        Bytes w(216, 0), a(456, 0);
        // 0xD7 is 215 where the record has 216 bytes.
        Put(w, 0, "000000D7");
        ClearError();
        EXPECT_EQ(Group(0x5008, w, a, 1), -1);
        EXPECT_EQ(LastError(), 17);
        Bytes w5(92, 0), a5(212, 0);
        Put(w5, 0, "005C0100"), Put(w5, 4, "0100A8C0");
        ASSERT_EQ(Group(0x5005, w5, a5, 1), 0);
        EXPECT_STREQ(reinterpret_cast<const char *>(a5.data() + 4), "192.168.0.1");
    }
    // -2 means that the id is not handled here, which a caller can tell apart from -1, a failed
    // conversion.
    Bytes w(10, 0), a(10, 0);
    EXPECT_EQ(Group(0x400F, w, a, 1), -2);
}

// ---- PTZ and query records ----

TEST(VcaQueryRecords, TrackModeByMode) {
    {   // Mode 2: a word and eight bytes; no point.
        Bytes w(20, 0), a(24, 0);
        // In this mode the wire and application offsets agree: the word is at 8 and the eight
        // bytes at 12. The application record's last four bytes stay zero.
        Put(w, 0, "00000014" "02" "05" "0000" "00000009" "1122334455667788");
        PutLE32(a, 0, 24), Put(a, 4, "0205"), PutLE32(a, 8, 9), Put(a, 12, "1122334455667788");
        Bytes got(24, 0);
        ASSERT_EQ(Kind(kTrackModeKind, w, got, 1), 0);
        EXPECT_EQ(FirstDifference(got, a), -1);
        Bytes back(20, 0);
        ASSERT_EQ(Kind(kTrackModeKind, back, a, 0), 0);
        EXPECT_EQ(FirstDifference(back, w), -1);
    }
    {   // Mode 1: a point, then eight bytes at API 16.
        Bytes w(20, 0), a(24, 0);
        // Coordinates travel as thousandths: 0x01F4 is 500 and reads as 0.5, 0x00FA is 250 and
        // reads as 0.25. Two floats need eight bytes instead of four, which moves the bytes after
        // them from 12 to 16.
        Put(w, 0, "00000014" "01" "00" "0000" "01F400FA" "1122334455667788");
        PutLE32(a, 0, 24), Put(a, 4, "01"), PutFloat(a, 8, 0.5f), PutFloat(a, 12, 0.25f);
        Put(a, 16, "1122334455667788");
        Bytes got(24, 0);
        ASSERT_EQ(Kind(kTrackModeKind, w, got, 1), 0);
        EXPECT_EQ(FirstDifference(got, a), -1);
    }
    {   // Mode 5: the size and the two head bytes only.
        // The fill makes the device size word 0x33333333 and the get still succeeds, so this kind
        // does not check it. The fill would also show if bytes after the head were copied.
        Bytes w(20, 0x33), a(24, 0);
        Put(w, 4, "0506");
        PutLE32(a, 0, 24), Put(a, 4, "0506");
        Bytes got(24, 0);
        ASSERT_EQ(Kind(kTrackModeKind, w, got, 1), 0);
        EXPECT_EQ(FirstDifference(got, a), -1);
    }
}

TEST(VcaQueryRecords, SmallRecords) {
    {   // Limit angle: four PTZ positions.
        Bytes w(56, 0), a(56, 0);
        Put(w, 0, "09"), Put(w, 28, "0001000200030004"), Put(a, 0, "09"), Put(a, 28, "0100020003000400");
        Bytes got(56, 0);
        ASSERT_EQ(Kind(kLimitAngleKind, w, got, 1), 0);
        EXPECT_EQ(FirstDifference(got, a), -1);
    }
    {   // Patrol track: size checked on a get, written on a set.
        Bytes w(100, 0), a(100, 0);
        // Rows are eight bytes from offset 4: a 16-bit word, a byte and a rest that is not carried
        // over. The 02 at byte 7 therefore has no counterpart in the application record, and row 9
        // starts at 76.
        Put(w, 0, "00000064" "00010002"), Put(w, 4 + 8 * 9, "ABCD" "EF");
        PutLE32(a, 0, 100), Put(a, 4, "0100"), Put(a, 4 + 8 * 9, "CDAB" "EF");
        Bytes got(100, 0);
        ASSERT_EQ(Kind(kPatrolTrackKind, w, got, 1), 0);
        EXPECT_EQ(FirstDifference(got, a), -1);
        Put(w, 0, "00000063");
        EXPECT_EQ(Kind(kPatrolTrackKind, w, got, 1), 6);
    }
    {   // Draw mode and version: gets.
        // The size word is 0x55555555 and is not checked on this get. The application size is
        // written as 12, and the last four bytes come out as zero, not 0x55.
        Bytes w(12, 0x55), a(12, 0xEE);
        Put(w, 4, "01020304");
        ASSERT_EQ(Kind(kVcaDrawModeKind, w, a, 1), 0);
        EXPECT_EQ(a, Hex("0C000000" "01020304" "00000000"));
        Bytes v(20, 0), va(12, 0);
        // Five 16-bit words are swapped and two single bytes follow unchanged. Neither side has a
        // size word, and the remaining eight device bytes have no place in the 12-byte result.
        Put(v, 0, "0001000200030004000507" "08");
        ASSERT_EQ(Kind(kVcaVersionKind, v, va, 1), 0);
        EXPECT_EQ(va, Hex("010002000300040005000708"));
    }
}

// ---- lookup ----

CFG_PARAM Request(uint32_t command, int32_t direction, uint32_t ability1 = 0) {
    // Builds a lookup request with everything zero except the fields set here. bSendChannel starts
    // at 1, so a row that expects 0 proves that the lookup cleared it.
    CFG_PARAM p;
    memset(&p, 0, sizeof(p));
    p.dwCommand = command;
    p.dwDirection = direction;
    p.dwDevVersion = 0x0300209C;
    p.dwAbility1 = ability1;
    p.bSendChannel = 1;
    // The caller's buffer is the output buffer on a get and the SDK buffer on a set. 100000 is
    // larger than the record sizes in the table, so a size replaced by the lookup is easy to
    // recognise.
    if (direction == 1)
        p.struOutBuf.dwBufSize = 100000;
    else
        p.struSdkBuf.dwBufSize = 100000;
    return p;
}

TEST(VcaLookup, Rows) {
    struct Case {
        uint32_t command;
        int32_t direction;
        // Expected conversion id, device command, device record size and application record size
        // after the lookup.
        uint32_t id, dev, wire, api;
        int32_t prefix;
    };
    // A set of a pair row takes the record size too (the caller's record must hold it).
    const Case cases[] = {
        {152, 0, 0x2001, 0x100032, 1740, 3148, 1}, {153, 1, 0x2001, 0x100033, 1740, 3148, 1},
        {164, 0, 0x2008, 0x10004B, 148, 148, 0},  {165, 1, 0x2008, 0x10004C, 148, 148, 0},
        {199, 1, 0x2019, 0x10009C, 44, 44, 0},       {183, 1, 0x2010, 0x100081, 260, 260, 1},
        {403, 0, 0x2020, 0x1000B3, 380, 700, 1},  {5069, 1, 0x5065, 0x115069, 11884, 58212, 1},
        {1170, 1, 0x400A, 0x111300, 124, 360, 0},    {1171, 0, 0x400A, 0x111301, 124, 360, 0},
        {8001, 0, 0x5000, 0x111801, 104, 100000, 1}, {8014, 1, 0x5007, 0x111814, 100, 340, 0},
        {1176, 0, 0x400E, 0x11130B, 48, 100000, 0},  {5011, 1, 0x2030, 0x115032, 3596, 5004, 1},
    };
    for (const Case &c : cases) {
        CFG_PARAM p = Request(c.command, c.direction, 0x08);
        ASSERT_EQ(LookupCfgCmdChain(&p), 0) << c.command;
        EXPECT_EQ(p.dwInterComm, c.id) << c.command;
        EXPECT_EQ(p.dwCommToDVR, c.dev) << c.command;
        EXPECT_EQ(p.struTempBuf.dwBufSize, c.wire) << c.command;
        // On a get this size starts at 0, so the expected value must come from the lookup. On a
        // set it starts at 100000: command 152 replaces it with 3148, while 8001 and 1176 keep the
        // caller's value.
        EXPECT_EQ(p.struSdkBuf.dwBufSize, c.api) << c.command;
        EXPECT_EQ(p.bSendChannel, c.prefix) << c.command;
    }
    // 178 and 179 are not claimed.
    for (uint32_t c : {178u, 179u}) {
        // The answer is -2, as for an unknown conversion id, and not a failed lookup.
        CFG_PARAM p = Request(c, 1);
        EXPECT_EQ(LookupCfgCmdChain(&p), -2);
    }
}

}  // namespace
