/*
 * Mouse gestures inside the panes, through real mouse input on real panes:
 * panorama wide scan, PTZ pan and tilt, and dragging a PTZ marker over the
 * source picture.
 */
#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using Lines = std::vector<std::string>;

// Simulated mouse input on the panes of a TestHost is checked against the calls its fake recorded
// as lines of text. A press starts a gesture by reading the view's start offset or position, so
// the tests set those fake values first; moves then produce the view changes and a release ends
// the gesture. Points are chosen in pane coordinates and converted to the host's, and floats are
// formatted to match the recorded lines. The arithmetic behind the gestures is tested directly,
// without a host.
std::string Num(float v)
{
    // The recorded lines carry four decimals, so another precision here would break the text
    // comparisons.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

/* A point of a pane given in its client coordinates, in the host's coordinates. */
QPoint InPane(const TestHost &host, int pane, int x, int y) { return PaneGeometry(host, pane).topLeft() + QPoint(x, y); }

// ---- arithmetic ----------------------------------------------------------------------------------------

TEST(DragArithmetic, DirectionCodeReversesTheHorizontalSense)
{
    struct Case {
        LONG dx, dy;
        int code;
    };
    // Positive dx gives the even codes 6, 2 and 4, negative dx the odd codes 7, 3 and 5. A purely
    // vertical move gives 1 for positive dy and 0 for negative, and no move gives -1.
    const Case cases[] = {{5, 3, 6},  {5, 0, 2},  {5, -3, 4}, {-5, 3, 7},
                          {-5, 0, 3}, {-5, -3, 5}, {0, 3, 1},  {0, -3, 0}, {0, 0, -1}};
    for (const Case &c : cases) EXPECT_EQ(DragDirectionCode(c.dx, c.dy), c.code) << c.dx << "," << c.dy;
}

TEST(DragArithmetic, WideScanAngleIsFourPiAcrossTheWholePane)
{
    EXPECT_FLOAT_EQ(CalcWideScanAngle(400, 400), static_cast<float>(3.1415925 * 4.0));
    // The sign is dropped: 100 of 400 pixels is a quarter of four pi, so pi. The direction travels
    // separately in the direction code.
    EXPECT_FLOAT_EQ(CalcWideScanAngle(-100, 400), static_cast<float>(3.1415925));
    EXPECT_FLOAT_EQ(CalcWideScanAngle(0, 400), 0.0f);
    // A pane without width gives a fixed 0.1 instead of a division by zero.
    EXPECT_FLOAT_EQ(CalcWideScanAngle(50, 0), 0.1f);
}

TEST(DragArithmetic, MarkerSquareSurroundsThePoint)
{
    // The point is 263 * 0.72 = 189 and 221 * 0.3 = 66 in whole pixels, and the square reaches 20
    // pixels to each side: 169 to 209 and 46 to 86.
    const RECT r = PtzMarkerRect(263, 221, 0.72f, 0.3f);
    EXPECT_EQ(r.left, 169);
    EXPECT_EQ(r.top, 46);
    EXPECT_EQ(r.right, 209);
    EXPECT_EQ(r.bottom, 86);
}

// ---- panoramas -----------------------------------------------------------------------------------------

TEST(PanoramaDrag, HorizontalDragTurnsThe360ViewFromItsStartOffset)
{
    TestHost host;
    host.StartPlaying(1, 3);
    host.fake.start360 = 0.5f;
    const QPoint start = PaneCentre(host, 0);

    MousePress(host, start);
    MouseMove(host, start + QPoint(99, 0));
    // This move is measured from the press, not from the previous move. Its dx is 0, so the angle
    // returns to 0 and the direction code is 0 for a vertical move.
    MouseMove(host, start + QPoint(0, -20));
    MouseRelease(host, start + QPoint(0, -20));

    // The pane is 792 pixels wide, so 99 pixels are an eighth of it and turn the view by half of
    // pi.
    const float angle = static_cast<float>(99.0 / 792 * 3.1415925 * 4.0);
    EXPECT_EQ(host.fake.calls, (Lines{"FEC_GetStart360WideScanOff 3", "FEC_360WideScan 2 3 0.5000 " + Num(angle),
                                      "FEC_360WideScan 0 3 0.5000 0.0000"}));
}

TEST(PanoramaDrag, LeftDragTurnsThe180View)
{
    TestHost host;
    host.StartPlaying(2);
    host.fake.start180 = -0.25f;
    const QPoint start = PaneCentre(host, 1);

    MousePress(host, start);
    // With dx -198 and dy 10 the direction code is 7; a quarter of the width turns the view by pi,
    // given as a positive angle.
    MouseMove(host, start + QPoint(-198, 10));
    MouseRelease(host, start + QPoint(-198, 10));

    EXPECT_EQ(host.fake.calls, (Lines{"FEC_GetStart180WideScanOff 2", "FEC_180WideScan 7 2 -0.2500 " +
                                                                            Num(static_cast<float>(198.0 / 792 * 3.1415925 * 4.0))}));
}

// ---- PTZ panes -----------------------------------------------------------------------------------------

TEST(PtzDrag, DragInAPtzPaneMovesItsViewWhereTheControllerSays)
{
    TestHost host;
    host.StartPlaying(4);
    // Pane 4 shows view 2, so this position is the one its drag starts from.
    host.fake.positions[2][0] = 0.72f;
    host.fake.positions[2][1] = 0.51f;
    // The expected fractions below divide by this size, so a changed layout should stop the test
    // here.
    ASSERT_EQ(PaneGeometry(host, 4), QRect(758, 252, 263, 221));

    MousePress(host, InPane(host, 4, 50, 40));
    MouseMove(host, InPane(host, 4, 150, 100));
    // Both mouse points are passed as fractions of the pane: 50 / 263 and 40 / 221 for the press,
    // 150 / 263 and 100 / 221 for the move.
    EXPECT_EQ(host.fake.Calls("DragPTZ"),
              Lines{"DragPTZ 4 2 0.7200 0.5100 " + Num(50.0f / 263) + " " + Num(40.0f / 221) + " " + Num(150.0f / 263) +
                    " " + Num(100.0f / 221)});
    // 0.25 and 0.75 follow from none of the test's inputs; they are the fake controller's answer,
    // passed on unchanged for view 2.
    EXPECT_EQ(host.fake.Calls("UpdatePTZParam"), Lines{"UpdatePTZParam 2 0.2500 0.7500 2"});

    MouseRelease(host, InPane(host, 4, 150, 100));
    // The release must wipe the drag record, or a later move could continue the old gesture.
    EXPECT_EQ(host.views->DragRecord().marker, -1);
    EXPECT_EQ(host.views->DragRecord().paneRect.right, 0);
    EXPECT_EQ(host.views->DragRecord().start.x, 0);
}

TEST(PtzDrag, NothingAfterThePaneWasResizedDuringTheDrag)
{
    TestHost host;
    host.StartPlaying(3);
    MousePress(host, InPane(host, 2, 30, 30));
    // Resizing keeps the top left corner, so the next points still lie inside the pane and only
    // its changed size can stop the drag.
    host.panes[2]->resize(200, 150);
    MouseMove(host, InPane(host, 2, 60, 50));
    EXPECT_TRUE(host.fake.Calls("DragPTZ").empty());
    EXPECT_TRUE(host.fake.Calls("UpdatePTZParam").empty());
    MouseRelease(host, InPane(host, 2, 60, 50));
}

TEST(PtzDrag, StoppedSourceSelectsButStartsNoGesture)
{
    TestHost host;
    host.StartPlaying(1);
    host.fake.playState = 3;
    const QPoint start = PaneCentre(host, 0);
    MousePress(host, start);
    EXPECT_EQ(host.selectedPane, 0);
    EXPECT_EQ(host.panes[0]->FrameColour(), CChildViewDlg::kSelectedFrame);
    // The start offset is read when a gesture begins, so its absence shows that none did.
    EXPECT_TRUE(host.fake.Calls("FEC_GetStart360WideScanOff").empty());
    EXPECT_TRUE(host.looks.empty());
    MouseRelease(host, start);
}

// ---- markers -------------------------------------------------------------------------------------------

TEST(MarkerDrag, DraggingMarkerTwoToTheCentrePointsViewTwoThere)
{
    TestHost host;
    host.StartPlaying(4);
    host.fake.positions[1][0] = 0.72f;
    host.fake.positions[1][1] = 0.3f;
    const QRect source = PaneGeometry(host, 11);
    ASSERT_EQ(source, QRect(495, 252, 263, 221));

    // Select the source picture, then let the library draw the markers once.
    MousePress(host, InPane(host, 11, 5, 200));
    MouseRelease(host, InPane(host, 11, 5, 200));
    std::vector<uint8_t> pixels(263 * 221 * 4);
    VV_DC dc{pixels.data(), 263 * 4, 263, 221};
    // Drawing is what fills in the marker rectangles that the following press is tested against.
    CViewPanes::PTZMarkerDrawCallBack(0, &dc, host.views.get());
    const RECT marker = host.views->PTZMarkerRect(1);
    EXPECT_EQ(marker.left, 169);
    EXPECT_EQ(marker.top, 46);

    // Drops the calls made so far, so that only those of the drag are counted.
    host.fake.Clear();
    MousePress(host, InPane(host, 11, 180, 60));
    EXPECT_EQ(host.views->DragRecord().marker, 1);
    // The grab point is 9 and 6 pixels off the marker's centre, yet the marker goes to the mouse
    // itself: 131 / 263 and 110 / 221 are both about 0.498. Keeping the grab offset would give
    // about 0.53 for x and miss the tolerance.
    MouseMove(host, InPane(host, 11, 131, 110));
    MouseRelease(host, InPane(host, 11, 131, 110));

    const Lines updates = host.fake.Calls("UpdatePTZParam");
    // The move and the release together give one update, so the release does not send the position
    // again.
    ASSERT_EQ(updates.size(), 1u);
    float x = 0, y = 0;
    int placing = 0, view = -1;
    ASSERT_EQ(std::sscanf(updates[0].c_str(), "UpdatePTZParam %d %f %f %d", &placing, &x, &y, &view), 4);
    EXPECT_EQ(placing, 2);
    EXPECT_EQ(view, 1);
    EXPECT_NEAR(x, 0.5f, 0.005f);
    EXPECT_NEAR(y, 0.5f, 0.005f);
}

TEST(MarkerDrag, ClickBesideTheMarkersDragsNothing)
{
    TestHost host;
    host.StartPlaying(4);
    MousePress(host, InPane(host, 11, 2, 2));
    // No marker was hit, so the record stays at -1 and the move that follows has nothing to place.
    EXPECT_EQ(host.views->DragRecord().marker, -1);
    MouseMove(host, InPane(host, 11, 100, 100));
    MouseRelease(host, InPane(host, 11, 100, 100));
    EXPECT_TRUE(host.fake.Calls("UpdatePTZParam").empty());
}

} // namespace
