/*
 * The views over the real view controller and play-control library: a
 * generated ceiling recording plays in nine panes, the markers and view
 * numbers reach the panes' pictures, and a drag in a PTZ pane moves its view.
 * Skipped when the library, the sample media or a GPU device are missing.
 */
#include "ViewsTestSupport.h"

#include "playlayer/FecViewController.h"
#include "playlayer/VidmoctlLib.h"
#include "playlayer/VidmoctlProxy.h"
#include "views/FecViewsAdapter.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <filesystem>

namespace {

#if defined(REAL_VIDMOCTL_PATH) && defined(VV_MEDIA_DIR)

std::atomic<int> g_drawWidth{0};
std::atomic<int> g_drawHeight{0};

/* Notes the size of the library's image, then draws the markers as the player does. */
void CALLBACK RecordingMarkerCallBack(LONG port, HDC dc, void *user)
{
    g_drawWidth.store(dc ? dc->width : -1);
    g_drawHeight.store(dc ? dc->height : -1);
    CViewPanes::PTZMarkerDrawCallBack(port, dc, user);
}

bool HasDisplay()
{
    void *handle = dlopen(REAL_VIDMOCTL_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    const auto caps = reinterpret_cast<decltype(&Vidmo_GetCaps)>(dlsym(handle, "Vidmo_GetCaps"));
    const bool display = caps && (caps() & VIDMO_CAP_DISPLAY) != 0;
    dlclose(handle);
    return display;
}

/* Every pixel of the square (picture-static coordinates) carries the yellow blend: red and green at least 64 * 0.9. */
bool YellowBlendOver(const QImage &picture, const QRect &square)
{
    if (picture.isNull()) return false;
    for (int y = square.top(); y <= square.bottom(); ++y)
        for (int x = square.left(); x <= square.right(); ++x) {
            if (!picture.valid(x, y)) return false;
            const QRgb p = picture.pixel(x, y);
            if (qRed(p) < 58 || qGreen(p) < 58 || qBlue(p) > 200) return false;
        }
    return true;
}

TEST(ViewsMedia, MarkersShowOverTheSourceAndADragMovesAPtzView)
{
    const std::string media = std::string(VV_MEDIA_DIR) + "/ceiling_512.mp4";
    if (!std::filesystem::exists(REAL_VIDMOCTL_PATH)) GTEST_SKIP() << "play-control library not built";
    if (!std::filesystem::exists(media)) GTEST_SKIP() << "sample media not generated";
    if (!HasDisplay()) GTEST_SKIP() << "no GPU device for the display";
    std::string error;
    const std::shared_ptr<const CVidmoctlLib> lib = CVidmoctlLib::Load(REAL_VIDMOCTL_PATH, &error);
    ASSERT_TRUE(lib) << error;

    TestHost host;
    host.Start();
    {
        CFecViewController ctrl(lib);
        CFecViewsAdapter adapter(ctrl);
        host.controller = &adapter;
        host.viewMode = 4;
        host.placing = 3;

        // What StartPlay does.
        ASSERT_TRUE(ctrl.OpenLocalFile(media.c_str()));
        ASSERT_TRUE(ctrl.Play(host.views->PanePictureWnd(11)));
        ASSERT_TRUE(ctrl.InitFECPorts());
        HWND ptz[8];
        for (int i = 0; i < 8; ++i) ptz[i] = host.views->PanePictureWnd(2 + i);
        ctrl.SetPaneWindows(host.views->PanePictureWnd(1), host.views->PanePictureWnd(0), ptz);
        ASSERT_TRUE(ctrl.SetFECStat(3, 4));
        ASSERT_TRUE(host.views->AdjustViewPanePos());
        ASSERT_TRUE(ctrl.GetPlayProxy()->RegisterDrawFun(&RecordingMarkerCallBack, host.views.get()));
        ASSERT_TRUE(host.views->SetPTZDrawCallBack());

        // The source picture selected: every marker shows.
        const QPoint corner = PaneGeometry(host, 11).topLeft() + QPoint(3, 3);
        MousePress(host, corner);
        MouseRelease(host, corner);
        ASSERT_EQ(host.selectedPane, 11);

        CPictureStatic *source = host.panes[11]->PictureStatic();
        const auto squareOf = [&](int index) {
            const RECT r = host.views->PTZMarkerRect(index);
            // Pane coordinates to the picture static's, a few pixels inside the square.
            return QRect(r.left + 3 - 1, r.top + 3 - 1, 40 - 6, 40 - 6);
        };
        EXPECT_TRUE(ProcessUntil(
            [&] {
                const QImage picture = source->FrameCopy();
                for (int i = 0; i < 8; ++i)
                    if (!YellowBlendOver(picture, squareOf(i))) return false;
                return true;
            },
            60000));
        EXPECT_EQ(g_drawWidth.load(), 800);
        EXPECT_EQ(g_drawHeight.load(), 640);

        // A drag in the pane of PTZ view 3 moves that view.
        PTZ_POSITION before{0, 0};
        ASSERT_TRUE(ctrl.GetPTZParam(2, &before, 3));
        const QPoint start = PaneCentre(host, 4);
        MousePress(host, start);
        MouseMove(host, start + QPoint(-20, -15));
        MouseRelease(host, start + QPoint(-20, -15));
        PTZ_POSITION after{0, 0};
        ASSERT_TRUE(ctrl.GetPTZParam(2, &after, 3));
        EXPECT_TRUE(after.fX != before.fX || after.fY != before.fY)
            << before.fX << "," << before.fY << " -> " << after.fX << "," << after.fY;

        ctrl.GetPlayProxy()->Stop();
        ctrl.GetPlayProxy()->Close();
        host.controller = nullptr;
    }
}

#endif

} // namespace
