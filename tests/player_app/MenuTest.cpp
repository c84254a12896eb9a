/* The Menu button's menu and its commands, the About box and the user manual. */
#include "AppTestSupport.h"

#include "app/SettingsStore.h"
#include "controls/ButtonST.h"
#include "mainwnd/AboutDlg.h"
#include "playlayer/FecViewController.h"
#include "skin/SkinResources.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/PaintCounter.h"

namespace {

// Checks the main window's menu by its structure, its effects and its pixels. Items flattens a
// menu into text and command pairs, which ExpectItems compares with text ids and command numbers.
// The effect tests trigger an action found by its command id, then read the window's state or the
// recorded message boxes. The paint check opens the menu with its button and reads the screen
// itself, so it needs a menu that is painted and lies wholly on the screen.
struct Item {
    QString text;
    int command; /* 0 for a popup */
};

// A popup gives 0 whatever its data holds. A separator is an action too, so it would appear as an
// item and change the count.
std::vector<Item> Items(QMenu *menu)
{
    std::vector<Item> out;
    for (QAction *a : menu->actions())
        out.push_back(Item{a->text().trimmed(), a->menu() != nullptr ? 0 : a->data().toInt()});
    return out;
}

// The sizes are asserted first because the loop indexes both lists; on a mismatch only this helper
// returns and the calling test goes on. Both texts are trimmed, so padding spaces do not count.
void ExpectItems(QMenu *menu, const std::vector<std::pair<DWORD, int>> &expected)
{
    const std::vector<Item> items = Items(menu);
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].text, Text(expected[i].first).trimmed()) << i;
        EXPECT_EQ(items[i].command, expected[i].second) << i;
    }
}

// The position must exist and hold a popup; for a plain item menu() is null.
QMenu *SubMenu(QMenu *menu, int position) { return menu->actions().at(position)->menu(); }

TEST(MenuTest, TheMenuHoldsItsItemsInOrder)
{
    auto dlg = MakeMainWindow();
    QMenu *menu = dlg->GetMainMenu();
    ASSERT_NE(menu, nullptr);
    // {24, 0} is the popup with text 24, and {64, 32786} the command 32786 with text 64.
    ExpectItems(menu, {{24, 0}, {64, 32786}, {46, 0}, {3, 32779}});
    ExpectItems(SubMenu(menu, 0), {{44, 32776}, {45, 32777}});
    ExpectItems(SubMenu(menu, 2), {{65, 32778}, {66, 32792}});
}

TEST(MenuTest, ExitClosesTheSourceAndEndsTheWindow)
{
    auto dlg = MakeMainWindow(SampleMedia("ceiling_512.mp4"));
    ASSERT_EQ(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayPlaying);
    // Set on the window alone, so finding 3 in the settings below shows that the exit wrote it.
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

    // The labels are read from a second box that is not run modally, so OnInitDialog is called by
    // hand to fill it.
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
    // The search path belongs to the whole process, so it is saved here and put back right after
    // the command; otherwise later tests would run with the changed one.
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

/* Opens the menu from its button and checks, on the screen's own pixels, that every item lies on the skin's item tile. */
void ExpectMenuPaintsItsItems(CVeyVistrelDlg &dlg)
{
    QMenu *menu = dlg.GetMainMenu();
    PaintCounter counter;
    // Installed before the click, so that the first paint is counted. Visibility alone is not
    // enough, since a window can be up before its pixels are drawn.
    menu->installEventFilter(&counter);
    dlg.Button(IDC_BTN_MENU)->click();
    ASSERT_TRUE(WaitFor([&] { return menu->isVisible() && counter.paints > 0; }));
    menu->removeEventFilter(&counter);
    const QRect frame = menu->geometry();
    ASSERT_TRUE(dlg.screen()->geometry().contains(frame));
    const QImage shown = dlg.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    // Equal sizes mean one image pixel for one widget pixel; on a scaled screen the item
    // coordinates used below would miss their place.
    ASSERT_EQ(shown.size(), frame.size());
    const QImage tile = LoadPngBitmap(365, CVeyVistrelDlg::kSkinBackground);
    ASSERT_FALSE(tile.isNull());
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    for (QAction *a : actions) {
        const QRect g = menu->actionGeometry(a);
        ASSERT_FALSE(g.isEmpty()) << a->text().toStdString();
        // The right end of each item carries no text: there the tile shows, laid from the item's corner.
        for (int y : {1, g.height() / 2, g.height() - 2}) {
            // The tile repeats from the item's corner. With an item 150 wide and a tile 64 wide, x
            // is 148 and the tile's column 148 % 64 = 20.
            const int x = g.width() - 2;
            // Going through QColor drops the alpha of both values, so only the colours are
            // compared.
            EXPECT_EQ(QColor(shown.pixel(g.left() + x, g.top() + y)).rgb(), QColor(tile.pixel(x % tile.width(), y % tile.height())).rgb())
                << a->text().toStdString() << " row " << y;
        }
        // The item text is drawn in white.
        bool white = false;
        // One pixel of exact white is enough and ends both loops; a blended edge of a letter does
        // not count.
        for (int x = g.left(); x < g.right() && !white; ++x)
            for (int y = g.top(); y < g.bottom() && !white; ++y)
                white = QColor(shown.pixel(x, y)).rgb() == qRgb(255, 255, 255);
        EXPECT_TRUE(white) << a->text().toStdString();
    }
    // Closed here, so that the click in the next call opens the menu afresh.
    menu->hide();
}

TEST(MenuTest, TheMenuPaintsItsItemsAtTheDefaultSizeAndMaximised)
{
    auto dlg = MakeMainWindow(SampleMedia("ceiling_512.mp4"));
    ASSERT_EQ(dlg->size(), QSize(1024, 768));
    ExpectMenuPaintsItsItems(*dlg);
    dlg->ToggleMaximize();
    ASSERT_TRUE(dlg->IsMaximizedState());
    ExpectMenuPaintsItsItems(*dlg);
}

} // namespace

