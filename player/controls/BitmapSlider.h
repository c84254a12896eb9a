/*
 * CBitmapSlider: a horizontal slider drawn from bitmaps: a channel (one
 * bitmap, or a left end, a stretched middle and a right end with a filled part
 * up to the thumb) and a thumb with an optional image shown while dragging.
 * Posts WM_SLIDER_MOVING for every new thumb pixel of a drag and
 * WM_SLIDER_RELEASED at every release of the left button, to its parent (to
 * the thread's queue when it has none), with wParam its control id and
 * lParam the position. A drag that the control cannot finish (it is disabled
 * or hidden while the thumb is held) ends without a release message.
 */
#ifndef VV_CONTROLS_BITMAPSLIDER_H
#define VV_CONTROLS_BITMAPSLIDER_H

#include "gdi/VvGdi.h"
#include "msg/VvMessage.h"

#include <QImage>
#include <QWidget>

constexpr UINT WM_SLIDER_MOVING = WM_USER + 9425;   /* 0x28D1 */
constexpr UINT WM_SLIDER_RELEASED = WM_USER + 9426; /* 0x28D2 */

class CBitmapSlider : public QWidget {
    Q_OBJECT
public:
    explicit CBitmapSlider(QWidget *parent = nullptr);
    ~CBitmapSlider() override;

    /* Range, written directly by the owner. */
    int m_nMax = 100;
    int m_nMin = 0;
    /* Left end of the stretched channel; the owner attaches it before SetStretchChannelBitmaps. */
    QImage m_bmLeftEnd;

    void SetDlgCtrlID(int id) { m_ctrlId = id; }
    int GetDlgCtrlID() const { return m_ctrlId; }

    /* Clamps to the maximum, then to the minimum; repaints; posts nothing. */
    void SetPos(int pos);
    int GetPos() const { return m_nPos; }

    BOOL SetChannelBitmap(QImage channel);
    BOOL SetThumbBitmaps(QImage thumb, QImage activeThumb);
    BOOL SetStretchChannelBitmaps(QImage middle, QImage rightEnd, QImage filledPart);

    /* x of the thumb centre for a position; the left stop when the range or the track is empty. */
    int PosToPixel(int pos) const;
    /* Position for a thumb-centre x; the minimum when the range or the track is empty. */
    int PixelToPos(int x) const;

    /* Whether the thumb is held (from a left-button press until its release; disabling or hiding ends it). */
    bool IsDragging() const { return m_bDragging; }

    /* Paints the control as it shows now into dc (client coordinates). */
    void PaintTo(VvDC &dc);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void MoveTo(int x);
    /* Lets go of the thumb without a release message (the control no longer gets the mouse). */
    void CancelDrag();
    void PaintStretchChannel(VvDC &dc, const RECT &rect);
    static QImage MakeMask(QImage &image);
    void Post(UINT msg);

    int m_nPos = 0;
    RECT m_rcClient{0, 0, 0, 0};
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nThumbWidth = 0;
    int m_nThumbHeight = 0;
    int m_nThumbBgX = -1;
    int m_nThumbBgY = -1;
    int m_nMouseOffset = 0;
    bool m_bChannelActive = false;  /* filled part shown */
    bool m_bStretchChannel = false;
    bool m_bThumbActive = false;    /* has an active thumb */
    bool m_bThumb = false;
    bool m_bChannel = false;
    bool m_bDragging = false;
    bool m_bFocus = false;
    QImage m_bmChannel;
    QImage m_bmChannelActive; /* filled part */
    QImage m_bmThumb;
    QImage m_bmThumbMask;
    QImage m_bmThumbActive;
    QImage m_bmThumbActiveMask;
    QImage m_bmThumbBg;
    QImage m_bmMiddle;
    QImage m_bmRightEnd;
    int m_ctrlId = 0;
};

#endif /* VV_CONTROLS_BITMAPSLIDER_H */
