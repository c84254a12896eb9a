// A live view through the exports against a simulated live device: start
// over TCP with a stream callback, the stream header then the stream, a PTZ
// command on the live link as the device logs it, and the stop; and a live
// view shown in a window by the play-control library.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Brevant.h"
#include "DevSimLive.h"
#include "VvWindow.h"
#include "common/WaitDeadline.h"
#include "LoginTestUtil.h"
#include "module/preview/NetPreviewSession.h"

namespace {

using logintest::Hex;
using logintest::LastError;

struct StreamCount {
    std::atomic<int> headers{0};
    std::atomic<uint64_t> bytes{0};
};

void OnData(LONG, DWORD type, BYTE *, DWORD length, void *user) {
    StreamCount *count = static_cast<StreamCount *>(user);
    if (type == 1) ++count->headers;
    if (type == 2) count->bytes += length;
}

class PreviewLiveDeviceTest : public logintest::LoginTest {
protected:
    std::shared_ptr<devsim::LiveDevice> StartLiveDevice(uint32_t sliceMs) {
        EXPECT_EQ(InstallNetPreviewSession(), 0);
        // The device streams its main stream over the private protocol (a main-stream
        // protocol byte of 0xF0 would announce RTSP).
        devsim::LoginConfig login;
        login.content[58] = 0x0F;
        StartDevice(login);
        devsim::LiveConfig config;
        config.deviceAddress = "127.0.0.1";
        config.sliceMs = sliceMs;
        auto live = devsim::LiveDevice::Create(config);
        devsim::LiveChannel channel;
        channel.file = VV_BINARY_DIR "/media/ceiling_512.ps";
        std::string error;
        EXPECT_TRUE(live->SetChannel(1, channel, &error)) << error;
        live->Install(*m_sim);
        return live;
    }
};

TEST_F(PreviewLiveDeviceTest, StartPtzOnTheLiveLinkAndStop) {
    auto live = StartLiveDevice(20);

    const LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
    ASSERT_GE(u, 0) << LastError();
    StreamCount count;
    NET_VIG_PREVIEW_CLIENT_INFO info = {1, 0, nullptr, nullptr};
    const LONG h = NET_VIG_RealPlay_V30(u, &info, &OnData, &count, TRUE);
    ASSERT_GE(h, 0) << LastError();
    for (int i = 0; i < 200 && count.bytes.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(count.headers.load(), 1);
    EXPECT_GT(count.bytes.load(), 0u);

    ASSERT_TRUE(NET_VIG_PTZControl_EX(h, 21, 1)) << LastError();
    ASSERT_TRUE(live->WaitForEvents(1, 2000));
    bool seen = false;
    for (const devsim::LiveEvent &e : live->Events()) {
        if (e.kind != devsim::LiveEvent::Ptz) continue;
        seen = true;
        EXPECT_EQ(e.command, 0x30200u);
        EXPECT_EQ(e.content, Hex("00000001 FFFFFFEA"));
    }
    EXPECT_TRUE(seen);

    EXPECT_TRUE(NET_VIG_StopRealPlay(h)) << LastError();
    EXPECT_EQ(NET_VIG_PTZControl_EX(h, 21, 1), FALSE);
    EXPECT_EQ(LastError(), 12);
    live->Stop();
}

// The play-control library decodes the stream and presents the pictures in the
// application's window; after the stop nothing more reaches the window.
TEST_F(PreviewLiveDeviceTest, StreamShownInTheApplicationsWindow) {
    ASSERT_EQ(GetGlobalCtrl()->SetVidmoctlPath(VV_BINARY_DIR "/lib/libvidmoctl.so"), 0);
    auto live = StartLiveDevice(60000);
    const LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
    ASSERT_GE(u, 0) << LastError();
    HWND window = VvMemoryWindow_Create(256, 256);
    ASSERT_NE(window, nullptr);
    NET_VIG_PREVIEW_CLIENT_INFO info = {1, 0, window, nullptr};
    const LONG h = NET_VIG_RealPlay_V30(u, &info, nullptr, nullptr, TRUE);
    ASSERT_GE(h, 0) << LastError();
    LONG port = NET_VIG_GetRealPlayerIndex(h);
    EXPECT_GE(port, 0) << LastError();
    const auto giveUp = WaitDeadline(20000);
    while (VvMemoryWindow_PresentCount(window) < 10 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(VvMemoryWindow_PresentCount(window), 10);
    // The fisheye picture fills the window: most of its circle is not the window's black.
    std::vector<BYTE> image(256 * 256 * 4);
    ASSERT_TRUE(VvMemoryWindow_CopyImage(window, image.data(), image.size()));
    int lit = 0;
    for (size_t i = 0; i < image.size(); i += 4) lit += image[i] + image[i + 1] + image[i + 2] > 60 ? 1 : 0;
    EXPECT_GT(lit, 256 * 256 / 2);

    EXPECT_TRUE(NET_VIG_StopRealPlay(h)) << LastError();
    const LONG presents = VvMemoryWindow_PresentCount(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(VvMemoryWindow_PresentCount(window), presents);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
    VvMemoryWindow_Destroy(window);
    live->Stop();
}

}  // namespace
