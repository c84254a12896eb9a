/*
 * Markers and view numbers drawn into the images the play-control library
 * hands to the draw callbacks.
 */
#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

/* A black image as the library hands it to a draw callback. */
struct Canvas {
    Canvas(int w, int h) : pixels(size_t(w) * h * 4, 0), dc{pixels.data(), w * 4, w, h} {}
    COLORREF At(int x, int y) const
    {
        const uint8_t *p = &pixels[size_t(y) * dc.pitch + size_t(x) * 4];
        return RGB(p[2], p[1], p[0]);
    }
    /* Pixels inside [x0, x1) x [y0, y1) that are not black. */
    int Painted(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(dc.height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(dc.width, x1); ++x) n += At(x, y) != 0 ? 1 : 0;
        return n;
    }
    std::vector<uint8_t> pixels;
    VV_DC dc;
};

/* Yellow at alpha 64 over black. */
constexpr COLORREF kBlendedYellow = RGB(64, 64, 0);

/* Nine panes, source picture (263 x 221) selected, every view at a point of its own. */
void NinePanesWithViews(TestHost &host)
{
    host.StartPlaying(4);
    const float points[8][2] = {{0.51f, 0.3f},  {0.72f, 0.3f},  {0.72f, 0.51f}, {0.72f, 0.72f},
                                {0.51f, 0.72f}, {0.3f, 0.72f},  {0.3f, 0.51f},  {0.3f, 0.3f}};
    for (int i = 0; i < 8; ++i) {
        host.fake.positions[i][0] = points[i][0];
        host.fake.positions[i][1] = points[i][1];
    }
    host.selectedPane = 11;
}

TEST(PtzMarkers, EveryMarkerIsAYellowSquareWithItsNumberAroundItsPoint)
{
    TestHost host;
    NinePanesWithViews(host);
    Canvas canvas(263, 221);
    CViewPanes::PTZMarkerDrawCallBack(0, &canvas.dc, host.views.get());

    // Marker 1 at (0.51, 0.3) of a 263 x 221 pane: (114, 46) to (154, 86).
    const RECT r = host.views->PTZMarkerRect(0);
    EXPECT_EQ(r.left, 114);
    EXPECT_EQ(r.top, 46);
    EXPECT_EQ(canvas.At(115, 84), kBlendedYellow);
    EXPECT_EQ(canvas.At(152, 84), kBlendedYellow);
    EXPECT_EQ(canvas.At(113, 60), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(130, 87), RGB(0, 0, 0));
    // The number: blue text under the yellow, in the middle of the square.
    int text = 0;
    for (int y = 46; y < 86; ++y)
        for (int x = 114; x < 154; ++x) {
            const COLORREF c = canvas.At(x, y);
            text += (c != kBlendedYellow && GetBValue(c) > 100) ? 1 : 0;
        }
    EXPECT_GT(text, 20);
    // All eight squares are drawn.
    for (int i = 0; i < 8; ++i) {
        const RECT m = host.views->PTZMarkerRect(i);
        EXPECT_EQ(canvas.At(m.left + 1, m.bottom - 2), kBlendedYellow) << "marker " << i;
    }

    // The library calls from a thread of its own; the picture is the same.
    Canvas other(263, 221);
    std::thread library([&] { CViewPanes::PTZMarkerDrawCallBack(0, &other.dc, host.views.get()); });
    library.join();
    EXPECT_EQ(other.pixels, canvas.pixels);
}

TEST(PtzMarkers, OnlyTheSelectedViewsMarkerAndOnlyThreeInFourPanes)
{
    TestHost host;
    NinePanesWithViews(host);
    host.selectedPane = 4; // PTZ view 3
    Canvas one(263, 221);
    CViewPanes::PTZMarkerDrawCallBack(0, &one.dc, host.views.get());
    const RECT r = host.views->PTZMarkerRect(2);
    EXPECT_EQ(one.Painted(0, 0, 263, 221), one.Painted(r.left, r.top, r.right, r.bottom));
    EXPECT_EQ(one.At(r.left + 1, r.bottom - 2), kBlendedYellow);

    host.viewMode = 3;
    host.views->AdjustViewPanePos();
    host.selectedPane = 11;
    Canvas three(396, 331);
    CViewPanes::PTZMarkerDrawCallBack(0, &three.dc, host.views.get());
    for (int i = 0; i < 3; ++i) {
        const RECT m = host.views->PTZMarkerRect(i);
        EXPECT_EQ(three.At(m.left + 1, m.bottom - 2), kBlendedYellow) << "marker " << i;
    }
    // Markers 4 to 8 are not drawn: the paint stays inside the three squares.
    int inside = 0;
    for (int i = 0; i < 3; ++i) {
        const RECT m = host.views->PTZMarkerRect(i);
        inside += three.Painted(m.left, m.top, m.right, m.bottom);
    }
    EXPECT_EQ(three.Painted(0, 0, 396, 331), inside);
}

TEST(PtzMarkers, NoMarkersOutsideThePtzModesOrWithoutAUser)
{
    TestHost host;
    NinePanesWithViews(host);
    Canvas canvas(263, 221);
    CViewPanes::PTZMarkerDrawCallBack(0, &canvas.dc, nullptr);
    EXPECT_EQ(canvas.Painted(0, 0, 263, 221), 0);
    host.viewMode = 1;
    CViewPanes::PTZMarkerDrawCallBack(0, &canvas.dc, host.views.get());
    EXPECT_EQ(canvas.Painted(0, 0, 263, 221), 0);
}

TEST(PtzMarkers, ALargerPictureIsMarkedWhereThePaneShowsTheSquare)
{
    TestHost host;
    NinePanesWithViews(host);
    // The library's picture is 800 x 640 and is shown scaled in the 263 x 221 pane.
    Canvas canvas(800, 640);
    CViewPanes::PTZMarkerDrawCallBack(0, &canvas.dc, host.views.get());
    const RECT r = host.views->PTZMarkerRect(0); // (114, 46) to (154, 86) in the pane
    const double sx = 800.0 / 263, sy = 640.0 / 221;
    EXPECT_EQ(canvas.At(int((r.left + 2) * sx), int((r.bottom - 2) * sy)), kBlendedYellow);
    EXPECT_EQ(canvas.At(int((r.left - 2) * sx), int((r.bottom - 2) * sy)), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(int((r.left + 2) * sx), int((r.bottom + 2) * sy)), RGB(0, 0, 0));
}

TEST(PtzViewNumbers, NumberAtTheTopLeftOfTheSelectedView)
{
    TestHost host;
    NinePanesWithViews(host);
    VIDMO_FEC_DRAW_CALLBACK view3 = CViewPanes::PTZViewDrawCallBack(2);
    ASSERT_NE(view3, nullptr);

    Canvas shown(800, 640);
    view3(host.views.get(), 7, nullptr, &shown.dc, 800, 640);
    EXPECT_GT(shown.Painted(0, 0, 30, 50), 10);
    EXPECT_EQ(shown.Painted(0, 0, 800, 640), shown.Painted(0, 0, 30, 50));
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 30; ++x)
            if (shown.At(x, y) != 0) {
                ASSERT_GT(GetBValue(shown.At(x, y)), GetRValue(shown.At(x, y)));
            }

    host.selectedPane = 3; // another view selected
    Canvas hidden(800, 640);
    view3(host.views.get(), 7, nullptr, &hidden.dc, 800, 640);
    EXPECT_EQ(hidden.Painted(0, 0, 800, 640), 0);
    view3(nullptr, 7, nullptr, &hidden.dc, 800, 640);
    EXPECT_EQ(hidden.Painted(0, 0, 800, 640), 0);
    host.selectedPane = 4;
    view3(host.views.get(), 7, nullptr, &hidden.dc, 800, 640);
    EXPECT_GT(hidden.Painted(0, 0, 30, 50), 10);
}

} // namespace
