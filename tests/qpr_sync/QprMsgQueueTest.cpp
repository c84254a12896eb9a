// Message queues and the value queue: priority order, sizes, waiting receives,
// destruction with receivers blocked, the table's limit and shut-down.
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "qpr/QprBase.h"
#include "qpr/QprMsgQueue.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Built on the heap because the record carries its full data array whatever the length. The length
// must not exceed QPR_MSGQ_MAX_DATA, as memset fills that many bytes of the array; a length of 0
// gives a blank record to receive into.
std::unique_ptr<QPR_MSG_T> Msg(uint32_t type, int32_t priority, uint32_t length, uint8_t fill = 0) {
    auto m = std::make_unique<QPR_MSG_T>();
    m->type = type;
    m->priority = priority;
    m->length = length;
    memset(m->data, fill, length);
    return m;
}

class MsgQTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QPR_Init(), 0);
        ASSERT_EQ(QPR_MsgQCreate(&queue_), 0);
    }
    // A null queue_ tells that the test has already destroyed it. Each QPR_Init is matched by a
    // QPR_Fini, so tests do not share a table.
    void TearDown() override {
        if (queue_) {
            EXPECT_EQ(QPR_MsgQDestroy(queue_), 0);
        }
        QPR_Fini();
    }
    // Receives with full capacity.
    int32_t Receive(QPR_MSG_T *out, int32_t limit) {
        // The length field works both ways: capacity on the way in, size of the message on the way
        // out. It has to be set again before each receive, or the size of the last message would
        // become the next limit.
        out->length = QPR_MSGQ_MAX_DATA;
        return QPR_MsgQReceive(queue_, out, limit);
    }
    QPR_MSGQ_T queue_ = nullptr;
};

TEST_F(MsgQTest, HigherPriorityFirstAndEqualPrioritiesInOrder) {
    const int32_t priorities[] = {1, 5, 5, 3};
    // The type is the send position, so it shows the order: priorities 1, 5, 5, 3 for types 0 to 3
    // must come out as 1, 2, 3, 0. Each message is a temporary that is gone after its send, so the
    // queue must not keep the pointer.
    for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(QPR_MsgQSend(queue_, Msg(i, priorities[i], 1, (uint8_t)i).get(), 0), 0);
    const struct {
        uint32_t type;
        int32_t priority;
    } expected[] = {{1, 5}, {2, 5}, {3, 3}, {0, 1}};
    auto out = Msg(0, 0, 0);
    for (const auto &e : expected) {
        ASSERT_EQ(Receive(out.get(), 0), 0);
        EXPECT_EQ(out->type, e.type);
        EXPECT_EQ(out->priority, e.priority);
        EXPECT_EQ(out->length, 1u);
        EXPECT_EQ(out->data[0], e.type);
    }
    EXPECT_EQ(Receive(out.get(), 0), -1);
}

TEST_F(MsgQTest, LengthLimitAndCopies) {
    auto big = Msg(7, 0, QPR_MSGQ_MAX_DATA, 0xAB);
    EXPECT_EQ(QPR_MsgQSend(queue_, big.get(), 0), 0);
    // One byte above the limit; the message that was just accepted had exactly the limit.
    big->length = QPR_MSGQ_MAX_DATA + 1;
    EXPECT_EQ(QPR_MsgQSend(queue_, big.get(), 0), -1);
    EXPECT_EQ(QPR_GetSystemLastError(), (uint32_t)EMSGSIZE);
    memset(big->data, 0, QPR_MSGQ_MAX_DATA);  // the queue holds its own copy
    auto out = Msg(0, 0, 0);
    ASSERT_EQ(Receive(out.get(), 0), 0);
    EXPECT_EQ(out->length, (uint32_t)QPR_MSGQ_MAX_DATA);
    EXPECT_EQ(out->data[0], 0xAB);
    EXPECT_EQ(out->data[QPR_MSGQ_MAX_DATA - 1], 0xAB);
    EXPECT_EQ(Receive(out.get(), 0), -1);  // the refused message was never queued

    ASSERT_EQ(QPR_MsgQSend(queue_, Msg(8, 0, 0).get(), 0), 0);  // empty message
    ASSERT_EQ(Receive(out.get(), 0), 0);
    EXPECT_EQ(out->type, 8u);
    EXPECT_EQ(out->length, 0u);
}

TEST_F(MsgQTest, TooSmallBufferKeepsMessageAtHead) {
    auto msg = Msg(3, 9, 10, 0x5A);
    ASSERT_EQ(QPR_MsgQSend(queue_, msg.get(), 0), 0);
    auto out = Msg(0, 0, 0);
    // Room for 4 bytes against a message of 10. The receive fails but still reports type and
    // priority, and the message stays queued, so a second try with room for 10 succeeds.
    out->length = 4;
    EXPECT_EQ(QPR_MsgQReceive(queue_, out.get(), 0), -1);
    EXPECT_EQ(QPR_GetSystemLastError(), (uint32_t)EMSGSIZE);
    EXPECT_EQ(out->type, 3u);
    EXPECT_EQ(out->priority, 9);
    out->length = 10;
    ASSERT_EQ(QPR_MsgQReceive(queue_, out.get(), 0), 0);
    EXPECT_EQ(out->length, 10u);
    EXPECT_EQ(out->data[9], 0x5A);
}

TEST_F(MsgQTest, ReceiveLimits) {
    auto out = Msg(0, 0, 0);
    auto start = Clock::now();
    EXPECT_EQ(Receive(out.get(), 0), -1);
    EXPECT_LT(MsSince(start), 250);
    start = Clock::now();
    EXPECT_EQ(Receive(out.get(), 100), -1);
    EXPECT_EQ(QPR_GetSystemLastError(), (uint32_t)ETIMEDOUT);
    int64_t elapsed = MsSince(start);
    EXPECT_GE(elapsed, 95);
    EXPECT_LT(elapsed, 1000);
    // Negative limits other than QPR_WAIT_INFINITE are errors and must be refused at once, not
    // taken as an endless wait.
    for (int32_t limit : {-2, INT32_MIN}) {
        start = Clock::now();
        EXPECT_EQ(Receive(out.get(), limit), -1);
        EXPECT_EQ(QPR_GetSystemLastError(), (uint32_t)EINVAL);
        EXPECT_LT(MsSince(start), 250);
    }
}

TEST_F(MsgQTest, WaitingReceiverGetsLaterSend) {
    for (int32_t limit : {QPR_WAIT_INFINITE, 5000}) {
        SCOPED_TRACE(limit);
        std::thread sender([this] {
            // The pause makes it likely that the receiver is already blocked when the message
            // comes; the test also passes if the send happens first.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            QPR_MsgQSend(queue_, Msg(42, 0, 3, 1).get(), 0);
        });
        auto out = Msg(0, 0, 0);
        auto start = Clock::now();
        EXPECT_EQ(Receive(out.get(), limit), 0);
        // Far below the 5000 ms limit, so the send woke the receiver.
        EXPECT_LT(MsSince(start), 2000);
        EXPECT_EQ(out->type, 42u);
        sender.join();
    }
}

TEST_F(MsgQTest, SeveralReceiversShareTheMessages) {
    std::atomic<int> got{0};
    std::vector<std::thread> receivers;
    for (int i = 0; i < 4; ++i)
        receivers.emplace_back([&] {
            auto out = Msg(0, 0, 0);
            auto start = Clock::now();
            // Each receive waits 20 ms at most so that the thread looks at got again. With an
            // endless wait, receivers would hang once the others had taken the last message. The
            // 10000 ms bound ends the loop if messages are lost.
            while (got < 200 && MsSince(start) < 10000)
                if (Receive(out.get(), 20) == 0) got++;
        });
    for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(QPR_MsgQSend(queue_, Msg(i, (int32_t)(i % 7), 16).get(), 0), 0);
    for (auto &t : receivers) t.join();
    EXPECT_EQ(got.load(), 200);
    auto out = Msg(0, 0, 0);
    EXPECT_EQ(Receive(out.get(), 0), -1);
}

TEST_F(MsgQTest, DestroyReleasesBlockedReceiversAndFreesMessages) {
    QPR_MSGQ_T other = nullptr;
    ASSERT_EQ(QPR_MsgQCreate(&other), 0);
    ASSERT_EQ(QPR_MsgQSend(other, Msg(1, 0, 100).get(), 0), 0);  // freed by the destroy
    ASSERT_EQ(QPR_MsgQDestroy(other), 0);

    std::atomic<int> failed{0};
    std::vector<std::thread> receivers;
    // One receiver without a limit and one with a long limit, since the destroy has to wake both
    // kinds of wait.
    for (int32_t limit : {QPR_WAIT_INFINITE, 10000}) {
        receivers.emplace_back([&, limit] {
            auto out = Msg(0, 0, 0);
            out->length = QPR_MSGQ_MAX_DATA;
            if (QPR_MsgQReceive(queue_, out.get(), limit) == -1) failed++;
        });
    }
    // Lets both receivers block before the queue is destroyed under them.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto start = Clock::now();
    EXPECT_EQ(QPR_MsgQDestroy(queue_), 0);
    for (auto &t : receivers) t.join();
    // Much less than the 10000 ms limit, so neither receiver simply timed out.
    EXPECT_LT(MsSince(start), 2000);
    EXPECT_EQ(failed.load(), 2);

    // The handle is dead now.
    auto out = Msg(0, 0, 0);
    EXPECT_EQ(QPR_MsgQSend(queue_, Msg(1, 0, 1).get(), 0), -1);
    EXPECT_EQ(Receive(out.get(), 0), -1);
    EXPECT_EQ(QPR_MsgQDestroy(queue_), -1);
    // Otherwise TearDown would destroy the dead handle again and expect 0.
    queue_ = nullptr;
}

TEST_F(MsgQTest, TableHoldsOneHundredQueues) {
    std::vector<QPR_MSGQ_T> queues;  // the fixture holds one already
    // Starts at 1 because the fixture's queue already takes one place.
    for (int i = 1; i < QPR_MSGQ_MAX_COUNT; ++i) {
        QPR_MSGQ_T q = nullptr;
        ASSERT_EQ(QPR_MsgQCreate(&q), 0) << i;
        queues.push_back(q);
    }
    QPR_MSGQ_T extra = nullptr;
    EXPECT_EQ(QPR_MsgQCreate(&extra), -1);
    EXPECT_EQ(extra, nullptr);
    // A destroyed queue gives its place back, so one more create succeeds in a full table.
    ASSERT_EQ(QPR_MsgQDestroy(queues.back()), 0);
    ASSERT_EQ(QPR_MsgQCreate(&queues.back()), 0);
    // The runtime's shut-down destroys what is left, messages included.
    ASSERT_EQ(QPR_MsgQSend(queues.front(), Msg(1, 0, 50).get(), 0), 0);
    QPR_Fini();
    EXPECT_EQ(QPR_MsgQSend(queues.front(), Msg(1, 0, 50).get(), 0), -1);
    // TearDown will destroy a queue and call QPR_Fini, so the runtime has to be running again. The
    // old queue_ handle died with the shut-down and is replaced by the next call.
    ASSERT_EQ(QPR_Init(), 0);
    ASSERT_EQ(QPR_MsgQCreate(&queue_), 0);  // a fresh table for the fixture
}

TEST_F(MsgQTest, BadArgumentsAreRefused) {
    auto msg = Msg(1, 0, 1);
    EXPECT_EQ(QPR_MsgQCreate(nullptr), -1);
    EXPECT_EQ(QPR_MsgQDestroy(nullptr), -1);
    EXPECT_EQ(QPR_MsgQSend(nullptr, msg.get(), 0), -1);
    EXPECT_EQ(QPR_MsgQSend(queue_, nullptr, 0), -1);
    EXPECT_EQ(QPR_MsgQReceive(nullptr, msg.get(), 0), -1);
    EXPECT_EQ(QPR_MsgQReceive(queue_, nullptr, 0), -1);
    int notAQueue = 0;
    // An address that QPR_MsgQCreate never handed out must be refused like a null handle.
    EXPECT_EQ(QPR_MsgQSend(reinterpret_cast<QPR_MSGQ_T>(&notAQueue), msg.get(), 0), -1);
}

// ---- CQprQueue --------------------------------------------------------------------

TEST(QprQueue, ValuesInOrderAndZeroRefused) {
    CQprQueue q;
    // Zero is not a legal value, so the loops below count from 1.
    EXPECT_EQ(q.Push(0), -1);
    for (uint32_t v : {1u, 2u, 3u}) EXPECT_EQ(q.Push(v), 0);
    uint32_t v = 0;
    for (uint32_t expected : {1u, 2u, 3u}) {
        ASSERT_EQ(q.Pop(&v, 0), 0);
        EXPECT_EQ(v, expected);
    }
    EXPECT_EQ(q.Pop(&v, 0), -1);
    EXPECT_EQ(q.Pop(nullptr, 0), -1);
    // More values than one block holds.
    for (uint32_t i = 1; i <= 5000; ++i) ASSERT_EQ(q.Push(i), 0);
    for (uint32_t i = 1; i <= 5000; ++i) {
        ASSERT_EQ(q.Pop(&v, 0), 0);
        ASSERT_EQ(v, i);
    }
}

TEST(QprQueue, PopWaitsForPushAndClearedValuesDoNotExtendTheLimit) {
    CQprQueue q;
    std::thread pusher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        q.Push(9);
    });
    uint32_t v = 0;
    // A limit of -1 waits until the push arrives, however long that takes.
    EXPECT_EQ(q.Pop(&v, -1), 0);
    EXPECT_EQ(v, 9u);
    pusher.join();

    for (uint32_t i = 1; i <= 3; ++i) q.Push(i);
    q.Clear();
    auto start = Clock::now();
    // The three cleared values must neither be returned nor disturb the wait: Pop has to fail
    // after about 100 ms, not at once and not after several waits in a row.
    EXPECT_EQ(q.Pop(&v, 100), -1);
    int64_t elapsed = MsSince(start);
    EXPECT_GE(elapsed, 95);
    EXPECT_LT(elapsed, 1000);
}

}  // namespace
