// The configuration exports against a simulated device with a configuration
// store: network and channel records read and written by SDK command, byte
// for byte against literal records, a set followed by a get, the channel
// prefix, version- and ability-gated commands, reply lengths, caller
// buffers, user checks and the batch forms with their status lists.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimConfig.h"
#include "LoginTestUtil.h"
#include "config/ConfigTestUtil.h"
#include "module/config/ConvertNetCfgOld.h"

// Drives the configuration exports through a logged-in user and compares both ends: the
// application's buffer and the bytes the simulated device received or stored. LoginTo has to run
// first in a test, since it starts the device, fills m_store with the known commands and returns
// the user number. Single-record tests go through that store, while the batch tests place a ready
// reply on m_sim. Device records hold integers high byte first and application records low byte
// first, so the helpers build each form by hand and the converter is never checked against itself.
extern "C" void ConfigFillNetworkRecordC(NET_VIG_NETCFG_V30 *record);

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

// Copies the bytes into a real record so that fields can be read by name. Bytes behind the record
// are ignored, which allows a larger buffer such as the 2000-byte one of the network test.
template <typename Record>
Record RecordOf(const Bytes &b) {
    Record r;
    EXPECT_GE(b.size(), sizeof r);
    memcpy(&r, b.data(), sizeof r);
    return r;
}
// Clears the whole pair before writing the texts, so the bytes behind each terminator are zero and
// records can be compared byte for byte.
void SetPair(NET_VIG_IPADDR_PAIR &pair, const char *ipv4, const char *ipv6) {
    memset(&pair, 0, sizeof pair);
    snprintf(pair.sIpV4, sizeof pair.sIpV4, "%s", ipv4);
    snprintf(pair.sIpV6, sizeof pair.sIpV6, "%s", ipv6);
}

// The network record with one interface, the address pairs 1 and 2 and a
// text field: the device form (492 bytes, literal) and the application record.
Bytes NetworkWire() {
    Bytes wire(492, 0);
    // The first word is the record's own length: 0x1EC is 492.
    Put(wire, 0, "000001EC");
    Put(wire, 4, "4001A8C0");      // interface 0 address 192.168.1.64, octets reversed
    Put(wire, 52, "00000002");     // interface 0 value
    Put(wire, 58, "05DC");         // interface 0 MTU 1500
    Put(wire, 60, "0A0B0C0D0E0F"); // interface 0 MAC address
    // Address pairs lie 24 bytes apart in the device form (132, 156), and each IPv4 address is
    // four octets in reverse order. C0 A8 01 01 is therefore written as 01 01 A8 C0.
    Put(wire, 132, "0101A8C0");    // pair 1: 192.168.1.1
    Put(wire, 156, "08080808");    // pair 2: 8.8.8.8
    PutText(wire, 268, "camera-7");
    Put(wire, 334, "0050");        // value 6
    return wire;
}
NET_VIG_NETCFG_V30 NetworkApi() {
    NET_VIG_NETCFG_V30 r;
    memset(&r, 0, sizeof r);
    // The application form is much longer than the 492 device bytes because addresses are held as
    // text. 1956 is 0x07A4, which appears as A4 07 00 00 in memory.
    r.dwSize = 1956;
    // Every address pair reads back; the empty ones as 0.0.0.0 and "::".
    for (NET_VIG_NETIF_V30 &i : r.struInterface) {
        SetPair(i.struAddr, "0.0.0.0", "::");
        SetPair(i.struAddr2, "0.0.0.0", "::");
    }
    for (NET_VIG_IPADDR_PAIR &p : r.struAddr1) SetPair(p, "0.0.0.0", "::");
    // These pairs are separate members and not an array, so the loop runs over their addresses and
    // writes each one in place.
    for (NET_VIG_IPADDR_PAIR *p : {&r.struAddr4, &r.struAddr5, &r.struAddr6, &r.struAddr7, &r.struAddr8})
        SetPair(*p, "0.0.0.0", "::");
    SetPair(r.struInterface[0].struAddr, "192.168.1.64", "::");
    r.struInterface[0].dwValue = 2;
    r.struInterface[0].wMTU = 1500;
    const BYTE mac[6] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    memcpy(r.struInterface[0].byMACAddr, mac, sizeof mac);
    SetPair(r.struAddr1[0], "192.168.1.1", "::");
    SetPair(r.struAddr1[1], "8.8.8.8", "::");
    memcpy(r.sText, "camera-7", 8);
    // The same 80 that the device form holds as 00 50 at offset 334.
    r.wValue6 = 0x50;
    return r;
}
// Hands out both forms of the same record, for tests that need a device reply and an application
// input together.
void NetworkRecord(Bytes *wire, Bytes *api) {
    *wire = NetworkWire();
    *api = BytesOf(NetworkApi());
}

// The channel record of 1104/1105 (288 bytes both ways, channel prefix).
void ChannelRecord(Bytes *wire, Bytes *api) {
    *wire = Bytes(288, 0);
    Put(*wire, 0, "00000120");
    // The two single bytes look alike in both forms; only the 16-bit 0x0304 changes its byte
    // order.
    Put(*wire, 4, "01 02 0304");
    PutText(*wire, 8, "channel name");
    Put(*wire, 260, "DEADBEEF");
    NET_VIG_CFG_RECORD_1044 r;
    memset(&r, 0, sizeof r);
    r.dwSize = 288;
    r.byValue1 = 1;
    r.byValue2 = 2;
    r.wValue = 0x0304;
    memcpy(r.byBlock, "channel name", 12);
    const BYTE tail[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // byBlock starts at offset 8, behind the size word, two bytes and a 16-bit value. Its index
    // 252 is therefore offset 260, where the device form has DEADBEEF. The block is copied without
    // swapping.
    memcpy(r.byBlock + 252, tail, sizeof tail);
    *api = BytesOf(r);
}

class ConfigExportTest : public logintest::LoginTest {
protected:
    // The default version is one above 0x0300209B, with which a network get goes to the older
    // record. Bit 0x08 of byte55 decides whether the multi-interface record is asked. Tests change
    // just these arguments to reach the other paths.
    LONG LoginTo(uint32_t version = 0x0300209C, uint8_t byte55 = 0, uint8_t byte56 = 0, uint8_t byte57 = 0,
                 uint16_t deviceType = 0) {
        LoginConfig config;
        config.deviceVersion = version;
        config.content = devsim::LoginContentWithAbility("DEVSIM-CONFIG-01", 4, deviceType, byte55, byte56, byte57);
        StartDevice(config);
        m_store = devsim::ConfigStore::Create();
        // The arguments are the get command, the set command and whether a channel prefix precedes
        // the record. What a set writes is kept under the get command, so tests read it back with
        // Stored(0x110000, 0) even though 0x110001 was sent.
        m_store->AddRecord(0x110000, 0x110001, false);  // network record
        m_store->AddRecord(0x1110CB, 0x1110CC, true);   // channel record with prefix
        m_store->AddRecord(0x20600, 0x20601, false);    // small channel record, no prefix
        m_store->AddRecord(0x111082, 0x111083, false);  // multi-interface record
        // Comes after the records are registered and before the login. A test that registers more
        // records later installs the store again.
        m_store->Install(*m_sim);
        return LoginAdmin();
    }
    size_t ConfigRequests() const {
        size_t n = 0;
        // The configuration commands used in these tests all lie above 0x20000, so lower commands
        // do not disturb a before-and-after comparison.
        for (const Request &r : Requests()) n += r.command >= 0x20000 ? 1 : 0;
        return n;
    }
    // Empty until LoginTo creates it, so a test must log in before it stores a record or sets a
    // status.
    std::shared_ptr<devsim::ConfigStore> m_store;
};

TEST_F(ConfigExportTest, NetworkRecordGetSetAndGetAgain) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    const Bytes wire = NetworkWire();
    const NET_VIG_NETCFG_V30 api = NetworkApi();
    m_store->Store(0x110000, 0, wire);
    // The buffer is 44 bytes longer than the record and filled with 0xEE, so a write past byte
    // 1955 would show.
    Bytes out(2000, 0xEE);
    DWORD returned = 0;
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 1000, 0, out.data(), (DWORD)out.size(), &returned), TRUE) << LastError();
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(returned, 1956u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 1956), BytesOf(api));
    EXPECT_EQ(out[1956], 0xEE) << "nothing written behind the record";
    ASSERT_EQ(Sent(0x110000).size(), 1u);
    EXPECT_TRUE(Sent(0x110000)[0].content.empty()) << "no channel prefix: the get has no content";
    const NET_VIG_NETCFG_V30 got = RecordOf<NET_VIG_NETCFG_V30>(out);
    EXPECT_STREQ(got.struInterface[0].struAddr.sIpV4, "192.168.1.64");
    EXPECT_EQ(got.struInterface[0].wMTU, 1500);
    EXPECT_STREQ(got.struAddr1[1].sIpV4, "8.8.8.8");
    EXPECT_EQ(got.wValue6, 0x50);

    // Change two fields and write the record back.
    NET_VIG_NETCFG_V30 changed = got;
    SetPair(changed.struInterface[0].struAddr, "10.1.2.3", "::");
    changed.wValue6 = 8080;
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 1001, 0, &changed, sizeof changed), TRUE) << LastError();
    Bytes want = wire;
    Put(want, 4, "0302010A");
    Put(want, 334, "1F90");
    EXPECT_EQ(m_store->Stored(0x110000, 0), want);
    NET_VIG_NETCFG_V30 again;
    // Filled with a non-zero pattern so that a byte the get leaves unwritten makes the comparison
    // below fail.
    memset(&again, 0x5A, sizeof again);
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 1000, 0, &again, sizeof again, &returned), TRUE) << LastError();
    EXPECT_EQ(BytesOf(again), BytesOf(changed));
}

// A record filled by C code goes to the device like one filled in C++.
TEST_F(ConfigExportTest, NetworkRecordFilledInC) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    NET_VIG_NETCFG_V30 record;
    // The C function must replace this pattern itself. A byte it left alone would reach the device
    // as 0x5A, where all but three fields are expected to be zero.
    memset(&record, 0x5A, sizeof record);
    ConfigFillNetworkRecordC(&record);
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 1001, 0, &record, sizeof record), TRUE) << LastError();
    Bytes want(492, 0);
    Put(want, 0, "000001EC");
    // Interface entries are 64 bytes apart in the device form, so the MTU at offset 58 of
    // interface 0 is at 122 for interface 1.
    Put(want, 122, "0578");  // interface 1 MTU 1400
    Put(want, 334, "1F40");  // value 6: 8000
    EXPECT_EQ(m_store->Stored(0x110000, 0), want);
}

TEST_F(ConfigExportTest, ChannelPrefixGoesInFrontOfTheRecord) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    Bytes wire, api;
    ChannelRecord(&wire, &api);
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 1105, 3, api.data(), (DWORD)api.size()), TRUE) << LastError();
    std::vector<Request> set = Sent(0x1110CC);
    ASSERT_EQ(set.size(), 1u);
    // Channel 3 goes out as four bytes, high byte first, making the content 4 + 288 = 292 bytes.
    Bytes expected = Hex("00000003");
    expected.insert(expected.end(), wire.begin(), wire.end());
    EXPECT_EQ(set[0].content, expected);
    // The device side takes the prefix off and files the bare record under channel 3, where the
    // get below finds it.
    EXPECT_EQ(m_store->Stored(0x1110CB, 3), wire);
    Bytes out(288, 0);
    DWORD returned = 0;
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 1104, 3, out.data(), 288, &returned), TRUE) << LastError();
    EXPECT_EQ(out, api);
    EXPECT_EQ(Sent(0x1110CB).back().content, Hex("00000003"));
    // Channel 0 is four zero bytes; a negative channel goes out as its 32 bits.
    EXPECT_EQ(NET_VIG_GetDVRConfig(u, 1104, 0, out.data(), 288, &returned), FALSE);
    EXPECT_EQ(Sent(0x1110CB).back().content, Hex("00000000"));
    EXPECT_EQ(LastError(), 6) << "nothing stored for channel 0: an empty reply";
    // The result is not checked, because this step only concerns the bytes sent.
    NET_VIG_GetDVRConfig(u, 1104, -1, out.data(), 288, &returned);
    EXPECT_EQ(Sent(0x1110CB).back().content, Hex("FFFFFFFF"));
}

TEST_F(ConfigExportTest, SmallRecordWithoutPrefix) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    // 0x18 is 24, the record length. Between the two forms the size word and the 16-bit value are
    // reversed, while the two single bytes and the 16-byte block stay as they are.
    const Bytes wire = Hex("00000018 0102 0304 000102030405060708090A0B0C0D0E0F");
    const Bytes api = Hex("18000000 0102 0403 000102030405060708090A0B0C0D0E0F");
    m_store->Store(0x20600, 0, wire);
    Bytes out(24, 0);
    DWORD returned = 0;
    // Asks for channel 5 although the record is stored under channel 0. This works because the
    // command has no prefix, so the device never learns the channel.
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 120, 5, out.data(), 24, &returned), TRUE) << LastError();
    EXPECT_EQ(out, api);
    const NET_VIG_CFG_RECORD_120 got = RecordOf<NET_VIG_CFG_RECORD_120>(out);
    EXPECT_EQ(got.dwSize, 24u);
    EXPECT_EQ(got.byValue1, 1);
    EXPECT_EQ(got.byValue2, 2);
    EXPECT_EQ(got.wValue, 0x0304);
    EXPECT_EQ(got.byBlock[15], 0x0F);
    EXPECT_TRUE(Sent(0x20600).back().content.empty()) << "the channel is not sent";
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 121, 5, out.data(), 24), TRUE) << LastError();
    EXPECT_EQ(Sent(0x20601).back().content, wire);
}

TEST_F(ConfigExportTest, RefusedRequestsSendNothing) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    Bytes wire, api;
    NetworkRecord(&wire, &api);
    // The pattern 0x5A and the value 77 are markers: a refused call must leave both the output and
    // the returned length as they were.
    Bytes out(1956, 0x5A);
    DWORD returned = 77;
    // One row per refused call. The lambdas capture nothing, because they are stored as plain
    // function pointers, so the user number and buffers arrive as arguments and a row is free to
    // ignore them.
    struct Case {
        const char *name;
        BOOL (*call)(LONG u, Bytes &out, Bytes &api, DWORD *returned);
        SdkErrorCode error;
    };
    const Case cases[] = {
        {"unknown SDK command", [](LONG id, Bytes &o, Bytes &, DWORD *r) {
             return NET_VIG_GetDVRConfig(id, 4242, 0, o.data(), (DWORD)o.size(), r); }, 17},
        {"output one byte short", [](LONG id, Bytes &o, Bytes &, DWORD *r) {
             return NET_VIG_GetDVRConfig(id, 1000, 0, o.data(), 1955, r); }, 17},
        {"no output buffer", [](LONG id, Bytes &, Bytes &, DWORD *r) {
             return NET_VIG_GetDVRConfig(id, 1000, 0, nullptr, 1956, r); }, 17},
        {"no returned-length pointer", [](LONG id, Bytes &o, Bytes &, DWORD *) {
             return NET_VIG_GetDVRConfig(id, 1000, 0, o.data(), 1956, nullptr); }, 17},
        {"set: input one byte short", [](LONG id, Bytes &, Bytes &a, DWORD *) {
             return NET_VIG_SetDVRConfig(id, 1001, 0, a.data(), 1955); }, 17},
        {"set: size word wrong", [](LONG id, Bytes &, Bytes &a, DWORD *) {
             Bytes bad = a;
             // Changes the size word from 0x07A4 to 0x07A5, that is 1957, while the buffer length
             // passed stays 1956. Only the content of the record is wrong.
             bad[0] = 0xA5;
             return NET_VIG_SetDVRConfig(id, 1001, 0, bad.data(), (DWORD)bad.size()); }, 17},
        {"set: no input", [](LONG id, Bytes &, Bytes &, DWORD *) {
             return NET_VIG_SetDVRConfig(id, 1001, 0, nullptr, 1956); }, 17},
        {"set: unknown command", [](LONG id, Bytes &, Bytes &a, DWORD *) {
             return NET_VIG_SetDVRConfig(id, 4243, 0, a.data(), (DWORD)a.size()); }, 17},
        {"user out of range", [](LONG, Bytes &o, Bytes &, DWORD *r) {
             // 2048 is outside the user numbers and gives 17. The next row uses 2047, which is a
             // possible number without a login and gives 47.
             return NET_VIG_GetDVRConfig(2048, 1000, 0, o.data(), 1956, r); }, 17},
        {"user not logged in", [](LONG, Bytes &o, Bytes &, DWORD *r) {
             return NET_VIG_GetDVRConfig(2047, 1000, 0, o.data(), 1956, r); }, 47},
        {"batch get: user not logged in reports 17", [](LONG, Bytes &o, Bytes &, DWORD *) {
             DWORD cond = 1;
             // The condition and the 56-byte output have valid sizes, so the user is the only
             // thing wrong. The same user gives 17 here but 47 in the batch set of the next row.
             return NET_VIG_GetDeviceConfig(2047, 9002, 1, &cond, 4, nullptr, o.data(), 56); }, 17},
        {"batch set: user not logged in", [](LONG, Bytes &, Bytes &a, DWORD *) {
             DWORD cond = 1;
             return NET_VIG_SetDeviceConfig(2047, 9001, 1, &cond, 4, nullptr, a.data(), 56); }, 47},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each row, so a request sent by one row cannot be blamed on another.
        const size_t before = ConfigRequests();
        EXPECT_EQ(c.call(u, out, api, &returned), FALSE);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_EQ(ConfigRequests(), before) << "nothing sent";
        EXPECT_EQ(out, Bytes(1956, 0x5A)) << "the output is untouched";
        EXPECT_EQ(returned, 77u);
    }
}

TEST_F(ConfigExportTest, DeviceRepliesOfTheWrongLength) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    Bytes wire, api;
    NetworkRecord(&wire, &api);
    struct Case {
        const char *name;
        Bytes reply;
        SdkErrorCode error;
    };
    // 493 bytes, one more than the record. It fails with 43, whereas replies that are too short or
    // inconsistent fail with 6.
    Bytes longer = wire;
    longer.push_back(0);
    Bytes badSize = wire;
    // 0x1ED claims 493 bytes in a reply that holds 492. The length on the wire is right, so only
    // the check of the size word can refuse it.
    Put(badSize, 0, "000001ED");
    const Case cases[] = {
        {"one byte short", Bytes(wire.begin(), wire.end() - 1), 6},
        {"one byte long: more than the record buffer takes", longer, 43},
        {"empty", Bytes(), 6},
        {"size word wrong", badSize, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the reply of the previous row under the same command and channel.
        m_store->Store(0x110000, 0, c.reply);
        Bytes out(1956, 0x5A);
        DWORD returned = 77;
        EXPECT_EQ(NET_VIG_GetDVRConfig(u, 1000, 0, out.data(), 1956, &returned), FALSE);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_EQ(out, Bytes(1956, 0x5A));
        EXPECT_EQ(returned, 77u);
    }
    // A device refusal is the command's error.
    m_store->SetStatus(0x110000, 23);
    Bytes out(1956, 0);
    DWORD returned = 0;
    EXPECT_EQ(NET_VIG_GetDVRConfig(u, 1000, 0, out.data(), 1956, &returned), FALSE);
    // Device statuses and SDK errors are separate numberings: status 23 is reported as 49, and
    // status 13 in the set below as 23.
    EXPECT_EQ(LastError(), 49);
    m_store->SetStatus(0x110001, 13);
    // The input is a valid record, so the failure can only come from the status set for the set
    // command.
    EXPECT_EQ(NET_VIG_SetDVRConfig(u, 1001, 0, api.data(), 1956), FALSE);
    EXPECT_EQ(LastError(), 23);
}

TEST_F(ConfigExportTest, OldDeviceIsAskedForTheOlderNetworkRecord) {
    const LONG u = LoginTo(0x0300209B);
    ASSERT_GE(u, 0);
    Bytes out(1956, 0);
    DWORD returned = 0;
    // The result is ignored, because LoginTo registers no 0x20100 record. What counts is which of
    // the two commands the device was asked for.
    NET_VIG_GetDVRConfig(u, 1000, 0, out.data(), 1956, &returned);
    EXPECT_TRUE(Sent(0x110000).empty()) << "the newer record is not asked";
    EXPECT_FALSE(Sent(0x20100).empty()) << "the old network record is";
}

TEST_F(ConfigExportTest, AbilityByteSelectsTheMultiInterfaceRecord) {
    const LONG u = LoginTo(0x0300209C, 0x08);
    ASSERT_GE(u, 0);
    Bytes wire(852, 0);
    // 0x354 is 852, the device length; the application form of this record takes 3848 bytes.
    Put(wire, 0, "00000354");
    Put(wire, 5, "01");
    Put(wire, 8, "4001A8C0");
    m_store->Store(0x111082, 0, wire);
    Bytes out(3848, 0);
    DWORD returned = 0;
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 1161, 0, out.data(), 3848, &returned), TRUE) << LastError();
    EXPECT_EQ(returned, 3848u);
    // 3848 is 0x0F08, so the size word reads 08 0F 00 00. The two mode bytes follow, 0 and then
    // the 1 placed at offset 5 of the device record.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), Hex("080F0000 0001"));
    const NET_VIG_NETCFG_MULTI got = RecordOf<NET_VIG_NETCFG_MULTI>(out);
    EXPECT_EQ(got.dwSize, 3848u);
    EXPECT_EQ(got.byMode1, 0);
    EXPECT_EQ(got.byMode2, 1);
    EXPECT_STREQ(got.struInterface[0].struAddr.sIpV4, "192.168.1.64");
    // The same record from the application goes back unchanged.
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 1162, 0, out.data(), 3848), TRUE) << LastError();
    Bytes again(3848, 0);
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 1161, 0, again.data(), 3848, &returned), TRUE) << LastError();
    EXPECT_EQ(again, out);
}

TEST_F(ConfigExportTest, WithoutTheAbilityBitTheMultiInterfaceRecordIsNotAsked) {
    // 0xF7 sets every bit of the byte except 0x08, so the test also shows that no other bit
    // selects the record.
    const LONG u = LoginTo(0x0300209C, 0xF7);
    ASSERT_GE(u, 0);
    Bytes out(3848, 0);
    DWORD returned = 0;
    // The network record answers in its place.
    m_store->Store(0x110000, 0, NetworkWire());
    // The caller still gets the 3848-byte layout it asked for, although the device sent the
    // 492-byte network record.
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 1161, 0, out.data(), 3848, &returned), TRUE) << LastError();
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Hex("080F0000")) << "size word 3848";
    EXPECT_TRUE(Sent(0x111082).empty());
    EXPECT_FALSE(Sent(0x110000).empty());
}

TEST_F(ConfigExportTest, DeviceStatusWithoutConditionsIsASingleGet) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    const Bytes wire = Hex("00000018 0102 0304 000102030405060708090A0B0C0D0E0F");
    m_store->Store(0x20600, 0, wire);
    Bytes out(24, 0);
    // With no condition list and no status list, command 120 returns the bare record, with neither
    // a count word nor statuses around it.
    ASSERT_EQ(NET_VIG_GetDeviceStatus(u, 120, 0, nullptr, 0, nullptr, out.data(), 24), TRUE) << LastError();
    EXPECT_EQ(out, Hex("18000000 0102 0403 000102030405060708090A0B0C0D0E0F"));
}

// The old network record as the newer one: the shared fields, the fixed
// values the old record lacks, and the device's network-service record.
TEST_F(ConfigExportTest, OldNetworkRecordAsTheNewerOne) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    // These two commands are not among those LoginTo registers. The conversion itself talks to the
    // device: it reads 0x20110 in one direction, and uses both records in the other.
    m_store->AddRecord(0x20110, 0x20111, false);
    m_store->AddRecord(0x20100, 0x20101, false);
    m_store->Install(*m_sim);
    Bytes service(680, 0);
    Put(service, 0, "000002A8");
    Put(service, 4, "0501A8C0");  // server 192.168.1.5
    // A text that the network record has no place for. It must still be there after the address
    // next to it is written back.
    PutText(service, 216, "kept");
    m_store->Store(0x20110, 0, service);

    Bytes old(376, 0);
    // Both buffers of this conversion are in application order: 78 01 00 00 is 0x178, or 376, the
    // length of the old record.
    Put(old, 0, "78010000");
    PutText(old, 4, "192.168.0.9"), PutText(old, 20, "255.255.255.0");
    Put(old, 36, "03000000"), Put(old, 40, "6400"), Put(old, 42, "A1A2A3A4A5A6");
    PutText(old, 92, "192.168.0.254"), Put(old, 108, "401F");
    PutText(old, 110, "10.0.0.2"), PutText(old, 126, "10.0.0.3"), PutText(old, 142, "10.0.0.4");
    Put(old, 304, "07000000"), PutText(old, 308, "text two");
    Put(old, 340, "0102030405060708090A0B0C0D0E0F10"), PutText(old, 356, "224.0.0.6");
    Put(old, 372, "5000");
    Bytes v30(1956, 0xEE);
    // The third argument gives the direction: 1 fills the newer record from the old one, 0 the
    // reverse. The buffers keep their places, the old record first. The user number is needed for
    // the device records read along the way.
    ASSERT_EQ(cfg::ConvertNetCfgOldToV30(old.data(), v30.data(), 1, u), 0) << LastError();
    Bytes want(1956, 0);
    Put(want, 0, "A4070000");
    PutText(want, 4, "192.168.0.9"), PutText(want, 148, "255.255.255.0");
    // DC 05 is 1500, an MTU that the old record does not carry. The port-like order of the rest
    // follows the old bytes unchanged, for instance 64 00 and the MAC address.
    Put(want, 292, "03000000"), Put(want, 296, "6400"), Put(want, 298, "DC05"), Put(want, 300, "A1A2A3A4A5A6");
    // Interface entries are 304 bytes apart in this form: 298 + 304 = 602.
    Put(want, 602, "DC05");  // interface 1: MTU 1500 too
    PutText(want, 900, "192.168.0.254"), Put(want, 1048, "401F");
    Put(want, 1050, "FF");
    // Comes from the service record on the device, not from the old record, whose own addresses go
    // to the offsets around it.
    PutText(want, 1052, "192.168.1.5");
    PutText(want, 1340, "10.0.0.2");
    // 9E 1B is 7070, again a value without a source in the old record. The 50 00 beside it is
    // copied from old offset 372.
    Put(want, 1404, "9E1B"), Put(want, 1406, "5000");
    PutText(want, 1408, "10.0.0.3"), PutText(want, 1552, "10.0.0.4");
    Put(want, 1696, "07000000"), PutText(want, 1700, "text two");
    Put(want, 1732, "0102030405060708090A0B0C0D0E0F10"), PutText(want, 1748, "224.0.0.6");
    EXPECT_EQ(v30, want);

    // Back: the service record goes out with the fourth pair's address, and
    // the old record's text field and fifth address come from the device.
    Bytes netOld(264, 0);
    Put(netOld, 0, "00000108");
    Put(netOld, 72, "0900000A");
    PutText(netOld, 76, "device text");
    m_store->Store(0x20100, 0, netOld);
    // Clears the field first, so nothing of the former address can remain behind the new text.
    memset(v30.data() + 1052, 0, 16);
    PutText(v30, 1052, "192.168.1.50");
    Bytes back(376, 0xEE);
    ASSERT_EQ(cfg::ConvertNetCfgOldToV30(back.data(), v30.data(), 0, u), 0) << LastError();
    // Starting from the old input makes this a round trip: everything must return unchanged except
    // the two fields that are read from the device.
    Bytes wantOld = old;
    PutText(wantOld, 158, "10.0.0.9");
    PutText(wantOld, 174, "device text");
    EXPECT_EQ(back, wantOld);
    Bytes sentService = service;
    Put(sentService, 4, "3201A8C0");
    EXPECT_EQ(m_store->Stored(0x20110, 0), sentService);

    // The old record cannot be read: the set fails; a wrong size word: 17.
    m_store->SetStatus(0x20100, 23);
    EXPECT_EQ(cfg::ConvertNetCfgOldToV30(back.data(), v30.data(), 0, u), -1);
    EXPECT_EQ(LastError(), 49);
    // 0x07A5 is 1957, not 1956. The status on 0x20100 is still in force, so getting 17 instead of
    // 49 shows that the size word is checked before the device's refusal can matter.
    Put(v30, 0, "A5070000");
    EXPECT_EQ(cfg::ConvertNetCfgOldToV30(back.data(), v30.data(), 0, u), -1);
    EXPECT_EQ(LastError(), 17);
}

// ---- batch forms -----------------------------------------------------------------------------------------

// One matrix-wall record (56 bytes): size, byte, u32 at 8, four u16 at 12.
Bytes WallWire(uint8_t id) {
    Bytes b(56, 0);
    Put(b, 0, "00000038");
    b[4] = id;
    Put(b, 8, "00000100");
    Put(b, 12, "0001 0002 0003 0004");
    return b;
}
// The application form of WallWire with the same id. The integers are reversed one by one, while
// the id byte keeps its place and value.
Bytes WallApi(uint8_t id) {
    Bytes b(56, 0);
    Put(b, 0, "38000000");
    b[4] = id;
    Put(b, 8, "00010000");
    Put(b, 12, "0100 0200 0300 0400");
    return b;
}

TEST_F(ConfigExportTest, BatchGetWithStatusList) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    devsim::Reply reply;
    // Count word, two records, two statuses: accepted and refused (13 -> 23).
    reply.content = Cat({Hex("00000002"), WallWire(1), WallWire(2), Hex("00000001 0000000D")});
    m_sim->SetReply(0x111924, reply);
    const DWORD conditions[2] = {7, 9};
    DWORD statuses[2] = {99, 99};
    Bytes out(112, 0);
    // Returns TRUE although the second item was refused; a refusal of one item appears in the
    // status list and the last error, not in the result.
    ASSERT_EQ(NET_VIG_GetDeviceConfig(u, 9002, 2, (void *)conditions, 8, statuses, out.data(), 112), TRUE)
        << LastError();
    EXPECT_EQ(out, Cat({WallApi(1), WallApi(2)}));
    // The device's status 1 means accepted and becomes 0; its 13 becomes 23.
    EXPECT_EQ(statuses[0], 0u);
    EXPECT_EQ(statuses[1], 23u);
    EXPECT_EQ(LastError(), 23) << "the last item's code";
    EXPECT_EQ(Sent(0x111924).back().content, Hex("00000002 00000007 00000009"));
    // A record the converter refuses: FALSE with its error, and the statuses are filled all the same.
    Bytes badRecord = WallWire(2);
    // Turns the second record's size word from 56 into 55, so the first record is good and the
    // second is refused.
    badRecord[3] = 0x37;
    // The statuses are swapped against the first reply, so values left over from that call could
    // not pass for the new ones.
    reply.content = Cat({Hex("00000002"), WallWire(1), badRecord, Hex("0000000D 00000001")});
    m_sim->SetReply(0x111924, reply);
    statuses[0] = statuses[1] = 99;
    EXPECT_EQ(NET_VIG_GetDeviceConfig(u, 9002, 2, (void *)conditions, 8, statuses, out.data(), 112), FALSE);
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(statuses[0], 23u);
    EXPECT_EQ(statuses[1], 0u);
    // One status word short: error 6.
    reply.content = Cat({Hex("00000002"), WallWire(1), WallWire(2), Hex("00000001 0000000D")});
    // Drops the last status word and leaves the count and both records whole, so the missing
    // status is the only cause of the error.
    reply.content.resize(reply.content.size() - 4);
    m_sim->SetReply(0x111924, reply);
    EXPECT_EQ(NET_VIG_GetDeviceConfig(u, 9002, 2, (void *)conditions, 8, statuses, out.data(), 112), FALSE);
    EXPECT_EQ(LastError(), 6);
    // A condition list shorter than the count needs: 17, nothing sent.
    const size_t before = Sent(0x111924).size();
    // Two conditions need 8 bytes and only 4 are announced. This is found before anything is sent,
    // so the request count does not move.
    EXPECT_EQ(NET_VIG_GetDeviceConfig(u, 9002, 2, (void *)conditions, 4, statuses, out.data(), 112), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(Sent(0x111924).size(), before);
}

TEST_F(ConfigExportTest, BatchGetCountZeroIsOneAndLimits) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    devsim::Reply reply;
    reply.content = Cat({Hex("00000001"), WallWire(5), Hex("00000001")});
    m_sim->SetReply(0x111924, reply);
    const DWORD condition = 3;
    Bytes out(56, 0);
    // A count of 0 goes out as 1, as the request content below shows, with the one condition
    // behind it. The status list may be null.
    ASSERT_EQ(NET_VIG_GetDeviceConfig(u, 9002, 0, (void *)&condition, 4, nullptr, out.data(), 56), TRUE)
        << LastError();
    EXPECT_EQ(out, WallApi(5));
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(Sent(0x111924).back().content, Hex("00000001 00000003"));
    const size_t before = Sent(0x111924).size();
    EXPECT_EQ(NET_VIG_GetDeviceConfig(u, 9002, 257, (void *)&condition, 4, nullptr, out.data(), 56), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_GetDeviceConfig(u, 9002, 1, nullptr, 4, nullptr, out.data(), 56), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_GetDeviceConfig(u, 9002, 1, (void *)&condition, 4, nullptr, out.data(), 55), FALSE);
    EXPECT_EQ(LastError(), 17) << "output one byte short";
    EXPECT_EQ(Sent(0x111924).size(), before);
}

TEST_F(ConfigExportTest, BatchGetAllItems) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    devsim::Reply reply;
    // A reply to an all-items get holds a count and the records, without the status words of the
    // other batch gets.
    reply.content = Cat({Hex("00000003"), WallWire(1), WallWire(2), WallWire(3)});
    m_sim->SetReply(0x111924, reply);
    // Four bytes for the count, 168 for three records and 8 more that must keep their 0xEE.
    Bytes out(4 + 3 * 56 + 8, 0xEE);
    ASSERT_EQ(NET_VIG_GetDeviceConfig(u, 9002, 0xFFFFFFFF, nullptr, 0, nullptr, out.data(), (DWORD)out.size()), TRUE)
        << LastError();
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Hex("03000000")) << "the device's count first";
    EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 172), Cat({WallApi(1), WallApi(2), WallApi(3)}));
    EXPECT_EQ(Bytes(out.begin() + 172, out.end()), Bytes(8, 0xEE));
    EXPECT_EQ(Sent(0x111924).back().content, Hex("FFFFFFFF"));

    // A caller buffer for one record gets one record, and nothing behind it.
    Bytes small(4 + 56 + 8, 0xEE);
    ASSERT_EQ(NET_VIG_GetDeviceConfig(u, 9002, 0xFFFFFFFF, nullptr, 0, nullptr, small.data(), 60), TRUE)
        << LastError();
    EXPECT_EQ(Bytes(small.begin() + 4, small.begin() + 60), WallApi(1));
    EXPECT_EQ(Bytes(small.begin() + 60, small.end()), Bytes(8, 0xEE));

    // A count the reply does not hold: records missing, or more than the buffers take.
    struct Case {
        const char *name;
        Bytes content;
    };
    const Case bad[] = {
        {"count 3, two records", Cat({Hex("00000003"), WallWire(1), WallWire(2)})},
        {"count 300", Cat({Hex("0000012C"), WallWire(1)})},
        {"count word only cut", Hex("0000")},
    };
    for (const Case &c : bad) {
        SCOPED_TRACE(c.name);
        reply.content = c.content;
        m_sim->SetReply(0x111924, reply);
        // Has room for 256 records, far more than any of these replies carries, so a small caller
        // buffer is not the reason for the failure.
        Bytes o(4 + 256 * 56, 0xEE);
        EXPECT_EQ(NET_VIG_GetDeviceConfig(u, 9002, 0xFFFFFFFF, nullptr, 0, nullptr, o.data(), (DWORD)o.size()), FALSE);
        EXPECT_EQ(LastError(), 6);
    }
}

TEST_F(ConfigExportTest, BatchSetWithStatusList) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    devsim::Reply reply;
    // The answer to a batch set is one status word per record, with no count in front.
    reply.content = Hex("00000001 00000001");
    m_sim->SetReply(0x111923, reply);
    const DWORD conditions[2] = {1, 2};
    Bytes records = Cat({WallApi(4), WallApi(5)});
    DWORD statuses[2] = {99, 99};
    ASSERT_EQ(NET_VIG_SetDeviceConfig(u, 9001, 2, (void *)conditions, 8, statuses, records.data(),
                                      (DWORD)records.size()),
              TRUE)
        << LastError();
    EXPECT_EQ(statuses[0], 0u);
    EXPECT_EQ(statuses[1], 0u);
    // The request is laid out as count, then all conditions, then all records. 2, 1, 2 here are
    // the count and the two condition values, followed by the records in device form.
    EXPECT_EQ(Sent(0x111923).back().content,
              Cat({Hex("00000002 00000001 00000002"), WallWire(4), WallWire(5)}));
    // Without a status list the statuses are still read and checked.
    ASSERT_EQ(NET_VIG_SetDeviceConfig(u, 9001, 2, (void *)conditions, 8, nullptr, records.data(),
                                      (DWORD)records.size()),
              TRUE)
        << LastError();
    // One status for two records. It is refused with 6, even though the status that did arrive
    // says accepted.
    reply.content = Hex("00000001");
    m_sim->SetReply(0x111923, reply);
    EXPECT_EQ(NET_VIG_SetDeviceConfig(u, 9001, 2, (void *)conditions, 8, statuses, records.data(),
                                      (DWORD)records.size()),
              FALSE);
    EXPECT_EQ(LastError(), 6);
    // Records shorter than the count needs, a wrong size word, all items, no records: 17.
    EXPECT_EQ(NET_VIG_SetDeviceConfig(u, 9001, 2, (void *)conditions, 8, statuses, records.data(), 111), FALSE);
    EXPECT_EQ(LastError(), 17);
    Bytes bad = records;
    // Byte 56 is the first byte of the second record, whose size word then says 55. The size of
    // each record is checked, not just that of the first.
    bad[56] = 0x37;
    EXPECT_EQ(NET_VIG_SetDeviceConfig(u, 9001, 2, (void *)conditions, 8, statuses, bad.data(), (DWORD)bad.size()),
              FALSE);
    EXPECT_EQ(LastError(), 17);
    // The all-items count that a batch get accepts is refused for a set, even with valid
    // conditions and records.
    EXPECT_EQ(NET_VIG_SetDeviceConfig(u, 9001, 0xFFFFFFFF, (void *)conditions, 8, statuses, records.data(),
                                      (DWORD)records.size()),
              FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_SetDeviceConfig(u, 9001, 2, (void *)conditions, 8, statuses, nullptr, 112), FALSE);
    EXPECT_EQ(LastError(), 17);
}

}  // namespace
