// The asynchronous command link against the device simulator over TCP and UDP,
// IPv4 and IPv6: request headers, reply reads and their failures, stream and
// framed delivery, sends still in flight, closing.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DevSim.h"
#include "QprSocket.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandFactory.h"
#include "base/protocol/CommandProtocol.h"
#include "base/protocol/VeyAsyncIOInstance.h"

namespace {

using namespace std::chrono_literals;

// The command given when a link is opened selects its behaviour: the tests expect raw bytes for
// kCmdRealPlay and whole length-prefixed packets for kCmdFindFile.
constexpr uint32_t kCmdRealPlay = 0x30000;
constexpr uint32_t kCmdRealPlayUdp = 0x30001;
constexpr uint32_t kCmdFindFile = 0x111040;
constexpr uint32_t kCmdPushHeartLink = 0x111FFF;
constexpr uint32_t kCmdPlain = 0x20000;  // any command without a meaning to the link

int32_t LastError() {
    // Starts at -1 so that a failed query can't pass for error 0.
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

// Everything the link delivered to its callback.
struct Delivered {
    struct Block {
        int32_t status;
        std::vector<uint8_t> bytes;
    };
    // Guards the fields below, which the link's callback fills while the test thread waits on them
    // or reads them.
    std::mutex m;
    std::condition_variable cv;
    std::vector<Block> blocks;
    uint64_t dataBytes = 0;
    uint64_t badBytes = 0;  // stream bytes that are not (offset & 0xFF)

    static int32_t CallBack(void *user, void *data, uint32_t length, int32_t status) {
        auto *self = static_cast<Delivered *>(user);
        const uint8_t *p = static_cast<const uint8_t *>(data);
        std::lock_guard<std::mutex> lk(self->m);
        // Keeps its own copy of the bytes, because the tests compare them after the callback has
        // returned.
        self->blocks.push_back({status, std::vector<uint8_t>(p, p + length)});
        self->cv.notify_all();
        return 0;
    }
    // Checks a raw stream's bytes without keeping them.
    static int32_t StreamCallBack(void *user, void *data, uint32_t length, int32_t status) {
        auto *self = static_cast<Delivered *>(user);
        const uint8_t *p = static_cast<const uint8_t *>(data);
        std::lock_guard<std::mutex> lk(self->m);
        if (status == 0) {
            // The expected value follows the offset in the whole stream, not in the block: a block
            // that begins at offset 40000 must begin with 0x40. A lost, repeated or swapped block
            // therefore shows up in badBytes.
            for (uint32_t i = 0; i < length; ++i)
                if (p[i] != (uint8_t)(self->dataBytes + i)) ++self->badBytes;
            self->dataBytes += length;
        } else {
            // Data adds no block in this mode, so a block here means a failure report and
            // WaitBlocks(1) waits for the end of the stream.
            self->blocks.push_back({status, {}});
        }
        self->cv.notify_all();
        return 0;
    }
    bool WaitBlocks(size_t n, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock<std::mutex> lk(m);
        // Returns false when the limit passes first. True means at least n blocks, so a test that
        // needs an exact count checks it separately.
        return cv.wait_for(lk, limit, [&] { return blocks.size() >= n; });
    }
    bool WaitBytes(uint64_t n, std::chrono::milliseconds limit = 10000ms) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, limit, [&] { return dataBytes >= n; });
    }
    size_t Count() {
        std::lock_guard<std::mutex> lk(m);
        return blocks.size();
    }
};

// Closes a link the way the link table does, then gives it back to its pool.
struct LinkCloser {
    void operator()(ICommandInterface *link) const {
        // Delivery is switched off before the socket goes, so that the aborted receive isn't
        // reported to a receiver that is about to disappear. These four results are ignored
        // because a test may have closed the link itself already; only the return to the pool is
        // checked.
        link->EnableCallBack(0);
        link->DestroySocket();
        link->SetRecvDataCallBack(nullptr, nullptr);
        link->CloseConnection();
        EXPECT_EQ(DestroyCommandInstance(link), 0);
    }
};
using LinkPtr = std::unique_ptr<ICommandInterface, LinkCloser>;

// A handler that runs a test-supplied function for its command.
using HandlerFunc = void (*)(const devsim::Request &, devsim::Connection &);
// `func` is a plain function pointer, so a lambda passed to Handle can't capture anything, and a
// handler has to carry its own data and constants.
struct FuncHandler : devsim::Handler {
    HandlerFunc func = nullptr;
    void OnRequest(const devsim::Request &request, devsim::Connection &connection) override {
        func(request, connection);
    }
};

// Encodes a whole reply in memory, so that a handler can send it in pieces. The header takes the
// first 16 bytes and the content follows.
std::vector<uint8_t> ReplyBytes(uint32_t status, uint32_t value, const std::vector<uint8_t> &content) {
    devsim::Reply r;
    r.status = status;
    r.value = value;
    r.content = content;
    return devsim::EncodeReply(r);
}

// The tests give each packet its own fill byte, so packets delivered in the wrong order or mixed
// together don't compare equal.
std::vector<uint8_t> Packet(uint32_t payload, uint8_t fill) {
    std::vector<uint8_t> body(payload, fill);
    return devsim::EncodeFramedPacket(body.data(), body.size());
}

class AsyncLinkTest : public testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        ASSERT_EQ(GetGlobalCtrl()->Init(), 0);
        RegisterVeyAsyncIOInstanceType();
        devsim::Options options;
        options.address = Family() == QPR_AF_INET ? "127.0.0.1" : "::1";
        // The simulator serves both transports at once; Param picks the port that matches the link
        // mode.
        options.udp = true;
        sim_ = std::make_unique<devsim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
    }
    void TearDown() override {
        // Links are locals of the test bodies and are closed by now. Init is counted, so Fini is
        // repeated until the count is 0 and the next test starts from an uninitialised state.
        sim_->Stop();
        while (GetGlobalCtrl()->GetInitCount() > 0) GetGlobalCtrl()->Fini();
    }
    int32_t Family() const { return GetParam(); }

    // Fields not set here stay zero. The device version is the lowest one the tests expect to get
    // header version 99; one less, 0x0300209B, gets 90.
    COMMAND_LINK_PARAM Param(uint32_t command, uint32_t mode = COMMAND_LINK_TCP) {
        COMMAND_LINK_PARAM p{};
        p.nLinkMode = mode;
        p.nCommand = command;
        p.nUserId = 0x11223344;
        p.nDevVersion = 0x0300209C;
        p.nConnectTimeOut = 2000;
        QPR_MakeAddrByString(Family(), Family() == QPR_AF_INET ? "127.0.0.1" : "::1",
                             mode == COMMAND_LINK_TCP ? sim_->TcpPort() : sim_->UdpPort(), &p.struDevAddr);
        return p;
    }
    // Uses EXPECT because a fatal ASSERT can't be used in a function that returns a value. A
    // failed open is recorded but the link is still returned, so the callers' null check covers
    // creation only.
    LinkPtr Open(const COMMAND_LINK_PARAM &p) {
        LinkPtr link(CreateVeyAsyncIOInstance());
        EXPECT_TRUE(link);
        if (link) {
            EXPECT_EQ(link->OpenConnection(&p), 0) << "error " << LastError();
        }
        return link;
    }
    // The total length that a request without content reports. Content is added to it: 3 bytes
    // make 35 over IPv4 and 51 over IPv6.
    uint32_t HeaderLength() const { return Family() == QPR_AF_INET ? 32 : 48; }
    void Handle(uint32_t command, HandlerFunc func) {
        auto h = std::make_shared<FuncHandler>();
        // Set before the handler is registered, because the simulator may call it as soon as it
        // knows it.
        h->func = func;
        sim_->SetHandler(command, h);
    }

    std::unique_ptr<devsim::Simulator> sim_;
};

TEST_P(AsyncLinkTest, RequestCarriesItsHeaderAndReplyFillsTheRecord) {
    devsim::Reply reply;
    reply.status = 1;
    reply.value = 7;
    reply.content = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    sim_->SetReply(kCmdFindFile, reply);
    LinkPtr link = Open(Param(kCmdFindFile));
    ASSERT_TRUE(link);

    const char body[] = "abc";
    COMMAND_SEND_BUF send{body, 3};
    // A null pBuf asks the link to allocate the content. The caller then owns that memory and
    // releases it with free.
    COMMAND_RECV_BUF recv{};
    ASSERT_EQ(link->SendHeaderWithRecv(kCmdFindFile, &send, &recv), 0) << LastError();
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(recv.nDvrStatus, 1u);
    EXPECT_EQ(recv.nValue, 7u);
    EXPECT_EQ(recv.nActualRecvBytes, 10u);
    ASSERT_NE(recv.pBuf, nullptr) << "the link allocates the content";
    EXPECT_EQ(recv.len, 10u);
    EXPECT_EQ(memcmp(recv.pBuf, "0123456789", 10), 0);
    free(recv.pBuf);

    // An older device gets header version 90; the reply's length word may be little-endian.
    COMMAND_LINK_PARAM older = Param(kCmdFindFile);
    older.nDevVersion = 0x0300209B;
    // New parameters take effect on the open link with its next request; no reconnect is needed.
    ASSERT_EQ(link->SetLinkParam(&older), 0);
    devsim::Reply host;
    host.hostOrder = true;
    host.content = {9, 8, 7};
    sim_->SetReply(kCmdPlain, host);
    uint8_t own[8] = {};
    COMMAND_RECV_BUF hostRecv{};
    hostRecv.pBuf = own;
    hostRecv.len = sizeof(own);
    // Must match the byte order the simulator was told to use, or the length word would be read
    // with its bytes reversed.
    hostRecv.bHostOrder = 1;
    ASSERT_EQ(link->SendHeaderWithRecv(kCmdPlain, nullptr, &hostRecv), 0) << LastError();
    EXPECT_EQ(hostRecv.pBuf, own);
    EXPECT_EQ(hostRecv.nActualRecvBytes, 3u);
    EXPECT_EQ(own[0], 9);
    EXPECT_EQ(own[2], 7);

    // Both requests are checked together at the end: seen[0] is the one with content, seen[1] the
    // header-only one from the older device version.
    ASSERT_TRUE(sim_->WaitForRequests(2, 2000));
    std::vector<devsim::Request> seen = sim_->Requests();
    EXPECT_EQ(seen[0].form, Family() == QPR_AF_INET ? devsim::HeaderForm::NormalV4 : devsim::HeaderForm::NormalV6);
    EXPECT_EQ(seen[0].totalLength, HeaderLength() + 3);
    EXPECT_EQ(seen[0].version, 99);
    EXPECT_EQ(seen[0].family, Family() == QPR_AF_INET ? 0 : 1);
    EXPECT_EQ(seen[0].command, kCmdFindFile);
    EXPECT_EQ(seen[0].userId, 0x11223344u);
    EXPECT_EQ(seen[0].content, std::vector<uint8_t>({'a', 'b', 'c'}));
    EXPECT_EQ(seen[1].totalLength, HeaderLength()) << "a header-only request";
    EXPECT_EQ(seen[1].version, 90);
}

TEST_P(AsyncLinkTest, ReplyFailuresSetTheirErrors) {
    struct Case {
        const char *name;
        // Opens the link. The request itself goes out as 0x20001 in every case, so a size limit
        // that differs between cases comes from the link's command.
        uint32_t linkCommand;
        devsim::Reply reply;
        uint32_t callerBuffer;  // 0: the link allocates
        uint32_t timeOutMs;
        int32_t result;
        int32_t error;
        bool content;  // the reply content reaches the record
    };
    auto reply = [](uint32_t status, size_t content) {
        devsim::Reply r;
        r.status = status;
        r.content.assign(content, 0x5A);
        return r;
    };
    // Announces 4 MiB of content but carries none, so the link has to refuse on the length word
    // alone instead of waiting for the bytes.
    devsim::Reply tooLong = reply(1, 0);
    tooLong.overrideLength = true;
    tooLong.totalLength = 16 + 4 * 1024 * 1024;
    devsim::Reply tooShort = reply(1, 0);
    tooShort.overrideLength = true;
    tooShort.totalLength = 8;
    devsim::Reply silent = reply(1, 0);
    silent.fault = devsim::Fault::Silence;
    devsim::Reply headerOnly = reply(1, 100);
    headerOnly.fault = devsim::Fault::ShortReply;
    // Cuts the reply right after its 16-byte header, with the connection left open: the status
    // arrives, the 100 content bytes don't, and the read ends by time-out with error 10.
    headerOnly.cutAt = 16;
    devsim::Reply closes = reply(1, 100);
    closes.fault = devsim::Fault::PartialReply;
    // Delivers the header and 4 of the 100 content bytes before the connection closes, which must
    // give error 9 and not the time-out's 10.
    closes.cutAt = 20;
    const Case cases[] = {
        {"status 23 maps to 49", kCmdPlain, reply(23, 0), 0, 0, -1, 49, true},
        {"status 39 fails quietly", kCmdPlain, reply(39, 0), 0, 0, -1, 0, true},
        {"status 150 keeps its number, content still delivered", kCmdPlain, reply(150, 4), 0, 0, -1, 150, true},
        {"content larger than the caller's buffer", kCmdPlain, reply(1, 20), 10, 0, -1, 43, false},
        {"content above 3 MiB without a buffer", kCmdPlain, tooLong, 0, 0, -1, 41, false},
        {"content above 3 MiB for the configuration file", 0x20A00, reply(1, 4 * 1024 * 1024), 0, 0, 0, 0, true},
        {"content above the receive area into the caller's buffer", kCmdPlain, reply(1, 300 * 1024), 300 * 1024, 0,
         0, 0, true},
        {"total length shorter than the header", kCmdPlain, tooShort, 0, 0, -1, NET_VIG_NETWORK_ERRORDATA, false},
        {"no reply within the time-out", kCmdPlain, silent, 0, 300, -1, 10, false},
        {"content missing within the time-out", kCmdPlain, headerOnly, 0, 300, -1, 10, false},
        {"connection closed inside the content", kCmdPlain, closes, 0, 0, -1, 9, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t command = 0x20001;
        sim_->SetReply(command, c.reply);
        // Every case gets a fresh link, because a failed read can leave its link refusing further
        // requests.
        LinkPtr link = Open(Param(c.linkCommand));
        ASSERT_TRUE(link);
        std::vector<uint8_t> buffer(c.callerBuffer);
        COMMAND_RECV_BUF recv{};
        recv.nTimeOut = c.timeOutMs;
        if (c.callerBuffer) {
            recv.pBuf = buffer.data();
            recv.len = c.callerBuffer;
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(link->SendHeaderWithRecv(command, nullptr, &recv), c.result);
        EXPECT_EQ(LastError(), c.error);
        // Without a reply there is no status to compare. In all other cases the status from the
        // header must reach the record even when the call fails.
        if (c.reply.fault != devsim::Fault::Silence) {
            EXPECT_EQ(recv.nDvrStatus, c.reply.status);
        }
        // The time-outs used are 300 ms; the wide margin allows for a slow machine and still
        // catches a link that ignores the record's time-out.
        if (c.timeOutMs) {
            EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
        }
        if (c.content && !c.reply.content.empty()) {
            ASSERT_NE(recv.pBuf, nullptr);
            EXPECT_EQ(recv.nActualRecvBytes, c.reply.content.size());
            EXPECT_EQ(memcmp(recv.pBuf, c.reply.content.data(), c.reply.content.size()), 0);
        }
        // Memory is freed only when the link allocated it; otherwise pBuf points into the vector.
        // After a failure without content it is null, and free accepts that.
        if (!c.callerBuffer) {
            if (!c.content) {
                EXPECT_EQ(recv.pBuf, nullptr) << "nothing handed out on failure";
            }
            free(recv.pBuf);
        }
    }
}

TEST_P(AsyncLinkTest, ReplyGivenUpNeverWritesIntoTheCallersBuffer) {
    // The reply header comes at once, the content 1200 ms later: after the
    // time-out the caller frees its buffer while the content is still on its way.
    const uint32_t command = 0x20002;
    Handle(command, [](const devsim::Request &, devsim::Connection &c) {
        std::vector<uint8_t> bytes = ReplyBytes(1, 0, std::vector<uint8_t>(64, 0xEE));
        // The first 16 bytes are the complete header, so the link has already begun to receive the
        // content when the caller's 400 ms run out.
        c.Send(bytes.data(), 16);
        c.Wait(1200);
        c.Send(bytes.data() + 16, bytes.size() - 16);
    });
    LinkPtr link = Open(Param(kCmdPlain));
    ASSERT_TRUE(link);
    {
        // The inner scope frees the buffer after about 400 ms, some 800 ms before the content
        // arrives. A late write through the old pointer would hit freed memory.
        std::vector<uint8_t> buffer(64, 0);
        COMMAND_RECV_BUF recv{};
        recv.nTimeOut = 400;
        recv.pBuf = buffer.data();
        recv.len = 64;
        EXPECT_EQ(link->SendHeaderWithRecv(command, nullptr, &recv), -1);
        EXPECT_EQ(LastError(), 10);
        EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0));
    }
    // While the given-up receive is outstanding no new request goes out.
    COMMAND_RECV_BUF next{};
    EXPECT_EQ(link->SendHeaderWithRecv(kCmdPlain, nullptr, &next), -1);
    EXPECT_EQ(LastError(), NET_VIG_ORDER_ERROR);
    // Still one request at the device: the refusal comes before anything is sent.
    EXPECT_EQ(sim_->Requests().size(), 1u);

    // Once the late content has landed in link memory, the link reads replies again.
    int32_t result = -1;
    // Retries for at least 4 seconds, well past the 1200 ms delay. Only the order error may be
    // retried; any other error ends the test.
    for (int i = 0; i < 400 && result != 0; ++i) {
        result = link->SendHeaderWithRecv(kCmdPlain, nullptr, &next);
        if (result != 0) {
            ASSERT_EQ(LastError(), NET_VIG_ORDER_ERROR);
            std::this_thread::sleep_for(10ms);
        }
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(next.nDvrStatus, 1u);
}

TEST_P(AsyncLinkTest, FramedPacketsArriveWholeAndInOrder) {
    Handle(kCmdFindFile, [](const devsim::Request &, devsim::Connection &c) {
        std::vector<uint8_t> bytes = ReplyBytes(1, 0, {});
        c.Send(bytes.data(), bytes.size());
        c.Wait(50);
        // Two packets in one write.
        std::vector<uint8_t> two = Packet(8, 0xA1);
        std::vector<uint8_t> b = Packet(16, 0xB2);
        two.insert(two.end(), b.begin(), b.end());
        c.Send(two.data(), two.size());
        c.Wait(20);
        // A length word split over two writes.
        std::vector<uint8_t> split = Packet(5, 0xC3);
        // Only half of the 4-byte length word arrives at first, so the link must keep it and wait
        // before it can know the packet's size.
        c.Send(split.data(), 2);
        c.Wait(20);
        c.Send(split.data() + 2, split.size() - 2);
        // A packet larger than the receive area, then a small one behind it.
        std::vector<uint8_t> large = Packet(300 * 1024, 0xD4);
        std::vector<uint8_t> small = Packet(3, 0xE5);
        // Sent in one write, so the end of the large packet and the start of the small one can
        // arrive in the same receive. The small one must not be swallowed or attached to the large
        // one.
        large.insert(large.end(), small.begin(), small.end());
        c.Send(large.data(), large.size());
        c.Wait(20);
        // A total length of 4 cannot be framed: receiving ends there.
        std::vector<uint8_t> bad = {0, 0, 0, 4};
        std::vector<uint8_t> after = Packet(6, 0xF6);
        // A valid packet follows the bad length directly. It must not be delivered, since the
        // packet boundaries are lost from there on.
        bad.insert(bad.end(), after.begin(), after.end());
        c.Send(bad.data(), bad.size());
    });
    Delivered got;  // outlives the link, which may deliver until it is closed
    LinkPtr link = Open(Param(kCmdFindFile));
    ASSERT_TRUE(link);
    ASSERT_EQ(link->SetRecvDataCallBack(Delivered::CallBack, &got), 0);
    COMMAND_RECV_BUF recv{};
    ASSERT_EQ(link->SendHeaderWithRecv(kCmdFindFile, nullptr, &recv), 0);
    ASSERT_EQ(link->CallBackContrl(1), 0);

    // Five packets and one failure report.
    ASSERT_TRUE(got.WaitBlocks(6));
    // Leaves time for a wrong seventh block to show up before the count is checked.
    std::this_thread::sleep_for(100ms);
    // Declared after the link, so it is released before the link closes; a callback waiting for
    // this mutex could otherwise hold up the closing.
    std::lock_guard<std::mutex> lk(got.m);
    ASSERT_EQ(got.blocks.size(), 6u) << "nothing after the bad length";
    const struct {
        uint32_t payload;
        uint8_t fill;
    } expected[] = {{8, 0xA1}, {16, 0xB2}, {5, 0xC3}, {300 * 1024, 0xD4}, {3, 0xE5}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got.blocks[i].status, 0);
        EXPECT_EQ(got.blocks[i].bytes, Packet(expected[i].payload, expected[i].fill)) << "prefix included";
    }
    EXPECT_EQ(got.blocks[5].status, COMMAND_RECV_FAILED);
}

TEST_P(AsyncLinkTest, StreamIsDeliveredAsItArrivesUntilTheDeviceCloses) {
    devsim::Reply start;
    // 3145805 bytes make 78 chunks of 40000 and a last one of 25805, so the end of the stream
    // falls inside a chunk.
    start.stream.bytes = 3 * 1024 * 1024 + 77;
    start.stream.chunk = 40000;
    start.closeAfter = true;
    sim_->SetReply(kCmdRealPlay, start);
    Delivered got;  // outlives the link, which may deliver until it is closed
    LinkPtr link = Open(Param(kCmdRealPlay));
    ASSERT_TRUE(link);
    ASSERT_EQ(link->SetRecvDataCallBack(Delivered::StreamCallBack, &got), 0);
    COMMAND_RECV_BUF recv{};
    ASSERT_EQ(link->SendHeaderWithRecv(kCmdRealPlay, nullptr, &recv), 0);
    EXPECT_EQ(link->CallBackContrl(0), 0) << "pausing is not offered and not refused";
    // The device may start streaming straight after its reply, before this call. The byte count
    // below shows that nothing sent in between is lost.
    ASSERT_EQ(link->CallBackContrl(1), 0);
    EXPECT_EQ(link->CallBackContrl(1), 0) << "a second start changes nothing";

    ASSERT_TRUE(got.WaitBlocks(1)) << "the close is reported";
    std::this_thread::sleep_for(100ms);
    std::lock_guard<std::mutex> lk(got.m);
    EXPECT_EQ(got.dataBytes, start.stream.bytes);
    EXPECT_EQ(got.badBytes, 0u);
    ASSERT_EQ(got.blocks.size(), 1u) << "one report, no receive after it";
    EXPECT_EQ(got.blocks[0].status, COMMAND_RECV_FAILED);
}

TEST_P(AsyncLinkTest, RequestsInFlightAreNeverOverwritten) {
    // The device stalls on the first request, so later requests pile up in
    // the link's send area while their sends are still in flight.
    devsim::Reply slow;
    slow.delayMs = 300;
    sim_->SetReply(kCmdPlain, slow);
    LinkPtr link = Open(Param(kCmdRealPlay));
    ASSERT_TRUE(link);
    // With a small socket buffer less data can leave the link at once, so more of it waits in the
    // send area.
    ASSERT_EQ(link->ReduceSocketBuffer(1024, 0), 0);
    ASSERT_EQ(link->SendHeaderWithoutRecv(kCmdPlain, nullptr), 0);

    constexpr int kRequests = 60;
    constexpr uint32_t kContent = 30000;
    for (int i = 0; i < kRequests; ++i) {
        // Freed at the end of each pass, possibly before its bytes have gone out, so the link
        // can't go on reading from the caller's memory. The requests add up to 1800000 content
        // bytes.
        std::vector<uint8_t> content(kContent, (uint8_t)i);
        COMMAND_SEND_BUF send{content.data(), kContent};
        ASSERT_EQ(link->SendHeaderWithoutRecv(0x20100 + i, &send), 0) << i << " error " << LastError();
    }
    ASSERT_TRUE(sim_->WaitForRequests(kRequests + 1, 10000));
    std::vector<devsim::Request> seen = sim_->Requests();
    EXPECT_TRUE(sim_->Faults().empty());
    for (int i = 0; i < kRequests; ++i) {
        SCOPED_TRACE(i);
        // seen[0] is the request that stalls the device, so request i is found at i + 1. Its
        // command and fill byte both carry i, which exposes any overwritten or reordered send.
        const devsim::Request &r = seen[i + 1];
        EXPECT_EQ(r.command, 0x20100u + i);
        EXPECT_EQ(r.content, std::vector<uint8_t>(kContent, (uint8_t)i));
    }

    // A request that cannot fit the send area is refused and nothing is sent.
    std::vector<uint8_t> huge(kAsyncMaxRequestSize, 1);
    COMMAND_SEND_BUF send{huge.data(), (uint32_t)huge.size()};
    EXPECT_EQ(link->SendHeaderWithoutRecv(kCmdPlain, &send), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
}

TEST_P(AsyncLinkTest, UdpLinkSendsDatagramsAndDeliversEachOne) {
    devsim::Reply start;
    // 4700 bytes leave as three datagrams of 1400 and one of 500. Each must reach the callback as
    // its own block, not joined with the next.
    start.stream.bytes = 3 * 1400 + 500;
    start.stream.chunk = 1400;
    sim_->SetReply(kCmdRealPlayUdp, start);
    Delivered got;  // outlives the link, which may deliver until it is closed
    LinkPtr link = Open(Param(kCmdRealPlayUdp, COMMAND_LINK_UDP));
    ASSERT_TRUE(link);
    ASSERT_EQ(link->SetRecvDataCallBack(Delivered::CallBack, &got), 0);
    COMMAND_RECV_BUF recv{};
    ASSERT_EQ(link->SendHeaderWithRecv(kCmdRealPlayUdp, nullptr, &recv), 0) << LastError();
    ASSERT_EQ(link->CallBackContrl(1), 0);
    ASSERT_TRUE(got.WaitBlocks(4));
    {
        std::lock_guard<std::mutex> lk(got.m);
        const size_t sizes[] = {1400, 1400, 1400, 500};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(got.blocks[i].status, 0);
            ASSERT_EQ(got.blocks[i].bytes.size(), sizes[i]);
            // The stream counts on across datagrams: the second starts at offset 1400 = 0x578, so
            // its first byte is 0x78.
            EXPECT_EQ(got.blocks[i].bytes[0], (uint8_t)(i * 1400));
        }
    }
    // Raw content goes out as one datagram of its own (the fore-send byte).
    const uint8_t fore = 0x55;
    COMMAND_SEND_BUF send{&fore, 1};
    ASSERT_EQ(link->SendContentWithoutRecv(&send, -1), 0);
    const std::vector<uint8_t> content(100, 3);
    COMMAND_SEND_BUF withContent{content.data(), 100};
    ASSERT_EQ(link->SendHeaderWithoutRecv(kCmdPlain, &withContent), 0);
    // The two requests are the live view start and the one with 100 content bytes. The single raw
    // byte has no header and isn't counted as a request.
    ASSERT_TRUE(sim_->WaitForRequests(2, 2000));
    std::vector<devsim::Request> seen = sim_->Requests();
    EXPECT_TRUE(seen[0].udp);
    EXPECT_EQ(seen[1].command, kCmdPlain);
    EXPECT_EQ(seen[1].totalLength, HeaderLength() + 100);
    EXPECT_EQ(seen[1].content, content);
}

TEST_P(AsyncLinkTest, PushLinkSendsPushHeadersAndDeliversRawBytes) {
    // A push link takes a connection that already exists.
    QPR_SOCK_T sock = QPR_CreateSocket(Family(), QPR_SOCK_STREAM, 0);
    COMMAND_LINK_PARAM p = Param(kCmdPushHeartLink);
    ASSERT_EQ(QPR_ConnectWithTimeOut(sock, &p.struDevAddr, 2000), 0);
    p.nPushFlag = 0x101;  // only the low byte counts
    const uint32_t command = 0x20003;
    Handle(command, [](const devsim::Request &, devsim::Connection &c) {
        const char raw[] = "pushed bytes";
        // sizeof counts the terminating zero, so 13 bytes are sent, and the comparison at the end
        // names that length explicitly.
        c.Send(raw, sizeof(raw));
    });
    Delivered got;  // outlives the link, which may deliver until it is closed
    LinkPtr link(CreateVeyAsyncIOInstance());
    ASSERT_EQ(link->OpenConnectionBySocket(&p, sock, Delivered::CallBack, &got), 0);
    ASSERT_EQ(link->CallBackContrl(1), 0);
    std::vector<uint8_t> content(100, 0x42);
    COMMAND_SEND_BUF send{content.data(), 100};
    ASSERT_EQ(link->SendHeaderWithoutRecv(command, &send), 0);
    ASSERT_TRUE(sim_->WaitForRequests(1, 2000));
    devsim::Request r = sim_->Requests()[0];
    // Bytes 8 to 11 hold the command 0x00020003 and the last four the content length, 0x64 = 100,
    // high byte first. The length doesn't include the 20 header bytes.
    const std::vector<uint8_t> head = {0xD7, 0xC9, 0xCE, 0xC4, 0x01, 0x14, 0x01, 0x80, 0x00, 0x02, 0x00, 0x03,
                                       0, 0, 0, 0, 0x00, 0x00, 0x00, 0x64};
    EXPECT_EQ(r.header, head);
    EXPECT_EQ(r.content, content);
    ASSERT_TRUE(got.WaitBlocks(1));
    std::lock_guard<std::mutex> lk(got.m);
    EXPECT_EQ(got.blocks[0].status, 0);
    EXPECT_EQ(std::string(got.blocks[0].bytes.begin(), got.blocks[0].bytes.end()), std::string("pushed bytes", 13));
}

TEST_P(AsyncLinkTest, ClosingWithAReceivePendingDeliversNothing) {
    devsim::Reply start;  // the device then stays silent
    sim_->SetReply(kCmdRealPlay, start);
    Delivered got;  // outlives the link, which may deliver until it is closed
    LinkPtr link = Open(Param(kCmdRealPlay));
    ASSERT_TRUE(link);
    ASSERT_EQ(link->SetRecvDataCallBack(Delivered::CallBack, &got), 0);
    COMMAND_RECV_BUF recv{};
    ASSERT_EQ(link->SendHeaderWithRecv(kCmdRealPlay, nullptr, &recv), 0);
    // Starts the receive that stays pending for the rest of the test, because the device sends
    // nothing more.
    ASSERT_EQ(link->CallBackContrl(1), 0);

    // Clearing the callback on a live link does not wait for the pending receive.
    const auto start_ = std::chrono::steady_clock::now();
    ASSERT_EQ(link->SetRecvDataCallBack(nullptr, nullptr), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start_, 1000ms);
    // The callback is put back so that a report of the aborted receive would be recorded. It is
    // EnableCallBack(0) that must keep it away, not a missing callback.
    ASSERT_EQ(link->SetRecvDataCallBack(Delivered::CallBack, &got), 0);

    EXPECT_EQ(link->EnableCallBack(0), 0);
    EXPECT_EQ(link->DestroySocket(), 0);
    EXPECT_EQ(link->SetRecvDataCallBack(nullptr, nullptr), 0);
    EXPECT_EQ(link->CloseConnection(), 0);
    EXPECT_EQ(got.Count(), 0u) << "the aborted receive is not reported";
    COMMAND_SEND_BUF send{"x", 1};
    EXPECT_EQ(link->SendContentWithoutRecv(&send, -1), -1) << "a closed link sends nothing";
}

TEST_P(AsyncLinkTest, OpenFailuresAndKindChoice) {
    // The same link goes through all the failures below and then opens normally, so a failed open
    // must leave it usable.
    LinkPtr link(CreateVeyAsyncIOInstance());
    COMMAND_LINK_PARAM rtsp = Param(kCmdRealPlay);
    rtsp.nLinkMode = COMMAND_LINK_RTSP;
    EXPECT_EQ(link->OpenConnection(&rtsp), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    EXPECT_EQ(link->OpenConnection(nullptr), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);

    // Nothing listens on the simulator's UDP port over TCP... use a closed port.
    QPR_ADDR_T bound{};
    QPR_SOCK_T spare = QPR_CreateSocket(Family(), QPR_SOCK_STREAM, 0);
    QPR_ADDR_T any{};
    QPR_MakeAddrByString(Family(), Family() == QPR_AF_INET ? "127.0.0.1" : "::1", 0, &any);
    // Port 0 lets the system choose. The socket is bound but doesn't listen, so connecting is
    // refused, and holding it open keeps other programs from taking the port.
    ASSERT_EQ(QPR_Bind(spare, &any), 0);
    QPR_GetSocketAddr(spare, &bound, nullptr);
    COMMAND_LINK_PARAM refused = Param(kCmdRealPlay);
    refused.struDevAddr = bound;
    EXPECT_EQ(link->OpenConnection(&refused), -1);
    EXPECT_EQ(LastError(), NET_VIG_NETWORK_FAIL_CONNECT);
    QPR_CloseSocket(spare, 0);

    COMMAND_LINK_PARAM good = Param(kCmdRealPlay);
    ASSERT_EQ(link->OpenConnection(&good), 0);
    // Opening twice is an order error and must leave the first connection alone. The request and
    // the connection count of 1 below confirm that.
    EXPECT_EQ(link->OpenConnection(&good), -1);
    EXPECT_EQ(LastError(), NET_VIG_ORDER_ERROR);
    COMMAND_RECV_BUF recv{};
    EXPECT_EQ(link->SendHeaderWithRecv(kCmdPlain, nullptr, &recv), 0) << "the first connection still works";
    EXPECT_EQ(sim_->ConnectionCount(), 1u);
    EXPECT_EQ(link->SendContentWithRecv(nullptr, &recv), COMMAND_NOT_OFFERED);
    EXPECT_EQ(link->AbandonDataInSocketBuffer(), COMMAND_NOT_OFFERED);

    // The factory makes this kind for live view over TCP and UDP, searches and the push heart link.
    const uint32_t kinds[][2] = {{kCmdRealPlay, 0}, {kCmdRealPlayUdp, 1}, {kCmdFindFile, 0}, {kCmdPushHeartLink, 0}};
    for (const auto &k : kinds) {
        COMMAND_LINK_PARAM p = Param(k[0], k[1]);
        ICommandInterface *made = CreateCommandInstance(&p);
        ASSERT_NE(made, nullptr) << std::hex << k[0];
        // Here 0 means yes, the link is of this kind.
        EXPECT_EQ(IsVeyAsyncIOInstance(made), 0);
        // These links were never opened, so they go back to the pool without the closing steps.
        EXPECT_EQ(DestroyCommandInstance(made), 0);
    }
}

// Runs every test above once per address family. The names appear in the test output and may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Families, AsyncLinkTest, testing::Values(QPR_AF_INET, QPR_AF_INET6),
                         [](const testing::TestParamInfo<int32_t> &info) {
                             return std::string(info.param == QPR_AF_INET ? "IPv4" : "IPv6");
                         });

}  // namespace
