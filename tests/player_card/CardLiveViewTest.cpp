// Live views in card mode against a simulated live device: the stream shown
// through the emulated card in its region of the display window, and a card
// that refuses the stream in the middle of a live view.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Brevant.h"
#include "CaptureWindow.h"
#include "DevSimLive.h"
#include "LoginTestUtil.h"
#include "QprLibrary.h"
#include "module/player/HardDecodeCard.h"
#include "module/player/HardPlayerDLinker.h"
#include "module/preview/NetPreviewSession.h"

namespace {

using logintest::LastError;

// Plays whole live views through the decode card: a simulated device streams a recording, the
// logged-in session feeds it to the card library, and the outcome is read from a capture window or
// from the fake's call counts. A test sets the library paths, logs in, opens the card and then
// starts the view. Teardown goes the other way: it stops the stream, releases the card, drops
// leftover references, frees the test's own library handle and leaves the login to the base class.
class CardLiveViewTest : public logintest::LoginTest {
protected:
    void TearDown() override {
        // The stream is stopped before the card is released. The pointer is null when a test ended
        // before its login.
        if (m_live) m_live->Stop();
        if (GetHardPlayerLibRefCount() > 0) CardReleaseDecDevice();
        while (GetHardPlayerLibRefCount() > 0) UnloadHardPlayerLib();
        if (m_fake) QPR_FreeLibrary(m_fake);
        logintest::LoginTest::TearDown();
    }
    // A device whose channel 1 streams the sample recording over the private protocol.
    LONG LoginToLiveDevice() {
        EXPECT_EQ(InstallNetPreviewSession(), 0);
        devsim::LoginConfig login;
        login.content[58] = 0x0F;
        StartDevice(login);
        devsim::LiveConfig config;
        config.deviceAddress = "127.0.0.1";
        config.sliceMs = 60000;
        m_live = devsim::LiveDevice::Create(config);
        devsim::LiveChannel channel;
        channel.file = VV_BINARY_DIR "/media/ceiling_512.ps";
        std::string error;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // the login id, which the callers check.
        EXPECT_TRUE(m_live->SetChannel(1, channel, &error)) << error;
        // The channel is set up before the live device is installed on the simulator, and both
        // come before the login.
        m_live->Install(*m_sim);
        return NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
    }

    std::shared_ptr<devsim::LiveDevice> m_live;
    QPR_HANDLE m_fake = nullptr;
};

TEST_F(CardLiveViewTest, StreamShownThroughTheEmulatedCard) {
    ASSERT_EQ(GetGlobalCtrl()->SetVidmoctlPath(VV_BINARY_DIR "/lib/libvidmoctl.so"), 0);
    ASSERT_EQ(GetGlobalCtrl()->SetDecaroPath(VV_BINARY_DIR "/lib/libdecaro.so"), 0);
    const LONG u = LoginToLiveDevice();
    ASSERT_GE(u, 0) << LastError();
    CaptureWindow window(320, 240);
    LONG channels = 0;
    ASSERT_TRUE(NET_VIG_InitDevice_Card(&channels)) << LastError();
    ASSERT_EQ(channels, DECARO_EMU_CHANNELS);
    ASSERT_TRUE(NET_VIG_InitDDraw_Card(window.Handle(), 0)) << LastError();

    // Display channel 2, shown at (160, 0) in a 160 x 120 region.
    NET_VIG_CARD_CLIENT_INFO info = {1, 0, nullptr, {0, 0}, {160, 0, 160, 120}};
    // The first member of info names the device's channel, 1, while the third argument names the
    // card's display channel, 2; the two are independent.
    const LONG h = NET_VIG_RealPlay_Card_V30(u, &info, 2, 0, TRUE, nullptr, nullptr);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(window.WaitForPresents(10)) << "pictures reach the window through the card";
    // The region is given as position and size but comes back as edges: right is 160 + 160 = 320
    // and bottom is 0 + 120 = 120.
    const RECT r = window.LastDestination();
    EXPECT_EQ(r.left, 160);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 120);
    // LitShare takes edges as well, so 160, 0, 320, 120 is exactly the region. The two zero checks
    // below cover the rest of the window.
    EXPECT_GT(window.LitShare(160, 0, 320, 120), 0.5) << "the fisheye picture fills most of the region";
    EXPECT_EQ(window.LitShare(0, 0, 160, 240), 0.0) << "the left half stays black";
    EXPECT_EQ(window.LitShare(160, 120, 320, 240), 0.0) << "below the region stays black";
    EXPECT_EQ(NET_VIG_GetChanHandle_Card(h), 0x102) << "the emulator's handle of channel 2";

    const std::string bmp = testing::TempDir() + "/card_live.bmp";
    ASSERT_TRUE(NET_VIG_CapturePicture_Card(h, bmp.c_str())) << LastError();
    std::ifstream file(bmp, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A bitmap's file header takes 14 bytes and its info header 40, so more than 54 bytes means
    // that pixel data follows.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");

    // A new display record moves the picture.
    NET_VIG_DISPLAY_PARA moved = {{0, 0, 0, 120, 160, 120}};
    ASSERT_TRUE(NET_VIG_ResetPara_Card(h, &moved)) << LastError();
    // The count is read after the move, and three more presents are awaited, so the check looks at
    // pictures shown since the change.
    const long shown = window.Presents();
    ASSERT_TRUE(window.WaitForPresents(shown + 3));
    EXPECT_GT(window.LitShare(0, 120, 160, 240), 0.5);

    EXPECT_TRUE(NET_VIG_StopRealPlay(h)) << LastError();
    EXPECT_EQ(GetHardPlayerLibRefCount(), 1) << "only the card's reference is left";
    EXPECT_TRUE(NET_VIG_ReleaseDevice_Card()) << LastError();
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

TEST_F(CardLiveViewTest, DisplayChannelOutsideTheCard) {
    ASSERT_EQ(GetGlobalCtrl()->SetDecaroPath(VV_BINARY_DIR "/outside-fakes/libfakedecaro.so"), 0);
    const LONG u = LoginToLiveDevice();
    ASSERT_GE(u, 0) << LastError();
    LONG channels = 0;
    ASSERT_TRUE(NET_VIG_InitDevice_Card(&channels));
    NET_VIG_CARD_CLIENT_INFO info = {1, 0, nullptr, {0, 0}, {0, 0, 16, 16}};
    // Valid display channels run from 0 to channels - 1, so the card's own count is the first
    // value past the end.
    for (LONG display : {LONG(-1), channels, LONG(1000)}) {
        SCOPED_TRACE(display);
        EXPECT_EQ(NET_VIG_RealPlay_Card_V30(u, &info, display, 0, TRUE, nullptr, nullptr), -1);
        EXPECT_EQ(LastError(), 17);
    }
    // No view was started, so there is none to stop; the open card is left to the teardown.
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// The card stops taking the stream: the live view keeps running and feeding,
// ends cleanly and gives the channel back.
TEST_F(CardLiveViewTest, CardRefusingTheStreamMidway) {
    const std::string path = VV_BINARY_DIR "/outside-fakes/libfakedecaro.so";
    ASSERT_EQ(GetGlobalCtrl()->SetDecaroPath(path.c_str()), 0);
    // A second handle on the file the library loads itself, so what is scripted here acts on the
    // card that the live view uses.
    m_fake = QPR_LoadLibrary(path.c_str());
    ASSERT_NE(m_fake, nullptr);
    auto setValue = reinterpret_cast<void (*)(const char *, int64_t)>(QPR_GetLibrarySymbol(m_fake, "FakeDecaro_SetValue"));
    auto waitCalls =
        reinterpret_cast<bool (*)(const char *, int32_t, int32_t)>(QPR_GetLibrarySymbol(m_fake, "FakeDecaro_WaitCalls"));
    auto callCount = reinterpret_cast<int32_t (*)(const char *)>(QPR_GetLibrarySymbol(m_fake, "FakeOutside_CallCount"));
    ASSERT_TRUE(setValue && waitCalls && callCount);
    const LONG u = LoginToLiveDevice();
    ASSERT_GE(u, 0) << LastError();
    ASSERT_TRUE(NET_VIG_InitDevice_Card(nullptr));
    NET_VIG_CARD_CLIENT_INFO info = {1, 0, nullptr, {0, 0}, {0, 0, 64, 64}};
    const LONG h = NET_VIG_RealPlay_Card_V30(u, &info, 0, 0, TRUE, nullptr, nullptr);
    ASSERT_GE(h, 0) << LastError();
    // Waits for two deliveries, so the refusal below hits a running stream and not its start.
    ASSERT_TRUE(waitCalls("HW_InputData", 2, 20000));
    // The scripted value is the number of bytes the card accepts; 0 means that it takes nothing.
    setValue("HW_InputData", 0);
    // Read after the switch to refusing, so the three further calls awaited next are all refused
    // ones. A delivery slipping in between only raises the starting count.
    const int32_t refusedFrom = callCount("HW_InputData");
    ASSERT_TRUE(waitCalls("HW_InputData", refusedFrom + 3, 20000)) << "the stream goes on being offered";
    // One reference belongs to the open card and one to the view's player; a refused stream must
    // not drop the player's.
    EXPECT_EQ(GetHardPlayerLibRefCount(), 2);
    EXPECT_TRUE(NET_VIG_StopRealPlay(h)) << LastError();
    // The refusals must not have stopped the player or closed its stream early, nor may stopping
    // the view do either twice.
    EXPECT_EQ(callCount("HW_Stop"), 1);
    EXPECT_EQ(callCount("HW_CloseStream"), 1);
    EXPECT_EQ(GetHardPlayerLibRefCount(), 1) << "the player's reference is given back";
    // The channel is free again.
    const LONG again = NET_VIG_RealPlay_Card_V30(u, &info, 0, 0, TRUE, nullptr, nullptr);
    EXPECT_GE(again, 0) << LastError();
    // A failed start returns a negative handle, which must not be passed on to the stop.
    if (again >= 0) {
        EXPECT_TRUE(NET_VIG_StopRealPlay(again));
    }
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

}  // namespace
