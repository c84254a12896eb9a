// Older application records as their newer forms and back, against literal
// fixtures: what is carried, what the newer form gets as fixed values, what
// is dropped on the way back, and the refused records.
#include "RecordFixtures.h"

#include <functional>

#include "module/config/ConvertBaseFamily.h"

namespace {

using namespace recordtest;
using Fn = std::function<int32_t(uint8_t *, size_t, uint8_t *, size_t, int32_t)>;

// The lambda holds a reference to the kind, so the kind has to outlive the returned Fn; passing a
// temporary would leave it dangling. The argument order matches that of the named converters,
// which lets both sorts go through ExpectCompat.
Fn OfKind(const cfg::RecordKind &kind) {
    return [&kind](uint8_t *o, size_t ol, uint8_t *n, size_t nl, int32_t d) {
        return cfg::ConvertRecord(kind, o, ol, n, nl, d);
    };
}

// Older -> newer gives `newer`; `newerBack` -> older gives `olderBack`.
void ExpectCompat(const Fn &fn, const Bytes &older, const Bytes &newer, const Bytes &newerBack,
                  const Bytes &olderBack, uint8_t fill = 0xEE) {
    // The converters take mutable pointers, so they work on copies of the fixtures. The target is
    // filled with `fill` first, which makes a byte the converter left unwritten show up as a
    // difference wherever the fixture expects something else. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    Bytes o = older, n(newer.size(), fill);
    ASSERT_EQ(fn(o.data(), o.size(), n.data(), n.size(), 1), 0);
    EXPECT_EQ(FirstDifference(n, newer), -1) << "older to newer: first difference at this offset";
    // The older record stays the first argument in both directions. With direction 0 it is the
    // target, so here `ob` carries the fill and `nb` holds the input.
    Bytes nb = newerBack, ob(olderBack.size(), fill);
    ASSERT_EQ(fn(ob.data(), ob.size(), nb.data(), nb.size(), 0), 0);
    EXPECT_EQ(FirstDifference(ob, olderBack), -1) << "newer to older: first difference at this offset";
}

TEST(CompatRecords, RecordScheduleAsV30) {
    Bytes older(268, 0), v30(508, 0);
    // Both forms start with their own length as a little-endian u32: 0x010C is 268 and 0x01FC is
    // 508.
    Put(older, 0, "0C010000"), Put(v30, 0, "FC010000");
    Put(older, 4, "01000000 0100 06 00"), Put(v30, 4, "01000000 0100 06 00");
    Put(older, 36, "00001730 06AA"), Put(v30, 36, "00001730 06AA");
    // Segments are 8 bytes from offset 36 on, four a day in the older form and eight in the newer.
    // Day 6, segment 3 is thus 36 + 6 * 32 + 3 * 8 = 252 on one side and 36 + 6 * 64 + 24 = 444 on
    // the other.
    Put(older, 252, "0C000D00 07BB"), Put(v30, 444, "0C000D00 07BB");  // day 6, segment 3
    // The two u32 values follow the last day, at 260 and 484. Bytes 492-497 of the newer form
    // (FFFFFFFF 00 01) have no source in the older one: they are the fixed values it is given.
    Put(older, 260, "03000000 04000000"), Put(v30, 484, "03000000 04000000 FFFFFFFF 00 01");
    Bytes v30Full = v30;
    Put(v30Full, 476, "01020304 09"), Put(v30Full, 498, "AABB");  // segment 7, bytes 3-4: dropped
    ExpectCompat(OfKind(cfg::kRecordCfgToV30Kind), older, v30, v30Full, older);
    Bytes bad = older;
    // 0x010B is 267, one less than the record length. The size word alone is enough for a refusal
    // with 17, and the 0x5A fill shows that the target was not touched.
    Put(bad, 0, "0B010000");
    Bytes out(508, 0x5A);
    EXPECT_EQ(cfg::ConvertRecord(cfg::kRecordCfgToV30Kind, bad.data(), 268, out.data(), 508, 1), 17);
    EXPECT_EQ(out, Bytes(508, 0x5A));
}

TEST(CompatRecords, ChannelFlagsAddressesValuesAndFlagEntries) {
    {
        Bytes older(400, 0), v30(784, 0);
        // Both forms hold three blocks of one-byte flags from offset 16: 128 flags a block in the
        // older form (16 + 3 * 128 = 400) and 256 in the newer (16 + 3 * 256 = 784).
        Put(older, 0, "90010000"), Put(v30, 0, "10030000");
        Put(older, 4, "01000000 0A0B0C0D 0201 0403"), Put(v30, 4, "01000000 0A0B0C0D 0201 0403");
        Put(older, 16, "01"), Put(older, 31, "01"), Put(v30, 16, "01"), Put(v30, 31, "01");
        Put(older, 144, "01"), Put(v30, 272, "01");
        // This is channel 15 of the third block, the last one carried: 16 + 2 * 128 + 15 = 287
        // becomes 16 + 2 * 256 + 15 = 543.
        Put(older, 287, "01"), Put(v30, 543, "01");
        Bytes olderWide = older;
        Put(olderWide, 32, "01");  // channel 16: only channels 0-15 are carried
        // The expected way back is `older`, not `olderWide`, since the flag of channel 16 was
        // already lost on the way to the newer form.
        ExpectCompat(OfKind(cfg::kBaseCfgCmd110ToV30Kind), olderWide, v30, v30, older);
    }
    {
        Bytes older(152, 0), v30(492, 0);
        Put(older, 0, "98000000"), Put(v30, 0, "EC010000");
        Put(older, 4, "01000000 0A0B0C0D 02000000"), Put(v30, 4, "01000000 0A0B0C0D 02000000");
        // Address texts sit 16 bytes apart in the older form. In the newer one the first two start
        // 144 bytes apart (100 and 244), with room for an IPv6 text 16 bytes after the start; only
        // the first text of such a pair has a place in the older record.
        PutText(older, 16, "192.168.1.1"), PutText(v30, 100, "192.168.1.1");
        PutText(older, 32, "192.168.1.2"), PutText(v30, 244, "192.168.1.2");
        PutText(older, 48, "1.2.3.4"), PutText(v30, 388, "1.2.3.4");
        PutText(older, 64, "name"), PutText(v30, 404, "name");
        Put(older, 96, "00000001"), Put(v30, 436, "00000001");
        Put(older, 112, "01020304 09000000"), Put(v30, 452, "01020304 09000000");
        PutText(older, 120, "text"), PutText(v30, 460, "text");
        Bytes v30Full = v30;
        Put(v30Full, 16, "05000000"), PutText(v30Full, 116, "::1");  // entry 1 and IPv6 texts: dropped
        ExpectCompat(OfKind(cfg::kBaseCfgCmd112ToV30Kind), older, v30, v30Full, older);
    }
    {
        Bytes older(92, 0), v30(356, 0);
        Put(older, 0, "5C000000 01000000 02000000 03000000"), Put(v30, 0, "64010000 01000000 02000000 03000000");
        // The u32 at 24 stays where it is, while the 64 bytes at 28-91 move up by 48 to 76-139. C1
        // and C2 mark the two ends of that block, so a length that is off by one is noticed.
        Put(older, 24, "06000000 C1"), Put(v30, 24, "06000000"), Put(v30, 76, "C1");
        Put(older, 91, "C2"), Put(v30, 139, "C2");
        ExpectCompat(OfKind(cfg::kBaseCfgCmd140ToV30Kind), older, v30, v30, older);
    }
    {
        Bytes older(132, 0), v30(3204, 0);
        Put(older, 0, "84000000"), Put(v30, 0, "840C0000");
        Put(older, 4, "01000000 01000101"), Put(v30, 4, "01000000 01000101");
        // Entries start at offset 4 in both forms and grow from 8 to 100 bytes. Entry 15 is the
        // last of the older form: 4 + 15 * 8 = 124 becomes 4 + 15 * 100 = 1504. The newer form has
        // 32 entries, as 4 + 32 * 100 = 3204.
        Put(older, 124, "02000000 00000001"), Put(v30, 1504, "02000000 00000001");  // entry 15
        Bytes v30Full = v30;
        Put(v30Full, 12, "01"), Put(v30Full, 1604, "03000000");  // flags 4+ and entry 16: dropped
        ExpectCompat(OfKind(cfg::kBaseCfgCmd126ToV30Kind), older, v30, v30Full, older);
    }
}

TEST(CompatRecords, ServerListAndTextEntries) {
    // The lengths give the entry counts: 4 + 8 * 144 = 1156 and 4 + 16 * 344 = 5508. In a newer
    // entry the address text starts 4 bytes in and the second text at 148, which puts the latter
    // at 152 for entry 0.
    Bytes older(1156, 0), v30(5508, 0);
    Put(older, 0, "84040000"), Put(v30, 0, "84150000");
    PutText(older, 4, "192.168.1.1"), PutText(v30, 8, "192.168.1.1");
    PutText(older, 20, "srv"), PutText(v30, 152, "srv");
    PutText(older, 4 + 144 * 7, "1.2.3.4"), PutText(v30, 4 + 344 * 7 + 4, "1.2.3.4");
    Bytes v30Full = v30;
    PutText(v30Full, 4 + 344 * 8 + 4, "9.9.9.9");  // entries 8-15: dropped
    ExpectCompat(cfg::ConvertBaseCfgCmd230ToV30, older, v30, v30Full, older);
    Bytes typed = v30;
    // A nonzero first byte in a newer entry cannot be expressed in the older form. One such entry,
    // here entry 3 at offset 1036, refuses the whole record rather than being skipped.
    Put(typed, 4 + 344 * 3, "01");
    Bytes out(1156, 0x5A);
    EXPECT_EQ(cfg::ConvertBaseCfgCmd230ToV30(out.data(), 1156, typed.data(), 5508, 0), 17);
    EXPECT_EQ(out, Bytes(1156, 0x5A)) << "nothing written";

    Bytes single(196, 0), set(1900, 0);
    // The two leading bytes trade places: the entry index 3 is byte 0 of the single record but
    // byte 1 of the set, and the 07 goes the other way. The u16 bytes 0102 leave the header and
    // land 176 bytes into the entry.
    Put(single, 0, "03 07 0102"), Put(set, 0, "07 03");
    // The set holds ten entries of 188 bytes after a 4-byte header, so entry 3 starts at 568. The
    // other entries are expected to be zero, although the target was filled with 0xEE.
    const size_t e = 4 + 188 * 3;
    Put(set, e + 176, "0102");
    Put(single, 4, "61"), Put(set, e, "61");
    Put(single, 36, "62"), Put(set, e + 32, "62");
    Put(single, 52, "63"), Put(set, e + 48, "63");
    Put(single, 116, "64"), Put(set, e + 112, "64");
    Bytes singleTail = single;
    Put(singleTail, 180, "65");  // the last 16 bytes are not carried
    ExpectCompat(cfg::ConvertBaseCfgCmd274ToV30, singleTail, set, set, single);
    Bytes badIndex = single;
    // Valid indexes are 0 to 9, so 10 is the first one past the end. These records have no size
    // word; without the index check, the entry offset would run past the ten entries, in this
    // direction for the write and with `badSet` below for the read.
    badIndex[0] = 10;
    Bytes outSet(1900, 0x5A);
    EXPECT_EQ(cfg::ConvertBaseCfgCmd274ToV30(badIndex.data(), 196, outSet.data(), 1900, 1), 17);
    EXPECT_EQ(outSet, Bytes(1900, 0x5A));
    Bytes badSet = set;
    badSet[1] = 200;
    Bytes outSingle(196, 0x5A);
    EXPECT_EQ(cfg::ConvertBaseCfgCmd274ToV30(outSingle.data(), 196, badSet.data(), 1900, 0), 17);
    EXPECT_EQ(outSingle, Bytes(196, 0x5A));
}

TEST(CompatRecords, Record1112As1114) {
    // With direction 1 olderHead is the input and newerHead the expected result; with direction 0
    // it is the reverse. Both heads are therefore filled in for each case.
    struct Case {
        const char *name;
        const char *olderHead;  // bytes 0-11: size, enable, 3 spare, mode, u16
        const char *newerHead;  // bytes 0-11
        int32_t direction;
    };
    // The older form has an enable byte and a mode number, the newer one three flag bytes at 4-6.
    // Mode 1 sets the first and mode 3 the third. The mapping loses information: mode 4 and enable
    // 0 both give no flag, and on the way back no flag gives enable 0 with mode 2, while all three
    // flags give mode 2.
    const Case cases[] = {
        {"enable 1, mode 1", "F4000000 01000000 0100 0506", "40010000 01000000 0000 0506", 1},
        {"enable 1, mode 3", "F4000000 01000000 0300 0506", "40010000 00000100 0000 0506", 1},
        {"enable 1, mode 4: no flag", "F4000000 01000000 0400 0506", "40010000 00000000 0000 0506", 1},
        {"enable 0: no flag", "F4000000 00000000 0200 0506", "40010000 00000000 0000 0506", 1},
        {"all three flags: enable 1, mode 2", "F4000000 01000000 0200 0506", "40010000 01010100 0000 0506", 0},
        {"first flag: mode 1", "F4000000 01000000 0100 0506", "40010000 01000000 0000 0506", 0},
        {"third flag: mode 3", "F4000000 01000000 0300 0506", "40010000 00000100 0000 0506", 0},
        {"no flag: enable 0, mode 2", "F4000000 00000000 0200 0506", "40010000 00000000 0000 0506", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes older(244, 0), newer(320, 0);
        Put(older, 0, c.olderHead), Put(newer, 0, c.newerHead);
        PutText(older, 12, "text one"), PutText(newer, 12, "text one");
        PutText(older, 76, "text three"), PutText(newer, 76, "text three");
        Put(older, 140, "0708"), Put(newer, 140, "0708");
        // The target takes the length of the form being produced, and the 0xEE fill means that the
        // zero bytes expected in it must really have been written.
        Bytes target(c.direction == 1 ? 320 : 244, 0xEE);
        const int32_t r = c.direction == 1
                              ? cfg::ConvertBaseCfgCmd1112To1114(older.data(), 244, target.data(), 320, 1)
                              : cfg::ConvertBaseCfgCmd1112To1114(target.data(), 244, newer.data(), 320, 0);
        ASSERT_EQ(r, 0);
        EXPECT_EQ(target, c.direction == 1 ? newer : older);
    }
    Bytes older(244, 0), newer(320, 0x5A);
    // 0xF3 is 243, one less than the 244 bytes of the older form.
    Put(older, 0, "F3000000");
    EXPECT_EQ(cfg::ConvertBaseCfgCmd1112To1114(older.data(), 244, newer.data(), 320, 1), 17);
    EXPECT_EQ(newer, Bytes(320, 0x5A));
}

// Fields 0-843 of both older picture records and their V30 places.
void PicCommon(Bytes &older, Bytes &v30) {
    // The caller sets the size words and the fields from 848 on, because those are where the two
    // older forms differ. The fixtures passed in must already have their full length and be zero.
    PutText(older, 4, "hall"), PutText(v30, 4, "hall");
    Put(older, 36, "01000000"), Put(v30, 36, "01000000");
    // The older form has a single 4-byte value here. The newer one has a place for eight, and the
    // value is repeated in all of them (40-71); the bytes at 72 are a fixed value without a
    // source.
    Put(older, 40, "0A0B0C0D");
    for (size_t i = 0; i < 8; ++i) Put(v30, 40 + 4 * i, "0A0B0C0D");
    Put(v30, 72, "00001800");
    Put(older, 44, "02000000 10002000 05"), Put(v30, 104, "02000000 10002000 05");
    Put(older, 56, "03000000 01000001"), Put(v30, 116, "03000000 01000001");
    Put(older, 64, "00001730"), Put(v30, 216, "00001730");      // day 0, segment 0
    // Segments are 4 bytes here, four a day against eight. Day 1 therefore starts at 64 + 16 = 80
    // in the older form and at 216 + 32 = 248 in the newer.
    Put(older, 80 + 12, "0C000D00"), Put(v30, 248 + 12, "0C000D00");  // day 1, segment 3
    Put(older, 198, "01"), Put(v30, 864, "01");                 // grid row 1, cell 0
    // The older grid has 18 rows of 22 cells from offset 176, so its last cell is 176 + 17 * 22 +
    // 21 = 571. The newer rows are 96 cells apart, and the cells beyond column 21 and row 17 stay
    // zero.
    Put(older, 571, "01"), Put(v30, 768 + 17 * 96 + 21, "01");  // row 17, cell 21
    Put(older, 572, "0A0B"), Put(v30, 6912, "0A0B");
    Put(older, 576, "04000000 01"), Put(v30, 6916, "04000000 01");
    Put(older, 584 + 96, "01020304"), Put(v30, 7016 + 192, "01020304");  // block 3, day 6
    Put(older, 711, "01"), Put(v30, 7255, "01");
    Put(older, 712, "05000000 01000200 03000400 06000000 00000001"),
        Put(v30, 7304, "05000000 01000200 03000400 06000000 00000001");
    Put(older, 732, "AA"), Put(v30, 7416, "AA");
    Put(older, 844, "07000000"), Put(v30, 7640, "07000000");
}

TEST(CompatRecords, PicturesAsV30) {
    Bytes olderEx(892, 0), v30(7752, 0);
    Put(olderEx, 0, "7C030000"), Put(v30, 0, "481E0000");
    PicCommon(olderEx, v30);
    Put(olderEx, 848, "01000200"), Put(v30, 7644, "01000200");
    Put(olderEx, 872, "05000600 07000800"), Put(v30, 7668, "05000600 07000800");
    Put(olderEx, 880, "0C000000 64003200 01020304"), Put(v30, 7676, "0C000000 64003200 01020304");
    Bytes v30Full = v30;
    // These bytes are the second copy of the repeated value, segment 4 of day 0 and cell 30 of
    // grid row 0. Going back reads only the first copy, four segments a day and 22 cells a row.
    Put(v30Full, 44, "FFFF"), Put(v30Full, 232, "FF"), Put(v30Full, 768 + 30, "01");  // not carried back
    // Offset 440 is the first byte after the seven days, and 7688 the first one past the tail. The
    // tail, 844-891, is carried as 7640-7687, a constant shift of 6796.
    Put(v30Full, 440, "09"), Put(v30Full, 7688, "FF");
    ExpectCompat(OfKind(cfg::kPicCfgExToV30Kind), olderEx, v30, v30Full, olderEx);

    Bytes older(868, 0), v30b(7752, 0);
    Put(older, 0, "64030000"), Put(v30b, 0, "481E0000");
    PicCommon(older, v30b);
    // This form has 8 bytes of rectangles where the other has 32. What follows at 856 still goes
    // to 7676, so bytes 7652-7675 of the newer form stay zero.
    Put(older, 848, "01000200 03000400"), Put(v30b, 7644, "01000200 03000400");
    Put(older, 856, "0C000000 64003200 010203"), Put(v30b, 7676, "0C000000 64003200 010203");
    Bytes v30bFull = v30b;
    Put(v30bFull, 7652, "09"), Put(v30bFull, 7687, "04");  // second rectangle, fourth display byte
    ExpectCompat(OfKind(cfg::kPicCfgToV30Kind), older, v30b, v30bFull, older);
}

TEST(CompatRecords, UsersAsV30) {
    Bytes older(5252, 0), v30(25348, 0);
    Put(older, 0, "84140000"), Put(v30, 0, "04630000");
    PutText(older, 4, "admin"), PutText(v30, 4, "admin");
    PutText(older, 36, "12345"), PutText(v30, 36, "12345");
    // Rights widen to a u32 each in the older form and shrink to one byte in the newer. Offset 96
    // is right 11 of the first group (52 + 11 * 4), which becomes 52 + 11 = 63; 180 starts the
    // second group of 32, which becomes 84.
    Put(older, 52, "01000000"), Put(older, 96, "01000000"), Put(older, 180, "01000000");
    Put(v30, 52, "01"), Put(v30, 63, "01"), Put(v30, 84, "01");
    PutText(older, 308, "10.1.2.3"), PutText(v30, 628, "10.1.2.3");
    Put(older, 324, "05000000 0600"), Put(v30, 772, "05000000 0600");
    // Byte 774 is a fixed 0xFF in each of the 16 users that are carried, even those with an empty
    // name. Users 16-31 stay zero.
    for (size_t k = 0; k < 16; ++k) Put(v30, 4 + 792 * k + 774, "FF");
    // Only users 0 and 1 get the 16 leading 0xFF bytes in their eight 64-byte blocks. User 1 has
    // no name here, so this depends on the position and not on the name.
    for (size_t k = 0; k < 2; ++k)
        for (size_t g = 0; g < 8; ++g) memset(v30.data() + 4 + 792 * k + 112 + 64 * g, 0xFF, 16);
    Bytes v30Full = v30;
    PutText(v30Full, 4 + 792 * 16, "dropped");
    ExpectCompat(cfg::ConvertUserCfgToV30, older, v30, v30Full, older);

    Bytes olderEx(5444, 0), v30Ex(25348, 0);
    Put(olderEx, 0, "44150000"), Put(v30Ex, 0, "04630000");
    PutText(olderEx, 4 + 340, "op"), PutText(v30Ex, 4 + 792, "op");
    Put(olderEx, 4 + 340 + 180, "01000000"), Put(v30Ex, 4 + 792 + 80, "01");  // remote right 0 of user 1
    // A bit word spreads to one byte per bit: 0x8001 sets bytes 0 and 15 of its block. The words
    // are not in block order: the one at 176 fills the second block, the one at 308 the first and
    // the one at 312 the third.
    Put(olderEx, 4 + 176, "01800000"), Put(v30Ex, 4 + 176, "01"), Put(v30Ex, 4 + 176 + 15, "01");  // bits 1
    Put(olderEx, 4 + 308, "02000000"), Put(v30Ex, 4 + 112 + 1, "01");                               // bits 2
    Put(olderEx, 4 + 312, "00400000"), Put(v30Ex, 4 + 240 + 14, "01");                              // bits 3
    Put(olderEx, 4 + 340 * 15 + 332, "09000000"), Put(v30Ex, 4 + 792 * 15 + 768, "09000000");
    for (size_t k = 0; k < 16; ++k) Put(v30Ex, 4 + 792 * k + 774, "FF");
    // Blocks 0-2 come from the bit words here, so the 0xFF default is left only for blocks 3-7,
    // again for users 0 and 1.
    for (size_t k = 0; k < 2; ++k)
        for (size_t g = 3; g < 8; ++g) memset(v30Ex.data() + 4 + 792 * k + 112 + 64 * g, 0xFF, 16);
    ExpectCompat(cfg::ConvertUserCfgExToV30, olderEx, v30Ex, v30Ex, olderEx);

    Bytes bad = older;
    Put(bad, 0, "80140000");
    Bytes out(25348, 0x5A);
    EXPECT_EQ(cfg::ConvertUserCfgToV30(bad.data(), 5252, out.data(), 25348, 1), 17);
    EXPECT_EQ(out, Bytes(25348, 0x5A));
}

TEST(CompatRecords, IpChannelsAsExtended) {
    Bytes older(8612, 0);
    Put(older, 0, "A4210000");
    Put(older, 4, "07000000"), PutText(older, 8, "cam"), Put(older, 40, "00000001");
    PutText(older, 56, "10.0.0.1"), PutText(older, 72, "::");
    Put(older, 200, "5000"), Put(older, 202, "EE");  // the last 34 bytes of an entry are not carried
    Put(older, 7428, "01"), Put(older, 7460, "0102"), Put(older, 8611, "FF");

    // Only the carried fields are written: the rest of the target keeps its
    // bytes (0x5A here). Per entry: byte 0, bytes 4-51, the address texts at
    // 116-259 and the u16 at 260.
    Bytes ex(10660, 0x5A);
    Put(ex, 0, "A4290000");
    // Entries grow from 232 to 296 bytes. The zero bytes set here are those the conversion writes,
    // and the gaps between them keep 0x5A, so a converter that cleared the whole entry would fail.
    for (size_t k = 0; k < 32; ++k) {
        const size_t n = 4 + 296 * k;
        ex[n] = 0;
        memset(ex.data() + n + 4, 0, 48);
        memset(ex.data() + n + 116, 0, 146);
    }
    Put(ex, 4, "07"), PutText(ex, 8, "cam"), Put(ex, 40, "00000001");
    PutText(ex, 120, "10.0.0.1"), PutText(ex, 136, "::");
    Put(ex, 264, "5000");
    memset(ex.data() + 9476, 0, 32 + 1152);
    Put(ex, 9476, "01"), Put(ex, 9508, "0102"), Put(ex, 10659, "FF");
    Bytes got(10660, 0x5A), o = older;
    ASSERT_EQ(cfg::ConvertRecord(cfg::kIpcCfgToExKind, o.data(), 8612, got.data(), 10660, 1), 0);
    EXPECT_EQ(FirstDifference(got, ex), -1);

    // Back: byte 0 widened to the u32, the same fields, size 8612.
    Bytes back(8612, 0x5A);
    // The source still has 0x5A in bytes 1-3 of its entries. The u32 of entry 0 must nevertheless
    // come back as 7, so only byte 0 may be read.
    ASSERT_EQ(cfg::ConvertRecord(cfg::kIpcCfgToExKind, back.data(), 8612, ex.data(), 10660, 0), 0);
    Bytes want = older;
    for (size_t k = 0; k < 32; ++k) memset(want.data() + 4 + 232 * k + 198, 0x5A, 34);
    EXPECT_EQ(FirstDifference(back, want), -1);
}

TEST(CompatRecords, ClientFrameFormatAsV30) {
    Bytes older(192, 0), v30(348, 0);
    Put(older, 0, "C0000000"), Put(v30, 0, "5C010000");
    PutText(older, 4, "10.1.2.3"), PutText(v30, 4, "10.1.2.3");
    Put(older, 20, "01000000"), Put(v30, 148, "01000000");
    Put(older, 71, "AA BB"), Put(v30, 199, "AA BB");
    // The address field grows from 16 to 144 bytes, which shifts the rest by 128: 20 to 148, 71 to
    // 199, 191 to 319. The four 0xFF bytes at 320-323 are fixed values.
    Put(older, 191, "CC"), Put(v30, 319, "CC FFFF FFFF");
    ExpectCompat(OfKind(cfg::kClientFrameFormatCompatKind), older, v30, v30, older);
    Bytes bad = older;
    Put(bad, 0, "BF000000");
    Bytes out(348, 0x5A);
    // A wrong size word in the older record gives 6 here, where the other conversions in these
    // tests give 17; a wrong newer one gives 17.
    EXPECT_EQ(cfg::ConvertRecord(cfg::kClientFrameFormatCompatKind, bad.data(), 192, out.data(), 348, 1), 6);
    Bytes badV30 = v30;
    Put(badV30, 0, "5B010000");
    Bytes outOlder(192, 0x5A);
    EXPECT_EQ(cfg::ConvertRecord(cfg::kClientFrameFormatCompatKind, outOlder.data(), 192, badV30.data(), 348, 0), 17);
    EXPECT_EQ(outOlder, Bytes(192, 0x5A));
}

}  // namespace

namespace {

TEST(CompatRecords, ExtendedIpChannelsAsStreamSources) {
    Bytes ex(10660, 0);
    Put(ex, 0, "A4290000");
    Put(ex, 4, "01020304"), Put(ex, 4 + 296 * 31 + 295, "EE");
    Put(ex, 9476, "01"), Put(ex, 9507, "01");
    Put(ex, 9508, "0A0B"), Put(ex, 9508 + 36 * 31 + 35, "FF");

    Bytes source(50792, 0);
    // The size word 0xC668 is 50792. The u32 at 16 holds 33 although the source has nothing for
    // it.
    Put(source, 0, "68C60000 01000000 00000000 00000000 21000000");  // no login: counts 2 and 3 are 0
    Put(source, 20, "01"), Put(source, 51, "01");
    Put(source, 84, "01020304"), Put(source, 84 + 296 * 31 + 295, "EE");
    // Channel entries grow from 36 to 496 bytes: byte 0 is the form, and the 36 older bytes follow
    // 4 bytes in. The FF is thus the last byte carried for channel 31.
    Put(source, 19028 + 4, "0A0B"), Put(source, 19028 + 496 * 31 + 4 + 35, "FF");
    Bytes got(50792, 0x5A), e = ex;
    ASSERT_EQ(cfg::ConvertIpcCfgExToStreamSource(e.data(), 10660, got.data(), 50792, 1, 2047), 0);
    EXPECT_EQ(FirstDifference(got, source), -1);
    EXPECT_EQ(Bytes(got.begin() + 19028 + 496 * 40, got.begin() + 19028 + 496 * 41), Bytes(496, 0))
        << "channel 40 stays empty";

    // Back: channel entries of other forms are not carried; entries 32-63 are dropped.
    Bytes withForms = source;
    // Form 2 on channel 5 must give an empty older entry, so its CCCC may not show up in the
    // result.
    Put(withForms, 19028 + 496 * 5, "02"), Put(withForms, 19028 + 496 * 5 + 4, "CCCC");
    Put(withForms, 84 + 296 * 32, "0F"), Put(withForms, 52, "01");
    Bytes back(10660, 0x5A);
    ASSERT_EQ(cfg::ConvertIpcCfgExToStreamSource(back.data(), 10660, withForms.data(), 50792, 0, 2047), 0);
    EXPECT_EQ(FirstDifference(back, ex), -1);
}

}  // namespace

namespace {

TEST(CompatRecords, ClientFrameFormatAsAtmFrameFormat) {
    Bytes older(192, 0);
    Put(older, 0, "C0000000");
    PutText(older, 4, "10.1.2.3");
    Put(older, 20, "01040000 03 000000 04");   // u32 20 = 1025, byte 24, byte 28
    Put(older, 36, "41424300 05000000 06000000 07000000 09000000 08000000 0B000000 0A000000");
    Put(older, 72, "61626364 00000000 00000000");  // first triple, a text of 4 bytes
    Put(older, 132 - 12 + 11, "0B");             // last byte of the fifth triple

    Bytes atm(2084, 0);
    Put(atm, 0, "24080000 01 03");
    PutText(atm, 40, "10.1.2.3");
    Put(atm, 188, "01040000");
    Put(atm, 192, "FF");
    Put(atm, 232, "01 00 04 00 41424300 05000000 06000000");
    // The first byte of this block depends on another field: it is 2 when the u32 at 52 is nonzero
    // and 1 when it is 0, as the second conversion below shows.
    Put(atm, 264, "01 000000 08000000");           // first frame block
    Put(atm, 296, "02 000000 0B000000");           // its match block: byte 0 = 2 (u32 52 is 9)
    Put(atm, 296 + 32, "07000000 09000000");
    // The single u32 at 64 of the older record, 10, is repeated in twelve blocks 84 bytes apart,
    // each starting with a 1.
    for (size_t i = 0; i < 12; ++i) Put(atm, 384 + 84 * i, "01 000000 0A000000");
    Put(atm, 856, "61626364 00000000 00000000");
    Put(atm, 856 + 84 * 4 + 11, "0B");
    Put(atm, 1424, "FF"), Put(atm, 1544, "FF"), Put(atm, 1700, "FF");
    Bytes got(2084, 0x5A), o = older;
    ASSERT_EQ(cfg::ConvertAtmFrameFormatCompat(o.data(), 192, got.data(), 2084, 1), 0);
    EXPECT_EQ(FirstDifference(got, atm), -1);

    // A match value of 0 makes the match byte 1.
    Bytes zero = older;
    Put(zero, 52, "00000000");
    ASSERT_EQ(cfg::ConvertAtmFrameFormatCompat(zero.data(), 192, got.data(), 2084, 1), 0);
    EXPECT_EQ(got[296], 1);

    // Back over the older record as it was: u32 20 keeps its value when the
    // V30 field holds 1025; u32 32 and 68 become the text lengths at 36 and 72.
    Bytes back = older;
    // The older record is updated in place, so its earlier content matters. The marker 0x77 shows
    // whether the u32 at 20 is written: with 1025 in the newer record it survives, and with 2 it
    // is replaced.
    Put(back, 20, "77000000");
    ASSERT_EQ(cfg::ConvertAtmFrameFormatCompat(back.data(), 192, atm.data(), 2084, 0), 0);
    Bytes want = older;
    Put(want, 20, "77000000");
    // The lengths are counted from the texts, 3 for 41424300 and 4 for 61626364; both words were 0
    // in the record that was converted.
    Put(want, 32, "03000000");
    Put(want, 68, "04000000");
    EXPECT_EQ(FirstDifference(back, want), -1);
    Put(atm, 188, "02000000");
    ASSERT_EQ(cfg::ConvertAtmFrameFormatCompat(back.data(), 192, atm.data(), 2084, 0), 0);
    EXPECT_EQ(Bytes(back.begin() + 20, back.begin() + 24), Hex("02000000"));
}

}  // namespace
