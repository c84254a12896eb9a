// The video-wall and screen-controller records against literal device and
// application bytes, both ways where the record converts both ways; the
// converter step by conversion id with its forced directions and batches;
// embedded stream sources with checked and forced sizes; bad sizes and counts.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "WallFixture.h"
#include "config/ConfigTestUtil.h"
#include "module/config/ConvertVideoWall.h"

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

// One window record on both sides (offset `at`, size word given as hex).
Bytes WindowWire(Bytes b, size_t at) {
    // Checks the video-wall conversions between device bytes (the Wire helpers) and application
    // bytes (the Api helpers). A literal table covers single records, and later tests cover
    // records whose layout depends on a mode or kind byte, embedded records whose sizes are
    // checked or forced, and lists and batches. Single records go through ConvertRecord, which
    // returns the error code; ids go through ConvertVideoWallCfgParam, which returns -1 with the
    // code in the last error, or -2 for an id it does not handle. Direction 1 is device to
    // application, 0 the reverse.
    configtest::Put(b, at, "0000002C 0102 0304 05060708 090A 0B0C 0D0E 0F10 111213");
    configtest::Put(b, at + 23, "2122232425262728292A2B2C2D2E2F30");
    return b;
}
Bytes WindowApi(Bytes b, size_t at) {
    // The size word 0x2C (44), the 32-bit word and the 16-bit words are swapped. The pair 0102 and
    // the bytes from 20 on are single bytes and stay in order; the sixteen from 23 end at byte 38,
    // and the last five bytes are zero.
    configtest::Put(b, at, "2C000000 0102 0403 08070605 0A09 0C0B 0E0D 100F 111213");
    configtest::Put(b, at + 23, "2122232425262728292A2B2C2D2E2F30");
    return b;
}

// The 176-byte wall record in its two modes.
Bytes Cfg176Wire(int mode) {
    Bytes w = Rec(176, {H(0, "000000B0 04"), H(6, "060708090A0B"), T(12, "wall-176"),
                        H(44, "01020304 05060708 090A0B0C 0D0E0F10"), T(60, "second text"), H(144, "D1D2D3"),
                        T(147, "tail"), H(175, "EE")});
    // Byte 5 selects the layout of the block at 92, so it is written into the shared part before
    // the matching block is laid over it.
    w[5] = (uint8_t)mode;
    if (mode == 0) return With(w, {H(92, "C1C2"), T(104, "forty bytes of mode 0")});
    return With(w, {H(92, "0401A8C0 FE800000000000000000000000000001"), H(116, "1F90")});
}
Bytes Cfg176Api(int mode) {
    // The block at 92 grows from 52 to 172 bytes to hold address texts, which accounts for the
    // whole difference between 176 and 296. What follows it moves by 120: 144 becomes 264, and the
    // last byte 175 becomes 295.
    Bytes a = Rec(296, {H(0, "28010000 04"), H(6, "060708090A0B"), T(12, "wall-176"),
                        H(44, "01020304 05060708 090A0B0C 0D0E0F10"), T(60, "second text"), H(264, "D1D2D3"),
                        T(267, "tail"), H(295, "EE")});
    a[5] = (uint8_t)mode;
    // The mode 0 text moves by 120 as well, from 104 to 224, although its own length is unchanged.
    if (mode == 0) return With(a, {H(92, "C1C2"), T(224, "forty bytes of mode 0")});
    return With(a, {T(92, "192.168.1.4"), T(108, "fe80::1"), H(236, "901F")});
}

Bytes PlanWire(int mode) {
    Bytes w = Rec(1608, {H(0, "00000648 01"), T(8, "plan-A"), H(132, "00000007"),
                         H(136, "0A0B0C0D 0E000000 01020304"), H(1500, "01020003 04000000 00000005")});
    // Mode 2 has a single 16-bit word with five bytes at 40; mode 3 has twelve-byte elements
    // between 48 and 131. Both start from the same head and the same entries at 136 and 1500.
    w[5] = (uint8_t)mode;
    if (mode == 2) return With(w, {H(40, "1234 0506070809")});
    return With(w, {H(48, "11000000 2233 445566778899"), H(120, "AA000000 BBCC DDEEFF000102")});
}
Bytes PlanApi(int mode) {
    // The plan is 1608 bytes (0x648) on both sides, so nothing moves. In an entry the first two
    // bytes stay, the 16-bit word after them is swapped (0C0D to 0D0C), the next four stay and the
    // last word is swapped.
    Bytes a = Rec(1608, {H(0, "48060000 01"), T(8, "plan-A"), H(132, "07000000"),
                         H(136, "0A0B0D0C 0E000000 04030201"), H(1500, "01020300 04000000 05000000")});
    a[5] = (uint8_t)mode;
    if (mode == 2) return With(a, {H(40, "3412 0506070809")});
    // 11000000 is the same on both sides: its first byte is copied as a byte, not swapped as part
    // of a 32-bit word.
    return With(a, {H(48, "11000000 3322 445566778899"), H(120, "AA000000 CCBB DDEEFF000102")});
}

// An attached device (276 / 996): entry 0 with three addresses, entry 1 with a byte.
Bytes WallDevWire() {
    return Rec(276, {H(0, "00000114 000001D0 07"), H(12, "C0A80102"), H(36, "0A000001"), H(84, "1F90 A1A2A3A4 B1B2"),
                     H(108, "000001D0 09")});
}
Bytes WallDevApi() {
    // Entries are 464 bytes apart, at 4 and 468. Three address pairs of 144 bytes follow the eight
    // leading bytes, which puts the 16-bit word at 12 + 144 * 3 = 444. The bytes after that word
    // are not swapped.
    Bytes a = Rec(996, {H(0, "E4030000 D0010000 07"), H(444, "901F A1A2A3A4 B1B2"), H(468, "D0010000 09")});
    a = With(a, Pair(12, "192.168.1.2"));
    a = With(a, Pair(156, "10.0.0.1"));
    a = With(a, Pair(300));
    // The second entry has no addresses on the device side, but its three pairs are still written,
    // at 468 + 8 and two steps of 144 further.
    for (size_t at : {476, 620, 764}) a = With(a, Pair(at));
    return a;
}

// A signal with its embedded stream source: the source's IPv4 words come
// first octet first; `sourceSize` is the embedded device size word.
Bytes InputSignalWire(const char *sourceSize = "000000FC") {
    // The embedded source takes 0xFC = 252 bytes from 48, so the signal's own fields resume at
    // 300. The size word is a parameter so that tests can spoil it without touching the rest.
    return Rec(344, {H(0, "00000158 01020304"), T(8, "input-1"), H(40, "A1A2A3A4 B1B2B3B4"), H(48, sourceSize),
                     H(56, "C0A80102"), H(152, "0A000001"), H(300, "0001000200030004 0506"), T(310, "name-2")});
}
Bytes InputSignalApi() {
    // The source grows to 0x1EC = 492 bytes, which moves the fields behind it from 300 to 540 and
    // the total from 344 to 584. In 01020403 the first two are single bytes and the last two a
    // swapped 16-bit word.
    return Rec(584, {H(0, "48020000 01020403"), T(8, "input-1"), H(40, "A1A2A3A4 B1B2B3B4"), H(48, "EC010000"),
                     T(56, "192.168.1.2"), T(272, "10.0.0.1"), H(540, "0100020003000400 0506"), T(550, "name-2")});
}
Bytes NetSignalWire(const char *sourceSize = "000000FC") {
    // The same source sits at 36 here, so the signal's own byte follows at 36 + 252 = 288; on the
    // application side it is at 36 + 492 = 528.
    return Rec(352, {H(0, "00000160"), T(4, "net-1"), H(36, sourceSize), H(44, "C0A80102"), H(140, "0A000001"),
                     H(288, "07"), T(292, "name-3")});
}
Bytes NetSignalApi() {
    return Rec(592, {H(0, "50020000"), T(4, "net-1"), H(36, "EC010000"), T(44, "192.168.1.2"), T(260, "10.0.0.1"),
                     H(528, "07"), T(532, "name-3")});
}

// Two application records of 1656.
Bytes Cat36() {
    Bytes a = Rec(72, {H(0, "24000000 0102"), H(36, "24000000 0304")});
    return a;
}

TEST(VideoWallRecords, LiteralRecords) {
    // The list holds 224 windows of 44 bytes from offset 40, ending at 40 + 44 * 224 = 9896, where
    // the last sixteen bytes begin. Filling the first and the last window catches a wrong stride
    // or count.
    const Bytes listWire = WindowWire(WindowWire(Rec(9912, {H(0, "000026B8 05060708"), T(8, "wall list"),
                                                            H(9896, "01020304 05060708 090A0B0C 0D0E0F10")}),
                                                 40),
                                      40 + 44 * 223);
    Bytes listApi = WindowApi(WindowApi(Rec(9912, {H(0, "000026B8 05060708"), T(8, "wall list"),
                                                   H(9896, "01020304 05060708 090A0B0C 0D0E0F10")}),
                                        40),
                              40 + 44 * 223);
    // The windows between get their size words and nothing else.
    Bytes emptyWinWire = listWire, emptyWinApi = listApi;
    // Windows 0 and 223 are skipped because WindowWire and WindowApi have already given them their
    // sizes.
    for (size_t k = 1; k < 223; ++k) {
        configtest::Put(emptyWinWire, 40 + 44 * k, "0000002C");
        configtest::Put(emptyWinApi, 40 + 44 * k, "2C000000");
    }
    // Cases marked Get or Set have bytes that do not survive, so the reverse comparison would
    // fail. Screen control carries two bytes at 12 in mode 4 but one in mode 3. The add-signal
    // result ignores the device's first word, here 12345678, and writes the application size 0x68
    // = 104 in its place.
    const Case cases[] = {
        {"ConvertScreenWinInfo", ByKind(cfg::kScreenWinInfoKind), WindowWire(Bytes(44, 0), 0),
         WindowApi(Bytes(44, 0), 0), Ways::Both},
        {"ConvertWallWinList", ByKind(cfg::kWallWinListKind), emptyWinWire, emptyWinApi, Ways::Both},
        {"ConvertWallCfg176 mode 0", ByKind(cfg::kWallCfg176Kind), Cfg176Wire(0), Cfg176Api(0), Ways::Both},
        {"ConvertWallCfg176 mode 1", ByKind(cfg::kWallCfg176Kind), Cfg176Wire(1), Cfg176Api(1), Ways::Both},
        {"ConvertWallCfg568", ByKind(cfg::kWallCfg568Kind),
         Rec(568, {H(0, "00000238 0102030405060708 0001000200030004 0A0B0C0D 1234"), H(534, "ABCD")}),
         Rec(568, {H(0, "38020000 0102030405060708 0100020003000400 0D0C0B0A 3412"), H(534, "CDAB")}), Ways::Both},
        {"ConvertWallCfg88", ByKind(cfg::kWallCfg88Kind),
         Rec(88, {H(0, "00000058 0102030405060708090A0B0C0D0E0F10 11223344"), T(24, "the rest of it"), H(87, "55")}),
         Rec(88, {H(0, "58000000 0102030405060708090A0B0C0D0E0F10 44332211"), T(24, "the rest of it"), H(87, "55")}),
         Ways::Both},
        {"ConvertWallCfg72", ByKind(cfg::kWallCfg72Kind), Rec(72, {H(0, "00000048 01020304"), H(71, "FF")}),
         Rec(72, {H(0, "48000000 01020304"), H(71, "FF")}), Ways::Both},
        {"ConvertWallCfg140", ByKind(cfg::kWallCfg140Kind), Rec(140, {H(0, "0000008C 00000001 00000002 03")}),
         Rec(140, {H(0, "8C000000 01000000 02000000 03")}), Ways::Both},
        {"ConvertPlanInfo mode 2", ByKind(cfg::kPlanInfoKind), PlanWire(2), PlanApi(2), Ways::Both},
        {"ConvertPlanInfo mode 3", ByKind(cfg::kPlanInfoKind), PlanWire(3), PlanApi(3), Ways::Both},
        {"ConvertWallCfg64Batch record", ByKind(cfg::kWallCfg64Kind), Rec(64, {H(0, "00000040 0102"), T(8, "wall-1")}),
         Rec(64, {H(0, "40000000 0102"), T(8, "wall-1")}), Ways::Both},
        {"ConvertWallDevBatch record", ByKind(cfg::kWallDevKind), WallDevWire(), WallDevApi(), Ways::Both},
        {"ConvertWallCfg88Batch record", ByKind(cfg::kWallCfg88BatchKind),
         Rec(88, {H(0, "00000058 0102"), T(8, "thirty-six bytes")}),
         Rec(88, {H(0, "58000000 0102"), T(8, "thirty-six bytes")}), Ways::Both},
        {"ConvertWallCfg36", ByKind(cfg::kWallCfg36Kind), Rec(36, {H(0, "00000024 0102")}),
         Rec(36, {H(0, "24000000 0102")}), Ways::Both},
        {"ConvertInputSignalInfo", ByKind(cfg::kInputSignalInfoKind), InputSignalWire(), InputSignalApi(), Ways::Both},
        {"ConvertNetSignalInfo", ByKind(cfg::kNetSignalInfoKind), NetSignalWire(), NetSignalApi(), Ways::Both},
        {"ConvertScreenInputStatusNetToHost", ByKind(cfg::kScreenInputStatusKind),
         Rec(80, {H(0, "0102 030405060708090A0B0C 01020304"), T(16, "status"), H(79, "99")}),
         Rec(80, {H(0, "0201 030405060708090A0B0C 04030201"), T(16, "status"), H(79, "99")}), Ways::Get},
        {"ConvertScreenCtrlHostToNet mode 4", ByKind(cfg::kScreenCtrlKind), Rec(80, {H(0, "00000050 00000004 08"), H(12, "0C0D")}),
         Rec(80, {H(0, "50000000 04000000 08"), H(12, "0C0DEE"), H(79, "EE")}), Ways::Set},
        {"ConvertScreenCtrlHostToNet mode 3", ByKind(cfg::kScreenCtrlKind), Rec(80, {H(0, "00000050 00000003 08"), H(12, "0C")}),
         Rec(80, {H(0, "50000000 03000000 08"), H(12, "0C0DEE")}), Ways::Set},
        {"ConvertAddNetSignalResult", ByKind(cfg::kAddNetSignalResultKind),
         Rec(104, {H(0, "12345678"), T(4, "signal-9"), H(36, "00000001 00000002"), H(103, "77")}),
         Rec(104, {H(0, "68000000"), T(4, "signal-9"), H(36, "01000000 02000000")}), Ways::Get},
    };
    for (const Case &c : cases) walltest::Run(c);
}

// The text of a window list stops at its terminating zero and never passes byte 39.
TEST(VideoWallRecords, WindowListTextIsBounded) {
    Bytes wire(9912, 0), api(9912, 0xEE);
    // Forty characters run eight bytes past the 32-byte text into the first window, covering its
    // size word too. Every other size is zero, so this also shows that a get of the list does not
    // depend on the received sizes.
    memset(wire.data() + 8, 'x', 40);
    ASSERT_EQ(cfg::ConvertRecord(cfg::kWallWinListKind, wire.data(), wire.size(), api.data(), api.size(), 1), 0);
    EXPECT_EQ(Bytes(api.begin() + 8, api.begin() + 40), Bytes(32, 'x'));
    // Had the text copy or the received word reached this byte, it would be 'x'; 0x2C is the low
    // byte of the window size written by the converter.
    EXPECT_EQ(api[40], 0x2C) << "the first window's size word follows";
}

TEST(VideoWallRecords, DeviceListBySignalKind) {
    // Kind 4: no signal; 5: one network signal; 0: sixteen 88-byte records.
    Bytes head = Rec(1748, {H(0, "000006D4 00000001 00000002 0C0D"), H(15, "0F 1011121314151617"), T(32, "devices"),
                            H(64, "000001D0 07"), H(72, "C0A80102"), H(272, "A0A1A2A3")});
    // Two attached devices follow at 64 and 528, 464 bytes apart, where the device side has them
    // 104 apart. The second is zero on the device side but still gets its size word here. The
    // signal block moves from 320 to 1040 and is 1408 bytes long on both sides.
    Bytes apiHead = Rec(2468, {H(0, "A4090000 01000000 02000000 0C0D"), H(15, "0F 1011121314151617"), T(32, "devices"),
                               H(64, "D0010000 07"), H(528, "D0010000"), H(992, "A0A1A2A3")});
    apiHead = With(apiHead, Pair(72, "192.168.1.2"));
    // These are the address pairs left without an address: the remaining two of the first device,
    // then three of the second from 528 + 8.
    for (size_t at : {216, 360, 536, 680, 824}) apiHead = With(apiHead, Pair(at));

    Bytes kind4 = head;
    // Byte 14 was left out of the shared head because it decides how the block at 320 is read.
    kind4[14] = 4;
    memset(kind4.data() + 320, 0x55, 1408);  // not carried
    Bytes want4 = apiHead;
    want4[14] = 4;

    Bytes kind5 = head;
    kind5[14] = 5;
    const Bytes net = NetSignalWire();
    // One signal fills 352 of the block's 1408 device bytes and 592 of its application bytes; what
    // remains must stay zero.
    memcpy(kind5.data() + 320, net.data(), net.size());
    Bytes want5 = apiHead;
    want5[14] = 5;
    const Bytes netApi = NetSignalApi();
    memcpy(want5.data() + 1040, netApi.data(), netApi.size());

    Bytes kind0 = head;
    Bytes want0 = apiHead;
    want0[14] = 0;
    // The sixteen records of 88 bytes fill the block exactly, 16 * 88 = 1408. FFFF at bytes 6 and
    // 7 of a record is a gap that must come out as zero.
    for (size_t i = 0; i < 16; ++i) {
        configtest::Put(kind0, 320 + 88 * i, "00000058 0102 FFFF 0809");
        kind0[320 + 88 * i + 87] = 0x66;  // bytes 44..87 are not carried
        configtest::Put(want0, 1040 + 88 * i, "58000000 0102 0000 0809");
    }
    const Case cases[] = {
        {"kind 4: the block stays zero", ByKind(cfg::kDevListKind), kind4, want4, Ways::Get},
        {"kind 5: one network signal", ByKind(cfg::kDevListKind), kind5, want5, Ways::Get},
        {"kind 0: sixteen records", ByKind(cfg::kDevListKind), kind0, want0, Ways::Get},
    };
    for (const Case &c : cases) walltest::Run(c);

    // A record of the sixteen with a wrong size fails with 6.
    configtest::Put(kind0, 320 + 88 * 15, "00000057");
    Bytes api(2468, 0);
    EXPECT_EQ(cfg::ConvertRecord(cfg::kDevListKind, kind0.data(), kind0.size(), api.data(), api.size(), 1), 6);
    // The list's own size word is checked.
    configtest::Put(kind4, 0, "000006D3");
    // 0x6D3 is 1747, one short of the record. Kind 4 is used because its block takes no part,
    // which leaves the outer size as the cause.
    EXPECT_EQ(cfg::ConvertRecord(cfg::kDevListKind, kind4.data(), kind4.size(), api.data(), api.size(), 1), 6);
}

TEST(VideoWallRecords, EmbeddedSourceSizesCheckedOrForced) {
    // The network signal forces the embedded sizes: a wrong one still converts.
    Bytes api(592, 0xEE), wire = NetSignalWire("00000000");
    // The 0xEE fill makes the comparison strict: gaps in the result must be zeroed, not left as
    // they were.
    ASSERT_EQ(cfg::ConvertRecord(cfg::kNetSignalInfoKind, wire.data(), wire.size(), api.data(), api.size(), 1), 0);
    EXPECT_EQ(api, NetSignalApi());
    // The size has to be forced without patching the source buffer, which belongs to the caller.
    EXPECT_EQ(wire, NetSignalWire("00000000")) << "the received bytes stay as they came";
    Bytes netApi = NetSignalApi();
    configtest::Put(netApi, 36, "00000000");
    Bytes out(352, 0xEE);
    // Sending ignores the zero at 36 in the same way, and the device record still gets 0xFC there.
    ASSERT_EQ(cfg::ConvertRecord(cfg::kNetSignalInfoKind, out.data(), out.size(), netApi.data(), netApi.size(), 0), 0);
    EXPECT_EQ(out, NetSignalWire());
    // The input signal checks them: 6 on a get, 17 on a set.
    Bytes in = InputSignalWire("000000FB"), inApi(584, 0);
    // 0xFB is 251, one below the expected 252. The outer size word is right, so the refusal comes
    // from the embedded source.
    EXPECT_EQ(cfg::ConvertRecord(cfg::kInputSignalInfoKind, in.data(), in.size(), inApi.data(), inApi.size(), 1), 6);
    inApi = InputSignalApi();
    configtest::Put(inApi, 48, "EB010000");
    Bytes inWire(344, 0);
    // The embedded size is 0x1EB = 491 where 492 is expected. An error inside the source makes the
    // whole signal fail.
    EXPECT_EQ(cfg::ConvertRecord(cfg::kInputSignalInfoKind, inWire.data(), inWire.size(), inApi.data(), inApi.size(),
                                 0),
              17);
}

TEST(VideoWallRecords, InputSignalListSkipsRefusedSignals) {
    Bytes wire(77064, 0);
    const Bytes good = InputSignalWire();
    // The device list is 4 bytes, 224 signals of 344 and 4 closing bytes: 4 + 77056 + 4 = 77064.
    // Only the first and last signals are filled; the 222 between have a size word of zero and are
    // refused.
    memcpy(wire.data() + 4, good.data(), good.size());
    memcpy(wire.data() + 4 + 344 * 223, good.data(), good.size());
    configtest::Put(wire, 77060, "CAFEF00D");
    Bytes api(130824, 0xEE);
    // Refused signals do not fail the list, unlike a batch, which stops at the first one. The
    // caller gets 0 and finds an empty slot.
    ASSERT_EQ(cfg::ConvertVideoWallCfgParam(508, 0, wire.data(), wire.size(), api.data(), api.size(), 1), 0);
    const Bytes one = InputSignalApi();
    EXPECT_EQ(Bytes(api.begin() + 4, api.begin() + 588), one);
    EXPECT_EQ(Bytes(api.begin() + 588, api.begin() + 588 + 584), Bytes(584, 0)) << "a refused signal stays zero";
    // The last signal keeps its own index: skipped ones are not closed up, so slot 223 stays at 4
    // + 584 * 223.
    EXPECT_EQ(Bytes(api.begin() + 4 + 584 * 223, api.begin() + 130820), one);
    EXPECT_EQ(Bytes(api.begin() + 130820, api.end()), configtest::Hex("CAFEF00D"));
    // Device to application only.
    SetConfigLastError(0);
    // An unsupported direction returns -1 without setting an error, which is why the last error is
    // cleared first.
    EXPECT_EQ(cfg::ConvertVideoWallCfgParam(508, 0, wire.data(), wire.size(), api.data(), api.size(), 0), -1);
    EXPECT_EQ(LastError(), 0);
}

TEST(VideoWallRecords, StepDirectionsAndIds) {
    std::string why;
    EXPECT_TRUE(cfg::ValidateVideoWallKinds(&why)) << why;
    // The word is swapped into the device record whatever the direction.
    for (uint32_t id : {506u, 1617u}) {
        for (int32_t direction : {0, 1}) {
            Bytes wire(4, 0), api = configtest::Hex("04030201");
            // In both directions the application word is the source: 04030201 becomes 01020304 on
            // the device side and must itself stay unchanged.
            ASSERT_EQ(cfg::ConvertVideoWallCfgParam(id, 0, wire.data(), 4, api.data(), 4, direction), 0);
            EXPECT_EQ(wire, configtest::Hex("01020304"));
            EXPECT_EQ(api, configtest::Hex("04030201"));
        }
    }
    // 513 and 1618 read the device record whatever the direction.
    Bytes w140 = Rec(140, {H(0, "0000008C 00000001")}), a140(140, 0);
    // Direction 0 would normally read the application record, which is all zero here; the result
    // shows that the device record was read instead.
    ASSERT_EQ(cfg::ConvertVideoWallCfgParam(1618, 0, w140.data(), 140, a140.data(), 140, 0), 0);
    EXPECT_EQ(a140, Rec(140, {H(0, "8C000000 01000000")}));
    // 505 converts device to application only.
    std::vector<uint8_t> all(158600, 0), allApi(158600, 0);
    SetConfigLastError(0);
    EXPECT_EQ(cfg::ConvertVideoWallCfgParam(505, 0, all.data(), 158600, allApi.data(), 158600, 0), -1);
    EXPECT_EQ(LastError(), 0);
    // 1657 and 1659 convert nothing; other ids are not the step's.
    EXPECT_EQ(cfg::ConvertVideoWallCfgParam(1657, 3, nullptr, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(cfg::ConvertVideoWallCfgParam(1659, 3, nullptr, 0, nullptr, 0, 0), 0);
    // -2 means that the id belongs elsewhere, while -1 is a failure of an id the step does handle.
    EXPECT_EQ(cfg::ConvertVideoWallCfgParam(507, 0, all.data(), 4, allApi.data(), 4, 1), -2);
    // A short record: 17.
    EXPECT_EQ(cfg::ConvertVideoWallCfgParam(503, 0, all.data(), 43, allApi.data(), 44, 1), -1);
    EXPECT_EQ(LastError(), 17);
    // Plans report either wrong size as 6.
    EXPECT_EQ(cfg::ConvertVideoWallCfgParam(1616, 0, all.data(), 1608, allApi.data(), 1608, 0), -1);
    EXPECT_EQ(LastError(), 6);
}

TEST(VideoWallRecords, BatchesStopAtTheFirstRefusedRecord) {
    // Three window records of 1651, each from its own application record.
    Bytes api;
    for (const char *name : {"one", "two", "three"}) {
        Bytes r = Rec(64, {H(0, "40000000 0102"), T(8, name)});
        api.insert(api.end(), r.begin(), r.end());
    }
    Bytes wire(64 * 3, 0xEE);
    // The count of 3 and both buffer sizes are passed, so that the step can check 3 * 64 = 192
    // bytes on each side before converting.
    ASSERT_EQ(cfg::ConvertVideoWallCfgParam(1651, 3, wire.data(), (uint32_t)wire.size(), api.data(),
                                            (uint32_t)api.size(), 0),
              0);
    Bytes want;
    for (const char *name : {"one", "two", "three"}) {
        Bytes r = Rec(64, {H(0, "00000040 0102"), T(8, name)});
        want.insert(want.end(), r.begin(), r.end());
    }
    EXPECT_EQ(wire, want);

    // The second record's size is wrong: the first stays converted, the third is not reached.
    configtest::Put(api, 64, "3F000000");
    // 0x3F is 63 where 64 is expected. A fresh 0xEE buffer shows how far the batch got.
    Bytes partial(64 * 3, 0xEE);
    EXPECT_EQ(cfg::ConvertVideoWallCfgParam(1651, 3, partial.data(), (uint32_t)partial.size(), api.data(),
                                            (uint32_t)api.size(), 0),
              -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(Bytes(partial.begin(), partial.begin() + 64), Bytes(want.begin(), want.begin() + 64));
    // The refused record leaves its target as it was too, so the fill starts right behind the
    // first record.
    EXPECT_EQ(Bytes(partial.begin() + 64, partial.end()), Bytes(128, 0xEE));
    Bytes getWire = want;
    // On a get the third record is spoiled with 65, and the code is 6 because the device side is
    // the source.
    configtest::Put(getWire, 128, "00000041");
    Bytes getApi(64 * 3, 0xEE);
    EXPECT_EQ(cfg::ConvertVideoWallCfgParam(1650, 3, getWire.data(), (uint32_t)getWire.size(), getApi.data(),
                                            (uint32_t)getApi.size(), 1),
              -1);
    EXPECT_EQ(LastError(), 6);

    // A count beyond either buffer is refused before anything is read.
    Bytes small(64 * 2, 0xEE);
    // Three records need 192 bytes and the device buffer has 128. The first record would convert
    // on its own, so the intact fill shows that the count is checked ahead of the loop.
    EXPECT_EQ(cfg::ConvertVideoWallCfgParam(1651, 3, small.data(), (uint32_t)small.size(), api.data(),
                                            (uint32_t)api.size(), 0),
              -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(small, Bytes(128, 0xEE));
    // Two attached devices need 552 device bytes and 551 are given. A get reports the shortage as
    // 6, where the send above reports 17.
    EXPECT_EQ(cfg::ConvertVideoWallCfgParam(1652, 2, getWire.data(), 276 * 2 - 1, getApi.data(), 996 * 2, 1), -1);
    EXPECT_EQ(LastError(), 6);

    // 1656 fills the first device record only.
    Bytes a36 = Cat36();
    Bytes w36(36 * 2, 0);
    // The count is 2 and both application records are valid with different bytes, so the zeros
    // expected in the second half show that it was not converted.
    ASSERT_EQ(cfg::ConvertVideoWallCfgParam(1656, 2, w36.data(), 72, a36.data(), 72, 0), 0);
    EXPECT_EQ(w36, walltest::With(Bytes(72, 0), {H(0, "00000024 0102")}));
}

}  // namespace
