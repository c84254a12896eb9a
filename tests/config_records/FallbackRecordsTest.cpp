// Older application records as their newer forms, with literal records at
// the documented offsets: both directions, the fields only the newer record
// has, the records' size checks and the three-item batch record built from
// the single stream compression record.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "config/ConfigTestUtil.h"
#include "module/config/ConvertCfgRecords.h"
#include "module/config/ConvertFallbackRecords.h"

namespace {

using configtest::Bytes;
using configtest::FirstDifference;
using configtest::Hex;
using configtest::Put;
using configtest::PutLE16;
using configtest::PutLE32;
using configtest::PutText;
using namespace cfg;

// Converts hand-built older records to their newer forms and back, then compares whole buffers, so
// a stray byte fails just as a missing one does. Kind runs the table-driven kinds, while the later
// tests call converter functions directly. In both, the older buffer comes first whatever the
// direction: 1 reads it and fills the newer one, 0 does the reverse. Many targets start as 0xEE,
// which exposes bytes left unwritten and shows that a refused record writes nothing. A result of 0
// is success; 17 or 6 is a refusal.
int32_t Kind(const RecordKind &kind, Bytes &older, Bytes &newer, int32_t direction) {
    return ConvertRecord(kind, older.data(), older.size(), newer.data(), newer.size(), direction);
}

// Checks the kind tables apart from any data. EXPECT lets the loop go on past a bad kind, so one
// run reports each failing one with its name and the reason left in why.
TEST(FallbackRecords, KindsValidate) {
    for (const RecordKind *k : {&kAlarmInCfgToV30Kind, &kBaseCfgCmd116ToV30Kind, &kBaseCfgCmd130ToV30Kind,
                                &kPicCfgToExKind, &kUserCfgToExKind, &kBaseCfgCmd250ToV30Kind,
                                &kBaseCfgCmd120ToV30Kind, &kBaseCfgCmd122ToV30Kind}) {
        std::string why;
        EXPECT_TRUE(ValidateRecordKind(*k, &why)) << k->name << ": " << why;
    }
}

TEST(FallbackRecords, MovedFieldsBothWays) {
    // Ports and values (344 / 564): blocks move, the last three bytes swap places.
    Bytes older(344, 0), newer(564, 0);
    PutLE32(older, 0, 344);
    PutText(older, 4, "first block");
    // Each block gets its own marker bytes because the order changes as well as the offsets: the
    // block at 308 lands first, at 148, and the one at 180 lands behind the one at 212. A
    // converter that merely shifted the blocks would fail here.
    Put(older, 148, "A1A2");
    Put(older, 180, "B1B2");
    Put(older, 212, "C1C2");
    Put(older, 260, "D1D2");
    Put(older, 308, "E1E2");
    Put(older, 340, "00 11 22 33");
    PutLE32(newer, 0, 564);
    PutText(newer, 4, "first block");
    Put(newer, 244, "A1A2");
    Put(newer, 324, "B1B2");
    Put(newer, 276, "C1C2");
    Put(newer, 356, "D1D2");
    Put(newer, 148, "E1E2");
    // Byte 342 (22) goes to 484, 341 (11) to 485 and 343 (33) to 486.
    Put(newer, 484, "22 11 33");
    Bytes got(564, 0xEE);
    ASSERT_EQ(Kind(kBaseCfgCmd250ToV30Kind, older, got, 1), 0);
    EXPECT_EQ(got, newer) << FirstDifference(got, newer);
    Bytes back(344, 0xEE);
    ASSERT_EQ(Kind(kBaseCfgCmd250ToV30Kind, back, newer, 0), 0);
    Bytes wantBack = older;
    // The target was filled with 0xEE, so a zero here means the conversion clears the byte instead
    // of skipping it.
    wantBack[340] = 0;  // byte 340 has no place in the newer record
    EXPECT_EQ(back, wantBack) << FirstDifference(back, wantBack);

    // Small values (24 / 288): the u16 at 6 goes to the newer record only.
    Bytes small(24, 0), v30(288, 0xEE);
    PutLE32(small, 0, 24);
    Put(small, 4, "01 02 0304");
    Put(small, 8, "000102030405060708090A0B0C0D0E0F");
    ASSERT_EQ(Kind(kBaseCfgCmd120ToV30Kind, small, v30, 1), 0);
    // Only the first 24 of the 288 bytes are compared. The size word changes from 24 to 288, which
    // is 20010000 in little-endian order.
    EXPECT_EQ(Bytes(v30.begin(), v30.begin() + 24),
              Hex("20010000 01 02 0304 000102030405060708090A0B0C0D0E0F"));
    Bytes smallBack(24, 0xEE);
    ASSERT_EQ(Kind(kBaseCfgCmd120ToV30Kind, smallBack, v30, 0), 0);
    // The two bytes at 6 held 0304 before the round trip and now read zero, not 0xEE, so the way
    // back writes them without taking the newer record's value.
    EXPECT_EQ(smallBack, Hex("18000000 01 02 0000 000102030405060708090A0B0C0D0E0F"));

    // Wrong size words: 17 and the target untouched.
    PutLE32(older, 0, 343);
    Bytes untouched(564, 0xEE);
    EXPECT_EQ(Kind(kBaseCfgCmd250ToV30Kind, older, untouched, 1), 17);
    EXPECT_EQ(untouched, Bytes(564, 0xEE));
}

// Both records hold 16 entries after a 4-byte size word: 4 + 16 * 328 = 5252 and 4 + 16 * 340 =
// 5444. The 12 extra bytes per entry are three words at 176, 308 and 312, so later fields shift by
// 4 after the first word and by 12 after all three: 176 becomes 180 and 304 becomes 316.
TEST(FallbackRecords, UserEntriesGetTheChannelWordsTheOlderRecordLacks) {
    Bytes older(5252, 0), newer(5444, 0xEE);
    PutLE32(older, 0, 5252);
    const size_t e1 = 4 + 328;  // the second entry
    PutText(older, e1, "operator");
    older[e1 + 48] = 1;
    older[e1 + 176] = 2;  // remote rights
    PutText(older, e1 + 304, "10.0.0.1");
    Put(older, e1 + 324, "1F00");
    ASSERT_EQ(Kind(kUserCfgToExKind, older, newer, 1), 0);
    const size_t n1 = 4 + 340;
    Bytes want(5444, 0);
    PutLE32(want, 0, 5444);
    // This loop and the next together cover all 16 entries. Empty entries get the words too, each
    // 65535 in little-endian order.
    for (size_t n : {(size_t)4, n1})
        for (size_t at : {176, 308, 312}) Put(want, n + at, "FFFF0000");
    for (size_t k = 2; k < 16; ++k)
        for (size_t at : {176, 308, 312}) Put(want, 4 + 340 * k + at, "FFFF0000");
    PutText(want, n1, "operator");
    want[n1 + 48] = 1;
    want[n1 + 180] = 2;
    PutText(want, n1 + 316, "10.0.0.1");
    Put(want, n1 + 336, "1F00");
    EXPECT_EQ(newer, want) << FirstDifference(newer, want);
    Bytes back(5252, 0xEE);
    ASSERT_EQ(Kind(kUserCfgToExKind, back, newer, 0), 0);
    // The added words have no older counterpart and are dropped, so the round trip gives back the
    // exact input.
    EXPECT_EQ(back, older) << FirstDifference(back, older);
}

TEST(FallbackRecords, CompressionRecords) {
    // 28 -> 36: the u32 at 16 moves to 20; the extended fields read 0xFF.
    const Bytes older = Hex("1C000000 01000000 02000000 03000000 04000000 05000000 06000000");
    // The words from 16 onward move up by 4 to make room for the first 0xFF word, and the second
    // follows at 32. That puts the older word at 24 in offset 28, the one changed below.
    const Bytes ex = Hex("24000000 01000000 02000000 03000000 FFFFFFFF 04000000 05000000 06000000 FFFFFFFF");
    Bytes o = older, got(36, 0);
    ASSERT_EQ(ConvertCompressionCfgToEx(o.data(), got.data(), 1), 0);
    EXPECT_EQ(got, ex);
    Bytes e = ex, back(28, 0xEE);
    ASSERT_EQ(ConvertCompressionCfgToEx(back.data(), e.data(), 0), 0);
    EXPECT_EQ(back, older);
    // A stream type the older record cannot hold: 17, nothing written.
    Put(e, 28, "0E000000");
    Bytes untouched(28, 0xEE);
    EXPECT_EQ(ConvertCompressionCfgToEx(untouched.data(), e.data(), 0), 17);
    EXPECT_EQ(untouched, Bytes(28, 0xEE));

    // 28 + event 28 -> 116.
    const Bytes main = Hex("1C000000 11000000 12000000 13000000 14000000 15000000 16000000");
    const Bytes event = Hex("1C000000 21000000 22000000 23000000 00000000 00000000 00000000");
    Bytes stream(116, 0);
    PutLE32(stream, 0, 116);
    Put(stream, 4, "11000000 12000000 13000000 FFFF FFFFFFFF");
    // The entry at 32 has no source in either 28-byte record and is filled with 0xFF throughout.
    // In the other three only the six bytes after the words are 0xFF; the rest is zero.
    memset(stream.data() + 32, 0xFF, 28);
    Put(stream, 60, "21000000 22000000 23000000 FFFF FFFFFFFF");
    Put(stream, 88, "14000000 15000000 16000000 FFFF FFFFFFFF");
    Bytes m = main, ev = event, s(116, 0xEE);
    ASSERT_EQ(ConvertCompressionCfgToStream(m.data(), ev.data(), s.data(), 1), 0);
    EXPECT_EQ(s, stream) << FirstDifference(s, stream);
    Bytes mBack(28, 0xEE), evBack(28, 0xEE);
    ASSERT_EQ(ConvertCompressionCfgToStream(mBack.data(), evBack.data(), s.data(), 0), 0);
    EXPECT_EQ(mBack, main);
    // The last three event words have no place in the stream record. They match only because the
    // input had them as zero and the way back writes zero.
    EXPECT_EQ(evBack, event);
    PutLE32(s, 0, 115);
    EXPECT_EQ(ConvertCompressionCfgToStream(mBack.data(), evBack.data(), s.data(), 0), 17);
}

TEST(FallbackRecords, StreamRecordAsThreeItems) {
    Bytes older(116, 0);
    PutLE32(older, 0, 116);
    // Entries at 4, 32, 60, 88: flag, three bytes, two u32, u16, five bytes.
    for (size_t at : {4, 32, 60, 88}) {
        // Values derived from the entry's offset show which entry an item was taken from.
        older[at] = (uint8_t)at;
        PutLE32(older, at + 4, 1000 + (uint32_t)at);
        PutLE16(older, at + 12, (uint16_t)(2000 + at));
        older[at + 18] = 0x77;
        older[at + 19] = 0x99;  // past the mapped fields
    }
    Bytes items(348, 0xEE);
    ASSERT_EQ(ConvertCfgRecord3216Compat(older.data(), items.data(), 1), 0);
    Bytes want(348, 0);
    // Source entry for items 0, 1 and 2: the entry at 88 comes before the one at 60, and the one
    // at 32 is not used. Fields sit 8 bytes further into an item than into an entry, after its
    // size and type words. Item 1 therefore has 1088 at 116 + 12 = 128.
    const size_t from[3] = {4, 88, 60};
    for (uint32_t k = 0; k < 3; ++k) {
        const size_t i = 116 * k, at = from[k];
        PutLE32(want, i, 116);
        PutLE32(want, i + 4, k);
        want[i + 8] = (uint8_t)at;
        PutLE32(want, i + 12, 1000 + (uint32_t)at);
        PutLE16(want, i + 20, (uint16_t)(2000 + at));
        want[i + 26] = 0x77;
    }
    EXPECT_EQ(items, want) << FirstDifference(items, want);

    // Back: by stream type; type 7 is not written back, the entry at 32 stays zero.
    PutLE32(items, 116 + 4, 7);
    Bytes back(116, 0xEE);
    ASSERT_EQ(ConvertCfgRecord3216Compat(back.data(), items.data(), 0), 0);
    Bytes wantBack(116, 0);
    PutLE32(wantBack, 0, 116);
    for (size_t at : {4, 60}) {
        wantBack[at] = (uint8_t)at;
        PutLE32(wantBack, at + 4, 1000 + (uint32_t)at);
        PutLE16(wantBack, at + 12, (uint16_t)(2000 + at));
        wantBack[at + 18] = 0x77;
    }
    EXPECT_EQ(back, wantBack) << FirstDifference(back, wantBack);

    // Size words other than 116: 6, nothing converted.
    PutLE32(older, 0, 112);
    Bytes untouched(348, 0xEE);
    EXPECT_EQ(ConvertCfgRecord3216Compat(older.data(), untouched.data(), 1), 6);
    EXPECT_EQ(untouched, Bytes(348, 0xEE));
    // Only the first item's size word is spoiled, and that already refuses the whole batch.
    PutLE32(items, 0, 112);
    Bytes untouchedOld(116, 0xEE);
    EXPECT_EQ(ConvertCfgRecord3216Compat(untouchedOld.data(), items.data(), 0), 6);
    EXPECT_EQ(untouchedOld, Bytes(116, 0xEE));
}

TEST(FallbackRecords, TextEntriesFromTheOlderTextRecord) {
    Bytes older(692, 0);
    Put(older, 4, "01000000 02000000 03000000 04000000");
    PutText(older, 100, "server.example");
    Put(older, 132, "05000000 06000000 07000000 08000000");
    PutText(older, 148, "path/to/files");
    older[212] = 9;
    Bytes entries(1900, 0);
    // The older record's size word is zero here and the call still succeeds, unlike the records
    // above.
    ASSERT_EQ(ConvertCfgRecord1010Compat(older.data(), entries.data(), 1), 0);
    Bytes want(1900, 0);
    want[0] = 9;
    want[1] = 2;
    // Everything but the first two bytes lands in the block starting at 380. The four words from
    // offset 4 go behind the texts, to 492.
    PutText(want, 380, "server.example");
    Put(want, 412, "05000000 06000000 07000000 08000000");
    PutText(want, 428, "path/to/files");
    Put(want, 492, "01000000 02000000 03000000 04000000");
    EXPECT_EQ(entries, want) << FirstDifference(entries, want);
    // Back into the record the device holds: the fields above return, the
    // mode byte at 212 keeps the device's value and nothing else changes.
    Bytes back(692, 0x33);
    back[212] = 4;
    ASSERT_EQ(ConvertCfgRecord1010Compat(back.data(), entries.data(), 0), 0);
    Bytes wantBack(692, 0x33);
    Put(wantBack, 4, "01000000 02000000 03000000 04000000");
    // The texts replace their whole 32-byte and 64-byte fields. Without the zero padding, old
    // device bytes would remain behind a shorter text.
    memset(wantBack.data() + 100, 0, 32);
    PutText(wantBack, 100, "server.example");
    Put(wantBack, 132, "05000000 06000000 07000000 08000000");
    memset(wantBack.data() + 148, 0, 64);
    PutText(wantBack, 148, "path/to/files");
    wantBack[212] = 4;
    EXPECT_EQ(back, wantBack) << FirstDifference(back, wantBack);
}

TEST(FallbackRecords, StorageEntryFromTheNetworkRecord) {
    Bytes net(376, 0), list(1156, 0);
    PutText(net, 158, "192.168.0.20");
    PutText(net, 174, "/export/video");
    ASSERT_EQ(ConvertNetCfgToBaseCfgCmd230(net.data(), list.data(), 1), 0);
    Bytes want(1156, 0);
    // The size word is 1156, or 0x484. The converter supplies it, as list started out zeroed.
    Put(want, 0, "84040000");
    PutText(want, 4, "192.168.0.20");
    PutText(want, 20, "/export/video");
    EXPECT_EQ(list, want);
    Bytes back(376, 0);
    ASSERT_EQ(ConvertNetCfgToBaseCfgCmd230(back.data(), list.data(), 0), 0);
    EXPECT_EQ(back, net);
}

TEST(FallbackRecords, DeviceRecordOfTheOlderGeneration) {
    Bytes older(132, 0);
    PutLE32(older, 0, 132);
    PutText(older, 4, "recorder");
    older[123] = 3;
    Bytes newer(180, 0xEE);
    ASSERT_EQ(ConvertCfgRecord1100Compat(older.data(), newer.data(), 1), 0);
    Bytes want(180, 0);
    PutLE32(want, 0, 180);
    PutText(want, 4, "recorder");
    // The type byte stays at 123 and is repeated as a 16-bit value at 138.
    want[123] = 3;
    want[134] = 0xFF;
    want[135] = 0xFF;
    PutLE16(want, 138, 3);
    const char *name = ConfigDeviceTypeName(3);
    // A type without a name leaves the field zero. The copy stops at 24 bytes, so a name of that
    // length has no terminator.
    if (name) memcpy(want.data() + 140, name, strnlen(name, 24));
    EXPECT_EQ(newer, want) << FirstDifference(newer, want);
    Bytes back(132, 0xEE);
    ASSERT_EQ(ConvertCfgRecord1100Compat(back.data(), newer.data(), 0), 0);
    EXPECT_EQ(back, older);
    // The older record's size is not accepted in the newer record's place.
    PutLE32(newer, 0, 132);
    EXPECT_EQ(ConvertCfgRecord1100Compat(back.data(), newer.data(), 0), 17);
}

}  // namespace
