// PTZ moves, zoom, positions, drags and cruise of the view controller over the scripted library.
#include "FecTestSupport.h"

#include <cstdio>

namespace {

// Checks that an action on a pane becomes the right library call and that the controller and the
// scripted library agree on the values afterwards. The tests act on ctl, then compare the recorded
// call texts, the sub-port state held by fake and the positions GetPTZParam returns. Panes 2 to 9
// stand for views 0 to 7, and a view's sub-port is the first one of its placing type plus the view
// number. Cruising runs in a thread of its own, so those tests wait for recorded calls or poll
// with Eventually where the thread sets the pace.
const float kInitX[8] = {0.51f, 0.72f, 0.72f, 0.72f, 0.51f, 0.3f, 0.3f, 0.3f};
// Paired with kInitX by view number. The eight points go round a square, starting at the top
// middle: view 0 is (0.51, 0.3), view 1 (0.72, 0.3), view 2 (0.72, 0.51), and so on to view 7 at
// (0.3, 0.3). A smaller y is further up.
const float kInitY[8] = {0.3f, 0.3f, 0.51f, 0.72f, 0.72f, 0.72f, 0.51f, 0.3f};

// The 7 is the port the scripted library hands out. The space at the end matters for the prefix
// match: without it, flags 8 would also match a record with flags 80.
std::string SetParamPrefix(LONG sub, DWORD flags)
{
    return "Vidmo_FEC_SetParam 7 " + std::to_string(sub) + " " + std::to_string(flags) + " ";
}

// One move and what it should do: pan is the speed used for x, tilt the speed used for y, and a
// sign of 0 means that axis must not change.
struct MoveCase {
    int pane, direction, place, pan, tilt;
    int sx, sy;  // signs of the x and y steps the direction takes
};

TEST_F(FecController, MovePTZStepsEachDirectionAndPushesThePosition)
{
    const MoveCase cases[] = {
        {2, 0, 3, 1, 4, 0, -1},  // up
        {3, 1, 2, 5, 3, 0, +1},  // down
        {4, 2, 1, 2, 5, -1, 0},  // left
        {5, 3, 3, 5, 1, +1, 0},  // right, pan speed 5
        {6, 4, 2, 3, 3, -1, -1}, // up-left
        {7, 5, 1, 1, 2, +1, -1}, // up-right
        {8, 6, 3, 4, 2, -1, +1}, // down-left, tilt speed 2
        {9, 7, 2, 2, 4, +1, +1}, // down-right
    };
    for (const MoveCase &c : cases) {
        // Pane 5, for example, is view 3 and uses the fourth PTZ sub-port of its placing type.
        const int view = c.pane - 2;
        const LONG sub = SubsOf(c.place).ptz0 + view;
        // Multiplied as double and then rounded to float. The positions are compared exactly
        // below, so another order of rounding could differ in the last bit.
        const float xStep = static_cast<float>(c.pan * 0.001);
        const float yStep = static_cast<float>(c.tilt * 0.001);
        float wantX = kInitX[view];
        float wantY = kInitY[view];
        if (c.sx > 0) wantX = wantX + xStep;
        if (c.sx < 0) wantX = wantX - xStep;
        if (c.sy > 0) wantY = wantY + yStep;
        if (c.sy < 0) wantY = wantY - yStep;

        // Forgets the calls of the case before, so that the count of one below covers this move
        // alone.
        fake.Clear();
        ASSERT_TRUE(ctl->MovePTZ(c.pane, c.direction, c.place, c.pan, c.tilt)) << "direction " << c.direction;
        const std::vector<std::string> calls = fake.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].rfind(SetParamPrefix(sub, 8), 0), 0u) << calls[0];
        const FecFake::Sub state = fake.SubState(sub);
        EXPECT_EQ(state.block.fPTZX, wantX) << "direction " << c.direction;
        EXPECT_EQ(state.block.fPTZY, wantY) << "direction " << c.direction;
        // Asks the controller as well as the library, since it answers from its own copy of the
        // position and the two must not drift apart.
        PTZ_POSITION pos{};
        ASSERT_TRUE(ctl->GetPTZParam(view, &pos, c.place));
        EXPECT_EQ(pos.fX, wantX);
        EXPECT_EQ(pos.fY, wantY);
    }
    // A step right with pan speed 5 adds 0.005 to x.
    PTZ_POSITION pos{};
    // View 3 with placing type 3 is the fourth case, pane 5. No other case moves it, so 0.72 +
    // 0.005 = 0.725 still stands after the loop.
    ASSERT_TRUE(ctl->GetPTZParam(3, &pos, 3));
    EXPECT_NEAR(pos.fX, 0.725, 1e-6);
}

TEST_F(FecController, MovePTZRefusesOtherPanesAndDirections)
{
    // Only panes 2 to 9 and directions 0 to 7 are accepted; the cases lie just outside these
    // ranges, and none of them may reach the library.
    EXPECT_FALSE(ctl->MovePTZ(1, 3, 2, 1, 1));
    EXPECT_FALSE(ctl->MovePTZ(10, 3, 2, 1, 1));
    EXPECT_FALSE(ctl->MovePTZ(11, 3, 2, 1, 1));
    EXPECT_FALSE(ctl->MovePTZ(2, 8, 2, 1, 1));
    EXPECT_FALSE(ctl->MovePTZ(2, -1, 2, 1, 1));
    EXPECT_TRUE(fake.Calls().empty());
    // An unknown placing type moves nothing and pushes nothing.
    EXPECT_TRUE(ctl->MovePTZ(2, 3, 0, 1, 1));
    EXPECT_TRUE(fake.Calls().empty());
    for (int place : {1, 2, 3}) {
        PTZ_POSITION pos{};
        ASSERT_TRUE(ctl->GetPTZParam(0, &pos, place));
        // Direction 3 steps to the right, so a move that went through by mistake would show in x.
        EXPECT_EQ(pos.fX, kInitX[0]);
    }
}

TEST_F(FecController, ARefusedPushTakesTheLibrarysValuesBack)
{
    // The scripted library refuses the push but still records it, and its sub-port keeps the
    // starting position.
    fake.SetResult("Vidmo_FEC_SetParam", false);
    EXPECT_FALSE(ctl->MovePTZ(4, 3, 2, 5, 5));
    const LONG sub = SubsOf(2).ptz0 + 2;
    const std::vector<std::string> calls = fake.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rfind(SetParamPrefix(sub, 8), 0), 0u) << calls[0];
    // Reading the block back is what undoes the step the controller has already made in its own
    // copy.
    EXPECT_EQ(calls[1], "Vidmo_FEC_GetParam 7 " + std::to_string(sub));
    PTZ_POSITION pos{};
    ASSERT_TRUE(ctl->GetPTZParam(2, &pos, 2));
    // Without the read-back, x would be 0.725 here, a position the library never took.
    EXPECT_EQ(pos.fX, kInitX[2]);
    EXPECT_EQ(pos.fY, kInitY[2]);

    // The next step starts again from the library's position.
    fake.SetResult("Vidmo_FEC_SetParam", true);
    ASSERT_TRUE(ctl->MovePTZ(4, 3, 2, 5, 5));
    // One step from 0.72, not two: had the refused step been kept, x would come to 0.73.
    EXPECT_EQ(fake.SubState(sub).block.fPTZX, kInitX[2] + static_cast<float>(5 * 0.001));
}

TEST_F(FecController, ZoomStepsInAndOut)
{
    TraceCapture trace;
    const struct {
        int pane, direction, place, speed;
        // Only the sign is used by the check; the size of the step is worked out from the speed.
        double delta;  // in zoom steps of speed x 0.01
    } cases[] = {
        {3, -1, 2, 3, +3},  // zoom in: the value grows by 0.03
        {3, 1, 2, 1, -1},   // zoom out
        {3, 0, 2, 1, -1},   // zero zooms out too
        {5, -2, 3, 5, +5},  // the wheel: delta / 120 as direction
        {9, -1, 1, 2, +2},
    };
    // Cases on the same view build on each other. Pane 3 with placing type 2 goes from 0.01 to
    // 0.04, then to 0.03 and 0.02.
    for (const auto &c : cases) {
        const LONG sub = SubsOf(c.place).ptz0 + c.pane - 2;
        const float before = fake.SubState(sub).block.fZoom;
        // The factor is the float 0.01 widened to double, which is not quite the double 0.01. The
        // exact comparison of the zoom below depends on it.
        const double step = c.speed * static_cast<double>(0.01f);
        const float want = static_cast<float>(c.delta > 0 ? before + step : before - step);
        fake.Clear();
        ASSERT_TRUE(ctl->SetPTZZoom(c.pane, c.direction, c.place, c.speed));
        const std::vector<std::string> calls = fake.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].rfind(SetParamPrefix(sub, 2), 0), 0u) << calls[0];
        EXPECT_EQ(fake.SubState(sub).block.fZoom, want);
    }
    // From the initial 0.01, zooming in with speed 3 gives 0.04.
    EXPECT_NEAR(fake.SubState(SubsOf(2).ptz0 + 1).block.fZoom, 0.01 + 0.03 - 0.01 - 0.01, 1e-6);
    char line[64];
    // Builds the expected trace line from the zoom the library holds for pane 5, with the six
    // decimals %f prints.
    std::snprintf(line, sizeof line, "vtrace:: Zoom Value %f\n",
                  static_cast<double>(fake.SubState(SubsOf(3).ptz0 + 3).block.fZoom));
    EXPECT_TRUE(trace.Has(line)) << line;

    fake.Clear();
    EXPECT_FALSE(ctl->SetPTZZoom(1, -1, 2, 1));
    EXPECT_FALSE(ctl->SetPTZZoom(10, -1, 2, 1));
    // A wrong pane is an error, but an unknown placing type returns success and does nothing, the
    // same as for MovePTZ.
    EXPECT_TRUE(ctl->SetPTZZoom(2, -1, 7, 1));
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(FecController, UpdateAndReadAPosition)
{
    const PTZ_POSITION reset{0.51f, 0.51f};
    for (int place : {1, 2, 3}) {
        // UpdatePTZParam and GetPTZParam take the view number, not the pane, so 3 is used here
        // without subtracting 2.
        const LONG sub = SubsOf(place).ptz0 + 3;
        fake.Clear();
        ASSERT_TRUE(ctl->UpdatePTZParam(place, &reset, 3));
        const std::vector<std::string> calls = fake.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].rfind(SetParamPrefix(sub, 8) + "0.51 0.51 ", 0), 0u) << calls[0];
        fake.Clear();
        PTZ_POSITION pos{};
        ASSERT_TRUE(ctl->GetPTZParam(3, &pos, place));
        // Reading a position makes no library call; the controller answers from its own copy.
        EXPECT_TRUE(fake.Calls().empty());
        EXPECT_EQ(pos.fX, 0.51f);
        EXPECT_EQ(pos.fY, 0.51f);
    }
    PTZ_POSITION pos{};
    // Views end at 7. A view beyond that or a null position is refused, and reading also refuses
    // an unknown placing type.
    EXPECT_FALSE(ctl->UpdatePTZParam(2, &reset, 8));
    EXPECT_FALSE(ctl->UpdatePTZParam(2, nullptr, 0));
    EXPECT_FALSE(ctl->GetPTZParam(8, &pos, 2));
    EXPECT_FALSE(ctl->GetPTZParam(0, nullptr, 2));
    EXPECT_FALSE(ctl->GetPTZParam(0, &pos, 4));
}

TEST_F(FecController, DragAsksTheLibraryAndAppliesNothing)
{
    fake.SetPoint(0.4f, 0.6f);
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(ctl->DragPTZ(5, 3, 0.72f, 0.72f, 0.25f, 0.5f, 0.75f, 0.125f, &x, &y));
    // The sub-port is 6 because pane 5 is view 3 and the PTZ sub-ports of placing type 3 begin at
    // 3. This being the only record shows that the dragged position was not pushed.
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"Vidmo_FEC_PTZ2Window 7 6 0.72 0.72 0.25 0.5 0.75 0.125"});
    EXPECT_EQ(x, 0.4f);
    EXPECT_EQ(y, 0.6f);

    fake.Clear();
    // Values the library would not give, to show that an unknown placing type returns success
    // without writing to the outputs.
    x = y = -1.0f;
    EXPECT_TRUE(ctl->DragPTZ(5, 0, 0.72f, 0.72f, 0.25f, 0.5f, 0.75f, 0.125f, &x, &y));
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(y, -1.0f);
    EXPECT_FALSE(ctl->DragPTZ(1, 3, 0.72f, 0.72f, 0.25f, 0.5f, 0.75f, 0.125f, &x, &y));
    EXPECT_FALSE(ctl->DragPTZ(10, 3, 0.72f, 0.72f, 0.25f, 0.5f, 0.75f, 0.125f, &x, &y));
    EXPECT_TRUE(fake.Calls().empty());
    fake.SetResult("Vidmo_FEC_PTZ2Window", false);
    EXPECT_FALSE(ctl->DragPTZ(2, 2, 0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 0.6f, &x, &y));
}

// ---- cruise ----------------------------------------------------------------------------------------

std::string ScanPrefix(LONG sub) { return "Vidmo_FEC_Scan 7 " + std::to_string(sub) + " "; }

TEST_F(FecController, CruiseMovesTheCruisingViewUntilStopped)
{
    TraceCapture trace;
    // With speed 2 the scan step is 2 x 0.004 = 0.008, the number expected in the first scan
    // record below.
    ctl->SetAllCruiseSpeeds(2);
    const LONG sub = SubsOf(3).ptz0 + 1;  // pane 3
    ASSERT_TRUE(ctl->StartPTZAutoCruise(3, 3, 4));
    EXPECT_TRUE(ctl->IsPaneCruising(3));
    ASSERT_TRUE(fake.WaitCalls(ScanPrefix(sub).c_str(), 4));
    // Each step: the scan with speed x 0.004, then the new position pushed with flags 8.
    const std::vector<std::string> scans = fake.Calls(ScanPrefix(sub));
    EXPECT_EQ(scans[0], ScanPrefix(sub) + "0.008 3");
    ASSERT_TRUE(fake.WaitCalls(SetParamPrefix(sub, 8).c_str(), 3));
    PTZ_POSITION pos{};
    ASSERT_TRUE(ctl->GetPTZParam(1, &pos, 3));
    // The bound leaves room for a third push that was recorded but has not returned yet: two steps
    // already add 0.016.
    EXPECT_GT(pos.fX, kInitX[1] + 0.012f);
    EXPECT_EQ(pos.fY, kInitY[1]);
    EXPECT_EQ(fake.Calls("Vidmo_FEC_Scan").size(), fake.Calls(ScanPrefix(sub)).size());

    ctl->StopPTZAutoCruise();
    // No polling is needed here, because StopPTZAutoCruise returns only when the thread is done.
    EXPECT_FALSE(ctl->IsCruiseRunning());
    for (int pane = 0; pane < 11; ++pane) EXPECT_FALSE(ctl->IsPaneCruising(pane));
    EXPECT_TRUE(trace.Has("vtrace::PTZAutoCruiseThread End\n"));
    // The thread has ended: nothing moves any more.
    const size_t after = fake.Calls("Vidmo_FEC_Scan").size();
    // A move by hand still works after the cruise and must not set off another scan.
    EXPECT_EQ(ctl->MovePTZ(3, 0, 3, 1, 1), true);
    EXPECT_EQ(fake.Calls("Vidmo_FEC_Scan").size(), after);
}

TEST_F(FecController, CruiseOnAnotherPaneTakesOverInTheSameThread)
{
    const LONG sub2 = SubsOf(2).ptz0 + 0;
    const LONG sub3 = SubsOf(2).ptz0 + 1;
    ASSERT_TRUE(ctl->StartPTZAutoCruise(2, 2, 3));
    // Makes sure the thread is really moving pane 2 before the other pane takes over.
    ASSERT_TRUE(fake.WaitCalls(ScanPrefix(sub2).c_str(), 2));
    ASSERT_TRUE(ctl->StartPTZAutoCruise(3, 2, 3));
    EXPECT_FALSE(ctl->IsPaneCruising(2));
    EXPECT_TRUE(ctl->IsPaneCruising(3));
    EXPECT_TRUE(ctl->IsCruiseRunning());
    // By the time pane 3 has been scanned twice, a step that was still under way for pane 2 is
    // over, so the count taken next is final.
    ASSERT_TRUE(fake.WaitCalls(ScanPrefix(sub3).c_str(), 2));
    const size_t pane2Scans = fake.Calls(ScanPrefix(sub2)).size();
    const size_t pane3Scans = fake.Calls(ScanPrefix(sub3)).size();
    // Three more turns of the thread give a wrong scan of pane 2 the chance to appear.
    ASSERT_TRUE(fake.WaitCalls(ScanPrefix(sub3).c_str(), static_cast<int>(pane3Scans) + 3));
    EXPECT_EQ(fake.Calls(ScanPrefix(sub2)).size(), pane2Scans);
    ctl->StopPTZAutoCruise();
}

TEST_F(FecController, CruiseStartedTwiceOnAPaneEndsTheThreadByItself)
{
    TraceCapture trace;
    ASSERT_TRUE(ctl->StartPTZAutoCruise(4, 1, 4));
    ASSERT_TRUE(fake.WaitCalls(ScanPrefix(SubsOf(1).ptz0 + 2).c_str(), 1));
    // A second start on the cruising pane works as a switch: it succeeds, but turns the cruise of
    // that pane off.
    ASSERT_TRUE(ctl->StartPTZAutoCruise(4, 1, 4));
    EXPECT_FALSE(ctl->IsPaneCruising(4));
    // Polled because nobody waits for the thread here; it finds no cruising pane on its next turn
    // and ends.
    EXPECT_TRUE(Eventually([&] { return !ctl->IsCruiseRunning(); }));
    // The thread writes its last line after it has marked itself not running.
    EXPECT_TRUE(Eventually([&] { return trace.Has("vtrace::PTZAutoCruiseThread End\n"); }));
    // A new start makes a new thread.
    ASSERT_TRUE(ctl->StartPTZAutoCruise(4, 1, 4));
    EXPECT_TRUE(ctl->IsPaneCruising(4));
    // The scans of the first cruise are still in the list, so the wait has to ask for two more
    // than are there now.
    const size_t before = fake.Calls("Vidmo_FEC_Scan").size();
    ASSERT_TRUE(fake.WaitCalls("Vidmo_FEC_Scan", static_cast<int>(before) + 2));
    ctl->StopPTZAutoCruise();
    EXPECT_FALSE(ctl->IsCruiseRunning());
}

TEST_F(FecController, CruiseOfAPaneOutsideTheViewModeEndsAtOnce)
{
    // In view mode 3 only panes 2 to 4 cruise; panes 0, 1 and 10 never do.
    const struct {
        int pane, mode;
    } cases[] = {{5, 3}, {0, 4}, {1, 4}, {10, 4}, {3, 1}};
    for (const auto &c : cases) {
        // The start itself succeeds for these panes; it is the thread that finds nothing to move
        // and ends without a scan.
        ASSERT_TRUE(ctl->StartPTZAutoCruise(c.pane, 2, c.mode));
        EXPECT_TRUE(Eventually([&] { return !ctl->IsCruiseRunning(); })) << "pane " << c.pane;
        ctl->StopPTZAutoCruise();
    }
    EXPECT_TRUE(fake.Calls("Vidmo_FEC_Scan").empty());
    // Numbers outside 0 to 10 are no panes at all and are refused by the start itself.
    EXPECT_FALSE(ctl->StartPTZAutoCruise(11, 2, 4));
    EXPECT_FALSE(ctl->StartPTZAutoCruise(-1, 2, 4));
}

TEST_F(FecController, AFailedCruiseStepIsTracedAndCruiseGoesOn)
{
    TraceCapture trace;
    fake.SetResult("Vidmo_FEC_Scan", false);
    // Each placing type has its own line in the trace, so each gets its own cruise.
    const struct {
        int place;
        const char *line;
    } cases[] = {{1, "vtrace::UpdateWallPTZCruisePos Fail\n"},
                 {2, "vtrace::UpdateFloorPTZCruisePos Fail\n"},
                 {3, "vtrace::UpdateCeilingPTZCruisePos Fail\n"}};
    for (const auto &c : cases) {
        fake.Clear();
        ASSERT_TRUE(ctl->StartPTZAutoCruise(2, c.place, 4));
        ASSERT_TRUE(fake.WaitCalls("Vidmo_FEC_Scan", 2));  // more than one turn
        EXPECT_TRUE(ctl->IsCruiseRunning());
        EXPECT_TRUE(Eventually([&] { return trace.Has(c.line); })) << c.line;
        ctl->StopPTZAutoCruise();
    }
    // A failed scan yields no new position, so there is nothing to push.
    EXPECT_TRUE(fake.Calls("Vidmo_FEC_SetParam").empty());
}

TEST_F(FecController, CruiseAlongsideMovesAndDestructionWhileCruising)
{
    ASSERT_TRUE(ctl->StartPTZAutoCruise(2, 3, 4));
    // The user-interface thread moves, zooms and rebinds while the thread cruises.
    for (int i = 0; i < 50; ++i) {
        // The eight panes and eight directions come round together. Pane 2, the cruising one, is
        // among them, so both threads work on the same view.
        EXPECT_TRUE(ctl->MovePTZ(2 + i % 8, i % 8, 3, 1, 1));
        EXPECT_TRUE(ctl->SetPTZZoom(2 + i % 8, -1, 3, 1));
        EXPECT_TRUE(ctl->SetFECStat(3, 3 + i % 2));
        PTZ_POSITION pos{};
        EXPECT_TRUE(ctl->GetPTZParam(0, &pos, 3));
    }
    ASSERT_TRUE(fake.WaitCalls("Vidmo_FEC_Scan", 2));
    // Deleting the controller ends the thread first.
    ctl.reset();
}

TEST_F(FecController, StoppingTheSourceThroughItsProxyEndsTheCruiseFirst)
{
    // The main window stops the source before it stops the cruise.
    ASSERT_TRUE(ctl->StartPTZAutoCruise(2, 3, 4));
    // The cruise must be under way, otherwise stopping the source would have nothing to end.
    ASSERT_TRUE(fake.WaitCalls("Vidmo_FEC_Scan", 2));
    ASSERT_TRUE(ctl->GetPlayProxy()->Stop());
    EXPECT_FALSE(ctl->IsCruiseRunning());
    EXPECT_FALSE(ctl->IsPaneCruising(2));
    const std::vector<std::string> calls = fake.Calls();
    // Nothing of the cruise after the correction was turned off.
    bool disabled = false;
    // The list is in the order of the calls, so a scan found after the disable record means that
    // the thread outlived the correction it works on.
    for (const std::string &call : calls) {
        if (call == "Vidmo_FEC_Disable 7") disabled = true;
        if (disabled) {
            EXPECT_NE(call.rfind("Vidmo_FEC_Scan", 0), 0u) << call;
        }
    }
    EXPECT_TRUE(disabled);
    // The cruise has already ended here, and stopping it again has to do no harm.
    ctl->StopPTZAutoCruise();
    EXPECT_TRUE(ctl->GetPlayProxy()->Close());
}

TEST_F(FecController, ANewSourceEndsTheCruise)
{
    ASSERT_TRUE(ctl->StartPTZAutoCruise(2, 3, 4));
    ASSERT_TRUE(ctl->OpenLocalFile("/media/b.mp4"));
    // Checked without waiting: the cruise must be over by the time OpenLocalFile returns.
    EXPECT_FALSE(ctl->IsCruiseRunning());
    EXPECT_FALSE(ctl->IsPaneCruising(2));
}

} // namespace
