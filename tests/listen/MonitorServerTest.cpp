// The listen server against loopback peers: framing of device-opened TCP
// connections, what reaches the message callback, the UDP address query, and
// start/stop of servers.
#include <gtest/gtest.h>

#include <poll.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QprSocket.h"
#include "QprUtil.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/MonitorServer.h"
#include "common/HexBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testhex::Hex;

// Stores v at offset at, lowest byte first: 6291457 is 0x00600001 and becomes 01 00 60 00. The
// buffer must already hold at + 4 bytes, because operator[] neither grows the vector nor checks
// the index.
void PutLE32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}
// The same store with the highest byte first, as the shift runs 24, 16, 8, 0: 40 becomes 00 00 00
// 28.
void PutBE32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (24 - 8 * i));
}

// A length-prefixed message of `total` bytes (prefix included) with bytes 4
// and 6 set and a counting payload.
Bytes Message(uint32_t total, uint8_t byte4, uint8_t byte6, bool bigEndian) {
    // total must be at least 4, because the prefix is written whatever the size.
    Bytes m(total);
    // The pattern is i * 7 cut to a byte, so it wraps at i = 37 (259 becomes 3). It goes in before
    // bytes 4 and 6, which would otherwise be overwritten by it.
    for (uint32_t i = 4; i < total; ++i) m[i] = (uint8_t)(i * 7);
    // The guards let a bare 4-byte prefix be built. A 7-byte message is the shortest that has a
    // byte 6.
    if (total > 4) m[4] = byte4;
    if (total > 6) m[6] = byte6;
    if (bigEndian)
        PutBE32(m, 0, total);
    else
        PutLE32(m, 0, total);
    return m;
}

// One recorded callback. The data is a copy of its own, but sock is just the handle value and may
// name a closed socket by the time a test looks at it.
struct Call {
    QPR_ADDR_T peer;
    Bytes data;
    int32_t status;
    QPR_SOCK_T sock;
};

// Records every callback; a reply text can be written on a lent socket.
class Collector {
public:
    // Runs on the server's threads, several at a time, with the collector passed as the user
    // pointer. It has to be static because the server takes a plain function.
    static int32_t CallBack(const QPR_ADDR_T *peer, void *user, void *data, uint32_t length, int32_t status,
                            QPR_SOCK_T sock) {
        auto *self = static_cast<Collector *>(user);
        // The reply goes out before the call is recorded, so once WaitFor has seen the call the
        // answer has already been written.
        if (sock != QPR_INVALID_SOCKET && !self->reply.empty())
            QPR_Send(sock, self->reply.data(), (int32_t)self->reply.size());
        // A failed receive comes with length 0, which makes an empty vector here.
        const uint8_t *p = static_cast<const uint8_t *>(data);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_calls.push_back({*peer, Bytes(p, p + length), status, sock});
        self->m_changed.notify_all();
        return 0;
    }
    // count is the total since the collector was made, not since the last wait, and calls that
    // arrived earlier count too. Returns false if the total is not reached in time.
    bool WaitFor(size_t count, int ms = 5000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_calls.size() >= count; });
    }
    // Returns a copy made under the lock, so a test can walk it while callbacks are still adding
    // entries.
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // Sockets handed over to this side are closed by it.
    ~Collector() {
        // Only push packets, which start with D7, leave their socket with the callee; a socket
        // lent for one call must not be closed again here. A little-endian message whose length
        // ends in 0xD7, such as 215 bytes, would match too, so tests should avoid those lengths.
        // No lock is taken because TearDown has stopped the servers by then.
        for (const Call &c : m_calls)
            if (c.sock != QPR_INVALID_SOCKET && c.status == 0 && c.data.size() >= 4 && c.data[0] == 0xD7)
                QPR_CloseSocket(c.sock, 0);
    }
    // Read by the callback without the lock, so set it before the connection that should get it.
    // While it is empty nothing is sent.
    std::string reply;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
};

// Read it straight after the failing call, before another call can set a new code. The result
// stays -1 if no code is written.
SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

// Each test gets its own collector and its own set of servers. Start records the server's index
// for TearDown and its address for Connect.
class MonitorServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetGlobalCtrl()->Init(), 0);
        // One second keeps the tests with silent peers short. The 4 s wait and the 3 s stop limit
        // further down are chosen to be longer than this.
        GetGlobalCtrl()->SetRecvTimeOut(1000);
    }
    void TearDown() override {
        // Servers stop first: they hold a pointer to m_collector and use the global control that
        // Fini shuts down.
        for (int32_t index : m_servers) StopMonitorServer(index);
        // Undoes the budget one test sets, so that it does not carry over into the next.
        MonitorServerTestSetHeapBudget(0);
        GetGlobalCtrl()->Fini();
    }
    // Starts a server on a loopback port picked by the system. The checks are EXPECT because the
    // fatal ASSERT forms only work in functions that return void.
    int32_t Start(int32_t kind, int32_t bigEndian, int32_t family = QPR_AF_INET) {
        QPR_ADDR_T local{};
        EXPECT_EQ(QPR_MakeAddrByString(family, family == QPR_AF_INET ? "127.0.0.1" : "::1", 0, &local), 0);
        int32_t index = -1;
        EXPECT_EQ(StartMonitorServer(&local, &Collector::CallBack, &m_collector, kind, &index, bigEndian), 0);
        // The server was given port 0, so the real port has to be asked for before anything can
        // connect.
        EXPECT_EQ(GetMonitorServerAddr(index, &m_addr), 0);
        m_servers.push_back(index);
        return index;
    }
    // Connects to the server started last, since m_addr is overwritten by each Start. The caller
    // closes the socket.
    QPR_SOCK_T Connect() {
        QPR_SOCK_T s = QPR_CreateSocket(m_addr.family, QPR_SOCK_STREAM, 0);
        EXPECT_EQ(QPR_ConnectWithTimeOut(s, &m_addr, 2000), 0);
        return s;
    }
    static void SendAll(QPR_SOCK_T s, const Bytes &b) {
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_EQ(QPR_SendWithTimeOut(s, b.data(), (int32_t)b.size(), 5000), (int32_t)b.size());
    }
    // Reads until the server closes the connection (or 5 s pass).
    static std::string ReadToEnd(QPR_SOCK_T s) {
        std::string text;
        char buf[256];
        for (;;) {
            int32_t n = QPR_RecvWithTimeOut(s, buf, sizeof(buf), 5000);
            // A close, a time-out and an error all end the loop alike, so an empty result alone
            // does not tell them apart.
            if (n <= 0) break;
            text.append(buf, (size_t)n);
        }
        return text;
    }
    // Sends bytes on a new connection and waits until the server closes it.
    std::string Exchange(const Bytes &b) {
        // The server may close the socket before it makes the callback, so a test that expects a
        // call still has to use WaitFor after this returns.
        QPR_SOCK_T s = Connect();
        SendAll(s, b);
        std::string reply = ReadToEnd(s);
        QPR_CloseSocket(s, 0);
        return reply;
    }

    // Its address is given to each server, so it has to outlive them all.
    Collector m_collector;
    // Servers that TearDown still has to stop. A test that stops one itself must take its index
    // out.
    std::vector<int32_t> m_servers;
    // Address of the server started last, with its real port.
    QPR_ADDR_T m_addr{};
};

// Length-prefixed messages in both byte orders: byte 4 = 30 lends the socket
// for the call, any other value closes it first.
TEST_F(MonitorServerTest, LengthPrefixedMessagesReachTheCallbackWhole) {
    // The first pass's server keeps running during the second; m_addr then points to the new one.
    // The collector is shared as well, so the second pass starts with three calls already
    // recorded.
    for (int32_t bigEndian : {0, 1}) {
        SCOPED_TRACE(bigEndian ? "big-endian lengths" : "little-endian lengths");
        Collector &c = m_collector;
        Start(MONITOR_SERVER_TCP, bigEndian);
        c.reply = "answer";
        const size_t before = c.Calls().size();

        const Bytes lent = Message(40, 30, 1, bigEndian);
        EXPECT_EQ(Exchange(lent), "answer") << "the callback may answer on a lent socket";
        // Seven bytes, so that byte 6 is the last one.
        const Bytes alarm = Message(7, 0, 5, bigEndian);
        EXPECT_EQ(Exchange(alarm), "") << "the socket is closed before the call";
        // The prefix alone is a valid message: its length of 4 counts only itself, and there is no
        // byte 4 to look at.
        const Bytes minimal = Message(4, 0, 0, bigEndian);
        EXPECT_EQ(Exchange(minimal), "");

        ASSERT_TRUE(c.WaitFor(before + 3));
        std::vector<Call> calls = c.Calls();
        ASSERT_EQ(calls.size(), before + 3);
        // Connections are served side by side: a closed socket's call may come after the
        // next connection's, so each message is looked up rather than taken in order.
        auto find = [&](const Bytes &data) -> const Call * {
            // The search starts at before, so a call from the first pass cannot satisfy the
            // second.
            for (size_t i = before; i < calls.size(); ++i)
                if (calls[i].data == data) return &calls[i];
            return nullptr;
        };
        const Call *lentCall = find(lent), *alarmCall = find(alarm), *minimalCall = find(minimal);
        ASSERT_NE(lentCall, nullptr);
        ASSERT_NE(alarmCall, nullptr);
        ASSERT_NE(minimalCall, nullptr);
        // Only the handle value is compared. The loan ended with the call, so the socket must not
        // be used here.
        EXPECT_NE(lentCall->sock, QPR_INVALID_SOCKET);
        EXPECT_EQ(lentCall->status, 0);
        EXPECT_EQ(alarmCall->sock, QPR_INVALID_SOCKET);
    }
}

TEST_F(MonitorServerTest, ThePeerAddressComesWithTheMessage) {
    Start(MONITOR_SERVER_TCP, 0);
    QPR_SOCK_T s = Connect();
    QPR_ADDR_T local{};
    // On loopback the client's own address is what the server sees as its peer.
    ASSERT_EQ(QPR_GetSocketAddr(s, &local, nullptr), 0);
    SendAll(s, Message(8, 1, 1, false));
    ReadToEnd(s);
    QPR_CloseSocket(s, 0);
    ASSERT_TRUE(m_collector.WaitFor(1));
    const Call call = m_collector.Calls()[0];
    EXPECT_EQ(call.peer.family, QPR_AF_INET);
    // Both ports are in network byte order, so they are compared without conversion.
    EXPECT_EQ(call.peer.port, local.port);
    EXPECT_EQ(call.peer.addr4, local.addr4);
}

TEST_F(MonitorServerTest, AMessageToSkipIsFollowedByTheNextOnTheSameConnection) {
    Start(MONITOR_SERVER_TCP, 1);
    // The first message carries 0xFF in byte 4 and is to be skipped. Both go out in one 21-byte
    // send, so the server must consume exactly 12 bytes to find the second prefix, 00 00 00 09.
    Bytes both = Message(12, 0xFF, 2, true);
    const Bytes second = Message(9, 3, 0, true);
    both.insert(both.end(), second.begin(), second.end());
    Exchange(both);
    ASSERT_TRUE(m_collector.WaitFor(1));
    // Gives an unwanted second callback time to show up before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(m_collector.Calls().size(), 1u);
    EXPECT_EQ(m_collector.Calls()[0].data, second);
}

TEST_F(MonitorServerTest, ALargeMessageIsDeliveredWholeWithinTheHeapBudget) {
    Start(MONITOR_SERVER_TCP, 0);
    // 200000 bytes is more than the budget set below, while the later 100000 bytes is less.
    const Bytes large = Message(200000, 1, 1, false);
    Exchange(large);
    ASSERT_TRUE(m_collector.WaitFor(1));
    EXPECT_EQ(m_collector.Calls()[0].data, large);

    // Above the budget the connection ends as when memory is short.
    MonitorServerTestSetHeapBudget(150000);
    // This one must leave no call. If it did, the total would reach 3, or calls[1] would be the
    // large message.
    Exchange(large);
    const Bytes small = Message(100000, 1, 1, false);
    Exchange(small);
    ASSERT_TRUE(m_collector.WaitFor(2));
    std::vector<Call> calls = m_collector.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].data, small) << "messages that fit the worker's area need no budget";
}

// Headers out of range end the connection without a callback.
TEST_F(MonitorServerTest, BadHeadersEndTheConnectionSilently) {
    Start(MONITOR_SERVER_TCP, 0);
    struct Case {
        const char *name;
        Bytes bytes;
    };
    Bytes tooShort(8, 0);
    // 3 is less than the four bytes of the prefix itself.
    PutLE32(tooShort, 0, 3);
    Bytes tooLong(8, 0);
    // One byte more than 6 MiB (6 * 1048576 = 6291456).
    PutLE32(tooLong, 0, 6291457);
    // The push rows depart from the accepted packets in the next test: content 2 where 4 is the
    // smallest, version 0, and version 1 with header length 0x18 where it has 0x14. The last asks
    // for 0x00300001 bytes, one above 3 MiB, and sends none of them, so the header alone must end
    // the connection.
    const Case cases[] = {
        {"prefix 3", tooShort},
        {"prefix 6291457", tooLong},
        {"push content 2", Hex("D7C9CEC4 01 14 01 80 00111420 00000000 00000002 AABB")},
        {"push version 0", Hex("D7C9CEC4 00 14 01 80 00111420 00000000 00000004 01020304")},
        {"push version 1, header 24", Hex("D7C9CEC4 01 18 01 80 00111420 00000000 00000000 00000004 01020304")},
        {"push content above 3 MiB", Hex("D7C9CEC4 01 14 01 80 00111420 00000000 00300001")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exchange(c.bytes), "");
    }
    // The worker has closed each connection as its last step: nothing came.
    EXPECT_TRUE(m_collector.Calls().empty());
}

TEST_F(MonitorServerTest, PushPacketsComeWithTheirSocketAndA20ByteHeader) {
    Start(MONITOR_SERVER_TCP, 0);
    // Version 1 with the smallest content, and version 2 with a 24-byte header
    // whose last four bytes are the content length.
    const Bytes v1 = Hex("D7C9CEC4 01 14 01 80 00010000 00000000 00000004 11223344");
    // EEEEEEEE is the extra header field. The server drops it and moves the length up, so these 29
    // bytes reach the callback as 25: a 20-byte header and 5 bytes of content.
    const Bytes v2 = Hex("D7C9CEC4 02 18 01 80 00030000 00000000 EEEEEEEE 00000005 0102030405");
    QPR_SOCK_T a = Connect();
    SendAll(a, v1);
    QPR_SOCK_T b = Connect();
    SendAll(b, v2);
    ASSERT_TRUE(m_collector.WaitFor(2));
    for (const Call &call : m_collector.Calls()) {
        ASSERT_EQ(call.status, 0);
        EXPECT_NE(call.sock, QPR_INVALID_SOCKET);
        // The two calls may come in either order, so the size tells them apart: 24 bytes for the
        // first packet, 25 for the second.
        if (call.data.size() == 24) {
            EXPECT_EQ(call.data, v1);
        } else {
            EXPECT_EQ(call.data, Hex("D7C9CEC4 02 18 01 80 00030000 00000000 00000005 0102030405"));
        }
        // The connection stays open with the callee: it can still answer.
        ASSERT_EQ(QPR_Send(call.sock, "x", 1), 1);
    }
    char byte = 0;
    // One byte on each peer shows that each call came with the socket of its own connection. The
    // server's ends are closed later by the collector.
    EXPECT_EQ(QPR_RecvWithTimeOut(a, &byte, 1, 2000), 1);
    EXPECT_EQ(QPR_RecvWithTimeOut(b, &byte, 1, 2000), 1);
    QPR_CloseSocket(a, 0);
    QPR_CloseSocket(b, 0);
}

TEST_F(MonitorServerTest, AFailedReceiveIsReportedOnceWithItsError) {
    Start(MONITOR_SERVER_TCP, 0);
    // Closed after 2 bytes: 73. Silent after 2 bytes: the receive time-out, 10.
    QPR_SOCK_T closing = Connect();
    // Two bytes are half a prefix, so the server is still waiting for the rest when the peer
    // closes.
    SendAll(closing, Hex("1000"));
    QPR_CloseSocket(closing, 0);
    // Waiting here before the second peer connects fixes the order of the calls, which the index
    // checks below rely on.
    ASSERT_TRUE(m_collector.WaitFor(1));
    QPR_SOCK_T silent = Connect();
    SendAll(silent, Hex("1000"));
    // Has to be longer than the 1000 ms receive time-out that ends this connection.
    ASSERT_TRUE(m_collector.WaitFor(2, 4000));
    QPR_CloseSocket(silent, 0);
    // Leaves time for a second report of the same failure, which would make the count 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<Call> calls = m_collector.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].status, 73);
    EXPECT_EQ(calls[1].status, 10);
    for (const Call &call : calls) {
        EXPECT_TRUE(call.data.empty());
        EXPECT_EQ(call.sock, QPR_INVALID_SOCKET);
    }
}

TEST_F(MonitorServerTest, ManyConnectionsAreServedAtOnce) {
    Start(MONITOR_SERVER_TCP, 1);
    constexpr int kPeers = 24;
    std::vector<QPR_SOCK_T> peers;
    // All connect first and send last, so the workers run side by side.
    for (int i = 0; i < kPeers; ++i) peers.push_back(Connect());
    // Each peer sends a different length, 16 to 39 bytes, so the length identifies the peer.
    for (int i = 0; i < kPeers; ++i) SendAll(peers[i], Message(16 + i, 2, 2, true));
    ASSERT_TRUE(m_collector.WaitFor(kPeers));
    std::vector<bool> seen(kPeers, false);
    // Taking 16 off the length gives the peer's number back: 20 bytes came from peer 4.
    for (const Call &call : m_collector.Calls()) seen[call.data.size() - 16] = true;
    for (int i = 0; i < kPeers; ++i) EXPECT_TRUE(seen[i]) << i;
    for (QPR_SOCK_T s : peers) QPR_CloseSocket(s, 0);
}

// The parameter is the address family, so each TEST_P below runs once per family with the same
// fixture.
class AddressQueryTest : public MonitorServerTest, public ::testing::WithParamInterface<int32_t> {};

// Sends one datagram to the server and returns the reply (empty after 300 ms).
Bytes Query(QPR_SOCK_T s, const QPR_ADDR_T &server, const Bytes &datagram) {
    EXPECT_EQ(QPR_SendTo(s, datagram.data(), (int32_t)datagram.size(), &server), (int32_t)datagram.size());
    pollfd pfd{s, POLLIN, 0};
    // The limit is what proves silence, so each ignored datagram costs the test the full 300 ms.
    if (poll(&pfd, 1, 300) <= 0) return {};
    uint8_t buf[256];
    QPR_ADDR_T from{};
    int32_t n = QPR_RecvFrom(s, buf, sizeof(buf), &from);
    // A failed receive also comes back as empty bytes.
    return n > 0 ? Bytes(buf, buf + n) : Bytes();
}

TEST_P(AddressQueryTest, TheQueryIsAnsweredWithTheSendersAddress) {
    const int32_t family = GetParam();
    Start(MONITOR_SERVER_UDP, 0, family);
    QPR_SOCK_T s = QPR_CreateSocket(family, QPR_SOCK_DGRAM, 0);
    QPR_ADDR_T local{};
    ASSERT_EQ(QPR_MakeAddrByString(family, family == QPR_AF_INET ? "127.0.0.1" : "::1", 0, &local), 0);
    ASSERT_EQ(QPR_Bind(s, &local), 0);
    // The socket was bound to port 0. The port the system chose is read back because the reply
    // must contain it.
    ASSERT_EQ(QPR_GetSocketAddr(s, &local, nullptr), 0);
    const uint16_t port = QPR_Ntohs(local.port);

    const Bytes query = Hex("D7C9CEC4 01 14 01 80 00111420 0A0B0C0D 00000000");
    const Bytes reply = Query(s, m_addr, query);
    ASSERT_EQ(reply.size(), 48u);
    // Layout of the 48 bytes: 0-19 echo the query, 20-23 hold an IPv4 address, 24-39 an IPv6
    // address and 44-45 the port. Everything else is zero, including the address field of the
    // family not in use.
    Bytes expected(48, 0);
    std::copy(query.begin(), query.end(), expected.begin());
    if (family == QPR_AF_INET) {
        expected[20] = 127;
        expected[23] = 1;
    } else {
        expected[39] = 1;  // ::1
    }
    // The port goes high byte first whatever the host's order: 50000 is 0xC350 and gives C3 50.
    expected[44] = (uint8_t)(port >> 8);
    expected[45] = (uint8_t)port;
    EXPECT_EQ(reply, expected);

    // Another command, or a query shorter than the 20 bytes the reply echoes,
    // gets nothing back.
    EXPECT_TRUE(Query(s, m_addr, Hex("D7C9CEC4 01 14 01 80 00111421 00000000 00000000")).empty());
    EXPECT_TRUE(Query(s, m_addr, Hex("D7C9CEC4 01 14 01 80 00111420")).empty());
    // Differs from the answered query in its fourth byte, C5 instead of C4, and in the number at
    // bytes 12-15, which is merely echoed.
    EXPECT_TRUE(Query(s, m_addr, Hex("D7C9CEC5 01 14 01 80 00111420 00000000 00000000")).empty());
    EXPECT_EQ(Query(s, m_addr, query).size(), 48u) << "the server goes on after ignoring datagrams";
    QPR_CloseSocket(s, 0);
    EXPECT_TRUE(m_collector.Calls().empty()) << "nothing reaches the callback";
}

INSTANTIATE_TEST_SUITE_P(Families, AddressQueryTest, ::testing::Values(QPR_AF_INET, QPR_AF_INET6),
                         [](const ::testing::TestParamInfo<int32_t> &info) {
                             // These become part of the test names, where gtest accepts only
                             // letters, digits and underscores.
                             return info.param == QPR_AF_INET ? "IPv4" : "IPv6";
                         });

TEST_F(MonitorServerTest, StartFailuresReleaseEverything) {
    int32_t index = -1;
    QPR_ADDR_T local{};
    ASSERT_EQ(QPR_MakeAddrByString(QPR_AF_INET, "127.0.0.1", 0, &local), 0);
    EXPECT_EQ(StartMonitorServer(nullptr, &Collector::CallBack, &m_collector, 0, &index, 0), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    EXPECT_EQ(StartMonitorServer(&local, &Collector::CallBack, &m_collector, 0, nullptr, 0), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);

    // A copy with one field changed, so the family is the only reason left for the start to fail.
    QPR_ADDR_T badFamily = local;
    badFamily.family = 99;
    EXPECT_EQ(StartMonitorServer(&badFamily, &Collector::CallBack, &m_collector, 0, &index, 0), -1);
    EXPECT_EQ(LastError(), 44);

    // A port another socket listens on cannot be bound.
    QPR_SOCK_T other = QPR_CreateSocket(QPR_AF_INET, QPR_SOCK_STREAM, 0);
    ASSERT_EQ(QPR_Bind(other, &local), 0);
    ASSERT_EQ(QPR_Listen(other, 1), 0);
    QPR_ADDR_T taken{};
    // Reads back the port the system gave to other, so the start below asks for exactly that one.
    ASSERT_EQ(QPR_GetSocketAddr(other, &taken, nullptr), 0);
    EXPECT_EQ(StartMonitorServer(&taken, &Collector::CallBack, &m_collector, 0, &index, 0), -1);
    EXPECT_EQ(LastError(), 72);
    QPR_CloseSocket(other, 0);

    // Every failed start gave its server back: all 20 can still start.
    for (int i = 0; i < MONITOR_SERVER_MAX; ++i) Start(MONITOR_SERVER_UDP, 0);
}

TEST_F(MonitorServerTest, TwentyServersRunAtOnceAndTheNextFailsWith41) {
    // Even numbers start TCP servers and odd ones UDP, so both kinds draw on the same twenty
    // places.
    for (int i = 0; i < MONITOR_SERVER_MAX; ++i) Start(i % 2 ? MONITOR_SERVER_UDP : MONITOR_SERVER_TCP, 0);
    QPR_ADDR_T local{};
    ASSERT_EQ(QPR_MakeAddrByString(QPR_AF_INET, "127.0.0.1", 0, &local), 0);
    int32_t index = -1;
    EXPECT_EQ(StartMonitorServer(&local, &Collector::CallBack, &m_collector, 1, &index, 0), -1);
    EXPECT_EQ(LastError(), NET_VIG_ALLOC_RESOURCE_ERROR);

    ASSERT_EQ(StopMonitorServer(m_servers.back()), 0);
    const int32_t freed = m_servers.back();
    // The index comes out of the list so that TearDown would not stop that server a second time if
    // the restart failed.
    m_servers.pop_back();
    ASSERT_EQ(StartMonitorServer(&local, &Collector::CallBack, &m_collector, 1, &index, 0), 0);
    // With the other nineteen running, the freed slot is the only one the new server can get.
    EXPECT_EQ(index, freed) << "the first empty slot is taken";
    m_servers.push_back(index);
}

TEST_F(MonitorServerTest, StopRefusesBadIndexesAndWaitsForConnections) {
    // Two negative values, one far past the table, and 17, which lies within the twenty slots but
    // has no server running.
    for (int32_t bad : {-1, -5, 4096, 17}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(StopMonitorServer(bad), -1);
        EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    }
    const int32_t index = Start(MONITOR_SERVER_TCP, 0);
    // The test stops this server itself, so TearDown must not try again.
    m_servers.clear();
    // A peer that connected and says nothing holds a worker in its receive.
    QPR_SOCK_T silent = Connect();
    // Time for the server to accept the connection and for a worker to start its receive; without
    // it the stop might find nothing to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(StopMonitorServer(index), 0);
    // The worker's receive gives up after 1000 ms at the latest, which leaves about two seconds to
    // spare.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // The count is remembered rather than expected to be zero, because the interrupted receive may
    // itself have been reported before the stop returned.
    const size_t calls = m_collector.Calls().size();
    EXPECT_EQ(ReadToEnd(silent), "") << "the connection was closed";
    QPR_CloseSocket(silent, 0);
    EXPECT_EQ(m_collector.Calls().size(), calls) << "no callback after the stop returned";
    EXPECT_EQ(StopMonitorServer(index), -1) << "stopped once";
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);

    // The port is free again once the server is gone.
    QPR_SOCK_T again = QPR_CreateSocket(QPR_AF_INET, QPR_SOCK_STREAM, 0);
    // m_addr still names the stopped server. The connect must fail, as nobody listens there now.
    EXPECT_EQ(QPR_ConnectWithTimeOut(again, &m_addr, 500), -1);
    QPR_CloseSocket(again, 0);
}

}  // namespace
