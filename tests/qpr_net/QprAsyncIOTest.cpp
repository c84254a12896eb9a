// The completion queue over loopback sockets in both families.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetTestUtil.h"
#include "QprAsyncIO.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Records completions and lets a test wait for them.
struct Completions {
    struct Entry {
        uint32_t error;
        uint32_t bytes;
        void *context;
    };
    std::mutex m;
    std::condition_variable cv;
    std::vector<Entry> entries;

    // Runs on a worker thread of the queue while the test thread reads the entries, so both sides
    // take m. The recorder is found through Current() because context carries the test's own
    // pointer, and the tests check that it comes back unchanged.
    static void Callback(uint32_t error, uint32_t bytes, void *context) {
        auto *self = static_cast<Completions *>(Current());
        std::lock_guard<std::mutex> lk(self->m);
        self->entries.push_back({error, bytes, context});
        self->cv.notify_all();
    }
    // Counts from the start of the test, as entries are never removed: a test that has seen one
    // completion waits for the next with n = 2. Returns false when the limit runs out, and with a
    // limit of 0ms it only checks what is already there.
    bool WaitFor(size_t n, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, limit, [&] { return entries.size() >= n; });
    }
    // Returns a copy taken under the lock, because a later push_back may move the vector's
    // storage. An index that has not been recorded makes at() throw, so tests call WaitFor first.
    Entry At(size_t i) {
        std::lock_guard<std::mutex> lk(m);
        return entries.at(i);
    }
    // Returns a reference so that tests can assign the pointer. The pointer itself has no lock:
    // set it before starting an operation that uses Callback, and clear it only after the queue is
    // destroyed, since Callback dereferences it unchecked.
    static Completions *&Current() {
        static Completions *c = nullptr;
        return c;
    }
};

class QprAsyncIOTest : public testing::TestWithParam<int32_t> {
protected:
    // The recorder is installed before the queue exists, so no completion can find a null pointer.
    // Only the server end is bound to the queue; the tests drive the client end with plain
    // blocking calls.
    void SetUp() override {
        Completions::Current() = &done_;
        queue_ = QPR_AsyncIO_CreateQueueEx(2);
        ASSERT_NE(queue_, nullptr);
        pair_ = nettest::Connect(GetParam());
        ASSERT_EQ(QPR_AsyncIO_BindIOHandleToQueue(pair_.server, queue_), 0);
    }
    // The sockets go first, then the queue, and the recorder pointer last, because operations
    // still pending can run their callbacks during the first two steps. A test that has closed a
    // socket or destroyed the queue itself marks it with -1 or nullptr so that it is skipped here.
    void TearDown() override {
        if (pair_.client >= 0) QPR_CloseSocket(pair_.client, 1);
        if (pair_.server >= 0) QPR_CloseSocket(pair_.server, 1);
        if (queue_) {
            EXPECT_EQ(QPR_AsyncIO_DestroyQueue(queue_), 0);
        }
        Completions::Current() = nullptr;
    }
    QPR_ASYNCIO_QUEUE_T queue_ = nullptr;
    nettest::Pair pair_;
    Completions done_;
};

TEST_P(QprAsyncIOTest, ReceiveCompletesWithWhatArrived) {
    // A packet split over two writes arrives as two completions of its parts.
    char buf[100];
    // Only the address of ctx matters: it must come back as the entry's context.
    int ctx = 0;
    ASSERT_EQ(QPR_AsyncIO_Recv(pair_.server, buf, sizeof(buf), &ctx, Completions::Callback), 0);
    ASSERT_EQ(QPR_Send(pair_.client, "0123456789", 10), 10);
    ASSERT_TRUE(done_.WaitFor(1));
    EXPECT_EQ(done_.At(0).error, 0u);
    EXPECT_EQ(done_.At(0).bytes, 10u);
    EXPECT_EQ(done_.At(0).context, &ctx);
    EXPECT_EQ(memcmp(buf, "0123456789", 10), 0);

    ASSERT_EQ(QPR_AsyncIO_Recv(pair_.server, buf, sizeof(buf), &ctx, Completions::Callback), 0);
    ASSERT_EQ(QPR_Send(pair_.client, "abcdef", 6), 6);
    // The first entry is still recorded, so the second receive is awaited as a count of 2 and read
    // at index 1. Reusing buf is fine because the first receive has completed.
    ASSERT_TRUE(done_.WaitFor(2));
    EXPECT_EQ(done_.At(1).bytes, 6u);
    EXPECT_EQ(memcmp(buf, "abcdef", 6), 0);
}

TEST_P(QprAsyncIOTest, MergedPacketsArriveInOneCompletion) {
    ASSERT_EQ(QPR_Send(pair_.client, "AAAA", 4), 4);
    ASSERT_EQ(QPR_Send(pair_.client, "BBBBBB", 6), 6);
    // Gives both writes time to reach the server's socket buffer before a receive is started. A
    // receive already pending could complete with the 4 bytes of the first write instead of 4 + 6
    // = 10.
    std::this_thread::sleep_for(50ms);
    char buf[100];
    ASSERT_EQ(QPR_AsyncIO_Recv(pair_.server, buf, sizeof(buf), nullptr, Completions::Callback), 0);
    ASSERT_TRUE(done_.WaitFor(1));
    EXPECT_EQ(done_.At(0).bytes, 10u);
    EXPECT_EQ(std::string(buf, 10), "AAAABBBBBB");
}

TEST_P(QprAsyncIOTest, SendCompletesOnlyWhenTheWholeBufferIsOut) {
    // Small buffers at both ends leave most of the 8 MiB with nowhere to go until the client
    // reads, which is what keeps the send pending.
    QPR_SetBuffSize(pair_.server, 16 * 1024, 0);
    QPR_SetBuffSize(pair_.client, 0, 16 * 1024);
    std::vector<uint8_t> data(8 << 20);
    // The first term repeats after 256 bytes, so the second adds 1 for each 1024 bytes to expose
    // blocks that are lost or swapped: offset 0 holds 0, while offset 1024 holds the low byte of
    // 7168 + 1, which is 1.
    for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7 + (i >> 10));
    ASSERT_EQ(QPR_AsyncIO_Send(pair_.server, data.data(), (uint32_t)data.size(), nullptr, Completions::Callback), 0);
    // The peer reads slowly at first: the send must not complete early.
    std::this_thread::sleep_for(100ms);
    {
        // Looks at the entries directly under their lock, since the point is that nothing has been
        // recorded yet and there is nothing to wait for.
        std::lock_guard<std::mutex> lk(done_.m);
        EXPECT_TRUE(done_.entries.empty());
    }
    std::vector<uint8_t> got(data.size());
    // Draining the client end is what lets the send finish. The single completion must then report
    // the full 8388608 bytes, not the size of the last part written.
    ASSERT_EQ(QPR_Recvn(pair_.client, got.data(), (int32_t)got.size(), 10000), (int32_t)got.size());
    ASSERT_TRUE(done_.WaitFor(1));
    EXPECT_EQ(done_.At(0).error, 0u);
    EXPECT_EQ(done_.At(0).bytes, data.size());
    EXPECT_TRUE(got == data);
}

TEST_P(QprAsyncIOTest, PeerCloseCompletesWithZeroBytes) {
    char buf[16];
    ASSERT_EQ(QPR_AsyncIO_Recv(pair_.server, buf, sizeof(buf), nullptr, Completions::Callback), 0);
    QPR_CloseSocket(pair_.client, 1);
    // Keeps TearDown from closing the same number again.
    pair_.client = -1;
    ASSERT_TRUE(done_.WaitFor(1));
    // An orderly close by the peer is a success with 0 bytes, which sets it apart from the aborted
    // error that unbinding, closing or destroying gives. Streamer::OnReceived relies on this
    // difference.
    EXPECT_EQ(done_.At(0).error, 0u);
    EXPECT_EQ(done_.At(0).bytes, 0u);
}

TEST_P(QprAsyncIOTest, CloseAndUnbindFailPendingOperations) {
    char buf[16];
    int first = 1, second = 2;
    ASSERT_EQ(QPR_AsyncIO_Recv(pair_.server, buf, sizeof(buf), &first, Completions::Callback), 0);
    // Two receives may be pending on one socket at a time. They can share buf because the client
    // sends nothing, so neither of them gets data.
    ASSERT_EQ(QPR_AsyncIO_Recv(pair_.server, buf, sizeof(buf), &second, Completions::Callback), 0);
    ASSERT_EQ(QPR_AsyncIO_UnBindIOHandleFromQueue(pair_.server, queue_), 0);
    ASSERT_TRUE(done_.WaitFor(2));
    // Two workers run the callbacks: the two failures may arrive in either order.
    EXPECT_EQ(done_.At(0).error, QPR_ASYNCIO_ABORTED);
    EXPECT_EQ(done_.At(1).error, QPR_ASYNCIO_ABORTED);
    const bool inOrder = done_.At(0).context == &first && done_.At(1).context == &second;
    const bool swapped = done_.At(0).context == &second && done_.At(1).context == &first;
    EXPECT_TRUE(inOrder || swapped) << done_.At(0).context << " " << done_.At(1).context;
    // Unbound: nothing can start any more.
    EXPECT_EQ(QPR_AsyncIO_Recv(pair_.server, buf, sizeof(buf), nullptr, Completions::Callback), -1);

    // Unbinding leaves the socket open, so it can be bound again, but a second bind without an
    // unbind in between is refused.
    ASSERT_EQ(QPR_AsyncIO_BindIOHandleToQueue(pair_.server, queue_), 0);
    EXPECT_EQ(QPR_AsyncIO_BindIOHandleToQueue(pair_.server, queue_), -1);
    ASSERT_EQ(QPR_AsyncIO_Recv(pair_.server, buf, sizeof(buf), nullptr, Completions::Callback), 0);
    // Closing a bound socket must fail its pending receive just as unbinding did. The old number
    // is kept in closed to show that it is refused afterwards, and pair_.server is reset for
    // TearDown.
    QPR_CloseSocket(pair_.server, 1);
    int closed = pair_.server;
    pair_.server = -1;
    ASSERT_TRUE(done_.WaitFor(3));
    EXPECT_EQ(done_.At(2).error, QPR_ASYNCIO_ABORTED);
    EXPECT_EQ(QPR_AsyncIO_Recv(closed, buf, sizeof(buf), nullptr, Completions::Callback), -1);
}

TEST_P(QprAsyncIOTest, DestroyFailsPendingOperationsBeforeTheWorkersLeave) {
    char buf[16];
    ASSERT_EQ(QPR_AsyncIO_Recv(pair_.server, buf, sizeof(buf), nullptr, Completions::Callback), 0);
    ASSERT_EQ(QPR_AsyncIO_DestroyQueue(queue_), 0);
    queue_ = nullptr;
    // A limit of 0ms does not wait, so the aborted completion must have been delivered by the time
    // the destroy returned.
    ASSERT_TRUE(done_.WaitFor(1, 0ms));
    EXPECT_EQ(done_.At(0).error, QPR_ASYNCIO_ABORTED);
    // The socket is still open here, but its queue is gone, so a new operation must be refused
    // rather than left pending.
    EXPECT_EQ(QPR_AsyncIO_Recv(pair_.server, buf, sizeof(buf), nullptr, Completions::Callback), -1);
}

// Runs each TEST_P of the fixture once per address family; GetParam() is the family handed to
// nettest::Connect.
INSTANTIATE_TEST_SUITE_P(Loopback, QprAsyncIOTest, testing::Values(QPR_AF_INET, QPR_AF_INET6), nettest::FamilyName);

TEST(QprAsyncIO, QueueLifecycleAndBadInput) {
    QPR_ASYNCIO_QUEUE_T empty = QPR_AsyncIO_CreateQueueEx(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(QPR_AsyncIO_DestroyQueue(empty), 0);
    // A handle works for one destroy only. The second call, the null handle and the address of an
    // unrelated int must all return -1 without harm.
    EXPECT_EQ(QPR_AsyncIO_DestroyQueue(empty), -1);
    EXPECT_EQ(QPR_AsyncIO_DestroyQueue(nullptr), -1);
    int notAQueue = 0;
    EXPECT_EQ(QPR_AsyncIO_DestroyQueue(&notAQueue), -1);
    QPR_ASYNCIO_QUEUE_T negative = QPR_AsyncIO_CreateQueueEx(-4);  // taken as 0 workers
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(QPR_AsyncIO_DestroyQueue(negative), 0);

    char buf[8];
    // Without a callback the end of the operation could not be reported, so the start itself
    // fails.
    EXPECT_EQ(QPR_AsyncIO_Send(3, buf, sizeof(buf), nullptr, nullptr), -1);
    EXPECT_EQ(QPR_AsyncIO_Send(-1, buf, sizeof(buf), nullptr, Completions::Callback), -1);
    EXPECT_EQ(QPR_AsyncIO_Recv(-1, buf, sizeof(buf), nullptr, Completions::Callback), -1);
    // A valid descriptor is not enough: a socket that was never bound to a queue cannot start an
    // operation.
    QPR_SOCK_T unbound = QPR_CreateSocket(QPR_AF_INET, QPR_SOCK_STREAM, 0);
    EXPECT_EQ(QPR_AsyncIO_Send(unbound, buf, sizeof(buf), nullptr, Completions::Callback), -1);
    EXPECT_EQ(QPR_AsyncIO_BindIOHandleToQueue(unbound, nullptr), -1);
    EXPECT_EQ(QPR_AsyncIO_BindIOHandleToQueue(-1, empty), -1);
    QPR_CloseSocket(unbound, 0);
    EXPECT_EQ(QPR_AsyncIO_PostQueuedCompleteStatus(empty, 1, 5, 0, nullptr, Completions::Callback), -1);
}

TEST(QprAsyncIO, PostedCompletionCarriesItsValue) {
    Completions done;
    Completions::Current() = &done;
    QPR_ASYNCIO_QUEUE_T q = QPR_AsyncIO_CreateQueue();
    ASSERT_NE(q, nullptr);
    int ctx = 0;
    EXPECT_EQ(QPR_AsyncIO_PostQueuedCompleteStatus(q, 0, 5, 7, &ctx, Completions::Callback), -1);
    EXPECT_EQ(QPR_AsyncIO_PostQueuedCompleteStatus(q, 1, 5, 7, &ctx, nullptr), -1);
    // The two posts before this one were refused, one for its second argument of 0 and one for the
    // missing callback. Entry 0 therefore has to come from this post, with 5 as the error and 7 as
    // the byte count.
    ASSERT_EQ(QPR_AsyncIO_PostQueuedCompleteStatus(q, 1, 5, 7, &ctx, Completions::Callback), 0);
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_EQ(done.At(0).error, 5u);
    EXPECT_EQ(done.At(0).bytes, 7u);
    EXPECT_EQ(done.At(0).context, &ctx);
    EXPECT_EQ(QPR_AsyncIO_DestroyQueue(q), 0);
    Completions::Current() = nullptr;
}

// A callback that blocks until released.
struct Blocker {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool released = false;
    static Blocker *&Current() {
        static Blocker *b = nullptr;
        return b;
    }
    // The pointer is read once on entry, so a blocked worker stays with its own Blocker when the
    // test installs another. Waiting releases m, which lets WaitEntered and Release take it; both
    // directions share one condition variable, hence notify_all and a flag for each.
    static void Callback(uint32_t, uint32_t, void *) {
        Blocker *b = Current();
        std::unique_lock<std::mutex> lk(b->m);
        b->entered = true;
        b->cv.notify_all();
        b->cv.wait(lk, [b] { return b->released; });
    }
    // Returns once a worker is inside the callback. Without this step a destroy could run while
    // the completion is still queued, and the test would measure something else.
    void WaitEntered() {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [this] { return entered; });
    }
    void Release() {
        std::lock_guard<std::mutex> lk(m);
        released = true;
        cv.notify_all();
    }
};

TEST(QprAsyncIO, DestroyWhileACallbackRuns) {
    // The live count is compared with this starting value instead of 0, so queues left over from
    // other tests do not matter.
    const int32_t before = QprAsyncIOLiveQueues();
    Blocker blocker;
    Blocker::Current() = &blocker;
    QPR_ASYNCIO_QUEUE_T q = QPR_AsyncIO_CreateQueueEx(1);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(QPR_AsyncIO_PostQueuedCompleteStatus(q, 1, 0, 0, nullptr, Blocker::Callback), 0);
    blocker.WaitEntered();

    // A callback that ends soon is waited for.
    std::thread releaser([&] {
        std::this_thread::sleep_for(300ms);
        blocker.Release();
    });
    auto t0 = Clock::now();
    EXPECT_EQ(QPR_AsyncIO_DestroyQueue(q), 0);
    auto took = Clock::now() - t0;
    releaser.join();
    // The release comes about 300 ms after its thread starts, slightly before t0, so 250 ms allows
    // for that gap. Staying below 2500 ms shows that the release ended the wait and not the 3000
    // ms limit.
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 2500ms);
    EXPECT_EQ(QprAsyncIOLiveQueues(), before);

    // A callback that does not end is abandoned after 3000 ms; the queue's
    // state stays alive until that worker has left.
    Blocker stuck;
    // A fresh Blocker is needed because the flags of the first one are already set and would let
    // the callback return at once.
    Blocker::Current() = &stuck;
    q = QPR_AsyncIO_CreateQueueEx(1);
    ASSERT_EQ(QPR_AsyncIO_PostQueuedCompleteStatus(q, 1, 0, 0, nullptr, Blocker::Callback), 0);
    stuck.WaitEntered();
    t0 = Clock::now();
    EXPECT_EQ(QPR_AsyncIO_DestroyQueue(q), 0);
    took = Clock::now() - t0;
    EXPECT_GE(took, 2900ms);
    EXPECT_LT(took, 6000ms);
    // The destroy has returned, yet one more queue is counted as alive because its worker is still
    // blocked.
    EXPECT_EQ(QprAsyncIOLiveQueues(), before + 1);
    stuck.Release();
    // Polls for up to 500 * 10 ms = 5 s. The wait also keeps stuck alive until the worker has left
    // the callback that uses it.
    for (int i = 0; i < 500 && QprAsyncIOLiveQueues() != before; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(QprAsyncIOLiveQueues(), before);
    Blocker::Current() = nullptr;
}

// Connections that keep sending and receiving from their callbacks; every
// operation that was started must be completed exactly once.
struct Streamer {
    QPR_SOCK_T tx = -1, rx = -1;
    // Operations started but not yet completed. A lost completion leaves it above 0 and a
    // duplicate drives it below 0, so the final check for exactly 0 catches both.
    std::atomic<int> outstanding{0};
    std::atomic<bool> stop{false};
    char out[4096] = {0};
    char in[4096];

    // The next send is started before this one is counted off, so the count goes 1, 2, 1 and never
    // touches 0 while the chain goes on. Otherwise the test could take a running stream for a
    // finished one.
    static void OnSent(uint32_t error, uint32_t, void *ctx) {
        auto *s = static_cast<Streamer *>(ctx);
        if (error == 0 && !s->stop) s->Send();
        s->outstanding--;
    }
    static void OnReceived(uint32_t error, uint32_t bytes, void *ctx) {
        auto *s = static_cast<Streamer *>(ctx);
        // A receive of 0 bytes means the peer has closed; starting another would only complete the
        // same way again, so the chain ends here.
        if (error == 0 && bytes > 0 && !s->stop) s->Recv();
        s->outstanding--;
    }
    void Send() {
        // Counted before the start because the callback may run on a worker before the call
        // returns. A start that fails gets no callback, so its count is taken back here.
        outstanding++;
        if (QPR_AsyncIO_Send(tx, out, sizeof(out), this, OnSent) != 0) outstanding--;
    }
    void Recv() {
        outstanding++;
        if (QPR_AsyncIO_Recv(rx, in, sizeof(in), this, OnReceived) != 0) outstanding--;
    }
};

TEST(QprAsyncIO, ClosingSocketsWhileTrafficFlows) {
    QPR_ASYNCIO_QUEUE_T q = QPR_AsyncIO_CreateQueueEx(4);
    std::vector<std::unique_ptr<Streamer>> streams;
    for (int i = 0; i < 8; ++i) {
        // Held by pointer because the queue keeps each Streamer's address as context while the
        // vector grows.
        auto s = std::make_unique<Streamer>();
        nettest::Pair p = nettest::Connect(i % 2 ? QPR_AF_INET6 : QPR_AF_INET);
        s->tx = p.client;
        s->rx = p.server;
        ASSERT_EQ(QPR_AsyncIO_BindIOHandleToQueue(s->tx, q), 0);
        ASSERT_EQ(QPR_AsyncIO_BindIOHandleToQueue(s->rx, q), 0);
        s->Recv();
        s->Send();
        streams.push_back(std::move(s));
    }
    std::this_thread::sleep_for(200ms);
    // Close one end or the other (or both) while operations are in flight.
    for (size_t i = 0; i < streams.size(); ++i) {
        // With i % 3 equal to 0 only rx is closed, with 1 only tx, and with 2 both. For eight
        // streams that is rx alone for 0, 3 and 6, tx alone for 1, 4 and 7, and both for 2 and 5.
        if (i % 3 != 1) QPR_CloseSocket(streams[i]->rx, 1);
        if (i % 3 != 0) QPR_CloseSocket(streams[i]->tx, 0);
    }
    auto deadline = Clock::now() + 5s;
    for (auto &s : streams) {
        // One deadline covers the streams together. The stop flag is raised only for a stream that
        // still has operations running, so the others have ended through the close alone.
        while (s->outstanding.load() != 0 && Clock::now() < deadline) {
            s->stop = true;
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(s->outstanding.load(), 0);
    }
    for (size_t i = 0; i < streams.size(); ++i) {
        // Closes the ends the first loop left open, and only after the counts were checked, so
        // that this close cannot hide an operation that never completed.
        if (i % 3 == 1) QPR_CloseSocket(streams[i]->rx, 1);
        if (i % 3 == 0) QPR_CloseSocket(streams[i]->tx, 0);
    }
    EXPECT_EQ(QPR_AsyncIO_DestroyQueue(q), 0);
}

TEST(QprAsyncIO, DatagramsThroughTheQueue) {
    Completions done;
    Completions::Current() = &done;
    QPR_ASYNCIO_QUEUE_T q = QPR_AsyncIO_CreateQueueEx(2);
    QPR_SOCK_T a = QPR_CreateSocket(QPR_AF_INET6, QPR_SOCK_DGRAM, 0);
    QPR_SOCK_T b = QPR_CreateSocket(QPR_AF_INET6, QPR_SOCK_DGRAM, 0);
    QPR_ADDR_T addrA{}, addrB{};
    // Port 0 lets the system choose a free port at bind time; QPR_GetSocketAddr then reads the
    // real one back, as the send needs it.
    QPR_MakeAddrByString(QPR_AF_INET6, "::1", 0, &addrA);
    QPR_MakeAddrByString(QPR_AF_INET6, "::1", 0, &addrB);
    ASSERT_EQ(QPR_Bind(a, &addrA), 0);
    ASSERT_EQ(QPR_Bind(b, &addrB), 0);
    QPR_GetSocketAddr(a, &addrA, nullptr);
    QPR_GetSocketAddr(b, &addrB, nullptr);
    ASSERT_EQ(QPR_AsyncIO_BindIOHandleToQueue(a, q), 0);
    ASSERT_EQ(QPR_AsyncIO_BindIOHandleToQueue(b, q), 0);
    char buf[32];
    QPR_ADDR_T from{};
    ASSERT_EQ(QPR_AsyncIO_RecvFrom(b, buf, sizeof(buf), nullptr, &from, Completions::Callback), 0);
    ASSERT_EQ(QPR_AsyncIO_SendTo(a, "datagram", 8, nullptr, &addrB, Completions::Callback), 0);
    // The send and the receive complete independently and in either order, so the checks look at
    // buf and from instead of at particular entries.
    ASSERT_TRUE(done.WaitFor(2));
    EXPECT_EQ(std::string(buf, 8), "datagram");
    EXPECT_EQ(from.family, QPR_AF_INET6);
    EXPECT_EQ(QPR_GetAddrPort(&from), QPR_GetAddrPort(&addrA));
    QPR_CloseSocket(a, 0);
    QPR_CloseSocket(b, 0);
    EXPECT_EQ(QPR_AsyncIO_DestroyQueue(q), 0);
    Completions::Current() = nullptr;
}

}  // namespace
