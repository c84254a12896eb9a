// The alarm dispatcher: every device alarm type of the fixture table through
// a captured message callback, bad input dropped while the dispatcher keeps
// working, and the description of the sending device.
#include <arpa/inet.h>

#include "QprSocket.h"
#include "alarm_records/AlarmTestUtil.h"
#include "base/usercontrol/UserCtrl.h"

namespace {

using namespace alarmtest;
using alarmfix::Bytes;
using alarmfix::Message;

// Each fixture gets a dispatcher of its own, so nothing kept from an earlier fixture can help it
// pass. The expected user id 5 is the second value of the channel info.
TEST_F(AlarmTest, EachFixtureDeliversItsRecord) {
    for (const alarmfix::Fixture &f : alarmfix::Fixtures()) {
        SCOPED_TRACE(f.name);
        g_deliveries.clear();
        // CaptureMessage follows these checks while the buffer is alive, so the list has to be in
        // place before the first Send. It is reset after the last one, or it would be applied to
        // later deliveries as well.
        g_pointerChecks = &f.pointers;
        CAlarmDispatcher dispatcher(AlarmChannelInfo{3, 5, false, false});
        for (const Message &m : f.messages) Send(dispatcher, m);
        g_pointerChecks = nullptr;
        if (f.command == 0) {
            EXPECT_TRUE(g_deliveries.empty());
            continue;
        }
        ASSERT_EQ(g_deliveries.size(), 1u);
        EXPECT_EQ(g_deliveries[0].userId, 5);
        ExpectRecord(f, g_deliveries[0]);
    }
}

// State left behind by one type would show here as a missing or an extra delivery. Only the number
// is compared, since the contents are covered fixture by fixture above.
TEST_F(AlarmTest, OneDispatcherServesTheWholeTableInSequence) {
    CAlarmDispatcher dispatcher(AlarmChannelInfo{0, 1, false, false});
    size_t expected = 0;
    for (const alarmfix::Fixture &f : alarmfix::Fixtures()) {
        for (const Message &m : f.messages) Send(dispatcher, m);
        if (f.command) ++expected;
    }
    EXPECT_EQ(g_deliveries.size(), expected);
}

// A good message after each bad one shows the dispatcher still works.
const Message kSensor = {131, 80, {{0, "00 00 00 50"}, {44, "00 00 03 E8"}}};

// Builds a message whose two big-endian head words may disagree with its real size. Raw(100, 131,
// 50) gives 00 00 00 64 00 00 00 83 and 42 zero bytes. Below 8 bytes the head itself is cut: size
// 6 keeps the total and the first half of the type.
std::vector<uint8_t> Raw(uint32_t total, uint32_t type, size_t size) {
    std::vector<uint8_t> m(size, 0);
    const uint32_t head[2] = {htonl(total), htonl(type)};
    memcpy(m.data(), head, std::min<size_t>(8, size));
    return m;
}

TEST_F(AlarmTest, BadInputIsDroppedAndTheDispatcherKeepsWorking) {
    // Two rows are built so that a plain 32-bit sum would let them through. The picture lengths
    // 0x80000000 and 0x8000000A add up to 0x10000000A, which wraps to 10, just what 150 - 140
    // leaves behind the record. The snapshot's 0xFFFFFFFF + 4 wraps to 3, again what 223 - 220
    // leaves.
    struct Case {
        const char *name;
        // In the clip rows a chunk has 20 bytes before its data: 620 carries 600 (0x258) and 420
        // carries 400 (0x190), together the announced 1000 (0x3E8). In the oversized row 600 + 600
        // = 1200 goes past it. Chunk numbers start at 1.
        std::vector<Message> messages;
        std::vector<std::vector<uint8_t>> raw;  // sent before the messages
        SdkErrorCode error;                     // -1: not checked
    } cases[] = {
        {"unknown alarm type", {{999, 40, {}}}, {}, -1},
        {"length word beyond the bytes received", {}, {Raw(100, 131, 50)}, 6},
        {"length word below the head", {}, {Raw(4, 131, 88)}, 6},
        {"message shorter than its head", {}, {Raw(8, 131, 6)}, 6},
        {"sensor record shorter than its layout", {{131, 79, {{0, "00 00 00 50"}}}}, {}, 6},
        {"sensor record with a wrong size word (skip)", {{135, 76, {{0, "00 00 00 4D"}}}}, {}, 6},
        {"behaviour record with a wrong size word", {{102, 176, {{0, "00 00 00 B1"}}}}, {}, -1},
        {"picture beyond the message", {{102, 180, {{0, "00 00 00 B0"}, {156, "00 00 03 E8"}}}}, {}, 11},
        {"pictures whose lengths wrap in 32 bits",
         {{125, 150, {{0, "00 00 00 8C"}, {72, "80 00 00 00 80 00 00 0A"}}}},
         {},
         11},
        {"face snapshot with a wrong size word", {{125, 140, {{0, "00 00 00 8D"}}}}, {}, 6},
        {"face match shorter than its layout", {{127, 331, {{0, "00 00 01 4C"}}}}, {}, 6},
        {"snapshot blocks that wrap in 32 bits",
         {{23, 223, {{0, "00 00 00 DC"}, {44, "FF FF FF FF 00 00 00 04"}}}},
         {},
         11},
        {"snapshot lengths that do not add up", {{23, 223, {{0, "00 00 00 DC"}, {44, "00 00 00 04"}}}}, {}, 11},
        {"snapshot with a picture and a clip", {{23, 223, {{0, "00 00 00 DC"}, {44, "00 00 00 01"}, {52, "00 00 00 02"}}}},
         {},
         11},
        {"snapshot record shorter than its layout", {{23, 219, {{0, "00 00 00 DC"}}}}, {}, 6},
        {"clip chunk out of order",
         {{23, 220, {{0, "00 00 00 DC"}, {52, "00 00 03 E8"}}},
          {0x20001, 620, {{0, "00 00 00 02 00 00 02 58"}}},
          {0x20001, 420, {{0, "00 00 00 01 00 00 01 90"}}},
          {0x20002, 0, {}}},
         {},
         11},
        {"clip chunk sent twice",
         {{23, 220, {{0, "00 00 00 DC"}, {52, "00 00 03 E8"}}},
          {0x20001, 620, {{0, "00 00 00 01 00 00 02 58"}}},
          {0x20001, 420, {{0, "00 00 00 02 00 00 01 90"}}},
          {0x20001, 420, {{0, "00 00 00 02 00 00 01 90"}}},
          {0x20002, 0, {}}},
         {},
         11},
        {"clip chunks over the announced size",
         {{23, 220, {{0, "00 00 00 DC"}, {52, "00 00 03 E8"}}},
          {0x20001, 620, {{0, "00 00 00 01 00 00 02 58"}}},
          {0x20001, 620, {{0, "00 00 00 02 00 00 02 58"}}},
          {0x20002, 0, {}}},
         {},
         11},
        {"clip chunk whose length disagrees with the message",
         {{23, 220, {{0, "00 00 00 DC"}, {52, "00 00 00 0A"}}},
          {0x20001, 30, {{0, "00 00 00 01 00 00 00 0B"}}},
          {0x20002, 0, {}}},
         {},
         11},
        {"clip chunk shorter than its head", {{0x20001, 10, {{0, "00 00 00 01"}}}}, {}, 11},
        {"clip end without a snapshot", {{0x20002, 0, {}}}, {}, 17},
        {"mobile text of 33 bytes", {{140, 81, {{0, "00 51 01"}, {47, "21"}}}}, {}, 17},
        {"mobile length one off", {{140, 52, {{0, "00 35 01"}, {47, "04"}}}}, {}, 6},
        {"mobile text beyond the message", {{140, 52, {{0, "00 00 00"}, {47, "20"}}}}, {}, 6},
        {"defend device list too large", {{144, 36, {{28, "00 01 FF FE"}}}}, {}, -1},
        {"defend device list beyond the message", {{144, 36, {{28, "00 00 00 06"}}}}, {}, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_deliveries.clear();
        CAlarmDispatcher dispatcher(AlarmChannelInfo{1, 2, false, false});
        // The last error outlives a dispatcher, so without this reset a row could pass on the code
        // its predecessor left.
        SetLastError(0);
        for (const std::vector<uint8_t> &raw : c.raw) Send(dispatcher, raw);
        for (const Message &m : c.messages) Send(dispatcher, m);
        EXPECT_TRUE(g_deliveries.empty());
        if (c.error != -1) {
            EXPECT_EQ(LastError(), c.error);
        }
        // Goes to the same dispatcher that just dropped the bad input. Exactly one delivery also
        // shows that nothing of that input comes out late.
        Send(dispatcher, kSensor);
        ASSERT_EQ(g_deliveries.size(), 1u);
        EXPECT_EQ(g_deliveries[0].command, 0x1120u);
    }
}

// Once chunk 3 arrives where 1 is due, the assembly is given up: even the correct chunk 1 then
// gets error 11, and the end message delivers nothing.
TEST_F(AlarmTest, ChunksAfterASequenceErrorAreRefusedUntilTheNextSnapshot) {
    CAlarmDispatcher dispatcher(AlarmChannelInfo{1, 2, false, false});
    const Message snap = {23, 220, {{0, "00 00 00 DC"}, {52, "00 00 00 04"}}};
    Send(dispatcher, snap);
    Send(dispatcher, Message{0x20001, 24, {{0, "00 00 00 03 00 00 00 04"}}});  // out of order
    // Clears the error of the chunk out of order, so the 11 below can come only from the refused
    // one.
    SetLastError(0);
    Send(dispatcher, Message{0x20001, 24, {{0, "00 00 00 01 00 00 00 04"}}});  // refused as well
    EXPECT_EQ(LastError(), 11);
    Send(dispatcher, Message{0x20002, 0, {}});
    EXPECT_TRUE(g_deliveries.empty());
    // A new snapshot starts a new assembly.
    Send(dispatcher, snap);
    Send(dispatcher, Message{0x20001, 24, {{0, "00 00 00 01 00 00 00 04"}, {20, "01 02 03 04"}}});
    Send(dispatcher, Message{0x20002, 0, {}});
    ASSERT_EQ(g_deliveries.size(), 1u);
    // The delivery is the record with the 4 clip bytes behind it: 256 + 4 with 8-byte pointers,
    // 236 + 4 with 4-byte ones. The difference of 20 is that of the five block pointers, 40 bytes
    // against 20.
    ASSERT_EQ(g_deliveries[0].bytes.size(), sizeof(void *) == 8 ? 260u : 240u);
    EXPECT_EQ(memcmp(g_deliveries[0].bytes.data() + g_deliveries[0].bytes.size() - 4, "\x01\x02\x03\x04", 4), 0);
}

// The announced 0x00A00000 is 10 * 1024 * 1024 = 10485760, the limit itself and not a byte above
// it.
TEST_F(AlarmTest, AClipAnnouncedAtTheLimitKeepsOnlyTheRecord) {
    CAlarmDispatcher dispatcher(AlarmChannelInfo{1, 2, false, false});
    // 10 MB announced: the record is kept, its chunks are ignored, and the end
    // hands a record marked incomplete to the snapshot check, which refuses it.
    Send(dispatcher, Message{23, 220, {{0, "00 00 00 DC"}, {52, "00 A0 00 00"}}});
    Send(dispatcher, Message{0x20001, 24, {{0, "00 00 00 01 00 00 00 04"}}});
    // Reset after the chunk, so the 11 is the end message's own.
    SetLastError(0);
    Send(dispatcher, Message{0x20002, 0, {}});
    EXPECT_TRUE(g_deliveries.empty());
    EXPECT_EQ(LastError(), 11);
}

TEST_F(AlarmTest, ARuleListWithAWrongSizeWordIsDeliveredZeroFilled) {
    CAlarmDispatcher dispatcher(AlarmChannelInfo{1, 2, false, false});
    // The body has 564 bytes (0x234) while its size word says 565. The 9 at offset 4 would show up
    // among the 684 zero bytes if any field were converted despite the mismatch.
    Send(dispatcher, Message{124, 564, {{0, "00 00 02 35"}, {4, "00 00 00 09"}}});
    ASSERT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(g_deliveries[0].command, 0x1107u);
    EXPECT_EQ(g_deliveries[0].bytes, std::vector<uint8_t>(684, 0));
    EXPECT_EQ(LastError(), 6);
}

// ---- the description of the sending device ----

class AlarmerTest : public AlarmTest {
protected:
    UserCtrl *users = GetUserCtrl();
    // Registers a login and returns its id, which the caller has to remove with DelUser. A colon
    // in the text selects IPv6; with a null address the zeroed devAddress stays as it is.
    int32_t AddLogin(const char *address, uint16_t port) {
        USER_LOGIN_RECORD record;
        memset(&record, 0, sizeof(record));
        if (address) QPR_MakeAddrByString(strchr(address, ':') ? QPR_AF_INET6 : QPR_AF_INET, address, port,
                                          &record.devAddress);
        record.summary.pushLogin = 1;  // no keep-alive thread in this test
        // Copies no terminator; the memset above supplies it, and the first test below compares 13
        // bytes to include it.
        memcpy(record.summary.serial, "SN0123456789", 12);
        int32_t id = -1;
        EXPECT_EQ(users->AddUser(&record, &id), 0);
        return id;
    }
};

// The device address appears twice, in the record's own fields and in the nested alarmer. A
// passive channel without push fills only the first, the other rows with a text fill both, and a
// row without text leaves both empty.
TEST_F(AlarmerTest, ActiveAndPassiveChannelsDescribeTheirDevice) {
    const int32_t v4 = AddLogin("192.168.1.64", 8000);
    const int32_t v6 = AddLogin("fe80::1", 8001);
    const int32_t none = AddLogin(nullptr, 0);  // an address without a family gives no text
    struct Case {
        const char *name;
        int32_t userId;
        bool passive, push;
        const char *text;  // null: the address part stays 0
        uint16_t port;
        uint8_t family;
        bool alarmerAddress;
    } cases[] = {
        {"active, IPv4", v4, false, false, "192.168.1.64", 8000, 0, true},
        {"active, IPv6", v6, false, false, "fe80::1", 8001, 1, true},
        {"passive push login", v4, true, true, "192.168.1.64", 8000, 0, true},
        {"passive channel", v4, true, false, "192.168.1.64", 8000, 0, false},
        {"address without text", none, false, false, nullptr, 0, 0, false},
        {"no such login", 2047, false, false, nullptr, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CAlarmDispatcher dispatcher(AlarmChannelInfo{4, c.userId, c.passive, c.push});
        ALARMER_RECORD r;
        // With 0xCC in each byte, a field expected to be 0 passes only if BuildAlarmerRecord
        // really wrote it.
        memset(&r, 0xCC, sizeof(r));
        dispatcher.BuildAlarmerRecord(&r, 0x4000);
        EXPECT_EQ(r.command, 0x4000u);
        EXPECT_EQ(r.userId, c.userId);
        EXPECT_EQ(r.senderAddress[0], 0);
        EXPECT_EQ(r.senderPort, 0);
        const ALARMER_V30 &a = r.alarmer;
        // Without a text the alarmer's lUserID is 0 and marked invalid, while r.userId still
        // carries the id of the channel.
        if (!c.text) {
            EXPECT_EQ(r.deviceAddress[0], 0);
            EXPECT_EQ(r.devicePort, 0);
            EXPECT_EQ(a.byUserIdValid, 0);
            EXPECT_EQ(a.lUserID, 0);
            continue;
        }
        EXPECT_STREQ(r.deviceAddress, c.text);
        EXPECT_EQ(r.devicePort, c.port);
        EXPECT_EQ(a.byUserIdValid, 1);
        EXPECT_EQ(a.bySerialValid, 1);
        EXPECT_EQ(a.byDeviceValueValid + a.byDeviceNameValid + a.byMacValid + a.bySenderAddrValid, 0);
        EXPECT_EQ(a.lUserID, c.userId);
        EXPECT_EQ(memcmp(a.sSerialNumber, "SN0123456789\0", 13), 0);
        EXPECT_EQ(a.byDevicePortValid, c.alarmerAddress ? 1 : 0);
        EXPECT_EQ(a.byDeviceAddrValid, c.alarmerAddress ? 1 : 0);
        EXPECT_EQ(a.wDevicePort, c.alarmerAddress ? c.port : 0);
        EXPECT_STREQ(a.sDeviceAddr, c.alarmerAddress ? c.text : "");
        EXPECT_EQ(a.byAddrFamily, c.alarmerAddress ? c.family : 0);
        EXPECT_EQ(a.sSenderAddr[0], 0);
        EXPECT_EQ(a.wSenderPort, 0);
    }
    for (int32_t id : {v4, v6, none}) users->DelUser(id);
}

TEST_F(AlarmerTest, TheDeliveredMessageCarriesTheAlarmer) {
    const int32_t id = AddLogin("10.0.0.7", 8000);
    // Static because a lambda passed as a plain function pointer can capture nothing. The content
    // would survive into a repeated run in the same process, hence the clear.
    static std::vector<NET_VIG_ALARMER> seen;
    seen.clear();
    GetMsgCallBackInstance()->SetMessageCallBackV30(
        [](LONG, NET_VIG_ALARMER *alarmer, char *, DWORD, void *) -> BOOL {
            seen.push_back(*alarmer);
            return TRUE;
        },
        nullptr);
    CAlarmDispatcher dispatcher(AlarmChannelInfo{0, id, false, false});
    Send(dispatcher, kSensor);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].lUserID, id);
    EXPECT_STREQ(seen[0].sDeviceAddr, "10.0.0.7");
    users->DelUser(id);
}

}  // namespace

namespace {

// Calls FillAlarmerRecord directly with a login view, so no registered login is needed. A text of
// 128 characters is cut to 127 in deviceAddress, but the alarmer takes none of it: its address is
// left empty and both address flags are 0.
TEST(AlarmerRecord, AddressTextEmptyOrTooLongLeavesTheAlarmerAddressInvalid) {
    const std::string longText(128, 'a');
    const uint8_t serial[48] = {'S', 'N'};
    struct Case {
        const char *name;
        const char *text;
        bool valid;
    } cases[] = {
        {"usable text", "10.1.2.3", true},
        {"empty text", "", false},
        {"text of 128 characters", longText.c_str(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ALARMER_RECORD r;
        FillAlarmerRecord(&r, 0x1100, AlarmChannelInfo{0, 9, false, false}, AlarmLoginView{c.text, 8000, true, serial});
        EXPECT_EQ(r.devicePort, 8000);
        EXPECT_EQ(strnlen(r.deviceAddress, sizeof(r.deviceAddress)), std::min<size_t>(strlen(c.text), 127));
        EXPECT_EQ(r.alarmer.byUserIdValid, 1);
        EXPECT_EQ(r.alarmer.wDevicePort, 8000) << "port and family are filled all the same";
        EXPECT_EQ(r.alarmer.byAddrFamily, 1);
        EXPECT_EQ(r.alarmer.byDevicePortValid, c.valid ? 1 : 0);
        EXPECT_EQ(r.alarmer.byDeviceAddrValid, c.valid ? 1 : 0);
        EXPECT_STREQ(r.alarmer.sDeviceAddr, c.valid ? c.text : "");
        EXPECT_EQ(r.alarmer.sSerialNumber[1], 'N');
    }
}

}  // namespace

namespace {

using namespace alarmtest;

// The application closes the channel from inside its callback: the
// dispatcher is destroyed while it delivers.
CAlarmDispatcher *g_closing = nullptr;
int g_closed = 0;
// Touches the buffer up to its announced end before the dispatcher goes; the volatile keeps the
// compiler from dropping the read. The length must be at least 1, or the index would wrap.
BOOL CloseOnMessage(LONG, LONG, char *buffer, DWORD length) {
    volatile char last = buffer[length - 1];
    (void)last;
    delete g_closing;
    g_closing = nullptr;
    ++g_closed;
    return TRUE;
}

TEST_F(AlarmTest, TheCallbackMayDestroyTheDispatcherWhileItDelivers) {
    GetMsgCallBackInstance()->SetMessCallBackEx(CloseOnMessage);
    for (const alarmfix::Fixture &f : alarmfix::Fixtures()) {
        if (f.command == 0) continue;
        SCOPED_TRACE(f.name);
        g_closed = 0;
        g_closing = new CAlarmDispatcher(AlarmChannelInfo{0, 1, false, false});
        for (const Message &m : f.messages) {
            // Only the last message of a fixture may deliver. An earlier delivery would leave
            // g_closing null here with messages still to send.
            ASSERT_NE(g_closing, nullptr);
            const std::vector<uint8_t> bytes = alarmfix::Encode(m);
            g_closing->ProcessAlarmMessage(bytes.data(), bytes.size());
        }
        EXPECT_EQ(g_closed, 1);
        EXPECT_EQ(g_closing, nullptr);
        // Has no effect after a normal run, where the pointer is null; it frees the dispatcher if
        // the callback never ran.
        delete g_closing;
        g_closing = nullptr;
    }
}

}  // namespace
