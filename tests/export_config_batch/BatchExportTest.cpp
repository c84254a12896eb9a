// The batch configuration exports against a simulated device that keeps its
// items by condition and answers with one status per item: every record
// family is set for two items (the device refuses the second), read back,
// and compared with literal device records; then the counts, condition lists
// and replies the exports refuse.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimBatchConfig.h"
#include "DevSimConfig.h"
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

// Device status 13 (not supported) is error 23.
constexpr uint32_t kRefusedStatus = 13;
constexpr DWORD kRefusedError = 23;

// Copies the n bytes that start at from. There is no bounds check, so the caller must make sure
// that from + n does not pass the end of b.
Bytes Slice(const Bytes &b, size_t from, size_t n) { return Bytes(b.begin() + (long)from, b.begin() + (long)(from + n)); }

// Stream identifier condition (72 bytes): application and device forms.
Bytes StreamCond(const char *id, uint32_t word) {
    Bytes c(72, 0);
    // The record opens with its own size, low byte first here; StreamCondWire writes the same 72
    // high byte first as 00000048. A size word of 71 is enough to get the condition refused with
    // 17.
    PutLE32(c, 0, 72);
    PutText(c, 4, id);
    // Only the two numbers change byte order between the two forms. The text at 4 is the same in
    // both, so word 1 is 01000000 here and 00000001 on the wire.
    PutLE32(c, 36, word);
    return c;
}
Bytes StreamCondWire(const char *id, const char *wordHex) {
    Bytes c(72, 0);
    Put(c, 0, "00000048");
    PutText(c, 4, id);
    // The word is given as hex in device order, so the expected bytes are literal and do not come
    // from the conversion under test.
    Put(c, 36, wordHex);
    return c;
}
// Multi-stream compression condition (112 bytes).
Bytes CompressionCond(const char *id, uint32_t a) {
    Bytes c(112, 0);
    PutLE32(c, 0, 112);
    PutLE32(c, 4, a);
    PutText(c, 8, id);
    // The words at 40 and 76 are fixed and not zero, so a conversion that skipped or misplaced
    // either one would no longer match CompressionCondWire.
    PutLE32(c, 40, 2);
    PutLE32(c, 76, 3);
    return c;
}
Bytes CompressionCondWire(const char *id, const char *aHex) {
    Bytes c(112, 0);
    Put(c, 0, "00000070");
    Put(c, 4, aHex);
    PutText(c, 8, id);
    Put(c, 40, "00000002");
    Put(c, 76, "00000003");
    return c;
}

// One record type together with its get and set commands, and two conditions that each exist in
// application and device form. The device bytes are written out by hand, so api and wire must
// describe the same settings: a set must turn api into wire, and a get must turn wire back into
// api. Both items of a set send the same api record.
struct Family {
    const char *name;
    DWORD getCommand;
    DWORD setCommand;
    uint32_t devGet;
    Bytes cond1, cond2;          // application conditions of the two items
    Bytes cond1Wire, cond2Wire;  // their device forms
    Bytes api;                   // the application record of item 1
    Bytes wire;                  // its device form
};

// Builds the table that EachFamilySetForTwoItemsAndReadBack walks. A new entry also needs its
// device command registered in LoginTo with the condition and record sizes of the wire forms.
std::vector<Family> Families() {
    std::vector<Family> out;
    {
        // The two forms differ in length here: 304 bytes for the application and 260 on the wire.
        // The size word of each form gives its own length, 304 being 30010000 in the one and 260
        // being 00000104 in the other.
        Family f{"stream source, text variant", 6017, 6018, 0x116017, StreamCond("cam-A", 1), StreamCond("cam-B", 2),
                 StreamCondWire("cam-A", "00000001"), StreamCondWire("cam-B", "00000002"), Bytes(304, 0),
                 Bytes(260, 0)};
        PutLE32(f.api, 0, 304);
        Put(f.api, 4, "04 000000 09");
        PutText(f.api, 9, "rtsp://10.0.0.1/live");
        Put(f.wire, 0, "00000104 04 000000 09");
        PutText(f.wire, 9, "rtsp://10.0.0.1/live");
        out.push_back(f);
    }
    {
        Family f{"record plan", 6019, 6020, 0x116019, StreamCond("cam-A", 1), StreamCond("cam-B", 2),
                 StreamCondWire("cam-A", "00000001"), StreamCondWire("cam-B", "00000002"), Bytes(512, 0),
                 Bytes(512, 0)};
        PutLE32(f.api, 0, 512);
        PutLE32(f.api, 8, 3);
        // Stored low byte first as 02 01, while the wire record has 01 02 at the same offset.
        PutLE16(f.api, 12, 0x0102);
        // Some values are translated and not just copied: 6 in the application record is 09 in the
        // device record, both here and in the byte at 44.
        f.api[14] = 6;
        Put(f.api, 40, "08001200 06");
        Put(f.wire, 0, "00000200 00000000 00000003 0102 09");
        Put(f.wire, 40, "08001200 09");
        out.push_back(f);
    }
    {
        Family f{"record state", 6021, 6022, 0x116021, StreamCond("cam-A", 1), StreamCond("cam-B", 2),
                 StreamCondWire("cam-A", "00000001"), StreamCondWire("cam-B", "00000002"),
                 Hex("14000000 01 000000 0A000000 00000000 00000000"),
                 Hex("00000014 01 000000 0000000A 00000000 00000000")};
        out.push_back(f);
    }
    {
        Family f{"multi-stream compression", 3216, 3217, 0x113012, CompressionCond("main", 1),
                 CompressionCond("sub", 2), CompressionCondWire("main", "00000001"),
                 CompressionCondWire("sub", "00000002"), Bytes(116, 0), Bytes(116, 0)};
        PutLE32(f.api, 0, 116);
        PutLE32(f.api, 4, 2);
        // The byte at 8 is 80 for the application and 81 for the device, so it is converted too.
        // The three bytes after it pass unchanged, and the word at 12 only swaps its byte order.
        Put(f.api, 8, "80 0A0B0C 01000000");
        Put(f.wire, 0, "00000074 00000002 81 0A0B0C 00000001");
        out.push_back(f);
    }
    return out;
}

// Starts a simulated device whose batch records live in m_store. Tests fill the store, or give a
// condition a status, under the device form of the condition, because that is what arrives in a
// request.
class BatchExportTest : public logintest::LoginTest {
protected:
    LONG LoginTo() {
        LoginConfig config;
        config.deviceVersion = 0x0300209C;
        // Ability byte 57 bit 0: the device has the multi-stream compression batch commands.
        config.content = devsim::LoginContentWithAbility("DEVSIM-BATCH-01", 4, 0, 0, 0, 0x01);
        StartDevice(config);
        m_store = devsim::BatchStore::Create();
        // The arguments are the get command, the set command, the condition size and the record
        // size, both sizes as on the wire. A set command of 0 marks a record that these tests only
        // read.
        m_store->AddBatchRecord(0x116017, 0x116018, 72, 260);
        m_store->AddBatchRecord(0x116019, 0x116020, 72, 512);
        m_store->AddBatchRecord(0x116021, 0x116022, 72, 20);
        m_store->AddBatchRecord(0x113012, 0x113013, 112, 116);
        // The last argument selects the layout in which a single condition serves every item of
        // the request. The items are then stored under that condition followed by a big-endian
        // index.
        m_store->AddBatchRecord(0x11301B, 0, 20, 44, true);
        m_store->AddBatchRecord(0x11612D, 0, 44, 36);
        m_store->Install(*m_sim);
        LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << "login error " << LastError();
        return u;
    }
    // Counts everything the device has received, login included, so it is only useful as a
    // difference between two moments.
    size_t SentCount() const { return Requests().size(); }
    std::shared_ptr<devsim::BatchStore> m_store;
};

TEST_F(BatchExportTest, EachFamilySetForTwoItemsAndReadBack) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    for (const Family &f : Families()) {
        SCOPED_TRACE(f.name);
        // The status belongs to the condition and not to one command, so it refuses the second
        // item in the set and again in the get that follows.
        m_store->SetItemStatus(f.cond2Wire, kRefusedStatus);
        const size_t recordSize = f.api.size();
        Bytes conds = Cat({f.cond1, f.cond2});
        Bytes records = Cat({f.api, f.api});
        // 99 is neither of the expected results, so an entry that the export leaves unwritten
        // shows up as a failure.
        DWORD statuses[2] = {99, 99};
        ASSERT_EQ(NET_VIG_SetDeviceConfig(u, f.setCommand, 2, conds.data(), (DWORD)conds.size(), statuses,
                                          records.data(), (DWORD)records.size()),
                  TRUE)
            << LastError();
        // A refused item does not fail the call: the export returns TRUE, the status list tells
        // the items apart, and the last error still carries a code.
        EXPECT_EQ(statuses[0], 0u);
        EXPECT_EQ(statuses[1], kRefusedError);
        EXPECT_EQ(LastError(), (int)kRefusedError) << "the last item's code";
        EXPECT_EQ(m_store->Stored(f.devGet, f.cond1Wire), f.wire) << "the device record of item 1";
        EXPECT_TRUE(m_store->Stored(f.devGet, f.cond2Wire).empty()) << "the refused item is not stored";

        Bytes out(2 * recordSize, 0xEE);
        statuses[0] = statuses[1] = 99;
        ASSERT_EQ(NET_VIG_GetDeviceConfig(u, f.getCommand, 2, conds.data(), (DWORD)conds.size(), statuses,
                                          out.data(), (DWORD)out.size()),
                  TRUE)
            << LastError();
        // Only the first record is compared, since the device refused the second and has nothing
        // stored for it.
        EXPECT_EQ(Slice(out, 0, recordSize), f.api);
        EXPECT_EQ(statuses[0], 0u);
        EXPECT_EQ(statuses[1], kRefusedError);
        const Request sent = Requests().back();
        // A get request is the item count as a big-endian word followed by the conditions in the
        // caller's order.
        EXPECT_EQ(sent.content, Cat({Hex("00000002"), f.cond1Wire, f.cond2Wire}));

        // Both accepted, no status list: the export succeeds with error 0.
        m_store->SetItemStatus(f.cond2Wire, 1);
        ASSERT_EQ(NET_VIG_GetDeviceConfig(u, f.getCommand, 2, conds.data(), (DWORD)conds.size(), nullptr,
                                          out.data(), (DWORD)out.size()),
                  TRUE)
            << LastError();
        EXPECT_EQ(LastError(), 0);
    }
}

TEST_F(BatchExportTest, PresetsHaveOneConditionForEveryCount) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    Bytes condWire = Hex("00000014 00000001 00000002");
    condWire.resize(20, 0);
    // Presets 0 and 1 of the channel: 1234 and 2000 thousandths.
    Bytes p0 = Hex("0000002C 00000007 04D2 07D0 0102");
    p0.resize(44, 0);
    Bytes p1 = Hex("0000002C 00000008 0000 0001 0000");
    p1.resize(44, 0);
    m_store->Store(0x11301B, Cat({condWire, Hex("00000000")}), p0);
    m_store->Store(0x11301B, Cat({condWire, Hex("00000001")}), p1);
    Bytes cond(20, 0);
    PutLE32(cond, 0, 20);
    PutLE32(cond, 4, 1);
    PutLE32(cond, 8, 2);
    Bytes out(96, 0xEE);
    DWORD statuses[2] = {99, 99};
    ASSERT_EQ(NET_VIG_GetDeviceConfig(u, 3224, 2, cond.data(), 20, statuses, out.data(), 96), TRUE) << LastError();
    // The count says two items, yet the condition is sent just once.
    EXPECT_EQ(Requests().back().content, Cat({Hex("00000002"), condWire}));
    Bytes a0(48, 0);
    PutLE32(a0, 0, 48);
    PutLE32(a0, 4, 7);
    // The floats are compared byte by byte, so they are computed as value times 0.001f; a division
    // by 1000 could differ in the last bit.
    const float v0 = 1234 * 0.001f, v1 = 2000 * 0.001f, w1 = 1 * 0.001f;
    memcpy(a0.data() + 8, &v0, 4);
    memcpy(a0.data() + 12, &v1, 4);
    PutLE16(a0, 16, 0x0102);
    EXPECT_EQ(Slice(out, 0, 48), a0);
    Bytes a1(48, 0);
    PutLE32(a1, 0, 48);
    PutLE32(a1, 4, 8);
    // The first value of this preset is 0, whose float is all zero bytes, so just the second one,
    // 0001 or 0.001, has to be written.
    memcpy(a1.data() + 12, &w1, 4);
    EXPECT_EQ(Slice(out, 48, 48), a1);
    EXPECT_EQ(statuses[0], 0u);
    EXPECT_EQ(statuses[1], 0u);
}

TEST_F(BatchExportTest, DefaultVideoRecordCountZeroIsOne) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    const Bytes condWire = Hex("0000002C 00000001 00000000");
    Bytes wire = Hex("00000024 00000001 00000002 00000003 00000004 00000005");
    wire.resize(36, 0);
    // The store looks items up by the whole 44-byte condition, so the 12 literal bytes are padded
    // with zeros before they serve as the key.
    Bytes key = condWire;
    key.resize(44, 0);
    m_store->Store(0x11612D, key, wire);
    Bytes cond(44, 0);
    PutLE32(cond, 0, 44);
    PutLE32(cond, 4, 1);
    Bytes out(36, 0xEE);
    ASSERT_EQ(NET_VIG_GetDeviceConfig(u, 6105, 0, cond.data(), 44, nullptr, out.data(), 36), TRUE) << LastError();
    Bytes api = Hex("24000000 01000000 02000000 03000000 04000000 05000000");
    api.resize(36, 0);
    EXPECT_EQ(out, api);
    EXPECT_EQ(Requests().back().content, Cat({Hex("00000001"), key})) << "count 0 is sent as 1";
}

TEST_F(BatchExportTest, RefusedRequestsSendNothing) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    const Bytes one = StreamCond("cam-A", 1);
    Bytes secondShort = Cat({one, one});
    // Offset 72 is the size word of the second condition; the first stays valid, so the check has
    // to reach past the first entry.
    PutLE32(secondShort, 72, 71);
    // Room for 257 records of 20 bytes, the largest output size that a case passes.
    Bytes out(256 * 20 + 20, 0);
    Bytes many;
    for (int i = 0; i < 257; ++i) many.insert(many.end(), one.begin(), one.end());
    struct Case {
        const char *name;
        DWORD count;
        Bytes cond;
        DWORD outSize;  // get: the output buffer; set: the records
    };
    const Case cases[] = {
        {"second condition of size 71", 2, secondShort, 40},
        {"condition list shorter than the count", 2, one, 40},
        {"count over 256", 257, many, 257 * 20},
        {"output or records one byte short", 2, Cat({one, one}), 39},
        {"all items for a condition record", 0xFFFFFFFF, one, 40},
    };
    const size_t before = SentCount();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes cond = c.cond;
        DWORD statuses[257] = {0};
        EXPECT_EQ(NET_VIG_GetDeviceConfig(u, 6021, c.count, cond.data(), (DWORD)cond.size(), statuses, out.data(),
                                          c.outSize),
                  FALSE);
        EXPECT_EQ(LastError(), 17);
        Bytes records(257 * 20, 0);
        // Every record gets a correct size word, so a refused set is due to the count or the
        // lengths and not to the records.
        for (size_t i = 0; i < 257; ++i) PutLE32(records, 20 * i, 20);
        EXPECT_EQ(NET_VIG_SetDeviceConfig(u, 6022, c.count, cond.data(), (DWORD)cond.size(), statuses,
                                          records.data(), c.outSize),
                  FALSE);
        EXPECT_EQ(LastError(), 17);
    }
    // Error 17 alone would not show where the request was refused; the unchanged count shows that
    // it never reached the device.
    EXPECT_EQ(SentCount(), before);
}

TEST_F(BatchExportTest, DeviceRepliesTheListsDoNotHold) {
    const LONG u = LoginTo();
    const Bytes cond = Cat({StreamCond("cam-A", 1), StreamCond("cam-B", 2)});
    ASSERT_GE(u, 0);
    const Bytes record = Hex("00000014 01 000000 0000000A 00000000 00000000");
    Bytes badRecord = record;
    Put(badRecord, 0, "00000013");
    struct Case {
        const char *name;
        Bytes content;
        int error;
    };
    // A complete reply for two items is 48 bytes: two records of 20, then two status words of 4.
    // The first case has 44 bytes and the second 52, which gives a different error from the
    // replies that are short or malformed.
    const Case cases[] = {
        {"one status short", Cat({record, record, Hex("00000001")}), 6},
        // A reply longer than the receive buffer is refused by the command itself (43).
        {"one status too many", Cat({record, record, Hex("00000001 00000001 00000001")}), 43},
        {"second record with a wrong size word", Cat({record, badRecord, Hex("00000001 00000001")}), 6},
        {"no content", Bytes(), 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devsim::Reply reply;
        reply.content = c.content;
        // The handler for this command is cleared first so that the fixed reply answers in place
        // of the store.
        m_sim->SetHandler(0x116021, nullptr);
        m_sim->SetReply(0x116021, reply);
        Bytes conds = cond;
        Bytes out(40, 0);
        DWORD statuses[2] = {99, 99};
        EXPECT_EQ(NET_VIG_GetDeviceConfig(u, 6021, 2, conds.data(), (DWORD)conds.size(), statuses, out.data(), 40),
                  FALSE);
        EXPECT_EQ(LastError(), c.error);
    }
}

}  // namespace
