// A live view in card mode on a real window: the emulated card presents the
// decoded pictures into its region of the window, and a screenshot of the
// window shows them there and nowhere else.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <functional>
#include <string>

#include "Brevant.h"
#include "Decaro.h"
#include "DevSimLive.h"
#include "LoginTestUtil.h"
#include "common/QtTestEnvironment.h"
#include "gdi/VvPresentWidget.h"
#include "module/player/HardDecodeCard.h"
#include "module/player/HardPlayerDLinker.h"
#include "module/preview/NetPreviewSession.h"

namespace {

// Filled during static initialisation, so the environment is registered before any test starts.
// GoogleTest takes ownership of the object. The pointer exists just to give the registering call a
// place to run.
[[maybe_unused]] ::testing::Environment *const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtTestEnvironment("test_player_card_screen"));

using logintest::LastError;

// Runs the event loop until the condition holds; false after the time-out.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs) {
    // The condition is tested before the clock, so one that already holds returns true without
    // handling an event. The time-out is read between rounds of event handling, so a false result
    // can come a little later than timeoutMs.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Share of pixels in r, from 0.0 to 1.0, whose red, green and blue add up to more than 60. RGB(20,
// 20, 20) sums to exactly 60 and counts as dark; RGB(21, 20, 20) counts as lit. The rectangle is
// clipped to the image first, so a null image or a region outside it gives 0.0 instead of a
// division by zero.
double LitShare(const QImage &img, const QRect &r) {
    const QRect area = r.intersected(img.rect());
    if (area.isEmpty()) return 0.0;
    int lit = 0;
    // QRect's bottom and right are the last row and column inside the rectangle, hence the
    // inclusive comparisons.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            lit += (qRed(p) + qGreen(p) + qBlue(p)) > 60 ? 1 : 0;
        }
    return static_cast<double>(lit) / (area.width() * area.height());
}

class CardScreenshotTest : public logintest::LoginTest {
protected:
    // Also runs after a failed ASSERT has left the test early. The live source may then still be
    // null, and the card may still be held, which the reference count tells. Both are dealt with
    // before the base fixture takes down its own part.
    void TearDown() override {
        if (m_live) m_live->Stop();
        if (GetHardPlayerLibRefCount() > 0) CardReleaseDecDevice();
        logintest::LoginTest::TearDown();
    }
    // Kept in the fixture rather than in the test body so that TearDown can stop it on every way
    // out.
    std::shared_ptr<devsim::LiveDevice> m_live;
};

TEST_F(CardScreenshotTest, LiveViewShownThroughTheEmulatedCard) {
    ASSERT_EQ(GetGlobalCtrl()->SetVidmoctlPath(VV_BINARY_DIR "/lib/libvidmoctl.so"), 0);
    ASSERT_EQ(GetGlobalCtrl()->SetDecaroPath(VV_BINARY_DIR "/lib/libdecaro.so"), 0);
    ASSERT_EQ(InstallNetPreviewSession(), 0);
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
    ASSERT_TRUE(m_live->SetChannel(1, channel, &error)) << error;
    m_live->Install(*m_sim);
    const LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
    ASSERT_GE(u, 0) << LastError();

    CVvPresentWidget widget;
    widget.resize(320, 240);
    widget.show();
    ASSERT_NE(widget.GetHwnd(), nullptr);
    ASSERT_TRUE(NET_VIG_InitDDraw_Card(widget.GetHwnd(), 0));
    LONG channels = 0;
    ASSERT_TRUE(NET_VIG_InitDevice_Card(&channels)) << LastError();
    ASSERT_EQ(channels, DECARO_EMU_CHANNELS);

    // Display channel 1 in the top right quarter of the window.
    NET_VIG_CARD_CLIENT_INFO info = {1, 0, nullptr, {0, 0}, {160, 0, 160, 120}};
    // The handle is checked with >= 0, as the login was, so zero counts as a success.
    const LONG h = NET_VIG_RealPlay_Card_V30(u, &info, 1, 0, TRUE, nullptr, nullptr);
    ASSERT_GE(h, 0) << LastError();
    QImage shot;
    // The same four numbers as in the client info. In the 320 x 240 window they cover x 160..319
    // and y 0..119.
    const QRect region(160, 0, 160, 120);
    const bool lit = WaitFor(
        [&] {
            // Below five painted pictures no grab is made and shot stays null. After that each
            // round overwrites shot, so the checks below look at the very image that met the
            // condition, or at the last one before the time-out.
            if (widget.PaintedCount() < 5) return false;
            shot = widget.grab().toImage();
            // The two outermost pixels on each side are left out, so the edge of the picture does
            // not weigh in the result.
            return LitShare(shot, region.adjusted(2, 2, -2, -2)) > 0.5;
        },
        30000);
    // Saved whether or not the wait succeeded, so a failed run also leaves its last grab to look
    // at.
    shot.save(QStringLiteral(VV_BINARY_DIR "/tests/player_card_screen/card-live-view.png"));
    EXPECT_TRUE(lit) << "the picture fills most of the channel's region";
    // Stops at x 155, four pixels short of the region, as the check below starts four rows under
    // it. Comparing with exactly 0.0 means a single lit pixel fails the test.
    EXPECT_EQ(LitShare(shot, QRect(0, 0, 156, 240)), 0.0) << "the left half stays black";
    EXPECT_EQ(LitShare(shot, QRect(160, 124, 160, 116)), 0.0) << "below the region stays black";

    EXPECT_TRUE(NET_VIG_StopRealPlay(h)) << LastError();
    EXPECT_TRUE(NET_VIG_ReleaseDevice_Card()) << LastError();
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

}  // namespace
