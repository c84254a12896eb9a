// The circle-fitting dialog over a scripted play-control library and a fake view controller: the
// second playback opened and closed with the dialog, the circle read at start and written on Apply
// and OK only, moving and resizing with real mouse events, and the overlay in the draw-callback image.
#include "DialogTestSupport.h"
#include "PlayLayerTestSupport.h"
#include "dialogs/CfgDlg.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The video area of the dialog and the opener's circle in it: fractions (0.25, 0.75, 0.125, 0.875).
constexpr int kVideoW = CCfgDlg::kClientWidth - 20;
// The expected values in these tests rest on an area of 640 by 480.
constexpr int kVideoH = CCfgDlg::kClientHeight - 125;
// With 640 by 480 this gives 160, 60, 480 and 420: the edges at a quarter and three quarters
// across, and at one and seven eighths down.
constexpr RECT kStartCircle{kVideoW / 4, kVideoH / 8, kVideoW * 3 / 4, kVideoH * 7 / 8};
const char kMediaPath[] = "/media/ceiling_512.mp4";

// Rectangles are compared as text so that a failed expectation prints the four edges.
std::string RectText(const RECT &r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// Each call begins with its expected text (pointers the test cannot know are left out).
void ExpectCallsStartWith(const std::vector<std::string> &calls, const std::vector<std::string> &expected)
{
    // The lists must be equally long, which also keeps the index into the expected list in range.
    // A fatal failure here leaves this helper only; the calling test goes on.
    ASSERT_EQ(calls.size(), expected.size()) << ::testing::PrintToString(calls);
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].rfind(expected[i], 0), 0u) << calls[i] << " <> " << expected[i];
}

// The tests hold their dialogs in local variables, so a dialog is destroyed before the fakes it
// works with. The controller belongs to the fixture and is shared by the dialogs of one test: what
// one dialog writes, the next one reads.
class CfgDlgTest : public ::testing::Test {
protected:
    // File path and login are both filled in, so controller.sourceKind alone decides which source
    // the preview opens. The opener ends with this function although Create runs later, so the
    // dialog cannot depend on the opener object staying alive.
    std::unique_ptr<CCfgDlg> MakeDialog()
    {
        CfgDlgOpener opener;
        opener.controller = &controller;
        opener.filePath = kMediaPath;
        opener.deviceIP = "127.0.0.1";
        opener.login.sUserName = "admin";
        opener.login.sPassword = "60817";
        opener.login.wPort = 1;
        opener.login.lChannel = 1;
        auto dlg = std::make_unique<CCfgDlg>(nullptr, EnglishStrings(), opener, fake.lib);
        dlg->SetMessageBox(boxes.Box());
        return dlg;
    }
    // Googletest's ASSERT macros need a function returning void, hence EXPECT here: after a failed
    // Create the caller still receives the dialog. Waiting for exposure matters because the tests
    // send it real mouse and key events.
    std::unique_ptr<CCfgDlg> OpenDialog()
    {
        auto dlg = MakeDialog();
        EXPECT_TRUE(dlg->Create());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        return dlg;
    }

    // A point of the video area in the dialog's client coordinates.
    static QPoint InDialog(POINT p) { return QPoint(p.x + CCfgDlg::kVideoLeft, p.y + CCfgDlg::kVideoTop); }

    FakeVidmoctl fake;
    TraceCapture trace;
    FakeCfgController controller;
    MessageBoxRecorder boxes;
};

// Each round opens a fresh dialog, checks the calls of the opening, leaves by one of five ways and
// expects the same three closing calls. Deletion without closing first is one of them, so the
// destructor has to release the preview as well.
TEST_F(CfgDlgTest, ThePreviewPlaysTheFileASecondTimeAndEveryWayOutClosesIt)
{
    enum Exit { ByOK, ByCancel, ByClose, ByEscape, ByDeletion };
    for (Exit exit : {ByOK, ByCancel, ByClose, ByEscape, ByDeletion}) {
        SCOPED_TRACE(exit);
        fake.Clear();
        auto dlg = OpenDialog();
        ASSERT_TRUE(dlg->HasPreview());
        // The order counts: the port is taken first, both file callbacks are set before the file
        // is opened, and the draw callback is registered after play has begun. Where an entry ends
        // in "cb ", the part that follows is a pointer unknown to the test. The draw callback's
        // user pointer is the dialog itself.
        ExpectCallsStartWith(fake.Calls(), {
                                               "Vidmo_GetPort",
                                               "Vidmo_SetFileRefCallBack 5 cb ",
                                               "Vidmo_SetFileEndCallback 5 cb ",
                                               std::string("Vidmo_OpenFile 5 ") + kMediaPath,
                                               "Vidmo_Play 5 " + PtrText(dlg->VideoArea().GetHwnd()),
                                               "Vidmo_RegisterDrawFun 5 cb " + PtrText(dlg.get()),
                                           });
        EXPECT_NE(dlg->VideoArea().GetHwnd(), nullptr);
        fake.Clear();
        switch (exit) {
        case ByOK: QTest::mouseClick(dlg->Button(CCfgDlg::kIdOK), Qt::LeftButton); break;
        case ByCancel: QTest::mouseClick(dlg->Button(CCfgDlg::kIdCancel), Qt::LeftButton); break;
        case ByClose: QTest::mouseClick(dlg->Button(CCfgDlg::kIdClose), Qt::LeftButton); break;
        case ByEscape: QTest::keyClick(dlg.get(), Qt::Key_Escape); break;
        case ByDeletion: dlg.reset(); break;
        }
        // After deletion there is no dialog left to ask, so that round is judged by the library
        // calls and the controller alone.
        if (dlg) {
            EXPECT_FALSE(dlg->isVisible());
            EXPECT_FALSE(dlg->HasPreview());
            EXPECT_EQ(dlg->result(), exit == ByOK ? QDialog::Accepted : QDialog::Rejected);
        }
        // Exact equality rules out a second stop or a second free as well as a missing one.
        // Playback stops before the file is closed, and the port is given back last.
        EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"Vidmo_Stop 5", "Vidmo_CloseFile 5", "Vidmo_FreePort 5"}));
        EXPECT_EQ(controller.sets.size(), exit == ByOK ? 1u : 0u);
        // The controller outlives the round, so the write made by OK must not be counted in the
        // next one.
        controller.sets.clear();
    }
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(CfgDlgTest, ThePreviewFailsWhenNothingPlaysOrTheSourceDoesNotOpen)
{
    // Two of the cases end before the play-control library is touched, two let one of its calls
    // fail, and the last fails at the device login.
    struct Case {
        const char *what;
        // Returned by the controller's GetPlayState; 0 stands for nothing playing.
        int playState;
        // Returned by GetSourceKind: -1 for no source, 0 for a file, 1 for a device.
        int sourceKind;
        // Name of the library call scripted to return false, or null when the failure comes from
        // somewhere else.
        const char *failingCall;
    };
    const Case cases[] = {
        {"nothing plays", 0, 0, nullptr},
        {"no source", 1, -1, nullptr},
        {"file does not open", 1, 0, "Vidmo_OpenFile"},
        {"file does not play", 2, 0, "Vidmo_Play"},
        {"device refuses the login", 1, 1, nullptr}, // the network library is not even initialised
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeVidmoctl script; // back to the defaults
        if (c.failingCall)
            script.SetResult(c.failingCall, false);
        controller.playState = c.playState;
        controller.sourceKind = c.sourceKind;
        boxes.texts.clear();
        // The fixture's call list spans the cases, so it is emptied for the port count below to
        // cover this dialog alone.
        fake.Clear();
        auto dlg = MakeDialog();
        EXPECT_FALSE(dlg->Create());
        EXPECT_FALSE(dlg->isVisible());
        // QDialog starts with this result too, so the check shows that a failed opening never
        // accepts, not that reject was called.
        EXPECT_EQ(dlg->result(), QDialog::Rejected);
        EXPECT_FALSE(dlg->HasPreview());
        // Comparing the whole list demands exactly one box: a failure deep in the opening must not
        // be reported a second time further up.
        EXPECT_EQ(boxes.texts, std::vector<QString>{"Preview failed"});
        // A port taken for the preview is free again.
        const std::vector<std::string> calls = fake.Calls();
        // The two counts must agree whatever stage failed. If Vidmo_OpenFile fails after one port
        // was taken, one free of port 5 is required; if no port was taken, both counts are 0.
        const long taken = std::count(calls.begin(), calls.end(), std::string("Vidmo_GetPort"));
        const long freed = std::count(calls.begin(), calls.end(), std::string("Vidmo_FreePort 5"));
        EXPECT_EQ(taken, freed) << ::testing::PrintToString(calls);
        // With nothing playing or no source the refusal comes before any call, so not even a port
        // is requested.
        if (c.playState == 0 || c.sourceKind < 0) {
            EXPECT_TRUE(calls.empty());
        }
        EXPECT_TRUE(controller.sets.empty());
    }
}

// The modal run the main window uses: a failed opening returns at once; otherwise OK ends it.
TEST_F(CfgDlgTest, DoModal)
{
    controller.playState = 0;
    // No event is queued to close this dialog. If a failed opening still entered the modal loop,
    // the test would hang here.
    EXPECT_EQ(MakeDialog()->DoModal(), QDialog::Rejected);
    EXPECT_EQ(boxes.texts, std::vector<QString>{"Preview failed"});

    controller.playState = 1;
    auto dlg = MakeDialog();
    // DoModal blocks, so the click is queued beforehand and runs inside its event loop. Giving the
    // dialog as context drops the call if the dialog is destroyed first.
    QTimer::singleShot(0, dlg.get(), [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        QTest::mouseClick(dlg->Button(CCfgDlg::kIdOK), Qt::LeftButton);
    });
    EXPECT_EQ(dlg->DoModal(), QDialog::Accepted);
    EXPECT_FALSE(dlg->HasPreview());
    // The dialog that failed to open has written nothing, so the single write comes from OK in the
    // second one.
    EXPECT_EQ(controller.sets.size(), 1u);
}

TEST_F(CfgDlgTest, TheCircleIsReadAtStartAndWrittenOnApplyAndOkOnly)
{
    auto dlg = OpenDialog();
    EXPECT_EQ(RectText(dlg->GetCircleRect()), RectText(kStartCircle));

    // A move of 40 right and 30 down, then Apply: the dialog stays open.
    const POINT centre{(kStartCircle.left + kStartCircle.right) / 2, (kStartCircle.top + kStartCircle.bottom) / 2};
    // The centre, (320, 240), lies inside the circle and well away from the four handles, so the
    // press starts a move and not a resize.
    QTest::mousePress(dlg.get(), Qt::LeftButton, Qt::NoModifier, InDialog(centre));
    QTest::mouseMove(dlg.get(), InDialog(POINT{centre.x + 40, centre.y + 30}));
    QTest::mouseRelease(dlg.get(), Qt::LeftButton, Qt::NoModifier, InDialog(POINT{centre.x + 40, centre.y + 30}));
    // Dragging changes the dialog's own circle alone; the controller hears of it on Apply.
    EXPECT_TRUE(controller.sets.empty());
    QTest::mouseClick(dlg->Button(CCfgDlg::kIdApply), Qt::LeftButton);
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(controller.sets.size(), 1u);
    const float w = static_cast<float>(kVideoW);
    const float h = static_cast<float>(kVideoH);
    // The controller's order is left, right, top, bottom, unlike RECT. The moved circle (200, 90,
    // 520, 450) gives 0.3125, 0.8125, 0.1875 and 0.9375, which a float holds exactly, so comparing
    // without a tolerance works.
    const std::vector<float> applied{(kStartCircle.left + 40) / w, (kStartCircle.right + 40) / w,
                                     (kStartCircle.top + 30) / h, (kStartCircle.bottom + 30) / h};
    EXPECT_EQ(controller.sets[0], applied);

    // Cancel afterwards keeps what was applied and writes nothing more.
    QTest::mousePress(dlg.get(), Qt::LeftButton, Qt::NoModifier, InDialog(POINT{centre.x + 40, centre.y + 30}));
    // The circle is dragged back to where it began, so a Cancel that wrote it would show up as a
    // second entry and as the old fractions in the controller.
    QTest::mouseMove(dlg.get(), InDialog(POINT{centre.x, centre.y}));
    QTest::mouseRelease(dlg.get(), Qt::LeftButton, Qt::NoModifier, InDialog(POINT{centre.x, centre.y}));
    QTest::mouseClick(dlg->Button(CCfgDlg::kIdCancel), Qt::LeftButton);
    EXPECT_EQ(controller.sets.size(), 1u);
    EXPECT_EQ(std::vector<float>(controller.circle, controller.circle + 4), applied);

    // The next opening starts from the applied circle; OK writes it and closes.
    auto next = OpenDialog();
    // The fractions are turned back into pixels here, for example 0.3125 times 640 is 200, so a
    // round trip through the controller loses nothing.
    EXPECT_EQ(RectText(next->GetCircleRect()), RectText(RECT{kStartCircle.left + 40, kStartCircle.top + 30,
                                                             kStartCircle.right + 40, kStartCircle.bottom + 30}));
    QTest::mouseClick(next->Button(CCfgDlg::kIdOK), Qt::LeftButton);
    EXPECT_FALSE(next->isVisible());
    ASSERT_EQ(controller.sets.size(), 2u);
    // OK writes even though this dialog changed nothing.
    EXPECT_EQ(controller.sets[1], applied);
}

TEST_F(CfgDlgTest, FailedReadsAndWritesOfTheCircleAreOnlyTraced)
{
    // Both flags are set before the dialog opens, because the circle is read during the opening.
    controller.getResult = false;
    controller.setResult = false;
    auto dlg = OpenDialog();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(trace.Has("vtrace::GetCircleParam Fail\n"));
    // A failed read does not stop the opening; the dialog goes on with an empty circle.
    EXPECT_EQ(RectText(dlg->GetCircleRect()), RectText(RECT{0, 0, 0, 0}));
    QTest::mouseClick(dlg->Button(CCfgDlg::kIdApply), Qt::LeftButton);
    EXPECT_TRUE(trace.Has("vtrace SetCircelFail\n"));
    EXPECT_TRUE(dlg->isVisible());
    QTest::mouseClick(dlg->Button(CCfgDlg::kIdOK), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    // The fake records a write before it reports failure, so both attempts count: one from Apply
    // and one from OK. The failure does not keep OK from closing the dialog.
    EXPECT_EQ(controller.sets.size(), 2u);
    EXPECT_TRUE(boxes.texts.empty());
}

// QDialog normally hands Enter to its default button, and a focused button can react to Return
// itself. The main Return key, the keypad's Enter and a focused OK button are tried in turn, and
// none may close the dialog or write the circle.
TEST_F(CfgDlgTest, EnterNeverClosesTheDialog)
{
    auto dlg = OpenDialog();
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    QTest::keyClick(dlg.get(), Qt::Key_Enter);
    dlg->Button(CCfgDlg::kIdOK)->setFocus();
    QTest::keyClick(dlg->Button(CCfgDlg::kIdOK), Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->HasPreview());
    EXPECT_TRUE(controller.sets.empty());
}

// Mouse gestures in video-area coordinates, from the start circle, with the circle they leave.
TEST_F(CfgDlgTest, TheMouseMovesAndResizesTheCircle)
{
    // The expected circle and cursor are those during the drag, before the button is released.
    struct Case {
        const char *what;
        CircleFractions start;
        POINT press;
        POINT to;
        RECT expected;
        Qt::CursorShape cursor;
    };
    // Start circle of the opener: (160, 60, 480, 420) in the 640 x 480 area.
    const CircleFractions opener{0.25f, 0.75f, 0.125f, 0.875f};
    // Two circles off the centre, (100, 60, 400, 420) and (300, 60, 600, 420). With these one edge
    // meets the border before the other, which the centred start circle cannot show.
    const CircleFractions leftish{100.0f / kVideoW, 400.0f / kVideoW, 0.125f, 0.875f};
    const CircleFractions rightish{300.0f / kVideoW, 600.0f / kVideoW, 0.125f, 0.875f};
    // A handle moves the opposite edge by the same distance the other way. The right handle taken
    // from 480 to 620 moves 140, so the left edge goes from 160 to 20. Taken to 700 it is held at
    // 640, and the left edge ends at 0. The top handle at 470 has moved 410, which puts the bottom
    // edge at 10; the edges then swap to 10 and 470. A move keeps the size: going 400 right, the
    // 320 wide circle stops at 320 to 640.
    const Case cases[] = {
        {"top handle down by 20: the bottom edge comes up by 20", opener, {320, 60}, {320, 80},
         {160, 80, 480, 400}, Qt::SizeVerCursor},
        {"bottom handle down by 20", opener, {320, 420}, {320, 440}, {160, 40, 480, 440}, Qt::SizeVerCursor},
        {"left handle right by 10", opener, {160, 240}, {170, 240}, {170, 60, 470, 420}, Qt::SizeHorCursor},
        {"right handle out to 620", opener, {480, 240}, {620, 240}, {20, 60, 620, 420}, Qt::SizeHorCursor},
        {"right handle beyond the area is held at its border", opener, {480, 240}, {700, 250},
         {0, 60, 640, 420}, Qt::SizeHorCursor},
        {"top handle above the area", opener, {320, 60}, {320, -50}, {160, 0, 480, 480}, Qt::SizeVerCursor},
        {"top handle dragged past the bottom edge: edges swap", opener, {320, 60}, {320, 470},
         {160, 10, 480, 470}, Qt::SizeVerCursor},
        {"bottom handle dragged past the top edge", opener, {320, 420}, {320, 40}, {160, 40, 480, 440},
         Qt::SizeVerCursor},
        {"left edge pushed past the left border stops at 0, the right edge takes the point", leftish, {400, 240},
         {600, 240}, {0, 60, 600, 420}, Qt::SizeHorCursor},
        {"right edge pushed past the right border stops there, the left edge takes the point", rightish,
         {300, 240}, {200, 240}, {200, 60, 640, 420}, Qt::SizeHorCursor},
        {"move by (30, 20)", opener, {320, 240}, {350, 260}, {190, 80, 510, 440}, Qt::SizeAllCursor},
        {"move against the right border keeps the width", opener, {320, 240}, {720, 240}, {320, 60, 640, 420},
         Qt::SizeAllCursor},
        {"move against the top-left corner", opener, {320, 240}, {-200, -300}, {0, 0, 320, 360},
         Qt::SizeAllCursor},
        {"a press outside the circle does nothing", opener, {620, 20}, {400, 300}, {160, 60, 480, 420},
         Qt::ArrowCursor},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The controller's order is left, right, top, bottom. The values must be in place before
        // OpenDialog, since the dialog reads them while opening.
        controller.circle[0] = c.start.left;
        controller.circle[1] = c.start.right;
        controller.circle[2] = c.start.top;
        controller.circle[3] = c.start.bottom;
        auto dlg = OpenDialog();
        QTest::mousePress(dlg.get(), Qt::LeftButton, Qt::NoModifier, InDialog(c.press));
        QTest::mouseMove(dlg.get(), InDialog(c.to));
        // Checked with the button still down: the circle follows the mouse and does not wait for
        // the release.
        EXPECT_EQ(RectText(dlg->GetCircleRect()), RectText(c.expected));
        EXPECT_EQ(dlg->cursor().shape(), c.cursor);
        QTest::mouseRelease(dlg.get(), Qt::LeftButton, Qt::NoModifier, InDialog(c.to));
        // Also holds for the press outside the circle, where no drag had begun and the cursor had
        // stayed an arrow.
        EXPECT_EQ(dlg->cursor().shape(), Qt::ArrowCursor);
        // After the button is up, moving the mouse changes nothing.
        QTest::mouseMove(dlg.get(), InDialog(POINT{c.to.x / 2, c.to.y / 2}));
        // A drag that survived the release would take this further move as its next point and
        // change the circle.
        EXPECT_EQ(RectText(dlg->GetCircleRect()), RectText(c.expected));
    }
}

// The draw callback paints over the picture it is given; the picture shows the whole video area.
class OverlayTest : public CfgDlgTest {
protected:
    // A picture in memory with the device context describing it, filled with solid blue so that
    // anything drawn stands out. The context points into the picture's own pixel buffer, so a copy
    // would still draw into the original.
    struct Picture {
        // Four bytes a pixel without padding between rows: 800 by 640 takes 2,048,000 bytes at a
        // pitch of 3,200.
        Picture(int w, int h) : pixels(static_cast<size_t>(w) * h * 4), dc{nullptr, w * 4, w, h}
        {
            for (size_t i = 0; i < pixels.size(); i += 4) {
                pixels[i] = 0xFF; // blue
                pixels[i + 3] = 0xFF;
            }
            dc.pixels = pixels.data();
        }
        // Bytes lie in the order blue, green, red, so they are swapped for RGB. The position is
        // not checked; it must lie inside the picture.
        COLORREF At(int x, int y) const
        {
            const uint8_t *p = &pixels[static_cast<size_t>(y) * dc.pitch + static_cast<size_t>(x) * 4];
            return RGB(p[2], p[1], p[0]);
        }
        // Searches a square of 2 * radius + 1 pixels a side, which allows for rounding where a
        // curve passes. The square has to fit into the picture, because At does not check its
        // position.
        bool AnyNear(int x, int y, int radius, COLORREF c) const
        {
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx)
                    if (At(x + dx, y + dy) == c)
                        return true;
            return false;
        }
        std::vector<uint8_t> pixels;
        VV_DC dc;
    };

    static constexpr COLORREF kRed = RGB(255, 0, 0);
    static constexpr COLORREF kGreen = RGB(0x54, 0xD1, 0x57);
    static constexpr COLORREF kBlack = RGB(0, 0, 0);
    static constexpr COLORREF kBlue = RGB(0, 0, 255);
};

// The dialog supplies the circle and the test supplies the picture. Calling the callback directly
// makes the result independent of playback and lets single pixels be checked.
TEST_F(OverlayTest, CircleCrossBoxAndHandlesAreDrawnAtTheirPixels)
{
    auto dlg = OpenDialog(); // circle (160, 60, 480, 420), centre (320, 240)
    Picture picture(kVideoW, kVideoH);
    // The arguments are those a registered callback would get: port 5, the picture's context and
    // the dialog as user pointer.
    CCfgDlg::DrawFun(5, &picture.dc, dlg.get());

    // Red circle: on it at 45 degrees, none of it inside or outside.
    EXPECT_TRUE(picture.AnyNear(433, 113, 2, kRed));
    // The circle fills a box of 320 by 360, so its radii are 160 across and 180 down. At 45
    // degrees that is about 113 across and 127 down from (320, 240), giving (433, 113) and,
    // opposite, (207, 367).
    EXPECT_TRUE(picture.AnyNear(207, 367, 2, kRed));
    // This point is halfway between centre and right edge, so blue here shows that the circle is
    // an outline and not filled.
    EXPECT_EQ(picture.At(400, 240), kBlue);
    EXPECT_EQ(picture.At(600, 20), kBlue);
    // Red cross at the centre, from 6 before to 5 after it.
    for (const POINT p : {POINT{315, 240}, POINT{324, 240}, POINT{320, 235}, POINT{320, 244}, POINT{320, 240}})
        EXPECT_EQ(picture.At(p.x, p.y), kRed) << p.x << "," << p.y;
    // The arms end at 325, so 330 is already free of red.
    EXPECT_EQ(picture.At(330, 240), kBlue);
    // Green bounding box.
    for (const POINT p : {POINT{160, 60}, POINT{250, 60}, POINT{160, 150}, POINT{479, 300}, POINT{400, 419}})
        EXPECT_EQ(picture.At(p.x, p.y), kGreen) << p.x << "," << p.y;
    // Handles: 10 by 10, green inside a black outline, centred on the edges' middles.
    for (const POINT c : {POINT{320, 60}, POINT{320, 420}, POINT{160, 240}, POINT{480, 240}}) {
        // The circle touches the box at these four points, so green here also shows that the
        // handles are drawn over the red line.
        EXPECT_EQ(picture.At(c.x, c.y), kGreen) << c.x << "," << c.y;
        // Ten pixels centred on 320 begin at 315, which is where the outline must be. Eight pixels
        // off diagonally lies beyond the handle and shows the blue again.
        EXPECT_EQ(picture.At(c.x - 5, c.y), kBlack) << c.x << "," << c.y;
        EXPECT_EQ(picture.At(c.x, c.y - 5), kBlack) << c.x << "," << c.y;
        EXPECT_EQ(picture.At(c.x - 8, c.y - 8), kBlue) << c.x << "," << c.y;
    }
}

TEST_F(OverlayTest, APictureOfAnotherSizeGetsTheOverlayScaledToIt)
{
    // The circle stays in area coordinates, 640 by 480; it is the drawing that has to be scaled to
    // the picture, separately across and down.
    auto dlg = OpenDialog();
    Picture picture(800, 640); // the library's picture: 1.25 times the area across, 4/3 down
    CCfgDlg::DrawFun(5, &picture.dc, dlg.get());
    EXPECT_EQ(picture.At(300, 80), kGreen);  // top edge of the box (y 60 -> 80)
    EXPECT_EQ(picture.At(200, 200), kGreen); // left edge (x 160 -> 200)
    EXPECT_EQ(picture.At(400, 320), kRed);   // centre (320, 240)
    EXPECT_EQ(picture.At(400, 80), kGreen);  // top handle
    // In area coordinates this is (240, 150), inside the circle and away from the cross. Unscaled
    // drawing would have put the box's top edge at y 60 and the centre at (320, 240) instead.
    EXPECT_EQ(picture.At(300, 200), kBlue);
}

} // namespace

namespace {

// After every paint the strips post their message to the dialog; that must not paint the strips again.
TEST_F(CfgDlgTest, StripPaintsSettle)
{
    auto dlg = OpenDialog();
    ExpectStripPaintsSettle(*dlg->GetDlgItem(CCfgDlg::kIdTopStrip), *dlg->GetDlgItem(CCfgDlg::kIdBottomStrip));
}

} // namespace
