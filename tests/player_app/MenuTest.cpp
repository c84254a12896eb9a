/* The Menu button's menu and its commands, the About box and the user manual. */
#include "AppTestSupport.h"

#include "app/SettingsStore.h"
#include "controls/ButtonST.h"
#include "mainwnd/AboutDlg.h"
#include "playlayer/FecViewController.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

struct Item {
    QString text;
    int command; /* 0 for a popup */
};

std::vector<Item> Items(QMenu *menu)
{
    std::vector<Item> out;
    for (QAction *a : menu->actions())
        out.push_back(Item{a->text().trimmed(), a->menu() != nullptr ? 0 : a->data().toInt()});
    return out;
}

void ExpectItems(QMenu *menu, const std::vector<std::pair<DWORD, int>> &expected)
{
    const std::vector<Item> items = Items(menu);
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].text, Text(expected[i].first).trimmed()) << i;
        EXPECT_EQ(items[i].command, expected[i].second) << i;
    }
}

QMenu *SubMenu(QMenu *menu, int position) { return menu->actions().at(position)->menu(); }

TEST(MenuTest, TheMenuHoldsItsItemsInOrder)
{
    auto dlg = MakeMainWindow();
    QMenu *menu = dlg->GetMainMenu();
    ASSERT_NE(menu, nullptr);
    ExpectItems(menu, {{24, 0}, {64, 32786}, {46, 0}, {3, 32779}});
    ExpectItems(SubMenu(menu, 0), {{44, 32776}, {45, 32777}});
    ExpectItems(SubMenu(menu, 2), {{65, 32778}, {66, 32792}});
}

TEST(MenuTest, ExitClosesTheSourceAndEndsTheWindow)
{
    auto dlg = MakeMainWindow(SampleMedia("ceiling_512.mp4"));
    ASSERT_EQ(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayPlaying);
    dlg->m_nViewMode = 3;
    dlg->FindMenuCommand(ID_MENU_EXIT)->trigger();
    EXPECT_TRUE(dlg->IsEnded());
    EXPECT_EQ(dlg->GetModalResult(), IDCANCEL);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayClosed);
    DWORD mode = 0;
    EXPECT_TRUE(CSettingsStore().ReadDword(kSettingCurViewMode, &mode));
    EXPECT_EQ(mode, 3u);
}

TEST(MenuTest, AboutShowsTheProgramTexts)
{
    auto dlg = MakeMainWindow();
    ModalCatcher modals;
    dlg->FindMenuCommand(ID_MENU_ABOUT)->trigger();
    EXPECT_EQ(modals.texts, QStringList{Text(62)});

    CAboutDlg about(dlg.get(), QIcon());
    about.OnInitDialog();
    EXPECT_EQ(about.windowTitle(), Text(62));
    EXPECT_EQ(about.VersionLabel()->text(), Text(63));
    EXPECT_EQ(about.CopyrightLabel()->text(), Text(120));
    EXPECT_EQ(about.OkButton()->text(), Text(42));
}

TEST(MenuTest, UserManualMissingOrWithoutViewer)
{
    auto dlg = MakeMainWindow();
    ModalCatcher modals;
    const std::string folder = TestFolder() + "/program";
    mkdir(folder.c_str(), 0700);
    dlg->SetProgramFolder(QString::fromStdString(folder));
    dlg->FindMenuCommand(ID_MENU_USER_MANUAL)->trigger();
    EXPECT_EQ(modals.texts, QStringList{Text(58)});

    // With the file present but no program for it (no desktop tools on the search path): message 59.
    std::ofstream(folder + "/User Manual of Vistrel.pdf") << "%PDF-1.4\n";
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(folder));
    dlg->FindMenuCommand(ID_MENU_USER_MANUAL)->trigger();
    qputenv("PATH", path);
    EXPECT_EQ(modals.texts, (QStringList{Text(58), Text(59)}));
}

TEST(MenuTest, ConfigureOpensTheCircleDialogOnlyWhileASourcePlays)
{
    auto dlg = MakeMainWindow(SampleMedia("ceiling_512.mp4"));
    ModalCatcher modals;
    QAction *configure = dlg->FindMenuCommand(ID_MENU_CONFIGURE);
    ASSERT_TRUE(configure->isEnabled());
    configure->trigger();
    // The dialog opened with its preview (no "Initialization failure" or "Preview failed").
    ASSERT_EQ(modals.texts.size(), 1);
    EXPECT_NE(modals.texts.front(), Text(80));
    EXPECT_NE(modals.texts.front(), Text(82));
    dlg->Button(IDC_BTN_STOP)->click();
    EXPECT_FALSE(configure->isEnabled());
}

} // namespace
