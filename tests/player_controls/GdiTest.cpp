/*
 * Checks the VvDC drawing context by drawing onto small QImage surfaces and reading the results
 * back. A context is built over a surface and draws straight into it, so the tests inspect the
 * same QImage while the context is still alive. Blits, fills and edges are compared with exact
 * colours, blending with a tolerance of one, and text through pixel counts or image comparison,
 * because glyph shapes depend on the font. The raster operations run from a parameter list; the
 * other cases stand alone and share no state.
 */
#include "QtTestSupport.h"

#include <gtest/gtest.h>

namespace {

// One raster operation with its two input colours and the colour the covered pixels must end up
// with. To test another operation, add a row to the list below.
struct RopCase {
    DWORD rop;
    COLORREF dest;
    COLORREF src;
    COLORREF expected;
};

class RasterOpTest : public ::testing::TestWithParam<RopCase> {};

// The 2x2 blit at (1, 1) covers (1, 1) to (2, 2) of the 4x4 surface. Both ends of that square must
// hold the combined colour, while (0, 0) and (3, 3) keep the old one, so a wrong offset or size
// shows up.
TEST_P(RasterOpTest, CombinesSourceAndDestination)
{
    const RopCase c = GetParam();
    QImage surface = Solid(4, 4, c.dest);
    VvDC dc(surface);
    ASSERT_TRUE(dc.BitBlt(1, 1, 2, 2, Solid(2, 2, c.src), 0, 0, c.rop));
    EXPECT_EQ(Px(surface, 1, 1), c.expected);
    EXPECT_EQ(Px(surface, 2, 2), c.expected);
    EXPECT_EQ(Px(surface, 0, 0), c.dest);
    EXPECT_EQ(Px(surface, 3, 3), c.dest);
}

// SRCPAINT ORs each channel: 0x0F | 0xF0 = 0xFF, 0xF0 | 0x0F = 0xFF and 0x00 | 0x82 = 0x82.
INSTANTIATE_TEST_SUITE_P(Gdi, RasterOpTest,
                         ::testing::Values(RopCase{SRCCOPY, RGB(10, 20, 30), RGB(200, 100, 50), RGB(200, 100, 50)},
                                           /* a white mask keeps the destination, a black one clears it */
                                           RopCase{SRCAND, RGB(10, 20, 30), RGB(255, 255, 255), RGB(10, 20, 30)},
                                           RopCase{SRCAND, RGB(10, 20, 30), RGB(0, 0, 0), RGB(0, 0, 0)},
                                           RopCase{SRCPAINT, RGB(0x0F, 0xF0, 0x00), RGB(0xF0, 0x0F, 0x82),
                                                   RGB(0xFF, 0xFF, 0x82)}));

TEST(Gdi, BlitUsesLogicalCoordinatesAndClipsToBothImages)
{
    QImage surface = Solid(10, 10, 0);
    VvDC dc(surface);
    dc.SetWindowOrg(100, 50);
    /* logical (108, 58) is surface (8, 8); the 4x4 source is cut at the surface edge */
    ASSERT_TRUE(dc.BitBlt(108, 58, 4, 4, Solid(4, 4, RGB(1, 2, 3)), 0, 0, SRCCOPY));
    EXPECT_EQ(Px(surface, 8, 8), RGB(1, 2, 3));
    EXPECT_EQ(Px(surface, 9, 9), RGB(1, 2, 3));
    EXPECT_EQ(Px(surface, 7, 7), 0u);
    // GetPixel takes logical coordinates too: (109, 59) less the origin (100, 50) is surface (9,
    // 9), the last pixel the clipped blit reaches.
    EXPECT_EQ(dc.GetPixel(109, 59), RGB(1, 2, 3));
}

TEST(Gdi, PatternBrushTilesFromTheBrushOrigin)
{
    QImage tile = CreateBitmap(2, 1);
    tile.setPixel(0, 0, ToQRgb(RGB(255, 0, 0)));
    tile.setPixel(1, 0, ToQRgb(RGB(0, 0, 255)));
    QImage surface = Solid(6, 2, 0);
    VvDC dc(surface);
    // RECT's right and bottom are exclusive, so this fills columns 1 to 5. Column 1 takes tile
    // column 1 % 2 = 1, blue, and column 2 takes tile column 0, red.
    dc.FillRect(RECT{1, 0, 6, 2}, VvBrush::MakePattern(tile));
    /* the tiles start at the surface origin, not at the filled rectangle */
    EXPECT_EQ(Px(surface, 1, 0), RGB(0, 0, 255));
    EXPECT_EQ(Px(surface, 2, 1), RGB(255, 0, 0));
    // With the origin at 1, column 1 takes tile column (1 - 1) % 2 = 0 and turns red. Column 0
    // lies outside both fills and stays black.
    dc.SetBrushOrg(1, 0);
    dc.FillRect(RECT{1, 0, 6, 2}, VvBrush::MakePattern(tile));
    EXPECT_EQ(Px(surface, 1, 0), RGB(255, 0, 0));
    EXPECT_EQ(Px(surface, 0, 0), 0u);
}

// Four columns are fed from two, so column x reads source pixel x * 2 / 4: 0, 0, 1, 1. An
// interpolating stretch would give values between 10 and 20 and fail.
TEST(Gdi, StretchBltTakesTheNearestSourcePixel)
{
    QImage src = CreateBitmap(2, 1);
    src.setPixel(0, 0, ToQRgb(RGB(10, 0, 0)));
    src.setPixel(1, 0, ToQRgb(RGB(20, 0, 0)));
    QImage surface = Solid(4, 1, 0);
    VvDC dc(surface);
    ASSERT_TRUE(dc.StretchBlt(0, 0, 4, 1, src, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(Px(surface, 0, 0), RGB(10, 0, 0));
    EXPECT_EQ(Px(surface, 1, 0), RGB(10, 0, 0));
    EXPECT_EQ(Px(surface, 2, 0), RGB(20, 0, 0));
    EXPECT_EQ(Px(surface, 3, 0), RGB(20, 0, 0));
}

// The square covers 1 to 4 both ways. The first colour takes the top row and left column up to 3;
// the second takes column 4 and row 4 whole, including the shared corners (4, 1) and (1, 4). The
// inside is not filled.
TEST(Gdi, Draw3dRectDrawsTopLeftAndBottomRightEdges)
{
    QImage surface = Solid(6, 6, 0);
    VvDC dc(surface);
    dc.Draw3dRect(1, 1, 4, 4, RGB(1, 1, 1), RGB(2, 2, 2));
    EXPECT_EQ(Px(surface, 1, 1), RGB(1, 1, 1));
    EXPECT_EQ(Px(surface, 3, 1), RGB(1, 1, 1));
    EXPECT_EQ(Px(surface, 1, 3), RGB(1, 1, 1));
    EXPECT_EQ(Px(surface, 4, 1), RGB(2, 2, 2));
    EXPECT_EQ(Px(surface, 4, 4), RGB(2, 2, 2));
    EXPECT_EQ(Px(surface, 1, 4), RGB(2, 2, 2));
    EXPECT_EQ(Px(surface, 2, 2), 0u);
}

TEST(Gdi, AlphaBlendWithConstantAlpha)
{
    QImage surface = Solid(2, 2, RGB(0, 0, 200));
    VvDC dc(surface);
    // The 1x1 source is stretched over the surface, so reading (1, 1) also checks the scaling.
    // With alpha 64, red and green become 255 * 64 / 255 = 64 and blue keeps 200 * 191 / 255,
    // about 149; the tolerance allows for either rounding.
    ASSERT_TRUE(dc.AlphaBlend(0, 0, 2, 2, Solid(1, 1, RGB(255, 255, 0)), 0, 0, 1, 1, 64, false));
    const COLORREF c = Px(surface, 1, 1);
    EXPECT_NEAR(GetRValue(c), 64, 1);
    EXPECT_NEAR(GetGValue(c), 64, 1);
    EXPECT_NEAR(GetBValue(c), 200 * 191 / 255, 1);
}

// Sizes are given in tenths of a point: 9 * 96 / 72 = 12, and 11 * 96 / 72 = 14.67 becomes 15. The
// sign follows the GDI convention in which a negative height means the character height without
// internal leading.
TEST(Gdi, PointFontsUseScreenResolution)
{
    /* 9 and 11 points at 96 dpi, rounded */
    EXPECT_EQ(MakePointFont(90, FW_NORMAL, "x").height, -12);
    EXPECT_EQ(MakePointFont(110, FW_NORMAL, "x").height, -15);
    EXPECT_EQ(MapFaceName("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(MapFaceName(QString::fromUtf8("\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91")),
              QStringLiteral("WenQuanYi Micro Hei"));
}

TEST(Gdi, DrawTextAlignsAndClipsToItsRectangle)
{
    QImage surface = Solid(200, 30, 0);
    VvDC dc(surface);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SelectFont(MakePointFont(90, FW_NORMAL, "MS Sans Serif"));
    RECT r{100, 0, 200, 30};
    dc.DrawText("Right", r, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    EXPECT_EQ(CountOther(surface, QRect(0, 0, 100, 30), 0), 0);
    EXPECT_GT(CountOther(surface, QRect(170, 0, 30, 30), 0), 0);

    // DT_CALCRECT measures instead of drawing: it shrinks the rectangle to the text and returns
    // the height.
    RECT calc{0, 0, 200, 30};
    const int h = dc.DrawText("Right", calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(calc.right - calc.left, dc.GetTextExtent("Right").cx);
    EXPECT_EQ(h, calc.bottom - calc.top);
}

TEST(Gdi, WordEllipsisShortensTextThatDoesNotFit)
{
    QImage wide = Solid(400, 30, 0);
    QImage narrow = Solid(400, 30, 0);
    const QString text = "A title far too long for a narrow bar";
    // Both passes differ only in the rectangle's width, so a difference between the images comes
    // from that alone.
    for (QImage *img : {&wide, &narrow}) {
        VvDC dc(*img);
        dc.SetTextColor(RGB(255, 255, 255));
        dc.SetBkMode(TRANSPARENT);
        RECT r{0, 0, img == &wide ? 400 : 80, 30};
        dc.DrawText(text, r, DT_SINGLELINE | DT_WORD_ELLIPSIS);
    }
    /* the shortened text is drawn inside its 80 pixels and differs from the full one */
    EXPECT_EQ(CountOther(narrow, QRect(80, 0, 320, 30), 0), 0);
    // Plain clipping at 80 pixels would leave these columns equal in both images; the difference
    // shows that the text itself was shortened.
    EXPECT_NE(narrow.copy(0, 0, 80, 30), wide.copy(0, 0, 80, 30));
}

} // namespace
