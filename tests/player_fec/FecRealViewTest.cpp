// The view controller over the real play-control library and renderer, with memory windows:
// its sub-ports accept the initial positions and zoom, a PTZ view aimed at a cell of the generated
// scene shows that cell's colour, cruise turns a view, and a live stream from the device simulator
// reaches the picture window.
#include "Brevant.h"
#include "FecTestSupport.h"
#include "Scene.h"
#include "VvWindow.h"
#include "common/MemoryWindow.h"
#include "common/PrivateSecrets.h"
#include "common/SimulatedLiveDevice.h"

#include <stdlib.h>

#include <cmath>
#include <vector>

namespace {

#ifdef REAL_VIDMOCTL_PATH

std::string Media(const char *name) { return std::string(VV_BINARY_DIR) + "/media/" + name; }

// The real library as the player binds it; its capability query for the skip decision.
class FecRealLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        lib = CVidmoctlLib::Load(REAL_VIDMOCTL_PATH, &error);
        ASSERT_TRUE(lib) << error;
        m_handle = dlopen(REAL_VIDMOCTL_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr);
        auto caps = reinterpret_cast<LONG(WINAPI *)(void)>(dlsym(m_handle, "Vidmo_GetCaps"));
        ASSERT_NE(caps, nullptr);
        if ((caps() & VIDMO_CAP_FISHEYE) == 0) GTEST_SKIP() << "no GPU device";
        // Sound goes to ALSA's null device.
        setenv("VIDMO_SOUND_DEVICE", "null", 1);
    }
    void TearDown() override
    {
        if (m_handle) dlclose(m_handle);
    }

    // Plays the file into the main window and makes every sub-port; the PTZ panes are `ptz`.
    void Start(CFecViewController &ctl, const char *file)
    {
        ASSERT_TRUE(ctl.CheckLocalFile(Media(file).c_str()));
        ASSERT_TRUE(ctl.OpenLocalFile(Media(file).c_str()));
        ASSERT_TRUE(ctl.Play(main.hwnd));
        ASSERT_TRUE(Eventually([&] { return main.Presents() > 0; }));
        ASSERT_TRUE(ctl.InitFECPorts());
        HWND windows[8];
        for (int j = 0; j < 8; ++j) windows[j] = ptz[j].hwnd;
        ctl.SetPaneWindows(pano180.hwnd, pano360.hwnd, windows);
    }

    std::shared_ptr<const CVidmoctlLib> lib;
    MemoryWindow main{200, 160};
    MemoryWindow pano360{200, 160};
    MemoryWindow pano180{200, 160};
    MemoryWindow ptz[8] = {{200, 160}, {200, 160}, {200, 160}, {200, 160},
                           {200, 160}, {200, 160}, {200, 160}, {200, 160}};

private:
    void *m_handle = nullptr;
};

struct AimCase {
    const char *file;
    int place;
    mediagen::Mount mount;
    mediagen::Cell cell;
    int mode;
    int view;
};

class FecRealAim : public FecRealLibrary, public ::testing::WithParamInterface<AimCase> {};

TEST_P(FecRealAim, APTZViewAimedAtACellShowsItsColour)
{
    const AimCase c = GetParam();
    CFecViewController ctl(lib);
    Start(ctl, c.file);
    ASSERT_TRUE(ctl.SetFECStat(c.place, c.mode));

    // The initial positions and zoom were taken by the library.
    for (int j = 0; j < 8; ++j) {
        PTZ_POSITION pos{};
        ASSERT_TRUE(ctl.GetPTZParam(j, &pos, c.place));
        EXPECT_GT(pos.fX, 0.25f);
        EXPECT_LT(pos.fX, 0.75f);
    }

    double fx, fy;
    ASSERT_TRUE(mediagen::CellCentreInPicture(c.mount, c.cell, &fx, &fy));
    const PTZ_POSITION aim{static_cast<float>(fx), static_cast<float>(fy)};
    ASSERT_TRUE(ctl.UpdatePTZParam(c.place, &aim, c.view));
    // Zoom in from the widest view with the zoom-in button at speed 5: 0.01 + 12 x 0.05.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(ctl.SetPTZZoom(c.view + 2, -1, c.place, 5)) << i;
    PTZ_POSITION pos{};
    ASSERT_TRUE(ctl.GetPTZParam(c.view, &pos, c.place));
    EXPECT_EQ(pos.fX, aim.fX);
    EXPECT_EQ(pos.fY, aim.fY);

    const mediagen::Rgb want = mediagen::CellColour(c.cell);
    MemoryWindow &view = ptz[c.view];
    double bgr[3] = {};
    Eventually([&] {
        view.Mean(100, 80, 4, bgr);
        return std::fabs(bgr[2] - want.r) < 30 && std::fabs(bgr[1] - want.g) < 30 && std::fabs(bgr[0] - want.b) < 30;
    });
    EXPECT_NEAR(bgr[2], want.r, 30) << "cell " << c.cell.surface << "/" << c.cell.col << "," << c.cell.row;
    EXPECT_NEAR(bgr[1], want.g, 30);
    EXPECT_NEAR(bgr[0], want.b, 30);
    // A PTZ pane the mode does not show stays unpresented.
    if (c.mode == 3) {
        EXPECT_EQ(ptz[7].Presents(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, FecRealAim,
                         ::testing::Values(AimCase{"ceiling_512.mp4", 3, mediagen::Mount::Ceiling, {0, 3, 3}, 4, 0},
                                           AimCase{"ceiling_512.mp4", 2, mediagen::Mount::Ceiling, {0, 4, 3}, 3, 2},
                                           AimCase{"wall_512_audio.mp4", 1, mediagen::Mount::Wall, {1, 4, 2}, 3, 1}),
                         [](const ::testing::TestParamInfo<AimCase> &info) {
                             const AimCase &c = info.param;
                             return "Placing" + std::to_string(c.place) + "Cell" + std::to_string(c.cell.surface) + "_" +
                                    std::to_string(c.cell.col) + "_" + std::to_string(c.cell.row);
                         });

// Wall placing, nine panes: each corner PTZ view (views 1, 3, 5, 7) looks at the
// point of its initial position, not straight ahead: its middle shows the scene's
// colour there (the generator's picture is plain around those four points).
TEST_F(FecRealLibrary, WallCornerPanesLookAtTheirOwnCorners)
{
    CFecViewController ctl(lib);
    Start(ctl, "wall_512_audio.mp4");
    ASSERT_TRUE(ctl.SetFECStat(1, 4));
    const int size = 512;
    const std::vector<mediagen::Rgb> picture = mediagen::RenderFisheye(mediagen::Mount::Wall, size);
    for (int view : {1, 3, 5, 7}) {
        PTZ_POSITION pos{};
        ASSERT_TRUE(ctl.GetPTZParam(view, &pos, 1));
        const mediagen::Rgb want = picture[size_t(pos.fY * size) * size + size_t(pos.fX * size)];
        double bgr[3] = {};
        Eventually([&] {
            ptz[view].Mean(100, 80, 2, bgr);
            return std::fabs(bgr[2] - want.r) < 30 && std::fabs(bgr[1] - want.g) < 30 && std::fabs(bgr[0] - want.b) < 30;
        });
        EXPECT_NEAR(bgr[2], want.r, 30) << "view " << view << " at " << pos.fX << "," << pos.fY;
        EXPECT_NEAR(bgr[1], want.g, 30) << "view " << view;
        EXPECT_NEAR(bgr[0], want.b, 30) << "view " << view;
    }
}

TEST_F(FecRealLibrary, CruiseTurnsAViewAndPanoramasShowInTheirPanes)
{
    CFecViewController ctl(lib);
    Start(ctl, "ceiling_512.mp4");
    ASSERT_TRUE(ctl.SetFECStat(3, 1));
    ASSERT_TRUE(Eventually([&] { return pano360.Presents() > 1; }));
    ASSERT_TRUE(ctl.SetFECStat(3, 2));
    ASSERT_TRUE(Eventually([&] { return pano180.Presents() > 1; }));
    float offset = 1.0f;
    ASSERT_TRUE(ctl.FEC_360WideScan(2, 3, 0.0f, 0.5f));
    ASSERT_TRUE(ctl.FEC_GetStart360WideScanOff(&offset, 3));
    EXPECT_FLOAT_EQ(offset, 0.5f);

    ASSERT_TRUE(ctl.SetFECStat(3, 4));
    PTZ_POSITION start{};
    ASSERT_TRUE(ctl.GetPTZParam(1, &start, 3));
    ctl.SetAllCruiseSpeeds(5);
    ASSERT_TRUE(ctl.StartPTZAutoCruise(3, 3, 4));
    ASSERT_TRUE(Eventually([&] {
        PTZ_POSITION now{};
        return ctl.GetPTZParam(1, &now, 3) && (now.fX != start.fX || now.fY != start.fY);
    }));
    ctl.StopPTZAutoCruise();
    EXPECT_FALSE(ctl.IsCruiseRunning());

    // The circle set is the circle read back.
    const float circle[4] = {0.05f, 0.95f, 0.05f, 0.95f};
    ASSERT_TRUE(ctl.SetCircleParam(circle));
    float read[4] = {};
    ASSERT_TRUE(ctl.GetCircleParam(read));
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(read[i], circle[i]);
    ASSERT_NE(ctl.GetPlayProxy(), nullptr);
    EXPECT_TRUE(ctl.GetPlayProxy()->Stop());
    EXPECT_TRUE(ctl.GetPlayProxy()->Close());
}

TEST_F(FecRealLibrary, ALiveStreamReachesThePictureWindow)
{
    PrivateSecrets secrets;
    ASSERT_EQ(setenv("BREVANT_SECRETS_FILE", secrets.Path().c_str(), 1), 0);
    ASSERT_TRUE(NET_VIG_Init());
    NET_VIG_SetConnectTime(2000, 1);
    NET_VIG_SetRecvTimeOut(2000);
    {
        // The device streams its main stream over the private protocol, not RTSP.
        SimulatedLiveDevice device;
        std::string error;
        ASSERT_TRUE(device.Start(secrets.Path(), Media("ceiling_512.ps"), &error)) << error;

        StreamLoginInfo login;
        login.sUserName = "admin";
        login.sPassword = "12345";
        login.wPort = device.Port();
        login.lChannel = 1;
        CFecViewController ctl(lib);
        ASSERT_TRUE(ctl.CheckRealStream("127.0.0.1", &login));
        ASSERT_TRUE(ctl.OpenRealStream("127.0.0.1", &login));
        ASSERT_TRUE(ctl.Play(main.hwnd));
        EXPECT_TRUE(Eventually([&] { return main.Presents() > 2; }));
        ASSERT_TRUE(ctl.InitFECPorts());
        HWND windows[8];
        for (int j = 0; j < 8; ++j) windows[j] = ptz[j].hwnd;
        ctl.SetPaneWindows(pano180.hwnd, pano360.hwnd, windows);
        ASSERT_TRUE(ctl.SetFECStat(3, 1));
        EXPECT_TRUE(Eventually([&] { return pano360.Presents() > 1; }));
        EXPECT_TRUE(ctl.GetPlayProxy()->Stop());
        EXPECT_TRUE(ctl.GetPlayProxy()->Close());
        EXPECT_EQ(device.Login().LogoutCount(), 2u);  // the check's login and the stream's
        device.StopStreams();
    }
    NET_VIG_Cleanup();
    unsetenv("BREVANT_SECRETS_FILE");
}

#endif

} // namespace
