// Sockets over loopback in both families: time-limited connect, accept,
// send and receive, select, datagrams.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "NetTestUtil.h"
#include "QprSocket.h"

namespace {

using Clock = std::chrono::steady_clock;
using nettest::Pair;

// Whole milliseconds, rounded down, from a clock that never goes back. The lower bounds in these
// tests also sit a little below the nominal limits.
int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Holds no state of its own; the parameter is the address family under test.
class QprSocketTest : public testing::TestWithParam<int32_t> {};

TEST_P(QprSocketTest, ConnectAcceptReportsBothEndsInTheRecordFamily) {
    const int32_t family = GetParam();
    QPR_ADDR_T listenAddr{};
    QPR_SOCK_T ls = nettest::Listen(family, &listenAddr);
    EXPECT_EQ(listenAddr.family, family);
    ASSERT_NE(QPR_GetAddrPort(&listenAddr), 0);

    QPR_SOCK_T c = QPR_CreateSocket(family, QPR_SOCK_STREAM, 0);
    // One thread is enough: the system completes the handshake for a listening socket, and the
    // connection then waits until QPR_Accept takes it.
    ASSERT_EQ(QPR_ConnectWithTimeOut(c, &listenAddr, 2000), 0);
    EXPECT_EQ(fcntl(c, F_GETFL) & O_NONBLOCK, 0);  // back in blocking mode
    QPR_ADDR_T peer{};
    QPR_SOCK_T s = QPR_Accept(ls, &peer, 2000);
    ASSERT_GE(s, 0);
    EXPECT_EQ(peer.family, family);
    EXPECT_STREQ(QPR_GetAddrString(&peer), nettest::LoopbackText(family));

    QPR_ADDR_T local{}, remote{};
    ASSERT_EQ(QPR_GetSocketAddr(c, &local, &remote), 0);
    EXPECT_EQ(remote.family, family);
    // Checks both views of one connection against each other: the client's remote port is the
    // listener's, and its local port is the one the accept reported for the peer.
    EXPECT_EQ(QPR_GetAddrPort(&remote), QPR_GetAddrPort(&listenAddr));
    EXPECT_EQ(QPR_GetAddrPort(&local), QPR_GetAddrPort(&peer));
    EXPECT_EQ(QPR_GetSocketAddr(c, nullptr, nullptr), -1);

    const char msg[] = "hello over loopback";
    // sizeof(msg) counts the closing zero, so 19 characters travel as 20 bytes and buf can be
    // compared as a string.
    EXPECT_EQ(QPR_Send(c, msg, sizeof(msg)), (int32_t)sizeof(msg));
    char buf[64] = {0};
    EXPECT_EQ(QPR_Recvn(s, buf, sizeof(msg), 2000), (int32_t)sizeof(msg));
    EXPECT_STREQ(buf, msg);

    QPR_CloseSocket(c, 1);
    QPR_CloseSocket(s, 0);
    QPR_CloseSocket(ls, 0);
}

TEST_P(QprSocketTest, AcceptAndConnectGiveUpInTime) {
    const int32_t family = GetParam();
    QPR_ADDR_T addr{};
    QPR_SOCK_T ls = nettest::Listen(family, &addr);
    auto t0 = Clock::now();
    EXPECT_EQ(QPR_Accept(ls, nullptr, 300), -1);
    EXPECT_GE(MsSince(t0), 250);
    EXPECT_LT(MsSince(t0), 2000);

    // A refused connect fails at once.
    QPR_CloseSocket(ls, 0);
    // The listener has just been closed, so addr now names a port where nobody listens.
    QPR_SOCK_T c = QPR_CreateSocket(family, QPR_SOCK_STREAM, 0);
    t0 = Clock::now();
    EXPECT_EQ(QPR_ConnectWithTimeOut(c, &addr, 2000), -1);
    // Well under the limit of 2000 ms, so the refusal ended the call and not the timeout. Blocking
    // mode must be restored on this failing path too.
    EXPECT_LT(MsSince(t0), 1500);
    EXPECT_EQ(fcntl(c, F_GETFL) & O_NONBLOCK, 0);
    QPR_CloseSocket(c, 0);
    EXPECT_EQ(QPR_ConnectWithTimeOut(c, nullptr, 100), -1);
}

TEST_P(QprSocketTest, ConnectToASilentListenerTimesOut) {
    // A listener whose accept queue is full drops further handshakes, which
    // leaves a connect without an answer.
    const int32_t family = GetParam();
    QPR_ADDR_T addr{};
    QPR_SOCK_T ls = nettest::Listen(family, &addr, 0);
    std::vector<QPR_SOCK_T> fillers;
    // These connects exist only to fill the accept queue, which nobody empties. Some are expected
    // to fail, so their results are ignored and each may take 200 ms at most.
    for (int i = 0; i < 4; ++i) {
        QPR_SOCK_T f = QPR_CreateSocket(family, QPR_SOCK_STREAM, 0);
        QPR_SetNonBlock(f, 1);
        QPR_ADDR_T a = addr;
        QPR_ConnectWithTimeOut(f, &a, 200);
        fillers.push_back(f);
    }
    QPR_SOCK_T c = QPR_CreateSocket(family, QPR_SOCK_STREAM, 0);
    auto t0 = Clock::now();
    int32_t rc = QPR_ConnectWithTimeOut(c, &addr, 700);
    int64_t took = MsSince(t0);
    // How many connections fit beyond a backlog of 0 is up to the system, so a connect that
    // succeeds skips the test instead of failing it.
    if (rc == 0) GTEST_SKIP() << "the system accepted beyond the backlog";
    EXPECT_EQ(rc, -1);
    // An expired limit returns -1 with errno 0, which lets a caller tell it from a connect that
    // failed with a system error.
    EXPECT_EQ(errno, 0);
    EXPECT_GE(took, 600);
    EXPECT_LT(took, 3000);
    EXPECT_EQ(fcntl(c, F_GETFL) & O_NONBLOCK, 0);
    QPR_CloseSocket(c, 0);
    for (QPR_SOCK_T f : fillers) QPR_CloseSocket(f, 0);
    QPR_CloseSocket(ls, 0);
}

TEST_P(QprSocketTest, SendWithTimeOutSendsTheWholeBufferInParts) {
    Pair p = nettest::Connect(GetParam());
    QPR_SetBuffSize(p.client, 16 * 1024, 0);
    QPR_SetBuffSize(p.server, 0, 16 * 1024);
    std::vector<uint8_t> data(4 << 20);
    // The low byte of i * 131 repeats after 256 bytes; adding 1 for each 4096 bytes makes
    // displaced blocks visible. Offset 0 holds 0 and offset 4096 holds 1.
    for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 131 + (i >> 12));
    std::vector<uint8_t> got(data.size());
    // The reader has to run beside the send: 4 MiB does not fit into the small buffers, so a send
    // that waits for the whole buffer would not return if the reading came after it.
    std::thread reader([&] { EXPECT_EQ(QPR_Recvn(p.server, got.data(), (int32_t)got.size(), 10000), (int32_t)got.size()); });
    EXPECT_EQ(QPR_SendWithTimeOut(p.client, data.data(), (int32_t)data.size(), -1), (int32_t)data.size());
    reader.join();
    EXPECT_TRUE(got == data);
    QPR_CloseSocket(p.client, 1);
    QPR_CloseSocket(p.server, 1);
}

TEST_P(QprSocketTest, SendWithTimeOutKeepsMillisecondLimits) {
    // Nobody reads: the send fills the buffers and must stop near the limit,
    // also for limits below one second.
    Pair p = nettest::Connect(GetParam());
    QPR_SetBuffSize(p.client, 16 * 1024, 0);
    QPR_SetBuffSize(p.server, 0, 16 * 1024);
    // 32 MiB is far more than the socket buffers take, so the send is sure to stall.
    std::vector<uint8_t> data(32 << 20);
    auto t0 = Clock::now();
    int32_t sent = QPR_SendWithTimeOut(p.client, data.data(), (int32_t)data.size(), 400);
    int64_t took = MsSince(t0);
    // When time runs out the call returns the bytes that did go out, neither -1 nor the full size.
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, (int32_t)data.size());
    // A limit of 400 ms cut down to whole seconds would become 0 and fail this bound.
    EXPECT_GE(took, 350);
    EXPECT_LT(took, 2000);
    QPR_CloseSocket(p.client, 1);
    QPR_CloseSocket(p.server, 1);
}

TEST_P(QprSocketTest, ReceiveLimitsAndPeerClose) {
    Pair p = nettest::Connect(GetParam());
    char buf[100];
    auto t0 = Clock::now();
    EXPECT_EQ(QPR_RecvWithTimeOut(p.server, buf, sizeof(buf), 200), -1);
    EXPECT_GE(MsSince(t0), 150);

    // Only 40 of 100 bytes arrive: what arrived comes back when time runs out.
    std::vector<char> part(40, 'x');
    ASSERT_EQ(QPR_Send(p.client, part.data(), 40), 40);
    t0 = Clock::now();
    // An expired limit gives the partial count, but 40 bytes are consumed: the next receive starts
    // after them. Compare the early close below, which gives -1 even though 10 bytes had arrived.
    EXPECT_EQ(QPR_Recvn(p.server, buf, 100, 500), 40);
    int64_t took = MsSince(t0);
    EXPECT_GE(took, 450);
    EXPECT_LT(took, 2500);

    ASSERT_EQ(QPR_Send(p.client, "abc", 3), 3);
    // Unlike QPR_Recvn this returns with whatever is there, 3 bytes here, and does not wait for
    // the buffer to fill.
    EXPECT_EQ(QPR_RecvWithTimeOut(p.server, buf, sizeof(buf), 1000), 3);

    // The peer closes first: -1, without waiting for the limit.
    ASSERT_EQ(QPR_Send(p.client, part.data(), 10), 10);
    QPR_CloseSocket(p.client, 1);
    t0 = Clock::now();
    EXPECT_EQ(QPR_Recvn(p.server, buf, 100, 5000), -1);
    EXPECT_LT(MsSince(t0), 2000);
    // At the end of the stream the two calls differ: the time-limited receive reports -1, while
    // plain QPR_Recv reports 0.
    EXPECT_EQ(QPR_RecvWithTimeOut(p.server, buf, sizeof(buf), 5000), -1);
    EXPECT_EQ(QPR_Recv(p.server, buf, sizeof(buf)), 0);
    // Sending to a closed peer gives an error, never a signal.
    for (int i = 0; i < 3; ++i) QPR_Send(p.server, buf, sizeof(buf));
    // The first sends after the close may still succeed, as the system learns of it only from the
    // peer's answer. That is why the loop ignores its results and only this later send is checked.
    EXPECT_LT(QPR_SendWithTimeOut(p.server, buf, sizeof(buf), 200), (int32_t)sizeof(buf));
    QPR_CloseSocket(p.server, 0);
}

TEST_P(QprSocketTest, SelectFindsReadableSocketsAndReducesTheLimit) {
    Pair p = nettest::Connect(GetParam());
    QPR_FD_SET_T rs;
    QPR_FdZero(&rs);
    ASSERT_EQ(QPR_FdSet(p.server, &rs), 0);
    timeval tv{0, 200000};
    // Nothing was sent, so the whole 200 ms are used: the result is 0 sockets and a remaining
    // limit of exactly 0.
    EXPECT_EQ(QPR_SelectEx(0, &rs, nullptr, nullptr, &tv), 0);
    EXPECT_EQ(tv.tv_sec, 0);
    EXPECT_EQ(tv.tv_usec, 0);

    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QPR_Send(p.client, "z", 1);
    });
    // Both the set and the limit were changed by the first call, so they are filled in again
    // before the second.
    QPR_FdZero(&rs);
    QPR_FdSet(p.server, &rs);
    tv = {2, 0};
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(QPR_SelectEx(0, &rs, nullptr, nullptr, &tv), 1);
    const auto after = std::chrono::steady_clock::now();
    writer.join();
    EXPECT_NE(QPR_FdIsSet(p.server, &rs), 0);
    // The time spent waiting is taken from the whole limit: what remains lies
    // between the limit less the time measured around the call and the limit
    // (the writer's pause is usually inside the wait, but a loaded machine may
    // run it first, and then the socket is readable at once).
    const int64_t leftUs = (int64_t)tv.tv_sec * 1000000 + tv.tv_usec;
    const int64_t aroundUs = std::chrono::duration_cast<std::chrono::microseconds>(after - before).count();
    EXPECT_LT(leftUs, 2000000);
    // If the call waits 300 ms and the clocks around it show 301 ms, about 1700000 us remain and
    // the lower bound is 2000000 - 301000 - 1000 = 1698000. The last 1000 us are slack between the
    // two measurements.
    EXPECT_GE(leftUs, 2000000 - aroundUs - 1000);
    QPR_CloseSocket(p.client, 0);
    QPR_CloseSocket(p.server, 0);
}

TEST_P(QprSocketTest, DatagramsCarryTheSenderAddress) {
    const int32_t family = GetParam();
    QPR_SOCK_T a = QPR_CreateSocket(family, QPR_SOCK_DGRAM, 0);
    QPR_SOCK_T b = QPR_CreateSocket(family, QPR_SOCK_DGRAM, 0);
    QPR_ADDR_T addrA{}, addrB{};
    QPR_MakeAddrByString(family, nettest::LoopbackText(family), 0, &addrA);
    QPR_MakeAddrByString(family, nettest::LoopbackText(family), 0, &addrB);
    ASSERT_EQ(QPR_Bind(a, &addrA), 0);
    ASSERT_EQ(QPR_Bind(b, &addrB), 0);
    // The sockets were bound to port 0, so the real ports have to be read back before one can send
    // to the other and compare the sender.
    QPR_GetSocketAddr(a, &addrA, nullptr);
    QPR_GetSocketAddr(b, &addrB, nullptr);
    ASSERT_EQ(QPR_SendTo(a, "ping", 4, &addrB), 4);
    char buf[16];
    QPR_ADDR_T from{};
    ASSERT_EQ(QPR_RecvFrom(b, buf, sizeof(buf), &from), 4);
    EXPECT_EQ(from.family, family);
    EXPECT_EQ(QPR_GetAddrPort(&from), QPR_GetAddrPort(&addrA));
    // Only the family differs from the address that worked above, so the refusal must come from
    // the family check.
    QPR_ADDR_T badFamily = addrB;
    badFamily.family = 10;
    EXPECT_EQ(QPR_SendTo(a, "x", 1, &badFamily), -1);
    QPR_CloseSocket(a, 0);
    QPR_CloseSocket(b, 0);
}

INSTANTIATE_TEST_SUITE_P(Loopback, QprSocketTest, testing::Values(QPR_AF_INET, QPR_AF_INET6), nettest::FamilyName);

TEST(QprSocket, BadInputFailsCleanly) {
    char buf[8];
    EXPECT_EQ(QPR_CreateSocket(5, QPR_SOCK_STREAM, 0), -1);
    EXPECT_EQ(QPR_CloseSocket(-1, 1), -1);
    EXPECT_EQ(QPR_Bind(0, nullptr), -1);
    EXPECT_EQ(QPR_Send(-1, buf, 1), -1);
    EXPECT_EQ(QPR_Recv(-1, buf, 1), -1);
    EXPECT_EQ(QPR_RecvWithTimeOut(-1, buf, sizeof(buf), 100), -1);
    EXPECT_EQ(QPR_Recvn(-1, buf, sizeof(buf), 100), -1);
    EXPECT_EQ(QPR_Accept(-1, nullptr, 100), -1);
    EXPECT_EQ(QPR_JoinMultiCastGroup(0, nullptr, nullptr), -1);
    QPR_ADDR_T odd{};
    odd.family = 7;
    // A working socket, so the failures that follow are due to the unknown family in odd.
    QPR_SOCK_T s = QPR_CreateSocket(QPR_AF_INET, QPR_SOCK_DGRAM, 0);
    EXPECT_EQ(QPR_JoinMultiCastGroup(s, &odd, &odd), -1);
    EXPECT_EQ(QPR_Bind(s, &odd), -1);
    QPR_CloseSocket(s, 0);

    // Descriptors beyond the fixed set size are refused, never written.
    QPR_FD_SET_T set;
    QPR_FdZero(&set);
    // Valid descriptors run from 0 to FD_SETSIZE - 1, so this is the first one outside. Asking
    // about one beyond the range gives 0, meaning not set, instead of an error.
    EXPECT_EQ(QPR_FdSet(FD_SETSIZE, &set), -1);
    EXPECT_EQ(QPR_FdSet(-1, &set), -1);
    EXPECT_EQ(QPR_FdIsSet(FD_SETSIZE + 5, &set), 0);
}

TEST(QprSocket, OptionsRoundTrip) {
    QPR_SOCK_T s = QPR_CreateSocket(QPR_AF_INET, QPR_SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    EXPECT_EQ(QPR_SetTTL(s, 33), 0);
    int32_t v = 0;
    EXPECT_EQ(QPR_GetTTL(s, &v), 0);
    EXPECT_EQ(v, 33);
    EXPECT_EQ(QPR_SetBuffSize(s, 64 * 1024, 64 * 1024), 0);
    int32_t snd = 0, rcv = 0;
    EXPECT_EQ(QPR_GetBuffSize(s, &snd, &rcv), 0);
    // Not an equality, because the system may grant more than was asked for; Linux, for one,
    // doubles the value.
    EXPECT_GE(snd, 64 * 1024);
    EXPECT_GE(rcv, 64 * 1024);
    EXPECT_EQ(QPR_SetNoDelay(s, 1), 0);
    EXPECT_EQ(QPR_SetReuseAddr(s, 1), 0);
    EXPECT_EQ(QPR_LingerOn(s, 0), 0);
    EXPECT_EQ(QPR_SetTimeOut(s, 1500, 0), 0);
    EXPECT_EQ(QPR_SetNonBlock(s, 1), 0);
    // Reads the flag from the descriptor itself, so the setter is checked independently of the
    // library.
    EXPECT_NE(fcntl(s, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(QPR_SetNonBlock(s, 0), 0);
    EXPECT_EQ(fcntl(s, F_GETFL) & O_NONBLOCK, 0);
    QPR_CloseSocket(s, 0);
    EXPECT_EQ(QPR_Htons(0x1234), htons(0x1234));
    EXPECT_EQ(QPR_Ntohl(QPR_Htonl(0x01020304)), 0x01020304u);
}

}  // namespace
