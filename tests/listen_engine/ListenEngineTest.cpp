// Starting and stopping listen servers through the exports: address checks,
// the table of ten, the older listener beside it, the stop errors, a port
// another socket holds, and a server on UDP.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "ListenTestUtil.h"

namespace listentest {
namespace {

// The cast adapts const text to the exports' mutable char pointer. The text must stay alive for
// the length of the call, which also holds for the c_str() of a local string.
char *Text(const char *s) { return const_cast<char *>(s); }

class ListenEngineTest : public LibraryTest {};

// Both starts ask for port 0 and the second is still refused. The check therefore compares the
// address and port as requested, not the free port the system assigned, which would have differed.
TEST_F(ListenEngineTest, SameAddressAndPortRefusedOtherAddressAccepted) {
    const LONG first = NET_VIG_StartListen_V30(Text("127.0.0.1"), 0, nullptr, nullptr);
    ASSERT_GE(first, 0) << LastError();
    // A successful call resets the error to 0, so an old code cannot be mistaken for the result of
    // this start.
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(NET_VIG_StartListen_V30(Text("127.0.0.1"), 0, nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), 17u);
    // The older listener and the servers share the address check.
    EXPECT_FALSE(NET_VIG_StartListen(Text("127.0.0.1"), 0));
    EXPECT_EQ(LastError(), 17u);
    EXPECT_EQ(NET_VIG_StartServer(Text("127.0.0.1"), 0, 0), -1);
    EXPECT_EQ(LastError(), 17u);
    const LONG other = NET_VIG_StartListen_V30(Text("127.0.0.2"), 0, nullptr, nullptr);
    ASSERT_GE(other, 0) << LastError();
    EXPECT_NE(other, first);
    EXPECT_TRUE(NET_VIG_StopListen_V30(first));
    // Free again: the same address and port start once more.
    const LONG again = NET_VIG_StartListen_V30(Text("127.0.0.1"), 0, nullptr, nullptr);
    EXPECT_GE(again, 0) << LastError();
    EXPECT_TRUE(NET_VIG_StopListen_V30(again));
    EXPECT_TRUE(NET_VIG_StopListen_V30(other));
}

TEST_F(ListenEngineTest, TenServersThenError46AndTheOlderListenerApart) {
    std::vector<LONG> handles;
    for (int i = 1; i <= 10; ++i) {
        const std::string address = "127.0.0." + std::to_string(i);
        // Odd numbers start a V30 listener and even ones a server, which shows that both kinds
        // draw their handles from the same ten entries. A different loopback address for each
        // avoids the duplicate-address error 17.
        const LONG h = i % 2 ? NET_VIG_StartListen_V30(Text(address.c_str()), 0, nullptr, nullptr)
                             : NET_VIG_StartServer(Text(address.c_str()), 0, 0);
        ASSERT_GE(h, 0) << address << " error " << LastError();
        ASSERT_LE(h, 9);
        handles.push_back(h);
    }
    // Sorting keeps the test independent of the order in which entries are given out. What matters
    // is that 0 to 9 each appear once.
    std::sort(handles.begin(), handles.end());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(handles[i], i) << "every handle 0..9 once";
    EXPECT_EQ(NET_VIG_StartListen_V30(Text("127.0.0.11"), 0, nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), 46u);
    EXPECT_EQ(NET_VIG_StartServer(Text("127.0.0.11"), 0, 1), -1);
    EXPECT_EQ(LastError(), 46u);
    // The older listener does not count against the ten.
    ASSERT_TRUE(NET_VIG_StartListen(Text("127.0.0.12"), 0)) << LastError();
    // The address is a new one, so the refusal comes from the rule of one older listener (12) and
    // not from the address check (17).
    EXPECT_FALSE(NET_VIG_StartListen(Text("127.0.0.13"), 0));
    EXPECT_EQ(LastError(), 12u) << "one older listener at a time";
    EXPECT_TRUE(NET_VIG_StopListen());
    // One stop frees one entry for the next start.
    EXPECT_TRUE(NET_VIG_StopServer(handles[4]));
    const LONG reused = NET_VIG_StartListen_V30(Text("127.0.0.11"), 0, nullptr, nullptr);
    EXPECT_EQ(reused, handles[4]);
    // The rest is stopped by the library cleanup.
}

TEST_F(ListenEngineTest, StopErrorsAndBadAddresses) {
    struct Case {
        const char *what;
        std::function<bool()> call;
        DWORD error;
    };
    const LONG running = NET_VIG_StartListen_V30(Text("127.0.0.1"), 0, nullptr, nullptr);
    ASSERT_GE(running, 0);
    const LONG stopped = NET_VIG_StartListen_V30(Text("127.0.0.3"), 0, nullptr, nullptr);
    ASSERT_GE(stopped, 0);
    ASSERT_TRUE(NET_VIG_StopListen_V30(stopped));
    // Error 17 marks a bad argument, such as handle 10 or -1 outside 0 to 9, or text that is no
    // IPv4 address. Error 12 marks a valid handle, or the older listener, that is not running. The
    // start calls are turned into booleans so that false means failure throughout the table.
    const Case cases[] = {
        {"stop handle 10", [] { return NET_VIG_StopListen_V30(10); }, 17},
        {"stop handle -1", [] { return NET_VIG_StopServer(-1); }, 17},
        {"stop a stopped handle", [&] { return NET_VIG_StopListen_V30(stopped); }, 12},
        {"stop the older listener that does not run", [] { return NET_VIG_StopListen(); }, 12},
        {"address text that is no address", [] { return NET_VIG_StartListen_V30(Text("not-an-address"), 0, nullptr, nullptr) >= 0; }, 17},
        {"IPv4 number above 255", [] { return NET_VIG_StartServer(Text("300.1.1.1"), 0, 0) >= 0; }, 17},
        {"older listener on a bad address", [] { return NET_VIG_StartListen(Text("1.2.3"), 0); }, 17},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(LastError(), c.error);
    }
    EXPECT_TRUE(NET_VIG_StopListen_V30(running)) << "the failures left the running listener alone";
}

TEST_F(ListenEngineTest, EngineUseCount) {
    CListenEngine engine;  // an engine of its own, idle
    // The start value 5 makes it visible that a refused start writes -1 to the output instead of
    // leaving it untouched.
    int32_t handle = 5;
    EXPECT_EQ(engine.StartListen("127.0.0.1", 0, nullptr, nullptr, &handle, 0), -1);
    EXPECT_EQ(LastError(), 12u);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(engine.StopListen(0), -1);
    EXPECT_EQ(LastError(), 12u);
    // Starting and stopping work only between Init and Fini; before this call both fail with error
    // 12.
    ASSERT_EQ(engine.Init(), 0);
    EXPECT_EQ(engine.StartListen("127.0.0.1", 0, nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(LastError(), 17u) << "no handle output";
    ASSERT_EQ(engine.StartListen(nullptr, 0, nullptr, nullptr, &handle, 0), 0) << "no address: 0.0.0.0";
    EXPECT_EQ(engine.StartServer("0.0.0.0", 0, 0, &handle, 1), -1) << "the same address as the missing one";
    EXPECT_EQ(LastError(), 17u);
    // The first Fini runs while a listener is still started. The second has no Init left to
    // balance and must not push the use count below 0, or a later Init would not make the engine
    // usable.
    EXPECT_EQ(engine.Fini(), 0);
    EXPECT_EQ(engine.Fini(), 0);
    EXPECT_EQ(engine.StopListen(0), -1) << "idle again: not below 0";
    EXPECT_EQ(LastError(), 12u);
    EXPECT_EQ(engine.StopAll(), 0);
}

TEST_F(ListenEngineTest, PortHeldByAnotherSocketGives75) {
    const int other = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(other, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port stays 0 from the zeroed structure, so bind picks a free one and getsockname reads
    // it back. A fixed port could already be taken on the test machine.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(listen(other, 4), 0);
    ASSERT_EQ(getsockname(other, reinterpret_cast<sockaddr *>(&a), &len), 0);
    const WORD port = ntohs(a.sin_port);
    EXPECT_EQ(NET_VIG_StartListen_V30(Text("127.0.0.1"), port, nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), 75u);
    EXPECT_FALSE(NET_VIG_StartListen(Text("127.0.0.1"), port));
    EXPECT_EQ(LastError(), 75u);
    // This socket accepted no connection, so no closing connection lingers on the port and it can
    // be bound again straight away.
    close(other);
    // The failed starts gave their entries back.
    const LONG h = NET_VIG_StartListen_V30(Text("127.0.0.1"), port, nullptr, nullptr);
    EXPECT_GE(h, 0) << LastError();
    EXPECT_TRUE(NET_VIG_StopListen_V30(h));
}

TEST_F(ListenEngineTest, ServerWithTransport1AnswersOnUdp) {
    const LONG h = NET_VIG_StartServer(Text("127.0.0.1"), 0, 1);
    ASSERT_GE(h, 0) << LastError();
    sockaddr_storage server;
    socklen_t length;
    ASSERT_TRUE(ServerAddress(h, &server, &length));
    // The devices' address query: the server answers with where it sees them.
    Bytes query(20, 0);
    // The query is a bare 20-byte header: four magic bytes, version 1, header length 20, and the
    // command at offset 8. The content length at 16 stays 0.
    query[0] = 0xD7, query[1] = 0xC9, query[2] = 0xCE, query[3] = 0xC4, query[4] = 1, query[5] = 20;
    PutBE32(query, 8, 0x111420);
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(udp, 0);
    // UDP gives no sign that nobody answers. With the receive timeout a missing reply makes recv
    // return -1 and fails the test, instead of blocking it for good.
    timeval tv{kGuardMs / 1000, 0};
    setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ASSERT_EQ(sendto(udp, query.data(), query.size(), 0, reinterpret_cast<sockaddr *>(&server), length),
              (ssize_t)query.size());
    uint8_t reply[128];
    const ssize_t n = recv(udp, reply, sizeof reply, 0);
    EXPECT_EQ(n, 48) << "a TCP server would not answer a datagram";
    close(udp);
    EXPECT_TRUE(NET_VIG_StopServer(h));
}

}  // namespace
}  // namespace listentest
