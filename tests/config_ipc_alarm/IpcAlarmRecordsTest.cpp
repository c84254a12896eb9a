// IP-camera auxiliary-alarm records (layout chosen by the type byte), the
// configuration group of conversion ids 0x3000-0x3009 and the remote-control
// records, against literal device and application records in both
// directions; then the type bytes, counts and size words they refuse, and the
// group's place in the lookup and converter chains.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "base/globalcontrol/GlobalCtrl.h"
#include "config/ConfigTestUtil.h"
#include "module/config/CfgParam.h"
#include "module/config/ConfigChain.h"
#include "module/config/ConvertIpcAlarm.h"
#include "module/config/LookupCfgCmd.h"

namespace {

using namespace cfg;
using configtest::Bytes;
using configtest::Cat;
using configtest::FirstDifference;
using configtest::Hex;
using configtest::LastError;
using configtest::Put;
using configtest::PutFloat;
using configtest::PutLE16;
using configtest::PutLE32;
using configtest::PutText;

// An auxiliary-alarm layout of type 1 or 2 at `w` / `a`: a name, the type
// byte(s), handle bits 0 and 2 (wire byte 0x05) and flag 9 of the 64.
void PutAuxLayout12(Bytes &wire, size_t w, Bytes &api, size_t a, bool second, uint32_t handle) {
    // The caller gives two start offsets because the sides drift apart: up to the handle bits at
    // 40 the fields lie equally far from the start, but the 64 flags begin at 56 on the wire and
    // at 136 in the application layout. Both buffers must be zeroed beforehand, since only the
    // non-zero fields are written here.
    PutText(wire, w, "alarm input");
    PutText(api, a, "alarm input");
    wire[w + 32] = 0x11;
    api[a + 32] = 0x11;
    // Type 2 has a second byte at 33 that stays zero for type 1. Losing it would show as a
    // difference at that offset.
    if (second) {
        wire[w + 33] = 0x22;
        api[a + 33] = 0x22;
    }
    // The handle goes out most significant byte first, so 0x01020304 lies on the wire as 01 02 03
    // 04 and in the application record as 04 03 02 01.
    for (int i = 0; i < 4; ++i) wire[w + 36 + i] = (uint8_t)(handle >> (24 - 8 * i));
    PutLE32(api, a + 36, handle);
    // The wire packs one handle per bit, the application keeps one byte per handle: 0x05 has bits
    // 0 and 2 set, hence a 1 at 40 + 0 and at 40 + 2.
    wire[w + 40] = 0x05;
    api[a + 40] = 1;
    api[a + 42] = 1;
    wire[w + 57] = 0x02;  // flag 9: byte 1, bit 1
    api[a + 136 + 9] = 1;
}

using configtest::ExpectBothWays;

// Gives the converter the signature ExpectBothWays takes. The lengths come from the vectors, so a
// test passes a short buffer simply by making the vector shorter.
int32_t Aux(Bytes &w, Bytes &a, int32_t dir) {
    return ConvertIpcAuxAlarm(w.data(), (uint32_t)w.size(), a.data(), (uint32_t)a.size(), dir);
}
// Binds a conversion id to that same signature. The id is captured by value, so the returned
// function stays valid after this call has ended.
std::function<int32_t(Bytes &, Bytes &, int32_t)> Group(uint32_t id) {
    return [id](Bytes &w, Bytes &a, int32_t dir) {
        return ConvertCfgParam305(id, w.data(), (uint32_t)w.size(), a.data(), (uint32_t)a.size(), dir);
    };
}
// As Group, but the key is an SDK command number such as 3213 and not a conversion id.
std::function<int32_t(Bytes &, Bytes &, int32_t)> Ctrl(uint32_t command) {
    return [command](Bytes &w, Bytes &a, int32_t dir) {
        return ConvertCtrlRecord(command, w.data(), (uint32_t)w.size(), a.data(), (uint32_t)a.size(), dir);
    };
}

TEST(IpcAuxAlarm, EachTypeByteSelectsItsLayout) {
    for (uint8_t type : {1, 2}) {
        SCOPED_TRACE(type);
        Bytes wire(340, 0), api(340, 0);
        // 0x154 is 340, the size of the record on both sides; the sizes match because the record
        // has room for the wider application layout.
        Put(wire, 0, "00000154 00000009");
        wire[8] = type;
        PutLE32(api, 0, 340);
        PutLE32(api, 4, 9);
        api[8] = type;
        PutAuxLayout12(wire, 12, api, 12, type == 2, 0x01020304);
        ExpectBothWays(Aux, wire, api);
    }
    // Type 3: a byte, the handle bits at 4 and the 64 flags at 24 (application 104).
    Bytes wire(340, 0), api(340, 0);
    Put(wire, 0, "00000154 00000000 03");
    PutLE32(api, 0, 340);
    api[8] = 3;
    wire[12] = 0x7E;
    api[12] = 0x7E;
    // The layout starts at 12, so this is its offset 4: the handle word 1, then the bits 0x05 that
    // spread to application bytes 20 and 22.
    Put(wire, 16, "00000001 05");
    PutLE32(api, 16, 1);
    api[20] = 1;
    api[22] = 1;
    // Flag 63 is the last one: 63 / 8 gives byte 7 and 63 % 8 gives bit 7, or 0x80. It tests the
    // upper end of the list, as flag 9 tests the step into a second byte.
    wire[12 + 24 + 7] = 0x80;  // flag 63
    api[12 + 104 + 63] = 1;
    ExpectBothWays(Aux, wire, api);
}

TEST(IpcAuxAlarm, TypeByteOutsideItsCasesIsRefused) {
    // The values next to the accepted range 1 to 3, and the largest byte.
    for (uint8_t type : {0, 4, 0xFF}) {
        SCOPED_TRACE(type);
        // The 0xEE fill makes the header check below meaningful: the nine expected bytes can only
        // be there if the converter wrote them before it refused the type.
        Bytes wire(340, 0), api(340, 0xEE);
        Put(wire, 0, "00000154 00000009");
        wire[8] = type;
        SetSdkLastError(0);
        EXPECT_EQ(Aux(wire, api, 1), -1);
        EXPECT_EQ(LastError(), 17);
        // The header was converted.
        EXPECT_EQ(Bytes(api.begin(), api.begin() + 9), Cat({Hex("54010000 09000000"), Bytes(1, type)}));
    }
    // Two separate refusals follow: first a buffer one byte short with a correct size word, then a
    // full buffer whose size word says 339 (0x153).
    Bytes shortWire(339, 0), api(340, 0);
    Put(shortWire, 0, "00000154");
    EXPECT_EQ(Aux(shortWire, api, 1), -1);
    Bytes wire(340, 0);
    Put(wire, 0, "00000153");
    EXPECT_EQ(Aux(wire, api, 1), -1);
    EXPECT_EQ(LastError(), 6);
}

TEST(Cfg305Group, AlarmBlocksByType) {
    Bytes wire(15332, 0), api(15332, 0);
    Put(wire, 0, "00003BE4");
    PutLE32(api, 0, 15332);
    // Block 0: type 2, eight layouts (wire 104 apart, application 232 apart).
    wire[4] = 2;
    api[4] = 2;
    // The index serves as the handle, so a layout read from or written to a neighbour's place
    // shows up as a wrong number.
    for (size_t i = 0; i < 8; ++i) PutAuxLayout12(wire, 8 + 104 * i, api, 8 + 232 * i, true, (uint32_t)i);
    // Block 1: type 0 converts the type byte alone.
    const size_t b1 = 4 + 1908;
    wire[b1] = 0;
    PutText(wire, b1 + 4, "not carried");
    // The expected block 1 is all zero, so the get must drop the text and also clear the 0xEE
    // fill. The conversion runs on a copy because wire is used again below.
    Bytes gotApi(15332, 0xEE), w = wire;
    ASSERT_EQ(ConvertCfgParam305(0x3004, w.data(), 15332, gotApi.data(), 15332, 1), 0) << LastError();
    EXPECT_EQ(FirstDifference(gotApi, api), -1);
    // The text has 11 characters. It has to go before the round trip, as a set cannot bring back
    // what the get dropped.
    memset(wire.data() + b1 + 4, 0, 11);  // what a set writes there
    ExpectBothWays(Group(0x3004), wire, api);
}

TEST(Cfg305Group, Record306AddressesAndModes) {
    // Writes the part shared by the modes, up to the user text. Five 4-byte addresses become
    // 16-byte texts, 12 bytes more each, which explains the 60 bytes between the sizes 236 and 296
    // and why wire 48 lands at 108 and wire 84 at 144.
    auto fixed = [](Bytes &w, Bytes &a) {
        Put(w, 0, "000000EC 0302010A");  // 10.1.2.3, last octet first
        PutLE32(a, 0, 296);
        PutText(a, 4, "10.1.2.3");
        PutText(a, 20, "0.0.0.0");
        Put(w, 12, "0A0B0C0D0E0F");
        Put(a, 36, "0A0B0C0D0E0F");
        Put(w, 20, "00000001 00000002");
        PutLE32(a, 44, 1);
        PutLE32(a, 48, 2);
        Put(w, 28, "04030201");
        PutText(a, 52, "1.2.3.4");
        PutText(a, 68, "0.0.0.0");
        PutText(a, 84, "0.0.0.0");
        PutText(w, 48, "user");
        PutText(a, 108, "user");
    };
    {
        SCOPED_TRACE("mode 1");
        Bytes w(236, 0), a(296, 0);
        fixed(w, a);
        // The word at 84 picks the layout of the bytes behind it. Mode 1 has four more words, then
        // texts 33 bytes apart; filling the fourth text proves that step.
        Put(w, 84, "00000001 00000005 00000000 00000000 00000006");
        PutLE32(a, 144, 1);
        PutLE32(a, 148, 5);
        PutLE32(a, 160, 6);
        PutText(w, 104 + 33 * 3, "fourth text");
        PutText(a, 164 + 33 * 3, "fourth text");
        ExpectBothWays(Group(0x3001), w, a);
    }
    {
        SCOPED_TRACE("mode 4");
        Bytes w(236, 0), a(296, 0);
        fixed(w, a);
        // In mode 4 a text follows the second word directly, and byte 155 checks that the 60-byte
        // shift still holds further back.
        Put(w, 84, "00000004 00000007");
        PutLE32(a, 144, 4);
        PutLE32(a, 148, 7);
        PutText(w, 92, "server");
        PutText(a, 152, "server");
        w[155] = 0x33;
        a[215] = 0x33;
        ExpectBothWays(Group(0x3001), w, a);
    }
    {
        SCOPED_TRACE("mode 3, sub-mode 2: application bytes 220-251 stay zero");
        Bytes w(236, 0), a(296, 0);
        fixed(w, a);
        // The second byte after the mode word, here 02, is the sub-mode that decides how the
        // following bytes are treated.
        Put(w, 84, "00000003 09 02 0000 44");
        PutLE32(a, 144, 3);
        Put(a, 148, "09 02 0000 44");
        memset(w.data() + 96, 0x55, 64);
        memset(a.data() + 156, 0x55, 64);
        // Wire bytes 160 to 191 would land at application 220 to 251. They are filled in this copy
        // alone: a get must ignore them, and the round trip below would fail with them since a set
        // leaves them zero.
        Bytes noisy = w;
        memset(noisy.data() + 160, 0x66, 32);
        Bytes got(296, 0xEE);
        ASSERT_EQ(ConvertCfgParam305(0x3001, noisy.data(), 236, got.data(), 296, 1), 0);
        EXPECT_EQ(FirstDifference(got, a), -1);
        ExpectBothWays(Group(0x3001), w, a);
    }
    // A set with the API size word wrong: 17.
    Bytes w(236, 0), a(296, 0);
    // One less than the 296 the record needs. On a set the application's own size word is checked,
    // with a different error than a wrong device size.
    PutLE32(a, 0, 295);
    EXPECT_EQ(ConvertCfgParam305(0x3001, w.data(), 236, a.data(), 296, 0), -1);
    EXPECT_EQ(LastError(), 17);
}

TEST(Cfg305Group, Record305CountsItsEntries) {
    // 1048 is 8 bytes of size and count plus 20 entries of 52 bytes, a 32-byte text and five words
    // each. Both sides use the same offsets.
    Bytes wire(1048, 0), api(1048, 0);
    Put(wire, 0, "00000418 00000002");
    PutLE32(api, 0, 1048);
    PutLE32(api, 4, 2);
    PutText(wire, 8 + 52, "entry two");
    PutText(api, 8 + 52, "entry two");
    Put(wire, 8 + 52 + 32, "00000001 00000002 00000003 00000004 00000005");
    for (uint32_t i = 0; i < 5; ++i) PutLE32(api, 8 + 52 + 32 + 4 * i, i + 1);
    // An entry behind the count is not converted.
    Bytes noisy = wire;
    // With the count at 2, entry 2 lies past the end and its place in the application record must
    // stay zero.
    PutText(noisy, 8 + 104, "third");
    Bytes got(1048, 0xEE);
    ASSERT_EQ(ConvertCfgParam305(0x3000, noisy.data(), 1048, got.data(), 1048, 1), 0);
    EXPECT_EQ(FirstDifference(got, api), -1);
    // Whatever the direction, the record goes from the device to the application.
    Bytes got0(1048, 0xEE);
    ASSERT_EQ(ConvertCfgParam305(0x3000, noisy.data(), 1048, got0.data(), 1048, 0), 0);
    EXPECT_EQ(got0, got);
    // 20 entries fit; 21 do not.
    for (uint32_t count : {20u, 21u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        Bytes w(1048, 0), a(1048, 0);
        Put(w, 0, "00000418");
        w[4] = (uint8_t)(count >> 24);
        w[5] = (uint8_t)(count >> 16);
        w[6] = (uint8_t)(count >> 8);
        w[7] = (uint8_t)count;
        EXPECT_EQ(ConvertCfgParam305(0x3000, w.data(), 1048, a.data(), 1048, 1), count <= 20 ? 0 : -1);
    }
    // The error left by the last refused count.
    EXPECT_EQ(LastError(), 6);
    // An id the group does not know gives -2, which keeps it apart from the -1 of a record that
    // was refused.
    EXPECT_EQ(ConvertCfgParam305(0x3003, wire.data(), 1048, api.data(), 1048, 1), -2) << "no id 0x3003";
}

TEST(Cfg305Group, SmallRecords) {
    ExpectBothWays(Group(0x3002), Hex("00000008 01020304"), Hex("08000000 04030201"));
    ExpectBothWays(Group(0x3005), Cat({Hex("00000044 010203"), Bytes(61, 0)}), Cat({Hex("44000000 010203"), Bytes(61, 0)}));
    // The byte at 4 is followed by three zero bytes, then two words and two u16, each turned on
    // its own; turning the last four bytes as one word would also swap the two values.
    ExpectBothWays(Group(0x3009), Cat({Hex("00000024 07 000000 00000001 00000002 0003 0004"), Bytes(16, 0)}),
                   Cat({Hex("24000000 07 000000 01000000 02000000 0300 0400"), Bytes(16, 0)}));
    Bytes w3232(1048, 0), a3232(1048, 0);
    Put(w3232, 0, "00000418 0102");
    PutLE32(a3232, 0, 1048);
    Put(a3232, 4, "0102");
    // Covers the bytes from 24 to the end at 1048. One repeated value proves that the range is
    // carried, not its byte order.
    memset(w3232.data() + 24, 0x3C, 1024);
    memset(a3232.data() + 24, 0x3C, 1024);
    ExpectBothWays(Group(0x3008), w3232, a3232);
}

TEST(CtrlRecords, RemoteControlRecords) {
    // 3213: words around a point of two thousandths; a wrong size is 6 both ways.
    Bytes w(56, 0), a(60, 0);
    // The two u16 at 12, 500 and 1000, become floats of four bytes each. That adds four bytes, so
    // the words behind them move from 16 and 20 to 20 and 24 and the record grows from 56 to 60.
    Put(w, 0, "00000038 00000001 00000002 01F4 03E8 00000003 00000004");
    PutLE32(a, 0, 60);
    PutLE32(a, 4, 1);
    PutLE32(a, 8, 2);
    PutFloat(a, 12, 500 * 0.001f);
    PutFloat(a, 16, 1000 * 0.001f);
    PutLE32(a, 20, 3);
    PutLE32(a, 24, 4);
    ExpectBothWays(Ctrl(3213), w, a);
    Bytes bad = a;
    PutLE32(bad, 0, 59);
    // A set with a wrong application size reports 6 here, whereas the 0x3001 record reports 17.
    EXPECT_EQ(ConvertCtrlRecord(3213, w.data(), 56, bad.data(), 60, 0), -1);
    EXPECT_EQ(LastError(), 6);
    // 3215: four u16 from wire 16 to application 20.
    Bytes w15(56, 0), a15(60, 0);
    Put(w15, 0, "00000038 00000001 00000002 0000 0000 0001 0002 0003 0004");
    PutLE32(a15, 0, 60);
    PutLE32(a15, 4, 1);
    PutLE32(a15, 8, 2);
    for (uint16_t i = 0; i < 4; ++i) PutLE16(a15, 20 + 2 * i, (uint16_t)(i + 1));
    ExpectBothWays(Ctrl(3215), w15, a15);
    ExpectBothWays(Ctrl(3206), Cat({Hex("00000028 00000001 0203"), Bytes(30, 0)}),
                   Cat({Hex("28000000 01000000 0302"), Bytes(30, 0)}));
    ExpectBothWays(Ctrl(6404), Cat({Hex("0000001C 00000001 00000002"), Bytes(16, 0)}),
                   Cat({Hex("1C000000 01000000 02000000"), Bytes(16, 0)}));
    EXPECT_EQ(ConvertCtrlRecord(3223, w.data(), 0, a.data(), 0, 1), -1) << "3223 has no record";
}

TEST(Cfg305Group, LookupAndChainReachTheGroup) {
    // The order matters: the lookup fills in the conversion id, the device command and both sizes,
    // the caller then attaches buffers of those sizes, and the converter chain works from the
    // completed structure.
    CFG_PARAM p;
    memset(&p, 0, sizeof p);
    p.dwCommand = 3211;
    p.dwDirection = 1;
    p.dwDevVersion = 0x0300209C;
    ASSERT_EQ(LookupCfgCmdChain(&p), 0);
    EXPECT_EQ(p.dwInterComm, 0x3005u);
    EXPECT_EQ(p.dwCommToDVR, 0x11300Du);
    EXPECT_EQ(p.struTempBuf.dwBufSize, 68u);
    EXPECT_EQ(p.struSdkBuf.dwBufSize, 68u);
    EXPECT_EQ(p.bSendChannel, 1);
    Bytes wire = Cat({Hex("00000044 0A0B0C"), Bytes(61, 0)});
    Bytes api(68, 0xEE);
    p.struTempBuf.pBuf = wire.data();
    p.struSdkBuf.pBuf = api.data();
    ASSERT_TRUE(ConvertCfgParamChain(&p));
    EXPECT_EQ(api, Cat({Hex("44000000 0A0B0C"), Bytes(61, 0)}));
    // A set gives the wire size only.
    memset(&p, 0, sizeof p);
    p.dwCommand = 306;
    // 999 is a marker: it must survive, because with direction 0 the application size is the
    // caller's and the lookup leaves it alone.
    p.struSdkBuf.dwBufSize = 999;
    ASSERT_EQ(LookupCfgCmdChain(&p), 0);
    EXPECT_EQ(p.dwCommToDVR, 0x20142u);
    EXPECT_EQ(p.struTempBuf.dwBufSize, 236u);
    EXPECT_EQ(p.struSdkBuf.dwBufSize, 999u);
}

TEST(IpcAlarmTables, Valid) {
    // Receives the reason for a failure, which is then printed with the failed expectation.
    std::string why;
    EXPECT_TRUE(ValidateIpcAlarmTables(&why)) << why;
    EXPECT_TRUE(ValidateLookupTables(&why)) << why;
}

}  // namespace
