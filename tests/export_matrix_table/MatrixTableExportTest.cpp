// The matrix controller's table, list, united-matrix, gateway, switching and
// scene exports against a simulated device: one row per export with the
// request bytes it must send, the scripted reply and what the caller's record
// holds afterwards; then the replies and arguments they refuse and the
// configuration file.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Brevant.h"
#include "DevSimConfig.h"
#include "CommandCases.h"
#include "LoginTestUtil.h"
#include "config/ConfigTestUtil.h"

namespace {

using devsim::LoginConfig;
using devsim::Request;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;
using configtest::Cat;
using configtest::Put;
using configtest::PutLE16;
using configtest::PutLE32;
using configtest::PutText;

// A matrix controller whose scene items already carry resolution words.
constexpr uint32_t kDeviceVersion = 0x04012E05;

// Builds the blank records the wire and application builders start from, so each byte that is not
// set explicitly is a zero the comparison still checks.
Bytes Zeros(size_t n) { return Bytes(n, 0); }
Bytes Fill(size_t n, uint8_t v) { return Bytes(n, v); }
// Copies n bytes from any record, read as plain bytes so that structs and BYTE arrays work alike.
// Nothing checks the range: offset + n must stay inside the record the pointer belongs to.
Bytes At(const void *p, size_t offset, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p) + offset;
    return Bytes(b, b + n);
}
// Reads a number from an application record in the host's byte order, which these tests take to be
// little-endian: the bytes 11 00 00 00 give 0x11. Wire records hold the same number as 00 00 00
// 11, so this helper must not be used on them. The memcpy allows offsets that are not aligned.
uint32_t Le32(const void *p, size_t offset) {
    uint32_t v;
    memcpy(&v, static_cast<const uint8_t *>(p) + offset, 4);
    return v;
}
uint16_t Le16(const void *p, size_t offset) {
    uint16_t v;
    memcpy(&v, static_cast<const uint8_t *>(p) + offset, 2);
    return v;
}
// Stops at the first zero byte or after n bytes, whichever comes first, so a text field filled to
// its end without a terminator is still read within its bounds.
std::string Text(const void *p, size_t offset, size_t n) {
    const char *s = static_cast<const char *>(p) + offset;
    return std::string(s, strnlen(s, n));
}

// RunCases is a free function and works on the fixture through these public methods: Script
// prepares the simulated device's answer and All returns the log of received requests.
class MatrixTableExportTest : public logintest::LoginTest {
public:
    // The version has to be in the configuration before StartDevice, because the scene exports
    // choose their item conversion by it. The result is the user id that each export takes; the
    // tests stop at once if it is negative.
    LONG LoginTo(uint32_t version) {
        LoginConfig config;
        config.deviceVersion = version;
        config.content = devsim::LoginContentWithAbility("DEVSIM-MTX-01", 4, 0, 0, 0, 0);
        StartDevice(config);
        return LoginAdmin();
    }
    // Each caller here leaves status at 1, so the failures in the tables come from the content of
    // the reply or from the arguments, not from a status the device reports.
    void Script(uint32_t command, const Bytes &content, uint32_t status = 1) {
        cmdcase::Script(*m_sim, command, content, status);
    }
    std::vector<Request> All() const { return Requests(); }
};

// One export call: the command and request it must send (command 0: nothing
// may be sent), the device's reply, the result and error, a check of the
// caller's record (run after a failure too), and request byte ranges left out
// of the comparison (scrambled credentials, times of the local zone).
struct Case {
    const char *name;
    // Receives the user id when the row runs. The lambdas in the tables capture nothing, so
    // whatever they read or fill must be the global r, a static local or a local of their own.
    std::function<BOOL(LONG)> call;
    uint32_t command;
    // Compared in full, including its length, except for the ranges in ignore. It has no effect
    // when command is 0.
    Bytes request;
    Bytes reply;
    BOOL result;
    // Checked on success too, where the rows expect 0, so an export that returns TRUE but leaves
    // an older error behind fails its row.
    int error;
    std::function<void()> check;
    // Each pair is an offset and a length, not a begin and an end, and counts from the start of
    // the whole request. {4 + 52, 4} therefore masks bytes 56-59: the time of a camera that
    // follows a 4-byte count.
    std::vector<std::pair<size_t, size_t>> ignore = {};
};

// Runs the rows in order against one login and one simulator. The expectations are non-fatal, so a
// failed row does not stop the later ones, but rows share the record r and a row that sends back
// what an earlier one read will then fail as well.
void RunCases(MatrixTableExportTest &t, LONG u, const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.command) t.Script(c.command, c.reply);
        // The log keeps growing over the whole test, so each row is judged by the difference to
        // this count. It has to be taken before the call.
        const size_t before = t.All().size();
        EXPECT_EQ(c.call(u), c.result);
        // Read directly after the call, before the check function or another export can change the
        // last error.
        EXPECT_EQ(LastError(), (SdkErrorCode)c.error);
        const std::vector<Request> sent = t.All();
        // A row that expects a refusal before sending is proved by the log not growing; the
        // returned error alone would not show that.
        if (!c.command) {
            EXPECT_EQ(sent.size(), before) << "nothing may be sent";
        } else if (sent.size() == before + 1) {
            EXPECT_EQ(sent.back().command, c.command);
            // Both sides are copied because the ignored ranges are blanked in them, and the row
            // itself is const.
            Bytes got = sent.back().content, want = c.request;
            EXPECT_EQ(got.size(), want.size());
            // The lengths must match before the masking loop, which bounds its index by got.size()
            // only and would otherwise write past the end of a shorter want.
            if (got.size() == want.size()) {
                // Blanking both sides with the same value takes these bytes out of the comparison
                // while the rest is still compared at its true offsets.
                for (const auto &range : c.ignore)
                    for (size_t i = range.first; i < range.first + range.second && i < got.size(); ++i)
                        got[i] = want[i] = 0;
                EXPECT_EQ(got, want);
            }
        } else {
            ADD_FAILURE() << "expected one request, got " << sent.size() - before;
        }
        if (c.check) c.check();
    }
}

// ---- device records (literal wire bytes) -------------------------------------------------------------------------

// Matrix camera (108 / 128): a number, a name, two words, eight bytes, 32 and 20 bytes behind the time.
Bytes CameraWire(const char *idHex) {
    // The time at 52-55 stays zero. It takes 4 bytes on the wire but 24 in the application record
    // (52-75), so whatever follows lies 20 bytes further on there: 56 becomes 76, 88 becomes 108,
    // and 108 bytes become 128.
    Bytes b = Zeros(108);
    Put(b, 0, idHex);
    PutText(b, 4, "CAM-A");
    // Numbers are big-endian on the wire: 00000022 here is what PutLE32(b, 36, 0x22) writes in the
    // application record. The eight bytes behind the two words are plain bytes and keep their
    // order on both sides.
    Put(b, 36, "00000022 00000023 0102030405060708");
    Put(b, 56, "A1A2A3A4");
    Put(b, 88, "B1B2B3B4");
    return b;
}
// The number is a parameter because the list reply carries two cameras that differ only in it,
// which shows that each entry lands in its own slot. The time is not compared, since it depends on
// the local zone.
void CheckCamera(const uint8_t *app, uint32_t id) {
    EXPECT_EQ(Le32(app, 0), id);
    EXPECT_EQ(Text(app, 4, 32), "CAM-A");
    EXPECT_EQ(Le32(app, 36), 0x22u);
    EXPECT_EQ(Le32(app, 40), 0x23u);
    EXPECT_EQ(At(app, 44, 8), Hex("0102030405060708"));
    EXPECT_EQ(At(app, 76, 4), Hex("A1A2A3A4"));
    EXPECT_EQ(At(app, 108, 4), Hex("B1B2B3B4"));
}
// The application camera that goes out as CameraWire("00000011") (its time aside).
Bytes CameraApp() {
    // Its time fields are zero, and the word they turn into depends on the local zone. Rows that
    // send this record therefore mask the four bytes at wire offset 52.
    Bytes b = Zeros(128);
    PutLE32(b, 0, 0x11);
    PutText(b, 4, "CAM-A");
    PutLE32(b, 36, 0x22);
    PutLE32(b, 40, 0x23);
    Put(b, 44, "0102030405060708");
    Put(b, 76, "A1A2A3A4");
    Put(b, 108, "B1B2B3B4");
    return b;
}

// Matrix monitor (104 / 124): a number, a name, two words, four bytes, the time at 48, 32 and 20 bytes.
Bytes MonitorWire() {
    // Built like the camera but with four plain bytes at 44 instead of eight, so the time sits at
    // 48-51. Its growth from 4 to 24 bytes moves 52 to 72 and 84 to 104, and 104 bytes become 124.
    Bytes b = Zeros(104);
    Put(b, 0, "00000031");
    PutText(b, 4, "MON-A");
    Put(b, 36, "00000032 00000033 0A0B0C0D");
    Put(b, 52, "C1C2");
    Put(b, 84, "D1D2");
    return b;
}
Bytes MonitorApp() {
    // As with the camera, the time (48-71 here) stays zero and the rows that send this record mask
    // wire bytes 48-51.
    Bytes b = Zeros(124);
    PutLE32(b, 0, 0x31);
    PutText(b, 4, "MON-A");
    PutLE32(b, 36, 0x32);
    PutLE32(b, 40, 0x33);
    Put(b, 44, "0A0B0C0D");
    Put(b, 72, "C1C2");
    Put(b, 104, "D1D2");
    return b;
}
void CheckMonitor(const uint8_t *app) {
    EXPECT_EQ(Le32(app, 0), 0x31u);
    EXPECT_EQ(Text(app, 4, 32), "MON-A");
    EXPECT_EQ(Le32(app, 40), 0x33u);
    EXPECT_EQ(At(app, 44, 4), Hex("0A0B0C0D"));
    EXPECT_EQ(At(app, 72, 2), Hex("C1C2"));
    EXPECT_EQ(At(app, 104, 2), Hex("D1D2"));
}

// Matrix (256 / 396), a mode the union does not know: size, a word, a name, mode bytes, two words.
Bytes MatrixWire() {
    // The leading word is the record's own length on the wire, 0x100 = 256, while the application
    // record says 396. Up to offset 46 both layouts agree. The two words then move by 120 (144 to
    // 264), and the time's growth from 4 to 24 bytes adds 20 more, so 204 becomes 344.
    Bytes b = Zeros(256);
    Put(b, 0, "00000100 00000041");
    PutText(b, 8, "MATRIX-A");
    // Seven mode bytes, copied in order. Because the mode is one the union does not know, the
    // union's bytes on both sides stay zero and need no expectation.
    Put(b, 40, "07 08 11223344 09");
    Put(b, 144, "00000042 00000043");
    Put(b, 204, "E1E2");
    return b;
}
Bytes MatrixApp() {
    Bytes b = Zeros(396);
    // The size word of the application layout. The request must carry 256 in its place, so an
    // export that merely swapped this word would fail the comparison.
    PutLE32(b, 0, 396);
    PutLE32(b, 4, 0x41);
    PutText(b, 8, "MATRIX-A");
    Put(b, 40, "07 08 11223344 09");
    PutLE32(b, 264, 0x42);
    PutLE32(b, 268, 0x43);
    Put(b, 344, "E1E2");
    return b;
}
void CheckMatrix(const uint8_t *app) {
    // Shows that the conversion writes the application size into the record and does not pass on
    // the 256 received from the wire.
    EXPECT_EQ(Le32(app, 0), 396u);
    EXPECT_EQ(Le32(app, 4), 0x41u);
    EXPECT_EQ(Text(app, 8, 32), "MATRIX-A");
    EXPECT_EQ(At(app, 40, 7), Hex("07 08 11223344 09"));
    EXPECT_EQ(Le32(app, 264), 0x42u);
    EXPECT_EQ(Le32(app, 268), 0x43u);
    EXPECT_EQ(At(app, 344, 2), Hex("E1E2"));
}
// The matrix request's credentials (152-199) and time (200-203) are not compared.
const std::vector<std::pair<size_t, size_t>> kMatrixIgnore = {{152, 52}};

// Trunk (72): size, a word, a name, two words, four bytes, 20 bytes.
Bytes TrunkWire() {
    // Both layouts are 72 bytes (0x48) with the same offsets, so only the byte order of the
    // numbers differs. There is no time or credential in it, which is why the trunk rows can
    // compare the whole record without a mask.
    Bytes b = Zeros(72);
    Put(b, 0, "00000048 00000051");
    PutText(b, 8, "TRUNK-A");
    Put(b, 40, "00000052 00000053 01020304");
    Put(b, 52, "F1F2");
    return b;
}
Bytes TrunkApp() {
    // Serves as the input of the add and modify rows and also as the expected result of the reads,
    // so the reserved bytes up to 71 must arrive as zeros.
    Bytes b = Zeros(72);
    PutLE32(b, 0, 72);
    PutLE32(b, 4, 0x51);
    PutText(b, 8, "TRUNK-A");
    PutLE32(b, 40, 0x52);
    PutLE32(b, 44, 0x53);
    Put(b, 48, "01020304 F1F2");
    return b;
}

// User (72): size, scrambled credentials, two bytes, 16 and 2 bytes.
Bytes UserWire() {
    // The credentials occupy bytes 4-51 and are left zero here. Behind them the two bytes at 52,
    // the sixteen at 54 and the two at 70 fill the record to 72, and these are plain bytes with
    // the same order on both sides.
    Bytes b = Zeros(72);
    Put(b, 0, "00000048");
    Put(b, 52, "0506 A0A1A2A3");
    Put(b, 70, "7172");
    return b;
}
Bytes UserApp() {
    Bytes b = Zeros(72);
    PutLE32(b, 0, 72);
    Put(b, 52, "0506 A0A1A2A3");
    Put(b, 70, "7172");
    return b;
}
const std::vector<std::pair<size_t, size_t>> kUserIgnore = {{4, 48}};
// The add and modify requests put a 4-byte number in front of the user record, so its credentials
// at 4-51 appear at 8-55 of the request.
const std::vector<std::pair<size_t, size_t>> kUserIgnoreAfterId = {{8, 48}};

// Resource (2108): size, name, two bytes, a 16-bit value, 512 words (the first and the last set), 20 bytes.
Bytes ResourceWire() {
    // 0x83C is 2108, the size on both sides. The 512 words start at 40, so the last one is at 40 +
    // 511 x 4 = 2084 and the 20 reserved bytes begin at 2088. Setting the first and last word
    // catches a conversion loop that is one step short or misplaced.
    Bytes b = Zeros(2108);
    Put(b, 0, "0000083C");
    PutText(b, 4, "RES-A");
    // Shows two kinds of field side by side: 0102 are two single bytes that keep their order,
    // while 0304 is a 16-bit value that has to be swapped into 04 03 for the application.
    Put(b, 36, "0102 0304 00000061");
    Put(b, 2084, "00000062 9192");
    return b;
}
Bytes ResourceApp() {
    Bytes b = Zeros(2108);
    PutLE32(b, 0, 2108);
    PutText(b, 4, "RES-A");
    Put(b, 36, "0102");
    PutLE16(b, 38, 0x0304);
    PutLE32(b, 40, 0x61);
    PutLE32(b, 2084, 0x62);
    Put(b, 2088, "9192");
    return b;
}

// User group (1080 / 1108): size, name, two arrays of 255 16-bit values, a bit set (bits 0 and 31), 20 bytes.
Bytes GroupWire() {
    // 0x438 is 1080. The first array starts at 36 and the second at 36 + 255 x 2 = 546, which ends
    // at 1056, where the 4-byte bit set follows.
    Bytes b = Zeros(1080);
    Put(b, 0, "00000438");
    PutText(b, 4, "GROUP-A");
    Put(b, 36, "0071");
    Put(b, 546, "0072");
    // The set bits are the lowest and the highest, so both a reversed bit order and a loop that
    // stops early would be seen only if they were told apart; the swapped word 80000001 gives ones
    // at bytes 0 and 31 and zeros between.
    Put(b, 1056, "80000001 A5A6");
    return b;
}
Bytes GroupApp() {
    Bytes b = Zeros(1108);
    PutLE32(b, 0, 1108);
    PutText(b, 4, "GROUP-A");
    PutLE16(b, 36, 0x71);
    PutLE16(b, 546, 0x72);
    // Each bit becomes a byte of its own: bit 0 goes to 1056 and bit 31 to 1087. The set thus
    // grows from 4 to 32 bytes, which moves the reserved bytes from 1060 to 1088 and makes the
    // record 1108 bytes instead of 1080.
    b[1056] = 1;
    b[1056 + 31] = 1;
    Put(b, 1088, "A5A6");
    return b;
}

// Serial port (68): size, 32 bytes, a 16-bit value, 8 bytes, 22 bytes.
Bytes UartWire() {
    // Both layouts are 68 bytes (0x44). Only the size word and the 16-bit value at 36 change their
    // byte order. The last mark at 66 lies near the end of the 22 reserved bytes, which shows that
    // they are carried over completely.
    Bytes b = Zeros(68);
    Put(b, 0, "00000044");
    PutText(b, 4, "UART");
    Put(b, 36, "2580 0102030405060708");
    Put(b, 66, "EE");
    return b;
}
Bytes UartApp() {
    Bytes b = Zeros(68);
    PutLE32(b, 0, 68);
    PutText(b, 4, "UART");
    PutLE16(b, 36, 0x2580);
    Put(b, 38, "0102030405060708");
    Put(b, 66, "EE");
    return b;
}

// United matrix table (2692): the first entry with its three addresses and port; the tail.
Bytes UnitedWire() {
    // 0xA84 is 2692: the size word, eight entries of 332 bytes and a tail of 32 bytes at 4 + 8 x
    // 332 = 2660. In an entry each address takes 24 bytes, so from the start of the record they
    // lie at 16, 48 and 72, with the port at 40.
    Bytes b = Zeros(2692);
    Put(b, 0, "00000A84");
    Put(b, 4, "111111111111111111111111");
    // This record keeps its IPv4 addresses in reversed byte order: 0A 01 A8 C0 is expected as
    // 192.168.1.10. The port right behind it is big-endian, 1F90 = 8080, so the two must not be
    // converted in the same way.
    Put(b, 16, "0A01A8C0");
    Put(b, 40, "1F90 222222222222");
    Put(b, 48, "0B01A8C0");
    Put(b, 72, "0C01A8C0");
    memset(b.data() + 96, 0x33, 240);
    memset(b.data() + 2660, 0x44, 32);
    return b;
}
// What a set of the record UnitedWire() reads into sends: bytes 628-691 of the entry and the tail are zero.
Bytes UnitedSent() {
    Bytes b = UnitedWire();
    // The 240 bytes at 96-335 end the first wire entry, and their last 64 start at 4 + 268 = 272.
    // In the application entry of 692 bytes these are 628-691. The first 176 bytes of the block
    // are still sent.
    memset(b.data() + 4 + 268, 0, 64);
    memset(b.data() + 2660, 0, 32);
    return b;
}

// Gateway table (40996): the first and the last entry, the tail.
Bytes GatewayWire() {
    // 0xA024 is 40996: 4 + 1024 x 40 + 32. An entry holds two 16-bit values and 36 bytes, and the
    // layout has the same size on both sides, so this record serves as the reply of the read and
    // as the expected request of the set.
    Bytes b = Zeros(40996);
    Put(b, 0, "0000A024 0001 0002");
    memset(b.data() + 8, 0x12, 36);
    Put(b, 4 + 1023 * 40, "FFFF 0003");
    memset(b.data() + 40964, 0x99, 32);
    return b;
}

// Scene: a head with one entry, no channel block and two items.
Bytes SceneWire() {
    // The head is 56 bytes (0x38). Behind it come the entries of 2516 bytes, then the channel
    // block and then the items of 140 bytes, without gaps, so a wrong count or entry size would
    // shift each item that follows.
    Bytes head = Zeros(56);
    Put(head, 0, "00000038");
    memset(head.data() + 4, 0x10, 32);
    // The entry count is the single byte at 36, the channel count is the 16-bit value at 40 and
    // the item count the one at 42: one entry, no channels, two items.
    Put(head, 36, "01000000 0000 0002");
    memset(head.data() + 44, 0x20, 12);
    Bytes entry = Zeros(2516);
    Put(entry, 0, "AABBCC");
    Bytes item0 = Zeros(140), item1 = Zeros(140);
    // The word at 12 holds 0x500. With the device version used for this scene it is already a
    // resolution word and must pass unchanged apart from its byte order.
    Put(item0, 0, "010203 00 0400000000000000 00000500");
    Put(item1, 132, "1234 0001 0002 0003");
    return Cat({head, entry, item0, item1});
}

// The caller's memory for the exports. The BYTE arrays have the application sizes and are checked
// by offset, while the typed members are checked by field. Most pairs leave room for a second
// entry, so that the spacing between list entries is tested too.
struct Records {
    BYTE camera[2][128];
    BYTE monitor[2][124];
    BYTE matrix[396];
    BYTE trunk[2][72];
    BYTE user[72];
    BYTE resource[2108];
    BYTE group[1108];
    BYTE uart[68];
    BYTE united[2168];
    BYTE joint[176];
    NET_VIG_UNITED_MATRIX_INFO unitedInfo;
    NET_VIG_MATRIX_GATEWAY_INFO gateway;
    NET_VIG_MONITOR_LIST_ENTRY monitorList[2];
    BYTE cameraList[2][532];
    NET_VIG_TRUNK_LIST_ENTRY trunkList[2];
    NET_VIG_MATRIX_LIST list;
    NET_VIG_MATRIX_SCENE_CFG scene;
    BYTE sceneEntries[2][2516];
    BYTE sceneItems[2][140];
    char file[64];
    DWORD returned;
    DWORD words[2];
    BYTE status;
};
// Global because the lambdas in the tables capture nothing. It keeps its content from row to row,
// which lets a set row send what a get row has read; each table test fills it with 0xEE first.
Records r;

// The list head is filled with 0xEE before the buffer and its size are set, so CheckList can only
// pass if the export itself wrote the size and the count. There is one shared head: a new call
// overwrites the result of the previous one.
NET_VIG_MATRIX_LIST *ListOf(void *buffer, DWORD size) {
    memset(&r.list, 0xEE, sizeof r.list);
    r.list.pBuffer = buffer;
    r.list.dwBufferSize = size;
    return &r.list;
}
// Also used after a refusal with error 43, where the head is still filled in although no entry is.
void CheckList(uint32_t count) {
    EXPECT_EQ(r.list.dwSize, sizeof(NET_VIG_MATRIX_LIST));
    EXPECT_EQ(r.list.dwCount, count);
}

// The order of the rows matters. The set rows for the united matrix, the gateway table and the
// scene send the record that the get row before them left in r, so moving or removing a get row
// breaks the set row behind it.
TEST_F(MatrixTableExportTest, EveryExportSendsItsRequestAndConvertsItsReply) {
    const LONG u = LoginTo(kDeviceVersion);
    ASSERT_GE(u, 0);
    // A value that no expected field uses as a whole, so a field the export forgets to write does
    // not pass as a correct zero.
    memset(&r, 0xEE, sizeof r);
    // Static so that lambdas without captures may use them. They are assigned below and not
    // initialised here, because a static initialiser would run only once if the test were repeated
    // in the same process.
    static Bytes camera, monitor, matrix, trunk, user, resource, group, uart;
    camera = CameraApp();
    monitor = MonitorApp();
    matrix = MatrixApp();
    trunk = TrunkApp();
    user = UserApp();
    resource = ResourceApp();
    group = GroupApp();
    uart = UartApp();
    // Two application records back to back for the add exports, whose third argument is a plain
    // pointer. With a count of 2 the second record must be read 128 bytes (camera) or 124 bytes
    // (monitor) after the first, and the request is 4 + 2 x 108 or 4 + 2 x 104 bytes long.
    static Bytes twoCameras, twoMonitors;
    twoCameras = Cat({camera, camera});
    twoMonitors = Cat({monitor, monitor});

    // List replies: a 20-byte head with the count last.
    Bytes monitorEntry = Zeros(124);
    // Two words, 32 bytes, a 24-byte address at 40, a 16-bit value at 64 and 58 bytes at 66,
    // together 124. The address has the reversed byte order again: 0A01A8C0 is 192.168.1.10.
    Put(monitorEntry, 0, "00000001 00000002");
    memset(monitorEntry.data() + 8, 0x41, 32);
    Put(monitorEntry, 40, "0A01A8C0");
    Put(monitorEntry, 64, "1F90");
    memset(monitorEntry.data() + 66, 0x42, 58);
    // 40 bytes followed by a nested record with a size word of its own: 0xFC = 252, and 40 + 252 =
    // 292. That word must be right, since the refusal test shows that an entry with a zero there
    // ends in error 6.
    Bytes cameraEntry = Zeros(292);
    Put(cameraEntry, 0, "00000003 00000004");
    memset(cameraEntry.data() + 8, 0x43, 32);
    Put(cameraEntry, 40, "000000FC 05");
    Put(cameraEntry, 40 + 32, "0050 06");
    Put(cameraEntry, 40 + 130, "C7C8");
    // Two words and 292 plain bytes make 300, the same length as the application entry, so only
    // the two words are converted.
    Bytes trunkEntry = Cat({Hex("00000005 00000006"), Fill(292, 0x44)});
    // The first sixteen bytes are deliberately non-zero: an export that took its count from
    // another word of the head would see a huge number instead of 1.
    const Bytes listHead = Hex("F0F1F2F3 F4F5F6F7 F8F9FAFB FCFDFEFF 00000001");

    const std::vector<Case> cases = {
        // Configuration file reads, switching, united matrices and gateways.
        {"MatrixGetConfigFile",
         [](LONG u) {
             // The third number is a single byte, and the three 9s behind it do not go out: the
             // request ends in 03000000.
             NET_VIG_MATRIX_FILE_HEAD h = {1, 2, 3, {9, 9, 9}};
             return NET_VIG_MatrixGetConfigFile(u, &h, r.file, sizeof r.file, &r.returned);
         },
         0x1111EC, Hex("00000001 00000002 03000000"), Hex("AABBCCDD"), TRUE, 0,
         [] {
             EXPECT_EQ(r.returned, 4u);
             EXPECT_EQ(At(r.file, 0, 4), Hex("AABBCCDD"));
         }},
        {"MatrixGetConfigFile size query",
         [](LONG u) {
             NET_VIG_MATRIX_FILE_HEAD h = {7, 8, 9, {0, 0, 0}};
             // A null buffer together with size 0 asks only for the length. The request is the
             // same as for a real read, and the 40-byte answer is reported as 40 without being
             // copied.
             return NET_VIG_MatrixGetConfigFile(u, &h, nullptr, 0, &r.returned);
         },
         0x1111EC, Hex("00000007 00000008 09000000"), Fill(40, 0x61), TRUE, 0, [] { EXPECT_EQ(r.returned, 40u); }},
        {"MatrixGetConfigFile size query of an empty answer",
         [](LONG u) {
             // An answer of 16 bytes counts as empty: the returned length is 0, not 16, and the
             // call still succeeds.
             NET_VIG_MATRIX_FILE_HEAD h = {7, 8, 9, {0, 0, 0}};
             return NET_VIG_MatrixGetConfigFile(u, &h, nullptr, 0, &r.returned);
         },
         0x1111EC, Hex("00000007 00000008 09000000"), Fill(16, 0x61), TRUE, 0, [] { EXPECT_EQ(r.returned, 0u); }},
        {"MatrixPicAdjust", [](LONG u) { return NET_VIG_MatrixPicAdjust(u, 0x105, 7, 8); }, 0x111207,
         Hex("05000000 00000007 00000008"), {}, TRUE, 0, nullptr},
        {"AlarmJoinedRecord", [](LONG u) { return NET_VIG_AlarmJoinedRecord(u, 1, 2, 3, 0xA0B0C0D0); }, 0x111208,
         Hex("00000001 00000002 00000003 A0B0C0D0"), {}, TRUE, 0, nullptr},
        {"MatrixStartSwitch",
         [](LONG u) {
             NET_VIG_MATRIX_SWITCH s;
             // The record is filled with 0x77 to show that the 20 bytes behind the last number are
             // sent as the caller left them. Other exports, such as the screen zoom below, send
             // zeros there instead.
             memset(&s, 0x77, sizeof s);
             s.dwValue1 = 1;
             s.dwValue2 = 2;
             s.byValue[0] = 0x0A;
             s.byValue[1] = 0x0B;
             s.wValue = 0x1234;
             s.dwValue3 = 5;
             return NET_VIG_MatrixStartSwitch(u, &s);
         },
         0x111209, Cat({Hex("00000001 00000002 0A0B 1234 00000005"), Fill(20, 0x77)}), {}, TRUE, 0, nullptr},
        {"MatrixSpanSwitch",
         [](LONG u) {
             NET_VIG_MATRIX_SPAN_SWITCH s;
             // The number 9 passed as an argument replaces the byte at offset 32 of the 64-byte
             // request, whatever the record holds there. The bytes around it go out unchanged.
             memset(&s, 0x55, sizeof s);
             return NET_VIG_MatrixSpanSwitch(u, 9, &s);
         },
         0x111204, Cat({Fill(32, 0x55), Hex("09"), Fill(31, 0x55)}), {}, TRUE, 0, nullptr},
        {"GetUnitedMatrixInfo", [](LONG u) { return NET_VIG_GetUnitedMatrixInfo(u, r.united); }, 0x11120A, {},
         [] {
             // 0x260 is 608: a head of 48 bytes, twelve entries of 44 bytes and 32 bytes at 48 +
             // 12 x 44 = 576. The mark 0x77 is put into the last entry (index 11) so that a wrong
             // entry size or count shows up.
             Bytes b = Zeros(608);
             Put(b, 0, "00000260 0102 03040506 07 00 00000010 0A01A8C0");
             Put(b, 40, "0050");
             Put(b, 48 + 44 * 11 + 8, "00000077");
             memset(b.data() + 576, 0x66, 32);
             return b;
         }(),
         TRUE, 0,
         [] {
             // An address grows from 24 to 144 bytes in the application record. With one in the
             // head and one in each entry, the head becomes 168 bytes and an entry 164, so the
             // tail lies at 168 + 12 x 164 = 2136 and the record ends at 2168.
             EXPECT_EQ(Le32(r.united, 0), 2168u);
             EXPECT_EQ(At(r.united, 4, 7), Hex("01020304050607"));
             EXPECT_EQ(Le32(r.united, 4 + 8), 0x10u);
             EXPECT_EQ(Text(r.united, 4 + 12, 16), "192.168.1.10");
             EXPECT_EQ(Le16(r.united, 4 + 156), 80u);
             EXPECT_EQ(Le32(r.united, 168 + 164 * 11 + 8), 0x77u);
             EXPECT_EQ(At(r.united, 2136, 32), Fill(32, 0x66));
         }},
        {"GetGlobalNum", [](LONG u) { return NET_VIG_GetGlobalNum(u, &r.words[0], &r.words[1]); }, 0xB0002, {},
         Hex("00000007 00010009"), TRUE, 0,
         [] {
             EXPECT_EQ(r.words[0], 7u);
             // The value is above 16 bits on purpose: a conversion that kept only the low half
             // would return 9.
             EXPECT_EQ(r.words[1], 0x10009u);
         }},
        {"MatrixGetUnitedMatrixInfo", [](LONG u) { return NET_VIG_MatrixGetUnitedMatrixInfo(u, &r.unitedInfo); },
         0x111200, {}, UnitedWire(), TRUE, 0,
         [] {
             const NET_VIG_UNITED_MATRIX_INFO &i = r.unitedInfo;
             // The application size: 4 bytes, eight entries of 692 bytes and 32 bytes. Each of an
             // entry's three addresses adds 120 bytes to its 332 bytes on the wire.
             EXPECT_EQ(i.dwSize, 5572u);
             EXPECT_EQ(At(i.struEntry[0].byRes1, 0, 12), Fill(12, 0x11));
             EXPECT_STREQ(i.struEntry[0].struAddress1.sIpV4, "192.168.1.10");
             EXPECT_EQ(i.struEntry[0].wPort, 8080);
             EXPECT_EQ(At(i.struEntry[0].byRes2, 0, 6), Fill(6, 0x22));
             EXPECT_STREQ(i.struEntry[0].struAddress2.sIpV4, "192.168.1.11");
             EXPECT_STREQ(i.struEntry[0].struAddress3.sIpV4, "192.168.1.12");
             EXPECT_EQ(At(i.struEntry[0].byRes3, 0, 240), Fill(240, 0x33));
             EXPECT_EQ(At(i.byRes, 0, 32), Fill(32, 0x44));
         }},
        // The record just read goes back: the tail and the entry's last 64 bytes stay home.
        {"MatrixSetUnitedMatrixInfo", [](LONG u) { return NET_VIG_MatrixSetUnitedMatrixInfo(u, &r.unitedInfo); },
         0x111201, UnitedSent(), {}, TRUE, 0, nullptr},
        {"MatrixGetGatewayInfo", [](LONG u) { return NET_VIG_MatrixGetGatewayInfo(u, &r.gateway); }, 0x111202, {},
         GatewayWire(), TRUE, 0,
         [] {
             EXPECT_EQ(r.gateway.dwSize, 40996u);
             EXPECT_EQ(r.gateway.struEntry[0].wValue1, 1);
             EXPECT_EQ(r.gateway.struEntry[0].wValue2, 2);
             EXPECT_EQ(At(r.gateway.struEntry[0].byRes, 0, 36), Fill(36, 0x12));
             // The last entry proves that the loop covers the full 1024 entries; 0xFFFF also shows
             // that the value stays unsigned.
             EXPECT_EQ(r.gateway.struEntry[1023].wValue1, 0xFFFF);
             EXPECT_EQ(r.gateway.struEntry[1023].wValue2, 3);
             EXPECT_EQ(At(r.gateway.byRes, 0, 32), Fill(32, 0x99));
         }},
        {"MatrixSetGatewayInfo", [](LONG u) { return NET_VIG_MatrixSetGatewayInfo(u, &r.gateway); }, 0x111203,
         GatewayWire(), {}, TRUE, 0, nullptr},
        {"MatrixGetEncodeJoint", [](LONG u) { return NET_VIG_MatrixGetEncodeJoint(u, 3, r.joint); }, 0x111241,
         Hex("00000003"),
         Cat({Hex("00000038 0102 0000 C0A8010A"), Zeros(20), Hex("0050 0051"), Zeros(20)}), TRUE, 0,
         [] {
             // The reply is 0x38 = 56 bytes and holds one address, so the application record has
             // 56 + 120 = 176 and the two ports move from 32 and 34 to 152 and 154.
             EXPECT_EQ(Le32(r.joint, 0), 176u);
             EXPECT_EQ(At(r.joint, 4, 2), Hex("0102"));
             // Here the address comes in its natural order, C0 A8 01 0A, unlike the united matrix
             // replies, which have it reversed. The two converters cannot be exchanged.
             EXPECT_EQ(Text(r.joint, 8, 16), "192.168.1.10");
             EXPECT_EQ(Le16(r.joint, 152), 80u);
             EXPECT_EQ(Le16(r.joint, 154), 81u);
         }},
        {"ScreenZoomIn",
         [](LONG u) {
             NET_VIG_SCREEN_ZOOM z;
             // The size word is left at the fill value, yet the request must begin with 0x28 = 40,
             // so the export supplies the size itself. The 11 bytes behind byValue must arrive as
             // zeros and not as 0x77.
             memset(&z, 0x77, sizeof z);
             for (DWORD i = 0; i < 6; ++i) z.dwValue[i] = i + 1;
             z.byValue = 0x7F;
             return NET_VIG_ScreenZoomIn(u, &z);
         },
         0x111903, Cat({Hex("00000028 00000001 00000002 00000003 00000004 00000005 00000006 7F"), Zeros(11)}), {},
         TRUE, 0, nullptr},

        // Video-wall scenes.
        {"MatrixGetSceneCfg",
         [](LONG u) {
             // The caller supplies the arrays and the export fills them. pChannels may stay null
             // because this scene has a channel count of 0; an array that is needed and missing is
             // refused with 17.
             memset(&r.scene, 0, sizeof r.scene);
             r.scene.pEntries = r.sceneEntries;
             r.scene.pItems = r.sceneItems;
             return NET_VIG_MatrixGetSceneCfg(u, 7, &r.scene);
         },
         0x111908, Hex("00000007"), SceneWire(), TRUE, 0,
         [] {
             EXPECT_EQ(r.scene.dwSize, sizeof(NET_VIG_MATRIX_SCENE_CFG));
             EXPECT_EQ(At(r.scene.byRes1, 0, 32), Fill(32, 0x10));
             EXPECT_EQ(r.scene.byEntryCount, 1);
             EXPECT_EQ(r.scene.wChannelCount, 0);
             EXPECT_EQ(r.scene.wItemCount, 2);
             EXPECT_EQ(At(r.scene.byRes3, 0, 12), Fill(12, 0x20));
             // The caller's pointer must survive the conversion of the head, since the next row
             // uses the same scene record to send the arrays back.
             EXPECT_EQ(r.scene.pEntries, (void *)r.sceneEntries);
             EXPECT_EQ(At(r.sceneEntries[0], 0, 3), Hex("AABBCC"));
             EXPECT_EQ(At(r.sceneItems[0], 0, 12), Hex("010203 00 0400000000000000"));
             // The device version is high enough for the word to be taken as it is. For an older
             // device the same field would be looked up as a resolution code.
             EXPECT_EQ(Le32(r.sceneItems[0], 12), 0x500u);
             EXPECT_EQ(Le16(r.sceneItems[1], 132), 0x1234u);
             EXPECT_EQ(Le16(r.sceneItems[1], 138), 3u);
         }},
        // The scene just read goes back behind the scene number.
        {"MatrixSetSceneCfg", [](LONG u) { return NET_VIG_MatrixSetSceneCfg(u, 7, &r.scene); }, 0x111907,
         Cat({Hex("00000007"), SceneWire()}), {}, TRUE, 0, nullptr},
        {"MatrixSceneControl", [](LONG u) { return NET_VIG_MatrixSceneControl(u, 1, 2, 3); }, 0x111909,
         Hex("00000001 00000002 00000003"), {}, TRUE, 0, nullptr},
        {"MatrixGetCurrentSceneMode", [](LONG u) { return NET_VIG_MatrixGetCurrentSceneMode(u, &r.words[0]); },
         0x11190A, {}, Hex("00000004"), TRUE, 0, [] { EXPECT_EQ(r.words[0], 4u); }},

        // Cameras.
        {"MatrixGetAllCameraInfo",
         [](LONG u) { return NET_VIG_MatrixGetAllCameraInfo(u, ListOf(r.camera, sizeof r.camera)); }, 0x111501, {},
         Cat({Hex("00000002"), CameraWire("00000011"), CameraWire("00000012")}), TRUE, 0,
         [] {
             CheckList(2);
             CheckCamera(r.camera[0], 0x11);
             // The second record starts 128 bytes after the first in the caller's buffer, although
             // it is only 108 bytes after it in the reply.
             CheckCamera(r.camera[1], 0x12);
         }},
        {"MatrixGetSingleCameraInfo", [](LONG u) { return NET_VIG_MatrixGetSingleCameraInfo(u, 5, r.camera[0]); },
         0x111502, Hex("00000005"), CameraWire("00000013"), TRUE, 0, [] { CheckCamera(r.camera[0], 0x13); }},
        {"MatrixAddCamera", [](LONG u) { return NET_VIG_MatrixAddCamera(u, 2, twoCameras.data(), 1); }, 0x111503,
         Cat({Hex("00000002"), CameraWire("00000011"), CameraWire("00000011")}), {}, TRUE, 0, nullptr,
         {{4 + 52, 4}, {4 + 108 + 52, 4}}},
        {"MatrixModCameraInfo", [](LONG u) { return NET_VIG_MatrixModCameraInfo(u, camera.data()); }, 0x111504,
         CameraWire("00000011"), {}, TRUE, 0, nullptr, {{52, 4}}},
        {"MatrixDelCamera", [](LONG u) { return NET_VIG_MatrixDelCamera(u, 0x0102); }, 0x111505, Hex("00000102"), {},
         TRUE, 0, nullptr},
        // Monitors.
        {"MatrixGetAllMonitorInfo",
         [](LONG u) { return NET_VIG_MatrixGetAllMonitorInfo(u, ListOf(r.monitor, sizeof r.monitor)); }, 0x111506,
         {}, Cat({Hex("00000001"), MonitorWire()}), TRUE, 0,
         [] {
             CheckList(1);
             CheckMonitor(r.monitor[0]);
         }},
        {"MatrixGetSingleMonitorInfo", [](LONG u) { return NET_VIG_MatrixGetSingleMonitorInfo(u, 6, r.monitor[1]); },
         0x111507, Hex("00000006"), MonitorWire(), TRUE, 0, [] { CheckMonitor(r.monitor[1]); }},
        {"MatrixAddMonitor", [](LONG u) { return NET_VIG_MatrixAddMonitor(u, 2, twoMonitors.data(), 9); }, 0x111508,
         Cat({Hex("00000002"), MonitorWire(), MonitorWire()}), {}, TRUE, 0, nullptr, {{4 + 48, 4}, {4 + 104 + 48, 4}}},
        {"MatrixModMonitorInfo", [](LONG u) { return NET_VIG_MatrixModMonitorInfo(u, monitor.data()); }, 0x111509,
         MonitorWire(), {}, TRUE, 0, nullptr, {{48, 4}}},
        {"MatrixDelMonitor", [](LONG u) { return NET_VIG_MatrixDelMonitor(u, 6); }, 0x11150A, Hex("00000006"), {},
         TRUE, 0, nullptr},
        // Matrices.
        {"MatrixGetAllMatrixInfo", [](LONG u) { return NET_VIG_MatrixGetAllMatrixInfo(u, ListOf(r.matrix, 396)); },
         0x111527, {}, Cat({Hex("00000001"), MatrixWire()}), TRUE, 0,
         [] {
             CheckList(1);
             CheckMatrix(r.matrix);
         }},
        {"GetSingleMatrixInfo", [](LONG u) { return NET_VIG_GetSingleMatrixInfo(u, 4, r.matrix); }, 0x11150B,
         Hex("00000004"), MatrixWire(), TRUE, 0, [] { CheckMatrix(r.matrix); }},
        {"AddMatrix", [](LONG u) { return NET_VIG_AddMatrix(u, matrix.data()); }, 0x11150C, MatrixWire(), {}, TRUE, 0,
         nullptr, kMatrixIgnore},
        {"ModMatrixInfo", [](LONG u) { return NET_VIG_ModMatrixInfo(u, matrix.data()); }, 0x11150D, MatrixWire(), {},
         TRUE, 0, nullptr, kMatrixIgnore},
        {"DelMatrix", [](LONG u) { return NET_VIG_DelMatrix(u, 4); }, 0x11150E, Hex("00000004"), {}, TRUE, 0,
         nullptr},
        // Trunks.
        {"MatrixGetAllTrunkInfo", [](LONG u) { return NET_VIG_MatrixGetAllTrunkInfo(u, ListOf(r.trunk, 144)); },
         0x111526, {}, Cat({Hex("00000002"), TrunkWire(), TrunkWire()}), TRUE, 0,
         [] {
             CheckList(2);
             // The whole record is compared, including its reserved bytes, because a trunk has no
             // field that depends on the local zone or on scrambling.
             EXPECT_EQ(At(r.trunk[0], 0, 72), TrunkApp());
             EXPECT_EQ(At(r.trunk[1], 0, 72), TrunkApp());
         }},
        {"MatrixGetTrunkInfo", [](LONG u) { return NET_VIG_MatrixGetTrunkInfo(u, 8, r.trunk[0]); }, 0x11151F,
         Hex("00000008"), TrunkWire(), TRUE, 0, [] { EXPECT_EQ(At(r.trunk[0], 0, 72), TrunkApp()); }},
        {"MatrixAddTrunk", [](LONG u) { return NET_VIG_MatrixAddTrunk(u, trunk.data()); }, 0x111520, TrunkWire(), {},
         TRUE, 0, nullptr},
        {"MatrixModTrunkInfo", [](LONG u) { return NET_VIG_MatrixModTrunkInfo(u, trunk.data()); }, 0x111521,
         TrunkWire(), {}, TRUE, 0, nullptr},
        // Users.
        {"MatrixGetUserInfo", [](LONG u) { return NET_VIG_MatrixGetUserInfo(u, 2, r.user); }, 0x111513,
         Hex("00000002"), UserWire(), TRUE, 0,
         [] {
             EXPECT_EQ(Le32(r.user, 0), 72u);
             // Compared from 52 on only: the credentials at 4-51 are scrambled on the wire, and
             // the zeros in the reply say nothing fixed about what they become.
             EXPECT_EQ(At(r.user, 52, 20), At(UserApp().data(), 52, 20));
         }},
        {"MatrixAddUser", [](LONG u) { return NET_VIG_MatrixAddUser(u, 2, user.data()); }, 0x111514,
         Cat({Hex("00000002"), UserWire()}), {}, TRUE, 0, nullptr, kUserIgnoreAfterId},
        {"MatrixModUserInfo", [](LONG u) { return NET_VIG_MatrixModUserInfo(u, 2, user.data()); }, 0x111515,
         Cat({Hex("00000002"), UserWire()}), {}, TRUE, 0, nullptr, kUserIgnoreAfterId},
        {"MatrixDelUser", [](LONG u) { return NET_VIG_MatrixDelUser(u, 2); }, 0x111516, Hex("00000002"), {}, TRUE, 0,
         nullptr},
        // Resources.
        {"MatrixGetResourceInfo", [](LONG u) { return NET_VIG_MatrixGetResourceInfo(u, 3, r.resource); }, 0x111517,
         Hex("00000003"), ResourceWire(), TRUE, 0,
         [] { EXPECT_EQ(At(r.resource, 0, 2108), ResourceApp()); }},
        {"MatrixAddResourceInfo", [](LONG u) { return NET_VIG_MatrixAddResourceInfo(u, 3, resource.data()); },
         0x111518, Cat({Hex("00000003"), ResourceWire()}), {}, TRUE, 0, nullptr},
        {"MatrixModResourceInfo", [](LONG u) { return NET_VIG_MatrixModResourceInfo(u, 3, resource.data()); },
         0x111519, Cat({Hex("00000003"), ResourceWire()}), {}, TRUE, 0, nullptr},
        {"MatrixDelResourceInfo", [](LONG u) { return NET_VIG_MatrixDelResourceInfo(u, 3); }, 0x11151A,
         Hex("00000003"), {}, TRUE, 0, nullptr},
        // User groups.
        {"MatrixGetUserGroupInfo", [](LONG u) { return NET_VIG_MatrixGetUserGroupInfo(u, 4, r.group); }, 0x11151B,
         Hex("00000004"), GroupWire(), TRUE, 0, [] { EXPECT_EQ(At(r.group, 0, 1108), GroupApp()); }},
        {"MatrixAddUserGroupInfo", [](LONG u) { return NET_VIG_MatrixAddUserGroupInfo(u, 4, group.data()); },
         0x11151C, Cat({Hex("00000004"), GroupWire()}), {}, TRUE, 0, nullptr},
        {"MatrixModUserGroupInfo", [](LONG u) { return NET_VIG_MatrixModUserGroupInfo(u, 4, group.data()); },
         0x11151D, Cat({Hex("00000004"), GroupWire()}), {}, TRUE, 0, nullptr},
        {"MatrixDelUserGroup", [](LONG u) { return NET_VIG_MatrixDelUserGroup(u, 4); }, 0x11151E, Hex("00000004"), {},
         TRUE, 0, nullptr},
        // Serial ports.
        {"MatrixGetUartParam", [](LONG u) { return NET_VIG_MatrixGetUartParam(u, 1, r.uart); }, 0x11150F,
         Hex("00000001"), UartWire(), TRUE, 0, [] { EXPECT_EQ(At(r.uart, 0, 68), UartApp()); }},
        {"MatrixSetUartParam", [](LONG u) { return NET_VIG_MatrixSetUartParam(u, 1, uart.data()); }, 0x111510,
         Cat({Hex("00000001"), UartWire()}), {}, TRUE, 0, nullptr},

        // Camera, monitor and trunk lists.
        {"GetMonitorListInfo",
         [](LONG u) { return NET_VIG_GetMonitorListInfo(u, 1, 2, ListOf(r.monitorList, sizeof r.monitorList)); },
         0x1111E6, Hex("00000001 00000002"), Cat({listHead, monitorEntry}), TRUE, 0,
         [] {
             CheckList(1);
             const NET_VIG_MONITOR_LIST_ENTRY &e = r.monitorList[0];
             EXPECT_EQ(e.dwValue1, 1u);
             EXPECT_EQ(e.dwValue2, 2u);
             EXPECT_EQ(At(e.byRes1, 0, 32), Fill(32, 0x41));
             EXPECT_STREQ(e.struAddress.sIpV4, "192.168.1.10");
             EXPECT_EQ(e.wValue, 8080);
             EXPECT_EQ(At(e.byRes2, 0, 58), Fill(58, 0x42));
         }},
        {"GetCameraListInfo",
         [](LONG u) { return NET_VIG_GetCameraListInfo(u, 3, 4, ListOf(r.cameraList, sizeof r.cameraList)); },
         0x1111E4, Hex("00000003 00000004"), Cat({listHead, cameraEntry}), TRUE, 0,
         [] {
             CheckList(1);
             EXPECT_EQ(Le32(r.cameraList[0], 0), 3u);
             EXPECT_EQ(Le32(r.cameraList[0], 4), 4u);
             EXPECT_EQ(At(r.cameraList[0], 8, 32), Fill(32, 0x43));
             // Offsets are those of the nested record at 40. Byte 4 stays where it is on the wire,
             // but what follows an address moves by 120: the port goes from 32 to 152 and the byte
             // behind it from 34 to 154.
             EXPECT_EQ(r.cameraList[0][40 + 4], 5);
             EXPECT_EQ(Le16(r.cameraList[0], 40 + 152), 80u);
             EXPECT_EQ(r.cameraList[0][40 + 154], 6);
             // This mark lies behind a total growth of 240 bytes, so wire offset 130 becomes 370.
             // The entry grows by the same amount, from 292 to 532 bytes.
             EXPECT_EQ(At(r.cameraList[0], 40 + 370, 2), Hex("C7C8"));
         }},
        {"GetTrunkListInfo",
         [](LONG u) {
             // This list export takes one more output than the monitor and camera lists: the
             // returned length. It is required even when a buffer is given, and it is what the
             // size query in the next row reads.
             return NET_VIG_GetTrunkListInfo(u, 5, 6, ListOf(r.trunkList, sizeof r.trunkList), &r.returned);
         },
         0x11190C, Hex("00000005 00000006"), Cat({listHead, trunkEntry}), TRUE, 0,
         [] {
             CheckList(1);
             EXPECT_EQ(r.trunkList[0].dwValue1, 5u);
             EXPECT_EQ(r.trunkList[0].dwValue2, 6u);
             EXPECT_EQ(At(r.trunkList[0].byRes, 0, 292), Fill(292, 0x44));
         }},
        {"GetTrunkListInfo size query",
         [](LONG u) { return NET_VIG_GetTrunkListInfo(u, 5, 6, ListOf(nullptr, 0), &r.returned); }, 0x11190C,
         Hex("00000005 00000006"), Fill(340, 0x45), TRUE, 0, [] { EXPECT_EQ(r.returned, 340u); }},
        {"MatrixTrunkCtrl type 1", [](LONG u) { return NET_VIG_MatrixTrunkCtrl(u, 7, 1); }, 0x111522,
         Hex("00000007"), {}, TRUE, 0, nullptr},
        {"MatrixTrunkCtrl type 258 (low byte 2)", [](LONG u) { return NET_VIG_MatrixTrunkCtrl(u, 7, 258); },
         0x111523, Hex("00000007"), {}, TRUE, 0, nullptr},
        {"MatrixTrunkCtrl type 3", [](LONG u) { return NET_VIG_MatrixTrunkCtrl(u, 0x10000, 3); }, 0x111524,
         Hex("00010000"), {}, TRUE, 0, nullptr},
        {"MatrixTrunkStatusQuery", [](LONG u) { return NET_VIG_MatrixTrunkStatusQuery(u, 7, &r.status); }, 0x111525,
         Hex("00000007"), Hex("00000102"), TRUE, 0, [] { EXPECT_EQ(r.status, 2); }},
    };
    RunCases(*this, u, cases);
}

// Rows with a command show replies that are refused after the request went out; rows with command
// 0 show arguments refused before that. In these rows 43 stands for a count that does not fit, 6
// for a reply of the wrong length or leading size, and 17 for arguments and for size words the
// converters reject.
TEST_F(MatrixTableExportTest, RepliesAndArgumentsTheExportsRefuse) {
    const LONG u = LoginTo(kDeviceVersion);
    ASSERT_GE(u, 0);
    memset(&r, 0xEE, sizeof r);
    static Bytes camera;
    camera = CameraApp();
    // Taken as the expected content of r.camera after each failed camera row. This works because
    // no row of this test fills that array successfully; such a row would have to restore the 0xEE
    // bytes.
    static const Bytes untouchedCameras = Fill(sizeof r.camera, 0xEE);

    const std::vector<Case> cases = {
        // Lists: counts beyond the caller's buffer or the reply buffer, entries the reply lacks.
        {"two cameras for a buffer of one: 43, the list record's size and count set, no entry written",
         [](LONG u) { return NET_VIG_MatrixGetAllCameraInfo(u, ListOf(r.camera, 128)); }, 0x111501, {},
         Cat({Hex("00000002"), CameraWire("00000011"), CameraWire("00000012")}), FALSE, 43,
         [] {
             // Two cameras need 256 bytes and the buffer has 128. The count is reported all the
             // same, so the caller can learn how much room to provide, and nothing is written in
             // part.
             CheckList(2);
             EXPECT_EQ(At(r.camera, 0, sizeof r.camera), untouchedCameras);
         }},
        {"a count beyond the matrices' reply buffer (41 x 256 > 10236): 43",
         [](LONG u) { return NET_VIG_MatrixGetAllMatrixInfo(u, ListOf(r.resource, sizeof r.resource)); }, 0x111527,
         {}, Cat({Hex("00000029"), MatrixWire()}), FALSE, 43, [] { CheckList(41); }},
        {"a count whose entries the reply does not hold: 6",
         [](LONG u) { return NET_VIG_MatrixGetAllCameraInfo(u, ListOf(r.camera, sizeof r.camera)); }, 0x111501, {},
         Cat({Hex("00000002"), CameraWire("00000011")}), FALSE, 6,
         [] { EXPECT_EQ(At(r.camera, 0, sizeof r.camera), untouchedCameras); }},
        {"a reply shorter than the count word: 6",
         [](LONG u) { return NET_VIG_MatrixGetAllTrunkInfo(u, ListOf(r.trunk, sizeof r.trunk)); }, 0x111526, {},
         Hex("0000"), FALSE, 6, nullptr},
        {"a list head shorter than 20 bytes: 6",
         [](LONG u) { return NET_VIG_GetMonitorListInfo(u, 1, 2, ListOf(r.monitorList, sizeof r.monitorList)); },
         0x1111E6, Hex("00000001 00000002"), Hex("00000000 00000000 00000000 00000000"), FALSE, 6, nullptr},
        {"trunk list count beyond the buffer: 43",
         [](LONG u) { return NET_VIG_GetTrunkListInfo(u, 0, 0, ListOf(r.trunkList, 300), &r.returned); }, 0x11190C,
         Hex("00000000 00000000"), Cat({Zeros(16), Hex("00000002"), Zeros(600)}), FALSE, 43, [] { CheckList(2); }},
        {"a camera-list entry whose size word is wrong: the converter's 6",
         [](LONG u) { return NET_VIG_GetCameraListInfo(u, 0, 0, ListOf(r.cameraList, sizeof r.cameraList)); },
         0x1111E4, Hex("00000000 00000000"), Cat({Zeros(16), Hex("00000001"), Zeros(292)}), FALSE, 6, nullptr},
        {"a trunk received with a wrong size: the converter's 17",
         [](LONG u) { return NET_VIG_MatrixGetTrunkInfo(u, 1, r.trunk[0]); }, 0x11151F, Hex("00000001"),
         Cat({Hex("00000047"), Zeros(68)}), FALSE, 17, nullptr},
        {"a record reply one byte short: 6",
         [](LONG u) { return NET_VIG_MatrixGetSingleCameraInfo(u, 1, r.camera[0]); },
         0x111502, Hex("00000001"), Zeros(107), FALSE, 6,
         [] { EXPECT_EQ(At(r.camera, 0, sizeof r.camera), untouchedCameras); }},
        {"united matrices with a wrong leading size: 6",
         [](LONG u) { return NET_VIG_GetUnitedMatrixInfo(u, r.united); },
         0x11120A, {}, Cat({Hex("00000261"), Zeros(604)}), FALSE, 6, nullptr},
        {"gateway table with a wrong leading size: 6",
         [](LONG u) { return NET_VIG_MatrixGetGatewayInfo(u, &r.gateway); }, 0x111202, {},
         Cat({Hex("0000A025"), Zeros(40992)}), FALSE, 6, nullptr},
        {"a global-number reply of 4 bytes: 6",
         [](LONG u) { return NET_VIG_GetGlobalNum(u, &r.words[0], &r.words[1]); },
         0xB0002, {}, Hex("00000001"), FALSE, 6, nullptr},
        {"a user record whose application size is wrong: 17, nothing sent",
         [](LONG u) {
             static Bytes user;
             user = UserApp();
             // One less than the 72 bytes of the record. The size is checked before the request is
             // built, so nothing may reach the device.
             PutLE32(user, 0, 71);
             return NET_VIG_MatrixAddUser(u, 1, user.data());
         },
         0, {}, {}, FALSE, 17, nullptr},
        // Scenes: counts beyond the reply, arrays missing.
        {"scene counts beyond the reply: 6, the caller's scene untouched",
         [](LONG u) {
             // The fill value makes a partial write visible. Since it also covers the pointers,
             // they must be set to real arrays or null afterwards, so that the row fails because
             // of the reply and not because of a bad pointer.
             memset(&r.scene, 0x5A, sizeof r.scene);
             r.scene.pItems = r.sceneItems;
             r.scene.pEntries = r.sceneEntries;
             r.scene.pChannels = nullptr;
             return NET_VIG_MatrixGetSceneCfg(u, 1, &r.scene);
         },
         0x111908, Hex("00000001"), Cat({Hex("00000038"), Zeros(32), Hex("00000000 0000 0064"), Zeros(12)}), FALSE,
         6, [] { EXPECT_EQ(r.scene.wItemCount, 0x5A5A); }},
        {"scene items without an item array: 17",
         [](LONG u) {
             // With each pointer null, the scene in the reply has nowhere to go. This can be found
             // out only after the reply, when the counts are known, so the request is still
             // expected.
             memset(&r.scene, 0, sizeof r.scene);
             return NET_VIG_MatrixGetSceneCfg(u, 1, &r.scene);
         },
         0x111908, Hex("00000001"), SceneWire(), FALSE, 17, nullptr},
        {"a scene set with counts but no arrays: 17",
         [](LONG u) {
             memset(&r.scene, 0, sizeof r.scene);
             // When setting, the counts come from the caller, so the missing array is noticed
             // before anything is sent.
             r.scene.wItemCount = 1;
             return NET_VIG_MatrixSetSceneCfg(u, 1, &r.scene);
         },
         0, {}, {}, FALSE, 17, nullptr},
        // Arguments refused before anything is sent.
        {"null list record", [](LONG u) { return NET_VIG_MatrixGetAllCameraInfo(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"null list buffer", [](LONG u) { return NET_VIG_GetCameraListInfo(u, 0, 0, ListOf(nullptr, 532)); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"trunk list with a buffer of size 0",
         [](LONG u) { return NET_VIG_GetTrunkListInfo(u, 0, 0, ListOf(r.trunkList, 0), &r.returned); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"trunk list without a returned-length output",
         [](LONG u) { return NET_VIG_GetTrunkListInfo(u, 0, 0, ListOf(r.trunkList, 600), nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"add cameras: count 0", [](LONG u) { return NET_VIG_MatrixAddCamera(u, 0, camera.data(), 1); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"add cameras: null records", [](LONG u) { return NET_VIG_MatrixAddCamera(u, 1, nullptr, 1); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"add cameras: a request too long for one buffer (40000000 x 108 bytes): 41, nothing read or sent",
         [](LONG u) { return NET_VIG_MatrixAddCamera(u, 40000000, camera.data(), 1); }, 0, {}, {}, FALSE, 41,
         nullptr},
        {"add monitors: a zero fourth argument",
         [](LONG u) { return NET_VIG_MatrixAddMonitor(u, 1, camera.data(), 0); },
         0, {}, {}, FALSE, 17, nullptr},
        {"trunk control type 4", [](LONG u) { return NET_VIG_MatrixTrunkCtrl(u, 7, 4); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"trunk status without output", [](LONG u) { return NET_VIG_MatrixTrunkStatusQuery(u, 7, nullptr); }, 0, {},
         {}, FALSE, 17, nullptr},
        {"global numbers without outputs", [](LONG u) { return NET_VIG_GetGlobalNum(u, &r.words[0], nullptr); }, 0, {},
         {}, FALSE, 17, nullptr},
        {"configuration file: a buffer of size 0",
         [](LONG u) {
             NET_VIG_MATRIX_FILE_HEAD h = {};
             // Buffer and size must be given together or both be absent. A buffer with size 0 is
             // an error and does not turn into the size query that a null buffer with size 0
             // makes.
             return NET_VIG_MatrixGetConfigFile(u, &h, r.file, 0, &r.returned);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"configuration file: a size without a buffer",
         [](LONG u) {
             NET_VIG_MATRIX_FILE_HEAD h = {};
             // The opposite half of the same rule: a size of 5 promises room that a null buffer
             // does not have.
             return NET_VIG_MatrixGetConfigFile(u, &h, nullptr, 5, &r.returned);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"configuration file: no returned-length output",
         [](LONG u) {
             NET_VIG_MATRIX_FILE_HEAD h = {};
             return NET_VIG_MatrixGetConfigFile(u, &h, r.file, 4, nullptr);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"configuration file write: length 0",
         [](LONG u) {
             NET_VIG_MATRIX_FILE_HEAD h = {};
             return NET_VIG_MatrixSetConfigFile(u, &h, "x", 0);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"null records", [](LONG u) { return NET_VIG_MatrixModCameraInfo(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"a user that is not logged in", [](LONG u) { return NET_VIG_MatrixDelCamera(u + 1, 1); }, 0, {}, {}, FALSE,
         47, nullptr},
    };
    RunCases(*this, u, cases);

    // A null record of these two fails without an error of its own.
    NET_VIG_MatrixTrunkCtrl(u, 7, 9);
    // The refused control type 9 leaves a known error of 17. This is an assertion because the
    // comparison after the two calls below means nothing unless the value was in place before
    // them.
    ASSERT_EQ(LastError(), 17u);
    EXPECT_FALSE(NET_VIG_MatrixGetEncodeJoint(u, 1, nullptr));
    EXPECT_FALSE(NET_VIG_MatrixSetSceneCfg(u, 1, nullptr));
    EXPECT_EQ(LastError(), 17u);
}

// A device below version 4.1 build 0x2E05 keeps resolution codes in the scene items: a read turns them into
// resolution words (code 5: 1280 x 1024 at 60 Hz, 0x0502003C; code 3: 1024 x 768 at 60 Hz, 0x0401803C), a write
// turns the words back into codes by the table type of the item's byte 4 (type 1 for 1-8, type 2 for 25-28).
TEST_F(MatrixTableExportTest, OlderDevicesKeepResolutionCodesInTheSceneItems) {
    // One build below the 0x2E05 at which the items start to carry words, so this is the closest
    // version that still needs the conversion.
    const LONG u = LoginTo(0x04012E04);
    ASSERT_GE(u, 0);
    Bytes head = Zeros(56);
    Put(head, 0, "00000038");
    // Writes the two 16-bit counts only; the entry count at 36 stays 0. The items therefore follow
    // directly behind the 56-byte head.
    Put(head, 40, "0000 0002");
    Bytes item0 = Zeros(140), item1 = Zeros(140);
    // Byte 4 chooses the code table. The value 4 lies in 1-8 and selects type 1, where code 5 is
    // 1280 x 1024.
    Put(item0, 4, "04");
    Put(item0, 12, "00000005");
    Put(item1, 12, "00000003");  // byte 4 of 0: the previous item's type
    Script(0x111908, Cat({head, item0, item1}));
    static BYTE items[2][140];
    memset(items, 0xEE, sizeof items);
    NET_VIG_MATRIX_SCENE_CFG scene = {};
    scene.pItems = items;
    ASSERT_TRUE(NET_VIG_MatrixGetSceneCfg(u, 2, &scene)) << LastError();
    // The words agree with width / 16 shifted left by 20, height / 8 shifted left by 10, and the
    // rate: 80, 128 and 60 give 0x0502003C; 64, 96 and 60 give 0x0401803C.
    EXPECT_EQ(Le32(items[0], 12), 0x0502003Cu);
    EXPECT_EQ(Le32(items[1], 12), 0x0401803Cu);

    // Written back with the second item of type 2: 1024 x 768 at 60 Hz is code 10 there.
    items[1][4] = 26;
    // Kept for the last check: the words must be turned into codes in the request only, so that
    // the caller can use the same scene for another call.
    const Bytes callerItems = At(items, 0, sizeof items);
    ASSERT_TRUE(NET_VIG_MatrixSetSceneCfg(u, 2, &scene)) << LastError();
    const std::vector<Request> sent = Sent(0x111907);
    ASSERT_EQ(sent.size(), 1u);
    // The expected request is made from the items of the reply: 0x1A is the new type byte 26 and
    // 0x0A the code 10. The first item needs no change, since its word must turn back into the
    // code 5 it came from.
    Put(item1, 4, "1A");
    Put(item1, 12, "0000000A");
    EXPECT_EQ(sent[0].content, Cat({Hex("00000002"), head, item0, item1}));
    EXPECT_EQ(At(items, 0, sizeof items), callerItems) << "the caller's items keep their words";
}

// The configuration file goes out as a 16-byte head in the command, then the data on the same connection.
TEST_F(MatrixTableExportTest, ConfigurationFileWriteSendsItsHeadThenTheData) {
    const LONG u = LoginTo(kDeviceVersion);
    ASSERT_GE(u, 0);
    devsim::Reply reply;
    // Has to be set before the call, because the file data follows the command on the same
    // connection without a command header and the simulator must accept it as raw bytes.
    reply.rawAfter = true;
    m_sim->SetReply(0x1111ED, reply);
    // The three 7s are not sent: the third number goes out as 06000000. The last word of the head
    // is not part of this record but the data length, 20 = 0x14.
    NET_VIG_MATRIX_FILE_HEAD head = {0x01020304, 5, 6, {7, 7, 7}};
    const char data[] = "matrix-configuration";
    // The length 20 leaves out the terminator of the 21-byte array, so a write that sent the
    // string with its zero byte would fail the final comparison.
    ASSERT_TRUE(NET_VIG_MatrixSetConfigFile(u, &head, data, 20)) << LastError();
    EXPECT_EQ(LastError(), 0u);
    const std::vector<Request> heads = Sent(0x1111ED);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].content, Hex("01020304 00000005 06000000 00000014"));
    Bytes raw;
    // The call can return before the simulator has recorded the data, so the log is polled. The
    // deadline ends the loop if the bytes never come, and the comparison below then reports what
    // is missing.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (raw.size() < 20 && std::chrono::steady_clock::now() < end) {
        // The data may arrive in several pieces, and each pass reads the complete log again.
        // Without the clear, pieces from an earlier pass would be counted twice.
        raw.clear();
        const std::vector<Request> all = Requests();
        // Only raw pieces from the connection that carried the head are joined, in the order
        // received, which also proves that the data did not go out on another connection.
        for (const Request &q : all)
            if (q.form == devsim::HeaderForm::Raw && q.connection == heads[0].connection)
                raw.insert(raw.end(), q.content.begin(), q.content.end());
        // Waits until the log holds one more request than this pass has seen, or until the limit
        // passes, so the loop does not spin while the next piece is on its way.
        if (raw.size() < 20) m_sim->WaitForRequests(all.size() + 1, 100);
    }
    EXPECT_EQ(raw, Bytes(data, data + 20));
}

}  // namespace
