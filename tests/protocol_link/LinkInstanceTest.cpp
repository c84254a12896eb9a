// The blocking command link against the device simulator over TCP and UDP on
// IPv4 and IPv6: requests and replies, the receive thread in raw and framed
// mode, pausing, draining, the HTTP reply reader and the fatal receive faults.
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "LinkTestUtil.h"
#include "base/common/SessionLifetime.h"
#include "base/protocol/CommandArray.h"
#include "base/protocol/CommandFactory.h"

using namespace linktest;
using devsim::Fault;
using devsim::Reply;

namespace {

constexpr uint32_t kCmdPlain = 0x111111;   // any command: blocking link, length-prefixed packets
constexpr uint32_t kCmdPlain2 = 0x111112;
constexpr uint32_t kCmdStream = 0x30002;   // live view, link mode 2: blocking link, raw stream

// A steady clock does not move when the wall clock is set, so differences between two calls are
// usable as elapsed time.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::vector<uint8_t> Bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Writes the most significant byte first, so BE32(8) is 00 00 00 08. The tests use it for the
// length word of a packet, which counts its own four bytes as well as the payload.
std::vector<uint8_t> BE32(uint32_t v) {
    return {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
}

// Owns the reply buffer a link allocated.
struct RecvRecord : COMMAND_RECV_BUF {
    // The base is zeroed, so a fresh record has a null pBuf and len 0. That asks the link to
    // allocate the reply buffer itself.
    RecvRecord() : COMMAND_RECV_BUF{} {}
    ~RecvRecord() { Release(); }
    // Uses free, so pBuf must come from the malloc family or be null. A test that points pBuf at
    // its own memory has to set it back to null before the record goes out of scope.
    void Release() {
        free(pBuf);
        pBuf = nullptr;
        len = 0;
    }
    // The length comes from nActualRecvBytes, not from len. A null pBuf gives an empty vector,
    // whatever the count says.
    std::vector<uint8_t> Content() const {
        const uint8_t *p = static_cast<const uint8_t *>(pBuf);
        return p ? std::vector<uint8_t>(p, p + nActualRecvBytes) : std::vector<uint8_t>();
    }
};

// Answers with status 1 and then writes `after` as it is.
class ReplyThenBytes : public devsim::Handler {
public:
    // The bytes go out directly behind the reply, with no framing added here. A test can therefore
    // build correct packets, broken length words or packets cut short.
    explicit ReplyThenBytes(std::vector<uint8_t> after) : m_after(std::move(after)) {}
    void OnRequest(const devsim::Request &, devsim::Connection &c) override {
        Reply r;
        r.value = 5;
        if (c.SendReply(r) && !m_after.empty()) c.Send(m_after.data(), m_after.size());
    }

private:
    std::vector<uint8_t> m_after;
};

// ---------------------------------------------------------------------------
// Over every transport and family

class LinkOverNet : public LibraryTest, public ::testing::WithParamInterface<Net> {
protected:
    // The base fixture is set up before the simulator, and TearDown runs the other way round:
    // link, simulator, base. The link is thus destroyed while its device is still there.
    void SetUp() override {
        LibraryTest::SetUp();
        sim = StartSim(GetParam());
    }
    void TearDown() override {
        // An id of 0 or above means a link is still open. A test that destroys its link itself
        // must set id back to -1, or this second destroy would fail the test.
        if (id >= 0) {
            EXPECT_EQ(DestroyCommandConnection(id), 0);
        }
        sim.reset();
        LibraryTest::TearDown();
    }
    // Returns the result as well as checking it. A fatal assertion cannot be used in a function
    // that returns a value, so the caller asserts on the result to stop the test.
    int32_t Open(uint32_t cmd, Recorder *recorder = nullptr) {
        COMMAND_LINK_PARAM p = MakeParam(cmd, GetParam(), SimPort(*sim, GetParam()));
        int32_t rc = OpenCommandConnection(&p, recorder ? Recorder::CallBack : nullptr, recorder, &id);
        EXPECT_EQ(rc, 0) << "error " << LastError();
        return rc;
    }

    std::unique_ptr<devsim::Simulator> sim;
    int32_t id = -1;
};

// The two flags are udp and v6, so the four entries cover each combination and every TEST_P below
// runs four times.
INSTANTIATE_TEST_SUITE_P(Nets, LinkOverNet,
                         ::testing::Values(Net{"tcp4", false, false}, Net{"tcp6", false, true},
                                           Net{"udp4", true, false}, Net{"udp6", true, true}),
                         NetName);

TEST_P(LinkOverNet, RequestAndReplyCarryHeaderFieldsAndContent) {
    Reply r;
    r.value = 7;
    r.content = Bytes("hello");
    sim->SetReply(kCmdPlain, r);
    ASSERT_EQ(Open(kCmdPlain), 0);

    const char body[] = "abc";
    // The length 3 leaves out the terminating zero of the array, which holds four bytes.
    COMMAND_SEND_BUF send{body, 3};
    RecvRecord rec;
    ASSERT_EQ(SendCommandWithRecv(id, kCmdPlain, &send, &rec), 0) << "error " << LastError();
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(rec.nDvrStatus, 1u);
    EXPECT_EQ(rec.nValue, 7u);
    EXPECT_EQ(rec.len, 5u);
    EXPECT_EQ(rec.Content(), Bytes("hello"));

    // A device below version 3.0 build 2008-02-28 gets header version 90.
    COMMAND_LINK_PARAM older = MakeParam(kCmdPlain, GetParam(), SimPort(*sim, GetParam()));
    older.nDevVersion = 0x0300209B;
    // The new parameters are set on the open link. The next request under the same id already
    // carries the other header version, with no reconnect in between.
    ASSERT_EQ(CommandSetLinkParam(id, &older), 0);
    RecvRecord rec2;
    ASSERT_EQ(SendCommandWithRecv(id, kCmdPlain, nullptr, &rec2), 0);
    EXPECT_EQ(rec2.nActualRecvBytes, 5u);

    // Both requests must be logged before the list is copied, since indexes 0 and 1 are read
    // without a further check.
    ASSERT_TRUE(sim->WaitForRequests(2, 2000));
    std::vector<devsim::Request> reqs = sim->Requests();
    const bool v6 = GetParam().v6;
    EXPECT_EQ(reqs[0].form, v6 ? devsim::HeaderForm::NormalV6 : devsim::HeaderForm::NormalV4);
    // The total counts the header too: 32 + 3 = 35 bytes over IPv4 and 48 + 3 = 51 over IPv6. The
    // second request has no content, so its total is the header alone.
    EXPECT_EQ(reqs[0].totalLength, (v6 ? 48u : 32u) + 3u);
    EXPECT_EQ(reqs[0].version, 99);
    EXPECT_EQ(reqs[0].family, v6 ? 1 : 0);
    EXPECT_EQ(reqs[0].command, kCmdPlain);
    EXPECT_EQ(reqs[0].userId, 0x11223344u);
    EXPECT_EQ(reqs[0].content, Bytes("abc"));
    EXPECT_EQ(reqs[1].version, 90);
    EXPECT_EQ(reqs[1].totalLength, v6 ? 48u : 32u);
}

TEST_P(LinkOverNet, ReplyStatusBecomesTheLastError) {
    struct Case {
        uint32_t status;
        int32_t result;
        int32_t error;
    };
    // Each row is the device status, the expected return value and the expected last error. Status
    // 1 is the success. 23 is translated to 49, while 150 and 400 pass through unchanged. 39, 100
    // and 0 fail with last error 0, so a caller has to look at the return value and not at the
    // error alone.
    const Case cases[] = {
        {1, 0, 0}, {23, -1, 49}, {39, -1, 0}, {100, -1, 0}, {0, -1, 0}, {150, -1, 150}, {400, -1, 400},
    };
    // One link serves all the rows, which also shows that a failing status leaves the connection
    // usable for the next request.
    ASSERT_EQ(Open(kCmdPlain), 0);
    for (const Case &c : cases) {
        Reply r;
        r.status = c.status;
        r.value = 3;
        r.content = Bytes("xy");
        sim->SetReply(kCmdPlain, r);
        // A new record for each row frees the previous buffer and keeps old values from satisfying
        // the checks.
        RecvRecord rec;
        EXPECT_EQ(SendCommandWithRecv(id, kCmdPlain, nullptr, &rec), c.result) << "status " << c.status;
        EXPECT_EQ(LastError(), c.error) << "status " << c.status;
        // Value and content arrive whatever the status.
        EXPECT_EQ(rec.nDvrStatus, c.status);
        EXPECT_EQ(rec.nValue, 3u);
        EXPECT_EQ(rec.Content(), Bytes("xy"));
    }
}

TEST_P(LinkOverNet, SilentDeviceTimesOutWithinTheRecordsWait) {
    Reply r;
    r.fault = Fault::Silence;
    sim->SetReply(kCmdPlain, r);
    ASSERT_EQ(Open(kCmdPlain), 0);
    RecvRecord rec;
    // The wait is in milliseconds and belongs to this one exchange, not to the link.
    rec.nTimeOut = 300;
    const int64_t start = NowMs();
    EXPECT_EQ(SendCommandWithRecv(id, kCmdPlain, nullptr, &rec), -1);
    const int64_t elapsed = NowMs() - start;
    EXPECT_EQ(LastError(), NET_VIG_NETWORK_RECV_TIMEOUT);
    // The lower bound leaves 50 ms of slack below the 300 ms wait. The upper bound is generous for
    // a loaded machine but still shows that the wait did end by itself.
    EXPECT_GE(elapsed, 250);
    EXPECT_LT(elapsed, 2000);
}

TEST_P(LinkOverNet, ContentLargerThanTheCallersBufferIsRefused) {
    Reply r;
    r.content.assign(100, 0x5A);
    sim->SetReply(kCmdPlain, r);
    ASSERT_EQ(Open(kCmdPlain), 0);
    uint8_t small[10];
    RecvRecord rec;
    // With pBuf and len preset, the link has to use the caller's memory instead of allocating. The
    // 100 bytes of content do not fit into 10, which gives error 43.
    rec.pBuf = small;
    rec.len = sizeof(small);
    EXPECT_EQ(SendCommandWithRecv(id, kCmdPlain, nullptr, &rec), -1);
    EXPECT_EQ(LastError(), 43);
    rec.pBuf = nullptr;  // not the link's
}

TEST_P(LinkOverNet, LargeRequestArrivesWhole) {
    // Larger than the 1024-byte request area; over UDP within one datagram.
    std::vector<uint8_t> body(GetParam().udp ? 8000 : 300000);
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats. A lost or
    // misplaced piece shows up in the comparison of content and size.
    for (size_t i = 0; i < body.size(); ++i) body[i] = (uint8_t)(i * 7);
    ASSERT_EQ(Open(kCmdPlain), 0);
    COMMAND_SEND_BUF send{body.data(), (uint32_t)body.size()};
    RecvRecord rec;
    ASSERT_EQ(SendCommandWithRecv(id, kCmdPlain, &send, &rec), 0) << "error " << LastError();
    ASSERT_TRUE(sim->WaitForRequests(1, 2000));
    EXPECT_EQ(sim->Requests()[0].content, body);
}

TEST_P(LinkOverNet, RawStreamIsDeliveredOnlyAfterResume) {
    Reply r;
    // 65536 bytes in chunks of 4096 make 16 writes by the device. The test checks the total and
    // the pattern, not the number of callbacks, because a raw stream has no packet boundaries to
    // keep.
    r.stream.bytes = 65536;
    r.stream.chunk = 4096;
    sim->SetReply(kCmdStream, r);
    Recorder rec;
    ASSERT_EQ(Open(kCmdStream, &rec), 0);
    RecvRecord reply;
    ASSERT_EQ(SendCommandWithRecv(id, kCmdStream, nullptr, &reply), 0) << "error " << LastError();
    // The thread starts paused and reads nothing before its owner resumes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(rec.Events().empty());
    // Control value 1 resumes the delivery and 0 pauses it.
    ASSERT_EQ(CommandCallBackContrl(id, 1), 0);
    ASSERT_TRUE(rec.WaitFor([](const std::vector<Event> &e) { return DataSize(e, 65536); }, 5000));
    std::vector<uint8_t> data = rec.Data();
    EXPECT_EQ(data.size(), 65536u);
    EXPECT_TRUE(IsPattern(data));
}

TEST_P(LinkOverNet, FramedPacketsAreDeliveredWholeWithTheirLengthWord) {
    Reply r;
    // 20000 bytes in chunks of 3000 make six full packets and one of 2000, hence the wait for
    // seven events below.
    r.stream.bytes = 20000;
    r.stream.framed = true;
    r.stream.chunk = 3000;  // above the 1024-byte receive buffer of a packet link
    sim->SetReply(kCmdPlain, r);
    Recorder rec;
    ASSERT_EQ(Open(kCmdPlain, &rec), 0);
    RecvRecord reply;
    ASSERT_EQ(SendCommandWithRecv(id, kCmdPlain, nullptr, &reply), 0);
    ASSERT_EQ(CommandCallBackContrl(id, 1), 0);
    ASSERT_TRUE(rec.WaitFor([](const std::vector<Event> &e) { return e.size() >= 7; }, 5000));
    std::vector<uint8_t> payload;
    for (const Event &e : rec.Events()) {
        ASSERT_EQ(e.status, 0);
        ASSERT_GE(e.bytes.size(), 4u);
        // The length word stays in the delivered bytes and must equal the size of the event: 3004
        // for a full packet and 2004 for the last. It is stripped before the payload is put
        // together.
        EXPECT_EQ(std::vector<uint8_t>(e.bytes.begin(), e.bytes.begin() + 4), BE32((uint32_t)e.bytes.size()));
        payload.insert(payload.end(), e.bytes.begin() + 4, e.bytes.end());
    }
    EXPECT_EQ(payload.size(), 20000u);
    EXPECT_TRUE(IsPattern(payload));
}

TEST_P(LinkOverNet, PausedLinkLeavesTheSocketToItsOwner) {
    // The first reply has no stream behind it, so nothing arrives between the resume and the pause
    // that could be mistaken for a later delivery.
    sim->SetReply(kCmdStream, Reply());
    Reply pong;
    pong.content = Bytes("pong");
    // These 1000 bytes follow the reply on the same link. They must neither end up in the reply
    // content nor be lost while the link is paused.
    pong.stream.bytes = 1000;
    pong.stream.chunk = 1000;
    sim->SetReply(kCmdPlain2, pong);
    Recorder rec;
    ASSERT_EQ(Open(kCmdStream, &rec), 0);
    RecvRecord first;
    ASSERT_EQ(SendCommandWithRecv(id, kCmdStream, nullptr, &first), 0);
    ASSERT_EQ(CommandCallBackContrl(id, 1), 0);

    // Pause, run an exchange of the owner's own, and see nothing delivered.
    ASSERT_EQ(CommandCallBackContrl(id, 0), 0);
    RecvRecord second;
    // Owner and receive thread read from the same socket. If the pause did not hold the thread
    // back, it could take this reply and the call would time out.
    ASSERT_EQ(SendCommandWithRecv(id, kCmdPlain2, nullptr, &second), 0) << "error " << LastError();
    EXPECT_EQ(second.Content(), Bytes("pong"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(rec.Data().empty());

    // The stream that followed the reply is delivered once resumed.
    ASSERT_EQ(CommandCallBackContrl(id, 1), 0);
    ASSERT_TRUE(rec.WaitFor([](const std::vector<Event> &e) { return DataSize(e, 1000); }, 3000));
    EXPECT_TRUE(IsPattern(rec.Data()));
}

// ---------------------------------------------------------------------------
// TCP only

class LinkOverTcp : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        sim = StartSim(kNet);
    }
    void TearDown() override {
        if (id >= 0) {
            EXPECT_EQ(DestroyCommandConnection(id), 0);
        }
        sim.reset();
        LibraryTest::TearDown();
    }
    // Opens a link with a callback, reads the start reply and resumes it
    // (with the given receive time-out when not 0).
    void Start(uint32_t cmd, Recorder *rec, uint32_t recvTimeOutMs = 0) {
        COMMAND_LINK_PARAM p = MakeParam(cmd, kNet, sim->TcpPort());
        ASSERT_EQ(OpenCommandConnection(&p, Recorder::CallBack, rec, &id), 0);
        RecvRecord reply;
        // The start reply has to be read before the resume. Afterwards the receive thread owns the
        // socket and would take the reply for stream data.
        ASSERT_EQ(SendCommandWithRecv(id, cmd, nullptr, &reply), 0) << "error " << LastError();
        if (recvTimeOutMs != 0) {
            ASSERT_EQ(CommandSetRecvTimeOut(id, recvTimeOutMs), 0);
        }
        ASSERT_EQ(CommandCallBackContrl(id, 1), 0);
    }

    const Net kNet{"tcp4", false, false};
    std::unique_ptr<devsim::Simulator> sim;
    int32_t id = -1;
};

TEST_F(LinkOverTcp, DeviceCloseIsReportedOnceAndEndsReceiving) {
    // The two commands cover both receive modes, raw stream and length-prefixed packets. Both must
    // report the close with status 73.
    for (uint32_t cmd : {kCmdStream, kCmdPlain}) {
        Reply r;
        r.closeAfter = true;
        sim->SetReply(cmd, r);
        Recorder rec;
        Start(cmd, &rec);
        ASSERT_TRUE(rec.WaitFor([](const std::vector<Event> &e) { return HasStatus(e, 73); }, 3000)) << cmd;
        // The pause gives a thread that kept reading a closed socket time to report again, which
        // the count of one event would catch.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(rec.Events().size(), 1u) << cmd;
        EXPECT_EQ(DestroyCommandConnection(id), 0);
        // The id is cleared in each round so that TearDown does not destroy the same link again.
        id = -1;
    }
}

TEST_F(LinkOverTcp, FramingFaultsEndReceivingAndLargePacketsArriveWhole) {
    const uint32_t twoMiB = 2u << 20;
    // The length word says 2097152 and counts itself, so the payload is 2097148 bytes. Its pattern
    // starts at 0 behind the word.
    std::vector<uint8_t> large = BE32(twoMiB);
    large.resize(twoMiB);
    for (size_t i = 4; i < large.size(); ++i) large[i] = (uint8_t)(i - 4);
    std::vector<uint8_t> valid = BE32(8);
    valid.insert(valid.end(), {1, 2, 3, 4});
    // Puts a correct packet behind the given bytes. After a bad length word it serves as bait: a
    // link that went on reading would deliver it as a second event.
    auto then = [&](std::vector<uint8_t> head) {
        head.insert(head.end(), valid.begin(), valid.end());
        return head;
    };
    // A device that stops inside a packet and keeps the connection open.
    std::vector<uint8_t> halfPacket = BE32(12);
    halfPacket.insert(halfPacket.end(), {1, 2, 3});
    const std::vector<uint8_t> halfWord = {0, 0};

    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;  // everything the device sends after its reply
        int32_t status;              // 9: reported once, then nothing more
        size_t wholeSize;            // else: delivered whole, then the valid packet
    };
    // A packet must carry some payload, so a total of 4 is refused just like 0. The large rows
    // bracket the size limit: 2 MiB is accepted, and a total of 4 MiB + 4 is not.
    const Case cases[] = {
        {"total 4", then(BE32(4)), 9, 0},
        {"total 0", then(BE32(0)), 9, 0},
        {"4 MiB", then(BE32((4u << 20) + 4)), 9, 0},
        // The receive time-out inside a packet ends the link: a failure, not
        // the time-out that a quiet link reports and goes on after.
        {"stall inside the payload", halfPacket, 9, 0},
        {"stall inside the length word", halfWord, 9, 0},
        {"2 MiB", then(large), 0, twoMiB},
    };
    for (const Case &c : cases) {
        sim->SetHandler(kCmdPlain, std::make_shared<ReplyThenBytes>(c.bytes));
        Recorder rec;
        // The short time-out makes the stalled rows fail quickly. The row that succeeds keeps the
        // link's own time-out, so that a quiet moment does not add a time-out event between the
        // two packets.
        Start(kCmdPlain, &rec, c.status != 0 ? 200 : 0);
        if (c.status != 0) {
            ASSERT_TRUE(rec.WaitFor([&](const std::vector<Event> &e) { return !e.empty(); }, 3000)) << c.name;
            // 400 ms is twice the receive time-out, so a link that was still receiving would have
            // reported something more by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            std::vector<Event> events = rec.Events();
            EXPECT_EQ(events[0].status, c.status) << c.name;
            EXPECT_EQ(events.size(), 1u) << c.name << ": the packet behind a lost boundary is not guessed at";
        } else {
            ASSERT_TRUE(rec.WaitFor([](const std::vector<Event> &e) { return e.size() >= 2; }, 5000)) << c.name;
            std::vector<Event> events = rec.Events();
            EXPECT_EQ(events[0].status, 0);
            EXPECT_TRUE(events[0].bytes == large) << c.name;
            EXPECT_EQ(events[1].bytes, valid);
        }
        EXPECT_EQ(DestroyCommandConnection(id), 0);
        id = -1;
    }
}

TEST_F(LinkOverTcp, ReceiveTimeOutIsReportedAndReceivingGoesOn) {
    sim->SetReply(kCmdStream, Reply());
    Recorder rec;
    COMMAND_LINK_PARAM p = MakeParam(kCmdStream, kNet, sim->TcpPort());
    // The start command is not sent in this test. The device stays silent, and the receive thread
    // has nothing to do but wait.
    ASSERT_EQ(OpenCommandConnection(&p, Recorder::CallBack, &rec, &id), 0);
    ASSERT_EQ(CommandSetRecvTimeOut(id, 200), 0);
    const int64_t start = NowMs();
    ASSERT_EQ(CommandCallBackContrl(id, 1), 0);
    // Two events are needed: the first shows that the time-out is reported, the second that the
    // thread went back to receiving.
    ASSERT_TRUE(rec.WaitFor([](const std::vector<Event> &e) { return e.size() >= 2; }, 3000));
    EXPECT_GE(NowMs() - start, 180);
    // Status 10 is the time-out of a quiet link. A time-out inside a packet gives 9 and ends the
    // receiving, as the framing test shows.
    for (const Event &e : rec.Events()) EXPECT_EQ(e.status, 10);
}

TEST_F(LinkOverTcp, DestroyDuringAReceiveWaitIsPromptAndFinal) {
    sim->SetReply(kCmdPlain, Reply());
    for (bool paused : {false, true}) {
        Recorder rec;
        Start(kCmdPlain, &rec);  // receive time-out 5000 ms
        if (paused) {
            ASSERT_EQ(CommandCallBackContrl(id, 0), 0);
        }
        // Gives the receive thread time to enter its wait, or its pause, before the destroy comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int64_t start = NowMs();
        EXPECT_EQ(DestroyCommandConnection(id), 0);
        // Far below the 5000 ms time-out, so the destroy has to wake the thread and cannot just
        // wait until the receive returns.
        EXPECT_LT(NowMs() - start, 1000) << "paused " << paused;
        id = -1;
        // The count is taken after the destroy returned and must not grow. The recorder ends with
        // this round, so a later callback would reach a dead object.
        const size_t seen = rec.Events().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(rec.Events().size(), seen);
        EXPECT_EQ(seen, 0u);
    }
}

// A link destroyed from inside its own receive callback: the destroy ends
// the deliveries and frees the slot at once; the receive thread, still in
// the callback, finishes in a link that is released only after it ended.
TEST_F(LinkOverTcp, DestroyInsideItsOwnCallbackFreesTheSlotAndReleasesTheLinkAfterTheThread) {
    std::vector<uint8_t> packet = BE32(8);
    packet.insert(packet.end(), {1, 2, 3, 4});
    // Two packets are sent so that a second callback would follow if the destroy did not end the
    // deliveries.
    std::vector<uint8_t> twice = packet;
    twice.insert(twice.end(), packet.begin(), packet.end());
    sim->SetHandler(kCmdPlain, std::make_shared<ReplyThenBytes>(twice));
    struct Inside {
        int32_t id = -1;
        bool resumed = false;  // the owner is out of its resume call
        std::mutex lock;
        std::condition_variable done;
        int calls = 0;
        // The start values 1 and 0 differ from the expected 0 and -1, so a destroy that was not
        // reached cannot pass for a good one.
        int32_t destroyed = 1;
        int32_t slotAfter = 0;  // a destroy of the same id right after, inside
        static int32_t CallBack(void *user, void *, uint32_t, int32_t) {
            Inside *self = static_cast<Inside *>(user);
            std::unique_lock<std::mutex> guard(self->lock);
            // Holds the callback until the test has left its resume call, so the destroy does not
            // overlap with it. The limit of ten seconds keeps a failed test from hanging.
            self->done.wait_for(guard, std::chrono::seconds(10), [self] { return self->resumed; });
            if (++self->calls == 1) {
                // Both destroys run with the lock held. The test cannot see calls above 0 before
                // their results are stored, so it reads them without a race.
                self->destroyed = DestroyCommandConnection(self->id);
                self->slotAfter = DestroyCommandConnection(self->id);
            }
            self->done.notify_all();
            return 0;
        }
    } inside;
    COMMAND_LINK_PARAM p = MakeParam(kCmdPlain, kNet, sim->TcpPort());
    ASSERT_EQ(OpenCommandConnection(&p, &Inside::CallBack, &inside, &id), 0);
    RecvRecord reply;
    ASSERT_EQ(SendCommandWithRecv(id, kCmdPlain, nullptr, &reply), 0) << "error " << LastError();
    // Set before the resume, because the callback reads it and no delivery starts until then.
    inside.id = id;
    ASSERT_EQ(CommandCallBackContrl(id, 1), 0);
    {
        std::unique_lock<std::mutex> guard(inside.lock);
        inside.resumed = true;
        inside.done.notify_all();
        ASSERT_TRUE(inside.done.wait_for(guard, std::chrono::seconds(10), [&] { return inside.calls > 0; }));
        EXPECT_EQ(inside.destroyed, 0);
        EXPECT_EQ(inside.slotAfter, -1) << "the slot is free once the destroy returned";
    }
    // The same id is refused from outside the callback too, although the receive thread may still
    // be finishing.
    EXPECT_EQ(DestroyCommandConnection(id), -1);
    id = -1;
    // The release joins the receive thread; the clean-up's wait sees it end.
    EXPECT_TRUE(WaitForLaterWork(10000));
    // Taken only after the wait for the clean-up. The struct lives on this stack frame, so the
    // receive thread must be done with it before the test returns.
    std::lock_guard<std::mutex> guard(inside.lock);
    EXPECT_EQ(inside.calls, 1) << "the second packet is not delivered";
}

TEST_F(LinkOverTcp, CloseKeepsTheSlotUntilDestroy) {
    sim->SetReply(kCmdPlain, Reply());
    Recorder rec;
    Start(kCmdPlain, &rec);
    ASSERT_EQ(CloseCommandConnection(id), 0);
    // The link is still known, but has no connection any more.
    EXPECT_EQ(SendCommandWithoutRecv(id, kCmdPlain, nullptr), -1);
    EXPECT_EQ(LastError(), NET_VIG_NETWORK_SEND_ERROR);
    // Closing a link that is already closed succeeds, in contrast to the second destroy below,
    // which fails because the id is no longer known.
    EXPECT_EQ(CloseCommandConnection(id), 0);
    EXPECT_EQ(DestroyCommandConnection(id), 0);
    EXPECT_EQ(DestroyCommandConnection(id), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    id = -1;
}

TEST_F(LinkOverTcp, DrainDiscardsWaitingPackets) {
    std::vector<uint8_t> packets;
    // The sizes include the length word, so resize adds n - 4 filler bytes. The last packet is
    // larger than the 1024-byte receive buffer of a packet link.
    for (uint32_t n : {10u, 300u, 5000u}) {
        std::vector<uint8_t> p = BE32(n);
        p.resize(n, 0xEE);
        packets.insert(packets.end(), p.begin(), p.end());
    }
    sim->SetHandler(kCmdPlain, std::make_shared<ReplyThenBytes>(packets));
    // A length word of 4 announces a packet without payload, which the framing does not allow.
    std::vector<uint8_t> broken = BE32(4);
    sim->SetHandler(kCmdPlain2, std::make_shared<ReplyThenBytes>(broken));
    Reply after;
    after.value = 42;
    sim->SetReply(0x111113, after);

    COMMAND_LINK_PARAM p = MakeParam(kCmdPlain, kNet, sim->TcpPort());
    // There is no callback here, so the packets stay in the socket until the owner drains them.
    ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &id), 0);
    RecvRecord first;
    ASSERT_EQ(SendCommandWithRecv(id, kCmdPlain, nullptr, &first), 0);
    // The packets follow the reply separately. The pause lets them arrive, so that the drain finds
    // them waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(CommandAbandonDataInSocketBuffer(id), 0);
    // Nothing of the packets is left to spoil the next reply.
    RecvRecord next;
    ASSERT_EQ(SendCommandWithRecv(id, 0x111113, nullptr, &next), 0) << "error " << LastError();
    // The value 42 identifies the reply: the handler that sent the packets answers with 5.
    EXPECT_EQ(next.nValue, 42u);

    // An impossible length word ends the drain with failure.
    RecvRecord second;
    ASSERT_EQ(SendCommandWithRecv(id, kCmdPlain2, nullptr, &second), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(CommandAbandonDataInSocketBuffer(id), -1);
}

TEST_F(LinkOverTcp, OpenFaults) {
    ICommandInterface *link = nullptr;
    COMMAND_LINK_PARAM p = MakeParam(kCmdPlain, kNet, sim->TcpPort());

    // Opening twice leaves the first connection working.
    link = CreateCommandInstance(&p);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->EnlargeSocketBuffer(2, 2), -1) << "no socket yet";
    EXPECT_EQ(LastError(), NET_VIG_ORDER_ERROR);
    ASSERT_EQ(link->OpenConnection(&p), 0);
    EXPECT_EQ(link->OpenConnection(&p), -1);
    EXPECT_EQ(LastError(), NET_VIG_ORDER_ERROR);
    COMMAND_RECV_BUF rec{};
    // A complete exchange proves that the refused second open did not replace or close the socket.
    EXPECT_EQ(link->SendHeaderWithRecv(kCmdPlain, nullptr, &rec), 0);
    // The link is open at this point, yet the error is the parameter error and not the order
    // error: the null check comes first.
    EXPECT_EQ(link->OpenConnection(nullptr), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    link->CloseConnection();
    EXPECT_EQ(DestroyCommandInstance(link), 0);

    // Link mode above 3 on a blocking link, and a refused connect.
    COMMAND_LINK_PARAM bad = p;
    bad.nLinkMode = 5;
    int32_t other = -1;
    EXPECT_EQ(OpenCommandConnection(&bad, nullptr, nullptr, &other), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    // The parameters still hold the port of the stopped simulator, so the connect finds no
    // listener.
    sim->Stop();
    EXPECT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &other), -1);
    EXPECT_EQ(LastError(), NET_VIG_NETWORK_FAIL_CONNECT);
    // Neither of the two failed opens may write an id into the output.
    EXPECT_EQ(other, -1);
}

// ---------------------------------------------------------------------------
// Raw content and its replies (scripted peer)

class RawReply : public LibraryTest {
protected:
    // Stores the link in the fixture so that TearDown can close it if a test ends early. Tests
    // that destroy it themselves must clear the pointer.
    ICommandInterface *Connect(uint16_t port) {
        COMMAND_LINK_PARAM p = MakeParam(kCmdPlain, Net{"tcp4", false, false}, port);
        link = CreateCommandInstance(&p);
        EXPECT_NE(link, nullptr);
        EXPECT_EQ(link->OpenConnection(&p), 0);
        return link;
    }
    void TearDown() override {
        if (link) {
            link->CloseConnection();
            DestroyCommandInstance(link);
        }
        LibraryTest::TearDown();
    }
    ICommandInterface *link = nullptr;
};

TEST_F(RawReply, HttpReplies) {
    // The header is 62 bytes long and the whole reply 67. With its closing zero byte the reply
    // needs a buffer of 68, the size in the last row below.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 5\r\n\r\n";
    struct Case {
        const char *name;
        std::vector<std::string> pieces;
        uint32_t bufferSize;
        int32_t result;
        int32_t error;
    };
    // A missing length, a length of 0, more body than announced and a length of seven digits all
    // give error 97. The seven-digit row does so although 1000000 would not fit into 512 bytes
    // either, so the length is refused before the buffer size matters. Error 43 is left for a
    // valid reply in a buffer that is too small. The first cut in the row with pieces falls inside
    // a header name, after 20 bytes.
    const Case cases[] = {
        {"whole", {head + "hello"}, 512, 0, 0},
        {"in pieces", {head.substr(0, 20), head.substr(20) + "he", "llo"}, 512, 0, 0},
        {"header only, body later", {head, "hello"}, 512, 0, 0},
        {"no length field", {"HTTP/1.1 200 OK\r\n\r\nhello"}, 512, -1, 97},
        {"more than announced", {head + "hello!"}, 512, -1, 97},
        {"length 0", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, 512, -1, 97},
        {"seven-digit length", {"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nx"}, 512, -1, 97},
        {"buffer too small", {head + "hello"}, 30, -1, 43},
        {"reply plus zero byte just fits", {head + "hello"}, (uint32_t)head.size() + 6, 0, 0},
    };
    for (const Case &c : cases) {
        ScriptedPeer peer(c.pieces, 30);
        Connect(peer.Port());
        std::vector<char> buf(c.bufferSize);
        COMMAND_SEND_BUF send{"POST / HTTP/1.1\r\n\r\n", 19};
        COMMAND_RECV_BUF rec{};
        // On the way in, nValue selects how the reply is read. In the command exchanges above, the
        // same field brings back the value from the reply.
        rec.nValue = COMMAND_RECV_KIND_HTTP;
        rec.nTimeOut = 1000;
        rec.pBuf = buf.data();
        rec.len = c.bufferSize;
        EXPECT_EQ(link->SendContentWithRecv(&send, &rec), c.result) << c.name;
        if (c.result == 0) {
            // The count covers header and body, 67 bytes, but not the closing zero.
            EXPECT_EQ(rec.nActualRecvBytes, head.size() + 5) << c.name;
            EXPECT_EQ(std::string(buf.data()), head + "hello") << c.name;
        } else {
            EXPECT_EQ(LastError(), c.error) << c.name;
        }
        link->CloseConnection();
        DestroyCommandInstance(link);
        link = nullptr;
    }
}

TEST_F(RawReply, LengthPrefixedReplies) {
    struct Case {
        const char *name;
        std::string bytes;
        uint32_t hostOrder;
        int32_t result;
        std::string content;
    };
    // The explicit sizes are needed because the literals contain zero bytes. A total of 7 means 4
    // bytes of prefix and 3 of content. A total of 4 is accepted here as an empty reply, whereas
    // the receive thread treats it as a lost boundary. In the host-order row the low byte comes
    // first, so 06 00 00 00 is 6 and leaves 2 bytes.
    const Case cases[] = {
        {"content", std::string("\0\0\0\x07xyz", 7), 0, 0, "xyz"},
        {"prefix only", std::string("\0\0\0\x04", 4), 0, 0, ""},
        {"host order", std::string("\x06\0\0\0ab", 6), 1, 0, "ab"},
        {"total below 4", std::string("\0\0\0\x02", 4), 0, -1, ""},
    };
    for (const Case &c : cases) {
        ScriptedPeer peer({c.bytes});
        Connect(peer.Port());
        COMMAND_SEND_BUF send{"raw", 3};
        // nValue stays 0, so the reply is read as length-prefixed and not as HTTP, and the null
        // pBuf leaves the allocation to the link.
        RecvRecord rec;
        rec.nTimeOut = 1000;
        rec.bHostOrder = c.hostOrder;
        EXPECT_EQ(link->SendContentWithRecv(&send, &rec), c.result) << c.name;
        if (c.result == 0) {
            const std::vector<uint8_t> content = rec.Content();
            EXPECT_EQ(std::string(content.begin(), content.end()), c.content) << c.name;
        }
        link->CloseConnection();
        DestroyCommandInstance(link);
        // Cleared so that neither the next round nor TearDown touches the destroyed link.
        link = nullptr;
    }
}

}  // namespace
