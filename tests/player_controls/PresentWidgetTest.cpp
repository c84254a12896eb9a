/*
 * Checks the widget that receives pictures through VvWindow_Present and paints them later. A
 * present updates the stored frame at once, which FrameCopy shows, while PaintedCount moves only
 * when the widget is rendered. The test is a single sequence: each step relies on the frame and
 * counters left by the one before, so its order matters.
 */
#include "gdi/VvPresentWidget.h"

#include "QtTestSupport.h"
#include "VvWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An image of one colour as the libraries present it (BGRA bytes).
struct Picture {
    std::vector<uint8_t> bytes;
    // Points into bytes, so the vector must not be resized after construction, and a copied
    // Picture would still refer to the first one's buffer.
    VV_DC dc;
    Picture(int w, int h, uint8_t r, uint8_t g, uint8_t b) : bytes(size_t(w) * h * 4)
    {
        for (size_t i = 0; i < bytes.size(); i += 4) {
            bytes[i] = b;
            bytes[i + 1] = g;
            bytes[i + 2] = r;
            bytes[i + 3] = 255;
        }
        dc = VV_DC{bytes.data(), w * 4, w, h};
    }
};

// Ignores the alpha byte. QRect's right and bottom are inclusive, hence the <= in both loops.
int CountRgb(const QImage &img, const QRect &r, QRgb c)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
    return n;
}

// Whole presents replace the picture (scaled to the client); a partial present
// changes only its rectangle; the widget counts each presented picture once
// when it paints it.
TEST(PresentWidget, WholeAndPartialPresentsAndPaintedPictures)
{
    CVvPresentWidget widget;
    widget.resize(40, 30);
    widget.show();
    ASSERT_NE(widget.GetHwnd(), nullptr);
    LONG w = 0, h = 0;
    ASSERT_TRUE(VvWindow_GetClientSize(widget.GetHwnd(), &w, &h));
    ASSERT_EQ(w, 40);
    ASSERT_EQ(h, 30);
    EXPECT_TRUE(widget.FrameCopy().isNull());

    // The large pictures are twice the client size and green is smaller than the corner it fills,
    // so the exact counts below hold only if presents scale in both directions.
    const Picture red(80, 60, 255, 0, 0), green(10, 10, 0, 255, 0), blue(80, 60, 0, 0, 255);
    ASSERT_TRUE(VvWindow_Present(widget.GetHwnd(), &red.dc, nullptr, nullptr));
    QImage frame = widget.FrameCopy();
    ASSERT_EQ(frame.size(), QSize(40, 30));
    EXPECT_EQ(CountRgb(frame, frame.rect(), qRgb(255, 0, 0)), 40 * 30);

    const RECT corner{0, 0, 20, 15};
    ASSERT_TRUE(VvWindow_Present(widget.GetHwnd(), &green.dc, nullptr, &corner));
    frame = widget.FrameCopy();
    EXPECT_EQ(CountRgb(frame, QRect(0, 0, 20, 15), qRgb(0, 255, 0)), 20 * 15);
    // The corner takes 20 * 15 = 300 of the 1200 pixels; the other 900 must still be red.
    EXPECT_EQ(CountRgb(frame, frame.rect(), qRgb(255, 0, 0)), 40 * 30 - 20 * 15);

    QImage painted(40, 30, QImage::Format_RGB32);
    widget.render(&painted);
    EXPECT_EQ(CountRgb(painted, QRect(0, 0, 20, 15), qRgb(0, 255, 0)), 20 * 15);
    // Two presents came before this first paint, yet only the latest picture counts.
    EXPECT_EQ(widget.PaintedCount(), 1);
    widget.render(&painted);
    EXPECT_EQ(widget.PaintedCount(), 1);  // the same picture again

    ASSERT_TRUE(VvWindow_Present(widget.GetHwnd(), &blue.dc, nullptr, nullptr));
    frame = widget.FrameCopy();
    EXPECT_EQ(CountRgb(frame, frame.rect(), qRgb(0, 0, 255)), 40 * 30);
    EXPECT_EQ(widget.PresentCount(), 3);
    widget.render(&painted);
    EXPECT_EQ(CountRgb(painted, painted.rect(), qRgb(0, 0, 255)), 40 * 30);
    EXPECT_EQ(widget.PaintedCount(), 2);
}

}  // namespace
