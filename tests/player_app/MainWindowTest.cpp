/* Main window: start-up checks and sources, layout from the client size, window states. */
#include "AppTestSupport.h"

#include "app/SettingsStore.h"
#include "controls/BitComboBox.h"
#include "controls/BitmapSlider.h"
#include "controls/ButtonST.h"
#include "controls/StaticTitle.h"
#include "playlayer/FecViewController.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Drives the main window through start-up, layout and window states, and compares what it reports
// with fixed texts, rectangles and pixels. MakeMainWindow builds the window with or without a
// file, and ModalCatcher records the message boxes, so a refused file shows up as entries in its
// lists. The parameterised tests run one shared body per row, and the row names the message or
// cause expected. Moves, resizes and painting can arrive late through the event loop, so such
// checks poll with WaitFor before they judge.
int PlayState(const CVeyVistrelDlg &dlg)
{
    return dlg.GetViewController() != nullptr ? dlg.GetViewController()->GetPlayState() : -1;
}

/* ---- start-up ---- */

TEST(StartupTest, WithoutFileNothingPlaysAndTheIdleLogoShows)
{
    ModalCatcher modals;
    auto dlg = MakeMainWindow();
    ASSERT_FALSE(dlg->IsEnded());
    EXPECT_TRUE(modals.texts.isEmpty());
    EXPECT_EQ(dlg->windowTitle(), Text(60));
    EXPECT_EQ(dlg->GetViewController(), nullptr);
    EXPECT_FALSE(dlg->Slider(IDC_SLIDER_PROGRESS)->isEnabled());
    EXPECT_FALSE(dlg->Slider(IDC_SLIDER_VOLUME)->isEnabled());
    // The loop counts through the ids, so the combo ids in this range must stay consecutive.
    for (int id = IDC_COMBO_CRUISE_SPEED; id <= IDC_COMBO_VIEWMODE; ++id)
        EXPECT_FALSE(dlg->Combo(id)->isEnabled()) << id;
    for (int id : {IDC_BTN_PTZ_UP, IDC_BTN_ZOOM_IN, IDC_BTN_RESET, IDC_BTN_CRUISE, IDC_BTN_TILE})
        EXPECT_FALSE(dlg->Button(id)->isEnabled()) << id;
    EXPECT_FALSE(dlg->Button(IDC_BTN_PAUSE)->isVisible());
    EXPECT_FALSE(dlg->FindMenuCommand(ID_MENU_CONFIGURE)->isEnabled());
    // Label and text ids run in step: IDC_LABEL_PLACING + 0 takes text 121 and + 6 takes text 127.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(dlg->Label(IDC_LABEL_PLACING + i)->text(), Text(121 + i));
    EXPECT_TRUE(WaitFor([&] { return dlg->IsLogoShown(); }));
    dlg->grab().save(QStringLiteral(VV_BINARY_DIR "/tests/player_app/idle.png"));
    // No notification area on the virtual X server: the player runs without its icon.
    EXPECT_FALSE(dlg->HasTrayIcon());
}

TEST(StartupTest, FileOfTheCommandLinePlays)
{
    ModalCatcher modals;
    // The extension test ignores case.
    const std::string file = TestFolder() + "/CEILING.MP4";
    // copy_file throws when the target exists, so nothing else may leave a CEILING.MP4 in the test
    // folder.
    std::filesystem::copy_file(SampleMedia("ceiling_512.mp4"), file);
    auto dlg = MakeMainWindow(file);
    ASSERT_FALSE(dlg->IsEnded());
    EXPECT_TRUE(modals.texts.isEmpty());
    EXPECT_EQ(PlayState(*dlg), CFecViewController::kPlayPlaying);
    EXPECT_EQ(dlg->GetCurFilePath(), file);
    EXPECT_TRUE(dlg->IsPlayTimerRunning());
    EXPECT_EQ(dlg->GetTotalTime(), 3000u);
    CBitmapSlider *progress = dlg->Slider(IDC_SLIDER_PROGRESS);
    EXPECT_TRUE(progress->isEnabled());
    // The range end is the total time itself, 3000 for this sample of three seconds, not a
    // percentage.
    EXPECT_EQ(progress->m_nMax, 3000);
    CBitmapSlider *volume = dlg->Slider(IDC_SLIDER_VOLUME);
    EXPECT_TRUE(volume->isEnabled());
    EXPECT_EQ(volume->m_nMax, 0xFFFF);
    // Half the range, rounded down: 65535 / 2 = 32767 = 0x7FFF.
    EXPECT_EQ(volume->GetPos(), 0x7FFF);
    EXPECT_TRUE(dlg->FindMenuCommand(ID_MENU_CONFIGURE)->isEnabled());
    EXPECT_TRUE(dlg->Combo(IDC_COMBO_VIEWMODE)->isEnabled());
    EXPECT_TRUE(dlg->Button(IDC_BTN_STEP)->isEnabled());
    EXPECT_EQ(dlg->Button(IDC_BTN_PLAY)->toolTip(), Text(47));
    EXPECT_EQ(dlg->Title(IDC_STATIC_SOURCE)->m_strTitleText, QString::fromStdString(file));
    // The play-time text follows the play timer.
    EXPECT_TRUE(WaitFor([&] { return dlg->GetPlayTimeText().endsWith(QStringLiteral(" | 00:00:03")); }));
    EXPECT_FALSE(dlg->IsLogoShown());
}

// One start that must fail. A row has a single thing wrong, so its message can be tied to one
// check; an empty file name means a start without a file.
struct RefusedStart {
    const char *name;
    std::string file;
    bool renderer;
    QSize screen;
    DWORD message;
};

class RefusedStartTest : public ::testing::TestWithParam<RefusedStart> {};

// The renderer and screen answers come from the row, so the test does not depend on the machine it
// runs on. They and the file name must be set before Create, which runs the checks and returns
// false when one fails.
TEST_P(RefusedStartTest, ShowsItsMessageAndEnds)
{
    const RefusedStart &c = GetParam();
    ModalCatcher modals;
    CVeyVistrelDlg dlg;
    CVeyVistrelDlg::StartupChecks checks;
    checks.rendererHasDevice = [&] { return c.renderer; };
    checks.screenSize = [&] { return c.screen; };
    dlg.SetStartupChecks(checks);
    dlg.SetOpenFile(c.file);
    EXPECT_FALSE(dlg.Create());
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.GetModalResult(), IDCANCEL);
    // Comparing the whole list also rules out a second message box.
    EXPECT_EQ(modals.texts, QStringList{Text(c.message)});
}

// The sizes sit on both sides of the limit: 1023 x 768 and 1024 x 767 miss it by one pixel, while
// the file rows use exactly 1024 x 768, which passes, so message 56 comes from the file alone. The
// names become part of the test names and must be unique, without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedStartTest,
    ::testing::Values(RefusedStart{"NoRenderer", "", false, QSize(1920, 1080), 78},
                      RefusedStart{"NarrowScreen", "", true, QSize(1023, 768), 79},
                      RefusedStart{"LowScreen", "", true, QSize(1024, 767), 79},
                      RefusedStart{"OtherExtension", "/tmp/clip.avi", true, QSize(1024, 768), 56},
                      RefusedStart{"NoDot", "/tmp/clip_mp4", true, QSize(1024, 768), 56},
                      RefusedStart{"MissingFile", "/tmp/does-not-exist.mp4", true, QSize(1024, 768), 56}),
    [](const ::testing::TestParamInfo<RefusedStart> &info) { return std::string(info.param.name); });

/* A start-up file that fails its check: "Unsupport Media Type !", and below it the file and why,
 * in the message box and in the trace. */
struct UnplayableFile {
    const char *name;
    const char *file;                    // in the test folder
    std::function<std::string()> bytes;  // the file's content; null: no file is made
    const char *cause;
    const char *trace = "vtrace::CheckFile ";  // the trace line's head
};

// GoogleTest finds this overload by itself when it prints a parameter. Without it the struct would
// be printed as raw bytes, pointers included.
void PrintTo(const UnplayableFile &c, std::ostream *os) { *os << c.name; }

class UnplayableFileTest : public ::testing::TestWithParam<UnplayableFile> {};

// Starts the window on the row's file and expects one refusal, told alike in the box and in the
// trace. For the row "Missing" the detail is "File <path>: not found." and the trace line is
// "vtrace::CheckFile File <path>: not found." with a line break.
TEST_P(UnplayableFileTest, NamesTheFileAndTheCauseBelowTheMessage)
{
    const UnplayableFile &c = GetParam();
    const std::string path = TestFolder() + "/" + c.file;
    // An empty std::function tests false and leaves the file out; a function that returns an empty
    // string still makes a file of zero bytes. The two give different causes.
    if (c.bytes) {
        // The stream closes at the end of this block, which puts the content on disk before the
        // window opens the file.
        std::ofstream out(path, std::ios::binary);
        out << c.bytes();
        ASSERT_TRUE(out.good());
    }
    // Capture has to start before the window is made, since the refusal is traced during start-up.
    TraceCapture trace;
    ModalCatcher modals;
    auto dlg = MakeMainWindow(path);
    EXPECT_TRUE(dlg->IsEnded());
    EXPECT_EQ(modals.texts, QStringList{QStringLiteral("Unsupport Media Type !")});
    const std::string detail = "File " + path + ": " + c.cause + ".";
    EXPECT_EQ(modals.details, QStringList{QString::fromStdString(detail)});
    EXPECT_EQ(trace.Count(c.trace + detail + "\n"), 1);
}

// Returns at most `bytes` bytes from the start of the file. The buffer is cut to what was really
// read, so a shorter file gives a shorter string without zero padding, and one that cannot be
// opened gives an empty string.
std::string FileHead(const std::string &path, size_t bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(bytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(bytes));
    head.resize(static_cast<size_t>(in.gcount()));
    return head;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnplayableFileTest,
    ::testing::Values(
        UnplayableFile{"Missing", "absent.mp4", nullptr, "not found"},
        UnplayableFile{"Empty", "empty.mp4", [] { return std::string(); }, "empty"},
        // The recording's index comes at its end: the first half of a recording has none.
        UnplayableFile{"Truncated", "cut.mp4",
                       [] {
                           // Runs with the test and not when the table is built, so the sample is
                           // measured only when it is needed.
                           const std::string sample = SampleMedia("ceiling_512.mp4");
                           return FileHead(sample, std::filesystem::file_size(sample) / 2);
                       },
                       "no index (the recording may have been cut short)"},
        UnplayableFile{"RandomBytes", "noise.264",
                       [] {
                           std::string noise(4096, '\0');
                           // The fixed seed gives the same 4096 bytes on each run. It must not be
                           // zero, which the shifts and xors below would leave at zero.
                           uint32_t x = 0x2545F491u;
                           for (char &b : noise) {
                               // Unsigned arithmetic drops the bits shifted out at the top. The
                               // first round goes from 0x2545F491 over 0x9BD7D491 and 0x9BD7997A
                               // to 0xE124B63A.
                               x ^= x << 13;
                               x ^= x >> 17;
                               x ^= x << 5;
                               // Keeps the top eight bits, so the first byte is 0xE1.
                               b = static_cast<char>(x >> 24);
                           }
                           return noise;
                       },
                       "not a video stream"},
        UnplayableFile{"TextNamedMp4", "notes.mp4",
                       [] { return std::string("Lobby camera: lens cleaned, cable replaced.\n"); },
                       "not a video stream"},
        // Refused by its name before any test-open.
        UnplayableFile{"TextFile", "notes.txt",
                       [] { return std::string("Lobby camera: lens cleaned, cable replaced.\n"); },
                       "not an .mp4 or .264 file", "vtrace::OpenFile "}),
    [](const ::testing::TestParamInfo<UnplayableFile> &info) { return std::string(info.param.name); });

// The settings are read when the source opens, so they are written before the window is made. The
// placing type is stored as the string "3"; it is passed over, and the window keeps 2.
TEST(StartupTest, SettingsOfTheLastSourceApplyAtOpenAndWrongTypesAreIgnored)
{
    CSettingsStore store;
    ASSERT_TRUE(store.WriteDword(kSettingCurViewMode, 4));
    ASSERT_TRUE(store.WriteString(kSettingCurPlacingType, "3"));
    auto dlg = MakeMainWindow(SampleMedia("ceiling_512.mp4"));
    ASSERT_EQ(PlayState(*dlg), CFecViewController::kPlayPlaying);
    EXPECT_EQ(dlg->m_nViewMode, 4);
    EXPECT_EQ(dlg->m_nPlacingType, 2);
    EXPECT_EQ(dlg->Combo(IDC_COMBO_VIEWMODE)->currentIndex(), 4);

    // Closing the source writes both back.
    dlg->m_nPlacingType = 3;
    // The close stores the placing type as a DWORD in place of the string from above, so the typed
    // read below succeeds.
    dlg->CloseStreamSrc();
    EXPECT_EQ(PlayState(*dlg), CFecViewController::kPlayClosed);
    DWORD value = 0;
    EXPECT_TRUE(store.ReadDword(kSettingCurPlacingType, &value));
    EXPECT_EQ(value, 3u);
    EXPECT_TRUE(store.ReadDword(kSettingCurViewMode, &value));
    EXPECT_EQ(value, 4u);
}

// OnOpenFileMsg returns 1 for a refused file, but 0 both for an empty hand-over and for an
// accepted file. The path and the play state are therefore checked as well.
TEST(StartupTest, HandedOverOrDroppedFileThatFailsKeepsTheCurrentSource)
{
    ModalCatcher modals;
    const std::string playing = SampleMedia("ceiling_512.mp4");
    auto dlg = MakeMainWindow(playing);
    ASSERT_EQ(PlayState(*dlg), CFecViewController::kPlayPlaying);

    EXPECT_EQ(dlg->OnOpenFileMsg(QByteArray("/tmp/clip.avi")), 1);
    dlg->OnDropFiles({QStringLiteral("/tmp/does-not-exist.264")});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(modals.texts, (QStringList{Text(56), Text(56)}));
    // A wrong extension is refused before any check; the dropped file is checked; both are named.
    EXPECT_EQ(modals.details, (QStringList{QStringLiteral("File /tmp/clip.avi: not an .mp4 or .264 file."),
                                           QStringLiteral("File /tmp/does-not-exist.264: not found.")}));
    EXPECT_EQ(PlayState(*dlg), CFecViewController::kPlayPlaying);
    EXPECT_EQ(dlg->GetCurFilePath(), playing);

    // An empty hand-over does nothing; a good one replaces the source (the bytes end at a zero).
    EXPECT_EQ(dlg->OnOpenFileMsg(QByteArray()), 0);
    const std::string other = SampleMedia("wall_512_audio.264");
    // The length 5 makes the array hold the leading zero and the four letters; without it the text
    // would end at that zero and nothing would be appended.
    EXPECT_EQ(dlg->OnOpenFileMsg(QByteArray::fromStdString(other) + QByteArray("\0junk", 5)), 0);
    EXPECT_EQ(dlg->GetCurFilePath(), other);
    EXPECT_EQ(PlayState(*dlg), CFecViewController::kPlayPlaying);
    EXPECT_EQ(modals.texts.size(), 2);
}

/* ---- layout ---- */

struct Placed {
    int id;
    QRect rect;
};

// Checks the layout with the sidebar open, closed and open again. The column beside the sidebar is
// 12 wide, so the picture starts at 219 + 12 = 231 and is 1024 - 231 = 793 wide; its height is 768
// - 105 = 663 in either state.
TEST(LayoutTest, ControlsSitWhereTheClientSizeAndSidebarPutThem)
{
    auto dlg = MakeMainWindow();
    // The rectangles below hold for this size alone, so another start size ends the test here.
    ASSERT_EQ(dlg->size(), QSize(1024, 768));
    // W = 1024, H = 768, s = 219: b = 10, d = 13, g = 718.
    const Placed open[] = {
        {IDC_STATIC_TITLE, QRect(0, 0, 1024, 31)},       {IDC_STATIC_SOURCE, QRect(133, 6, 759, 19)},
        {IDC_STATIC_PICTURE, QRect(231, 31, 793, 663)},  {IDC_SLIDER_PROGRESS, QRect(232, 697, 691, 13)},
        {IDC_BTN_MENU, QRect(905, 5, 53, 20)},           {IDC_BTN_HIDE, QRect(960, 5, 21, 20)},
        {IDC_BTN_MAXIMIZE, QRect(981, 5, 21, 20)},       {IDC_BTN_CLOSE, QRect(1002, 5, 21, 20)},
        {IDC_BTN_WALL, QRect(10, 83, 67, 52)},           {IDC_BTN_CEILING, QRect(144, 83, 67, 52)},
        {IDC_COMBO_VIEWMODE, QRect(10, 187, 201, 21)},   {IDC_BTN_PTZ_LEFTUP, QRect(13, 291, 65, 50)},
        {IDC_BTN_RESET, QRect(78, 341, 63, 49)},         {IDC_BTN_PTZ_RIGHTDOWN, QRect(141, 390, 65, 52)},
        {IDC_BTN_CRUISE, QRect(135, 472, 76, 33)},       {IDC_LABEL_ZOOM_SPEED, QRect(10, 661, 90, 21)},
        {IDC_COMBO_ZOOM_SPEED, QRect(100, 661, 90, 21)}, {IDC_BTN_SIDEBAR, QRect(219, 369, 12, 60)},
        {IDC_BTN_OPEN, QRect(236, 718, 50, 45)},         {IDC_BTN_PLAY, QRect(291, 718, 48, 45)},
        {IDC_BTN_FLIP, QRect(531, 718, 47, 45)},         {IDC_BTN_FULLSCREEN, QRect(969, 718, 50, 45)},
        {IDC_SLIDER_VOLUME, QRect(837, 734, 82, 13)},
    };
    for (const Placed &p : open)
        EXPECT_EQ(dlg->GetDlgItem(p.id)->geometry(), p.rect) << p.id;
    EXPECT_EQ(dlg->Button(IDC_BTN_SIDEBAR)->toolTip(), Text(23));
    // The window's shape starts 2 pixels in from the left edge and has its corners cut.
    const QRegion shape = dlg->mask();
    EXPECT_FALSE(shape.contains(QPoint(1, 300)));
    EXPECT_TRUE(shape.contains(QPoint(3, 300)));
    EXPECT_TRUE(shape.contains(QPoint(1023, 300)));
    EXPECT_FALSE(shape.contains(QPoint(1023, 767)));
    EXPECT_TRUE(shape.contains(QPoint(1020, 764)));

    // Closing the sidebar: s = 0, its controls hidden, the picture area from x = 12.
    dlg->ToggleSidebar();
    EXPECT_EQ(dlg->GetSidebarWidth(), 0);
    EXPECT_EQ(dlg->Button(IDC_BTN_SIDEBAR)->toolTip(), Text(34));
    for (int id : {IDC_BTN_WALL, IDC_LABEL_PLACING, IDC_COMBO_VIEWMODE, IDC_BTN_PTZ_UP, IDC_COMBO_ZOOM_SPEED})
        EXPECT_FALSE(dlg->GetDlgItem(id)->isVisible()) << id;
    // Hidden sidebar controls are still placed, now with s = 0. The wall button's 10 and -99 both
    // fit (s - 199) / 2 with the division cut towards zero. The progress slider keeps its right
    // end at 923 and grows to the left: 232 + 691 = 13 + 910.
    const Placed closed[] = {
        {IDC_STATIC_PICTURE, QRect(12, 31, 1012, 663)}, {IDC_SLIDER_PROGRESS, QRect(13, 697, 910, 13)},
        {IDC_BTN_SIDEBAR, QRect(0, 369, 12, 60)},       {IDC_BTN_OPEN, QRect(17, 718, 50, 45)},
        {IDC_BTN_WALL, QRect(-99, 83, 67, 52)},
    };
    for (const Placed &p : closed)
        EXPECT_EQ(dlg->GetDlgItem(p.id)->geometry(), p.rect) << p.id;
    dlg->ToggleSidebar();
    EXPECT_TRUE(dlg->GetDlgItem(IDC_BTN_WALL)->isVisible());
    EXPECT_EQ(dlg->GetDlgItem(IDC_STATIC_PICTURE)->geometry(), QRect(231, 31, 793, 663));
}

// Samples single pixels, so the points must lie inside their bands at 1024 x 768. (100, 700) is in
// the sidebar while that is 219 wide and in the transport band once it is closed, which is how the
// test recognises the repaint.
TEST(LayoutTest, BandsArePaintedFromTheirSkinImages)
{
    auto dlg = MakeMainWindow();
    // The bands are drawn after the first paint.
    ASSERT_TRUE(WaitFor([&] { return dlg->GetWindowSurface().pixel(100, 700) != qRgb(0, 0, 0); }));
    const QImage &surface = dlg->GetWindowSurface();
    // Each band takes its image's colour; the sidebar, its top and the transport band differ.
    const QRgb sidebar = surface.pixel(100, 700);
    const QRgb sidebarTop = surface.pixel(100, 40);
    const QRgb transport = surface.pixel(600, 760);
    EXPECT_NE(sidebar, sidebarTop);
    EXPECT_NE(sidebar, transport);
    // Near the left edge the sidebar image still shows; with the sidebar closed this point falls
    // in the 12-pixel button column.
    EXPECT_EQ(surface.pixel(5, 300), sidebar);

    // With the sidebar closed the sidebar image is not drawn and the button column starts at x = 0.
    dlg->ToggleSidebar();
    ASSERT_TRUE(WaitFor([&] { return dlg->GetWindowSurface().pixel(100, 700) == transport; }));
    EXPECT_NE(dlg->GetWindowSurface().pixel(5, 300), sidebar);
}

/* ---- window states ---- */

QRect WorkArea(const QWidget &w) { return w.screen()->availableGeometry(); }

// The start rectangle differs from the default one, so a restore to the default would be noticed.
// The second round shows that the first left nothing behind that spoils the next.
TEST(WindowStateTest, MaximiseFillsTheWorkAreaAndRestoresTheSavedRectangle)
{
    auto dlg = MakeMainWindow();
    const QRect start(40, 30, 1100, 800);
    dlg->setGeometry(start);
    // The rectangle must have arrived before the first toggle, or an older one could be saved and
    // restored.
    ASSERT_TRUE(WaitFor([&] { return dlg->geometry() == start; }));
    const QRect wa = WorkArea(*dlg);
    for (int cycle = 0; cycle < 2; ++cycle) {
        dlg->ToggleMaximize();
        EXPECT_TRUE(dlg->IsMaximizedState());
        // Two pixels to the left of the work area lie the columns that the window's shape leaves
        // out, and one more pixel goes over the right edge: 2 + 1 = 3 added to the width.
        const QRect maximised(wa.left() - 2, wa.top(), wa.width() + 3, wa.height());
        EXPECT_TRUE(WaitFor([&] { return dlg->geometry() == maximised; })) << cycle;
        dlg->ToggleMaximize();
        EXPECT_FALSE(dlg->IsMaximizedState());
        EXPECT_TRUE(WaitFor([&] { return dlg->geometry() == start; })) << cycle;
    }
}

// Hands the event straight to the widget and returns once it is handled. The global position is
// worked out from where the widget is now, so the same local point means another screen point
// after a move. `buttons` is the state after the event, hence none for a release.
void SendMouse(QWidget *w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    // Qt gives a move no button of its own; the held one is in `buttons`.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(WindowStateTest, TitleBarDragMovesTheWindowAndDoubleClickMaximises)
{
    auto dlg = MakeMainWindow();
    const QPoint origin = dlg->pos();
    SendMouse(dlg.get(), QEvent::MouseButtonPress, QPoint(300, 10), Qt::LeftButton);
    SendMouse(dlg.get(), QEvent::MouseMove, QPoint(350, 40), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return dlg->pos() == origin + QPoint(50, 30); }));
    // The window has followed by (50, 30), so local (300, 10) is now the screen point that was
    // (350, 40) during the move. The release comes where the pointer already was and must not
    // shift the window again.
    SendMouse(dlg.get(), QEvent::MouseButtonRelease, QPoint(300, 10), Qt::NoButton);
    EXPECT_EQ(dlg->pos(), origin + QPoint(50, 30));

    // A drag that ends where it started, or one that starts below the title bar, moves nothing.
    const QPoint moved = dlg->pos();
    SendMouse(dlg.get(), QEvent::MouseButtonPress, QPoint(300, 10), Qt::LeftButton);
    SendMouse(dlg.get(), QEvent::MouseButtonRelease, QPoint(300, 10), Qt::NoButton);
    SendMouse(dlg.get(), QEvent::MouseButtonPress, QPoint(600, 400), Qt::LeftButton);
    SendMouse(dlg.get(), QEvent::MouseMove, QPoint(650, 450), Qt::LeftButton);
    SendMouse(dlg.get(), QEvent::MouseButtonRelease, QPoint(650, 450), Qt::NoButton);
    // Lets pending events run, so that a move still queued would show in the next check.
    QTest::qWait(0);
    EXPECT_EQ(dlg->pos(), moved);

    SendMouse(dlg.get(), QEvent::MouseButtonDblClick, QPoint(300, 10), Qt::LeftButton);
    EXPECT_TRUE(dlg->IsMaximizedState());
}

// Without a source, FullScreen changes neither the state nor the geometry; with one playing, Esc
// must bring back the rectangle from before.
TEST(WindowStateTest, FullScreenOnlyWhilePlayingAndEscLeavesIt)
{
    auto idle = MakeMainWindow();
    const QRect idleRect = idle->geometry();
    idle->FullScreen();
    EXPECT_FALSE(idle->IsFullScreenState());
    EXPECT_EQ(idle->geometry(), idleRect);
    // Esc outside full screen does nothing and never closes the window.
    QTest::keyClick(idle.get(), Qt::Key_Escape);
    EXPECT_FALSE(idle->IsEnded());
    EXPECT_TRUE(idle->isVisible());
    idle.reset();

    auto dlg = MakeMainWindow(SampleMedia("ceiling_512.mp4"));
    ASSERT_EQ(PlayState(*dlg), CFecViewController::kPlayPlaying);
    const QRect normal = dlg->geometry();
    dlg->OnTransportButton(IDC_BTN_FULLSCREEN);
    EXPECT_TRUE(dlg->IsFullScreenState());
    // The picture area covers the screen: it starts at the screen origin.
    const QSize screen = dlg->screen()->geometry().size();
    // The window is larger than the screen, so that the picture alone fills it: 219 + 12 = 231
    // pixels on the left and 31 at the top fall outside. The picture is 105 lower in height than
    // the window, so 105 is added to the screen's height.
    const QRect full(-(219 + 12), -31, screen.width() + 1 + 219 + 12, screen.height() + 105);
    EXPECT_TRUE(WaitFor([&] { return dlg->geometry() == full; }));
    EXPECT_EQ(dlg->mapToGlobal(dlg->PictureArea().topLeft()), QPoint(0, 0));
    EXPECT_EQ(dlg->PictureArea().height(), screen.height());

    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->IsFullScreenState());
    EXPECT_TRUE(WaitFor([&] { return dlg->geometry() == normal; }));
}

// 1024 x 768 just meets the limit. 1280 x 720 is wide enough but 48 lines too low, and gives
// message 81 while the window lives on, unlike the refusal at start-up.
TEST(WindowStateTest, DisplayBelowTheMinimumOnlyWarns)
{
    auto dlg = MakeMainWindow();
    ModalCatcher modals;
    dlg->OnDisplayChange(1024, 768);
    EXPECT_TRUE(modals.texts.isEmpty());
    dlg->OnDisplayChange(1280, 720);
    EXPECT_EQ(modals.texts, QStringList{Text(81)});
    EXPECT_FALSE(dlg->IsEnded());
}

TEST(WindowStateTest, HideMinimisesWithoutTrayAndTrayDoubleClickShows)
{
    auto dlg = MakeMainWindow();
    ASSERT_FALSE(dlg->HasTrayIcon());
    dlg->Button(IDC_BTN_HIDE)->click();
    EXPECT_TRUE(dlg->isMinimized());
    dlg->showNormal();

    dlg->hide();
    // The first code leaves the window hidden and the double-click code shows it. Both calls
    // return 0, so the visibility is what tells them apart.
    EXPECT_EQ(dlg->OnTrayNotify(0, 0x202), 0);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->OnTrayNotify(0, WM_LBUTTONDBLCLK_CODE), 0);
    EXPECT_TRUE(dlg->isVisible());
}

} // namespace
