// Records of the alarm host's dedicated exports as literal device and
// application bytes in both directions: users (the caller's other bytes
// kept on a get), operators, report modes, air condition, list entries and
// the channel mask; then their size-word rules and the directions they refuse.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "config/ConfigTestUtil.h"
#include "module/config/ConvertAlarmHostUsers.h"

namespace {

using namespace cfg;
using configtest::Bytes;
using configtest::Hex;
using configtest::Put;
using configtest::PutText;

// A record of `n` bytes filled with `fill`, then the hex pieces at their offsets.
Bytes Rec(size_t n, uint8_t fill, std::initializer_list<std::pair<size_t, const char *>> pieces) {
    // The fill byte stands for whatever the record held before, so a test can tell bytes the
    // conversion wrote from bytes it left alone. Pieces go in by order, and a later one overwrites
    // an earlier one where they overlap.
    Bytes b(n, fill);
    for (const auto &p : pieces) Put(b, p.first, p.second);
    return b;
}
// Clears the whole text field before writing the text, because a get is expected to leave zeros
// behind it, not the caller's fill: "USER-1" in 32 bytes is followed by 26 zeros. The field must
// lie inside the record, as the clearing does not check it.
Bytes WithText(Bytes b, size_t at, size_t room, const char *text) {
    memset(b.data() + at, 0, room);
    PutText(b, at, text);
    return b;
}

// Device user: name, 16 bytes, address pair (network order), word and half-word as they are, four bytes, flags 0,
// 7 and 31 of the 4-byte map. Wire bytes 72-75 and from 90 on are not carried.
Bytes UserWire(bool asSent) {
    // In the flag map at 86, byte 0 is 81, which gives flags 0 and 7, and byte 3 is 80, which
    // gives flag 3 * 8 + 7 = 31.
    Bytes w = Rec(212, 0, {{0, "000000D4"}, {36, "1112131415161718191A1B1C1D1E1F20"},
                           {52, "C0A8010A 20010DB8000000000000000000000001"}, {76, "01020304 0506 0708090A 81000080"}});
    PutText(w, 4, "USER-1");
    // Marks bytes that a get must not carry over. A set leaves them as the target had them, zero
    // in these tests, so the sent form goes without the marks.
    if (!asSent) Put(w, 72, "FFFFFFFF"), Put(w, 100, "EEEE");
    return w;
}
Bytes UserApi(uint8_t rest) {
    // The rest value shows up in the bytes from 238 on, which the conversion does not touch. On a
    // get it must equal the target's fill; on a set it shows that those bytes do not reach the
    // device record.
    Bytes a = Rec(440, rest, {{0, "B8010000"}, {36, "1112131415161718191A1B1C1D1E1F20"},
                              {196, "01020304 0506 0708090A"}});
    a = WithText(a, 4, 32, "USER-1");
    a = WithText(a, 52, 16, "192.168.1.10");
    a = WithText(a, 68, 128, "2001:db8::1");
    // Flags that are off are written as 0 and do not keep the caller's value, so all 32 bytes are
    // cleared before three are set.
    memset(a.data() + 206, 0, 32);
    a[206] = a[206 + 7] = a[206 + 31] = 1;
    return a;
}

// Keyboard user: the word 42 and flags 0 and 511.
Bytes KeyboardWire() { return Rec(200, 0, {{0, "000000C8 0000002A 01"}, {71, "80"}}); }
// The device's 64-byte map at offset 8 becomes 512 bytes here: 80 in its last byte (offset 71) is
// flag 63 * 8 + 7 = 511, at application offset 519. Bytes from 520 on keep the fill.
Bytes KeyboardApi(uint8_t rest) {
    Bytes a = Rec(1080, rest, {{0, "38040000 2A000000"}});
    memset(a.data() + 8, 0, 512);
    a[8] = a[8 + 511] = 1;
    return a;
}

// Operator: name and five words as they are; wire bytes 56-115 not carried.
Bytes OperateWire() {
    Bytes w = Rec(116, 0, {{0, "00000074"}, {36, "0102030405060708090A0B0C0D0E0F1011121314"}});
    PutText(w, 4, "operator");
    return w;
}
// Only the size word changes its byte order. The five words at 36-55 are the same bytes on both
// sides, so swapping them would break this record.
Bytes OperateApi(uint8_t rest) {
    Bytes a = Rec(116, rest, {{0, "74000000"}, {36, "0102030405060708090A0B0C0D0E0F1011121314"}});
    return WithText(a, 4, 32, "operator");
}

// Source and target follow the direction: a get reads the device record and writes the
// application's, a set the reverse. The result is the error number itself, with 0 for success and
// kNoError for a refused direction.
struct Case {
    const char *name;
    const RecordKind *kind;
    int32_t direction;
    Bytes source;   // the record read
    Bytes target;   // the record written, before
    int32_t result;
    Bytes after;    // the record written, after
};

void RunCases(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows are const but the conversion takes writable buffers, so it works on copies.
        Bytes source = c.source, target = c.target;
        const bool get = c.direction == kDirGet;
        // The conversion takes the device record first in both directions, so these references put
        // source and target into the right places.
        Bytes &dev = get ? source : target;
        Bytes &app = get ? target : source;
        EXPECT_EQ(ConvertRecord(*c.kind, dev.data(), dev.size(), app.data(), app.size(), c.direction), c.result);
        // Compares the whole record, so a row that expects a failure also proves that nothing was
        // written when its last value equals its target.
        EXPECT_EQ(target, c.after);
    }
}

TEST(AlarmHostUserRecords, LiteralRecordsBothWays) {
    // Past the size word this record is copied as it is: 40 bytes of 5A on both sides.
    Bytes reportWire = Rec(44, 0x5A, {{0, "0000002C"}});
    Bytes reportApi = Rec(44, 0x5A, {{0, "2C000000"}});
    RunCases({
        {"device user get keeps the caller's other bytes", &kAlarmDeviceUserKind, kDirGet, UserWire(false),
         Bytes(440, 0xCC), 0, UserApi(0xCC)},
        {"device user set", &kAlarmDeviceUserKind, kDirSet, UserApi(0xCC), Bytes(212, 0), 0, UserWire(true)},
        {"keyboard user get", &kKeyboardUserKind, kDirGet, KeyboardWire(), Bytes(1080, 0xCC), 0, KeyboardApi(0xCC)},
        {"keyboard user set", &kKeyboardUserKind, kDirSet, KeyboardApi(0xCC), Bytes(200, 0), 0, KeyboardWire()},
        {"operator get", &kOperateUserKind, kDirGet,
         [] {
             Bytes w = OperateWire();
             // Bytes 56 and 57 are not carried. The expected application record still has CC
             // there, so a copied FF would show.
             Put(w, 56, "FFFF");
             return w;
         }(),
         Bytes(116, 0xCC), 0, OperateApi(0xCC)},
        {"operator set", &kOperateUserKind, kDirSet, OperateApi(0xCC), Bytes(116, 0), 0, OperateWire()},
        {"report mode get", &kAlarmHostReportModeKind, kDirGet, reportWire, Bytes(44, 0), 0, reportApi},
        {"report mode set", &kAlarmHostReportModeKind, kDirSet, reportApi, Bytes(44, 0), 0, reportWire},
        {"air condition set, size word not tested", &kAirConditionKind, kDirSet, Rec(16, 0xFF, {{0, "00000000 A1A2A3"}}),
         Bytes(16, 0), 0, Rec(16, 0, {{0, "00000010 A1A2A3"}})},
        {"device type entry", &kDeviceTypeItemKind, kDirGet, Rec(20, 0x41, {{0, "00000102"}}), Bytes(20, 0), 0,
         Rec(20, 0x41, {{0, "02010000"}})},
        {"device protocol entry", &kDeviceProtoItemKind, kDirGet, Rec(20, 0x42, {{0, "80000001"}}), Bytes(20, 0), 0,
         Rec(20, 0x42, {{0, "01000080"}})},
        // Flags 0, 4, 9 and 511 select (lowest bit 1); flag 3 holds 2 and selects nothing.
        {"channel mask", &kAlarmHostChanMaskKind, kDirSet,
         [] {
             Bytes a(512, 0);
             // Flags pack eight to a byte: 0 and 4 give 11, flag 9 is bit 1 of byte 1 and gives
             // 02, flag 511 is bit 7 of byte 63 and gives 80. The value 3 selects because its
             // lowest bit is 1.
             a[0] = 1, a[3] = 2, a[4] = 3, a[9] = 1, a[511] = 0xFF;
             return a;
         }(),
         Bytes(96, 0), 0, Rec(96, 0, {{0, "11 02"}, {63, "80"}})},
    });
}

TEST(AlarmHostUserRecords, SizeWordsAndRefusedDirections) {
    Bytes badUserWire = UserWire(false);
    // One less than the right D4 (212), so a near miss must be refused as well.
    Put(badUserWire, 0, "000000D3");
    Bytes badKeyboardWire = KeyboardWire();
    Put(badKeyboardWire, 0, "00000000");
    Bytes badOperateWire = OperateWire();
    Put(badOperateWire, 0, "00000075");
    Bytes badOperateApi = OperateApi(0);
    Put(badOperateApi, 0, "75000000");
    Bytes badReportApi = Rec(44, 0x5A, {{0, "2B000000"}});
    // The error for a wrong application size word depends on the record: 17 for the operator, 6
    // for the report mode, none for the device user, whose word is not tested. A wrong device size
    // word gives 6 in every get tested here. Each refusal leaves the target as it was.
    RunCases({
        {"device user get, wrong size word", &kAlarmDeviceUserKind, kDirGet, badUserWire, Bytes(440, 0xCC), 6,
         Bytes(440, 0xCC)},
        {"device user set, the application size word is not tested", &kAlarmDeviceUserKind, kDirSet,
         [] {
             Bytes a = UserApi(0);
             // With a size word of 0 the set must still succeed and write 000000D4 to the device
             // record.
             Put(a, 0, "00000000");
             return a;
         }(),
         Bytes(212, 0), 0, UserWire(true)},
        {"keyboard user get, wrong size word", &kKeyboardUserKind, kDirGet, badKeyboardWire, Bytes(1080, 0xCC), 6,
         Bytes(1080, 0xCC)},
        {"operator get, wrong size word", &kOperateUserKind, kDirGet, badOperateWire, Bytes(116, 0xCC), 6,
         Bytes(116, 0xCC)},
        {"operator set, wrong size word", &kOperateUserKind, kDirSet, badOperateApi, Bytes(116, 0), 17, Bytes(116, 0)},
        {"report mode get, wrong size word", &kAlarmHostReportModeKind, kDirGet, Rec(44, 0x5A, {{0, "0000002D"}}),
         Bytes(44, 0), 6, Bytes(44, 0)},
        {"report mode set, wrong size word", &kAlarmHostReportModeKind, kDirSet, badReportApi, Bytes(44, 0), 6,
         Bytes(44, 0)},
        {"air condition get refused", &kAirConditionKind, kDirGet, Rec(16, 0, {{0, "00000010"}}), Bytes(16, 0xCC),
         kNoError, Bytes(16, 0xCC)},
        {"device type entry set refused", &kDeviceTypeItemKind, kDirSet, Bytes(20, 1), Bytes(20, 0), kNoError,
         Bytes(20, 0)},
        {"device protocol entry set refused", &kDeviceProtoItemKind, kDirSet, Bytes(20, 1), Bytes(20, 0), kNoError,
         Bytes(20, 0)},
        {"channel mask get refused", &kAlarmHostChanMaskKind, kDirGet, Bytes(96, 0xFF), Bytes(512, 0), kNoError,
         Bytes(512, 0)},
    });
}

TEST(AlarmHostUserRecords, KindsAreValid) {
    // The list is kept by hand: a new record kind is validated here only once it is added.
    for (const RecordKind *k : {&kAlarmDeviceUserKind, &kKeyboardUserKind, &kOperateUserKind, &kAirConditionKind,
                                &kAlarmHostReportModeKind, &kDeviceTypeItemKind, &kDeviceProtoItemKind,
                                &kAlarmHostChanMaskKind}) {
        // Declared inside the loop so that a message from one kind cannot appear under the next.
        std::string why;
        EXPECT_TRUE(ValidateRecordKind(*k, &why)) << k->name << ": " << why;
    }
}

}  // namespace
