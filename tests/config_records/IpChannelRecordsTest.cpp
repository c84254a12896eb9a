// IP-channel records of the three generations against literal fixtures:
// device entries with their address byte orders, channel flags, and the
// stream-source entries in each of their forms.
#include "RecordFixtures.h"

namespace {

using namespace recordtest;

// The extended-record test below pins this version as the boundary: kV31 itself converts, while
// kV31 - 1 makes Convert return -1.
constexpr uint32_t kV31 = 0x030125DE;

TEST(IpChannelRecords, IpChannelRecord) {
    // The device record is a 4-byte size, 32 entries of 112 bytes, 4 bytes of channel flags and
    // 1152 further bytes, 4744 (0x1288) together. In the application an entry takes 232 bytes and
    // a flag one byte, so the same parts end at 4, 7428, 7460 and 8612.
    Bytes wire(4744, 0), api(8612, 0);
    Put(wire, 0, "00001288"), Put(api, 0, "A4210000");
    for (size_t k = 0; k < 32; ++k) {
        PutText(api, 4 + 232 * k + 52, "0.0.0.0");
        PutText(api, 4 + 232 * k + 68, "::");
    }
    Put(wire, 4, "00000001"), Put(api, 4, "01000000");
    PutText(wire, 8, "cam-a"), PutText(api, 8, "cam-a");
    Put(wire, 40, "00000001"), Put(api, 40, "00000001");           // copied
    Put(wire, 56, "0100000A"), PutText(api, 56, "10.0.0.1");        // octets reversed
    // Unlike the IPv4 octets, the 16 bytes of the IPv6 address stay in normal order. The pair
    // takes 24 device bytes but 144 application bytes, which puts the next field at 80 on one side
    // and at 200 on the other.
    Put(wire, 60, "FE800000000000000000000000000001"), PutText(api, 72, "fe80::1");
    Put(wire, 80, "1F90"), Put(api, 200, "901F");
    Put(wire, 82, "AB"), Put(api, 202, "AB");
    Put(wire, 115, "CD"), Put(api, 235, "CD");
    Put(wire, 4 + 112 * 31, "00000002"), Put(api, 4 + 232 * 31, "02000000");
    Put(wire, 3588, "05"), Put(api, 7428, "01"), Put(api, 7430, "01");  // channels 0 and 2
    // Channels count from the low bit of the first byte: bit 7 of byte 3 is channel 3 * 8 + 7 =
    // 31, stored at 7428 + 31 = 7459.
    Put(wire, 3591, "80"), Put(api, 7459, "01");
    Put(wire, 3592, "0102"), Put(api, 7460, "0102");
    Put(wire, 4743, "EE"), Put(api, 8611, "EE");
    ExpectBothWays(0x1069, wire, api, kV31, ConvertStep::Ipc);
}

// Builds both sides of a record whose entries are 176 device bytes and 296 application bytes, so
// the flags start at 4 + 176 * 32 = 5636 and 4 + 296 * 32 = 9476. The failure cases copy the
// result and change only its size word.
void ExtendedRecord(Bytes *wireOut, Bytes *apiOut) {
    Bytes wire(6792, 0), api(10660, 0);
    Put(wire, 0, "00001A88"), Put(api, 0, "A4290000");
    for (size_t k = 0; k < 32; ++k) PutEmptyPair(api, 4 + 296 * k + 116);
    // These four bytes keep their order, although the number at the same offset in record 0x1069
    // is reversed.
    Put(wire, 4, "01020304"), Put(api, 4, "01020304");
    PutText(wire, 8, "cam-b"), PutText(api, 8, "cam-b");
    Put(wire, 120, "4001A8C0"), PutText(api, 120, "192.168.1.64");
    Put(wire, 144, "0050"), Put(api, 264, "5000");
    Put(wire, 179, "77"), Put(api, 299, "77");
    Put(wire, 5639, "80"), Put(api, 9507, "01");  // channel 31
    Put(wire, 5640, "01020304"), Put(api, 9508, "01020304");
    Put(wire, 6791, "FF"), Put(api, 10659, "FF");
    *wireOut = wire;
    *apiOut = api;
}

TEST(IpChannelRecords, ExtendedRecordFromVersion31) {
    Bytes wire, api;
    ExtendedRecord(&wire, &api);
    ExpectBothWays(0x1078, wire, api, kV31, ConvertStep::Ipc);
    // Older devices are not the converter's: it fails without an error.
    Bytes out(10660, 0x5A);
    // The check below expects 0, so an error left behind by an earlier conversion has to be
    // cleared first.
    SetSdkLastError(0);
    EXPECT_EQ(Convert(ConvertStep::Ipc, 0x1078, wire, out, 1, kV31 - 1), -1);
    EXPECT_EQ(LastError(), 0);
    // A device that answers with the older record's size.
    Bytes older = wire;
    Put(older, 0, "00001288");
    ExpectRefused(0x1078, older, Bytes(10660, 0x5A), 1, 6, kV31, ConvertStep::Ipc);
    Bytes badApi = api;
    // 0x29A0 is 4 less than the required 10660 (0x29A4). A wrong size gives error 17 on a set,
    // against error 6 on a get.
    Put(badApi, 0, "A0290000");
    ExpectRefused(0x1078, Bytes(6792, 0x5A), badApi, 0, 17, kV31, ConvertStep::Ipc);
}

// The stream-source record: entries in forms 0 to 5.
constexpr size_t kWireEntries = 11292, kApiEntries = 19028;
// Entries begin after 28 + 64 * 176 = 11292 device bytes and 84 + 64 * 296 = 19028 application
// bytes. Each has its form in byte 0 and its block at +4, which leaves 252 and 492 bytes for the
// block.
size_t WireEntry(size_t k) { return kWireEntries + 256 * k; }
size_t ApiEntry(size_t k) { return kApiEntries + 496 * k; }

void StreamSourceRecord(Bytes *wireOut, Bytes *apiOut) {
    Bytes wire(27696, 0), api(50792, 0);
    Put(wire, 0, "00006C30"), Put(api, 0, "68C60000");
    Put(wire, 4, "00000001 00000002 00000003 00000021"), Put(api, 4, "01000000 02000000 03000000 21000000");
    Put(wire, 20, "01"), Put(api, 20, "01");
    Put(wire, 27, "80"), Put(api, 83, "01");  // channel 63
    for (size_t k = 0; k < 64; ++k) PutEmptyPair(api, 84 + 296 * k + 116);
    Put(wire, 28 + 176 * 63 + 140, "0050"), Put(api, 84 + 296 * 63 + 260, "5000");

    // Form 0: one IP-channel entry.
    Put(wire, WireEntry(0) + 4, "01020304"), Put(api, ApiEntry(0) + 4, "01020304");
    Put(wire, WireEntry(0) + 39, "05"), Put(api, ApiEntry(0) + 39, "05");

    // Form 1: the block's size, head block and address block.
    size_t w = WireEntry(1) + 4, a = ApiEntry(1) + 4;
    Put(wire, w - 4, "01"), Put(api, a - 4, "01");
    // This form carries its own block size, 252 (0xFC) for the device and 492 (0x1EC) for the
    // application, so the word is replaced and not just reversed.
    Put(wire, w, "000000FC"), Put(api, a, "EC010000");
    Put(wire, w + 4, "07"), Put(api, a + 4, "07");
    Put(wire, w + 8, "4001A8C0"), PutText(api, a + 8, "192.168.1.64"), PutText(api, a + 24, "::");
    Put(wire, w + 32, "0050"), Put(api, a + 152, "5000");
    Put(wire, w + 34, "09"), Put(api, a + 154, "09");
    // The second address widens the block again: fields after the first address lie 120 bytes
    // further on in the application, those after this one 240, as with 128 and 368.
    Put(wire, w + 104, "0100000A"), PutText(api, a + 224, "10.0.0.1"), PutText(api, a + 240, "::");
    Put(wire, w + 128, "1234"), Put(api, a + 368, "3412");
    Put(wire, w + 130, "AABBCC"), Put(api, a + 370, "AABBCC");
    Put(wire, w + 134, "01020304"), Put(api, a + 374, "01020304");
    Put(wire, w + 140, "41"), Put(api, a + 380, "41");
    Put(wire, w + 204, "42"), Put(api, a + 444, "42");
    Put(wire, w + 236, "43"), Put(api, a + 476, "43");
    Put(wire, w + 251, "44"), Put(api, a + 491, "44");

    // Form 2: the address in normal byte order.
    w = WireEntry(2) + 4, a = ApiEntry(2) + 4;
    Put(wire, w - 4, "02"), Put(api, a - 4, "02");
    Put(wire, w, "05"), Put(api, a, "05");
    Put(wire, w + 4, "0A000001"), PutText(api, a + 4, "10.0.0.1"), PutText(api, a + 20, "::");
    Put(wire, w + 28, "0001 0002"), Put(api, a + 148, "0100 0200");
    Put(wire, w + 32, "61"), Put(api, a + 152, "61");
    Put(wire, w + 64, "0003"), Put(api, a + 184, "0300");
    Put(wire, w + 70, "62"), Put(api, a + 190, "62");
    Put(wire, w + 118, "63"), Put(api, a + 238, "63");
    // A four-byte field that is copied as it stands, unlike the 16-bit numbers before it.
    Put(wire, w + 150, "00000064"), Put(api, a + 270, "00000064");
    Put(wire, w + 166, "65"), Put(api, a + 286, "65");

    // Form 3: two addresses in normal byte order.
    w = WireEntry(3) + 4, a = ApiEntry(3) + 4;
    Put(wire, w - 4, "03"), Put(api, a - 4, "03");
    Put(wire, w, "06"), Put(api, a, "06");
    Put(wire, w + 4, "C0A80101"), PutText(api, a + 4, "192.168.1.1"), PutText(api, a + 20, "::");
    Put(wire, w + 28, "0102"), Put(api, a + 148, "0201");
    Put(wire, w + 30, "07"), Put(api, a + 150, "07");
    Put(wire, w + 32, "08080808"), PutText(api, a + 152, "8.8.8.8"), PutText(api, a + 168, "::");
    Put(wire, w + 56, "0304"), Put(api, a + 296, "0403");
    Put(wire, w + 60, "71"), Put(api, a + 300, "71");
    Put(wire, w + 92, "0506 0708"), Put(api, a + 332, "0605 0807");
    Put(wire, w + 96, "72"), Put(api, a + 336, "72");
    Put(wire, w + 144, "73"), Put(api, a + 384, "73");
    Put(wire, w + 176, "74"), Put(api, a + 416, "74");
    Put(wire, w + 192, "090A"), Put(api, a + 432, "0A09");
    Put(wire, w + 196, "75"), Put(api, a + 436, "75");
    Put(wire, w + 198, "7677"), Put(api, a + 438, "7677");

    // Form 4: the block copied.
    w = WireEntry(4) + 4, a = ApiEntry(4) + 4;
    Put(wire, w - 4, "04"), Put(api, a - 4, "04");
    Put(wire, w, "DEAD"), Put(api, a, "DEAD");
    // The last byte of the 252-byte device block. The application block is longer, and its bytes
    // from 252 to 491 are expected to be zero.
    Put(wire, w + 251, "BE"), Put(api, a + 251, "BE");

    // Form 5: the same layout on both sides.
    w = WireEntry(5) + 4, a = ApiEntry(5) + 4;
    Put(wire, w - 4, "05"), Put(api, a - 4, "05");
    Put(wire, w, "01"), Put(api, a, "01");
    Put(wire, w + 4, "81"), Put(api, a + 4, "81");
    Put(wire, w + 68, "0102 0304"), Put(api, a + 68, "0201 0403");
    Put(wire, w + 72, "82"), Put(api, a + 72, "82");
    Put(wire, w + 104, "0506"), Put(api, a + 104, "0605");
    Put(wire, w + 108, "83"), Put(api, a + 108, "83");
    Put(wire, w + 156, "84"), Put(api, a + 156, "84");
    Put(wire, w + 188, "85"), Put(api, a + 188, "85");
    Put(wire, w + 204, "86"), Put(api, a + 204, "86");
    *wireOut = wire;
    *apiOut = api;
}

TEST(IpChannelRecords, StreamSourceRecordInEveryForm) {
    Bytes wire, api;
    StreamSourceRecord(&wire, &api);
    ExpectBothWays(0x107D, wire, api, kV31, ConvertStep::Ipc);
}

TEST(IpChannelRecords, StreamSourceFormsOutsideTheTableConvertOnlyTheFormByte) {
    Bytes wire, api;
    StreamSourceRecord(&wire, &api);
    Bytes odd = wire, oddApi = api;
    Put(odd, WireEntry(6), "07"), Put(oddApi, ApiEntry(6), "07");
    // The device block is filled at both ends while the expected application block stays zero, so
    // copying an unknown form would show up.
    Put(odd, WireEntry(6) + 4, "FFFFFFFF"), Put(odd, WireEntry(6) + 255, "FF");
    ExpectGet(0x107D, odd, oddApi, kV31, ConvertStep::Ipc);
    Bytes sent = wire;
    Put(sent, WireEntry(6), "07");
    Bytes junkApi = oddApi;
    // The same rule in the other direction: bytes in the application's block must not reach the
    // device, which gets form 7 followed by zeros.
    Put(junkApi, ApiEntry(6) + 4, "FFFFFFFF");
    ExpectSet(0x107D, junkApi, sent, kV31, ConvertStep::Ipc);
    // Bytes 1-3 of an entry are not converted.
    Bytes spare = wire;
    Put(spare, WireEntry(7) + 1, "FFFFFF");
    ExpectGet(0x107D, spare, api, kV31, ConvertStep::Ipc);
}

}  // namespace
