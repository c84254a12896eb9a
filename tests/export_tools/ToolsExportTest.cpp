// The device control exports against a simulated recorder: one row per
// export with the command and request bytes the device must receive, its
// reply, the result and error, and what the caller's record or buffer holds
// afterwards; then the arguments and replies the exports refuse, the older
// device's commands, and the files and pictures the exports move.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimConfig.h"
#include "CommandCases.h"
#include "LoginTestUtil.h"
#include "config/ConfigTestUtil.h"

namespace {

using cmdcase::Case;
using cmdcase::RunCases;

using devsim::LoginConfig;
using devsim::Request;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;
using configtest::Cat;
using configtest::Put;

// The low half packs the build date: 0x209C = 8 * 1024 + 2 * 64 + 28, which is year 8, month 2,
// day 28. The old version ends in 0x9B, day 27, so the two constants sit one day apart, on either
// side of the build where the alarm output command changes.
constexpr uint32_t kNewVersion = 0x0300209C;  // 3.0, 2008-02-28
constexpr uint32_t kOldVersion = 0x0300209B;  // 3.0, 2008-02-27

Bytes Zeros(size_t n) { return Bytes(n, 0); }
// Bytes climb by 7 and wrap at 256: first 3 gives 3, 10, 17 and so on. Since 7 is odd, the
// sequence repeats after 256 bytes and not sooner, so a lost, doubled or shifted byte shows up in
// a comparison, which a constant fill would hide.
Bytes Pattern(size_t n, uint8_t first) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = (uint8_t)(first + i * 7);
    return b;
}
// Copies n bytes into a vector so that plain arrays and records can be compared, and printed on
// failure, with EXPECT_EQ. There is no bounds check: the caller must know that n bytes are
// readable at p.
Bytes Head(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return Bytes(b, b + n);
}
Bytes FileBytes(const std::string &path) {
    // Binary mode and the stream buffer iterators keep whitespace and line ends as they are. A
    // file that cannot be opened yields an empty vector, so a missing file appears as a failed
    // comparison with the expected content.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fixture for the tests below: it logs in to a simulated recorder of a chosen version and owns the
// temporary folders a test asks for. Googletest builds a new fixture object for each test, so
// folders and logins do not carry over.
class ToolsExportTest : public logintest::LoginTest {
public:
    // Sets what the simulator answers to a command, so it has to run before the export is called.
    // The default status 1 goes with the replies that succeed here; the refused rows further down
    // use 3.
    void Script(uint32_t command, const Bytes &content, uint32_t status = 1) {
        cmdcase::Script(*m_sim, command, content, status);
    }
    std::vector<Request> Seen() const { return Requests(); }

protected:
    // The version and login content must be in place before StartDevice, because the exports under
    // test pick their commands by the version learned at login. Callers assert that the result is
    // not negative before using it as a user handle.
    LONG LoginTo(uint32_t version) {
        LoginConfig config;
        config.deviceVersion = version;
        config.content = devsim::LoginContentWithAbility("DEVSIM-TOOLS-01", 4, 0, 0, 0, 0);
        StartDevice(config);
        return LoginAdmin();
    }
    std::string TempPath(const char *name) {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array and not a string literal. The returned pointer refers to this local array, which
        // is why it is copied into strings before the function ends.
        char dir[] = "/tmp/tools-export-XXXXXX";
        const char *made = mkdtemp(dir);
        EXPECT_NE(made, nullptr);
        // Each call creates a separate folder, so two calls with the same name give different
        // paths. If creation fails, an empty entry is stored, the expectation above reports it,
        // and the path falls back to /tmp itself.
        m_dirs.push_back(made ? made : "");
        return std::string(made ? made : "/tmp") + "/" + name;
    }
    void TearDown() override {
        for (const std::string &d : m_dirs) {
            const std::string cmd = "rm -rf '" + d + "'";
            // Empty entries stand for folders that were never created and are skipped. A failed
            // removal is reported without leaving the loop, so the other folders are still removed
            // and the base class still shuts down afterwards.
            if (!d.empty() && system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << d;
        }
        logintest::LoginTest::TearDown();
    }
    std::vector<std::string> m_dirs;
};



// Records the cases fill, kept for their checks.
struct Records {
    // Room for the 96 outputs of the V30 export. The plain GetAlarmOut fills the first 4, which
    // leaves the others free to reveal a write that goes too far.
    BYTE states[96];
    // Larger than both replies stored here, the 126-byte picture and the 300-byte configuration
    // file, so the successful rows never meet the size limit.
    char buffer[512];
    DWORD returned;
    NET_VIG_HISTORIC_DATA_INFO info;
    // Serves in both directions: rows build their input records here, and CustomConfig receives
    // its output here. A row that checks untouched bytes must therefore refill it first.
    BYTE raw[128];
};

// Does no checking, so that tests can also build impossible dates such as month 13 or February 29
// of 2023.
NET_VIG_TIME Time(DWORD y, DWORD mo, DWORD d, DWORD h, DWORD mi, DWORD s) { return {y, mo, d, h, mi, s}; }

// A row reads: name, call, command, expected request bytes, scripted reply, expected result,
// expected error, then an optional check that runs on what the call left behind. One login serves
// the whole table, and rows share one record, so their order matters where a row does not refill
// what it checks.
TEST_F(ToolsExportTest, EveryExportSendsItsRequestAndHandlesItsReply) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    // Static because the lambdas in the table capture nothing; a lambda can reach a static local
    // without a capture.
    static Records r;
    // 0xEE marks bytes nobody has written. It differs from the zeros and ones the exports store,
    // so untouched memory can be told from a stored 0.
    memset(&r, 0xEE, sizeof r);
    static const Bytes jpeg = Cat({Hex("FFD8FFE0"), Pattern(120, 3), Hex("FFD9")});
    static const Bytes configFile = Pattern(300, 0x20);
    // Alarm output map: outputs 0, 7, 9 and 95.
    Bytes map = Zeros(16);
    // Outputs are counted from the lowest bit of each byte. 0x81 has bits 0 and 7, giving outputs
    // 0 and 7; 0x02 in byte 1 has bit 1, giving 8 + 1 = 9; 0x80 in byte 11 gives 88 + 7 = 95. The
    // map has room for 128 outputs, but 96 are reported.
    Put(map, 0, "81 02");
    Put(map, 11, "80");

    const std::vector<Case> cases = {
        // Commands without content.
        {"RebootDVR", [](LONG u) { return NET_VIG_RebootDVR(u); }, 0x30900, {}, {}, TRUE, 0, nullptr},
        {"ShutDownDVR", [](LONG u) { return NET_VIG_ShutDownDVR(u); }, 0x30A00, {}, {}, TRUE, 0, nullptr},
        {"LockPanel", [](LONG u) { return NET_VIG_LockPanel(u); }, 0x111060, {}, {}, TRUE, 0, nullptr},
        {"UnLockPanel", [](LONG u) { return NET_VIG_UnLockPanel(u); }, 0x111061, {}, {}, TRUE, 0, nullptr},
        {"RestoreConfig", [](LONG u) { return NET_VIG_RestoreConfig(u); }, 0x30700, {}, {}, TRUE, 0, nullptr},
        {"SaveConfig", [](LONG u) { return NET_VIG_SaveConfig(u); }, 0x30800, {}, {}, TRUE, 0, nullptr},
        {"TestDVRAlive", [](LONG u) { return NET_VIG_TestDVRAlive(u); }, 0x10200, {}, {}, TRUE, 0, nullptr},
        {"StartPanelKey", [](LONG u) { return NET_VIG_StartPanelKey(u); }, 0x90005, {}, {}, TRUE, 0, nullptr},
        {"StopPanelKey", [](LONG u) { return NET_VIG_StopPanelKey(u); }, 0x90006, {}, {}, TRUE, 0, nullptr},
        {"DoorBellControl", [](LONG u) { return NET_VIG_DoorBellControl(u); }, 0x90300, {}, {}, TRUE, 0, nullptr},
        {"StopLocDisplayPlay", [](LONG u) { return NET_VIG_StopLocDisplayPlay(u); }, 0x3030B, {}, {}, TRUE, 0,
         nullptr},
        {"ShutterCompensation", [](LONG u) { return NET_VIG_ShutterCompensation(u); }, 0x111210, {}, {}, TRUE, 0,
         nullptr},

        // Commands of one or two big-endian words.
        {"SetAlarmOut", [](LONG u) { return NET_VIG_SetAlarmOut(u, 2, 1); }, 0x30401, Hex("00000002 00000001"), {},
         TRUE, 0, nullptr},
        {"ClickKey", [](LONG u) { return NET_VIG_ClickKey(u, 13); }, 0x3030C, Hex("0000000D"), {}, TRUE, 0, nullptr},
        {"StartDVRRecord", [](LONG u) { return NET_VIG_StartDVRRecord(u, 3, 1); }, 0x30D00,
         Hex("00000003 00000001"), {}, TRUE, 0, nullptr},
        {"StopDVRRecord", [](LONG u) { return NET_VIG_StopDVRRecord(u, -1); }, 0x30D01, Hex("FFFFFFFF"), {}, TRUE, 0,
         nullptr},
        {"Preview", [](LONG u) { return NET_VIG_Preview(u, 2); }, 0x30300, Hex("00000002"), {}, TRUE, 0, nullptr},
        {"PreviewOne", [](LONG u) { return NET_VIG_PreviewOne(u, 5); }, 0x3030D, Hex("00000005"), {}, TRUE, 0,
         nullptr},
        {"ClearHistoricData", [](LONG u) { return NET_VIG_ClearHistoricData(u, 0x01020304); }, 0x140005,
         Hex("01020304"), {}, TRUE, 0, nullptr},
        {"FocusOnePush", [](LONG u) { return NET_VIG_FocusOnePush(u, 1); }, 0x113003, Hex("00000001"), {}, TRUE, 0,
         nullptr},
        {"ResetLens", [](LONG u) { return NET_VIG_ResetLens(u, 4); }, 0x113004, Hex("00000004"), {}, TRUE, 0,
         nullptr},

        // Pictures and alarm output states.
        {"CaptureJPEGPicture_NEW",
         [](LONG u) {
             // The two 16-bit values follow the 32-bit channel in big-endian order: 2 becomes 0002
             // and 80 becomes 0050, an 8-byte request in total.
             NET_VIG_JPEGPARA para{2, 80};
             return NET_VIG_CaptureJPEGPicture_NEW(u, 1, &para, r.buffer, sizeof r.buffer, &r.returned);
         },
         0x30009, Hex("00000001 0002 0050"), jpeg, TRUE, 0,
         [] {
             EXPECT_EQ(r.returned, jpeg.size());
             EXPECT_EQ(Head(r.buffer, jpeg.size()), jpeg);
         }},
        {"GetAlarmOut", [](LONG u) { return NET_VIG_GetAlarmOut(u, r.states); }, 0x30402, {}, Hex("0000000A"), TRUE,
         0,
         [] {
             // The reply word 0x0A is binary 1010, so bits 1 and 3 are set and outputs 1 and 3
             // read 1. The next byte still holds the fill from the start of the test, which this
             // row relies on.
             EXPECT_EQ(Head(r.states, 4), Hex("00 01 00 01"));
             EXPECT_EQ(r.states[4], 0xEE) << "four states only";
         }},
        {"GetAlarmOut_V30",
         [](LONG u) {
             // The row above has already stored four states. Refilling means that any of the 96
             // bytes the export fails to write stays 0xEE and breaks the comparison, including
             // those that should be 0.
             memset(r.states, 0xEE, sizeof r.states);
             return NET_VIG_GetAlarmOut_V30(u, r.states);
         },
         0x111010, {}, map, TRUE, 0,
         [] {
             Bytes expected = Zeros(96);
             expected[0] = expected[7] = expected[9] = expected[95] = 1;
             EXPECT_EQ(Head(r.states, 96), expected);
         }},

        // Configuration file into the caller's buffer, or its size alone.
        {"GetConfigFile_V30",
         [](LONG u) { return NET_VIG_GetConfigFile_V30(u, r.buffer, sizeof r.buffer, &r.returned); }, 0x20A00, {},
         configFile, TRUE, 0,
         [] {
             EXPECT_EQ(r.returned, 300u);
             EXPECT_EQ(Head(r.buffer, 300), configFile);
         }},
        {"GetConfigFile_V30 size probe",
         [](LONG u) {
             // Cleared so that the 300 left by the previous row cannot pass for this row's answer.
             // A null buffer together with size 0 asks for the length alone; giving just one of
             // the two is refused with 17 in the next test.
             r.returned = 0;
             return NET_VIG_GetConfigFile_V30(u, nullptr, 0, &r.returned);
         },
         0x20A00, {}, configFile, TRUE, 0, [] { EXPECT_EQ(r.returned, 300u); }},
        {"GetConfigFile_EX",
         [](LONG u) {
             // The buffer still holds the same 300 bytes from the first configuration row, so
             // without this clearing the check would pass even if nothing were copied. This export
             // has no length output, hence the content is the sole check.
             memset(r.buffer, 0, sizeof r.buffer);
             return NET_VIG_GetConfigFile_EX(u, r.buffer, sizeof r.buffer);
         },
         0x20A00, {}, configFile, TRUE, 0, [] { EXPECT_EQ(Head(r.buffer, 300), configFile); }},

        // The device's local display output.
        {"PlayBackByNameLocDisplay", [](LONG u) { return NET_VIG_PlayBackByNameLocDisplay(u, "ch01_0001.mp4"); },
         0x30301, Bytes({'c', 'h', '0', '1', '_', '0', '0', '0', '1', '.', 'm', 'p', '4'}), {}, TRUE, 0, nullptr},
        {"PlayBackByTimeLocDisplay",
         [](LONG u) {
             // The request is the channel and then both times as six big-endian words each, 52
             // bytes: 2024 is 0x7E8, 23 is 0x17 and 59 is 0x3B. It shares its command with
             // playback by name, whose request is the bare name without a terminating zero.
             const NET_VIG_TIME start = Time(2024, 1, 2, 3, 4, 5), stop = Time(2024, 1, 2, 23, 59, 59);
             return NET_VIG_PlayBackByTimeLocDisplay(u, 2, &start, &stop);
         },
         0x30301,
         Hex("00000002 000007E8 00000001 00000002 00000003 00000004 00000005"
             " 000007E8 00000001 00000002 00000017 0000003B 0000003B"),
         {}, TRUE, 0, nullptr},
        {"PlayControlLocDisplay 5", [](LONG u) { return NET_VIG_PlayControlLocDisplay(u, 5); }, 0x30303, {}, {}, TRUE,
         0, nullptr},
        {"PlayControlLocDisplay 6", [](LONG u) { return NET_VIG_PlayControlLocDisplay(u, 6); }, 0x30304, {}, {}, TRUE,
         0, nullptr},
        {"PlayControlLocDisplay 7", [](LONG u) { return NET_VIG_PlayControlLocDisplay(u, 7); }, 0x30306, {}, {}, TRUE,
         0, nullptr},
        {"PlayControlLocDisplay 8", [](LONG u) { return NET_VIG_PlayControlLocDisplay(u, 8); }, 0x30305, {}, {}, TRUE,
         0, nullptr},
        {"PlayControlLocDisplay 18", [](LONG u) { return NET_VIG_PlayControlLocDisplay(u, 18); }, 0x30308, {}, {},
         TRUE, 0, nullptr},
        {"PlayControlLocDisplay 19", [](LONG u) { return NET_VIG_PlayControlLocDisplay(u, 19); }, 0x30307, {}, {},
         TRUE, 0, nullptr},

        // Traffic cameras, lenses, historic data and manual recording.
        {"ContinuousShoot",
         [](LONG u) {
             Bytes api = Zeros(40);
             // The caller's record is little-endian: 28000000 is the size 40. The size and the
             // five 16-bit values are swapped for the wire, while AA BB are single bytes and keep
             // their order. These fields take 4 + 2 + 10 = 16 bytes.
             Put(api, 0, "28000000 AABB 0100 0200 0300 0400 0500");
             // Bytes 16 to 39 carry junk on purpose. The expected request has zeros there, which
             // proves that the export does not pass the caller's unused bytes on to the device.
             memset(api.data() + 16, 0x77, 24);
             memcpy(r.raw, api.data(), api.size());
             return NET_VIG_ContinuousShoot(u, r.raw);
         },
         0x1110B6, Cat({Hex("00000028 AABB 0001 0002 0003 0004 0005"), Zeros(24)}), {}, TRUE, 0, nullptr},
        {"CorrectDeadPixel",
         [](LONG u) {
             Bytes api = Zeros(28);
             // Four little-endian words: the size 28, then 10, 20 and 1. On the wire they are
             // swapped and the channel 3 goes in front, outside the 28 bytes counted by the size;
             // the 12 junk bytes set next must arrive as zeros.
             Put(api, 0, "1C000000 0A000000 14000000 01000000");
             memset(api.data() + 16, 0x77, 12);
             memcpy(r.raw, api.data(), api.size());
             return NET_VIG_CorrectDeadPixel(u, 3, r.raw);
         },
         0x111211, Cat({Hex("00000003 0000001C 0000000A 00000014 00000001"), Zeros(12)}), {}, TRUE, 0, nullptr},
        {"GetHistoricDataInfo",
         [](LONG u) { return NET_VIG_GetHistoricDataInfo(u, 7, &r.info); }, 0x140003, Hex("00000007"),
         Cat({Hex("00000018 0000ABCD"), Bytes(16, 0x55)}), TRUE, 0,
         [] {
             EXPECT_EQ(r.info.dwSize, 24u);
             EXPECT_EQ(r.info.dwValue, 0xABCDu);
             // The device sent 0x55 in these 16 bytes and the record held 0xEE before the call, so
             // zeros show that the export cleared them and took neither.
             EXPECT_EQ(Head(r.info.byRes, 16), Zeros(16)) << "only the size and the value are set";
         }},
        {"SetShutter",
         [](LONG u) {
             Bytes api = Zeros(68);
             // Unlike the two camera records above, this one has no size word: the first 8 bytes
             // are the plain values 1 and 2. The 60 bytes after them are junk that must go out as
             // zeros.
             Put(api, 0, "01000000 02000000");
             memset(api.data() + 8, 0x77, 60);
             memcpy(r.raw, api.data(), api.size());
             return NET_VPD_SetShutter(u, 1, r.raw);
         },
         0x140002, Cat({Hex("00000001 00000001 00000002"), Zeros(60)}), {}, TRUE, 0, nullptr},
        {"SendPicture",
         [](LONG u) {
             // The call passes no byte count, yet the request carries 0x10 and then 16 bytes. The
             // array holds exactly that many, so it must not be made shorter.
             const Bytes data = Pattern(16, 0x40);
             return NET_VPD_SendPicture(u, 1, data.data(), 2, 3);
         },
         0x140008, Cat({Hex("00000001 00000002 00000003 00000010"), Pattern(16, 0x40)}), {}, TRUE, 0, nullptr},
        {"StartManualRecord",
         [](LONG u) {
             NET_VIG_MANUAL_RECORD_START rec;
             // The fill puts junk into whatever the assignments below leave alone. In the expected
             // 108-byte request the two 32-byte stretches after the second and third values are
             // zero, so that junk must not reach the device.
             memset(&rec, 0x77, sizeof rec);
             rec.dwValue1 = 1;
             memset(rec.byData, 0x41, sizeof rec.byData);
             rec.dwValue2 = 2;
             rec.dwValue3 = 3;
             return NET_VIG_StartManualRecord(u, &rec);
         },
         0x11601C, Cat({Hex("00000001"), Bytes(32, 0x41), Hex("00000002"), Zeros(32), Hex("00000003"), Zeros(32)}),
         {}, TRUE, 0, nullptr},
        {"StopManualRecord",
         [](LONG u) {
             NET_VIG_MANUAL_RECORD_STOP rec;
             memset(&rec, 0x77, sizeof rec);
             rec.dwValue1 = 1;
             memset(rec.byData, 0x42, sizeof rec.byData);
             rec.dwValue2 = 2;
             return NET_VIG_StopManualRecord(u, &rec);
         },
         0x11601D, Cat({Hex("00000001"), Bytes(32, 0x42), Hex("00000002"), Zeros(32)}), {}, TRUE, 0, nullptr},
        {"CustomConfig",
         [](LONG u) {
             const uint8_t in[2] = {0xAA, 0xBB};
             // Refilled because earlier rows built their records here. The reply has 3 bytes, so
             // the fourth must still be 0xEE afterwards. The input bytes AA BB follow the
             // big-endian code 0x1234 unchanged.
             memset(r.raw, 0xEE, sizeof r.raw);
             return NET_VIG_CustomConfig(u, 0x1234, in, 2, r.raw, sizeof r.raw, &r.returned);
         },
         0x215000, Hex("00001234 AABB"), Hex("010203"), TRUE, 0,
         [] {
             EXPECT_EQ(r.returned, 3u);
             EXPECT_EQ(Head(r.raw, 4), Hex("010203 EE"));
         }},

        // Remote-control commands chosen by their SDK number.
        {"RemoteControl with a record",
         [](LONG u) {
             Bytes api = Zeros(24);
             // The first word is the record's own size, 0x18 = 24, and it agrees with the length
             // argument. The next test breaks each of the two separately and expects 17.
             Put(api, 0, "18000000 05000000");
             memcpy(r.raw, api.data(), api.size());
             return NET_VIG_RemoteControl(u, 3207, r.raw, 24);
         },
         0x113009, Cat({Hex("00000018 00000005"), Zeros(16)}), {}, TRUE, 0, nullptr},
        {"RemoteControl of a recorder control",
         [](LONG u) {
             Bytes api = Zeros(24);
             // This record is also 24 bytes long but begins with a plain value, 1, where the row
             // above has its size. It is still accepted, so the size word rule depends on the
             // command number.
             Put(api, 0, "01000000 02000000 03000000");
             memcpy(r.raw, api.data(), api.size());
             return NET_VIG_RemoteControl(u, 6106, r.raw, 24);
         },
         0x11612E, Cat({Hex("00000001 00000002 00000003"), Zeros(12)}), {}, TRUE, 0, nullptr},
        {"RemoteControl without input", [](LONG u) { return NET_VIG_RemoteControl(u, 3223, nullptr, 0); }, 0x11301A,
         {}, {}, TRUE, 0, nullptr},
    };
    RunCases(*m_sim, u, cases);
}

// Rows with command 0 expect that no request goes out. Rows with an error of -1 cannot name an
// exact code, so they are run by hand below the table and kept away from RunCases.
TEST_F(ToolsExportTest, ArgumentsAndRepliesTheExportsRefuse) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    static Records r;
    memset(&r, 0xEE, sizeof r);
    // Static for the same reason as the records: the lambdas take its address without capturing
    // it. Its values 0 and 1 reappear as 0000 0001 in the one capture request that is really sent.
    static NET_VIG_JPEGPARA para{0, 1};
    const std::vector<Case> cases = {
        // A failing device command fails the export with the command's error.
        {"RebootDVR refused", [](LONG u) { return NET_VIG_RebootDVR(u); }, 0x30900, {}, {}, FALSE, 1, nullptr, 3},
        {"GetAlarmOut refused",
         [](LONG u) { return NET_VIG_GetAlarmOut(u, r.states); }, 0x30402, {}, Hex("0000000F"), FALSE, 1,
         [] { EXPECT_EQ(Head(r.states, 4), Hex("EEEEEEEE")) << "untouched"; }, 3},
        // Missing pointers and sizes, bad codes and times: 17 before anything is sent.
        {"GetAlarmOut null", [](LONG u) { return NET_VIG_GetAlarmOut(u, nullptr); }, 0, {}, {}, FALSE, 17, nullptr},
        {"GetAlarmOut_V30 null", [](LONG u) { return NET_VIG_GetAlarmOut_V30(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"CaptureJPEGPicture null parameter",
         [](LONG u) { return NET_VIG_CaptureJPEGPicture(u, 1, nullptr, "/tmp/x.jpg"); }, 0, {}, {}, FALSE, 17, nullptr},
        {"CaptureJPEGPicture null path", [](LONG u) { return NET_VIG_CaptureJPEGPicture(u, 1, &para, nullptr); }, 0,
         {}, {}, FALSE, 17, nullptr},
        {"CaptureJPEGPicture_NEW size 0",
         [](LONG u) { return NET_VIG_CaptureJPEGPicture_NEW(u, 1, &para, r.buffer, 0, &r.returned); }, 0, {}, {}, FALSE,
         17, nullptr},
        {"CaptureJPEGPicture_NEW null buffer",
         [](LONG u) { return NET_VIG_CaptureJPEGPicture_NEW(u, 1, &para, nullptr, 10, &r.returned); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"CaptureJPEGPicture_NEW null length",
         [](LONG u) { return NET_VIG_CaptureJPEGPicture_NEW(u, 1, &para, r.buffer, 10, nullptr); }, 0, {}, {}, FALSE,
         17, nullptr},
        {"GetConfigFile null path", [](LONG u) { return NET_VIG_GetConfigFile(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"GetConfigFile_V30 null length",
         [](LONG u) { return NET_VIG_GetConfigFile_V30(u, r.buffer, 10, nullptr); }, 0, {}, {}, FALSE, 17, nullptr},
        {"GetConfigFile_V30 buffer without size",
         [](LONG u) { return NET_VIG_GetConfigFile_V30(u, r.buffer, 0, &r.returned); }, 0, {}, {}, FALSE, 17, nullptr},
        {"GetConfigFile_V30 size without buffer",
         [](LONG u) { return NET_VIG_GetConfigFile_V30(u, nullptr, 10, &r.returned); }, 0, {}, {}, FALSE, 17, nullptr},
        {"GetConfigFile_EX null", [](LONG u) { return NET_VIG_GetConfigFile_EX(u, nullptr, 10); }, 0, {}, {}, FALSE,
         17, nullptr},
        {"SetConfigFile null", [](LONG u) { return NET_VIG_SetConfigFile(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"SetConfigFile missing", [](LONG u) { return NET_VIG_SetConfigFile(u, "/nonexistent/dir/cfg.bin"); }, 0, {},
         {}, FALSE, 35, nullptr},
        {"SetConfigFile_EX size 0", [](LONG u) { return NET_VIG_SetConfigFile_EX(u, "x", 0); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"SetConfigFile_EX null", [](LONG u) { return NET_VIG_SetConfigFile_EX(u, nullptr, 4); }, 0, {}, {}, FALSE,
         17, nullptr},
        {"PlayBackByNameLocDisplay null", [](LONG u) { return NET_VIG_PlayBackByNameLocDisplay(u, nullptr); }, 0, {},
         {}, FALSE, 17, nullptr},
        {"PlayBackByTimeLocDisplay start after stop",
         [](LONG u) {
             // Both times are valid by themselves and differ by one second, so the order is the
             // one thing left to refuse.
             const NET_VIG_TIME start = Time(2024, 1, 2, 3, 4, 6), stop = Time(2024, 1, 2, 3, 4, 5);
             return NET_VIG_PlayBackByTimeLocDisplay(u, 2, &start, &stop);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"PlayBackByTimeLocDisplay invalid time",
         [](LONG u) {
             // Month 13 comes before month 14, so the order is fine and the refusal has to come
             // from the month.
             const NET_VIG_TIME start = Time(2024, 13, 2, 3, 4, 5), stop = Time(2024, 14, 2, 3, 4, 5);
             return NET_VIG_PlayBackByTimeLocDisplay(u, 2, &start, &stop);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"PlayControlLocDisplay code 9", [](LONG u) { return NET_VIG_PlayControlLocDisplay(u, 9); }, 0, {}, {}, FALSE,
         17, nullptr},
        {"ContinuousShoot null", [](LONG u) { return NET_VIG_ContinuousShoot(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"ContinuousShoot wrong size word",
         [](LONG u) {
             memset(r.raw, 0, sizeof r.raw);
             // One less than the 40 bytes of the record, stored in the low byte of the
             // little-endian size word. A near miss shows that the size must match exactly.
             r.raw[0] = 39;
             return NET_VIG_ContinuousShoot(u, r.raw);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"CorrectDeadPixel null", [](LONG u) { return NET_VIG_CorrectDeadPixel(u, 1, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"GetHistoricDataInfo null", [](LONG u) { return NET_VIG_GetHistoricDataInfo(u, 1, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"SetShutter null", [](LONG u) { return NET_VPD_SetShutter(u, 1, nullptr); }, 0, {}, {}, FALSE, 17, nullptr},
        {"SendPicture null", [](LONG u) { return NET_VPD_SendPicture(u, 1, nullptr, 2, 3); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"StartManualRecord null", [](LONG u) { return NET_VIG_StartManualRecord(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"StopManualRecord null", [](LONG u) { return NET_VIG_StopManualRecord(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"CustomConfig null input",
         [](LONG u) { return NET_VIG_CustomConfig(u, 1, nullptr, 0, r.raw, sizeof r.raw, &r.returned); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"CustomConfig output size 0",
         [](LONG u) { return NET_VIG_CustomConfig(u, 1, r.raw, 1, r.raw, 0, &r.returned); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"CustomConfig null length",
         [](LONG u) { return NET_VIG_CustomConfig(u, 1, r.raw, 1, r.raw, 4, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"RemoteControl unknown command", [](LONG u) { return NET_VIG_RemoteControl(u, 9999, r.raw, 24); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"RemoteControl input shorter than the record",
         [](LONG u) { return NET_VIG_RemoteControl(u, 3207, r.raw, 23); }, 0, {}, {}, FALSE, 17, nullptr},
        {"RemoteControl record with a wrong size word",
         [](LONG u) {
             memset(r.raw, 0, sizeof r.raw);
             // Here the length argument 24 is right and the size word inside the record says 23;
             // the row above has the opposite mistake.
             r.raw[0] = 23;
             return NET_VIG_RemoteControl(u, 3207, r.raw, 24);
         },
         0, {}, {}, FALSE, 17, nullptr},
        // Replies the exports refuse or bound.
        {"CaptureJPEGPicture_NEW picture beyond the buffer",
         [](LONG u) {
             // The export is told of 16 bytes although the array has 512, so byte 16 serves as a
             // guard: the 64-byte picture must not spill into it. The fill also removes what
             // earlier calls may have left there.
             memset(r.buffer, 0xEE, sizeof r.buffer);
             r.returned = 0xEEEEEEEE;
             return NET_VIG_CaptureJPEGPicture_NEW(u, 1, &para, r.buffer, 16, &r.returned);
         },
         0x30009, Hex("00000001 0000 0001"), Pattern(64, 1), FALSE, -1,
         [] {
             EXPECT_EQ(r.returned, 0xEEEEEEEEu) << "no length on failure";
             EXPECT_EQ(static_cast<uint8_t>(r.buffer[16]), 0xEE) << "nothing written beyond the buffer";
         }},
        {"GetHistoricDataInfo short reply",
         [](LONG u) {
             // The 6-byte reply holds the size word and half of the value. With the record filled
             // first, a value of 0 proves that the missing half was supplied as zeros and not left
             // as 0xEE.
             memset(&r.info, 0xEE, sizeof r.info);
             return NET_VIG_GetHistoricDataInfo(u, 7, &r.info);
         },
         0x140003, Hex("00000007"), Hex("00000018 0000"), TRUE, 0,
         [] {
             EXPECT_EQ(r.info.dwSize, 24u);
             EXPECT_EQ(r.info.dwValue, 0u) << "bytes the device did not send read as zero";
         }},
    };
    // A picture beyond the caller's buffer fails with the command layer's error (any but 0); the rest in the table.
    for (const Case &c : cases) {
        if (c.error != -1) continue;
        SCOPED_TRACE(c.name);
        Script(c.command, c.reply, c.status);
        // Counted just before the call, so the later assertion can show that exactly one request
        // was sent: this failure comes from the reply, not from the argument checks.
        const size_t before = Requests().size();
        EXPECT_EQ(c.call(u), FALSE);
        EXPECT_NE(LastError(), 0u);
        const std::vector<Request> sent = Requests();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().content, c.request);
        // Called without testing for null, so a row marked -1 must bring a check of its own.
        c.check();
    }
    // RunCases gets the rows whose error is an exact code; the -1 marker would never equal a real
    // one.
    std::vector<Case> fixed;
    for (const Case &c : cases)
        if (c.error != -1) fixed.push_back(c);
    RunCases(*m_sim, u, fixed);
}

// A device snapshot record: the size word 220, a few values, the five picture lengths (the clip length 0).
Bytes SnapRecord(uint32_t l1, uint32_t l2, uint32_t l4, uint32_t l5, uint32_t l6) {
    Bytes b = Zeros(220);
    // Fills bytes 0 to 11: the size 0xDC = 220, the bytes 01 02, two zeros and the word 3. The 32
    // bytes of 0x33 that follow end at 43, just before the first length.
    Put(b, 0, "000000DC 0102 0000 00000003");
    memset(b.data() + 12, 0x33, 32);
    // Writes a big-endian word, the byte order of the device, at an offset into the record.
    auto word = [&b](size_t at, uint32_t v) {
        const Bytes be = {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
        memcpy(b.data() + at, be.data(), 4);
    };
    // The lengths lie at 44, 48, 60, 64 and 68. The word at 52 has no parameter and stays 0, and
    // the three bytes 07 08 09 sit at 56, between the second and third picture lengths.
    word(44, l1);
    word(48, l2);
    Put(b, 56, "070809");
    word(60, l4);
    word(64, l5);
    word(68, l6);
    return b;
}

TEST_F(ToolsExportTest, SnapshotsDeliverTheirPicturesIntoTheCallersBuffers) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    struct Snap {
        NET_VIG_MANUAL_SNAP_REQUEST request;
        NET_VIG_SNAP_RESULT result;
        BYTE pictures[5][32];
    };
    static Snap s;
    // Runs inside each call that goes to the device, because a successful export changes the
    // pointers in the result as well as the data. Without it, a row would start with a pointer the
    // previous one had set to null.
    auto reset = [] {
        memset(&s, 0xEE, sizeof s);
        memset(s.request.byData, 0x5A, sizeof s.request.byData);
        s.result.pPicBuffer1 = s.pictures[0];
        s.result.pPicBuffer2 = s.pictures[1];
        s.result.pPicBuffer3 = s.pictures[2];
        // Null is acceptable here because the successful rows give the fourth picture length 0.
        s.result.pPicBuffer4 = nullptr;
        s.result.pPicBuffer5 = s.pictures[4];
    };
    // The sizes 5, 3, 2 and 3 must match the lengths passed to SnapRecord in the rows, since the
    // export checks them against the reply.
    static const Bytes p1 = Hex("FFD80101FF"), p2 = Hex("FFD802"), p4 = Hex("A4A4"), p6 = Hex("B6B6B6");
    const std::vector<Case> cases = {
        {"ManualSnap",
         [reset](LONG u) {
             reset();
             return NET_VIG_ManualSnap(u, &s.request, &s.result);
         },
         0x1110AA, Bytes(24, 0x5A), Cat({SnapRecord(5, 3, 0, 0, 0), p1, p2}), TRUE, 0,
         [] {
             // The size is that of the caller's structure, not the 220 the device put in its
             // record.
             EXPECT_EQ(s.result.dwSize, sizeof(NET_VIG_SNAP_RESULT));
             EXPECT_EQ(Head(s.result.byValue1, 2), Hex("0102"));
             EXPECT_EQ(s.result.dwValue, 3u);
             EXPECT_EQ(Head(s.result.byData, 32), Bytes(32, 0x33));
             EXPECT_EQ(s.result.dwPicLen1, 5u);
             EXPECT_EQ(s.result.dwPicLen2, 3u);
             EXPECT_EQ(Head(s.result.byValue2, 3), Hex("070809"));
             EXPECT_EQ(s.result.pPicBuffer1, s.pictures[0]) << "the caller's pointers stay";
             EXPECT_EQ(s.result.pPicBuffer2, s.pictures[1]);
             // This pointer was set by reset; the export nulls it because the third length is 0. A
             // caller can thus tell a missing picture by its pointer, and must keep its own copy
             // to reuse the buffer.
             EXPECT_EQ(s.result.pPicBuffer3, nullptr);
             // The picture has 5 bytes, so the sixth must still be the fill: the copy ends at the
             // picture's length.
             EXPECT_EQ(Head(s.pictures[0], 6), Cat({p1, Hex("EE")}));
             EXPECT_EQ(Head(s.pictures[1], 4), Cat({p2, Hex("EE")}));
         }},
        {"GetHistoricData",
         [reset](LONG u) {
             reset();
             return NET_VIG_GetHistoricData(u, 9, &s.result);
         },
         0x140004, Hex("00000009"), Cat({SnapRecord(5, 0, 2, 0, 3), p1, p4, p6}), TRUE, 0,
         [] {
             // Pictures follow the record without gaps and empty ones take no space: 5 bytes for
             // the first, 2 for the third and 3 for the fifth. Each lands in the buffer of its own
             // number, not in the next free one.
             EXPECT_EQ(s.result.dwPicLen1, 5u);
             EXPECT_EQ(s.result.dwPicLen3, 2u);
             EXPECT_EQ(s.result.dwPicLen5, 3u);
             EXPECT_EQ(s.result.pPicBuffer1, s.pictures[0]);
             EXPECT_EQ(s.result.pPicBuffer4, nullptr);
             EXPECT_EQ(s.result.pPicBuffer5, s.pictures[4]);
             EXPECT_EQ(Head(s.pictures[0], 6), Cat({p1, Hex("EE")}));
             EXPECT_EQ(Head(s.pictures[1], 1), Hex("EE")) << "no second picture";
             EXPECT_EQ(Head(s.pictures[2], 3), Cat({p4, Hex("EE")}));
             EXPECT_EQ(Head(s.pictures[4], 4), Cat({p6, Hex("EE")}));
         }},
        // Pictures that do not add up to the reply, or a reply shorter than the record: 11, nothing written.
        {"ManualSnap picture beyond the reply",
         [reset](LONG u) {
             // The lengths claim 6 + 3 = 9 bytes, but 8 follow the record. Nothing may be stored,
             // not even the first picture, so the sum has to be checked before any copying.
             reset();
             return NET_VIG_ManualSnap(u, &s.request, &s.result);
         },
         0x1110AA, Bytes(24, 0x5A), Cat({SnapRecord(6, 3, 0, 0, 0), p1, p2}), FALSE, 11,
         [] {
             EXPECT_EQ(s.result.dwSize, 0xEEEEEEEEu) << "untouched";
             EXPECT_EQ(s.pictures[0][0], 0xEE);
         }},
        {"GetHistoricData lengths wrapping in 32 bits",
         [reset](LONG u) {
             // 5 + 0xFFFFFFFF + 1 is 2^32 + 5, which a 32-bit sum would cut to 5, exactly the
             // number of bytes sent. The row passes only if the lengths are added or compared in a
             // wider type.
             reset();
             return NET_VIG_GetHistoricData(u, 9, &s.result);
         },
         0x140004, Hex("00000009"), Cat({SnapRecord(5, 0, 0xFFFFFFFF, 0, 1), p1}), FALSE, 11,
         [] { EXPECT_EQ(s.pictures[0][0], 0xEE); }},
        {"GetHistoricData short reply",
         [reset](LONG u) {
             // The reply is the first 100 of the record's 220 bytes. Its lengths are all 0, so no
             // picture can be blamed for the refusal.
             reset();
             return NET_VIG_GetHistoricData(u, 9, &s.result);
         },
         0x140004, Hex("00000009"), Head(SnapRecord(0, 0, 0, 0, 0).data(), 100),
         FALSE, 11, [] { EXPECT_EQ(s.result.dwSize, 0xEEEEEEEEu); }},
        {"ManualSnap null request", [](LONG u) { return NET_VIG_ManualSnap(u, nullptr, &s.result); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"ManualSnap null result", [](LONG u) { return NET_VIG_ManualSnap(u, &s.request, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"GetHistoricData null result", [](LONG u) { return NET_VIG_GetHistoricData(u, 1, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
    };
    RunCases(*m_sim, u, cases);
}

// The same V30 export is called, but on the older build it must send 0x30402 and read a single
// word, as GetAlarmOut does. The reply 5 is binary 0101, which sets outputs 0 and 2.
TEST_F(ToolsExportTest, OlderDevicesTakeTheOlderAlarmOutputCommand) {
    const LONG u = LoginTo(kOldVersion);
    ASSERT_GE(u, 0);
    static Records r;
    memset(&r, 0xEE, sizeof r);
    const std::vector<Case> cases = {
        {"GetAlarmOut_V30 on 3.0 build 2008-02-27", [](LONG u) { return NET_VIG_GetAlarmOut_V30(u, r.states); },
         0x30402, {}, Hex("00000005"), TRUE, 0,
         [] {
             EXPECT_EQ(Head(r.states, 4), Hex("01 00 01 00"));
             // The caller's array has 96 bytes but the old reply describes four outputs; the
             // remaining 92 are left as they were, so a caller should clear the array first if it
             // reads beyond them.
             EXPECT_EQ(Head(r.states + 4, 92), Bytes(92, 0xEE)) << "only bytes 0 to 3 are filled";
         }},
    };
    RunCases(*m_sim, u, cases);
}

TEST_F(ToolsExportTest, PicturesAndConfigurationFilesArriveIntactInFiles) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    // 70006 bytes with the markers, more than 64 KiB, so a 16-bit length or a single small read
    // would not bring the whole picture through.
    const Bytes jpeg = Cat({Hex("FFD8FFE0"), Pattern(70000, 9), Hex("FFD9")});
    const Bytes config = Pattern(4096, 0x31);

    // The JPEG picture: the whole reply in a new file, and an older, longer file truncated.
    const std::string picture = TempPath("snap.jpg");
    {
        // The inner block closes the stream, which flushes the old content before the export opens
        // the same path. At 80000 bytes the old file is longer than the picture, so a missing
        // truncation would leave a tail of x characters.
        std::ofstream old(picture, std::ios::binary);
        old << std::string(80000, 'x');
    }
    Script(0x30009, jpeg);
    NET_VIG_JPEGPARA para{1, 2};
    ASSERT_TRUE(NET_VIG_CaptureJPEGPicture(u, 3, &para, picture.c_str())) << LastError();
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(Requests().back().content, Hex("00000003 0001 0002"));
    EXPECT_EQ(FileBytes(picture), jpeg);

    // The configuration file.
    const std::string file = TempPath("device.cfg");
    Script(0x20A00, config);
    ASSERT_TRUE(NET_VIG_GetConfigFile(u, file.c_str())) << LastError();
    EXPECT_EQ(FileBytes(file), config);

    // A path in a missing folder: the command is sent first, then 34.
    const size_t before = Requests().size();
    // TempPath creates the folder but not the file x in it, so the path below x cannot be opened.
    // The count after the call confirms that the request had already gone out when the open
    // failed.
    EXPECT_FALSE(NET_VIG_CaptureJPEGPicture(u, 3, &para, (TempPath("x") + "/missing/snap.jpg").c_str()));
    EXPECT_EQ(LastError(), 34u);
    EXPECT_EQ(Requests().size(), before + 1);
    EXPECT_FALSE(NET_VIG_GetConfigFile(u, (TempPath("y") + "/missing/device.cfg").c_str()));
    EXPECT_EQ(LastError(), 34u);

    // A write that cannot complete (a full device): 77.
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_FALSE(NET_VIG_CaptureJPEGPicture(u, 3, &para, "/dev/full"));
        EXPECT_EQ(LastError(), 77u);
        // Matters most when the tests run with rights to delete device nodes: cleaning up after a
        // failed write must not remove the path.
        EXPECT_EQ(access("/dev/full", F_OK), 0) << "a device node is never removed";
    }
}

// The raw bytes that followed a request's header on its connection, up to `expected` of them.
Bytes RawAfter(devsim::Simulator &sim, uint64_t connection, size_t expected) {
    // One deadline bounds the whole wait, however many pieces arrive. On a timeout the bytes
    // collected so far are returned, so the caller's comparison fails and shows how much came
    // through.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        Bytes bytes;
        // The bytes are gathered again from the full request list in each round, so nothing is
        // counted twice. Matching the connection keeps one upload's data apart from another's.
        const std::vector<Request> all = sim.Requests();
        for (const Request &r : all)
            if (r.form == devsim::HeaderForm::Raw && r.connection == connection)
                bytes.insert(bytes.end(), r.content.begin(), r.content.end());
        if (bytes.size() >= expected || std::chrono::steady_clock::now() > end) return bytes;
        // Waits for one request more than the list just examined; a piece that arrived in the
        // meantime already satisfies this, so it is not missed.
        sim.WaitForRequests(all.size() + 1, 1000);
    }
}

TEST_F(ToolsExportTest, ConfigurationFilesGoToTheDeviceIntact) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    devsim::Reply accept;
    // Tells the simulator to take raw data after the answered header, which is how both uploads
    // below deliver their content.
    accept.rawAfter = true;

    // From a file: the header carries the length, the whole file follows.
    const Bytes config = Pattern(5000, 0x11);
    const std::string path = TempPath("upload.cfg");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(config.data()), (std::streamsize)config.size());
    }
    m_sim->SetReply(0x20A01, accept);
    ASSERT_TRUE(NET_VIG_SetConfigFile(u, path.c_str())) << LastError();
    EXPECT_EQ(LastError(), 0u);
    std::vector<Request> heads = Sent(0x20A01);
    ASSERT_EQ(heads.size(), 1u);
    // 5000 is 0x1388. The header request holds this length alone; the file's bytes are looked up
    // separately by the connection the header came on.
    EXPECT_EQ(heads[0].content, Hex("00001388"));
    EXPECT_EQ(RawAfter(*m_sim, heads[0].connection, config.size()), config);

    // From the caller's buffer.
    const Bytes small = Pattern(40, 0x61);
    ASSERT_TRUE(NET_VIG_SetConfigFile_EX(u, reinterpret_cast<const char *>(small.data()), 40)) << LastError();
    heads = Sent(0x20A01);
    // Sent returns both uploads, so the new one is at index 1. The assertion stops the test before
    // that index is used if the second request is missing.
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[1].content, Hex("00000028"));
    EXPECT_EQ(RawAfter(*m_sim, heads[1].connection, small.size()), small);
}

TEST_F(ToolsExportTest, ConstantExports) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    BYTE buffer[16];
    // February 29 exists in 2024 but not in 2023, so the two differ by the leap year rule alone.
    const NET_VIG_TIME valid = Time(2024, 2, 29, 12, 0, 0), invalid = Time(2023, 2, 29, 12, 0, 0);
    struct ConstCase {
        const char *name;
        const NET_VIG_TIME *time;
        BYTE *buffer;
        SdkErrorCode error;
    };
    const ConstCase cases[] = {
        {"valid time and buffer", &valid, buffer, 23},
        {"invalid time", &invalid, buffer, 17},
        {"no time", nullptr, buffer, 17},
        {"no buffer", &valid, nullptr, 17},
    };
    const size_t before = Requests().size();
    for (const ConstCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The export returns -1 even for good arguments; the error tells the cases apart, 23 when
        // the arguments are valid and 17 when one is missing or impossible. The buffer is never
        // read here, so it needs no initial value.
        EXPECT_EQ(NET_VIG_GetBMPByTime(0, 0, c.time, c.buffer), -1);
        EXPECT_EQ(LastError(), c.error);
    }
    EXPECT_FALSE(NET_VIG_CommandDevice(1, 2, 3, 4));
    EXPECT_TRUE(NET_VIG_SetSimAbilityPath(1));
    // The count was taken after the login, so the login's own requests do not disturb it.
    EXPECT_EQ(Requests().size(), before) << "nothing is sent";
}

}  // namespace
