// The alarm-host exports against a simulated alarm host: one row per export
// call with the request bytes it must send, the device's reply, the result
// and error and the caller's record afterwards; then the replies and
// arguments each export refuses (nothing sent, caller's record untouched),
// the users and report modes kept by the device, and a device of another type.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimAlarmHostCommands.h"
#include "DevSimConfigHost.h"
#include "CommandCases.h"
#include "LoginTestUtil.h"
#include "config/ConfigTestUtil.h"

namespace {

using cmdcase::Case;
using cmdcase::RunCases;

using configtest::BytesOf;
using configtest::Cat;
using configtest::Put;
using configtest::PutText;
using devsim::Request;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;

constexpr uint32_t kVersion = 0x0300209C;

Bytes Zeros(size_t n) { return Bytes(n, 0); }
// Fills the whole record first and then lays the hex pieces over it at their offsets. Bytes no
// piece covers keep `fill`, which is how the tests mark bytes a conversion must leave alone.
Bytes Rec(size_t n, uint8_t fill, std::initializer_list<std::pair<size_t, const char *>> pieces) {
    Bytes b(n, fill);
    for (const auto &p : pieces) Put(b, p.first, p.second);
    return b;
}
// Clears the whole field before writing the text, so the bytes behind the text are zero and not
// the record's fill. The text has to fit into `room`.
Bytes WithText(Bytes b, size_t at, size_t room, const char *text) {
    memset(b.data() + at, 0, room);
    PutText(b, at, text);
    return b;
}
// Gives a reply that misses its full length by one byte, the closest case a length check must
// refuse. `b` must not be empty.
Bytes OneShort(Bytes b) {
    b.pop_back();
    return b;
}
// Copies a literal record into a structure byte for byte. The size check ties the literal to the
// structure's layout; on a mismatch it fails the test and returns from here with the record
// unchanged, but the caller goes on.
template <typename T>
void Load(T *record, const Bytes &b) {
    ASSERT_EQ(b.size(), sizeof(T));
    memcpy(record, b.data(), sizeof(T));
}

// ---- literal records ------------------------------------------------------------------------------------------

// Device user: name, 16 bytes, address pair in network order, a word and a half-word as they are, four bytes,
// flags 0, 7 and 31.
Bytes UserWire() {
    Bytes w = Rec(212, 0, {{0, "000000D4"}, {36, "1112131415161718191A1B1C1D1E1F20"},
                           {52, "C0A8010A 20010DB8000000000000000000000001"}, {76, "01020304 0506 0708090A 81000080"}});
    PutText(w, 4, "USER-1");
    return w;
}
// The caller's form of the same user: 440 is 0x1B8, stored low byte first, and the addresses are
// text. `rest` is the value expected in the bytes the conversion does not write.
Bytes UserApi(uint8_t rest) {
    Bytes a = Rec(440, rest, {{0, "B8010000"}, {36, "1112131415161718191A1B1C1D1E1F20"},
                              {196, "01020304 0506 0708090A"}});
    a = WithText(a, 4, 32, "USER-1");
    a = WithText(a, 52, 16, "192.168.1.10");
    a = WithText(a, 68, 128, "2001:db8::1");
    // Here a flag takes a whole byte. The 32 flags start at 206, so flags 0, 7 and 31 are at 206,
    // 213 and 237; from 238 on the record keeps `rest`.
    memset(a.data() + 206, 0, 32);
    a[206] = a[213] = a[237] = 1;
    return a;
}
// Keyboard user: the word 42, flags 0 and 511.
Bytes KeyboardWire() { return Rec(200, 0, {{0, "000000C8 0000002A 01"}, {71, "80"}}); }
Bytes KeyboardApi(uint8_t rest) {
    // 1080 is 0x438. Size and word 42 are low byte first here and high byte first on the wire.
    Bytes a = Rec(1080, rest, {{0, "38040000 2A000000"}});
    // The 64 flag bytes of the wire become 512 bytes, 8 to 519, one for each flag; the record
    // keeps `rest` from 520 on.
    memset(a.data() + 8, 0, 512);
    a[8] = a[519] = 1;
    return a;
}
// Operator: name and five words as they are.
Bytes OperateWire() {
    // 116 is 0x74. The five words have the same bytes in both forms, so a conversion that swapped
    // them would be caught; only the size word changes its order.
    Bytes w = Rec(116, 0, {{0, "00000074"}, {36, "0102030405060708090A0B0C0D0E0F1011121314"}});
    PutText(w, 4, "operator");
    return w;
}
Bytes OperateApi(uint8_t rest) {
    // Both forms are 116 bytes long, but the 60 bytes from 56 on are zero on the wire and `rest`
    // here.
    Bytes a = Rec(116, rest, {{0, "74000000"}, {36, "0102030405060708090A0B0C0D0E0F1011121314"}});
    return WithText(a, 4, 32, "operator");
}
// Report modes: two entries of 44 bytes.
Bytes ModeWire(uint8_t fill) { return Rec(44, fill, {{0, "0000002C"}}); }
Bytes ModeApi(uint8_t fill) { return Rec(44, fill, {{0, "2C000000"}}); }
// A device-type list entry and the caller's entry.
Bytes ItemWire(const char *id, const char *name) {
    // A 4-byte id and 16 bytes for the name, zero-filled behind the text.
    Bytes e = Rec(20, 0, {{0, id}});
    PutText(e, 4, name);
    return e;
}

// ---- the table ------------------------------------------------------------------------------------------------

class AlarmHostExportTest : public logintest::LoginTest {
public:
    // A test counts these before and after a call to see whether the call reached the device.
    std::vector<Request> Sent() const { return m_sim->Requests(); }
    // Starts a device of the given kind and logs in. A failed login is only noted here, since a
    // fatal assertion cannot be used in a function that returns a value, so callers assert the
    // handle again before using it.
    LONG LoginTo(devsim::HostDeviceKind kind) {
        StartDevice(devsim::HostDeviceLogin(kind, kVersion));
        LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << "login error " << LastError();
        return u;
    }
    void Script(uint32_t command, const Bytes &content, uint32_t status = 1) {
        cmdcase::Script(*m_sim, command, content, status);
    }
};



// Records the cases fill, kept for their checks.
struct Records {
    // Holds the targets of the calls and the sources of the sets at namespace scope, where the
    // lambdas of the case table reach them without a capture.
    NET_VIG_ALARMHOST_CHAN_MASK mask;
    NET_VIG_AIR_CONDITION air;
    NET_VIG_DEVICE_LIST list;
    float voltage;
    NET_VIG_ALARM_DEVICE_USER user;
    NET_VIG_KEYBOARD_USER keyboard;
    NET_VIG_OPERATE_USER operate;
    // One entry more than the calls use: they pass 88 bytes, 2 * 44, and the third entry shows
    // whether anything was written behind them.
    NET_VIG_ALARMHOST_REPORT_MODE modes[3];
};
// Shared by all rows of the table and not reset between them, so a row that does not refill a
// record sees what the earlier rows left in it.
Records r;

// A mask selecting the given channels.
NET_VIG_ALARMHOST_CHAN_MASK *Mask(std::initializer_list<int> channels) {
    // Clearing first drops the channels of an earlier call. The result points at the one shared
    // mask, so a later call changes it again, and the channels are used as indexes without a range
    // check.
    memset(&r.mask, 0, sizeof r.mask);
    for (int c : channels) r.mask.byChannel[c] = 1;
    return &r.mask;
}

TEST_F(AlarmHostExportTest, EveryExportSendsItsRequestAndHandlesItsReply) {
    const LONG u = LoginTo(devsim::HostDeviceKind::AlarmHost);
    ASSERT_GE(u, 0);
    // A fill that is neither zero nor valid data: cleared bytes show up as zeros, and untouched
    // ones still read 0xEE.
    memset(&r, 0xEE, sizeof r);

    // Device-type list: two entries; the unused third entry of the full reply is not carried.
    const Bytes typeList = Cat({Hex("00000002"), ItemWire("00000101", "KEYPAD"), ItemWire("00000202", "SIREN"),
                                Bytes(20, 0x77), Zeros(5124 - 64)});
    // Just the count and one entry, 4 + 20 = 24 bytes, against 4 + 256 * 20 = 5124 for the full
    // list above. Both lengths must be accepted.
    const Bytes protoList = Cat({Hex("00000001"), ItemWire("00000009", "PROTO-9")});

    // A row holds a name, the call, the command and request bytes expected, the scripted reply,
    // the result and error, and a check of the record. Rows with command 0 must send nothing and
    // fail with 17. The one row with an extra last value, 13, is a refusal by the device, which
    // the caller sees as error 23.
    const std::vector<Case> cases = {
        // Zones by channel mask: channel i is bit i mod 8 of byte i / 8, then 32 zero bytes.
        {"AlarmHostSetupAlarmChan channels 0 and 9",
         [](LONG u) { return NET_VIG_AlarmHostSetupAlarmChan(u, Mask({0, 9})); }, 0x1111D2,
         Cat({Hex("01 02"), Zeros(94)}), {}, TRUE, 0, nullptr},
        {"AlarmHostCloseAlarmChan channel 511", [](LONG u) { return NET_VIG_AlarmHostCloseAlarmChan(u, Mask({511})); },
         0x1111D3, Cat({Zeros(63), Hex("80"), Zeros(32)}), {}, TRUE, 0, nullptr},
        {"BypassAlarmChan channel 8", [](LONG u) { return NET_VIG_BypassAlarmChan(u, Mask({8})); }, 0x111232,
         Cat({Hex("00 01"), Zeros(94)}), {}, TRUE, 0, nullptr},
        {"UnBypassAlarmChan channel 7, a flag of 2 selects nothing",
         [](LONG u) {
             Mask({7});
             // Only the value 1 selects a channel. Channel 7 alone gives 0x80 in the first byte;
             // if a flag of 2 counted as well, the byte would be 0x82.
             r.mask.byChannel[1] = 2;
             return NET_VIG_UnBypassAlarmChan(u, &r.mask);
         },
         0x111233, Cat({Hex("80"), Zeros(95)}), {}, TRUE, 0, nullptr},
        {"AlarmHostSetupAlarmChan null mask", [](LONG u) { return NET_VIG_AlarmHostSetupAlarmChan(u, nullptr); }, 0,
         {}, {}, FALSE, 17, nullptr},
        {"BypassAlarmChan refused by the device", [](LONG u) { return NET_VIG_BypassAlarmChan(u, Mask({1})); },
         0x111232, Cat({Hex("02"), Zeros(95)}), {}, FALSE, 23, nullptr, 13},
        // Sub-systems and the commands without arguments.
        {"AlarmHostSubSystemSetupAlarmChan", [](LONG u) { return NET_VIG_AlarmHostSubSystemSetupAlarmChan(u, 3); },
         0x111252, Hex("00000003"), {}, TRUE, 0, nullptr},
        {"AlarmHostSubSystemCloseAlarmChan", [](LONG u) { return NET_VIG_AlarmHostSubSystemCloseAlarmChan(u, 258); },
         0x111253, Hex("00000102"), {}, TRUE, 0, nullptr},
        {"AlarmHostArrayBypass", [](LONG u) { return NET_VIG_AlarmHostArrayBypass(u); }, 0x111254, {}, {}, TRUE, 0,
         nullptr},
        {"AlarmHostArrayBypassResume", [](LONG u) { return NET_VIG_AlarmHostArrayBypassResume(u); }, 0x111255, {},
         {}, TRUE, 0, nullptr},
        {"AlarmHostAutoAlarmIn", [](LONG u) { return NET_VIG_AlarmHostAutoAlarmIn(u); }, 0x111258, {}, {}, TRUE, 0,
         nullptr},
        {"AlarmHostAfreshAlarmIn", [](LONG u) { return NET_VIG_AlarmHostAfreshAlarmIn(u); }, 0x111259, {}, {}, TRUE,
         0, nullptr},
        {"AlarmHostClearAlarm", [](LONG u) { return NET_VIG_AlarmHostClearAlarm(u, 0x12345678); }, 0x111262,
         Hex("12345678"), {}, TRUE, 0, nullptr},
        // Assistant controls: one command per type; other types send nothing.
        {"AlarmHostAssistantControl type 1", [](LONG u) { return NET_VIG_AlarmHostAssistantControl(u, 1, 5, 6); },
         0x1111D9, Hex("00000005 00000006"), {}, TRUE, 0, nullptr},
        {"AlarmHostAssistantControl type 2", [](LONG u) { return NET_VIG_AlarmHostAssistantControl(u, 2, 5, 6); },
         0x1111DA, Hex("00000005 00000006"), {}, TRUE, 0, nullptr},
        {"AlarmHostAssistantControl type 3", [](LONG u) { return NET_VIG_AlarmHostAssistantControl(u, 3, 7, 0); },
         0x1111DB, Hex("00000007 00000000"), {}, TRUE, 0, nullptr},
        {"AlarmHostAssistantControl type 4", [](LONG u) { return NET_VIG_AlarmHostAssistantControl(u, 4, 1, 2); },
         0x1111DC, Hex("00000001 00000002"), {}, TRUE, 0, nullptr},
        {"AlarmHostAssistantControl type 5", [](LONG u) { return NET_VIG_AlarmHostAssistantControl(u, 5, 1, 2); }, 0,
         {}, {}, FALSE, 17, nullptr},
        {"AlarmHostAssistantControl type 0", [](LONG u) { return NET_VIG_AlarmHostAssistantControl(u, 0, 1, 2); }, 0,
         {}, {}, FALSE, 17, nullptr},
        // Outputs, matrix monitors, gateways and air conditioners.
        {"SetAlarmHostOut", [](LONG u) { return NET_VIG_SetAlarmHostOut(u, 2, 1); }, 0x111234,
         Hex("00000002 00000001"), {}, TRUE, 0, nullptr},
        {"MatrixAlarmOffMonitor", [](LONG u) { return NET_VIG_MatrixAlarmOffMonitor(u, 7, 8); }, 0x111239,
         Hex("00000007 00000008"), {}, TRUE, 0, nullptr},
        {"ControlGateway", [](LONG u) { return NET_VIG_ControlGateway(u, 1, 3); }, 0x111244, Hex("00000001 00000003"),
         {}, TRUE, 0, nullptr},
        {"SetAirCondition",
         [](LONG u) {
             // With 0xFF in the whole record, the nine zero bytes that end the expected request
             // show that nothing behind the three values is taken from the caller.
             memset(&r.air, 0xFF, sizeof r.air);
             // The request is the index word 9 followed by a 16-byte record that opens with this
             // size, 0x10: 20 bytes in all.
             r.air.dwSize = 16;
             r.air.byValue[0] = 0xA1, r.air.byValue[1] = 0xA2, r.air.byValue[2] = 0xA3;
             return NET_VIG_SetAirCondition(u, 9, &r.air);
         },
         0x111222, Hex("00000009 00000010 A1A2A3 000000000000000000"), {}, TRUE, 0, nullptr},
        {"SetAirCondition null record", [](LONG u) { return NET_VIG_SetAirCondition(u, 9, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        // Lists: the caller's list is cleared, then the counted entries converted.
        {"GetDeviceTypeList", [](LONG u) { return NET_VIG_GetDeviceTypeList(u, &r.list); }, 0x111231, {}, typeList,
         TRUE, 0,
         [] {
             // 5140 is the size and count words, 256 entries of 20 bytes and 12 reserved bytes: 8
             // + 5120 + 12.
             EXPECT_EQ(r.list.dwSize, 5140u);
             EXPECT_EQ(r.list.dwCount, 2u);
             EXPECT_EQ(r.list.struItem[0].dwId, 0x101u);
             EXPECT_STREQ(r.list.struItem[0].sName, "KEYPAD");
             EXPECT_EQ(r.list.struItem[1].dwId, 0x202u);
             EXPECT_STREQ(r.list.struItem[1].sName, "SIREN");
             // The reply has 0x77 in this entry and the list held 0xEE before the call, so zeros
             // prove that the entry was cleared and that the copy stopped at the count of 2.
             EXPECT_EQ(BytesOf(r.list.struItem[2]), Zeros(20)) << "the list is cleared first";
             EXPECT_EQ(Bytes(r.list.byRes, r.list.byRes + 12), Zeros(12));
         }},
        {"GetDeviceProtoList, reply as long as its entries",
         [](LONG u) {
             // Filled again because the row before left a converted list, whose zeros would hide a
             // missing clear.
             memset(&r.list, 0xEE, sizeof r.list);
             return NET_VIG_GetDeviceProtoList(u, 5, &r.list);
         },
         0x11122B, Hex("00000005"), protoList, TRUE, 0,
         [] {
             EXPECT_EQ(r.list.dwSize, 5140u);
             EXPECT_EQ(r.list.dwCount, 1u);
             EXPECT_EQ(r.list.struItem[0].dwId, 9u);
             EXPECT_STREQ(r.list.struItem[0].sName, "PROTO-9");
             // The entry behind the count is zero even though the reply ended before it.
             EXPECT_EQ(r.list.struItem[1].dwId, 0u);
         }},
        {"GetDeviceTypeList count beyond the reply",
         [](LONG u) {
             // Three entries need 4 + 3 * 20 = 64 bytes and the reply has 44, so the length has to
             // be checked before the list is cleared. The next two failing rows do not refill the
             // list and compare against this fill; a row between them that writes to it would
             // break them. The first of them claims 0x101 = 257 entries, one more than the list
             // holds.
             memset(&r.list, 0xEE, sizeof r.list);
             return NET_VIG_GetDeviceTypeList(u, &r.list);
         },
         0x111231, {}, Cat({Hex("00000003"), ItemWire("00000001", "A"), ItemWire("00000002", "B")}), FALSE, 6,
         [] { EXPECT_EQ(BytesOf(r.list), Bytes(sizeof r.list, 0xEE)) << "untouched"; }},
        {"GetDeviceTypeList count beyond 256 entries", [](LONG u) { return NET_VIG_GetDeviceTypeList(u, &r.list); },
         0x111231, {}, Cat({Hex("00000101"), Zeros(5120)}), FALSE, 6,
         [] { EXPECT_EQ(BytesOf(r.list), Bytes(sizeof r.list, 0xEE)) << "untouched"; }},
        {"GetDeviceTypeList reply shorter than its count", [](LONG u) { return NET_VIG_GetDeviceTypeList(u, &r.list); },
         0x111231, {}, Hex("0000"), FALSE, 6,
         [] { EXPECT_EQ(BytesOf(r.list), Bytes(sizeof r.list, 0xEE)) << "untouched"; }},
        {"GetDeviceProtoList null list", [](LONG u) { return NET_VIG_GetDeviceProtoList(u, 1, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        // Battery voltage in thousandths of a volt.
        {"GetBatteryVoltage 12600", [](LONG u) { return NET_VIG_GetBatteryVoltage(u, &r.voltage); }, 0x111230, {},
         Hex("00003138"), TRUE, 0, [] { EXPECT_FLOAT_EQ(r.voltage, 12.6f); }},
        {"GetBatteryVoltage short reply",
         [](LONG u) {
             // Replaces the 12.6 of the row before, so that a value written from the 2-byte reply,
             // or an unwanted reset to 0, would be seen.
             r.voltage = -1.0f;
             return NET_VIG_GetBatteryVoltage(u, &r.voltage);
         },
         0x111230, {}, Hex("3138"), FALSE, 6, [] { EXPECT_EQ(r.voltage, -1.0f) << "untouched"; }},
        {"GetBatteryVoltage null", [](LONG u) { return NET_VIG_GetBatteryVoltage(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        // Users by index: the index word, then the record of a set; a get converts over the caller's record.
        {"SetAlarmDeviceUser",
         [](LONG u) {
             // The 0xCC bytes behind the flags must not reach the device: the expected request has
             // zeros in the places no field fills.
             Load(&r.user, UserApi(0xCC));
             return NET_VIG_SetAlarmDeviceUser(u, 3, &r.user);
         },
         0x111223, Cat({Hex("00000003"), UserWire()}), {}, TRUE, 0, nullptr},
        {"GetAlarmDeviceUser",
         [](LONG u) {
             // The fill matches the `rest` passed to UserApi, so the check covers the converted
             // fields and the untouched tail in one comparison.
             memset(&r.user, 0xCC, sizeof r.user);
             return NET_VIG_GetAlarmDeviceUser(u, 3, &r.user);
         },
         0x111224, Hex("00000003"), UserWire(), TRUE, 0, [] { EXPECT_EQ(BytesOf(r.user), UserApi(0xCC)); }},
        {"GetAlarmDeviceUser short reply",
         [](LONG u) {
             // The reply is 211 bytes, one too few. It must be refused before the first field is
             // converted, as the whole record is compared with the fill.
             memset(&r.user, 0xCC, sizeof r.user);
             return NET_VIG_GetAlarmDeviceUser(u, 3, &r.user);
         },
         0x111224, Hex("00000003"), OneShort(UserWire()), FALSE, 6,
         [] { EXPECT_EQ(BytesOf(r.user), Bytes(440, 0xCC)) << "untouched"; }},
        {"GetAlarmDeviceUser wrong size word",
         [](LONG u) {
             memset(&r.user, 0xCC, sizeof r.user);
             return NET_VIG_GetAlarmDeviceUser(u, 3, &r.user);
         },
         0x111224, Hex("00000003"), [] {
             // The length is right and only the size word is wrong, 0xD5 or 213 in place of 212,
             // so a length check alone would let this reply through.
             Bytes w = UserWire();
             Put(w, 0, "000000D5");
             return w;
         }(), FALSE,
         6, [] { EXPECT_EQ(BytesOf(r.user), Bytes(440, 0xCC)) << "untouched"; }},
        {"GetAlarmDeviceUser null", [](LONG u) { return NET_VIG_GetAlarmDeviceUser(u, 3, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"SetKeyboardUser",
         [](LONG u) {
             // The 512 flag bytes of the caller are packed back into 64, so flag 511 has to end up
             // as 0x80 in byte 71 of the record, behind the index word.
             Load(&r.keyboard, KeyboardApi(0xCC));
             return NET_VIG_SetKeyboardUser(u, 1, &r.keyboard);
         },
         0x111225, Cat({Hex("00000001"), KeyboardWire()}), {}, TRUE, 0, nullptr},
        {"GetKeyboardUser",
         [](LONG u) {
             // The bytes from 520 on must still hold 0xCC afterwards, while the flags not set on
             // the wire become 0.
             memset(&r.keyboard, 0xCC, sizeof r.keyboard);
             return NET_VIG_GetKeyboardUser(u, 1, &r.keyboard);
         },
         0x111226, Hex("00000001"), KeyboardWire(), TRUE, 0,
         [] { EXPECT_EQ(BytesOf(r.keyboard), KeyboardApi(0xCC)); }},
        {"SetKeyboardUser null", [](LONG u) { return NET_VIG_SetKeyboardUser(u, 1, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"SetOperateUser",
         [](LONG u) {
             Load(&r.operate, OperateApi(0xCC));
             return NET_VIG_SetOperateUser(u, 2, &r.operate);
         },
         0x111227, Cat({Hex("00000002"), OperateWire()}), {}, TRUE, 0, nullptr},
        {"SetOperateUser wrong size word",
         [](LONG u) {
             Load(&r.operate, OperateApi(0xCC));
             // One less than the 116 the record must state. The call fails with 17 like a null
             // pointer does, before anything is sent.
             r.operate.dwSize = 115;
             return NET_VIG_SetOperateUser(u, 2, &r.operate);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"GetOperateUser",
         [](LONG u) {
             // The wire has zeros from byte 56 on, but the caller's 0xCC must stay there: the get
             // converts the fields and does not copy the whole record.
             memset(&r.operate, 0xCC, sizeof r.operate);
             return NET_VIG_GetOperateUser(u, 2, &r.operate);
         },
         0x111228, Hex("00000002"), OperateWire(), TRUE, 0, [] { EXPECT_EQ(BytesOf(r.operate), OperateApi(0xCC)); }},
        // Report modes: a 4-byte head whose first byte is the count, then entries of 44 bytes.
        {"AlarmHostGetReportMode two entries",
         [](LONG u) {
             // The fill covers all three entries, although only the first two are offered to the
             // call.
             memset(r.modes, 0xEE, sizeof r.modes);
             return NET_VIG_AlarmHostGetReportMode(u, r.modes, 88);
         },
         0x111260, {}, Cat({Hex("02000000"), ModeWire(0x11), ModeWire(0x22)}), TRUE, 0,
         [] {
             // Different fills, 0x11 and 0x22, make a swapped or repeated entry visible.
             EXPECT_EQ(Cat({BytesOf(r.modes[0]), BytesOf(r.modes[1])}), Cat({ModeApi(0x11), ModeApi(0x22)}));
             EXPECT_EQ(BytesOf(r.modes[2]), Bytes(44, 0xEE)) << "nothing behind the buffer";
         }},
        {"AlarmHostGetReportMode count 3 for a buffer of 88",
         [](LONG u) {
             // Three entries need 132 bytes, more than the buffer's 88, and nothing is delivered
             // in part. The next two failing rows rely on this fill. In the first of them only the
             // second entry is bad, yet the first must not be written either, so the entries are
             // checked before the caller's buffer is touched.
             memset(r.modes, 0xEE, sizeof r.modes);
             return NET_VIG_AlarmHostGetReportMode(u, r.modes, 88);
         },
         0x111260, {}, Cat({Hex("03000000"), ModeWire(0x11), ModeWire(0x22)}), FALSE, 6,
         [] { EXPECT_EQ(BytesOf(r.modes), Bytes(sizeof r.modes, 0xEE)) << "untouched"; }},
        {"AlarmHostGetReportMode second entry with a wrong size word",
         [](LONG u) { return NET_VIG_AlarmHostGetReportMode(u, r.modes, 88); }, 0x111260, {},
         Cat({Hex("02000000"), ModeWire(0x11), Rec(44, 0x22, {{0, "0000002B"}})}), FALSE, 6,
         [] { EXPECT_EQ(BytesOf(r.modes), Bytes(sizeof r.modes, 0xEE)) << "untouched"; }},
        {"AlarmHostGetReportMode reply shorter than its count",
         [](LONG u) { return NET_VIG_AlarmHostGetReportMode(u, r.modes, 88); }, 0x111260, {},
         Cat({Hex("02000000"), ModeWire(0x11)}), FALSE, 6,
         [] { EXPECT_EQ(BytesOf(r.modes), Bytes(sizeof r.modes, 0xEE)) << "untouched"; }},
        {"AlarmHostGetReportMode null buffer", [](LONG u) { return NET_VIG_AlarmHostGetReportMode(u, nullptr, 88); },
         0, {}, {}, FALSE, 17, nullptr},
        {"AlarmHostSetReportMode count 2, size 88",
         [](LONG u) {
             // The count of 2 becomes the first byte of the head, 02000000, where an ordinary word
             // would be sent as 00000002. The size must be exactly 2 * 44 = 88; the next row
             // passes 87 and is refused.
             Load(&r.modes[0], ModeApi(0x11));
             Load(&r.modes[1], ModeApi(0x22));
             return NET_VIG_AlarmHostSetReportMode(u, 2, r.modes, 88);
         },
         0x111261, Cat({Hex("02000000"), ModeWire(0x11), ModeWire(0x22)}), {}, TRUE, 0, nullptr},
        {"AlarmHostSetReportMode size 87", [](LONG u) { return NET_VIG_AlarmHostSetReportMode(u, 2, r.modes, 87); }, 0,
         {}, {}, FALSE, 17, nullptr},
        {"AlarmHostSetReportMode count beyond one byte",
         [](LONG u) {
             // 256 does not fit into the single count byte. The size of 256 * 44 agrees with the
             // count, and the zeroed entries have wrong size words, which would give error 6; the
             // expected 17 shows that the count is checked before the entries.
             static std::vector<NET_VIG_ALARMHOST_REPORT_MODE> many(256);
             return NET_VIG_AlarmHostSetReportMode(u, 256, many.data(), 256 * 44);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"AlarmHostSetReportMode entry with a wrong size word",
         [](LONG u) {
             Load(&r.modes[0], ModeApi(0x11));
             // The first entry is valid and the second is not. Nothing may be sent, so the entries
             // have to be converted before the request goes out. The error is 6 here, not the 17
             // of a wrong size in an operator record.
             r.modes[1].dwSize = 43;
             return NET_VIG_AlarmHostSetReportMode(u, 2, r.modes, 88);
         },
         0, {}, {}, FALSE, 6, nullptr},
        {"AlarmHostSetReportMode null entries", [](LONG u) { return NET_VIG_AlarmHostSetReportMode(u, 0, nullptr, 0); },
         0, {}, {}, FALSE, 17, nullptr},
    };
    RunCases(*m_sim, u, cases);
}

// The users and report modes a set sends come back unchanged through the get.
TEST_F(AlarmHostExportTest, UsersAndReportModesComeBackFromTheDevice) {
    const LONG u = LoginTo(devsim::HostDeviceKind::AlarmHost);
    ASSERT_GE(u, 0);
    // Installed with true, the simulated commands store what a set sends and return it to a later
    // get, so this test scripts no replies of its own.
    devsim::InstallAlarmHostCommands(*m_sim, true);

    NET_VIG_ALARM_DEVICE_USER user, userBack;
    Load(&user, UserApi(0xCC));
    // Both records carry 0xCC in the bytes no conversion touches, so they can be compared over
    // their full length.
    memset(&userBack, 0xCC, sizeof userBack);
    ASSERT_TRUE(NET_VIG_SetAlarmDeviceUser(u, 4, &user)) << LastError();
    ASSERT_TRUE(NET_VIG_GetAlarmDeviceUser(u, 4, &userBack)) << LastError();
    EXPECT_EQ(BytesOf(userBack), UserApi(0xCC));
    // Index 4 was set and 5 was not, so the device keeps its users by index. Its refusal reaches
    // the caller as 23, the same error as in the table above.
    EXPECT_FALSE(NET_VIG_GetAlarmDeviceUser(u, 5, &userBack)) << "an index never set";
    EXPECT_EQ(LastError(), 23);

    NET_VIG_KEYBOARD_USER keyboard, keyboardBack;
    Load(&keyboard, KeyboardApi(0xCC));
    memset(&keyboardBack, 0xCC, sizeof keyboardBack);
    // Index 0 is valid too, so indexes are not counted from 1.
    ASSERT_TRUE(NET_VIG_SetKeyboardUser(u, 0, &keyboard)) << LastError();
    ASSERT_TRUE(NET_VIG_GetKeyboardUser(u, 0, &keyboardBack)) << LastError();
    EXPECT_EQ(BytesOf(keyboardBack), KeyboardApi(0xCC));

    NET_VIG_OPERATE_USER operate, operateBack;
    Load(&operate, OperateApi(0xCC));
    memset(&operateBack, 0xCC, sizeof operateBack);
    ASSERT_TRUE(NET_VIG_SetOperateUser(u, 1, &operate)) << LastError();
    ASSERT_TRUE(NET_VIG_GetOperateUser(u, 1, &operateBack)) << LastError();
    EXPECT_EQ(BytesOf(operateBack), OperateApi(0xCC));

    // modesBack needs no fill beforehand: a get writes all 44 bytes of each entry.
    NET_VIG_ALARMHOST_REPORT_MODE modes[2], modesBack[2];
    // Two different fills, so the comparison also proves that the entries return in their order.
    Load(&modes[0], ModeApi(0x31));
    Load(&modes[1], ModeApi(0x32));
    ASSERT_TRUE(NET_VIG_AlarmHostSetReportMode(u, 2, modes, sizeof modes)) << LastError();
    ASSERT_TRUE(NET_VIG_AlarmHostGetReportMode(u, modesBack, sizeof modesBack)) << LastError();
    EXPECT_EQ(Cat({BytesOf(modesBack[0]), BytesOf(modesBack[1])}), Cat({ModeApi(0x31), ModeApi(0x32)}));
}

// A device that is no alarm host refuses the alarm-host commands: each export
// fails with the device's error and the caller's records stay as they were.
TEST_F(AlarmHostExportTest, DeviceOfAnotherTypeRefusesEveryCommand) {
    const LONG u = LoginTo(devsim::HostDeviceKind::Matrix);
    ASSERT_GE(u, 0);
    // Installed with false, the same commands are refused by the device.
    devsim::InstallAlarmHostCommands(*m_sim, false);
    static Records k;
    // The get targets keep this fill; the records that a set sends are made valid below. Without
    // that the export would refuse them itself with 17 or 6, and the call would never reach the
    // device.
    memset(&k, 0xEE, sizeof k);
    memset(&k.mask, 1, sizeof k.mask);
    Load(&k.user, UserApi(0xEE));
    Load(&k.keyboard, KeyboardApi(0xEE));
    Load(&k.operate, OperateApi(0xEE));
    // One valid entry is enough, as the report mode calls below pass 44 bytes and a count of 1.
    Load(&k.modes[0], ModeApi(0xEE));
    k.air.dwSize = 16;
    // Taken after the records are prepared, so that a later difference can only come from the
    // calls.
    const Records before = k;

    // The names label failures in the loop. The lambdas refer to `u` and must run while this
    // test's scope is alive.
    const std::vector<std::pair<const char *, std::function<BOOL()>>> calls = {
        {"AlarmHostSetupAlarmChan", [&] { return NET_VIG_AlarmHostSetupAlarmChan(u, &k.mask); }},
        {"AlarmHostCloseAlarmChan", [&] { return NET_VIG_AlarmHostCloseAlarmChan(u, &k.mask); }},
        {"BypassAlarmChan", [&] { return NET_VIG_BypassAlarmChan(u, &k.mask); }},
        {"UnBypassAlarmChan", [&] { return NET_VIG_UnBypassAlarmChan(u, &k.mask); }},
        {"AlarmHostSubSystemSetupAlarmChan", [&] { return NET_VIG_AlarmHostSubSystemSetupAlarmChan(u, 1); }},
        {"AlarmHostSubSystemCloseAlarmChan", [&] { return NET_VIG_AlarmHostSubSystemCloseAlarmChan(u, 1); }},
        {"AlarmHostArrayBypass", [&] { return NET_VIG_AlarmHostArrayBypass(u); }},
        {"AlarmHostArrayBypassResume", [&] { return NET_VIG_AlarmHostArrayBypassResume(u); }},
        {"AlarmHostAutoAlarmIn", [&] { return NET_VIG_AlarmHostAutoAlarmIn(u); }},
        {"AlarmHostAfreshAlarmIn", [&] { return NET_VIG_AlarmHostAfreshAlarmIn(u); }},
        {"AlarmHostClearAlarm", [&] { return NET_VIG_AlarmHostClearAlarm(u, 1); }},
        {"AlarmHostAssistantControl", [&] { return NET_VIG_AlarmHostAssistantControl(u, 2, 1, 1); }},
        {"SetAlarmHostOut", [&] { return NET_VIG_SetAlarmHostOut(u, 1, 1); }},
        {"MatrixAlarmOffMonitor", [&] { return NET_VIG_MatrixAlarmOffMonitor(u, 1, 1); }},
        {"ControlGateway", [&] { return NET_VIG_ControlGateway(u, 1, 1); }},
        {"SetAirCondition", [&] { return NET_VIG_SetAirCondition(u, 1, &k.air); }},
        {"GetDeviceTypeList", [&] { return NET_VIG_GetDeviceTypeList(u, &k.list); }},
        {"GetDeviceProtoList", [&] { return NET_VIG_GetDeviceProtoList(u, 1, &k.list); }},
        {"GetBatteryVoltage", [&] { return NET_VIG_GetBatteryVoltage(u, &k.voltage); }},
        {"SetAlarmDeviceUser", [&] { return NET_VIG_SetAlarmDeviceUser(u, 1, &k.user); }},
        {"GetAlarmDeviceUser", [&] { return NET_VIG_GetAlarmDeviceUser(u, 1, &k.user); }},
        {"SetKeyboardUser", [&] { return NET_VIG_SetKeyboardUser(u, 1, &k.keyboard); }},
        {"GetKeyboardUser", [&] { return NET_VIG_GetKeyboardUser(u, 1, &k.keyboard); }},
        {"SetOperateUser", [&] { return NET_VIG_SetOperateUser(u, 1, &k.operate); }},
        {"GetOperateUser", [&] { return NET_VIG_GetOperateUser(u, 1, &k.operate); }},
        {"AlarmHostGetReportMode", [&] { return NET_VIG_AlarmHostGetReportMode(u, k.modes, 44); }},
        {"AlarmHostSetReportMode", [&] { return NET_VIG_AlarmHostSetReportMode(u, 1, k.modes, 44); }},
    };
    for (const auto &call : calls) {
        SCOPED_TRACE(call.first);
        // Read before the call, so the check below sees the requests of this call alone.
        const size_t sent = Sent().size();
        EXPECT_FALSE(call.second());
        EXPECT_EQ(LastError(), 23);
        // Exactly one request more: the export did not refuse the call on its own, and it did not
        // repeat the command after the refusal.
        EXPECT_EQ(Sent().size(), sent + 1);
    }
    // Compared once after the loop, so it covers the records given to sets as well as the targets
    // of gets.
    EXPECT_EQ(memcmp(&k, &before, sizeof k), 0) << "the caller's records are untouched";
}

}  // namespace
