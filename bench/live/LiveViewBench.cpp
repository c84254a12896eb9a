// Simultaneous live views (256 unless the first argument names another count)
// of one simulated device over TCP, each streamed at 4 Mbit/s for 30 s, received through the stream callback of
// NET_VIG_RealPlay_V30. Prints the bytes delivered to the callbacks against the
// bytes the device sent (they must be equal), the CPU seconds the library's
// process spent per Gbit received, and its peak memory per live view.
//
// The device runs in a child process so that the CPU and memory figures are the
// library's alone. Every live view gets exactly 30 s worth of stream (the device
// then falls silent on that link), so the comparison is exact: no block is in
// flight when the counts are read.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSim.h"
#include "DevSimLive.h"
#include "DevSimLogin.h"
#include "base/codec/LoginSecrets.h"
#include "common/PrivateSecrets.h"
#include "module/preview/NetPreviewSession.h"

namespace {

constexpr int kDefaultViews = 256;
constexpr uint32_t kBitrate = 4000000;  // bits per second per live view
constexpr uint32_t kSeconds = 30;
constexpr uint64_t kBytesPerView = uint64_t(kBitrate) / 8 * kSeconds;

// Counts the live views that received their whole stream, so that the main
// thread waits for the last one instead of polling the byte counts.
struct Completion {
    std::mutex mutex;
    std::condition_variable done;
    int complete = 0;
};

struct View {
    std::atomic<uint64_t> bytes{0};
    std::atomic<int> headers{0};
    Completion *completion = nullptr;
};

void CALLBACK OnData(LONG, DWORD type, BYTE *, DWORD length, void *user) {
    View *view = static_cast<View *>(user);
    if (type == 1) ++view->headers;
    if (type != 2) return;
    const uint64_t before = view->bytes.fetch_add(length, std::memory_order_relaxed);
    if (before < kBytesPerView && before + length >= kBytesPerView) {
        std::lock_guard<std::mutex> lock(view->completion->mutex);
        ++view->completion->complete;
        view->completion->done.notify_all();
    }
}

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long StatusKb(const char *field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::stol(line.substr(n));
    return 0;
}

bool ReadAll(int fd, void *buffer, size_t length) {
    char *p = static_cast<char *>(buffer);
    while (length > 0) {
        const ssize_t n = read(fd, p, length);
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const void *buffer, size_t length) {
    const char *p = static_cast<const char *>(buffer);
    while (length > 0) {
        const ssize_t n = write(fd, p, length);
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

// The simulated device: reports its port on `out`, streams until a byte
// arrives on `in`, then reports the stream bytes it sent and its CPU seconds.
int RunDevice(const std::string &secrets, int in, int out) {
    devsim::Simulator sim;
    std::string error;
    if (!sim.Start(&error)) {
        fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    // The device streams its main stream over the private protocol (a main-stream
    // protocol byte of 0xF0 would announce RTSP).
    devsim::LoginConfig loginConfig;
    loginConfig.content[58] = 0x0F;
    auto login = devsim::LoginDevice::Create(loginConfig, secrets, &error);
    if (!login) {
        fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    login->Install(sim);
    devsim::LiveConfig config;
    config.deviceAddress = "127.0.0.1";
    config.sliceMs = (kSeconds + 60) * 1000;  // one slice covers the whole run
    auto live = devsim::LiveDevice::Create(config);
    devsim::LiveChannel channel;
    channel.file = VV_BINARY_DIR "/media/ceiling_512.ps";
    channel.bitrate = kBitrate;
    if (!live->SetChannel(1, channel, &error)) {
        fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    devsim::LiveFaultPlan plan;
    plan.kind = devsim::LiveFault::Silence;  // exactly kBytesPerView per live view, then nothing
    plan.afterBytes = kBytesPerView;
    live->SetFault(plan);
    live->Install(sim);
    const uint16_t port = sim.TcpPort();
    if (!WriteAll(out, &port, sizeof(port))) return 1;
    char byte;
    ReadAll(in, &byte, 1);
    const uint64_t sent = live->BytesStreamed();
    const double cpu = CpuSeconds(RUSAGE_SELF);
    WriteAll(out, &sent, sizeof(sent));
    WriteAll(out, &cpu, sizeof(cpu));
    live->Stop();
    sim.Stop();
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const int kViews = argc > 1 ? atoi(argv[1]) : kDefaultViews;
    if (kViews < 1 || kViews > 2048) {
        fprintf(stderr, "usage: %s [live views, 1..2048]\n", argv[0]);
        return 2;
    }
    // The test secrets in a private file for the library and the simulator (removed on return).
    const PrivateSecrets privateSecrets;
    const std::string secrets = privateSecrets.Path();

    int toDevice[2], fromDevice[2];
    if (pipe(toDevice) != 0 || pipe(fromDevice) != 0) return 1;
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        close(toDevice[1]);
        close(fromDevice[0]);
        _exit(RunDevice(secrets, toDevice[0], fromDevice[1]));
    }
    close(toDevice[0]);
    close(fromDevice[1]);
    uint16_t port = 0;
    if (!ReadAll(fromDevice[0], &port, sizeof(port))) {
        fprintf(stderr, "the simulated device did not start\n");
        return 1;
    }

    if (!NET_VIG_Init()) return 1;
    InstallNetPreviewSession();
    SetLoginSecretsFile(secrets.c_str());
    const LONG user = NET_VIG_Login_V30("127.0.0.1", port, "admin", "12345", nullptr);
    if (user < 0) {
        fprintf(stderr, "login failed with error %u\n", NET_VIG_GetLastError());
        return 1;
    }

    std::vector<std::unique_ptr<View>> views;
    Completion completion;
    for (int i = 0; i < kViews; ++i) {
        views.push_back(std::make_unique<View>());
        views.back()->completion = &completion;
    }
    std::vector<LONG> handles(kViews, -1);
    const long rssBefore = StatusKb("VmRSS:");
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    std::vector<double> startMs(kViews, 0.0);
    for (int i = 0; i < kViews; ++i) {
        NET_VIG_PREVIEW_CLIENT_INFO info = {1, 0, nullptr, nullptr};
        const auto one = std::chrono::steady_clock::now();
        handles[i] = NET_VIG_RealPlay_V30(user, &info, &OnData, views[i].get(), TRUE);
        startMs[i] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - one).count();
        if (handles[i] < 0) {
            fprintf(stderr, "live view %d failed to start with error %u\n", i, NET_VIG_GetLastError());
            status = 1;
            break;
        }
    }
    const double startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double startCpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    // A start's wait grows with the streams already running when the device is
    // busy; the library's own share is its CPU time per start.
    auto meanMs = [&](int from, int to) {
        double sum = 0;
        for (int i = from; i < to; ++i) sum += startMs[i];
        return to > from ? sum / (to - from) : 0.0;
    };

    // Every live view receives exactly kBytesPerView; wait for all of them (with room
    // for a slow machine), then read the counts.
    auto delivered = [&] {
        uint64_t sum = 0;
        for (const auto &v : views) sum += v->bytes.load();
        return sum;
    };
    if (status == 0) {
        std::unique_lock<std::mutex> lock(completion.mutex);
        completion.done.wait_until(lock, start + std::chrono::seconds(kSeconds * 3),
                                   [&] { return completion.complete == kViews; });
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    const long peakKb = StatusKb("VmHWM:");
    const uint64_t got = delivered();
    int headers = 0;
    for (const auto &v : views) headers += v->headers.load();

    for (LONG h : handles)
        if (h >= 0) NET_VIG_StopRealPlay(h);
    NET_VIG_Logout_V30(user);

    const char byte = 1;
    uint64_t sent = 0;
    double deviceCpu = 0;
    WriteAll(toDevice[1], &byte, 1);
    ReadAll(fromDevice[0], &sent, sizeof(sent));
    ReadAll(fromDevice[0], &deviceCpu, sizeof(deviceCpu));
    int childStatus = 0;
    waitpid(child, &childStatus, 0);

    const double gbit = double(got) * 8 / 1e9;
    printf("%d live views over TCP at %.1f Mbit/s for %u s (starts took %.2f s, run %.1f s)\n", kViews,
           kBitrate / 1e6, kSeconds, startSeconds, wall);
    printf("starts          %.1f ms each for the first quarter, %.1f ms for the last; library CPU %.2f ms per start\n",
           meanMs(0, kViews / 4), meanMs(kViews - kViews / 4, kViews), startCpu * 1000 / kViews);
    printf("stream headers  %d of %d\n", headers, kViews);
    printf("bytes sent      %llu\n", (unsigned long long)sent);
    printf("bytes delivered %llu (%s)\n", (unsigned long long)got, got == sent ? "equal" : "NOT EQUAL");
    printf("received        %.3f Gbit, %.1f Mbit/s in all\n", gbit, gbit * 1000 / wall);
    printf("library CPU     %.2f s = %.2f CPU s per Gbit (device process: %.2f s)\n", cpu, gbit > 0 ? cpu / gbit : 0.0,
           deviceCpu);
    printf("peak memory     %.1f MiB, %.1f KiB per live view above the %.1f MiB before the first start\n",
           peakKb / 1024.0, double(peakKb - rssBefore) / kViews, rssBefore / 1024.0);
    if (got != sent || got != kBytesPerView * kViews || headers != kViews) status = 1;

    SetLoginSecretsFile(nullptr);
    NET_VIG_Cleanup();
    return status;
}
