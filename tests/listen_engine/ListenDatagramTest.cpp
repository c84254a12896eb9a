// Alarm datagrams: sent by the simulated push device to a running listener
// (its own callback, or the library's message callback for the older
// listener), and handed straight to the decoding for the cases whose point is
// that nothing, or an exact number of messages, comes out.
#include <unistd.h>

#include "ListenTestUtil.h"
#include "alarm/DatagramRecordFixtures.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/monitor/ListenSession.h"

namespace listentest {
namespace {

using devsim::DatagramSenderSpec;
using devsim::EncodeAlarmDatagram;
using devsim::EncodeLongSenderPrefix;
using devsim::EncodeShortSenderPrefix;

// The exports take a mutable char pointer, so a string literal has to be cast. This holds only
// while the callee does not write through it, since changing a literal is undefined behaviour.
char *Text(const char *s) { return const_cast<char *>(s); }

// A 24-byte alarm-info record in host order.
Bytes HostAlarmInfo(uint32_t type, uint32_t input, uint32_t outputs, uint32_t group1, uint32_t group2,
                    uint32_t group3) {
    // The six words at offsets 0 to 20 fill the 24 bytes exactly, so records joined with Concat
    // lie back to back: two of them make 48 bytes, which the decoding has to split again by record
    // size.
    Bytes b(24, 0);
    PutLE32(b, 0, type);
    PutLE32(b, 4, input);
    PutLE32(b, 8, outputs);
    PutLE32(b, 12, group1);
    PutLE32(b, 16, group2);
    PutLE32(b, 20, group3);
    return b;
}

// The values here are repeated as literals in ExpectLongSender. Change both together, or the tests
// that send this prefix fail.
DatagramSenderSpec LongSender() {
    DatagramSenderSpec s;
    s.family = 0;
    s.deviceValue = 0x01020304;
    s.name = "gate-camera";
    s.serial = "SN0042";
    // An IPv4 address goes in last part first: index 0 holds 64 and index 3 holds 192. The IPv6
    // test fills the same array in network order instead, with its final 1 at index 15.
    s.address[0] = 64, s.address[1] = 1, s.address[2] = 168, s.address[3] = 192;  // 192.168.1.64
    s.port = 8000;
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    memcpy(s.mac, mac, 6);
    return s;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Text fields and the port are checked together with their valid flags, because a reader of the
// alarmer goes by the flag. The checks are non-fatal, so one run reports each field that is wrong,
// not just the first.
void ExpectLongSender(const NET_VIG_ALARMER &a) {
    EXPECT_STREQ(a.sDeviceAddr, "192.168.1.64");
    EXPECT_EQ(a.byDeviceAddrValid, 1);
    EXPECT_STREQ(a.sDeviceName, "gate-camera");
    EXPECT_EQ(a.byDeviceNameValid, 1);
    EXPECT_STREQ(reinterpret_cast<const char *>(a.sSerialNumber), "SN0042");
    EXPECT_EQ(a.bySerialValid, 1);
    EXPECT_EQ(a.dwDeviceValue, 0x01020304u);
    EXPECT_EQ(a.wDevicePort, 8000);
    EXPECT_EQ(a.byDevicePortValid, 1);
    EXPECT_EQ(a.byMac[5], 0x55);
    EXPECT_EQ(a.byMacValid, 1);
    EXPECT_EQ(a.byAddrFamily, 0);
}

class ListenDatagramTest : public LibraryTest {
protected:
    // Starts a V30 listener with the recorder as its callback.
    LONG StartWithCallback(devsim::PushDevice **device) {
        // Port 0 leaves the choice of a free port to the system. The real port must therefore be
        // read back through ServerAddress before a device can be aimed at the listener.
        const LONG h = NET_VIG_StartListen_V30(Text("127.0.0.1"), 0, &Recorder::OnMessage, &m_recorder);
        sockaddr_storage server;
        socklen_t length;
        // A failed start and an address that cannot be read both give -1, and *device keeps the
        // caller's null. Tests have to assert on the result before they use the pointer.
        if (h < 0 || !ServerAddress(h, &server, &length)) return -1;
        // The fixture owns the device and hands out a plain pointer. It stays valid until the
        // fixture goes or a second call replaces the device.
        m_device = std::make_unique<devsim::PushDevice>(server, length);
        *device = m_device.get();
        return h;
    }

    // Decodes on this thread, as a listener with the recorder as callback.
    int32_t Direct(const Bytes &datagram, const char *peerText = "127.0.0.1", uint16_t peerPort = 40000) {
        // The session lives on the stack and the callbacks run before ProcessAlarmDatagram
        // returns. Callers can therefore read Items() at once, where the tests that go through a
        // socket need WaitFor.
        CListenSession session;
        session.messageCallback = reinterpret_cast<void *>(&Recorder::OnMessage);
        session.user = &m_recorder;
        QPR_ADDR_T peer{};
        QPR_MakeAddrByString(2, peerText, peerPort, &peer);
        return listensvc::ProcessAlarmDatagram(&session, datagram.data(), datagram.size(), &peer);
    }

    // A running listener holds a plain pointer to this recorder. As a fixture member it outlives
    // TearDown, which a local of the test body would not.
    Recorder m_recorder;
    std::unique_ptr<devsim::PushDevice> m_device;
};

TEST_F(ListenDatagramTest, ShortFormHostOrderAlarmInfoEachRecordToTheListenersCallback) {
    devsim::PushDevice *device = nullptr;
    ASSERT_GE(StartWithCallback(&device), 0) << LastError();
    // The values make each conversion visible. Input 0x10 has bit 4 as its lowest, so 4 is
    // delivered. Outputs 0x5 are bits 0 and 2, so the words at 8, 12 and 16 become 1, 0, 1. The
    // second record uses type 9, whose input 7 stays 7 instead of turning into bit number 0.
    const Bytes records = Concat({HostAlarmInfo(3, 0x10, 0x5, 0x1, 0x2, 0x8000), HostAlarmInfo(9, 7, 0, 0, 0, 0)});
    ASSERT_TRUE(device->SendDatagram(EncodeAlarmDatagram(2, EncodeShortSenderPrefix(10, 1, 2, 3), records)));
    const std::vector<Delivery> got = m_recorder.WaitFor(2);
    // This stops the test on a wrong count, because the code below indexes got[0] and got[1].
    ASSERT_EQ(got.size(), 2u);
    for (const Delivery &d : got) {
        EXPECT_EQ(d.command, 0x1100);
        ASSERT_EQ(d.record.size(), 216u);
        EXPECT_STREQ(d.alarmer.sDeviceAddr, "10.1.2.3");
        EXPECT_EQ(d.alarmer.byDeviceAddrValid, 1);
        EXPECT_STREQ(d.alarmer.sSenderAddr, "127.0.0.1");
        EXPECT_EQ(d.alarmer.bySenderAddrValid, 1);
        EXPECT_NE(d.alarmer.wSenderPort, 0);
        EXPECT_EQ(d.alarmer.byUserIdValid, 0) << "no login has the sender's address";
        EXPECT_EQ(d.alarmer.lUserID, -1);
    }
    // The records arrive in the datagram's order (one worker, one walk).
    const Bytes &first = got[0].record;
    // In the delivered record the channel groups are spread to one word per flag, 16 flags to a
    // group. They start at 24, 88 and 152, and 152 + 64 gives the 216 bytes asserted above.
    EXPECT_EQ(U32At(first, 0), 3u);
    EXPECT_EQ(U32At(first, 4), 4u) << "lowest set bit of the input word";
    EXPECT_EQ(U32At(first, 8), 1u);
    EXPECT_EQ(U32At(first, 12), 0u);
    EXPECT_EQ(U32At(first, 16), 1u);
    EXPECT_EQ(U32At(first, 24), 1u) << "first channel group, flag 0";
    EXPECT_EQ(U32At(first, 88), 1u) << "second group in host order: flag 0 is bit 1";
    EXPECT_EQ(U32At(first, 92), 0u);
    EXPECT_EQ(U32At(first, 152 + 15 * 4), 1u) << "third group, flag 15";
    EXPECT_EQ(U32At(got[1].record, 0), 9u);
    EXPECT_EQ(U32At(got[1].record, 4), 7u) << "alarm type 9 keeps the word";
}

TEST_F(ListenDatagramTest, LongFormSensorRecordsWalkedWhileWholeRecordsAreLeft) {
    devsim::PushDevice *device = nullptr;
    ASSERT_GE(StartWithCallback(&device), 0) << LastError();
    // The datagram carries no record count that the test sets: 240 bytes of 80-byte records give
    // three callbacks, one for each, and all three repeat the same sender.
    ASSERT_TRUE(device->SendDatagram(EncodeAlarmDatagram(32, EncodeLongSenderPrefix(LongSender()), Bytes(240, 0))));
    const std::vector<Delivery> got = m_recorder.WaitFor(3);
    ASSERT_EQ(got.size(), 3u);
    for (const Delivery &d : got) {
        EXPECT_EQ(d.command, 0x1120);
        EXPECT_EQ(d.record.size(), 80u);
        ExpectLongSender(d.alarmer);
    }
    // 239 bytes hold two whole records.
    m_recorder.Clear();
    // 239 / 80 is 2 with 79 bytes left over. The incomplete tail is dropped without a callback,
    // and the result is still 0, so a return of 0 does not mean that the whole payload was used.
    EXPECT_EQ(Direct(EncodeAlarmDatagram(32, EncodeLongSenderPrefix(LongSender()), Bytes(239, 0))), 0);
    EXPECT_EQ(m_recorder.Items().size(), 2u);
}

TEST_F(ListenDatagramTest, OlderListenerDeliversThroughTheMessageCallback) {
    Recorder messages;
    // NET_VIG_StartListen takes no callback, so its messages go to the library-wide one. It is
    // installed before the listener starts, so that no datagram can arrive without a receiver.
    ASSERT_TRUE(NET_VIG_SetDVRMessageCallBack_V30(&Recorder::OnMessage, &messages));
    ASSERT_TRUE(NET_VIG_StartListen(Text("127.0.0.1"), 0)) << LastError();
    sockaddr_storage server;
    socklen_t length;
    // The older listener has no handle; -1 asks ServerAddress for its address.
    ASSERT_TRUE(ServerAddress(-1, &server, &length));
    devsim::PushDevice device(server, length);
    Bytes record(100, 0);
    record[3] = 1;     // alarm type 1, big-endian
    record[4] = 0x04;  // input map: bit 2 of byte 0 -> input 2
    ASSERT_TRUE(device.SendDatagram(EncodeAlarmDatagram(18, EncodeLongSenderPrefix(LongSender()), record)));
    const std::vector<Delivery> got = messages.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].command, 0x4000);
    // The delivered record is larger than the 100 bytes sent because the decoding converts it into
    // the structure of the API. Offsets in the wire record therefore do not carry over to it.
    ASSERT_EQ(got[0].record.size(), 268u);
    EXPECT_EQ(U32At(got[0].record, 0), 1u);
    ExpectLongSender(got[0].alarmer);
    EXPECT_TRUE(m_recorder.Items().empty());
    // The library keeps a plain pointer to the local recorder, so the callback has to be cleared
    // before that recorder goes out of scope.
    NET_VIG_SetDVRMessageCallBack_V30(nullptr, nullptr);
}

TEST_F(ListenDatagramTest, SenderWithALoginCarriesItsUserIdAndPort) {
    USER_LOGIN_RECORD login{};
    strcpy(login.userName, "admin");
    QPR_MakeAddrByString(2, "127.0.0.1", 8123, &login.devAddress);
    strcpy(login.hostText, "127.0.0.1");
    int32_t user = -1;
    ASSERT_EQ(GetUserCtrl()->AddUser(&login, &user), 0) << LastError();
    EXPECT_EQ(Direct(EncodeAlarmDatagram(2, EncodeShortSenderPrefix(10, 0, 0, 9), HostAlarmInfo(1, 1, 0, 0, 0, 0))),
              0);
    const std::vector<Delivery> got = m_recorder.Items();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].alarmer.lUserID, user);
    EXPECT_EQ(got[0].alarmer.byUserIdValid, 1);
    EXPECT_EQ(got[0].alarmer.wDevicePort, 8123) << "short form: the port of the login";
    EXPECT_STREQ(got[0].alarmer.sDeviceAddr, "10.0.0.9");
    // The login was put straight into the user table, so no logout path removes it; the test has
    // to take it out itself.
    GetUserCtrl()->DelUser(user);
}

TEST_F(ListenDatagramTest, IpV6SenderAddressText) {
    DatagramSenderSpec s = LongSender();
    s.family = 1;
    // LongSender leaves its four IPv4 bytes in the array. Without clearing them they would become
    // part of the 16-byte IPv6 address and the text would not be "::1".
    memset(s.address, 0, sizeof(s.address));
    s.address[15] = 1;
    EXPECT_EQ(Direct(EncodeAlarmDatagram(34, EncodeLongSenderPrefix(s), Bytes(80, 0))), 0);
    const std::vector<Delivery> got = m_recorder.Items();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].command, 0x1122);
    EXPECT_STREQ(got[0].alarmer.sDeviceAddr, "::1");
    EXPECT_EQ(got[0].alarmer.byAddrFamily, 1);
}

TEST_F(ListenDatagramTest, RawTradeInfoAndFlagGroupRecords) {
    const Bytes trade = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(Direct(EncodeAlarmDatagram(5, EncodeShortSenderPrefix(1, 2, 3, 4), trade)), 0);
    Bytes flag(88, 0);
    PutLE32(flag, 0, 2);  // type 2: the first 4 bytes become the flags of bits 0-3 of byte 4
    // 0x0A is binary 1010: bits 1 and 3 are set, so the flags of bits 0 to 3 come out as 0, 1, 0,
    // 1. They replace the type's neighbours at offsets 4 to 7, while byte 10 must pass through
    // unchanged.
    flag[4] = 0x0A;
    flag[10] = 0x77;
    EXPECT_EQ(Direct(EncodeAlarmDatagram(30, EncodeShortSenderPrefix(1, 2, 3, 4), flag)), 0);
    const std::vector<Delivery> got = m_recorder.Items();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].command, 0x1500);
    EXPECT_EQ(got[0].record, trade);
    EXPECT_EQ(got[1].command, 0x2810);
    ASSERT_EQ(got[1].record.size(), 88u);
    EXPECT_EQ(U32At(got[1].record, 0), 2u);
    const Bytes flags(got[1].record.begin() + 4, got[1].record.begin() + 8);
    EXPECT_EQ(flags, (Bytes{0, 1, 0, 1}));
    EXPECT_EQ(got[1].record[10], 0x77) << "the other bytes as they are";
    EXPECT_EQ(got[1].record[60], 0) << "reserved";
}

TEST_F(ListenDatagramTest, BadDatagramsDeliverNothing) {
    // A well-formed datagram is the base for the two length cases, so that the length word alone
    // is wrong in each and nothing else can cause the refusal.
    const Bytes sensor = EncodeAlarmDatagram(32, EncodeLongSenderPrefix(LongSender()), Bytes(80, 0));
    Bytes lengthBeyond = sensor;
    PutLE32(lengthBeyond, 0, (uint32_t)sensor.size() + 1);
    Bytes lengthUnderHead = sensor;
    // 6 is below the 7 bytes of the header, so a length taken as it stands would leave less than
    // nothing for the payload.
    PutLE32(lengthUnderHead, 0, 6);
    Bytes prefixCut = EncodeAlarmDatagram(3, Bytes(100, 0), Bytes());
    Bytes mobileTextPast(32, 0);
    mobileTextPast[31] = 20;  // text of 20 bytes announced, 5 present
    mobileTextPast.resize(37);
    struct Case {
        const char *what;
        Bytes datagram;
        int32_t result;
    };
    // The result separates two kinds of failure. Broken framing, meaning the header, the length
    // word or the sender prefix, gives -1. A datagram that is framed correctly but holds an
    // unknown type or an incomplete record gives 0 and delivers nothing.
    const Case cases[] = {
        {"nothing received", Bytes(), -1},
        {"under the 7-byte header", Bytes{7, 0, 0, 0, 0, 0}, -1},
        {"length word beyond what arrived", lengthBeyond, -1},
        {"length word under the header", lengthUnderHead, -1},
        {"long prefix cut short", prefixCut, -1},
        {"unknown type", EncodeAlarmDatagram(99, Bytes(), Bytes(50, 1)), 0},
        {"type 28 is dropped", EncodeAlarmDatagram(28, Bytes(), Bytes(200, 1)), 0},
        {"alarm info shorter than one record", EncodeAlarmDatagram(2, Bytes(4, 1), Bytes(23, 1)), 0},
        {"mobile record whose text runs past", EncodeAlarmDatagram(142, Bytes(4, 1), mobileTextPast), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Direct(c.datagram), c.result);
        // The recorder is not cleared between cases: one unwanted delivery also fails the cases
        // after it, so read the first failing trace.
        EXPECT_TRUE(m_recorder.Items().empty());
    }
}

TEST_F(ListenDatagramTest, ServerWithBigEndianLengthWordsDeliversToo) {
    Recorder messages;
    ASSERT_TRUE(NET_VIG_SetDVRMessageCallBack_V30(&Recorder::OnMessage, &messages));
    const LONG h = NET_VIG_StartServer(Text("127.0.0.1"), 0, 0);
    ASSERT_GE(h, 0) << LastError();
    sockaddr_storage server;
    socklen_t length;
    ASSERT_TRUE(ServerAddress(h, &server, &length));
    devsim::PushDevice device(server, length);
    const Bytes trade = {9, 8, 7, 6, 5};
    Bytes datagram = EncodeAlarmDatagram(5, EncodeShortSenderPrefix(10, 0, 0, 1), trade);
    // This overwrites the length the encoder wrote in the other byte order. Read the wrong way
    // round, a length of 16 would become 0x10000000, far more than arrived, and the datagram would
    // be refused.
    PutBE32(datagram, 0, (uint32_t)datagram.size());  // the server's length words are big-endian
    ASSERT_TRUE(device.SendDatagram(datagram));
    const std::vector<Delivery> got = messages.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].command, 0x1500);
    EXPECT_EQ(got[0].record, trade);
    EXPECT_STREQ(got[0].alarmer.sDeviceAddr, "10.0.0.1");
    NET_VIG_SetDVRMessageCallBack_V30(nullptr, nullptr);
}

// The records that only arrive in datagrams: each delivered once with its
// message command, converted as the fixtures say; the data record with its
// block behind it. A record that does not convert delivers nothing.
TEST_F(ListenDatagramTest, DatagramOnlyRecordsAreConvertedAndDelivered) {
    struct Case {
        const char *what;
        Bytes datagram;
        uint32_t command;
        Bytes api;
    };
    std::vector<Case> cases;
    for (const alarmfix::RecordFixture &f : alarmfix::DatagramRecordFixtures()) {
        const Bytes wire = alarmfix::Build(f.wireSize, f.wire);
        // Type 143 comes with the short sender prefix and the other fixtures with the long one.
        // With the wrong prefix the record would start at the wrong offset.
        const Bytes prefix = f.datagramType == 143 ? EncodeShortSenderPrefix(10, 0, 0, 7)
                                                   : EncodeLongSenderPrefix(LongSender());
        cases.push_back({f.name, EncodeAlarmDatagram(f.datagramType, prefix, wire), f.command,
                         alarmfix::Build(f.apiSize, f.api)});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing in each pass lets the check below ask for exactly one delivery per fixture.
        m_recorder.Clear();
        EXPECT_EQ(Direct(c.datagram), 0);
        const std::vector<Delivery> got = m_recorder.Items();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].command, (LONG)c.command);
        EXPECT_EQ(got[0].record, c.api);
    }

    // The data record: the record, then its 4 data bytes.
    m_recorder.Clear();
    const Bytes data = alarmfix::Build(alarmfix::kMobileDataWireSize, alarmfix::MobileDataWire());
    EXPECT_EQ(Direct(EncodeAlarmDatagram(141, EncodeShortSenderPrefix(10, 0, 0, 8), data)), 0);
    std::vector<Delivery> got = m_recorder.Items();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].command, 0x2900);
    ASSERT_EQ(got[0].record.size(), alarmfix::kMobileDataApiSize + 4);
    Bytes head(got[0].record.begin(), got[0].record.begin() + alarmfix::kMobileDataApiSize);
    void *pointer = nullptr;
    // The pointer's value differs from run to run, so it is only checked for not being null and
    // then zeroed. After that the record can be compared with the fixture, which has zeros in that
    // place. The copy through memcpy avoids an unaligned read from the byte vector.
    memcpy(&pointer, head.data() + alarmfix::kMobileDataPointerAt, sizeof pointer);
    EXPECT_NE(pointer, nullptr);
    memset(head.data() + alarmfix::kMobileDataPointerAt, 0, sizeof pointer);
    EXPECT_EQ(head, alarmfix::Build(alarmfix::kMobileDataApiSize, alarmfix::MobileDataApi()));
    EXPECT_EQ(Bytes(got[0].record.end() - 4, got[0].record.end()), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_STREQ(got[0].alarmer.sDeviceAddr, "10.0.0.8");

    // Refused records: nothing is delivered.
    Bytes badStat = alarmfix::Build(356, alarmfix::DatagramRecordFixtures()[0].wire);
    // Size words are big-endian here: 356 is 0x0164, so changing the last byte to 0x63 announces
    // 355 while 356 bytes are present. The test depends on the first fixture being this record.
    badStat[3] = 0x63;  // size word 355
    Bytes dataPast = data;
    dataPast[43] = 5;   // one data byte more than arrived
    const Bytes bad[] = {
        EncodeAlarmDatagram(39, EncodeLongSenderPrefix(LongSender()), badStat),
        EncodeAlarmDatagram(40, EncodeLongSenderPrefix(LongSender()), Bytes(3711, 0)),
        EncodeAlarmDatagram(141, EncodeShortSenderPrefix(1, 2, 3, 4), dataPast),
        EncodeAlarmDatagram(143, EncodeShortSenderPrefix(1, 2, 3, 4), Bytes(107, 0)),
    };
    m_recorder.Clear();
    // These datagrams are framed correctly, so the result stays 0 although each record is refused.
    // The empty recorder is what proves the refusal.
    for (const Bytes &datagram : bad) EXPECT_EQ(Direct(datagram), 0);
    EXPECT_TRUE(m_recorder.Items().empty());
}

TEST_F(ListenDatagramTest, MobileV30DatagramArrivesOverTheListenServer) {
    devsim::PushDevice *device = nullptr;
    ASSERT_GE(StartWithCallback(&device), 0) << LastError();
    const alarmfix::RecordFixture &f = alarmfix::DatagramRecordFixtures()[2];
    // The fixture is picked by its position in the list; this check catches a reordering before a
    // record of another type is sent as 143.
    ASSERT_EQ(f.datagramType, 143);
    ASSERT_TRUE(device->SendDatagram(
        EncodeAlarmDatagram(143, EncodeShortSenderPrefix(10, 0, 0, 7), alarmfix::Build(f.wireSize, f.wire))));
    const std::vector<Delivery> got = m_recorder.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].command, 0x1201);
    EXPECT_EQ(got[0].record, alarmfix::Build(f.apiSize, f.api));
    EXPECT_STREQ(got[0].alarmer.sDeviceAddr, "10.0.0.7");
}

}  // namespace
}  // namespace listentest
