// The memory window's copy paths (whole rows for equal widths, column tables
// when scaling, repeated rows) against a plain per-pixel nearest-neighbour copy.
#include "VvWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Every pixel of the source image different: bytes (x, y, x ^ y, 255).
std::vector<uint8_t> Pattern(int w, int h) {
    // Rows are packed without padding. Coordinates below 256 fit their bytes without wrapping, so
    // a pixel taken from the wrong place shows in the comparison.
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *q = &p[(size_t(y) * w + x) * 4];
            q[0] = uint8_t(x);
            q[1] = uint8_t(y);
            q[2] = uint8_t(x ^ y);
            q[3] = 255;
        }
    return p;
}

TEST(MemoryWindowCopy, MatchesPerPixelNearestNeighbour) {
    // The image is larger than the window both ways, so the cases can take parts of it and also
    // run past the window's edges.
    const int iw = 40, ih = 30, ww = 32, wh = 24;
    const struct {
        const char *what;
        RECT src, dst;
    } cases[] = {
        {"same size at the origin", {0, 0, 32, 24}, {0, 0, 32, 24}},
        {"same size, part of the image, shifted and clipped left and top", {5, 3, 25, 23}, {-4, -2, 16, 18}},
        {"same width, rows doubled", {0, 0, 20, 10}, {6, 2, 26, 22}},
        {"enlarged by 3/2 and clipped right and bottom", {2, 2, 22, 18}, {10, 8, 40, 32}},
        {"reduced to a third", {0, 0, 39, 30}, {1, 1, 14, 11}},
        {"one source pixel filling everything", {7, 9, 8, 10}, {0, 0, 32, 24}},
    };
    const std::vector<uint8_t> pixels = Pattern(iw, ih);
    const VV_DC image{const_cast<uint8_t *>(pixels.data()), iw * 4, iw, ih};
    for (const auto &c : cases) {
        // A new window for each case: pixels outside the destination must still be the starting
        // black, not left over from the case before.
        HWND w = VvMemoryWindow_Create(ww, wh);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(VvWindow_Present(w, &image, &c.src, &c.dst)) << c.what;
        std::vector<uint8_t> got(size_t(ww) * wh * 4);
        ASSERT_TRUE(VvMemoryWindow_CopyImage(w, got.data(), got.size()));
        VvMemoryWindow_Destroy(w);

        std::vector<uint8_t> want(got.size());
        for (size_t i = 3; i < want.size(); i += 4) want[i] = 255;  // opaque black outside the area
        const int64_t sw = c.src.right - c.src.left, sh = c.src.bottom - c.src.top;
        const int64_t dw = c.dst.right - c.dst.left, dh = c.dst.bottom - c.dst.top;
        for (int y = 0; y < wh; ++y)
            for (int x = 0; x < ww; ++x) {
                if (x < c.dst.left || x >= c.dst.right || y < c.dst.top || y >= c.dst.bottom) continue;
                // The offset counts from the unclipped left edge, so clipping does not shift the
                // picture: in the second case x = 0 gives 5 + 4 * 20 / 20 = 9, not 5. The test
                // above keeps the offset from going negative, so the division rounds down: in the
                // enlarged case x = 14 gives 2 + 4 * 20 / 30 = 4.
                const int64_t sx = c.src.left + (x - c.dst.left) * sw / dw;
                const int64_t sy = c.src.top + (y - c.dst.top) * sh / dh;
                for (int k = 0; k < 4; ++k)
                    want[(size_t(y) * ww + x) * 4 + k] = pixels[(size_t(sy) * iw + size_t(sx)) * 4 + k];
            }
        EXPECT_EQ(got, want) << c.what;
    }
}

}  // namespace
