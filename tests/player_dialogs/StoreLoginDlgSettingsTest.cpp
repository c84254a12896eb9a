// The device login dialog over the player's settings file: the remembered address and the
// pre-filled password come from it, a value of another type is ignored, and only the address is
// ever written to it.
#include "DialogTestSupport.h"
#include "dialogs/IPSetDlg.h"
#include "dialogs/StoreLoginDlgSettings.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the login dialog over a real settings file in a temporary folder. Each test builds a store
// on the fixture's path, wraps it in the dialog settings and passes those to the dialog. One test
// fills the store first and reads the dialog's edits; the other types into the edits, clicks OK
// and looks at what reached the store and the file.
class StoreLoginDlgSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("vv-dialogs-" + std::to_string(getpid()));
        fs::create_directories(folder);
        path = (folder / "VeyVistrel.ini").string();
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        fs::remove_all(folder, ignored);
    }

    std::string FileText() const
    {
        // A file that does not exist gives an empty string here, not an error.
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder;
    std::string path;
};

TEST_F(StoreLoginDlgSettingsTest, FieldsComeFromTheSettingsFile)
{
    struct Case {
        const char *what;
        std::function<void(const CSettingsStore &)> prepare;
        QString address;
        QString password;
    };
    const Case cases[] = {
        {"no file", [](const CSettingsStore &) {}, "", "60817"},
        {"an address and a password of its own",
         [](const CSettingsStore &s) {
             s.WriteString(kSettingDeviceIP, "10.7.7.1");
             s.WriteString(kSettingDefaultLoginPassword, "Harbour9");
         },
         "10.7.7.1", "Harbour9"},
        {"values of another type are ignored",
         [](const CSettingsStore &s) {
             s.WriteDword(kSettingDeviceIP, 167772161);
             s.WriteDword(kSettingDefaultLoginPassword, 12345);
         },
         "", "60817"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must start without the values of the case before it. Removing a file that is
        // not there is no error, which the first case relies on.
        fs::remove(path);
        const CSettingsStore store(path);
        // The values have to be in the store before the dialog is created, because its fields are
        // checked right after Create.
        c.prepare(store);
        CStoreLoginDlgSettings settings(store);
        CIPSetDlg dlg(nullptr, EnglishStrings(), settings);
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(dlg.Edit(CIPSetDlg::kIdAddress)->text(), c.address);
        EXPECT_EQ(dlg.Edit(CIPSetDlg::kIdPassword)->text(), c.password);
    }
}

TEST_F(StoreLoginDlgSettingsTest, OnlyTheAddressIsWritten)
{
    const CSettingsStore store(path);
    CStoreLoginDlgSettings settings(store);
    CIPSetDlg dlg(nullptr, EnglishStrings(), settings);
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.Edit(CIPSetDlg::kIdAddress)->setText("192.0.2.44");
    dlg.Edit(CIPSetDlg::kIdPassword)->setText("Quay-Side-31");
    QTest::mouseClick(dlg.Button(CIPSetDlg::kIdOK), Qt::LeftButton);
    ASSERT_EQ(dlg.result(), QDialog::Accepted);

    std::string address;
    ASSERT_TRUE(store.ReadString(kSettingDeviceIP, &address));
    EXPECT_EQ(address, "192.0.2.44");
    // The raw text is searched instead of asking the store, so a password saved under any key
    // would be found.
    const std::string text = FileText();
    EXPECT_EQ(text.find("Quay-Side-31"), std::string::npos) << text;
    EXPECT_EQ(text.find(kSettingDefaultLoginPassword), std::string::npos) << text;
}

} // namespace
