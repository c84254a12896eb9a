// The video-wall controller exports against a simulated controller: one row
// per export with the request it must send, the controller's reply, the
// result and error and what the caller's list record and entry buffer hold;
// then the list buffer rule, counts beyond the reply or the caller's buffer,
// and the older controllers' input-signal list.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimConfig.h"
#include "CommandCases.h"
#include "LoginTestUtil.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "config/ConfigTestUtil.h"

namespace {

using cmdcase::Case;
using cmdcase::RunCases;

using configtest::Cat;
using configtest::Put;
using configtest::PutLE32;
using configtest::PutText;
using configtest::Repeat;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;

Bytes Zeros(size_t n) { return Bytes(n, 0); }
// Copies from offset from to the end; from must not exceed b.size().
Bytes Tail(const Bytes &b, size_t from) { return Bytes(b.begin() + (long)from, b.end()); }

// A value the exports that keep the last error on success must leave.
constexpr SdkErrorCode kEarlier = 99;

// The low half packs the date as years since 2000 from bit 10, month from bit 6 and day below: 10
// * 1024 + 3 * 64 + 1 = 10433 = 0x28C1.
constexpr uint32_t kCountedVersion = 0x040028C1;  // 4.0, 2010-03-01: input signals come counted
constexpr uint32_t kOlderVersion = 0x0300209C;

class VideoWallExportTest : public logintest::LoginTest {
protected:
    // The version goes into the simulated device's login answer, so it has to be set before
    // StartDevice; the tests pick the counted or the uncounted input-signal format through it.
    LONG Login(uint32_t version) {
        devsim::LoginConfig config;
        config.deviceVersion = version;
        config.content = devsim::LoginContentWithAbility("DEVSIM-WALL-01", 4, 0, 0, 0, 0);
        StartDevice(config);
        return LoginAdmin();
    }
    // Sets the content the simulated controller answers to one command; call it after Login, which
    // starts the device, and before the export under test.
    void Script(uint32_t command, const Bytes &content) {
        devsim::Reply reply;
        reply.content = content;
        m_sim->SetReply(command, reply);
    }
};



// Device records of the entries, big-endian, laid out as the controller sends them.
Bytes WindowWire() {
    // The fields add up to the size word: 4 + 2 + 2 + 4 + 8 + 3 + 16 + 5 = 44 = 0x2C. The values
    // ascend, so a swapped or shifted field shows up.
    return Cat({Hex("0000002C 01 02 0304 05060708 0009 000A 000B 000C 0D 0E 0F"),
                Hex("101112131415161718191A1B1C1D1E1F"), Zeros(5)});
}
// An 80-byte record with the tag near the front and in the last byte, so the checks can tell
// neighbouring entries apart and see that an entry was copied to its end.
Bytes InputStatusWire(uint8_t tag) {
    Bytes b = Zeros(80);
    Put(b, 0, "0102");
    b[2] = tag;
    Put(b, 12, "0A0B0C0D");
    b[79] = tag;
    return b;
}
Bytes PlanWire(const std::string &name, uint32_t word) {
    // 1608 is 0x648, the size word below. The same size holds for the caller's entry, so the
    // second plan starts at 1608 in the buffer too.
    Bytes b = Zeros(1608);
    Put(b, 0, "00000648");
    b[4] = 1;  // mode byte at 5 stays 0: no body
    PutText(b, 8, name);
    // Splits word high byte first, so 2 becomes 00 00 00 02 on the wire and must read back as 2 in
    // host order.
    const uint8_t w[4] = {(uint8_t)(word >> 24), (uint8_t)(word >> 16), (uint8_t)(word >> 8), (uint8_t)word};
    memcpy(b.data() + 132, w, 4);
    return b;
}
Bytes ScreenWire(uint8_t tag) {
    Bytes b = Zeros(28);
    // The size word is deliberately not 28: the list checks expect 28 in the caller's entry, which
    // proves that the export writes the size itself and does not take it from the reply.
    Put(b, 0, "FFFFFFFF");
    // Tag 0x10 gives bytes 0x14 to 0x2B and tag 0x40 gives 0x44 to 0x5B, so the two screens share
    // no byte value past the size word.
    for (size_t i = 4; i < 28; ++i) b[i] = (uint8_t)(tag + i);
    return b;
}
Bytes DeviceWire() {
    // 1748 bytes (0x6D4) on the wire become an entry of 2468 bytes for the caller, so wire offsets
    // and caller offsets can't be assumed equal past the first fields.
    Bytes b = Zeros(1748);
    Put(b, 0, "000006D4 00000011 00000022");
    b[14] = 4;  // signal kind 4: no signal block
    PutText(b, 32, "wall-device");
    return b;
}
Bytes InputSignalWire(const std::string &name) {
    // 344 bytes (0x158) on the wire against 584 in the caller's entry. The 240 extra bytes lie
    // between the name and the text, which moves from offset 310 here to 550 there.
    Bytes b = Zeros(344);
    Put(b, 0, "00000158 0305 0102");
    PutText(b, 8, name);
    Put(b, 48, "000000FC");  // the embedded stream source's size
    PutText(b, 310, "signal text");
    return b;
}

// Records and buffers the cases fill, kept for their checks.
struct State {
    NET_VIG_WALL_LIST_COND cond;
    NET_VIG_VIDEOWALL_LIST list;
    // Room for four entries of 2468 bytes, the largest entry used here: 9872 bytes in total.
    BYTE entries[4 * 2468];
};
// The case lambdas capture nothing and reach their records through this pointer. A test that uses
// Cond, List or the entry readers must point it at its own State first; those are static, so the
// pointer does not dangle after the test returns.
State *s;

// Prepares a condition record for one call. Size 0 also means a null buffer, and the 0xEE fill
// lets a check see which bytes the export left alone. The size is not compared with the room in
// entries, so callers must keep it within 9872 bytes unless the export refuses before writing.
void Cond(size_t bufferSize, uint32_t first = 0) {
    memset(&s->cond, 0, sizeof s->cond);
    memset(s->entries, 0xEE, sizeof s->entries);
    s->cond.dwValue[0] = first;
    s->cond.pBuffer = bufferSize ? s->entries : nullptr;
    s->cond.dwBufSize = (DWORD)bufferSize;
}
// The list-record counterpart of Cond. The size parameter lets a case hand over a record size
// other than the real one, such as 0 for GetDevList or 28 for a refusal.
void List(size_t bufferSize, DWORD size = sizeof(NET_VIG_VIDEOWALL_LIST)) {
    memset(&s->list, 0, sizeof s->list);
    memset(s->entries, 0xEE, sizeof s->entries);
    s->list.dwSize = size;
    s->list.pBuffer = bufferSize ? s->entries : nullptr;
    s->list.dwBufSize = (DWORD)bufferSize;
}
// Reads a word in host order at a byte offset; memcpy avoids an unaligned access. Wire bytes 05 06
// 07 08 must therefore read as 0x05060708, which shows that the export converted them.
uint32_t Word(size_t at) {
    uint32_t v;
    memcpy(&v, s->entries + at, 4);
    return v;
}
uint16_t Half(size_t at) {
    uint16_t v;
    memcpy(&v, s->entries + at, 2);
    return v;
}
Bytes Entry(size_t at, size_t n) { return Bytes(s->entries + at, s->entries + at + n); }

TEST_F(VideoWallExportTest, EveryExportSendsItsRequestAndHandlesItsReply) {
    const LONG u = Login(kCountedVersion);
    ASSERT_GE(u, 0);
    static State state;
    s = &state;

    // A row holds a label, the call, the command expected, the request content, the reply content,
    // the return value, the last error and an optional check of the caller's records. RunCases
    // plays the rows against the simulated controller.
    const std::vector<Case> cases = {
        {"PicControl", [](LONG u) { return NET_VIG_PicControl(u, 1, 2, 3); }, 0x11131B, Hex("01020300"), {}, TRUE,
         0, nullptr},
        {"ScreenWinCtrl",
         [](LONG u) {
             // The caller's record in little-endian order: 04 03 is 0x0304 here and must leave as
             // 03 04. The expected request is WindowWire itself, behind the two number words.
             Bytes win = Cat({Hex("2C000000 01 02 0403 08070605 0900 0A00 0B00 0C00 0D 0E 0F"),
                              Hex("101112131415161718191A1B1C1D1E1F"), Zeros(5)});
             return NET_VIG_ScreenWinCtrl(u, 1, 2, win.data());
         },
         0x1119A4, Cat({Hex("00000001 00000002"), WindowWire()}), {}, TRUE, 0, nullptr},
        {"ScreenCtrl, mode 3",
         [](LONG u) {
             Bytes ctrl = Zeros(80);
             // Size 80 and mode 3 are words that get swapped. The 07 is followed by zeros and
             // leaves as 07000000, so those four bytes travel unswapped.
             Put(ctrl, 0, "50000000 03000000 07");
             ctrl[12] = 0xAB;
             ctrl[40] = 0x55;  // not carried
             return NET_VIG_ScreenCtrl(u, 5, ctrl.data());
         },
         0x1119B3, Cat({Hex("00000005 00000050 00000003 07000000 AB"), Zeros(67)}), {}, TRUE, 0, nullptr},
        {"SetScreenRelation: the four words as they stand",
         [](LONG u) {
             NET_VIG_SCREEN_RELATION r;
             // The 0x77 fill reaches the bytes the case does not set. Words 1 and 2 must arrive as
             // 77777777, while the two bytes after wValue and the last four must arrive as zero,
             // so the export clears those rather than copying the caller's.
             memset(&r, 0x77, sizeof r);
             r.dwSize = 28;
             r.wValue = 0x0102;
             r.dwValue[0] = 0x11223344;
             r.dwValue[3] = 0x55667788;
             return NET_VIG_SetScreenRelation(u, &r);
         },
         0x1119C9, Hex("0000001C 0102 0000 44332211 77777777 77777777 88776655 00000000"), {}, TRUE, 0,
         nullptr},
        {"TextShowCtrl",
         [](LONG u) {
             static NET_VIG_TEXT_SHOW text;
             text.dwSize = 40;
             // Bytes 0x20 to 0x43 must arrive in the same order; in this record just the size word
             // changes, from 40 in host order to 00000028.
             for (int i = 0; i < 36; ++i) text.byData[i] = (BYTE)(0x20 + i);
             Bytes block = Hex("000102030405060708090A0B0C0D0E0F");
             return NET_VIG_TextShowCtrl(u, block.data(), &text);
         },
         0x1119CA, [] {
             Bytes b = Hex("000102030405060708090A0B0C0D0E0F 00000028");
             for (int i = 0; i < 36; ++i) b.push_back((uint8_t)(0x20 + i));
             return b;
         }(),
         {}, TRUE, 0, nullptr},
        {"TextShowCtrl again with the same record",
         [](LONG u) {
             static NET_VIG_TEXT_SHOW text = {40, {9}};
             Bytes block = Zeros(16);
             BOOL first = NET_VIG_TextShowCtrl(u, block.data(), &text);
             // The size must still be 40 in the caller's record. An export that swapped it in
             // place would leave 0x28000000, and a later call with the same record would fail its
             // size check.
             EXPECT_EQ(text.dwSize, 40u);
             return first;
         },
         0x1119CA, Cat({Zeros(16), Hex("00000028 09"), Zeros(35)}), {}, TRUE, 0, nullptr},
        {"GetAllValidWinInfo",
         [](LONG u) {
             // The low half of the start value is what travels: 0x00050007 goes out as 0007 0000.
             // The buffer has room for two windows of 44 bytes but the reply brings one, so the
             // second half must keep its fill.
             Cond(88, 0x00050007);
             return NET_VIG_GetAllValidWinInfo(u, &s->cond);
         },
         0x1119A2, Hex("0007 0000"), Cat({Hex("00000001"), WindowWire()}), TRUE, 0,
         [] {
             // Cond left dwSize at zero, so this value comes from the export.
             EXPECT_EQ(s->cond.dwSize, sizeof(NET_VIG_WALL_LIST_COND));
             EXPECT_EQ(s->cond.dwCount, 1u);
             EXPECT_EQ(Word(0), 44u);
             EXPECT_EQ(Entry(4, 2), Hex("0102"));
             EXPECT_EQ(Half(6), 0x0304);
             EXPECT_EQ(Word(8), 0x05060708u);
             EXPECT_EQ(Half(12), 9);
             EXPECT_EQ(Half(18), 12);
             EXPECT_EQ(Entry(20, 19), Hex("0D0E0F 101112131415161718191A1B1C1D1E1F"));
             EXPECT_EQ(Entry(44, 1), Hex("EE")) << "one window only";
         }},
        {"GetScreenInputStatus",
         [](LONG u) {
             Cond(160);
             return NET_VIG_GetScreenInputStatus(u, &s->cond);
         },
         0x1119AF, Hex("00000000"), Cat({Hex("00000002"), InputStatusWire(1), InputStatusWire(2)}), TRUE, 0,
         [] {
             EXPECT_EQ(s->cond.dwCount, 2u);
             EXPECT_EQ(Half(0), 0x0102);
             EXPECT_EQ(s->entries[2], 1);
             EXPECT_EQ(Word(12), 0x0A0B0C0Du);
             EXPECT_EQ(s->entries[79], 1);
             EXPECT_EQ(Half(80), 0x0102);
             // The last byte of the second entry, 80 + 79 = 159, carries tag 2: both entries
             // arrived whole and in order.
             EXPECT_EQ(s->entries[159], 2);
         }},
        {"GetPlanList, the count only",
         [](LONG u) {
             // A null buffer with size 0 asks for the number of plans without copying them.
             List(0);
             return NET_VIG_GetPlanList(u, 3, &s->list);
         },
         0x1119AC, Hex("00000003"), Cat({Hex("00000002"), PlanWire("plan-a", 1), PlanWire("plan-b", 2)}), TRUE,
         0, [] { EXPECT_EQ(s->list.dwCount, 2u); }},
        {"GetPlanList into a buffer",
         [](LONG u) {
             List(2 * 1608);
             return NET_VIG_GetPlanList(u, 3, &s->list);
         },
         0x1119AC, Hex("00000003"), Cat({Hex("00000002"), PlanWire("plan-a", 1), PlanWire("plan-b", 2)}), TRUE,
         0,
         [] {
             EXPECT_EQ(s->list.dwCount, 2u);
             EXPECT_EQ(Word(0), 1608u);
             EXPECT_EQ(s->entries[4], 1);
             EXPECT_STREQ((const char *)s->entries + 8, "plan-a");
             EXPECT_EQ(Word(132), 1u);
             // The second entry follows the first without a gap, at 1608.
             EXPECT_STREQ((const char *)s->entries + 1608 + 8, "plan-b");
             EXPECT_EQ(Word(1608 + 132), 2u);
         }},
        {"GetPlanList: a count beyond the reply reads the plans that are there",
         [](LONG u) {
             // The reply claims five plans and brings one; the call succeeds and reports 1. The
             // window list treats the same mismatch as an error.
             List(0);
             return NET_VIG_GetPlanList(u, 3, &s->list);
         },
         0x1119AC, Hex("00000003"), Cat({Hex("00000005"), PlanWire("plan-a", 1)}), TRUE, 0,
         [] { EXPECT_EQ(s->list.dwCount, 1u); }},
        {"GetScreenList, the count and the size needed",
         [](LONG u) {
             Cond(0);
             return NET_VIG_GetScreenList(u, &s->cond);
         },
         0x1119C8, {}, Cat({Hex("00000002"), ScreenWire(0x10), ScreenWire(0x40)}), TRUE, 0,
         [] {
             EXPECT_EQ(s->cond.dwCount, 2u);
             // The call writes the needed size back: 2 screens of 28 bytes make 56, the size the
             // next case passes.
             EXPECT_EQ(s->cond.dwBufSize, 56u);
         }},
        {"GetScreenList into a buffer",
         [](LONG u) {
             Cond(56);
             return NET_VIG_GetScreenList(u, &s->cond);
         },
         0x1119C8, {}, Cat({Hex("00000002"), ScreenWire(0x10), ScreenWire(0x40)}), TRUE, 0,
         [] {
             EXPECT_EQ(Word(0), 28u);
             EXPECT_EQ(Entry(4, 24), Tail(ScreenWire(0x10), 4));
             EXPECT_EQ(Word(28), 28u);
             EXPECT_EQ(Entry(32, 24), Tail(ScreenWire(0x40), 4));
         }},
        {"GetDevList, the count only",
         [](LONG u) {
             // GetDevList accepts a record size of 0 and fills dwSize in with 2468, the size of
             // one device entry rather than that of the list record.
             List(0, 0);
             return NET_VIG_GetDevList(u, &s->list);
         },
         0x1119C1, {}, Cat({Hex("00000001"), DeviceWire()}), TRUE, 0,
         [] {
             EXPECT_EQ(s->list.dwSize, 2468u);
             EXPECT_EQ(s->list.dwCount, 1u);
         }},
        {"GetDevList into a buffer",
         [](LONG u) {
             List(2468, 0);
             return NET_VIG_GetDevList(u, &s->list);
         },
         0x1119C1, {}, Cat({Hex("00000001"), DeviceWire()}), TRUE, 0,
         [] {
             // The size word is the caller's entry size, not the 1748 the wire record carries.
             EXPECT_EQ(Word(0), 2468u);
             EXPECT_EQ(Word(4), 0x11u);
             EXPECT_EQ(Word(8), 0x22u);
             EXPECT_EQ(s->entries[14], 4);
             EXPECT_STREQ((const char *)s->entries + 32, "wall-device");
         }},
        {"GetInputSignalList into a buffer",
         [](LONG u) {
             List(584);
             return NET_VIG_GetInputSignalList(u, 6, &s->list);
         },
         0x1119B2, Hex("00000006"), Cat({Hex("00000001"), InputSignalWire("camera-1")}), TRUE, 0,
         [] {
             EXPECT_EQ(s->list.dwCount, 1u);
             EXPECT_EQ(Word(0), 584u);
             EXPECT_EQ(Entry(4, 2), Hex("0305"));
             EXPECT_EQ(Half(6), 0x0102);
             EXPECT_STREQ((const char *)s->entries + 8, "camera-1");
             EXPECT_STREQ((const char *)s->entries + 550, "signal text");
         }},
    };
    RunCases(*m_sim, u, cases, [] { SetSdkLastError(kEarlier); });
}

TEST_F(VideoWallExportTest, ListsAndRecordsTheExportsRefuse) {
    const LONG u = Login(kCountedVersion);
    ASSERT_GE(u, 0);
    static State state;
    s = &state;

    const std::vector<Case> cases = {
        {"GetAllValidWinInfo: one window into 43 bytes",
         [](LONG u) {
             // One byte short of a 44-byte window. The expected error 43 is the code for too
             // little room, which also appears in the plan and signal cases, and not this byte
             // count.
             Cond(43);
             return NET_VIG_GetAllValidWinInfo(u, &s->cond);
         },
         0x1119A2, Hex("0000 0000"), Cat({Hex("00000001"), WindowWire()}), FALSE, 43,
         [] { EXPECT_EQ(Entry(0, 4), Hex("EEEEEEEE")) << "the buffer as it was"; }},
        {"GetAllValidWinInfo: a count beyond the reply",
         [](LONG u) {
             // 440 bytes would hold ten windows, so room is not the reason for the refusal: the
             // reply counts three and brings one, which gives error 6 and leaves the buffer alone.
             Cond(440);
             return NET_VIG_GetAllValidWinInfo(u, &s->cond);
         },
         0x1119A2, Hex("0000 0000"), Cat({Hex("00000003"), WindowWire()}), FALSE, 6,
         [] { EXPECT_EQ(Entry(0, 4), Hex("EEEEEEEE")); }},
        {"GetAllValidWinInfo without a buffer",
         [](LONG u) {
             Cond(0);
             return NET_VIG_GetAllValidWinInfo(u, &s->cond);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"GetScreenInputStatus without a buffer: no error",
         [](LONG u) {
             // Refused before a request is sent, as for the window list, but the last error stays
             // at the value set beforehand instead of becoming 17.
             Cond(0);
             return NET_VIG_GetScreenInputStatus(u, &s->cond);
         },
         0, {}, {}, FALSE, kEarlier, nullptr},
        {"GetScreenInputStatus: more than 224 entries",
         [](LONG u) {
             Cond(sizeof s->entries);
             // The reply says 0xE1 = 225, one above the limit. 225 entries of 80 bytes need 18000,
             // which fits the claimed 1048576, so the count itself must cause the refusal. The
             // real buffer holds 9872 bytes, so the export must refuse before it writes.
             s->cond.dwBufSize = 0x100000;  // claims more room than the reply allows
             return NET_VIG_GetScreenInputStatus(u, &s->cond);
         },
         0x1119AF, Hex("00000000"), Hex("000000E1"), FALSE, 43, nullptr},
        {"ScreenCtrl: a record of the wrong size",
         [](LONG u) {
             Bytes ctrl = Zeros(80);
             // 0x4F is 79, one less than the required 80; the request must not go out.
             Put(ctrl, 0, "4F000000");
             return NET_VIG_ScreenCtrl(u, 1, ctrl.data());
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"SetScreenRelation: a record of the wrong size",
         [](LONG u) {
             NET_VIG_SCREEN_RELATION r = {};
             r.dwSize = 27;
             return NET_VIG_SetScreenRelation(u, &r);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"TextShowCtrl: a record of the wrong size",
         [](LONG u) {
             NET_VIG_TEXT_SHOW t = {41, {}};
             Bytes block = Zeros(16);
             return NET_VIG_TextShowCtrl(u, block.data(), &t);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"AddNetSignal: a result of 103 bytes",
         [](LONG u) {
             // The buffer really has 104 bytes; just the size passed to the call is one short.
             Bytes signal = Zeros(592), result = Zeros(104);
             return NET_VIG_AddNetSignal(u, signal.data(), result.data(), 103);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"GetPlanList: a list record of the window list's size",
         [](LONG u) {
             // A wrong list record size gives error 6, where the wrong record sizes in the cases
             // above give 17.
             List(0, 28);
             return NET_VIG_GetPlanList(u, 1, &s->list);
         },
         0, {}, {}, FALSE, 6, nullptr},
        {"GetPlanList: a buffer without its size",
         [](LONG u) {
             List(1608);
             // Pointer and size must be given together or both left empty. This case and the next
             // each break one half of that rule.
             s->list.dwBufSize = 0;
             return NET_VIG_GetPlanList(u, 1, &s->list);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"GetInputSignalList: a size without a buffer",
         [](LONG u) {
             List(0);
             s->list.dwBufSize = 584;
             return NET_VIG_GetInputSignalList(u, 1, &s->list);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"GetPlanList: two plans into room for one",
         [](LONG u) {
             List(1608);
             return NET_VIG_GetPlanList(u, 3, &s->list);
         },
         0x1119AC, Hex("00000003"), Cat({Hex("00000002"), PlanWire("plan-a", 1), PlanWire("plan-b", 2)}), FALSE,
         43,
         [] {
             // Two plans need 3216 bytes and 1608 are offered. The count is still reported, so the
             // caller can learn how much room to bring, while the buffer stays as it was.
             EXPECT_EQ(s->list.dwCount, 2u);
             EXPECT_EQ(Entry(0, 4), Hex("EEEEEEEE"));
         }},
        {"GetPlanList: a plan whose size word is wrong",
         [](LONG u) {
             List(1608);
             return NET_VIG_GetPlanList(u, 3, &s->list);
         },
         0x1119AC, Hex("00000003"), [] {
             Bytes plan = PlanWire("plan-a", 1);
             // 0x647 is 1607, one less than a plan's size. The bad record fails the whole call,
             // and nothing reaches the caller's buffer.
             Put(plan, 0, "00000647");
             return Cat({Hex("00000001"), plan});
         }(),
         FALSE, 6, [] { EXPECT_EQ(Entry(0, 4), Hex("EEEEEEEE")); }},
        {"GetScreenList: a count beyond 512 screens reads the screens that are there",
         [](LONG u) {
             // The reply claims 0x10000 = 65536 screens but carries three; the result is the three
             // that are present, not an error.
             Cond(0);
             return NET_VIG_GetScreenList(u, &s->cond);
         },
         0x1119C8, {}, Cat({Hex("00010000"), Repeat(ScreenWire(1), 3)}), TRUE, 0,
         [] { EXPECT_EQ(s->cond.dwCount, 3u); }},
    };
    // The callback plants error 99. The case expecting kEarlier follows one that ends with 17, so
    // it depends on the callback running again between the two.
    RunCases(*m_sim, u, cases, [] { SetSdkLastError(kEarlier); });
}

// Network signals: one signal out, a 104-byte result back into the caller's record.
TEST_F(VideoWallExportTest, AddNetSignalSendsTheSignalAndCopiesTheResult) {
    const LONG u = Login(kCountedVersion);
    ASSERT_GE(u, 0);
    // The caller's signal has 592 bytes and the wire record 352 (0x160). The 240 bytes saved lie
    // between the name and offset 528, so the byte at 528 goes out at 288 and the text at 532 at
    // 292.
    Bytes signal = Zeros(592);
    PutLE32(signal, 0, 592);
    PutText(signal, 4, "net-signal");
    signal[528] = 3;
    PutText(signal, 532, "remark");
    // The reply's size word stays zero, yet the result must begin with 104: the export fills it in
    // for the caller.
    Bytes reply = Zeros(104);
    PutText(reply, 4, "added");
    Put(reply, 36, "00000007 00000008");
    Script(0x1119CD, reply);
    // 16 bytes beyond the 104 passed to the call act as a guard against writing too far.
    Bytes result = Bytes(120, 0xEE);
    SetSdkLastError(kEarlier);
    ASSERT_EQ(NET_VIG_AddNetSignal(u, signal.data(), result.data(), 104), TRUE) << LastError();
    EXPECT_EQ(LastError(), 0) << "the command path clears the error";
    const std::vector<devsim::Request> sent = Sent(0x1119CD);
    // Exactly one request is expected, so the content checked below belongs to this call.
    ASSERT_EQ(sent.size(), 1u);
    const Bytes &wire = sent[0].content;
    ASSERT_EQ(wire.size(), 352u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 4), Hex("00000160"));
    EXPECT_EQ(std::string((const char *)wire.data() + 4), "net-signal");
    EXPECT_EQ(wire[288], 3);
    EXPECT_EQ(std::string((const char *)wire.data() + 292), "remark");
    uint32_t word;
    memcpy(&word, result.data(), 4);
    EXPECT_EQ(word, 104u);
    EXPECT_EQ(std::string((const char *)result.data() + 4), "added");
    memcpy(&word, result.data() + 36, 4);
    EXPECT_EQ(word, 7u);
    memcpy(&word, result.data() + 40, 4);
    EXPECT_EQ(word, 8u);
    EXPECT_EQ(result[104], 0xEE) << "104 bytes only";
}

// Controllers below 4.0 (2010-03-01) send 224 input signals without a count.
TEST_F(VideoWallExportTest, OlderControllersAnswer224InputSignals) {
    const LONG u = Login(kOlderVersion);
    ASSERT_GE(u, 0);
    static State state;
    s = &state;
    const Bytes signal = InputSignalWire("camera-old");
    const std::vector<Case> cases = {
        {"the count only, whatever the controller sent",
         [](LONG u) {
             // The reply begins with 00000001 and holds one signal, yet the count must be 224: for
             // this version the first word is not read as a count and the number is fixed.
             List(0);
             return NET_VIG_GetInputSignalList(u, 2, &s->list);
         },
         0x1119B2, Hex("00000002"), Cat({Hex("00000001"), signal}), TRUE, 0,
         [] { EXPECT_EQ(s->list.dwCount, 224u); }},
        {"224 signals into room for 2",
         [](LONG u) {
             // 224 signals need 224 * 584 = 130816 bytes and 1168 are offered, so the call fails
             // with 43. The first two are not copied either; the buffer keeps its fill.
             List(2 * 584);
             return NET_VIG_GetInputSignalList(u, 2, &s->list);
         },
         0x1119B2, Hex("00000002"), Repeat(signal, 224), FALSE, 43,
         [] { EXPECT_EQ(Entry(0, 4), Hex("EEEEEEEE")); }},
    };
    RunCases(*m_sim, u, cases, [] { SetSdkLastError(kEarlier); });
}

}  // namespace
