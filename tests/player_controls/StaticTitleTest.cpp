/*
 * Checks CStaticTitle, which paints a bar from a left piece, a tiled middle and a right piece,
 * with an optional icon and text on top. The fixture sets the bitmaps directly, and Paint draws
 * the bar on a fresh marked surface each time, so two results can be compared to see what one
 * change did. If a piece is missing, nothing is painted and no notification is posted.
 */
#include "controls/StaticTitle.h"

#include "QtTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kLeft = RGB(200, 0, 0);
constexpr COLORREF kRight = RGB(0, 0, 200);
constexpr COLORREF kMark = RGB(9, 9, 9);

class TitleTest : public ::testing::Test {
protected:
    TitleTest()
    {
        bar.resize(100, 30);
        // The two columns differ in green, 100 and 200, so a pixel tells which tile column it came
        // from.
        middle = CreateBitmap(2, 30);
        middle.setPixel(0, 0, ToQRgb(RGB(0, 100, 0)));
        middle.setPixel(1, 0, ToQRgb(RGB(0, 200, 0)));
        for (int y = 1; y < 30; ++y) {
            middle.setPixel(0, y, ToQRgb(RGB(0, 100, 0)));
            middle.setPixel(1, y, ToQRgb(RGB(0, 200, 0)));
        }
        bar.m_hLeftBmp = Solid(10, 30, kLeft);
        bar.m_hMidBmp = middle;
        // Ten pixels shorter than the bar, which leaves rows 20 to 29 free to show what is painted
        // below the right piece.
        bar.m_hRightBmp = Solid(10, 20, kRight);
    }
    QImage Paint()
    {
        QImage surface = Solid(100, 30, kMark);
        VvDC dc(surface);
        bar.PaintTitle(dc);
        return surface;
    }
    CStaticTitle bar;
    QImage middle;
};

TEST_F(TitleTest, PiecesAndTiledMiddle)
{
    const QImage img = Paint();
    EXPECT_EQ(Px(img, 0, 29), kLeft);
    EXPECT_EQ(Px(img, 95, 5), kRight);
    /* tiled from the bar's own origin: even columns take the tile's first column */
    EXPECT_EQ(Px(img, 10, 25), RGB(0, 100, 0));
    EXPECT_EQ(Px(img, 11, 25), RGB(0, 200, 0));
    EXPECT_EQ(Px(img, 95, 25), 0u); /* below the right piece: black */
}

TEST_F(TitleTest, SkinBitmapsLimitTheMiddleToTheRightPieceHeight)
{
    bar.m_hIconBmp = Solid(4, 4, RGB(1, 1, 1));
    // SetSkinBitmaps drops the icon and limits the middle to the right piece's 20 rows, so row 25
    // is black. With the bitmaps assigned directly, as in the test above, row 25 is still tiled.
    ASSERT_TRUE(bar.SetSkinBitmaps(bar.m_hLeftBmp, middle, bar.m_hRightBmp));
    EXPECT_TRUE(bar.m_hIconBmp.isNull());
    const QImage img = Paint();
    EXPECT_EQ(Px(img, 50, 10), RGB(0, 100, 0));
    EXPECT_EQ(Px(img, 50, 25), 0u); /* below the band the bar is black */
}

TEST_F(TitleTest, IconAtItsOffset)
{
    bar.m_hIconBmp = Solid(4, 4, RGB(1, 2, 3));
    bar.m_nIconX = 0;
    bar.m_nIconY = 5;
    const QImage img = Paint();
    EXPECT_EQ(Px(img, 0, 5), RGB(1, 2, 3));
    // The icon starts at row 5, so the row above it still shows the left piece.
    EXPECT_EQ(Px(img, 0, 4), kLeft);
}

TEST_F(TitleTest, BarWithAMissingPiecePaintsNothing)
{
    // The text is set to show that a missing piece suppresses it as well.
    bar.SetTitleText("Title");
    bar.m_hRightBmp = QImage();
    const QImage img = Paint();
    EXPECT_EQ(CountOther(img, img.rect(), kMark), 0);
}

TEST_F(TitleTest, TitleTextIsWhiteAndCentred)
{
    const QImage plain = Paint();
    bar.SetWindowText("Caption");
    const QImage caption = Paint();
    EXPECT_GT(CountColour(caption, caption.rect(), RGB(255, 255, 255)), 0);
    EXPECT_EQ(caption.copy(0, 0, 20, 30), plain.copy(0, 0, 20, 30)); /* centred: the left end stays clear */

    // The percent sign must come through unchanged, so the text is not treated as a format string.
    // Title text takes the place of the window text, which is why the picture differs from
    // caption.
    bar.SetTitleText("50% done");
    EXPECT_EQ(bar.m_strTitleText, QStringLiteral("50% done"));
    EXPECT_EQ(bar.m_bUseTitleText, 1);
    EXPECT_NE(Paint(), caption);
    // A null text is ignored and the earlier one stays.
    bar.SetTitleText(nullptr);
    EXPECT_EQ(bar.m_strTitleText, QStringLiteral("50% done"));
}

TEST_F(TitleTest, NotifiesAfterEveryPaint)
{
    MessageRecorder owner;
    bar.m_pNotifyWnd = &owner;
    bar.m_nNotifyMsg = 1631;
    Paint();
    Paint();
    // Notifications are posted, not sent, so the owner has them only after this call.
    DeliverPosted();
    ASSERT_EQ(owner.received.size(), 2u);
    EXPECT_EQ(owner.received[0].msg, 1631u);
    EXPECT_EQ(owner.received[0].wParam, 0u);
    EXPECT_EQ(owner.received[0].lParam, 0);

    bar.m_hMidBmp = QImage(); /* nothing painted: no notification */
    Paint();
    DeliverPosted();
    EXPECT_EQ(owner.received.size(), 2u);
}

} // namespace
