// The matrix-controller and matrix-decoder exports against a simulated
// device: one row per export with the request bytes it must send, the reply
// the device gives and what the caller's record holds afterwards; then the
// older devices' commands and lifts, the replies and arguments the exports
// refuse, the device status with its ability counts, the built-in PTZ
// protocols and the logo upload.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimConfig.h"
#include "DevSimLogo.h"
#include "CommandCases.h"
#include "LoginTestUtil.h"
#include "config/ConfigTestUtil.h"

namespace {

using devsim::LoginConfig;
using devsim::Request;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;
using configtest::BytesOf;
using configtest::Cat;
using configtest::Put;
using configtest::PutText;

// Each version word holds major and minor in its high half and a date in its low half: six bits of
// year since 2000, four of month, six of day. Here 0x2E05 gives year 11, month 8, day 5, since 11
// * 1024 + 8 * 64 + 5 = 11781.
constexpr uint32_t kNewest = 0x04012E05;     // 4.1, 2011-08-05
constexpr uint32_t kV40 = 0x040028C1;        // 4.0, 2010-03-01
// It differs from kV40 in the date alone, 0x2981 against 0x28C1, so two tests that log in with
// these words show a route that depends on the build date and not just on 4.0.
constexpr uint32_t kV40Later = 0x04002981;   // 4.0, 2010-06-01
constexpr uint32_t kOld = 0x03002000;        // before 3.0, 2008-02-28

Bytes Zeros(size_t n) { return Bytes(n, 0); }
// A text in a field of `n` bytes.
Bytes Text(const std::string &s, size_t n) {
    // The buffer starts as zeros, so whatever follows the text is zero padding. `s` may be at most
    // `n` bytes long, because the copy takes its length from `s`; a text of exactly `n` bytes ends
    // up without a terminator.
    Bytes b(n, 0);
    memcpy(b.data(), s.data(), s.size());
    return b;
}
// The bytes 0, 1, 2, ... (mod 256) after a size word.
Bytes Pattern(const std::string &sizeHex, size_t total) {
    Bytes b = Zeros(total);
    // Each byte equals its own offset, so a field copied from the wrong place shows up as a wrong
    // value. The values repeat every 256 bytes: byte 260 holds 4 again. The size word is written
    // last, over the four zeros the loop skipped.
    for (size_t i = 4; i < total; ++i) b[i] = (uint8_t)i;
    Put(b, 0, sizeHex);
    return b;
}
// The raw host bytes of a record or array are taken as they lie in memory, so a check built on
// this sees numbers in host order. `n` must stay inside the object passed.
Bytes Head(const void *record, size_t n) {
    const uint8_t *p = static_cast<const uint8_t *>(record);
    return Bytes(p, p + n);
}
// Like Head but from a byte offset, which lets a check span several fields or look at bytes that
// have no name, such as offsets 24 to 151 of a V30 source.
Bytes At(const void *record, size_t offset, size_t n) {
    const uint8_t *p = static_cast<const uint8_t *>(record) + offset;
    return Bytes(p, p + n);
}
// No terminator is written. The field has to be zeroed first, which is why the source builders
// clear each text field before calling this; otherwise the 0x77 fill would follow the text
// directly.
void SetText(char *field, const char *text) { memcpy(field, text, strlen(text)); }

// The fixture adds a login to a simulated device of a chosen version and type. The tests differ
// mainly in that choice, because the version decides which command an export sends and, for some
// exports, the type decides how a reply is converted.
class MatrixExportTest : public logintest::LoginTest {
public:
    // Public because RunCases is a free function and needs the simulator to set replies and read
    // back the recorded requests.
    devsim::Simulator &Sim() { return *m_sim; }

protected:
    // Starts the device before logging in and returns the user id. A failed login is recorded here
    // without ending the test, so each caller follows with ASSERT_GE to keep a negative id out of
    // the exports.
    LONG LoginTo(uint32_t version, uint16_t deviceType = 30) {
        LoginConfig config;
        config.deviceVersion = version;
        // The type reaches the exports through the login reply, while the version is a separate
        // setting of the simulator. The tests with types 27 and 201 rely on this to change the
        // type and leave the version alone.
        config.content = devsim::LoginContentWithAbility("DEVSIM-MATRIX-01", 4, deviceType, 0, 0, 0);
        StartDevice(config);
        LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << "login error " << LastError();
        return u;
    }
    // Used where RunCases does not fit: a call that sends two commands needs a reply for each of
    // them, and RunCases insists on exactly one request per call. Status 1 goes with the
    // successful calls in these tests.
    void Script(uint32_t command, const Bytes &content, uint32_t status = 1) {
        cmdcase::Script(*m_sim, command, content, status);
    }
};

// One export call: the command and request it must send (command 0: nothing
// may be sent), the device's reply, the result and error, and a check of the
// caller's record. `prefixOnly`: the request has the expected bytes first and
// `length` bytes in all.
struct Case {
    const char *name;
    // The argument is the login id. The rows use lambdas without captures, so the records and
    // replies they share with their test are static locals.
    std::function<BOOL(LONG)> call;
    uint32_t command;
    Bytes request;
    Bytes reply;
    // The expected return value is kept apart from `error`, since both are checked in every row: a
    // success must also leave the last error at 0.
    BOOL result;
    int error;
    // May be nullptr, which leaves the function empty, and RunCases then skips it.
    std::function<void()> check;
    // Zero asks for a full match of the request. This member and `status` stand last with default
    // values so that most rows can end at `check`.
    size_t length = 0;
    uint32_t status = 1;
};

// Runs the rows in order against one login. The rows of a table also share their static records,
// so a later row sees what an earlier one left there unless its call fills the record again.
void RunCases(MatrixExportTest &t, LONG u, const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The reply has to be in place before the call, because the export waits for its answer.
        // Rows may name the same command again with another reply, and the new one then takes
        // over.
        if (c.command) {
            devsim::Reply reply;
            reply.status = c.status;
            reply.content = c.reply;
            t.Sim().SetReply(c.command, reply);
        }
        // Counting first leaves out the login's requests and those of earlier rows, so the
        // comparison covers this call alone.
        const size_t before = t.Sim().Requests().size();
        EXPECT_EQ(c.call(u), c.result);
        // Read right after the call, before another export can change it. A row that expects 0
        // after a failed row also proves that a success resets the error.
        EXPECT_EQ(LastError(), c.error);
        const std::vector<Request> sent = t.Sim().Requests();
        // Such a row ends here, so a `check` given together with command 0 would not be run.
        if (!c.command) {
            EXPECT_EQ(sent.size(), before) << "nothing may be sent";
            continue;
        }
        // An assertion that ends the function on failure, as the lines below use the last request.
        // It returns from RunCases only: the remaining rows are skipped, but the calling test goes
        // on.
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().command, c.command);
        // The prefix form serves large records that are all zero after their first words. The
        // total length is checked separately, and the smaller of the two sizes bounds the slice,
        // so a request shorter than expected gives a failed comparison and not a read past its
        // end.
        if (c.length) {
            EXPECT_EQ(sent.back().content.size(), c.length);
            EXPECT_EQ(Bytes(sent.back().content.begin(),
                            sent.back().content.begin() + std::min(c.request.size(), sent.back().content.size())),
                      c.request);
        } else {
            EXPECT_EQ(sent.back().content, c.request);
            const Bytes &got = sent.back().content;
            // Some requests run to many thousands of bytes, where a printed mismatch is hard to
            // read, so the offset of the first difference is reported as well. If one side is just
            // a shorter copy of the other, no offset is given and the comparison above reports the
            // failure alone.
            for (size_t i = 0; i < std::min(got.size(), c.request.size()); ++i)
                if (got[i] != c.request[i]) {
                    ADD_FAILURE() << "first difference at request byte " << i;
                    break;
                }
        }
        // Runs even when the request did not match, since those checks do not stop the function,
        // so one run shows faults in both directions of the conversion.
        if (c.check) c.check();
    }
}

// ---- the records of the cases, with their device forms written from the layouts ------------------------------

// A V30 source: flag A 1 and three bytes, address A, port A 554, byte A 9 and 69 bytes, address B
// 10.0.0.7, port B 8000, source bytes 1-4, word B6, user "u", password "p"; the unnamed runs hold 0x77.
NET_VIG_DECODER_SOURCE_V30 SourceV30() {
    NET_VIG_DECODER_SOURCE_V30 s;
    // The fill is deliberately not zero: an uncarried byte that slipped into a request would show
    // as 0x77 where the expected form holds 0.
    memset(&s, 0x77, sizeof s);
    s.dwSize = sizeof s;
    s.byFlagA = 1;
    // Carried in the loop-plan form, where flag A is followed by 02 03 04, but dropped from the
    // single V30 record, whose expected request has 01 00 00 00 there.
    s.byRes1[0] = 2, s.byRes1[1] = 3, s.byRes1[2] = 4;
    memset(s.sAddressA, 0, 16);
    SetText(s.sAddressA, "192.168.1.2");
    s.wPortA = 554;
    s.byValueA = 9;
    // These 69 bytes follow the same split: they appear at bytes 35 to 103 of the loop-plan form
    // and are zeros in the single record.
    memset(s.byRes3, 0x66, sizeof s.byRes3);
    memset(s.sAddressB, 0, 16);
    SetText(s.sAddressB, "10.0.0.7");
    s.wPortB = 8000;
    // All four bytes go out in the single record, but the loop-plan form carries three, so the
    // fourth reads back as 0 from a loop plan.
    for (int i = 0; i < 4; ++i) s.bySource[i] = (BYTE)(i + 1);
    s.byValueB5 = 0;
    // Goes out low byte first, as 0B 0A, unlike the two ports, which go out high byte first: 8000
    // is 0x1F40 and is sent as 1F 40.
    s.wValueB6 = 0x0A0B;
    memset(s.sUserName, 0, 32);
    SetText(s.sUserName, "u");
    memset(s.sPassword, 0, 16);
    SetText(s.sPassword, "p");
    return s;
}

// The device form of SourceV30 in the loop-plan and extended records: first word, flag A and three bytes,
// address A, port A, byte A and 69 bytes, address B, port B, source bytes 1-3, word B6, user and password.
Bytes SourceExWire(uint32_t firstWord, size_t length) {
    // `length` is 252 for a loop-plan item. The plan-decoding items use 260, where eight further
    // bytes follow the password; the caller fills those in.
    Bytes w = Zeros(length);
    Put(w, 0, "00000000");
    // The first word is the caller's size word, high byte first, and not the length of this form.
    // A loop-plan item therefore says 492 (00 00 01 EC) although it takes up 252 bytes.
    w[0] = (uint8_t)(firstWord >> 24), w[1] = (uint8_t)(firstWord >> 16);
    w[2] = (uint8_t)(firstWord >> 8), w[3] = (uint8_t)firstWord;
    Put(w, 4, "01020304 0201A8C0");
    Put(w, 32, "022A 09");
    for (int i = 35; i < 104; ++i) w[i] = 0x66;
    Put(w, 104, "0700000A");
    Put(w, 128, "1F40 010203");
    Put(w, 138, "0B0A");
    // The user name takes 32 bytes from 204 and the password 16 from 236, which ends the form at
    // 252.
    PutText(w, 204, "u");
    PutText(w, 236, "p");
    return w;
}

// The extended source: values 1 and 2, address A 1.1.1.1, port A, byte A, address B 2.2.2.2, port B,
// source bytes 1-4, two bytes, user "x", password "y", 128 bytes 0x42; unnamed runs 0x77.
NET_VIG_DECODER_SOURCE_EXTENDED SourceExtended() {
    NET_VIG_DECODER_SOURCE_EXTENDED s;
    // As in SourceV30, the fill marks the runs that must not reach the device. The read-back check
    // in the loop list test zeroes those same runs in its expected record.
    memset(&s, 0x77, sizeof s);
    s.dwSize = sizeof s;
    s.byValue1 = 1;
    s.byValue2 = 2;
    memset(s.sAddressA, 0, 16);
    SetText(s.sAddressA, "1.1.1.1");
    s.wPortA = 0x0A0B;
    s.byByteA = 3;
    memset(s.sAddressB, 0, 16);
    SetText(s.sAddressB, "2.2.2.2");
    s.wPortB = 0x0C0D;
    for (int i = 0; i < 4; ++i) s.bySource[i] = (BYTE)(i + 1);
    s.byValue3[0] = 5, s.byValue3[1] = 6;
    memset(s.sUserName, 0, 32);
    SetText(s.sUserName, "x");
    memset(s.sPassword, 0, 16);
    SetText(s.sPassword, "y");
    // All 128 bytes are carried, at the end of the device form, from byte 256 to byte 383.
    memset(s.byData, 0x42, sizeof s.byData);
    return s;
}
// Its device form (384 bytes) with the given first word.
Bytes SourceExtendedWire(const std::string &firstWord) {
    Bytes w = Zeros(384);
    // The word depends on where the record travels: an item of the extended list keeps the
    // application size 624 (0x270), while a single source is sent with the device size 384
    // (0x180).
    Put(w, 0, firstWord);
    Put(w, 4, "01");
    Put(w, 8, "02");
    Put(w, 12, "01010101");
    Put(w, 36, "0A0B 03");
    Put(w, 108, "02020202");
    // All four source bytes are carried here, unlike in the loop-plan form of the V30 source,
    // which stops after three.
    Put(w, 132, "0C0D 01020304");
    Put(w, 142, "0506");
    PutText(w, 208, "x");
    PutText(w, 240, "y");
    for (int i = 256; i < 384; ++i) w[i] = 0x42;
    return w;
}
// The older 64-byte item built from SourceExtended, with its first word 624.
Bytes OlderItemFromExtended() {
    // Address A and its port have no place in this item; only group B, three source bytes, the
    // user and the password survive. The parts add up to 4 + 4 + 2 + 3 + 3 + 32 + 16 = 64 bytes.
    return Cat({Hex("00000270 02020202 0C0D 010203 000000"), Text("x", 32), Text("y", 16)});
}

// Subsystem entry 0 of the application table with every carried and uncarried field set.
void FillSubSystemEntry(uint8_t *e) {
    // An entry is 672 bytes in the application table and 312 in the device's, with 80 of them in
    // each: 4 + 80 * 672 + 8 = 53772 and 4 + 80 * 312 + 8 = 24972. The offsets here are the
    // application's. The entry must be zeroed beforehand, because the address texts are copied
    // without terminators.
    e[0] = 0xAA, e[1] = 0xBB;
    for (int i = 2; i < 8; ++i) e[i] = (uint8_t)(i - 1);
    memcpy(e + 8, "10.0.0.1", 8);
    // The port is written byte by byte, low byte first, as it lies in host memory. The device form
    // holds the same number as 12 34.
    e[152] = 0x34, e[153] = 0x12;  // port 0x1234 in host order
    memset(e + 154, 0x11, 6);
    memcpy(e + 160, "10.0.0.2", 8);
    memcpy(e + 304, "10.0.0.3", 8);
    memset(e + 448, 0x22, 32);
    memset(e + 480, 0x33, 144);
    memset(e + 624, 0x44, 48);
}

}  // namespace

// Records the cases fill, kept for their checks.
struct Records {
    NET_VIG_MATRIX_REMOTE_PLAY_STATUS playStatus;
    // Output of the remote play control. The type 12 row gets 5 here although the reply is empty,
    // so the value comes from the argument and not from the device.
    DWORD word;
    NET_VIG_MATRIX_DEVICE_STATUS status;
    NET_VIG_DECODER_CHAN_CFG chanCfg;
    NET_VIG_MATRIX_SUBSYSTEM_INFO sub;
    NET_VIG_MATRIX_SUBSYSTEM_INFO_V40 subV40;
    NET_VIG_MATRIX_LOOP_PLAN_ARRAY loopPlan;
    NET_VIG_MATRIX_PLAN_DECODE plan;
    NET_VIG_ALARM_SHOW_MODE alarm;
    NET_VIG_CODE_SPLITTER_CFG splitter;
    NET_VIG_SUBDEC_JOIN_INFO join;
    NET_VIG_SUBDEC_JOIN_INFO_V40 joinV40;
    NET_VIG_SUBDEC_JOIN_INFO_V41 joinV41;
    NET_VIG_PTZ_PROTOCOL_LIST ptz;
    NET_VIG_MATRIX_DISPLAY_CFG_V40 displayV40;
    NET_VIG_MATRIX_DISPLAY_CFG_V41 displayV41;
    NET_VIG_DECODER_SOURCE_LIST_EX listEx;
};

TEST_F(MatrixExportTest, EveryExportSendsItsRequestAndConvertsItsReply) {
    const LONG u = LoginTo(kNewest);
    ASSERT_GE(u, 0);
    static Records r;
    // A fill that no expected value uses lets the checks tell a field the export wrote, even one
    // written as zero, from a field it left alone.
    memset(&r, 0xEE, sizeof r);

    // Device status: channel entry 0 and output entry 0 filled, 192 tail bytes.
    static Bytes statusWire;
    // The layout is a size word, 32 channel entries of 52 bytes, 24 output entries of 68 and 192
    // closing bytes: 4 + 1664 + 1632 + 192 = 3492, or 0xDA4. That puts the first output entry at
    // 1668 and the closing bytes at 3300.
    statusWire = Zeros(3492);
    Put(statusWire, 0, "00000DA4");
    for (int i = 4; i < 16; ++i) statusWire[i] = 0x11;
    Put(statusWire, 16, "00000001 00000002 0003 0004");
    for (int i = 28; i < 56; ++i) statusWire[i] = 0x22;
    // All 68 bytes are set, including byte 36, so the check that this one byte reads as 0 proves
    // it was left out and not merely zero in the reply.
    for (int i = 1668; i < 1668 + 68; ++i) statusWire[i] = 0x33;
    for (int i = 3300; i < 3492; ++i) statusWire[i] = 0x44;
    // Subsystem table: entry 0 with every field, the two words at the end.
    static Bytes subWire;
    subWire = Zeros(24972);
    // The offsets below are written as 4 plus the offset inside entry 0, the 4 being the table's
    // size word.
    Put(subWire, 0, "0000618C AABB 010203040506 0100000A");
    Put(subWire, 4 + 32, "1234 111111111111 0200000A");
    Put(subWire, 4 + 64, "0300000A");
    for (int i = 88; i < 120; ++i) subWire[4 + i] = 0x22;
    for (int i = 120; i < 264; ++i) subWire[4 + i] = 0x33;
    for (int i = 264; i < 312; ++i) subWire[4 + i] = 0x44;
    // These two words reach the caller's record in the same byte order as in the reply, with no
    // swap, which the get row checks by comparing raw bytes.
    Put(subWire, 24964, "0A0B0C0D 01020304");
    // Loop plan and plan decoding.
    static Bytes loopWire;
    // One filled item and 63 empty ones: 8 + 64 * 252 + 16 = 16152, or 0x3F18. The same bytes
    // serve as the expected request of the set row and the reply of the get row, so both
    // directions are held to one layout.
    loopWire = Cat({Hex("00003F18 00000007"), SourceExWire(492, 252), Zeros(63 * 252 + 16)});
    static Bytes planSourceWire, planWire;
    planSourceWire = SourceExWire(500, 260);
    for (int i = 252; i < 260; ++i) planSourceWire[i] = 0x99;
    // The item's value 0x11223344 appears as 44 33 22 11: it is carried unswapped, unlike the size
    // word in front of it. The total is 4 + 8 + 28 * 264 = 7404, or 0x1CEC.
    planWire = Cat({Hex("00001CEC 0102030405060708 44332211"), planSourceWire, Zeros(27 * 264)});
    // Code splitter.
    static Bytes splitterWire;
    splitterWire = Cat({Hex("00000064 0403020A"), Zeros(20), Hex("5678"), Bytes(70, 0x12)});
    // PTZ protocols: two entries.
    static Bytes ptzWire;
    // The first word stays 0 and the row still expects success, so the size word of this reply is
    // not checked. After the count at byte 4 come 200 entries of 20 bytes, a type and a 16-byte
    // name: entry 0 starts at 8 and entry 1 at 28.
    ptzWire = Zeros(4008);
    Put(ptzWire, 4, "00000002 00000005");
    PutText(ptzWire, 12, "PELCO-X");
    Put(ptzWire, 28, "00000009");
    PutText(ptzWire, 32, "ABC");
    // Extended source list.
    static Bytes listExWire;
    // 8 + 64 * 384 + 16 = 24600, or 0x6018, the device form of an application record of 39960
    // bytes, where an item takes 624.
    listExWire = Cat({Hex("00006018 00000003"), SourceExtendedWire("00000270"), Zeros(63 * 384 + 16)});

    const std::vector<Case> cases = {
        {"MatrixStartDynamic",
         [](LONG u) {
             // In the request the channel number stands first with its low byte first, 05 00 00
             // 00, while the size word after it is high byte first. Most rows follow this; the
             // splitter association and PTZ protocol calls send their leading numbers high byte
             // first.
             NET_VIG_DECODER_SOURCE s;
             memset(&s, 0, sizeof s);
             s.dwSize = sizeof s;
             SetText(s.sAddress, "10.1.2.3");
             s.wPort = 8000;
             s.bySource[0] = 1, s.bySource[1] = 2, s.bySource[2] = 3;
             SetText(s.sUserName, "admin");
             SetText(s.sPassword, "pw");
             return NET_VIG_MatrixStartDynamic(u, 5, &s);
         },
         0x40500, Cat({Hex("05000000 00000040 0302010A 1F40 010203 000000"), Text("admin", 32), Text("pw", 16)}), {},
         TRUE, 0, nullptr},
        {"MatrixStartDynamic_V30",
         [](LONG u) {
             NET_VIG_DECODER_SOURCE_V30 s = SourceV30();
             return NET_VIG_MatrixStartDynamic_V30(u, 1, &s);
         },
         0x40534, [] {
             // The single V30 record carries flag A, byte A and all four source bytes alone.
             Bytes w = Zeros(252);
             // The size word is that of the device form, 252 (0xFC), and not the 492 the caller's
             // record holds. A loop plan does the opposite and keeps 492 in its items.
             Put(w, 0, "000000FC 01000000 0201A8C0");
             Put(w, 32, "022A 09");
             Put(w, 104, "0700000A");
             Put(w, 128, "1F40 01020304");
             Put(w, 138, "0B0A");
             PutText(w, 204, "u");
             PutText(w, 236, "p");
             return Cat({Hex("01000000"), w});
         }(),
         {}, TRUE, 0, nullptr},
        {"MatrixStopDynamic", [](LONG u) { return NET_VIG_MatrixStopDynamic(u, 7); }, 0x40501, Hex("07000000"), {},
         TRUE, 0, nullptr},
        {"MatrixSetRemotePlay",
         [](LONG u) {
             NET_VIG_MATRIX_REMOTE_PLAY p;
             // With play mode 0 the zeroed start and stop times are accepted. In mode 1 they are
             // checked, as the refusal rows show.
             memset(&p, 0, sizeof p);
             p.dwSize = sizeof p;
             return NET_VIG_MatrixSetRemotePlay(u, 4, &p);
         },
         0x40530, Hex("04000000 000000F0"), {}, TRUE, 0, nullptr, 244},
        {"MatrixSetRemotePlayControl type 12",
         [](LONG u) {
             // Cleared first so that the 5 checked afterwards must have been written by this call.
             // The 0x0C in the request is the length of the three words that follow the channel,
             // not the type: the type 1 row sends it too, and only the next word changes,
             // 0x00030105 against 0x00030103.
             r.word = 0;
             return NET_VIG_MatrixSetRemotePlayControl(u, 2, 12, 5, &r.word);
         },
         0x40531, Hex("02000000 0000000C 00030105 00000005"), {}, TRUE, 0, [] { EXPECT_EQ(r.word, 5u); }},
        {"MatrixSetRemotePlayControl type 1",
         [](LONG u) { return NET_VIG_MatrixSetRemotePlayControl(u, 2, 1, 0, nullptr); }, 0x40531,
         Hex("02000000 0000000C 00030103 00000000"), {}, TRUE, 0, nullptr},
        {"MatrixGetRemotePlayStatus", [](LONG u) { return NET_VIG_MatrixGetRemotePlayStatus(u, 3, &r.playStatus); },
         0x40532, Hex("03000000"),
         Cat({Hex("00000000 00000001 00000002 00000003 00000004 00000005 00000006"), Bytes(72, 0xAB)}), TRUE, 0,
         [] {
             // The reply's own first word is 0, so the 100 is set by the export and the reply is
             // accepted without a matching size word.
             EXPECT_EQ(r.playStatus.dwSize, 100u);
             for (int i = 0; i < 6; ++i) EXPECT_EQ(r.playStatus.dwValue[i], (DWORD)(i + 1));
             EXPECT_EQ(Head(r.playStatus.byData, 72), Bytes(72, 0xAB));
         }},
        {"LogoSwitch", [](LONG u) { return NET_VIG_LogoSwitch(u, 3, 1); }, 0x40542, Hex("03000000 00000001"), {},
         TRUE, 0, nullptr},
        {"MatrixGetDeviceStatus", [](LONG u) { return NET_VIG_MatrixGetDeviceStatus(u, &r.status); }, 0x40541, {},
         statusWire, TRUE, 0,
         [] {
             EXPECT_EQ(r.status.dwSize, 3492u);
             EXPECT_EQ(Head(r.status.struChan[0].byRes1, 12), Bytes(12, 0x11));
             EXPECT_EQ(r.status.struChan[0].dwValue1, 1u);
             EXPECT_EQ(r.status.struChan[0].dwValue2, 2u);
             EXPECT_EQ(r.status.struChan[0].wValue3, 3);
             EXPECT_EQ(r.status.struChan[0].wValue4, 4);
             EXPECT_EQ(Head(r.status.struChan[0].byData, 28), Bytes(28, 0x22));
             EXPECT_EQ(Head(r.status.byOutput[0], 36), Bytes(36, 0x33));
             EXPECT_EQ(r.status.byOutput[0][36], 0) << "byte 36 of an output entry is not carried";
             EXPECT_EQ(Head(r.status.byOutput[0] + 37, 31), Bytes(31, 0x33));
             EXPECT_EQ(Head(r.status.byRes, 192), Bytes(192, 0x44));
         }},
        {"MatrixGetDecChanCfg", [](LONG u) { return NET_VIG_MatrixGetDecChanCfg(u, 2, &r.chanCfg); }, 0x40543,
         Hex("02000000"), Cat({Hex("00000048"), Bytes(68, 0x5A)}), TRUE, 0,
         [] {
             EXPECT_EQ(r.chanCfg.dwSize, 72u);
             EXPECT_EQ(Head(r.chanCfg.byData, 68), Bytes(68, 0x5A));
         }},
        {"MatrixSetDecChanCfg",
         [](LONG u) {
             // The record is not cleared, as the size word and the 68 data bytes cover all 72
             // bytes of it.
             NET_VIG_DECODER_CHAN_CFG c;
             c.dwSize = 72;
             memset(c.byData, 0x5B, sizeof c.byData);
             return NET_VIG_MatrixSetDecChanCfg(u, 2, &c);
         },
         0x40544, Cat({Hex("02000000 00000048"), Bytes(68, 0x5B)}), {}, TRUE, 0, nullptr},
        {"MatrixGetSubSystemInfo", [](LONG u) { return NET_VIG_MatrixGetSubSystemInfo(u, &r.sub); }, 0x40550, {},
         subWire, TRUE, 0,
         [] {
             const uint8_t *e = r.sub.byEntry[0];
             EXPECT_EQ(r.sub.dwSize, 53772u);
             // The reading direction keeps bytes 0 and 1 of the entry and the 32-byte run at 448,
             // both of which the set direction drops. Reading a table and writing it back
             // therefore does not give the device the same table.
             EXPECT_EQ(Head(e, 8), Hex("AABB 010203040506"));
             EXPECT_STREQ((const char *)e + 8, "10.0.0.1");
             EXPECT_EQ(At(e, 152, 8), Hex("3412 111111111111"));
             EXPECT_STREQ((const char *)e + 160, "10.0.0.2");
             EXPECT_STREQ((const char *)e + 304, "10.0.0.3");
             EXPECT_EQ(At(e, 448, 32), Bytes(32, 0x22));
             EXPECT_EQ(At(e, 480, 144), Bytes(144, 0x33));
             EXPECT_EQ(At(e, 624, 48), Bytes(48, 0x44));
             EXPECT_EQ(At(r.sub.dwValue, 0, 8), Hex("0A0B0C0D 01020304"));
         }},
        {"MatrixSetSubSystemInfo loses bytes 0-1 and 88-119 of an entry",
         [](LONG u) {
             static NET_VIG_MATRIX_SUBSYSTEM_INFO s;
             memset(&s, 0, sizeof s);
             s.dwSize = sizeof s;
             FillSubSystemEntry(s.byEntry[0]);
             // Set to a value that would stand out: the expected request holds zeros in its last
             // eight bytes, so these two words are not sent.
             s.dwValue[0] = s.dwValue[1] = 0x55555555;
             return NET_VIG_MatrixSetSubSystemInfo(u, &s);
         },
         0x40551,
         [] {
             Bytes w = Zeros(24972);
             // Besides the bytes named in the row, the 48 bytes from 264 on are zeros in the
             // request, although the entry holds 0x44 in the matching run at 624.
             Put(w, 0, "0000618C 0000 010203040506 0100000A");
             Put(w, 4 + 32, "1234 111111111111 0200000A");
             Put(w, 4 + 64, "0300000A");
             for (int i = 120; i < 264; ++i) w[4 + i] = 0x33;
             return w;
         }(),
         {}, TRUE, 0, nullptr},
        {"MatrixGetSubSystemInfo_V40", [](LONG u) { return NET_VIG_MatrixGetSubSystemInfo_V40(u, &r.subV40); },
         0x111320, {}, Cat({Hex("0000AE6C"), Zeros(44648)}), TRUE, 0,
         [] { EXPECT_EQ(r.subV40.dwSize, 87852u); }},
        {"MatrixSetSubSystemInfo_V40",
         [](LONG u) {
             static NET_VIG_MATRIX_SUBSYSTEM_INFO_V40 s;
             memset(&s, 0, sizeof s);
             s.dwSize = sizeof s;
             return NET_VIG_MatrixSetSubSystemInfo_V40(u, &s);
         },
         0x111321, Hex("0000AE6C"), {}, TRUE, 0, nullptr, 44652},
        {"MatrixSetLoopPlanArray",
         [](LONG u) {
             static NET_VIG_MATRIX_LOOP_PLAN_ARRAY p;
             memset(&p, 0, sizeof p);
             p.dwSize = sizeof p;
             p.dwListWord = 7;
             // The item carries its own size word of 492, which goes out unchanged. The other 63
             // items are all zero and are sent with size 0.
             p.struItem[0] = SourceV30();
             return NET_VIG_MatrixSetLoopPlanArray(u, 1, &p);
         },
         0x40554, Cat({Hex("01000000"), loopWire}), {}, TRUE, 0, nullptr},
        {"MatrixGetLoopPlanArray", [](LONG u) { return NET_VIG_MatrixGetLoopPlanArray(u, 1, &r.loopPlan); }, 0x40555,
         Hex("01000000"), loopWire, TRUE, 0,
         [] {
             EXPECT_EQ(r.loopPlan.dwSize, 31512u);
             EXPECT_EQ(r.loopPlan.dwListWord, 7u);
             const NET_VIG_DECODER_SOURCE_V30 &s = r.loopPlan.struItem[0];
             EXPECT_EQ(s.dwSize, 492u);
             // The three bytes after flag A come back here, since the loop-plan form carries them.
             EXPECT_EQ(At(&s, 4, 4), Hex("01020304"));
             EXPECT_STREQ(s.sAddressA, "192.168.1.2");
             // The record held 0xEE before the call, so zeros here also prove that the export
             // clears what it does not carry.
             EXPECT_EQ(At(&s, 24, 128), Zeros(128)) << "not carried";
             EXPECT_EQ(s.wPortA, 554);
             EXPECT_EQ(s.byValueA, 9);
             EXPECT_EQ(Head(s.byRes3, 69), Bytes(69, 0x66));
             EXPECT_STREQ(s.sAddressB, "10.0.0.7");
             EXPECT_EQ(s.wPortB, 8000);
             // The device form has three source bytes, so the fourth is 0 after the round trip
             // even though SourceV30 sets it to 4.
             EXPECT_EQ(Head(s.bySource, 4), Hex("01020300"));
             EXPECT_EQ(s.wValueB6, 0x0A0B);
             EXPECT_STREQ(s.sUserName, "u");
             EXPECT_STREQ(s.sPassword, "p");
             // An item's size word is copied from the reply and not set by the export: the 63
             // empty items read back as 0.
             EXPECT_EQ(r.loopPlan.struItem[1].dwSize, 0u);
         }},
        {"MatrixSetPlanDecode",
         [](LONG u) {
             static NET_VIG_MATRIX_PLAN_DECODE p;
             memset(&p, 0, sizeof p);
             p.dwSize = sizeof p;
             for (int i = 0; i < 8; ++i) p.byData[i] = (BYTE)(i + 1);
             p.struItem[0].dwValue = 0x11223344;
             p.struItem[0].struSource.struSource = SourceV30();
             // SourceV30 leaves 492 here. In this record the source is followed by eight further
             // bytes, and the expected wire form starts with 500 (0x1F4), so the size word must
             // cover both.
             p.struItem[0].struSource.struSource.dwSize = 500;
             memset(p.struItem[0].struSource.byFurther, 0x99, 8);
             return NET_VIG_MatrixSetPlanDecode(u, 2, &p);
         },
         0x4055B, Cat({Hex("02000000"), planWire}), {}, TRUE, 0, nullptr},
        {"MatrixGetPlanDecode", [](LONG u) { return NET_VIG_MatrixGetPlanDecode(u, 2, &r.plan); }, 0x4055C,
         Hex("02000000"), planWire, TRUE, 0,
         [] {
             EXPECT_EQ(r.plan.dwSize, 14124u);
             EXPECT_EQ(Head(r.plan.byData, 8), Hex("0102030405060708"));
             EXPECT_EQ(r.plan.struItem[0].dwValue, 0x11223344u);
             EXPECT_EQ(r.plan.struItem[0].struSource.struSource.dwSize, 500u);
             EXPECT_STREQ(r.plan.struItem[0].struSource.struSource.sAddressB, "10.0.0.7");
             EXPECT_EQ(Head(r.plan.struItem[0].struSource.byFurther, 8), Bytes(8, 0x99));
         }},
        {"MatrixSetAlarmShowMode",
         [](LONG u) {
             NET_VIG_ALARM_SHOW_MODE m;
             // The byte after the mode and the last three bytes keep 0x77 here but are zeros in
             // the request. The get row shows the same on the way in, where FF and EE in those
             // places read back as 0.
             memset(&m, 0x77, sizeof m);
             m.dwSize = 20;
             m.byMode = 3;
             m.wValue = 0x1234;
             for (int i = 0; i < 9; ++i) m.byData[i] = (BYTE)(i + 1);
             return NET_VIG_MatrixSetAlarmShowMode(u, &m);
         },
         0x40552, Hex("00000014 03 00 1234 010203040506070809 000000"), {}, TRUE, 0, nullptr},
        {"MatrixGetAlarmShowMode (its size word is not checked)",
         [](LONG u) { return NET_VIG_MatrixGetAlarmShowMode(u, &r.alarm); }, 0x40553, {},
         Hex("00000000 03 FF 1234 010203040506070809 EEEEEE"), TRUE, 0,
         [] { EXPECT_EQ(BytesOf(r.alarm), Hex("14000000 03 00 3412 010203040506070809 000000")); }},
        {"MatrixAlarmShowControl", [](LONG u) { return NET_VIG_MatrixAlarmShowControl(u, 4, 9); }, 0x40559,
         Hex("04000000 00000009"), {}, TRUE, 0, nullptr},
        {"MatrixAlarmTurn", [](LONG u) { return NET_VIG_MatrixAlarmTurn(u, 4, 1); }, 0x4055A, Hex("04000000 00000001"),
         {}, TRUE, 0, nullptr},
        {"MatrixSetCodeSplitter",
         [](LONG u) {
             // The application record has 220 bytes against 100 on the wire: its 128 unnamed bytes
             // are not sent, and its 16-byte address text becomes four bytes plus 20 zeros.
             NET_VIG_CODE_SPLITTER_CFG c;
             memset(&c, 0x77, sizeof c);
             c.dwSize = 220;
             memset(c.sAddress, 0, 16);
             SetText(c.sAddress, "10.2.3.4");
             c.wPort = 0x5678;
             memset(c.byData, 0x12, 70);
             return NET_VIG_MatrixSetCodeSplitter(u, 6, &c);
         },
         0x40556, Cat({Hex("06000000"), splitterWire}), {}, TRUE, 0, nullptr},
        {"MatrixGetCodeSplitter", [](LONG u) { return NET_VIG_MatrixGetCodeSplitter(u, 6, &r.splitter); }, 0x40557,
         Hex("06000000"), splitterWire, TRUE, 0,
         [] {
             EXPECT_EQ(r.splitter.dwSize, 220u);
             EXPECT_STREQ(r.splitter.sAddress, "10.2.3.4");
             EXPECT_EQ(Head(r.splitter.byRes, 128), Zeros(128));
             EXPECT_EQ(r.splitter.wPort, 0x5678);
             EXPECT_EQ(Head(r.splitter.byData, 70), Bytes(70, 0x12));
         }},
        {"SetCodeSplitterAssociate",
         [](LONG u) {
             NET_VIG_CODE_SPLITTER_CFG c;
             // The size word stays 0 and the call still succeeds, with the device form's size of
             // 100 in the request. This export does not check the record's size.
             memset(&c, 0, sizeof c);
             SetText(c.sAddress, "10.2.3.4");
             c.wPort = 0x5678;
             memset(c.byData, 0x12, 70);
             return NET_VIG_SetCodeSplitterAssociate(u, 1, 2, &c);
         },
         0x40560, Cat({Hex("00000001 00000002"), splitterWire}), {}, TRUE, 0, nullptr},
        {"GetCodeSplitterAssociate leaves the size word 0",
         [](LONG u) { return NET_VIG_GetCodeSplitterAssociate(u, 1, 2, &r.splitter); }, 0x40561,
         Hex("00000001 00000002"), splitterWire, TRUE, 0,
         [] {
             // The row before left 220 here, so 0 means the export cleared the record and did not
             // fill in a size. Code that shares the conversion with MatrixGetCodeSplitter has to
             // keep this difference.
             EXPECT_EQ(r.splitter.dwSize, 0u);
             EXPECT_STREQ(r.splitter.sAddress, "10.2.3.4");
             EXPECT_EQ(r.splitter.wPort, 0x5678);
         }},
        {"MatrixStartDynamicAssociateDecode",
         [](LONG u) {
             NET_VIG_ASSOCIATE_DECODE a;
             memset(&a, 0x77, sizeof a);
             // The request is 4 + 1 + 1 + 2 + 9 + 3 + 260 = 280 bytes (0x118) after the channel.
             // The 0x77 left between the named fields must come out as zeros.
             a.byValue = 7;
             a.wValue = 0x0102;
             memset(a.byData, 0x21, 9);
             a.struSource.struSource = SourceV30();
             a.struSource.struSource.dwSize = 500;
             memset(a.struSource.byFurther, 0x99, 8);
             return NET_VIG_MatrixStartDynamicAssociateDecode(u, 1, &a);
         },
         0x40558, Cat({Hex("01000000 00000118 07 00 0102 212121212121212121 000000"), planSourceWire}), {}, TRUE, 0,
         nullptr},
        {"MatrixGetSubDecSystemJoinInfo", [](LONG u) { return NET_VIG_MatrixGetSubDecSystemJoinInfo(u, &r.join); },
         0x4055E, {}, Pattern("00000DCC", 3532), TRUE, 0,
         [] {
             EXPECT_EQ(r.join.dwSize, 3532u);
             const Bytes w = Pattern("00000DCC", 3532);
             // Everything after the size word arrives byte for byte, with no number swapped, so
             // the pattern can be compared as it stands. The V40 and V41 rows check the same for
             // their longer records.
             EXPECT_EQ(At(&r.join, 4, 3528), Bytes(w.begin() + 4, w.end()));
         }},
        {"MatrixGetSubDecSystemJoinInfo_V40",
         [](LONG u) { return NET_VIG_MatrixGetSubDecSystemJoinInfo_V40(u, &r.joinV40); }, 0x111323, {},
         Pattern("000030F4", 12532), TRUE, 0,
         [] {
             EXPECT_EQ(r.joinV40.dwSize, 12532u);
             const Bytes w = Pattern("000030F4", 12532);
             EXPECT_EQ(At(&r.joinV40, 4, 12528), Bytes(w.begin() + 4, w.end()));
         }},
        {"MatrixGetSubDecSystemJoinInfo_V41",
         [](LONG u) { return NET_VIG_MatrixGetSubDecSystemJoinInfo_V41(u, &r.joinV41); }, 0x11190B, {},
         Pattern("00014DF4", 85492), TRUE, 0,
         [] {
             EXPECT_EQ(r.joinV41.dwSize, 85492u);
             const Bytes w = Pattern("00014DF4", 85492);
             EXPECT_EQ(At(&r.joinV41, 4, 85488), Bytes(w.begin() + 4, w.end()));
         }},
        {"GetPTZProtocol_Ex", [](LONG u) { return NET_VIG_GetPTZProtocol_Ex(u, 2, &r.ptz); }, 0x4055D,
         Hex("00000002"), ptzWire, TRUE, 0,
         [] {
             // The application record is eight bytes longer than the reply because of the unnamed
             // run at its end, which the last check of this row expects to be zero.
             EXPECT_EQ(r.ptz.dwSize, 4016u);
             EXPECT_EQ(r.ptz.dwCount, 2u);
             EXPECT_EQ(r.ptz.struEntries[0].dwType, 5u);
             EXPECT_STREQ(r.ptz.struEntries[0].sName, "PELCO-X");
             EXPECT_EQ(r.ptz.struEntries[1].dwType, 9u);
             EXPECT_STREQ(r.ptz.struEntries[1].sName, "ABC");
             EXPECT_EQ(r.ptz.struEntries[2].dwType, 0u);
             EXPECT_EQ(Head(r.ptz.byRes, 8), Zeros(8));
         }},
        {"MatrixGetDisplayCfg_V40 on a newest device",
         [](LONG u) { return NET_VIG_MatrixGetDisplayCfg_V40(u, 2, &r.displayV40); }, 0x111324, Hex("02000000"),
         Cat({Hex("000000D4"), Zeros(208)}), TRUE, 0, [] { EXPECT_EQ(r.displayV40.dwSize, 312u); }},
        {"MatrixSetDisplayCfg_V40",
         [](LONG u) {
             // On the wire this record shrinks from 312 to 212 bytes (0xD4), and the channel in
             // front makes the request 216. The V41 record has 296 bytes in both forms.
             NET_VIG_MATRIX_DISPLAY_CFG_V40 d;
             memset(&d, 0, sizeof d);
             d.dwSize = sizeof d;
             return NET_VIG_MatrixSetDisplayCfg_V40(u, 2, &d);
         },
         0x111325, Hex("02000000 000000D4"), {}, TRUE, 0, nullptr, 216},
        {"MatrixGetDisplayCfg_V41", [](LONG u) { return NET_VIG_MatrixGetDisplayCfg_V41(u, 2, &r.displayV41); },
         0x111904, Hex("02000000"), Cat({Hex("00000128"), Zeros(292)}), TRUE, 0,
         [] { EXPECT_EQ(r.displayV41.dwSize, 296u); }},
        {"MatrixSetDisplayCfg_V41",
         [](LONG u) {
             NET_VIG_MATRIX_DISPLAY_CFG_V41 d;
             memset(&d, 0, sizeof d);
             d.dwSize = sizeof d;
             return NET_VIG_MatrixSetDisplayCfg_V41(u, 2, &d);
         },
         0x111905, Hex("02000000 00000128"), {}, TRUE, 0, nullptr, 300},
        {"MatrixSetRemotePlay_V41",
         [](LONG u) {
             NET_VIG_MATRIX_REMOTE_PLAY_V41 p;
             memset(&p, 0, sizeof p);
             // This export takes 252 as the record's size, not the size of the V41 structure; a
             // row among the refusals passes the structure's size and gets 17. The request again
             // carries a third number, 240 (0xF0), although 324 bytes follow the channel.
             p.dwSize = 252;
             return NET_VIG_MatrixSetRemotePlay_V41(u, 3, &p);
         },
         0x11190D, Hex("03000000 000000F0"), {}, TRUE, 0, nullptr, 328},
        {"MatrixSetLoopDecChanInfo_EX",
         [](LONG u) {
             static NET_VIG_DECODER_SOURCE_LIST_EX l;
             memset(&l, 0, sizeof l);
             l.dwSize = sizeof l;
             l.dwListWord = 3;
             l.struItem[0] = SourceExtended();
             return NET_VIG_MatrixSetLoopDecChanInfo_EX(u, 1, &l);
         },
         0x219052, Cat({Hex("01000000"), listExWire}), {}, TRUE, 0, nullptr},
        {"MatrixGetLoopDecChanInfo_EX", [](LONG u) { return NET_VIG_MatrixGetLoopDecChanInfo_EX(u, 1, &r.listEx); },
         0x219053, Hex("01000000"), listExWire, TRUE, 0,
         [] {
             EXPECT_EQ(r.listEx.dwSize, 39960u);
             EXPECT_EQ(r.listEx.dwListWord, 3u);
             // The record that was sent serves as the expected one once the runs that are not
             // carried are zeroed. The whole item can then be compared at once, its size word of
             // 624 included.
             NET_VIG_DECODER_SOURCE_EXTENDED want = SourceExtended();
             // The unnamed runs are not carried: they read back as zeros.
             memset(want.byRes1, 0, 3), memset(want.byRes2, 0, 3), memset(want.byRes3, 0, 128);
             memset(want.byRes4, 0, 69), memset(want.byRes5, 0, 128), memset(want.byRes6, 0, 4);
             memset(want.byRes7, 0, 64);
             EXPECT_EQ(BytesOf(r.listEx.struItem[0]), BytesOf(want));
             EXPECT_EQ(r.listEx.struItem[1].dwSize, 0u);
         }},
        {"MatrixStartDynamic_EX",
         [](LONG u) {
             // The same source as in the loop list, but sent with the device form's size 384
             // (0x180) as its first word.
             NET_VIG_DECODER_SOURCE_EXTENDED s = SourceExtended();
             return NET_VIG_MatrixStartDynamic_EX(u, 1, &s);
         },
         0x219051, Cat({Hex("01000000"), SourceExtendedWire("00000180")}), {}, TRUE, 0, nullptr},
    };
    // The table must run on this login, as on older versions several of these exports choose other
    // commands.
    RunCases(*this, u, cases);
}

// On this version the newer exports either send the older command with a reduced record or read
// the older reply and lift it into the newer record. The rows check which parts survive in each
// direction.
TEST_F(MatrixExportTest, DevicesBefore30TakeTheOlderCommands) {
    const LONG u = LoginTo(kOld);
    ASSERT_GE(u, 0);
    static Records r;
    static Bytes oldList;
    // The older list has 16 items of 64 bytes: 8 + 16 * 64 + 16 = 1048, or 0x418. It is both the
    // request of the set row and the reply of the get row.
    oldList = Cat({Hex("00000418 00000003"), OlderItemFromExtended(), Zeros(15 * 64 + 16)});
    const std::vector<Case> cases = {
        {"MatrixStartDynamic_V30 sends the older source built from address group B",
         [](LONG u) {
             NET_VIG_DECODER_SOURCE_V30 s = SourceV30();
             return NET_VIG_MatrixStartDynamic_V30(u, 1, &s);
         },
         0x40500, Cat({Hex("01000000 00000040 0700000A 1F40 010203 000000"), Text("u", 32), Text("p", 16)}), {},
         TRUE, 0, nullptr},
        {"MatrixStartDynamic_EX sends the older source",
         [](LONG u) {
             NET_VIG_DECODER_SOURCE_EXTENDED s = SourceExtended();
             return NET_VIG_MatrixStartDynamic_EX(u, 1, &s);
         },
         0x40500, Cat({Hex("01000000 00000040 02020202 0C0D 010203 000000"), Text("x", 32), Text("y", 16)}), {},
         TRUE, 0, nullptr},
        {"MatrixSetLoopDecChanInfo_EX sends the first 16 items as the older list",
         [](LONG u) {
             static NET_VIG_DECODER_SOURCE_LIST_EX l;
             memset(&l, 0, sizeof l);
             l.dwSize = sizeof l;
             l.dwListWord = 3;
             l.struItem[0] = SourceExtended();
             l.struItem[16] = SourceExtended();  // beyond the older list: not sent
             return NET_VIG_MatrixSetLoopDecChanInfo_EX(u, 1, &l);
         },
         0x40521, Cat({Hex("01000000"), oldList}), {}, TRUE, 0, nullptr},
        {"MatrixGetLoopDecChanInfo_EX fills the older fields of the first 16 items only",
         [](LONG u) {
             // Filled again here because this path writes only some fields, and the checks below
             // tell written from unwritten fields by the 0xEE that remains.
             memset(&r.listEx, 0xEE, sizeof r.listEx);
             return NET_VIG_MatrixGetLoopDecChanInfo_EX(u, 1, &r.listEx);
         },
         0x40520, Hex("01000000"), oldList, TRUE, 0,
         [] {
             EXPECT_EQ(r.listEx.dwSize, 0xEEEEEEEEu) << "the size word is not written";
             EXPECT_EQ(r.listEx.dwListWord, 3u);
             const NET_VIG_DECODER_SOURCE_EXTENDED &s = r.listEx.struItem[0];
             // The item's first word comes straight from the reply, which holds 624 there and not
             // the older item's length of 64.
             EXPECT_EQ(s.dwSize, 624u);
             EXPECT_STREQ(s.sAddressB, "2.2.2.2");
             EXPECT_EQ(s.wPortB, 0x0C0D);
             // The older item has three source bytes, so the fourth keeps the fill value.
             EXPECT_EQ(Head(s.bySource, 4), Hex("010203EE"));
             EXPECT_EQ(At(&s, 448, 48), Cat({Text("x", 32), Text("y", 16)}));
             EXPECT_EQ(s.byValue1, 0xEE) << "the record is not cleared";
             // Item 1 lies within the 16 items of the reply and takes its zero size word; item 16
             // lies beyond them and is not touched at all.
             EXPECT_EQ(r.listEx.struItem[1].dwSize, 0u);
             EXPECT_EQ(r.listEx.struItem[16].dwSize, 0xEEEEEEEEu);
         }},
        {"MatrixGetLoopDecChanInfo_EX refuses an older list of the wrong size",
         [](LONG u) { return NET_VIG_MatrixGetLoopDecChanInfo_EX(u, 1, &r.listEx); }, 0x40520, Hex("01000000"),
         Cat({Hex("00000417"), Bytes(oldList.begin() + 4, oldList.end())}), FALSE, 6, nullptr},
        {"MatrixGetSubSystemInfo_V40 lifts the older table",
         [](LONG u) { return NET_VIG_MatrixGetSubSystemInfo_V40(u, &r.subV40); }, 0x40550, {},
         Cat({Hex("0000618C"), Zeros(24968)}), TRUE, 0, [] { EXPECT_EQ(r.subV40.dwSize, 87852u); }},
        {"MatrixSetSubSystemInfo_V40 sends the older table",
         [](LONG u) {
             // The V40 table of 87852 bytes goes out as the older table of 24972 (0x618C), the
             // same form MatrixSetSubSystemInfo sends.
             static NET_VIG_MATRIX_SUBSYSTEM_INFO_V40 s;
             memset(&s, 0, sizeof s);
             s.dwSize = sizeof s;
             return NET_VIG_MatrixSetSubSystemInfo_V40(u, &s);
         },
         0x40551, Hex("0000618C"), {}, TRUE, 0, nullptr, 24972},
        {"MatrixGetDisplayCfg_V40 takes the oldest command", [](LONG u) {
             return NET_VIG_MatrixGetDisplayCfg_V40(u, 1, &r.displayV40);
         },
         0x4053B, Hex("01000000"), Cat({Hex("00000030"), Zeros(44)}), TRUE, 0,
         [] { EXPECT_EQ(r.displayV40.dwSize, 312u); }},
        {"MatrixSetDisplayCfg_V40 takes the oldest command",
         [](LONG u) {
             NET_VIG_MATRIX_DISPLAY_CFG_V40 d;
             memset(&d, 0, sizeof d);
             d.dwSize = sizeof d;
             return NET_VIG_MatrixSetDisplayCfg_V40(u, 1, &d);
         },
         0x4053C, Hex("01000000 00000030"), {}, TRUE, 0, nullptr, 52},
        {"MatrixSetRemotePlay_V41 goes through the older remote play",
         [](LONG u) {
             NET_VIG_MATRIX_REMOTE_PLAY_V41 p;
             memset(&p, 0, sizeof p);
             // The caller's record is the same as for a newest device. Only the command and the
             // length change: 4 + 240 = 244 bytes instead of 328.
             p.dwSize = 252;
             return NET_VIG_MatrixSetRemotePlay_V41(u, 3, &p);
         },
         0x40530, Hex("03000000 000000F0"), {}, TRUE, 0, nullptr, 244},
        {"MatrixGetSubDecSystemJoinInfo_V40 lifts the older joins",
         [](LONG u) { return NET_VIG_MatrixGetSubDecSystemJoinInfo_V40(u, &r.joinV40); }, 0x4055E, {},
         [] {
             Bytes w = Pattern("00000DCC", 3532);
             // The first byte of an older entry decides whether it is in use. In the plain pattern
             // entry 1 starts with 48, so it has to be cleared to give an empty one. Entry 29 also
             // starts with 0, at byte 4 + 44 * 29 = 1280, but no check looks at it.
             w[4 + 44] = 0;  // entry 1 is empty
             return w;
         }(),
         TRUE, 0,
         [] {
             const Bytes w = Pattern("00000DCC", 3532);
             EXPECT_EQ(r.joinV40.dwSize, 12532u);
             // The first 41 bytes of an entry are copied as they are. Byte 41 is replaced by the
             // entry's index, or 255 if the entry is empty, and bytes 42 and 43 are copied again.
             // An entry of 44 bytes thus becomes one of 104 with zeros behind it.
             EXPECT_EQ(At(r.joinV40.byEntry[0], 0, 41), Bytes(w.begin() + 4, w.begin() + 45));
             EXPECT_EQ(r.joinV40.byEntry[0][41], 0) << "its index";
             EXPECT_EQ(r.joinV40.byEntry[1][41], 255) << "an empty entry";
             EXPECT_EQ(r.joinV40.byEntry[2][41], 2);
             // Entry 79 is the last the older reply holds, from byte 4 + 44 * 79 = 3480 on. Entry
             // 80 has no source and must be zero.
             EXPECT_EQ(At(r.joinV40.byEntry[79], 0, 41), Bytes(w.begin() + 4 + 44 * 79, w.begin() + 4 + 44 * 79 + 41));
             EXPECT_EQ(r.joinV40.byEntry[79][41], 79);
             EXPECT_EQ(At(r.joinV40.byEntry[79], 42, 2), Bytes(w.begin() + 4 + 44 * 79 + 42, w.begin() + 4 + 44 * 80));
             EXPECT_EQ(At(r.joinV40.byEntry[0], 44, 60), Zeros(60));
             EXPECT_EQ(At(r.joinV40.byEntry[80], 0, 104), Zeros(104));
         }},
        {"MatrixGetSubDecSystemJoinInfo_V41 lifts the older joins twice",
         [](LONG u) {
             // The fill shows that the record is written even where the lift leaves zeros, the
             // size word among them.
             memset(&r.joinV41, 0xEE, sizeof r.joinV41);
             return NET_VIG_MatrixGetSubDecSystemJoinInfo_V41(u, &r.joinV41);
         },
         0x4055E, {}, Pattern("00000DCC", 3532), TRUE, 0,
         [] {
             const Bytes w = Pattern("00000DCC", 3532);
             // V40 entry 0 is reply bytes 4..47 with byte 41 set to 0.
             Bytes v40(w.begin() + 4, w.begin() + 48);
             // This rebuilds the in-between V40 entry by hand: 44 reply bytes, zeros up to 104,
             // then the index. The V41 expectations below are taken from it, so they cover both
             // lifts in a row.
             v40.resize(104, 0);
             v40[41] = 0;
             const uint8_t *e = r.joinV41.byEntry[0];
             EXPECT_EQ(r.joinV41.dwSize, 0u) << "the size word is not written on this path";
             EXPECT_EQ(Head(e, 4), Bytes(v40.begin(), v40.begin() + 4));
             // The V40 entry has four groups of eight bytes from byte 4, and the V41 entry four of
             // twenty. Each takes over the first four bytes of its group, and V40 byte 38 is
             // repeated behind each. For k = 1, V40 bytes 12 to 15 go to V41 bytes 24 to 27, and
             // byte 28 gets V40 byte 38.
             for (int k = 0; k < 4; ++k) {
                 EXPECT_EQ(At(e, 4 + 20 * k, 4), Bytes(v40.begin() + 4 + 8 * k, v40.begin() + 8 + 8 * k));
                 EXPECT_EQ(e[4 + 20 * k + 4], v40[38]);
             }
             // The rest of the V40 entry moves behind the enlarged groups: bytes 36 and 37 to 644,
             // then, without byte 38, bytes 39 to 103 to 646. The index at V40 byte 41 therefore
             // ends up at 648.
             EXPECT_EQ(At(e, 644, 2), Bytes(v40.begin() + 36, v40.begin() + 38));
             EXPECT_EQ(At(e, 646, 65), Bytes(v40.begin() + 39, v40.begin() + 104));
             // Entry 100 has no counterpart among the 80 older entries, and its 0 in place of the
             // fill shows that entries past those 80 are cleared too.
             EXPECT_EQ(r.joinV41.byEntry[100][645], 0);
         }},
    };
    RunCases(*this, u, cases);
}

TEST_F(MatrixExportTest, DisplayV41OnAVersion40DeviceTakesTheOldestCommandWhileV40TakesItsOwn) {
    // With this build the two display exports part ways: V41 falls back past the V40 command to
    // the oldest one, with its record of 48 bytes (0x30), while V40 still uses its own.
    const LONG u = LoginTo(kV40Later);
    ASSERT_GE(u, 0);
    static Records r;
    const std::vector<Case> cases = {
        {"MatrixGetDisplayCfg_V41", [](LONG u) { return NET_VIG_MatrixGetDisplayCfg_V41(u, 1, &r.displayV41); },
         0x4053B, Hex("01000000"), Cat({Hex("00000030"), Zeros(44)}), TRUE, 0,
         [] { EXPECT_EQ(r.displayV41.dwSize, 296u); }},
        {"MatrixGetDisplayCfg_V40", [](LONG u) { return NET_VIG_MatrixGetDisplayCfg_V40(u, 1, &r.displayV40); },
         0x111324, Hex("01000000"), Cat({Hex("000000D4"), Zeros(208)}), TRUE, 0, nullptr},
        {"MatrixSetDisplayCfg_V41",
         [](LONG u) {
             NET_VIG_MATRIX_DISPLAY_CFG_V41 d;
             memset(&d, 0, sizeof d);
             d.dwSize = sizeof d;
             return NET_VIG_MatrixSetDisplayCfg_V41(u, 1, &d);
         },
         0x4053C, Hex("01000000 00000030"), {}, TRUE, 0, nullptr, 52},
    };
    RunCases(*this, u, cases);
}

TEST_F(MatrixExportTest, DisplayV41OnTheVersion40BuildItNamesTakesTheV40Command) {
    // For the build of 2010-03-01 the V41 export takes the V40 command with 212 bytes (0xD4).
    // Together with the test before, this pins the choice to the build, so a plain check for
    // version 4.0 would break one of the two.
    const LONG u = LoginTo(kV40);
    ASSERT_GE(u, 0);
    static Records r;
    const std::vector<Case> cases = {
        {"MatrixGetDisplayCfg_V41", [](LONG u) { return NET_VIG_MatrixGetDisplayCfg_V41(u, 1, &r.displayV41); },
         0x111324, Hex("01000000"), Cat({Hex("000000D4"), Zeros(208)}), TRUE, 0,
         [] { EXPECT_EQ(r.displayV41.dwSize, 296u); }},
        {"MatrixSetDisplayCfg_V41",
         [](LONG u) {
             NET_VIG_MATRIX_DISPLAY_CFG_V41 d;
             memset(&d, 0, sizeof d);
             d.dwSize = sizeof d;
             return NET_VIG_MatrixSetDisplayCfg_V41(u, 1, &d);
         },
         0x111325, Hex("01000000 000000D4"), {}, TRUE, 0, nullptr, 216},
    };
    RunCases(*this, u, cases);
}

TEST_F(MatrixExportTest, RepliesAndArgumentsTheExportsRefuse) {
    const LONG u = LoginTo(kNewest);
    ASSERT_GE(u, 0);
    static Records r;
    memset(&r, 0xEE, sizeof r);
    // A second copy with the same fill, against which the refusal rows compare the whole of the
    // caller's record.
    static Records untouched;
    memset(&untouched, 0xEE, sizeof untouched);
    static Bytes statusWire;
    // The reply keeps its proper length of 3492 bytes and only its size word is one too small, so
    // the refusal can come from the word alone.
    statusWire = Cat({Hex("00000DA3"), Zeros(3488)});
    const std::vector<Case> cases = {
        // Null records and records of the wrong size: nothing is sent.
        {"StartDynamic null", [](LONG u) { return NET_VIG_MatrixStartDynamic(u, 1, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"StartDynamic_V30 size 491",
         [](LONG u) {
             NET_VIG_DECODER_SOURCE_V30 s = SourceV30();
             // One less than the record's 492, which shows that the size must match exactly before
             // anything is sent.
             s.dwSize = 491;
             return NET_VIG_MatrixStartDynamic_V30(u, 1, &s);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"StartDynamic_EX size 623",
         [](LONG u) {
             NET_VIG_DECODER_SOURCE_EXTENDED s = SourceExtended();
             s.dwSize = 623;
             return NET_VIG_MatrixStartDynamic_EX(u, 1, &s);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"SetLoopDecChanInfo_EX size 0",
         [](LONG u) {
             static NET_VIG_DECODER_SOURCE_LIST_EX l;
             // A zeroed record has size word 0, so a caller that forgets to set it is refused
             // before anything is sent.
             memset(&l, 0, sizeof l);
             return NET_VIG_MatrixSetLoopDecChanInfo_EX(u, 1, &l);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"GetLoopDecChanInfo_EX null", [](LONG u) { return NET_VIG_MatrixGetLoopDecChanInfo_EX(u, 1, nullptr); }, 0,
         {}, {}, FALSE, 17, nullptr},
        {"SetRemotePlay null", [](LONG u) { return NET_VIG_MatrixSetRemotePlay(u, 1, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"SetRemotePlay by time with the end before the start",
         [](LONG u) {
             NET_VIG_MATRIX_REMOTE_PLAY p;
             memset(&p, 0, sizeof p);
             p.dwSize = sizeof p;
             // Mode 1 is what brings the times into play: the same zeroed record with mode 0 is
             // sent.
             p.dwPlayMode = 1;
             p.struStartTime = {2024, 5, 2, 0, 0, 0};
             p.struStopTime = {2024, 5, 1, 0, 0, 0};
             return NET_VIG_MatrixSetRemotePlay(u, 1, &p);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"SetRemotePlay_V41 by time with an invalid month",
         [](LONG u) {
             NET_VIG_MATRIX_REMOTE_PLAY_V41 p;
             memset(&p, 0, sizeof p);
             // The size word is the one this export takes, so the refusal comes from the times.
             p.dwSize = 252;
             p.dwPlayMode = 1;
             p.struStartTime = {2024, 13, 1, 0, 0, 0};
             p.struStopTime = {2024, 12, 1, 0, 0, 0};
             return NET_VIG_MatrixSetRemotePlay_V41(u, 1, &p);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"SetRemotePlay_V41 whose size word is not the older record's",
         [](LONG u) {
             NET_VIG_MATRIX_REMOTE_PLAY_V41 p;
             memset(&p, 0, sizeof p);
             // The natural value for a caller, but this export wants 252, as its successful rows
             // show.
             p.dwSize = sizeof p;
             return NET_VIG_MatrixSetRemotePlay_V41(u, 1, &p);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"SetRemotePlayControl type 8", [](LONG u) { return NET_VIG_MatrixSetRemotePlayControl(u, 1, 8, 0, nullptr); },
         0, {}, {}, FALSE, 17, nullptr},
        {"SetRemotePlayControl type 11",
         [](LONG u) { return NET_VIG_MatrixSetRemotePlayControl(u, 1, 11, 0, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"GetDeviceStatus null", [](LONG u) { return NET_VIG_MatrixGetDeviceStatus(u, nullptr); }, 0, {}, {}, FALSE,
         17, nullptr},
        {"GetDeviceStatus_V41 null", [](LONG u) { return NET_VIG_MatrixGetDeviceStatus_V41(u, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"SetDecChanCfg null", [](LONG u) { return NET_VIG_MatrixSetDecChanCfg(u, 1, nullptr); }, 0, {}, {}, FALSE,
         17, nullptr},
        {"GetSubSystemInfo_V40 null", [](LONG u) { return NET_VIG_MatrixGetSubSystemInfo_V40(u, nullptr); }, 0, {},
         {}, FALSE, 17, nullptr},
        {"SetLoopPlanArray null", [](LONG u) { return NET_VIG_MatrixSetLoopPlanArray(u, 1, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"GetPlanDecode null", [](LONG u) { return NET_VIG_MatrixGetPlanDecode(u, 1, nullptr); }, 0, {}, {}, FALSE,
         17, nullptr},
        {"SetAlarmShowMode null", [](LONG u) { return NET_VIG_MatrixSetAlarmShowMode(u, nullptr); }, 0, {}, {}, FALSE,
         17, nullptr},
        {"GetCodeSplitterAssociate null",
         [](LONG u) { return NET_VIG_GetCodeSplitterAssociate(u, 1, 2, nullptr); }, 0, {}, {}, FALSE, 17, nullptr},
        {"StartDynamicAssociateDecode null",
         [](LONG u) { return NET_VIG_MatrixStartDynamicAssociateDecode(u, 1, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"GetSubDecSystemJoinInfo_V41 null",
         [](LONG u) { return NET_VIG_MatrixGetSubDecSystemJoinInfo_V41(u, nullptr); }, 0, {}, {}, FALSE, 17, nullptr},
        {"GetPTZProtocol_Ex null", [](LONG u) { return NET_VIG_GetPTZProtocol_Ex(u, 1, nullptr); }, 0, {}, {}, FALSE,
         17, nullptr},
        {"SetDisplayCfg_V41 null", [](LONG u) { return NET_VIG_MatrixSetDisplayCfg_V41(u, 1, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"UploadLogo null data",
         [](LONG u) {
             NET_VIG_LOGO_HEADER h;
             memset(&h, 0, sizeof h);
             // The header itself is present, so the null data pointer alone causes the refusal,
             // and it does so before the upload starts.
             return NET_VIG_UploadLogo(u, 1, &h, nullptr);
         },
         0, {}, {}, FALSE, 17, nullptr},

        // Replies the exports refuse; the caller's record stays as it was.
        {"GetRemotePlayStatus with a null output asks the device first",
         [](LONG u) { return NET_VIG_MatrixGetRemotePlayStatus(u, 3, nullptr); }, 0x40532, Hex("03000000"),
         Zeros(100), FALSE, 17, nullptr},
        {"GetDeviceStatus whose size word is 3491 fails with 17",
         [](LONG u) { return NET_VIG_MatrixGetDeviceStatus(u, &r.status); }, 0x40541, {}, statusWire, FALSE, 17,
         [] { EXPECT_EQ(BytesOf(r.status), BytesOf(untouched.status)); }},
        {"GetDecChanCfg whose size word is 71", [](LONG u) { return NET_VIG_MatrixGetDecChanCfg(u, 2, &r.chanCfg); },
         0x40543, Hex("02000000"), Cat({Hex("00000047"), Zeros(68)}), FALSE, 6,
         [] { EXPECT_EQ(BytesOf(r.chanCfg), BytesOf(untouched.chanCfg)); }},
        {"GetLoopPlanArray whose size word is wrong",
         [](LONG u) { return NET_VIG_MatrixGetLoopPlanArray(u, 1, &r.loopPlan); }, 0x40555, Hex("01000000"),
         Cat({Hex("00003F17"), Zeros(16148)}), FALSE, 6,
         [] { EXPECT_EQ(BytesOf(r.loopPlan), BytesOf(untouched.loopPlan)); }},
        {"GetPlanDecode cut short", [](LONG u) { return NET_VIG_MatrixGetPlanDecode(u, 1, &r.plan); }, 0x4055C,
         Hex("01000000"), Hex("00001CEC 0102"), FALSE, 6, nullptr},
        {"GetCodeSplitter whose size word is wrong",
         [](LONG u) { return NET_VIG_MatrixGetCodeSplitter(u, 1, &r.splitter); }, 0x40557, Hex("01000000"),
         Cat({Hex("00000063"), Zeros(96)}), FALSE, 6,
         [] { EXPECT_EQ(BytesOf(r.splitter), BytesOf(untouched.splitter)); }},
        {"GetSubDecSystemJoinInfo_V41 whose size word is wrong",
         [](LONG u) { return NET_VIG_MatrixGetSubDecSystemJoinInfo_V41(u, &r.joinV41); }, 0x11190B, {},
         Cat({Hex("00014DF3"), Zeros(85488)}), FALSE, 6,
         [] { EXPECT_EQ(BytesOf(r.joinV41), BytesOf(untouched.joinV41)); }},
        {"GetSubSystemInfo whose size word is wrong",
         [](LONG u) { return NET_VIG_MatrixGetSubSystemInfo(u, &r.sub); }, 0x40550, {},
         Cat({Hex("0000618B"), Zeros(24968)}), FALSE, 6, nullptr},
        {"GetDisplayCfg_V41 whose size word is wrong",
         [](LONG u) { return NET_VIG_MatrixGetDisplayCfg_V41(u, 1, &r.displayV41); }, 0x111904, Hex("01000000"),
         Cat({Hex("00000127"), Zeros(292)}), FALSE, 6, nullptr},
        {"a device refusal keeps its error", [](LONG u) { return NET_VIG_MatrixStopDynamic(u, 1); }, 0x40501,
         Hex("01000000"), {}, FALSE, 23, nullptr, 0, 13},
    };
    // Most rows whose reply is refused compare with the untouched copy, which works only as long
    // as no earlier row has written to the same member. The last row spells out its length of 0
    // just to reach the status: the device's 13 becomes error 23.
    RunCases(*this, u, cases);
}

TEST_F(MatrixExportTest, PtzProtocolsOfADeviceThatCannotListThemComeFromTheBuiltInTable) {
    const LONG u = LoginTo(kNewest);
    ASSERT_GE(u, 0);
    NET_VIG_PTZ_PROTOCOL_LIST list;
    memset(&list, 0xEE, sizeof list);
    // Status 89 is the one answer that brings in the built-in table. The call still returns FALSE
    // with error 89, so a caller has to look at the record, and not at the result, to use the
    // table.
    Script(0x4055D, {}, 89);
    EXPECT_FALSE(NET_VIG_GetPTZProtocol_Ex(u, 1, &list));
    EXPECT_EQ(LastError(), 89);
    EXPECT_EQ(list.dwSize, 4016u);
    // The types of the table run from 0 to 60, and in the entries checked the type equals the
    // position. Entry 61 is the first unused one and must be zero, not the fill value.
    EXPECT_EQ(list.dwCount, 61u);
    EXPECT_STREQ(list.struEntries[0].sName, "VEYLANTIX");
    EXPECT_EQ(list.struEntries[0].dwType, 0u);
    EXPECT_EQ(list.struEntries[14].dwType, 14u);
    EXPECT_STREQ(list.struEntries[14].sName, "SONY-EVI-D30/31");
    EXPECT_EQ(list.struEntries[60].dwType, 60u);
    EXPECT_STREQ(list.struEntries[60].sName, "YAAN-2");
    EXPECT_EQ(list.struEntries[61].dwType, 0u);
    EXPECT_EQ(list.struEntries[61].sName[0], 0);

    // Any other failure leaves the record alone.
    memset(&list, 0xEE, sizeof list);
    Script(0x4055D, {}, 13);
    EXPECT_FALSE(NET_VIG_GetPTZProtocol_Ex(u, 1, &list));
    // The fallback is tied to that one status: with 13 the error is 23 and even the size word
    // keeps its fill.
    EXPECT_EQ(LastError(), 23);
    EXPECT_EQ(list.dwSize, 0xEEEEEEEEu);
}

// The 5316-byte status of a newest device: channel entry 0 with carried and
// uncarried bytes, every output entry's byte 0 its index and byte 1 seven,
// its bytes 77-107 not carried, the 192 tail bytes.
Bytes StatusV41Wire(const std::string &sizeHex) {
    // 4 + 32 * 52 + 32 * 108 + 192 = 5316, or 0x14C4. The channel entries are laid out as in the
    // older status, but there are 32 outputs instead of 24, each of 108 bytes instead of 68.
    Bytes w = Zeros(5316);
    Put(w, 0, sizeHex);
    // The whole channel entry is marked 0x99 first and the carried bytes are written over it, so
    // the order of these lines matters. Any 0x99 that reaches the caller's record is a byte that
    // should have been dropped.
    for (int i = 4; i < 56; ++i) w[i] = 0x99;
    for (int i = 4; i < 12; ++i) w[i] = 0x11;
    Put(w, 16, "00000001 00000002 0003 0004 55");
    for (int i = 0; i < 32; ++i) {
        uint8_t *e = w.data() + 1668 + 108 * i;
        // An output entry has 77 carried bytes and 31 that are not, which makes 108. Bytes 0 and 1
        // are set last, over the fill.
        memset(e, 0x20, 77);
        memset(e + 77, 0x99, 31);
        e[0] = (uint8_t)i;
        e[1] = 7;
    }
    for (int i = 5124; i < 5316; ++i) w[i] = 0x44;
    return w;
}

// The export sends two commands, the ability first and then the status, and uses the counts from
// the first to mark outputs in the second. Both need a scripted reply, so this test does not go
// through RunCases.
TEST_F(MatrixExportTest, DeviceStatusV41MarksTheOutputsBeyondTheAbilityCounts) {
    const LONG u = LoginTo(kNewest);
    ASSERT_GE(u, 0);
    Bytes ability = Zeros(1184);
    Put(ability, 0, "000004A0");
    // Four counts, 132 bytes apart, are added up: 4 * 4 = 16 outputs exist, so entries 0 to 15
    // keep their state and the rest are marked.
    ability[12] = ability[144] = ability[276] = ability[408] = 4;
    Script(0x11000, ability);
    Script(0x111906, StatusV41Wire("000014C4"));
    NET_VIG_MATRIX_DEVICE_STATUS_V41 s;
    memset(&s, 0xEE, sizeof s);
    ASSERT_TRUE(NET_VIG_MatrixGetDeviceStatus_V41(u, &s)) << LastError();
    EXPECT_EQ(LastError(), 0);
    const std::vector<Request> sent = Requests();
    ASSERT_GE(sent.size(), 2u);
    // The order is part of the check: the ability request, with its own selector word, must come
    // just before the status request, which has no content.
    EXPECT_EQ(sent[sent.size() - 2].command, 0x11000u);
    EXPECT_EQ(sent[sent.size() - 2].content, Hex("00000260"));
    EXPECT_EQ(sent.back().command, 0x111906u);
    EXPECT_TRUE(sent.back().content.empty());

    EXPECT_EQ(s.dwSize, 5316u);
    // The newer status carries eight of these twelve bytes, where the older one carries all
    // twelve. In the same way only the first of the 28 bytes checked below survives.
    EXPECT_EQ(Head(s.struChan[0].byRes1, 12), Cat({Bytes(8, 0x11), Zeros(4)}));
    EXPECT_EQ(s.struChan[0].dwValue1, 1u);
    EXPECT_EQ(s.struChan[0].dwValue2, 2u);
    EXPECT_EQ(s.struChan[0].wValue3, 3);
    EXPECT_EQ(s.struChan[0].wValue4, 4);
    EXPECT_EQ(Head(s.struChan[0].byData, 28), Cat({Hex("55"), Zeros(27)}));
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.byOutput[i][0], i);
        // The reply has 7 in byte 1 of all 32 outputs, so each 255 was put there by the export.
        // Byte 0 still holds the index, so a marked entry keeps its other data.
        EXPECT_EQ(s.byOutput[i][1], i < 16 ? 7 : 255) << "16 outputs counted by the ability";
        EXPECT_EQ(At(s.byOutput[i], 77, 31), Zeros(31));
    }
    EXPECT_EQ(Head(s.byRes, 192), Bytes(192, 0x44));

    // A status of the wrong size: 17, the record as it was.
    Script(0x111906, StatusV41Wire("000014C3"));
    // Taken from the successful call above, so the comparison shows that a refused reply does not
    // disturb a record already filled.
    NET_VIG_MATRIX_DEVICE_STATUS_V41 before = s;
    EXPECT_FALSE(NET_VIG_MatrixGetDeviceStatus_V41(u, &s));
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(BytesOf(s), BytesOf(before));
    // An ability the device refuses: its error, no status command.
    Script(0x11000, {}, 13);
    // The ability is asked for on every call, so a refusal there adds exactly one request and the
    // status command does not follow.
    const size_t count = Requests().size();
    EXPECT_FALSE(NET_VIG_MatrixGetDeviceStatus_V41(u, &s));
    EXPECT_EQ(LastError(), 23);
    EXPECT_EQ(Requests().size(), count + 1);
}

TEST_F(MatrixExportTest, DeviceStatusV41OfAnOlderDeviceMovesItsLaterOutputs) {
    const LONG u = LoginTo(kOld, 27);
    ASSERT_GE(u, 0);
    // The older ability: two outputs in the first group (byte 6), three in the second (byte 7), one in each of
    // the other two (bytes 109 and 110).
    Bytes ability = Zeros(196);
    // The four counts give 2 + 3 + 1 + 1 = 7 outputs. That is where the marking with 255 starts,
    // even though the reply describes 24.
    ability[6] = 2, ability[7] = 3, ability[109] = 1, ability[110] = 1;
    Script(0x11000, ability);
    Bytes status = Zeros(3492);
    Put(status, 0, "00000DA4");
    for (int i = 0; i < 24; ++i) {
        // Byte 0 identifies the output the entry came from and byte 1 stands for its state, so a
        // moved entry and a marked one can be told apart.
        status[1668 + 68 * i] = (uint8_t)(0x40 + i);
        status[1668 + 68 * i + 1] = (uint8_t)(0x10 + i);
    }
    Script(0x40541, status);
    NET_VIG_MATRIX_DEVICE_STATUS_V41 s;
    ASSERT_TRUE(NET_VIG_MatrixGetDeviceStatus_V41(u, &s)) << LastError();
    EXPECT_EQ(Requests().back().command, 0x40541u);
    EXPECT_EQ(Requests()[Requests().size() - 2].content, Hex("00000200"));
    EXPECT_EQ(s.dwSize, 5316u);
    // Outputs 8-10 of the reply stand at 2-4; the other entries keep their place.
    const uint8_t want0[] = {0x40, 0x41, 0x48, 0x49, 0x4A, 0x45, 0x46, 0x47, 0x48};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(s.byOutput[i][0], want0[i]) << i;
    // Entry 6 is the last of the seven counted outputs, so it keeps its state 0x16, and the
    // marking starts with entry 7.
    EXPECT_EQ(s.byOutput[6][1], 0x16);
    for (int i = 7; i < 32; ++i) EXPECT_EQ(s.byOutput[i][1], 255) << i;
    // The older reply ends with output 23. The record was not initialised here, so this 0 must
    // have been written by the export.
    EXPECT_EQ(s.byOutput[24][0], 0);
}

TEST_F(MatrixExportTest, DeviceStatusV41OfAnotherDeviceTypeKeepsItsOutputs) {
    // The version is the same as in the test before and only the type differs, 30 instead of 27,
    // so moving the outputs depends on the type.
    const LONG u = LoginTo(kOld, 30);
    ASSERT_GE(u, 0);
    Bytes ability = Zeros(196);
    ability[6] = 2, ability[7] = 3;
    Script(0x11000, ability);
    Bytes status = Zeros(3492);
    Put(status, 0, "00000DA4");
    for (int i = 0; i < 24; ++i) status[1668 + 68 * i] = (uint8_t)(0x40 + i);
    Script(0x40541, status);
    NET_VIG_MATRIX_DEVICE_STATUS_V41 s;
    ASSERT_TRUE(NET_VIG_MatrixGetDeviceStatus_V41(u, &s)) << LastError();
    for (int i = 0; i < 24; ++i) EXPECT_EQ(s.byOutput[i][0], 0x40 + i) << i;
    // Two and three outputs make five. Entry 4 is the last counted one and keeps the reply's 0,
    // and entry 5 is the first marked 255. The marking applies to this type as well.
    EXPECT_EQ(s.byOutput[4][1], 0);
    EXPECT_EQ(s.byOutput[5][1], 255);
}

// ---- logo upload ----------------------------------------------------------------------------------------------

class MatrixLogoTest : public MatrixExportTest {
protected:
    std::shared_ptr<devsim::LogoDevice> Logo(const devsim::LogoConfig &config) {
        auto logo = devsim::LogoDevice::Create(config);
        // Hooks the logo device into the running simulator, so both tests call this after LoginTo
        // has started the device. The caller keeps the returned pointer to ask afterwards what
        // arrived.
        logo->Install(Sim());
        return logo;
    }
    static NET_VIG_LOGO_HEADER Header(DWORD length) {
        NET_VIG_LOGO_HEADER h;
        // The unnamed bytes of the header keep 0x77, and the expected bytes have zeros in their
        // places, so only the named fields may be sent.
        memset(&h, 0x77, sizeof h);
        h.dwWord1 = 0x01020304;
        h.dwWord2 = 0x05060708;
        h.wValue1 = 0x090A;
        h.wValue2 = 0x0B0C;
        h.byByte1 = 0x0D;
        h.byByte2 = 0x0E;
        h.dwLogoLength = length;
        return h;
    }
};

TEST_F(MatrixLogoTest, TheHeaderAndTheDataArriveIntact) {
    const LONG u = LoginTo(kNewest);
    ASSERT_GE(u, 0);
    auto logo = Logo({});
    Bytes data(5000);
    // The step 7 is odd, so any 256 bytes in a row hold 256 different values: 3, 10, 17 and so on,
    // with byte 37 wrapping round to 6. A lost or doubled byte shifts everything after it and
    // shows.
    for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7 + 3);
    NET_VIG_LOGO_HEADER h = Header((DWORD)data.size());
    ASSERT_TRUE(NET_VIG_UploadLogo(u, 1, &h, reinterpret_cast<char *>(data.data()))) << LastError();
    EXPECT_EQ(LastError(), 0);
    // The channel comes first with its low byte first, then the named fields with their high byte
    // first, and at the end the length 5000 (0x1388).
    EXPECT_EQ(logo->Head(), Hex("01000000 01020304 05060708 090A 0B0C 00000000 0D0E 000000000000 00001388"));
    EXPECT_EQ(logo->Data(), data);
}

TEST_F(MatrixLogoTest, RefusalsAndBadAnswersFail) {
    struct LogoCase {
        const char *name;
        devsim::LogoConfig config;
        int error;
        bool dataSent;
    };
    // The three settings are the status given to the header, the status given to the data, and
    // whether the final answer lacks its status word. The first two rows end at the header, the
    // last two after the data.
    const LogoCase cases[] = {
        {"the header refused", {23, 1, false}, 49, false},
        {"the login unknown to the device: renewed, still a failure", {30, 1, false}, 47, false},
        {"the data refused", {1, 3, false}, 1, true},
        {"an answer without its status word", {1, 1, true}, 6, true},
    };
    for (const LogoCase &c : cases) {
        SCOPED_TRACE(c.name);
        const LONG u = LoginTo(kNewest);
        ASSERT_GE(u, 0);
        auto logo = Logo(c.config);
        Bytes data(300, 0x5C);
        NET_VIG_LOGO_HEADER h = Header((DWORD)data.size());
        EXPECT_FALSE(NET_VIG_UploadLogo(u, 2, &h, reinterpret_cast<char *>(data.data())));
        EXPECT_EQ(LastError(), c.error);
        // One upload is expected in every row, also in the one where the login is renewed.
        EXPECT_EQ(logo->Uploads(), 1u);
        // A refused header must stop the upload: no data may arrive. The other two rows fail only
        // after all 300 bytes have been received.
        EXPECT_EQ(logo->Data(), c.dataSent ? data : Bytes());
        // Each row logs in anew with LoginTo, so its login is closed before the next round.
        NET_VIG_Logout_V30(u);
    }
}

// Older display paths: the resolution code (byte 6 of the older record)
// becomes the V41 resolution word; devices of type 201 carry byte 6 itself too.
TEST_F(MatrixExportTest, DisplayV41OfAType201DeviceCarriesByte6) {
    // 1024 x 768 at 60 Hz: (1024 << 16) + (768 << 7) + 60.
    constexpr DWORD kWord1024x768 = 0x0401803C;
    // One version and one reply for both types, so the differences checked below come from the
    // type alone.
    for (uint16_t type : {201, 30}) {
        SCOPED_TRACE(type);
        const LONG u = LoginTo(kV40Later, type);
        ASSERT_GE(u, 0);
        // After the size word 48 come bytes 4 to 7 of the older record. Byte 6 is therefore 3, the
        // code that has to become 1024 x 768 at 60 Hz.
        Script(0x4053B, Cat({Hex("00000030 01 02 03 04"), Zeros(40)}));
        NET_VIG_MATRIX_DISPLAY_CFG_V41 d;
        ASSERT_TRUE(NET_VIG_MatrixGetDisplayCfg_V41(u, 1, &d)) << LastError();
        EXPECT_EQ(d.dwSize, 296u);
        // The array starts after the size word, so its third byte is byte 6 of the record. Type 30
        // gets 0 there, and the code is then visible only through the resolution word.
        EXPECT_EQ(Head(d.byData, 4), type == 201 ? Hex("01 02 03 04") : Hex("01 02 00 04"));
        DWORD word;
        // Copied out, as the array has only bytes; the word lies in host order and can be compared
        // as a number.
        memcpy(&word, d.byData + 4, 4);
        EXPECT_EQ(word, kWord1024x768);

        if (type == 201) {
            // The resolution word still says 1024 x 768 while byte 6 is changed to 0x21. The
            // request must hold 0x21, so for this type the byte itself is sent and not a code
            // worked out from the resolution.
            d.byData[2] = 0x21;
            ASSERT_TRUE(NET_VIG_MatrixSetDisplayCfg_V41(u, 1, &d)) << LastError();
            const Request sent = Requests().back();
            EXPECT_EQ(sent.command, 0x4053Cu);
            // Ends the test on a wrong length, because the next line takes the first twelve bytes:
            // the channel, the size word and bytes 4 to 7 of the older record.
            ASSERT_EQ(sent.content.size(), 52u);
            EXPECT_EQ(Bytes(sent.content.begin(), sent.content.begin() + 12), Hex("01000000 00000030 01 02 21 04"));
        }
        NET_VIG_Logout_V30(u);
    }
}
