// brevant-demo HOST PORT: the network library at work against one device.
//
// Each step prints one line, "<step>: ok, <result>" or "<step>: failed, error
// <number>: <text>" with the library's last error and its text:
//   init      the library and its version
//   login     the login (user from BREVANT_DEMO_USER, default admin; password
//             from BREVANT_DEMO_PASSWORD, never from the command line)
//   device    the device information of the login
//   config    the time-server record (configuration command 224)
//   search    the recordings of channel 1 in the 24 hours up to now, one
//             "  file ..." line each
//   download  the first recording found, for at most a few seconds, into a
//             private temporary folder: the bytes written
//   live      channel 1 for a few seconds to a data callback: the blocks and
//             bytes received
//   logout, cleanup
// The last line is "demo: every step succeeded" (exit status 0) or "demo: N
// step(s) failed" (exit status 1). Bad arguments print the usage text and end
// with status 2.
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "Brevant.h"

namespace {

constexpr LONG kChannel = 1;
constexpr int kDownloadSeconds = 5;    // how long the download may run
constexpr int kLiveSeconds = 3;        // how long the live view is received after its first block
constexpr int kFirstDataLimitS = 20;   // failure guard: no data at all within this time
constexpr size_t kMaxHostLength = 128;

const char kUsage[] =
    "usage: brevant-demo HOST PORT\n"
    "  Logs in to the device at HOST (a name or an IPv4/IPv6 address, at most 128 characters)\n"
    "  on command port PORT (1-65535) and shows the network library at work: device information,\n"
    "  one configuration record, the recordings of channel 1 in the last 24 hours, a short\n"
    "  download of the first one, a few seconds of live view of channel 1, logout.\n"
    "  The user name is BREVANT_DEMO_USER (default admin), the password BREVANT_DEMO_PASSWORD;\n"
    "  the login secrets file is BREVANT_SECRETS_FILE (or the library's default file).\n"
    "  Exit status: 0 when every step succeeded, 1 when a step failed, 2 for bad arguments.\n";

int Usage(const char *why) {
    fprintf(stderr, "brevant-demo: %s\n%s", why, kUsage);
    return 2;
}

bool ParsePort(const char *text, WORD *port) {
    char *end = nullptr;
    errno = 0;
    const unsigned long value = strtoul(text, &end, 10);
    if (text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || value == 0 || value > 65535) return false;
    *port = (WORD)value;
    return true;
}

// The step lines and the count of failed steps.
class Steps {
public:
    void Ok(const char *step, const char *format, ...) __attribute__((format(printf, 3, 4))) {
        va_list args;
        va_start(args, format);
        printf("%s: ok, ", step);
        vprintf(format, args);
        printf("\n");
        fflush(stdout);
        va_end(args);
    }
    // The library's last error and its text.
    void Failed(const char *step) {
        LONG code = 0;
        const char *text = NET_VIG_GetErrorMsg(&code);
        Failed(step, "error %d: %s", (int)code, text ? text : "");
    }
    void Failed(const char *step, const char *format, ...) __attribute__((format(printf, 3, 4))) {
        va_list args;
        va_start(args, format);
        printf("%s: failed, ", step);
        vprintf(format, args);
        printf("\n");
        fflush(stdout);
        va_end(args);
        ++m_failed;
    }
    int Failures() const { return m_failed; }

private:
    int m_failed = 0;
};

std::string TimeText(const NET_VIG_SEARCH_TIME &t) {
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", (unsigned)t.dwYear, (unsigned)t.dwMonth,
             (unsigned)t.dwDay, (unsigned)t.dwHour, (unsigned)t.dwMinute, (unsigned)t.dwSecond);
    return text;
}

NET_VIG_SEARCH_TIME LocalTime(time_t at) {
    struct tm local {};
    localtime_r(&at, &local);
    return {(DWORD)local.tm_year + 1900, (DWORD)local.tm_mon + 1, (DWORD)local.tm_mday,
            (DWORD)local.tm_hour,        (DWORD)local.tm_min,     (DWORD)local.tm_sec};
}

// Data blocks of the live view, counted on the library's thread.
struct LiveCounter {
    std::mutex lock;
    std::condition_variable arrived;
    uint64_t blocks = 0;
    uint64_t bytes = 0;
    bool header = false;

    static void CALLBACK OnData(LONG, DWORD type, BYTE *, DWORD length, void *user) {
        LiveCounter *self = static_cast<LiveCounter *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        if (type == 1) self->header = true;
        if (type == 2) {
            ++self->blocks;
            self->bytes += length;
        }
        self->arrived.notify_all();
    }
};

void ShowDevice(Steps &steps, const NET_VIG_DEVICE_INFO &info) {
    char serial[sizeof info.sSerialNumber + 1] = {};
    memcpy(serial, info.sSerialNumber, sizeof info.sSerialNumber);
    steps.Ok("device",
             "serial %s, %u channel(s), main stream %s, sub stream %s, bytes 48-51 %u %u %u %u, byte 53 %u, "
             "value 62 %u",
             serial, info.byChanNum, info.byMainProto ? "RTSP" : "private", info.bySubProto ? "RTSP" : "private",
             info.byInfo48, info.byInfo49, info.byInfo50, info.byInfo51, info.byInfo53, info.wInfo62);
}

void ShowConfig(Steps &steps, LONG user) {
    NET_VIG_NTPCFG ntp{};
    DWORD returned = 0;
    if (!NET_VIG_GetDVRConfig(user, 224, 0, &ntp, sizeof ntp, &returned)) {
        steps.Failed("config");
        return;
    }
    char server[sizeof ntp.sServer + 1] = {};
    memcpy(server, ntp.sServer, sizeof ntp.sServer);
    steps.Ok("config", "time server \"%s\" port %u interval %u (%u bytes)", server, ntp.wPort, ntp.wInterval,
             (unsigned)returned);
}

// Walks the search to its end; the first recording found goes to `first`.
// Each find-next waits on the search itself; the walk only bounds the whole.
bool SearchDay(Steps &steps, LONG user, NET_VIG_FINDDATA *first) {
    const time_t now = time(nullptr);
    NET_VIG_SEARCH_TIME from = LocalTime(now - 24 * 3600), to = LocalTime(now);
    const LONG find = NET_VIG_FindFile(user, kChannel, 0xFF, &from, &to);
    if (find < 0) {
        steps.Failed("search");
        return false;
    }
    std::string listing;
    size_t found = 0;
    LONG status;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(kFirstDataLimitS);
    for (;;) {
        NET_VIG_FINDDATA data{};
        status = NET_VIG_FindNextFile(find, &data);
        if (status == NET_VIG_FILE_SUCCESS) {
            if (found++ == 0) *first = data;
            char line[256];
            snprintf(line, sizeof line, "  file %.100s, %s to %s, %u bytes\n", data.sFileName,
                     TimeText(data.struStartTime).c_str(), TimeText(data.struStopTime).c_str(),
                     (unsigned)data.dwFileSize);
            listing += line;
            continue;
        }
        if (status != NET_VIG_ISFINDING || std::chrono::steady_clock::now() > giveUp) break;
    }
    // The error of a failed walk, read before the close resets it.
    LONG code = 0;
    const std::string text = NET_VIG_GetErrorMsg(&code);
    const bool closed = NET_VIG_FindClose(find);
    const bool complete = status == NET_VIG_NOMOREFILE || status == NET_VIG_FILE_NOFIND;
    if (!complete) {
        steps.Failed("search", "find-next status %d, error %d: %s", (int)status, (int)code, text.c_str());
        return false;
    }
    if (!closed) {
        steps.Failed("search");
        return false;
    }
    steps.Ok("search", "%zu recording(s) of channel %d from %s to %s", found, (int)kChannel, TimeText(from).c_str(),
             TimeText(to).c_str());
    fputs(listing.c_str(), stdout);
    fflush(stdout);
    return found > 0;
}

uint64_t FileBytes(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (uint64_t)st.st_size : 0;
}

void Download(Steps &steps, LONG user, const NET_VIG_FINDDATA &file) {
    char pattern[PATH_MAX];
    const char *tmp = getenv("TMPDIR");
    snprintf(pattern, sizeof pattern, "%s/brevant-demo.XXXXXX", tmp && tmp[0] == '/' ? tmp : "/tmp");
    if (!mkdtemp(pattern)) {
        steps.Failed("download", "cannot make a temporary folder: %s", strerror(errno));
        return;
    }
    const std::string folder = pattern;
    const std::string path = folder + "/download.ps";
    char name[sizeof file.sFileName + 1] = {};
    memcpy(name, file.sFileName, sizeof file.sFileName);
    const LONG handle = NET_VIG_GetFileByName(user, name, path.c_str());
    if (handle < 0) {
        steps.Failed("download");
        std::filesystem::remove_all(folder);
        return;
    }
    // The progress export tells when the download has ended; it is asked a few
    // times a second until the end or the time limit.
    const auto start = std::chrono::steady_clock::now();
    int position = 0;
    for (;;) {
        position = NET_VIG_GetDownloadPos(handle);
        if (position < 0 || position >= 100) break;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed >= std::chrono::seconds(kFirstDataLimitS) ||
            (elapsed >= std::chrono::seconds(kDownloadSeconds) && FileBytes(path) > 0))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    LONG code = 0;
    const std::string text = NET_VIG_GetErrorMsg(&code);
    const bool stopped = NET_VIG_StopGetFile(handle);
    const uint64_t bytes = FileBytes(path);
    std::filesystem::remove_all(folder);
    if (position < 0 || position == 200) {
        steps.Failed("download", "progress %d, error %d: %s", position, (int)code, text.c_str());
    } else if (!stopped) {
        steps.Failed("download");
    } else if (bytes == 0) {
        steps.Failed("download", "no bytes written within %d s", kFirstDataLimitS);
    } else {
        steps.Ok("download", "%s: %llu bytes written to a temporary file (%s, progress %d%%)", name,
                 (unsigned long long)bytes, position >= 100 ? "complete" : "stopped", position);
    }
}

void LiveView(Steps &steps, LONG user) {
    LiveCounter counter;
    NET_VIG_PREVIEW_CLIENT_INFO client = {kChannel, 0, nullptr, nullptr};
    const LONG live = NET_VIG_RealPlay_V30(user, &client, &LiveCounter::OnData, &counter, TRUE);
    if (live < 0) {
        steps.Failed("live");
        return;
    }
    bool receiving;
    {
        std::unique_lock<std::mutex> guard(counter.lock);
        receiving = counter.arrived.wait_for(guard, std::chrono::seconds(kFirstDataLimitS),
                                             [&] { return counter.blocks > 0; });
    }
    // From the first block on the view runs for a few seconds.
    if (receiving) std::this_thread::sleep_for(std::chrono::seconds(kLiveSeconds));
    uint64_t blocks, bytes;
    bool header;
    const bool stopped = NET_VIG_StopRealPlay(live);
    {
        std::lock_guard<std::mutex> guard(counter.lock);
        blocks = counter.blocks;
        bytes = counter.bytes;
        header = counter.header;
    }
    if (!stopped) {
        steps.Failed("live");
    } else if (blocks == 0) {
        steps.Failed("live", "no stream data within %d s", kFirstDataLimitS);
    } else {
        steps.Ok("live", "channel %d: %s%llu blocks, %llu bytes in %d s", (int)kChannel,
                 header ? "stream header, " : "", (unsigned long long)blocks, (unsigned long long)bytes,
                 kLiveSeconds);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) return Usage(argc < 3 ? "HOST and PORT are required" : "too many arguments");
    const char *host = argv[1];
    WORD port = 0;
    if (host[0] == '\0' || strlen(host) > kMaxHostLength) return Usage("HOST must have 1 to 128 characters");
    if (!ParsePort(argv[2], &port)) return Usage("PORT must be a number from 1 to 65535");
    const char *userName = getenv("BREVANT_DEMO_USER");
    if (!userName || userName[0] == '\0') userName = "admin";
    const char *password = getenv("BREVANT_DEMO_PASSWORD");
    if (!password) return Usage("set the device password in BREVANT_DEMO_PASSWORD");

    Steps steps;
    if (!NET_VIG_Init()) {
        steps.Failed("init");
        return 1;
    }
    const DWORD build = NET_VIG_GetSDKBuildVersion();
    steps.Ok("init", "Brevant %u.%u.%u.%u", (unsigned)(build >> 24), (unsigned)((build >> 16) & 0xFF),
             (unsigned)((build >> 8) & 0xFF), (unsigned)(build & 0xFF));

    NET_VIG_DEVICE_INFO info{};
    const LONG user = NET_VIG_Login_V30(host, port, userName, password, &info);
    if (user < 0) {
        steps.Failed("login");
    } else {
        steps.Ok("login", "user id %d as %s at %s port %u", (int)user, userName, host, (unsigned)port);
        ShowDevice(steps, info);
        ShowConfig(steps, user);
        NET_VIG_FINDDATA first{};
        if (SearchDay(steps, user, &first))
            Download(steps, user, first);
        else
            steps.Failed("download", "no recording of channel %d to download", (int)kChannel);
        LiveView(steps, user);
        if (NET_VIG_Logout_V30(user))
            steps.Ok("logout", "user id %d", (int)user);
        else
            steps.Failed("logout");
    }
    if (NET_VIG_Cleanup())
        steps.Ok("cleanup", "library released");
    else
        steps.Failed("cleanup");

    if (steps.Failures() == 0) {
        printf("demo: every step succeeded\n");
        return 0;
    }
    printf("demo: %d step(s) failed\n", steps.Failures());
    return 1;
}
