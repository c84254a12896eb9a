/*
 * Checks owner-drawn menus: how CCustomMenu draws and measures items and which records it attaches
 * to a QMenu, plus the colour, registry and shortcut functions of BCMenu. The fixture calls
 * DrawItem with a hand-filled DRAWITEMSTRUCT, so item states are tested without opening a menu.
 * The MenuItemRecord behind itemData steers the result: id 0 is a separator, -2 a submenu title
 * directly in the attached popup, -1 a deeper one, and positive ids are commands. Backgrounds come
 * from bitmaps once these are set and from fixed colours before that.
 */
#include "controls/BCMenu.h"
#include "controls/ButtonST.h"
#include "controls/CustomMenu.h"

#include "QtTestSupport.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// The surface is filled with this before drawing, so a pixel that still has it was not touched.
constexpr COLORREF kMark = RGB(9, 9, 9);
constexpr COLORREF kFrame = RGB(145, 143, 144);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class CustomMenuTest : public ::testing::Test {
protected:
    // The 16 x 15 passed here is the icon cell that the check mark and width tests count on. The
    // surface is 20 pixels wider and 2 taller than the default item, which leaves room to see
    // drawing past its edges.
    CustomMenuTest()
    {
        menu.AttachOwnerDrawMenu(new QMenu(), 16, 15);
        surface = Solid(120, 20, kMark);
    }
    /* Draws one item in (0, 0, 100, 18). */
    void Draw(int id, const QString &text, UINT state, RECT r = RECT{0, 0, 100, 18})
    {
        // The record is a member because itemData holds only a pointer to it; it must stay alive
        // until DrawItem returns.
        record.id = id;
        record.text = text;
        VvDC dc(surface);
        dc.SelectFont(GetMenuFont());
        dc.SetBkMode(TRANSPARENT);
        DRAWITEMSTRUCT dis;
        dis.dc = &dc;
        dis.rcItem = r;
        dis.itemState = state;
        dis.itemData = &record;
        menu.DrawItem(dis);
    }
    // Each of the four backgrounds gets its own colour, so one pixel tells which bitmap was
    // chosen. The bitmaps are 84 wide and the item 100, so column 99 is covered only if the bitmap
    // is repeated.
    void SetBackgrounds()
    {
        menu.m_bmpItemBg = Solid(84, 21, RGB(1, 1, 1));
        menu.m_bmpItemSelBg = Solid(84, 21, RGB(2, 2, 2));
        menu.m_bmpPopupBg = Solid(84, 21, RGB(3, 3, 3));
        menu.m_bmpPopupSelBg = Solid(84, 21, RGB(4, 4, 4));
    }
    CCustomMenu menu;
    MenuItemRecord record;
    QImage surface;
};

struct FillCase {
    int id;
    UINT state;
    COLORREF fallback;
    COLORREF tiled;
};

// The same cases run first without bitmaps and then with them. The plain fill runs to column 104,
// 5 past the item's right edge, while the bitmap fill stops at column 99.
TEST_F(CustomMenuTest, ItemBackgrounds)
{
    const FillCase cases[] = {
        {-2, 0, RGB(255, 43, 46), RGB(3, 3, 3)},
        {-2, ODS_SELECTED, kFrame, RGB(4, 4, 4)},
        {32776, 0, kFrame, RGB(1, 1, 1)},
        {32776, ODS_SELECTED, RGB(137, 41, 42), RGB(2, 2, 2)},
    };
    for (const FillCase &c : cases) {
        surface.fill(ToQRgb(kMark));
        Draw(c.id, QString(), c.state);
        EXPECT_EQ(Px(surface, 99, 0), c.fallback) << c.id << "/" << c.state;
        EXPECT_EQ(Px(surface, 104, 5), c.fallback) << "fallback fill reaches 5 pixels further right";
        EXPECT_EQ(Px(surface, 105, 5), kMark);
    }
    SetBackgrounds();
    for (const FillCase &c : cases) {
        // Without this reset, column 100 would still hold the wider plain fill from the first loop
        // and the kMark check below would fail.
        surface.fill(ToQRgb(kMark));
        Draw(c.id, QString(), c.state);
        EXPECT_EQ(Px(surface, 99, 0), c.tiled) << c.id << "/" << c.state;
        EXPECT_EQ(Px(surface, 100, 5), kMark);
    }
}

// A grayed item ignores the bitmaps even when they are set: its background is kFrame, not RGB(1,
// 1, 1). White, the text colour of enabled items, must not appear.
TEST_F(CustomMenuTest, GrayedItemShowsGreyTextOnTheFrameColour)
{
    SetBackgrounds();
    Draw(32786, "Configure", ODS_GRAYED);
    EXPECT_EQ(Px(surface, 2, 1), kFrame);
    EXPECT_GT(CountColour(surface, QRect(0, 0, 100, 18), RGB(128, 128, 128)), 0);
    EXPECT_EQ(CountColour(surface, QRect(0, 0, 100, 18), kWhite), 0);
}

TEST_F(CustomMenuTest, CheckedItemShowsAFramedCheckMark)
{
    Draw(32780, "Tray", ODS_CHECKED);
    /* icon cell at (1, 2), 16 x 15 */
    EXPECT_EQ(Px(surface, 1, 2), RGB(64, 0, 128));
    // The cell spans columns 1 to 16 and rows 2 to 16, so this is its last pixel: the frame is
    // dark at the top left and white at the bottom right. The rectangle searched next is the cell
    // without its one-pixel frame.
    EXPECT_EQ(Px(surface, 16, 16), kWhite);
    EXPECT_GT(CountOther(surface, QRect(2, 3, 14, 13), kFrame), 0);
    surface.fill(ToQRgb(kMark));
    Draw(32780, "Tray", 0);
    EXPECT_EQ(Px(surface, 1, 2), kFrame);
    EXPECT_EQ(CountOther(surface, QRect(2, 3, 14, 13), kFrame), 0);
}

// With the right edge at 100, the shortcut ends near 100 - 16 - 2 = 82, so columns 83 to 99 hold
// no white. The label is looked for from column 16 on.
TEST_F(CustomMenuTest, ShortcutPartIsRightAligned)
{
    Draw(32777, "Open\tCtrl+O", 0);
    /* the part after the tab ends 16 pixels (and the 2-pixel shift) before the right edge */
    EXPECT_EQ(CountColour(surface, QRect(83, 0, 17, 18), kWhite), 0);
    EXPECT_GT(CountColour(surface, QRect(55, 0, 28, 18), kWhite), 0);
    EXPECT_GT(CountColour(surface, QRect(16, 0, 30, 18), kWhite), 0);
}

// An item 5 pixels high has its line in the middle row, 5 / 2 = 2.
TEST_F(CustomMenuTest, SeparatorLine)
{
    Draw(0, QString(), 0, RECT{0, 0, 100, 5});
    EXPECT_EQ(Px(surface, 50, 2), kWhite);
    EXPECT_EQ(Px(surface, 50, 1), kFrame);
}

// A separator and an item without text have fixed widths, 50 and 100. A title with id -2 is as
// wide as its text, while a command adds the 16-pixel icon cell and 4 pixels.
TEST_F(CustomMenuTest, MeasureItem)
{
    const QFontMetrics fm(ToQFont(GetMenuFont()));
    struct Case {
        int id;
        QString text;
        UINT width;
        UINT height;
    } cases[] = {
        {0, QString(), 50, 5},
        {5, QString(), 100, 18},
        {-2, "View", static_cast<UINT>(fm.horizontalAdvance("View")), 18},
        {5, "View", static_cast<UINT>(16 + 4 + fm.horizontalAdvance("View")), 18},
    };
    for (const Case &c : cases) {
        MenuItemRecord rec{c.text, c.id};
        MEASUREITEMSTRUCT mis;
        mis.itemData = &rec;
        menu.MeasureItem(mis);
        EXPECT_EQ(mis.itemWidth, c.width) << c.id;
        EXPECT_EQ(mis.itemHeight, c.height) << c.id;
    }
}

TEST(CustomMenu, AttachMakesRecordsForEveryItem)
{
    auto *popup = new QMenu();
    QAction *open = popup->addAction("Local File\tCtrl+O");
    open->setData(32777);
    QAction *sep = popup->addSeparator();
    QMenu *view = popup->addMenu("Configure View");
    QAction *wall = view->addAction("Wall");
    wall->setData(1);
    QMenu *deeper = view->addMenu("More");
    deeper->addAction("x")->setData(2);

    CCustomMenu menu;
    ASSERT_TRUE(menu.AttachOwnerDrawMenu(popup, 16, 15));
    EXPECT_EQ(menu.GetMenu(), popup);
    ASSERT_NE(menu.RecordOf(open), nullptr);
    EXPECT_EQ(menu.RecordOf(open)->id, 32777);
    EXPECT_EQ(menu.RecordOf(sep)->id, 0);
    EXPECT_EQ(menu.RecordOf(view->menuAction())->id, -2);
    EXPECT_EQ(menu.RecordOf(wall)->id, 1);
    EXPECT_EQ(menu.RecordOf(deeper->menuAction())->id, -1);

    /* the part before the tab is padded to the widest item text */
    const QFontMetrics fm(ToQFont(GetMenuFont()));
    const QString padded = menu.RecordOf(open)->text;
    ASSERT_TRUE(padded.endsWith("\tCtrl+O"));
    EXPECT_GE(fm.horizontalAdvance(padded.left(padded.indexOf('\t'))), fm.horizontalAdvance("Configure View "));
    // Only the item with a shortcut is padded, which lines the shortcuts up; the submenu title
    // keeps its text as given.
    EXPECT_EQ(menu.RecordOf(view->menuAction())->text, QStringLiteral("Configure View"));

    /* Qt lays the items out with the measured sizes */
    EXPECT_EQ(popup->actionGeometry(sep).height(), 5);
    EXPECT_EQ(popup->actionGeometry(open).height(), 18);
    const QImage img = menu.RenderMenu(popup);
    // QRect::right() is the last column inside the item. No bitmaps are set, so that pixel shows
    // the plain title colour from ItemBackgrounds.
    const QRect g = popup->actionGeometry(view->menuAction());
    EXPECT_EQ(Px(img, g.right(), g.top()), RGB(255, 43, 46));
}

// Lightening moves each channel towards 255 and drops the fraction: 100 + 155 * 0.5 = 177.5 gives
// 177. Darkening scales towards 0: 255 * 0.75 = 191.25 gives 191. A factor above 1, such as 1.5,
// leaves the colour unchanged.
TEST(BCMenu, ColourFunctions)
{
    EXPECT_EQ(BCMenu::LightenColor(RGB(100, 0, 255), 0.5), RGB(177, 127, 255));
    EXPECT_EQ(BCMenu::LightenColor(RGB(100, 0, 255), 0.0), RGB(100, 0, 255));
    EXPECT_EQ(BCMenu::LightenColor(RGB(100, 0, 255), 1.5), RGB(100, 0, 255));
    EXPECT_EQ(BCMenu::DarkenColor(RGB(100, 0, 255), 0.25), RGB(75, 0, 191));
    EXPECT_EQ(BCMenu::DarkenColor(RGB(100, 0, 255), 1.5), RGB(100, 0, 255));
}

// A menu is registered from its first appended item until DestroyMenu. A found shortcut returns
// the item's position plus 0x20000, which keeps a match at position 0 apart from 0 for no match.
// The separator takes position 1, so "E&xit" is at 2. Case is ignored, and without MF_POPUP
// nothing is found.
TEST(BCMenu, RegistryAndMenuCharacters)
{
    BCMenu menu;
    EXPECT_FALSE(BCMenu::IsMenu(&menu));
    EXPECT_EQ(BCMenu::FindKeyboardShortcut('o', MF_POPUP, &menu), 0);
    menu.AppendODMenu("&Open", 0, 100);
    menu.AppendODMenu(QString(), 0, 0);
    menu.AppendODMenu("E&xit", 0, 101);
    ASSERT_TRUE(BCMenu::IsMenu(&menu));
    EXPECT_TRUE(BCMenu::IsMenu(menu.GetMenu()));
    EXPECT_EQ(BCMenu::FindKeyboardShortcut('X', MF_POPUP, &menu), 2 + 0x20000);
    EXPECT_EQ(BCMenu::FindKeyboardShortcut('o', MF_POPUP, &menu), 0 + 0x20000);
    EXPECT_EQ(BCMenu::FindKeyboardShortcut('x', 0, &menu), 0);
    EXPECT_EQ(BCMenu::FindKeyboardShortcut('q', MF_POPUP, &menu), 0);
    menu.DestroyMenu();
    EXPECT_FALSE(BCMenu::IsMenu(&menu));
}

} // namespace
