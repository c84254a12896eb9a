/*
 * Draws a horizontal slider from bitmaps and turns mouse drags into positions that it posts to the
 * parent widget. PosToPixel and PixelToPos convert between a position and the x of the thumb's
 * centre, and both painting and dragging rely on them. A press starts a drag, MoveTo follows the
 * pointer and posts each move, and a release posts the final message. The channel is either one
 * fixed image or stretched pieces, and the thumb is laid over it through a mask. Size fields are
 * refreshed at each paint, so the conversions use the size last painted or set.
 */
#include "controls/BitmapSlider.h"

#include "controls/MemDC.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

CBitmapSlider::CBitmapSlider(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    // Qt does not erase the widget first; paintEvent covers the whole area with its own surface.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CBitmapSlider::~CBitmapSlider() = default;

// Clamps to the range and repaints, but posts nothing, so the parent hears only of moves made with
// the mouse.
void CBitmapSlider::SetPos(int pos)
{
    if (pos > m_nMax)
        pos = m_nMax;
    if (pos < m_nMin)
        pos = m_nMin;
    m_nPos = pos;
    update();
}

BOOL CBitmapSlider::SetChannelBitmap(QImage channel)
{
    if (channel.isNull()) {
        m_bChannel = false;
        m_bmChannel = QImage();
        m_bmChannelActive = QImage();
        return TRUE;
    }
    m_bmChannel = ToBitmap(channel);
    m_bChannelActive = false;
    m_nWidth = m_bmChannel.width();
    m_nHeight = m_bmChannel.height();
    // The widget takes the image's size, and this must precede the next line, which reads that
    // size back.
    resize(m_nWidth, m_nHeight);
    m_rcClient = RECT{0, 0, width(), height()};
    m_bChannel = true;
    return TRUE;
}

BOOL CBitmapSlider::SetThumbBitmaps(QImage thumb, QImage activeThumb)
{
    if (thumb.isNull()) {
        m_bThumb = false;
        m_bmThumb = m_bmThumbMask = m_bmThumbActive = m_bmThumbActiveMask = m_bmThumbBg = QImage();
        return TRUE;
    }
    m_bmThumb = ToBitmap(thumb);
    // MakeMask also changes the image it is given, blackening the transparent pixels, as the
    // drawing in PaintTo requires.
    m_bmThumbMask = MakeMask(m_bmThumb);
    if (!activeThumb.isNull()) {
        m_bmThumbActive = ToBitmap(activeThumb);
        m_bmThumbActiveMask = MakeMask(m_bmThumbActive);
        m_bThumbActive = true;
    } else {
        m_bThumbActive = false;
    }
    m_nThumbWidth = m_bmThumb.width();
    m_nThumbHeight = m_bmThumb.height();
    // With no channel image to set the size, the track is the widget's own width.
    if (!m_bChannel) {
        m_rcClient = RECT{0, 0, width(), height()};
        m_nWidth = width();
        m_nHeight = height();
    }
    m_bThumb = true;
    return TRUE;
}

BOOL CBitmapSlider::SetStretchChannelBitmaps(QImage middle, QImage rightEnd, QImage filledPart)
{
    // Each image is stored before the next is checked. A null one stops the call with the earlier
    // images replaced, but the flags that select this way of painting unchanged.
    if (middle.isNull())
        return FALSE;
    m_bmMiddle = ToBitmap(middle);
    if (rightEnd.isNull())
        return FALSE;
    m_bmRightEnd = ToBitmap(rightEnd);
    if (filledPart.isNull())
        return FALSE;
    m_bmChannelActive = ToBitmap(filledPart);
    m_rcClient = RECT{0, 0, width(), height()};
    m_nWidth = width();
    m_nHeight = height();
    m_bChannelActive = true;
    m_bStretchChannel = true;
    m_bChannel = true;
    return TRUE;
}

int CBitmapSlider::PosToPixel(int pos) const
{
    const int range = m_nMax - m_nMin;
    const int track = m_nWidth - m_nThumbWidth;
    // Without a range or free track the division below, or its inverse, has no meaning; the thumb
    // rests at the left.
    if (range == 0 || track == 0)
        return m_nThumbWidth / 2;
    // The result is the thumb's centre. With width 110, thumb 10 and range 0 to 200 the track is
    // 100, so position 50 gives 25 + 5 = 30.
    const double f = static_cast<double>(pos - m_nMin) / range * track;
    return static_cast<int>(f) + m_nThumbWidth / 2;
}

int CBitmapSlider::PixelToPos(int x) const
{
    const int range = m_nMax - m_nMin;
    const int track = m_nWidth - m_nThumbWidth;
    if (range == 0 || track == 0)
        return m_nMin;
    const double f = static_cast<double>(x - m_nThumbWidth / 2) / track * range + m_nMin;
    // The cut drops fractions, so a round trip can lose a step: with range 0 to 3, track 100 and
    // thumb 10, position 1 lies at 38, and 38 converts to 0.99, then 0.
    return static_cast<int>(f);
}

QImage CBitmapSlider::MakeMask(QImage &image)
{
    if (image.isNull())
        return QImage();
    /* The top-left pixel's colour is transparent: white in the mask, black in the image. */
    const QRgb key = image.pixel(0, 0) | 0xFF000000u;
    QImage mask = CreateBitmap(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        // Rows are read as 32-bit pixels, so the image must have such a format.
        QRgb *src = reinterpret_cast<QRgb *>(image.scanLine(y));
        QRgb *m = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Forcing alpha to full on both sides makes the comparison depend on colour alone.
            const bool transparent = (src[x] | 0xFF000000u) == key;
            m[x] = transparent ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            if (transparent)
                src[x] = qRgb(0, 0, 0);
        }
    }
    return mask;
}

void CBitmapSlider::PaintStretchChannel(VvDC &dc, const RECT &rect)
{
    // A null left end has size 0 by 0, so the middle then starts at the left edge.
    const QSize l = m_bmLeftEnd.size();
    const QSize m = m_bmMiddle.size();
    if (!m_bmLeftEnd.isNull())
        dc.BitBlt(rect.left, rect.top + (m_nHeight - l.height()) / 2, l.width(), l.height(), m_bmLeftEnd, 0, 0, SRCCOPY);
    // The right end is drawn as wide as the middle image, and the middle fills the rest. In a
    // width of 200 with a 10-pixel middle and no left end, the right end starts at 190 and the
    // middle covers the 190 pixels before it.
    dc.StretchBlt(rect.right - m.width(), rect.top + (m_nHeight - m.height()) / 2, m.width(), m.height(), m_bmRightEnd,
                  0, 0, m_bmRightEnd.width(), m.height(), SRCCOPY);
    dc.StretchBlt(rect.left + l.width(), rect.top + (m_nHeight - m.height()) / 2,
                  RectWidth(rect) - m.width() - l.width(), m.height(), m_bmMiddle, 0, 0, m.width(), m.height(), SRCCOPY);
    // The filled part takes the middle's height. This must follow the centring above, which needs
    // the widget's height; PaintTo sets the field back at the next paint.
    m_nHeight = m.height();
    /* The filled part comes from a fixed 9-pixel-wide source. */
    dc.StretchBlt(rect.left + 2, rect.top + 1, PosToPixel(m_nPos), m_nHeight, m_bmChannelActive, 0, 0, 9, m_nHeight,
                  SRCCOPY);
}

void CBitmapSlider::PaintTo(VvDC &paintDC)
{
    m_rcClient = RECT{0, 0, width(), height()};
    m_nWidth = RectWidth(m_rcClient);
    m_nHeight = RectHeight(m_rcClient);
    {
        CMemDC_ForSlider dc(paintDC, &m_rcClient, false);
        if (m_bChannel) {
            if (m_bChannelActive)
                PaintStretchChannel(dc, m_rcClient);
            else
                dc.BitBlt(0, 0, m_nWidth, m_nHeight, m_bmChannel, 0, 0, SRCCOPY);
        }
        // An x of -1 means nothing is saved. Restoring comes before the new capture below, so that
        // the old thumb is not saved as background.
        if (!m_bmThumbBg.isNull() && m_nThumbBgX != -1) {
            dc.BitBlt(m_nThumbBgX, m_nThumbBgY, m_nThumbWidth, m_nThumbHeight, m_bmThumbBg, 0, 0, SRCCOPY);
            m_nThumbBgX = -1;
        }
        if (m_bThumb) {
            const bool active = m_bDragging && m_bThumbActive;
            const QImage &thumb = active ? m_bmThumbActive : m_bmThumb;
            const QImage &mask = active ? m_bmThumbActiveMask : m_bmThumbMask;
            // From the centre back to the left edge.
            int x = PosToPixel(m_nPos) - m_nThumbWidth / 2;
            int y = 0;
            if (!m_bChannel) {
                /* Keep what lies under the thumb so the next paint can erase its trail. */
                m_bmThumbBg = CreateBitmap(m_nThumbWidth, m_nThumbHeight);
                VvDC bg(m_bmThumbBg);
                bg.BitBlt(0, 0, m_nThumbWidth, m_nThumbHeight, dc, x, y, SRCCOPY);
                m_nThumbBgX = x;
                m_nThumbBgY = y;
            }
            // The shift comes after the position is worked out and moves only the drawn thumb, one
            // pixel left and one down; the mouse conversions do not include it.
            if (m_bStretchChannel) {
                x -= 1;
                y += 1;
            }
            // White mask pixels keep the background and black ones clear it. The OR that follows
            // then adds the thumb, whose transparent pixels are black and change nothing. The two
            // steps cannot be swapped.
            dc.BitBlt(x, y, m_nThumbWidth, m_nThumbHeight, mask, 0, 0, SRCAND);
            dc.BitBlt(x, y, m_nThumbWidth, m_nThumbHeight, thumb, 0, 0, SRCPAINT);
        }
    }
}

void CBitmapSlider::paintEvent(QPaintEvent *)
{
    QImage surface = CreateBitmap(width(), height());
    if (surface.isNull())
        return;
    VvDC dc(surface);
    PaintTo(dc);
    QPainter p(this);
    p.drawImage(0, 0, surface);
}

void CBitmapSlider::Post(UINT msg)
{
    VvPostMessage(parentWidget(), msg, static_cast<WPARAM>(m_ctrlId), static_cast<LPARAM>(m_nPos));
}

void CBitmapSlider::MoveTo(int x)
{
    if (!m_bDragging)
        return;
    // Keeps the grabbed point under the pointer: a thumb centred at 50 and grabbed at 53 has
    // offset 3, so a pointer at 60 puts the centre at 57.
    x -= m_nMouseOffset;
    // The centre stays half a thumb away from both ends, so the thumb does not leave the track.
    if (x < m_nThumbWidth / 2)
        x = m_nThumbWidth / 2;
    if (x > m_nWidth - m_nThumbWidth / 2)
        x = m_nWidth - m_nThumbWidth / 2;
    // Converting only when the pixel differs keeps a still thumb in place; otherwise the cut in
    // PixelToPos could lower the position on a mere click.
    if (x != PosToPixel(m_nPos)) {
        int pos = PixelToPos(x);
        if (pos > m_nMax)
            pos = m_nMax;
        if (pos < m_nMin)
            pos = m_nMin;
        m_nPos = pos;
        update();
        Post(WM_SLIDER_MOVING);
    }
    update();
}

void CBitmapSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Must be set before the MoveTo call below, which returns at once when no drag is on.
    m_bDragging = true;
    const int x = event->position().toPoint().x();
    const int d = x - PosToPixel(m_nPos);
    // A press on the thumb keeps its distance from the centre, so the thumb does not jump. A press
    // elsewhere gets 0 and brings the centre to the pointer.
    m_nMouseOffset = std::abs(d) <= m_nThumbWidth / 2 ? d : 0;
    MoveTo(x);
    update();
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_bDragging)
        return;
    MoveTo(event->position().toPoint().x());
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_bDragging = false;
    update();
    // Posted for every left release, whether or not the thumb moved, with the position as it
    // stands.
    Post(WM_SLIDER_RELEASED);
}

void CBitmapSlider::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_bFocus = true;
    update();
}

void CBitmapSlider::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_bFocus = false;
    update();
}

// Ends a drag without a release: the position stays where the last move left it and nothing is
// posted to the parent.
void CBitmapSlider::CancelDrag()
{
    if (!m_bDragging)
        return;
    m_bDragging = false;
    update();
}

void CBitmapSlider::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A disabled control gets no mouse input, so the release of a held thumb would never come.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        CancelDrag();
}

void CBitmapSlider::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // As with disabling, the release may not arrive once the widget is hidden, so the drag ends
    // here.
    CancelDrag();
}
