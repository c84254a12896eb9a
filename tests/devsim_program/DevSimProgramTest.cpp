// The `devsim` program run as a whole device and used through the network
// library: the login with the test secrets (both sides read them from
// BREVANT_SECRETS_FILE), a live stream in every link mode over the private
// protocol and over RTSP, PTZ commands in the program's log, the record-file
// search of its recordings, and a clean end on SIGTERM.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "Brevant.h"
#include "common/DevSimProcess.h"
#include "common/PrivateSecrets.h"

namespace {

constexpr uint32_t kWaitMs = 20000;  // failure guard only

// What the data callback saw: the stream header first, then the data bytes.
struct Received {
    std::mutex lock;
    std::condition_variable cond;
    std::vector<DWORD> types;
    uint64_t dataBytes = 0;

    static void CALLBACK Fn(LONG, DWORD type, BYTE *, DWORD length, void *user) {
        Received *self = static_cast<Received *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        if (self->types.size() < 8) self->types.push_back(type);
        if (type == 2) self->dataBytes += length;
        self->cond.notify_all();
    }
    bool WaitData(uint64_t bytes) {
        std::unique_lock<std::mutex> guard(lock);
        return cond.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return dataBytes >= bytes; });
    }
};

struct LinkCase {
    const char *name;
    bool rtsp;        // the device announces RTSP for its main stream
    DWORD linkMode;   // 0 TCP, 1 UDP, 2 multicast
    const char *seen; // a line of the program's log that this link leaves
};

void PrintTo(const LinkCase &c, std::ostream *os) { *os << c.name; }

const LinkCase kLinks[] = {
    {"PrivateTcp", false, 0, "cmd=0x30000 "},
    {"PrivateUdp", false, 1, "cmd=0x30001 "},
    {"PrivateMulticast", false, 2, "cmd=0x30002 "},
    {"RtspTcp", true, 0, "devsim: rtsp PLAY "},
    {"RtspUdp", true, 1, "devsim: rtsp PLAY "},
    {"RtspMulticast", true, 2, "devsim: rtsp PLAY "},
};

class DevSimProgramLinks : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override {
        ASSERT_EQ(setenv("BREVANT_SECRETS_FILE", m_secrets.Path().c_str(), 1), 0);
        ASSERT_TRUE(NET_VIG_Init());
        NET_VIG_SetConnectTime(5000, 1);
    }
    void TearDown() override {
        NET_VIG_Cleanup();
        unsetenv("BREVANT_SECRETS_FILE");
    }
    PrivateSecrets m_secrets;
};

TEST_P(DevSimProgramLinks, LoginLiveStreamAndPtzThroughTheLibrary) {
    const LinkCase &c = GetParam();
    DevSimProcess device;
    std::vector<std::string> args = {"--port", "0"};
    if (c.rtsp) args.push_back("--rtsp");
    std::string error;
    ASSERT_TRUE(device.Start(args, &error)) << error;
    ASSERT_NE(device.Port(), 0);
    EXPECT_NE(device.RtspPort(), 0);

    NET_VIG_DEVICE_INFO info{};
    const LONG user = NET_VIG_Login_V30("127.0.0.1", device.Port(), "admin", "12345", &info);
    ASSERT_GE(user, 0) << NET_VIG_GetLastError() << "\n" << device.Output();
    EXPECT_EQ(info.byChanNum, 2) << "the two sample recordings";

    Received received;
    NET_VIG_PREVIEW_CLIENT_INFO client = {1, c.linkMode, nullptr, nullptr};
    const LONG live = NET_VIG_RealPlay_V30(user, &client, &Received::Fn, &received, TRUE);
    ASSERT_GE(live, 0) << NET_VIG_GetLastError() << "\n" << device.Output();
    ASSERT_TRUE(received.WaitData(64 * 1024)) << received.dataBytes;
    {
        std::lock_guard<std::mutex> guard(received.lock);
        ASSERT_FALSE(received.types.empty());
        EXPECT_EQ(received.types[0], 1u) << "the stream header comes first";
    }
    EXPECT_TRUE(device.WaitForLine(c.seen, kWaitMs)) << device.Output();

    // A PTZ command outside the live view is answered and logged with its channel first.
    ASSERT_TRUE(NET_VIG_PTZControl_Other(user, 2, 21, 0)) << NET_VIG_GetLastError();
    EXPECT_TRUE(device.WaitForLine("devsim: ptz ", kWaitMs));
    EXPECT_TRUE(device.WaitForLine("cmd=0x30200 answered content=00000002", kWaitMs)) << device.Output();
    if (!c.rtsp) {
        // On a private live link it travels on the link itself, unanswered.
        ASSERT_TRUE(NET_VIG_PTZControl_EX(live, 21, 0)) << NET_VIG_GetLastError();
        EXPECT_TRUE(device.WaitForLine("cmd=0x30200 live-link content=00000001", kWaitMs)) << device.Output();
    }

    EXPECT_TRUE(NET_VIG_StopRealPlay(live)) << NET_VIG_GetLastError();
    EXPECT_TRUE(NET_VIG_Logout_V30(user)) << NET_VIG_GetLastError();
    EXPECT_EQ(device.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryLink, DevSimProgramLinks, ::testing::ValuesIn(kLinks),
                         [](const ::testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.name); });

// Credentials and channels come from the command line; a wrong password is refused as a device
// refuses it (the library's error 1).
TEST(DevSimProgram, CommandLineCredentialsAndChannels) {
    PrivateSecrets secrets;
    DevSimProcess device;
    std::string error;
    const std::string media = std::string(VV_BINARY_DIR) + "/media/ceiling_512.ps";
    ASSERT_TRUE(device.Start({"--port", "0", "--secrets", secrets.Path(), "--user", "viewer", "--password",
                              "Pass-71", "--channel", media, "--channel", media, "--channel", media},
                             &error))
        << error;
    EXPECT_TRUE(device.WaitForLine("devsim user viewer", 0));
    EXPECT_TRUE(device.WaitForLine("devsim channel 3 " + media, 0));
    ASSERT_EQ(setenv("BREVANT_SECRETS_FILE", secrets.Path().c_str(), 1), 0);
    ASSERT_TRUE(NET_VIG_Init());
    NET_VIG_DEVICE_INFO info{};
    EXPECT_EQ(NET_VIG_Login_V30("127.0.0.1", device.Port(), "viewer", "wrong", &info), -1);
    EXPECT_EQ(NET_VIG_GetLastError(), 1u);
    const LONG user = NET_VIG_Login_V30("127.0.0.1", device.Port(), "viewer", "Pass-71", &info);
    EXPECT_GE(user, 0) << NET_VIG_GetLastError();
    EXPECT_EQ(info.byChanNum, 3);
    EXPECT_TRUE(NET_VIG_Logout_V30(user));
    NET_VIG_Cleanup();
    unsetenv("BREVANT_SECRETS_FILE");
    EXPECT_EQ(device.Stop(), 0);
}

// Each channel's file is one recording that began an hour before the start (device time is local
// time): the record-file search finds it by its channel and a range that covers it, nothing else.
TEST(DevSimProgram, RecordingsAreFoundByChannelAndTime) {
    PrivateSecrets secrets;
    DevSimProcess device;
    std::string error;
    ASSERT_TRUE(device.Start({"--port", "0", "--secrets", secrets.Path()}, &error)) << error;
    ASSERT_EQ(setenv("BREVANT_SECRETS_FILE", secrets.Path().c_str(), 1), 0);
    ASSERT_TRUE(NET_VIG_Init());
    const LONG user = NET_VIG_Login_V30("127.0.0.1", device.Port(), "admin", "12345", nullptr);
    ASSERT_GE(user, 0) << NET_VIG_GetLastError();
    const auto local = [](time_t at) {
        struct tm t {};
        localtime_r(&at, &t);
        return NET_VIG_SEARCH_TIME{(DWORD)t.tm_year + 1900, (DWORD)t.tm_mon + 1, (DWORD)t.tm_mday,
                                   (DWORD)t.tm_hour,        (DWORD)t.tm_min,     (DWORD)t.tm_sec};
    };
    const time_t now = time(nullptr);
    const struct {
        LONG channel;
        time_t from, to;
        const char *found;  // the name's start, or null for none
    } cases[] = {
        {1, now - 86400, now, "ch01_"},
        {2, now - 86400, now, "ch02_"},
        {3, now - 86400, now, nullptr},
        {1, now - 3 * 86400, now - 2 * 86400, nullptr},
        {1, now - 1800, now, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channel);
        NET_VIG_SEARCH_TIME from = local(c.from), to = local(c.to);
        const LONG find = NET_VIG_FindFile(user, c.channel, 0xFF, &from, &to);
        ASSERT_GE(find, 0) << NET_VIG_GetLastError();
        std::vector<std::string> names;
        LONG status;
        NET_VIG_FINDDATA data{};
        while ((status = NET_VIG_FindNextFile(find, &data)) == NET_VIG_ISFINDING || status == NET_VIG_FILE_SUCCESS)
            if (status == NET_VIG_FILE_SUCCESS) names.emplace_back(data.sFileName);
        EXPECT_TRUE(NET_VIG_FindClose(find));
        if (c.found) {
            EXPECT_EQ(status, NET_VIG_NOMOREFILE);
            ASSERT_EQ(names.size(), 1u);
            EXPECT_EQ(names[0].rfind(c.found, 0), 0u) << names[0];
        } else {
            EXPECT_EQ(status, NET_VIG_FILE_NOFIND);
            EXPECT_TRUE(names.empty());
        }
    }
    EXPECT_TRUE(NET_VIG_Logout_V30(user));
    NET_VIG_Cleanup();
    unsetenv("BREVANT_SECRETS_FILE");
    EXPECT_EQ(device.Stop(), 0);
}

// Faults of the command line and of the start are reported, with a non-zero exit.
TEST(DevSimProgram, BadStartsEndWithAnError) {
    PrivateSecrets secrets;
    const std::string missing = secrets.Dir() + "/none.conf";
    const struct {
        std::vector<std::string> args;
        const char *why;
    } cases[] = {
        {{"--port", "70000"}, "port out of range"},
        {{"--port", "0", "--colour", "blue"}, "unknown option"},
        {{"--port", "0", "--secrets", missing}, "no secrets file"},
        {{"--port", "0", "--secrets", secrets.Path(), "--channel", secrets.Dir() + "/none.ps"}, "no recording"},
        {{"--port", "0", "--secrets", secrets.Path(), "--address", "::1", "--rtsp"}, "RTSP on IPv6"},
        {{"--script", secrets.Path(), "--rtsp"}, "a script with a device option"},
    };
    for (const auto &c : cases) {
        DevSimProcess device;
        std::string error;
        EXPECT_FALSE(device.Start(c.args, &error, kWaitMs)) << c.why;
        EXPECT_GT(device.Stop(), 0) << c.why;
    }
}

}  // namespace
