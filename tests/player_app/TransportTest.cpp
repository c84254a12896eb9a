/* Transport bar: play, pause, step, stop, the play-time text, volume messages and opening a file. */
#include "AppTestSupport.h"

#include "controls/BitComboBox.h"
#include "controls/BitmapSlider.h"
#include "controls/ButtonST.h"
#include "controls/StaticTitle.h"
#include "playlayer/FecViewController.h"
#include "playlayer/VidmoctlProxy.h"
#include "views/ChildViewDlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg = MakeMainWindow(SampleMedia("ceiling_512.mp4"));
        ASSERT_NE(dlg->GetViewController(), nullptr);
        ASSERT_EQ(State(), CFecViewController::kPlayPlaying);
    }
    int State() const { return dlg->GetViewController()->GetPlayState(); }
    void Press(int id) { dlg->Button(id)->click(); }
    DWORD Played() const { return dlg->GetViewController()->GetPlayProxy()->GetPlayedTimeEx(); }
    CBitmapSlider *Progress() const { return dlg->Slider(IDC_SLIDER_PROGRESS); }

    /* Pauses playback, so that the played time moves only when the window seeks. */
    void Pause()
    {
        Press(IDC_BTN_PLAY);
        ASSERT_EQ(State(), CFecViewController::kPlayPaused);
    }

    /* Waits until the play layer shows the frame of `ms`: the last frame at or before it. */
    bool WaitPlayedAt(DWORD ms)
    {
        return WaitFor([&] { return Played() <= ms && ms - Played() <= kFrameMs; }, 30000);
    }

    /* The sample recordings run at 25 frames per second. */
    static constexpr DWORD kFrameMs = 40;

    ModalCatcher modals;
    std::unique_ptr<CVeyVistrelDlg> dlg;
};

TEST_F(TransportTest, PlayButtonPausesAndResumes)
{
    Press(IDC_BTN_PLAY);
    EXPECT_EQ(State(), CFecViewController::kPlayPaused);
    EXPECT_EQ(dlg->GetLastPlayState(), CFecViewController::kPlayPlaying);
    EXPECT_EQ(dlg->Button(IDC_BTN_PLAY)->toolTip(), Text(25));
    Press(IDC_BTN_PLAY);
    EXPECT_EQ(State(), CFecViewController::kPlayPlaying);
    EXPECT_EQ(dlg->Button(IDC_BTN_PLAY)->toolTip(), Text(47));
}

TEST_F(TransportTest, AHeldPictureIsDrawnAgainAtTheNewPaneSize)
{
    // Paused and stepped pictures get no new frame from playback: after maximising and restoring
    // the window, the source pane still shows a picture of its own size.
    for (int button : {IDC_BTN_PLAY, IDC_BTN_STEP}) {
        SCOPED_TRACE(button);
        CPictureStatic *picture = dlg->m_pViewPanes[11]->PictureStatic();
        auto fitsPane = [&] {
            const QImage frame = picture->FrameCopy();
            return !frame.isNull() && frame.size() == picture->size();
        };
        ASSERT_TRUE(WaitFor(fitsPane));
        Press(button);
        ASSERT_NE(State(), CFecViewController::kPlayPlaying);
        for (int i = 0; i < 2; ++i) {
            const QSize before = picture->size();
            dlg->ToggleMaximize();
            ASSERT_NE(picture->size(), before);
            EXPECT_TRUE(WaitFor(fitsPane)) << "maximised " << dlg->IsMaximizedState();
            EXPECT_NE(State(), CFecViewController::kPlayPlaying);
        }
        Press(IDC_BTN_PLAY);
        ASSERT_EQ(State(), CFecViewController::kPlayPlaying);
    }
}

TEST_F(TransportTest, StepTwiceThenPlayGoesBackToNormalPlay)
{
    Press(IDC_BTN_STEP);
    EXPECT_EQ(State(), CFecViewController::kPlayStepping);
    Press(IDC_BTN_STEP);
    EXPECT_EQ(State(), CFecViewController::kPlayStepping);
    EXPECT_EQ(dlg->Button(IDC_BTN_PLAY)->toolTip(), Text(25));
    Press(IDC_BTN_PLAY);
    EXPECT_EQ(State(), CFecViewController::kPlayPlaying);
    EXPECT_EQ(dlg->Button(IDC_BTN_PLAY)->toolTip(), Text(47));
}

TEST_F(TransportTest, StopResetsTheBandAndPlayStartsAgain)
{
    ASSERT_TRUE(WaitFor([&] { return dlg->GetPlayTimeText().endsWith(QStringLiteral(" | 00:00:03")); }));
    Press(IDC_BTN_STOP);
    EXPECT_EQ(State(), CFecViewController::kPlayStopped);
    EXPECT_FALSE(dlg->IsPlayTimerRunning());
    EXPECT_EQ(dlg->GetPlayTimeText(), QStringLiteral("00:00:00 | 00:00:00"));
    EXPECT_FALSE(dlg->Slider(IDC_SLIDER_PROGRESS)->isEnabled());
    EXPECT_FALSE(dlg->Slider(IDC_SLIDER_VOLUME)->isEnabled());
    EXPECT_EQ(dlg->Slider(IDC_SLIDER_PROGRESS)->GetPos(), 0);
    EXPECT_FALSE(dlg->FindMenuCommand(ID_MENU_CONFIGURE)->isEnabled());
    EXPECT_FALSE(dlg->Combo(IDC_COMBO_VIEWMODE)->isEnabled());
    EXPECT_EQ(dlg->m_nSelectedPane, 11);
    // The panes are emptied: no frozen last frame.
    CPictureStatic *picture = dlg->m_pViewPanes[11]->PictureStatic();
    EXPECT_TRUE(picture->FrameCopy().isNull());

    // Full screen and seeking do nothing while stopped.
    const QRect rect = dlg->geometry();
    Press(IDC_BTN_FULLSCREEN);
    EXPECT_FALSE(dlg->IsFullScreenState());
    EXPECT_EQ(dlg->geometry(), rect);

    Press(IDC_BTN_PLAY);
    EXPECT_EQ(State(), CFecViewController::kPlayPlaying);
    EXPECT_TRUE(dlg->IsPlayTimerRunning());
    EXPECT_EQ(dlg->GetTotalTime(), 3000u);
    EXPECT_TRUE(dlg->FindMenuCommand(ID_MENU_CONFIGURE)->isEnabled());
    EXPECT_TRUE(WaitFor([&] { return dlg->GetPlayTimeText().endsWith(QStringLiteral(" | 00:00:03")); }));
    EXPECT_TRUE(WaitFor([&] { return !picture->FrameCopy().isNull(); }));
    EXPECT_TRUE(modals.texts.isEmpty());
}

TEST_F(TransportTest, QueuedVolumePositionsAreDroppedAndOnlyTheVolumeSliderCounts)
{
    TraceCapture trace;
    for (int v : {100, 200, 300})
        VvPostMessage(dlg.get(), WM_SLIDER_MOVING, IDC_SLIDER_VOLUME, v);
    VvPostMessage(dlg.get(), WM_SLIDER_MOVING, IDC_SLIDER_PROGRESS, 500);
    QCoreApplication::sendPostedEvents(dlg.get(), 0);
    EXPECT_EQ(trace.Count("vtrace::SetVolume 100\n"), 1);
    EXPECT_EQ(trace.Count("vtrace::SetVolume 200\n") + trace.Count("vtrace::SetVolume 300\n") +
                  trace.Count("vtrace::SetVolume 500\n"),
              0);
    dlg->OnSliderMoving(IDC_SLIDER_PROGRESS, 700);
    EXPECT_EQ(trace.Count("vtrace::SetVolume 700\n"), 0);
}

TEST_F(TransportTest, OpenButtonOpensTheChosenFileAndCancelKeepsTheSource)
{
    const std::string first = dlg->GetCurFilePath();
    dlg->SetFileDialog([](QWidget *) { return std::string(); });
    Press(IDC_BTN_OPEN);
    EXPECT_EQ(dlg->GetCurFilePath(), first);
    EXPECT_EQ(State(), CFecViewController::kPlayPlaying);

    const std::string other = SampleMedia("wall_512_audio.mp4");
    dlg->SetFileDialog([&](QWidget *) { return other; });
    Press(IDC_BTN_OPEN);
    EXPECT_EQ(dlg->GetCurFilePath(), other);
    EXPECT_EQ(State(), CFecViewController::kPlayPlaying);
    EXPECT_EQ(dlg->Title(IDC_STATIC_SOURCE)->m_strTitleText, QString::fromStdString(other));

    // A chosen file that fails its check: message 56, the current source goes on.
    dlg->SetFileDialog([](QWidget *) { return std::string("/tmp/not-there.mp4"); });
    Press(IDC_BTN_OPEN);
    EXPECT_EQ(modals.texts, QStringList{Text(56)});
    EXPECT_EQ(dlg->GetCurFilePath(), other);
    EXPECT_EQ(State(), CFecViewController::kPlayPlaying);
}

TEST_F(TransportTest, ProgressSliderSeeksToItsPositionWhilePaused)
{
    Pause();
    ASSERT_EQ(dlg->GetTotalTime(), 3000u);
    // Back and forth, and the very end; each target lies frames away from the one before.
    for (const DWORD target : {2000u, 500u, 3000u, 1230u}) {
        Progress()->SetPos(static_cast<int>(target));
        dlg->OnProgressScroll();
        EXPECT_TRUE(WaitPlayedAt(target)) << "target " << target << ", played " << Played();
        EXPECT_EQ(State(), CFecViewController::kPlayPaused);
    }
    EXPECT_TRUE(modals.texts.isEmpty());
}

TEST_F(TransportTest, DraggingTheProgressThumbSeeksToWhereItIsReleased)
{
    Pause();
    CBitmapSlider *progress = Progress();
    dlg->DrawPlayTime(); // a tick of the play timer: the thumb shows the played time
    const int start = progress->GetPos();
    const int y = progress->height() / 2;
    const int left = progress->PosToPixel(progress->m_nMin);
    const int right = progress->PosToPixel(progress->m_nMax);
    ASSERT_GT(right - left, 100);
    // Take the thumb at its centre and drag it to three quarters of the track, far from where it was.
    const int grab = progress->PosToPixel(start);
    const int release = left + (right - left) * 3 / 4;
    QTest::mousePress(progress, Qt::LeftButton, Qt::NoModifier, QPoint(grab, y));
    QTest::mouseMove(progress, QPoint((grab + release) / 2, y));
    QTest::mouseMove(progress, QPoint(release, y));
    const int held = progress->GetPos();
    const double msPerPixel = static_cast<double>(progress->m_nMax - progress->m_nMin) / (right - left);
    EXPECT_NEAR(held, (release - left) * msPerPixel, msPerPixel + 1);
    ASSERT_GT(held - start, 20 * static_cast<int>(kFrameMs));

    // The play timer ticks while the thumb is held: the thumb stays under the mouse.
    dlg->DrawPlayTime();
    EXPECT_EQ(progress->GetPos(), held);
    EXPECT_TRUE(progress->IsDragging());

    QTest::mouseRelease(progress, Qt::LeftButton, Qt::NoModifier, QPoint(release, y));
    // A tick between the release and its handling by the window does not change where it seeks.
    dlg->DrawPlayTime();
    EXPECT_TRUE(WaitPlayedAt(static_cast<DWORD>(held))) << "released at " << held << ", played " << Played();
    EXPECT_EQ(State(), CFecViewController::kPlayPaused);
    // From now on the timer shows the new played time again.
    dlg->DrawPlayTime();
    EXPECT_EQ(progress->GetPos(), static_cast<int>(Played()));
    EXPECT_TRUE(modals.texts.isEmpty());
}

TEST(FormatPlayTimeTest, HoursMinutesSeconds)
{
    const struct {
        DWORD ms;
        const char *text;
    } cases[] = {{0, "00:00:00"}, {999, "00:00:00"}, {59999, "00:00:59"}, {3723004, "01:02:03"},
                 {360000000, "100:00:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(CVeyVistrelDlg::FormatPlayTime(c.ms), c.text) << c.ms;
}

} // namespace
