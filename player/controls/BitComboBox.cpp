/*
 * Paints the closed face of a drop-down list from skin bitmaps and writes the current text over
 * it. Each paint fills an off-screen image with the background colour, lets PaintFace draw the
 * ends, the middle and the text into it, and copies the result to the widget. The bitmaps are
 * loaded anew on every paint, so a changed resource number shows at the next one.
 */
#include "controls/BitComboBox.h"

#include "skin/SkinResources.h"

#include <QPainter>

CBitComboBox::CBitComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
}

CBitComboBox::~CBitComboBox() = default;

void CBitComboBox::PaintFace(VvDC &dc)
{
    // The font is copied once. The flag is set even when no shared font was given, so the owner
    // must set the pointer before the first paint.
    if (!m_bFontCreated) {
        if (m_pSharedFont != nullptr)
            m_faceFont = *m_pSharedFont;
        m_bFontCreated = 1;
    }
    RECT rc{0, 0, width(), height()};
    // A missing end keeps width 0, and the middle then reaches that edge. With ends of 10 and 20
    // in a width of 100, the middle covers 70 pixels from x = 10.
    int leftWidth = 0;
    int rightWidth = 0;
    QImage left;
    QImage right;
    QImage middle;
    if (m_nLeftBmpId != 0) {
        left = LoadSkinBitmap(m_nLeftBmpId);
        if (!left.isNull()) {
            dc.BitBlt(rc.left, rc.top, left.width(), left.height(), left, 0, 0, SRCCOPY);
            leftWidth = left.width();
        }
    }
    if (m_nRightBmpId != 0) {
        right = LoadSkinBitmap(m_nRightBmpId);
        if (!right.isNull()) {
            dc.BitBlt(rc.right - right.width(), rc.top, right.width(), right.height(), right, 0, 0, SRCCOPY);
            rightWidth = right.width();
        }
    }
    if (m_nMidBmpId != 0) {
        middle = LoadSkinBitmap(m_nMidBmpId);
        if (!middle.isNull())
            dc.StretchBlt(rc.left + leftWidth, rc.top, rc.right - rightWidth - leftWidth, middle.height(), middle, 0, 0,
                          middle.width(), middle.height(), SRCCOPY);
    }
    rc.left += 5;
    rc.right -= 5;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    const VvLogFont old = dc.SelectFont(m_faceFont);
    dc.DrawText(currentText(), rc, DT_VCENTER | DT_SINGLELINE);
    dc.SelectFont(old);
}

void CBitComboBox::paintEvent(QPaintEvent *)
{
    /* Start from the erased background, as the default erasing leaves it. */
    QImage surface(size(), QImage::Format_RGB32);
    if (surface.isNull())
        return;
    surface.fill(palette().color(backgroundRole()));
    VvDC dc(surface);
    PaintFace(dc);
    QPainter p(this);
    p.drawImage(0, 0, surface);
}
