// The fisheye view controller over the scripted play-control library: sources, sub-port creation,
// the pane binding of every view mode and placing type, single PTZ panes, circle bounds, wide scan.
#include "FecTestSupport.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Declared apart from its definition because GCC takes the format attribute on a declaration only;
// with it the compiler checks each call's arguments against the format string.
std::string Fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char *format, ...)
{
    // vsnprintf never writes past this buffer: text beyond 511 characters is cut, so an expected
    // call line has to be shorter than that.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Null goes through the same %p conversion as a real handle, so the expected text of a hidden pane
// follows the C library's own spelling of a null pointer.
std::string WndText(HWND window) { return Fmt("%p", static_cast<void *>(window)); }

// Initial PTZ positions of views 0-7, the same for every placing type.
const float kInitX[8] = {0.51f, 0.72f, 0.72f, 0.72f, 0.51f, 0.3f, 0.3f, 0.3f};
// Read together with kInitX, index by index: view 0 is at the top middle (0.51, 0.3), and the
// views go clockwise through the right side (view 2) and the bottom (view 4) to the upper left
// (view 7). The tests compare these values exactly, not within a tolerance.
const float kInitY[8] = {0.3f, 0.3f, 0.51f, 0.72f, 0.72f, 0.72f, 0.51f, 0.3f};

TEST(FecViewControllerSources, WithoutSourceOnlyTheChecksAndANoOpSeekAnswer)
{
    // Declared before the controller, so it is destroyed after it and still stands when the
    // controller lets go of its source.
    FecFake fake;
    CFecViewController ctl(fake.lib);
    EXPECT_EQ(ctl.GetSourceKind(), CFecViewController::kSourceNone);
    EXPECT_EQ(ctl.GetPlayState(), CFecViewController::kPlayClosed);
    EXPECT_EQ(ctl.GetPlayProxy(), nullptr);
    EXPECT_FALSE(ctl.IsCruiseRunning());

    // The last position starts at 0: seeking there is done already.
    EXPECT_TRUE(ctl.SetPlayPos(0));
    // The true above came from the remembered position alone; the library was not asked.
    EXPECT_TRUE(fake.Calls().empty());

    // These arguments are of the kind accepted once a source is open, so each false below comes
    // from the missing source and not from a bad value.
    float f[4] = {0.2f, 0.8f, 0.2f, 0.8f};
    PTZ_POSITION pos{0.5f, 0.5f};
    float x = 0, y = 0;
    // 1000 differs from the remembered 0, so this seek needs a source and fails, unlike the seek
    // to 0 above.
    EXPECT_FALSE(ctl.SetPlayPos(1000));
    EXPECT_FALSE(ctl.Play(FakeWindow(1)));
    EXPECT_FALSE(ctl.SetVolume(100));
    EXPECT_FALSE(ctl.InitFECPorts());
    EXPECT_FALSE(ctl.SetFECStat(2, 4));
    EXPECT_FALSE(ctl.ShowSinglePTZ(2, true, 1, 4));
    EXPECT_FALSE(ctl.SetPTZCallBack(1, nullptr, nullptr, 2));
    EXPECT_FALSE(ctl.GetCircleParam(f));
    EXPECT_FALSE(ctl.SetCircleParam(f));
    EXPECT_FALSE(ctl.FEC_GetStart360WideScanOff(&x, 2));
    EXPECT_FALSE(ctl.FEC_360WideScan(2, 2, 0.0f, 1.0f));
    EXPECT_FALSE(ctl.MovePTZ(2, 3, 2, 1, 1));
    EXPECT_FALSE(ctl.SetPTZZoom(2, -1, 2, 1));
    EXPECT_FALSE(ctl.UpdatePTZParam(2, &pos, 0));
    EXPECT_FALSE(ctl.GetPTZParam(0, &pos, 2));
    EXPECT_FALSE(ctl.DragPTZ(2, 2, 0.5f, 0.5f, 0.1f, 0.1f, 0.2f, 0.2f, &x, &y));
    EXPECT_FALSE(ctl.StartPTZAutoCruise(2, 2, 4));
    EXPECT_FALSE(ctl.IsCruiseRunning());
    // The record was not cleared since the start, so this covers every call of the test: each
    // refusal came before the library was reached.
    EXPECT_TRUE(fake.Calls().empty());
}

TEST(FecViewControllerSources, OpenPlaySeekAndReplace)
{
    FecFake fake;
    CFecViewController ctl(fake.lib);
    EXPECT_FALSE(ctl.OpenLocalFile(nullptr));
    EXPECT_FALSE(ctl.CheckLocalFile(nullptr));
    EXPECT_TRUE(ctl.CheckLocalFile("/media/a.mp4"));

    ASSERT_TRUE(ctl.OpenLocalFile("/media/a.mp4"));
    EXPECT_EQ(ctl.GetSourceKind(), CFecViewController::kSourceFile);
    ASSERT_NE(ctl.GetPlayProxy(), nullptr);
    // A null window is refused and leaves the play state closed; the same source can still be
    // played afterwards.
    EXPECT_FALSE(ctl.Play(nullptr));
    EXPECT_EQ(ctl.GetPlayState(), CFecViewController::kPlayClosed);
    ASSERT_TRUE(ctl.Play(FakeWindow(11)));
    EXPECT_EQ(ctl.GetPlayState(), CFecViewController::kPlayPlaying);

    // Drops the calls made by opening and playing, so the lists below hold only what the seeks and
    // the volume cause.
    fake.Clear();
    EXPECT_TRUE(ctl.SetPlayPos(1500));
    EXPECT_TRUE(ctl.SetPlayPos(1500));  // the same position: no second seek
    EXPECT_EQ(fake.Calls("Vidmo_SetPlayedTimeEx"), std::vector<std::string>{"Vidmo_SetPlayedTimeEx 7 1500"});
    // The volume is passed on unscaled: 0x7FFF is the 32767 in the recorded call.
    EXPECT_TRUE(ctl.SetVolume(0x7FFF));
    EXPECT_EQ(fake.Calls("Vidmo_SetVolume"), std::vector<std::string>{"Vidmo_SetVolume 7 32767"});

    // A file that does not open: false. The old source gave its port back before a new source took one
    // for the file, and that new (unopened) source is the current one: it holds the port until the next
    // open replaces it.
    const auto portTrail = [&fake] {
        // Keeps the port and open calls in their recorded order and leaves out the rest, so the
        // checks below pin the hand-over of the port and nothing else about closing a source.
        std::vector<std::string> trail;
        for (const std::string &call : fake.Calls())
            if (call.rfind("Vidmo_FreePort", 0) == 0 || call.rfind("Vidmo_GetPort", 0) == 0 ||
                call.rfind("Vidmo_OpenFile", 0) == 0)
                trail.push_back(call);
        return trail;
    };
    fake.SetResult("Vidmo_OpenFile", false);
    // Clear empties the record but leaves the scripted failure in force, which is why it can
    // follow SetResult.
    fake.Clear();
    EXPECT_FALSE(ctl.OpenLocalFile("/media/b.mp4"));
    EXPECT_NE(ctl.GetPlayProxy(), nullptr);
    // Port 7 appears again because it was freed before the new source asked for one.
    EXPECT_EQ(portTrail(),
              (std::vector<std::string>{"Vidmo_FreePort 7", "Vidmo_GetPort", "Vidmo_OpenFile 7 /media/b.mp4"}));

    // The new source starts at its beginning: the old source's last seek does not hold it back.
    fake.SetResult("Vidmo_OpenFile", true);
    fake.Clear();
    ASSERT_TRUE(ctl.OpenLocalFile("/media/c.mp4"));
    EXPECT_EQ(portTrail(),
              (std::vector<std::string>{"Vidmo_FreePort 7", "Vidmo_GetPort", "Vidmo_OpenFile 7 /media/c.mp4"}));
    fake.Clear();
    // With the remembered position back at 0 this makes no call. Had 1500 been kept, this line
    // would record a seek to 0 and the list below would have two entries.
    EXPECT_TRUE(ctl.SetPlayPos(0));
    EXPECT_TRUE(ctl.SetPlayPos(1500));
    EXPECT_EQ(fake.Calls("Vidmo_SetPlayedTimeEx"), std::vector<std::string>{"Vidmo_SetPlayedTimeEx 7 1500"});
}

TEST(FecViewControllerPorts, InitCreatesAllSubPortsInOrderWithInitialPositionsAndZoom)
{
    FecFake fake;
    CFecViewController ctl(fake.lib);
    ASSERT_TRUE(ctl.OpenLocalFile("/media/a.mp4"));
    ASSERT_TRUE(ctl.Play(FakeWindow(11)));
    fake.Clear();
    ASSERT_TRUE(ctl.InitFECPorts());

    EXPECT_EQ(fake.Calls("Vidmo_FEC_Enable"), std::vector<std::string>{"Vidmo_FEC_Enable 7"});
    // Ceiling 360, 180, PTZ 0-7; wall panorama, PTZ 0-7; floor 360, 180, PTZ 0-7.
    std::vector<std::string> want;
    // Follows the library's numbering across all three placing types: ceiling takes 1-10, wall
    // 11-19 and floor 20-29.
    int sub = 1;
    const struct {
        int place;
        // False for the wall, which has one panorama and no 0x200 sub-port; that is why it takes
        // nine numbers and not ten.
        bool has180;
    } order[] = {{3, true}, {1, false}, {2, true}};
    for (const auto &o : order) {
        want.push_back(Fmt("Vidmo_FEC_GetPort 7 %d 0x300 -> %d", o.place, sub++));
        if (o.has180) want.push_back(Fmt("Vidmo_FEC_GetPort 7 %d 0x200 -> %d", o.place, sub++));
        for (int j = 0; j < 8; ++j) want.push_back(Fmt("Vidmo_FEC_GetPort 7 %d 0x100 -> %d", o.place, sub++));
    }
    // Comparing the whole list checks the order, the kinds and the total of 29 at once. SubsOf
    // relies on this same order.
    EXPECT_EQ(fake.Calls("Vidmo_FEC_GetPort"), want);

    // Each PTZ sub-port: its initial position (flags 8), a read of its state, then zoom 0.01 (flags 2).
    const std::vector<std::string> calls = fake.Calls("Vidmo_FEC_");
    for (int place : {1, 2, 3}) {
        for (int j = 0; j < 8; ++j) {
            const LONG s = SubsOf(place).ptz0 + j;
            std::vector<std::string> mine;
            for (const std::string &c : calls) {
                // The space after the number keeps sub-port 2 from matching 20-29. The GetParam
                // line ends with the number, so it is compared whole.
                if (c.rfind("Vidmo_FEC_SetParam 7 " + std::to_string(s) + " ", 0) == 0 ||
                    c == "Vidmo_FEC_GetParam 7 " + std::to_string(s))
                    mine.push_back(c);
            }
            ASSERT_EQ(mine.size(), 3u) << "sub-port " << s;
            // Only the start of the line is compared, up to the two position values; the other
            // fields of the block are not this step's concern.
            EXPECT_EQ(mine[0].rfind(Fmt("Vidmo_FEC_SetParam 7 %d 8 %g %g ", static_cast<int>(s),
                                        static_cast<double>(kInitX[j]), static_cast<double>(kInitY[j])),
                                    0),
                      0u)
                << mine[0];
            EXPECT_EQ(mine[1], Fmt("Vidmo_FEC_GetParam 7 %d", static_cast<int>(s)));
            // Only the flags are checked in the text; the zoom value itself is read from the
            // sub-port's state below.
            EXPECT_EQ(mine[2].rfind(Fmt("Vidmo_FEC_SetParam 7 %d 2 ", static_cast<int>(s)), 0), 0u) << mine[2];
            const FecFake::Sub state = fake.SubState(s);
            EXPECT_EQ(state.block.fPTZX, kInitX[j]);
            EXPECT_EQ(state.block.fPTZY, kInitY[j]);
            EXPECT_EQ(state.block.fZoom, 0.01f);
            PTZ_POSITION pos{};
            ASSERT_TRUE(ctl.GetPTZParam(j, &pos, place));
            EXPECT_EQ(pos.fX, kInitX[j]);
            EXPECT_EQ(pos.fY, kInitY[j]);
            // The controller's own lookup from placing type and view must give the number the
            // library handed out, for instance 26 for floor view 4.
            EXPECT_EQ(ctl.GetPTZSubPort(place, j), s);
        }
    }
}

TEST(FecViewControllerPorts, InitStopsAtTheFirstFailure)
{
    // getPorts is the number of sub-port requests made before giving up. A refused Enable leaves
    // none; a refused GetPort counts its one failed try; a refused GetParam stops after the first
    // sub-port was made, before a second is requested.
    struct Case {
        const char *failing;
        size_t getPorts;
    } cases[] = {{"Vidmo_FEC_Enable", 0}, {"Vidmo_FEC_GetPort", 1}, {"Vidmo_FEC_GetParam", 1}};
    for (const Case &c : cases) {
        // A new library for each case, so that the failure scripted for one does not carry over to
        // the next.
        FecFake fake;
        CFecViewController ctl(fake.lib);
        ASSERT_TRUE(ctl.OpenLocalFile("/media/a.mp4"));
        fake.SetResult(c.failing, false);
        fake.Clear();
        EXPECT_FALSE(ctl.InitFECPorts()) << c.failing;
        EXPECT_EQ(fake.Calls("Vidmo_FEC_GetPort").size(), c.getPorts) << c.failing;
    }
}

// ---- pane bindings ---------------------------------------------------------------------------------

struct BindingCase {
    int place;
    int mode;
};

// The fixture's SetUp runs anew for each parameter, so each combination starts with all sub-ports
// made, pane windows set and an empty call record.
class FecBinding : public FecController, public ::testing::WithParamInterface<BindingCase> {};

// The window each of the 29 sub-ports must show after SetFECStat(place, mode).
HWND ExpectedWindow(LONG sub, int place, int mode)
{
    const ExpectedSubs s = SubsOf(place);
    if (mode == 1 && sub == s.pano360) return FakeWindow(0);
    // The wall has no 180 sub-port (0 in the table), so in mode 2 it is expected to show nothing
    // at all.
    if (mode == 2 && s.pano180 != 0 && sub == s.pano180) return FakeWindow(1);
    // Mode 3 shows the first three PTZ views, mode 4 all eight, and other modes none.
    const int ptzShown = mode == 3 ? 3 : mode == 4 ? 8 : 0;
    // For floor placing in mode 3 this takes in sub-ports 22, 23 and 24, which map to
    // FakeWindow(2), (3) and (4); 25 falls through to null.
    if (sub >= s.ptz0 && sub < s.ptz0 + ptzShown) return FakeWindow(2 + static_cast<int>(sub - s.ptz0));
    return nullptr;
}

TEST_P(FecBinding, EachSubPortDrawsIntoItsPane)
{
    const BindingCase c = GetParam();
    // Start from everything shown somewhere, so that hiding is seen too.
    ASSERT_TRUE(ctl->SetFECStat(c.place == 1 ? 2 : 1, 4));
    // For ceiling mode 1, the step above has put wall sub-ports 12-19 into the PTZ panes. They
    // must all be null after this call, with sub-port 1 alone in FakeWindow(0).
    ASSERT_TRUE(ctl->SetFECStat(c.place, c.mode));
    for (LONG sub = 1; sub <= 29; ++sub) {
        EXPECT_EQ(fake.SubState(sub).window, ExpectedWindow(sub, c.place, c.mode))
            << "sub-port " << sub << " placing " << c.place << " mode " << c.mode;
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, FecBinding,
                         ::testing::Values(BindingCase{1, 0}, BindingCase{1, 1}, BindingCase{1, 2},
                                           BindingCase{1, 3}, BindingCase{1, 4}, BindingCase{2, 0},
                                           BindingCase{2, 1}, BindingCase{2, 2}, BindingCase{2, 3},
                                           BindingCase{2, 4}, BindingCase{3, 0}, BindingCase{3, 1},
                                           BindingCase{3, 2}, BindingCase{3, 3}, BindingCase{3, 4}),
                         [](const ::testing::TestParamInfo<BindingCase> &info) {
                             // GoogleTest needs each suffix to be unique and made of letters,
                             // digits or underscores, as in Placing2Mode3.
                             return "Placing" + std::to_string(info.param.place) + "Mode" +
                                    std::to_string(info.param.mode);
                         });

TEST_F(FecController, SetFECStatHidesWallFloorCeilingInOrderThenShows)
{
    ASSERT_TRUE(ctl->SetFECStat(3, 3));
    const std::vector<std::string> calls = fake.Calls("Vidmo_FEC_SetWnd");
    std::vector<std::string> want;
    // All 29 sub-ports are cleared, even those that were never shown, and placing types go in
    // number order, not in the order of creation.
    for (int place : {1, 2, 3}) {
        const ExpectedSubs s = SubsOf(place);
        want.push_back(Fmt("Vidmo_FEC_SetWnd 7 %d %s", static_cast<int>(s.pano360), WndText(nullptr).c_str()));
        if (s.pano180)
            want.push_back(Fmt("Vidmo_FEC_SetWnd 7 %d %s", static_cast<int>(s.pano180), WndText(nullptr).c_str()));
        for (int j = 0; j < 8; ++j)
            want.push_back(Fmt("Vidmo_FEC_SetWnd 7 %d %s", static_cast<int>(s.ptz0 + j), WndText(nullptr).c_str()));
    }
    // The shows come after the last hide, so no pane is shared by two sub-ports on the way.
    // Ceiling PTZ sub-ports start at 3, so 3, 4 and 5 go to FakeWindow(2), (3) and (4), making 32
    // calls in all.
    for (int j = 0; j < 3; ++j)
        want.push_back(Fmt("Vidmo_FEC_SetWnd 7 %d %s", 3 + j, WndText(FakeWindow(2 + j)).c_str()));
    EXPECT_EQ(calls, want);

    // An unknown placing type changes nothing; a failing call ends the operation with false.
    fake.Clear();
    EXPECT_TRUE(ctl->SetFECStat(0, 4));
    EXPECT_TRUE(ctl->SetFECStat(4, 4));
    EXPECT_TRUE(fake.Calls().empty());
    fake.SetResult("Vidmo_FEC_SetWnd", false);
    EXPECT_FALSE(ctl->SetFECStat(2, 4));
    // The first hide fails and the remaining ones are not tried.
    EXPECT_EQ(fake.Calls("Vidmo_FEC_SetWnd").size(), 1u);
}

TEST_F(FecController, ShowSinglePTZKeepsOnlyTheChosenView)
{
    // count is the number of PTZ panes the mode shows, and so the number that must come back when
    // the single view ends.
    const struct {
        int place, mode, view, count;
    } cases[] = {{2, 4, 5, 8}, {3, 3, 1, 3}, {1, 4, 0, 8}};
    for (const auto &c : cases) {
        ASSERT_TRUE(ctl->SetFECStat(c.place, c.mode));
        const LONG ptz0 = SubsOf(c.place).ptz0;
        fake.Clear();
        ASSERT_TRUE(ctl->ShowSinglePTZ(c.place, true, c.view, c.mode));
        // The kept view gets no call at all.
        for (const std::string &call : fake.Calls("Vidmo_FEC_SetWnd"))
            EXPECT_NE(call.rfind(Fmt("Vidmo_FEC_SetWnd 7 %d ", static_cast<int>(ptz0 + c.view)), 0), 0u) << call;
        for (int j = 0; j < 8; ++j) {
            // In the mode 3 case views 0 and 2 are hidden, while views 3-7 were hidden already and
            // must stay so.
            const HWND want = j == c.view ? FakeWindow(2 + j) : nullptr;
            EXPECT_EQ(fake.SubState(ptz0 + j).window, want) << "view " << j << " mode " << c.mode;
        }
        ASSERT_TRUE(ctl->ShowSinglePTZ(c.place, false, c.view, c.mode));
        for (int j = 0; j < 8; ++j) {
            // Ending the single view brings back only the mode's own panes: in mode 3 views 0-2
            // return and 3-7 remain null.
            const HWND want = j < c.count ? FakeWindow(2 + j) : nullptr;
            EXPECT_EQ(fake.SubState(ptz0 + j).window, want) << "view " << j << " mode " << c.mode;
        }
    }
    // Other modes and placing types: true, nothing done.
    fake.Clear();
    // Modes 1 and 2 show a panorama and no PTZ panes, so there is no single view to pick out.
    EXPECT_TRUE(ctl->ShowSinglePTZ(2, true, 1, 1));
    EXPECT_TRUE(ctl->ShowSinglePTZ(2, true, 1, 2));
    EXPECT_TRUE(ctl->ShowSinglePTZ(0, true, 1, 4));
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(FecController, PTZCallBackGoesToTheViewsSubPort)
{
    // It captures nothing, so it converts to a plain function pointer. Its body is empty because
    // only its registration is checked.
    auto draw = [](void *, LONG, void *, HDC, LONG, LONG) {};
    ASSERT_TRUE(ctl->SetPTZCallBack(4, draw, this, 2));
    EXPECT_EQ(ctl->GetPTZSubPort(2, 4), 26);
    EXPECT_TRUE(fake.SubState(26).hasCallback);
    // A null callback is accepted and takes the earlier one off the sub-port.
    ASSERT_TRUE(ctl->SetPTZCallBack(4, nullptr, this, 2));
    EXPECT_FALSE(fake.SubState(26).hasCallback);
    fake.Clear();
    // The two bad arguments answer differently: a view above 7 gives false, an unknown placing
    // type gives true with nothing done. Neither reaches the library.
    EXPECT_FALSE(ctl->SetPTZCallBack(8, draw, this, 2));
    EXPECT_TRUE(ctl->SetPTZCallBack(1, draw, this, 0));
    EXPECT_TRUE(fake.Calls().empty());
    // 0 stands for no sub-port; it cannot be mistaken for a real one because the numbering starts
    // at 1.
    EXPECT_EQ(ctl->GetPTZSubPort(0, 1), 0);
    EXPECT_EQ(ctl->GetPTZSubPort(2, 8), 0);
}

// ---- circle and wide scan --------------------------------------------------------------------------

TEST_F(FecController, CircleIsKeptOnTheCeiling360SubPort)
{
    TraceCapture trace;
    float circle[4] = {};
    ASSERT_TRUE(ctl->GetCircleParam(circle));
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"Vidmo_FEC_GetParam 7 1"});
    EXPECT_EQ(circle[0], 0.1f);
    EXPECT_EQ(circle[1], 0.9f);
    EXPECT_TRUE(trace.Has("vtrace::GetCircleParam 0.100000 0.100000 0.900000 0.900000\n"));

    fake.Clear();
    const float set[4] = {0.2f, 0.8f, 0.15f, 0.85f};  // left, right, top, bottom
    ASSERT_TRUE(ctl->SetCircleParam(set));
    const std::vector<std::string> calls = fake.Calls();
    ASSERT_EQ(calls.size(), 1u);
    // The third number is the flags value, 1 for the circle, as 8 is for a PTZ position and 2 for
    // the zoom.
    EXPECT_EQ(calls[0].rfind("Vidmo_FEC_SetParam 7 1 1 ", 0), 0u) << calls[0];
    EXPECT_NE(calls[0].find(" 0.2 0.8 0.15 0.85"), std::string::npos) << calls[0];
    ASSERT_TRUE(ctl->GetCircleParam(circle));
    EXPECT_EQ(circle[0], 0.2f);
    EXPECT_EQ(circle[1], 0.8f);
    EXPECT_EQ(circle[2], 0.15f);
    EXPECT_EQ(circle[3], 0.85f);
    // The trace prints left, top, right, bottom, while the array holds left, right, top, bottom;
    // hence 0.15 comes second here but third in the array.
    EXPECT_TRUE(trace.Has("vtrace::GetCircleParam 0.200000 0.150000 0.800000 0.850000\n"));

    EXPECT_FALSE(ctl->GetCircleParam(nullptr));
    EXPECT_FALSE(ctl->SetCircleParam(nullptr));
    fake.SetResult("Vidmo_FEC_SetParam", false);
    EXPECT_FALSE(ctl->SetCircleParam(set));
}

TEST_F(FecController, WideScanTurnsTheFloorAndCeilingPanoramas)
{
    const struct {
        int place;
        bool pano360;
        LONG sub;
    } cases[] = {{2, true, 20}, {2, false, 21}, {3, true, 1}, {3, false, 2}};
    for (const auto &c : cases) {
        // These two lambdas pick the 360 or the 180 methods, so one table of steps runs over both
        // panoramas of each placing type.
        auto scan = [&](int direction, float start, float delta) {
            return c.pano360 ? ctl->FEC_360WideScan(direction, c.place, start, delta)
                             : ctl->FEC_180WideScan(direction, c.place, start, delta);
        };
        auto start = [&](float *offset) {
            return c.pano360 ? ctl->FEC_GetStart360WideScanOff(offset, c.place)
                             : ctl->FEC_GetStart180WideScanOff(offset, c.place);
        };
        // The order of the rows matters: the last two expect the -0.5 that the direction 7 row
        // leaves behind (0.0 - 0.5), since up and down ignore their start and delta.
        const struct {
            int direction;
            float start, delta, want;
        } steps[] = {
            {2, 1.0f, 0.25f, 1.25f}, {4, 1.0f, 0.5f, 1.5f}, {6, 0.0f, 0.5f, 0.5f},  // leftwards: start + delta
            {3, 1.0f, 0.25f, 0.75f}, {5, 1.0f, 0.5f, 0.5f}, {7, 0.0f, 0.5f, -0.5f}, // rightwards: start - delta
            {0, 3.0f, 1.0f, -0.5f},  {1, 3.0f, 1.0f, -0.5f},                         // up, down: unchanged
        };
        for (const auto &s : steps) {
            fake.Clear();
            ASSERT_TRUE(scan(s.direction, s.start, s.delta));
            const std::vector<std::string> calls = fake.Calls();
            // Up and down also make their one SetParam call, though the offset stays the same.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].rfind(Fmt("Vidmo_FEC_SetParam 7 %d 4 ", static_cast<int>(c.sub)), 0), 0u) << calls[0];
            // 99 is no result of any step, so a read that left the variable untouched would show.
            float offset = 99.0f;
            fake.Clear();
            ASSERT_TRUE(start(&offset));
            EXPECT_EQ(fake.Calls(), std::vector<std::string>{Fmt("Vidmo_FEC_GetParam 7 %d", static_cast<int>(c.sub))});
            EXPECT_FLOAT_EQ(offset, s.want) << "direction " << s.direction;
        }
    }
    // Wall: no panorama that turns.
    fake.Clear();
    float offset = 99.0f;
    // For the wall the offset is written as 0 without asking the library; the 99 set before proves
    // that it is written.
    EXPECT_TRUE(ctl->FEC_GetStart360WideScanOff(&offset, 1));
    EXPECT_EQ(offset, 0.0f);
    offset = 99.0f;
    EXPECT_TRUE(ctl->FEC_GetStart180WideScanOff(&offset, 1));
    EXPECT_EQ(offset, 0.0f);
    EXPECT_TRUE(ctl->FEC_360WideScan(2, 1, 0.0f, 1.0f));
    EXPECT_TRUE(ctl->FEC_180WideScan(2, 1, 0.0f, 1.0f));
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_FALSE(ctl->FEC_GetStart360WideScanOff(nullptr, 2));
    // A failed read of the sub-port must reach the caller as false, in contrast to the wall's true
    // without a read.
    fake.SetResult("Vidmo_FEC_GetParam", false);
    EXPECT_FALSE(ctl->FEC_GetStart360WideScanOff(&offset, 2));
}

} // namespace
