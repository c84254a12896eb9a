// Moves 1 GiB over loopback TCP three ways and prints MB/s for each:
//   - through the completion queue on one connection,
//   - through the completion queue on 64 connections (1 GiB in all),
//   - through plain blocking sockets on one connection (the baseline).
// Both ends of the queue runs are driven by callbacks: each completion posts
// the next send or receive of its connection.
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "QprAsyncIO.h"
#include "QprSocket.h"

namespace {

// Each transfer is timed by the receiving side: the clock starts once the sockets are connected
// and stops when the last byte has arrived. In the queue runs the main thread only posts the first
// receive and send of each Conn, then sleeps on Run until a callback reports the end. The Conn
// pointer travels as the callback context, so a Conn must outlive its pending operations. A run
// that fails yields -1 in place of a rate.
constexpr uint64_t kTotal = 1ull << 30;
constexpr uint32_t kChunk = 256 * 1024;

struct Conn;

struct Run {
    std::atomic<uint64_t> received{0};
    std::atomic<int> failures{0};
    std::mutex m;
    std::condition_variable cv;
    // Guarded by m. It stays set, so a run that ends before the wait begins is still noticed.
    bool finished = false;
    void Done() {
        std::lock_guard<std::mutex> lk(m);
        finished = true;
        cv.notify_all();
    }
};

struct Conn {
    Run *run = nullptr;
    QPR_SOCK_T tx = -1;
    QPR_SOCK_T rx = -1;
    uint64_t toSend = 0;
    uint64_t toReceive = 0;
    // One buffer per direction is enough because a connection has at most one send and one receive
    // pending.
    std::vector<char> txBuf = std::vector<char>(kChunk, 'x');
    std::vector<char> rxBuf = std::vector<char>(kChunk);
};

void OnSent(uint32_t error, uint32_t bytes, void *context);
void OnReceived(uint32_t error, uint32_t bytes, void *context);

void PostSend(Conn *c) {
    uint32_t n = (uint32_t)std::min<uint64_t>(kChunk, c->toSend);
    // Nothing left to send ends the chain of sends; no further callback follows.
    if (n == 0) return;
    if (QPR_AsyncIO_Send(c->tx, c->txBuf.data(), n, c, OnSent) != 0) c->run->failures++;
}

void PostRecv(Conn *c) {
    if (QPR_AsyncIO_Recv(c->rx, c->rxBuf.data(), kChunk, c, OnReceived) != 0) c->run->failures++;
}

void OnSent(uint32_t error, uint32_t bytes, void *context) {
    auto *c = static_cast<Conn *>(context);
    if (error != 0) {
        c->run->failures++;
        return;
    }
    // Subtracts what was really sent, so a partial send is made up by later ones. Each send may
    // start at the buffer's beginning because all its bytes are alike.
    c->toSend -= bytes;
    PostSend(c);
}

void OnReceived(uint32_t error, uint32_t bytes, void *context) {
    auto *c = static_cast<Conn *>(context);
    // Zero bytes means the peer closed the stream, which is too early here since the sockets are
    // closed only after the wait.
    if (error != 0 || bytes == 0) {
        c->run->failures++;
        c->run->Done();
        return;
    }
    c->toReceive -= bytes;
    // fetch_add returns the old count, so adding bytes gives the total including this receive,
    // across all connections.
    if (c->run->received.fetch_add(bytes) + bytes >= kTotal) c->run->Done();
    if (c->toReceive > 0) PostRecv(c);
}

bool ConnectedPair(QPR_SOCK_T *a, QPR_SOCK_T *b) {
    QPR_ADDR_T addr{};
    // Port 0 lets the system pick a free port; QPR_GetSocketAddr then puts the real one into addr
    // for the connect.
    QPR_MakeAddrByString(QPR_AF_INET, "127.0.0.1", 0, &addr);
    QPR_SOCK_T ls = QPR_CreateSocket(QPR_AF_INET, QPR_SOCK_STREAM, 0);
    if (ls < 0 || QPR_Bind(ls, &addr) != 0 || QPR_Listen(ls, 128) != 0 || QPR_GetSocketAddr(ls, &addr, nullptr) != 0)
        return false;
    *a = QPR_CreateSocket(QPR_AF_INET, QPR_SOCK_STREAM, 0);
    // One thread can do both ends: the listen backlog completes the connect before the accept is
    // called.
    bool ok = QPR_ConnectWithTimeOut(*a, &addr, 2000) == 0;
    *b = ok ? QPR_Accept(ls, nullptr, 2000) : -1;
    QPR_CloseSocket(ls, 0);
    return ok && *b >= 0;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double QueueRun(int connections) {
    QPR_ASYNCIO_QUEUE_T q = QPR_AsyncIO_CreateQueue();
    if (!q) return -1;
    Run run;
    // Held by pointer so that each Conn keeps its address, which the callbacks use, while the
    // vector grows.
    std::vector<std::unique_ptr<Conn>> conns;
    for (int i = 0; i < connections; ++i) {
        auto c = std::make_unique<Conn>();
        c->run = &run;
        if (!ConnectedPair(&c->tx, &c->rx)) return -1;
        QPR_AsyncIO_BindIOHandleToQueue(c->tx, q);
        QPR_AsyncIO_BindIOHandleToQueue(c->rx, q);
        // The count must divide kTotal, or the remainder is never sent and the wait never ends.
        // With 64 connections each carries 16 MiB, or 64 full chunks.
        c->toSend = c->toReceive = kTotal / (uint64_t)connections;
        conns.push_back(std::move(c));
    }
    auto t0 = std::chrono::steady_clock::now();
    for (auto &c : conns) {
        PostRecv(c.get());
        PostSend(c.get());
    }
    {
        std::unique_lock<std::mutex> lk(run.m);
        run.cv.wait(lk, [&] { return run.finished; });
    }
    double s = Seconds(t0);
    for (auto &c : conns) {
        QPR_CloseSocket(c->tx, 1);
        QPR_CloseSocket(c->rx, 1);
    }
    QPR_AsyncIO_DestroyQueue(q);
    if (run.failures.load() != 0 || run.received.load() < kTotal) return -1;
    // Decimal megabytes: 1 GiB is 1073.7 MB, so 0.5 s gives about 2147 MB/s.
    return (double)kTotal / 1e6 / s;
}

double BlockingRun() {
    QPR_SOCK_T tx, rx;
    if (!ConnectedPair(&tx, &rx)) return -1;
    auto t0 = std::chrono::steady_clock::now();
    // Sending needs its own thread, since a blocking send stalls once the socket buffers are full
    // and nobody reads.
    std::thread sender([tx] {
        std::vector<char> buf(kChunk, 'x');
        uint64_t left = kTotal;
        while (left > 0) {
            int32_t n = QPR_SendWithTimeOut(tx, buf.data(), (int32_t)std::min<uint64_t>(kChunk, left), -1);
            if (n <= 0) break;
            left -= (uint64_t)n;
        }
    });
    std::vector<char> buf(kChunk);
    uint64_t got = 0;
    while (got < kTotal) {
        int32_t n = QPR_Recv(rx, buf.data(), (int32_t)kChunk);
        if (n <= 0) break;
        got += (uint64_t)n;
    }
    double s = Seconds(t0);
    sender.join();
    QPR_CloseSocket(tx, 1);
    QPR_CloseSocket(rx, 1);
    return got == kTotal ? (double)kTotal / 1e6 / s : -1;
}

}  // namespace

int main() {
    double blocking = BlockingRun();
    double one = QueueRun(1);
    double many = QueueRun(64);
    printf("loopback TCP, 1 GiB each, %u KiB buffers, %u processors\n", kChunk / 1024,
           std::thread::hardware_concurrency());
    printf("blocking sockets, 1 connection    : %8.1f MB/s (baseline)\n", blocking);
    printf("completion queue, 1 connection    : %8.1f MB/s (ratio %.2f)\n", one, one / blocking);
    printf("completion queue, 64 connections  : %8.1f MB/s (ratio %.2f)\n", many, many / blocking);
    // A failed run's -1 is still printed, but makes the exit status 1.
    return blocking > 0 && one > 0 && many > 0 ? 0 : 1;
}
