// The single-command configuration exports against a simulated device: one
// row per export with the request bytes it must send, the reply the device
// gives and what the caller's record holds afterwards; then the replies and
// arguments each export refuses, the older-device commands and built-in
// answers, and the consistency of the command table.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimConfig.h"
#include "DevSimConfigCommands.h"
#include "FrameFormatFixtures.h"
#include "CommandCases.h"
#include "LoginTestUtil.h"
#include "config/ConfigTestUtil.h"
#include "export/source/ConfigCommandTable.h"

namespace {

using cmdcase::Case;
using cmdcase::RunCases;

using devsim::LoginConfig;
using devsim::Request;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;
using configtest::BytesOf;
using configtest::Cat;
using configtest::Put;
using configtest::PutText;

// Both constants say 3.0 in the high half and differ below it: 0x209C is 8 << 10 for the year, 2
// << 6 for the month and 28 for the day, while 0x2000 keeps just the year. The library must pick
// its newer commands for the first and its older ones for the second, so a changed threshold
// between them would move the tests.
constexpr uint32_t kNewVersion = 0x0300209C;  // 3.0, 2008-02-28
constexpr uint32_t kOldVersion = 0x03002000;

Bytes Zeros(size_t n) { return Bytes(n, 0); }

// Each test first calls LoginTo, which starts the simulated device and logs in, and then scripts
// replies on m_sim, either through Script or through the case tables given to RunCases.
class ConfigCommandExportTest : public logintest::LoginTest {
protected:
    // The version goes into the login configuration before the device starts, because the exports
    // choose their commands by it. A failed login is recorded with EXPECT_GE, since a fatal
    // assertion needs a void function; the negative id is still returned, so every caller repeats
    // the check with ASSERT_GE before using it.
    LONG LoginTo(uint32_t version, uint8_t byte56 = 0) {
        LoginConfig config;
        config.deviceVersion = version;
        config.content = devsim::LoginContentWithAbility("DEVSIM-CMD-01", 4, 0, 0, byte56, 0);
        StartDevice(config);
        LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << "login error " << LastError();
        return u;
    }
    // Sets the reply for one command, for tests that make the call themselves instead of using a
    // case row. The default status 1 is the accepting one; the tests pass 13 for a refusal, which
    // the exports report as error 23.
    void Script(uint32_t command, const Bytes &content, uint32_t status = 1) {
        cmdcase::Script(*m_sim, command, content, status);
    }
};



// Records the cases fill, kept for their checks.
struct Records {
    NET_VIG_RTSPCFG rtsp;
    NET_VIG_SCALECFG scale;
    DWORD word;
    WORD port;
    // Shared by the exports whose records are checked by byte offset. It must hold the largest of
    // them, the 5172-byte V41 position rule, plus at least one byte behind it that is checked for
    // being untouched.
    BYTE raw[5200];
    // Four floats because a type 1 calibration answers with a rectangle of four values; type 2
    // fills just the first.
    float calib[4];
    NET_VIG_IPC_PROTO_LIST ipc;
    NET_VIG_DISK_LIST disks;
    NET_VIG_RECORD_TIMESPAN_COND spanCond;
    NET_VIG_RECORD_TIMESPAN span;
    NET_VIG_UPNP_NAT_STATE nat;
    NET_VIG_MOBILE_DEV_STATUS mobile;
    NET_VIG_ATM_PROTOCOL atmProtocol;
    // 12 head bytes and 256 entries of 956 bytes: 12 + 256 * 956 = 244748. Entry i therefore
    // starts at 12 + 956 * i, which is where the offsets 12 and 968 in the check come from.
    BYTE mirnList[244748];
};
// A device record one byte short.
Bytes OneShort(Bytes b) {
    // The parameter is a copy, so the fixture passed in keeps its length. The record must not be
    // empty, as pop_back on an empty vector is undefined.
    b.pop_back();
    return b;
}
// The first `n` bytes of a record.
Bytes Head(const void *record, size_t n) {
    // Copies without any bound of its own; the caller must pass an `n` that lies inside the
    // record.
    const uint8_t *p = static_cast<const uint8_t *>(record);
    return Bytes(p, p + n);
}

// A device-discovery entry, device form (256) and application form (956):
// the first address record with both addresses, the second with IPv4 only,
// the ports, the 48 copied bytes, four copied words, a port, six bytes and
// the two bytes at the end.
struct MirnEntry {
    // Numbers are big-endian here and IPv4 addresses have their four bytes reversed; an address
    // record takes 24 bytes.
    Bytes wire;
    // Numbers are little-endian here and addresses are text, 16 bytes for IPv4 and 128 for IPv6,
    // so an address record grows from 24 to 144 bytes.
    Bytes api;
};
// Fills both forms side by side, so each value put into `wire` has its converted twin in `api`.
// GetMirnInfoList is checked from wire to api and UpdateMirnInfo from api to wire, so a change to
// one form needs the matching change in the other.
MirnEntry DiscoveryEntry() {
    MirnEntry e{Zeros(256), Zeros(956)};
    Put(e.wire, 0, "0101A8C0 20010DB8000000000000000000000001");
    PutText(e.api, 0, "192.168.1.1");
    PutText(e.api, 16, "2001:db8::1");
    // The two ports are swapped one by one: 1F90 (8080) becomes 90 1F and 0050 (80) becomes 50 00.
    // They follow the 24-byte address record on the wire and the 144-byte one in the application
    // form.
    Put(e.wire, 24, "1F90 0050");
    Put(e.api, 144, "901F 5000");
    PutText(e.wire, 28, "serial-1");
    PutText(e.api, 148, "serial-1");
    // The four words keep their byte order and so do the six bytes at the end; between them the
    // port 0011 is swapped to 1100. A conversion that swapped the whole run would fail here.
    Put(e.wire, 76, "01020304 05060708 090A0B0C 0D0E0F10 0011 AABBCCDDEEFF");
    Put(e.api, 196, "01020304 05060708 090A0B0C 0D0E0F10 1100 AABBCCDDEEFF");
    // Second of four address records that start at wire offset 100: 100 + 24 * 1 = 124. Its
    // reversed bytes read 10.0.1.2.
    Put(e.wire, 124, "0201000A");
    for (int i = 0; i < 4; ++i) {
        PutText(e.api, 220 + 144 * i, i == 1 ? "10.0.1.2" : "0.0.0.0");
        PutText(e.api, 236 + 144 * i, "::");
    }
    Put(e.wire, 196, "07 08");
    Put(e.api, 796, "07 08");
    return e;
}

// The deletion request's record: a byte at 4, a 16-bit value at 6, 20 label
// identifiers 72 bytes apart from 8; the bytes between them are not carried.
Bytes DelLabelRecord() {
    // 1448 is 8 + 20 * 72. The 0xEE filler marks whatever is not set below, including the size
    // word at the start, so any of it that leaked into the request would show against
    // DelLabelRequest.
    Bytes api(1448, 0xEE);
    api[4] = 3;
    Put(api, 6, "0201");
    // Each label gets its own fill value, 0x10 to 0x23, so a swapped or repeated label is noticed.
    // 64 of the 72 bytes are set and the last 8 keep the filler.
    for (int i = 0; i < 20; ++i) memset(api.data() + 8 + 72 * i, 0x10 + i, 64);
    return api;
}
Bytes DelLabelRequest() {
    // 1608 is 0x648, the length in the first word. The labels keep their 72-byte spacing and end
    // at 1448, and the 160 bytes behind them go out as zero, as do the 8-byte gaps that hold 0xEE
    // in the caller's record.
    Bytes wire = Zeros(1608);
    Put(wire, 0, "00000648 03 00 0102");
    for (int i = 0; i < 20; ++i) memset(wire.data() + 8 + 72 * i, 0x10 + i, 64);
    return wire;
}

// The rows run against one login and share one set of records, so a row that depends on what the
// record held before must fill it inside its own call.
TEST_F(ConfigCommandExportTest, EveryExportSendsItsRequestAndConvertsItsReply) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    // Static so that the lambdas, which capture nothing, can still reach it, and to keep more than
    // 244 KB off the stack. The same reason makes `mirn`, `update` and `label` static below.
    static Records r;
    // 0xEE tells three outcomes apart in the checks: a reply value means converted, zero means
    // cleared, and 0xEE means the export left the byte alone.
    memset(&r, 0xEE, sizeof r);

    // IP-camera protocol list: two entries, the count behind them, two trailing words.
    Bytes ipcWire = Zeros(1016);
    // 0x3F8 is 1016, the length of the whole reply. An entry is a 4-byte type and a 16-byte name,
    // so entry 1 starts at 4 + 20 = 24 and fifty entries end at 4 + 50 * 20 = 1004, where the
    // count stands.
    Put(ipcWire, 0, "000003F8 00000001");
    PutText(ipcWire, 8, "PROTO-A");
    Put(ipcWire, 24, "00000007");
    PutText(ipcWire, 28, "PROTO-B");
    Put(ipcWire, 1004, "00000002 AABBCCDD 11223344");
    // Disk list: two entries of 52 bytes.
    Bytes diskEntry0 = Zeros(52), diskEntry1 = Zeros(52);
    // Within an entry the index is at 0, the name at 4 and a big-endian value at 36: 0x64 is 100
    // here and 0xC8 is 200 in the second entry.
    Put(diskEntry0, 0, "00000001");
    PutText(diskEntry0, 4, "disk-1");
    Put(diskEntry0, 36, "00000064");
    Put(diskEntry1, 0, "00000002");
    PutText(diskEntry1, 4, "disk-2");
    Put(diskEntry1, 36, "000000C8");
    // Record time span: twelve words 1..12 and the byte 0x7F.
    Bytes spanWire = Zeros(88);
    // 0x58 is 88, the reply's own length: 4 for this word, 48 for the twelve words, one byte at 52
    // and 35 more behind it.
    Put(spanWire, 0, "00000058");
    // Sets the lowest byte of each big-endian word, the fourth one, so word i reads i + 1 after
    // conversion.
    for (int i = 0; i < 12; ++i) spanWire[4 + 4 * i + 3] = (uint8_t)(i + 1);
    spanWire[52] = 0x7F;
    // UPnP: entry 0 with both address pairs; entries 1-11 all zero.
    Bytes natWire = Zeros(1112);
    Put(natWire, 0, "00000001 0050 1F90 00000002 0A01A8C0 20010DB8000000000000000000000001");
    Put(natWire, 32, "FFFFFFFF");  // bytes 32-35 are not carried
    Put(natWire, 36, "01020304");
    // Mobile device status: 64 bytes behind the length.
    Bytes mobileWire = Zeros(68);
    Put(mobileWire, 0, "00000044 01020304");
    // The last byte of the reply maps to byStatus[63], which proves that all 64 bytes behind the
    // length are copied.
    mobileWire[67] = 0x99;
    // Device discovery: two entries; the device's bytes 20-23 of an entry are not carried.
    static MirnEntry mirn;
    // Assigned separately from the declaration so that a repeated run of the test builds the entry
    // afresh.
    mirn = DiscoveryEntry();
    // Apart from its text this entry is zero, which checks that the second entry is read at the
    // right distance and that empty addresses are still written as text.
    Bytes mirnSecond = Zeros(256);
    PutText(mirnSecond, 28, "serial-2");
    Bytes mirnFirst = mirn.wire;
    // The extra bytes go into a copy used as the reply. mirn.wire itself must keep zeros there,
    // because the UpdateMirnInfo row expects exactly those bytes in its request.
    Put(mirnFirst, 20, "FFFFFFFF");
    // Discovery update: a 12-character text, its IPv4 address and port 8000.
    static Bytes update;
    // The caller's layout: text at 0, IPv4 text at 16, IPv6 text at 32, and the port at 32 + 128 =
    // 160. The bytes 40 1F are 0x1F40 in little-endian order, which is 8000.
    update = Zeros(162);
    PutText(update, 0, "abcdefghijkl");
    PutText(update, 16, "10.0.0.1");
    PutText(update, 32, "::");
    Put(update, 160, "401F");
    Bytes updateHead = Zeros(104);
    // The text travels in base64: each three characters become four, so twelve fill the 16-byte
    // field exactly and need no padding.
    PutText(updateHead, 0, "YWJjZGVmZ2hpamts");
    Put(updateHead, 16, "0100000A");
    Put(updateHead, 40, "1F40");
    // Record label change: bytes 0-63, 32 others, 40 more.
    static Bytes label;
    // The middle 32 bytes are the ones that must not be sent: the request has zeros in their place
    // and 40 further zero bytes at its end, 176 bytes in all.
    label = Cat({Bytes(64, 0x11), Bytes(32, 0x22), Bytes(40, 0x33)});

    // Each row gives a name, the call, the command, the request bytes, the reply bytes, the return
    // value, the last error and a check of the record; a reply status may follow. Rows with
    // command 0 are refused on their arguments, so they carry no request or reply.
    const std::vector<Case> cases = {
        {"GetRtspConfig", [](LONG u) { return NET_VIG_GetRtspConfig(u, 0, &r.rtsp, 60); }, 0x20C02, {},
         Cat({Hex("0000003C 1F90"), Bytes(54, 0x55)}), TRUE, 0,
         [] {
             EXPECT_EQ(r.rtsp.dwSize, 60u);
             EXPECT_EQ(r.rtsp.wPort, 8080);
             // The reply carries 0x55 in these bytes and the record held 0xEE before, so zeros
             // prove that the record was cleared and the device's reserved bytes dropped.
             EXPECT_EQ(Bytes(r.rtsp.byRes, r.rtsp.byRes + 54), Zeros(54)) << "only the size and the port are set";
         }},
        {"SetRtspConfig",
         [](LONG u) {
             // The 0x77 filler lands in the reserved bytes, and the expected request has 54 zeros
             // there: the caller's reserved bytes must not reach the device. The V30 scale and
             // time-span rows use the same trick.
             NET_VIG_RTSPCFG c;
             memset(&c, 0x77, sizeof c);
             c.dwSize = 60;
             // 554 is 0x022A, sent in big-endian order right behind the length 0x3C.
             c.wPort = 554;
             return NET_VIG_SetRtspConfig(u, 0, &c, 60);
         },
         0x20C03, Cat({Hex("0000003C 022A"), Zeros(54)}), {}, TRUE, 0, nullptr},
        {"SetScaleCFG", [](LONG u) { return NET_VIG_SetScaleCFG(u, 7); }, 0x20A05, Hex("00000001"), {}, TRUE, 0,
         nullptr},
        {"GetScaleCFG", [](LONG u) { return NET_VIG_GetScaleCFG(u, &r.word); }, 0x20A04, {}, Hex("00000005"), TRUE,
         0, [] { EXPECT_EQ(r.word, 5u); }},
        {"GetScaleCFG_V30", [](LONG u) { return NET_VIG_GetScaleCFG_V30(u, &r.scale); }, 0x110180, {},
         Cat({Hex("00000014 00000002 00000003"), Bytes(8, 0x44)}), TRUE, 0,
         [] {
             EXPECT_EQ(r.scale.dwSize, 20u);
             EXPECT_EQ(r.scale.dwScale, 2u);
             EXPECT_EQ(r.scale.dwValue, 3u);
             // The device sent 0x44 in these eight bytes; they are not handed on.
             EXPECT_EQ(Bytes(r.scale.byRes, r.scale.byRes + 8), Zeros(8));
         }},
        {"SetScaleCFG_V30",
         [](LONG u) {
             NET_VIG_SCALECFG c;
             memset(&c, 0x77, sizeof c);
             c.dwSize = 20;
             // The value is sent as given, 4, whereas the plain SetScaleCFG row passes 7 and
             // expects 1 in its request.
             c.dwScale = 4;
             c.dwValue = 5;
             return NET_VIG_SetScaleCFG_V30(u, &c);
         },
         0x110181, Cat({Hex("00000014 00000004 00000005"), Zeros(8)}), {}, TRUE, 0, nullptr},
        {"SetATMPortCFG", [](LONG u) { return NET_VIG_SetATMPortCFG(u, 2000); }, 0x20A07, Hex("07D0 0000"), {},
         TRUE, 0, nullptr},
        {"GetATMPortCFG", [](LONG u) { return NET_VIG_GetATMPortCFG(u, &r.port); }, 0x20A06, {}, Hex("1F41 FFFF"),
         TRUE, 0, [] { EXPECT_EQ(r.port, 0x1F41); }},
        {"NET_VCA_RestartLib", [](LONG u) { return NET_VCA_RestartLib(u, 3); }, 0x10004F, Hex("00000003"), {}, TRUE,
         0, nullptr},
        {"SetVCADrawMode",
         [](LONG u) {
             // The first word is the size 12 and is swapped to 0000000C; the eight bytes behind it
             // are copied in order. The channel 2 is put in front.
             Bytes mode = Hex("0C000000 0102030405060708");
             return NET_VIG_SetVCADrawMode(u, 2, mode.data());
         },
         0x100045, Hex("00000002 0000000C 0102030405060708"), {}, TRUE, 0, nullptr},
        {"SetBehaviorParamKey", [](LONG u) { return NET_VIG_SetBehaviorParamKey(u, 1, 9, 10); }, 0x10003E,
         Hex("00000001 00000009 0000000A"), {}, TRUE, 0, nullptr},
        {"GetBehaviorParamKey", [](LONG u) { return NET_VIG_GetBehaviorParamKey(u, 1, 9, &r.word); }, 0x10003F,
         Hex("00000001 00000009"), Hex("0000002A"), TRUE, 0, [] { EXPECT_EQ(r.word, 42u); }},
        {"ResetCounter", [](LONG u) { return NET_VIG_ResetCounter(u, 4); }, 0x100088, Hex("00000004"), {}, TRUE, 0,
         nullptr},
        {"VerifyCalibration type 1",
         [](LONG u) {
             // Coordinates travel as 16-bit thousandths: 0.5 * 1000 = 500 = 0x01F4 and 0.25 * 1000
             // = 250 = 0x00FA.
             float point[2] = {0.5f, 0.25f};
             return NET_VIG_VerifyCalibration(u, 1, 1, point, sizeof point, r.calib, sizeof r.calib);
         },
         0x100084, Hex("00000001 01F4 00FA"), Hex("01F4 00FA 03E8 07D0"), TRUE, 0,
         [] {
             // The comparison is exact, so the expected value repeats the multiplication by 0.001f
             // instead of naming a decimal literal that might round differently. The four replies
             // are 500, 250, 1000 and 2000.
             EXPECT_EQ(r.calib[0], 500 * 0.001f);
             EXPECT_EQ(r.calib[1], 250 * 0.001f);
             EXPECT_EQ(r.calib[2], 1000 * 0.001f);
             EXPECT_EQ(r.calib[3], 2000 * 0.001f);
         }},
        {"SetSceneMode", [](LONG u) { return NET_VIG_SetSceneMode(u, 2, 3); }, 0x1000B8, Hex("00000002 00000003"),
         {}, TRUE, 0, nullptr},
        {"GetSceneMode", [](LONG u) { return NET_VIG_GetSceneMode(u, 2, &r.word); }, 0x1000B9, Hex("00000002"),
         Hex("00000004"), TRUE, 0, [] { EXPECT_EQ(r.word, 4u); }},
        {"GetIPCProtoList", [](LONG u) { return NET_VIG_GetIPCProtoList(u, &r.ipc); }, 0x1110C0, {}, ipcWire, TRUE, 0,
         [] {
             EXPECT_EQ(r.ipc.dwSize, 1016u);
             EXPECT_EQ(r.ipc.dwCount, 2u);
             EXPECT_EQ(r.ipc.struProto[0].dwType, 1u);
             EXPECT_STREQ(r.ipc.struProto[0].sName, "PROTO-A");
             EXPECT_EQ(r.ipc.struProto[1].dwType, 7u);
             EXPECT_STREQ(r.ipc.struProto[1].sName, "PROTO-B");
             EXPECT_EQ(r.ipc.struProto[2].dwType, 0u) << "the record is cleared first";
             // Compared as memory and not as numbers because these two words keep the device's
             // byte order, unlike the count and the types before them. The range runs over
             // dwValue1 and dwValue2, which must stay adjacent.
             EXPECT_EQ(Bytes((uint8_t *)&r.ipc.dwValue1, (uint8_t *)&r.ipc.dwValue1 + 8), Hex("AABBCCDD 11223344"));
         }},
        {"GetTransparentParam",
         [](LONG u) {
             Bytes in = Hex("0102");
             // The reply has three bytes and the buffer eight. The 0xEE expected in the fourth
             // byte shows that the rest of the buffer is not cleared.
             memset(r.raw, 0xEE, 8);
             return NET_VIG_GetTransparentParam(u, in.data(), 2, r.raw, 8);
         },
         0xFF1111, Hex("0102"), Hex("0A0B0C"), TRUE, 0,
         [] { EXPECT_EQ(Bytes(r.raw, r.raw + 4), Hex("0A0B0C EE")); }},
        {"GetTransparentParam with no input", [](LONG u) { return NET_VIG_GetTransparentParam(u, nullptr, 0, r.raw, 8); },
         0xFF1111, {}, Hex("01"), TRUE, 0, nullptr},
        {"SetTransparentParam",
         [](LONG u) {
             Bytes in = Hex("0304");
             return NET_VIG_SetTransparentParam(u, in.data(), 2);
         },
         0xFF2222, Hex("0304"), {}, TRUE, 0, nullptr},
        {"GetDiskList", [](LONG u) { return NET_VIG_GetDiskList(u, &r.disks); }, 0x1110E5, {},
         Cat({Hex("00000002"), diskEntry0, diskEntry1}), TRUE, 0,
         [] {
             // The reply starts with a count and holds no size, so the library supplies this one:
             // 8 + 256 * 52 = 13320, the full record however few disks are reported.
             EXPECT_EQ(r.disks.dwSize, 13320u);
             EXPECT_EQ(r.disks.dwCount, 2u);
             EXPECT_EQ(r.disks.struDisk[0].dwIndex, 1u);
             EXPECT_STREQ(r.disks.struDisk[0].sName, "disk-1");
             EXPECT_EQ(r.disks.struDisk[0].dwValue, 100u);
             EXPECT_EQ(r.disks.struDisk[1].dwIndex, 2u);
             EXPECT_STREQ(r.disks.struDisk[1].sName, "disk-2");
             EXPECT_EQ(r.disks.struDisk[1].dwValue, 200u);
         }},
        {"ModifyRecordLabel", [](LONG u) { return NET_VIG_ModifyRecordLabel(u, label.data()); }, 0x111165,
         Cat({Bytes(64, 0x11), Zeros(32), Bytes(40, 0x33), Zeros(40)}), {}, TRUE, 0, nullptr},
        {"InquiryRecordTimeSpan",
         [](LONG u) {
             memset(&r.spanCond, 0x77, sizeof r.spanCond);
             // 68 is the size the export insists on; it goes out as 0x44 behind the channel 5. The
             // 63 filler bytes behind byType become zeros in the request.
             r.spanCond.dwSize = 68;
             r.spanCond.byType = 2;
             return NET_VIG_InquiryRecordTimeSpan(u, 5, &r.spanCond, &r.span);
         },
         0x116107, Cat({Hex("00000005 00000044 02"), Zeros(63)}), spanWire, TRUE, 0,
         [] {
             EXPECT_EQ(r.span.dwSize, 88u);
             for (DWORD i = 0; i < 12; ++i) EXPECT_EQ(r.span.dwValue[i], i + 1);
             EXPECT_EQ(r.span.byValue, 0x7F);
             EXPECT_EQ(Bytes(r.span.byRes, r.span.byRes + 35), Zeros(35));
         }},
        {"UpdateRecordIndex", [](LONG u) { return NET_VIG_UpdateRecordIndex(u, 6); }, 0x116108, Hex("00000006"), {},
         TRUE, 0, nullptr},
        {"GetUpnpNatState", [](LONG u) { return NET_VIG_GetUpnpNatState(u, &r.nat); }, 0x11610D, {}, natWire, TRUE, 0,
         [] {
             // This record is filled in without being cleared first. The check of byRes below
             // needs the 0xEE from the start of the test, so no earlier row may write to r.nat.
             const NET_VIG_UPNP_NAT_ENTRY &e = r.nat.struEntry[0];
             EXPECT_EQ(e.dwValue, 1u);
             EXPECT_EQ(e.wValue1, 0x50);
             EXPECT_EQ(e.wValue2, 0x1F90);
             EXPECT_EQ(e.dwValue2, 2u);
             EXPECT_STREQ(e.sIpV4, "192.168.1.10");
             EXPECT_STREQ(e.sIpV6, "2001:db8::1");
             EXPECT_STREQ(e.sIpV4Second, "4.3.2.1");
             EXPECT_STREQ(e.sIpV6Second, "::");
             EXPECT_EQ(Bytes(e.byRes, e.byRes + 16), Bytes(16, 0xEE)) << "the rest of the entry is the caller's";
             // The last of the twelve entries was all zero on the wire; its text proves that the
             // conversion runs to the end of the array.
             EXPECT_STREQ(r.nat.struEntry[11].sIpV4, "0.0.0.0");
         }},
        {"GetMobileDevStatus", [](LONG u) { return NET_VIG_GetMobileDevStatus(u, 1, &r.mobile); }, 0x111071,
         Hex("00000001"), mobileWire, TRUE, 0,
         [] {
             EXPECT_EQ(r.mobile.dwSize, 68u);
             EXPECT_EQ(Bytes(r.mobile.byStatus, r.mobile.byStatus + 4), Hex("01020304"));
             EXPECT_EQ(r.mobile.byStatus[63], 0x99);
         }},
        // Frame formats and the ATM protocol list: the device records and the caller's records of the fixtures.
        {"ClientGetframeformat", [](LONG u) { return NET_VIG_ClientGetframeformat(u, r.raw); }, 0x40200, {},
         framefix::Client().wire, TRUE, 0, [] { EXPECT_EQ(Head(r.raw, 192), framefix::Client().api); }},
        {"ClientSetframeformat",
         [](LONG u) {
             // The set rows use the same fixture pairs as the get rows, so the two directions must
             // be exact inverses of each other.
             Bytes api = framefix::Client().api;
             return NET_VIG_ClientSetframeformat(u, api.data());
         },
         0x40201, framefix::Client().wire, {}, TRUE, 0, nullptr},
        {"ClientGetframeformat_V30", [](LONG u) { return NET_VIG_ClientGetframeformat_V30(u, r.raw); }, 0x110080, {},
         framefix::ClientV30().wire, TRUE, 0, [] { EXPECT_EQ(Head(r.raw, 348), framefix::ClientV30().api); }},
        {"ClientSetframeformat_V30",
         [](LONG u) {
             Bytes api = framefix::ClientV30().api;
             return NET_VIG_ClientSetframeformat_V30(u, api.data());
         },
         0x110081, framefix::ClientV30().wire, {}, TRUE, 0, nullptr},
        {"GetAtmFrameFormat_V30 into a record holding other bytes",
         [](LONG u) {
             // Refilled because earlier rows have written to this buffer. Without it the byte at
             // 2084, the first one behind the record, would prove nothing.
             memset(r.raw, 0xEE, sizeof r.raw);
             return NET_VIG_GetAtmFrameFormat_V30(u, 3, r.raw);
         },
         0x110080, Hex("00000003"), framefix::Atm().wire, TRUE, 0,
         [] {
             EXPECT_EQ(Head(r.raw, 2084), framefix::Atm().api);
             EXPECT_EQ(r.raw[2084], 0xEE) << "nothing behind the record is written";
         }},
        {"SetAtmFrameFormat_V30",
         [](LONG u) {
             Bytes api = framefix::Atm().api;
             return NET_VIG_SetAtmFrameFormat_V30(u, 3, api.data());
         },
         0x110081, Cat({Hex("00000003"), framefix::Atm().wire}), {}, TRUE, 0, nullptr},
        {"GetAtmProtocol",
         [](LONG u) {
             // The whole record is compared afterwards, so filling it first makes every byte that
             // the export fails to set visible.
             memset(&r.atmProtocol, 0xEE, sizeof r.atmProtocol);
             return NET_VIG_GetAtmProtocol(u, &r.atmProtocol);
         },
         0x110082, {}, framefix::AtmProtocols().wire, TRUE, 0,
         [] { EXPECT_EQ(BytesOf(r.atmProtocol), framefix::AtmProtocols().api); }},
        // Analysis and PTZ records.
        {"SetTrackMode mode 2",
         [](LONG u) {
             memset(r.raw, 0, sizeof r.raw);
             // The size word changes from 24 to 20 (0x14). In mode 2 the word 9 at offset 8 is
             // swapped and the eight copied bytes follow it at 12; the last four bytes of the
             // caller's record are not sent.
             Bytes api = Hex("18000000 02 07 0000 09000000 1122334455667788");
             memcpy(r.raw, api.data(), api.size());
             return NET_VIG_SetTrackMode(u, 1, r.raw);
         },
         0x100049, Hex("00000001 00000014 02 07 0000 00000009 1122334455667788"), {}, TRUE, 0, nullptr},
        {"GetTrackMode mode 1",
         [](LONG u) {
             // In mode 1 the reply's 01F4 and 00FA are thousandths and become the floats 0.5 and
             // 0.25. They take eight bytes instead of four, which moves the copied bytes to offset
             // 16 and explains 24 against 20.
             memset(r.raw, 0, sizeof r.raw);
             return NET_VIG_GetTrackMode(u, 1, r.raw);
         },
         0x10004A, Hex("00000001"), Hex("00000014 01 00 0000 01F400FA 1122334455667788"), TRUE, 0,
         [] { EXPECT_EQ(Head(r.raw, 24), Hex("18000000 01000000 0000003F 0000803E 1122334455667788")); }},
        {"GetVCADrawMode",
         [](LONG u) {
             // Four of the eight bytes behind the size are used in this mode. The device's 0xAA
             // bytes must come out as zeros, and byte 12, the first behind the record, must still
             // be 0xEE.
             memset(r.raw, 0xEE, sizeof r.raw);
             return NET_VIG_GetVCADrawMode(u, 1, r.raw);
         },
         0x100046, Hex("00000001"), Hex("0000000C 01020304 AAAAAAAA"), TRUE, 0,
         [] { EXPECT_EQ(Head(r.raw, 13), Hex("0C000000 01020304 00000000 EE")); }},
        {"VerifyCalibration type 2",
         [](LONG u) {
             // The first four bytes go out unchanged. Of the floats 0.5, 0.25, 1.0, 0.5 and 2.0,
             // the first four become 16-bit thousandths and the last a 32-bit one, 2000 = 0x7D0.
             // The reply is such a 32-bit value too.
             Bytes point = Hex("03000000 0000003F 0000803E 0000803F 0000003F 00000040");
             memcpy(r.raw, point.data(), point.size());
             return NET_VIG_VerifyCalibration(u, 2, 1, r.raw, 24, r.calib, sizeof r.calib);
         },
         0x100085, Hex("00000001 03000000 01F400FA 03E801F4 000007D0"), Hex("000007D0"), TRUE, 0,
         [] { EXPECT_EQ(r.calib[0], 2.0f); }},
        {"GetVCAVersion",
         [](LONG u) {
             // Twelve bytes are written: five swapped 16-bit values and two single bytes. The
             // eight zero bytes that end the reply have no place in the record, which the 0xEE at
             // offset 12 shows.
             memset(r.raw, 0xEE, sizeof r.raw);
             return NET_VIG_GetVCAVersion(u, 1, r.raw);
         },
         0x100034, Hex("00000001"), Hex("0001 0002 0003 0004 0005 06 07 0000000000000000"), TRUE, 0,
         [] { EXPECT_EQ(Head(r.raw, 13), Hex("0100 0200 0300 0400 0500 06 07 EE")); }},
        {"GetPtzPosition",
         [](LONG u) {
             memset(r.raw, 0, sizeof r.raw);
             // Index 5 is sent as one byte followed by three zeros. The limit-angle exports for
             // positions send theirs as a big-endian word, 00000003, so the two request heads
             // cannot be shared.
             return NET_VIG_GetPtzPosition(u, 1, 5, r.raw);
         },
         0x100091, Hex("00000001 05000000"), Cat({Hex("07000000"), Zeros(32), Hex("0001000200030004"), Zeros(40)}),
         TRUE, 0,
         [] { EXPECT_EQ(Head(r.raw, 84), Cat({Hex("07000000"), Zeros(32), Hex("0100020003000400"), Zeros(40)})); }},
        {"GetPtzPosition index out of range", [](LONG u) { return NET_VIG_GetPtzPosition(u, 1, 257, r.raw); }, 0, {},
         {}, FALSE, 17, nullptr},
        {"SetPtzPosition",
         [](LONG u) {
             memset(r.raw, 0, sizeof r.raw);
             // In these 84 bytes the four 16-bit values at 36 are swapped; the head byte and the
             // zero areas around them look the same in both forms. This is the reply of the get
             // row turned round.
             Bytes api = Cat({Hex("07000000"), Zeros(32), Hex("0100020003000400"), Zeros(40)});
             memcpy(r.raw, api.data(), api.size());
             return NET_VIG_SetPtzPosition(u, 1, 0, r.raw);
         },
         0x100090, Cat({Hex("00000001 00000000 07000000"), Zeros(32), Hex("0001000200030004"), Zeros(40)}), {}, TRUE,
         0, nullptr},
        {"SetPatrolTrack",
         [](LONG u) {
             memset(r.raw, 0, sizeof r.raw);
             // The size 100 and the 16-bit value behind it are swapped and the single byte 3 is
             // copied. The request carries the full 100 bytes, 93 of them zero here.
             Bytes api = Hex("64000000 0201 03 00000000 00");
             memcpy(r.raw, api.data(), api.size());
             return NET_VIG_SetPatrolTrack(u, 1, 2, r.raw);
         },
         0x100092, Cat({Hex("00000001 02000000 00000064 0102 03"), Zeros(93)}), {}, TRUE, 0, nullptr},
        {"GetPatrolTrack",
         [](LONG u) {
             // The get row accepts a leading size of 100 (0x64). The row after it sends 99 (0x63)
             // in a reply of the right length and expects error 6, so the word itself is checked.
             memset(r.raw, 0, sizeof r.raw);
             return NET_VIG_GetPatrolTrack(u, 1, 0, r.raw);
         },
         0x100093, Hex("00000001 00000000"), Cat({Hex("00000064 0102 03"), Zeros(93)}), TRUE, 0,
         [] { EXPECT_EQ(Head(r.raw, 100), Cat({Hex("64000000 0201 03"), Zeros(93)})); }},
        {"GetPatrolTrack with a wrong size", [](LONG u) { return NET_VIG_GetPatrolTrack(u, 1, 0, r.raw); }, 0x100093,
         Hex("00000001 00000000"), Cat({Hex("00000063"), Zeros(96)}), FALSE, 6, nullptr},
        {"SetPositionLimitAngle",
         [](LONG u) {
             memset(r.raw, 0, sizeof r.raw);
             // The 16-bit values sit at offset 4 here and at offset 28 in the get row, so the two
             // rows together cover different parts of the 56-byte record.
             Bytes api = Hex("09000000 0100020003000400");
             memcpy(r.raw, api.data(), api.size());
             return NET_VIG_SetPositionLimitAngle(u, 1, 3, r.raw);
         },
         0x100096, Cat({Hex("00000001 00000003 09000000 0001000200030004"), Zeros(44)}), {}, TRUE, 0, nullptr},
        {"GetPositionLimitAngle",
         [](LONG u) {
             memset(r.raw, 0, sizeof r.raw);
             return NET_VIG_GetPositionLimitAngle(u, 1, 3, r.raw);
         },
         0x100097, Hex("00000001 00000003"), Cat({Hex("09000000"), Zeros(24), Hex("0001000200030004"), Zeros(20)}),
         TRUE, 0,
         [] { EXPECT_EQ(Head(r.raw, 56), Cat({Hex("09000000"), Zeros(24), Hex("0100020003000400"), Zeros(20)})); }},
        {"SetPatrolLimitAngle",
         [](LONG u) {
             memset(r.raw, 0, sizeof r.raw);
             // With an empty record the row checks the request head: here index 1 is a single byte
             // followed by zeros, unlike the position limit above.
             return NET_VIG_SetPatrolLimitAngle(u, 1, 1, r.raw);
         },
         0x100098, Cat({Hex("00000001 01000000"), Zeros(56)}), {}, TRUE, 0, nullptr},
        {"GetPatrolLimitAngle",
         [](LONG u) {
             memset(r.raw, 0, sizeof r.raw);
             return NET_VIG_GetPatrolLimitAngle(u, 1, 1, r.raw);
         },
         0x100099, Hex("00000001 01000000"), Cat({Hex("05000000 0A0B"), Zeros(50)}), TRUE, 0,
         [] { EXPECT_EQ(Head(r.raw, 6), Hex("05000000 0B0A")); }},
        {"GetPositionRule",
         [](LONG u) {
             memset(r.raw, 0, sizeof r.raw);
             return NET_VIG_GetPositionRule(u, 1, 0, r.raw);
         },
         0x100067, Hex("00000001 00000000"), Cat({Hex("00000774 06"), Zeros(83), Hex("000006CC 0A0B0C"), Zeros(1813)}),
         TRUE, 0,
         [] {
             // Both sizes are replaced by those of the caller's record: 0x774 (1908) becomes 0xCF4
             // (3316), and the inner 0x6CC (1740) at offset 88 becomes 0xC4C (3148).
             EXPECT_EQ(Head(r.raw, 8), Hex("F40C0000 06000000"));
             EXPECT_EQ(Bytes(r.raw + 88, r.raw + 95), Hex("4C0C0000 0A0B0C"));
         }},
        {"GetPositionRule with a wrong size", [](LONG u) { return NET_VIG_GetPositionRule(u, 1, 0, r.raw); },
         0x100067, Hex("00000001 00000000"), Cat({Hex("00000773"), Zeros(1904)}), FALSE, 6, nullptr},
        {"SetPositionRule",
         [](LONG u) {
             // Both size fields are left at zero, yet the request carries 0x774 and 0x6CC: the
             // library writes the device sizes itself and does not take them from the record.
             memset(r.raw, 0, sizeof r.raw);
             r.raw[4] = 6;
             return NET_VIG_SetPositionRule(u, 1, 0, r.raw);
         },
         0x100066, Cat({Hex("00000001 00000000 00000774 06"), Zeros(83), Hex("000006CC"), Zeros(1816)}), {}, TRUE, 0,
         nullptr},
        {"GetPositionRule_V41 of a device without the newer commands",
         [](LONG u) {
             // The device version is the new one, but the simulated device does not offer the V41
             // commands, so the export falls back to 0x100067 and converts the older reply into
             // the larger record.
             memset(r.raw, 0xEE, sizeof r.raw);
             return NET_VIG_GetPositionRule_V41(u, 1, 0, r.raw);
         },
         0x100067, Hex("00000001 00000000"),
         Cat({Hex("00000774 06"), Zeros(83), Hex("000006CC 0A0B0C"), Zeros(1813)}), TRUE, 0,
         [] {
             // The V41 record: size 0, the PTZ information, the first two head bytes of the rule set.
             EXPECT_EQ(Head(r.raw, 8), Hex("00000000 06000000"));
             // The reply has 0A 0B 0C behind the inner size. The first two are kept and the third
             // is dropped, as the older rule set has no further counterpart carried over here.
             EXPECT_EQ(Bytes(r.raw + 88, r.raw + 96), Hex("00000000 0A0B0000"));
             // 5171 is the last byte of the V41 record and was cleared; 5172 is the first behind
             // it and must keep its 0xEE.
             EXPECT_EQ(r.raw[5171], 0);
             EXPECT_EQ(r.raw[5172], 0xEE);
         }},
        {"SetPositionRule_V41 of a device without the newer commands",
         [](LONG u) {
             memset(r.raw, 0, sizeof r.raw);
             r.raw[4] = 6;
             // This byte lies in the part of the V41 record that the older command cannot carry.
             // The expected request is the same as for SetPositionRule, so the 9 is dropped
             // without an error.
             r.raw[5092] = 9;
             return NET_VIG_SetPositionRule_V41(u, 1, 0, r.raw);
         },
         0x100066, Cat({Hex("00000001 00000000 00000774 06"), Zeros(83), Hex("000006CC"), Zeros(1816)}), {}, TRUE, 0,
         nullptr},
        // Device discovery and record labels.
        {"GetMirnInfoList",
         [](LONG u) {
             memset(r.mirnList, 0xEE, sizeof r.mirnList);
             return NET_VIG_GetMirnInfoList(u, r.mirnList);
         },
         0x1110E6, {}, Cat({Hex("00000002"), mirnFirst, mirnSecond}), TRUE, 0,
         [] {
             // 0x0003BC0C is 244748. The device sends the count as a 32-bit word, but the caller's
             // record holds it in the two bytes behind the size.
             EXPECT_EQ(Head(r.mirnList, 6), Hex("0CBC0300 0200")) << "size 244748, a 16-bit count";
             EXPECT_EQ(Bytes(r.mirnList + 12, r.mirnList + 12 + 956), mirn.api);
             // The expected second entry is built by hand: ten address texts and the serial text,
             // everything else zero, since the record held 0xEE before the call.
             Bytes second = Zeros(956);
             PutText(second, 0, "0.0.0.0");
             PutText(second, 16, "::");
             for (int i = 0; i < 4; ++i) {
                 PutText(second, 220 + 144 * i, "0.0.0.0");
                 PutText(second, 236 + 144 * i, "::");
             }
             PutText(second, 148, "serial-2");
             EXPECT_EQ(Bytes(r.mirnList + 968, r.mirnList + 968 + 956), second);
         }},
        {"UpdateMirnInfo",
         [](LONG u) {
             Bytes entry = mirn.api;
             // The request is the 104-byte head made from the update record, followed by the
             // 256-byte entry: 360 bytes, the reverse of what GetMirnInfoList reads for an entry.
             return NET_VIG_UpdateMirnInfo(u, update.data(), entry.data());
         },
         0x1110E7, Cat({updateHead, mirn.wire}), {}, TRUE, 0, nullptr},
        {"DelRecordLabel",
         [](LONG u) {
             Bytes del = DelLabelRecord();
             return NET_VIG_DelRecordLabel(u, del.data());
         },
         0x111157, DelLabelRequest(), {}, TRUE, 0, nullptr},
    };
    RunCases(*m_sim, u, cases);
}

// Four errors appear in the rows: 17 for arguments refused before sending, 6 for a reply whose
// length or leading size is wrong, and 1 and 23 for the device's own statuses 3 and 13.
TEST_F(ConfigCommandExportTest, RepliesAndArgumentsTheExportsRefuse) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    static Records r;
    // Zeroed this time because some rows pass r.raw and r.calib as input, and their contents must
    // be defined.
    memset(&r, 0, sizeof r);
    Bytes ipcBadLength = Zeros(1016);
    // The buffer has the right 1016 bytes and just the length word says 1015, so this row fails on
    // the word and not on the number of bytes received.
    Put(ipcBadLength, 0, "000003F7");
    // One disk needs 4 + 52 = 56 bytes and this reply has 57. A later row does the opposite,
    // announcing 256 entries, as many as the record holds, and sending none; the count and the
    // length must agree exactly.
    Bytes diskExtra = Cat({Hex("00000001"), Zeros(52), Hex("00")});
    Bytes mobile67 = Zeros(68);
    Put(mobile67, 0, "00000043");
    Bytes size181 = framefix::Client().wire;
    // 0xB5 is 181, one more than the 180 bytes of this device record, while the length received
    // stays correct.
    Put(size181, 0, "000000B5");
    const std::vector<Case> cases = {
        {"GetRtspConfig record size 59", [](LONG u) { return NET_VIG_GetRtspConfig(u, 0, &r.rtsp, 59); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"GetRtspConfig leading length 61", [](LONG u) { return NET_VIG_GetRtspConfig(u, 0, &r.rtsp, 60); }, 0x20C02,
         {}, Cat({Hex("0000003D"), Zeros(56)}), FALSE, 6, nullptr},
        {"SetRtspConfig size field 59",
         [](LONG u) {
             NET_VIG_RTSPCFG c = {};
             // The size argument is the valid 60, so it is the field inside the record that is
             // refused. The export checks both.
             c.dwSize = 59;
             return NET_VIG_SetRtspConfig(u, 0, &c, 60);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"SetRtspConfig null", [](LONG u) { return NET_VIG_SetRtspConfig(u, 0, nullptr, 60); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"GetScaleCFG three bytes", [](LONG u) { return NET_VIG_GetScaleCFG(u, &r.word); }, 0x20A04, {}, Hex("000001"),
         FALSE, 6, nullptr},
        {"GetScaleCFG null", [](LONG u) { return NET_VIG_GetScaleCFG(u, nullptr); }, 0, {}, {}, FALSE, 17, nullptr},
        {"GetScaleCFG_V30 16 bytes", [](LONG u) { return NET_VIG_GetScaleCFG_V30(u, &r.scale); }, 0x110180, {},
         Cat({Hex("00000014"), Zeros(12)}), FALSE, 6, nullptr},
        {"GetScaleCFG_V30 leading length 21", [](LONG u) { return NET_VIG_GetScaleCFG_V30(u, &r.scale); }, 0x110180,
         {}, Cat({Hex("00000015"), Zeros(16)}), FALSE, 6, nullptr},
        {"SetATMPortCFG port 0", [](LONG u) { return NET_VIG_SetATMPortCFG(u, 0); }, 0, {}, {}, FALSE, 17, nullptr},
        {"GetSceneMode three bytes", [](LONG u) { return NET_VIG_GetSceneMode(u, 1, &r.word); }, 0x1000B9,
         Hex("00000001"), Hex("000001"), FALSE, 6, nullptr},
        {"VerifyCalibration type 4",
         [](LONG u) { return NET_VIG_VerifyCalibration(u, 4, 1, r.calib, 8, r.calib, 16); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"VerifyCalibration input size 0",
         [](LONG u) { return NET_VIG_VerifyCalibration(u, 1, 1, r.calib, 0, r.calib, 16); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"VerifyCalibration output shorter than a rectangle",
         [](LONG u) { return NET_VIG_VerifyCalibration(u, 1, 1, r.calib, 8, r.calib, 12); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"VerifyCalibration six bytes back",
         [](LONG u) {
             // The arguments are valid, so the request is sent and the failure comes from the
             // reply: six bytes where four 16-bit values need eight.
             float point[2] = {0, 0};
             return NET_VIG_VerifyCalibration(u, 1, 1, point, 8, r.calib, 16);
         },
         0x100084, Hex("00000001 0000 0000"), Hex("000000000000"), FALSE, 6, nullptr},
        {"GetIPCProtoList leading length 1015", [](LONG u) { return NET_VIG_GetIPCProtoList(u, &r.ipc); }, 0x1110C0, {},
         ipcBadLength, FALSE, 6, nullptr},
        {"GetIPCProtoList refused otherwise", [](LONG u) { return NET_VIG_GetIPCProtoList(u, &r.ipc); }, 0x1110C0, {},
         {}, FALSE, 1, nullptr, 3},
        {"GetIPCProtoList null", [](LONG u) { return NET_VIG_GetIPCProtoList(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"GetDiskList one byte more than the count says", [](LONG u) { return NET_VIG_GetDiskList(u, &r.disks); },
         0x1110E5, {}, diskExtra, FALSE, 6, nullptr},
        {"GetDiskList count without entries", [](LONG u) { return NET_VIG_GetDiskList(u, &r.disks); }, 0x1110E5, {},
         Hex("00000100"), FALSE, 6, nullptr},
        {"GetDiskList null", [](LONG u) { return NET_VIG_GetDiskList(u, nullptr); }, 0, {}, {}, FALSE, 17, nullptr},
        {"GetMirnInfoList one byte more than the count says",
         [](LONG u) { return NET_VIG_GetMirnInfoList(u, r.mirnList); }, 0x1110E6, {},
         Cat({Hex("00000001"), Zeros(257)}), FALSE, 6, nullptr},
        {"GetMirnInfoList null", [](LONG u) { return NET_VIG_GetMirnInfoList(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"UpdateMirnInfo without update record", [](LONG u) { return NET_VIG_UpdateMirnInfo(u, nullptr, r.raw); }, 0,
         {}, {}, FALSE, 17, nullptr},
        {"UpdateMirnInfo without entry", [](LONG u) { return NET_VIG_UpdateMirnInfo(u, r.raw, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"DelRecordLabel null", [](LONG u) { return NET_VIG_DelRecordLabel(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"GetMobileDevStatus leading length 67", [](LONG u) { return NET_VIG_GetMobileDevStatus(u, 1, &r.mobile); },
         0x111071, Hex("00000001"), mobile67, FALSE, 6, nullptr},
        {"InquiryRecordTimeSpan condition size 67",
         [](LONG u) {
             NET_VIG_RECORD_TIMESPAN_COND c = {};
             c.dwSize = 67;
             return NET_VIG_InquiryRecordTimeSpan(u, 1, &c, &r.span);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"InquiryRecordTimeSpan without result",
         [](LONG u) {
             NET_VIG_RECORD_TIMESPAN_COND c = {};
             // A valid condition, which leaves the null result pointer as the one reason for the
             // refusal.
             c.dwSize = 68;
             return NET_VIG_InquiryRecordTimeSpan(u, 1, &c, nullptr);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"GetTransparentParam without output", [](LONG u) { return NET_VIG_GetTransparentParam(u, r.raw, 2, nullptr, 8); },
         0, {}, {}, FALSE, 17, nullptr},
        {"SetTransparentParam size 0", [](LONG u) { return NET_VIG_SetTransparentParam(u, r.raw, 0); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"ModifyRecordLabel null", [](LONG u) { return NET_VIG_ModifyRecordLabel(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"GetPtzPosition index 257", [](LONG u) { return NET_VIG_GetPtzPosition(u, 1, 257, r.raw); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"GetPtzPosition index -1", [](LONG u) { return NET_VIG_GetPtzPosition(u, 1, -1, r.raw); }, 0, {}, {}, FALSE,
         17, nullptr},
        {"GetUpnpNatState null", [](LONG u) { return NET_VIG_GetUpnpNatState(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"ClientGetframeformat 179 bytes", [](LONG u) { return NET_VIG_ClientGetframeformat(u, r.raw); }, 0x40200,
         {}, OneShort(framefix::Client().wire), FALSE, 6, nullptr},
        {"ClientGetframeformat device size word 181",
         [](LONG u) {
             // A known pattern lets the check show that the device's size word is tested before
             // anything is written to the caller's record.
             memset(r.raw, 0x5A, 192);
             return NET_VIG_ClientGetframeformat(u, r.raw);
         },
         0x40200, {}, size181, FALSE, 6,
         [] { EXPECT_EQ(Head(r.raw, 192), Bytes(192, 0x5A)) << "the record is untouched"; }},
        {"ClientGetframeformat null", [](LONG u) { return NET_VIG_ClientGetframeformat(u, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"ClientSetframeformat size field 191",
         [](LONG u) {
             Bytes api = framefix::Client().api;
             // Changes the low byte of the little-endian size from 192 to 191; the other three
             // size bytes are zero.
             api[0] = 191;
             return NET_VIG_ClientSetframeformat(u, api.data());
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"ClientGetframeformat_V30 227 bytes", [](LONG u) { return NET_VIG_ClientGetframeformat_V30(u, r.raw); },
         0x110080, {}, OneShort(framefix::ClientV30().wire), FALSE, 6,
         nullptr},
        {"ClientSetframeformat_V30 size field 347",
         [](LONG u) {
             Bytes api = framefix::ClientV30().api;
             // 348 is 0x15C, so replacing the low byte with 0x5B and leaving the 0x01 above it
             // gives 0x15B, which is 347.
             api[0] = 0x5B;
             return NET_VIG_ClientSetframeformat_V30(u, api.data());
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"GetAtmFrameFormat_V30 1907 bytes", [](LONG u) { return NET_VIG_GetAtmFrameFormat_V30(u, 1, r.raw); },
         0x110080, Hex("00000001"), OneShort(framefix::Atm().wire), FALSE, 6,
         nullptr},
        {"GetAtmFrameFormat_V30 null", [](LONG u) { return NET_VIG_GetAtmFrameFormat_V30(u, 1, nullptr); }, 0, {},
         {}, FALSE, 17, nullptr},
        {"SetAtmFrameFormat_V30 null", [](LONG u) { return NET_VIG_SetAtmFrameFormat_V30(u, 1, nullptr); }, 0, {},
         {}, FALSE, 17, nullptr},
        {"GetAtmProtocol 36919 bytes", [](LONG u) { return NET_VIG_GetAtmProtocol(u, &r.atmProtocol); }, 0x110082,
         {}, Zeros(36919), FALSE, 6, nullptr},
        {"GetAtmProtocol null", [](LONG u) { return NET_VIG_GetAtmProtocol(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"a device refusal keeps its error", [](LONG u) { return NET_VCA_RestartLib(u, 1); }, 0x10004F,
         Hex("00000001"), {}, FALSE, 23, nullptr, 13},
    };
    RunCases(*m_sim, u, cases);

    // A user id that is not logged in: its error, nothing sent.
    const size_t before = Requests().size();
    EXPECT_EQ(NET_VIG_UpdateRecordIndex(u + 1, 1), FALSE);
    // The exact code is left open; the test requires just that the call does not fail without
    // setting an error.
    EXPECT_NE(LastError(), 0);
    EXPECT_EQ(Requests().size(), before);
}

TEST_F(ConfigCommandExportTest, UnsupportedProtocolListIsAnsweredFromTheBuiltInTable) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    Script(0x1110C0, {}, 13);  // status 13: not supported (error 23)
    NET_VIG_IPC_PROTO_LIST list;
    // On this path the library writes the first three entries, the size, the count and the two
    // trailing words. The filler shows the difference from a real reply, which clears the record
    // first.
    memset(&list, 0xEE, sizeof list);
    // The refusal turns into a success and the last error is 0. That holds for status 13; with
    // status 3 the same call fails with error 1, as the refusal test expects.
    ASSERT_EQ(NET_VIG_GetIPCProtoList(u, &list), TRUE);
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(list.dwSize, 1016u);
    EXPECT_EQ(list.dwCount, 3u);
    const char *names[3] = {"Veylantix", "Panasonic", "Sony"};
    for (DWORD i = 0; i < 3; ++i) {
        // The types of the built-in entries equal their positions, 0 to 2.
        EXPECT_EQ(list.struProto[i].dwType, i);
        EXPECT_STREQ(list.struProto[i].sName, names[i]);
    }
    EXPECT_EQ(list.dwValue1, 0u);
    EXPECT_EQ(list.dwValue2, 0u);
    EXPECT_EQ(list.struProto[3].dwType, 0xEEEEEEEEu) << "the other entries are left as they were";
}

TEST_F(ConfigCommandExportTest, OlderDevicesTakeTheOlderCommands) {
    const LONG u = LoginTo(kOldVersion);
    ASSERT_GE(u, 0);
    static Records r;
    memset(&r, 0xEE, sizeof r);
    // A wrong reply length is not reported alike in these rows: the older scale command gives
    // error 43, where the newer one gives 6, while a short older frame format still gives 6.
    const std::vector<Case> cases = {
        {"GetScaleCFG_V30, older command", [](LONG u) { return NET_VIG_GetScaleCFG_V30(u, &r.scale); }, 0x20A04, {},
         Hex("00000009"), TRUE, 0,
         [] {
             // The older reply is a single word, 9, which becomes dwScale. dwValue and the
             // reserved bytes have no source and must be zero, so the whole record is compared.
             NET_VIG_SCALECFG want = {};
             want.dwSize = 20;
             want.dwScale = 9;
             EXPECT_EQ(BytesOf(r.scale), BytesOf(want)) << "the record is cleared";
         }},
        {"GetScaleCFG_V30 of the wrong length", [](LONG u) { return NET_VIG_GetScaleCFG_V30(u, &r.scale); }, 0x20A04,
         {}, Hex("00000009 00000000"), FALSE, 43, nullptr},
        {"SetScaleCFG_V30, older command",
         [](LONG u) {
             // 6 is sent as the older command's single word; the 7 in dwValue has no place in that
             // request and is left out.
             NET_VIG_SCALECFG c = {20, 6, 7, {0}};
             return NET_VIG_SetScaleCFG_V30(u, &c);
         },
         0x20A05, Hex("00000006"), {}, TRUE, 0, nullptr},
        {"ClientGetframeformat_V30, older command",
         [](LONG u) {
             // The reply is the same older record that ClientGetframeformat reads, now widened
             // into all 348 bytes of the V30 form.
             memset(r.raw, 0xEE, 348);
             return NET_VIG_ClientGetframeformat_V30(u, r.raw);
         },
         0x40200, {}, framefix::Client().wire, TRUE, 0,
         [] { EXPECT_EQ(Head(r.raw, 348), framefix::ClientAsV30()); }},
        {"ClientGetframeformat_V30, older command, 179 bytes",
         [](LONG u) { return NET_VIG_ClientGetframeformat_V30(u, r.raw); }, 0x40200, {},
         OneShort(framefix::Client().wire), FALSE, 6, nullptr},
        {"ClientSetframeformat_V30, older command",
         [](LONG u) {
             // The widened record must shrink back to the very bytes it came from, so this row is
             // the inverse of the one that reads it.
             Bytes v30 = framefix::ClientAsV30();
             return NET_VIG_ClientSetframeformat_V30(u, v30.data());
         },
         0x40201, framefix::Client().wire, {}, TRUE, 0, nullptr},
        {"ClientSetframeformat_V30, older command, size field 347",
         [](LONG u) {
             Bytes v30 = framefix::ClientAsV30();
             // Gives a size of 347 (0x15B) as above. The V30 size is required even though the
             // record sent would have the older layout.
             v30[0] = 0x5B;
             return NET_VIG_ClientSetframeformat_V30(u, v30.data());
         },
         0, {}, {}, FALSE, 17, nullptr},
    };
    RunCases(*m_sim, u, cases);

    // The ATM protocol list of older devices is built in; nothing is sent.
    const size_t before = Requests().size();
    // Static because of its 36920 bytes.
    static NET_VIG_ATM_PROTOCOL p;
    memset(&p, 0xEE, sizeof p);
    ASSERT_EQ(NET_VIG_GetAtmProtocol(u, &p), TRUE);
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(Requests().size(), before);
    EXPECT_EQ(p.dwSize, 36920u);
    EXPECT_EQ(p.struList1.dwCount, 1u);
    // The single entry of the first list has the id 1025, while the samples from the second list
    // have ids equal to their positions, 13 and 24.
    EXPECT_EQ(p.struList1.struEntry[0].dwId, 1025u);
    EXPECT_STREQ(p.struList1.struEntry[0].sName, "Custom");
    EXPECT_EQ(p.struList2.dwCount, 25u);
    EXPECT_STREQ(p.struList2.struEntry[0].sName, "NCR");
    EXPECT_EQ(p.struList2.struEntry[13].dwId, 13u);
    EXPECT_STREQ(p.struList2.struEntry[13].sName, "Mini-Banl");
    EXPECT_EQ(p.struList2.struEntry[24].dwId, 24u);
    EXPECT_STREQ(p.struList2.struEntry[24].sName, "NXS");
    // Names outside ASCII in the GBK code page (ids 10 and 20).
    EXPECT_EQ(Bytes(p.struList2.struEntry[10].sName, p.struList2.struEntry[10].sName + 5), Hex("E2F9BBAF00"));
    EXPECT_EQ(Bytes(p.struList2.struEntry[20].sName, p.struList2.struEntry[20].sName + 11),
              Hex("C7E0BAFECCA9C0FBCCD800"));
    // The list has 25 entries, so index 25 is the first unused one. The record held 0xEE before,
    // which means that this path clears it, unlike the built-in camera protocol list.
    EXPECT_EQ(p.struList2.struEntry[25].dwId, 0u) << "the rest is zero";
    EXPECT_EQ(p.byRes[0], 0);
}

// Older devices: the ATM frame format is the older client record with the
// ATM port read and written by its own command.
TEST_F(ConfigCommandExportTest, OlderDevicesKeepTheAtmPortApart) {
    const LONG u = LoginTo(kOldVersion);
    ASSERT_GE(u, 0);
    static BYTE record[2084];
    struct PortCase {
        const char *name;
        Bytes portReply;
        uint32_t portStatus;
        BOOL result;
        int error;
        // Whether the expected record holds the port from the port reply or the one that the
        // conversion of the older record leaves.
        bool portSet;
    };
    // The get tolerates a refused port command and still succeeds with error 0, but a port reply
    // that arrives with the wrong length fails the whole call with error 6.
    const PortCase gets[] = {
        {"port 0x1F41", Hex("1F41 0000"), 1, TRUE, 0, true},
        {"port command refused: the port stays as converted", {}, 13, TRUE, 0, false},
        {"port reply of two bytes", Hex("1F41"), 1, FALSE, 6, false},
    };
    for (const PortCase &c : gets) {
        SCOPED_TRACE(c.name);
        Script(0x40200, framefix::OlderClientForAtm());
        Script(0x20A06, c.portReply, c.portStatus);
        memset(record, 0xEE, sizeof record);
        // Taken anew in each round, since the log also holds the requests of the rounds before.
        const size_t before = Requests().size();
        EXPECT_EQ(NET_VIG_GetAtmFrameFormat_V30(u, 2, record), c.result);
        EXPECT_EQ(LastError(), c.error);
        const std::vector<Request> sent = Requests();
        // Fatal, because the lines below index both requests.
        ASSERT_EQ(sent.size(), before + 2);
        EXPECT_EQ(sent[before].command, 0x40200u);
        EXPECT_EQ(sent[before].content, Bytes{});
        EXPECT_EQ(sent[before + 1].command, 0x20A06u);
        EXPECT_EQ(sent[before + 1].content, Bytes{});
        // After a failed call the contents of the record are left unspecified.
        if (c.result) {
            EXPECT_EQ(Bytes(record, record + sizeof record), framefix::OlderClientAsAtm(c.portSet));
        }
    }

    // A short older record: the port is not asked for.
    Script(0x40200, Zeros(179));
    size_t before = Requests().size();
    EXPECT_EQ(NET_VIG_GetAtmFrameFormat_V30(u, 2, record), FALSE);
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(Requests().size(), before + 1);

    // A set sends the port first, then the older record.
    Script(0x20A07, {});
    Script(0x40201, {});
    Bytes atm = framefix::OlderClientAsAtm(true);
    before = Requests().size();
    ASSERT_EQ(NET_VIG_SetAtmFrameFormat_V30(u, 2, atm.data()), TRUE) << LastError();
    std::vector<Request> sent = Requests();
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(sent[before].command, 0x20A07u);
    // The port 0x1F41 is big-endian in the first two bytes, with two zero bytes behind it, the
    // same form that SetATMPortCFG sends.
    EXPECT_EQ(sent[before].content, Hex("1F41 0000"));
    EXPECT_EQ(sent[before + 1].command, 0x40201u);
    EXPECT_EQ(sent[before + 1].content, framefix::AtmAsOlderClient());

    // A refused port ends the set before the record goes out.
    Script(0x20A07, {}, 13);
    before = Requests().size();
    EXPECT_EQ(NET_VIG_SetAtmFrameFormat_V30(u, 2, atm.data()), FALSE);
    EXPECT_EQ(LastError(), 23);
    sent = Requests();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent[before].command, 0x20A07u);
}

TEST_F(ConfigCommandExportTest, SetThenGetAgainstTheDeviceStore) {
    const LONG u = LoginTo(kNewVersion);
    ASSERT_GE(u, 0);
    // From here the device answers from its own stored settings, so a value that was set must come
    // back through both conversions.
    devsim::InstallConfigCommands(*m_sim, 4);

    NET_VIG_RTSPCFG rtsp;
    ASSERT_EQ(NET_VIG_GetRtspConfig(u, 0, &rtsp, sizeof rtsp), TRUE) << LastError();
    EXPECT_EQ(rtsp.wPort, 554) << "the device's initial port";
    // The record from the get is reused, which also gives the set the size field of 60 that it
    // demands.
    rtsp.wPort = 8554;
    ASSERT_EQ(NET_VIG_SetRtspConfig(u, 0, &rtsp, sizeof rtsp), TRUE) << LastError();
    // Overwritten so that the second get has to supply the values and cannot pass on what the set
    // left behind.
    memset(&rtsp, 0xEE, sizeof rtsp);
    ASSERT_EQ(NET_VIG_GetRtspConfig(u, 0, &rtsp, sizeof rtsp), TRUE) << LastError();
    EXPECT_EQ(rtsp.dwSize, 60u);
    EXPECT_EQ(rtsp.wPort, 8554);

    NET_VIG_SCALECFG scale = {20, 3, 4, {0}};
    ASSERT_EQ(NET_VIG_SetScaleCFG_V30(u, &scale), TRUE) << LastError();
    memset(&scale, 0xEE, sizeof scale);
    ASSERT_EQ(NET_VIG_GetScaleCFG_V30(u, &scale), TRUE) << LastError();
    EXPECT_EQ(scale.dwSize, 20u);
    EXPECT_EQ(scale.dwScale, 3u);
    EXPECT_EQ(scale.dwValue, 4u);

    ASSERT_EQ(NET_VIG_SetATMPortCFG(u, 9000), TRUE) << LastError();
    WORD port = 0;
    ASSERT_EQ(NET_VIG_GetATMPortCFG(u, &port), TRUE) << LastError();
    EXPECT_EQ(port, 9000);

    ASSERT_EQ(NET_VIG_SetSceneMode(u, 2, 5), TRUE) << LastError();
    // 99 is neither of the expected answers, so a get that wrote nothing would be noticed. Before
    // the second get the variable holds 5, which serves the same purpose for the 0 expected there.
    DWORD mode = 99;
    ASSERT_EQ(NET_VIG_GetSceneMode(u, 2, &mode), TRUE) << LastError();
    EXPECT_EQ(mode, 5u);
    ASSERT_EQ(NET_VIG_GetSceneMode(u, 3, &mode), TRUE) << LastError();
    EXPECT_EQ(mode, 0u) << "another channel keeps its own mode";

    static NET_VIG_DISK_LIST disks;
    ASSERT_EQ(NET_VIG_GetDiskList(u, &disks), TRUE) << LastError();
    EXPECT_EQ(disks.dwCount, 1u);
    EXPECT_STREQ(disks.struDisk[0].sName, "disk 1");
    EXPECT_EQ(disks.struDisk[0].dwValue, 500u);
}

TEST(ConfigCommandTable, RowsAreConsistentAndEveryExportHasOne) {
    std::string why;
    EXPECT_TRUE(cfgcmd::ValidateRows(&why)) << why;
    // Kept by hand: a new export must be added here, since the test looks up these names and does
    // not report rows that are missing from the list.
    const char *exports[] = {
        "NET_VIG_GetRtspConfig", "NET_VIG_SetRtspConfig", "NET_VIG_SetScaleCFG", "NET_VIG_GetScaleCFG",
        "NET_VIG_GetScaleCFG_V30", "NET_VIG_SetScaleCFG_V30", "NET_VIG_SetATMPortCFG", "NET_VIG_GetATMPortCFG",
        "NET_VIG_SetTrackMode", "NET_VIG_GetTrackMode", "NET_VCA_RestartLib", "NET_VIG_GetVCADrawMode",
        "NET_VIG_SetVCADrawMode", "NET_VIG_SetBehaviorParamKey", "NET_VIG_GetBehaviorParamKey",
        "NET_VIG_ResetCounter", "NET_VIG_VerifyCalibration", "NET_VIG_GetVCAVersion", "NET_VIG_SetSceneMode",
        "NET_VIG_GetSceneMode", "NET_VIG_ClientGetframeformat", "NET_VIG_ClientSetframeformat",
        "NET_VIG_ClientGetframeformat_V30", "NET_VIG_ClientSetframeformat_V30", "NET_VIG_GetAtmFrameFormat_V30",
        "NET_VIG_SetAtmFrameFormat_V30", "NET_VIG_GetAtmProtocol", "NET_VIG_GetIPCProtoList",
        "NET_VIG_GetTransparentParam", "NET_VIG_SetTransparentParam", "NET_VIG_GetPtzPosition",
        "NET_VIG_SetPtzPosition", "NET_VIG_SetPatrolTrack", "NET_VIG_GetPatrolTrack",
        "NET_VIG_SetPositionLimitAngle", "NET_VIG_GetPositionLimitAngle", "NET_VIG_SetPatrolLimitAngle",
        "NET_VIG_GetPatrolLimitAngle", "NET_VIG_GetPositionRule", "NET_VIG_SetPositionRule",
        "NET_VIG_GetPositionRule_V41", "NET_VIG_SetPositionRule_V41", "NET_VIG_GetDiskList",
        "NET_VIG_GetMirnInfoList", "NET_VIG_UpdateMirnInfo", "NET_VIG_DelRecordLabel", "NET_VIG_ModifyRecordLabel",
        "NET_VIG_InquiryRecordTimeSpan", "NET_VIG_UpdateRecordIndex", "NET_VIG_GetUpnpNatState",
        "NET_VIG_GetMobileDevStatus",
    };
    // Not fatal, so one run names all the exports that lack a row.
    for (const char *name : exports) EXPECT_NE(cfgcmd::FindRow(name), nullptr) << name;
    // The commands, time-outs and index ranges the exports are specified with.
    struct Want {
        // The suffix "/old" selects the separate row that an export uses for older devices, with
        // its own command.
        const char *row;
        uint32_t command;
        uint32_t timeOutMs;
        // 256 is the highest index the PTZ position and patrol track rows accept, which is why 257
        // is refused elsewhere in these tests. The other rows listed have -1, among them
        // GetDiskList, which takes no index.
        int32_t indexMax;
    };
    const Want wants[] = {
        {"NET_VIG_GetDiskList", 0x1110E5, 30000, -1},    {"NET_VIG_GetPtzPosition", 0x100091, 0, 256},
        {"NET_VIG_GetPatrolTrack", 0x100093, 0, 256},    {"NET_VIG_GetScaleCFG_V30/old", 0x20A04, 0, -1},
        {"NET_VIG_GetPositionRule_V41/old", 0x100067, 0, -1}, {"NET_VIG_GetAtmFrameFormat_V30/old", 0x40200, 0, -1},
    };
    for (const Want &w : wants) {
        const cfgcmd::Row *row = cfgcmd::FindRow(w.row);
        // Fatal because the row is dereferenced next; a missing row therefore also ends the checks
        // of those after it.
        ASSERT_NE(row, nullptr) << w.row;
        EXPECT_EQ(row->command, w.command) << w.row;
        EXPECT_EQ(row->timeOutMs, w.timeOutMs) << w.row;
        EXPECT_EQ(row->indexMax, w.indexMax) << w.row;
    }
}

}  // namespace
