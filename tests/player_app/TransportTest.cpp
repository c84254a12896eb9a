/* Transport bar: play, pause, step, stop, the play-time text, volume messages and opening a file. */
#include "AppTestSupport.h"

#include "controls/BitComboBox.h"
#include "controls/BitmapSlider.h"
#include "controls/ButtonST.h"
#include "controls/StaticTitle.h"
#include "playlayer/FecViewController.h"

#include <QAction>
#include <QCoreApplication>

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
