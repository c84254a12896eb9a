// Old-device answers through the configuration exports against simulated
// recorders of older generations: the same API record as a newer device
// gives for the same settings, the older commands sent instead of the newer
// ones, devices that refuse the older commands too, and bad caller input.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimConfig.h"
#include "DevSimOldDevice.h"
#include "LoginTestUtil.h"
#include "config/ConfigTestUtil.h"

namespace {

using devsim::LoginConfig;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;
using configtest::Put;
using configtest::PutLE32;

constexpr uint32_t kV30 = 0x0300209C;
constexpr uint32_t kOld = 0x0300209B;   // one below 3.0, 2008-02-28
constexpr uint32_t kV20 = 0x0200191B;   // 2.0, 2006-04-27
constexpr LONG kChannel = 1;

class FallbackExportTest : public logintest::LoginTest {
protected:
    LONG LoginTo(uint32_t version, uint8_t byte57 = 0) {
        LoginConfig config;
        config.deviceVersion = version;
        config.content = devsim::LoginContentWithAbility("DEVSIM-OLD-01", 4, 0, 0, 0, byte57);
        StartDevice(config);
        m_store = devsim::ConfigStore::Create();
        devsim::AddOldDeviceRecords(*m_store);
        m_store->Install(*m_sim);
        if (version < kV30) devsim::RefuseNewerRecords(*m_store);
        return LoginAdmin();
    }
    std::shared_ptr<devsim::ConfigStore> m_store;
};

// Four entries of four big-endian u16 and 44 bytes each: the entry list of
// SDK 130 (212 bytes on the wire, 0x20234) and, with four more entries, of
// SDK 1030 (420 bytes, 0x110130).
Bytes EntryListWire(size_t size) {
    Bytes b(size, 0);
    Put(b, 0, size == 212 ? "000000D4" : "000001A4");
    for (int k = 0; k < 4; ++k) {
        const size_t e = 4 + 52 * k;
        b[e + 1] = (uint8_t)(k + 1);
        Put(b, e + 2, "0102 0A0B 7F00");
        b[e + 8] = (uint8_t)('a' + k);
        b[e + 51] = 0x5A;
    }
    return b;
}
// The API record of 1030: the same entries with host-order u16, entries 4-7 empty.
Bytes EntryListApi() {
    Bytes b(420, 0);
    Put(b, 0, "A4010000");
    for (int k = 0; k < 4; ++k) {
        const size_t e = 4 + 52 * k;
        b[e] = (uint8_t)(k + 1);
        Put(b, e + 2, "0201 0B0A 007F");
        b[e + 8] = (uint8_t)('a' + k);
        b[e + 51] = 0x5A;
    }
    return b;
}

TEST_F(FallbackExportTest, EntryListOfAnOldDeviceEqualsTheNewDevicesRecord) {
    // A newer device answers 1030 itself.
    LONG u = LoginTo(kV30);
    ASSERT_GE(u, 0);
    m_store->Store(0x110130, kChannel, EntryListWire(420));
    Bytes fromNew(420, 0xEE);
    DWORD returned = 0;
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 1030, kChannel, fromNew.data(), 420, &returned), TRUE) << LastError();
    EXPECT_EQ(fromNew, EntryListApi());
    NET_VIG_Logout(u);

    // An older one through SDK 130, sent once; the newer command never.
    u = LoginTo(kOld);
    ASSERT_GE(u, 0);
    m_store->Store(0x20234, kChannel, EntryListWire(212));
    Bytes fromOld(420, 0xEE);
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 1030, kChannel, fromOld.data(), 420, &returned), TRUE) << LastError();
    EXPECT_EQ(fromOld, fromNew);
    EXPECT_EQ(Sent(0x20234).size(), 1u);
    EXPECT_TRUE(Sent(0x110130).empty());

    // A set goes back as SDK 131: the older device keeps the 212-byte record.
    m_store->Store(0x20234, kChannel, Bytes());
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 1031, kChannel, fromOld.data(), 420), TRUE) << LastError();
    EXPECT_EQ(m_store->Stored(0x20234, kChannel), EntryListWire(212));
    EXPECT_TRUE(Sent(0x110131).empty());
}

TEST_F(FallbackExportTest, EntryListBadInputAndADeviceThatRefusesBothCommands) {
    const LONG u = LoginTo(kOld);
    ASSERT_GE(u, 0);
    m_store->Store(0x20234, kChannel, EntryListWire(212));
    DWORD returned = 0;
    // A caller buffer shorter than the newer record: 17 before anything is sent.
    Bytes shortOut(419, 0xEE);
    EXPECT_EQ(NET_VIG_GetDVRConfig(u, 1030, kChannel, shortOut.data(), 419, &returned), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(shortOut, Bytes(419, 0xEE));
    // A newer record with a wrong size word: 17, nothing sent.
    Bytes bad = EntryListApi();
    Put(bad, 0, "A5010000");
    EXPECT_EQ(NET_VIG_SetDVRConfig(u, 1031, kChannel, bad.data(), 420), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_TRUE(Sent(0x20235).empty());
    EXPECT_TRUE(Sent(0x20234).empty());
    // The device refuses the older command as well: its error, the caller's buffer untouched.
    devsim::RefuseOlderRecords(*m_store);
    Bytes out(420, 0xEE);
    EXPECT_EQ(NET_VIG_GetDVRConfig(u, 1030, kChannel, out.data(), 420, &returned), FALSE);
    EXPECT_EQ(LastError(), 23);
    EXPECT_EQ(out, Bytes(420, 0xEE));
    EXPECT_EQ(NET_VIG_SetDVRConfig(u, 1031, kChannel, EntryListApi().data(), 420), FALSE);
    EXPECT_EQ(LastError(), 23);
}

// The stream compression record (116): entries at 4, 32, 60 and 88.
Bytes StreamRecord() {
    Bytes b(116, 0);
    PutLE32(b, 0, 116);
    Put(b, 4, "01 02 03 04");
    PutLE32(b, 8, 5);
    PutLE32(b, 12, 6);
    Put(b, 60, "01 00 01 00");
    PutLE32(b, 64, 3);
    PutLE32(b, 68, 2);
    Put(b, 88, "00 01 02 03");
    PutLE32(b, 92, 4);
    PutLE32(b, 96, 7);
    return b;
}
// What an old device gives back: the fields it keeps, 0xFF where it has none.
Bytes StreamFromOldDevice() {
    Bytes b = StreamRecord();
    for (size_t at : {16, 100, 72}) Put(b, at, "FFFF FF FF FF FF");
    memset(b.data() + 32, 0xFF, 28);
    return b;
}

TEST_F(FallbackExportTest, StreamCompressionFromTheTwoOlderRecords) {
    struct Case {
        const char *name;
        uint32_t eventStatus;  // the device's answer to the event record's set (1: stored)
        BOOL setResult;
        int32_t error;
    };
    const Case cases[] = {
        {"both stored", 1, TRUE, 0},
        {"event record not supported", devsim::kStatusNotSupported, TRUE, 0},
        {"event record refused otherwise", 23, FALSE, 49},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LONG u = LoginTo(kV20);
        ASSERT_GE(u, 0);
        m_store->SetStatus(0x20213, c.eventStatus);
        Bytes record = StreamRecord();
        EXPECT_EQ(NET_VIG_SetDVRConfig(u, 1041, kChannel, record.data(), 116), c.setResult);
        if (!c.setResult) {
            EXPECT_EQ(LastError(), c.error);
            continue;
        }
        EXPECT_EQ(Sent(0x20211).size(), 1u) << "107 first";
        EXPECT_EQ(Sent(0x20213).size(), 1u) << "then 133";
        EXPECT_TRUE(Sent(0x110041).empty());
        Bytes out(116, 0xEE);
        DWORD returned = 0;
        m_store->SetStatus(0x20212, c.eventStatus == 1 ? 1 : devsim::kStatusNotSupported);
        ASSERT_EQ(NET_VIG_GetDVRConfig(u, 1040, kChannel, out.data(), 116, &returned), TRUE) << LastError();
        Bytes want = StreamFromOldDevice();
        if (c.eventStatus != 1) memset(want.data() + 60, 0, 12);  // the event part stays zero
        EXPECT_EQ(out, want) << configtest::FirstDifference(out, want);
        NET_VIG_Logout(u);
    }
}

TEST_F(FallbackExportTest, BatchCompressionByStreamThroughTheSingleRecord) {
    const LONG u = LoginTo(kV30, 0);
    ASSERT_GE(u, 0);
    // Three conditions; the channel is the u32 at 40 of the first.
    Bytes cond(3 * 112, 0);
    PutLE32(cond, 40, 2);
    Bytes items(348, 0);
    for (uint32_t k = 0; k < 3; ++k) {
        PutLE32(items, 116 * k, 116);
        PutLE32(items, 116 * k + 4, 2 - k);  // stream types 2, 1, 0
        items[116 * k + 8] = 1;
        PutLE32(items, 116 * k + 12, 100 + k);
    }
    std::vector<DWORD> status(3, 0);
    ASSERT_EQ(NET_VIG_SetDeviceConfig(u, 3217, 3, cond.data(), (DWORD)cond.size(), status.data(), items.data(),
                                      (DWORD)items.size()),
              TRUE)
        << LastError();
    EXPECT_TRUE(Sent(0x113013).empty());
    const std::vector<devsim::Request> sent = Sent(0x110041);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_GE(sent[0].content.size(), 4u);
    EXPECT_EQ(Bytes(sent[0].content.begin(), sent[0].content.begin() + 4), Hex("00000002")) << "channel 2 first";
    Bytes out(348, 0xEE);
    ASSERT_EQ(NET_VIG_GetDeviceConfig(u, 3216, 3, cond.data(), (DWORD)cond.size(), status.data(), out.data(),
                                      (DWORD)out.size()),
              TRUE)
        << LastError();
    // Items come back in stream order 0, 1, 2.
    Bytes want(348, 0);
    for (uint32_t k = 0; k < 3; ++k) {
        PutLE32(want, 116 * k, 116);
        PutLE32(want, 116 * k + 4, k);
        want[116 * k + 8] = 1;
        PutLE32(want, 116 * k + 12, 102 - k);
    }
    EXPECT_EQ(out, want) << configtest::FirstDifference(out, want);
    // Two items only: 17.
    EXPECT_EQ(NET_VIG_GetDeviceConfig(u, 3216, 2, cond.data(), 224, status.data(), out.data(), 232), FALSE);
    EXPECT_EQ(LastError(), 17);
}

TEST_F(FallbackExportTest, AFallbackServesAnotherOfItsRowsButNeverTheSameOneAgain) {
    // 1161 on a device below 3.0: the multi-interface record from the network
    // record, which itself comes from the old network record (two fallbacks deep).
    const LONG u = LoginTo(kOld);
    ASSERT_GE(u, 0);
    Bytes out(3848, 0xEE);
    DWORD returned = 0;
    NET_VIG_GetDVRConfig(u, 1161, 0, out.data(), 3848, &returned);
    EXPECT_FALSE(Sent(0x20100).empty()) << "the old network record is asked";
    EXPECT_TRUE(Sent(0x110000).empty());
    EXPECT_TRUE(Sent(0x111082).empty());
}

}  // namespace

namespace {

// Every old-device answer asks its older command, and a device that refuses
// that command as well fails the request with the command's error and
// leaves the caller's buffer as it was.
TEST_F(FallbackExportTest, EachAnswerAsksTheOlderCommandAndPassesItsRefusalOn) {
    struct Case {
        uint32_t command;
        uint32_t version;
        uint32_t newerSize;
        uint32_t olderDeviceCommand;
    };
    constexpr uint32_t kV13 = 0x01041000;  // below 1.4, 2005-05-30
    const Case cases[] = {
        {1000, kOld, 1956, 0x20100},  {1002, kOld, 7752, 0x20232},   {1002, kV13, 7752, 0x20200},
        {200, kV13, 892, 0x20200},    {1004, kOld, 508, 0x20220},    {1006, kOld, 25348, 0x20802},
        {1006, kV13, 25348, 0x20800}, {202, kV13, 5444, 0x20800},    {1010, kOld, 1900, 0x20110},
        {1012, kOld, 564, 0x90400},   {1024, kOld, 1020, 0x20410},   {1026, kOld, 280, 0x20420},
        {1028, kOld, 1372, 0x20700},  {1030, kOld, 420, 0x20234},    {1032, kOld, 356, 0x20610},
        {1034, kOld, 3204, 0x20900},  {1036, kOld, 492, 0x20310},    {1038, kOld, 5508, 0x20100},
        {1040, kV20, 116, 0x20210},   {1040, kOld, 116, 0x20218},    {204, kV20, 36, 0x20210},
        {1042, kOld, 784, 0x20230},   {1044, kOld, 288, 0x20600},    {1046, kOld, 288, 0x20602},
        {1060, 0x030125DD, 10660, 0x110150}, {1062, 0x030125DE, 50792, 0x110152},
        {1100, 0x040028C0, 180, 0x20000},    {1114, kV30, 320, 0x1110D5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " on " + std::to_string(c.version));
        const LONG u = LoginTo(c.version);
        ASSERT_GE(u, 0);
        devsim::RefuseOlderRecords(*m_store);
        Bytes out(c.newerSize, 0xEE);
        DWORD returned = 0;
        EXPECT_EQ(NET_VIG_GetDVRConfig(u, c.command, kChannel, out.data(), c.newerSize, &returned), FALSE);
        EXPECT_EQ(LastError(), 23);
        EXPECT_EQ(out, Bytes(c.newerSize, 0xEE));
        EXPECT_FALSE(Sent(c.olderDeviceCommand).empty());
        NET_VIG_Logout(u);
    }
}

}  // namespace

namespace {

// The old network record (102, 264 bytes on the wire) with a storage address
// (IPv4 word 5 at 72, fourth octet first) and a storage path (76).
Bytes OldNetworkWire(const char *reversedAddress, const char *path) {
    Bytes b(264, 0);
    Put(b, 0, "00000108");
    Put(b, 72, reversedAddress);
    memcpy(b.data() + 76, path, strlen(path));
    return b;
}

TEST_F(FallbackExportTest, StorageListFromTheNetworkRecordWhenTheListIsNotSupported) {
    const LONG u = LoginTo(kOld);
    ASSERT_GE(u, 0);
    m_store->Store(0x20100, 0, OldNetworkWire("1400A8C0", "/export/video"));
    Bytes out(5508, 0xEE);
    DWORD returned = 0;
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 1038, 0, out.data(), 5508, &returned), TRUE) << LastError();
    // The first entry holds the address and the path, the others are empty.
    Bytes want(5508, 0);
    Put(want, 0, "84150000");
    memcpy(want.data() + 8, "192.168.0.20", 12);
    memcpy(want.data() + 152, "/export/video", 13);
    EXPECT_EQ(out, want) << configtest::FirstDifference(out, want);
    EXPECT_EQ(Sent(0x20120).size(), 1u) << "the storage list was asked first";

    // A set: 231 is refused as well, the first entry goes into the network record (103).
    Bytes list = want;
    memset(list.data() + 8, 0, 16);
    memcpy(list.data() + 8, "10.1.2.3", 8);
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 1039, 0, list.data(), 5508), TRUE) << LastError();
    EXPECT_EQ(Sent(0x20121).size(), 1u);
    EXPECT_EQ(m_store->Stored(0x20100, 0), OldNetworkWire("0302010A", "/export/video"));
}

}  // namespace
