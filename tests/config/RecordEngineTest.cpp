// The record interpreter on small kinds written for the test: every operation
// in both directions against literal bytes, size words, refused directions,
// short spans, and the table validation that keeps fields inside records.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "config/ConfigTestUtil.h"
#include "module/config/RecordEngine.h"

namespace {

using namespace cfg;
using configtest::Bytes;
using configtest::Hex;
using configtest::Put;

// Builds one field with the rarely used values last, so most tables can leave them out. The order
// differs from that of Field, where the strides `ds` and `as` come before `param`; a change to
// Field must be repeated in the return below.
constexpr Field F(Op op, uint32_t dev, uint32_t app, uint32_t count = 1, uint32_t param = 0, uint8_t dirs = BOTH,
                  const void *ref = nullptr, uint32_t ds = 0, uint32_t as = 0) {
    return {op, dev, app, count, ds, as, param, dirs, ref};
}

// The number of fields is deduced from the array, so it cannot drift from the table. A wrong
// device size word is reported as kErrDeviceSize and a wrong application one as kErrParameter,
// which the size tests see as 6 and 17.
template <size_t N>
constexpr RecordKind K(const char *name, uint32_t dev, uint32_t app, const Field (&f)[N], SizeWord dw = SizeWord::None,
                       SizeWord aw = SizeWord::None, uint8_t dirs = BOTH) {
    return {name, dev, app, dw, aw, dirs, kErrParameter, true, kErrDeviceSize, kErrParameter, f, (uint32_t)N};
}

// Type codes: the device's 0..2 are the application's 10, 20, 30; the set
// table is not the inverse (20 and 25 both go to 1), and an unknown code
// becomes 0xFF on the device and passes unchanged to the application.
constexpr MapPair kGetPairs[] = {{0, 10}, {1, 20}, {2, 30}};
// Both 20 and 25 are written as 1, but 1 reads back as 20 only. An application that sets 25
// therefore gets 20 on the next get.
constexpr MapPair kSetPairs[] = {{10, 0}, {20, 1}, {25, 1}, {30, 2}};
// The last two values settle what a set does with a code that has no pair. Here false lets it
// through, so 7 stays 7 on the wire. In the second map true replaces it with 0xFF.
constexpr TypeMapDesc kMap = {"test map", 1, 4, kGetPairs, 3, kSetPairs, 4, false, 0};
constexpr TypeMapDesc kMapSetMissing = {"test map 2", 1, 4, kGetPairs, 3, kSetPairs, 4, true, 0xFF};

TEST(RecordEngine, TypeMapUsesSeparateGetAndSetTables) {
    // The kind keeps a pointer to this array, and a constexpr object can only point to static
    // storage, so the tables inside the tests are static as well as constexpr.
    constexpr static Field fields[] = {F(Op::TypeMap, 0, 0, 3, 0, BOTH, &kMap)};
    constexpr static RecordKind kind = K("map", 3, 12, fields);
    Bytes dev = Hex("000207");
    Bytes app(12, 0xAA);
    ASSERT_EQ(ConvertRecord(kind, dev.data(), dev.size(), app.data(), app.size(), kDirGet), 0);
    EXPECT_EQ(app, Hex("0A000000 1E000000 07000000"));
    Put(app, 0, "19000000");  // 25 -> 1
    // The three codes show the three outcomes of a set: 25 is mapped to 1, 30 to 2, and 7, which
    // has no pair, is passed on as it is.
    ASSERT_EQ(ConvertRecord(kind, dev.data(), dev.size(), app.data(), app.size(), kDirSet), 0);
    EXPECT_EQ(dev, Hex("010207"));
    constexpr static Field fields2[] = {F(Op::TypeMap, 0, 0, 1, 0, BOTH, &kMapSetMissing)};
    constexpr static RecordKind kind2 = K("map2", 1, 4, fields2);
    Bytes d(1, 0);
    // The code is 0x63, or 99, which is in neither table.
    Bytes a = Hex("63000000");
    ASSERT_EQ(ConvertRecord(kind2, d.data(), 1, a.data(), 4, kDirSet), 0);
    EXPECT_EQ(d, Hex("FF"));
}

TEST(RecordEngine, BitSetsInBothLayouts) {
    // 10 flags LSB-first in bytes as u32 flags; 4 flags in a big-endian word as bytes.
    constexpr static Field fields[] = {F(Op::BitsLsb, 0, 0, 10, 4), F(Op::BitsBE32, 2, 40, 4, 1)};
    constexpr static RecordKind kind = K("bits", 6, 44, fields);
    // 0x05 sets flags 0 and 2, and 0x02 in the second byte sets flag 8 + 1 = 9. The word 9 has
    // bits 0 and 3 set.
    Bytes dev = Hex("0502 00000009");
    Bytes app(44, 0xEE);
    ASSERT_EQ(ConvertRecord(kind, dev.data(), dev.size(), app.data(), app.size(), kDirGet), 0);
    Bytes want(44, 0);
    Put(want, 0, "01000000");   // flag 0
    Put(want, 8, "01000000");   // flag 2
    Put(want, 36, "01000000");  // flag 9 (bit 1 of byte 1)
    Put(want, 40, "01000001");  // flags 0 and 3 of the word
    EXPECT_EQ(app, want);
    // The fill has bits set that belong to no flag, such as the upper ones of the second byte.
    // They must come out as zero, so a set writes whole bytes and does not merge into the old
    // ones.
    Bytes back(6, 0x77);
    ASSERT_EQ(ConvertRecord(kind, back.data(), back.size(), app.data(), app.size(), kDirSet), 0);
    EXPECT_EQ(back, dev);
    // Any non-zero flag sets its bit and nothing else.
    Put(app, 4, "02000000");
    ASSERT_EQ(ConvertRecord(kind, back.data(), back.size(), app.data(), app.size(), kDirSet), 0);
    EXPECT_EQ(back, Hex("0702 00000009"));
}

TEST(RecordEngine, PictureClampWritesBackIntoTheCallersRecord) {
    constexpr static Field fields[] = {F(Op::Clamp704Rect, 0, 0), F(Op::Clamp704Rect, 8, 8),
                                       F(Op::Clamp704Point, 16, 16)};
    constexpr static RecordKind kind = K("clamp", 20, 20, fields);
    Bytes app(20, 0);
    // A rectangle is x, y, width, height, and the picture is 704 by 576. The first one would end
    // at 700 + 100 = 800, so its width is cut to 704 - 700 = 4. The second starts outside the
    // picture, so it is moved to the edge and nothing is left of its size.
    const uint16_t in[10] = {700, 10, 100, 20, 800, 600, 5, 5, 705, 577};
    memcpy(app.data(), in, sizeof(in));
    Bytes dev(20, 0);
    ASSERT_EQ(ConvertRecord(kind, dev.data(), dev.size(), app.data(), app.size(), kDirSet), 0);
    // x 700 width 100 -> width 4; x 800 -> 704 width 0, y 600 -> 576 height 0; point clamped.
    EXPECT_EQ(dev, Hex("02BC 000A 0004 0014 02C0 0240 0000 0000 02C0 0240"));
    // A set also changes the application record, so the buffer passed in must be writable and the
    // caller finds the clamped values there afterwards.
    uint16_t back[10];
    memcpy(back, app.data(), sizeof(back));
    const uint16_t want[10] = {700, 10, 4, 20, 704, 576, 0, 0, 704, 576};
    EXPECT_EQ(memcmp(back, want, sizeof(want)), 0);
    Bytes app2(20, 0);
    ASSERT_EQ(ConvertRecord(kind, dev.data(), dev.size(), app2.data(), app2.size(), kDirGet), 0);
    EXPECT_EQ(app2, app);
}

TEST(RecordEngine, ThousandthsPointsRectanglesAndWords) {
    // The device record packs its fields without gaps, 28 bytes in all. In the application record
    // each thousandths value becomes a 4-byte float, so a point takes 8 bytes, a rectangle 16, and
    // the 64-bit number starts at 32.
    constexpr static Field fields[] = {F(Op::MilliU16, 0, 0), F(Op::MilliI32, 2, 4), F(Op::PointF, 6, 8),
                                       F(Op::RectF, 10, 16), F(Op::Swap64, 18, 32), F(Op::Swap16Default, 26, 40, 1, 123)};
    constexpr static RecordKind kind = K("numbers", 28, 42, fields);
    Bytes dev = Hex("04D3 FFFFFB2D 01F4 03E8 0000 0000 07D0 0FA0 0102030405060708 0000");
    Bytes app(42, 0);
    ASSERT_EQ(ConvertRecord(kind, dev.data(), dev.size(), app.data(), app.size(), kDirGet), 0);
    float f[8];
    memcpy(&f[0], app.data(), 4);
    memcpy(&f[1], app.data() + 4, 4);
    // These 24 bytes are the point and the rectangle together, so f[2] and f[3] are the point,
    // f[4] and f[5] the rectangle's position, and f[6] and f[7] its width and height.
    memcpy(&f[2], app.data() + 8, 24);
    EXPECT_FLOAT_EQ(f[0], 1.235f);
    EXPECT_FLOAT_EQ(f[1], -1.235f);
    EXPECT_FLOAT_EQ(f[2], 0.5f);
    EXPECT_FLOAT_EQ(f[3], 1.0f);
    EXPECT_FLOAT_EQ(f[6], 2.0f);
    EXPECT_FLOAT_EQ(f[7], 4.0f);
    uint64_t v;
    memcpy(&v, app.data() + 32, 8);
    EXPECT_EQ(v, 0x0102030405060708ull);
    uint16_t port;
    memcpy(&port, app.data() + 40, 2);
    EXPECT_EQ(port, 123) << "a device value of 0 reads as the default";
    Bytes back(28, 0xEE);
    ASSERT_EQ(ConvertRecord(kind, back.data(), back.size(), app.data(), app.size(), kDirSet), 0);
    // This field does not survive a round trip: the device sent 0, the get turned it into 123, and
    // the set writes 123 (0x7B). The expected bytes are patched for that before they are compared.
    Put(dev, 26, "007B");  // a set writes the value as given
    EXPECT_EQ(back, dev);
    // A rectangle width out of range refuses the set with 17.
    const float wide = 65.6f;
    // Offset 24 is the width, the third float of the rectangle at 16. 65.6 is 65600 thousandths,
    // more than the 65535 that 16 bits can hold.
    memcpy(app.data() + 24, &wide, 4);
    EXPECT_EQ(ConvertRecord(kind, back.data(), back.size(), app.data(), app.size(), kDirSet), 17);
}

TEST(RecordEngine, TextTimeAndConstants) {
    constexpr static Field fields[] = {F(Op::Text, 0, 0, 8, 1), F(Op::Time, 8, 8, 1, 1), F(Op::Const8, 12, 32, 1, 0x5A, TO_APP)};
    constexpr static RecordKind kind = K("text", 13, 33, fields);
    Bytes dev = Hex("4142434445464748 4D70733F 00");  // 8 letters, no terminator
    Bytes app(33, 0xEE);
    ASSERT_EQ(ConvertRecord(kind, dev.data(), dev.size(), app.data(), app.size(), kDirGet), 0);
    // The device may fill all eight bytes, but the application text always keeps its last byte as
    // terminator, so the eighth letter is dropped.
    EXPECT_STREQ((const char *)app.data(), "ABCDEFG") << "the last byte stays zero";
    uint32_t t[6];
    memcpy(t, app.data() + 8, sizeof(t));
    // Year and second of this moment are the same in any time zone with whole-minute offsets, so
    // the checks do not depend on the machine's TZ.
    EXPECT_EQ(t[0], 2011u);
    EXPECT_EQ(t[5], 7u);
    EXPECT_EQ(app[32], 0x5A);
    Bytes back(13, 0xEE);
    ASSERT_EQ(ConvertRecord(kind, back.data(), back.size(), app.data(), app.size(), kDirSet), 0);
    EXPECT_EQ(back[7], 0);
    // No field writes this byte on a set, yet it no longer holds the 0xEE fill, so the engine
    // clears device bytes that the kind leaves alone.
    EXPECT_EQ(back[12], 0) << "the constant is written on a get only";
}

// Swapping two bytes is its own inverse, so one body serves both directions and only source and
// target change places. A version of 0xBAD makes it fail on demand, which lets the test follow a
// hook's error out through ConvertRecord.
int32_t SwapHalves(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &context) {
    if (context.devVersion == 0xBAD) return kErrParameter;
    uint8_t *from = direction == kDirGet ? dev : app;
    uint8_t *to = direction == kDirGet ? app : dev;
    to[0] = from[1];
    to[1] = from[0];
    return 0;
}
// The two sizes are the bytes the hook touches on the device and the application side, here two on
// each.
constexpr HookDesc kSwapHook = {"SwapHalves", 2, 2, SwapHalves};

// Union member kinds: selector 1 -> u16, selector 2 -> u32.
constexpr Field kMember1Fields[] = {F(Op::Swap16, 0, 0)};
constexpr RecordKind kMember1 = K("member 1", 2, 2, kMember1Fields);
constexpr Field kMember2Fields[] = {F(Op::Swap32, 0, 0)};
constexpr RecordKind kMember2 = K("member 2", 4, 4, kMember2Fields);
constexpr UnionMember kMembers[] = {{1, &kMember1}, {2, &kMember2}};
// The union takes four bytes on both sides whichever member is used, so the shorter member 1
// leaves two of them over. The member is picked by the selector byte at the start of the record.
constexpr UnionDesc kUnion = {"test union", 4, 4, 0, 0, 1, kMembers, 2};

TEST(RecordEngine, UnionsAndHooks) {
    // The union starts at 1 on the device but at 4 in the application record. Application bytes 1
    // to 3 belong to no field and must read as zero after a get.
    constexpr static Field fields[] = {F(Op::Copy, 0, 0, 1), F(Op::Union, 1, 4, 1, 0, BOTH, &kUnion),
                                       F(Op::Hook, 5, 8, 1, 0, BOTH, &kSwapHook)};
    constexpr static RecordKind kind = K("union", 7, 10, fields);
    struct Case {
        const char *dev;
        const char *app;
    };
    const Case cases[] = {
        {"01 0102EEEE 0A0B", "01000000 02010000 0B0A"},  // u16 member; the rest of the union stays zero
        {"02 01020304 0A0B", "02000000 04030201 0B0A"},  // u32 member
        {"03 01020304 0A0B", "03000000 00000000 0B0A"},  // no member: zero
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dev);
        Bytes dev = Hex(c.dev);
        // The 0xEE fill makes bytes the engine skips stand out, both in the unused part of the
        // union and in the gap before it.
        Bytes app(10, 0xEE);
        ASSERT_EQ(ConvertRecord(kind, dev.data(), dev.size(), app.data(), app.size(), kDirGet), 0);
        EXPECT_EQ(app, Hex(c.app));
    }
    Bytes dev(7, 0);
    Bytes app = Hex("02000000 04030201 0B0A");
    ASSERT_EQ(ConvertRecord(kind, dev.data(), dev.size(), app.data(), app.size(), kDirSet), 0);
    EXPECT_EQ(dev, Hex("02 01020304 0A0B"));
    ConvertContext bad;
    // The version travels in the context, which the calls above leave at its default.
    bad.devVersion = 0xBAD;
    EXPECT_EQ(ConvertRecord(kind, dev.data(), dev.size(), app.data(), app.size(), kDirSet, bad), 17)
        << "a hook's error is the record's";
}

TEST(RecordEngine, SizeWordsDirectionsAndSpans) {
    // The first four bytes of both records hold the size word, so the first field starts at 4.
    constexpr static Field fields[] = {F(Op::Swap16, 4, 4)};
    constexpr static RecordKind kind = K("sized", 8, 12, fields, SizeWord::U32BE, SizeWord::U32Host);
    constexpr static RecordKind getOnly = K("get only", 8, 12, fields, SizeWord::U32BE, SizeWord::U32Host, TO_APP);
    Bytes dev = Hex("00000008 1234 EEEE");
    Bytes app(12, 0x99);
    ASSERT_EQ(ConvertRecord(kind, dev.data(), dev.size(), app.data(), app.size(), kDirGet), 0);
    // The size word is not copied from one side to the other: the device says 8, and the get
    // writes 12, the size of the application record. The bytes behind the 16-bit field are
    // cleared.
    EXPECT_EQ(app, Hex("0C000000 3412 0000 00000000"));
    Bytes wrongDev = Hex("00000009 1234 EEEE");
    Bytes untouched(12, 0x99);
    // The size word is checked before the target is cleared, so a refused record leaves the
    // caller's buffer as it was.
    EXPECT_EQ(ConvertRecord(kind, wrongDev.data(), 8, untouched.data(), 12, kDirGet), 6);
    EXPECT_EQ(untouched, Bytes(12, 0x99));
    Bytes wrongApp = Hex("0B000000 3412 0000 00000000");
    Bytes out(8, 0x99);
    EXPECT_EQ(ConvertRecord(kind, out.data(), 8, wrongApp.data(), 12, kDirSet), 17);
    EXPECT_EQ(out, Bytes(8, 0x99));
    // This works because the earlier get stored the right size, 12, in `app`; a set insists on
    // that word before converting anything.
    EXPECT_EQ(ConvertRecord(kind, out.data(), 8, app.data(), 12, kDirSet), 0);
    EXPECT_EQ(out, Hex("00000008 1234 0000"));
    EXPECT_EQ(ConvertRecord(getOnly, out.data(), 8, app.data(), 12, kDirSet), kErrParameter);
    // Spans shorter than the kind are refused before anything is read.
    EXPECT_EQ(ConvertRecord(kind, dev.data(), 7, app.data(), 12, kDirGet), 17);
    // One byte less than the kind needs is enough for a refusal on either side, and a null pointer
    // is refused with the same code whatever length comes with it.
    EXPECT_EQ(ConvertRecord(kind, dev.data(), 8, app.data(), 11, kDirGet), 17);
    EXPECT_EQ(ConvertRecord(kind, nullptr, 8, app.data(), 12, kDirGet), 17);
}

TEST(RecordEngine, ValidationKeepsFieldsInsideBothRecords) {
    std::string why;
    // Two address pairs with strides of 24 and 144. The last one ends at 4 + 24 + 20 = 48 on the
    // device side and at 4 + 144 + 144 = 292 on the application side, so the first kind fits
    // exactly and one byte less on either side fails.
    constexpr static Field inside[] = {F(Op::AddrPair, 4, 4, 2, 1, BOTH, nullptr, 24, 144)};
    constexpr static RecordKind ok = K("ok", 48, 292, inside);
    EXPECT_TRUE(ValidateRecordKind(ok, &why)) << why;
    constexpr static RecordKind devShort = K("device short", 47, 292, inside);
    EXPECT_FALSE(ValidateRecordKind(devShort, &why));
    EXPECT_NE(why.find("outside the device record"), std::string::npos) << why;
    constexpr static RecordKind appShort = K("application short", 48, 291, inside);
    EXPECT_FALSE(ValidateRecordKind(appShort, &why));
    EXPECT_NE(why.find("outside the application record"), std::string::npos) << why;
    // The operation needs a kind to descend into, and the reference is left null.
    constexpr static Field noRef[] = {F(Op::Nested, 0, 0)};
    constexpr static RecordKind nested = K("nested without kind", 8, 8, noRef);
    EXPECT_FALSE(ValidateRecordKind(nested, &why));
    // The last argument clears both direction bits, so this field would never run.
    constexpr static Field noDirs[] = {F(Op::Copy, 0, 0, 4, 0, 0)};
    constexpr static RecordKind dirs = K("no direction", 8, 8, noDirs);
    EXPECT_FALSE(ValidateRecordKind(dirs, &why));
    // The union needs four device bytes and the kind has only three.
    constexpr static Field big[] = {F(Op::Union, 0, 0, 1, 0, BOTH, &kUnion)};
    constexpr static RecordKind smallUnion = K("union too small", 3, 4, big);
    EXPECT_FALSE(ValidateRecordKind(smallUnion, &why));
    // The strides leave enough room for both elements, so the outer kind is sound by itself. It is
    // refused only because `devShort` fails its own check.
    constexpr static Field nestedBad[] = {F(Op::Nested, 0, 0, 2, 0, BOTH, &devShort, 48, 292)};
    constexpr static RecordKind outer = K("outer", 96, 584, nestedBad);
    EXPECT_FALSE(ValidateRecordKind(outer, &why)) << "a nested kind is validated too";

    // Two fields writing one target byte are refused unless the later one is a rewrite.
    constexpr static Field overlap[] = {F(Op::Swap32, 4, 4), F(Op::Copy, 7, 20, 1)};
    constexpr static RecordKind overlapDev = K("overlap on the device side", 8, 24, overlap);
    EXPECT_FALSE(ValidateRecordKind(overlapDev, &why));
    EXPECT_NE(why.find("device byte 7"), std::string::npos) << why;
    // The copy now runs on a get only. Device byte 7 is then read twice but written once, which is
    // allowed.
    constexpr static Field getOnly[] = {F(Op::Swap32, 4, 4), F(Op::Copy, 7, 20, 1, 0, TO_APP)};
    constexpr static RecordKind overlapOneWay = K("reads the same byte twice", 8, 24, getOnly);
    EXPECT_TRUE(ValidateRecordKind(overlapOneWay, &why)) << why;
    // A 2-byte field at device offset 2 lies inside the size word, which covers bytes 0 to 3.
    constexpr static Field sizeWord[] = {F(Op::Swap16, 2, 4)};
    constexpr static RecordKind onSize = K("over the size word", 8, 8, sizeWord, SizeWord::U32BE, SizeWord::U32Host);
    EXPECT_FALSE(ValidateRecordKind(onSize, &why));
    // On a set both fields write device bytes 4 to 7, and the flag on the second declares that
    // intended. The later field has to be the one that carries it, so the order in the table
    // matters.
    constexpr static Field rewrite[] = {F(Op::Swap32, 4, 4), F(Op::Swap32, 4, 0, 1, 0, BOTH | REWRITE)};
    constexpr static RecordKind rewritten = K("rewrite", 8, 8, rewrite);
    EXPECT_TRUE(ValidateRecordKind(rewritten, &why)) << why;
}

}  // namespace
