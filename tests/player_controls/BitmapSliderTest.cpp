/*
 * Drives a bitmap slider with synthetic mouse events and checks its position, the messages its
 * owner receives and the pixels it paints. Mouse events go in synchronously, while the slider's
 * messages are posted, so they have to be delivered before the recorder is read. Most expectations
 * rest on one mapping: the thumb centre travels over the channel width less the thumb width,
 * starting half a thumb from the left. The painting tests call the paint method on an image and
 * sample points on either side of each expected edge.
 */
#include "controls/BitmapSlider.h"

#include "QtTestSupport.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr COLORREF kKey = RGB(0, 0, 255);
// Comes back as wParam of the moving messages, where the fixture checks it.
constexpr int kId = 1045;

/* A thumb whose corners carry its top-left colour (transparent). */
QImage Thumb(int w, int h, COLORREF face)
{
    QImage img = Solid(w, h, face);
    for (QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        img.setPixel(p, ToQRgb(kKey));
    return img;
}

// The owner is declared before the slider, so it exists when the slider is built on it and is
// destroyed after it. The range is left at its initial 0..100, which with the 100-pixel track
// makes one pixel equal one position.
class SliderTest : public ::testing::Test {
protected:
    SliderTest() : slider(&owner)
    {
        slider.SetDlgCtrlID(kId);
        /* 110 pixels wide with a 10-pixel thumb: a 100-pixel track */
        slider.SetChannelBitmap(Solid(110, 10, RGB(0, 128, 0)));
        slider.SetThumbBitmaps(Thumb(10, 10, RGB(255, 0, 0)), Thumb(10, 10, RGB(255, 255, 0)));
    }

    void Mouse(QEvent::Type type, int x)
    {
        // Follows Qt's convention: a release no longer lists its button as held, and a move names
        // no button of its own. Moves report the left button as held even when the test sent no
        // press.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(x, 5), slider.mapToGlobal(QPointF(x, 5)), button, held, Qt::NoModifier);
        QApplication::sendEvent(&slider, &e);
    }

    std::vector<LPARAM> Moves()
    {
        // Delivers what is still queued, then collects the positions of all moving messages in
        // order. The recorder is not emptied, so a second call in the same test returns the
        // earlier moves again.
        DeliverPosted();
        std::vector<LPARAM> out;
        for (const auto &m : owner.received) {
            if (m.msg == WM_SLIDER_MOVING) {
                EXPECT_EQ(m.wParam, static_cast<WPARAM>(kId));
                out.push_back(m.lParam);
            }
        }
        return out;
    }

    MessageRecorder owner;
    CBitmapSlider slider;
};

struct MappingCase {
    int min;
    int max;
    int pos;
    int pixel;
};

// Each row is checked in both directions. The pixel is (pos - min) / (max - min) * 100 + 5, so
// position 20 in 10..30 gives 10 / 20 * 100 + 5 = 55, and -50..50 at 0 gives the same.
TEST_F(SliderTest, PositionAndPixelFollowTheTrack)
{
    const MappingCase cases[] = {
        {0, 100, 0, 5}, {0, 100, 100, 105}, {0, 100, 25, 30}, {10, 30, 20, 55}, {-50, 50, 0, 55},
    };
    for (const MappingCase &c : cases) {
        slider.m_nMin = c.min;
        slider.m_nMax = c.max;
        EXPECT_EQ(slider.PosToPixel(c.pos), c.pixel) << c.min << ".." << c.max << " pos " << c.pos;
        EXPECT_EQ(slider.PixelToPos(c.pixel), c.pos) << c.min << ".." << c.max << " pixel " << c.pixel;
    }
    slider.m_nMin = 0;
    slider.m_nMax = 3;
    // 65 / 100 * 3 is 1.95, so truncating and rounding would give different answers here.
    EXPECT_EQ(slider.PixelToPos(70), 1); /* trunc(65 / 100 * 3) */
}

TEST_F(SliderTest, SetPosClampsMaximumFirstThenMinimum)
{
    slider.SetPos(150);
    EXPECT_EQ(slider.GetPos(), 100);
    slider.SetPos(-5);
    EXPECT_EQ(slider.GetPos(), 0);
    // An inverted range makes the order of the clamps visible: 15 is cut to the maximum 10, then
    // raised to the minimum 20. The other order would end at 10.
    slider.m_nMin = 20;
    slider.m_nMax = 10;
    slider.SetPos(15);
    EXPECT_EQ(slider.GetPos(), 20);
    // Setting the position from code posts no moving message; those come from the mouse.
    EXPECT_TRUE(Moves().empty());
}

TEST_F(SliderTest, PressAwayFromTheThumbJumpsThere)
{
    Mouse(QEvent::MouseButtonPress, 60);
    EXPECT_TRUE(slider.IsDragging());
    // At position 0 the thumb covers x 0..9, so 60 misses it. The thumb centre jumps to the
    // pointer: 60 - 5 = 55.
    EXPECT_EQ(slider.GetPos(), 55);
    Mouse(QEvent::MouseButtonRelease, 60);
    EXPECT_FALSE(slider.IsDragging());
    // Moves() delivers the queue, so it has to come before the direct look at the recorder. The
    // release message is the last one and carries the final position.
    EXPECT_EQ(Moves(), std::vector<LPARAM>{55});
    ASSERT_FALSE(owner.received.empty());
    EXPECT_EQ(owner.received.back().msg, WM_SLIDER_RELEASED);
    EXPECT_EQ(owner.received.back().lParam, 55);
}

TEST_F(SliderTest, PressOnTheThumbKeepsTheGrabOffset)
{
    slider.SetPos(50); /* thumb centre at 55 */
    // The thumb covers x 50..59, so this press hits it 3 pixels right of its centre. The offset is
    // kept: at pointer 68 the centre is 65, which is position 60.
    Mouse(QEvent::MouseButtonPress, 58);
    EXPECT_EQ(slider.GetPos(), 50);
    EXPECT_TRUE(Moves().empty());
    Mouse(QEvent::MouseMove, 68);
    EXPECT_EQ(slider.GetPos(), 60);
    EXPECT_EQ(Moves(), std::vector<LPARAM>{60});
}

TEST_F(SliderTest, DraggingPastTheEndsStopsAtMinimumAndMaximum)
{
    Mouse(QEvent::MouseButtonPress, 60);
    Mouse(QEvent::MouseMove, 500);
    EXPECT_EQ(slider.GetPos(), 100);
    Mouse(QEvent::MouseMove, -40);
    EXPECT_EQ(slider.GetPos(), 0);
    Mouse(QEvent::MouseButtonRelease, -40);
    // The release adds no further move, since the position was already posted by the last drag
    // step.
    EXPECT_EQ(Moves(), (std::vector<LPARAM>{55, 100, 0}));
}

TEST_F(SliderTest, DisablingOrHidingLetsGoOfAHeldThumbWithoutARelease)
{
    const struct {
        const char *name;
        std::function<void(CBitmapSlider &)> takeAway;
        std::function<void(CBitmapSlider &)> giveBack;
    } cases[] = {
        {"disabled", [](CBitmapSlider &s) { s.setEnabled(false); }, [](CBitmapSlider &s) { s.setEnabled(true); }},
        {"hidden", [](CBitmapSlider &s) { s.hide(); }, [](CBitmapSlider &s) { s.show(); }},
    };
    // The slider has to be visible for hiding it to be a real change, and a child shows only with
    // its parent.
    owner.show();
    for (const auto &c : cases) {
        // Both cases share one slider, so position and recorder are reset before each press.
        slider.SetPos(0);
        owner.received.clear();
        Mouse(QEvent::MouseButtonPress, 60);
        ASSERT_TRUE(slider.IsDragging()) << c.name;
        c.takeAway(slider);
        EXPECT_FALSE(slider.IsDragging()) << c.name;
        c.giveBack(slider);
        /* The control missed the release: a later move without a press does not drag. */
        Mouse(QEvent::MouseMove, 90);
        // Had the drag survived, pointer 90 would have given position 85.
        EXPECT_EQ(slider.GetPos(), 55) << c.name;
        EXPECT_EQ(Moves(), std::vector<LPARAM>{55}) << c.name;
        for (const auto &m : owner.received)
            EXPECT_NE(m.msg, WM_SLIDER_RELEASED) << c.name;
    }
}

TEST_F(SliderTest, EveryNewPixelPostsEvenWhenThePositionRepeats)
{
    // With 0..20 a position spans five pixels: 56 gives 51 / 100 * 20 = 10.2, cut to 10. The
    // pointer is compared with the thumb pixel of the current position, 55, and not with the
    // previous pointer, so 56 and 57 post while the return to 55 does not.
    slider.m_nMax = 20;
    Mouse(QEvent::MouseButtonPress, 55); /* position 10 */
    Mouse(QEvent::MouseMove, 56);        /* still 10 */
    Mouse(QEvent::MouseMove, 57);        /* still 10 */
    Mouse(QEvent::MouseMove, 55);        /* the thumb pixel of position 10: nothing */
    EXPECT_EQ(Moves(), (std::vector<LPARAM>{10, 10, 10}));
}

TEST_F(SliderTest, MouseMovesWithoutAPressChangeNothing)
{
    // This move claims a held left button, so the slider must go by its own drag state and not by
    // the event's buttons.
    Mouse(QEvent::MouseMove, 80);
    EXPECT_EQ(slider.GetPos(), 0);
    EXPECT_TRUE(Moves().empty());
}

TEST_F(SliderTest, EmptyRangeOrTrackDoesNotDivideByZero)
{
    // Minimum equals maximum, so the mapping has no span to divide by. The thumb stays at the left
    // end, centre 5, and dragging leaves the position at 50.
    slider.m_nMin = 50;
    slider.m_nMax = 50;
    slider.SetPos(80);
    EXPECT_EQ(slider.GetPos(), 50);
    EXPECT_EQ(slider.PosToPixel(50), 5);
    Mouse(QEvent::MouseButtonPress, 70);
    Mouse(QEvent::MouseMove, 90);
    Mouse(QEvent::MouseButtonRelease, 90);
    EXPECT_EQ(slider.GetPos(), 50);

    // Channel and thumb are equally wide, leaving a track of 0 pixels. Any pixel then maps to the
    // minimum, and the thumb is still painted.
    CBitmapSlider narrow;
    narrow.SetChannelBitmap(Solid(10, 10, 0));
    narrow.SetThumbBitmaps(Thumb(10, 10, RGB(255, 0, 0)), QImage());
    EXPECT_EQ(narrow.PixelToPos(7), narrow.m_nMin);
    QImage surface = CreateBitmap(10, 10);
    VvDC dc(surface);
    narrow.PaintTo(dc);
    EXPECT_EQ(Px(surface, 5, 5), RGB(255, 0, 0));
}

TEST_F(SliderTest, ThumbIsDrawnThroughItsMaskOverTheChannel)
{
    slider.SetPos(50);
    QImage surface = CreateBitmap(110, 10);
    VvDC dc(surface);
    slider.PaintTo(dc);
    EXPECT_EQ(Px(surface, 55, 5), RGB(255, 0, 0));
    EXPECT_EQ(Px(surface, 50, 0), RGB(0, 128, 0)); /* transparent thumb corner */
    EXPECT_EQ(Px(surface, 20, 5), RGB(0, 128, 0));
    // Pixel 55 is the thumb's centre, so the press starts a drag without moving it and the same
    // pixel can be compared.
    Mouse(QEvent::MouseButtonPress, 55); /* while dragging the active thumb shows */
    slider.PaintTo(dc);
    EXPECT_EQ(Px(surface, 55, 5), RGB(255, 255, 0));
}

TEST(BitmapSlider, StretchedChannelWithFilledPart)
{
    const COLORREF left = RGB(10, 0, 0), middle = RGB(0, 20, 0), right = RGB(0, 0, 30), filled = RGB(40, 40, 0);
    CBitmapSlider slider;
    // The 10-pixel thumb leaves a track of 90. At position 50 the filled part is 50 wide and
    // covers x 2..51, so x 30 is filled and x 60 is not.
    slider.resize(100, 13);
    slider.m_bmLeftEnd = Solid(9, 13, left);
    ASSERT_TRUE(slider.SetStretchChannelBitmaps(Solid(9, 13, middle), Solid(9, 13, right), Solid(9, 13, filled)));
    ASSERT_TRUE(slider.SetThumbBitmaps(Thumb(10, 10, RGB(255, 0, 0)), QImage()));
    slider.SetPos(50); /* thumb centre at trunc(0.5 * 90) + 5 = 50 */
    QImage surface = CreateBitmap(100, 13);
    VvDC dc(surface);
    slider.PaintTo(dc);
    EXPECT_EQ(Px(surface, 1, 5), left);
    EXPECT_EQ(Px(surface, 30, 0), middle);  /* the filled part starts one row down */
    EXPECT_EQ(Px(surface, 30, 5), filled);  /* from x 2, PosToPixel wide */
    EXPECT_EQ(Px(surface, 60, 5), middle);
    EXPECT_EQ(Px(surface, 95, 5), right);
    /* the thumb sits one pixel left of and one below its plain place: x 44..53, y 1..10 */
    EXPECT_EQ(Px(surface, 44, 5), RGB(255, 0, 0));
    // Row 0 lies above both the filled part and the lowered thumb, so the plain channel shows even
    // at the thumb's x.
    EXPECT_EQ(Px(surface, 50, 0), middle);
    EXPECT_EQ(Px(surface, 44, 1), filled); /* transparent corner */
}

} // namespace
