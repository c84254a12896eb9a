// The analysis, traffic and 1145-group commands of the configuration exports
// against a simulated analysis device: every command's record read, written
// back and read again through NET_VIG_GetDVRConfig / NET_VIG_SetDVRConfig,
// with the channel sent where the command carries it; the second-generation
// rule commands and their fallback for devices without them.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimConfig.h"
#include "DevSimConfigVca.h"
#include "LoginTestUtil.h"
#include "config/ConfigTestUtil.h"

namespace {

using configtest::FirstDifference;
using configtest::Hex;
using configtest::Put;
using configtest::PutLE32;
using devsim::LoginConfig;
using devsim::Request;
using logintest::Bytes;
using logintest::LastError;

// Checks configuration commands by passing records through the public get and set calls while a
// simulated device holds the wire form. A table row gives the command numbers, both record sizes,
// the header form and whether a channel word leads the request. The main test builds a wire record
// from the row, seeds the shared store, reads it, writes it back and reads again. The other tests
// cover refused sizes, the batch call and the fallback to first-generation rule commands. The
// store has to be installed in the simulator before a configuration call is made.
enum class Header { U32, Short, None };

// One read command with its optional write partner, and what both sides of the conversion should
// look like.
struct Case {
    const char *name;
    uint32_t get, set;        // SDK commands (0: none)
    uint32_t devGet, devSet;  // device commands
    // Length on the wire without the channel word, and length in the caller's memory; the first
    // row turns 1740 bytes into 3148.
    uint32_t wireSize, apiSize;
    // Whether a big-endian channel word leads the request. The two differ in rows such as 0x5000,
    // which send it with the set but not with the get.
    bool getPrefix, setPrefix;
    Header header;
    bool zeroBody;  // records with thousandths words go out with a zero body
};

// The first row reads as follows: get 153 sends 0x100033 with the channel and set 152 sends
// 0x100032. A row with set 0 is only read.
const Case kCases[] = {
    {"rule set", 153, 152, 0x100033, 0x100032, 1740, 3148, true, true, Header::U32, false},
    {"rule set V2", 5011, 5012, 0x115032, 0x115031, 3596, 5004, true, true, Header::U32, false},
    {"0x2006", 161, 160, 0x100048, 0x100047, 132, 156, true, true, Header::U32, false},
    {"0x2007", 163, 162, 0x10004E, 0x10004D, 7172, 13892, true, true, Header::U32, false},
    {"0x2008", 165, 164, 0x10004C, 0x10004B, 148, 148, false, false, Header::U32, false},
    {"0x2009", 167, 166, 0x100054, 0x100055, 200, 360, true, true, Header::U32, false},
    {"0x200A", 169, 168, 0x100056, 0x100057, 68, 108, true, true, Header::U32, false},
    {"0x200C", 173, 172, 0x10005C, 0x10005D, 5604, 10084, true, true, Header::U32, false},
    {"0x200D", 175, 174, 0x10005E, 0x10005F, 1908, 3028, true, true, Header::U32, false},
    {"0x200E", 177, 176, 0x100061, 0x100060, 31372, 53772, true, true, Header::U32, false},
    {"0x2014", 181, 180, 0x10006E, 0x10006F, 96, 96, true, true, Header::U32, false},
    {"calibration", 183, 182, 0x100081, 0x100080, 260, 260, true, true, Header::U32, true},
    {"0x2011", 185, 184, 0x100083, 0x100082, 80, 128, true, true, Header::U32, false},
    {"0x2013", 187, 186, 0x100086, 0x100087, 252, 492, true, true, Header::U32, false},
    {"filter", 195, 194, 0x10009B, 0x10009A, 20, 36, true, true, Header::None, true},
    {"0x2016", 197, 196, 0x100095, 0x100094, 24, 24, true, true, Header::U32, false},
    {"0x2019", 199, 0, 0x10009C, 0, 44, 44, false, false, Header::None, false},
    {"0x2020 A", 400, 401, 0x1000B0, 0x1000B1, 380, 700, true, true, Header::U32, false},
    {"0x2020 B", 402, 403, 0x1000B2, 0x1000B3, 380, 700, true, true, Header::U32, false},
    {"0x2021", 405, 404, 0x1000B5, 0x1000B4, 2508, 3596, true, true, Header::U32, false},
    {"0x2022", 407, 406, 0x1000B7, 0x1000B6, 1388, 2476, true, true, Header::U32, false},
    {"0x2023", 409, 408, 0x1000BD, 0x1000BC, 812, 1196, true, true, Header::U32, false},
    {"0x2024", 421, 420, 0x1000F1, 0x1000F0, 244, 428, true, true, Header::U32, false},
    {"0x2025", 5001, 5002, 0x115001, 0x115002, 660, 1108, true, true, Header::U32, false},
    {"0x2029", 5005, 5006, 0x115011, 0x115012, 140, 260, true, true, Header::U32, false},
    {"0x2028", 5007, 5008, 0x115013, 0x115014, 836, 836, true, true, Header::U32, false},
    {"0x5060", 5060, 0, 0x115060, 0, 448, 448, true, false, Header::U32, false},
    {"0x5062", 5063, 5064, 0x115063, 0x115064, 64, 64, true, true, Header::U32, false},
    {"0x5063", 5065, 5066, 0x115065, 0x115066, 132, 372, true, true, Header::U32, false},
    {"0x5065", 5069, 0, 0x115069, 0, 11884, 58212, true, false, Header::U32, false},
    {"0x5066", 5070, 5071, 0x11506A, 0x11506B, 168, 168, true, true, Header::U32, false},
    {"0x5069", 5076, 0, 0x115070, 0, 3712, 3712, true, false, Header::U32, false},
    {"0x5008", 1145, 1146, 0x1111FA, 0x1111FB, 216, 456, true, true, Header::U32, false},
    {"0x400A", 1170, 1171, 0x111300, 0x111301, 124, 360, false, false, Header::Short, false},
    {"0x400B", 1172, 0, 0x111304, 0, 132, 608, false, false, Header::None, false},
    {"0x400C", 1173, 1174, 0x111305, 0x111306, 492, 1836, false, false, Header::Short, false},
    {"0x400D", 1175, 0, 0x11130A, 0, 12, 12, false, false, Header::Short, false},
    {"0x5000", 8000, 8001, 0x111800, 0x111801, 104, 104, false, true, Header::Short, false},
    {"0x5001", 8002, 8003, 0x111802, 0x111803, 692, 748, false, true, Header::Short, false},
    {"0x5002", 8004, 8005, 0x111804, 0x111805, 88, 224, false, true, Header::Short, false},
    {"0x5003", 8006, 8007, 0x111806, 0x111807, 60, 116, false, true, Header::Short, false},
    {"0x5004", 8008, 8009, 0x111808, 0x111809, 68, 148, false, true, Header::Short, false},
    {"0x5005", 8010, 8011, 0x111810, 0x111811, 92, 212, false, true, Header::Short, false},
    {"0x5006", 8012, 8013, 0x111812, 0x111813, 20, 20, false, true, Header::Short, false},
    {"0x5007", 8014, 8015, 0x111814, 0x111815, 100, 340, false, true, Header::Short, false},
};

// A device record: its header and a byte pattern (or zeros) behind it.
Bytes WireRecord(const Case &c) {
    // Starts out all zero, so a row with Header::None keeps zeros in its first four bytes whatever
    // the body holds.
    Bytes w(c.wireSize, 0);
    // The pattern starts behind the header: byte 4 is 31, byte 5 is 38, and byte 37 wraps from 262
    // to 6.
    if (!c.zeroBody)
        for (size_t i = 4; i < w.size(); ++i) w[i] = (uint8_t)(i * 7 + 3);
    // Big-endian length: 1740 is 0x6CC and gives 00 00 06 CC.
    if (c.header == Header::U32) {
        w[0] = (uint8_t)(c.wireSize >> 24), w[1] = (uint8_t)(c.wireSize >> 16);
        w[2] = (uint8_t)(c.wireSize >> 8), w[3] = (uint8_t)c.wireSize;
    } else if (c.header == Header::Short) {
        // A 16-bit big-endian length, then 1 and 0: 124 gives 00 7C 01 00. The largest row with
        // this header has 692 bytes, so the length fits.
        w[0] = (uint8_t)(c.wireSize >> 8), w[1] = (uint8_t)c.wireSize, w[2] = 1, w[3] = 0;
    }
    return w;
}

// Adds a record store to the login fixture, so that a test can plant what the device answers and
// look at what a set left there.
class VcaConfigExportTest : public logintest::LoginTest {
protected:
    // Starts the device, fits it with the record store and only then logs in, so the answers are
    // in place before the first configuration call. Returns the login handle, which callers check
    // for a negative value.
    LONG LoginTo(uint8_t ability56) {
        LoginConfig config;
        config.deviceVersion = 0x040028C1;
        // ability56 decides the rule commands: with 0x08 get 5011 travels as 0x115032, with 0x00
        // it travels as 0x100033.
        config.content = devsim::LoginContentWithAbility("DEVSIM-VCA-01", 4, 0, 0, ability56, 0);
        StartDevice(config);
        m_store = devsim::ConfigStore::Create();
        devsim::AddVcaConfigRecords(*m_store);
        m_store->Install(*m_sim);
        devsim::InstallVcaMixedRecords(m_store, *m_sim);
        return LoginAdmin();
    }
    // Records are looked up by the device's get command and a key, which is the channel where the
    // get carries one and 0 elsewhere.
    std::shared_ptr<devsim::ConfigStore> m_store;
};

// Uses one login for all rows. An ASSERT that fails in one row ends the whole test, so the rows
// behind it are then not run.
TEST_F(VcaConfigExportTest, EveryCommandReadWrittenAndReadAgain) {
    const LONG u = LoginTo(0x08);
    ASSERT_GE(u, 0);
    const LONG channel = 3;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // Follows the get, even where only the set carries the channel: the 0x5000 rows write with
        // channel 3 and are still stored under 0.
        const uint32_t key = c.getPrefix ? (uint32_t)channel : 0;
        const Bytes wire = WireRecord(c);
        m_store->Store(c.devGet, key, wire);
        // Four bytes more than the record needs, filled with 0xEE, show a write past its end. The
        // call is told the larger size and must still report apiSize.
        Bytes first(c.apiSize + 4, 0xEE);
        DWORD returned = 0;
        ASSERT_EQ(NET_VIG_GetDVRConfig(u, c.get, channel, first.data(), (DWORD)first.size(), &returned), TRUE)
            << LastError();
        EXPECT_EQ(returned, c.apiSize);
        EXPECT_EQ(first[c.apiSize], 0xEE) << "nothing written behind the record";
        first.resize(c.apiSize);
        const Request asked = Sent(c.devGet).back();
        // The channel goes out big-endian, and a command without it sends an empty body.
        EXPECT_EQ(asked.content, c.getPrefix ? Hex("00000003") : Bytes());
        if (c.header != Header::None) {
            // The caller's size word is in host order and gives the caller's size, not the wire
            // size: 3148 for the first row, where the device sent 1740.
            uint32_t size;
            memcpy(&size, first.data(), 4);
            EXPECT_EQ(size, c.apiSize);
        }
        // Read-only rows are done here.
        if (!c.set) continue;
        // Replaces the seeded record with an empty one, so the checks below can only pass on what
        // the set itself stored.
        m_store->Store(c.devGet, key, Bytes());
        // A copy is handed to the set, which leaves the first read untouched for the comparison at
        // the end.
        Bytes in = first;
        ASSERT_EQ(NET_VIG_SetDVRConfig(u, c.set, channel, in.data(), (DWORD)in.size()), TRUE) << LastError();
        const Request sent = Sent(c.devSet).back();
        // For the first row this is 1740 + 4 = 1744 bytes.
        ASSERT_EQ(sent.content.size(), c.wireSize + (c.setPrefix ? 4 : 0));
        if (c.setPrefix) {
            EXPECT_EQ(Bytes(sent.content.begin(), sent.content.begin() + 4), Hex("00000003"));
        }
        // The store keeps the record without the channel word, so its length is the bare wire
        // size.
        const Bytes stored = m_store->Stored(c.devGet, key);
        ASSERT_EQ(stored.size(), c.wireSize);
        // Only the header is compared on the wire; the body is judged through the second read
        // below.
        EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4), Bytes(wire.begin(), wire.begin() + 4));
        // A different fill from the first buffer's 0xEE: a byte the conversion never writes would
        // hold 0xEE in one read and 0x5A in the other, and so show up as a difference.
        Bytes again(c.apiSize, 0x5A);
        ASSERT_EQ(NET_VIG_GetDVRConfig(u, c.get, channel, again.data(), (DWORD)again.size(), &returned), TRUE)
            << LastError();
        EXPECT_EQ(FirstDifference(again, first), -1) << "read again: first difference";
    }
}

// Covers a record that can only be set, then the error codes for wrong lengths on either side,
// then a command refused locally.
TEST_F(VcaConfigExportTest, SetOnlyRecordAndBadSizes) {
    const LONG u = LoginTo(0x08);
    ASSERT_GE(u, 0);
    // 1176: the short header written, bytes 4-47 copied.
    Bytes in(48, 0);
    PutLE32(in, 0, 48);
    Put(in, 4, "0102030405");
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 1176, 0, in.data(), (DWORD)in.size()), TRUE) << LastError();
    Bytes want(48, 0);
    // The size 48 becomes the short header 00 30 01 00, and the five data bytes follow unchanged.
    Put(want, 0, "00300100" "0102030405");
    // With no get command to file it under, the record is looked up with command 0 and key 0.
    EXPECT_EQ(m_store->Stored(0, 0), want);
    // One below the record's size; the buffer itself still has 48 bytes, so it is the size word
    // that is refused.
    PutLE32(in, 0, 47);
    EXPECT_EQ(NET_VIG_SetDVRConfig(u, 1176, 0, in.data(), (DWORD)in.size()), FALSE);
    EXPECT_EQ(LastError(), 6);
    // A device record of the wrong length (version mismatch) and a short caller buffer.
    Bytes shortRecord(1739, 0);
    // One byte short of the 1740 that get 153 expects, filed under channel 0.
    m_store->Store(0x100033, 0, shortRecord);
    Bytes out(3148, 0);
    DWORD returned = 0;
    EXPECT_EQ(NET_VIG_GetDVRConfig(u, 153, 0, out.data(), (DWORD)out.size(), &returned), FALSE);
    EXPECT_EQ(LastError(), 6);
    // The device record is still too short here, yet the error is 17 and not 6: the caller's
    // buffer length takes precedence.
    EXPECT_EQ(NET_VIG_GetDVRConfig(u, 153, 0, out.data(), 3147, &returned), FALSE);
    EXPECT_EQ(LastError(), 17);
    // 178 (no record converter) is refused before anything is sent.
    const size_t before = Requests().size();
    EXPECT_EQ(NET_VIG_GetDVRConfig(u, 179, 0, out.data(), (DWORD)out.size(), &returned), FALSE);
    // No error code is pinned for this call, just the failure and the unchanged request count.
    EXPECT_EQ(Requests().size(), before);
}

// 1147 in the batch form: the caller's condition word goes out alone, the
// 68-byte record comes back.
TEST_F(VcaConfigExportTest, BatchFormOf1147) {
    const LONG u = LoginTo(0x08);
    ASSERT_GE(u, 0);
    Bytes wire(68, 0);
    Put(wire, 0, "00000044 0102030405");
    // Filed under 7, the value of the condition word sent below.
    m_store->Store(0x111071, 7, wire);
    const uint32_t cond = 7;
    // Four bytes more than the 68 announced to the call, to catch a write behind the record.
    Bytes out(72, 0xEE);
    ASSERT_EQ(NET_VIG_GetDeviceConfig(u, 1147, 1, const_cast<uint32_t *>(&cond), 4, nullptr, out.data(), 68), TRUE)
        << LastError();
    EXPECT_EQ(Sent(0x111071).back().content, Hex("00000007"));
    Bytes want(68, 0);
    // The size word 0x44, which is 68, turns from big-endian to host order; the bytes behind it
    // are copied as they are.
    Put(want, 0, "44000000 0102030405");
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 68), want);
    EXPECT_EQ(out[68], 0xEE);
    // A device record whose size word is wrong: 17.
    Put(wire, 0, "00000043");
    // The record still has 68 bytes and only its size word says 67. This call reports 17, while a
    // record of the wrong length gives 6 through NET_VIG_GetDVRConfig.
    m_store->Store(0x111071, 7, wire);
    EXPECT_EQ(NET_VIG_GetDeviceConfig(u, 1147, 1, const_cast<uint32_t *>(&cond), 4, nullptr, out.data(), 68), FALSE);
    EXPECT_EQ(LastError(), 17);
}

// Without the second-generation commands, 5011 and 5012 travel as 153 and 152.
TEST_F(VcaConfigExportTest, SecondGenerationFallback) {
    const LONG u = LoginTo(0x00);
    ASSERT_GE(u, 0);
    Bytes wire(1740, 0);
    // 0x6CC is 1740, the first-generation record size.
    Put(wire, 0, "000006CC");
    Put(wire, 4, "0A0B0C");
    Put(wire, 12, "05");                                     // rule 0, first byte
    // Rules start at byte 12 and a rule's schedule at its byte 124. Rows take 8 bytes here, so row
    // 6 lies 48 bytes further on.
    Put(wire, 12 + 124, "0102030405060708");                 // rule 0, schedule row 0
    Put(wire, 12 + 124 + 48, "1112131415161718");            // rule 0, schedule row 6
    m_store->Store(0x100033, 1, wire);
    Bytes out(5004, 0xEE);
    DWORD returned = 0;
    ASSERT_EQ(NET_VIG_GetDVRConfig(u, 5011, 1, out.data(), (DWORD)out.size(), &returned), TRUE) << LastError();
    EXPECT_TRUE(Sent(0x115032).empty());
    ASSERT_EQ(Sent(0x100033).size(), 1u);
    // The output was filled with 0xEE, so the zeros expected here also show that the fallback
    // clears what the older record cannot supply.
    Bytes want(5004, 0);  // size word 0
    Put(want, 4, "0A0B0C");
    Put(want, 12, "05");
    Put(want, 12 + 172, "0102030405060708");
    // In the caller's record the schedule starts at byte 172 of a rule and rows take 32 bytes, so
    // row 6 moves from wire byte 184 to byte 376. The 8 bytes land at the start of the longer row.
    Put(want, 12 + 172 + 6 * 32, "1112131415161718");
    EXPECT_EQ(FirstDifference(out, want), -1);
    // A caller buffer shorter than the second-generation record is refused.
    EXPECT_EQ(NET_VIG_GetDVRConfig(u, 5011, 1, out.data(), 5003, &returned), FALSE);
    EXPECT_EQ(LastError(), 17);

    // Set: segments 2-7 are dropped, the first-generation record goes out.
    Bytes in = want;
    // The fallback read left 0 in the size word, so the set gets the full record size put in.
    PutLE32(in, 0, 5004);
    // Fills bytes 8 to 11 of row 0, just past the 8 bytes a first-generation row can hold.
    Put(in, 12 + 172 + 8, "FFFFFFFF");
    ASSERT_EQ(NET_VIG_SetDVRConfig(u, 5012, 1, in.data(), (DWORD)in.size()), TRUE) << LastError();
    EXPECT_TRUE(Sent(0x115031).empty());
    ASSERT_EQ(Sent(0x100032).size(), 1u);
    // Equality with the original wire record shows both that the extra segment is gone and that
    // the size word is 1740 again.
    EXPECT_EQ(FirstDifference(m_store->Stored(0x100033, 1), wire), -1);
}

}  // namespace
