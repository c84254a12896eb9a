// Record schedules, channel-flag and address records, server lists, text
// records, copied records, entry lists and small records against literal
// fixtures.
#include "RecordFixtures.h"

namespace {

using namespace recordtest;

// ---- record schedules ----

TEST(ScheduleRecords, OldRecordTypeCodes) {
    // The record holds a 4-byte word for each of 7 days from 8, then 7 * 4 segments of 8 bytes
    // from 36, and two numbers from 260. Day 6, segment 3 is therefore at 36 + (6 * 4 + 3) * 8 =
    // 252.
    Bytes wire(268, 0), api(268, 0);
    Put(wire, 0, "0000010C"), Put(api, 0, "0C010000");
    Put(wire, 4, "00000001"), Put(api, 4, "01000000");
    // Type codes differ on the two sides: a device 9 is the application's 6. The other codes used
    // here, 5 and 7, pass unchanged.
    Put(wire, 8, "0001 09"), Put(api, 8, "0100 06");       // day 0 all day, device type 9
    Put(wire, 32, "0002 05"), Put(api, 32, "0200 05");     // day 6
    Put(wire, 36, "00001730 09AA"), Put(api, 36, "00001730 06AA");
    Put(wire, 252, "0C000D00 07BB"), Put(api, 252, "0C000D00 07BB");  // day 6, segment 3
    Put(wire, 260, "00000003 00000004"), Put(api, 260, "03000000 04000000");
    ExpectBothWays(0x1004, wire, api);
}

TEST(ScheduleRecords, V30RecordTypeCodes) {
    // Here a day has 8 segments, so the list runs from 36 to 483 and day 6, segment 7 is at 36 +
    // (6 * 8 + 7) * 8 = 476.
    Bytes wire(508, 0), api(508, 0);
    Put(wire, 0, "000001FC"), Put(api, 0, "FC010000");
    Put(wire, 4, "00000001"), Put(api, 4, "01000000");
    Put(wire, 8, "0001 08"), Put(api, 8, "0100 08");
    Put(wire, 36, "00001730 09"), Put(api, 36, "00001730 06");
    Put(wire, 476, "01020304 09"), Put(api, 476, "01020304 06");  // day 6, segment 7
    Put(wire, 484, "00000001 00000002 00000003"), Put(api, 484, "01000000 02000000 03000000");
    Put(wire, 496, "0102 0304050607080910 0B"), Put(api, 496, "0102 0304050607080910 0B");
    ExpectBothWays(0x1050, wire, api);

    // Every type but 6 and 9 passes unchanged; an application 9 goes out as 9.
    const struct {
        uint8_t api, sent;
    } types[] = {{0, 0}, {5, 5}, {6, 9}, {7, 7}, {8, 8}, {9, 9}};
    // Only the set is run, because the mapping cannot be undone: 6 and 9 both go out as 9, and a
    // device 9 is read as 6. Byte 40 is the type of day 0, segment 0, at 36 + 4.
    for (auto t : types) {
        SCOPED_TRACE(std::to_string(t.api));
        Bytes a = api, w(508, 0);
        a[40] = t.api;
        ASSERT_EQ(Convert(ConvertStep::Base, 0x1050, w, a, 0), 0);
        EXPECT_EQ(w[40], t.sent);
    }
    Bytes tail = wire;
    // Byte 41 is the one after a segment's type. The older record 0x1004 carries that byte, this
    // one drops it.
    Put(tail, 11, "FF"), Put(tail, 41, "FFFFFF"), Put(tail, 507, "FF");  // not converted
    ExpectGet(0x1050, tail, api);
}

// ---- channel-flag and address records ----

TEST(ChannelFlagRecords, OldRecordByDeviceVersion) {
    Bytes wire(64, 0), api(400, 0);
    Put(wire, 0, "00000040"), Put(api, 0, "90010000");
    Put(wire, 4, "00000001 0A0B0C0D 0102 0304"), Put(api, 4, "01000000 0A0B0C0D 0201 0403");
    // These 16 device bytes fill only the start of a 128-byte application field, 144 to 271; the
    // next field begins at 272 and is filled the same way.
    Put(wire, 32, "01020304"), Put(api, 144, "01020304");  // raw words
    Put(wire, 47, "FF"), Put(api, 159, "FF");
    Put(wire, 48, "05"), Put(api, 272, "05");
    Put(wire, 63, "06"), Put(api, 287, "06");
    // Both expectations share the fields set so far and differ only in how device bytes 16 to 31
    // are read, which depends on the version.
    Bytes bits = api, plain = api;
    Put(wire, 16, "81"), Put(wire, 31, "80");
    // From version 0x0104155E on, the 16 bytes are 128 flags: 0x81 sets flags 0 and 7, at 16 and
    // 23, and the top bit of byte 31 sets flag 127, at 143. One version lower, the bytes are
    // copied.
    Put(bits, 16, "01"), Put(bits, 23, "01"), Put(bits, 143, "01");
    Put(plain, 16, "81"), Put(plain, 31, "80");
    ExpectBothWays(0x1005, wire, bits, 0x0104155E);
    ExpectBothWays(0x1005, wire, plain, 0x0104155D);
}

TEST(ChannelFlagRecords, V30Record) {
    Bytes wire(112, 0), api(784, 0);
    Put(wire, 0, "00000070"), Put(api, 0, "10030000");
    Put(wire, 4, "00000001 0A0B0C0D 0102 0304"), Put(api, 4, "01000000 0A0B0C0D 0201 0403");
    Put(wire, 16, "01"), Put(api, 16, "01");
    // The first flag set has 64 bytes, so its last flag is 63 * 8 + 7 = 511, at 16 + 511 = 527.
    // The second set follows at 528 with 256 flags and ends the record at 784.
    Put(wire, 79, "80"), Put(api, 527, "01");
    Put(wire, 80, "02"), Put(api, 529, "01");
    Put(wire, 111, "80"), Put(api, 783, "01");
    ExpectBothWays(0x1068, wire, api);
}

TEST(AddressRecords, OldRecord) {
    Bytes wire(116, 0), api(152, 0);
    Put(wire, 0, "00000074"), Put(api, 0, "98000000");
    // The outer two numbers are reversed while the four bytes between them are copied in order.
    Put(wire, 4, "00000001 0A0B0C0D 00000002"), Put(api, 4, "01000000 0A0B0C0D 02000000");
    Put(wire, 16, "0101A8C0"), PutText(api, 16, "192.168.1.1");
    Put(wire, 20, "0201A8C0"), PutText(api, 32, "192.168.1.2");
    // The third address is left zero on the device side and still reads as text. This record has
    // IPv4 addresses only, so no "::" is expected.
    PutText(api, 48, "0.0.0.0");
    PutText(wire, 28, "name"), PutText(api, 64, "name");
    Put(wire, 60, "00000001"), Put(api, 96, "00000001");
    Put(wire, 76, "01020304"), Put(api, 112, "01020304");
    Put(wire, 80, "00000009"), Put(api, 116, "09000000");
    PutText(wire, 84, "text"), PutText(api, 120, "text");
    ExpectBothWays(0x1006, wire, api);
}

TEST(AddressRecords, V30Record) {
    Bytes wire(240, 0), api(492, 0);
    Put(wire, 0, "000000F0"), Put(api, 0, "EC010000");
    Put(wire, 4, "00000001 0A0B0C0D 00000002"), Put(api, 4, "01000000 0A0B0C0D 02000000");
    Put(wire, 88, "00000003 01020304 00000004"), Put(api, 88, "03000000 01020304 04000000");
    Put(wire, 100, "0101A8C0"), PutText(api, 100, "192.168.1.1"), PutText(api, 116, "::");
    // The second address pair is empty. A pair takes 144 application bytes, so the single IPv4
    // text after it starts at 244 + 144 = 388.
    PutEmptyPair(api, 244);
    Put(wire, 148, "08080808"), PutText(api, 388, "8.8.8.8");
    PutText(wire, 152, "name"), PutText(api, 404, "name");
    Put(wire, 184, "00000001"), Put(api, 436, "00000001");
    Put(wire, 200, "01020304"), Put(api, 452, "01020304");
    Put(wire, 204, "00000009"), Put(api, 456, "09000000");
    PutText(wire, 208, "text"), PutText(api, 460, "text");
    ExpectBothWays(0x1065, wire, api);
}

// ---- server lists, texts, copied records ----

TEST(ServerListRecords, OldAndV30Lists) {
    // Eight entries of 132 device bytes become 144 bytes each, because a 4-byte address turns into
    // 16 bytes of text. The last entry is at 4 + 132 * 7 = 928 and 4 + 144 * 7 = 1012.
    Bytes wire(1060, 0), api(1156, 0);
    Put(wire, 0, "00000424"), Put(api, 0, "84040000");
    for (size_t k = 0; k < 8; ++k) PutText(api, 4 + 144 * k, "0.0.0.0");
    Put(wire, 4, "0101A8C0"), PutText(api, 4, "192.168.1.1");
    PutText(wire, 8, "srv"), PutText(api, 20, "srv");
    Put(wire, 928, "04030201"), PutText(api, 1012, "1.2.3.4");
    PutText(wire, 932, "last"), PutText(api, 1028, "last");
    ExpectBothWays(0x1028, wire, api);

    Bytes v30(3588, 0), v30Api(5508, 0);
    Put(v30, 0, "00000E04"), Put(v30Api, 0, "84150000");
    // An entry here grows from 224 to 344 bytes, the 120 extra bytes coming from its address pair
    // at +4. Entry 0 is overwritten below, but the other 15 keep the text of empty addresses.
    for (size_t k = 0; k < 16; ++k) PutEmptyPair(v30Api, 4 + 344 * k + 4);
    Put(v30, 4, "01 0203 04"), Put(v30Api, 4, "01 0203 04");
    Put(v30, 8, "0101A8C0"), PutText(v30Api, 8, "192.168.1.1");
    PutText(v30, 32, "primary"), PutText(v30Api, 152, "primary");
    Put(v30, 160, "0050"), Put(v30Api, 280, "5000");
    Put(v30, 162, "AA"), Put(v30Api, 282, "AA");
    Put(v30, 227, "BB"), Put(v30Api, 347, "BB");
    Put(v30, 4 + 224 * 15 + 156, "0102"), Put(v30Api, 4 + 344 * 15 + 276, "0201");
    ExpectBothWays(0x1066, v30, v30Api);
}

TEST(TextRecords, EntrySetAndSingleEntry) {
    // There is no size word: after 4 leading bytes come ten entries of 188 bytes, ending at 4 +
    // 188 * 10 = 1884, and 16 bytes that are not converted.
    Bytes set(1900, 0), setApi(1900, 0);
    Put(set, 0, "0103"), Put(setApi, 0, "0103");
    Put(set, 4, "61"), Put(setApi, 4, "61");
    Put(set, 36, "00000001"), Put(setApi, 36, "00000001");
    Put(set, 52, "62"), Put(setApi, 52, "62");
    Put(set, 116, "63"), Put(setApi, 116, "63");
    // The only reversed field of an entry is this 16-bit number at +176; even the four bytes at 36
    // are copied in order.
    Put(set, 180, "0102"), Put(setApi, 180, "0201");
    Put(set, 182, "01020304 05060708 0A0B"), Put(setApi, 182, "01020304 05060708 0A0B");
    Put(set, 4 + 188 * 9 + 176, "0304"), Put(setApi, 4 + 188 * 9 + 176, "0403");
    ExpectBothWays(0x1070, set, setApi);
    Bytes spare = set;
    Put(spare, 2, "FFFF"), Put(spare, 1884, "FF"), Put(spare, 1899, "FF");  // not converted
    ExpectGet(0x1070, spare, setApi);

    Bytes one(196, 0), oneApi(196, 0);
    // In the single-entry record the 16-bit number sits at byte 2, and the bytes at 180, where the
    // set has its number, are copied.
    Put(one, 0, "02 01 0304"), Put(oneApi, 0, "02 01 0403");
    Put(one, 4, "61"), Put(oneApi, 4, "61");
    Put(one, 36, "00000001"), Put(oneApi, 36, "00000001");
    Put(one, 52, "62"), Put(oneApi, 52, "62");
    Put(one, 116, "63"), Put(oneApi, 116, "63");
    Put(one, 180, "00000002"), Put(oneApi, 180, "00000002");
    Put(one, 195, "FF"), Put(oneApi, 195, "FF");
    ExpectBothWays(0x102C, one, oneApi);
}

TEST(TextRecords, Records1012And1020) {
    Bytes wire(660, 0), api(564, 0);
    Put(wire, 0, "00000294"), Put(api, 0, "34020000");
    Put(wire, 4, "61"), Put(api, 4, "61");
    Put(wire, 99, "6A"), Put(api, 99, "6A");
    Put(wire, 100, "62"), Put(api, 100, "62");
    // Three texts have 64 bytes in the device record and 48 in the application's, so the distance
    // between the two sides grows by 16 with each: 164 and 148, 228 and 196, 292 and 244.
    Put(wire, 164, "63"), Put(api, 148, "63");
    Put(wire, 228, "64"), Put(api, 196, "64");
    Put(wire, 292, "65"), Put(api, 244, "65");
    Put(wire, 324, "66"), Put(api, 276, "66");
    Put(wire, 484, "67"), Put(api, 404, "67");
    Put(wire, 516, "68"), Put(api, 436, "68");
    Put(wire, 563, "69"), Put(api, 483, "69");
    Put(wire, 580, "01020304"), Put(api, 484, "01020304");
    Put(wire, 584, "0102"), Put(api, 488, "0201");
    ExpectBothWays(0x1054, wire, api);

    Bytes w2(196, 0), a2(148, 0);
    Put(w2, 0, "000000C4"), Put(a2, 0, "94000000");
    Put(w2, 4, "61"), Put(a2, 4, "61");
    Put(w2, 36, "62"), Put(a2, 36, "62");
    Put(w2, 68, "0001"), Put(a2, 68, "0100");
    // Offset 130 is the 32nd 16-bit number counted from 68, since (130 - 68) / 2 = 31; testing the
    // first and the last shows where the reversed range begins and ends.
    Put(w2, 130, "0020"), Put(a2, 130, "2000");
    ExpectBothWays(0x1058, w2, a2);
}

TEST(CopiedRecords, ComeBackByteForByte) {
    struct Case {
        uint32_t id;
        size_t size;
        bool sizeWord;
        size_t copiedEnd;  // bytes before it are copied
    };
    const Case cases[] = {
        {0x1071, 2564, true, 2564}, {0x1072, 1284, true, 1284}, {0x1042, 344, true, 344},
        {0x1025, 128, false, 113},  {0x1026, 464, false, 448},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.id));
        Bytes wire(c.size, 0), api(c.size, 0);
        // Neighbouring bytes differ by 7, and a value comes back only after 256 bytes, so a copy
        // shifted by a few bytes cannot match.
        for (size_t i = 0; i < c.copiedEnd; ++i) wire[i] = api[i] = (uint8_t)(i * 7 + 1);
        if (c.sizeWord) {
            // The size overwrites the first four pattern bytes: high byte first for the device,
            // host order for the application. The two records without a size word keep the pattern
            // there.
            const uint32_t s = (uint32_t)c.size;
            const uint8_t be[4] = {(uint8_t)(s >> 24), (uint8_t)(s >> 16), (uint8_t)(s >> 8), (uint8_t)s};
            memcpy(wire.data(), be, 4);
            memcpy(api.data(), &s, 4);
        }
        ExpectBothWays(c.id, wire, api);
        if (c.copiedEnd < c.size) {
            Bytes tail = wire;
            // The first and the last byte behind the copied range are set on the device side only;
            // for record 0x1025 these are 113 and 127. The application must still show zeros
            // there.
            tail[c.copiedEnd] = 0xFF;
            tail[c.size - 1] = 0xFF;
            ExpectGet(c.id, tail, api);
        }
    }
    Bytes bad(2564, 0);
    // One less than the required 2564 (0xA04) is enough for a get to fail with error 6.
    Put(bad, 0, "00000A03");
    ExpectRefused(0x1071, bad, Bytes(2564, 0x5A), 1, 6);
}

// ---- entry lists and small records ----

TEST(EntryListRecords, FourU16Lists) {
    const struct {
        uint32_t id;
        size_t size, entries;
        const char *wireSize, *apiSize;
    } cases[] = {
        {0x1015, 212, 4, "000000D4", "D4000000"},
        {0x1039, 420, 8, "000001A4", "A4010000"},
        {0x105F, 420, 8, "000001A4", "A4010000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.id));
        Bytes wire(c.size, 0), api(c.size, 0);
        Put(wire, 0, c.wireSize), Put(api, 0, c.apiSize);
        // An entry is 52 bytes: four reversed 16-bit numbers and 44 copied bytes. A1 and A2 mark
        // the first and last copied byte, in the first and the last entry.
        Put(wire, 4, "0001 0002 0003 0004 A1"), Put(api, 4, "0100 0200 0300 0400 A1");
        const size_t last = 4 + 52 * (c.entries - 1);
        Put(wire, last, "1000 2000 3000 4000"), Put(api, last, "0010 0020 0030 0040");
        Put(wire, last + 51, "A2"), Put(api, last + 51, "A2");
        ExpectBothWays(c.id, wire, api);
    }
}

TEST(EntryListRecords, ValueAndBlockLists) {
    Bytes wire(92, 0), api(92, 0);
    Put(wire, 0, "0000005C 00000001 00000002 00000003"), Put(api, 0, "5C000000 01000000 02000000 03000000");
    // The last number is at 24 and the copied block follows directly, from 28 to 91. In record
    // 0x1060 the same pair is at 72 and 76, and its block ends at 331, before 24 bytes that are
    // not converted.
    Put(wire, 24, "00000006 C1"), Put(api, 24, "06000000 C1");
    Put(wire, 91, "C2"), Put(api, 91, "C2");
    ExpectBothWays(0x101A, wire, api);

    Bytes w2(356, 0), a2(356, 0);
    Put(w2, 0, "00000164 00000001 00000002 00000003"), Put(a2, 0, "64010000 01000000 02000000 03000000");
    Put(w2, 72, "00000010 C1"), Put(a2, 72, "10000000 C1");
    Put(w2, 331, "C2"), Put(a2, 331, "C2");
    ExpectBothWays(0x1060, w2, a2);
    Bytes tail = w2;
    Put(tail, 332, "FF"), Put(tail, 355, "FF");
    ExpectGet(0x1060, tail, a2);
}

TEST(EntryListRecords, ThirtyThreeEntriesSkipInvalidOnesOnSet) {
    Bytes wire(4760, 0), api(4760, 0);
    Put(wire, 0, "00001298 00000007"), Put(api, 0, "98120000 07000000");
    // entry k at 8 + 144 k: number, three u32, mode, two bytes, u32 at +20, byte, u32 at +28
    const char *wireEntry = "00000000 00000001 00000002 00000003 02AABB00 00000010 CC000000 00000005";
    const char *apiEntry = "00000000 01000000 02000000 03000000 02AABB00 10000000 CC000000 05000000";
    // Entry 0 sits on the limits of what a set accepts, mode 2 and 16 at +20. The next three each
    // break one rule: mode 3, number 33, and 17 at +20. Number 32 in the last entry is still
    // valid.
    for (size_t k = 0; k < 4; ++k) Put(wire, 8 + 144 * k, wireEntry), Put(api, 8 + 144 * k, apiEntry);
    Put(wire, 8 + 144 * 1 + 16, "03"), Put(api, 8 + 144 * 1 + 16, "03");                       // mode 3
    Put(wire, 8 + 144 * 2, "00000021"), Put(api, 8 + 144 * 2, "21000000");                     // number 33
    Put(wire, 8 + 144 * 3 + 20, "00000011"), Put(api, 8 + 144 * 3 + 20, "11000000");           // 17
    Put(wire, 8 + 144 * 32, "00000020"), Put(api, 8 + 144 * 32, "20000000");                   // number 32
    ExpectGet(0x1073, wire, api);  // a get converts every entry
    Bytes sent = wire;
    // On a set an invalid entry goes out as 144 zero bytes and the call still succeeds. What was
    // read from the device is therefore not what is sent back, so the two directions are tested
    // separately.
    for (size_t k = 1; k < 4; ++k) memset(sent.data() + 8 + 144 * k, 0, 144);
    ExpectSet(0x1073, api, sent);
    Bytes spare = wire;
    Put(spare, 8 + 32, "FF"), Put(spare, 8 + 143, "FF");  // +32 to +143 not converted
    ExpectGet(0x1073, spare, api);
}

TEST(EntryListRecords, SixteenFlagEntries) {
    Bytes wire(328, 0), api(1224, 0);
    Put(wire, 0, "00000148 00000001"), Put(api, 0, "C8040000 01000000");
    Put(wire, 8, "00000002 01"), Put(api, 8, "02000000 01");
    // An entry's 8 flag bytes from 12 become 64 bytes, so the top bit of byte 19 is flag 63, at 12
    // + 63 = 75. Entries are 20 device bytes and 76 application bytes long.
    Put(wire, 19, "80"), Put(api, 75, "01");
    Put(wire, 20, "01020304 05060708"), Put(api, 76, "01020304 05060708");
    Put(wire, 308, "00000003"), Put(api, 1148, "03000000");
    Put(wire, 320, "0A0B0C0D"), Put(api, 1216, "0A0B0C0D");
    ExpectBothWays(0x1074, wire, api);
}

TEST(SmallRecords, DeviceRecordAndTheFewByteRecords) {
    Bytes wire(132, 0), api(132, 0);
    for (size_t i = 4; i < 132; ++i) wire[i] = api[i] = (uint8_t)(0x40 + i);
    Put(wire, 0, "00000084"), Put(api, 0, "84000000");
    // Only the numbers at these offsets are reversed. The rest keeps the running pattern, so
    // reversing a word that should be copied would fail.
    for (size_t at : {36, 40, 92, 96, 100, 104, 108, 112}) {
        Put(wire, at, "01020304");
        Put(api, at, "04030201");
    }
    ExpectBothWays(0x1000, wire, api);

    // One byte is carried in each direction; the seven after it arrive as zeros, whatever the
    // source holds.
    ExpectGet(0x1077, Hex("05FFFFFF FFFFFFFF"), Hex("05000000 00000000"));
    ExpectSet(0x1077, Hex("05FFFFFF FFFFFFFF"), Hex("05000000 00000000"));
    ExpectBothWays(0x3025, Hex("0102000000000000"), Hex("0102000000000000"));
    ExpectGet(0x3025, Hex("0102FFFF FFFFFFFF"), Hex("01020000 00000000"));
    ExpectBothWays(0x302A, Hex("0000000C 01020304 00000000"), Hex("0C000000 01020304 00000000"));
    ExpectGet(0x302A, Hex("0000000C 01020304 FFFFFFFF"), Hex("0C000000 01020304 00000000"));
    ExpectRefused(0x302A, Hex("0000000D 01020304 00000000"), Bytes(12, 0x5A), 1, 6);
    ExpectRefused(0x302A, Bytes(12, 0x5A), Hex("0D000000 01020304 00000000"), 0, 17);
}

}  // namespace
