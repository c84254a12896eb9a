// The decoder and matrix-decoder exports against a simulated decoder: one
// row per export with the request bytes it must send, the reply the device
// gives and what the caller's record holds afterwards, for devices that take
// the newer commands and for older ones; then the arguments and replies each
// export refuses; then passive decoding through the exports, with the pushed
// bytes arriving intact at the decoder.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimPassiveDecode.h"
#include "LoginTestUtil.h"
#include "config/ConfigTestUtil.h"

namespace {

using devsim::LoginConfig;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;
using configtest::BytesOf;
using configtest::Cat;
using configtest::Put;
using configtest::PutText;

// Runs the decoder exports against a simulated device, mostly as table rows that RunCases works
// through one by one. A row plants the device's reply, makes one call and then compares the
// result, the last error, the caller's record and the request that went out. Helpers build each
// record twice, as the application holds it and as it travels, so the conversion is checked from
// both ends. Reading rows share one global set of records, filled with 0xEE so that untouched
// bytes can be recognised. The login version selects the newer or the older commands. The last
// test leaves the tables and pushes data through a passive decoding session.
constexpr uint32_t kNewVersion = 0x0300209C;  // 3.0, 2008-02-28
// One below the version above, so the two logins sit on either side of the switch between command
// sets.
constexpr uint32_t kOldVersion = 0x0300209B;
// Stands for an error that is not pinned to a code; the row then passes on a non-zero value.
constexpr int kAnyError = -1;

Bytes Zeros(size_t n) { return Bytes(n, 0); }

// The login fixture with a choice of firmware version, which is what decides the commands used for
// the V30 calls.
class DecoderExportTest : public logintest::LoginTest {
protected:
    // The version has to be in the configuration before the device starts. Returns the login
    // handle, negative on failure.
    LONG LoginTo(uint32_t version) {
        LoginConfig config;
        config.deviceVersion = version;
        StartDevice(config);
        return LoginAdmin();
    }
};

// One export call: the command it must send (0: nothing may be sent) and the
// request (whole, or only its first bytes when requestLen gives the length),
// the device's reply and status, the result and error (kAnyError: some
// error), and a check of the caller's record (run after a failure too).
struct Case {
    const char *name;
    // Gets the login handle. The rows' functions capture nothing, so a result that is checked
    // later has to be left in the global records.
    std::function<BOOL(LONG)> call;
    // A non-zero value also makes RunCases plant a reply and insist on exactly one request.
    uint32_t command;
    Bytes request;
    Bytes reply;
    BOOL result;
    int error;
    // This field and the two behind it have defaults, so most rows end at the error code.
    std::function<void()> check = nullptr;
    // SetDecInfo shows its use: the row gives the first 8 bytes of a request and 1260 as its full
    // length.
    size_t requestLen = 0;
    // Rows for a device that refuses put 2 here and leave the reply empty.
    uint32_t status = 1;
};

// Checks each row against the requests recorded since the row began. It returns void because the
// ASSERT macros need that; a failed ASSERT leaves this function and skips the remaining rows.
void RunCases(DecoderExportTest &t, devsim::Simulator &sim, LONG u, const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, as rows share commands: starting and stopping a special
        // connection both send 0x40306 and differ in their second word.
        if (c.command) {
            devsim::Reply reply;
            reply.status = c.status;
            reply.content = c.reply;
            sim.SetReply(c.command, reply);
        }
        const size_t before = sim.Requests().size();
        EXPECT_EQ(c.call(u), c.result);
        // The error is read before the row's check runs, so nothing the check does can change it.
        if (c.error == kAnyError)
            EXPECT_NE(LastError(), 0);
        else
            EXPECT_EQ(LastError(), c.error);
        if (c.check) c.check();
        const std::vector<devsim::Request> sent = sim.Requests();
        if (!c.command) {
            EXPECT_EQ(sent.size(), before) << "nothing may be sent";
            continue;
        }
        // Exactly one request: a newer command tried first and an older one after it would fail
        // here. It also makes sure that back() has an element.
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().command, c.command);
        if (c.requestLen) {
            EXPECT_EQ(sent.back().content.size(), c.requestLen);
            // Keeps the range below inside the request when the device got less than the row
            // lists.
            ASSERT_GE(sent.back().content.size(), c.request.size());
            EXPECT_EQ(Bytes(sent.back().content.begin(), sent.back().content.begin() + c.request.size()), c.request);
        } else {
            EXPECT_EQ(sent.back().content.size(), c.request.size());
            // Compared as hex text, which makes a mismatch readable in the test output.
            EXPECT_EQ(testhex::ToHex(sent.back().content), testhex::ToHex(c.request));
        }
    }
    (void)t;
}

// Clears the field first, so no earlier bytes stay behind the text. The text must not be longer
// than width; one that fills it gets no terminator.
void SetText(char *field, size_t width, const char *text) {
    memset(field, 0, width);
    memcpy(field, text, strlen(text));
}

// A text field: the text, then zero bytes to the field's end.
Bytes Field(const char *text, size_t width) {
    // As with SetText, the text has to fit into width. Comparing with the whole field also shows
    // bytes left behind the terminator.
    Bytes b(width, 0);
    memcpy(b.data(), text, strlen(text));
    return b;
}
// Copies n bytes starting at from, which need not be the start. The caller keeps the range inside
// the record.
Bytes Head(const void *record, size_t from, size_t n) {
    const uint8_t *p = static_cast<const uint8_t *>(record);
    return Bytes(p + from, p + from + n);
}
// Reads a word in host order from a raw byte record; memcpy makes it work at offsets that are not
// aligned.
uint32_t Word(const void *record, size_t at) {
    uint32_t v;
    memcpy(&v, static_cast<const uint8_t *>(record) + at, 4);
    return v;
}
uint16_t Half(const void *record, size_t at) {
    uint16_t v;
    memcpy(&v, static_cast<const uint8_t *>(record) + at, 2);
    return v;
}

// Records the cases fill, kept for their checks.
struct Records {
    NET_VIG_DECODER_STATE state;
    NET_VIG_DECODER_SOURCE_LIST list;
    NET_VIG_DECODER_SOURCE_LIST_V30 listV30;
    NET_VIG_MATRIX_DISPLAY_CONFIG display;
    // Shared by the getters that return one value. The channel enable getter takes just the first
    // reply byte, so 01FFFFFF gives 1, while MatrixGetLoopDecEnable takes a big-endian word, so
    // 00000102 gives 0x102.
    DWORD word;
    DWORD outWord;
    // Raw records have the caller's size, which often differs from the wire size: this one has
    // 1144 bytes for a 1256-byte reply.
    uint8_t decInfo[1144];
    uint8_t transPort[60];
    uint8_t linkStatus[516];
    uint8_t chanStatus[76];
    uint8_t chanInfo[256];
    uint8_t chanInfoV30[864];
    uint8_t tran[2056];
    uint8_t tranV30[14344];
};
// Global so that functions without captures can reach it. Contents carry over from row to row, and
// a row that needs untouched bytes fills its record again first.
Records r;

// A loop list of this file's sources: 16 (or 64) sources whose first one
// is filled, the second and third with addresses that are not addresses.
void FillList(NET_VIG_DECODER_SOURCE_LIST *l) {
    memset(l, 0, sizeof *l);
    l->dwSize = 0;  // not checked
    // Different digits in each byte make a missing or doubled byte swap visible on the wire.
    l->dwListWord = 0x01020304;
    NET_VIG_DECODER_SOURCE &s = l->struSource[0];
    // The caller's size of a source. It travels unchanged as 0x4C although the wire entry takes 64
    // bytes.
    s.dwSize = 76;
    SetText(s.sAddress, 16, "10.1.2.3");
    s.wPort = 8000;
    s.bySource[0] = 1, s.bySource[1] = 2, s.bySource[2] = 3;
    s.byRes[0] = 4, s.byRes[1] = 5, s.byRes[2] = 6;
    SetText(s.sUserName, 32, "admin");
    SetText(s.sPassword, 16, "pw");
    // The first part is above 255, so the address goes out as 0; the port beside it is still sent.
    SetText(l->struSource[1].sAddress, 16, "256.1.1.1");
    l->struSource[1].wPort = 0x0102;
    // Only three parts, which also goes out as a zero address.
    SetText(l->struSource[2].sAddress, 16, "1.2.3");
}

void FillListV30(NET_VIG_DECODER_SOURCE_LIST_V30 *l) {
    memset(l, 0, sizeof *l);
    // Unlike the size in FillList this one is checked: the row with 31511 is refused with 17.
    l->dwSize = sizeof *l;
    l->dwListWord = 0x01020304;
    NET_VIG_DECODER_SOURCE_V30 &s = l->struSource[0];
    memset(&s, 0xEE, sizeof s);  // what is not carried must not reach the device
    s.dwSize = 492;
    s.byFlagA = 1;
    SetText(s.sAddressA, 16, "1.2.3.4");
    s.wPortA = 554;
    s.byValueA = 9;
    SetText(s.sAddressB, 16, "10.1.2.3");
    s.wPortB = 8000;
    s.bySource[0] = 1, s.bySource[1] = 2, s.bySource[2] = 3, s.bySource[3] = 4;
    // Written as raw bytes because they are expected on the wire in the same order, AB CD.
    memcpy(&s.wValueB6, "\xAB\xCD", 2);
    SetText(s.sUserName, 32, "admin");
    SetText(s.sPassword, 16, "pw");
    // The 17th source: an older device never sees it.
    SetText(l->struSource[16].sAddressB, 16, "9.9.9.9");
    // Lies at index 16, the first entry beyond the 16 that the older list can hold.
    l->struSource[16].wPortB = 9;
}

// The wire form of the first source of FillListV30 (252 bytes).
Bytes SourceV30Wire() {
    // Bytes left at zero matter here as well: the source was filled with 0xEE, so a field copied
    // by mistake would turn up in them.
    Bytes w = Zeros(252);
    // 0x1EC is 492, the caller's size of the entry, followed by byFlagA.
    Put(w, 0, "000001EC 01");
    Put(w, 8, "04030201");
    // Port 554 is 0x022A in big-endian order, and byValueA follows it directly.
    Put(w, 32, "022A 09");
    Put(w, 104, "0302010A");
    // Port 8000 is 0x1F40, then the four source bytes.
    Put(w, 128, "1F40 01020304");
    Put(w, 138, "ABCD");
    PutText(w, 204, "admin");
    // The last field: 16 bytes from 236 end the entry at 252.
    PutText(w, 236, "pw");
    return w;
}

// The wire form of a DecoderSource: 76-byte size word, 10.1.2.3:8000, bytes 1-6, admin / pw.
Bytes SourceWire() {
    Bytes w = Zeros(64);
    // Size, address, port and six single bytes fill the first 16 bytes. The user name then takes
    // 32 and the password 16, which makes 64.
    Put(w, 0, "0000004C 0302010A 1F40 010203 040506");
    PutText(w, 16, "admin");
    PutText(w, 48, "pw");
    return w;
}

// The 244-byte matrix decoding channel record a device sends.
Bytes ChanInfoWire() {
    // Begins with the same 64 bytes as a loop list source, apart from the size word, which is 0xF4
    // for 244. The block of 0x44 from byte 116 runs to the end.
    Bytes w = Zeros(244);
    Put(w, 0, "000000F4 0302010A 1F40 010203 040506");
    PutText(w, 16, "admin");
    PutText(w, 48, "pw");
    Put(w, 64, "00000011 00000022");
    Put(w, 112, "00000033");
    memset(w.data() + 116, 0x44, 128);
    return w;
}

// The 48-byte display output record a device sends with the given mode.
Bytes DisplayWire(uint8_t mode) {
    // The parts up to here make 46 bytes. The size word is left 0, and the reading row still
    // expects 48 in dwSize, so the caller's size does not come from the device.
    Bytes w = Cat({Hex("00000000 01020304 0000000A 11111111 22222222 33333333 44444444 5566"), Bytes(16, 0x77)});
    w.push_back(0xAA);  // wire byte 46: the application's last byte
    w.push_back(mode);  // wire byte 47: the mode byte
    return w;
}

// The caller's side of DisplayWire: the same values, so the set rows can expect nearly the same
// bytes after the channel slot.
void FillDisplay(NET_VIG_MATRIX_DISPLAY_CONFIG *d, uint8_t mode) {
    memset(d, 0, sizeof *d);
    d->dwSize = 0;  // not checked
    memcpy(d->bySetting, "\x01\x02\x03\x04", 4);
    d->dwOutput = 10;
    // All four bytes of a word are equal, so these values read the same in either byte order.
    memcpy(d->dwWords, Hex("11111111 22222222 33333333 44444444").data(), 16);
    d->byValue[0] = 0x55, d->byValue[1] = 0x66;
    memset(d->byBlock, 0x77, 16);
    d->byMode = mode;
    d->byLast = 0xAA;
}

// Two date-times into the playback control record (bytes 76 and 100).
void PutTimes(uint8_t *record, const uint32_t (&start)[6], const uint32_t (&end)[6]) {
    // Each time is six 32-bit words from year to second, 24 bytes in all, so the second one ends
    // at byte 124, the end of the record.
    memcpy(record + 76, start, 24);
    memcpy(record + 100, end, 24);
}
constexpr uint32_t kStart[6] = {2024, 1, 2, 3, 4, 5};
// Same day, 04:00:00 against a start of 03:04:05. Swapping the two gives the reversed range used
// in the test of refused arguments.
constexpr uint32_t kEnd[6] = {2024, 1, 2, 4, 0, 0};

// Logs in with the newer version, so the V30 calls use their own commands. The wire records are
// built first, since the rows copy them as requests and replies.
TEST_F(DecoderExportTest, EveryExportSendsItsRequestAndConvertsItsReply) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    // Leaves a visible mark in each byte that a call does not write.
    memset(&r, 0xEE, sizeof r);

    // Loop list as a device sends it: list word, the first source, a second one at 1.2.3.4.
    Bytes listWire = Zeros(1048);
    // The list takes 8 + 16 * 64 + 16 = 1048 bytes. Its size word is 0 here and the read still
    // succeeds with 1224 in dwSize.
    Put(listWire, 0, "00000000 0A0B0C0D");
    memcpy(listWire.data() + 8, SourceWire().data(), 64);
    // The second source's address, at byte 76 of the list.
    Put(listWire, 8 + 64 + 4, "04030201");
    // The channel's low byte leads a 4-byte slot, then comes 0x418, which is 1048, and the list
    // word. One filled source and fifteen empty ones follow, with 16 closing bytes.
    Bytes listRequest = Cat({Hex("02000000 00000418 01020304"), SourceWire(), Zeros(15 * 64 + 16)});
    Put(listRequest, 12 + 64 + 8, "0102");  // the second source's port; its address is not an address: 0
    // V30 loop list: the first source (with bytes the list does not carry) and the last one at 1.2.3.4.
    Bytes listV30Wire = Zeros(16152);
    // 8 + 64 * 252 + 16 gives the 16152 bytes of this list.
    Put(listV30Wire, 0, "00000000 0A0B0C0D");
    memcpy(listV30Wire.data() + 8, SourceV30Wire().data(), 252);
    // These bytes and the one at 137 are planted so that the row can show they reach the caller as
    // 0.
    Put(listV30Wire, 8 + 5, "666666");
    Put(listV30Wire, 8 + 137, "55");
    // The last of the 64 entries, which shows that the reader walks the whole list.
    Put(listV30Wire, 8 + 63 * 252 + 104, "04030201");
    // Leaves the 17th source empty; the row that uses this request puts it in.
    Bytes listV30Request = Cat({Hex("02000000 00003F18 01020304"), SourceV30Wire(), Zeros(63 * 252 + 16)});
    // Decoding channel information, V30 form: address B and port B.
    Bytes chanInfoV30Wire = Zeros(504);
    // 0x1F8 is 504, the wire length; the caller gets 864 in its own size word.
    Put(chanInfoV30Wire, 0, "000001F8");
    Put(chanInfoV30Wire, 104, "0302010A");
    Put(chanInfoV30Wire, 128, "1F40");
    // Playback control: mode 2 (a remote file) and its two date-times as big-endian words.
    Bytes playBackRequest = Zeros(124);
    // The three numbers of the call, then 0x70 for the 112 bytes of the wire record. The caller's
    // own record says 124.
    Put(playBackRequest, 0, "00000001 00000007 00000009 00000070");
    // The mode sits at byte 10 of the wire record and at byte 22 of the caller's, 12 bytes
    // earlier.
    Put(playBackRequest, 12 + 10, "0002");
    // The year 2024 is 0x7E8. The times start at 64 and 88 here, against 76 and 100 in the
    // caller's record.
    Put(playBackRequest, 12 + 64, "000007E8 00000001 00000002 00000003 00000004 00000005");
    Put(playBackRequest, 12 + 88, "000007E8 00000001 00000002 00000004 00000000 00000000");
    // Special connection: 10.1.2.3:8000.
    const Bytes specialWire = Cat({Hex("0302010A 1F40"), Zeros(66)});
    // Decoder state as the device sends it.
    const Bytes stateWire = Cat({Bytes(50, 0x22), Hex("0102 0A0B0C0D 01020304")});

    // The rows run in this order. Their functions read the records through r, while requests and
    // replies are copied into the table when it is built.
    const std::vector<Case> cases = {
        // Decoder channels.
        {"StartDecode",
         [](LONG u) {
             NET_VIG_DECODER_START s;
             memset(s.byData, 0x11, 50);
             s.wValue = 0x1234;
             // These bytes do travel: they close the request behind the value 12 34.
             memcpy(s.byRes, "\xAA\xBB\xCC\xDD", 4);
             return NET_VIG_StartDecode(u, 5, &s);
         },
         0x40300, Cat({Hex("00000005"), Bytes(50, 0x11), Hex("1234 AABBCCDD")}), {}, TRUE, 0},
        {"StopDecode", [](LONG u) { return NET_VIG_StopDecode(u, 5); }, 0x40301, Hex("00000005"), {}, TRUE, 0},
        {"GetDecoderState", [](LONG u) { return NET_VIG_GetDecoderState(u, 2, &r.state); }, 0x40302,
         Hex("00000002"), stateWire, TRUE, 0,
         [] {
             EXPECT_EQ(Bytes(r.state.byData, r.state.byData + 50), Bytes(50, 0x22));
             EXPECT_EQ(r.state.wValue, 0x0102);
             EXPECT_EQ(r.state.dwState, 0x0A0B0C0Du);
             EXPECT_EQ(Bytes(r.state.byRes, r.state.byRes + 4), Hex("01020304"));
         }},
        {"SetDecInfo",
         [](LONG u) {
             // The caller's size 1144 is replaced by the wire size 0x4E8, which is 1256. With the
             // channel in front the request has 1260 bytes.
             uint8_t rec[1144] = {};
             const uint32_t size = 1144;
             memcpy(rec, &size, 4);
             return NET_VIG_SetDecInfo(u, 3, rec);
         },
         0x40304, Hex("00000003 000004E8"), {}, TRUE, 0, nullptr, 1260},
        {"GetDecInfo", [](LONG u) { return NET_VIG_GetDecInfo(u, 3, r.decInfo); }, 0x40303, Hex("00000003"),
         Cat({Hex("000004E8"), Zeros(1252)}), TRUE, 0, [] { EXPECT_EQ(Word(r.decInfo, 0), 1144u); }},
        {"SetDecTransPort",
         [](LONG u) {
             // Another pair of sizes: 60 in the caller's record, 0x24 or 36 on the wire.
             uint8_t rec[60] = {};
             const uint32_t size = 60;
             memcpy(rec, &size, 4);
             return NET_VIG_SetDecTransPort(u, rec);
         },
         0x40309, Hex("00000024"), {}, TRUE, 0, nullptr, 36},
        {"GetDecTransPort", [](LONG u) { return NET_VIG_GetDecTransPort(u, r.transPort); }, 0x40308, {},
         Cat({Hex("00000024"), Zeros(32)}), TRUE, 0, [] { EXPECT_EQ(Word(r.transPort, 0), 60u); }},
        {"DecPlayBackCtrl",
         [](LONG u) {
             uint8_t rec[124] = {};
             const uint32_t size = 124;
             // The mode and both times are the fields checked here; the rest of the record stays
             // zero in the request too.
             const uint16_t mode = 2;
             memcpy(rec, &size, 4);
             memcpy(rec + 22, &mode, 2);
             PutTimes(rec, kStart, kEnd);
             return NET_VIG_DecPlayBackCtrl(u, 1, 7, 9, &r.outWord, rec);
         },
         0x4030A, playBackRequest, Hex("DEADBEEF"), TRUE, 0,
         [] { EXPECT_EQ(Head(&r.outWord, 0, 4), Hex("DEADBEEF")) << "the reply bytes unconverted"; }},
        {"DecPlayBackCtrl without a reply word",
         [](LONG u) {
             // The same record and request as above. The device still answers with four bytes, and
             // a null pointer for them is accepted.
             uint8_t rec[124] = {};
             const uint32_t size = 124;
             const uint16_t mode = 2;
             memcpy(rec, &size, 4);
             memcpy(rec + 22, &mode, 2);
             PutTimes(rec, kStart, kEnd);
             return NET_VIG_DecPlayBackCtrl(u, 1, 7, 9, nullptr, rec);
         },
         0x4030A, playBackRequest, Hex("DEADBEEF"), TRUE, 0},
        {"StartDecSpecialCon",
         [](LONG u) {
             // A 16-byte text address followed by the port in host order; on the wire the address
             // shrinks to four bytes.
             uint8_t rec[70] = {};
             const uint16_t port = 8000;
             memcpy(rec, "10.1.2.3", 8);
             memcpy(rec + 16, &port, 2);
             return NET_VIG_StartDecSpecialCon(u, 4, rec);
         },
         0x40306, Cat({Hex("00000004 00000001"), specialWire}), {}, TRUE, 0},
        {"StopDecSpecialCon",
         [](LONG u) {
             // Same record and command as the start; the second request word is 2 in place of 1.
             uint8_t rec[70] = {};
             const uint16_t port = 8000;
             memcpy(rec, "10.1.2.3", 8);
             memcpy(rec + 16, &port, 2);
             return NET_VIG_StopDecSpecialCon(u, 4, rec);
         },
         0x40306, Cat({Hex("00000004 00000002"), specialWire}), {}, TRUE, 0},
        {"DecCtrlDec", [](LONG u) { return NET_VIG_DecCtrlDec(u, 3, 0x10); }, 0x40307, Hex("00000003 00000010"), {},
         TRUE, 0},
        {"DecCtrlScreen", [](LONG u) { return NET_VIG_DecCtrlScreen(u, 1, 2); }, 0x4030B, Hex("00000001 00000002"),
         {}, TRUE, 0},
        {"GetDecCurLinkStatus", [](LONG u) { return NET_VIG_GetDecCurLinkStatus(u, 2, r.linkStatus); }, 0x40305,
         Hex("00000002"), Cat({Hex("000001D4"), Zeros(464)}), TRUE, 0,
         [] { EXPECT_EQ(Word(r.linkStatus, 0), 516u); }},

        // Matrix decoding channels: the channel's low byte leads a 4-byte slot.
        {"MatrixGetDecChanStatus", [](LONG u) { return NET_VIG_MatrixGetDecChanStatus(u, 0x105, r.chanStatus); },
         0x40517, Hex("05000000"), Cat({Hex("0000004C 00000003 00000007"), Bytes(64, 0x5A)}), TRUE, 0,
         [] {
             // The channel 0x105 was sent as 05 00 00 00, and the size is 76 on both sides.
             EXPECT_EQ(Word(r.chanStatus, 0), 76u);
             EXPECT_EQ(Word(r.chanStatus, 8), 7u);
             EXPECT_EQ(Head(r.chanStatus, 12, 64), Bytes(64, 0x5A));
         }},
        {"MatrixGetDecChanInfo", [](LONG u) { return NET_VIG_MatrixGetDecChanInfo(u, 7, r.chanInfo); }, 0x40519,
         Hex("07000000"), ChanInfoWire(), TRUE, 0,
         [] {
             // 12 bytes more than the 244 sent, because a 4-byte address becomes a 16-byte text.
             EXPECT_EQ(Word(r.chanInfo, 0), 256u);
             EXPECT_EQ(Head(r.chanInfo, 4, 16), Field("10.1.2.3", 16));
             EXPECT_EQ(Half(r.chanInfo, 20), 8000);
             // The word from wire byte 64, moved on by those same 12 bytes.
             EXPECT_EQ(Word(r.chanInfo, 76), 0x11u);
         }},
        {"MatrixGetDecChanInfo_V30", [](LONG u) { return NET_VIG_MatrixGetDecChanInfo_V30(u, 7, r.chanInfoV30); },
         0x40537, Hex("07000000"), chanInfoV30Wire, TRUE, 0,
         [] {
             EXPECT_EQ(Word(r.chanInfoV30, 0), 864u);
             // Address B comes from wire byte 104 and the port from 128.
             EXPECT_EQ(Head(r.chanInfoV30, 224, 16), Field("10.1.2.3", 16));
             EXPECT_EQ(Half(r.chanInfoV30, 368), 8000);
         }},
        {"MatrixSetLoopDecChanInfo",
         [](LONG u) {
             NET_VIG_DECODER_SOURCE_LIST l;
             FillList(&l);
             return NET_VIG_MatrixSetLoopDecChanInfo(u, 2, &l);
         },
         0x40521, listRequest, {}, TRUE, 0},
        {"MatrixGetLoopDecChanInfo", [](LONG u) { return NET_VIG_MatrixGetLoopDecChanInfo(u, 2, &r.list); },
         0x40520, Hex("02000000"), listWire, TRUE, 0,
         [] {
             const NET_VIG_DECODER_SOURCE &s = r.list.struSource[0];
             // 8 + 16 * 76 = 1224; the 16 closing bytes of the wire list have no place in the
             // caller's record.
             EXPECT_EQ(r.list.dwSize, 1224u);
             EXPECT_EQ(r.list.dwListWord, 0x0A0B0C0Du);
             EXPECT_EQ(s.dwSize, 76u);
             EXPECT_EQ(BytesOf(s.sAddress), Field("10.1.2.3", 16)) << "reads back as it was written";
             EXPECT_EQ(s.wPort, 8000);
             EXPECT_EQ(Bytes(s.bySource, s.bySource + 3), Hex("010203"));
             EXPECT_EQ(Bytes(s.byRes, s.byRes + 3), Hex("040506"));
             EXPECT_EQ(BytesOf(s.sUserName), Field("admin", 32));
             EXPECT_EQ(BytesOf(s.sPassword), Field("pw", 16));
             EXPECT_STREQ(r.list.struSource[1].sAddress, "1.2.3.4");
             EXPECT_STREQ(r.list.struSource[15].sAddress, "0.0.0.0");
         }},
        {"MatrixSetLoopDecChanInfo_V30",
         [](LONG u) {
             // Static keeps 31512 bytes off the stack. FillListV30 clears the list on each call,
             // so nothing carries over.
             static NET_VIG_DECODER_SOURCE_LIST_V30 l;
             FillListV30(&l);
             return NET_VIG_MatrixSetLoopDecChanInfo_V30(u, 2, &l);
         },
         0x40536, [&] {
             // The 17th source starts at 12 + 16 * 252 = 4044 in the request. Its address lies 104
             // bytes into the entry and its port 9 at 128.
             Bytes b = listV30Request;
             Put(b, 12 + 16 * 252 + 104, "09090909");  // the 17th source goes to a newer device
             Put(b, 12 + 16 * 252 + 128, "0009");
             return b;
         }(),
         {}, TRUE, 0},
        {"MatrixGetLoopDecChanInfo_V30", [](LONG u) { return NET_VIG_MatrixGetLoopDecChanInfo_V30(u, 2, &r.listV30); },
         0x40535, Hex("02000000"), listV30Wire, TRUE, 0,
         [] {
             const NET_VIG_DECODER_SOURCE_V30 &s = r.listV30.struSource[0];
             // 8 + 64 * 492 + 16 = 31512.
             EXPECT_EQ(r.listV30.dwSize, 31512u);
             EXPECT_EQ(r.listV30.dwListWord, 0x0A0B0C0Du);
             EXPECT_EQ(s.dwSize, 492u);
             EXPECT_EQ(s.byFlagA, 1);
             // The device sent 66 66 66 in these bytes.
             EXPECT_EQ(BytesOf(s.byRes1), Zeros(3)) << "bytes the list does not carry are 0";
             EXPECT_EQ(BytesOf(s.sAddressA), Field("1.2.3.4", 16));
             EXPECT_EQ(s.wPortA, 554);
             EXPECT_EQ(s.byValueA, 9);
             EXPECT_EQ(BytesOf(s.sAddressB), Field("10.1.2.3", 16));
             EXPECT_EQ(s.wPortB, 8000);
             EXPECT_EQ(BytesOf(s.bySource), Hex("01020304"));
             // The device sent 55 in this one.
             EXPECT_EQ(s.byValueB5, 0);
             EXPECT_EQ(Head(&s.wValueB6, 0, 2), Hex("ABCD"));
             EXPECT_EQ(BytesOf(s.sUserName), Field("admin", 32));
             EXPECT_EQ(BytesOf(s.sPassword), Field("pw", 16));
             EXPECT_STREQ(r.listV30.struSource[63].sAddressB, "1.2.3.4");
             EXPECT_EQ(BytesOf(r.listV30.byRes), Zeros(16));
         }},
        {"MatrixSetLoopDecChanEnable", [](LONG u) { return NET_VIG_MatrixSetLoopDecChanEnable(u, 0x103, 1); }, 0x40522,
         Hex("03000100"), {}, TRUE, 0},
        {"MatrixGetLoopDecChanEnable", [](LONG u) { return NET_VIG_MatrixGetLoopDecChanEnable(u, 3, &r.word); },
         0x40523, Hex("03000000"), Hex("01FFFFFF"), TRUE, 0, [] { EXPECT_EQ(r.word, 1u); }},
        {"MatrixGetLoopDecEnable", [](LONG u) { return NET_VIG_MatrixGetLoopDecEnable(u, &r.word); }, 0x40524, {},
         Hex("00000102"), TRUE, 0, [] { EXPECT_EQ(r.word, 0x102u); }},
        {"MatrixSetVideoStandard", [](LONG u) { return NET_VIG_MatrixSetVideoStandard(u, 4, 2); }, 0x40525,
         Hex("04000200"), {}, TRUE, 0},
        {"MatrixGetVideoStandard", [](LONG u) { return NET_VIG_MatrixGetVideoStandard(u, 4, &r.word); }, 0x40526,
         Hex("04000000"), Hex("02000000"), TRUE, 0, [] { EXPECT_EQ(r.word, 2u); }},
        {"MatrixSetDecChanEnable", [](LONG u) { return NET_VIG_MatrixSetDecChanEnable(u, 5, 1); }, 0x40527,
         Hex("05000100"), {}, TRUE, 0},
        {"MatrixGetDecChanEnable", [](LONG u) { return NET_VIG_MatrixGetDecChanEnable(u, 5, &r.word); }, 0x40528,
         Hex("05000000"), Hex("01000000"), TRUE, 0, [] { EXPECT_EQ(r.word, 1u); }},

        // Transparent channel tables (their layouts are the matrix converters').
        {"MatrixSetTranInfo",
         [](LONG u) {
             // All zero, as only the length is checked: 2056 bytes in the caller's memory become
             // 1288 on the wire.
             memset(r.tran, 0, sizeof r.tran);
             return NET_VIG_MatrixSetTranInfo(u, r.tran);
         },
         0x40514, {}, {}, TRUE, 0, nullptr, 1288},
        {"MatrixGetTranInfo", [](LONG u) { return NET_VIG_MatrixGetTranInfo(u, r.tran); }, 0x40515, {}, Zeros(1288),
         TRUE, 0},
        {"MatrixSetTranInfo_V30",
         [](LONG u) {
             // The V30 table shrinks from 14344 to 6664 bytes.
             memset(r.tranV30, 0, sizeof r.tranV30);
             return NET_VIG_MatrixSetTranInfo_V30(u, r.tranV30);
         },
         0x4053F, {}, {}, TRUE, 0, nullptr, 6664},
        {"MatrixGetTranInfo_V30", [](LONG u) { return NET_VIG_MatrixGetTranInfo_V30(u, r.tranV30); }, 0x40540, {},
         Zeros(6664), TRUE, 0},

        // Display outputs.
        {"MatrixGetDisplayCfg mode 1", [](LONG u) { return NET_VIG_MatrixGetDisplayCfg(u, 2, &r.display); }, 0x4053B,
         Hex("02000000"), DisplayWire(1), TRUE, 0,
         [] {
             // Set by the call, since the device's own size word was 0.
             EXPECT_EQ(r.display.dwSize, 48u);
             EXPECT_EQ(BytesOf(r.display.bySetting), Hex("01020304"));
             EXPECT_EQ(r.display.dwOutput, 10u);
             EXPECT_EQ(BytesOf(r.display.dwWords), Hex("11111111 22222222 33333333 44444444")) << "unchanged";
             EXPECT_EQ(BytesOf(r.display.byValue), Hex("5566"));
             EXPECT_EQ(BytesOf(r.display.byBlock), Bytes(16, 0x77));
             EXPECT_EQ(r.display.byMode, 1);
             EXPECT_EQ(r.display.byLast, 0xAA);
         }},
        {"MatrixGetDisplayCfg mode 2", [](LONG u) { return NET_VIG_MatrixGetDisplayCfg(u, 2, &r.display); }, 0x4053B,
         Hex("02000000"), DisplayWire(2), TRUE, 0,
         [] {
             EXPECT_EQ(r.display.byMode, 2);
             // The device sent 0x77 in the block and the previous row left the same bytes in this
             // record, so the zeros show that the call clears it.
             EXPECT_EQ(BytesOf(r.display.byBlock), Zeros(16)) << "the block is carried for modes 0 and 1 only";
         }},
        {"MatrixSetDisplayCfg mode 1",
         [](LONG u) {
             NET_VIG_MATRIX_DISPLAY_CONFIG d;
             // Mode 1 carries the block, so sixteen bytes of 0x77 are expected in the request.
             FillDisplay(&d, 1);
             return NET_VIG_MatrixSetDisplayCfg(u, 2, &d);
         },
         0x4053C, Cat({Hex("02000000 00000030 01020304 0000000A 11111111 22222222 33333333 44444444 5566"),
                       Bytes(16, 0x77), Hex("AA01")}),
         {}, TRUE, 0},
        {"MatrixSetDisplayCfg mode 2",
         [](LONG u) {
             NET_VIG_MATRIX_DISPLAY_CONFIG d;
             // The block is filled with 0x77 here as well, but for mode 2 the request has zeros in
             // its place.
             FillDisplay(&d, 2);
             return NET_VIG_MatrixSetDisplayCfg(u, 2, &d);
         },
         0x4053C, Cat({Hex("02000000 00000030 01020304 0000000A 11111111 22222222 33333333 44444444 5566"), Zeros(16),
                       Hex("AA02")}),
         {}, TRUE, 0},
        {"MatrixDiaplayControl", [](LONG u) { return NET_VIG_MatrixDiaplayControl(u, 3, 0x101, 2); }, 0x4053D,
         Hex("03000000 01000000 02000000"), {}, TRUE, 0},

        // Passive decoding: the control command.
        {"MatrixPassiveDecodeControl",
         [](LONG u) {
             NET_VIG_PASSIVE_DECODE_CONTROL c;
             c.dwSize = 0;  // not read
             c.dwWord1 = 1;
             c.dwWord2 = 2;
             // Sixteen different bytes, sent in order behind two big-endian words. The size on the
             // wire is 0x1C, 28 bytes.
             for (int i = 0; i < 16; ++i) c.byData[i] = (BYTE)(0x10 + i);
             return NET_VIG_MatrixPassiveDecodeControl(u, 6, &c);
         },
         0x4053A, Hex("06000000 0000001C 00000001 00000002 101112131415161718191A1B1C1D1E1F"), {}, TRUE, 0},
    };
    RunCases(*this, *m_sim, u, cases);
}

// The V30 calls again, on a device one version older: they send the first-generation commands and
// convert between the two record forms. Fields that the older form lacks keep what the caller had
// in them.
TEST_F(DecoderExportTest, OlderDevicesGetTheOlderCommands) {
    const LONG u = LoginTo(kOldVersion);
    ASSERT_GE(u, 0);
    memset(&r, 0xEE, sizeof r);

    // The first 16 sources reduced to the older list: address B, port B, source bytes 1-3, user, password.
    Bytes oldSource = Zeros(64);
    // The size word keeps the caller's 492 although the entry now has the 64-byte layout. The
    // fourth source byte and the fields of address A have no place in it.
    Put(oldSource, 0, "000001EC 0302010A 1F40 010203");
    PutText(oldSource, 16, "admin");
    PutText(oldSource, 48, "pw");
    // Ends after 16 sources, so the 17th one from FillListV30 leaves no trace.
    const Bytes listRequest = Cat({Hex("02000000 00000418 01020304"), oldSource, Zeros(15 * 64 + 16)});
    Bytes listWire = Zeros(1048);
    // The true length 0x418 is given here; a further row shows that 0x417 makes the call fail with
    // 6.
    Put(listWire, 0, "00000418 0A0B0C0D");
    memcpy(listWire.data() + 8, SourceWire().data(), 64);

    const std::vector<Case> cases = {
        {"MatrixSetLoopDecChanInfo_V30 sends the first 16 sources",
         [](LONG u) {
             static NET_VIG_DECODER_SOURCE_LIST_V30 l;
             FillListV30(&l);
             return NET_VIG_MatrixSetLoopDecChanInfo_V30(u, 2, &l);
         },
         0x40521, listRequest, {}, TRUE, 0},
        {"MatrixGetLoopDecChanInfo_V30 fills the first 16 sources",
         [](LONG u) { return NET_VIG_MatrixGetLoopDecChanInfo_V30(u, 2, &r.listV30); }, 0x40520, Hex("02000000"),
         listWire, TRUE, 0,
         [] {
             const NET_VIG_DECODER_SOURCE_V30 &s = r.listV30.struSource[0];
             EXPECT_EQ(r.listV30.dwSize, 0xEEEEEEEEu) << "the size keeps the caller's value";
             EXPECT_EQ(r.listV30.dwListWord, 0x0A0B0C0Du);
             // Taken from the device's entry, so it is the older 76 and not 492.
             EXPECT_EQ(s.dwSize, 76u);
             EXPECT_EQ(BytesOf(s.sAddressB), Field("10.1.2.3", 16));
             EXPECT_EQ(s.wPortB, 8000);
             // Three source bytes come from the device, and the fourth keeps the fill.
             EXPECT_EQ(BytesOf(s.bySource), Hex("010203EE"));
             EXPECT_EQ(BytesOf(s.sUserName), Field("admin", 32));
             EXPECT_EQ(BytesOf(s.sPassword), Field("pw", 16));
             EXPECT_EQ(s.byFlagA, 0xEE) << "the record is not cleared";
             EXPECT_EQ(BytesOf(s.sAddressA), Bytes(16, 0xEE));
             // An empty entry among the first 16 is still converted, which sets it apart from the
             // untouched entries behind it.
             EXPECT_STREQ(r.listV30.struSource[15].sAddressB, "0.0.0.0");
             EXPECT_EQ(BytesOf(r.listV30.struSource[16]), Bytes(492, 0xEE)) << "sources 17 to 64 keep their bytes";
         }},
        {"MatrixGetLoopDecChanInfo_V30 refuses a reply of another length",
         [](LONG u) {
             // The row before wrote into this list, so it is filled again to show that the refused
             // reply changes nothing.
             memset(&r.listV30, 0xEE, sizeof r.listV30);
             return NET_VIG_MatrixGetLoopDecChanInfo_V30(u, 2, &r.listV30);
         },
         0x40520, Hex("02000000"), Cat({Hex("00000417"), Zeros(1044)}), FALSE, 6,
         [] { EXPECT_EQ(BytesOf(r.listV30), Bytes(sizeof r.listV30, 0xEE)); }},
        {"MatrixGetDecChanInfo_V30 moves the older record into the V30 one",
         [](LONG u) { return NET_VIG_MatrixGetDecChanInfo_V30(u, 7, r.chanInfoV30); }, 0x40519, Hex("07000000"),
         ChanInfoWire(), TRUE, 0,
         [] {
             // The offsets checked below are those of the V30 record; the values come from the
             // 244-byte reply.
             EXPECT_EQ(Word(r.chanInfoV30, 0), 0xEEEEEEEEu) << "the size is not written";
             EXPECT_EQ(Head(r.chanInfoV30, 4, 4), Bytes(4, 0xEE));
             EXPECT_EQ(Head(r.chanInfoV30, 224, 16), Field("10.1.2.3", 16));
             EXPECT_EQ(Half(r.chanInfoV30, 368), 8000);
             EXPECT_EQ(Head(r.chanInfoV30, 370, 4), Hex("010203EE"));
             EXPECT_EQ(Head(r.chanInfoV30, 444, 32), Field("admin", 32));
             EXPECT_EQ(Head(r.chanInfoV30, 476, 16), Field("pw", 16));
             // From wire byte 64, directly behind the password that ends at 492 in this record.
             EXPECT_EQ(Word(r.chanInfoV30, 492), 0x11u);
             EXPECT_EQ(Word(r.chanInfoV30, 496), 0x22u);
             EXPECT_EQ(Word(r.chanInfoV30, 540), 0x33u);
             // The block from wire byte 116 ends at 672; from there to the record's end at 864 the
             // older device has nothing to give.
             EXPECT_EQ(Head(r.chanInfoV30, 544, 128), Bytes(128, 0x44));
             EXPECT_EQ(Head(r.chanInfoV30, 672, 192), Bytes(192, 0xEE));
         }},
        {"MatrixSetTranInfo_V30",
         [](LONG u) {
             // The large table goes out in the older form of 1288 bytes instead of 6664.
             memset(r.tranV30, 0, sizeof r.tranV30);
             return NET_VIG_MatrixSetTranInfo_V30(u, r.tranV30);
         },
         0x40514, {}, {}, TRUE, 0, nullptr, 1288},
        {"MatrixGetTranInfo_V30", [](LONG u) { return NET_VIG_MatrixGetTranInfo_V30(u, r.tranV30); }, 0x40515, {},
         Zeros(1288), TRUE, 0},
    };
    RunCases(*this, *m_sim, u, cases);
}

// Groups the refusals by when they happen: before a request is sent, after the reply has arrived,
// or because of the reply itself. The command in a row, 0 or not, tells which of these is
// expected.
TEST_F(DecoderExportTest, BadArgumentsAndRepliesAreRefused) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    memset(&r, 0xEE, sizeof r);

    const std::vector<Case> cases = {
        // Null records and wrong sizes: nothing is sent.
        {"StartDecode null", [](LONG u) { return NET_VIG_StartDecode(u, 1, nullptr); }, 0, {}, {}, FALSE, 17},
        {"GetDecoderState null", [](LONG u) { return NET_VIG_GetDecoderState(u, 1, nullptr); }, 0, {}, {}, FALSE, 17},
        {"SetDecInfo null", [](LONG u) { return NET_VIG_SetDecInfo(u, 1, nullptr); }, 0, {}, {}, FALSE, 17},
        {"GetDecInfo null", [](LONG u) { return NET_VIG_GetDecInfo(u, 1, nullptr); }, 0, {}, {}, FALSE, 17},
        {"SetDecTransPort null", [](LONG u) { return NET_VIG_SetDecTransPort(u, nullptr); }, 0, {}, {}, FALSE, 17},
        {"GetDecTransPort null", [](LONG u) { return NET_VIG_GetDecTransPort(u, nullptr); }, 0, {}, {}, FALSE, 17},
        {"GetDecCurLinkStatus null", [](LONG u) { return NET_VIG_GetDecCurLinkStatus(u, 1, nullptr); }, 0, {}, {},
         FALSE, 17},
        {"DecPlayBackCtrl null", [](LONG u) { return NET_VIG_DecPlayBackCtrl(u, 1, 1, 1, nullptr, nullptr); }, 0, {},
         {}, FALSE, 17},
        {"DecPlayBackCtrl reversed range",
         [](LONG u) {
             uint8_t rec[124] = {};
             // The times change places, so the range would run from 04:00:00 back to 03:04:05.
             PutTimes(rec, kEnd, kStart);
             return NET_VIG_DecPlayBackCtrl(u, 1, 1, 1, nullptr, rec);
         },
         0, {}, {}, FALSE, 17},
        {"DecPlayBackCtrl month 13",
         [](LONG u) {
             uint8_t rec[124] = {};
             // Just the end time has the impossible month; the start is the usual one.
             const uint32_t bad[6] = {2024, 13, 1, 0, 0, 0};
             PutTimes(rec, kStart, bad);
             return NET_VIG_DecPlayBackCtrl(u, 1, 1, 1, nullptr, rec);
         },
         0, {}, {}, FALSE, 17},
        {"StartDecSpecialCon null", [](LONG u) { return NET_VIG_StartDecSpecialCon(u, 1, nullptr); }, 0, {}, {}, FALSE,
         17},
        {"StopDecSpecialCon null", [](LONG u) { return NET_VIG_StopDecSpecialCon(u, 1, nullptr); }, 0, {}, {}, FALSE,
         17},
        {"MatrixGetDecChanStatus null", [](LONG u) { return NET_VIG_MatrixGetDecChanStatus(u, 1, nullptr); }, 0, {}, {},
         FALSE, 17},
        {"MatrixGetDecChanInfo null", [](LONG u) { return NET_VIG_MatrixGetDecChanInfo(u, 1, nullptr); }, 0, {}, {},
         FALSE, 17},
        {"MatrixGetDecChanInfo_V30 null", [](LONG u) { return NET_VIG_MatrixGetDecChanInfo_V30(u, 1, nullptr); }, 0,
         {}, {}, FALSE, 17},
        {"MatrixSetLoopDecChanInfo null", [](LONG u) { return NET_VIG_MatrixSetLoopDecChanInfo(u, 1, nullptr); }, 0,
         {}, {}, FALSE, 17},
        {"MatrixSetLoopDecChanInfo_V30 null",
         [](LONG u) { return NET_VIG_MatrixSetLoopDecChanInfo_V30(u, 1, nullptr); }, 0, {}, {}, FALSE, 17},
        {"MatrixSetLoopDecChanInfo_V30 size 31511",
         [](LONG u) {
             static NET_VIG_DECODER_SOURCE_LIST_V30 l;
             FillListV30(&l);
             // One below the 31512 that FillListV30 has put there.
             l.dwSize = 31511;
             return NET_VIG_MatrixSetLoopDecChanInfo_V30(u, 1, &l);
         },
         0, {}, {}, FALSE, 17},
        {"MatrixGetLoopDecChanInfo_V30 null",
         [](LONG u) { return NET_VIG_MatrixGetLoopDecChanInfo_V30(u, 1, nullptr); }, 0, {}, {}, FALSE, 17},
        {"MatrixSetTranInfo null", [](LONG u) { return NET_VIG_MatrixSetTranInfo(u, nullptr); }, 0, {}, {}, FALSE, 17},
        {"MatrixGetTranInfo null", [](LONG u) { return NET_VIG_MatrixGetTranInfo(u, nullptr); }, 0, {}, {}, FALSE, 17},
        {"MatrixSetTranInfo_V30 null", [](LONG u) { return NET_VIG_MatrixSetTranInfo_V30(u, nullptr); }, 0, {}, {},
         FALSE, 17},
        {"MatrixGetTranInfo_V30 null", [](LONG u) { return NET_VIG_MatrixGetTranInfo_V30(u, nullptr); }, 0, {}, {},
         FALSE, 17},
        {"MatrixSetDisplayCfg null", [](LONG u) { return NET_VIG_MatrixSetDisplayCfg(u, 1, nullptr); }, 0, {}, {},
         FALSE, 17},
        {"MatrixPassiveDecodeControl null", [](LONG u) { return NET_VIG_MatrixPassiveDecodeControl(u, 1, nullptr); },
         0, {}, {}, FALSE, 17},
        {"MatrixPassiveDecodeControl bad user",
         [](LONG) {
             NET_VIG_PASSIVE_DECODE_CONTROL c = {};
             // The record is a proper one, so the failure comes from the handle.
             return NET_VIG_MatrixPassiveDecodeControl(-1, 1, &c);
         },
         0, {}, {}, FALSE, kAnyError},
        {"StopDecode bad user", [](LONG) { return NET_VIG_StopDecode(1000, 1); }, 0, {}, {}, FALSE, kAnyError},

        // Outputs checked after the reply: the command reaches the device, then 17 (or success).
        {"MatrixGetLoopDecChanInfo null", [](LONG u) { return NET_VIG_MatrixGetLoopDecChanInfo(u, 2, nullptr); },
         0x40520, Hex("02000000"), Zeros(1048), FALSE, 17},
        {"MatrixGetLoopDecChanEnable null", [](LONG u) { return NET_VIG_MatrixGetLoopDecChanEnable(u, 3, nullptr); },
         0x40523, Hex("03000000"), Hex("01000000"), FALSE, 17},
        {"MatrixGetVideoStandard null", [](LONG u) { return NET_VIG_MatrixGetVideoStandard(u, 4, nullptr); }, 0x40526,
         Hex("04000000"), Hex("02000000"), FALSE, 17},
        {"MatrixGetDisplayCfg null", [](LONG u) { return NET_VIG_MatrixGetDisplayCfg(u, 2, nullptr); }, 0x4053B,
         Hex("02000000"), DisplayWire(1), FALSE, 17},
        {"MatrixGetDecChanEnable null", [](LONG u) { return NET_VIG_MatrixGetDecChanEnable(u, 5, nullptr); }, 0x40528,
         Hex("05000000"), Hex("01000000"), TRUE, 0},
        {"MatrixGetLoopDecEnable null", [](LONG u) { return NET_VIG_MatrixGetLoopDecEnable(u, nullptr); }, 0x40524, {},
         Hex("00000001"), TRUE, 0},

        // Replies whose length word is wrong (6); the caller's record stays as it was.
        {"GetDecInfo with a wrong length word",
         [](LONG u) {
             // Filled again so that the check can tell an untouched record. The reply has its full
             // 1256 bytes, and only its length word says 1255.
             memset(r.decInfo, 0xEE, sizeof r.decInfo);
             return NET_VIG_GetDecInfo(u, 3, r.decInfo);
         },
         0x40303, Hex("00000003"), Cat({Hex("000004E7"), Zeros(1252)}), FALSE, 6,
         [] { EXPECT_EQ(Head(r.decInfo, 0, 1144), Bytes(1144, 0xEE)); }},
        {"MatrixGetDecChanInfo with a wrong length word",
         [](LONG u) {
             // The reply is 244 bytes long with 0xF3, or 243, in its length word.
             memset(r.chanInfo, 0xEE, sizeof r.chanInfo);
             return NET_VIG_MatrixGetDecChanInfo(u, 7, r.chanInfo);
         },
         0x40519, Hex("07000000"), Cat({Hex("000000F3"), Zeros(240)}), FALSE, 6,
         [] { EXPECT_EQ(Head(r.chanInfo, 0, 256), Bytes(256, 0xEE)); }},
        {"MatrixGetDecChanStatus with a wrong length word",
         [](LONG u) {
             // Here the word is one too high: 0x4D is 77 for a reply of 76 bytes.
             memset(r.chanStatus, 0xEE, sizeof r.chanStatus);
             return NET_VIG_MatrixGetDecChanStatus(u, 1, r.chanStatus);
         },
         0x40517, Hex("01000000"), Cat({Hex("0000004D"), Zeros(72)}), FALSE, 6,
         [] { EXPECT_EQ(Head(r.chanStatus, 0, 76), Bytes(76, 0xEE)); }},
        // A device that refuses: the caller's record stays as it was.
        {"MatrixGetDisplayCfg refused",
         [](LONG u) {
             // The row's last two values are requestLen 0 and status 2, by which the device
             // refuses the command.
             memset(&r.display, 0xEE, sizeof r.display);
             return NET_VIG_MatrixGetDisplayCfg(u, 2, &r.display);
         },
         0x4053B, Hex("02000000"), {}, FALSE, kAnyError,
         [] { EXPECT_EQ(BytesOf(r.display), Bytes(48, 0xEE)); }, 0, 2},
        {"MatrixGetLoopDecChanInfo_V30 refused",
         [](LONG u) {
             // The same refusal for the large list, which has to keep its 31512 marked bytes.
             memset(&r.listV30, 0xEE, sizeof r.listV30);
             return NET_VIG_MatrixGetLoopDecChanInfo_V30(u, 2, &r.listV30);
         },
         0x40535, Hex("02000000"), {}, FALSE, kAnyError,
         [] { EXPECT_EQ(BytesOf(r.listV30), Bytes(sizeof r.listV30, 0xEE)); }, 0, 2},
    };
    RunCases(*this, *m_sim, u, cases);
}

// ---- passive decoding --------------------------------------------------------------------------------------------

constexpr uint32_t kGuardMs = 20000;

// Repeatable bytes from a linear congruential generator, so a lost, doubled or moved piece of a
// block shows. Unsigned arithmetic wraps by definition.
Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 7;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, as the lowest bits of such a generator repeat after a few steps.
        b[i] = (uint8_t)(x >> 16);
    }
    return b;
}

// The passive-decode parameter record: TCP, stream type 1 (the decoder takes data at once).
Bytes PassiveParam() {
    // 149 bytes, with the address text from byte 4 and the stream type in the last one.
    Bytes p(149, 0);
    memcpy(p.data() + 4, "10.1.2.3", 8);
    p[148] = 1;
    return p;
}

// Follows one session from start to stop, with refused calls in between. Several checks depend on
// the last error left by the call before, so their order matters.
TEST_F(DecoderExportTest, PassiveDecodingPushesIntactBytesAndRefusesBadHandles) {
    StartDevice(LoginConfig());
    devsim::PassiveDecodeConfig config;
    config.startValue = 1;
    auto decoder = devsim::PassiveDecoder::Create(config);
    // Installed once the simulator exists and before the login, so the start command finds its
    // answer.
    decoder->Install(*m_sim);
    const LONG u = LoginAdmin();
    ASSERT_GE(u, 0);

    EXPECT_EQ(NET_VIG_MatrixStartPassiveDecode(u, 5, nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    // The parameter record is a valid one; what is wrong is the login handle.
    EXPECT_EQ(NET_VIG_MatrixStartPassiveDecode(u + 100, 5, PassiveParam().data()), -1);
    EXPECT_NE(LastError(), 0);

    Bytes param = PassiveParam();
    const LONG h = NET_VIG_MatrixStartPassiveDecode(u, 5, param.data());
    ASSERT_GE(h, 0) << LastError();
    // Handles run from 0 to 511, which is why 512 serves as a bad one further down.
    ASSERT_LT(h, 512);
    EXPECT_EQ(LastError(), 0);
    // One start in all, so the two refused attempts above never reached the decoder.
    ASSERT_EQ(decoder->Starts().size(), 1u);
    EXPECT_EQ(decoder->Starts()[0][0], 5) << "the channel";
    // Here -1 comes with error 0 and means that there is no status yet. A bad handle or an ended
    // session also gives -1, but with 17 or 12.
    EXPECT_EQ(NET_VIG_MatrixGetPassiveDecodeStatus(h), -1) << "nothing sent by the decoder yet";
    EXPECT_EQ(LastError(), 0);

    // Blocks arrive whole and in order; the largest block is one byte under 512 KiB.
    Bytes all;
    for (size_t length : {size_t(4000), size_t(10241), size_t(524287)}) {
        // The length is also the seed, so the three blocks differ from each other.
        Bytes block = Pattern(length, (uint32_t)length);
        ASSERT_TRUE(NET_VIG_MatrixSendData(h, reinterpret_cast<char *>(block.data()), (DWORD)length)) << LastError();
        all.insert(all.end(), block.begin(), block.end());
    }
    // The call returning does not mean that the bytes have arrived, so wait for all 538528 of
    // them, with a time limit.
    ASSERT_TRUE(decoder->WaitForControlData(all.size(), kGuardMs));
    // Compared as a truth value, so a mismatch does not print half a megabyte.
    EXPECT_TRUE(decoder->ControlData() == all);

    // A refused send: the handle and length to pass, whether the buffer is null, and the error
    // that must follow.
    struct Bad {
        const char *name;
        LONG handle;
        bool nullBuffer;
        DWORD length;
        int error;
    };
    // As long as the largest length in the table, so each length matches memory that exists.
    static Bytes big(524288, 1);
    // The last row takes a neighbour of h that stays within 0 to 511, so the error is 12 for an
    // unused handle and not 17 for an invalid one. It has to stay last, because the check after
    // the loop expects its 12.
    const std::vector<Bad> bads = {
        {"512 KiB", h, false, 524288, 17},
        {"null buffer", h, true, 10, 17},
        {"handle 512", 512, false, 10, 17},
        {"handle -1", -1, false, 10, 17},
        {"handle without a session", h == 511 ? 510 : h + 1, false, 10, 12},
    };
    for (const Bad &b : bads) {
        SCOPED_TRACE(b.name);
        EXPECT_FALSE(NET_VIG_MatrixSendData(b.handle, b.nullBuffer ? nullptr : reinterpret_cast<char *>(big.data()),
                                            b.length));
        EXPECT_EQ(LastError(), b.error);
    }
    // Data taken leave the last error as it was.
    Bytes tail = Pattern(100, 7);
    ASSERT_TRUE(NET_VIG_MatrixSendData(h, reinterpret_cast<char *>(tail.data()), 100));
    // The 12 of the last refused send is still there: a send that works does not reset it to 0.
    EXPECT_EQ(LastError(), 12);
    all.insert(all.end(), tail.begin(), tail.end());
    ASSERT_TRUE(decoder->WaitForControlData(all.size(), kGuardMs));
    // Equality after the refused sends also shows that none of them put bytes into the stream.
    EXPECT_TRUE(decoder->ControlData() == all);
    EXPECT_EQ(NET_VIG_MatrixGetPassiveDecodeStatus(512), -1);
    EXPECT_EQ(LastError(), 17);

    ASSERT_TRUE(NET_VIG_MatrixStopPassiveDecode(h));
    // Unlike a send, a stop that works does reset the last error.
    EXPECT_EQ(LastError(), 0);
    const auto stops = Sent(devsim::kCmdPassiveDecodeStop);
    ASSERT_EQ(stops.size(), 1u);
    // Channel 5 as the low byte of a 4-byte slot.
    EXPECT_EQ(stops[0].content, Hex("05000000"));
    // The handle is still within range but its session is gone, so this and the status call below
    // give 12. The handle -1 gives 17.
    EXPECT_FALSE(NET_VIG_MatrixStopPassiveDecode(h));
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(NET_VIG_MatrixGetPassiveDecodeStatus(h), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_FALSE(NET_VIG_MatrixStopPassiveDecode(-1));
    EXPECT_EQ(LastError(), 17);
    // Logs out while the simulator is still running to answer it.
    NET_VIG_Logout_V30(u);
    m_sim->Stop();
}

}  // namespace
