/* A device's live stream opened from the menu through the login dialog, against the device simulator. */
#include "AppTestSupport.h"

#include "common/DevSimProcess.h"
#include "common/PrivateSecrets.h"
#include "common/SimulatedLiveDevice.h"
#include "controls/ButtonST.h"
#include "controls/StaticTitle.h"
#include "dialogs/IPSetDlg.h"
#include "playlayer/FecViewController.h"
#include "views/ChildViewDlg.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

/* Fills the device login dialog when it shows and presses its OK. */
class LoginFiller : public QObject {
public:
    LoginFiller(QString address, int port) : m_address(std::move(address)), m_port(port)
    {
        // A filter on the application sees the events of every widget, so the dialog can be caught
        // though the menu command creates it out of the test's reach.
        qApp->installEventFilter(this);
    }
    ~LoginFiller() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *login = dynamic_cast<CIPSetDlg *>(watched);
        if (event->type() == QEvent::Show && login != nullptr) {
            ++shown;
            // The fields are filled on the next pass of the event loop, after the dialog has
            // finished showing. The tests read the outcome right after trigger() returns, so this
            // has to run inside the dialog's own loop; OnOK then ends it.
            QTimer::singleShot(0, login, [this, login] {
                login->Edit(CIPSetDlg::kIdAddress)->setText(m_address);
                login->Edit(CIPSetDlg::kIdPort)->setText(QString::number(m_port));
                login->Edit(CIPSetDlg::kIdUserName)->setText(QStringLiteral("admin"));
                login->Edit(CIPSetDlg::kIdPassword)->setText(QStringLiteral("12345"));
                login->Edit(CIPSetDlg::kIdChannel)->setText(QStringLiteral("1"));
                login->OnOK();
            });
        }
        return false;
    }

private:
    QString m_address;
    int m_port;
};

TEST(LiveStreamTest, RealStreamFromTheMenuPlaysWithoutTimesOrStepping)
{
    PrivateSecrets secrets;
    // The player's library finds its login secrets through this variable, so it is set before the
    // window exists. The simulated device gets the same file, and both sides work from the same
    // secrets.
    ASSERT_EQ(setenv("BREVANT_SECRETS_FILE", secrets.Path().c_str(), 1), 0);
    // The device streams its main stream over the private protocol.
    SimulatedLiveDevice device;
    std::string error;
    ASSERT_TRUE(device.Start(secrets.Path(), SampleMedia("ceiling_512.ps"), &error)) << error;
    {
        // The window lives in an inner block: it is destroyed before the device stops and before
        // the variable is removed.
        auto dlg = MakeMainWindow();
        ModalCatcher modals;
        // The login dialog is modal, so without this exception the catcher would reject it while
        // the filler is entering the login.
        modals.ignore = [](QDialog *d) { return dynamic_cast<CIPSetDlg *>(d) != nullptr; };
        LoginFiller filler(QStringLiteral("127.0.0.1"), device.Port());
        dlg->FindMenuCommand(ID_MENU_REAL_STREAM)->trigger();
        EXPECT_EQ(filler.shown, 1);
        EXPECT_TRUE(modals.texts.isEmpty()) << modals.texts.join(QLatin1Char('|')).toStdString();
        ASSERT_NE(dlg->GetViewController(), nullptr);
        EXPECT_EQ(dlg->GetViewController()->GetSourceKind(), CFecViewController::kSourceStream);
        EXPECT_EQ(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayPlaying);
        EXPECT_EQ(dlg->GetCurDeviceIP(), "127.0.0.1");
        EXPECT_EQ(dlg->GetStreamLoginInfo().lChannel, 1);
        // The first arg call replaces %1 and %2 together; the next two fill %3 with the port and
        // %4 with the channel label. The port is the one the device really listens on.
        EXPECT_EQ(dlg->Title(IDC_STATIC_SOURCE)->m_strTitleText,
                  QStringLiteral("%1:127.0.0.1 %2:%3 %4:1").arg(Text(84), Text(85)).arg(device.Port()).arg(Text(86)));
        EXPECT_FALSE(dlg->Button(IDC_BTN_STEP)->isEnabled());
        EXPECT_FALSE(dlg->Button(IDC_BTN_STEP_BACK)->isEnabled());
        // Playing: the play button offers the pause.
        EXPECT_EQ(dlg->Button(IDC_BTN_PLAY)->toolTip(), Text(47));
        EXPECT_TRUE(WaitFor([&] { return dlg->GetPlayTimeText() == QStringLiteral("00:00:00 | 00:00:00"); }));

        // Play on a live stream: the state goes to paused and back, and the button follows it.
        TraceCapture trace;
        // The tooltip names what the next click does: Text(47) while playing, Text(25) while
        // paused or stopped.
        dlg->Button(IDC_BTN_PLAY)->click();
        EXPECT_EQ(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayPaused);
        EXPECT_EQ(dlg->Button(IDC_BTN_PLAY)->toolTip(), Text(25));
        dlg->Button(IDC_BTN_PLAY)->click();
        EXPECT_EQ(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayPlaying);
        EXPECT_EQ(dlg->Button(IDC_BTN_PLAY)->toolTip(), Text(47));
        // The capture began after the stream had opened, so it covers just the pause and the
        // resume.
        EXPECT_EQ(trace.Count("vtrace::PlayPause Fail\n"), 0);

        // Stop: the stopped state shows on the button, in the time text and as empty panes; play
        // starts the stream again.
        CPictureStatic *picture = dlg->m_pViewPanes[11]->PictureStatic();
        // A frame must have arrived before the stop; otherwise the empty pane below would prove
        // nothing, as it could have been empty all along.
        ASSERT_TRUE(WaitFor([&] { return !picture->FrameCopy().isNull(); }));
        dlg->Button(IDC_BTN_STOP)->click();
        EXPECT_EQ(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayStopped);
        EXPECT_EQ(dlg->Button(IDC_BTN_PLAY)->toolTip(), Text(25));
        EXPECT_EQ(dlg->GetPlayTimeText(), QStringLiteral("00:00:00 | 00:00:00"));
        // Checked without a wait: the pane must already be empty when the click returns.
        EXPECT_TRUE(picture->FrameCopy().isNull());
        dlg->Button(IDC_BTN_PLAY)->click();
        EXPECT_EQ(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayPlaying);
        EXPECT_EQ(dlg->Button(IDC_BTN_PLAY)->toolTip(), Text(47));
        // The playing state alone does not show that data flows again; a new frame in the emptied
        // pane does.
        EXPECT_TRUE(WaitFor([&] { return !picture->FrameCopy().isNull(); }));

        // OnClose closes the playback but the controller can still be asked for its state, so the
        // check comes before the window is destroyed.
        dlg->OnClose();
        EXPECT_EQ(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayClosed);
    }
    device.StopStreams();
    // The variable belongs to the whole process, and later tests would inherit the path.
    unsetenv("BREVANT_SECRETS_FILE");
}

// The device simulator program, started as a separate process the way `scripts/run.sh live` starts it,
// serves the login dialog's login and the live stream; the player logs out when it closes.
TEST(LiveStreamTest, TheSimulatorProgramServesTheLoginDialogsLiveStream)
{
    PrivateSecrets secrets;
    ASSERT_EQ(setenv("BREVANT_SECRETS_FILE", secrets.Path().c_str(), 1), 0);
    DevSimProcess device;
    std::string error;
    // Port 0 lets the system pick a free port, so runs side by side do not collide; Port() gives
    // the real number for the login.
    ASSERT_TRUE(device.Start({"--port", "0"}, &error)) << error;
    {
        auto dlg = MakeMainWindow();
        ModalCatcher modals;
        modals.ignore = [](QDialog *d) { return dynamic_cast<CIPSetDlg *>(d) != nullptr; };
        LoginFiller filler(QStringLiteral("127.0.0.1"), device.Port());
        dlg->FindMenuCommand(ID_MENU_REAL_STREAM)->trigger();
        EXPECT_EQ(filler.shown, 1);
        EXPECT_TRUE(modals.texts.isEmpty()) << modals.texts.join(QLatin1Char('|')).toStdString();
        ASSERT_NE(dlg->GetViewController(), nullptr);
        EXPECT_EQ(dlg->GetViewController()->GetSourceKind(), CFecViewController::kSourceStream);
        // Playing means the program's stream header opened the play port.
        EXPECT_EQ(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayPlaying) << device.Output();
        // The zero wait means the line must already be there, since playing cannot start without
        // the live view request. The space after the number keeps a longer number with the same
        // beginning from matching.
        EXPECT_TRUE(device.WaitForLine("cmd=0x30000 ", 0)) << "a live view over TCP\n" << device.Output();
        dlg->OnClose();
        EXPECT_EQ(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayClosed);
    }
    // Looked for only after the block has destroyed the window, with up to 20 seconds for the
    // simulator to print it.
    EXPECT_TRUE(device.WaitForLine("cmd=0x10100 ", 20000)) << "the logout\n" << device.Output();
    EXPECT_EQ(device.Stop(), 0);
    unsetenv("BREVANT_SECRETS_FILE");
}

// A live stream asked for on the command line opens at start-up, with no login dialog.
TEST(LiveStreamTest, AStartUpLiveLoginOpensTheStreamWithoutTheDialog)
{
    PrivateSecrets secrets;
    ASSERT_EQ(setenv("BREVANT_SECRETS_FILE", secrets.Path().c_str(), 1), 0);
    DevSimProcess device;
    std::string error;
    ASSERT_TRUE(device.Start({"--port", "0"}, &error)) << error;
    {
        // Nothing should need filling here: the filler is there to count, and it is installed
        // before the window so that a dialog opened during Create would be noticed.
        LoginFiller filler(QStringLiteral("127.0.0.1"), device.Port());
        ModalCatcher modals;
        // MakeMainWindow calls Create itself and takes only a file name, so this test builds the
        // window by hand to put SetOpenLive before Create.
        auto dlg = std::make_unique<CVeyVistrelDlg>();
        LoginFields login;
        login.address = "127.0.0.1";
        login.port = device.Port();
        login.userName = "admin";
        login.password = "12345";
        // Different from the 1 that the filler enters, so the channel check below shows that these
        // fields were used.
        login.channel = 2;
        dlg->SetOpenLive(login);
        ASSERT_TRUE(dlg->Create());
        dlg->show();
        EXPECT_EQ(filler.shown, 0);
        EXPECT_TRUE(modals.texts.isEmpty()) << modals.texts.join(QLatin1Char('|')).toStdString();
        ASSERT_NE(dlg->GetViewController(), nullptr);
        EXPECT_EQ(dlg->GetViewController()->GetSourceKind(), CFecViewController::kSourceStream);
        EXPECT_EQ(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayPlaying) << device.Output();
        EXPECT_EQ(dlg->GetCurDeviceIP(), "127.0.0.1");
        EXPECT_EQ(dlg->GetStreamLoginInfo().lChannel, 2);
        EXPECT_TRUE(device.WaitForLine("cmd=0x30000 ", 0)) << "a live view over TCP\n" << device.Output();
        dlg->OnClose();
    }
    EXPECT_TRUE(device.WaitForLine("cmd=0x10100 ", 20000)) << "the logout\n" << device.Output();
    EXPECT_EQ(device.Stop(), 0);
    unsetenv("BREVANT_SECRETS_FILE");
}

// A login secrets file that the player's library cannot find: the login dialog's login ends with
// "Net error or DVR is busy !" and, below it, the file and the cause.
TEST(LiveStreamTest, AMissingSecretsFileIsNamedBelowTheNetErrorText)
{
    PrivateSecrets secrets;
    DevSimProcess device;
    std::string error;
    // The simulator gets the good secrets file as an argument, so it starts normally and only the
    // player's side lacks one.
    ASSERT_TRUE(device.Start({"--port", "0", "--secrets", secrets.Path()}, &error)) << error;
    const std::string missing = secrets.Dir() + "/missing.conf";
    // Set after the simulator has started, to a name in the private folder at which the test makes
    // no file.
    ASSERT_EQ(setenv("BREVANT_SECRETS_FILE", missing.c_str(), 1), 0);
    {
        auto dlg = MakeMainWindow();
        ModalCatcher modals;
        modals.ignore = [](QDialog *d) { return dynamic_cast<CIPSetDlg *>(d) != nullptr; };
        LoginFiller filler(QStringLiteral("127.0.0.1"), device.Port());
        dlg->FindMenuCommand(ID_MENU_REAL_STREAM)->trigger();
        // Comparing the whole list also shows that exactly one box came up. The login dialog is
        // not in it, as the catcher ignores that one.
        EXPECT_EQ(modals.texts, QStringList{Text(55)});
        EXPECT_EQ(modals.details,
                  QStringList{QString::fromStdString("Login secrets file " + missing +
                                                     ": file not found. Nothing was sent to the device.")});
        // The failed login still leaves a controller behind, so its state can be asked; it must
        // not be playing.
        ASSERT_NE(dlg->GetViewController(), nullptr);
        EXPECT_NE(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayPlaying);
        dlg->OnClose();
    }
    unsetenv("BREVANT_SECRETS_FILE");
    EXPECT_EQ(device.Stop(), 0);
}

} // namespace
