// Frame-format records (converted by their own exports) against literal
// fixtures: the client frame formats with their size checks, the ATM frame
// format without size checks and its input type byte, the ATM protocol list.
#include "RecordFixtures.h"

#include "module/config/ConvertBaseFamily.h"

namespace {

using namespace recordtest;
using cfg::RecordKind;

// Runs a pair of literal records through a kind in both directions, so neither expected side is
// produced by the code under test. The device record comes first and holds its numbers in
// big-endian order; the application record is little-endian and spells addresses as text.
// Direction 1 reads the device record and 0 writes it. FirstDifference gives -1 for equal buffers,
// otherwise the offset to look up in the fixture. Targets start zeroed, so a skipped byte shows up
// only where the fixture has a nonzero value.
void KindBothWays(const RecordKind &kind, const Bytes &wire, const Bytes &api) {
    Bytes w = wire, got(api.size(), 0);
    ASSERT_EQ(cfg::ConvertRecord(kind, w.data(), w.size(), got.data(), got.size(), 1), 0);
    EXPECT_EQ(FirstDifference(got, api), -1) << "get: first difference at this application offset";
    Bytes a = api, sent(wire.size(), 0);
    ASSERT_EQ(cfg::ConvertRecord(kind, sent.data(), sent.size(), a.data(), a.size(), 0), 0);
    EXPECT_EQ(FirstDifference(sent, wire), -1) << "set: first difference at this device offset";
}

TEST(FrameFormatRecords, ClientFrameFormats) {
    Bytes wire(180, 0), api(192, 0);
    Put(wire, 0, "000000B4"), Put(api, 0, "C0000000");
    Put(wire, 4, "00000001"), Put(api, 24, "01000000");
    // The address bytes are stored in reverse, 03 02 01 0A for 10.1.2.3. Four bytes grow into a
    // 16-byte text, which explains the 12 between the record sizes, 180 and 192.
    Put(wire, 8, "0302010A"), PutText(api, 4, "10.1.2.3");
    Put(wire, 12, "00000002"), Put(api, 20, "02000000");
    Put(wire, 16, "00000003 00000004"), Put(api, 28, "03000000 04000000");
    // These four bytes keep their order, unlike the numbers around them, so swapping them as a
    // word would fail.
    Put(wire, 24, "0A0B0C0D"), Put(api, 36, "0A0B0C0D");
    Put(wire, 36, "00000005"), Put(api, 48, "05000000");
    Put(wire, 56, "00000006"), Put(api, 68, "06000000");
    Put(wire, 60, "AA"), Put(api, 72, "AA");
    Put(wire, 179, "BB"), Put(api, 191, "BB");
    KindBothWays(cfg::kClientFrameFormatKind, wire, api);
    Bytes bad = wire;
    // The size word says 181 in place of 180. A bad device record gives 6, while a bad application
    // record below gives 17; neither writes to its target.
    Put(bad, 0, "000000B5");
    Bytes out(192, 0x5A);
    EXPECT_EQ(cfg::ConvertRecord(cfg::kClientFrameFormatKind, bad.data(), 180, out.data(), 192, 1), 6);
    EXPECT_EQ(out, Bytes(192, 0x5A));
    Bytes badApi = api;
    Put(badApi, 0, "BF000000");
    Bytes sent(180, 0x5A);
    EXPECT_EQ(cfg::ConvertRecord(cfg::kClientFrameFormatKind, sent.data(), 180, badApi.data(), 192, 0), 17);
    EXPECT_EQ(sent, Bytes(180, 0x5A));

    Bytes v30(228, 0), v30Api(348, 0);
    Put(v30, 0, "000000E4"), Put(v30Api, 0, "5C010000");
    // The zero bytes behind the IPv4 address become the text "::", and that text must turn back
    // into zeros. The address block grows by 120, so 28 maps to 148.
    Put(v30, 4, "0302010A"), PutText(v30Api, 4, "10.1.2.3"), PutText(v30Api, 20, "::");
    Put(v30, 28, "00000001"), Put(v30Api, 148, "01000000");
    Put(v30, 40, "00000004"), Put(v30Api, 160, "04000000");
    Put(v30, 44, "0A0B0C0D"), Put(v30Api, 164, "0A0B0C0D");
    Put(v30, 56, "00000005"), Put(v30Api, 176, "05000000");
    Put(v30, 80, "AA"), Put(v30Api, 200, "AA");
    Put(v30, 199, "BB"), Put(v30Api, 319, "BB");
    Put(v30, 200, "0102 0304"), Put(v30Api, 320, "0201 0403");
    KindBothWays(cfg::kClientFrameFormatV30Kind, v30, v30Api);
}

// Builds both sides of one ATM record with a marker in each kind of block. Offsets differ by 120
// after the address and by 176 after the flag block.
void AtmRecord(Bytes *wireOut, Bytes *apiOut) {
    Bytes wire(1908, 0), api(2084, 0);
    Put(wire, 0, "00000774"), Put(api, 0, "24080000");
    Put(wire, 4, "01 01"), Put(api, 4, "01 02");  // input type 1 is the application's 2
    PutText(wire, 8, "atm"), PutText(api, 8, "atm");
    Put(wire, 40, "0302010A"), PutText(api, 40, "10.1.2.3"), PutText(api, 56, "::");
    Put(wire, 64, "0102"), Put(api, 184, "0201");
    Put(wire, 68, "00000401"), Put(api, 188, "01040000");
    // Raw words read the same on both sides, whereas the frame block's 00000007 further down
    // becomes 07000000. Mixing up the two treatments fails in either direction.
    Put(wire, 72, "0102 0000 00000001"), Put(api, 192, "0102 0000 00000001");  // port block, raw triple
    Put(wire, 112, "010203 00 00000002"), Put(api, 232, "010203 00 00000002");   // option block, raw words
    Put(wire, 144, "05 000000 00000007"), Put(api, 264, "05 000000 07000000");   // frame block head
    Put(wire, 176, "02 000000 00000008"), Put(api, 296, "02 000000 08000000");   // its match block
    Put(wire, 224, "03 000000 00000009"), Put(api, 344, "03 000000 09000000");   // its pair block
    Put(wire, 244, "0000000A"), Put(api, 364, "0000000A");                       // its raw triple
    Put(wire, 1264, "0E"), Put(api, 1384, "0E");                                 // item block 11, byte 76
    Put(wire, 1396, "0000000A"), Put(api, 1516, "0A000000");                     // third frame block
    Put(wire, 1512, "01"), Put(api, 1632, "01");                                 // flag block
    // Eight bytes of bits become 64 single bytes, lowest bit first. Bit 7 of the last byte is flag
    // 7 * 8 + 7 = 63, which lands at 1632 + 63 = 1695.
    Put(wire, 1519, "80"), Put(api, 1695, "01");
    Put(wire, 1520, "0000000B 0C"), Put(api, 1696, "0B000000 0C");
    Put(wire, 1568, "0D"), Put(api, 1744, "0D");                                 // end block
    Put(wire, 1592, "01020304"), Put(api, 1768, "01020304");
    Put(wire, 1632, "00000010"), Put(api, 1808, "10000000");
    Put(wire, 1724, "11"), Put(api, 1900, "11");                                 // end block 2
    Put(wire, 1752, "00000012"), Put(api, 1928, "12000000");
    *wireOut = wire;
    *apiOut = api;
}

TEST(FrameFormatRecords, AtmFrameFormat) {
    Bytes wire, api;
    AtmRecord(&wire, &api);
    KindBothWays(cfg::kAtmFrameFormatV30Kind, wire, api);

    // Input type: 1 and 2 exchanged, others copied.
    for (const auto &t : {std::pair<uint8_t, uint8_t>{1, 2}, {2, 1}, {3, 3}, {0, 0}}) {
        Bytes a = api, w(1908, 0);
        a[5] = t.first;
        // Only the application-to-device direction runs here; the device-to-application exchange
        // is covered by the record's own 01 and 02.
        ASSERT_EQ(cfg::ConvertRecord(cfg::kAtmFrameFormatV30Kind, w.data(), w.size(), a.data(), a.size(), 0), 0);
        EXPECT_EQ(w[5], t.second);
    }
    // No size check: a wrong size word converts, and the target gets its size.
    Bytes odd = wire;
    Put(odd, 0, "00000000");
    Bytes got(2084, 0);
    ASSERT_EQ(cfg::ConvertRecord(cfg::kAtmFrameFormatV30Kind, odd.data(), odd.size(), got.data(), got.size(), 1), 0);
    // The api fixture holds the size 2084, so the word written comes from the kind and not from
    // the zero in the source.
    EXPECT_EQ(got, api);
    // Byte 32 of the end block goes to the application only.
    Bytes endByte = wire;
    Put(endByte, 1600, "0E");
    Bytes apiEnd = api;
    Put(apiEnd, 1776, "0E");
    Bytes got2(2084, 0);
    ASSERT_EQ(cfg::ConvertRecord(cfg::kAtmFrameFormatV30Kind, endByte.data(), 1908, got2.data(), 2084, 1), 0);
    EXPECT_EQ(got2, apiEnd);
    Bytes sent(1908, 0);
    ASSERT_EQ(cfg::ConvertRecord(cfg::kAtmFrameFormatV30Kind, sent.data(), 1908, apiEnd.data(), 2084, 0), 0);
    // The comparison is with wire, not endByte: byte 1600 must be zero although the application
    // record has 0E at 1776.
    EXPECT_EQ(sent, wire);
}

// Both records are 36920 bytes, but the device keeps its four counts together at the end while the
// application puts each count before its own list. The entries therefore drift apart by 4 bytes
// per list: 4 to 8, 9220 to 9228, 18436 to 18448 and 27652 to 27668.
TEST(FrameFormatRecords, AtmProtocolLists) {
    Bytes wire(36920, 0), api(36920, 0);
    Put(wire, 0, "00009038"), Put(api, 0, "38900000");
    Put(wire, 4, "00000001"), PutText(wire, 8, "p0"), Put(api, 8, "01000000"), PutText(api, 12, "p0");
    Put(wire, 9220, "00000002"), PutText(wire, 9224, "p256"), Put(api, 9228, "02000000"), PutText(api, 9232, "p256");
    Put(wire, 18436, "00000003"), Put(api, 18448, "03000000");
    Put(wire, 27652, "00000004"), Put(api, 27668, "04000000");
    // Entries are 36 bytes, so this is entry 256 of the fourth list: 27652 + 256 * 36 = 36868.
    // That list has 257 entries, the 0x101 in the counts below, and a loop stopping at 256 would
    // lose this one.
    Put(wire, 36868, "00000005"), PutText(wire, 36872, "last"), Put(api, 36884, "05000000"),
        PutText(api, 36888, "last");
    Put(wire, 36904, "00000001 00000002 00000003 00000101"), Put(api, 4, "01000000");
    Put(api, 9224, "02000000"), Put(api, 18444, "03000000"), Put(api, 27664, "01010000");
    KindBothWays(cfg::kAtmProtocolKind, wire, api);
}

}  // namespace
