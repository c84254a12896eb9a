// Logs 2048 simulated devices in and out through NET_VIG_Login_V30 and
// NET_VIG_Logout_V30 and prints logins and logouts per second and the peak
// memory of the process. The baseline is one short exchange (connect, one
// request and its reply, close) per device against the same simulator: the
// ratio shows what the login adds to the bare round trip.
//
// Runs sequentially and with 8 threads. Each device is one session of a
// simulator on loopback; the login uses scrambled credentials.
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSim.h"
#include "DevSimLogin.h"
#include "base/codec/LoginSecrets.h"
#include "base/protocol/CommandFactory.h"
#include "base/protocol/DeviceCommandCode.h"
#include "common/PrivateSecrets.h"

namespace {

constexpr int kDevices = 2048;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long CurrentRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Runs `work(i)` for i in 0..kDevices-1 on `threads` threads; false on any failure.
template <typename Work>
bool RunAll(int threads, Work work) {
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i; (i = next++) < kDevices && ok;)
                if (!work(i)) ok = false;
        });
    for (std::thread &t : pool) t.join();
    return ok;
}

bool ShortExchange(uint16_t port) {
    SHORT_COMMAND_PARAM p{};
    p.dwSize = sizeof(p);
    p.struLinkParam.nCommand = CMD_KEEPALIVE;
    p.struLinkParam.nDevVersion = 0x0300209C;
    QPR_MakeAddrByString(QPR_AF_INET, "127.0.0.1", port, &p.struLinkParam.struDevAddr);
    const bool ok = ShellExecuteCommand::CreateCommandInstance(&p) == 0;
    free(p.struRecvBuf.pBuf);
    return ok;
}

}  // namespace

int main() {
    // The test secrets in a private file for the library and the simulator (removed on return).
    const PrivateSecrets privateSecrets;
    const std::string secrets = privateSecrets.Path();
    if (!NET_VIG_Init()) return 1;
    SetLoginSecretsFile(secrets.c_str());
    NET_VIG_SetConnectTime(3000, 1);

    devsim::Simulator sim;
    std::string error;
    if (!sim.Start(&error)) {
        fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    auto device = devsim::LoginDevice::Create(devsim::LoginConfig(), secrets, &error);
    if (!device) {
        fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    device->Install(sim);
    const uint16_t port = sim.TcpPort();
    const long rssBefore = CurrentRssKb();

    printf("%d simulated devices on 127.0.0.1:%u\n", kDevices, port);
    printf("%-10s %14s %14s %14s %10s %10s\n", "threads", "baseline/s", "logins/s", "logouts/s", "ratio", "RSS MiB");
    int status = 0;
    for (int threads : {1, 8}) {
        auto start = std::chrono::steady_clock::now();
        bool ok = RunAll(threads, [&](int) { return ShortExchange(port); });
        const double baseline = kDevices / Seconds(start);

        std::vector<LONG> ids(kDevices, -1);
        start = std::chrono::steady_clock::now();
        ok = ok && RunAll(threads, [&](int i) {
                 ids[i] = NET_VIG_Login_V30("127.0.0.1", port, "admin", "12345", nullptr);
                 return ids[i] >= 0;
             });
        const double logins = kDevices / Seconds(start);
        const long rssLoggedIn = CurrentRssKb();

        start = std::chrono::steady_clock::now();
        ok = ok && RunAll(threads, [&](int i) { return NET_VIG_Logout_V30(ids[i]) == TRUE; });
        const double logouts = kDevices / Seconds(start);
        if (!ok || device->SessionCount() != 0) {
            fprintf(stderr, "failed with error %u\n", NET_VIG_GetLastError());
            status = 1;
            break;
        }
        printf("%-10d %14.0f %14.0f %14.0f %10.2f %10.1f\n", threads, baseline, logins, logouts, logins / baseline,
               rssLoggedIn / 1024.0);
    }
    printf("peak RSS %.1f MiB (%.1f MiB before the first login)\n", PeakRssKb() / 1024.0, rssBefore / 1024.0);
    sim.Stop();
    SetLoginSecretsFile(nullptr);
    NET_VIG_Cleanup();
    return status;
}
