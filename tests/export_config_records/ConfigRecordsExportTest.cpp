// Every picture, compression, alarm-input, schedule, user, IP-channel,
// channel-flag, address, server-list, text, copied and entry-list record
// through NET_VIG_GetDVRConfig and NET_VIG_SetDVRConfig against a simulated
// device's configuration store: the device record (literal bytes) reads as
// the literal application record, the application record written back gives
// the device the same bytes, and a second get gives the record again. Then
// the version-chosen forms of the oldest devices, clamped positions written
// back into the caller's record, and refused user tables.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimConfig.h"
#include "DevSimConfigRecords.h"
#include "LoginTestUtil.h"
#include "config/ConfigTestUtil.h"
#include "module/config/ConvertBaseFamily.h"

namespace {

using devsim::LoginConfig;
using devsim::Request;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;
using configtest::FirstDifference;
using configtest::Put;

constexpr uint32_t kV31 = 0x030125DE;

// Bytes at an offset of the device record and of the application record,
// `count` times with the given strides. An empty side writes nothing.
struct Spot {
    // Each side has its own offset because fields move when the application form is wider: the
    // value at device offset 80 of the address record is at 116 for the application.
    size_t wireAt;
    const char *wireHex;
    size_t apiAt;
    // An empty string leaves this side alone. Device addresses use that because their application
    // form is given as a Text, and so do flags whose device bit is already set by another Spot.
    const char *apiHex;
    size_t count = 1;
    size_t wireStride = 0;
    size_t apiStride = 0;
};
// A text of the application record, `count` times with a stride.
struct Text {
    // The text is copied without its terminating zero; the zero-filled record supplies it.
    size_t at;
    const char *text;
    size_t count = 1;
    size_t stride = 0;
};

struct Case {
    const char *name;
    DWORD get, set;
    uint32_t devGet, devSet;
    // One flag serves both directions here: the channel goes in front of the request of the get
    // and of the set, or of neither.
    bool prefix;
    size_t wireSize, apiSize;
    std::vector<Spot> spots;
    std::vector<Text> texts;
};


// Builds the device record and the application record that must convert into each other. Both
// start as zeros, so a byte that no row entry mentions is expected to be zero on both sides.
void Build(const Case &c, Bytes *wire, Bytes *api) {
    *wire = Bytes(c.wireSize, 0);
    *api = Bytes(c.apiSize, 0);
    for (const Spot &s : c.spots) {
        const Bytes w = Hex(s.wireHex), a = Hex(s.apiHex);
        // Copy k goes to offset + k * stride on each side. A default stride of 0 suits the usual
        // count of 1; with more copies it puts them all in the same place, as in the empty
        // application side of the scrambled users. Offsets are not checked, so a row must keep its
        // entries inside its record.
        for (size_t k = 0; k < s.count; ++k) {
            if (!w.empty()) memcpy(wire->data() + s.wireAt + k * s.wireStride, w.data(), w.size());
            if (!a.empty()) memcpy(api->data() + s.apiAt + k * s.apiStride, a.data(), a.size());
        }
    }
    for (const Text &t : c.texts)
        for (size_t k = 0; k < t.count; ++k) memcpy(api->data() + t.at + k * t.stride, t.text, strlen(t.text));
}

// A zero byte XORed with the key gives the key byte, so 48 zero bytes read as twelve times the
// key. In the V30 user record that covers offsets 4 to 51 of an entry, the name and the password,
// up to the right word at 52. The string has to outlive the table, as a Spot keeps just the
// pointer.
const std::string kScrambledZeroWords = [] {
    std::string s;
    for (int i = 0; i < 12; ++i) s += "3823AE90";
    return s;
}();

// "admin" and "12345" as the device keeps them, scrambled with the XOR word
// 90ae2338 of the test settings (least significant byte first).
const std::vector<Case> &Cases() {
    // Flag words unfold into one byte per bit, lowest bit first: 0000000B becomes 01 01 00 01, and
    // 0000000D becomes 01 00 01 01. In the V30 user record the right word 00001801 has bits 0, 11
    // and 12 set. Bits 0 and 11 become bytes 52 and 63, while bit 12 starts a second array at 84.
    // The name "admin" is scrambled by the same key: 61 XOR 38 is 59 and 64 XOR 23 is 47.
    static const std::vector<Case> cases = {
        {"picture, old", 104, 105, 0x20200, 0x20201, true, 532, 868,
         {{0, "00000214", 0, "64030000"}, {4, "63616D", 4, "63616D"}, {48, "00100020", 48, "10002000"},
          {176, "00200001", 176, "01"}, {0, "", 197, "01"}, {512, "0001000200030004", 848, "0100020003000400"}},
         {}},
        {"picture, extended", 200, 201, 0x20232, 0x20233, true, 556, 892,
         {{0, "0000022C", 0, "7C030000"}, {60, "0000000B", 60, "01010001"}, {544, "0000000C", 880, "0C000000"}},
         {}},
        {"picture V30", 1002, 1003, 0x110010, 0x110011, true, 1968, 7752,
         {{0, "000007B0", 0, "481E0000"}, {608, "01", 768, "01"},
          {1924, "0005000600070008", 7668, "0500060007000800"}, {1940, "0102030405", 7684, "0102030405"}},
         {}},
        {"compression", 106, 107, 0x20210, 0x20211, true, 28, 28,
         {{0, "0000001C", 0, "1C000000"}, {4, "810A0B0C00000100", 4, "800A0B0C00010000"}, {16, "010D0E0F", 16, "000D0E0F"}},
         {}},
        {"event compression", 132, 133, 0x20212, 0x20213, true, 28, 28,
         {{0, "0000001C", 0, "1C000000"}, {4, "01", 4, "00"}, {16, "01", 16, "00"}, {24, "00000002", 24, "02000000"}},
         {}},
        {"compression, extended", 204, 205, 0x20218, 0x20219, true, 36, 36,
         {{0, "00000024", 0, "24000000"}, {4, "01010203000000010000000200030405", 4, "00010203010000000200000003000405"},
          {20, "01", 20, "00"}},
         {}},
        {"stream compression", 1040, 1041, 0x110040, 0x110041, true, 116, 116,
         {{0, "00000074", 0, "74000000"}, {4, "0101020300000010", 4, "0001020310000000"}, {32, "01", 32, "00"},
          {60, "81", 60, "80"}, {88, "01", 88, "00"}},
         {}},
        {"record schedule", 108, 109, 0x20220, 0x20221, true, 268, 268,
         {{0, "0000010C", 0, "0C010000"}, {8, "000109", 8, "010006"}, {36, "0000173009AA", 36, "0000173006AA"},
          {260, "00000003", 260, "03000000"}},
         {}},
        {"record schedule V30", 1004, 1005, 0x110020, 0x110021, true, 508, 508,
         {{0, "000001FC", 0, "FC010000"}, {476, "0102030409", 476, "0102030406"}, {496, "0102", 496, "0102"}},
         {}},
        {"channel flags", 110, 111, 0x20230, 0x20231, true, 64, 400,
         {{0, "00000040", 0, "90010000"}, {12, "0102", 12, "0201"}, {16, "81", 16, "01"}, {0, "", 23, "01"},
          {32, "01020304", 144, "01020304"}},
         {}},
        {"channel flags V30", 1042, 1043, 0x110070, 0x110071, true, 112, 784,
         {{0, "00000070", 0, "10030000"}, {79, "80", 527, "01"}, {80, "02", 529, "01"}},
         {}},
        {"addresses", 112, 113, 0x20310, 0x20311, false, 116, 152,
         {{0, "00000074", 0, "98000000"}, {16, "0101A8C0", 0, ""}, {80, "00000009", 116, "09000000"}},
         {{16, "192.168.1.1"}, {32, "0.0.0.0", 2, 16}}},
        {"addresses V30", 1036, 1037, 0x110060, 0x110061, false, 240, 492,
         {{0, "000000F0", 0, "EC010000"}, {100, "0101A8C0", 0, ""}, {204, "00000009", 456, "09000000"}},
         {{100, "192.168.1.1"}, {116, "::"}, {244, "0.0.0.0"}, {260, "::"}, {388, "0.0.0.0"}}},
        {"alarm input", 114, 115, 0x20410, 0x20411, true, 272, 272,
         {{0, "00000110", 0, "10010000"}, {44, "0000000D", 44, "01000101"}, {160, "0102", 160, "01"},
          {0, "", 169, "01"}},
         {}},
        {"alarm input V30", 1024, 1025, 0x110050, 0x110051, true, 876, 1020,
         {{0, "0000036C", 0, "FC030000"}, {55, "80", 139, "01"}, {492, "1234", 620, "3412"}, {875, "C3", 1003, "C3"}},
         {}},
        {"schedule 116", 116, 117, 0x20420, 0x20421, true, 152, 152,
         {{0, "00000098", 0, "98000000"}, {36, "00000102", 36, "02010000"}},
         {}},
        {"schedule 1026", 1026, 1027, 0x1100A0, 0x1100A1, true, 280, 280,
         {{0, "00000118", 0, "18010000"}, {40, "0A0B", 40, "0A0B"}},
         {}},
        {"users, old", 124, 125, 0x20800, 0x20801, false, 1028, 5252,
         {{0, "00000404", 0, "84140000"}, {4, "61646D696E", 4, "61646D696E"},
          {52, "00001801", 52, "01000000"}, {0, "", 96, "01000000"}, {0, "", 180, "01000000"},
          {56, "4001A8C0", 0, ""}},
         {{308, "192.168.1.64"}, {4 + 328 + 304, "0.0.0.0", 15, 328}}},
        {"users, extended", 202, 203, 0x20802, 0x20803, false, 1220, 5444,
         {{0, "000004C4", 0, "44150000"}, {56, "00000011", 180, "11000000"}},
         {{4 + 316, "0.0.0.0", 16, 340}}},
        {"users V30", 1006, 1007, 0x110030, 0x110031, false, 7812, 25348,
         {{0, "00001E84", 0, "04630000"}, {4, kScrambledZeroWords.c_str(), 0, "", 32, 244, 0},
          {4, "5947C3F95623AE90", 4, "61646D696E"}, {36, "09119DA40D23AE90", 36, "3132333435"},
          {52, "00001801", 52, "01"}, {0, "", 63, "01"}, {0, "", 84, "01"}},
         {{628, "0.0.0.0", 32, 792}, {644, "::", 32, 792}}},
        {"IP channels", 1048, 1049, 0x110150, 0x110151, false, 4744, 8612,
         {{0, "00001288", 0, "A4210000"}, {56, "0100000A", 0, ""}, {3592, "0102", 7460, "0102"}},
         {{56, "0.0.0.0", 32, 232}, {72, "::", 32, 232}, {56, "10.0.0.1"}}},
        {"IP channels, extended", 1060, 1061, 0x110152, 0x110153, false, 6792, 10660,
         {{0, "00001A88", 0, "A4290000"}, {5640, "01020304", 9508, "01020304"}},
         {{120, "0.0.0.0", 32, 296}, {136, "::", 32, 296}}},
        {"stream sources", 1062, 1063, 0x110154, 0x110155, true, 27696, 50792,
         {{0, "00006C30", 0, "68C60000"}, {4, "00000001000000020000000300000021", 4, "01000000020000000300000021000000"},
          {11548, "02", 19524, "02"}, {11552, "05", 19528, "05"}, {11556, "0A000001", 0, ""}},
         {{84 + 116, "0.0.0.0", 64, 296}, {84 + 132, "::", 64, 296}, {19532, "10.0.0.1"}, {19548, "::"}}},
        {"server list", 230, 231, 0x20120, 0x20121, false, 1060, 1156,
         {{0, "00000424", 0, "84040000"}, {4, "0101A8C0", 0, ""}, {8, "737276", 20, "737276"}},
         {{4, "0.0.0.0", 8, 144}, {4, "192.168.1.1"}}},
        {"server list V30", 1038, 1039, 0x110090, 0x110091, false, 3588, 5508,
         {{0, "00000E04", 0, "84150000"}, {160, "0050", 280, "5000"}},
         {{8, "0.0.0.0", 16, 344}, {24, "::", 16, 344}}},
        {"text entries", 1010, 1011, 0x110140, 0x110141, false, 1900, 1900,
         {{0, "0103", 0, "0103"}, {180, "0102", 180, "0201"}},
         {}},
        {"text entry", 274, 275, 0x2011A, 0x2011B, false, 196, 196,
         {{0, "02010304", 0, "02010403"}},
         {}},
        {"texts 1012", 1012, 1013, 0x1100B0, 0x1100B1, false, 660, 564,
         {{0, "00000294", 0, "34020000"}, {164, "63", 148, "63"}, {584, "0102", 488, "0201"}},
         {}},
        {"texts 1020", 1020, 1021, 0x1100E0, 0x1100E1, false, 196, 148,
         {{0, "000000C4", 0, "94000000"}, {68, "0001", 68, "0100"}},
         {}},
        {"copied 1050", 1050, 1051, 0x110160, 0x110161, false, 2564, 2564,
         {{0, "00000A04", 0, "040A0000"}, {4, "01020304", 4, "01020304"}, {2563, "FF", 2563, "FF"}},
         {}},
        {"copied 1052", 1052, 1053, 0x110170, 0x110171, false, 1284, 1284,
         {{0, "00000504", 0, "04050000"}, {1283, "EE", 1283, "EE"}},
         {}},
        {"copied 250", 250, 251, 0x90400, 0x90401, false, 344, 344,
         {{0, "00000158", 0, "58010000"}, {343, "DD", 343, "DD"}},
         {}},
        {"copied 226", 226, 227, 0x20114, 0x20115, false, 128, 128,
         {{0, "01020304", 0, "01020304"}, {112, "FF", 112, "FF"}},
         {}},
        {"copied 228", 228, 229, 0x20116, 0x20117, false, 464, 464,
         {{0, "0102", 0, "0102"}, {447, "FF", 447, "FF"}},
         {}},
        {"four-u16 entries 130", 130, 131, 0x20234, 0x20235, true, 212, 212,
         {{0, "000000D4", 0, "D4000000"}, {4, "0001000200030004A1", 4, "0100020003000400A1"}},
         {}},
        {"four-u16 entries 238", 238, 239, 0x20236, 0x20237, true, 420, 420,
         {{0, "000001A4", 0, "A4010000"}, {368, "0001000200030004A1", 368, "0100020003000400A1"}},
         {}},
        {"four-u16 entries 1030", 1030, 1031, 0x110130, 0x110131, true, 420, 420,
         {{0, "000001A4", 0, "A4010000"}, {4, "0001", 4, "0100"}},
         {}},
        {"values and blocks 140", 140, 141, 0x20610, 0x20611, false, 92, 92,
         {{0, "0000005C00000001", 0, "5C00000001000000"}, {28, "C1", 28, "C1"}},
         {}},
        {"values and blocks 1032", 1032, 1033, 0x11007C, 0x11007D, false, 356, 356,
         {{0, "00000164", 0, "64010000"}, {72, "00000010", 72, "10000000"}},
         {}},
        {"thirty-three entries", 1054, 1055, 0x111050, 0x111051, false, 4760, 4760,
         {{0, "0000129800000007", 0, "9812000007000000"}, {8 + 144, "00000001", 8 + 144, "01000000"},
          {8 + 144 + 16, "02", 8 + 144 + 16, "02"}},
         {}},
        {"thirty-three entries by 6122", 6122, 6123, 0x111050, 0x111051, false, 4760, 4760,
         {{0, "0000129800000007", 0, "9812000007000000"}, {8 + 144 * 32, "00000020", 8 + 144 * 32, "20000000"}},
         {}},
        {"sixteen flag entries", 1056, 1057, 0x111052, 0x111053, false, 328, 1224,
         {{0, "00000148", 0, "C8040000"}, {19, "80", 75, "01"}},
         {}},
        {"device record", 100, 101, 0x20000, 0x20001, false, 132, 132,
         {{0, "00000084", 0, "84000000"}, {36, "01020304", 36, "04030201"}, {44, "AA", 44, "AA"}},
         {}},
        {"record 1058", 1058, 1059, 0x110042, 0x110043, false, 8, 8, {{0, "05", 0, "05"}}, {}},
        {"record 3201", 3201, 3202, 0x113201, 0x113202, true, 8, 8, {{0, "0102", 0, "0102"}}, {}},
        {"record 3203", 3203, 3204, 0x113007, 0x113008, true, 12, 12,
         {{0, "0000000C01020304", 0, "0C00000001020304"}},
         {}},
    };
    return cases;
}

// Each test starts its own device with the version and ability bytes that decide which record
// forms and commands the exports use, then works on that device's store.
class ConfigRecordsExportTest : public logintest::LoginTest {
protected:
    // `infoByte55`: byte 55 of the device-information record (login content byte 60).
    LONG LoginTo(uint32_t version, uint16_t deviceType = 2301, uint8_t infoByte55 = 0, uint8_t ability56 = 0) {
        LoginConfig config;
        config.deviceVersion = version;
        config.content = devsim::LoginContentWithAbility("DEVSIM-CONFIG-02", 4, deviceType, 0, ability56, 0);
        // Must follow the line that builds the content, since that assignment replaces the whole
        // byte string.
        config.content[60] = infoByte55;
        StartDevice(config);
        m_store = devsim::ConfigStore::Create();
        // The records are registered and the store installed before the login, so the device can
        // answer configuration requests from the start.
        devsim::AddBaseConfigRecords(*m_store);
        m_store->Install(*m_sim);
        LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        // A fatal assertion is not possible in a function that returns a value, so the failure is
        // recorded here and each caller stops on a negative handle itself.
        EXPECT_GE(u, 0) << "login error " << LastError();
        return u;
    }
    // Returns copies in the order of the request list, so back() is the latest one. The list is
    // empty when the command was not sent, and back() may be used only after a call that must have
    // sent it.
    std::vector<Request> Sent(uint32_t command) const {
        std::vector<Request> out;
        for (const Request &r : Requests())
            if (r.command == command) out.push_back(r);
        return out;
    }
    std::shared_ptr<devsim::ConfigStore> m_store;
};

TEST_F(ConfigRecordsExportTest, EveryRecordReadWrittenAndReadAgain) {
    const LONG u = LoginTo(kV31);
    ASSERT_GE(u, 0);
    const LONG channel = 2;
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.name);
        Bytes wire, api;
        Build(c, &wire, &api);
        // The simulated device keeps a record under its channel if the request carries one, else
        // under 0. Channel 2 is passed in both cases, so a wrongly added or dropped prefix is
        // noticed.
        const uint32_t storeChannel = c.prefix ? (uint32_t)channel : 0;
        m_store->Store(c.devGet, storeChannel, wire);
        // Eight guard bytes follow the record. The call is told the larger length and must still
        // report and write just apiSize bytes.
        Bytes out(c.apiSize + 8, 0xEE);
        DWORD returned = 0;
        ASSERT_EQ(NET_VIG_GetDVRConfig(u, c.get, channel, out.data(), (DWORD)out.size(), &returned), TRUE)
            << LastError();
        EXPECT_EQ(returned, c.apiSize);
        EXPECT_EQ(FirstDifference(Bytes(out.begin(), out.begin() + (long)c.apiSize), api), -1) << "get: first difference at this application offset";
        EXPECT_EQ(out[c.apiSize], 0xEE) << "nothing written behind the record";

        // With the old record gone, the device bytes compared below can come from the set alone.
        m_store->Store(c.devGet, storeChannel, Bytes());
        // The set starts from the literal application record and not from the result of the get,
        // so an error in one direction cannot cancel the same error in the other.
        Bytes in = api;
        ASSERT_EQ(NET_VIG_SetDVRConfig(u, c.set, channel, in.data(), (DWORD)in.size()), TRUE) << LastError();
        const Bytes stored = m_store->Stored(c.devGet, storeChannel);
        // The whole device record is compared, so a value that changes on reading must be restored
        // exactly: the schedule byte 09 reads as 06 and has to go out as 09 again.
        EXPECT_EQ(FirstDifference(stored, wire), -1) << "set: first difference at this device offset";
        const Request sent = Sent(c.devSet).back();
        EXPECT_EQ(sent.content.size(), wire.size() + (c.prefix ? 4 : 0));
        if (c.prefix) {
            EXPECT_EQ(Bytes(sent.content.begin(), sent.content.begin() + 4), Hex("00000002"));
        }

        // The fill is not zero, so a byte the get leaves unwritten differs from the expected
        // record even where that expects zero.
        Bytes again(c.apiSize, 0x5A);
        ASSERT_EQ(NET_VIG_GetDVRConfig(u, c.get, channel, again.data(), (DWORD)again.size(), &returned), TRUE)
            << LastError();
        EXPECT_EQ(again, api);
    }
}

}  // namespace

namespace {

// The oldest devices: the old picture record in its 196-byte form (before
// 1.2 build 2005-03-14 the lookup asks for it too) and the first flag group
// of the channel-flag record as plain words (before 1.4 build 2005-05-30).
TEST_F(ConfigRecordsExportTest, OldestDevicesUseTheirForms) {
    const LONG u = LoginTo(0x010214CE);
    ASSERT_GE(u, 0);
    Bytes picture(196, 0);
    // 0xC4 is 196, the length of the short form. The caller's record keeps its full 868 bytes
    // whichever form the device sends.
    Put(picture, 0, "000000C4");
    Put(picture, 48, "00100020");
    // The four values stand at device offset 176 in the short form and at 512 in the long one,
    // where 176 holds a flag word. Both forms put them at application offset 848.
    Put(picture, 176, "000A0014001E0028");
    m_store->Store(0x20200, 1, picture);
    Bytes out(868, 0);
    DWORD returned = 0;
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 104, 1, out.data(), 868, &returned), TRUE) << LastError();
    EXPECT_EQ(returned, 868u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Hex("64030000"));
    EXPECT_EQ(Bytes(out.begin() + 48, out.begin() + 52), Hex("10002000"));
    EXPECT_EQ(Bytes(out.begin() + 848, out.begin() + 856), Hex("0A0014001E002800"));
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 105, 1, out.data(), 868), TRUE) << LastError();
    // The set must choose the short form again by the device's version, since the application
    // record looks the same for both.
    EXPECT_EQ(m_store->Stored(0x20200, 1), picture);

    Bytes flags(64, 0);
    Put(flags, 0, "00000040");
    // As plain words these 16 bytes pass through unchanged. On newer devices the 81 at offset 16
    // would unfold into a 1 at application offsets 16 and 23.
    Put(flags, 16, "81000000 00000000 00000000 00000080");
    m_store->Store(0x20230, 1, flags);
    // The 0xEE fill shows that the get itself clears offsets 32 to 143 and does not just skip
    // them.
    Bytes api(400, 0xEE);
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 110, 1, api.data(), 400, &returned), TRUE) << LastError();
    EXPECT_EQ(Bytes(api.begin() + 16, api.begin() + 32), Hex("81000000 00000000 00000000 00000080"));
    EXPECT_EQ(Bytes(api.begin() + 32, api.begin() + 144), Bytes(112, 0)) << "no flags beyond the words";
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 111, 1, api.data(), 400), TRUE) << LastError();
    EXPECT_EQ(m_store->Stored(0x20230, 1), flags);
}

// Between 1.2 build 2005-03-14 and 1.3 build 2005-04-01 the lookup asks for
// the long form and the converter expects the short one: a device that sends
// the long form is refused with error 6.
TEST_F(ConfigRecordsExportTest, PictureFormBetweenTheTwoThresholds) {
    const LONG u = LoginTo(0x01031500);
    ASSERT_GE(u, 0);
    Bytes picture(532, 0);
    // 0x214 is 532, so size word and length agree with each other; the record is refused for being
    // the long form and not for being damaged.
    Put(picture, 0, "00000214");
    m_store->Store(0x20200, 1, picture);
    Bytes out(868, 0x5A);
    // The odd start values of the buffer and of the count show that a refused record leaves both
    // of the caller's outputs untouched.
    DWORD returned = 77;
    EXPECT_EQ(NET_VIG_GetDVRConfig(u, 104, 1, out.data(), 868, &returned), FALSE);
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(out, Bytes(868, 0x5A));
    EXPECT_EQ(returned, 77u);
}

TEST_F(ConfigRecordsExportTest, ClampedPositionsAreWrittenBackIntoTheCallersRecord) {
    const LONG u = LoginTo(kV31);
    ASSERT_GE(u, 0);
    Bytes api(7752, 0);
    Put(api, 0, "481E0000");
    // Little-endian 16-bit values: 2003 is 0x0320 = 800 and 5802 is 0x0258 = 600.
    Put(api, 108, "2003 5802");               // name at (800, 600)
    Put(api, 7308, "BC02 0000 6400 0A00");    // x 700, width 100
    // A set can write into the record it is given, so the caller must pass writable memory.
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 1003, 0, api.data(), 7752), TRUE) << LastError();
    // 0x02C0 is 704 and 0x0240 is 576: each coordinate is cut to the limit of its own axis.
    EXPECT_EQ(Bytes(api.begin() + 108, api.begin() + 112), Hex("C002 4002"));
    // Here x stays at 700 and the width gives way: 700 + 100 would pass 704, so the width becomes
    // 4. The height of 10 is kept.
    EXPECT_EQ(Bytes(api.begin() + 7308, api.begin() + 7316), Hex("BC02 0000 0400 0A00"));
    const Bytes stored = m_store->Stored(0x110010, 0);
    ASSERT_EQ(stored.size(), 1968u);
    // The device receives the clamped values and not the ones first passed in. The name position
    // has the same offset on both sides, while the rectangle moves from 7308 to 1644.
    EXPECT_EQ(Bytes(stored.begin() + 108, stored.begin() + 112), Hex("02C0 0240"));
    EXPECT_EQ(Bytes(stored.begin() + 1644, stored.begin() + 1652), Hex("02BC 0000 0004 000A"));
}

TEST_F(ConfigRecordsExportTest, RefusedUserTablesSendNothing) {
    const LONG u = LoginTo(kV31);
    ASSERT_GE(u, 0);
    // Hides the outer Case inside this test. A row needs no device bytes here because a refused
    // set must not reach the device.
    struct Case {
        const char *name;
        DWORD set;
        uint32_t devSet;
        // entry is the distance from one user to the next in the application record; the first
        // user starts at offset 4, behind the size word.
        size_t apiSize, entry;
        const char *first, *second;
        SdkErrorCode error;
    };
    const Case cases[] = {
        {"V30 users: entries 3 and 7 named admin", 1007, 0x110031, 25348, 792, "admin", "admin", 79},
        {"old users", 125, 0x20801, 5252, 328, "guest", "guest", 79},
        {"extended users", 203, 0x20803, 5444, 340, "op", "op", 79},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes api(c.apiSize, 0);
        const uint32_t size = (uint32_t)c.apiSize;
        // The size word is made correct so that the refusal comes from the names and not from the
        // record's length.
        memcpy(api.data(), &size, 4);
        // Entries 3 and 7 are neither first nor adjacent, so a check of neighbouring entries would
        // miss the pair. For V30 users the names lie at 4 + 3 * 792 = 2380 and 4 + 7 * 792 = 5548.
        memcpy(api.data() + 4 + 3 * c.entry, c.first, strlen(c.first));
        memcpy(api.data() + 4 + 7 * c.entry, c.second, strlen(c.second));
        EXPECT_EQ(NET_VIG_SetDVRConfig(u, c.set, 0, api.data(), (DWORD)api.size()), FALSE);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_TRUE(Sent(c.devSet).empty()) << "nothing sent";
    }
}

TEST_F(ConfigRecordsExportTest, DeviceRecordsWithAWrongSizeWord) {
    const LONG u = LoginTo(kV31);
    ASSERT_GE(u, 0);
    // wireSize is the true length of the device record; sizeWord is what the record claims about
    // itself.
    struct Case {
        DWORD get;
        uint32_t devGet;
        bool prefix;
        size_t wireSize, apiSize;
        const char *sizeWord;
    };
    // The claims are the size of a related record, four bytes too few, one byte too many and zero.
    // The length of the reply is right in each row, so the size word alone causes the refusal.
    const Case cases[] = {
        {1060, 0x110152, false, 6792, 10660, "00001288"},  // the older IP channel record's size
        {1006, 0x110030, false, 7812, 25348, "00001E80"},
        {1002, 0x110010, true, 1968, 7752, "000007B1"},
        {1024, 0x110050, true, 876, 1020, "00000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.get));
        Bytes wire(c.wireSize, 0);
        Put(wire, 0, c.sizeWord);
        m_store->Store(c.devGet, c.prefix ? 1 : 0, wire);
        Bytes out(c.apiSize, 0x5A);
        DWORD returned = 77;
        EXPECT_EQ(NET_VIG_GetDVRConfig(u, c.get, 1, out.data(), (DWORD)out.size(), &returned), FALSE);
        EXPECT_EQ(LastError(), 6);
        EXPECT_EQ(out, Bytes(c.apiSize, 0x5A));
        // The count stays as the caller set it, so after a failed get it must not be taken for a
        // length.
        EXPECT_EQ(returned, 77u);
    }
}

}  // namespace

namespace {

// The stream-source record answered from the extended record takes its
// counts from the login: the device's channel count and byte 55 of its
// information record.
TEST_F(ConfigRecordsExportTest, StreamSourcesFromTheExtendedRecordTakeTheLoginsCounts) {
    // The first argument after the version is the device type; 0x12 becomes byte 55 of the
    // information record. LoginTo itself gives the device four channels.
    const LONG u = LoginTo(kV31, 204, 0x12);
    ASSERT_GE(u, 0);
    Bytes ex(10660, 0), source(50792, 0);
    // The length 4 is explicit because the literal contains zeros. The bytes are 0x29A4 = 10660,
    // the application size of the extended record.
    memcpy(ex.data(), "\xA4\x29\0\0", 4);
    // The converter is called directly on an application record; the login handle is how it finds
    // the counts, so the login has to be live.
    ASSERT_EQ(cfg::ConvertIpcCfgExToStreamSource(ex.data(), ex.size(), source.data(), source.size(), 1, u), 0);
    // The second value is the login's four channels and the third its byte 55, 0x12. The extended
    // record is zero behind its size word and could not have supplied them.
    EXPECT_EQ(Bytes(source.begin() + 4, source.begin() + 20), Hex("01000000 04000000 12000000 21000000"));
}

}  // namespace

// Declared with C linkage and outside the unnamed namespace so that the call binds to the function
// compiled as C. The test then also depends on both languages laying out the structure alike.
extern "C" void ConfigFillUsersC(NET_VIG_USER_V30 *users, const char *name);

namespace {

// A user table filled by C code: the name goes out scrambled, the local
// right 0 as bit 0 of the right word.
TEST_F(ConfigRecordsExportTest, UserTableFilledInC) {
    const LONG u = LoginTo(kV31);
    ASSERT_GE(u, 0);
    NET_VIG_USER_V30 users;
    // The table starts as garbage, so a field that the C code leaves unset would reach the device
    // as 0x5A bytes and upset the checks on the stored record.
    memset(&users, 0x5A, sizeof users);
    ConfigFillUsersC(&users, "admin");
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 1007, 0, &users, sizeof users), TRUE) << LastError();
    const Bytes stored = m_store->Stored(0x110030, 0);
    ASSERT_EQ(stored.size(), 7812u);
    // The same bytes as for "admin" in the table of records: the name XORed with the key, with the
    // zeros behind it showing the key itself.
    EXPECT_EQ(Bytes(stored.begin() + 4, stored.begin() + 12), Hex("5947C3F9 5623AE90"));
    EXPECT_EQ(Bytes(stored.begin() + 52, stored.begin() + 56), Hex("00000001"));
    NET_VIG_USER_V30 again;
    DWORD returned = 0;
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 1006, 0, &again, sizeof again, &returned), TRUE) << LastError();
    // The structure was not initialised before the get, so the name with its terminating zero, the
    // right and the address text must all come from the call.
    EXPECT_STREQ(reinterpret_cast<const char *>(again.struUser[0].sUserName), "admin");
    EXPECT_EQ(again.struUser[0].byLocalRight[0], 1);
    EXPECT_STREQ(again.struUser[0].struAddr.sIpV4, "0.0.0.0");
}

}  // namespace

namespace {

// With bit 4 of ability byte 56 the thirty-three-entry record of 6122/6123
// is the device's per-channel record.
TEST_F(ConfigRecordsExportTest, AbilityBitSelectsThePerChannelThirtyThreeEntryRecord) {
    // 0x10 is bit 4 of the ability byte. The table of records runs the same commands with this
    // byte at 0 and gets the device-wide record 0x111050 instead.
    const LONG u = LoginTo(kV31, 2301, 0, 0x10);
    ASSERT_GE(u, 0);
    Bytes wire(4760, 0);
    Put(wire, 0, "00001298 00000007");
    m_store->Store(0x116119, 3, wire);
    Bytes out(4760, 0);
    DWORD returned = 0;
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 6122, 3, out.data(), 4760, &returned), TRUE) << LastError();
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Hex("98120000 07000000"));
    // The channel is part of the request now. In the device-wide form the same call goes out
    // without it, as the row for 6122 expects.
    EXPECT_EQ(Sent(0x116119).back().content, Hex("00000003"));
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 6123, 3, out.data(), 4760), TRUE) << LastError();
    // The set has to follow the same ability bit as the get, or the record would be written to
    // another place than it was read from.
    EXPECT_EQ(m_store->Stored(0x116119, 3), wire);
    EXPECT_TRUE(Sent(0x111050).empty() && Sent(0x111051).empty()) << "not the device-wide record";
}

}  // namespace
