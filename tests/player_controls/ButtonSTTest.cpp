/*
 * Checks an image button by rendering it offscreen in chosen states and by sending it mouse, leave
 * and focus changes. What is drawn depends on two inputs: the item state passed to the draw call,
 * and the hover flag the button keeps from earlier mouse events. Tests therefore move the pointer
 * first and render afterwards. The later tests leave painting aside and cover hover tracking,
 * clicks, focus and the popup menu.
 */
#include "controls/ButtonST.h"

#include "QtTestSupport.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Passed as the transparent colour next to each image; pixels of this colour let the background or
// border show through.
constexpr COLORREF kKey = RGB(47, 47, 47);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
// Const rather than constexpr, since the system colour comes from a call at run time.
const COLORREF kFace = GetSysColor(COLOR_BTNFACE);

/* A 10 x 8 image whose left column has the transparent colour. */
QImage Keyed(COLORREF c)
{
    // Column 0 is the probe for transparency and x 5 the probe for the image itself.
    QImage img = Solid(10, 8, c);
    for (int y = 0; y < 8; ++y)
        img.setPixel(0, y, ToQRgb(kKey));
    return img;
}

// Lets a test draw the button in any state without a window, and feed it pointer events directly.
// Hover is not part of the state argument; it is whatever the last Move or Leave left behind.
class TestButton : public CButtonST {
public:
    QImage Render(UINT state)
    {
        QImage img = CreateBitmap(width(), height());
        VvDC dc(img);
        DrawItem(dc, RECT{0, 0, width(), height()}, state);
        return img;
    }
    void Move(int x, int y, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), mapToGlobal(QPointF(x, y)), Qt::NoButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(this, &e);
    }
    void Leave()
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(this, &e);
    }
};

TEST(ButtonST, HoverImageAloneServesEveryStateAndItsGreyCopyWhenDisabled)
{
    TestButton b;
    b.resize(40, 40);
    // The arguments are pairs of image and transparent colour, for hover, normal, pressed and
    // disabled in that order. The button takes the size of the image, so 40 x 40 becomes 10 x 8.
    ASSERT_EQ(b.SetStateBitmaps(Keyed(kRed), kKey, {}, 0, {}, 0, {}, 0), CButtonST::BTNST_OK);
    EXPECT_EQ(b.size(), QSize(10, 8));

    QImage normal = b.Render(0);
    EXPECT_EQ(Px(normal, 5, 4), kRed);
    EXPECT_EQ(Px(normal, 0, 4), kFace); /* transparent column shows the background */

    QImage pressed = b.Render(ODS_SELECTED);
    EXPECT_EQ(Px(pressed, 5, 4), kRed);
    EXPECT_EQ(Px(pressed, 0, 4), GetSysColor(COLOR_BTNSHADOW)); /* sunken border through the mask */

    // The grey value of pure red is 0.299 * 255 = 76.245, cut to 76. In the transparent column the
    // OR of 240 and 130 gives 242.
    QImage disabled = b.Render(ODS_DISABLED);
    EXPECT_EQ(Px(disabled, 5, 4), RGB(76, 76, 76)); /* trunc(0.299 * 255) */
    /* background OR-ed with the grey copy's RGB(130, 130, 130) */
    EXPECT_EQ(Px(disabled, 0, 4), RGB(240 | 130, 240 | 130, 240 | 130));
}

TEST(ButtonST, PressedImageOnlyWhileThePointerIsOver)
{
    TestButton b;
    ASSERT_EQ(b.SetStateBitmaps(Keyed(kRed), kKey, Keyed(kGreen), kKey, Keyed(kBlue), kKey, {}, 0), 0);
    /* a keyboard press: pressed without hover shows the normal image */
    EXPECT_EQ(Px(b.Render(ODS_SELECTED), 5, 4), kGreen);
    EXPECT_EQ(Px(b.Render(0), 5, 4), kGreen);
    // The button has shrunk to 10 x 8 with its images, and (3, 3) lies inside it.
    b.Move(3, 3);
    ASSERT_TRUE(b.IsMouseOver());
    EXPECT_EQ(Px(b.Render(0), 5, 4), kRed);
    EXPECT_EQ(Px(b.Render(ODS_SELECTED), 5, 4), kBlue);
    /* hovered and not pressed: raised border in the transparent column */
    EXPECT_EQ(Px(b.Render(0), 0, 4), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST(ButtonST, DerivedNormalImages)
{
    TestButton darker;
    ASSERT_EQ(darker.SetStateBitmaps(Keyed(kRed), kKey, CButtonST::NormalImage::DarkerOfHover(), 0, {}, 0, {}, 0), 0);
    QImage d = darker.Render(0);
    // 255 - 63.75 is 191.25, cut to 191. The derived image keeps the transparent column, unlike
    // the grey one below.
    EXPECT_EQ(Px(d, 5, 4), RGB(191, 0, 0)); /* trunc(255 - 0.25 * 255) */
    EXPECT_EQ(Px(d, 0, 4), kFace);          /* stays transparent */

    TestButton grey;
    ASSERT_EQ(grey.SetStateBitmaps(Keyed(kRed), kKey, CButtonST::NormalImage::GrayOfHover(), 0, {}, 0, {}, 0), 0);
    QImage g = grey.Render(0);
    EXPECT_EQ(Px(g, 5, 4), RGB(76, 76, 76));
    EXPECT_EQ(Px(g, 0, 4), RGB(130, 130, 130)); /* opaque grey where the hover image was transparent */
}

TEST(ButtonST, NewImagesReplaceTheOldOnes)
{
    TestButton b;
    ASSERT_EQ(b.SetStateBitmaps(Keyed(kRed), kKey, Keyed(kGreen), kKey, {}, 0, {}, 0), 0);
    // The second call names a hover image alone. The normal image of the first call must be
    // dropped, or the button would go on drawing green.
    ASSERT_EQ(b.SetStateBitmaps(Solid(6, 6, kBlue), kKey, {}, 0, {}, 0, {}, 0), 0);
    EXPECT_TRUE(b.GetStateImage(1).bitmap.isNull());
    EXPECT_EQ(b.size(), QSize(6, 6));
    EXPECT_EQ(Px(b.Render(0), 3, 3), kBlue);
    /* no hover image: no image at all, only the background */
    ASSERT_EQ(b.SetStateBitmaps({}, 0, Keyed(kGreen), kKey, {}, 0, {}, 0), 0);
    // 36 is every pixel of the 6 x 6 button. A normal image without a hover image is accepted but
    // not drawn.
    EXPECT_EQ(CountColour(b.Render(0), QRect(0, 0, 6, 6), kFace), 36);
}

TEST(ButtonST, SkinTextReplacesTheCaptionAndIsWhite)
{
    TestButton b;
    b.resize(80, 30);
    b.setText("Menu");
    /* inside the border, which is white while hovered */
    const auto whiteIn = [](const QImage &img) { return CountColour(img, QRect(2, 2, 76, 26), RGB(255, 255, 255)); };
    b.Move(5, 5);
    /* the plain caption uses the light blue hover colour, never pure white */
    EXPECT_EQ(whiteIn(b.Render(0)), 0);

    // With a null text the button takes over its own caption and clears it, so the words are not
    // drawn twice.
    b.SetSkinText(nullptr, true, true, 90, 0, 0);
    EXPECT_TRUE(b.text().isEmpty());
    ASSERT_TRUE(b.HasSkinText());
    const RECT r = b.GetSkinTextRect();
    // Equal margins left and right mean centred; one pixel is allowed for an odd remainder.
    EXPECT_NEAR(r.left, 80 - r.right, 1); /* centred */
    EXPECT_NEAR(r.top, 30 - r.bottom, 1);
    EXPECT_GT(whiteIn(b.Render(0)), 0);
    // Skin text stays white without hover as well, so its colour does not depend on the pointer.
    b.Leave();
    EXPECT_GT(whiteIn(b.Render(0)), 0);

    TestButton placed;
    placed.resize(76, 33);
    // With both centring flags off, the last two arguments become the left and top of the text.
    placed.SetSkinText("Patrol", false, false, 90, 38, 8);
    EXPECT_EQ(placed.GetSkinTextRect().left, 38);
    EXPECT_EQ(placed.GetSkinTextRect().top, 8);
}

TEST(ButtonST, HoverFollowsThePointer)
{
    TestButton b;
    b.resize(20, 20);
    b.Move(25, 5, Qt::LeftButton); /* a drag from elsewhere */
    // Entering with a button already held does not count as hover; the next move without a button
    // does.
    b.Move(5, 5, Qt::LeftButton);
    EXPECT_FALSE(b.IsMouseOver());
    b.Move(5, 5);
    EXPECT_TRUE(b.IsMouseOver());
    // x 30 is outside the 20-pixel button. Hover ends on such a move as well as on a leave event.
    b.Move(30, 5);
    EXPECT_FALSE(b.IsMouseOver());
    b.Move(5, 5);
    b.Leave();
    EXPECT_FALSE(b.IsMouseOver());
}

TEST(ButtonST, DoubleClickActsAsTwoPresses)
{
    CButtonST b;
    b.resize(20, 20);
    b.show();
    int clicks = 0;
    QObject::connect(&b, &QPushButton::clicked, [&] { ++clicks; });
    const QPointF at(5, 5);
    // Qt reports the second press of a quick pair as a double click. The button has to treat it as
    // a press, or the second release would give no click.
    const QEvent::Type sequence[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                     QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
    for (QEvent::Type t : sequence) {
        const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(t, at, b.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&b, &e);
    }
    EXPECT_EQ(clicks, 2);
}

TEST(ButtonST, DisablingTheFocusedButtonMovesTheFocusOn)
{
    QWidget dialog;
    CButtonST first(&dialog);
    CButtonST second(&dialog);
    second.move(30, 0);
    dialog.show();
    dialog.activateWindow();
    // Focus takes effect once the window is active, so the pending events are handled before and
    // after asking for it.
    QApplication::processEvents();
    first.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(first.hasFocus());
    first.setEnabled(false);
    QApplication::processEvents();
    EXPECT_TRUE(second.hasFocus());
}

TEST(ButtonST, PopupMenuStaysEmptyAndUnregistered)
{
    CButtonST b;
    // The menu object can be reached although nothing has been created in it: its handle is null
    // and the menu class does not list it.
    EXPECT_EQ(b.GetPopupMenu().GetMenu(), nullptr);
    EXPECT_FALSE(BCMenu::IsMenu(&b.GetPopupMenu()));
}

} // namespace
