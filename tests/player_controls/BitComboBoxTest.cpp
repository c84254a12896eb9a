/*
 * Checks how the combo box paints its closed face, by drawing it into an image in memory and
 * reading pixels back. Each test sets up a box, calls the shared paint helper and compares the
 * result with the skin bitmaps, with white text or with the marker colour laid down beforehand.
 * The last test paints twice to show which state the box keeps between paints.
 */
#include "controls/BitComboBox.h"

#include "skin/SkinResources.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Fills the surface before painting. A pixel that still has this colour afterwards was not
// touched, which is how the tests tell paddings and uncovered bands apart.
constexpr COLORREF kMark = RGB(9, 9, 9);

QImage PaintFace(CBitComboBox &box)
{
    // The surface has the size of the box, so image coordinates are box coordinates. The box is
    // painted by a direct call and needs no visible window.
    QImage surface = Solid(box.width(), box.height(), kMark);
    VvDC dc(surface);
    box.PaintFace(dc);
    return surface;
}

TEST(BitComboBox, FaceFromThreeBitmapsWithTheSelectionInWhite)
{
    CBitComboBox box;
    box.resize(120, 40);
    box.addItem("Original Picture");
    box.m_nLeftBmpId = 417;
    box.m_nRightBmpId = 408;
    box.m_nMidBmpId = 409;
    const QImage left = LoadSkinBitmap(417);
    const QImage middle = LoadSkinBitmap(409);
    const QImage right = LoadSkinBitmap(408);
    ASSERT_FALSE(left.isNull());
    const QImage img = PaintFace(box);
    EXPECT_EQ(Px(img, 0, 0), Px(left, 0, 0));
    // The right bitmap ends flush with the box: its column 19 lands on x 119, so its column 0 is
    // at 120 - 20 = 100.
    EXPECT_EQ(Px(img, 119, 14), Px(right, 19, 14));
    EXPECT_EQ(Px(img, 100, 14), Px(right, 0, 14));
    EXPECT_EQ(Px(img, 60, 0), Px(middle, 0, 0));
    /* the band below the bitmaps keeps what was there */
    EXPECT_EQ(CountOther(img, QRect(0, 28, 120, 12), kMark), 0);
    // The searched area runs from the 5-pixel left padding up to x 99, just before the right
    // bitmap.
    EXPECT_GT(CountColour(img, QRect(5, 0, 95, 28), RGB(255, 255, 255)), 0);
}

TEST(BitComboBox, WithoutBitmapsOnlyTheTextIsDrawn)
{
    // The three bitmap ids keep their initial values here, which is what selects the face without
    // bitmaps.
    CBitComboBox box;
    box.resize(120, 28);
    box.addItem("Speed");
    const QImage img = PaintFace(box);
    EXPECT_GT(CountColour(img, img.rect(), RGB(255, 255, 255)), 0);
    /* the 5-pixel paddings stay untouched */
    EXPECT_EQ(CountOther(img, QRect(0, 0, 5, 28), kMark), 0);
    // With a width of 120 the right padding is x 115..119.
    EXPECT_EQ(CountOther(img, QRect(115, 0, 5, 28), kMark), 0);
}

TEST(BitComboBox, LongSelectionIsClippedAtTheRightPadding)
{
    CBitComboBox box;
    box.resize(60, 28);
    box.addItem("Virtual Platform (nine pictures) ");
    const QImage img = PaintFace(box);
    // At 60 pixels wide the text may reach x 54 at most; columns 55..59 must still have the marker
    // colour.
    EXPECT_EQ(CountOther(img, QRect(55, 0, 5, 28), kMark), 0);
}

TEST(BitComboBox, FaceFontIsTakenAtTheFirstPaint)
{
    VvLogFont shared;
    shared.height = -15;
    shared.face = "Times New Roman";
    CBitComboBox box;
    box.resize(100, 28);
    // The box is given a pointer, so the shared font has to outlive it; declaring it first ensures
    // that.
    box.m_pSharedFont = &shared;
    EXPECT_FALSE(box.IsFontCreated());
    PaintFace(box);
    ASSERT_TRUE(box.IsFontCreated());
    // Changing the shared font after the first paint must have no effect: the box made its own
    // font then, and the second paint keeps height -15 instead of taking -40.
    shared.height = -40;
    PaintFace(box);
    EXPECT_EQ(box.GetFaceFont().height, -15);
    EXPECT_EQ(box.GetFaceFont().face, QStringLiteral("Times New Roman"));
}

} // namespace
