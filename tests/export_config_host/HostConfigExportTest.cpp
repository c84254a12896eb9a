// The matrix, alarm-host and snap-camera commands of the configuration
// exports against simulated devices of those types: every command's record
// read, written back and read again through NET_VIG_GetDVRConfig /
// NET_VIG_SetDVRConfig with the channel sent where the command carries it
// (for the snap camera by its version), the batch lists of wall scenes,
// wall outputs and video triggers, and the CCD record of an older camera
// answered from its image, ability and VTP records.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimAbility.h"
#include "DevSimConfigHost.h"
#include "LoginTestUtil.h"
#include "config/ConfigTestUtil.h"

namespace {

using configtest::Cat;
using configtest::FirstDifference;
using configtest::Hex;
using configtest::Put;
using configtest::PutLE32;
using devsim::HostDeviceKind;
using devsim::Request;
using logintest::Bytes;
using logintest::LastError;

// One row drives RoundTrip through a get, a set and a second get. The device numbers are the
// commands expected on the wire, and devGet is also the name under which the simulator keeps the
// record.
struct Case {
    const char *name;
    // A set of 0 ends RoundTrip once the first get is checked. In several alarm-host rows both
    // numbers are the same, and the exported function that is called decides the direction.
    uint32_t get, set;        // SDK commands (0: none)
    // RoundTrip looks the record up under devGet even after a set, so the simulated device has to
    // file what arrives by devSet under the matching read command.
    uint32_t devGet, devSet;  // device commands
    // The lengths differ where the application form is laid out wider, as in row 4003 with 280
    // bytes on the device and 728 for the caller.
    uint32_t wireSize, apiSize;
    // Whether the request starts with the channel as a big-endian word. getPrefix also picks the
    // store key, 3 or 0, so a row with the wrong flag would keep its record where the device does
    // not look.
    bool getPrefix, setPrefix;
    // With a size word the first four bytes hold the record's own length: wireSize in big-endian
    // order on the device side, apiSize in host order on the caller's side.
    bool sizeWord;
    bool zeroBody;       // thousandths words that a pattern would not keep
    // The offset counts from the start of the device record, size word included. WireRecord
    // decides by patch alone whether to write, so the offset has no effect while patch is null.
    uint32_t patchAt;    // a trigger type written into the pattern (0: none)
    const char *patch;
};

// The rows run one after another on a single login, each with a device read command of its own, so
// no row reads what another one stored. The commands 1202 and 1321 have no row because RoundTrip
// starts from a get.
const Case kMatrix[] = {
    {"405", 1110, 1111, 0x1111E0, 0x1111E1, 1052, 3980, false, false, true, true, 0, nullptr},
    // The last 32 bytes travel to the application only: zero here, so that they read back the same.
    {"406", 1130, 1131, 0x1111E2, 0x1111E3, 924, 2364, false, false, true, false, 892,
     "0000000000000000000000000000000000000000000000000000000000000000"},
    {"411", 1140, 1141, 0x111205, 0x111206, 1232, 1232, true, true, true, false, 0, nullptr},
    {"550", 1300, 1301, 0x20010, 0x20011, 36, 36, true, true, true, false, 0, nullptr},
    {"551", 1302, 1303, 0x210015, 0x210016, 4, 4, false, false, false, false, 0, nullptr},
    {"552", 1304, 1305, 0x210017, 0x210018, 36, 36, true, true, true, false, 0, nullptr},
    {"553", 1306, 1307, 0x210019, 0x210020, 44, 44, false, false, true, false, 0, nullptr},
    {"555", 1322, 0, 0x210013, 0, 56, 176, true, false, true, false, 0, nullptr},
    {"507", 1501, 1502, 0x111900, 0x111901, 36, 36, false, false, false, false, 0, nullptr},
    {"502", 1503, 0, 0x111902, 0, 1308, 1308, true, false, true, false, 0, nullptr},
    {"418", 1511, 1512, 0x111920, 0x111921, 28, 28, true, true, true, false, 0, nullptr},
    {"9013", 9013, 0, 0x111930, 0, 1316, 1316, false, false, true, false, 0, nullptr},
};

// The two trigger rows need a real trigger type in the pattern, which alone would give 0x3B424950
// at offset 8. The mode record has it at 8; the body record, which has no size word, at 4.
const Case kSnap[] = {
    {"1016", 134, 135, 0x20002, 0x20003, 96, 108, false, false, true, false, 0, nullptr},
    {"1016 B", 6103, 6104, 0x116103, 0x116104, 96, 108, false, false, true, false, 0, nullptr},
    {"3003", 1067, 1068, 0x111096, 0x111095, 152, 152, false, false, true, false, 0, nullptr},
    {"3010", 1070, 1071, 0x1110A0, 0x1110A1, 8, 8, true, true, true, false, 0, nullptr},
    {"3011", 1072, 1073, 0x1110A2, 0x1110A3, 20, 20, true, true, true, false, 0, nullptr},
    {"3012", 1074, 1075, 0x1110A4, 0x1110A5, 16, 16, true, true, true, false, 0, nullptr},
    {"3013", 1076, 1077, 0x1110A6, 0x1110A7, 64, 64, true, true, true, false, 0, nullptr},
    {"3014", 1078, 1079, 0x1110A8, 0x1110A9, 64, 64, true, true, true, false, 0, nullptr},
    {"3015", 1080, 1081, 0x1110AB, 0x1110AC, 152, 152, true, true, true, false, 0, nullptr},
    {"continuous shooting", 1082, 1083, 0x1110AD, 0x1110AE, 40, 40, true, true, true, false, 0, nullptr},
    {"3017", 1084, 1085, 0x1110AF, 0x1110B1, 204, 204, true, true, true, false, 0, nullptr},
    {"3018", 1086, 1087, 0x1110B2, 0x1110B3, 76, 76, true, true, true, false, 0, nullptr},
    {"3022", 1088, 1089, 0x1110BA, 0x1110BB, 164, 164, false, false, true, false, 0, nullptr},
    {"3030", 1090, 1091, 0x20006, 0x20007, 1216, 1216, false, false, true, false, 0, nullptr},
    {"3019", 1092, 1093, 0x1110B4, 0x1110B5, 132, 172, true, true, true, false, 0, nullptr},
    {"3020", 1094, 1095, 0x1110B7, 0x1110B8, 32, 32, false, false, true, false, 0, nullptr},
    {"3021", 1096, 0, 0x1110B9, 0, 584, 2504, false, false, true, false, 0, nullptr},
    {"CCD", 3001, 3002, 0x113001, 0x113002, 320, 320, false, false, true, false, 0, nullptr},
    {"trigger mode", 3003, 3004, 0x113501, 0x113502, 3188, 4388, true, true, true, false, 8, "00000002"},
    {"3029", 3005, 3006, 0x113503, 0x113504, 32, 32, true, true, true, false, 0, nullptr},
    {"trigger body", 3013, 0, 0x113507, 0, 3152, 4352, true, false, false, false, 4, "00000001"},
    {"3028", 3015, 3016, 0x113505, 0x113506, 36, 36, false, false, true, false, 0, nullptr},
    {"3024", 3100, 3101, 0x300000, 0x300001, 96, 144, false, false, true, false, 0, nullptr},
};

// Where get and set share one device command, reads and writes end up in the same list of sent
// requests. RoundTrip therefore looks at the last request right after each call.
const Case kAlarmHost[] = {
    {"4000", 1181, 1180, 0x111220, 0x111221, 188, 188, true, true, true, true, 0, nullptr},
    {"4003", 1183, 1182, 0x11122D, 0x11122C, 280, 728, true, true, true, false, 0, nullptr},
    {"4004", 1185, 1184, 0x11122F, 0x11122E, 164, 612, true, true, true, false, 0, nullptr},
    {"4005", 1187, 1186, 0x1111D1, 0x1111D0, 172, 620, true, true, true, false, 0, nullptr},
    {"4006", 1189, 1188, 0x11122A, 0x111229, 88, 88, true, true, true, false, 0, nullptr},
    {"4007", 1190, 0, 0x1111D6, 0, 340, 2652, false, false, true, false, 0, nullptr},
    {"4008", 1191, 0, 0x1111D5, 0, 104, 104, false, false, true, false, 0, nullptr},
    {"4002", 1193, 1192, 0x1111D7, 0x1111D8, 80, 172, false, false, true, false, 0, nullptr},
    {"4009", 1195, 1194, 0x111238, 0x111237, 1424, 1424, true, true, true, false, 0, nullptr},
    {"4020", 1196, 1197, 0x111242, 0x111243, 72, 72, true, true, true, false, 0, nullptr},
    {"4021", 1198, 1199, 0x111245, 0x111246, 476, 476, false, false, true, false, 0, nullptr},
    {"4026 A", 1204, 1204, 0x11125A, 0x11125A, 20, 20, false, false, true, false, 0, nullptr},
    {"4026 B", 1205, 1205, 0x11125B, 0x11125B, 20, 20, false, false, true, false, 0, nullptr},
    {"4023", 2001, 2002, 0x111250, 0x111251, 120, 664, true, true, true, false, 0, nullptr},
    {"2005", 2005, 2005, 0x11125C, 0x11125C, 744, 1344, false, false, true, false, 0, nullptr},
    {"2006", 2006, 2006, 0x11125D, 0x11125D, 744, 1344, false, false, true, false, 0, nullptr},
    {"2007", 2007, 2007, 0x11125E, 0x11125E, 580, 1060, false, false, true, false, 0, nullptr},
    {"2008", 2008, 2008, 0x11125F, 0x11125F, 580, 1060, false, false, true, false, 0, nullptr},
    {"2009", 2009, 2009, 0x111263, 0x111263, 112, 112, true, true, true, false, 0, nullptr},
    {"2010", 2010, 2010, 0x111264, 0x111264, 112, 112, true, true, true, false, 0, nullptr},
    {"2011", 2011, 2011, 0x111265, 0x111265, 552, 552, true, true, true, false, 0, nullptr},
    {"2012", 2012, 2012, 0x111266, 0x111266, 552, 552, true, true, true, false, 0, nullptr},
    {"2015", 2015, 2015, 0x111269, 0x111269, 128, 128, true, true, true, false, 0, nullptr},
    {"2016", 2016, 2016, 0x11126A, 0x11126A, 128, 128, true, true, true, false, 0, nullptr},
    {"2018", 2018, 2018, 0x11126C, 0x11126C, 104, 104, true, true, true, false, 0, nullptr},
    {"2019", 2019, 2019, 0x11126D, 0x11126D, 104, 104, true, true, true, false, 0, nullptr},
    {"2020", 2020, 2020, 0x11126E, 0x11126E, 8, 8, true, true, false, false, 0, nullptr},
    {"2021", 2021, 2021, 0x11126F, 0x11126F, 660, 660, false, false, true, false, 0, nullptr},
    {"2022", 2022, 2022, 0x111270, 0x111270, 660, 660, false, false, true, false, 0, nullptr},
    {"2023", 2023, 2023, 0x111271, 0x111271, 68, 68, true, true, true, false, 0, nullptr},
};

// A device record: a byte pattern (or zeros) behind its size word.
Bytes WireRecord(const Case &c) {
    Bytes w(c.wireSize, 0);
    // Byte i is i * 7 + 3 modulo 256: 3, 10, 17, up to 255 at offset 36 and then 6. Two bytes less
    // than 256 apart differ, so a field copied from a nearby wrong offset shows up in the
    // comparison.
    if (!c.zeroBody)
        for (size_t i = 0; i < w.size(); ++i) w[i] = (uint8_t)(i * 7 + 3);
    // Written over the pattern, highest byte first: 1052 becomes 00 00 04 1C. A record whose size
    // word does not match is refused with error 6, as AlarmHostRecords shows.
    if (c.sizeWord) {
        w[0] = (uint8_t)(c.wireSize >> 24), w[1] = (uint8_t)(c.wireSize >> 16);
        w[2] = (uint8_t)(c.wireSize >> 8), w[3] = (uint8_t)c.wireSize;
    }
    // The network blocks of the matrix network record carry their own size words.
    if (c.get == 1110) Put(w, 4, "000001EC"), Put(w, 496, "000001EC");
    // The patch goes in last so that neither the pattern nor the size words can overwrite it.
    if (c.patch) Put(w, c.patchAt, c.patch);
    return w;
}

class HostConfigExportTest : public logintest::LoginTest {
protected:
    // The version goes both into the login answer and into the choice of the device's stores, so
    // the two agree. Login comes last: the stores and the ability answers are in place before the
    // client sends its first request.
    LONG LoginTo(HostDeviceKind kind, uint32_t version) {
        StartDevice(devsim::HostDeviceLogin(kind, version));
        m_stores = devsim::InstallHostDeviceConfig(kind, version, *m_sim);
        m_ability = devsim::AbilityResponder::Create();
        m_ability->Install(*m_sim);
        return LoginAdmin();
    }

    // Reads a prepared device record, writes the result back to an emptied store and reads again.
    // Equal results of both gets show that the set lost nothing the application can see.
    void RoundTrip(LONG u, const Case &c) {
        SCOPED_TRACE(c.name);
        const LONG channel = 3;
        // The simulated device files a record under the channel when the request carries one and
        // under 0 otherwise.
        const uint32_t key = c.getPrefix ? (uint32_t)channel : 0;
        if (!c.get) return;
        const Bytes wire = WireRecord(c);
        m_stores.store->Store(c.devGet, key, wire);
        // The four extra bytes are a guard behind the record: for row 4003 the buffer has 732
        // bytes and the byte at 728 must still be 0xEE after the call.
        Bytes first(c.apiSize + 4, 0xEE);
        DWORD returned = 0;
        ASSERT_EQ(NET_VIG_GetDVRConfig(u, c.get, channel, first.data(), (DWORD)first.size(), &returned), TRUE)
            << LastError();
        EXPECT_EQ(returned, c.apiSize);
        EXPECT_EQ(first[c.apiSize], 0xEE) << "nothing written behind the record";
        first.resize(c.apiSize);
        // Channel 3 is passed for each row, so an empty request content shows that the export
        // drops it where the command does not take it.
        EXPECT_EQ(Sent(c.devGet).back().content, c.getPrefix ? Hex("00000003") : Bytes());
        // The size word is rewritten for the caller and not just byte-swapped: row 4003 arrives
        // with 280 and must leave with 728.
        if (c.sizeWord) {
            uint32_t size;
            memcpy(&size, first.data(), 4);
            EXPECT_EQ(size, c.apiSize);
        }
        if (!c.set) return;
        // Emptying the store makes the checks below depend on the set; otherwise the record stored
        // at the start would satisfy them.
        m_stores.store->Store(c.devGet, key, Bytes());
        // The set works on a copy because a set may change the caller's record, as the clamped
        // positions of command 1003 do, and first is still needed for the last comparison.
        Bytes in = first;
        ASSERT_EQ(NET_VIG_SetDVRConfig(u, c.set, channel, in.data(), (DWORD)in.size()), TRUE) << LastError();
        const Request sent = Sent(c.devSet).back();
        ASSERT_EQ(sent.content.size(), c.wireSize + (c.setPrefix ? 4 : 0));
        if (c.setPrefix) {
            EXPECT_EQ(Bytes(sent.content.begin(), sent.content.begin() + 4), Hex("00000003"));
        }
        const Bytes stored = m_stores.store->Stored(c.devGet, key);
        ASSERT_EQ(stored.size(), c.wireSize);
        // Of the device bytes only the size word is compared directly. The body is judged through
        // the second get.
        if (c.sizeWord) {
            EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4), Bytes(wire.begin(), wire.begin() + 4));
        }
        // The fill differs from the 0xEE of the first buffer on purpose: a byte that the get
        // leaves untouched would be 0xEE in one result and 0x5A in the other and so count as a
        // difference.
        Bytes again(c.apiSize, 0x5A);
        ASSERT_EQ(NET_VIG_GetDVRConfig(u, c.get, channel, again.data(), (DWORD)again.size(), &returned), TRUE)
            << LastError();
        EXPECT_EQ(FirstDifference(again, first), -1) << "read again: first difference";
    }

    devsim::HostDeviceStores m_stores;
    std::shared_ptr<devsim::AbilityResponder> m_ability;
};

TEST_F(HostConfigExportTest, MatrixRecords) {
    const LONG u = LoginTo(HostDeviceKind::Matrix, 0x040028C1);
    ASSERT_GE(u, 0);
    for (const Case &c : kMatrix) RoundTrip(u, c);
    // The set-only records: 1202 with the channel, 1321 without.
    Bytes entry(40, 0);
    // Application words are little-endian. In the next line the bytes 01020304 travel unchanged,
    // while 0100 is a 16-bit value 1 and must arrive as 0001, behind the channel 2 and the size
    // 0x28.
    PutLE32(entry, 0, 40);
    Put(entry, 4, "01020304 0100");
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 1202, 2, entry.data(), 40), TRUE) << LastError();
    const Bytes entrySent = Sent(0x111313).back().content;
    ASSERT_EQ(entrySent.size(), 44u);
    EXPECT_EQ(Bytes(entrySent.begin(), entrySent.begin() + 14), Hex("00000002 00000028 01020304 0001"));
    Bytes address(176, 0);
    PutLE32(address, 0, 176);
    PutLE32(address, 4, 9);
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 1321, 2, address.data(), 176), TRUE) << LastError();
    // 176 application bytes shrink to 56 on the wire, the same pair of sizes as in row 555. The
    // content starts with the size word 0x38, so the channel 2 of the call was not sent.
    const Bytes addressSent = Sent(0x210012).back().content;
    ASSERT_EQ(addressSent.size(), 56u);
    EXPECT_EQ(Bytes(addressSent.begin(), addressSent.begin() + 8), Hex("00000038 00000009"));
    // A wrong application size word of a set: 17, nothing sent.
    PutLE32(address, 0, 175);
    // One request of this command was sent above, so the count is compared instead of expecting an
    // empty list. The buffer length stays right at 176; the size word alone is off by one.
    const size_t before = Sent(0x210012).size();
    EXPECT_EQ(NET_VIG_SetDVRConfig(u, 1321, 2, address.data(), 176), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(Sent(0x210012).size(), before);
}

TEST_F(HostConfigExportTest, AlarmHostRecords) {
    const LONG u = LoginTo(HostDeviceKind::AlarmHost, 0x040028C1);
    ASSERT_GE(u, 0);
    for (const Case &c : kAlarmHost) RoundTrip(u, c);
    // A device record whose size word is wrong: 6.
    Bytes wire(120, 0);
    // 0x77 is 119, one less than the 120 bytes the record really has.
    Put(wire, 0, "00000077");
    m_stores.store->Store(0x111250, 1, wire);
    Bytes out(664, 0);
    DWORD returned = 0;
    EXPECT_EQ(NET_VIG_GetDVRConfig(u, 2001, 1, out.data(), 664, &returned), FALSE);
    EXPECT_EQ(LastError(), 6);
}

TEST_F(HostConfigExportTest, SnapCameraRecords) {
    const LONG u = LoginTo(HostDeviceKind::SnapCamera, 0x0300209C);
    ASSERT_GE(u, 0);
    for (const Case &c : kSnap) RoundTrip(u, c);
}

// Before version 3.0 build 2008-02-28 the version-ruled records go without the channel.
TEST_F(HostConfigExportTest, SnapCameraBeforeVersionThree) {
    const LONG u = LoginTo(HostDeviceKind::SnapCamera, 0x0300209B);
    ASSERT_GE(u, 0);
    for (const Case &c : kSnap) {
        if (c.get != 1092 && c.get != 1084 && c.get != 3001) continue;
        Case older = c;
        // The CCD row carries no channel at either version and runs unchanged. Version 0x0300209B
        // is one below that of SnapCameraRecords, so the two tests stand on either side of the
        // threshold.
        if (c.get != 3001) older.getPrefix = older.setPrefix = false;
        RoundTrip(u, older);
    }
}

// An older camera (below 2.2 build 2011-05-18): the CCD record comes from the
// image record, the ability record and the VTP record; no CCD command is sent.
TEST_F(HostConfigExportTest, CcdRecordOfAnOlderCamera) {
    const LONG u = LoginTo(HostDeviceKind::SnapCamera, 0x02022D51);
    ASSERT_GE(u, 0);
    m_ability->Answer(0x300, devsim::SnapCameraAbility(1));
    Bytes image(152, 0);
    Put(image, 0, "00000098");
    // Each byte holds its own offset, so a value in the CCD record names the image byte it came
    // from: 0x4E is offset 78 and 0x84 is offset 132.
    for (size_t i = 4; i < 152; ++i) image[i] = (uint8_t)i;
    Put(image, 16, "00000010");  // a byte-swapped word of the image record
    m_stores.store->Store(0x111096, 0, image);
    Bytes vtp(204, 0);
    Put(vtp, 0, "000000CC");
    Put(vtp, 68, "00000001 00000002 00000003 00000004 00000005 00000006 00000007 00000008 00000009");
    m_stores.store->Store(0x1110AF, 0, vtp);

    // The fill makes the later check of ccd[80] meaningful: a 0 there must have been written by
    // the get.
    Bytes ccd(320, 0xEE);
    DWORD returned = 0;
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 3001, 0, ccd.data(), 320, &returned), TRUE) << LastError();
    EXPECT_TRUE(Sent(0x113001).empty());
    EXPECT_EQ(Bytes(ccd.begin(), ccd.begin() + 4), Hex("40010000"));
    EXPECT_EQ(Bytes(ccd.begin() + 16, ccd.begin() + 20), Hex("10000000"));
    // The image bytes change places on the way: offsets 76 to 79 take image bytes 78, none, 76 and
    // 77, and the four bytes at 160 take 132, 134, 135 and 133.
    EXPECT_EQ(Bytes(ccd.begin() + 76, ccd.begin() + 80), Hex("4E 00 4C 4D"));
    EXPECT_EQ(Bytes(ccd.begin() + 160, ccd.begin() + 164), Hex("84 86 87 85"));
    // The nine VTP words from device offset 68 land at 176 onwards, so word 9 is at 176 + 8 * 4 =
    // 208.
    EXPECT_EQ(Bytes(ccd.begin() + 176, ccd.begin() + 184), Hex("01000000 02000000"));
    EXPECT_EQ(Bytes(ccd.begin() + 208, ccd.begin() + 212), Hex("09000000"));
    EXPECT_EQ(ccd[80], 0);

    // Set: the VTP words and the image record go back to the camera.
    Put(ccd, 176, "21000000");
    Put(ccd, 4, "F4");
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 3002, 0, ccd.data(), 320), TRUE) << LastError();
    EXPECT_TRUE(Sent(0x113002).empty());
    const Bytes sentImage = m_stores.store->Stored(0x111096, 0);
    ASSERT_EQ(sentImage.size(), 152u);
    EXPECT_EQ(Bytes(sentImage.begin(), sentImage.begin() + 5), Hex("00000098 F4"));
    // ccd[160] went back to the image offset it was read from, so the set undoes the reordering of
    // the get.
    EXPECT_EQ(sentImage[132], 0x84);
    const Bytes sentVtp = m_stores.store->Stored(0x1110AF, 0);
    ASSERT_EQ(sentVtp.size(), 204u);
    EXPECT_EQ(Bytes(sentVtp.begin() + 68, sentVtp.begin() + 76), Hex("00000021 00000002"));

    // An ability query the camera refuses (not supported) is taken as form 0.
    m_ability->Refuse(0x300);
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 3001, 0, ccd.data(), 320, &returned), TRUE) << LastError();
    // With form 1 this byte was 0x84 from the image record; with form 0 it is 255 although the
    // image record is unchanged.
    EXPECT_EQ(ccd[160], 255);
    // An image record the camera does not answer with: the answer fails.
    m_stores.store->SetStatus(0x111096, 17);
    // The VTP record is still there, so one missing source is enough to fail the whole CCD record.
    EXPECT_EQ(NET_VIG_GetDVRConfig(u, 3001, 0, ccd.data(), 320, &returned), FALSE);
}

// The snap-camera and alarm-host ability records through the ability export.
TEST_F(HostConfigExportTest, AbilityRecords) {
    const LONG u = LoginTo(HostDeviceKind::AlarmHost, 0x040028C1);
    ASSERT_GE(u, 0);
    Bytes host(132, 0);
    Put(host, 0, "00000084 0102");
    Put(host, 49, "00 0003 02");
    // Built from a range because the record contains zero bytes, at which a plain C string would
    // end.
    m_ability->Answer(0x500, std::string(host.begin(), host.end()));
    Bytes out(220, 0xEE);
    ASSERT_EQ(NET_VIG_GetDeviceAbility(u, 0x500, nullptr, 0, reinterpret_cast<char *>(out.data()), 220), TRUE)
        << LastError();
    // 0xDC is 220, the application size, although the device sent 132 bytes. The 16-bit value
    // behind it is swapped from 0102 to 0201.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), Hex("DC000000 0201"));
    EXPECT_EQ(Bytes(out.begin() + 49, out.begin() + 56), Hex("01 01 00 01 01 01 00"));
    m_ability->Answer(0x300, devsim::SnapCameraAbility(7));
    ASSERT_EQ(NET_VIG_GetDeviceAbility(u, 0x300, nullptr, 0, reinterpret_cast<char *>(out.data()), 40), TRUE)
        << LastError();
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 11), Hex("28000000 0000000000 0007"));
    // A reply shorter than the record: 6.
    m_ability->Answer(0x301, std::string(23, '\0'));
    EXPECT_EQ(NET_VIG_GetDeviceAbility(u, 0x301, nullptr, 0, reinterpret_cast<char *>(out.data()), 24), FALSE);
    EXPECT_EQ(LastError(), 6);
}

// Wall scenes and outputs (a word per item) and video triggers (a 28-byte
// condition per item) through the batch exports; 9009 with its condition record.
TEST_F(HostConfigExportTest, BatchLists) {
    const LONG u = LoginTo(HostDeviceKind::Matrix, 0x040028C1);
    ASSERT_GE(u, 0);
    Bytes scene(116, 0);
    Put(scene, 0, "00000074 C1C2");
    // Batch items are kept under the wire form of their condition, here the big-endian word 7, and
    // not under a channel.
    m_stores.batches->Store(0x11192C, Hex("00000007"), scene);
    // The get below asks for the first condition alone; the set uses both and so has to pair each
    // item with its own condition.
    const DWORD conditions[2] = {7, 8};
    DWORD statuses[2] = {99, 99};
    Bytes out(232, 0xEE);
    ASSERT_EQ(NET_VIG_GetDeviceConfig(u, 9007, 1, (void *)conditions, 4, statuses, out.data(), 116), TRUE)
        << LastError();
    Bytes want(116, 0);
    Put(want, 0, "74000000 C1C2");
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 116), want);
    Bytes two = Cat({want, want});
    // The second item alone gets D1, so finding D1 under condition 8 proves that items and
    // conditions were matched in order.
    Put(two, 116 + 4, "D1");
    ASSERT_EQ(NET_VIG_SetDeviceConfig(u, 9008, 2, (void *)conditions, 8, statuses, two.data(), 232), TRUE)
        << LastError();
    Bytes stored = m_stores.batches->Stored(0x11192C, Hex("00000008"));
    ASSERT_EQ(stored.size(), 116u);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 6), Hex("00000074 D1C2"));

    Bytes output(80, 0);
    Put(output, 0, "00000050 01020304 A1");
    m_stores.batches->Store(0x11192A, Hex("00000007"), output);
    ASSERT_EQ(NET_VIG_GetDeviceConfig(u, 9011, 1, (void *)conditions, 4, statuses, out.data(), 80), TRUE)
        << LastError();
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 9), Hex("50000000 04030201 A1"));

    // 9009: the condition record {size 28, a, b} goes out as {a, b}.
    Bytes record(60, 0);
    Put(record, 0, "0000003C 0102030405 00000006");
    // This record lies in the channel store and not among the batch items. The request content is
    // {5, 6}, and its first word selects the record like a channel.
    m_stores.store->Store(0x11192E, 5, record);
    Bytes cond(28, 0);
    PutLE32(cond, 0, 28);
    PutLE32(cond, 4, 5);
    PutLE32(cond, 8, 6);
    Bytes got(60, 0xEE);
    ASSERT_EQ(NET_VIG_GetDeviceConfig(u, 9009, 1, cond.data(), 28, nullptr, got.data(), 60), TRUE) << LastError();
    EXPECT_EQ(Sent(0x11192E).back().content, Hex("00000005 00000006"));
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), Hex("3C000000"));
}

TEST_F(HostConfigExportTest, VideoTriggerBatch) {
    const LONG u = LoginTo(HostDeviceKind::SnapCamera, 0x0300209C);
    ASSERT_GE(u, 0);
    Bytes item(3496, 0);
    Put(item, 0, "00000DA8 00020000 0102");
    Put(item, 480, "31");
    Bytes cond(28, 0);
    PutLE32(cond, 0, 28);
    PutLE32(cond, 4, 1);
    // The condition's wire form names the item in the simulator.
    Bytes wireCond(28, 0);
    // The same condition as above with its words in big-endian order: 28 is 0000001C and the 1
    // behind it is 00000001.
    Put(wireCond, 0, "0000001C 00000001");
    m_stores.batches->Store(0x113509, wireCond, item);
    Bytes out(4640, 0xEE);
    DWORD status = 99;
    ASSERT_EQ(NET_VIG_GetDeviceConfig(u, 3017, 1, cond.data(), 28, &status, out.data(), 4640), TRUE) << LastError();
    // The device item has 3496 bytes (0x0DA8), the application form 4640 (0x1220). The trigger
    // type keeps its value and changes byte order.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 10), Hex("20120000 00000200 0102"));
    // Device byte 480 lands at 576, so the application form is 96 bytes wider up to this point.
    EXPECT_EQ(out[576], 0x31);
    ASSERT_EQ(NET_VIG_SetDeviceConfig(u, 3018, 1, cond.data(), 28, &status, out.data(), 4640), TRUE) << LastError();
    // Unlike in RoundTrip the whole device item is compared, since the bytes not filled in above
    // are zero on both sides.
    EXPECT_EQ(FirstDifference(m_stores.batches->Stored(0x113509, wireCond), item), -1);
    // An item of another trigger type: the call fails with 17.
    Put(item, 4, "00010000");
    m_stores.batches->Store(0x113509, wireCond, item);
    EXPECT_EQ(NET_VIG_GetDeviceConfig(u, 3017, 1, cond.data(), 28, &status, out.data(), 4640), FALSE);
    EXPECT_EQ(LastError(), 17);
}

}  // namespace
