// Streams a live view from the device simulator over loopback TCP three ways
// and prints MB/s for each, with the ratio to the plain socket of the same run:
//   - a plain blocking socket reading into a 256 KiB buffer (the baseline),
//   - a blocking command link (its receive thread calls the callback),
//   - an asynchronous command link (completion-queue workers call the callback).
// Each way sends its start request, reads the 16-byte reply and then receives
// the stream; the time runs from the request to the last byte. Each way runs
// several rounds and the best round counts.
//
// Usage: bench_links [MiB per round, default 1024] [rounds, default 5]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "DevSim.h"
#include "QprSocket.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandFactory.h"
#include "base/protocol/CommandProtocol.h"
#include "base/protocol/VeyAsyncIOInstance.h"

namespace {

constexpr uint32_t kCmdAsyncStream = 0x30000;     // live view over TCP: asynchronous link
constexpr uint32_t kCmdBlockingStream = 0x30004;  // standard-stream live view: blocking link
constexpr uint32_t kBlock = 256 * 1024;

uint64_t g_streamBytes = 1024ull << 20;

// The device side: answers the start command, then streams g_streamBytes from
// one prepared block and closes.
struct StreamHandler : devsim::Handler {
    std::vector<uint8_t> block = std::vector<uint8_t>(kBlock);
    StreamHandler() {
        for (uint32_t i = 0; i < kBlock; ++i) block[i] = (uint8_t)i;
    }
    void OnRequest(const devsim::Request &, devsim::Connection &c) override {
        devsim::Reply ok;
        std::vector<uint8_t> reply = devsim::EncodeReply(ok);
        if (!c.Send(reply.data(), reply.size())) return;
        for (uint64_t left = g_streamBytes; left > 0;) {
            const size_t n = (size_t)std::min<uint64_t>(left, kBlock);
            if (!c.Send(block.data(), n)) return;
            left -= n;
        }
        c.Close();
    }
};

struct Counter {
    std::mutex m;
    std::condition_variable cv;
    uint64_t bytes = 0;
    bool ended = false;
    static int32_t CallBack(void *user, void *, uint32_t length, int32_t status) {
        auto *self = static_cast<Counter *>(user);
        std::lock_guard<std::mutex> lk(self->m);
        if (status == 0)
            self->bytes += length;
        else
            self->ended = true;
        if (self->ended || self->bytes >= g_streamBytes) self->cv.notify_all();
        return status == 0 ? 0 : -1;
    }
};

using Clock = std::chrono::steady_clock;

double MBps(uint64_t bytes, Clock::time_point t0) {
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return (double)bytes / 1e6 / s;
}

QPR_ADDR_T Device(uint16_t port) {
    QPR_ADDR_T a{};
    QPR_MakeAddrByString(QPR_AF_INET, "127.0.0.1", port, &a);
    return a;
}

double PlainRound(uint16_t port) {
    QPR_ADDR_T dev = Device(port);
    QPR_SOCK_T s = QPR_CreateSocket(QPR_AF_INET, QPR_SOCK_STREAM, 0);
    if (s < 0 || QPR_ConnectWithTimeOut(s, &dev, 2000) != 0) return -1;
    const Clock::time_point t0 = Clock::now();
    CommandHeaderInput in{};
    in.command = kCmdBlockingStream;
    in.deviceVersion = 0x0300209C;
    uint8_t header[kNormalHeaderLenV4];
    BuildCommandRequestHeader(in, 0, header, sizeof(header));
    std::vector<uint8_t> buffer(kBlock);
    uint64_t got = 0;
    if (QPR_Send(s, header, sizeof(header)) != (int32_t)sizeof(header) ||
        QPR_Recvn(s, buffer.data(), (int32_t)kReplyHeaderLen, 5000) != (int32_t)kReplyHeaderLen) {
        QPR_CloseSocket(s, 0);
        return -1;
    }
    while (got < g_streamBytes) {
        int32_t n = QPR_Recv(s, buffer.data(), (int32_t)kBlock);
        if (n <= 0) break;
        got += (uint64_t)n;
    }
    const double rate = MBps(got, t0);
    QPR_CloseSocket(s, 0);
    return got == g_streamBytes ? rate : -1;
}

double LinkRound(uint16_t port, uint32_t command) {
    COMMAND_LINK_PARAM p{};
    p.nLinkMode = COMMAND_LINK_TCP;
    p.nCommand = command;
    p.nDevVersion = 0x0300209C;
    p.nConnectTimeOut = 2000;
    p.struDevAddr = Device(port);
    ICommandInterface *link = CreateCommandInstance(&p);
    if (!link) return -1;
    Counter counter;
    double rate = -1;
    if (link->OpenConnection(&p) == 0 && link->SetRecvDataCallBack(Counter::CallBack, &counter) == 0) {
        const Clock::time_point t0 = Clock::now();
        COMMAND_RECV_BUF recv{};
        if (link->SendHeaderWithRecv(command, nullptr, &recv) == 0 && link->CallBackContrl(1) == 0) {
            std::unique_lock<std::mutex> lk(counter.m);
            counter.cv.wait(lk, [&] { return counter.ended || counter.bytes >= g_streamBytes; });
            if (counter.bytes == g_streamBytes) rate = MBps(counter.bytes, t0);
        }
    }
    link->EnableCallBack(0);
    link->DestroySocket();
    link->SetRecvDataCallBack(nullptr, nullptr);
    link->CloseConnection();
    DestroyCommandInstance(link);
    return rate;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1) g_streamBytes = (uint64_t)strtoull(argv[1], nullptr, 10) << 20;
    const int rounds = argc > 2 ? atoi(argv[2]) : 5;
    if (g_streamBytes == 0 || rounds <= 0) {
        fprintf(stderr, "usage: bench_links [MiB per round] [rounds]\n");
        return 2;
    }
    if (GetGlobalCtrl()->Init() != 0) {
        fprintf(stderr, "library start-up failed\n");
        return 1;
    }
    RegisterVeyAsyncIOInstanceType();
    devsim::Simulator sim;
    auto handler = std::make_shared<StreamHandler>();
    sim.SetHandler(kCmdAsyncStream, handler);
    sim.SetHandler(kCmdBlockingStream, handler);
    std::string error;
    if (!sim.Start(&error)) {
        fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    const uint16_t port = sim.TcpPort();

    double plain = -1, blocking = -1, async = -1;
    bool failed = false;
    for (int r = 0; r < rounds; ++r) {
        // Interleaved rounds, so that every way sees the same machine state.
        const double a = PlainRound(port);
        const double b = LinkRound(port, kCmdBlockingStream);
        const double c = LinkRound(port, kCmdAsyncStream);
        failed |= a < 0 || b < 0 || c < 0;
        plain = std::max(plain, a);
        blocking = std::max(blocking, b);
        async = std::max(async, c);
    }
    sim.Stop();
    GetGlobalCtrl()->Fini();

    printf("stream of %llu MiB from the device simulator over loopback TCP, best of %d rounds\n",
           (unsigned long long)(g_streamBytes >> 20), rounds);
    printf("  plain socket (baseline)   %9.1f MB/s\n", plain);
    printf("  blocking command link     %9.1f MB/s  %5.1f %% of plain\n", blocking, 100.0 * blocking / plain);
    printf("  asynchronous command link %9.1f MB/s  %5.1f %% of plain\n", async, 100.0 * async / plain);
    if (failed) {
        fprintf(stderr, "some rounds did not receive the whole stream\n");
        return 1;
    }
    return 0;
}
