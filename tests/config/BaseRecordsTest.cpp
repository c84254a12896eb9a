// Network and small channel records through the converter steps, against
// literal fixtures: each device record and its application record are
// written byte by byte at the offsets of the record layouts, then converted
// both ways; a set followed by a get gives the record back.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "config/ConfigTestUtil.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/config/ConvertBaseParam.h"

namespace {

using namespace cfg;
using configtest::Bytes;
using configtest::FirstDifference;
using configtest::Hex;
using configtest::LastError;
using configtest::Put;
using configtest::PutText;

// Both directions through ConvertBaseCfgParam by conversion id.
void ExpectBothWays(uint32_t id, const Bytes &wire, const Bytes &api) {
    // The device record goes first in both directions, and `direction` alone says which buffer is
    // the source: 1 reads the wire and fills the application record, 0 the reverse.
    configtest::ExpectBothWays(
        [id](Bytes &w, Bytes &a, int32_t direction) {
            return ConvertBaseCfgParam(id, w.data(), (uint32_t)w.size(), a.data(), (uint32_t)a.size(), direction,
                                       0x0300209C);
        },
        wire, api);
}

// An address pair in both forms: wire IPv4 bytes (reversed octets) and
// IPv6 bytes; application texts.
void PutPair(Bytes &wire, size_t w, const char *ipv4Wire, Bytes &api, size_t a, const char *ipv4Text,
             const char *ipv6Wire = nullptr, const char *ipv6Text = "::") {
    Put(wire, w, ipv4Wire);
    // Without an IPv6 address the 16 wire bytes stay zero, which is the address that the default
    // text "::" stands for.
    if (ipv6Wire) Put(wire, w + 4, ipv6Wire);
    PutText(api, a, ipv4Text);
    PutText(api, a + 16, ipv6Text);
}

// The network record (1000/1001): device 492 bytes, application 1956.
void NetworkRecordV30(Bytes *wireOut, Bytes *apiOut) {
    // Both records start as zeros, so a byte not filled below is expected to be zero after a
    // conversion too.
    Bytes wire(492, 0), api(1956, 0);
    // The size word opens both records, high byte first on the wire and low byte first in the
    // application record: 492 is 0x1EC, and 1956 is 0x7A4, stored as A4 07 00 00.
    Put(wire, 0, "000001EC");
    Put(api, 0, "A4070000");
    // Interface 0 at wire 4 / API 4.
    PutPair(wire, 4, "0100A8C0", api, 4, "192.168.0.1", "20010DB8000000000000000000000001", "2001:db8::1");
    // A pair takes 24 bytes on the wire and 144 in the application record, so the second pair of
    // interface 0 lies at 4 + 24 = 28 and 4 + 144 = 148.
    PutPair(wire, 28, "0A00000A", api, 148, "10.0.0.10");
    Put(wire, 52, "00000005"), Put(api, 292, "05000000");
    Put(wire, 56, "0007"), Put(api, 296, "0700");
    Put(wire, 58, "05DC"), Put(api, 298, "DC05");
    // These six bytes are a byte string and keep their order, unlike the numbers before them.
    Put(wire, 60, "001122334455"), Put(api, 300, "001122334455");
    // Interface 1 at wire 68 / API 308.
    PutPair(wire, 68, "6401A8C0", api, 308, "192.168.1.100");
    PutPair(wire, 92, "00000000", api, 452, "0.0.0.0");
    Put(wire, 120, "0008"), Put(api, 600, "0800");
    Put(wire, 122, "0578"), Put(api, 602, "7805");
    // Address pairs 1-3.
    PutPair(wire, 132, "0101A8C0", api, 612, "192.168.1.1");
    PutPair(wire, 156, "08080808", api, 756, "8.8.8.8");
    PutPair(wire, 180, "04040808", api, 900, "8.8.4.4");
    // Three 16-bit values in a row. The bytes are swapped within a value, while the values keep
    // their order.
    Put(wire, 204, "000100020003"), Put(api, 1044, "010002000300");
    Put(wire, 210, "2A"), Put(api, 1050, "2A");
    PutPair(wire, 220, "0500000A", api, 1052, "10.0.0.5");
    PutPair(wire, 244, "00000000", api, 1196, "0.0.0.0");
    PutText(wire, 268, "host-name"), PutText(api, 1340, "host-name");
    Put(wire, 334, "1F90"), Put(api, 1406, "901F");
    PutPair(wire, 340, "0A00A8C0", api, 1408, "192.168.0.10");
    PutPair(wire, 364, "00000000", api, 1552, "0.0.0.0");
    Put(wire, 388, "00000100"), Put(api, 1696, "00010000");
    PutText(wire, 392, "dev"), PutText(api, 1700, "dev");
    // Sixteen raw bytes, all different, so a swap or a shift by one would show.
    Put(wire, 424, "0102030405060708090A0B0C0D0E0F10"), Put(api, 1732, "0102030405060708090A0B0C0D0E0F10");
    PutPair(wire, 444, "FF0000E0", api, 1748, "224.0.0.255");
    // Interface 0 and 1 second pairs and the pairs not filled above read back as empty texts.
    for (size_t a : {(size_t)164, (size_t)324, (size_t)468}) PutText(api, a, "::");
    *wireOut = wire;
    *apiOut = api;
}

TEST(NetworkRecords, NetworkRecordV30BothWays) {
    Bytes wire, api;
    NetworkRecordV30(&wire, &api);
    ExpectBothWays(0x104E, wire, api);
}

TEST(NetworkRecords, ReservedBytesAndValue5AreNotCarried) {
    Bytes wire, api;
    NetworkRecordV30(&wire, &api);
    // Offset 464 is the last four bytes of the 24-byte pair at 444, behind its IPv4 and IPv6
    // parts; 488 is the end of the record.
    Put(wire, 464, "FFFFFFFF"), Put(wire, 488, "FFFFFFFF");  // reserved on the wire
    // The 0xEE fill shows up any byte the converter leaves unwritten, so the comparison also
    // proves that the reserved bytes are set to zero.
    Bytes got(1956, 0xEE);
    ASSERT_EQ(ConvertBaseCfgParam(0x104E, wire.data(), 492, got.data(), 1956, 1, 0), 0);
    EXPECT_EQ(FirstDifference(got, api), -1);
    // Offset 1404 lies between the 64-byte text at 1340 and the value at 1406, and 1892 follows
    // the last address pair.
    Put(api, 1404, "1234");  // value 5: not carried by this record
    Put(api, 1892, "FFFFFFFF");
    Bytes out(492, 0xEE);
    ASSERT_EQ(ConvertBaseCfgParam(0x104E, out.data(), 492, api.data(), 1956, 0, 0), 0);
    Bytes want;
    // `wire` holds the altered reserved bytes by now, so the expected record is built anew; `got`
    // only takes the second output and is not read again.
    NetworkRecordV30(&want, &got);
    EXPECT_EQ(FirstDifference(out, want), -1);
}

TEST(NetworkRecords, SizeWordsAreChecked) {
    Bytes wire, api;
    NetworkRecordV30(&wire, &api);
    // 0x1ED is 493, one more than the record's size. The buffer lengths passed stay right, so it
    // is the size word inside the record that is refused.
    Put(wire, 0, "000001ED");
    Bytes got(1956, 0x11);
    SetSdkLastError(0);
    EXPECT_EQ(ConvertBaseCfgParam(0x104E, wire.data(), 492, got.data(), 1956, 1, 0), -1);
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(got, Bytes(1956, 0x11)) << "the API record is left as it was";
    // The same in the other direction, with 0x7A5 = 1957. A bad device record gives error 6, a bad
    // application record error 17, so the direction can be told from the code.
    Put(api, 0, "A5070000");
    Bytes out(492, 0x22);
    EXPECT_EQ(ConvertBaseCfgParam(0x104E, out.data(), 492, api.data(), 1956, 0, 0), -1);
    EXPECT_EQ(LastError(), 17);
    // The fill is intact, so the size is checked before the first byte of output is written.
    EXPECT_EQ(out, Bytes(492, 0x22));
}

TEST(NetworkRecords, BadIpv4TextIsSentAsZero) {
    Bytes wire, api;
    NetworkRecordV30(&wire, &api);
    memset(api.data() + 4, 0, 16);
    PutText(api, 4, "300.1.1.1");
    Bytes out(492, 0xEE);
    // An octet above 255 does not fail the set: the conversion returns 0 and only the address is
    // lost.
    ASSERT_EQ(ConvertBaseCfgParam(0x104E, out.data(), 492, api.data(), 1956, 0, 0), 0);
    EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 8), Hex("00000000"));
}

TEST(NetworkRecords, MultiInterfaceRecord) {
    Bytes wire(852, 0), api(3848, 0);
    Put(wire, 0, "00000354"), Put(api, 0, "080F0000");
    // Two single bytes, not a 16-bit value, so both sides hold them in the same order.
    Put(wire, 4, "0001"), Put(api, 4, "0001");
    for (int e = 0; e < 4; ++e) {
        // An entry takes 140 bytes on the wire and 740 in the application record. Four of them end
        // at 8 + 560 = 568 and 8 + 2960 = 2968, where the shared pairs begin.
        const size_t w = 8 + 140 * e, a = 8 + 740 * e;
        const std::string octet = e == 0 ? "01" : e == 1 ? "02" : e == 2 ? "03" : "04";
        PutPair(wire, w, (octet + "00000A").c_str(), api, a, ("10.0.0." + std::to_string(e + 1)).c_str());
        PutPair(wire, w + 24, "00000000", api, a + 144, "0.0.0.0");
        Put(wire, w + 48, "00000064"), Put(api, a + 288, "64000000");
        Put(wire, w + 54, "05DC"), Put(api, a + 294, "DC05");
        Put(wire, w + 56, "AABBCCDDEEFF"), Put(api, a + 296, "AABBCCDDEEFF");
        Put(wire, w + 64, "07"), Put(api, a + 304, "07");
        // Third pair: converted for entries 0 and 1 only.
        if (e < 2) PutPair(wire, w + 68, "0900000A", api, a + 308, "10.0.0.9");
        PutPair(wire, w + 92, "00000000", api, a + 452, "0.0.0.0");
        PutPair(wire, w + 116, "00000000", api, a + 596, "0.0.0.0");
    }
    PutPair(wire, 568, "00000000", api, 2968, "0.0.0.0");
    PutPair(wire, 592, "00000000", api, 3112, "0.0.0.0");
    PutPair(wire, 616, "08080808", api, 3256, "8.8.8.8");
    Put(wire, 640, "000100020003"), Put(api, 3400, "010002000300");
    PutText(wire, 646, "multi"), PutText(api, 3406, "multi");
    Put(wire, 710, "00050008 0006"), Put(api, 3470, "05000800 0600");
    PutPair(wire, 724, "00000000", api, 3482, "0.0.0.0");
    Put(wire, 748, "00000002"), Put(api, 3628, "02000000");
    PutText(wire, 752, "t2"), PutText(api, 3632, "t2");
    Put(wire, 784, "11111111222222223333333344444444"), Put(api, 3664, "11111111222222223333333344444444");
    PutPair(wire, 804, "00000000", api, 3680, "0.0.0.0");
    ExpectBothWays(0x1080, wire, api);
    // Whatever the device sends as the third pair of entries 2 and 3 reads back empty.
    Put(wire, 8 + 280 + 68, "0900000A");
    // 8 + 420 + 68 is the third pair of entry 3, as 420 is 3 * 140. The checks below look at the
    // first text byte of the same pairs, at 3 * 740 = 2220 for this entry.
    Put(wire, 8 + 420 + 68, "0900000A");
    Bytes got(3848, 0xEE);
    ASSERT_EQ(ConvertBaseCfgParam(0x1080, wire.data(), 852, got.data(), 3848, 1, 0), 0);
    EXPECT_EQ(got[8 + 1480 + 308], 0);
    EXPECT_EQ(got[8 + 2220 + 308], 0);
}

TEST(NetworkRecords, OldNetworkRecord) {
    Bytes wire(264, 0), api(376, 0);
    Put(wire, 0, "00000108"), Put(api, 0, "78010000");
    // Interfaces at wire 4 + 24k, API 4 + 44k.
    Put(wire, 4, "0100A8C0"), PutText(api, 4, "192.168.0.1");
    // This older record has plain IPv4 fields, 4 bytes on the wire and 16 bytes of text, without
    // an IPv6 part.
    Put(wire, 8, "00FFFFFF"), PutText(api, 20, "255.255.255.0");
    Put(wire, 12, "00000002"), Put(api, 36, "02000000");
    Put(wire, 16, "0050"), Put(api, 40, "5000");
    Put(wire, 20, "010203040506"), Put(api, 42, "010203040506");
    Put(wire, 28, "0200A8C0"), PutText(api, 48, "192.168.0.2");
    PutText(api, 64, "0.0.0.0");
    Put(wire, 52, "FE00A8C0"), PutText(api, 92, "192.168.0.254");
    Put(wire, 56, "1F40"), Put(api, 108, "401F");
    // The fields do not keep their order: this value follows its neighbour at 56 on the wire but
    // stands last in the application record, behind the address text at 356.
    Put(wire, 58, "0050"), Put(api, 372, "5000");
    Put(wire, 60, "01010101"), PutText(api, 110, "1.1.1.1");
    Put(wire, 64, "02020202"), PutText(api, 126, "2.2.2.2");
    Put(wire, 68, "03030303"), PutText(api, 142, "3.3.3.3");
    Put(wire, 72, "04030201"), PutText(api, 158, "1.2.3.4");
    PutText(wire, 76, "text field"), PutText(api, 174, "text field");
    Put(wire, 204, "00000009"), Put(api, 304, "09000000");
    PutText(wire, 208, "t2"), PutText(api, 308, "t2");
    Put(wire, 240, "AABBCCDD"), Put(api, 340, "AABBCCDD");
    Put(wire, 260, "070000E0"), PutText(api, 356, "224.0.0.7");
    ExpectBothWays(0x1001, wire, api);
}

TEST(NetworkRecords, NetworkServiceAndTimeServer) {
    Bytes wire(680, 0), api(692, 0);
    Put(wire, 0, "000002A8"), Put(api, 0, "B4020000");
    // The address grows from 4 bytes to 16 of text, so everything behind it lies 12 bytes further
    // on in the application record: 8 becomes 20, 679 becomes 691.
    Put(wire, 4, "0A01A8C0"), PutText(api, 4, "192.168.1.10");
    // Time-server block at wire 8 / API 20: bytes 66-69 and 72-79 copied.
    PutText(wire, 8, "pool.ntp"), PutText(api, 20, "pool.ntp");
    Put(wire, 8 + 64, "003C"), Put(api, 20 + 64, "3C00");
    Put(wire, 8 + 66, "01020304"), Put(api, 20 + 66, "01020304");
    // 0x0315 is 789, a value other than 0, so it passes both ways without the default tested
    // below.
    Put(wire, 8 + 70, "0315"), Put(api, 20 + 70, "1503");
    Put(wire, 8 + 72, "A1A2A3A4A5A6A7A8"), Put(api, 20 + 72, "A1A2A3A4A5A6A7A8");
    Put(wire, 88, "B1"), Put(api, 100, "B1");
    // Two raw blocks, 88-215 and 216-679 on the wire, are marked at their first and last bytes,
    // which catches a copy that is shifted or too short.
    Put(wire, 215, "B2"), Put(api, 227, "B2");
    Put(wire, 216, "C1"), Put(api, 228, "C1");
    Put(wire, 679, "C2"), Put(api, 691, "C2");
    ExpectBothWays(0x1023, wire, api);
    // Port 0 on the wire reads as 123 inside the service record too.
    Put(wire, 8 + 70, "0000");
    Bytes got(692, 0);
    ASSERT_EQ(ConvertBaseCfgParam(0x1023, wire.data(), 680, got.data(), 692, 1, 0), 0);
    // 123 is 0x7B, and the port lies at 20 + 70 = 90 in the application record.
    EXPECT_EQ(Bytes(got.begin() + 90, got.begin() + 92), Hex("7B00"));

    // The time-server record of its own: no size word; byte 69 and the last 8 bytes are not converted.
    Bytes ntpWire(80, 0), ntpApi(80, 0);
    PutText(ntpWire, 0, "time.example"), PutText(ntpApi, 0, "time.example");
    Put(ntpWire, 64, "0E10"), Put(ntpApi, 64, "100E");
    Put(ntpWire, 66, "010203"), Put(ntpApi, 66, "010203");
    Put(ntpWire, 70, "0000"), Put(ntpApi, 70, "7B00");  // port 0 reads as 123
    // Port 0 is changed on a get but kept on a set, so this record does not survive a round trip,
    // and the two directions are checked one by one.
    Bytes got80(80, 0xEE);
    ASSERT_EQ(ConvertBaseCfgParam(0x1024, ntpWire.data(), 80, got80.data(), 80, 1, 0), 0);
    EXPECT_EQ(FirstDifference(got80, ntpApi), -1);
    Put(ntpApi, 70, "0000");  // port 0 set from the application goes out as 0
    Put(ntpApi, 69, "55"), Put(ntpApi, 72, "5555555555555555");
    Bytes out80(80, 0xEE);
    ASSERT_EQ(ConvertBaseCfgParam(0x1024, out80.data(), 80, ntpApi.data(), 80, 0, 0), 0);
    // `ntpWire` is zero at byte 69 and from 72 on, so the 0x55 bytes set above must not have gone
    // out.
    EXPECT_EQ(FirstDifference(out80, ntpWire), -1);
}

TEST(NetworkRecords, TwoAddressRecord) {
    Bytes wire(44, 0), api(68, 0);
    Put(wire, 0, "0000002C"), Put(api, 0, "44000000");
    Put(wire, 4, "0101A8C0"), PutText(api, 4, "192.168.1.1");
    Put(wire, 8, "0201A8C0"), PutText(api, 20, "192.168.1.2");
    // The text has 31 characters and its 32-byte field ends both records, at 12 + 32 = 44 and 36 +
    // 32 = 68.
    PutText(wire, 12, "thirty-two bytes of text here.."), PutText(api, 36, "thirty-two bytes of text here..");
    ExpectBothWays(0x102A, wire, api);
}

TEST(NetworkRecords, NetworkRecordAsMultiInterfaceRecord) {
    Bytes wire, net;
    NetworkRecordV30(&wire, &net);
    size_t count = 0;
    const RecordKind *const *kinds = ApiToApiKinds(&count);
    ASSERT_EQ(count, 1u);
    const RecordKind &toMulti = *kinds[0];
    Bytes multi(3848, 0xEE);
    // This conversion runs between two application records, so neither side is in wire order.
    // Direction 1 makes the multi-interface record, direction 0 turns it back.
    ASSERT_EQ(ConvertRecord(toMulti, net.data(), net.size(), multi.data(), multi.size(), 1), 0);
    EXPECT_EQ(Bytes(multi.begin(), multi.begin() + 6), Hex("080F0000 0001")) << "size 3848, mode bytes 0 and 1";
    EXPECT_STREQ((const char *)multi.data() + 8, "192.168.0.1");
    EXPECT_STREQ((const char *)multi.data() + 8 + 740, "192.168.1.100");
    EXPECT_EQ(multi[8 + 2 * 740], 0) << "interfaces 2 and 3 stay empty";
    EXPECT_EQ(Bytes(multi.begin() + 3472, multi.begin() + 3474), Hex("0700")) << "interface 0 value 2 is value 8";
    EXPECT_EQ(multi[8 + 304], 0x2A) << "value 4 is interface 0's byte";
    EXPECT_STREQ((const char *)multi.data() + 8 + 452, "10.0.0.5") << "pair 4 is interface 0's fourth pair";
    EXPECT_STREQ((const char *)multi.data() + 3406, "host-name");
    EXPECT_STREQ((const char *)multi.data() + 3680, "224.0.0.255");
    Bytes back(1956, 0xEE);
    ASSERT_EQ(ConvertRecord(toMulti, back.data(), back.size(), multi.data(), multi.size(), 0), 0);
    // Interface value 2 of interface 1 has no place in the multi-interface record.
    Put(net, 600, "0000");
    // The whole record must come back apart from that one value, 8 before and 0 now.
    EXPECT_EQ(FirstDifference(back, net), -1);
    Put(multi, 0, "070F0000");
    // 0x0F07 is 3847, one less than the record's size. `ConvertRecord` returns the error code
    // itself, where `ConvertBaseCfgParam` returns -1 and leaves the code as the last error.
    EXPECT_EQ(ConvertRecord(toMulti, back.data(), back.size(), multi.data(), multi.size(), 0), 17);
}

// ---- small channel records ---------------------------------------------------------------------------------

TEST(ChannelRecords, ByteWordAndRawRecords) {
    Bytes wire(24, 0), api(24, 0);
    Put(wire, 0, "00000018"), Put(api, 0, "18000000");
    // Two single bytes keep their places, and the 16-bit value behind them is swapped: 03 04
    // becomes 04 03.
    Put(wire, 4, "0102 0304"), Put(api, 4, "0102 0403");
    Put(wire, 8, "000102030405060708090A0B0C0D0E0F"), Put(api, 8, "000102030405060708090A0B0C0D0E0F");
    ExpectBothWays(0x100A, wire, api);

    Bytes w288(288, 0), a288(288, 0);
    Put(w288, 0, "00000120"), Put(a288, 0, "20010000");
    Put(w288, 4, "0A0B 0C0D"), Put(a288, 4, "0A0B 0D0C");
    Put(w288, 8, "11"), Put(a288, 8, "11");
    // The raw block runs from 8 to 263, and its first and last bytes are marked.
    Put(w288, 263, "22"), Put(a288, 263, "22");
    ExpectBothWays(0x1052, w288, a288);
    Put(w288, 264, "FFFFFFFF"), Put(w288, 284, "FFFFFFFF");
    Bytes got(288, 0xEE);
    ASSERT_EQ(ConvertBaseCfgParam(0x1052, w288.data(), 288, got.data(), 288, 1, 0), 0);
    EXPECT_EQ(Bytes(got.begin() + 264, got.end()), Bytes(24, 0)) << "bytes 264-287 are zero whatever the device sent";
}

TEST(ChannelRecords, BlocksOfTenBytes) {
    Bytes wire(36, 0), api(36, 0);
    Put(wire, 0, "00000024"), Put(api, 0, "24000000");
    // A block is two bytes, three 16-bit values and two bytes more, so only the middle six bytes
    // are swapped in pairs.
    Put(wire, 4, "0102 0304 0506 0708 090A"), Put(api, 4, "0102 0403 0605 0807 090A");
    Put(wire, 14, "1112 1314 1516 1718 191A"), Put(api, 14, "1112 1413 1615 1817 191A");
    // The last 12 bytes are all numbers: two of 16 bits, one of 32 bits, where 25262728 turns into
    // 28272625, and two of 16 bits again.
    Put(wire, 24, "2122 2324 25262728 292A 2B2C"), Put(api, 24, "2221 2423 28272625 2A29 2C2B");
    ExpectBothWays(0x100B, wire, api);

    Bytes w(1372, 0), a(1372, 0);
    Put(w, 0, "0000055C"), Put(a, 0, "5C050000");
    // Marking the last element of an array checks its stride and count together: block 3 lies at 4
    // + 3 * 10 = 34, and the 8-byte entries follow at 44.
    Put(w, 34, "0102 0304 0506 0708 090A"), Put(a, 34, "0102 0403 0605 0807 090A");  // block 3
    Put(w, 44 + 24, "0001 0002 00000003"), Put(a, 44 + 24, "0100 0200 03000000");  // 8-byte entry 3
    // 80-byte entry 15 at 76 + 1200: u16 0 and 63, u16 at 64, raw bytes 66-77 and the raw u16 at 78.
    Put(w, 1276, "1234"), Put(a, 1276, "3412");
    Put(w, 1276 + 62, "ABCD"), Put(a, 1276 + 62, "CDAB");
    Put(w, 1276 + 64, "0102"), Put(a, 1276 + 64, "0201");
    Put(w, 1276 + 66, "A0A1A2A3A4A5A6A7A8A9AAAB"), Put(a, 1276 + 66, "A0A1A2A3A4A5A6A7A8A9AAAB");
    Put(w, 1276 + 78, "B0B1"), Put(a, 1276 + 78, "B0B1");
    ExpectBothWays(0x105D, w, a);
    Put(w, 1356, "FFFF");
    Bytes got(1372, 0xEE);
    ASSERT_EQ(ConvertBaseCfgParam(0x105D, w.data(), 1372, got.data(), 1372, 1, 0), 0);
    EXPECT_EQ(got[1356], 0) << "bytes 1356-1371 are not transferred";
}

TEST(ChannelRecords, FlagEntriesAndTheEntryRemap) {
    Bytes wire(132, 0);
    Put(wire, 0, "00000084");
    for (int k = 0; k < 16; ++k) {
        uint8_t v[4] = {0, 0, 0, (uint8_t)(k + 1)};
        memcpy(wire.data() + 4 + 8 * k, v, 4);
        // The flags word has its high byte first, so flags 0-3 are in its last byte, at offset 7
        // of the entry. Using k itself as the flags gives the 16 entries different patterns.
        wire[4 + 8 * k + 7] = (uint8_t)(k & 0x0F);  // flags 0-3 in the low bits of the word
    }
    Bytes got(132, 0xEE);
    ASSERT_EQ(ConvertBaseCfgParam(0x100D, wire.data(), 132, got.data(), 132, 1, 0), 0);
    auto entry = [&](const Bytes &b, int k) { return Bytes(b.begin() + 4 + 8 * k, b.begin() + 12 + 8 * k); };
    // In the application record a flag takes a byte of its own: 3 is binary 0011, which gives 01
    // 01 00 00.
    EXPECT_EQ(entry(got, 3), Hex("04000000 01010000")) << "value 4, flags 0 and 1 (k = 3)";
    // Device entry 9 has value 10 and flags 1001, so bytes 0 and 3 are set. Entry 9 keeps its own
    // place as well, and what the device sent in entry 5 is not seen.
    EXPECT_EQ(entry(got, 5), Hex("0A000000 01000001")) << "API entry 5 holds device entry 9";
    EXPECT_EQ(entry(got, 6), Hex("0B000000 00010001")) << "API entry 6 holds device entry 10";
    EXPECT_EQ(entry(got, 9), Hex("0A000000 01000001"));
    EXPECT_EQ(entry(got, 10), Hex("0B000000 00010001"));
    // A set sends API entries 5 and 6 in positions 5, 6 and 9, 10.
    Bytes api = got;
    Put(api, 4 + 8 * 5, "55000000 01000000");
    // Entry 9 gets a different value from entry 5, to show which of the two a set sends for
    // position 9: the 0x99 is dropped and 0x55 goes out twice.
    Put(api, 4 + 8 * 9, "99000000 00000001");
    Bytes out(132, 0xEE);
    ASSERT_EQ(ConvertBaseCfgParam(0x100D, out.data(), 132, api.data(), 132, 0, 0), 0);
    EXPECT_EQ(entry(out, 5), Hex("00000055 00000001"));
    EXPECT_EQ(entry(out, 9), Hex("00000055 00000001"));
    EXPECT_EQ(entry(out, 10), entry(out, 6));
}

TEST(ChannelRecords, NinetySixFlagsPerEntry) {
    Bytes wire(644, 0), api(3204, 0);
    Put(wire, 0, "00000284"), Put(api, 0, "840C0000");
    // An entry is 20 bytes on the wire and 100 in the application record: a value, then 96 flags,
    // packed into 12 bytes on the wire and one byte a flag in the application record.
    Put(wire, 4 + 20 * 31, "00000031"), Put(api, 4 + 100 * 31, "31000000");
    // Flag n is bit n % 8 of byte n / 8. Flag 95 is thus bit 7 of byte 11, at 4 + 20 * 31 + 4 + 11
    // = 639.
    wire[639] = 0x80, api[4 + 100 * 31 + 4 + 95] = 1;  // flag 95 of entry 31
    wire[4 + 4] = 0x01, api[4 + 4] = 1;                // flag 0 of entry 0
    ExpectBothWays(0x1061, wire, api);
}

TEST(ChannelRecords, RecordOf128AndSixWords) {
    Bytes wire(68, 0), api(68, 0);
    Put(wire, 0, "00000044"), Put(api, 0, "44000000");
    // These 12 bytes move from 8 on the wire to 4 in the application record; from 20 on, the
    // offsets agree again.
    Put(wire, 8, "0102030405060708090A0B0C"), Put(api, 4, "0102030405060708090A0B0C");
    Put(wire, 20, "00000010"), Put(api, 20, "10000000");
    Put(wire, 24, "A1 A2A3 A4"), Put(api, 24, "A1 A2A3 A4");
    Put(wire, 28, "00000001"), Put(api, 28, "01000000");
    Put(wire, 64, "0000000A"), Put(api, 64, "0A000000");
    ExpectBothWays(0x100E, wire, api);

    // This record and the 8-byte one below have no size word, so the first 16 bits are already a
    // value. The 24-byte record between them does begin with its size, 0x18.
    Bytes w12 = Hex("0001 0002 0003 0004 0005 0006");
    Bytes a12 = Hex("0100 0200 0300 0400 0500 0600");
    ExpectBothWays(0x1076, w12, a12);
    Bytes w24 = Hex("00000018 00000005 00000000 00000000 00000000 00000001");
    Bytes a24 = Hex("18000000 05000000 00000000 00000000 00000000 01000000");
    ExpectBothWays(0x1009, w24, a24);
    Bytes w8 = Hex("0001 0002 0003 0004");
    Bytes a8 = Hex("0100 0200 0300 0400");
    ExpectBothWays(0x1075, w8, a8);
}

TEST(ChannelRecords, IpDeviceEntry) {
    Bytes wire(176, 0), api(296, 0);
    Put(wire, 0, "01020304"), Put(api, 0, "01020304");
    PutText(wire, 4, "camera"), PutText(api, 4, "camera");
    // Written alike on both sides: these bytes are copied and not swapped, so the application sees
    // them in wire order.
    Put(wire, 36, "00000001"), Put(api, 36, "00000001");  // raw words
    Put(wire, 52, "C0C1"), Put(api, 52, "C0C1");
    PutPair(wire, 116, "4001A8C0", api, 116, "192.168.1.64");
    Put(wire, 136, "FFFFFFFF");  // not transferred
    // The pair takes 24 bytes on the wire and 144 in the application record, so the fields behind
    // it move by 120: 140 becomes 260 and 174 becomes 294.
    Put(wire, 140, "1F90"), Put(api, 260, "901F");
    Put(wire, 142, "00000001"), Put(api, 262, "00000001");
    Put(wire, 174, "ABCD"), Put(api, 294, "ABCD");
    Bytes got(296, 0xEE);
    ASSERT_EQ(ConvertRecord(kIpcDevInfoKind, wire.data(), 176, got.data(), 296, 1), 0);
    EXPECT_EQ(FirstDifference(got, api), -1);
    Bytes out(176, 0xEE);
    ASSERT_EQ(ConvertRecord(kIpcDevInfoKind, out.data(), 176, api.data(), 296, 0), 0);
    // A set writes zeros in the four bytes it does not transfer, so the expected record gets them
    // back as zeros before the comparison.
    Put(wire, 136, "00000000");
    EXPECT_EQ(FirstDifference(out, wire), -1);
}

TEST(ChannelRecords, ConvertersNotBuiltFailWith17) {
    uint8_t wire[8] = {0}, api[8] = {0};
    SetSdkLastError(0);
    EXPECT_EQ(ConvertBaseCfgParam(0x1002, wire, 8, api, 8, 1, 0), -1);
    EXPECT_EQ(LastError(), 17);
    // The last error is cleared again because both calls return -1: an id that is known but has no
    // converter sets 17, while an id that is no key of this step leaves the last error alone.
    SetSdkLastError(0);
    EXPECT_EQ(ConvertBaseCfgParam(0x4242, wire, 8, api, 8, 1, 0), -1) << "not a key of this step";
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(ConvertIpcCfgParam(0x1078, wire, 8, api, 8, 1, 0x030125DD), -1);
}

}  // namespace
