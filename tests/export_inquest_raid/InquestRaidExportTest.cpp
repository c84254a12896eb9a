// The interrogation-room recorder and storage-array exports against a
// simulated device: one row per export with the request bytes it must send,
// the reply the device gives and what the caller's record holds afterwards;
// then the older devices' commands, the version probe, the replies and
// arguments the exports refuse, and the disk expansion and one-step
// configuration sessions.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSimInquestRaid.h"
#include "DevSimPolledTask.h"
#include "CommandCases.h"
#include "LoginTestUtil.h"
#include "base/usercontrol/UserCtrl.h"
#include "config/ConfigTestUtil.h"
#include "export/source/ConfigCommandTable.h"

namespace {

using cmdcase::Case;
using cmdcase::RunCases;

using devsim::Request;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;
using configtest::Cat;
using configtest::Put;
using configtest::PutLE16;
using configtest::PutLE32;
using configtest::PutText;

// The upper half is the version and the lower half the date, with 6 bits for the year, 4 for the
// month and 6 for the day: 0x209C is 8, 2 and 28. From this version on the _V30 exports use the
// commands that carry a room.
constexpr uint32_t kNewVersion = 0x0300209C;  // 3.0, 2008-02-28
// One day earlier, on the other side of the boundary: the same _V30 exports fall back to the
// commands without a room.
constexpr uint32_t kOldVersion = 0x0300209B;  // 3.0, 2008-02-27

// Device statuses and the errors they become.
constexpr uint32_t kStatusUnsupported = 13;  // error 23
// A refusal that does not mean an unknown command; the version probe treats the two differently.
constexpr uint32_t kStatusOther = 12;        // error 19

Bytes Zeros(size_t n) { return Bytes(n, 0); }
// The pattern of the caller's buffers before a call: a byte that a successful get should have
// written and did not shows up as EE, and after a refusal all of them must still be there.
Bytes Fill(size_t n) { return Bytes(n, 0xEE); }
// The first n bytes of any record; n must not exceed the size of the record.
Bytes Head(const void *record, size_t n) {
    const uint8_t *p = static_cast<const uint8_t *>(record);
    return Bytes(p, p + n);
}
// A 24-byte room header for `room`.
Bytes Room(uint8_t room) {
    Bytes b = Zeros(24);
    b[0] = room;
    return b;
}

class InquestRaidExportTest : public logintest::LoginTest {
protected:
    // An interrogation-room recorder, or a storage-array recorder.
    LONG LoginTo(uint32_t version, bool raid = false) {
        // The flag selects just the login the device answers with; the commands it serves are
        // scripted by each test.
        StartDevice(raid ? devsim::RaidRecorderLogin(version) : devsim::InquestRecorderLogin(version));
        LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << "login error " << LastError();
        return u;
    }
    void Script(uint32_t command, const Bytes &content, uint32_t status = 1) {
        cmdcase::Script(*m_sim, command, content, status);
    }
};



// The caller's records the cases fill, kept for their checks.
struct Records {
    // The buffers have the full size of the caller's records, so a check that compares the whole
    // array also covers the unused entries and the reserved bytes.
    uint8_t scheme[368];
    uint8_t state[124];
    uint8_t pip[28];
    uint8_t info[320];
    uint8_t version[64];
    // Shared by CheckSecretKey and GetEncryptState. Their replies differ, 1 and 0x100, so a value
    // left over from the one cannot pass for the other.
    DWORD word;
    // A size word, a count and 16 entries of 172 bytes: 8 + 2752 = 2760. A reply with 17 disks is
    // refused for this reason.
    uint8_t pd[2760];
    // 8 bytes and 8 entries of 192.
    uint8_t arrays[1544];
    // 8 bytes and 128 entries of 144.
    uint8_t vd[18440];
    // No size word here: 4 bytes with the count and 128 entries of 16.
    uint8_t space[2052];
    UINT64 size;
};
// At file scope, so that the lambdas of the case tables can use it without a capture. The tests
// that use it fill it with 0xEE before their cases run.
Records r;

// ---- literal records ---------------------------------------------------------------------------------------

// CD burning scheme: size word 368, words at 4, 8.., 264, 292.., 64 bytes at 304.
Bytes SchemeWire() {
    // The numbers are written high byte first; 0x170 is 368.
    Bytes b = Zeros(368);
    Put(b, 0, "00000170 00000005 00000001 00000002");
    Put(b, 264, "00000007");
    Put(b, 292, "00000008 00000009 0000000A");
    Put(b, 304, "A1A2A3A4");
    return b;
}
// The same scheme in host order. The bytes at 304 are not numbers, so they are equal in both
// forms.
Bytes SchemeApi() {
    Bytes b = Zeros(368);
    PutLE32(b, 0, 368);
    PutLE32(b, 4, 5);
    PutLE32(b, 8, 1);
    PutLE32(b, 12, 2);
    PutLE32(b, 264, 7);
    PutLE32(b, 292, 8);
    PutLE32(b, 296, 9);
    PutLE32(b, 300, 10);
    Put(b, 304, "A1A2A3A4");
    return b;
}
// File list: count 2, entries of 36 bytes and a word, two trailing words.
Bytes FileListApi(uint32_t count) {
    // The record holds 20 entries of 40 bytes from offset 4, so the trailing words start at 804.
    // `count` changes the count word alone: with 0 the two names are still there, and a refusal is
    // due to the count.
    Bytes b = Zeros(812);
    PutLE32(b, 0, count);
    PutText(b, 4, "room1-0001.mp4");
    PutLE32(b, 40, 0x11);
    PutText(b, 44, "room1-0002.mp4");
    PutLE32(b, 80, 0x22);
    PutLE32(b, 804, 3);
    PutLE32(b, 808, 4);
    return b;
}
// The wire form for a count of 2; the names are plain text and stay as they are.
Bytes FileListWire() {
    Bytes b = Zeros(812);
    Put(b, 0, "00000002");
    PutText(b, 4, "room1-0001.mp4");
    Put(b, 40, "00000011");
    PutText(b, 44, "room1-0002.mp4");
    Put(b, 80, "00000022");
    Put(b, 804, "00000003 00000004");
    return b;
}
// Burning state: a word, then four entries of four words and 8 bytes that are not carried (the first and last set).
Bytes StateWire() {
    Bytes b = Zeros(124);
    // Entries are 24 bytes from offset 4, so the fourth starts at 4 + 3 * 24 = 76. The FF bytes
    // fill the part that is not carried, to show up if it were copied.
    Put(b, 0, "00000001 0000000A 0000000B 0000000C 0000000D FFFFFFFFFFFFFFFF");
    Put(b, 76, "00000021 00000022 00000023 00000024 FFFFFFFFFFFFFFFF");
    return b;
}
// Where the wire has FF bytes this record has zeros: the export must clear that part and not leave
// the caller's 0xEE there.
Bytes StateApi() {
    Bytes b = Zeros(124);
    PutLE32(b, 0, 1);
    // Writes 0x0A to 0x0D at 4, 8, 12 and 16.
    for (uint32_t i = 0; i < 4; ++i) PutLE32(b, 4 + 4 * i, 0x0A + i);
    for (uint32_t i = 0; i < 4; ++i) PutLE32(b, 76 + 4 * i, 0x21 + i);
    return b;
}
// Picture-in-picture: three bytes, then three entries {byte, 3 unused, two 16-bit values}.
Bytes PipWire() { return Hex("01 02 03 00  05 FF FF FF 0010 0020  06 00 00 00 0030 0040  07 00 00 00 0050 0060"); }
// Compared with PipWire, the three FF bytes of the first entry are zeros and the 16-bit values are
// swapped: 0x0010 lies here as 10 00.
Bytes PipApi() { return Hex("01 02 03 00  05 00 00 00 1000 2000  06 00 00 00 3000 4000  07 00 00 00 5000 6000"); }
// System information: three words, two 16-bit pairs 32 bytes apart (the bytes behind each pair are not carried),
// a word at 76.
Bytes InfoWire(bool filler = true) {
    // With the filler this is a reply, whose extra bytes a get must drop; without it, the record a
    // set must send and the store must hold.
    Bytes b = Zeros(320);
    Put(b, 0, "00000001 00000002 00000003 0011 0012");
    Put(b, 44, "0021 0022");
    if (filler) {
        // Directly behind the pairs, which end at 16 and at 48: a copy that runs on by one value
        // would pick these bytes up.
        Put(b, 16, "FFFF");
        Put(b, 48, "FFFF");
    }
    Put(b, 76, "00000099");
    return b;
}
Bytes InfoApi() {
    Bytes b = Zeros(320);
    PutLE32(b, 0, 1);
    PutLE32(b, 4, 2);
    PutLE32(b, 8, 3);
    // Two values of 2 bytes, 0x11 at 12 and 0x12 at 14; the next loop does the same 32 bytes
    // further on.
    for (uint16_t i = 0; i < 2; ++i) PutLE16(b, 12 + 2 * i, (uint16_t)(0x11 + i));
    for (uint16_t i = 0; i < 2; ++i) PutLE16(b, 44 + 2 * i, (uint16_t)(0x21 + i));
    PutLE32(b, 76, 0x99);
    return b;
}

// Physical disk entry (172 bytes): a 16-bit id, two bytes, 40 text bytes, two words, 16 text bytes, a 16-bit value.
Bytes PDWire(uint8_t id) {
    Bytes b = Zeros(172);
    Put(b, 0, "00");
    // The id is the low byte of a 16-bit value sent high byte first, so it goes to offset 1.
    b[1] = id;
    Put(b, 2, "0102");
    PutText(b, 4, "disk model");
    Put(b, 44, "00000100 00000200");
    PutText(b, 52, "fw-1");
    Put(b, 68, "0003");
    return b;
}
// The entry as the caller gets it: the id, the two words and the value at 68 are in host order,
// the bytes at 2 and the texts are unchanged.
Bytes PDApi(uint8_t id) {
    Bytes b = Zeros(172);
    PutLE16(b, 0, id);
    Put(b, 2, "0102");
    PutText(b, 4, "disk model");
    PutLE32(b, 44, 0x100);
    PutLE32(b, 48, 0x200);
    PutText(b, 52, "fw-1");
    PutLE16(b, 68, 3);
    return b;
}
// Array entry (192 bytes): a 16-bit id, two bytes, four words, 16 text bytes.
Bytes ArrayWire(uint8_t id) {
    Bytes b = Zeros(192);
    // Low byte of the 16-bit id; the two bytes behind it stay zero.
    b[1] = id;
    Put(b, 4, "00000001 00000002 00000003 00000004");
    PutText(b, 20, "array");
    return b;
}
Bytes ArrayApi(uint8_t id) {
    Bytes b = Zeros(192);
    PutLE16(b, 0, id);
    // Gives the words 1 to 4 at offsets 4, 8, 12 and 16.
    for (uint32_t i = 0; i < 4; ++i) PutLE32(b, 4 + 4 * i, i + 1);
    PutText(b, 20, "array");
    return b;
}
// Virtual disk entry (144 bytes): a 16-bit id, two bytes, a 16-bit value, a byte, two texts, four words.
Bytes VDWire(uint8_t id) {
    Bytes b = Zeros(144);
    b[1] = id;
    // The 16-bit value 9 and, in the same string, the byte 4 at offset 6, which has no byte order
    // to change.
    Put(b, 4, "0009 04");
    PutText(b, 8, "vd");
    PutText(b, 24, "array");
    Put(b, 40, "00000001 00000002 00000003 00000004");
    return b;
}
// Mixed sizes lie close together here: the value at 4 is swapped as two bytes, the byte at 6 is
// left alone.
Bytes VDApi(uint8_t id) {
    Bytes b = Zeros(144);
    PutLE16(b, 0, id);
    PutLE16(b, 4, 9);
    b[6] = 4;
    PutText(b, 8, "vd");
    PutText(b, 24, "array");
    for (uint32_t i = 0; i < 4; ++i) PutLE32(b, 40 + 4 * i, i + 1);
    return b;
}
// A list record: size word, count word, entries, zero bytes to `size`.
Bytes ListApi(uint32_t size, uint32_t count, std::initializer_list<Bytes> entries) {
    // The size word exists in the caller's record alone; the replies begin with the count. The
    // export must add the size and move the entries from offset 4 to offset 8.
    Bytes b = Zeros(8);
    PutLE32(b, 0, size);
    PutLE32(b, 4, count);
    for (const Bytes &e : entries) b.insert(b.end(), e.begin(), e.end());
    // Entries beyond the count must read as zero. For two disks the record has 8 + 2 * 172 = 352
    // bytes of content and zeros up to 2760. `size` must not be smaller than the content, or
    // resize would cut entries off.
    b.resize(size, 0);
    return b;
}
// Space allocation entry (16 bytes): a 16-bit value, a byte, two words at 8.
Bytes SpaceWire(uint8_t v) {
    Bytes b = Zeros(16);
    // Low byte of the 16-bit value; the byte at 2 is not part of it.
    b[1] = v;
    b[2] = 0x40;
    Put(b, 8, "00000001 00000002");
    return b;
}
// Offsets 3 to 7 are zero in both forms; the words start at 8.
Bytes SpaceApi(uint8_t v) {
    Bytes b = Zeros(16);
    PutLE16(b, 0, v);
    b[2] = 0x40;
    PutLE32(b, 8, 1);
    PutLE32(b, 12, 2);
    return b;
}
// Array operation (72 bytes): two bytes, a 16-bit value, sixteen 16-bit disks, 20 bytes as they are.
Bytes ArrayParamApi() {
    // Starts from 0xEE instead of zero. The last bytes set end at 36 + 20 = 56, so the 16 bytes
    // behind them stay EE, and ArrayParamWire expects zeros there: reserved bytes of the caller
    // are not to be sent.
    Bytes b = Fill(72);
    Put(b, 0, "0102");
    PutLE16(b, 2, 0x0304);
    // Disks 1 to 16 as 16-bit values at offsets 4 to 34.
    for (uint16_t i = 0; i < 16; ++i) PutLE16(b, 4 + 2 * i, (uint16_t)(i + 1));
    Put(b, 36, "0102030405060708090A0B0C0D0E0F1011121314");
    return b;
}
Bytes ArrayParamWire() {
    Bytes b = Zeros(72);
    Put(b, 0, "0102 0304");
    // The same disk numbers with the high byte first, so each number lands in the second byte of
    // its pair.
    for (uint16_t i = 0; i < 16; ++i) b[4 + 2 * i + 1] = (uint8_t)(i + 1);
    Put(b, 36, "0102030405060708090A0B0C0D0E0F1011121314");
    return b;
}

// ---- every export ------------------------------------------------------------------------------------------

TEST_F(InquestRaidExportTest, EveryInquestExportSendsItsRequestAndConvertsItsReply) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    // No reply can pass by accident: the records the cases check hold 0xEE and not a zero or an
    // earlier value.
    memset(&r, 0xEE, sizeof r);
    static NET_VIG_INQUEST_ROOM room3 = {3, {0, 0, 0}};
    // Static because the lambdas in the table capture nothing; they are filled below, on each run
    // of the test.
    static Bytes scheme, list, pip, info, message, key;
    scheme = SchemeApi();
    list = FileListApi(2);
    pip = PipApi();
    info = InfoApi();
    message = Bytes(44, 0);
    memcpy(message.data(), "interview starts", 16);
    // The text ends at byte 16, and this sets the last of the 44 bytes. The expected request
    // carries it too, so the message is sent at its full length and not just up to the first zero.
    message[43] = 0x5A;
    // Sixteen key bytes, then 64 bytes that must not be sent: the request is expected to hold
    // zeros in their place.
    key = Cat({Hex("000102030405060708090A0B0C0D0E0F"), Bytes(64, 0x77)});

    // The burning commands without a room send their number low byte first: StopCDW sends
    // 0x01020304 as 04030201. The _V30 commands put the room header in front and send the number
    // high byte first. In the last row only the first four bytes of the version reply count; the
    // 60 bytes of 0x66 behind them must come back as zeros.
    const std::vector<Case> cases = {
        {"GetCDRWScheme", [](LONG u) { return NET_VIG_InquestGetCDRWScheme(u, r.scheme); }, 0x20C00, {},
         SchemeWire(), TRUE, 0, [] { EXPECT_EQ(Head(r.scheme, 368), SchemeApi()); }},
        {"SetCDRWScheme", [](LONG u) { return NET_VIG_InquestSetCDRWScheme(u, scheme.data()); }, 0x20C01,
         SchemeWire(), {}, TRUE, 0, nullptr},
        {"DeleteFile", [](LONG u) { return NET_VIG_InquestDeleteFile(u, list.data()); }, 0x30D0A, FileListWire(), {},
         TRUE, 0, nullptr},
        {"CDWByFile", [](LONG u) { return NET_VIG_InquestCDWByFile(u, list.data()); }, 0x30D0B, FileListWire(), {},
         TRUE, 0, nullptr},
        {"DeleteFile_V30", [](LONG u) { return NET_VIG_InquestDeleteFile_V30(u, &room3, list.data()); }, 0x30D22,
         Cat({Room(3), FileListWire()}), {}, TRUE, 0, nullptr},
        {"StartCDW 1", [](LONG u) { return NET_VIG_InquestStartCDW(u, 1); }, 0x30D03, Hex("01000000"), {}, TRUE, 0,
         nullptr},
        {"StopCDW", [](LONG u) { return NET_VIG_InquestStopCDW(u, 0x01020304); }, 0x30D04, Hex("04030201"), {},
         TRUE, 0, nullptr},
        {"StartCDW_V30 1", [](LONG u) { return NET_VIG_InquestStartCDW_V30(u, &room3, 1); }, 0x30D29,
         Cat({Room(3), Hex("00000001")}), {}, TRUE, 0, nullptr},
        {"StopCDW_V30", [](LONG u) { return NET_VIG_InquestStopCDW_V30(u, &room3, 0x01020304); }, 0x30D2A,
         Cat({Room(3), Hex("01020304")}), {}, TRUE, 0, nullptr},
        {"GetCDWState", [](LONG u) { return NET_VIG_InquestGetCDWState(u, r.state); }, 0x30D0D, {}, StateWire(), TRUE,
         0, [] { EXPECT_EQ(Head(r.state, 124), StateApi()); }},
        {"GetCDWState_V30",
         [](LONG u) {
             // The case before has just filled this buffer with the same expected record, so
             // without a new fill this one would pass even if the export wrote nothing.
             memset(r.state, 0xEE, sizeof r.state);
             return NET_VIG_InquestGetCDWState_V30(u, &room3, r.state);
         },
         0x30D2B, Room(3), StateWire(), TRUE, 0, [] { EXPECT_EQ(Head(r.state, 124), StateApi()); }},
        {"GetPIPStatus", [](LONG u) { return NET_VIG_InquestGetPIPStatus(u, r.pip); }, 0x30D0E, {}, PipWire(), TRUE,
         0, [] { EXPECT_EQ(Head(r.pip, 28), PipApi()); }},
        {"SetPIPStatus", [](LONG u) { return NET_VIG_InquestSetPIPStatus(u, pip.data()); }, 0x30D0F,
         Hex("01 02 03 00  05 00 00 00 0010 0020  06 00 00 00 0030 0040  07 00 00 00 0050 0060"), {}, TRUE, 0,
         nullptr},
        {"GetPIPStatus_V30",
         [](LONG u) {
             // Filled again for the same reason: the get without a room has already left the right
             // answer here.
             memset(r.pip, 0xEE, sizeof r.pip);
             return NET_VIG_InquestGetPIPStatus_V30(u, &room3, r.pip);
         },
         0x30D23, Room(3), PipWire(), TRUE, 0, [] { EXPECT_EQ(Head(r.pip, 28), PipApi()); }},
        {"SetPIPStatus_V30", [](LONG u) { return NET_VIG_InquestSetPIPStatus_V30(u, &room3, pip.data()); }, 0x30D24,
         Cat({Room(3), Hex("01 02 03 00  05 00 00 00 0010 0020  06 00 00 00 0030 0040  07 00 00 00 0050 0060")}),
         {}, TRUE, 0, nullptr},
        {"GetSystemInfo", [](LONG u) { return NET_VIG_InquestGetSystemInfo(u, r.info); }, 0x30D25, {}, InfoWire(),
         TRUE, 0, [] { EXPECT_EQ(Head(r.info, 320), InfoApi()); }},
        {"SetSystemInfo", [](LONG u) { return NET_VIG_InquestSetSystemInfo(u, info.data()); }, 0x30D26,
         InfoWire(false), {}, TRUE, 0, nullptr},
        {"SendMessage", [](LONG u) { return NET_VIG_InquestSendMessage(u, &room3, (char *)message.data()); },
         0x30D05, Cat({Room(3), message, Zeros(46)}), {}, TRUE, 0, nullptr},
        {"CheckSecretKey", [](LONG u) { return NET_VIG_InquestCheckSecretKey(u, &r.word); }, 0x30E13, {},
         Hex("00000001"), TRUE, 0, [] { EXPECT_EQ(r.word, 1u); }},
        {"SetSecretKey", [](LONG u) { return NET_VIG_InquestSetSecretKey(u, key.data()); }, 0x30E14,
         Cat({Hex("000102030405060708090A0B0C0D0E0F"), Zeros(64)}), {}, TRUE, 0, nullptr},
        {"StreamEncrypt", [](LONG u) { return NET_VIG_InquestStreamEncrypt(u, 3, 1); }, 0x30E11,
         Hex("00000003 00000001"), {}, TRUE, 0, nullptr},
        {"GetEncryptState", [](LONG u) { return NET_VIG_InquestGetEncryptState(u, 2, &r.word); }, 0x30E12,
         Hex("00000002"), Hex("00000100"), TRUE, 0, [] { EXPECT_EQ(r.word, 0x100u); }},
        {"GetDeviceVersion", [](LONG u) { return NET_VIG_InquestGetDeviceVersion(u, r.version); }, 0x30D28, {},
         Cat({Hex("03010007"), Bytes(60, 0x66)}), TRUE, 0,
         [] { EXPECT_EQ(Head(r.version, 64), Cat({Hex("03010007"), Zeros(60)})); }},
    };
    RunCases(*m_sim, u, cases);
}

TEST_F(InquestRaidExportTest, EveryRaidExportSendsItsRequestAndConvertsItsReply) {
    const LONG u = LoginTo(kNewVersion, true);
    ASSERT_GE(u, 0);
    memset(&r, 0xEE, sizeof r);
    static Bytes arrayParam, vdParam, spare;
    arrayParam = ArrayParamApi();
    vdParam = Fill(44);
    // In host order: the 16-bit value 1 lies as 01 00 and is sent as 0001, while the bytes 0A and
    // 0B stay as they are.
    Put(vdParam, 0, "0100 0A0B");
    PutLE32(vdParam, 4, 0x1000);
    PutLE32(vdParam, 8, 0x2000);
    // Nine bytes, so the terminator is copied as well. Behind it the buffer still holds EE, and
    // the request is expected to have zeros there: the text is to be sent up to its end and
    // padded.
    memcpy(vdParam.data() + 12, "volume-1\0", 9);
    spare = Fill(12);
    PutLE16(spare, 0, 2);
    PutLE16(spare, 2, 1);
    // Offsets 5 to 11 keep their 0xEE here and are expected as seven zeros in the request.
    spare[4] = 1;

    // The list replies are a count and its entries: two arrays make 4 + 2 * 192 = 388 bytes.
    // GetArraySpaceAlloc differs: its count is a single byte in front, equal on the wire and in
    // the caller's record. CalcArraySize gets its 64-bit result as two words, the upper one first,
    // so 1 and 2 mean (1 << 32) + 2.
    const std::vector<Case> cases = {
        {"GetPDList", [](LONG u) { return NET_VIG_GetPDList(u, r.pd); }, 0x111123, {},
         Cat({Hex("00000002"), PDWire(1), PDWire(2)}), TRUE, 0,
         [] { EXPECT_EQ(Head(r.pd, 2760), ListApi(2760, 2, {PDApi(1), PDApi(2)})); }},
        {"GetArrayList 2 arrays in 388 bytes", [](LONG u) { return NET_VIG_GetArrayList(u, r.arrays); }, 0x111105,
         {}, Cat({Hex("00000002"), ArrayWire(1), ArrayWire(2)}), TRUE, 0,
         [] { EXPECT_EQ(Head(r.arrays, 1544), ListApi(1544, 2, {ArrayApi(1), ArrayApi(2)})); }},
        {"GetVDList", [](LONG u) { return NET_VIG_GetVDList(u, r.vd); }, 0x111114, {},
         Cat({Hex("00000001"), VDWire(7)}), TRUE, 0,
         [] { EXPECT_EQ(Head(r.vd, 18440), ListApi(18440, 1, {VDApi(7)})); }},
        {"GetArraySpaceAlloc", [](LONG u) { return NET_VIG_GetArraySpaceAlloc(u, 7, r.space); }, 0x111116,
         Hex("00000007"), Cat({Hex("02000000"), SpaceWire(1), SpaceWire(2)}), TRUE, 0,
         [] {
             // Filled entries end at 4 + 2 * 16 = 36; the rest of the 2052 bytes must be cleared
             // by the export.
             Bytes want = Cat({Hex("02000000"), SpaceApi(1), SpaceApi(2)});
             want.resize(2052, 0);
             EXPECT_EQ(Head(r.space, 2052), want);
         }},
        {"DelArray", [](LONG u) { return NET_VIG_DelArray(u, 5); }, 0x111102, Hex("00000005"), {}, TRUE, 0, nullptr},
        {"CreateArray", [](LONG u) { return NET_VIG_CreateArray(u, arrayParam.data()); }, 0x111101, ArrayParamWire(),
         {}, TRUE, 0, nullptr},
        {"MigrateArray", [](LONG u) { return NET_VIG_MigrateArray(u, arrayParam.data()); }, 0x111104,
         ArrayParamWire(), {}, TRUE, 0, nullptr},
        {"RebuildArray", [](LONG u) { return NET_VIG_RebuildArray(u, arrayParam.data()); }, 0x111103,
         ArrayParamWire(), {}, TRUE, 0, nullptr},
        {"CalcArraySize", [](LONG u) { return NET_VIG_CalcArraySize(u, arrayParam.data(), &r.size); }, 0x111107,
         ArrayParamWire(), Hex("00000001 00000002"), TRUE, 0, [] { EXPECT_EQ(r.size, (1ull << 32) + 2); }},
        {"CreateVD", [](LONG u) { return NET_VIG_CreateVD(u, vdParam.data()); }, 0x111111,
         Cat({Hex("0001 0A0B 00001000 00002000"), Bytes({'v', 'o', 'l', 'u', 'm', 'e', '-', '1'}), Zeros(24)}), {},
         TRUE, 0, nullptr},
        {"DelVD", [](LONG u) { return NET_VIG_DelVD(u, 3); }, 0x111112, Hex("00000003"), {}, TRUE, 0, nullptr},
        {"RepairVD", [](LONG u) { return NET_VIG_RepairVD(u, 4); }, 0x111113, Hex("00000004"), {}, TRUE, 0, nullptr},
        {"SetSpareDisk", [](LONG u) { return NET_VIG_SetSpareDisk(u, spare.data()); }, 0x111100,
         Cat({Hex("0002 0001 01"), Zeros(7)}), {}, TRUE, 0, nullptr},
    };
    RunCases(*m_sim, u, cases);
}

// ---- older devices and the version probe -------------------------------------------------------------------

TEST_F(InquestRaidExportTest, OlderDevicesTakeTheOlderCommandsWithoutTheRoom) {
    const LONG u = LoginTo(kOldVersion);
    ASSERT_GE(u, 0);
    memset(&r, 0xEE, sizeof r);
    // Room 2 is passed in but appears in none of the expected requests: the older commands have no
    // place for it.
    static NET_VIG_INQUEST_ROOM room2 = {2, {0, 0, 0}};
    static Bytes list, pip;
    list = FileListApi(2);
    pip = PipApi();
    // The expected commands and contents are those of the exports without _V30, down to the byte
    // order: StopCDW_V30 sends 0x0A0B low byte first as 0B0A0000.
    const std::vector<Case> cases = {
        {"DeleteFile_V30", [](LONG u) { return NET_VIG_InquestDeleteFile_V30(u, &room2, list.data()); }, 0x30D0A,
         FileListWire(), {}, TRUE, 0, nullptr},
        {"StartCDW_V30", [](LONG u) { return NET_VIG_InquestStartCDW_V30(u, &room2, 1); }, 0x30D03,
         Hex("01000000"), {}, TRUE, 0, nullptr},
        {"StopCDW_V30", [](LONG u) { return NET_VIG_InquestStopCDW_V30(u, &room2, 0x0A0B); }, 0x30D04,
         Hex("0B0A0000"), {}, TRUE, 0, nullptr},
        {"GetCDWState_V30", [](LONG u) { return NET_VIG_InquestGetCDWState_V30(u, &room2, r.state); }, 0x30D0D, {},
         StateWire(), TRUE, 0, [] { EXPECT_EQ(Head(r.state, 124), StateApi()); }},
        {"GetPIPStatus_V30", [](LONG u) { return NET_VIG_InquestGetPIPStatus_V30(u, &room2, r.pip); }, 0x30D0E, {},
         PipWire(), TRUE, 0, [] { EXPECT_EQ(Head(r.pip, 28), PipApi()); }},
        {"SetPIPStatus_V30", [](LONG u) { return NET_VIG_InquestSetPIPStatus_V30(u, &room2, pip.data()); }, 0x30D0F,
         Hex("01 02 03 00  05 00 00 00 0010 0020  06 00 00 00 0030 0040  07 00 00 00 0050 0060"), {}, TRUE, 0,
         nullptr},
    };
    RunCases(*m_sim, u, cases);
}

// A recorder without the version command is probed with the burning scheme.
TEST_F(InquestRaidExportTest, DeviceVersionFallsBackToTheBurningSchemeProbe) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    struct VersionCase {
        const char *name;
        // The status the device gives to the version command itself; the two other numbers follow
        // from how the export reacts to it.
        uint32_t versionStatus;
        uint32_t probeStatus;  // 0: the probe must not be sent
        BOOL result;
        int error;
        Bytes version;
    };
    // Status 13 alone leads on. On the version command it starts the probe; on the probe it means
    // that neither is known, which is a success with an all-zero version. Any other refusal ends
    // the call with its error, 19 here, and after the version command no probe is sent. A probe
    // that succeeds gives version 01 01.
    const VersionCase cases[] = {
        {"scheme known: 1.1", kStatusUnsupported, 1, TRUE, 0, Cat({Hex("0101"), Zeros(62)})},
        {"neither known: all zero", kStatusUnsupported, kStatusUnsupported, TRUE, 0, Zeros(64)},
        {"probe fails otherwise", kStatusUnsupported, kStatusOther, FALSE, 19, Zeros(64)},
        {"version command fails otherwise", kStatusOther, 0, FALSE, 19, Zeros(64)},
    };
    for (const VersionCase &c : cases) {
        SCOPED_TRACE(c.name);
        Script(0x30D28, {}, c.versionStatus);
        // Where no probe is expected the scheme is still scripted to succeed, so a probe sent by
        // mistake would go through and be caught by the number of requests below.
        Script(0x20C00, SchemeWire(), c.probeStatus ? c.probeStatus : 1);
        uint8_t version[64];
        // All rows expect zeros in the unused bytes, even those that fail, so this fill shows
        // whether the output was cleared before the device was asked.
        memset(version, 0xEE, sizeof version);
        // Counted anew for each case, since the login and the earlier cases have left requests in
        // the list.
        const size_t before = Requests().size();
        EXPECT_EQ(NET_VIG_InquestGetDeviceVersion(u, version), c.result);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_EQ(Head(version, 64), c.version) << "the output is cleared first";
        const std::vector<Request> sent = Requests();
        // Two requests with the probe, one without; the assert also guards the indexing below.
        ASSERT_EQ(sent.size(), before + (c.probeStatus ? 2 : 1));
        EXPECT_EQ(sent[before].command, 0x30D28u);
        if (c.probeStatus) {
            EXPECT_EQ(sent[before + 1].command, 0x20C00u);
            // The probe is a plain get of the scheme, so it carries no content.
            EXPECT_TRUE(sent[before + 1].content.empty());
        }
    }
}

// A set followed by a get of the same record against the recorder's store
// gives the record back; the device holds the literal wire record.
TEST_F(InquestRaidExportTest, SetThenGetAgainstTheRecorderStore) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    // The store takes over the answers from here on, so a get returns what the set before it has
    // sent and not a scripted record.
    const std::shared_ptr<devsim::ConfigStore> store = devsim::InstallInquestRecorderRecords(*m_sim);
    struct RoundTrip {
        const char *name;
        std::function<BOOL(LONG, void *)> set;
        std::function<BOOL(LONG, void *)> get;
        // The store files a record under the command of its get, also when the record arrived
        // through the set command.
        uint32_t getCommand;
        Bytes api;
        Bytes wire;
    };
    const RoundTrip cases[] = {
        {"CD burning scheme", NET_VIG_InquestSetCDRWScheme, NET_VIG_InquestGetCDRWScheme, 0x20C00, SchemeApi(),
         SchemeWire()},
        {"picture-in-picture", NET_VIG_InquestSetPIPStatus, NET_VIG_InquestGetPIPStatus, 0x30D0E, PipApi(),
         Hex("01 02 03 00  05 00 00 00 0010 0020  06 00 00 00 0030 0040  07 00 00 00 0050 0060")},
        {"system information", NET_VIG_InquestSetSystemInfo, NET_VIG_InquestGetSystemInfo, 0x30D25, InfoApi(),
         InfoWire(false)},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the exports take a pointer to non-const and c.api is needed again for
        // the comparison.
        Bytes in = c.api;
        ASSERT_TRUE(c.set(u, in.data())) << LastError();
        // Checked before the get: two conversions that are wrong in the same way would cancel out
        // in the round trip, but not in the stored wire record.
        EXPECT_EQ(store->Stored(c.getCommand, 0), c.wire);
        // Starts as EE throughout, so the comparison fails for a byte the get does not write.
        Bytes out = Fill(c.api.size());
        ASSERT_TRUE(c.get(u, out.data())) << LastError();
        EXPECT_EQ(out, c.api);
    }
}

// ---- refusals ----------------------------------------------------------------------------------------------

TEST_F(InquestRaidExportTest, RepliesAndArgumentsTheExportsRefuse) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    // The checks made by `untouched` compare with 0xEE, so this must come before the cases, and no
    // case here may succeed in writing to r.
    memset(&r, 0xEE, sizeof r);
    static NET_VIG_INQUEST_ROOM room1 = {1, {0, 0, 0}};
    static Bytes emptyList;
    // Count 0 with two entries still filled in: the count alone has to cause the refusal.
    emptyList = FileListApi(0);
    static Bytes message(44, 'm');
    // Every record below stays as the caller left it.
    auto untouched = [](const void *record, size_t n) {
        // Captures the address and not the content, so the record is read when the check runs,
        // after the call.
        return [record, n] { EXPECT_EQ(Head(record, n), Fill(n)); };
    };
    // Announces three disks and holds two: 4 + 2 * 172 = 348 bytes where 520 are needed.
    const Bytes threePD = Cat({Hex("00000003"), PDWire(1), PDWire(2)});

    // A command of 0 marks the rows in which nothing may be sent. The list rows fix the order of
    // two checks. A count that does not match the reply gives 6, also for 0xFFFFFFFF, which is far
    // more than the record holds; 43 comes when the reply is consistent but too large, as with 17
    // disks for 16 entries. GetArrayList refuses even one byte too many, 389 in place of 388.
    const std::vector<Case> cases = {
        // Inquest: missing records, rooms, messages and empty file lists send nothing.
        {"DeleteFile count 0", [](LONG u) { return NET_VIG_InquestDeleteFile(u, emptyList.data()); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"DeleteFile null", [](LONG u) { return NET_VIG_InquestDeleteFile(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"CDWByFile count 0", [](LONG u) { return NET_VIG_InquestCDWByFile(u, emptyList.data()); }, 0, {}, {}, FALSE,
         17, nullptr},
        {"DeleteFile_V30 null room",
         [](LONG u) { return NET_VIG_InquestDeleteFile_V30(u, nullptr, FileListApi(2).data()); }, 0, {}, {}, FALSE,
         17, nullptr},
        {"DeleteFile_V30 count 0", [](LONG u) { return NET_VIG_InquestDeleteFile_V30(u, &room1, emptyList.data()); },
         0, {}, {}, FALSE, 17, nullptr},
        {"StartCDW_V30 null room", [](LONG u) { return NET_VIG_InquestStartCDW_V30(u, nullptr, 1); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"GetCDWState_V30 null room", [](LONG u) { return NET_VIG_InquestGetCDWState_V30(u, nullptr, r.state); }, 0,
         {}, {}, FALSE, 17, untouched(r.state, 124)},
        {"GetCDRWScheme null", [](LONG u) { return NET_VIG_InquestGetCDRWScheme(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"SetSystemInfo null", [](LONG u) { return NET_VIG_InquestSetSystemInfo(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"SetPIPStatus_V30 null layout", [](LONG u) { return NET_VIG_InquestSetPIPStatus_V30(u, &room1, nullptr); },
         0, {}, {}, FALSE, 17, nullptr},
        {"SendMessage null room", [](LONG u) { return NET_VIG_InquestSendMessage(u, nullptr, (char *)"m"); }, 0, {},
         {}, FALSE, 17, nullptr},
        {"SendMessage null message", [](LONG u) { return NET_VIG_InquestSendMessage(u, &room1, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"CheckSecretKey null", [](LONG u) { return NET_VIG_InquestCheckSecretKey(u, nullptr); }, 0, {}, {}, FALSE,
         17, nullptr},
        {"SetSecretKey null", [](LONG u) { return NET_VIG_InquestSetSecretKey(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"GetEncryptState null", [](LONG u) { return NET_VIG_InquestGetEncryptState(u, 1, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"GetDeviceVersion null", [](LONG u) { return NET_VIG_InquestGetDeviceVersion(u, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"SetSDKSecretKey null", [](LONG u) { return NET_VIG_SetSDKSecretKey(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"a device refusal keeps its error", [](LONG u) { return NET_VIG_InquestGetSystemInfo(u, r.info); }, 0x30D25,
         {}, {}, FALSE, 23, untouched(r.info, 320), kStatusUnsupported},
        // Lists: a count the reply does not hold, or more than the caller's record holds.
        {"GetArrayList 2 arrays in 389 bytes", [](LONG u) { return NET_VIG_GetArrayList(u, r.arrays); }, 0x111105,
         {}, Cat({Hex("00000002"), ArrayWire(1), ArrayWire(2), Hex("00")}), FALSE, 6, untouched(r.arrays, 1544)},
        {"GetPDList count beyond the reply", [](LONG u) { return NET_VIG_GetPDList(u, r.pd); }, 0x111123, {},
         threePD, FALSE, 6, untouched(r.pd, 2760)},
        {"GetPDList shorter than its count", [](LONG u) { return NET_VIG_GetPDList(u, r.pd); }, 0x111123, {},
         Hex("0000"), FALSE, 6, untouched(r.pd, 2760)},
        {"GetPDList 17 disks", [](LONG u) { return NET_VIG_GetPDList(u, r.pd); }, 0x111123, {},
         Cat({Hex("00000011"), Bytes(17 * 172, 0)}), FALSE, 43, untouched(r.pd, 2760)},
        {"GetVDList count 0xFFFFFFFF", [](LONG u) { return NET_VIG_GetVDList(u, r.vd); }, 0x111114, {},
         Cat({Hex("FFFFFFFF"), VDWire(1)}), FALSE, 6, untouched(r.vd, 18440)},
        {"GetVDList null", [](LONG u) { return NET_VIG_GetVDList(u, nullptr); }, 0, {}, {}, FALSE, 17, nullptr},
        {"GetArraySpaceAlloc count beyond the reply", [](LONG u) { return NET_VIG_GetArraySpaceAlloc(u, 1, r.space); },
         0x111116, Hex("00000001"), Cat({Hex("03000000"), SpaceWire(1), SpaceWire(2)}), FALSE, 6,
         untouched(r.space, 2052)},
        {"GetArraySpaceAlloc shorter than the count byte",
         [](LONG u) { return NET_VIG_GetArraySpaceAlloc(u, 1, r.space); }, 0x111116, Hex("00000001"), Hex("00"),
         FALSE, 6, untouched(r.space, 2052)},
        {"GetArraySpaceAlloc null", [](LONG u) { return NET_VIG_GetArraySpaceAlloc(u, 1, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        // Array operations: missing records.
        {"CreateArray null", [](LONG u) { return NET_VIG_CreateArray(u, nullptr); }, 0, {}, {}, FALSE, 17, nullptr},
        {"CalcArraySize null size", [](LONG u) { return NET_VIG_CalcArraySize(u, ArrayParamApi().data(), nullptr); },
         0, {}, {}, FALSE, 17, nullptr},
        {"CreateVD null", [](LONG u) { return NET_VIG_CreateVD(u, nullptr); }, 0, {}, {}, FALSE, 17, nullptr},
        {"SetSpareDisk null", [](LONG u) { return NET_VIG_SetSpareDisk(u, nullptr); }, 0, {}, {}, FALSE, 17, nullptr},
        {"DelArray refused", [](LONG u) { return NET_VIG_DelArray(u, 9); }, 0x111102, Hex("00000009"), {}, FALSE, 19,
         nullptr, kStatusOther},
    };
    RunCases(*m_sim, u, cases);
    (void)message;

    // A user id that is not logged in: its error, nothing sent.
    const size_t before = Requests().size();
    // The test has a single login, so u + 1 is no valid user. One export of each family is tried,
    // and the error just has to be set.
    EXPECT_EQ(NET_VIG_DelVD(u + 1, 1), FALSE);
    EXPECT_NE(LastError(), 0);
    EXPECT_EQ(NET_VIG_InquestStartCDW(u + 1, 1), FALSE);
    EXPECT_NE(LastError(), 0);
    // Both calls must fail before anything reaches the device.
    EXPECT_EQ(Requests().size(), before);
}

// The library's stream key of a login is stored for the players and sends nothing.
TEST_F(InquestRaidExportTest, LibraryStreamKeyIsStoredForTheLogin) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    const Bytes key = Hex("F0E1D2C3B4A5968778695A4B3C2D1E0F");
    // The login has already sent requests, so the count is compared and not expected to be 0.
    const size_t before = Requests().size();
    EXPECT_TRUE(NET_VIG_SetSDKSecretKey(u, key.data())) << LastError();
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(Requests().size(), before);
    // Read back from the user control itself, since no export used here returns the key.
    const uint8_t *stored = GetUserCtrl()->GetStreamKey(u);
    // Must stop the test when null, because Head reads 16 bytes through the pointer.
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Head(stored, 16), key);
}

// The rows of the exports whose time-outs differ from the command's default.
TEST(InquestRaidRows, TimeOutsAreThoseTheExportsAreSpecifiedWith) {
    std::string why;
    // The table as a whole has to be valid before single rows are looked up; the reason it gives
    // is printed on failure.
    EXPECT_TRUE(cfgcmd::ValidateRows(&why)) << why;
    struct Want {
        const char *row;
        uint32_t timeOutMs;
    };
    // Burning state may take a minute and the two virtual disk commands 15 seconds; the last two
    // rows are expected to hold 0.
    const Want wants[] = {
        {"NET_VIG_InquestGetCDWState", 60000}, {"NET_VIG_InquestGetCDWState_V30", 60000},
        {"NET_VIG_DelVD", 15000},              {"NET_VIG_RepairVD", 15000},
        {"NET_VIG_GetPDList", 0},              {"NET_VIG_InquestGetSystemInfo", 0},
    };
    for (const Want &w : wants) {
        const cfgcmd::Row *row = cfgcmd::FindRow(w.row);
        // An assert, because the next line reads through the row; a renamed export would end here
        // with its name.
        ASSERT_NE(row, nullptr) << w.row;
        EXPECT_EQ(row->timeOutMs, w.timeOutMs) << w.row;
    }
}

// ---- disk expansion and one-step configuration -------------------------------------------------------------

// Waits until `done` holds (a status that stays until the device's next step), within a generous guard.
bool WaitUntil(const std::function<bool()> &done, uint32_t guardMs = 20000) {
    // A steady clock, so a change of the system time cannot shorten or lengthen the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    // The condition is tried before the deadline is looked at, so it is tested at least once. It
    // is polled every 5 ms and may have passed in between: wait only for a state that lasts.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class RaidSessionTest : public logintest::LoginTest {
protected:
    LONG StartTaskDevice() {
        StartDevice(devsim::RaidRecorderLogin(kNewVersion));
        devsim::PolledTaskConfig config;
        // A single status packet with the value 100, the one the test waits for.
        config.packets = {devsim::PolledStatusPacket(100)};
        m_device = devsim::PolledTaskDevice::Create(config);
        // The task device is attached to the simulator before the login, so it is ready when the
        // first session starts.
        m_device->Install(*m_sim);
        const LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << LastError();
        return u;
    }
    std::shared_ptr<devsim::PolledTaskDevice> m_device;
};

TEST_F(RaidSessionTest, ExpandAndFastConfigSendTheirParametersAndReportTheDeviceStatus) {
    struct SessionCase {
        const char *name;
        // The two kinds of session share a pattern of start, progress and close, which lets one
        // loop drive both through these three functions.
        std::function<LONG(LONG)> start;
        std::function<BOOL(LONG, DWORD *)> progress;
        std::function<BOOL(LONG)> close;
        uint32_t command;
        Bytes content;
    };
    // The name given to RaidFastConfig is sent as 16 bytes: of 20 characters the last four, QRST,
    // are dropped, and "r5" is padded with 14 zeros. No terminator is sent with the long name.
    // ExpandDisk sends its number high byte first.
    const SessionCase cases[] = {
        {"expand", [](LONG u) { return NET_VIG_ExpandDisk(u, 0x01020304); }, NET_VIG_GetExpandProgress,
         NET_VIG_CloseExpandHandle, 0x111115, Hex("01020304")},
        {"fast config, 20 characters", [](LONG u) { return NET_VIG_RaidFastConfig(u, "ABCDEFGHIJKLMNOPQRST"); },
         NET_VIG_FastConfigProcess, NET_VIG_CloseFastConfig, 0x111106, Bytes({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H',
                                                                             'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'})},
        {"fast config, short name", [](LONG u) { return NET_VIG_RaidFastConfig(u, "r5"); },
         NET_VIG_FastConfigProcess, NET_VIG_CloseFastConfig, 0x111106, Cat({Bytes({'r', '5'}), Zeros(14)})},
    };
    for (const SessionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a device of its own, so Runs() below holds this session alone.
        const LONG u = StartTaskDevice();
        ASSERT_GE(u, 0);
        const LONG h = c.start(u);
        ASSERT_GE(h, 0) << LastError();
        EXPECT_EQ(LastError(), 0);
        // The device must have sent its status first; the timeout is 20 seconds.
        ASSERT_TRUE(m_device->WaitForSent(0, 1, 20000));
        DWORD status = 0;
        // A status is looked at only after the call itself succeeded. Polling is still needed
        // here: that the device has sent the packet does not mean the session has already taken it
        // in.
        EXPECT_TRUE(WaitUntil([&] { return c.progress(h, &status) && status == 100; }));
        EXPECT_EQ(LastError(), 0);
        const auto runs = m_device->Runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].command, c.command);
        EXPECT_EQ(runs[0].content, c.content);
        // Done while the handle is still open, so the 17 is due to the missing pointer and not to
        // an unknown handle, which gives 12.
        EXPECT_FALSE(c.progress(h, nullptr));
        EXPECT_EQ(LastError(), 17);
        EXPECT_TRUE(c.close(h)) << LastError();
        EXPECT_EQ(LastError(), 0);
        // The closed handle is unknown to its engine.
        EXPECT_FALSE(c.progress(h, &status));
        EXPECT_EQ(LastError(), 12);
        EXPECT_FALSE(c.close(h));
        EXPECT_EQ(LastError(), 12);
        // The session is closed before its login ends, and the login ends before the device stops.
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        // Ends this device before the next pass of the loop starts another in its place.
        m_sim->Stop();
    }
}

TEST_F(RaidSessionTest, SessionStartsAndClosesTheEnginesRefuse) {
    const LONG u = StartTaskDevice();
    ASSERT_GE(u, 0);
    // A start that is refused gives -1, since 0 is a valid handle; the closes below give FALSE.
    EXPECT_EQ(NET_VIG_RaidFastConfig(u, nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    // No session was opened in this test, so 7 is unknown to both engines.
    EXPECT_EQ(NET_VIG_CloseExpandHandle(7), FALSE);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(NET_VIG_CloseFastConfig(7), FALSE);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(NET_VIG_ExpandDisk(u + 1, 1), -1);
    EXPECT_NE(LastError(), 0);
    // None of the refused starts may have reached the device, including the one with a user that
    // is not logged in.
    EXPECT_TRUE(m_device->Runs().empty());
}

}  // namespace
