// Matrix records (transparent channels, camera list, united matrices, encode
// joints, subsystems, display records, resolution codes, resource tables)
// against literal fixtures written at the record layouts' offsets.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "base/codec/LoginSecrets.h"
#include "common/PrivateSecrets.h"
#include "config_decoder/DecoderFixture.h"
#include "module/config/ConvertMatrix.h"

namespace {

using namespace cfg;
using namespace decodertest;
using configtest::Put;

// Times in these records are local: the tests pin the zone to UTC.
class UtcZone : public ::testing::Environment {
public:
    // Googletest runs this before the first test. The change applies to the whole process and is
    // not undone, so other tests in the same program see UTC too.
    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        // Makes the C library read TZ again; without it a zone that was already loaded could stay
        // in use.
        tzset();
    }
};
// Registered during static initialisation, before the tests start. Googletest takes ownership of
// the object and deletes it, so this pointer must not be freed.
const ::testing::Environment *const kUtcZone = ::testing::AddGlobalTestEnvironment(new UtcZone);

// Adapts a record kind to the form RunCase calls, going to ConvertRecord without a lookup by id.
// The kind is captured by reference, so it has to outlive the returned function; a temporary would
// leave it dangling.
std::function<int32_t(Bytes &, Bytes &, int32_t)> By(const RecordKind &kind) {
    return [&kind](Bytes &d, Bytes &a, int32_t direction) {
        return ConvertRecord(kind, d.data(), d.size(), a.data(), a.size(), direction);
    };
}

const char kIp1Dev[] = "0a01a8c0";  // 192.168.1.10, reversed octets
// Only the encode joint case uses this order; the other IPv4 fixtures in this group of tests store
// the octets reversed.
const char kIp1Net[] = "c0a8010a";  // the same in network order
const char kIp1[] = "t:192.168.1.10";
const char kIp2Dev[] = "0700000a";  // 10.0.0.7
const char kIp2[] = "t:10.0.0.7";
// The 16 address bytes stand in network order on the device, unlike the IPv4 words.
const char kIp6Dev[] = "20010db8000000000000000000000001";
const char kIp6[] = "t:2001:db8::1";
// A device word of 0 reads as this text, so a get fills it into each address field the fixture
// leaves empty.
const char kZeroIp[] = "t:0.0.0.0";

// `text` at first + stride * i for i below count, except at `skip`.
std::vector<Place> Every(std::vector<Place> places, size_t first, size_t stride, size_t count, const char *what,
                         size_t skip = (size_t)-1) {
    // With first 8, stride 20 and count 64 the places run from 8 to 8 + 20 * 63 = 1268. The
    // default `skip` is the largest size_t, which none of these offsets reaches.
    for (size_t i = 0; i < count; ++i)
        if (first + stride * i != skip) places.push_back({first + stride * i, what});
    return places;
}

// ---- transparent channels, camera list, united matrices, encode joint ----

const RecordCase kTranCases[] = {
    {"transparent channels, old layout: device entry byte 0 is 1", By(kMatrixTranInfoKind), 1288, 2056,
     Every({{0, "00000508"}, {4, "0102abcd"}, {9, "0a0b0c"}, {12, kIp1Dev}, {16, "1f901234"},
            {20, "0102030405060708"}},
           8, 20, 64, "01"),
     Every({{0, "08080000"}, {4, "0102abcd"}, {8, "0a0b0c"}, {12, kIp1}, {28, "901f1234"}, {32, "0102030405060708"}},
           12, 32, 64, kZeroIp, 12),
     kBoth},
    {"transparent channels, V30 layout", By(kMatrixTranInfoV30Kind), 6664, 14344,
     Every({{0, "00001a08"}, {4, "0102abcd"}, {9, "0a0b0c"}, {12, kIp1Dev}, {36, "1f900102"},
            {40, "0102030405060708"}, {48, "t:port"}, {80, Seq(16, 0x20)}},
           8, 104, 64, "01"),
     Every({{0, "08380000"}, {4, "0102abcd"}, {8, "0a0b0c"}, {12, kIp1}, {156, "901f0102"}, {160, "0102030405060708"},
            {168, "t:port"}, {200, Seq(16, 0x20)}},
           12, 224, 64, kZeroIp, 12),
     kBoth},
    {"transparent channels V30 application record as the old one", By(kMatrixTranInfoV30ToOldKind), 14344, 2056,
     {{0, "08380000"}, {4, "0102abcd"}, {8 + 224, "0a0b0c"}, {12 + 224, kIp1}, {156 + 224, "901f0102"},
      {160 + 224, "0102030405060708"}, {168 + 224, "t:port"}},
     {{0, "08380000"}, {4, "0102"}, {8 + 32, "0a0b0c"}, {12 + 32, kIp1}, {28 + 32, "901f"}, {32 + 32, "0102030405"}},
     kGetOnly},
    {"camera list entry", By(kCameraListInfoKind), 252, 492,
     {{0, "000000fc"}, {4, "01"}, {8, kIp1Dev}, {32, "1f9002"}, {104, kIp2Dev}, {128, "0222"}, {130, Seq(122, 0x30)}},
     {{0, "ec010000"}, {4, "01"}, {8, kIp1}, {152, "901f02"}, {224, kIp2}, {368, "2202"}, {370, Seq(122, 0x30)}},
     kGetOnly},
    {"united matrices: thirteen blocks and a 32-byte tail", By(kUnitedMatrixInfoKind), 608, 2168,
     {{0, "00000260"}, {4, "01020304050607"}, {12, "00000009"}, {16, kIp1Dev}, {20, kIp6Dev}, {40, "1f90"},
      {42, "0a0b0c0d0e"}, {4 + 44 * 12, "ff"}, {576, Seq(32, 0x40)}},
     Every(Every({{0, "78080000"}, {4, "01020304050607"}, {12, "09000000"}, {16, kIp1}, {32, kIp6}, {160, "901f"},
                  {162, "0a0b0c0d0e"}, {4 + 164 * 12, "ff"}, {2136, Seq(32, 0x40)}},
                 16, 164, 13, kZeroIp, 16),
           32, 164, 13, "t:::", 32),
     kGetOnly},
    {"encode joint: the address pair in network order", By(kMatrixEncodeJointKind), 56, 176,
     {{0, "00000038"}, {4, "0102"}, {8, kIp1Net}, {12, kIp6Dev}, {32, "1f900050"}},
     {{0, "b0000000"}, {4, "0102"}, {8, kIp1}, {24, kIp6}, {152, "901f5000"}},
     kGetOnly},
};

TEST(MatrixRecords, TransparentChannelsAndLists) {
    // The transparent layouts hold 64 entries. Device entry byte 0 has no application counterpart:
    // a set writes 1 there, and the three bytes at device 9 land at application 8. The united
    // matrices hold 13 blocks, 44 bytes each on the device and 164 in the application, so the
    // tails begin at 4 + 44 * 13 = 576 and 4 + 164 * 13 = 2136. Their empty IPv6 fields read "::",
    // written in the fixture as t: followed by those two colons.
    for (const RecordCase &c : kTranCases) RunCase(c);
}

// The target is a V30 application record that the caller has already filled. Only the fields the
// old layout knows may change; the rest of each 224-byte entry must stay as it was.
TEST(MatrixRecords, OldTransparentReplyKeepsTheCallersOtherBytes) {
    // Only the last entry, at 8 + 20 * 63 = 1268, has content, which checks the stride over the
    // whole table. Its leading ff is the device byte that is not carried.
    Bytes dev = Build(1288, {{0, "00000508"}, {4, "0102"}, {8 + 20 * 63, "ff0a0b0c"}, {12 + 20 * 63, kIp1Dev},
                             {16 + 20 * 63, "1f90"}, {20 + 20 * 63, "0102030405"}});
    // 0x77 plays the part of the caller's own bytes, so a field that is wrongly cleared shows up.
    Bytes v30(14344, 0x77);
    ASSERT_EQ(ConvertRecord(kMatrixTranInfoToV30Kind, dev.data(), dev.size(), v30.data(), v30.size(), 1), 0);
    Bytes want(14344, 0x77);
    Put(want, 0, "08380000"), Put(want, 4, "0102");
    for (size_t k = 0; k < 64; ++k) {
        const size_t e = 8 + 224 * k;
        Put(want, e, "000000"), Put(want, e + 148, "0000"), Put(want, e + 152, "0000000000");
        Put(want, e + 4, "302e302e302e30000000000000000000");  // "0.0.0.0" padded to 16
    }
    // Comes after the loop because it replaces the empty values the loop has set for entry 63.
    const size_t e = 8 + 224 * 63;
    Put(want, e, "0a0b0c"), Put(want, e + 148, "901f"), Put(want, e + 152, "0102030405");
    Put(want, e + 4, "3139322e3136382e312e313000000000");  // "192.168.1.10"
    EXPECT_EQ(configtest::FirstDifference(v30, want), -1);
}

// ---- subsystems ----

TEST(MatrixRecords, SubsystemsOldLayout) {
    // The places that travel both ways. Entry 0 starts at 4 and entries are 312 bytes long, so 4 +
    // 312 * 79 + 2 lies in the last of the 80 and the two trailing words begin at 4 + 312 * 80 =
    // 24964.
    const std::vector<Place> devCommon = {{0, "0000618c"}, {6, "030405060708"}, {12, kIp1Dev}, {36, "1f90"},
                                          {38, "01020304abcd"}, {44, kIp2Dev}, {68, kIp1Dev},
                                          {124, Seq(144, 0x10)}, {4 + 312 * 79 + 2, "ee"},
                                          {24964, "0000000100000002"}};
    std::vector<Place> dev = devCommon;
    // Added for the receive only; a set does not send these fields, so they cannot be part of
    // devCommon.
    dev.push_back({4, "0102"}), dev.push_back({92, Seq(32, 0xA0)}), dev.push_back({268, Seq(48, 0xC0)});
    // Application entries are 672 bytes long. The trailing eight bytes keep their order, while the
    // port is swapped from 1f90 to 901f.
    std::vector<Place> api = {{0, "0cd20000"}, {4, "0102030405060708"}, {12, kIp1}, {156, "901f"},
                              {158, "01020304abcd"}, {164, kIp2}, {308, kIp1}, {452, Seq(32, 0xA0)},
                              {484, Seq(144, 0x10)}, {628, Seq(48, 0xC0)}, {4 + 672 * 79 + 2, "ee"},
                              {53764, "0000000100000002"}};
    for (size_t i = 1; i < 80; ++i)
        for (size_t at : {8u, 160u, 304u}) api.push_back({4 + 672 * i + at, kZeroIp});
    // Run as two one-way cases with the same application record, since the device record to expect
    // differs by direction.
    RunCase({"subsystems, old layout, receive", By(kMatrixSubSystemInfoKind), 24972, 53772, dev, api, kGetOnly});
    // A set leaves the receive-only fields zero.
    RunCase({"subsystems, old layout, send", By(kMatrixSubSystemInfoKind), 24972, 53772, devCommon, api, kSetOnly});
}

TEST(MatrixRecords, SubsystemsV40Layout) {
    // Each V40 entry is the old one plus 60 bytes: 372 instead of 312, with the addition at entry
    // offset 312, which is record offset 316 for entry 0. There are 120 entries, so the trailing
    // eight bytes start at 4 + 372 * 120 = 44644.
    const std::vector<Place> devCommon = {{0, "0000ae6c"}, {6, "030405060708"}, {12, kIp1Dev}, {36, "1f90"},
                                          {38, "01020304abcd"}, {44, kIp2Dev}, {68, kIp1Dev},
                                          {124, Seq(144, 0x10)}, {316, Seq(60, 0x60)},
                                          {4 + 372 * 119 + 2, "ee"}, {44644, "0102030405060708"}};
    std::vector<Place> dev = devCommon;
    dev.push_back({4, "0102"}), dev.push_back({92, Seq(32, 0xA0)}), dev.push_back({268, Seq(48, 0xC0)});
    // In the V40 application entry the port stands behind the address blocks, at entry offset 440
    // instead of 152, and the second and third address move from 160 and 304 to 152 and 296.
    std::vector<Place> api = {{0, "2c570100"}, {4, "0102030405060708"}, {12, kIp1}, {444, "901f"},
                              {446, "01020304abcd"}, {156, kIp2}, {300, kIp1}, {452, Seq(32, 0xA0)},
                              {484, Seq(144, 0x10)}, {628, Seq(48, 0xC0)}, {676, Seq(60, 0x60)},
                              {4 + 732 * 119 + 2, "ee"}, {87844, "0102030405060708"}};
    // The address offsets are the V40 ones, and the loop stops at 120 entries instead of 80.
    for (size_t i = 1; i < 120; ++i)
        for (size_t at : {8u, 152u, 296u}) api.push_back({4 + 732 * i + at, kZeroIp});
    RunCase({"subsystems, V40 layout, receive", By(kMatrixSubSystemInfoV40Kind), 44652, 87852, dev, api, kGetOnly});
    RunCase({"subsystems, V40 layout, send", By(kMatrixSubSystemInfoV40Kind), 44652, 87852, devCommon, api,
             kSetOnly});
}

TEST(MatrixRecords, SubsystemsOldRecordAsV40) {
    // Both sides are application records here: the old one takes the device place in the call and
    // V40 the application place.
    Bytes old(53772, 0);
    Put(old, 53764, "11223344"), Put(old, 53768, "55667788");
    // Entry 5 is the only one with content: 4 + 672 * 5 = 3364.
    const size_t e5 = 4 + 672 * 5;
    // Byte 3 is set to 99 to show that the conversion replaces it instead of copying it.
    Put(old, e5, "07"), Put(old, e5 + 3, "99"), Put(old, e5 + 152, "1f90");
    Put(old, e5 + 160, Seq(144, 0x10)), Put(old, e5 + 304, Seq(144, 0x80)), Put(old, e5 + 600, "abcd");
    Bytes v40(87852, 0x77);
    ASSERT_EQ(ConvertRecord(kMatrixSubSystemToV40Kind, old.data(), old.size(), v40.data(), v40.size(), 1), 0);
    Bytes want(87852, 0x77);
    // Of the eight trailing bytes six arrive, two bytes into the V40 tail: four from the first
    // word and two from the second. The other two tail bytes keep the caller's 0x77.
    Put(want, 0, "2c570100"), Put(want, 87846, "11223344"), Put(want, 87850, "5566");
    // The 80 old entries cover 672 bytes of each V40 entry. The 60 bytes behind them and entries
    // 80 to 119 are not written.
    for (size_t i = 0; i < 80; ++i) {
        memset(want.data() + 4 + 732 * i, 0, 672);
        // Entries left empty get 255 in byte 3, whereas the filled entry 5 gets its own index
        // below.
        want[4 + 732 * i + 3] = 255;
    }
    // Entry 5: its 672 bytes, then byte 3, the port and the address blocks in their V40 places.
    const size_t v5 = 4 + 732 * 5;
    // The plain copy has to come first: the port and address blocks then overwrite it at their V40
    // places, and bytes 442 to 447 keep what the copy put there.
    memcpy(want.data() + v5, old.data() + e5, 672);
    Put(want, v5 + 3, "05"), Put(want, v5 + 440, "1f90");
    Put(want, v5 + 152, Seq(144, 0x10)), Put(want, v5 + 296, Seq(144, 0x80));
    EXPECT_EQ(configtest::FirstDifference(v40, want), -1);

    // And back: the port and the address blocks return to their old places; the trailing words stay.
    Bytes back(53772, 0x66);
    // Direction 0 reads the V40 record just made and writes the old one, so this half depends on
    // the result of the first.
    ASSERT_EQ(ConvertRecord(kMatrixSubSystemToV40Kind, back.data(), back.size(), v40.data(), v40.size(), 0), 0);
    Bytes wantBack(53772, 0);
    // The 0x66 filler survives in the eight trailing bytes, which shows that the way back does not
    // write them.
    Put(wantBack, 0, "0cd20000"), Put(wantBack, 53764, "6666666666666666");
    for (size_t i = 0; i < 80; ++i) wantBack[4 + 672 * i + 3] = 255;
    // Takes over byte 3 as 5, not the original 99, because the way back reads the V40 value. Bytes
    // 154 to 159 also keep V40 content, as neither the port nor a block covers them.
    memcpy(wantBack.data() + e5, want.data() + v5, 672);
    Put(wantBack, e5 + 152, "1f90"), Put(wantBack, e5 + 160, Seq(144, 0x10)), Put(wantBack, e5 + 304, Seq(144, 0x80));
    EXPECT_EQ(configtest::FirstDifference(back, wantBack), -1);
}

// ---- display records ----

const RecordCase kDisplayCases[] = {
    {"display, old layout, mode 1: bytes 46 and 47 change places", By(kMatrixDisplayCfgOldKind), 48, 48,
     {{0, "00000030"}, {4, "01020304"}, {8, "00000780"}, {12, Seq(16, 0x10)}, {28, "0506"}, {30, Seq(16, 0x80)},
      {46, "0901"}},
     {{0, "30000000"}, {4, "01020304"}, {8, "80070000"}, {12, Seq(16, 0x10)}, {28, "0506"}, {30, Seq(16, 0x80)},
      {46, "0109"}},
     kBoth},
    {"display, old layout, mode 2 carries no region", By(kMatrixDisplayCfgOldKind), 48, 48,
     {{0, "00000030"}, {30, Seq(16, 0x80)}, {46, "0902"}},
     {{0, "30000000"}, {46, "0209"}},
     kGetOnly},
    {"display, V40 layout, mode 0", By(kMatrixDisplayCfgV40Kind), 212, 312,
     {{0, "000000d4"}, {4, "01020304"}, {8, "00000002"}, {12, Seq(16, 0x10)}, {28, "05060700"}, {32, Seq(16, 0x80)},
      {48, "aa"}},
     {{0, "38010000"}, {4, "01020304"}, {8, "02000000"}, {12, Seq(16, 0x10)}, {28, "05060700"}, {32, Seq(16, 0x80)},
      {48, "aa"}},
     kBoth},
    {"display, V40 layout, mode 1 carries neither 32-47 nor 48", By(kMatrixDisplayCfgV40Kind), 212, 312,
     {{0, "000000d4"}, {28, "05060701"}, {32, Seq(17, 0x80)}},
     {{0, "38010000"}, {28, "05060701"}},
     kGetOnly},
    {"display, old application record as V40", By(kMatrixDisplayOldToV40Kind), 48, 312,
     {{0, "30000000"}, {4, "01020304"}, {8, "02000000"}, {12, Seq(16, 0x10)}, {28, "0506"}, {30, Seq(16, 0x80)},
      {46, "0009"}},
     {{0, "38010000"}, {4, "01020304"}, {8, "02000000"}, {12, Seq(16, 0x10)}, {28, "05060900"}, {32, Seq(16, 0x80)}},
     kBoth},
    {"display, V41 layout", By(kMatrixDisplayCfgV41Kind), 296, 296,
     {{0, "00000128"}, {4, "0102"}, {7, "04"}, {8, "0501683c00000002"}, {16, Seq(280, 0x01)}},
     {{0, "28010000"}, {4, "0102"}, {7, "04"}, {8, "3c68010502000000"}, {16, Seq(280, 0x01)}},
     kBoth},
    {"display, V40 application record as V41 (table type 2)",
     [](Bytes &v40, Bytes &v41, int32_t direction) {
         // The last argument is the table type, needed on the way back because one resolution word
         // can stand for several codes. Word 0x0501683C gives code 13 for type 2, as in this
         // fixture, but 6 for type 1.
         return ConvertMatrixDisplayCfgV40ToV41(v40.data(), v40.size(), v41.data(), v41.size(), direction, 2);
     },
     312, 296,
     {{0, "38010000"}, {4, "01020d04"}, {8, "03000000"}, {12, Seq(16, 0x10)}, {28, "05060700"}, {32, Seq(16, 0x80)},
      {48, "aa"}},
     {{0, "28010000"}, {4, "0102"}, {7, "04"}, {8, "3c68010503000000"}, {16, Seq(16, 0x10)}, {52, "05060700"},
      {56, Seq(16, 0x80)}, {92, "aaaaaa"}},
     kBoth},
};

TEST(MatrixRecords, DisplayRecords) {
    // The mode byte decides whether the region is carried, so the same bytes appear or vanish
    // between cases. In the V41 case the output count of 3 spreads the single V40 byte aa at 48
    // over three bytes from 92 on, and the way back makes one byte of them again.
    for (const RecordCase &c : kDisplayCases) RunCase(c);
}

TEST(MatrixRecords, DisplayV40ToV41Bounds) {
    // An output count above the 36 bytes of the V41 array fills those 36 and no more.
    Bytes v40 = Build(312, {{0, "38010000"}, {6, "07"}, {8, "ff000000"}, {31, "00"}, {48, "5a"}}), v41(296, 0xEE);
    // Code 7 gives the word 0x17821C3C, checked below as the little-endian bytes 3c 1c 82 17.
    ASSERT_EQ(ConvertMatrixDisplayCfgV40ToV41(v40.data(), v40.size(), v41.data(), v41.size(), 1, 1), 0);
    for (size_t i = 92; i < 128; ++i) EXPECT_EQ(v41[i], 0x5A) << i;
    // The buffer started as 0xEE, so zeros here mean that the conversion clears the record before
    // filling it.
    for (size_t i = 128; i < 296; ++i) EXPECT_EQ(v41[i], 0) << i;
    EXPECT_EQ(configtest::FirstDifference(Bytes(v41.begin() + 8, v41.begin() + 12), configtest::Hex("3c1c8217")), -1);
    // A code above 38 and a word the table does not know are refused, nothing written.
    Bytes before = v41;
    v40[6] = 39;
    // The refusal is reported as kNoError, like an unknown conversion id in the decoder
    // dispatcher. The comparison with `before` shows that the record was not cleared first, as it
    // is on success.
    EXPECT_EQ(ConvertMatrixDisplayCfgV40ToV41(v40.data(), v40.size(), v41.data(), v41.size(), 1, 1), kNoError);
    EXPECT_EQ(v41, before);
    Put(v41, 8, "321c8207");  // 1920 x 1080 at 50 Hz: not in table type 1
    Bytes v40b(312, 0x11);
    // Types 2 and 3 do know this word, as codes 19 and 31, so it is the table type that causes the
    // refusal.
    EXPECT_EQ(ConvertMatrixDisplayCfgV40ToV41(v40b.data(), v40b.size(), v41.data(), v41.size(), 0, 1), kNoError);
    EXPECT_EQ(v40b, Bytes(312, 0x11));
}

TEST(MatrixRecords, DisplayResolutionCodes) {
    struct CodeWord {
        uint8_t code;
        uint32_t word;
    };
    // Holds each code from 0 to 38 once. Several share a word: 3, 10 and 22 all give 0x0401803C.
    const CodeWord toWord[] = {
        {0, 0},           {1, 0x03212C3C},  {2, 0x03212C4B},  {3, 0x0401803C},  {10, 0x0401803C}, {22, 0x0401803C},
        {4, 0x0401804B},  {5, 0x0502003C},  {11, 0x0502003C}, {23, 0x0502003C}, {6, 0x0501683C},  {13, 0x0501683C},
        {25, 0x0501683C}, {37, 0x0501683C}, {7, 0x17821C3C},  {15, 0x17821C3C}, {27, 0x17821C3C}, {38, 0x17821C3C},
        {8, 0x07821C1E},  {18, 0x07821C1E}, {30, 0x07821C1E}, {9, 0x0642581E},  {12, 0x0501E03C}, {24, 0x0501E03C},
        {34, 0x0501E03C}, {14, 0x05016832}, {26, 0x05016832}, {16, 0x17821C32}, {28, 0x17821C32}, {17, 0x07821C19},
        {29, 0x07821C19}, {19, 0x07821C32}, {31, 0x07821C32}, {20, 0x07821C3C}, {32, 0x07821C3C}, {21, 0x0642583C},
        {33, 0x0642583C}, {35, 0x07821C18}, {36, 0x07821C18}};
    for (const CodeWord &c : toWord) {
        uint8_t code = c.code;
        // A value that is in none of the rows, so a call that returns 0 without writing fails the
        // check.
        uint32_t word = 0xDEADBEEF;
        // Type 1 is passed for each code, even those the other types use, so the type does not
        // restrict this direction. The cast prints the code as a number instead of a character.
        EXPECT_EQ(ConvertDisplayResolution(&code, &word, 1, 1), 0) << (int)c.code;
        EXPECT_EQ(word, c.word) << (int)c.code;
    }
    // 39 is the first value above the table and 255 the largest a byte can hold.
    for (uint8_t refused : {39, 200, 255}) {
        uint8_t code = refused;
        uint32_t word = 7;
        EXPECT_EQ(ConvertDisplayResolution(&code, &word, 1, 1), -1);
        EXPECT_EQ(word, 7u);
    }
    struct WordCodes {
        uint32_t word;
        int codes[4];  // by table type 1-4; -1 refused
    };
    // The reverse direction needs the type because the codes share words: 0x0501683C is 6, 13, 25
    // or 37 for types 1 to 4. The word 0 is known to type 1 only, and the last row is a word that
    // no type knows.
    const WordCodes toCode[] = {
        {0x03212C3C, {1, -1, -1, -1}},  {0x03212C4B, {2, -1, -1, -1}},   {0x0401803C, {3, 10, 22, -1}},
        {0x0401804B, {4, -1, -1, -1}},  {0x0502003C, {5, 11, 23, -1}},   {0x0501683C, {6, 13, 25, 37}},
        {0x05016832, {-1, 14, 26, -1}}, {0x0501E03C, {34, 12, 24, -1}},  {0x0642581E, {9, -1, -1, -1}},
        {0x0642583C, {-1, 21, 33, -1}}, {0x07821C18, {-1, 35, 36, -1}},  {0x07821C19, {-1, 17, 29, -1}},
        {0x07821C1E, {8, 18, 30, -1}},  {0x07821C32, {-1, 19, 31, -1}},  {0x07821C3C, {-1, 20, 32, -1}},
        {0x17821C32, {-1, 16, 28, -1}}, {0x17821C3C, {7, 15, 27, 38}},   {0, {0, -1, -1, -1}},
        {0x12345678, {-1, -1, -1, -1}}};
    for (const WordCodes &w : toCode) {
        for (uint32_t type = 1; type <= 4; ++type) {
            // 0xEE is not a valid code, so it shows whether a refused call wrote anything.
            uint8_t code = 0xEE;
            uint32_t word = w.word;
            // Types count from 1 and the array from 0.
            const int want = w.codes[type - 1];
            EXPECT_EQ(ConvertDisplayResolution(&code, &word, 0, type), want < 0 ? -1 : 0) << w.word << " " << type;
            EXPECT_EQ(code, want < 0 ? 0xEE : want) << w.word << " " << type;
        }
    }
    uint8_t code = 0xEE;
    uint32_t word = 0x0501683C;
    // An unknown type returns 0, not the -1 of an unknown word, so the return value alone does not
    // tell a caller that a code was written.
    EXPECT_EQ(ConvertDisplayResolution(&code, &word, 0, 5), 0);
    EXPECT_EQ(code, 0xEE) << "a table type other than 1-4 writes nothing";
}

// ---- resource tables ----

// The XOR word of the test settings file is 90ae2338 (in memory 38 23 ae 90).
class MatrixResources : public ::testing::Test {
protected:
    // The credential fields are scrambled with a word from this file, so it has to be set before a
    // conversion runs. If the assertion fails, googletest skips the test body.
    void SetUp() override { ASSERT_EQ(SetLoginSecretsFile(m_secrets.Path().c_str()), 0); }
    // Runs before m_secrets is destroyed, so the setting stops naming the file while its owner
    // still exists.
    void TearDown() override { SetLoginSecretsFile(nullptr); }
    // Googletest builds a new fixture object for each test, so each one has its own settings file.
    PrivateSecrets m_secrets;
};

// "admin" / "12345" scrambled, and the scrambled zero words after them.
const char kAdminDev[] = "5947c3f95623ae903823ae903823ae903823ae903823ae903823ae903823ae90";
// The XOR word repeats every four bytes over the whole field, padding included. The first byte is
// '1', 31 xor 38 = 09, and the fifth starts over with 38: 35 xor 38 = 0d.
const char kPassDev[] = "09119da40d23ae903823ae903823ae90";
// 1600000000 seconds: 2020-09-13 12:26:40 UTC.
const char kTimeDev[] = "5f5e1000";
// Six little-endian 32-bit numbers: year 2020, month 9, day 13, then 12, 26 and 40. They take 24
// bytes instead of the device's 4, so the fields behind a time move up by 20.
const char kTimeApi[] = "e4070000090000000d0000000c0000001a00000028000000";

// The camera and monitor records start with a plain number, 5 here, instead of their size. The
// matrix mode at byte 40 selects the union: mode 1 carries 96 plain bytes, mode 2 an address pair,
// a port and the rest. In the user group, the device word 80000005 has bits 0, 2 and 31 set and
// becomes one application byte per bit: 1056, 1058 and 1056 + 31 = 1087. Two-byte fields are
// swapped in some places and copied in others, so the offsets matter.
const RecordCase kResourceCases[] = {
    {"trunk", By(kMatrixTrunkInfoKind), 72, 72,
     {{0, "00000048"}, {4, "00000001"}, {8, "t:trunk"}, {40, "0000000200000003"}, {48, "01020304"}, {52, Seq(20, 1)}},
     {{0, "48000000"}, {4, "01000000"}, {8, "t:trunk"}, {40, "0200000003000000"}, {48, "01020304"}, {52, Seq(20, 1)}},
     kBoth},
    {"camera", By(kMatrixCameraInfoKind), 108, 128,
     {{0, "00000005"}, {4, "t:gate"}, {36, "0000000600000007"}, {44, Seq(8, 0x10)}, {52, kTimeDev},
      {56, Seq(32, 0x20)}, {88, Seq(20, 0x40)}},
     {{0, "05000000"}, {4, "t:gate"}, {36, "0600000007000000"}, {44, Seq(8, 0x10)}, {52, kTimeApi},
      {76, Seq(32, 0x20)}, {108, Seq(20, 0x40)}},
     kBoth},
    {"monitor", By(kMatrixMonitorInfoKind), 104, 124,
     {{0, "00000005"}, {4, "t:wall"}, {36, "0000000600000007"}, {44, "01020304"}, {48, kTimeDev},
      {52, Seq(32, 0x20)}, {84, Seq(20, 0x40)}},
     {{0, "05000000"}, {4, "t:wall"}, {36, "0600000007000000"}, {44, "01020304"}, {48, kTimeApi},
      {72, Seq(32, 0x20)}, {104, Seq(20, 0x40)}},
     kBoth},
    {"matrix, mode 1", By(kMatrixInfoKind), 256, 396,
     {{0, "00000100"}, {4, "00000003"}, {8, "t:hall"}, {40, "01020304050607"}, {48, Seq(96, 0x10)},
      {144, "0000000400000005"}, {152, kAdminDev}, {184, kPassDev}, {200, kTimeDev}, {204, Seq(52, 0x80)}},
     {{0, "8c010000"}, {4, "03000000"}, {8, "t:hall"}, {40, "01020304050607"}, {48, Seq(96, 0x10)},
      {264, "0400000005000000"}, {272, "t:admin"}, {304, "t:12345"}, {320, kTimeApi}, {344, Seq(52, 0x80)}},
     kBoth},
    {"matrix, mode 2", By(kMatrixInfoKind), 256, 396,
     {{0, "00000100"}, {40, "02"}, {48, kIp1Dev}, {52, kIp6Dev}, {72, "1f9009"}, {75, Seq(68, 0x10)}, {143, "ee"},
      {152, kAdminDev}, {184, kPassDev}, {200, kTimeDev}},
     {{0, "8c010000"}, {40, "02"}, {48, kIp1}, {64, kIp6}, {192, "901f09"}, {195, Seq(68, 0x10)}, {263, "ee"},
      {272, "t:admin"}, {304, "t:12345"}, {320, kTimeApi}},
     kBoth},
    {"user group: byte 31 is the top bit", By(kMatrixUserGroupInfoKind), 1080, 1108,
     {{0, "00000438"}, {4, "t:ops"}, {36, "0001"}, {544, "00ff"}, {546, "0102"}, {1054, "0304"}, {1056, "80000005"},
      {1060, Seq(20, 1)}},
     {{0, "54040000"}, {4, "t:ops"}, {36, "0100"}, {544, "ff00"}, {546, "0201"}, {1054, "0403"}, {1056, "01"},
      {1058, "01"}, {1087, "01"}, {1088, Seq(20, 1)}},
     kBoth},
    {"resource group", By(kMatrixResourceInfoKind), 2108, 2108,
     {{0, "0000083c"}, {4, "t:group"}, {36, "0102"}, {38, "0304"}, {40, "00000001"}, {2084, "00000002"},
      {2088, Seq(20, 1)}},
     {{0, "3c080000"}, {4, "t:group"}, {36, "0102"}, {38, "0403"}, {40, "01000000"}, {2084, "02000000"},
      {2088, Seq(20, 1)}},
     kBoth},
    {"user", By(kMatrixUserInfoKind), 72, 72,
     {{0, "00000048"}, {4, kAdminDev}, {36, kPassDev}, {52, Seq(20, 1)}},
     {{0, "48000000"}, {4, "t:admin"}, {36, "t:12345"}, {52, Seq(20, 1)}},
     kBoth},
    {"serial port", By(kMatrixUartParamKind), 68, 68,
     {{0, "00000044"}, {4, Seq(32, 1)}, {36, "2580"}, {38, Seq(30, 0x40)}},
     {{0, "44000000"}, {4, Seq(32, 1)}, {36, "8025"}, {38, Seq(30, 0x40)}},
     kBoth},
};

TEST_F(MatrixResources, LiteralFixturesBothWays) {
    for (const RecordCase &c : kResourceCases) RunCase(c);
}

// Covers the size check of matrix kinds by direction. The read record carries a wrong word, and
// neither buffer may change.
TEST_F(MatrixResources, SizeErrors) {
    struct Bad {
        const RecordKind *kind;
        int32_t direction;
        const char *word;  // the read record's size word, as hex
        int32_t want;
    };
    // The words are one off the right size, zero, or the size of the other side: 00010000 is 256
    // in little-endian, the device size of the matrix record, where the application word must be
    // 396.
    const Bad bad[] = {
        {&kMatrixTrunkInfoKind, 1, "00000047", kErrParameter},  // the trunk record reports 17 on receive
        {&kMatrixInfoKind, 1, "00000101", kErrDeviceSize},      {&kMatrixInfoKind, 0, "00010000", kErrParameter},
        {&kMatrixUserInfoKind, 1, "00000000", kErrDeviceSize},  {&kMatrixUserInfoKind, 0, "49000000", kErrParameter},
        {&kMatrixUartParamKind, 0, "43000000", kErrParameter},  {&kMatrixUserGroupInfoKind, 1, "00000439", kErrDeviceSize},
        {&kCameraListInfoKind, 1, "000000fd", kErrDeviceSize},   {&kMatrixEncodeJointKind, 1, "00000039", kErrDeviceSize},
        {&kUnitedMatrixInfoKind, 1, "00000261", kErrDeviceSize}, {&kMatrixDisplayCfgOldKind, 0, "31000000", kErrParameter},
        {&kMatrixDisplayCfgV40Kind, 1, "000000d5", kErrDeviceSize}, {&kMatrixSubSystemInfoKind, 1, "0000618d", kErrDeviceSize},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.kind->name);
        Bytes dev(b.kind->devSize, 0x5A), app(b.kind->appSize, 0x5A);
        // The word belongs in the record that is read: the device one for a get, the application
        // one for a set. The other keeps its filler.
        Put(b.direction == 1 ? dev : app, 0, b.word);
        // Taken after the word is placed, so the comparisons below see only what the conversion
        // wrote.
        const Bytes dev0 = dev, app0 = app;
        EXPECT_EQ(ConvertRecord(*b.kind, dev.data(), dev.size(), app.data(), app.size(), b.direction), b.want);
        EXPECT_EQ(dev, dev0);
        EXPECT_EQ(app, app0);
    }
}

TEST_F(MatrixResources, ReceivedCredentialsGoBackUnchanged) {
    // Scrambled bytes that are not a clean text survive a receive and a send.
    Bytes dev = Build(72, {{0, "00000048"}, {4, Seq(48, 0x91)}}), app(72, 0);
    // The 48 bytes cover both credential fields completely, 32 for the name and 16 for the
    // password, with no zero padding. Applying the XOR word twice restores a byte, provided the
    // whole field is processed.
    ASSERT_EQ(ConvertRecord(kMatrixUserInfoKind, dev.data(), dev.size(), app.data(), app.size(), 1), 0);
    // Kept to show later that the send scrambled only its output and not the record it reads.
    const Bytes clear = app;
    Bytes sent(72, 0);
    ASSERT_EQ(ConvertRecord(kMatrixUserInfoKind, sent.data(), sent.size(), app.data(), app.size(), 0), 0);
    EXPECT_EQ(sent, dev);
    EXPECT_EQ(app, clear) << "a send leaves the caller's record in the clear";
}

TEST_F(MatrixResources, WithoutTheXorWordNoCredentialsAreWritten) {
    // Setting a path that does not exist still returns 0; the failure shows only when a conversion
    // needs the word. TearDown resets the path for the next test.
    ASSERT_EQ(SetLoginSecretsFile((m_secrets.Dir() + "/missing.conf").c_str()), 0);
    Bytes app = Build(396, {{0, "8c010000"}, {272, "t:admin"}, {304, "t:12345"}}), dev(256, 0x5A);
    // A result above 0 is an error, so the caller learns that the record is not fit to send.
    EXPECT_GT(ConvertRecord(kMatrixInfoKind, dev.data(), dev.size(), app.data(), app.size(), 0), 0);
    // Bytes 152 to 199 are the 32-byte name and the 16-byte password. They started as 0x5A, so
    // zeros mean that the fields are cleared on failure, neither left alone nor filled with the
    // clear text.
    EXPECT_EQ(Bytes(dev.begin() + 152, dev.begin() + 200), Bytes(48, 0)) << "no clear password for the device";
}

TEST(MatrixRecords, EveryKindValidates) {
    size_t n = 0;
    // Returns the table of matrix kinds and stores its length in n.
    const RecordKind *const *kinds = MatrixRecordKinds(&n);
    for (size_t i = 0; i < n; ++i) {
        std::string why;
        // The validator puts its reason into `why`, which is declared inside the loop so that no
        // text from an earlier kind remains.
        EXPECT_TRUE(ValidateRecordKind(*kinds[i], &why)) << why;
    }
}

}  // namespace
