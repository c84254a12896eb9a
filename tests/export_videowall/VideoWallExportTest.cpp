// The video-wall records and the records of commands 1102-1107 through the
// configuration exports against a simulated video-wall controller: the
// channel in front of the request, sets followed by gets, records converted
// whatever the direction, and the batch forms with their conditions and
// statuses.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimVideoWall.h"
#include "LoginTestUtil.h"
#include "config/ConfigTestUtil.h"

namespace {

using configtest::Put;
using configtest::PutLE32;
using configtest::PutText;
using devsim::LoginConfig;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class VideoWallExportTest : public logintest::LoginTest {
protected:
    LONG Login() {
        LoginConfig config;
        config.deviceVersion = 0x04012E05;
        StartDevice(config);
        m_wall = devsim::InstallVideoWallConfig(*m_sim);
        return LoginAdmin();
    }
    devsim::VideoWallStores m_wall;
};

TEST_F(VideoWallExportTest, Record1107PointAsFloats) {
    const LONG u = Login();
    ASSERT_GE(u, 0);
    Bytes wire(72, 0);
    Put(wire, 0, "00000048 01F4 03E8 0708");
    PutText(wire, 10, "label");
    m_wall.store->Store(0x1110C8, 2, wire);
    Bytes out(80, 0xEE);
    DWORD returned = 0;
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 1107, 2, out.data(), (DWORD)out.size(), &returned), TRUE) << LastError();
    EXPECT_EQ(returned, 76u);
    Bytes want(76, 0);
    Put(want, 0, "4C000000 0000003F 0000803F 0708");
    PutText(want, 14, "label");
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 76), want);
    EXPECT_EQ(out[76], 0xEE);
    EXPECT_EQ(Sent(0x1110C8).back().content, Hex("00000002"));

    // 1106 writes the record back; 1103 and 1102 carry the 48-byte record.
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 1106, 2, want.data(), (DWORD)want.size()), TRUE) << LastError();
    EXPECT_EQ(Sent(0x1110C9).back().content, Bytes(Hex("00000002")) + wire);
}

TEST_F(VideoWallExportTest, Record4217SetThenGet) {
    const LONG u = Login();
    ASSERT_GE(u, 0);
    Bytes api(48, 0);
    Put(api, 0, "30000000 01020304 05000000 06000000");
    PutText(api, 16, "name-4217");
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 1103, 1, api.data(), (DWORD)api.size()), TRUE) << LastError();
    Bytes wire(48, 0);
    Put(wire, 0, "00000030 01020304 00000005 00000006");
    PutText(wire, 16, "name-4217");
    EXPECT_EQ(m_wall.store->Stored(0x1110C4, 1), wire);
    Bytes out(48, 0xEE);
    DWORD returned = 0;
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 1102, 1, out.data(), 48, &returned), TRUE) << LastError();
    EXPECT_EQ(out, api);
    // A record whose size word is wrong is refused before anything is sent.
    const size_t before = Sent(0x1110C5).size();
    Put(api, 0, "2F000000");
    EXPECT_EQ(NET_VIG_SetDVRConfig(u, 1103, 1, api.data(), (DWORD)api.size()), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(Sent(0x1110C5).size(), before);
}

TEST_F(VideoWallExportTest, WallRecordModeOneSetThenGet) {
    const LONG u = Login();
    ASSERT_GE(u, 0);
    Bytes api(296, 0);
    Put(api, 0, "28010000 0401");
    PutText(api, 12, "wall-176");
    PutText(api, 92, "192.168.1.4");
    PutText(api, 108, "fe80::1");
    Put(api, 236, "901F");
    Put(api, 264, "D1D2D3");
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 1602, 5, api.data(), (DWORD)api.size()), TRUE) << LastError();
    Bytes wire(176, 0);
    Put(wire, 0, "000000B0 0401");
    PutText(wire, 12, "wall-176");
    Put(wire, 92, "0401A8C0 FE800000000000000000000000000001");
    Put(wire, 116, "1F90");
    Put(wire, 144, "D1D2D3");
    EXPECT_EQ(m_wall.store->Stored(0x1119A0, 5), wire);
    EXPECT_EQ(Sent(0x1119A1).back().content, Bytes(Hex("00000005")) + wire);
    Bytes out(296, 0xEE);
    DWORD returned = 0;
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 1601, 5, out.data(), 296, &returned), TRUE) << LastError();
    EXPECT_EQ(returned, 296u);
    EXPECT_EQ(out, api);
}

TEST_F(VideoWallExportTest, WordAndDeviceToApplicationRecords) {
    const LONG u = Login();
    ASSERT_GE(u, 0);
    // 1617: the word goes out big-endian.
    const uint32_t word = 0x01020304;
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 1617, 3, (void *)&word, 4), TRUE) << LastError();
    EXPECT_EQ(Sent(0x1119AE).back().content, Hex("00000003 01020304"));
    // 1618 is read without a channel.
    Bytes wire(140, 0);
    Put(wire, 0, "0000008C 00000001 00000002 03");
    m_wall.store->Store(0x1119B1, 0, wire);
    Bytes out(140, 0xEE);
    DWORD returned = 0;
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 1618, 7, out.data(), 140, &returned), TRUE) << LastError();
    Bytes want(140, 0);
    Put(want, 0, "8C000000 01000000 02000000 03");
    EXPECT_EQ(out, want);
    EXPECT_TRUE(Sent(0x1119B1).back().content.empty());
    // A reply of the wrong length fails.
    m_wall.store->Store(0x1119B1, 0, Bytes(139, 0));
    EXPECT_EQ(NET_VIG_GetDVRConfig(u, 1618, 0, out.data(), 140, &returned), FALSE);
    EXPECT_NE(LastError(), 0);
}

// A 104-byte condition: the application form and its device form.
Bytes CondApi(const char *name) {
    Bytes c(104, 0);
    PutLE32(c, 0, 104);
    PutText(c, 4, name);
    Put(c, 36, "07000000 08000000");
    return c;
}
Bytes CondWire(const char *name) {
    Bytes c(104, 0);
    Put(c, 0, "00000068");
    PutText(c, 4, name);
    Put(c, 36, "00000007 00000008");
    return c;
}

TEST_F(VideoWallExportTest, WindowBatchSetThenGet) {
    const LONG u = Login();
    ASSERT_GE(u, 0);
    Bytes conds = CondApi("win-a") + CondApi("win-b") + CondApi("win-c");
    Bytes records, wireRecords;
    for (const char *name : {"one", "two", "three"}) {
        Bytes r(64, 0), w(64, 0);
        Put(r, 0, "40000000 0102 FFFF");
        PutText(r, 8, name);
        Put(w, 0, "00000040 0102");
        PutText(w, 8, name);
        records = records + r;
        wireRecords = wireRecords + w;
    }
    std::vector<DWORD> statuses(3, 0xEEEEEEEE);
    ASSERT_EQ(NET_VIG_SetDeviceConfig(u, 1651, 3, conds.data(), (DWORD)conds.size(), statuses.data(),
                                      records.data(), (DWORD)records.size()),
              TRUE)
        << LastError();
    EXPECT_EQ(statuses, std::vector<DWORD>(3, 0));
    const Bytes sent = Sent(0x1119C3).back().content;
    EXPECT_EQ(sent, Hex("00000003") + CondWire("win-a") + CondWire("win-b") + CondWire("win-c") + wireRecords);

    Bytes out(64 * 3, 0xEE);
    ASSERT_EQ(NET_VIG_GetDeviceConfig(u, 1650, 3, conds.data(), (DWORD)conds.size(), statuses.data(), out.data(),
                                      (DWORD)out.size()),
              TRUE)
        << LastError();
    Bytes want;
    for (const char *name : {"one", "two", "three"}) {
        Bytes r(64, 0);
        Put(r, 0, "40000000 0102");
        PutText(r, 8, name);
        want = want + r;
    }
    EXPECT_EQ(out, want);
    // 1659 sends the conditions alone.
    ASSERT_EQ(NET_VIG_SetDeviceConfig(u, 1659, 1, conds.data(), 104, nullptr, records.data(), 1), TRUE)
        << LastError();
    EXPECT_EQ(Sent(0x1119CF).back().content, Hex("00000001") + CondWire("win-a"));
}

}  // namespace
