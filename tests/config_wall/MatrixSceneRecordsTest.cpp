// The scene pieces, the V41 remote-play request read as the older record, the
// older matrix status in the V41 device layout, and the resolution codes of
// old devices' scene items, against literal bytes.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "WallFixture.h"
#include "config/ConfigTestUtil.h"
#include "module/config/ConvertMatrixScene.h"

namespace {

using configtest::Bytes;
using configtest::LastError;
using walltest::ByKind;
using walltest::Case;
using walltest::H;
using walltest::Pair;
using walltest::Rec;
using walltest::T;
using walltest::Ways;
using walltest::With;

// Checks the matrix scene conversions by holding literal device bytes next to the application
// bytes they must become. Helpers build the longer record pairs, a table runs them through
// walltest::Run in the directions named by Ways, and direct calls then probe wrong sizes. The
// second test goes from a scene head to its counts and total length, and translates resolution
// words to codes and back in place. In ConvertRecord and the translation, direction 1 is device to
// application and 0 is the reverse.
Bytes Entry40Wire(Bytes b, size_t at) {
    configtest::Put(b, at, "00000028 0A0B0C0D 0001 0002 0003 0004 0005 0006");
    configtest::PutText(b, at + 24, "entry text");
    return b;
}
// Mirrors Entry40Wire: the size word 0x28 (40) and the six 16-bit words are byte-swapped, while
// the four bytes 0A0B0C0D and the text keep their order.
Bytes Entry40Api(Bytes b, size_t at) {
    configtest::Put(b, at, "28000000 0A0B0C0D 0100 0200 0300 0400 0500 0600");
    configtest::PutText(b, at + 24, "entry text");
    return b;
}

Bytes ChanMode1Wire() {
    return Rec(2000, {H(0, "01020304050607 08 11121314 0401A8C0 FE800000000000000000000000000001"),
                      H(36, "1F90 212223242526 0A000001"), H(68, "0050 3132333435"), T(80, "chan-text"),
                      H(112, "0102030405060708090A0B0C0D0E0F10")});
}
Bytes ChanMode1Api() {
    Bytes a = Rec(5840, {H(0, "01020304050607 08 11121314"), T(12, "192.168.1.4"), T(28, "fe80::1"),
                         H(156, "901F 212223242526"), H(308, "5000 3132333435"), T(320, "chan-text"),
                         H(352, "0102030405060708090A0B0C0D0E0F10")});
    // An address pair takes 144 bytes of text on this side, so the pair at 164 ends at 308, where
    // the next 16-bit word starts.
    return With(a, Pair(164, "1.0.0.10"));
}

Bytes ChanMode2Wire() {
    // Sixteen elements follow the twelve common bytes: 124 bytes apart here, 364 apart on the
    // application side. The last element therefore starts at 12 + 124 * 15 = 1872, and the closing
    // four bytes sit at 12 + 124 * 16 = 1996.
    return Rec(2000, {H(0, "02020304050607 08 0102 ABCD 0102000304050007 0401A8C0"), H(44, "1234 414243444546"),
                      H(76, "5678 51525354"), H(12 + 124 * 15, "09"), H(1996, "DEADBEEF")});
}
Bytes ChanMode2Api() {
    Bytes a = Rec(5840, {H(0, "02020304050607 08 0201 ABCD 0102000304050007"), H(164, "3412 414243444546"),
                         H(316, "7856 51525354"), H(12 + 364 * 15, "09"), H(5836, "DEADBEEF")});
    // Zero address words still become text, so both pairs of all sixteen elements need filling.
    // The real address of element 0 goes in after the loop, since the loop writes over the same
    // place.
    for (size_t k = 0; k < 16; ++k) {
        a = With(a, Pair(12 + 364 * k + 8));
        a = With(a, Pair(12 + 364 * k + 160));
    }
    return With(a, {T(20, "192.168.1.4")});
}

TEST(MatrixSceneRecords, LiteralRecords) {
    const std::string full36(36, 'x');
    // The status holds 32 groups of 52 bytes from offset 4, then 24 records of 68 bytes from 1668,
    // then a 192-byte tail at 1668 + 68 * 24 = 3300. Marks in the first and last elements catch a
    // wrong stride or count.
    Bytes status = Rec(3492, {H(0, "00000DA4 0102030405"), H(4 + 52 * 31, "3132333435"),
                              H(1668, "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3 C0C1C2C3C4C5C6C7C8C9CACBCCCDCECF FF D0"),
                              H(1668 + 67, "DF"), H(1668 + 68 * 23, "E0"), H(3300, "F0"), H(3332, "F1"),
                              H(3364, "F2"), H(3491, "F3")});
    // Both sides are device layouts, so the size word stays big-endian (0x14C4 is 5316). Records
    // grow to 108 bytes: byte 20 moves to 40 and byte 37 to 77, while the FF at byte 36 is
    // dropped. The tail starts at 5124, which leaves 864 zero bytes after the 24 converted
    // records.
    Bytes statusV41 = Rec(5316, {H(0, "000014C4 0102030405"), H(4 + 52 * 31, "3132333435"),
                                 H(1668, "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3"),
                                 H(1668 + 40, "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECF"), H(1668 + 77, "D0"),
                                 H(1668 + 107, "DF"), H(1668 + 108 * 23, "E0"), H(5124, "F0"), H(5156, "F1"),
                                 H(5188, "F2"), H(5315, "F3")});
    // Cases marked Get drop bytes or change the layout one way, so the source could not be rebuilt
    // from the result. The remote-play request is little-endian on both sides, and its IPv6 text
    // and last text have no place in the 252-byte record.
    const Case cases[] = {
        {"ConvertMatrixSceneCfgHead", ByKind(cfg::kMatrixSceneCfgHeadKind),
         Rec(56, {H(0, "00000038"), T(4, "scene-1"), H(36, "02 0506 07 0003 0004 A1A2A3A4 B1B2B3B4 C1C2C3C4")}),
         Rec(68, {H(0, "44000000"), T(4, "scene-1"), H(36, "02 0506 07 0300 0400 A1A2A3A4 B1B2B3B4 C1C2C3C4")}),
         Ways::Both},
        {"ConvertMatrixSceneEntryList", ByKind(cfg::kMatrixSceneEntryListKind),
         With(Entry40Wire(Entry40Wire(Rec(2516, {H(0, "010203")}), 4), 4 + 40 * 31),
              {H(1284, "000004D0 0102030405060708 0000000A"), T(1300, "sub-block")}),
         With(Entry40Api(Entry40Api(Rec(2516, {H(0, "010203")}), 4), 4 + 40 * 31),
              {H(1284, "D0040000 0102030405060708 0A000000"), T(1300, "sub-block")}),
         Ways::Both},
        {"ConvertMatrixSceneChanInfo mode 1", ByKind(cfg::kMatrixSceneChanInfoKind), ChanMode1Wire(), ChanMode1Api(),
         Ways::Both},
        {"ConvertMatrixSceneChanInfo mode 2", ByKind(cfg::kMatrixSceneChanInfoKind), ChanMode2Wire(), ChanMode2Api(),
         Ways::Both},
        {"ConvertMatrixSceneChanInfo mode 3: common bytes only", ByKind(cfg::kMatrixSceneChanInfoKind),
         Rec(2000, {H(0, "03020304050607 08 FFFF"), H(1996, "DEADBEEF")}), Rec(5840, {H(0, "03020304050607 08")}),
         Ways::Get},
        // The three texts reach the other side whole, the last without a terminating zero.
        {"ConvertMatrixSceneItemInfo", ByKind(cfg::kMatrixSceneItemInfoKind),
         Rec(140, {H(0, "010203 00 05060708090A0B0C 00000003"), T(16, "text-one"), T(52, "text-two"), T(88, full36),
                   H(124, "71727374757677 00 0001000200030004")}),
         Rec(140, {H(0, "010203 00 05060708090A0B0C 03000000"), T(16, "text-one"), T(52, "text-two"), T(88, full36),
                   H(124, "71727374757677 00 0100020003000400")}),
         Ways::Both},
        {"ConvertMatrixRemotePlayV41", ByKind(cfg::kMatrixRemotePlayV41Kind),
         Rec(444, {H(0, "BC010000"), T(4, "192.168.1.9"), T(20, "fe80::2"), H(148, "901F 0102"), T(152, "user-32"),
                   T(184, "sixteen"), H(200, "05000000"), T(204, "t24"), T(228, "u24"), T(252, "v128"),
                   T(380, "dropped")}),
         Rec(252, {H(0, "FC000000"), T(4, "192.168.1.9"), H(20, "901F 0102"), T(24, "user-32"), T(56, "sixteen"),
                   H(72, "05000000"), T(76, "t24"), T(100, "u24"), T(124, "v128")}),
         Ways::Get},
        {"ConvertMatrixDeviceStatusV41", ByKind(cfg::kMatrixDeviceStatusV41Kind), status, statusV41, Ways::Get},
    };
    for (const Case &c : cases) walltest::Run(c);

    // A status whose size is not 3492 fails with 17.
    configtest::Put(status, 0, "00000DA3");
    Bytes out(5316, 0);
    // ConvertRecord returns the error code itself, unlike the ByKind wrappers and converter steps,
    // which return -1 and leave the code in the last error.
    EXPECT_EQ(cfg::ConvertRecord(cfg::kMatrixDeviceStatusV41Kind, status.data(), status.size(), out.data(), out.size(),
                                 1),
              17);
    // The head's sizes: device 56 on a get (6), application 68 on a set (17).
    Bytes head(56, 0), headApi(68, 0);
    EXPECT_EQ(cfg::ConvertRecord(cfg::kMatrixSceneCfgHeadKind, head.data(), 56, headApi.data(), 68, 1), 6);
    EXPECT_EQ(cfg::ConvertRecord(cfg::kMatrixSceneCfgHeadKind, head.data(), 56, headApi.data(), 68, 0), 17);
    std::string why;
    EXPECT_TRUE(cfg::ValidateMatrixSceneKinds(&why)) << why;
}

TEST(MatrixSceneRecords, SceneSizesAndOldDeviceResolutionCodes) {
    const Bytes head = Rec(56, {H(0, "00000038"), H(36, "02 000000 0000 0003")});
    const cfg::SceneCounts counts = cfg::SceneCountsOfDevice(head.data());
    EXPECT_EQ(counts.blocks, 2u);
    EXPECT_EQ(counts.channels, 0u);
    EXPECT_EQ(counts.items, 3u);
    // The parts are 4 leading bytes plus the 56-byte head, two blocks of 2516 and three items of
    // 140. A channel count of zero adds nothing.
    EXPECT_EQ(4 + cfg::SceneWireBytes(counts), 60u + 5032u + 420u);

    // Item 0 of kind 5 (type 1) holds the word for 1024 x 768 at 60 Hz: code 3.
    // Item 1 of kind 0 keeps type 1: 1280 x 1024 at 60 Hz, code 5.
    Bytes items = Rec(140 * 3, {H(4, "05"), H(12, "3C800104"), H(140 + 12, "3C000205"), H(280 + 4, "1A"),
                                H(280 + 12, "3C000205")});
    // The copy keeps the original words for the round trip. A word packs width, height and rate:
    // 1024 * 65536 + 768 * 128 + 60 = 0x0401803C, stored low byte first as 3C800104. Items 1 and 2
    // hold the same word but get codes 5 and 11, because the type in force differs.
    Bytes sent = items;
    cfg::TranslateSceneItemResolutions(sent.data(), 3, 0);
    EXPECT_EQ(Bytes(sent.begin() + 12, sent.begin() + 16), configtest::Hex("03000000"));
    EXPECT_EQ(Bytes(sent.begin() + 152, sent.begin() + 156), configtest::Hex("05000000"));
    EXPECT_EQ(Bytes(sent.begin() + 292, sent.begin() + 296), configtest::Hex("0B000000")) << "kind 26: type 2";
    // And back: the codes become their words again.
    cfg::TranslateSceneItemResolutions(sent.data(), 3, 1);
    EXPECT_EQ(sent, items);
    // Before the first item with a type nothing is translated.
    Bytes untyped = Rec(140, {H(12, "03000000")});
    // The carried type must start afresh in each call: the call before this one ended on an item
    // of kind 26, and that must not reach this item.
    cfg::TranslateSceneItemResolutions(untyped.data(), 1, 1);
    EXPECT_EQ(Bytes(untyped.begin() + 12, untyped.begin() + 16), configtest::Hex("03000000"));
}

}  // namespace
