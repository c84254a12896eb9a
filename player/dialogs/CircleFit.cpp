/*
 * Converts the circle between fractions and area pixels, finds the handle under the mouse,
 * computes the rectangle after a drag and paints the overlay. The functions keep no state:
 * ResizeCircle and MoveCircle work from the starting rectangle they are given, so a drag passes
 * the same start each time, not the last result. Hit testing and drawing both take the handles
 * from CircleHandleRect, which keeps the visible and the sensitive squares in step.
 */
#include "dialogs/CircleFit.h"

#include <algorithm>
#include <utility>

// The casts drop the fraction instead of rounding: 0.25 of a width of 1001 is 250.25 and gives
// 250.
RECT CircleRectFromFractions(const CircleFractions &f, int width, int height)
{
    return RECT{static_cast<LONG>(f.left * static_cast<float>(width)),
                static_cast<LONG>(f.top * static_cast<float>(height)),
                static_cast<LONG>(static_cast<float>(width) * f.right),
                static_cast<LONG>(static_cast<float>(height) * f.bottom)};
}

CircleFractions CircleFractionsFromRect(const RECT &circle, int width, int height)
{
    CircleFractions f;
    // An empty area would mean dividing by zero, so the fractions keep their initial 0.
    if (width <= 0 || height <= 0)
        return f;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    f.left = static_cast<float>(circle.left) / w;
    f.right = static_cast<float>(circle.right) / w;
    f.top = static_cast<float>(circle.top) / h;
    f.bottom = static_cast<float>(circle.bottom) / h;
    return f;
}

RECT CircleHandleRect(const RECT &circle, int handle)
{
    const LONG cx = circle.left + (circle.right - circle.left) / 2;
    const LONG cy = circle.top + (circle.bottom - circle.top) / 2;
    POINT centre{cx, cy};
    switch (handle) {
    case kHandleTop: centre = POINT{cx, circle.top}; break;
    case kHandleBottom: centre = POINT{cx, circle.bottom}; break;
    case kHandleLeft: centre = POINT{circle.left, cy}; break;
    case kHandleRight: centre = POINT{circle.right, cy}; break;
    default: break;
    }
    // Half is 5, so a handle centred on 100 spans 95 to 105; PtInRect leaves out the right and
    // bottom edges, so 95 hits and 105 misses.
    const LONG half = kCircleHandleSize / 2;
    return RECT{centre.x - half, centre.y - half, centre.x + half, centre.y + half};
}

int CircleHandleAt(const RECT &circle, POINT point)
{
    // On a small circle the handles overlap and the lowest number wins, so top is preferred to
    // bottom, left and right.
    for (int i = 0; i < kCircleHandleCount; ++i) {
        if (PtInRect(CircleHandleRect(circle, i), point))
            return i;
    }
    return kHandleNone;
}

namespace {

/*
 * One axis of a resize: the dragged edge goes to p, the opposite edge moves
 * the other way by as much; crossed edges swap; an edge past the border stops
 * there and the other edge takes p.
 */
void ResizeAxis(LONG &low, LONG &high, bool dragLow, LONG p, LONG limit)
{
    // The opposite edge moves first because it needs the old position of the dragged one. With 100
    // to 200 and the low edge dragged to 120, high becomes 180 and the centre stays at 150;
    // dragged to 170, high becomes 130 and the swap below gives 130 to 170.
    if (dragLow) {
        high -= p - low;
        low = p;
    } else {
        low -= p - high;
        high = p;
    }
    if (low > high)
        std::swap(low, high);
    // The caller clamps p to the area, so an edge outside it is the mirrored one. With 10 to 60
    // and the high edge dragged to 80, low would be -10; it stops at 0, high stays at 80 and the
    // centre shifts.
    if (low < 0) {
        low = 0;
        high = p;
    }
    if (high > limit) {
        high = limit;
        low = p;
    }
}

} // namespace

RECT ResizeCircle(const RECT &start, int handle, POINT point, int width, int height)
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    const LONG x = std::clamp<LONG>(point.x, 0, std::max(0, width));
    const LONG y = std::clamp<LONG>(point.y, 0, std::max(0, height));
    RECT r = start;
    switch (handle) {
    case kHandleTop: ResizeAxis(r.top, r.bottom, true, y, height); break;
    case kHandleBottom: ResizeAxis(r.top, r.bottom, false, y, height); break;
    case kHandleLeft: ResizeAxis(r.left, r.right, true, x, width); break;
    case kHandleRight: ResizeAxis(r.left, r.right, false, x, width); break;
    default: break;
    }
    return r;
}

RECT MoveCircle(const RECT &start, int dx, int dy, int width, int height)
{
    RECT r{start.left + dx, start.top + dy, start.right + dx, start.bottom + dy};
    const LONG w = r.right - r.left;
    const LONG h = r.bottom - r.top;
    if (r.left < 0) {
        r.left = 0;
        r.right = w;
    }
    if (r.top < 0) {
        r.top = 0;
        r.bottom = h;
    }
    // These two tests come last, so a circle larger than the area ends with its right or bottom
    // edge on the border and the opposite edge negative.
    if (r.right > width) {
        r.right = width;
        r.left = width - w;
    }
    if (r.bottom > height) {
        r.bottom = height;
        r.top = height - h;
    }
    return r;
}

namespace {

/* Maps area coordinates onto the surface that shows the area scaled. */
class AreaToSurface {
public:
    AreaToSurface(int areaWidth, int areaHeight, int surfaceWidth, int surfaceHeight)
        : m_sx(static_cast<double>(surfaceWidth) / areaWidth), m_sy(static_cast<double>(surfaceHeight) / areaHeight)
    {
    }
    // The cast truncates toward zero, so half is added away from zero to round: at scale 0.5, 5
    // becomes 3 and -5 becomes -3.
    LONG X(LONG x) const { return static_cast<LONG>(x * m_sx + (x < 0 ? -0.5 : 0.5)); }
    LONG Y(LONG y) const { return static_cast<LONG>(y * m_sy + (y < 0 ? -0.5 : 0.5)); }
    RECT Rect(const RECT &r) const { return RECT{X(r.left), Y(r.top), X(r.right), Y(r.bottom)}; }

private:
    double m_sx;
    double m_sy;
};

} // namespace

void DrawCircleOverlay(VvDC &dc, const RECT &circle, int areaWidth, int areaHeight)
{
    if (areaWidth <= 0 || areaHeight <= 0)
        return;
    const AreaToSurface map(areaWidth, areaHeight, dc.Surface().width(), dc.Surface().height());
    const VvPen oldPen = dc.SelectPen(VvPen{PS_SOLID, 2, kCircleColour});
    // The null brush leaves the picture visible inside the ellipse and the box.
    const VvBrush oldBrush = dc.SelectBrush(VvBrush::MakeNull());

    dc.Ellipse(map.Rect(circle));

    const LONG halfWidth = (circle.right - circle.left) / 2;
    const LONG halfHeight = (circle.bottom - circle.top) / 2;
    if (halfWidth != 0 && halfHeight != 0) {
        const LONG cx = circle.left + halfWidth;
        const LONG cy = circle.top + halfHeight;
        dc.MoveTo(map.X(cx - 6), map.Y(cy));
        dc.LineTo(map.X(cx + 5), map.Y(cy));
        dc.MoveTo(map.X(cx), map.Y(cy - 6));
        dc.LineTo(map.X(cx), map.Y(cy + 5));
    }

    dc.SelectPen(VvPen{PS_SOLID, 2, kCircleBoxColour});
    dc.Rectangle(map.Rect(circle));

    dc.SelectPen(VvPen{PS_SOLID, 2, kHandleOutlineColour});
    dc.SelectBrush(VvBrush::MakeSolid(kCircleBoxColour));
    for (int i = 0; i < kCircleHandleCount; ++i)
        dc.Rectangle(map.Rect(CircleHandleRect(circle, i)));

    dc.SelectBrush(oldBrush);
    dc.SelectPen(oldPen);
}
