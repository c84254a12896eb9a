/*
 * Checks three memory contexts that collect drawing for a rectangle and copy it to the target when
 * they close. The inner braces in the tests matter: leaving them destroys the context and triggers
 * the copy, so the results are read after them. CMemDCEX counts coordinates from the corner of its
 * area, while the other two keep the target's coordinates. For a printing target, CMemDC_ForSlider
 * skips the buffering.
 */
#include "controls/MemDC.h"

#include "QtTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(MemDCEX, DrawsRelativeToItsAreaAndCopiesThereOnClose)
{
    QImage surface = Solid(20, 20, RGB(9, 9, 9));
    VvDC target(surface);
    {
        CMemDCEX mem(target, RECT{5, 6, 15, 16});
        // Local (0, 0) is target (5, 6), so this 2x2 fill ends at (6, 7).
        mem.FillSolidRect(0, 0, 2, 2, RGB(255, 0, 0));
    }
    EXPECT_EQ(Px(surface, 5, 6), RGB(255, 0, 0));
    EXPECT_EQ(Px(surface, 6, 7), RGB(255, 0, 0));
    EXPECT_EQ(Px(surface, 7, 8), RGB(0, 0, 0));      /* untouched part of the area: black */
    EXPECT_EQ(Px(surface, 4, 6), RGB(9, 9, 9));      /* outside the area */
    EXPECT_EQ(Px(surface, 15, 16), RGB(9, 9, 9));
}

TEST(MemDCEX, AreaIsBlackWhenNothingIsDrawn)
{
    QImage surface = Solid(8, 8, RGB(200, 200, 200));
    VvDC target(surface);
    { CMemDCEX mem(target, RECT{2, 2, 6, 6}); }
    EXPECT_EQ(CountColour(surface, QRect(2, 2, 4, 4), 0), 16);
    EXPECT_EQ(Px(surface, 1, 1), RGB(200, 200, 200));
}

TEST(MemDCForSlider, UsesTargetCoordinatesAndStartsFromBackgroundOrCopy)
{
    QImage surface = Solid(20, 20, RGB(1, 2, 3));
    VvDC target(surface);
    target.SetBkColor(RGB(50, 60, 70));
    const RECT area{4, 4, 12, 12};
    {
        // With false the buffer starts in the target's background colour, and the copy on close
        // carries that colour to pixels nobody drew, such as (4, 4).
        CMemDC_ForSlider mem(target, &area, false);
        EXPECT_EQ(mem.GetPixel(4, 4), RGB(50, 60, 70));
        mem.FillSolidRect(10, 10, 1, 1, RGB(255, 255, 255));
        /* nothing reaches the target before the close */
        EXPECT_EQ(Px(surface, 10, 10), RGB(1, 2, 3));
    }
    EXPECT_EQ(Px(surface, 10, 10), RGB(255, 255, 255));
    EXPECT_EQ(Px(surface, 4, 4), RGB(50, 60, 70));
    EXPECT_EQ(Px(surface, 3, 3), RGB(1, 2, 3));
    {
        // With true the buffer starts as a copy of the target, so the white pixel left by the
        // first close is already in it.
        CMemDC_ForSlider mem(target, &area, true);
        EXPECT_EQ(mem.GetPixel(10, 10), RGB(255, 255, 255));
    }
}

TEST(MemDCForSlider, WithoutAreaCoversTheClipBox)
{
    QImage surface = Solid(10, 10, 0);
    VvDC target(surface);
    target.SetBkColor(RGB(7, 7, 7));
    { CMemDC_ForSlider mem(target, nullptr, false); }
    EXPECT_EQ(CountColour(surface, surface.rect(), RGB(7, 7, 7)), 100);
}

TEST(MemDCForSlider, DrawsStraightOntoAPrintingTarget)
{
    QImage surface = Solid(10, 10, 0);
    VvDC target(surface);
    target.SetPrinting(true);
    const RECT area{0, 0, 10, 10};
    // No inner braces here: the pixel is read while mem is still open, so it can only have arrived
    // by direct drawing.
    CMemDC_ForSlider mem(target, &area, true);
    mem.FillSolidRect(3, 3, 1, 1, RGB(0, 255, 0));
    EXPECT_EQ(Px(surface, 3, 3), RGB(0, 255, 0));
}

TEST(BCMenuMemDC, DrawsInTargetCoordinates)
{
    QImage surface = Solid(10, 10, RGB(5, 5, 5));
    VvDC target(surface);
    {
        BCMenuMemDC mem(target, RECT{2, 2, 8, 8});
        mem.FillSolidRect(RECT{2, 2, 8, 8}, RGB(0, 0, 255));
        mem.SetPixel(7, 7, RGB(255, 0, 0));
    }
    EXPECT_EQ(Px(surface, 2, 2), RGB(0, 0, 255));
    EXPECT_EQ(Px(surface, 7, 7), RGB(255, 0, 0));
    EXPECT_EQ(Px(surface, 8, 8), RGB(5, 5, 5));
}

} // namespace
