/*
 * The view-mode combo box, the mounting buttons, pane selection, the PTZ
 * panel and the single-pane toggle, through real clicks on a stand-in main
 * window and a recording fake of the view controller.
 */
#include "ViewsTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Lines = std::vector<std::string>;

// A whole recorded line must match: a call with one more or one different number is not found.
bool Has(const Lines &lines, const std::string &line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

// Presses the real button, so a disabled one reacts to nothing. Tests that set the selection by
// hand therefore set the panel state too before they click.
void Click(TestHost &host, int id)
{
    QTest::mouseClick(host.Btn(id), Qt::LeftButton);
    DeliverPosted();
}

// The press goes to a point of the host taken from the pane's present geometry, so the pane has to
// be on show in the current view mode.
void ClickPane(TestHost &host, int pane)
{
    const QPoint at = PaneCentre(host, pane);
    MousePress(host, at);
    MouseRelease(host, at);
    DeliverPosted();
}

// ---- view mode -----------------------------------------------------------------------------------------

struct ModeChoice {
    // The mounting: 1 wall, 2 floor, 3 ceiling.
    int placing;
    // Index in the combo box, counted from 0. With mounting 2 or 3 it equals the mode. The wall
    // list lacks the entry of mode 2, so there index 2 gives mode 3 and index 3 gives mode 4.
    int selection;
    int mode;
};

// GoogleTest finds this by argument lookup and names a failing case with it, where it would
// otherwise print the raw bytes of the struct.
void PrintTo(const ModeChoice &c, std::ostream *os)
{
    *os << "placing " << c.placing << " entry " << c.selection << " mode " << c.mode;
}

class ViewModeChoiceTest : public ::testing::TestWithParam<ModeChoice> {};

TEST_P(ViewModeChoiceTest, SelectionGivesTheModeForTheMounting)
{
    const ModeChoice c = GetParam();
    TestHost host;
    // Starting in mode 0, which no row of the table expects, makes each choice a real change;
    // choosing the mode already shown calls nothing.
    host.StartPlaying(0, c.placing);
    host.Choose(1095, c.selection);
    EXPECT_EQ(host.viewMode, c.mode);
    EXPECT_EQ(host.fake.Calls("SetFECStat"), Lines{"SetFECStat " + std::to_string(c.placing) + " " + std::to_string(c.mode)});
}

INSTANTIATE_TEST_SUITE_P(Table, ViewModeChoiceTest,
                         ::testing::Values(ModeChoice{1, 1, 1}, ModeChoice{1, 2, 3}, ModeChoice{1, 3, 4},
                                           ModeChoice{2, 2, 2}, ModeChoice{3, 3, 3}, ModeChoice{2, 4, 4}));

TEST(ViewMode, ChangeRebindsRegistersStopsCruiseAndSaves)
{
    TestHost host;
    host.StartPlaying(0);
    // Selection and frame are set by hand so that the mode change has something to undo: the
    // selection goes back to pane 0 and pane 5 loses its coloured frame.
    host.selectedPane = 5;
    host.panes[5]->DrawPaneFrame(CChildViewDlg::kSelectedFrame);

    host.Choose(1095, 3);

    EXPECT_EQ(host.viewMode, 3);
    EXPECT_EQ(host.selectedPane, 0);
    EXPECT_TRUE(Has(host.fake.calls, "SetFECStat 2 3"));
    EXPECT_TRUE(Has(host.fake.calls, "StopPTZAutoCruise"));
    // Four panes: the source picture top left, PTZ view 1 top right.
    EXPECT_EQ(PaneGeometry(host, 11), QRect(231, 31, 396, 331));
    // The right column starts at 231 + 396 = 627 and is 395 wide, so it ends at 1022, one pixel
    // short of the 792 wide area that starts at 231.
    EXPECT_EQ(PaneGeometry(host, 2), QRect(627, 31, 395, 331));
    // The order counts here: the cruise is shown as stopped, then the panel goes to its state for
    // no PTZ view, and the new mode is saved last.
    EXPECT_EQ(host.looks, (Lines{"cruise 0", "ptz 2", "cruise 2", "save view 3"}));
    for (CChildViewDlg *pane : host.panes) EXPECT_EQ(pane->FrameColour(), CChildViewDlg::kPlainFrame);
}

TEST(ViewMode, NothingWithoutAPlayingSourceOrForTheSameMode)
{
    TestHost host;
    host.StartPlaying(1);
    // The source plays and a controller is there, so the equal mode alone is what stops this
    // choice. The two blocks below take away the playing source and then the controller.
    host.Choose(1095, 1);
    EXPECT_TRUE(host.fake.calls.empty());

    host.fake.playState = 0;
    host.Choose(1095, 3);
    EXPECT_TRUE(host.fake.calls.empty());
    EXPECT_EQ(host.viewMode, 1);

    host.fake.playState = 1;
    host.hasController = false;
    host.Choose(1095, 3);
    EXPECT_EQ(host.viewMode, 1);
    EXPECT_TRUE(host.looks.empty());
}

// ---- draw callbacks registered per view mode --------------------------------------------------------------

TEST(DrawCallBacks, ClearedForAllMountingsThenRegisteredForTheShownViews)
{
    TestHost host;
    host.StartPlaying(0, 3);
    struct Case {
        int mode;
        Lines registered;
    };
    // Modes 0 and 2 show no PTZ views, mode 3 shows three and mode 4 eight. Views 0 and 1 are
    // registered through the proxy, with the mounting before the index; views from 2 on go through
    // the controller.
    const Case cases[] = {
        {0, {}},
        {2, {}},
        {3, {"ProxySetPTZCallBack 3 0 cb user", "ProxySetPTZCallBack 3 1 cb user", "SetPTZCallBack 2 cb 3 user"}},
        {4,
         {"ProxySetPTZCallBack 3 0 cb user", "ProxySetPTZCallBack 3 1 cb user", "SetPTZCallBack 2 cb 3 user",
          "SetPTZCallBack 3 cb 3 user", "SetPTZCallBack 4 cb 3 user", "SetPTZCallBack 5 cb 3 user",
          "SetPTZCallBack 6 cb 3 user", "SetPTZCallBack 7 cb 3 user"}},
    };
    for (const Case &c : cases) {
        host.fake.Clear();
        host.viewMode = c.mode;
        EXPECT_TRUE(host.views->SetPTZDrawCallBack());
        Lines expected;
        // Whatever the mode, all 3 x 8 = 24 pairs of mounting and view are cleared first, so no
        // callback of an earlier mode or mounting stays behind. Mode 4 then adds 8 lines, 32 in
        // all, and the comparison holds them to this order.
        for (int placing = 1; placing <= 3; ++placing)
            for (int i = 0; i < 8; ++i)
                expected.push_back("ProxySetPTZCallBack " + std::to_string(placing) + " " + std::to_string(i) + " none user");
        expected.insert(expected.end(), c.registered.begin(), c.registered.end());
        EXPECT_EQ(host.fake.calls, expected) << "mode " << c.mode;
    }

    host.fake.result = false;
    host.fake.Clear();
    EXPECT_FALSE(host.views->SetPTZDrawCallBack());
    // The first failing call ends the work: one line is recorded instead of the 24 that clear the
    // callbacks.
    EXPECT_EQ(host.fake.calls.size(), 1u);
    host.hasController = false;
    EXPECT_FALSE(host.views->SetPTZDrawCallBack());
}

// ---- mounting ------------------------------------------------------------------------------------------

TEST(Mounting, WallInThe180ModeDropsTheEntryAndShowsTheSourcePicture)
{
    TestHost host;
    host.StartPlaying(2);
    Click(host, 1079);

    EXPECT_EQ(host.placing, 1);
    // Wall has no mode 2, so the view falls back to mode 0 and the combo box to its first entry.
    EXPECT_EQ(host.viewMode, 0);
    QComboBox *combo = host.Box(1095);
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->findText(host.ViewString(67)), -1);
    EXPECT_EQ(combo->currentIndex(), 0);
    // Both calls already carry the new mounting and mode 0; wall is never sent together with mode
    // 2.
    EXPECT_EQ(host.fake.Calls("SetFECStat"), (Lines{"SetFECStat 1 0", "SetFECStat 1 0"}));
    EXPECT_EQ(PaneGeometry(host, 11), QRect(231, 31, 792, 663));
    EXPECT_TRUE(Has(host.looks, "place 1"));
    EXPECT_EQ(host.looks.back(), "save placing 1");
}

TEST(Mounting, FloorAfterWallBringsTheEntryBackAndKeepsTheMode)
{
    TestHost host;
    host.StartPlaying(4, 1);
    // Mode 4 is at index 3 in the four entries for wall. With the entry back for floor the same
    // mode moves to index 4, so the index must be set anew although the mode stays.
    ASSERT_EQ(host.Box(1095)->currentIndex(), 3);

    Click(host, 1080);

    EXPECT_EQ(host.placing, 2);
    EXPECT_EQ(host.viewMode, 4);
    QComboBox *combo = host.Box(1095);
    EXPECT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->itemText(2), host.ViewString(67));
    EXPECT_EQ(combo->currentIndex(), 4);
    EXPECT_EQ(host.fake.Calls("SetFECStat"), Lines{"SetFECStat 2 4"});
    // Views 2 to 7 of mode 4. The first two are registered under ProxySetPTZCallBack, a name this
    // count leaves out.
    EXPECT_EQ(host.fake.Calls("SetPTZCallBack").size(), 6u);
    EXPECT_EQ(host.looks, (Lines{"place 2", "save placing 2"}));
}

TEST(Mounting, PanoramaBandBecomesTheWholeAreaForWall)
{
    TestHost host;
    host.StartPlaying(1);
    // The band leaves 165 pixels of the 663 high area free above it and 167 below.
    EXPECT_EQ(PaneGeometry(host, 0), QRect(231, 196, 792, 331));
    Click(host, 1079);
    EXPECT_EQ(PaneGeometry(host, 0), QRect(231, 31, 792, 663));
    EXPECT_EQ(host.fake.Calls("SetFECStat"), Lines{"SetFECStat 1 1"});
}

TEST(Mounting, RunningCruiseStopsAndSameTypeOrStoppedSourceDoesNothing)
{
    TestHost host;
    host.StartPlaying(3);
    // The fake reports a running cruise, so the change of mounting has one to stop.
    host.fake.cruiseRunning = true;
    Click(host, 1081);
    EXPECT_EQ(host.placing, 3);
    EXPECT_TRUE(Has(host.fake.calls, "StopPTZAutoCruise"));
    EXPECT_TRUE(Has(host.looks, "cruise 0"));

    host.fake.Clear();
    host.looks.clear();
    // The mounting is 3 by now, so the same button has nothing to change.
    Click(host, 1081);
    EXPECT_TRUE(host.fake.calls.empty());

    host.fake.playState = 3;
    Click(host, 1079);
    EXPECT_EQ(host.placing, 3);
    EXPECT_TRUE(host.fake.calls.empty());
    EXPECT_TRUE(host.looks.empty());
}

// ---- selection -----------------------------------------------------------------------------------------

TEST(Selection, PtzPaneEnablesThePanelOtherPanesDisableIt)
{
    TestHost host;
    host.StartPlaying(4);

    ClickPane(host, 3);
    EXPECT_EQ(host.selectedPane, 3);
    // Panel state 3 goes with a selected PTZ pane and 2 with any other pane here. For the cruise
    // button 0 is stopped, 1 running and 2 no PTZ view selected.
    EXPECT_EQ(host.looks, (Lines{"ptz 3", "cruise 0"}));
    for (int id : {1091, 1092, 1093, 1094}) EXPECT_TRUE(host.Box(id)->isEnabled());
    // Goes over all twelve panes, so a second pane left with the selected frame would fail too.
    for (int pane = 0; pane < 12; ++pane)
        EXPECT_EQ(host.panes[pane]->FrameColour(), pane == 3 ? CChildViewDlg::kSelectedFrame : CChildViewDlg::kPlainFrame);

    host.looks.clear();
    ClickPane(host, 11);
    EXPECT_EQ(host.selectedPane, 11);
    EXPECT_EQ(host.looks, (Lines{"ptz 2", "cruise 2"}));
    for (int id : {1091, 1092, 1093, 1094}) EXPECT_FALSE(host.Box(id)->isEnabled());
    EXPECT_EQ(host.panes[3]->FrameColour(), CChildViewDlg::kPlainFrame);
}

// ---- PTZ panel -----------------------------------------------------------------------------------------

TEST(PtzPanel, EachDirectionButtonPressStepsOnceWithTheSpeeds)
{
    TestHost host;
    host.StartPlaying(4);
    ClickPane(host, 4);
    host.Choose(1092, 2); // pan speed 3
    host.Choose(1093, 1); // tilt speed 2
    host.fake.Clear();

    // Button id and the direction number it must send. Id 1016 is missing from the run because it
    // is the cruise button.
    const std::pair<int, int> table[] = {{1012, 4}, {1013, 0}, {1014, 5}, {1015, 2},
                                         {1017, 3}, {1018, 6}, {1019, 1}, {1020, 7}};
    Lines expected;
    for (const auto &[id, direction] : table) {
        Click(host, id);
        // After the pane and the direction come the mounting 2 and the two chosen speeds, pan 3
        // and tilt 2. Each speed is the combo index plus one.
        expected.push_back("MovePTZ 4 " + std::to_string(direction) + " 2 3 2");
    }
    EXPECT_EQ(host.fake.calls, expected);
}

TEST(PtzPanel, DirectionButtonsMoveNothingOutsideThePtzModes)
{
    TestHost host;
    host.StartPlaying(1);
    host.selectedPane = 4;
    // State 3 is what a selected PTZ pane gives the panel. With it set, the click is stopped by
    // the view mode and not by a disabled button.
    host.SetPTZButtonsState(3);
    Click(host, 1013);
    EXPECT_TRUE(host.fake.calls.empty());
}

TEST(PtzPanel, ZoomButtonsAndWheel)
{
    TestHost host;
    host.StartPlaying(3);
    ClickPane(host, 2);
    host.Choose(1094, 4); // zoom speed 5
    host.fake.Clear();

    Click(host, 1021);
    Click(host, 1022);
    host.views->OnMouseWheelZoom(240);
    host.views->OnMouseWheelZoom(-120);
    // A wheel step is 120, so 240 gives 2 and -120 gives -1. Half a step is cut towards zero in
    // both directions, 60 and -60 both giving 0, and the call is still made with that 0.
    host.views->OnMouseWheelZoom(60);
    host.views->OnMouseWheelZoom(-60);
    EXPECT_EQ(host.fake.calls, (Lines{"SetPTZZoom 2 1 2 5", "SetPTZZoom 2 -1 2 5", "SetPTZZoom 2 2 2 5",
                                      "SetPTZZoom 2 -1 2 5", "SetPTZZoom 2 0 2 5", "SetPTZZoom 2 0 2 5"}));

    host.fake.Clear();
    host.viewMode = 2;
    host.views->OnMouseWheelZoom(120);
    EXPECT_TRUE(host.fake.calls.empty());
}

TEST(PtzPanel, ResetPutsTheSelectedViewAtTheCentre)
{
    TestHost host;
    host.StartPlaying(4);
    ClickPane(host, 7);
    host.fake.Clear();
    Click(host, 1083);
    // Pane 7 is view index 7 - 2 = 5, since the PTZ panes start at pane 2. The centre is 0.51 on
    // both axes, not 0.5.
    EXPECT_EQ(host.fake.calls, Lines{"UpdatePTZParam 2 0.5100 0.5100 5"});

    // A panorama pane has no view to reset.
    host.fake.Clear();
    host.selectedPane = 1;
    host.SetPTZButtonsState(3);
    Click(host, 1083);
    EXPECT_TRUE(host.fake.calls.empty());
}

TEST(PtzPanel, CruiseTogglesTheSelectedPaneAndShowsItsState)
{
    TestHost host;
    host.StartPlaying(4, 3);
    ClickPane(host, 6);
    host.fake.Clear();
    host.looks.clear();

    Click(host, 1016);
    // Pane 6, mounting 3, view mode 4. Unlike the reset, the cruise names the pane and not the
    // view index.
    EXPECT_EQ(host.fake.calls, Lines{"StartPTZAutoCruise 6 3 4"});
    EXPECT_EQ(host.looks, Lines{"cruise 1"});
    Click(host, 1016);
    EXPECT_EQ(host.looks, (Lines{"cruise 1", "cruise 0"}));

    host.fake.Clear();
    host.viewMode = 2;
    EXPECT_FALSE(host.views->AutoCruise());
    host.viewMode = 4;
    host.selectedPane = 11;
    EXPECT_FALSE(host.views->AutoCruise());
    EXPECT_TRUE(host.fake.calls.empty());
}

TEST(PtzPanel, SpeedCombosKeepTheirSpeedsAndTheCruiseSpeedReachesTheControllerInPtzModes)
{
    TestHost host;
    host.StartPlaying(4);
    host.Choose(1091, 3);
    EXPECT_EQ(host.cruiseSpeed, 4);
    EXPECT_EQ(host.fake.calls, Lines{"SetCruiseSpeed 4"});

    host.Choose(1092, 1);
    host.Choose(1093, 2);
    host.Choose(1094, 4);
    EXPECT_EQ(host.panSpeed, 2);
    EXPECT_EQ(host.tiltSpeed, 3);
    EXPECT_EQ(host.zoomSpeed, 5);

    host.fake.Clear();
    host.viewMode = 1;
    host.Choose(1091, 1);
    // Outside the PTZ modes the speed is still kept in the host, though nothing is sent to the
    // controller.
    EXPECT_EQ(host.cruiseSpeed, 2);
    EXPECT_TRUE(host.fake.calls.empty());
}

TEST(PtzPanel, CombosStartDisabledWithTheirEntries)
{
    TestHost host;
    host.Start();
    QComboBox *modes = host.Box(1095);
    ASSERT_EQ(modes->count(), 5);
    EXPECT_EQ(modes->itemText(0), host.ViewString(73));
    EXPECT_EQ(modes->itemText(4), host.ViewString(75));
    EXPECT_EQ(modes->currentIndex(), 0);
    for (int id : {1091, 1092, 1093, 1094, 1095}) {
        EXPECT_FALSE(host.Box(id)->isEnabled());
        EXPECT_EQ(host.Box(id)->m_nLeftBmpId, 417);
        EXPECT_EQ(host.Box(id)->m_nRightBmpId, 408);
        EXPECT_EQ(host.Box(id)->m_nMidBmpId, 409);
    }
    EXPECT_EQ(host.Box(1093)->count(), 5);
    EXPECT_EQ(host.Box(1093)->itemText(4), "5");
}

// ---- single pane ----------------------------------------------------------------------------------------

TEST(SinglePane, DoubleClickShowsAPtzPaneAloneAndAgainRestoresTheGrid)
{
    TestHost host;
    host.StartPlaying(4);
    const QRect grid = PaneGeometry(host, 6);

    MouseDoubleClick(host, PaneCentre(host, 6));
    DeliverPosted();
    EXPECT_TRUE(host.single);
    EXPECT_EQ(host.singlePane, 6);
    // Mounting 2, then 1 for alone or 0 for back to the grid. The view mode and the view index 6 -
    // 2 are both 4 here, so this line cannot tell them apart.
    EXPECT_TRUE(Has(host.fake.calls, "ShowSinglePTZ 2 1 4 4"));
    EXPECT_EQ(PaneGeometry(host, 6), QRect(231, 31, 792, 663));
    EXPECT_TRUE(PaneGeometry(host, 11).isEmpty());
    EXPECT_TRUE(PaneGeometry(host, 2).isEmpty());

    // The centre is worked out again because the pane now fills the area and its old centre no
    // longer applies.
    MouseDoubleClick(host, PaneCentre(host, 6));
    DeliverPosted();
    EXPECT_FALSE(host.single);
    EXPECT_TRUE(Has(host.fake.calls, "ShowSinglePTZ 2 0 4 4"));
    EXPECT_EQ(PaneGeometry(host, 6), grid);
    // The middle cell of the three by three grid: 231 + 264 = 495 and 31 + 221 = 252.
    EXPECT_EQ(PaneGeometry(host, 11), QRect(495, 252, 263, 221));
}

TEST(SinglePane, FlagOutlivesAModeChangeAndIsIgnoredForTheSourceOrWhenStopped)
{
    TestHost host;
    host.StartPlaying(4);
    host.views->OnChildDlgLBtnDblClk(3);
    host.Choose(1095, 3);
    // The flag and its pane carry over into mode 3, so pane 3 fills the area at once instead of
    // taking its place among four.
    EXPECT_TRUE(host.single);
    EXPECT_EQ(PaneGeometry(host, 3), QRect(231, 31, 792, 663));

    host.fake.Clear();
    host.views->OnChildDlgLBtnDblClk(11);
    host.fake.playState = 3;
    host.views->OnChildDlgLBtnDblClk(3);
    host.fake.playState = 1;
    host.viewMode = 1;
    host.views->OnChildDlgLBtnDblClk(3);
    EXPECT_TRUE(host.single);
    // The flag alone could hide an even number of toggles; the empty call list shows that none of
    // the three double clicks got through.
    EXPECT_TRUE(host.fake.calls.empty());
}

} // namespace
