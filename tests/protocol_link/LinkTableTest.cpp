// The link factory, the link table with its forwarders, push links and short
// connections.
#include <string.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "LinkTestUtil.h"
#include "base/common/SessionLifetime.h"
#include "base/protocol/CommandArray.h"
#include "base/protocol/CommandFactory.h"

using namespace linktest;
using devsim::Reply;

namespace {

// Checks the link layer from the choice of link kind up to real exchanges over sockets. The table
// tests register a recording link class for the RTSP kind, open links through it and compare the
// recorded words with the expected order of calls. An open hands back an integer id, which the
// forwarding, close and destroy functions then take. The later tests use real sockets: push links
// and one-exchange connections talk to a simulator, whose recorded requests are compared field by
// field. Registration has to come before the open that relies on it, and each test runs between a
// start and a stop of the library.
constexpr uint32_t kCmdPlain = 0x111111;

TEST(CommandFactoryRule, KindFollowsCommandAndLinkMode) {
    struct Case {
        uint32_t cmd;
        uint32_t mode;
        int32_t type;
    };
    // The rows pair a command with a link mode because neither decides alone: 0x30001 is
    // asynchronous in mode 1 but RTSP in mode 5. For other commands the mode makes no such
    // difference: 0x30004 and 0x111111 stay blocking even in mode 5, and 0x30400 stays
    // asynchronous in mode 4.
    const Case cases[] = {
        {0x30000, 0, COMMAND_TYPE_ASYNC},    {0x30001, 1, COMMAND_TYPE_ASYNC},
        {0x30000, 2, COMMAND_TYPE_ASYNC},    {0x30001, 5, COMMAND_TYPE_RTSP},
        {0x30002, 0, COMMAND_TYPE_BLOCKING}, {0x30003, 4, COMMAND_TYPE_RTSP},
        {0x30004, 5, COMMAND_TYPE_BLOCKING}, {0x130001, 1, COMMAND_TYPE_BLOCKING},
        {0x130003, 4, COMMAND_TYPE_RTSP},    {0x30102, 0, COMMAND_TYPE_BLOCKING},
        {0x30101, 4, COMMAND_TYPE_RTSP},     {0x30123, 1, COMMAND_TYPE_BLOCKING},
        {0x30124, 6, COMMAND_TYPE_RTSP},     {0x11610A, 0, COMMAND_TYPE_BLOCKING},
        {0x11610A, 4, COMMAND_TYPE_RTSP},    {0x30100, 0, COMMAND_TYPE_ASYNC},
        {0x30400, 4, COMMAND_TYPE_ASYNC},    {0x30E00, 1, COMMAND_TYPE_ASYNC},
        {0x90413, 0, COMMAND_TYPE_ASYNC},    {0x111000, 0, COMMAND_TYPE_ASYNC},
        {0x111020, 0, COMMAND_TYPE_ASYNC},   {0x111040, 0, COMMAND_TYPE_ASYNC},
        {0x1110C1, 0, COMMAND_TYPE_ASYNC},   {0x111FFF, 0, COMMAND_TYPE_ASYNC},
        {0x10000, 0, COMMAND_TYPE_BLOCKING}, {0x10200, 1, COMMAND_TYPE_BLOCKING},
        {0x111111, 5, COMMAND_TYPE_BLOCKING},
    };
    // std::hex stays in force for the rest of the message, so the mode is printed in hex as well.
    for (const Case &c : cases)
        EXPECT_EQ(GetCommandInstanceType(c.cmd, c.mode), c.type) << std::hex << c.cmd << " mode " << c.mode;
}

// ---------------------------------------------------------------------------
// A link kind of the test's own, registered as the RTSP kind.

std::vector<std::string> g_calls;

// Most overrides record one word and return 0, so a test can compare whole call sequences. The two
// that return COMMAND_NOT_OFFERED record nothing; they serve to show that the table passes a
// link's own result through unchanged.
class FakeLink : public ICommandInterface {
public:
    int32_t OpenConnection(const COMMAND_LINK_PARAM *) override { return Note("open"); }
    int32_t SendHeaderWithRecv(uint32_t, const COMMAND_SEND_BUF *, COMMAND_RECV_BUF *) override {
        return Note("send+recv");
    }
    int32_t SetLinkParam(const COMMAND_LINK_PARAM *) override { return Note("param"); }
    int32_t SendHeaderWithoutRecv(uint32_t, const COMMAND_SEND_BUF *) override { return Note("send"); }
    int32_t SendContentWithRecv(const COMMAND_SEND_BUF *, COMMAND_RECV_BUF *) override { return COMMAND_NOT_OFFERED; }
    int32_t SendContentWithoutRecv(const COMMAND_SEND_BUF *, int32_t) override { return Note("content"); }
    int32_t SetRecvDataCallBack(CommandDataCallBack cb, void *) override { return Note(cb ? "callback" : "nocallback"); }
    int32_t DestroySocket() override { return Note("destroysocket"); }
    int32_t CloseConnection() override { return Note("close"); }
    int32_t EnlargeSocketBuffer(uint32_t, uint32_t) override { return Note("enlarge"); }
    int32_t ReduceSocketBuffer(uint32_t, uint32_t) override { return Note("reduce"); }
    int32_t SetRecvTimeOut(uint32_t) override { return Note("timeout"); }
    int32_t AbandonDataInSocketBuffer() override { return COMMAND_NOT_OFFERED; }
    int32_t CallBackContrl(int32_t flag) override { return Note(flag ? "resume" : "pause"); }
    int32_t EnableCallBack(int32_t flag) override { return Note(flag ? "enable" : "disable"); }
    // The socket is neither used nor closed here, so a test may hand over a number that is no open
    // descriptor.
    int32_t OpenConnectionBySocket(const COMMAND_LINK_PARAM *, QPR_SOCK_T, CommandDataCallBack, void *) override {
        return Note("bysocket");
    }
    // Turns recording off for tests that open very many links. It is shared by all instances, so a
    // test that sets it has to clear it again.
    static bool s_quiet;

private:
    // All links write to the one global list and no lock guards it, so a test must not read the
    // list while another thread is driving a link.
    static int32_t Note(const char *what) {
        if (!s_quiet) g_calls.push_back(what);
        return 0;
    }
};
bool FakeLink::s_quiet = false;

ICommandInterface *CreateFake() { return new FakeLink(); }
// Zero means yes and -1 means no. A null pointer also gives -1, because dynamic_cast of null
// yields null.
int32_t IsFake(const ICommandInterface *p) { return dynamic_cast<const FakeLink *>(p) ? 0 : -1; }
// The kind is tested first, so a null pointer or a link of another class is refused with -1 and
// left alone. The delete goes through the concrete type, which makes the cast before it necessary.
int32_t DestroyFake(ICommandInterface *p) {
    if (IsFake(p) != 0) return -1;
    delete static_cast<FakeLink *>(p);
    return 0;
}
// The initialisers go by position: create, destroy, then the kind test. The object has static
// storage, so a pointer to it stays valid after the registering test has ended.
const COMMAND_INSTANCE_FUNCS kFakeFuncs = {CreateFake, DestroyFake, IsFake};

// Does nothing; its use is to be a non-null pointer, which makes FakeLink record "callback"
// instead of "nocallback".
int32_t DummyCallBack(void *, void *, uint32_t, int32_t) { return 0; }

class LinkTable : public LibraryTest {
protected:
    void SetUp() override {
        // The library starts first and the list is cleared after it, so the expected sequences
        // begin with the test's own calls.
        LibraryTest::SetUp();
        g_calls.clear();
    }
    COMMAND_LINK_PARAM FakeParam() {
        // Zeroing leaves the push flag at 0, so an open takes the ordinary path unless the test
        // sets the flag. The device address stays empty too, which is enough because FakeLink
        // never reads it.
        COMMAND_LINK_PARAM p{};
        p.nCommand = 0x30000;
        p.nLinkMode = 5;  // an RTSP kind
        return p;
    }
};

TEST_F(LinkTable, RtspKindFailsWithoutItsTransportLibrary) {
    // The factory registers the RTSP kind itself; without the stream-transport
    // library its links cannot open (84) and take no slot.
    ASSERT_EQ(GetGlobalCtrl()->SetFerrocastPath("/nonexistent/libferrocast.so"), 0);
    // The fake kind is not registered in this test, so the open reaches the RTSP kind that the
    // factory supplies.
    COMMAND_LINK_PARAM p = FakeParam();
    int32_t id = -1;
    EXPECT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &id), -1);
    EXPECT_EQ(LastError(), 84);
    // The id still holds the -1 set before the call, so a failed open does not write one.
    EXPECT_EQ(id, -1);
    // The same link parameters take the short-connection path and end in the same error. dwSize
    // has to be filled in, otherwise the call would end in a parameter error instead of 84.
    SHORT_COMMAND_PARAM s{};
    s.dwSize = sizeof(s);
    s.struLinkParam = p;
    EXPECT_EQ(ShellExecuteCommand::CreateCommandInstance(&s), -1);
    EXPECT_EQ(LastError(), 84);
}

TEST_F(LinkTable, OpenForwardAndDestroyFollowTheLinkKindsContract) {
    ASSERT_EQ(RegisterCommandInstanceType(COMMAND_TYPE_RTSP, &kFakeFuncs), 0);
    // Registering the same functions for the same kind again is accepted, while the two kinds
    // after it are refused.
    EXPECT_EQ(RegisterCommandInstanceType(COMMAND_TYPE_RTSP, &kFakeFuncs), 0);
    EXPECT_EQ(RegisterCommandInstanceType(COMMAND_TYPE_UNUSED, &kFakeFuncs), -1);
    EXPECT_EQ(RegisterCommandInstanceType(COMMAND_TYPE_COUNT, &kFakeFuncs), -1);

    COMMAND_LINK_PARAM p = FakeParam();
    int32_t id = -1;
    ASSERT_EQ(OpenCommandConnection(&p, DummyCallBack, nullptr, &id), 0);
    EXPECT_EQ(id, 4096) << "the cursor moves before its first use";
    EXPECT_EQ(CommandCallBackContrl(id, 1), 0);
    // FakeLink returns this code without recording a word, so the result reaches the caller while
    // the expected list below has no entry for it.
    EXPECT_EQ(CommandAbandonDataInSocketBuffer(id), COMMAND_NOT_OFFERED);
    EXPECT_EQ(CloseCommandConnection(id), 0);
    EXPECT_EQ(DestroyCommandConnection(id), 0);
    // The open gives "open" and "callback", and the control call gives "resume". Closing gives
    // "disable", "destroysocket" and "nocallback". Destroying repeats those three even though the
    // link is already closed, and then adds "close", so a link kind must bear being shut down
    // twice.
    const std::vector<std::string> expected = {
        "open",    "callback",      "resume",     "disable", "destroysocket", "nocallback",
        "disable", "destroysocket", "nocallback", "close",
    };
    EXPECT_EQ(g_calls, expected);

    // Push flag over TCP: the link takes the handed-over socket.
    g_calls.clear();
    p.nPushFlag = 0x101;  // only the low byte counts
    p.nPushSocket = 77;
    ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &id), 0);
    // The cursor moves on by 4096 with each open instead of going back to the slot just freed:
    // first 1 * 4096 + 0, now 2 * 4096 + 0.
    EXPECT_EQ(id, 8192);
    // The whole list is compared, which also proves that no ordinary open and no separate callback
    // call took place.
    EXPECT_EQ(g_calls, std::vector<std::string>{"bysocket"});
    EXPECT_EQ(DestroyCommandConnection(id), 0);
    // The low byte of 0x100 is 0, so the link is opened the ordinary way although the value as a
    // whole is not zero.
    p.nPushFlag = 0x100;
    g_calls.clear();
    ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &id), 0);
    EXPECT_EQ(g_calls[0], "open");
    EXPECT_EQ(DestroyCommandConnection(id), 0);
}

// A session stopped from inside its link's own callback has the link
// destroyed on a thread of its own; the library's clean-up waits for such
// threads, so none outlives the link table and its pools.
TEST_F(LinkTable, LinksDestroyedOnThreadsOfTheirOwnAreGoneBeforeTheCleanUpReturns) {
    ASSERT_EQ(RegisterCommandInstanceType(COMMAND_TYPE_RTSP, &kFakeFuncs), 0);
    COMMAND_LINK_PARAM p = FakeParam();
    int32_t id = -1;
    ASSERT_EQ(OpenCommandConnection(&p, DummyCallBack, nullptr, &id), 0);
    std::promise<void> release;
    // A shared_future can be copied, so the closure keeps its own handle to the signal. The flag
    // is captured by reference and therefore has to outlive the closure's run.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> ran{false};
    DestroyCommandConnectionsLater(id, -1, [released, &ran] {
        released.wait();
        ran = true;
    });
    // This cannot depend on timing: the last step is blocked until release is set further down, so
    // the work is still pending however fast the other thread runs.
    EXPECT_FALSE(WaitForLaterWork(0)) << "its last step still holds it";
    // Fini has to run on another thread, because it blocks until the signal that this thread gives
    // afterwards. The explicit async policy matters too: a deferred task would not start before
    // get(). The flag is read directly after Fini returns, which is the moment being tested.
    auto cleanUp = std::async(std::launch::async, [&ran] {
        GetGlobalCtrl()->Fini();
        return ran.load();
    });
    release.set_value();
    EXPECT_TRUE(cleanUp.get()) << "the clean-up returned before the destroy had ended";
    EXPECT_TRUE(WaitForLaterWork(0));
    EXPECT_EQ(DestroyCommandConnection(id), -1) << "the slot was freed";
    // The library was stopped inside the test, so it is started again for the Fini in TearDown.
    ASSERT_EQ(GetGlobalCtrl()->Init(), 0);
}

TEST_F(LinkTable, InvalidIdsAreRefused) {
    // The values cover an id above the range, two negative ones, and two that are in range but
    // have no link open. All have to fail in the same way.
    for (int32_t bad : {131072, -5, -1, 4096, 0}) {
        SdkErrorCode none = 0;
        // The error is reset for each id, otherwise the code left by the previous round would
        // satisfy the first check.
        GetGlobalCtrl()->SetLastError(none);
        EXPECT_EQ(CommandCallBackContrl(bad, 1), -1) << bad;
        EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR) << bad;
        EXPECT_EQ(SendCommandWithoutRecv(bad, kCmdPlain, nullptr), -1) << bad;
        EXPECT_EQ(CommandSetRecvTimeOut(bad, 100), -1) << bad;
        EXPECT_EQ(CloseCommandConnection(bad), -1) << bad;
        EXPECT_EQ(DestroyCommandConnection(bad), -1) << bad;
        EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR) << bad;
    }
    int32_t id = 0;
    EXPECT_EQ(OpenCommandConnection(nullptr, nullptr, nullptr, &id), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
}

TEST_F(LinkTable, FullTableRefusesTheNextLinkUntilOneIsDestroyed) {
    ASSERT_EQ(RegisterCommandInstanceType(COMMAND_TYPE_RTSP, &kFakeFuncs), 0);
    FakeLink::s_quiet = true;
    COMMAND_LINK_PARAM p = FakeParam();
    std::vector<bool> seen(COMMAND_ARRAY_MAX, false);
    for (int32_t i = 0; i < COMMAND_ARRAY_MAX; ++i) {
        int32_t id = -1;
        ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &id), 0) << i;
        // The range is tested before seen[id] is read, so a wrong id fails the test instead of
        // indexing outside the vector.
        ASSERT_TRUE(id >= 0 && id < COMMAND_ARRAY_MAX && !seen[id]) << id;
        seen[id] = true;
    }
    int32_t id = -1;
    EXPECT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &id), -1);
    EXPECT_EQ(LastError(), NET_VIG_MAX_NUM);
    // A free slot in any row serves, wherever the cursor stands.
    ASSERT_EQ(DestroyCommandConnection(31 * 4096 + 17), 0);
    // Just one slot is free, so each round must find id 126993 (row 31, slot 17), although the
    // cursor moves on between the opens.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &id), 0);
        EXPECT_EQ(id, 31 * 4096 + 17);
        ASSERT_EQ(DestroyCommandConnection(id), 0);
    }
    // The skipped slot was already freed in the last round; destroying it again would return -1
    // and fail the assertion.
    for (int32_t i = 0; i < COMMAND_ARRAY_MAX; ++i)
        if (i != 31 * 4096 + 17) {
            ASSERT_EQ(DestroyCommandConnection(i), 0);
        }
    // The flag is static, so if it stayed set, later tests would see empty call lists.
    FakeLink::s_quiet = false;
}

// ---------------------------------------------------------------------------
// Push links and short connections against the simulator

TEST_F(LinkTable, PushLinkSendsPushRequestsOnTheGivenSocket) {
    const Net tcp{"tcp4", false, false};
    auto sim = StartSim(tcp);
    QPR_SOCK_T sock = QPR_CreateSocket(QPR_AF_INET, QPR_SOCK_STREAM, 0);
    QPR_ADDR_T addr = Loopback(false, sim->TcpPort());
    ASSERT_EQ(QPR_ConnectWithTimeOut(sock, &addr, 2000), 0);

    // The port can be 0 because the link sends on the connected socket it is given and makes no
    // connection of its own.
    COMMAND_LINK_PARAM p = MakeParam(kCmdPlain, tcp, 0);
    p.nPushFlag = 1;
    p.nPushSocket = (uint32_t)sock;
    int32_t id = -1;
    ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &id), 0);
    std::vector<uint8_t> body(100, 0x42);
    COMMAND_SEND_BUF send{body.data(), (uint32_t)body.size()};
    // The command differs from the one the link was opened with, which shows that the header
    // carries the command passed to the send.
    ASSERT_EQ(SendCommandWithoutRecv(id, 0x123456, &send), 0);
    // No reply is awaited by the send, so the test must wait until the simulator has taken in the
    // request before reading it.
    ASSERT_TRUE(sim->WaitForRequests(1, 2000));
    devsim::Request r = sim->Requests()[0];
    EXPECT_EQ(r.form, devsim::HeaderForm::Push);
    // Byte 5 is the header length, 0x14 = 20. The command 0x123456 follows at offset 8, high byte
    // first, and the last four bytes hold the content length, 0x64 = 100, without the header.
    const std::vector<uint8_t> head = {0xD7, 0xC9, 0xCE, 0xC4, 0x01, 0x14, 0x01, 0x80, 0x00, 0x12,
                                       0x34, 0x56, 0,    0,    0,    0,    0,    0,    0,    0x64};
    EXPECT_EQ(r.header, head);
    EXPECT_EQ(r.content, body);
    EXPECT_EQ(DestroyCommandConnection(id), 0);  // closes the socket it took

    // Over UDP the push link is opened normally: bound, not connected.
    p = MakeParam(kCmdPlain, Net{"udp4", true, false}, sim->TcpPort());
    p.nPushFlag = 1;
    ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &id), 0);
    // The open succeeded and the link holds a slot, so the missing peer shows only at the send and
    // the link still has to be destroyed.
    EXPECT_EQ(SendCommandWithoutRecv(id, kCmdPlain, nullptr), -1);
    EXPECT_EQ(LastError(), NET_VIG_NETWORK_SEND_ERROR);
    EXPECT_EQ(DestroyCommandConnection(id), 0);
}

class ShortConnection : public LibraryTest, public ::testing::WithParamInterface<Net> {};

INSTANTIATE_TEST_SUITE_P(Nets, ShortConnection,
                         ::testing::Values(Net{"tcp4", false, false}, Net{"tcp6", false, true},
                                           Net{"udp4", true, false}, Net{"udp6", true, true}),
                         NetName);

TEST_P(ShortConnection, OneExchangeOnALinkOfItsOwn) {
    auto sim = StartSim(GetParam());
    Reply r;
    r.status = 1;
    r.value = 0x0300209C;
    r.content = {1, 2, 3, 4, 5, 6};
    // Replies are set per command, so one simulator can accept the first exchange and refuse the
    // second.
    sim->SetReply(0x10000, r);
    Reply refused;
    refused.status = 3;
    sim->SetReply(kCmdPlain, refused);

    SHORT_COMMAND_PARAM s{};
    s.dwSize = sizeof(s);
    s.struLinkParam = MakeParam(0x10000, GetParam(), SimPort(*sim, GetParam()));
    s.struLinkParam.nClientVersion = 0x0A0B0C0D;
    // The array is 48 bytes long and zero after the name; the full 48 bytes are sent, and the
    // total lengths checked below count them.
    const char login[48] = "user";
    s.struSendBuf = {login, sizeof(login)};
    ASSERT_EQ(ShellExecuteCommand::CreateCommandInstance(&s), 0) << "error " << LastError();
    EXPECT_EQ(s.struRecvBuf.nDvrStatus, 1u);
    EXPECT_EQ(s.struRecvBuf.nValue, 0x0300209Cu);
    ASSERT_NE(s.struRecvBuf.pBuf, nullptr);
    EXPECT_EQ(s.struRecvBuf.len, 6u);
    EXPECT_EQ(memcmp(s.struRecvBuf.pBuf, r.content.data(), 6), 0);
    // The reply buffer belongs to the caller after success and is released with free.
    free(s.struRecvBuf.pBuf);

    ASSERT_TRUE(sim->WaitForRequests(1, 2000));
    devsim::Request req = sim->Requests()[0];
    EXPECT_EQ(req.form, GetParam().v6 ? devsim::HeaderForm::LoginV6 : devsim::HeaderForm::LoginV4);
    // The total is header plus body: 36 + 48 = 84 with the IPv4 login header, 52 + 48 = 100 with
    // the IPv6 one.
    EXPECT_EQ(req.totalLength, GetParam().v6 ? 100u : 84u);
    EXPECT_EQ(req.clientVersion, 0x0A0B0C0Du);

    // A refused request: the converted status is the error.
    SHORT_COMMAND_PARAM f{};
    f.dwSize = sizeof(f);
    f.struLinkParam = MakeParam(kCmdPlain, GetParam(), SimPort(*sim, GetParam()));
    EXPECT_EQ(ShellExecuteCommand::CreateCommandInstance(&f), -1);
    EXPECT_EQ(LastError(), NET_VIG_PASSWORD_ERROR);
    // The device's own status stays readable in the reply block, while the last error holds the
    // converted code.
    EXPECT_EQ(f.struRecvBuf.nDvrStatus, 3u);
}

TEST_F(LinkTable, ShortConnectionChecksItsBlockAndReportsConnectFailures) {
    SHORT_COMMAND_PARAM s{};
    // A size that is one byte short is enough for a refusal, so the size is compared before the
    // block is accepted.
    s.dwSize = sizeof(s) - 1;
    s.struLinkParam = MakeParam(kCmdPlain, Net{"tcp4", false, false}, 1);
    EXPECT_EQ(ShellExecuteCommand::CreateCommandInstance(&s), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    EXPECT_EQ(ShellExecuteCommand::CreateCommandInstance(nullptr), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);

    // A port nobody listens on: read back from a socket just closed.
    QPR_SOCK_T sock = QPR_CreateSocket(QPR_AF_INET, QPR_SOCK_STREAM, 0);
    // Port 0 lets the system pick a free port at the bind. The address is read back while the
    // socket is still open, because closing it gives the port up.
    QPR_ADDR_T addr = Loopback(false, 0);
    ASSERT_EQ(QPR_Bind(sock, &addr), 0);
    QPR_ADDR_T bound{};
    ASSERT_EQ(QPR_GetSocketAddr(sock, &bound, nullptr), 0);
    QPR_CloseSocket(sock, 0);
    // The block is reused from the first check, so its size has to be corrected or the call would
    // stop at the parameter error again.
    s.dwSize = sizeof(s);
    s.struLinkParam = MakeParam(kCmdPlain, Net{"tcp4", false, false}, QPR_GetAddrPort(&bound));
    EXPECT_EQ(ShellExecuteCommand::CreateCommandInstance(&s), -1);
    EXPECT_EQ(LastError(), NET_VIG_NETWORK_FAIL_CONNECT);
}

}  // namespace
