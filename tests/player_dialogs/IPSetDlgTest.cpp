// The device login dialog: pre-filled fields, the checks OK runs in their order and with their texts,
// the remembered address, the login record built on OK, and the ways out that change nothing.
#include "DialogTestSupport.h"
#include "dialogs/IPSetDlg.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace {

// The dialog is opened anew for every test over settings kept in memory. The settings and the
// recorder are declared before it, so they are destroyed after the dialog that refers to them.
class IPSetDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be set before the dialog is created, because the address field is filled from it.
        settings.deviceIP = "192.168.1.64";
        dlg = std::make_unique<CIPSetDlg>(nullptr, EnglishStrings(), settings);
        dlg->SetMessageBox(boxes.Box());
        ASSERT_TRUE(dlg->Create());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }

    QString Field(int id) const { return dlg->Edit(id)->text(); }
    void SetField(int id, const std::string &text) { dlg->Edit(id)->setText(QString::fromStdString(text)); }
    void Click(int id) { QTest::mouseClick(dlg->Button(id), Qt::LeftButton); }

    FakeLoginSettings settings;
    MessageBoxRecorder boxes;
    std::unique_ptr<CIPSetDlg> dlg;
};

TEST_F(IPSetDlgTest, FieldsArePreFilledWithTheLastAddressAndTheDefaults)
{
    EXPECT_EQ(Field(CIPSetDlg::kIdAddress), "192.168.1.64");
    EXPECT_EQ(Field(CIPSetDlg::kIdPort), "8000");
    EXPECT_EQ(Field(CIPSetDlg::kIdUserName), "admin");
    EXPECT_EQ(Field(CIPSetDlg::kIdPassword), "60817");
    EXPECT_EQ(Field(CIPSetDlg::kIdChannel), "1");
    // The password is pre-filled but masked on the screen.
    EXPECT_EQ(dlg->Edit(CIPSetDlg::kIdPassword)->echoMode(), QLineEdit::Password);
    // Opening the dialog reads the settings and writes nothing back.
    EXPECT_TRUE(settings.writes.empty());

    // The labels and captions in the words of the string library.
    EXPECT_EQ(static_cast<QLabel *>(dlg->GetDlgItem(CIPSetDlg::kIdAddressLabel))->text(), "IP Address");
    EXPECT_EQ(static_cast<QLabel *>(dlg->GetDlgItem(CIPSetDlg::kIdUserNameLabel))->text(), "User Name");
    EXPECT_EQ(static_cast<QLabel *>(dlg->GetDlgItem(CIPSetDlg::kIdPasswordLabel))->text(), "Password");
    EXPECT_EQ(static_cast<QLabel *>(dlg->GetDlgItem(CIPSetDlg::kIdPortLabel))->text(), "Port");
    EXPECT_EQ(static_cast<QLabel *>(dlg->GetDlgItem(CIPSetDlg::kIdChannelLabel))->text(), "Channel");
}

// Stands outside the fixture because the settings must differ from case to case before the dialog
// exists, while the fixture has already opened its dialog in SetUp.
TEST(IPSetDlgSettingsTest, AddressAndPasswordComeFromTheSettings)
{
    // The last case stores 300 digits and expects the first 259 in the field: an overlong address
    // is shortened and neither refused nor dropped.
    struct Case {
        const char *what;
        std::string stored;
        std::string password;
        QString address;
    };
    const Case cases[] = {
        {"nothing stored", "", "60817", ""},
        {"another default password", "10.0.0.7", "s3cret", "10.0.0.7"},
        {"an overlong value is cut", std::string(300, '7'), "60817", QString(259, QChar('7'))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeLoginSettings settings;
        settings.deviceIP = c.stored;
        settings.defaultPassword = c.password;
        CIPSetDlg dlg(nullptr, EnglishStrings(), settings);
        // Creating the dialog is enough here: the fields are read directly and no mouse or key
        // events are sent.
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(dlg.Edit(CIPSetDlg::kIdAddress)->text(), c.address);
        EXPECT_EQ(dlg.Edit(CIPSetDlg::kIdPassword)->text(), QString::fromStdString(c.password));
    }
}

// The checks in their order: the first failure shows its text and the dialog stays open.
TEST(IPSetDlgValidationTest, OkChecksTheFieldsInOrder)
{
    // Five field texts and the outcome of pressing OK with them.
    struct Case {
        const char *address;
        const char *port;
        const char *user;
        const char *password;
        const char *channel;
        const char *message; // null: the dialog ends with OK
    };
    // The length limits are tried on both sides: 32 characters pass and 33 fail for the user name,
    // 16 pass and 17 fail for the password. The table keeps pointers into these strings, so they
    // must live as long as it does.
    const std::string user32(32, 'u');
    const std::string user33(33, 'u');
    const std::string pass16(16, 'p');
    const std::string pass17(17, 'p');
    // Most failing rows have one bad field. Two have several, which proves the order: with
    // address, port, user name and channel wrong together the address text appears, and with a
    // good address the port text comes before those for name, password and channel. The literal
    // ending in "b" is written in two parts, since the letter would otherwise be read as another
    // digit of the hexadecimal escape.
    const Case cases[] = {
        {"10.1.2.3", "8000", "admin", "60817", "1", nullptr},
        {"10.1.2", "8000", "admin", "60817", "1", "IP Error"},
        {".1.2.3", "8000", "admin", "60817", "1", "IP Error"},
        {"1.2.3.", "8000", "admin", "60817", "1", "IP Error"},
        {"1.2.3.256", "8000", "admin", "60817", "1", "IP Error"},
        {"1.2.3.4.5", "8000", "admin", "60817", "1", "IP Error"},
        {"10.1.2.3x", "8000", "admin", "60817", "1", "IP Error"},
        {"cam.local", "8000", "admin", "60817", "1", "IP Error"},
        {"", "8000", "admin", "60817", "1", "IP Error"},
        {"1..2.3", "8000", "admin", "60817", "1", nullptr},
        {"255.255.255.255", "8000", "admin", "60817", "1", nullptr},
        {"  10.1.2.3 ", "8000", "admin", "60817", "1", nullptr},
        // Port: 1 to 65535; a wrong address still comes first, a wrong port before everything after it.
        {"1.2.3", "0", "", "", "0", "IP Error"},
        {"10.1.2.3", "0", "", "a%b", "0", "Port Error"},
        {"10.1.2.3", "65536", "admin", "60817", "1", "Port Error"},
        {"10.1.2.3", "-8000", "admin", "60817", "1", "Port Error"},
        {"10.1.2.3", "http", "admin", "60817", "1", "Port Error"},
        {"10.1.2.3", "1", "admin", "60817", "1", nullptr},
        {"10.1.2.3", "65535", "admin", "60817", "1", nullptr},
        // User name.
        {"10.1.2.3", "8000", "", "60817", "1", "Device name is empty or contains invalid characters "},
        {"10.1.2.3", "8000", "   ", "60817", "1", "Device name is empty or contains invalid characters "},
        {"10.1.2.3", "8000", "ad:min", "60817", "1", "Device name is empty or contains invalid characters "},
        {"10.1.2.3", "8000", "a\xEF\xBC\x85" "b", "60817", "1",
         "Device name is empty or contains invalid characters "},
        {"10.1.2.3", "8000", user33.c_str(), "60817", "1", "Equipment name cannot exceed 32 characters"},
        {"10.1.2.3", "8000", user32.c_str(), "60817", "1", nullptr},
        // Password: may be empty.
        {"10.1.2.3", "8000", "admin", "", "1", nullptr},
        {"10.1.2.3", "8000", "admin", "pa&ss", "1", "Device password contains invalid characters "},
        {"10.1.2.3", "8000", "admin", "it's", "1", "Device password contains invalid characters "},
        {"10.1.2.3", "8000", "admin", pass17.c_str(), "1", "Device password cannot exceed 16 characters"},
        {"10.1.2.3", "8000", "admin", pass16.c_str(), "1", nullptr},
        // Channel above 0.
        {"10.1.2.3", "8000", "admin", "60817", "0", "Channel error!"},
        {"10.1.2.3", "8000", "admin", "60817", "-2", "Channel error!"},
        {"10.1.2.3", "8000", "admin", "60817", "two", "Channel error!"},
        {"10.1.2.3", "8000", "admin", "60817", "", "Channel error!"},
        {"10.1.2.3", "8000", "admin", "60817", "33", nullptr},
    };
    // A dialog stays open after a failed check, so the next case runs in it; a new one follows an OK.
    FakeLoginSettings settings;
    MessageBoxRecorder boxes;
    std::unique_ptr<CIPSetDlg> dlg;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.address) + " | " + c.port + " | " + c.user + " | " + c.password + " | " +
                     c.channel);
        // OK with valid fields hides the dialog, so the next case needs a new one. The new dialog
        // reads its address from the same settings, which does not matter because every field is
        // overwritten below.
        if (!dlg || !dlg->isVisible()) {
            dlg = std::make_unique<CIPSetDlg>(nullptr, EnglishStrings(), settings);
            dlg->SetMessageBox(boxes.Box());
            ASSERT_TRUE(dlg->Create());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        }
        // The dialog, the recorder and the settings are shared between cases, so the counts below
        // hold only if each case starts with empty lists.
        boxes.texts.clear();
        settings.writes.clear();
        dlg->Edit(CIPSetDlg::kIdAddress)->setText(QString::fromUtf8(c.address));
        dlg->Edit(CIPSetDlg::kIdPort)->setText(QString::fromUtf8(c.port));
        dlg->Edit(CIPSetDlg::kIdUserName)->setText(QString::fromUtf8(c.user));
        dlg->Edit(CIPSetDlg::kIdPassword)->setText(QString::fromUtf8(c.password));
        dlg->Edit(CIPSetDlg::kIdChannel)->setText(QString::fromUtf8(c.channel));
        QTest::mouseClick(dlg->Button(CIPSetDlg::kIdOK), Qt::LeftButton);
        if (c.message) {
            // Exactly one box shows that checking stops at the first failure. The assertion also
            // guards the access to the first text below.
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_EQ(boxes.texts[0], QString::fromUtf8(c.message));
            EXPECT_TRUE(dlg->isVisible());
        } else {
            // Googletest evaluates the streamed text only when the expectation fails, and then
            // there is a first entry to show.
            EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0].toStdString();
            EXPECT_FALSE(dlg->isVisible());
            EXPECT_EQ(dlg->result(), QDialog::Accepted);
        }
        // The address is remembered, as typed, whatever the checks said.
        ASSERT_EQ(settings.writes.size(), 1u);
        // The comparison is with the raw field: the row with spaces around its address stores them
        // too, and the empty address is written as an empty text.
        EXPECT_EQ(settings.writes[0], c.address);
    }
}

// Spaces around address and user name are removed in the record.
TEST_F(IPSetDlgTest, OkBuildsTheLoginRecordFromTheTrimmedFields)
{
    SetField(CIPSetDlg::kIdAddress, " 10.20.30.40 ");
    // Above 32767 on purpose: kept in a signed 16-bit number, 65001 would come back as -535.
    SetField(CIPSetDlg::kIdPort, "65001");
    SetField(CIPSetDlg::kIdUserName, " operator ");
    SetField(CIPSetDlg::kIdPassword, "Night-Shift7");
    SetField(CIPSetDlg::kIdChannel, "3");
    Click(CIPSetDlg::kIdOK);

    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(dlg->GetDeviceIP(), "10.20.30.40");
    EXPECT_EQ(dlg->GetUserName(), "operator");
    EXPECT_EQ(dlg->GetPassword(), "Night-Shift7");
    EXPECT_EQ(dlg->GetPort(), 65001);
    EXPECT_EQ(dlg->GetChannel(), 3);
    // The record must carry the same trimmed values as the single getters.
    const StreamLoginInfo info = dlg->GetStreamLoginInfo();
    EXPECT_STREQ(info.sUserName, "operator");
    EXPECT_STREQ(info.sPassword, "Night-Shift7");
    EXPECT_EQ(info.wPort, 65001);
    EXPECT_EQ(info.lChannel, 3);
    // Only the address reaches the settings; the password never does.
    EXPECT_EQ(settings.writes, std::vector<std::string>{" 10.20.30.40 "});
}

TEST_F(IPSetDlgTest, TheRememberedAddressIsOfferedNextTime)
{
    SetField(CIPSetDlg::kIdAddress, "172.16.0.9");
    SetField(CIPSetDlg::kIdChannel, "0");
    Click(CIPSetDlg::kIdOK); // fails on the channel, the address is kept all the same
    ASSERT_EQ(boxes.texts.size(), 1u);
    // Cancel does not take the stored address back.
    Click(CIPSetDlg::kIdCancel);
    // A second dialog over the same settings stands for the next opening of the player's login.
    CIPSetDlg next(nullptr, EnglishStrings(), settings);
    ASSERT_TRUE(next.Create());
    EXPECT_EQ(next.Edit(CIPSetDlg::kIdAddress)->text(), "172.16.0.9");
}

// Both ways out get their own dialog, settings and recorder, so nothing from the fixture's dialog
// or the previous round can hide a write.
TEST_F(IPSetDlgTest, CancelAndCloseChangeNothing)
{
    for (int id : {CIPSetDlg::kIdCancel, CIPSetDlg::kIdClose}) {
        SCOPED_TRACE(id);
        FakeLoginSettings fresh;
        fresh.deviceIP = "192.168.1.64";
        CIPSetDlg d(nullptr, EnglishStrings(), fresh);
        MessageBoxRecorder recorder;
        d.SetMessageBox(recorder.Box());
        ASSERT_TRUE(d.Create());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        d.Edit(CIPSetDlg::kIdAddress)->setText("10.9.9.9");
        // A port of 0 would bring up a message if the checks ran, so the empty recorder below
        // shows that they are skipped.
        d.Edit(CIPSetDlg::kIdPort)->setText("0");
        QTest::mouseClick(d.Button(id), Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_TRUE(fresh.writes.empty());
        EXPECT_EQ(fresh.deviceIP, "192.168.1.64");
        EXPECT_TRUE(recorder.texts.empty());
        // The getters still return their starting values, an empty address, port 0 and channel -1,
        // and not what was typed or pre-filled. A caller therefore has to look at the result
        // before using them.
        EXPECT_EQ(d.GetDeviceIP(), "");
        EXPECT_EQ(d.GetPort(), 0);
        EXPECT_EQ(d.GetChannel(), -1);
    }
}

// Return and keypad Enter are sent to three of the fields and then to the dialog itself. The
// pre-filled fields are valid, so an OK set off by Enter would close the dialog and store the
// address, and both are checked.
TEST_F(IPSetDlgTest, EnterNeverPressesOk)
{
    for (int id : {CIPSetDlg::kIdAddress, CIPSetDlg::kIdPassword, CIPSetDlg::kIdChannel}) {
        dlg->Edit(id)->setFocus();
        QTest::keyClick(dlg->Edit(id), Qt::Key_Return);
        QTest::keyClick(dlg->Edit(id), Qt::Key_Enter);
    }
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(settings.writes.empty());
    EXPECT_TRUE(boxes.texts.empty());
}

// The modal run the main window uses: it starts with the address field focused and ends with OK.
TEST(IPSetDlgModalTest, DoModalEndsWithOkAfterValidFields)
{
    FakeLoginSettings settings;
    settings.deviceIP = "10.1.2.3";
    CIPSetDlg dlg(nullptr, EnglishStrings(), settings);
    MessageBoxRecorder boxes;
    dlg.SetMessageBox(boxes.Box());
    bool addressFocused = false;
    // Queued before DoModal because that call blocks; it runs in the modal event loop. The focus
    // is noted before the click, while the dialog is still open.
    QTimer::singleShot(0, &dlg, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        addressFocused = dlg.focusWidget() == dlg.Edit(CIPSetDlg::kIdAddress);
        QTest::mouseClick(dlg.Button(CIPSetDlg::kIdOK), Qt::LeftButton);
    });
    // Returns once the queued click on OK has passed the checks.
    EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
    EXPECT_TRUE(addressFocused);
    EXPECT_TRUE(boxes.texts.empty());
    // No field was touched, so the record consists of the stored address and the pre-filled
    // defaults.
    EXPECT_EQ(dlg.GetDeviceIP(), "10.1.2.3");
    EXPECT_EQ(dlg.GetPort(), 8000);
    EXPECT_EQ(dlg.GetUserName(), "admin");
    EXPECT_EQ(dlg.GetPassword(), "60817");
    EXPECT_EQ(dlg.GetChannel(), 1);
}

TEST_F(IPSetDlgTest, StripPaintsSettle)
{
    // The strips are looked up by their ids, so both must exist in the dialog SetUp has opened.
    ExpectStripPaintsSettle(*dlg->GetDlgItem(CIPSetDlg::kIdTopStrip), *dlg->GetDlgItem(CIPSetDlg::kIdBottomStrip));
}

} // namespace
