/*
 * Checks the skin's numbered images: that they can be found, decode, have the sizes the layout
 * needs and treat transparency correctly. LoadPngBitmap and DecodePngOver take a colour that
 * replaces transparent pixels, and a failed load yields a null QImage. PNGs and bitmaps are looked
 * up by kind and number. The size table serves two tests, so a row added to it is also checked for
 * the key colour.
 */
#include "skin/SkinResources.h"

#include "QtTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Stands in for transparency once an image is loaded, so the button images must not contain it
// themselves, which the last test checks.
constexpr COLORREF kKey = RGB(47, 47, 47);

struct SizedImage {
    int number;
    int width;
    int height;
};

/* Button images are the size of the buttons' layout rectangles; pieces have the sizes their users need. */
const SizedImage kPngSizes[] = {
    {167, 21, 20}, {211, 21, 20}, {255, 21, 20}, {168, 21, 20}, {212, 21, 20}, {256, 21, 20},
    {169, 21, 20}, {213, 21, 20}, {257, 21, 20}, {199, 21, 20}, {243, 21, 20}, {287, 21, 20},
    {303, 53, 20}, {304, 53, 20},
    {189, 12, 60}, {233, 12, 60}, {277, 12, 60}, {200, 12, 60}, {244, 12, 60}, {288, 12, 60},
    {403, 52, 33}, {178, 76, 33}, {222, 76, 33}, {266, 76, 33}, {315, 76, 33},
    {174, 65, 50}, {175, 63, 50}, {176, 65, 50}, {177, 65, 49}, {179, 65, 49},
    {180, 65, 52}, {181, 63, 52}, {182, 65, 52}, {183, 34, 33}, {184, 34, 33},
    {311, 65, 50}, {312, 63, 50}, {313, 65, 50}, {314, 65, 49}, {316, 65, 49},
    {317, 65, 52}, {318, 63, 52}, {319, 65, 52}, {320, 34, 33}, {321, 34, 33},
    {404, 63, 49}, {405, 63, 49}, {406, 63, 49}, {407, 63, 49},
    {190, 50, 45}, {191, 48, 45}, {192, 46, 45}, {193, 46, 45}, {194, 48, 45}, {195, 47, 45},
    {196, 47, 45}, {197, 50, 45}, {198, 48, 45}, {242, 48, 45}, {286, 48, 45}, {322, 48, 45},
    {326, 47, 45}, {328, 50, 45},
    {393, 67, 52}, {394, 67, 52}, {395, 67, 52}, {396, 67, 52}, {399, 67, 52}, {401, 67, 52},
    {340, 9, 13}, {343, 9, 13}, {346, 9, 13}, {345, 9, 13}, {358, 82, 13},
    {365, 84, 21}, {367, 84, 21}, {386, 260, 32}, {364, 25, 20}, {362, 14, 20},
};

TEST(Skin, ImagesHaveTheSizesOfTheirPlaces)
{
    for (const SizedImage &s : kPngSizes) {
        const QImage img = LoadPngBitmap(s.number, kKey);
        // A missing image ends the test here, since its size would mean nothing; a wrong size is
        // only reported, and the loop goes on to the next image.
        ASSERT_FALSE(img.isNull()) << "PNG " << s.number;
        EXPECT_EQ(img.size(), QSize(s.width, s.height)) << "PNG " << s.number;
    }
    const SizedImage bitmaps[] = {{417, 2, 28}, {409, 15, 28}, {408, 20, 28}};
    for (const SizedImage &s : bitmaps)
        EXPECT_EQ(LoadSkinBitmap(s.number).size(), QSize(s.width, s.height)) << "bitmap " << s.number;
}

TEST(Skin, EveryNamedImageExists)
{
    // These PNGs are not in the size table. The loop only looks up their entries and does not
    // decode them; 363 is decoded as well at the end.
    const int pngs[] = {363, 305, 307, 308, 353, 354, 356, 339, 309, 350, 352, 359, 361, 371, 372, 373, 374,
                        375, 376, 377, 378, 379, 380, 381, 382, 383, 385, 397, 398, 400, 234, 278, 235, 279,
                        236, 280, 323, 237, 281, 324, 238, 282, 325, 239, 283, 240, 284, 327, 241, 285};
    for (int n : pngs)
        EXPECT_NE(FindSkinResource(SkinKind::Png, n), nullptr) << "PNG " << n;
    for (int n : {138, 139, 140, 417, 418, 419, 408, 409})
        EXPECT_NE(FindSkinResource(SkinKind::Bitmap, n), nullptr) << "bitmap " << n;
    EXPECT_FALSE(LoadPngImage(363).isNull());
}

TEST(Skin, MissingOrBrokenImagesLoadAsNull)
{
    /* there is no disabled pause image */
    EXPECT_TRUE(LoadPngBitmap(329, kKey).isNull());
    EXPECT_TRUE(LoadPngImage(329).isNull());
    EXPECT_TRUE(LoadSkinBitmap(999).isNull());
    // Begins like a PNG but stops after 11 bytes, before a complete chunk, so decoding has to
    // fail. Null data of length 0 must also give a null image.
    const unsigned char broken[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0};
    EXPECT_TRUE(DecodePngOver(broken, sizeof broken, kKey).isNull());
    EXPECT_TRUE(DecodePngOver(nullptr, 0, kKey).isNull());
}

TEST(Skin, TransparentPixelsBecomeTheBackgroundColour)
{
    /* the slider thumbs have transparent corners: their top-left pixel carries the key */
    for (int n : {350, 352, 359, 361}) {
        const QImage img = LoadPngBitmap(n, kKey);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(Px(img, 0, 0), kKey) << n;
        // An opaque centre shows that the image is not transparent throughout, which would satisfy
        // the corner check on its own.
        EXPECT_NE(Px(img, img.width() / 2, img.height() / 2), kKey) << n;
        // Over black the same corner turns black, so the key colour seen before came from the
        // background argument and not from the image.
        EXPECT_EQ(Px(LoadPngBitmap(n, RGB(0, 0, 0)), 0, 0), 0u) << n;
    }
}

TEST(Skin, ButtonImagesHaveNoPixelOfTheKeyColour)
{
    /* hard edges: a button face never shows the key colour by accident */
    for (const SizedImage &s : kPngSizes) {
        // Loaded over black on purpose: with kKey as the background, each transparent pixel would
        // become the key colour and be counted.
        const QImage img = LoadPngBitmap(s.number, RGB(0, 0, 0));
        EXPECT_EQ(CountColour(img, img.rect(), kKey), 0) << "PNG " << s.number;
    }
}

} // namespace
