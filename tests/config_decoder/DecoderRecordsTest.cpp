// Decoder records through the decoder dispatcher by conversion id, against
// literal fixtures written at the record layouts' offsets.
#include <gtest/gtest.h>

#include "config_decoder/DecoderFixture.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertDecoder.h"

namespace {

using namespace cfg;
using namespace decodertest;

// Wraps the dispatcher for one conversion id so that RunCase can call it. The id is captured by
// value, and both spans come from the buffers themselves, which RunCase sizes to the record, so a
// case tests exact spans. Direction 1 reads the device record and writes the application one; 0
// goes the other way.
std::function<int32_t(Bytes &, Bytes &, int32_t)> ById(uint32_t id) {
    return [id](Bytes &d, Bytes &a, int32_t direction) {
        return ConvertDecoderRecord(id, d.data(), d.size(), a.data(), a.size(), direction);
    };
}

// 192.168.1.10 and 10.0.0.7 as reversed-octet device words.
const char kIp1Dev[] = "0a01a8c0";
// The t: prefix makes Build place the characters instead of hex; the zero record behind them ends
// the text.
const char kIp1[] = "t:192.168.1.10";
const char kIp2Dev[] = "0700000a";
const char kIp2[] = "t:10.0.0.7";

// The given places and "0.0.0.0" in every encoder entry of the decoder
// record except `skip` (a device word of 0 reads as that text).
std::vector<Place> WithZeroEncoderTexts(std::vector<Place> places, size_t skip) {
    // Four blocks of 284 bytes start at offset 8, and each holds four entries of 70 bytes with an
    // address text at its byte 2.
    for (size_t n = 0; n < 4; ++n)
        for (size_t k = 0; k < 4; ++k) {
            // For n = 1 and k = 2 this gives 8 + 284 + 2 + 140 = 434, the entry the first case
            // fills itself. The lowest result is 10, so a `skip` of 0 excludes no entry.
            const size_t at = 8 + 284 * n + 2 + 70 * k;
            // Build applies places in order, so a text appended for the skipped entry would
            // overwrite the start of the address the caller placed there.
            if (at != skip) places.push_back({at, "t:0.0.0.0"});
        }
    return places;
}

// These cases run both ways, so a nonzero byte on one side needs its counterpart on the other. The
// leading words show the byte orders: 000004e8 is 1256 big-endian for the device, 78040000 is 1144
// little-endian for the application, and port 8080 turns from 1f90 into 901f. The two playback
// control cases fill the same union: mode 1 carries its 100 bytes unchanged, mode 2 reverses the
// numbers inside. The V41 remote play is 324 and 444 bytes long but carries the size words 240 and
// 252.
const RecordCase kCases[] = {
    {"decoder info, channel 1 encoder 2", ById(0x1010), 1256, 1144,
     {{0, "000004e8"}, {4, "00000003"}, {316, "010203"}, {464, kIp1Dev}, {468, "1f900506"}, {472, "t:cam-a"},
      {504, Seq(16, 0x10)}, {520, "07"}},
     WithZeroEncoderTexts({{0, "78040000"}, {4, "03000000"}, {292, "01"}, {574, "0203"}, {434, kIp1},
                           {450, "901f"}, {500, "0506"}, {452, "t:cam-a"}, {484, Seq(16, 0x10)}, {502, "07"}},
                          434),
     kBoth},
    {"transparent ports", ById(0x1011), 36, 60,
     {{0, "00000024"}, {4, "00000001"}, {20, "00000007"}, {24, kIp2Dev}, {28, "00501234"}},
     {{0, "3c000000"}, {4, "01000000"}, {4 + 4, "t:0.0.0.0"}, {32, "07000000"}, {36, kIp2}, {52, "50003412"}},
     kBoth},
    {"playback control, mode 1", ById(0x1012), 112, 124,
     {{0, "00000070"}, {4, kIp1Dev}, {8, "1f900001"}, {12, Seq(100, 0x40)}},
     {{0, "7c000000"}, {4, kIp1}, {20, "901f0100"}, {24, Seq(100, 0x40)}},
     kBoth},
    {"playback control, mode 2", ById(0x1012), 112, 124,
     {{0, "00000070"}, {4, kIp1Dev}, {8, "1f900002"}, {12, "00000009"}, {16, "t:file-2"}, {48, Seq(16, 0x80)},
      {64, "00000001"}, {108, "0000000c"}},
     {{0, "7c000000"}, {4, kIp1}, {20, "901f0200"}, {24, "09000000"}, {28, "t:file-2"}, {60, Seq(16, 0x80)},
      {76, "01000000"}, {120, "0c000000"}},
     kBoth},
    {"special connection", ById(0x1013), 72, 70,
     {{0, kIp1Dev}, {4, "1f900506"}, {8, "t:dev"}, {40, Seq(16, 1)}, {56, "07"}},
     {{0, kIp1}, {16, "901f"}, {66, "0506"}, {18, "t:dev"}, {50, Seq(16, 1)}, {68, "07"}},
     kBoth},
    {"link status, types 3 and 4", ById(0x1014), 468, 516,
     {{0, "000001d4"}, {4, "00000003"}, {8, kIp1Dev}, {12, "00500102"}, {16, "00000005"}, {20, Seq(100, 0x30)},
      {120, "00000004"}, {124, kIp2Dev}, {136, "0000000a"}, {140, "t:rec"}, {172, Seq(16, 0xA0)},
      {188, "00000001"}, {232, "0000000c"}},
     {{0, "04020000"}, {4, "03000000"}, {8, kIp1}, {24, "50000102"}, {28, "05000000"}, {32, Seq(100, 0x30)},
      {132, "04000000"}, {136, kIp2}, {160, "0a000000"}, {164, "t:rec"}, {196, Seq(16, 0xA0)},
      {212, "01000000"}, {256, "0c000000"},
      {264, "t:0.0.0.0"}, {392, "t:0.0.0.0"}},
     kBoth},
    {"dynamic decode", ById(0x1040), 64, 76,
     {{0, "00000040"}, {4, kIp1Dev}, {8, "1f90"}, {10, "010203040506"}, {16, "t:stream"}, {48, Seq(16, 0x20)}},
     {{0, "4c000000"}, {4, kIp1}, {20, "901f"}, {22, "010203040506"}, {28, "t:stream"}, {60, Seq(16, 0x20)}},
     kBoth},
    {"channel status: device channel 1 is channel 0", ById(0x1049), 76, 76,
     {{0, "0000004c"}, {4, "00000001"}, {8, "00000002"}, {12, Seq(64, 0x50)}},
     {{0, "4c000000"}, {4, "00000000"}, {8, "02000000"}, {12, Seq(64, 0x50)}},
     kBoth},
    {"channel information", ById(0x104A), 244, 256,
     {{0, "000000f4"}, {4, kIp1Dev}, {8, "1f90"}, {10, "010203040506"}, {16, "t:stream"}, {48, Seq(16, 0x20)},
      {64, "00000003"}, {68, "00000001"}, {112, "0000000c"}, {116, Seq(128, 0x60)}},
     {{0, "00010000"}, {4, kIp1}, {20, "901f"}, {22, "010203040506"}, {28, "t:stream"}, {60, Seq(16, 0x20)},
      {76, "03000000"}, {80, "01000000"}, {124, "0c000000"}, {128, Seq(128, 0x60)}},
     kBoth},
    {"remote play", ById(0x104C), 240, 252,
     {{0, "000000f0"}, {4, kIp1Dev}, {8, "1f900102"}, {12, "t:file"}, {44, Seq(16, 0x20)}, {60, "00000003"},
      {64, "00000001"}, {108, "0000000c"}, {112, Seq(128, 0x70)}},
     {{0, "fc000000"}, {4, kIp1}, {20, "901f0102"}, {24, "t:file"}, {56, Seq(16, 0x20)}, {72, "03000000"},
      {76, "01000000"}, {120, "0c000000"}, {124, Seq(128, 0x70)}},
     kBoth},
    {"remote play V41", ById(0x109D), 324, 444,
     {{0, "000000f0"}, {4, kIp1Dev}, {8, "20010db8000000000000000000000001"}, {28, "1f900102"}, {32, "t:file"},
      {64, Seq(16, 0x20)}, {80, "00000003"}, {84, "00000001"}, {128, "0000000c"}, {132, Seq(128, 0x70)},
      {260, Seq(64, 0x90)}},
     {{0, "fc000000"}, {4, kIp1}, {20, "t:2001:db8::1"}, {148, "901f0102"}, {152, "t:file"}, {184, Seq(16, 0x20)},
      {200, "03000000"}, {204, "01000000"}, {248, "0c000000"}, {252, Seq(128, 0x70)}, {380, Seq(64, 0x90)}},
     kBoth},
    {"stream source", ById(0x1100), 252, 492,
     {{0, "000000fc"}, {4, "01"}, {8, kIp1Dev}, {32, "1f9002"}, {104, kIp2Dev}, {128, "022203040506"},
      {137, "071234"}, {204, "t:source"}, {236, Seq(16, 0xC0)}},
     {{0, "ec010000"}, {4, "01"}, {8, kIp1}, {152, "901f02"}, {224, kIp2}, {368, "220203040506"},
      {377, "071234"}, {444, "t:source"}, {476, Seq(16, 0xC0)}},
     kBoth},
    {"channel information V30", ById(0x1101), 504, 864,
     {{0, "000001f8"}, {4, "01"}, {8, kIp1Dev}, {32, "1f9002"}, {104, kIp2Dev}, {128, "022203040506070809"},
      {138, "1234"}, {140, Seq(64, 0x11)}, {204, "t:source"}, {236, Seq(16, 0xC0)}, {252, "00000005"},
      {256, "00000001"}, {300, "0000000c"}, {304, Seq(128, 0x22)}, {432, "0000000600070008"}, {440, kIp1Dev},
      {464, "0a"}, {467, "0102030405"}, {472, Seq(32, 0x33)}},
     {{0, "60030000"}, {4, "01"}, {8, kIp1}, {152, "901f02"}, {224, kIp2}, {368, "220203040506070809"},
      {378, "1234"}, {380, Seq(64, 0x11)}, {444, "t:source"}, {476, Seq(16, 0xC0)}, {492, "05000000"},
      {496, "01000000"}, {540, "0c000000"}, {544, Seq(128, 0x22)}, {672, "0600000007000800"}, {680, kIp1},
      {824, "0a0102030405"}, {832, Seq(32, 0x33)}},
     kBoth},
    {"dynamic decode extended", ById(0x1102), 384, 624,
     {{0, "00000180"}, {4, "01"}, {8, "02"}, {12, kIp1Dev}, {36, "1f9003"}, {108, kIp2Dev}, {132, "022204050607"},
      {142, "1234"}, {208, "t:source"}, {240, Seq(16, 0xC0)}, {256, Seq(128, 0x44)}},
     {{0, "70020000"}, {4, "01"}, {8, "02"}, {12, kIp1}, {156, "901f03"}, {228, kIp2}, {372, "220204050607"},
      {382, "1234"}, {448, "t:source"}, {480, Seq(16, 0xC0)}, {496, Seq(128, 0x44)}},
     kBoth},
};

TEST(DecoderRecords, LiteralFixturesBothWays) {
    // A failed ASSERT in RunCase returns from RunCase only, so the later cases still run, and the
    // trace it sets names the case that failed.
    for (const RecordCase &c : kCases) RunCase(c);
}

// Bytes the layouts do not carry stay behind; a union member the selector
// does not name carries nothing.
const RecordCase kOneWayCases[] = {
    {"decoder info: the device tails are not carried", ById(0x1010), 1256, 1144,
     {{0, "000004e8"}, {8 + 292, Seq(16, 1)}, {1240, Seq(16, 1)}},
     WithZeroEncoderTexts({{0, "78040000"}}, 0),
     kGetOnly},
    {"playback control, mode 5 carries only the head", ById(0x1012), 112, 124,
     {{0, "00000070"}, {4, kIp1Dev}, {8, "1f900005"}},
     {{0, "7c000000"}, {4, kIp1}, {20, "901f0500"}, {24, Seq(100, 0x40)}},
     kSetOnly},
    {"stream source: device bytes 134-136 and 140-203 are not carried", ById(0x1100), 252, 492,
     {{0, "000000fc"}, {8, kIp1Dev}, {104, kIp2Dev}, {134, "aabbcc"}, {140, Seq(64, 1)}},
     {{0, "ec010000"}, {8, kIp1}, {224, kIp2}},
     kGetOnly},
    {"address text with an octet above 255 or three numbers sends 0", ById(0x1011), 36, 60,
     {{0, "00000024"}},
     {{0, "3c000000"}, {4 + 4, "t:192.168.1.256"}, {32 + 4, "t:10.0.7"}},
     kSetOnly},
};

TEST(DecoderRecords, OneWayCases) {
    for (const RecordCase &c : kOneWayCases) RunCase(c);
}

// A get checks the device size word and a set the application one, with a different error for
// each; a span that is too short is a parameter error both ways. A refusal must come before the
// first write, so both buffers are compared as well as the result.
TEST(DecoderRecords, SizeWordsAndSpans) {
    struct Bad {
        uint32_t id;
        // The spans handed to the converter, which may be shorter than the record.
        size_t devSize, appSize;
        int32_t direction;
        const char *devWord;  // device size word (hex) or null
        uint32_t appWord;
        int32_t want;
    };
    // Several wrong words are the size of the opposite record, the likeliest mix-up: 00000204 is
    // 516, the application size of link status, given as its device size. 00000144 is 324, the
    // true length of the V41 device record, and is still refused because its word has to be 240.
    const Bad bad[] = {
        {0x1010, 1256, 1144, 1, "000004e7", 0, kErrDeviceSize},
        {0x1010, 1256, 1144, 0, nullptr, 1256, kErrParameter},
        {0x1014, 468, 516, 1, "00000204", 0, kErrDeviceSize},
        {0x1100, 252, 492, 1, "000001ec", 0, kErrDeviceSize},
        {0x1100, 252, 492, 0, nullptr, 252, kErrParameter},
        {0x1101, 504, 864, 1, "00000000", 0, kErrDeviceSize},
        {0x1102, 384, 624, 0, nullptr, 384, kErrParameter},
        {0x109D, 324, 444, 0, nullptr, 444, kErrParameter},  // the V41 record carries the older size, 252
        {0x109D, 324, 444, 1, "00000144", 0, kErrDeviceSize},
        {0x1100, 251, 492, 1, "000000fc", 0, kErrParameter},  // a span shorter than the record
        {0x1100, 252, 491, 0, nullptr, 492, kErrParameter},
        {0x1234, 252, 492, 1, "000000fc", 0, kNoError},        // no such conversion id
    };
    for (const Bad &b : bad) {
        // The id appears in decimal in a failure message: 0x1010 shows as 4112.
        SCOPED_TRACE(b.id);
        // Eight filled bytes follow each span, so the comparisons below also catch a write past
        // the end.
        Bytes dev(b.devSize + 8, 0x5A), app(b.appSize + 8, 0x5A);
        if (b.devWord) configtest::Put(dev, 0, b.devWord);
        configtest::PutLE32(app, 0, b.appWord);
        // The copies are taken after the size words are placed, so any difference comes from the
        // conversion.
        const Bytes dev0 = dev, app0 = app;
        // The spans are the ones from the table, not dev.size() and app.size(), which include the
        // eight extra bytes.
        EXPECT_EQ(ConvertDecoderRecord(b.id, dev.data(), b.devSize, app.data(), b.appSize, b.direction), b.want);
        EXPECT_EQ(dev, dev0);
        EXPECT_EQ(app, app0);
    }
    // The special connection has no size words: any first word converts.
    Bytes dev(72, 0xFF), app(70, 0);
    // The same 0xFF bytes would be refused as a size word in a record that has one.
    EXPECT_EQ(ConvertDecoderRecord(0x1013, dev.data(), dev.size(), app.data(), app.size(), 1), 0);
}

// Runs each id of kCases with guard bytes behind both records, on filler content instead of a
// meaningful record.
TEST(DecoderRecords, NothingWrittenBeyondTheRecord) {
    for (uint32_t id : {0x1010u, 0x1011u, 0x1012u, 0x1013u, 0x1014u, 0x1040u, 0x1049u, 0x104Au, 0x104Cu, 0x109Du,
                        0x1100u, 0x1101u, 0x1102u}) {
        SCOPED_TRACE(id);
        const RecordKind *kind = FindDecoderRecordKind(id);
        // The sizes below are read through this pointer, so the test has to stop here if the id
        // has no kind.
        ASSERT_NE(kind, nullptr);
        // The spans passed later leave out these 16 bytes, and the fills differ so that bytes
        // copied across from the other record would show.
        Bytes dev(kind->devSize + 16, 0xA5), app(kind->appSize + 16, 0x5A);
        // A valid device size word (the V41 remote play carries 240).
        const uint32_t word = id == 0x109D ? 240 : kind->devSize;
        // Big-endian by hand: 240 becomes 00 00 00 f0.
        const uint8_t be[4] = {(uint8_t)(word >> 24), (uint8_t)(word >> 16), (uint8_t)(word >> 8), (uint8_t)word};
        // Kinds without a big-endian device word keep the filler in their first bytes; 0x109D gets
        // its word whatever its kind says.
        if (kind->devWord == SizeWord::U32BE || id == 0x109D) memcpy(dev.data(), be, 4);
        // The get has to run first: it writes the application size word that the set below needs
        // to be accepted.
        ASSERT_EQ(ConvertDecoderRecord(id, dev.data(), kind->devSize, app.data(), kind->appSize, 1), 0);
        for (size_t i = kind->appSize; i < app.size(); ++i) ASSERT_EQ(app[i], 0x5A) << i;
        ASSERT_EQ(ConvertDecoderRecord(id, dev.data(), kind->devSize, app.data(), kind->appSize, 0), 0);
        for (size_t i = kind->devSize; i < dev.size(); ++i) ASSERT_EQ(dev[i], 0xA5) << i;
    }
}

TEST(DecoderRecords, EveryKindValidates) {
    size_t n = 0;
    // The call returns the table and stores its length in n.
    const RecordKind *const *kinds = DecoderRecordKinds(&n);
    for (size_t i = 0; i < n; ++i) {
        std::string why;
        EXPECT_TRUE(ValidateRecordKind(*kinds[i], &why)) << why;
    }
}

// The named function must give the same result as id 0x1100 does through the dispatcher.
TEST(DecoderRecords, StreamSourceByName) {
    Bytes dev = Build(252, {{0, "000000fc"}, {4, "09"}, {8, kIp1Dev}}), app(492, 0);
    ASSERT_EQ(ConvertStreamSource(dev.data(), dev.size(), app.data(), app.size(), 1), 0);
    EXPECT_EQ(app, Build(492, {{0, "ec010000"}, {4, "09"}, {8, kIp1}, {224, "t:0.0.0.0"}}));
}

}  // namespace

namespace {

// This variant returns -1 for a failure and leaves the reason in the last error, where
// ConvertDecoderRecord returns the reason itself.
TEST(DecoderRecords, DispatcherSetsTheLastError) {
    using namespace cfg;
    // Zero records carry a size word of 0 instead of 76, so both directions are refused.
    Bytes dev(76, 0), app(76, 0);
    // Cleared before each call, so that the value read afterwards can only come from that call.
    SetConfigLastError(0);
    EXPECT_EQ(ConvertDecoderRecordSetError(0x1049, dev.data(), dev.size(), app.data(), app.size(), 1), -1);
    // A wrong device size word on a get gives 6; a wrong application size word on the set below
    // gives 17.
    EXPECT_EQ(configtest::LastError(), 6);
    SetConfigLastError(0);
    EXPECT_EQ(ConvertDecoderRecordSetError(0x1049, dev.data(), dev.size(), app.data(), app.size(), 0), -1);
    EXPECT_EQ(configtest::LastError(), 17);
    // An id without a record fails without an error of its own.
    SetConfigLastError(0);
    EXPECT_EQ(ConvertDecoderRecordSetError(0x1050, dev.data(), dev.size(), app.data(), app.size(), 1), -1);
    // The last error stays 0, so a caller has to look at the return value to notice this failure.
    EXPECT_EQ(configtest::LastError(), 0);
}

}  // namespace
