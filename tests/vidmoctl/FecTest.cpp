// Fisheye correction through the renderer: a PTZ sub-port aimed at a known
// grid cell of the generated scene shows that cell's colour; sub-port life,
// parameter blocks, windows and draw callbacks; PTZ positions that stand
// after the zoom widens.
#include "Scene.h"
#include "VidmoTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

using namespace vidmotest;

namespace {

class Fec : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so a machine without a device
        // reports skipped tests, not failed ones.
        if (!Renderable()) GTEST_SKIP() << "no GPU device";
    }
    // Opens the file and shows frame 0, held.
    void Open(const char *file) {
        // A fatal assertion needs a function that returns void, and it ends this helper, not the
        // test that called it.
        ASSERT_TRUE(Vidmo_OpenFile(p.port, Media(file).c_str()));
        ASSERT_TRUE(Vidmo_Play(p.port, main.hwnd));
        ASSERT_TRUE(Vidmo_Pause(p.port, 1));
        // The held player still has to show its first frame. Waiting for the count to reach 1
        // gives the correction a picture to work on before any view is checked.
        ASSERT_TRUE(WaitFor([&] { return Vidmo_GetPlayedFrames(p.port) >= 1; }));
        ASSERT_TRUE(Vidmo_FEC_Enable(p.port));
    }
    // Sets the block and waits until the view window was presented again.
    bool Apply(LONG sub, VIDMO_FEC_PARAM &param) {
        // The count is taken before the block is set. Read afterwards, it could already include
        // the new present, and the wait would run out on a held picture.
        const LONG before = view.Presents();
        // A refused block returns at once, so a caller that sees false can still ask for the
        // port's last error.
        if (!Vidmo_FEC_SetParam(p.port, sub, &param)) return false;
        return WaitFor([&] { return view.Presents() > before; });
    }
    PortGuard p;
    MemoryWindow main{200, 160};
    MemoryWindow view{200, 160};
};

// One aimed view: the file to open, the placing given to the sub-port, the mount used to find the
// cell in the picture, and the cell as surface, column, row. Placing and mount are separate, so a
// ceiling picture can also be viewed with placing 2.
struct AimCase {
    const char *file;
    DWORD place;
    mediagen::Mount mount;
    mediagen::Cell cell;
};

class FecAim : public Fec, public ::testing::WithParamInterface<AimCase> {};

TEST_P(FecAim, PtzViewAimedAtACellShowsItsColour) {
    const AimCase c = GetParam();
    Open(c.file);
    LONG sub = -1;
    ASSERT_TRUE(Vidmo_FEC_GetPort(p.port, &sub, c.place, VIDMO_FEC_CORRECT_PTZ));
    ASSERT_TRUE(Vidmo_FEC_SetWnd(p.port, sub, view.hwnd));
    double fx, fy;
    // The centre comes back as fractions of the picture, the same unit as the PTZ position, so it
    // goes into the block unscaled.
    ASSERT_TRUE(mediagen::CellCentreInPicture(c.mount, c.cell, &fx, &fy));
    VIDMO_FEC_PARAM param{};
    // The flags choose which fields count. The rest of the zeroed block is ignored, so a zero
    // there is not taken as a new value.
    param.nUpdateType = VIDMO_FEC_UPDATE_ZOOM | VIDMO_FEC_UPDATE_PTZ;
    param.fZoom = 0.6f;
    param.fPTZX = float(fx);
    param.fPTZY = float(fy);
    ASSERT_TRUE(Apply(sub, param)) << Vidmo_GetLastError(p.port);
    // the first present after binding a window clears it; wait for the view itself
    const mediagen::Rgb want = mediagen::CellColour(c.cell);
    double bgr[3];
    // The result of the wait is not used: bgr keeps the last sample, and the checks below then
    // report the colour actually seen, channel by channel.
    WaitFor([&] {
        // (100, 80) is the middle of the 200 x 160 window, where the aimed position must appear.
        // The mean is in B, G, R order, so index 2 is compared with r.
        view.Mean(100, 80, 4, bgr);
        return std::fabs(bgr[2] - want.r) < 30 && std::fabs(bgr[1] - want.g) < 30 && std::fabs(bgr[0] - want.b) < 30;
    }, 3000);
    EXPECT_NEAR(bgr[2], want.r, 30) << "cell " << c.cell.surface << "/" << c.cell.col << "," << c.cell.row;
    EXPECT_NEAR(bgr[1], want.g, 30);
    EXPECT_NEAR(bgr[0], want.b, 30);
    // Placing, correction and sub-port number were zero in the block that was sent, so the values
    // read here must come from the sub-port itself.
    VIDMO_FEC_PARAM read{};
    ASSERT_TRUE(Vidmo_FEC_GetParam(p.port, sub, &read));
    EXPECT_EQ(read.nPlaceType, c.place);
    EXPECT_EQ(read.nCorrectType, DWORD(VIDMO_FEC_CORRECT_PTZ));
    EXPECT_FLOAT_EQ(read.fPTZX, float(fx));
    EXPECT_FLOAT_EQ(read.fZoom, 0.6f);
    EXPECT_EQ(read.nSubPort, sub);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, FecAim,
    ::testing::Values(AimCase{"ceiling_512.mp4", 3, mediagen::Mount::Ceiling, {0, 3, 3}},
                      AimCase{"ceiling_512.mp4", 3, mediagen::Mount::Ceiling, {0, 5, 2}},
                      AimCase{"ceiling_512.mp4", 3, mediagen::Mount::Ceiling, {0, 2, 5}},
                      AimCase{"ceiling_512.mp4", 2, mediagen::Mount::Ceiling, {0, 4, 3}},
                      AimCase{"wall_512_audio.mp4", 1, mediagen::Mount::Wall, {1, 3, 1}},
                      AimCase{"wall_512_audio.mp4", 1, mediagen::Mount::Wall, {1, 5, 1}},
                      AimCase{"wall_512_audio.mp4", 1, mediagen::Mount::Wall, {1, 4, 2}}));

// The player gives each wall PTZ view its position while the zoom is still the
// creation value and then widens the zoom to 0.01, at which a view aimed at a
// corner position would leave the circle. The position stands (a zoom change is
// not checked against it), so each corner view looks at its own corner: its
// middle shows the scene's colour at that point of the picture.
TEST_F(Fec, WallCornerViewsKeepTheirPositionsWhenTheZoomWidens) {
    Open("wall_512_audio.mp4");
    const int size = 512;
    // The expected colours come from the same scene drawn in memory, at the size used below to
    // turn a position into a pixel.
    const std::vector<mediagen::Rgb> picture = mediagen::RenderFisheye(mediagen::Mount::Wall, size);
    // All four positions lie inside the circle of radius 0.5 about (0.5, 0.5): the farthest,
    // (0.72, 0.72), is about 0.31 from the centre.
    const struct {
        float x, y;
    } corners[] = {{0.72f, 0.3f}, {0.72f, 0.72f}, {0.3f, 0.72f}, {0.3f, 0.3f}};
    std::vector<LONG> subs;
    std::vector<std::unique_ptr<MemoryWindow>> windows;
    for (const auto &c : corners) {
        LONG sub = -1;
        ASSERT_TRUE(Vidmo_FEC_GetPort(p.port, &sub, 1, VIDMO_FEC_CORRECT_PTZ));
        VIDMO_FEC_PARAM param{};
        // Only the position is flagged, so it is checked against the zoom the sub-port was created
        // with. Sending both together, or the zoom first, would test another case.
        param.nUpdateType = VIDMO_FEC_UPDATE_PTZ;
        param.fPTZX = c.x;
        param.fPTZY = c.y;
        ASSERT_TRUE(Vidmo_FEC_SetParam(p.port, sub, &param)) << c.x << "," << c.y;
        // Clearing the block drops the PTZ flag, so the second call changes the zoom without
        // offering the position again.
        param = {};
        param.nUpdateType = VIDMO_FEC_UPDATE_ZOOM;
        param.fZoom = 0.01f;
        ASSERT_TRUE(Vidmo_FEC_SetParam(p.port, sub, &param));
        // Each window is held by pointer, so it stays in place when the vector grows while the
        // sub-port goes on drawing into its handle.
        windows.push_back(std::make_unique<MemoryWindow>(200, 160));
        ASSERT_TRUE(Vidmo_FEC_SetWnd(p.port, sub, windows.back()->hwnd));
        subs.push_back(sub);
    }
    for (size_t i = 0; i < subs.size(); ++i) {
        // Row times width plus column, both cut to whole pixels: (0.72, 0.3) gives column 368 and
        // row 153, so index 153 * 512 + 368 = 78704.
        const mediagen::Rgb want = picture[size_t(corners[i].y * size) * size + size_t(corners[i].x * size)];
        double bgr[3];
        WaitFor([&] {
            windows[i]->Mean(100, 80, 2, bgr);
            return std::fabs(bgr[2] - want.r) < 30 && std::fabs(bgr[1] - want.g) < 30 && std::fabs(bgr[0] - want.b) < 30;
        });
        EXPECT_NEAR(bgr[2], want.r, 30) << "view at " << corners[i].x << "," << corners[i].y;
        EXPECT_NEAR(bgr[1], want.g, 30) << "view at " << corners[i].x << "," << corners[i].y;
        EXPECT_NEAR(bgr[0], want.b, 30) << "view at " << corners[i].x << "," << corners[i].y;
    }
}

// The draw callbacks are plain functions, so their results live in globals. They are atomic
// because the test polls them while drawing may go on in another thread.
std::atomic<int> gSubDraws{0}, gMainDraws{0};
std::atomic<LONG> gDrawWidth{0};
void CALLBACK SubDraw(void *, LONG, void *, HDC dc, LONG w, LONG) {
    // The width is stored before the counter rises, so a test that has seen a draw counted also
    // finds a width.
    gDrawWidth = w;
    if (dc) ++gSubDraws;
}
void CALLBACK MainDraw(LONG, HDC dc, void *user) {
    // Counting needs a non-null user pointer, which shows that the value given at registration
    // reaches the callback.
    if (dc && user) ++gMainDraws;
}

TEST_F(Fec, SubPortsPanoramasCallbacksAndRefusals) {
    LONG sub = -1;
    ASSERT_TRUE(Vidmo_OpenFile(p.port, Media("ceiling_512.mp4").c_str()));
    EXPECT_FALSE(Vidmo_FEC_GetPort(p.port, &sub, 3, VIDMO_FEC_CORRECT_PTZ));  // not enabled
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_ORDER));
    ASSERT_TRUE(Vidmo_RigisterDrawFun(p.port, MainDraw, this));
    ASSERT_TRUE(Vidmo_Play(p.port, main.hwnd));
    ASSERT_TRUE(Vidmo_Pause(p.port, 1));
    ASSERT_TRUE(Vidmo_FEC_Enable(p.port));
    EXPECT_FALSE(Vidmo_FEC_GetPort(p.port, &sub, 1, VIDMO_FEC_CORRECT_180));  // no wall 180
    EXPECT_FALSE(Vidmo_FEC_GetPort(p.port, &sub, 4, VIDMO_FEC_CORRECT_PTZ));
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_PARA_OVER));
    // the player's set: 29 sub-ports of all three placings fit
    std::vector<LONG> subs;
    // Three placings times ten corrections, less the wall 180 view, make 29. The order fixes the
    // indices used below: 0 is the ceiling 360 view, 1 the ceiling 180 view, and 2 to 9 are
    // ceiling PTZ views.
    for (DWORD place : {3u, 1u, 2u})
        for (DWORD correct : {0x300u, 0x200u, 0x100u, 0x100u, 0x100u, 0x100u, 0x100u, 0x100u, 0x100u, 0x100u}) {
            if (place == 1 && correct == 0x200) continue;
            LONG s = -1;
            ASSERT_TRUE(Vidmo_FEC_GetPort(p.port, &s, place, correct));
            subs.push_back(s);
        }
    EXPECT_EQ(subs.size(), 29u);
    MemoryWindow pano(200, 160);
    ASSERT_TRUE(Vidmo_FEC_SetWnd(p.port, subs[0], pano.hwnd));  // ceiling 360
    ASSERT_TRUE(Vidmo_FEC_SetWnd(p.port, subs[2], view.hwnd));  // ceiling PTZ
    ASSERT_TRUE(Vidmo_FEC_SetCallBack(p.port, subs[2], SubDraw, this));
    VIDMO_FEC_PARAM param{};
    param.nUpdateType = VIDMO_FEC_UPDATE_WIDESCAN;
    param.fWideScanOffset = 1.0f;
    ASSERT_TRUE(Vidmo_FEC_SetParam(p.port, subs[0], &param));
    ASSERT_TRUE(WaitFor([&] { return pano.Presents() > 0 && gSubDraws.load() > 0 && gMainDraws.load() > 0; }));
    // The callback draws at the back buffer's width of 800, although the bound window is 200 wide.
    EXPECT_EQ(gDrawWidth.load(), 800);
    // refusals keep the old values
    const struct {
        const char *what;
        DWORD flags;
        float x, y, zoom;
        DWORD error;
    } bad[] = {
        {"unknown flag", 0x10, 0.5f, 0.5f, 0.5f, VIDMO_ERR_PARA_OVER},
        {"outside the circle", VIDMO_FEC_UPDATE_PTZ, 0.95f, 0.95f, 0.5f, VIDMO_ERR_UPDATE},
        {"zoom above 1", VIDMO_FEC_UPDATE_ZOOM, 0.5f, 0.5f, 1.5f, VIDMO_ERR_UPDATE},
        {"zoom 0", VIDMO_FEC_UPDATE_ZOOM, 0.5f, 0.5f, 0.0f, VIDMO_ERR_UPDATE},
    };
    for (const auto &b : bad) {
        VIDMO_FEC_PARAM q{};
        q.nUpdateType = b.flags;
        q.fPTZX = b.x;
        q.fPTZY = b.y;
        q.fZoom = b.zoom;
        EXPECT_FALSE(Vidmo_FEC_SetParam(p.port, subs[2], &q)) << b.what;
        EXPECT_EQ(Vidmo_GetLastError(p.port), b.error) << b.what;
    }
    param = {};
    param.nUpdateType = VIDMO_FEC_UPDATE_PTZ;
    EXPECT_FALSE(Vidmo_FEC_SetParam(p.port, subs[0], &param));  // a panorama has no PTZ position
    VIDMO_FEC_PARAM read{};
    ASSERT_TRUE(Vidmo_FEC_GetParam(p.port, subs[2], &read));
    // No block has been accepted for this sub-port yet, so its creation values must still be
    // there. A refusal that stored part of its block would show here.
    EXPECT_FLOAT_EQ(read.fPTZX, 0.5f);
    EXPECT_FLOAT_EQ(read.fZoom, 0.5f);
    EXPECT_FLOAT_EQ(read.fCircleRight, 1.0f);
    // circle: shared by the port's sub-ports
    param = {};
    param.nUpdateType = VIDMO_FEC_UPDATE_CIRCLE;
    param.fCircleLeft = 0.05f;
    param.fCircleRight = 0.95f;
    param.fCircleTop = 0.05f;
    param.fCircleBottom = 0.95f;
    ASSERT_TRUE(Vidmo_FEC_SetParam(p.port, subs[0], &param));
    // The circle was set through sub-port 0 and is read through another one.
    ASSERT_TRUE(Vidmo_FEC_GetParam(p.port, subs[5], &read));
    EXPECT_FLOAT_EQ(read.fCircleLeft, 0.05f);
    // The right edge now lies left of the left edge at 0.05, which leaves no circle.
    param.fCircleRight = 0.0f;
    EXPECT_FALSE(Vidmo_FEC_SetParam(p.port, subs[0], &param));
    // scan and drag answer without applying
    float x = 0, y = 0;
    EXPECT_TRUE(Vidmo_FEC_Scan(p.port, subs[2], 0.1f, &x, &y, 3));
    EXPECT_FALSE(Vidmo_FEC_Scan(p.port, subs[2], 0.1f, &x, &y, 1));  // wrong placing
    EXPECT_FALSE(Vidmo_FEC_Scan(p.port, subs[2], 0.1f, nullptr, &y, 3));
    EXPECT_TRUE(Vidmo_FEC_PTZ2Window(p.port, subs[2], 0.6f, 0.4f, 0.5f, 0.5f, 0.6f, 0.5f, &x, &y));
    // hiding and deleting
    ASSERT_TRUE(Vidmo_FEC_SetWnd(p.port, subs[2], nullptr));
    ASSERT_TRUE(Vidmo_FEC_DelPort(p.port, subs[2]));
    EXPECT_FALSE(Vidmo_FEC_GetParam(p.port, subs[2], &read));
    EXPECT_FALSE(Vidmo_FEC_DelPort(p.port, 40));
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_PARA_OVER));
    // Disabling drops the remaining sub-ports. After enabling again the numbers start over at 1,
    // so numbers kept from before must not be reused.
    ASSERT_TRUE(Vidmo_FEC_Disable(p.port));
    EXPECT_FALSE(Vidmo_FEC_GetParam(p.port, subs[0], &read));
    ASSERT_TRUE(Vidmo_FEC_Enable(p.port));
    ASSERT_TRUE(Vidmo_FEC_GetPort(p.port, &sub, 3, VIDMO_FEC_CORRECT_360));
    EXPECT_EQ(sub, 1);
}

}  // namespace
