/*
 * Pane arrangement per view mode, on real panes of a 1024 x 768 window.
 * With the sidebar open (s = 219) the picture area is L = 231, A = 793,
 * B = 663: hA = 396, hB = 331, tA = 264, tB = 221.
 */
#include "ViewsTestSupport.h"

#include "VvWindow.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Real panes are arranged by AdjustViewPanePos and their rectangles compared with fixed pixel
// values. Each row of the case table sets the host's mode, placing, single-pane choice and sidebar
// width, and names the panes that must show; the parameterised test expects all others to be
// empty. Separate tests cover an unknown mode, destroyed panes and the state right after creation.
// The last one follows a picture from the window functions to the pane's painted output.
struct LayoutCase {
    const char *name;
    int mode;
    int placing;
    // When set, singlePane fills the whole area alone; otherwise singlePane has no effect on the
    // expected places.
    bool single;
    int singlePane;
    // Width in pixels, 0 when closed. The picture area starts at 12 plus this width, so 219 gives
    // 231.
    int sidebar;
    std::map<int, QRect> shown; /* every other pane is hidden (zero-sized) */
};

// The right and lower edges lose pixels to whole-number division. In the four-pane mode the
// columns are 396 and 395 wide, and in the nine-pane mode 264, 263 and 263, starting at 231, 495
// and 758. The 360 band is half the area high, 331, and starts a quarter of the height down: 31 +
// 165 = 196. Placing 1 takes the whole area instead.
const LayoutCase kCases[] = {
    {"original", 0, 2, false, 0, 219, {{11, QRect(231, 31, 792, 663)}}},
    {"original sidebar closed", 0, 2, false, 0, 0, {{11, QRect(12, 31, 1011, 663)}}},
    {"360 floor band", 1, 2, false, 0, 219, {{0, QRect(231, 196, 792, 331)}}},
    {"360 ceiling band", 1, 3, false, 0, 219, {{0, QRect(231, 196, 792, 331)}}},
    {"360 wall whole area", 1, 1, false, 0, 219, {{0, QRect(231, 31, 792, 663)}}},
    {"panorama 180", 2, 2, false, 0, 219, {{1, QRect(231, 31, 792, 663)}}},
    {"four panes",
     3, 2, false, 0, 219,
     {{11, QRect(231, 31, 396, 331)},
      {2, QRect(627, 31, 395, 331)},
      {4, QRect(231, 362, 396, 331)},
      {3, QRect(627, 362, 395, 331)}}},
    {"nine panes",
     4, 2, false, 0, 219,
     {{9, QRect(231, 31, 264, 221)},
      {2, QRect(495, 31, 263, 221)},
      {3, QRect(758, 31, 263, 221)},
      {8, QRect(231, 252, 264, 221)},
      {11, QRect(495, 252, 263, 221)},
      {4, QRect(758, 252, 263, 221)},
      {7, QRect(231, 473, 264, 221)},
      {6, QRect(495, 473, 263, 221)},
      {5, QRect(758, 473, 263, 221)}}},
    {"nine panes one alone", 4, 2, true, 5, 219, {{5, QRect(231, 31, 792, 663)}}},
    {"four panes one alone", 3, 1, true, 3, 219, {{3, QRect(231, 31, 792, 663)}}},
};

// GoogleTest finds this by argument lookup and prints the case name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

class PaneLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PaneLayoutTest, PanesTakeTheirPlacesAndTheOthersHide)
{
    const LayoutCase &c = GetParam();
    TestHost host(c.sidebar);
    host.Start();
    // Every pane starts visible somewhere, so a hide is seen.
    for (CChildViewDlg *pane : host.panes) pane->setGeometry(1, 1, 5, 5);
    // Pane 10 is the exception: no case shows it, and the check below expects it to be empty.
    host.panes[10]->setGeometry(0, 0, 0, 0);
    // The host's choices are set after the start, so the explicit call below is what has to apply
    // them.
    host.viewMode = c.mode;
    host.placing = c.placing;
    host.single = c.single;
    host.singlePane = c.singlePane;

    ASSERT_TRUE(host.views->AdjustViewPanePos());

    // Every pane is checked, so one left over at its starting 5 x 5 size fails just like a
    // misplaced one.
    for (int pane = 0; pane < 12; ++pane) {
        auto it = c.shown.find(pane);
        if (it != c.shown.end())
            EXPECT_EQ(PaneGeometry(host, pane), it->second) << "pane " << pane;
        else
            EXPECT_TRUE(PaneGeometry(host, pane).isEmpty()) << "pane " << pane;
    }
    // The picture static fills the pane but for a one-pixel margin.
    for (const auto &[pane, rect] : c.shown)
        EXPECT_EQ(host.panes[pane]->PictureStatic()->geometry(), QRect(1, 1, rect.width() - 2, rect.height() - 2));
}

INSTANTIATE_TEST_SUITE_P(Modes, PaneLayoutTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LayoutCase> &info) {
                             std::string n = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "360 floor band" becomes "360_floor_band". The results
                             // must stay different from each other. The cast matters because
                             // isalnum is undefined for negative char values.
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(PaneLayout, UnknownModeMovesNothingAndMissingPanesFail)
{
    TestHost host;
    host.Start();
    // A rectangle that no layout uses, so any rearrangement would be noticed.
    host.panes[2]->setGeometry(10, 20, 30, 40);
    host.viewMode = 7;
    // An unknown mode still counts as success; only missing panes make the call return false.
    EXPECT_TRUE(host.views->AdjustViewPanePos());
    EXPECT_EQ(PaneGeometry(host, 2), QRect(10, 20, 30, 40));

    host.views->DestroyViewPanes();
    EXPECT_FALSE(host.views->AdjustViewPanePos());
}

TEST(PaneLayout, PanesAreCreatedHiddenWithWindowsOfTheirOwn)
{
    TestHost host;
    host.Start();
    for (int pane = 0; pane < 12; ++pane) {
        ASSERT_NE(host.panes[pane], nullptr);
        EXPECT_EQ(host.panes[pane]->PaneIndex(), pane);
        EXPECT_TRUE(PaneGeometry(host, pane).isEmpty());
        // The picture window has to exist even while its pane is hidden with no size.
        EXPECT_NE(host.views->PanePictureWnd(pane), nullptr);
    }
    // Pane 10 stays hidden in every mode.
    for (int mode = 0; mode <= 4; ++mode) {
        host.viewMode = mode;
        host.views->AdjustViewPanePos();
        EXPECT_TRUE(PaneGeometry(host, 10).isEmpty());
    }
}

} // namespace

namespace {

TEST(PictureStatic, ReportsItsSizeAndShowsWhatThePlayLibraryPresents)
{
    TestHost host;
    host.StartPlaying(0);
    HWND wnd = host.views->PanePictureWnd(11);
    LONG w = 0, h = 0;
    ASSERT_TRUE(VvWindow_GetClientSize(wnd, &w, &h));
    // In mode 0 pane 11 is 792 x 663, and the one-pixel margin on each side leaves 790 x 661.
    EXPECT_EQ(w, 790);
    EXPECT_EQ(h, 661);

    // A 2 x 2 picture, left column red, right column blue, scaled over the whole client area.
    uint8_t pixels[2 * 2 * 4] = {0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255};
    // A row is 8 bytes, two pixels of four bytes each with blue first, so 0, 0, 255, 255 is an
    // opaque red.
    VV_DC image{pixels, 8, 2, 2};
    ASSERT_TRUE(VvWindow_Present(wnd, &image, nullptr, nullptr));
    // The frame is read before the pane is painted, so this checks the presenting alone; the grab
    // below checks the painting.
    const QImage frame = host.panes[11]->PictureStatic()->FrameCopy();
    ASSERT_EQ(frame.size(), QSize(790, 661));
    // The samples lie far to either side of the middle at 395, clear of the border where scaling
    // could mix the colours.
    EXPECT_EQ(frame.pixel(10, 330), qRgb(255, 0, 0));
    EXPECT_EQ(frame.pixel(780, 330), qRgb(0, 0, 255));
    // The pane draws the frame image on its next paint.
    EXPECT_EQ(host.panes[11]->PictureStatic()->grab().toImage().pixel(10, 330), qRgb(255, 0, 0));

    host.views->DestroyViewPanes();
    // The handle was taken before the panes were destroyed and must no longer count as a window
    // afterwards.
    EXPECT_FALSE(VvWindow_IsWindow(wnd));
}

} // namespace
