/*
 * Paints a title bar in layers: side pieces, tiled middle, icon, then the texts. The setters only
 * store state for the next paint, and paintEvent lets PaintTitle draw into an image of the
 * widget's size before putting that image on the widget. Inside PaintTitle a CMemDCEX collects the
 * layers and delivers them when its block ends. If one of the three pieces is missing, nothing is
 * painted and no message is posted.
 */
#include "controls/StaticTitle.h"

#include "controls/MemDC.h"
#include "msg/VvMessage.h"

#include <QPainter>

namespace {

const char kTitleFace[] = "\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91"; /* the UI face (YaHei) */

VvLogFont TitleFont(int weight)
{
    VvLogFont f;
    f.height = 20;
    f.weight = weight;
    f.face = QString::fromUtf8(kTitleFace);
    return f;
}

} // namespace

CStaticTitle::CStaticTitle(QWidget *parent) : QWidget(parent) {}

CStaticTitle::~CStaticTitle() = default;

// Requests no repaint, so the new pieces show from the next paint on. An icon has to be set after
// this call, because it is cleared here.
BOOL CStaticTitle::SetSkinBitmaps(const QImage &left, const QImage &middle, const QImage &right)
{
    m_hLeftBmp = left;
    m_hMidBmp = middle;
    m_hRightBmp = right;
    m_hIconBmp = QImage();
    m_bMidFullHeight = false;
    return TRUE;
}

void CStaticTitle::SetTitleText(const char *text)
{
    if (text == nullptr)
        return;
    m_strTitleText = QString::fromUtf8(text);
    m_bUseTitleText = 1;
    // Leaves the rightmost 40 pixels out of the repaint request: a 660-pixel bar refreshes x 0 to
    // 619. The lower limit of 0 keeps a narrower bar from giving a negative width.
    update(QRect(0, 0, std::max(0, width() - 40), height()));
}

void CStaticTitle::SetWindowText(const QString &text)
{
    m_caption = text;
    update();
}

void CStaticTitle::PaintTitle(VvDC &target)
{
    const RECT rc{0, 0, width(), height()};
    if (m_hLeftBmp.isNull() || m_hMidBmp.isNull() || m_hRightBmp.isNull())
        return;
    {
        CMemDCEX dc(target, rc);
        dc.BitBlt(rc.left, rc.top, m_hLeftBmp.width(), m_hLeftBmp.height(), m_hLeftBmp, 0, 0, SRCCOPY);
        dc.BitBlt(rc.right - m_hRightBmp.width(), rc.top, m_hRightBmp.width(), m_hRightBmp.height(), m_hRightBmp, 0, 0,
                  SRCCOPY);
        const int bottom = m_bMidFullHeight ? rc.bottom : m_hRightBmp.height();
        // Fills only the gap between the side pieces: in a 660-pixel bar with pieces 10 and 50
        // wide, x 10 up to 610.
        dc.FillRect(RECT{rc.left + m_hLeftBmp.width(), rc.top, rc.right - m_hRightBmp.width(), bottom},
                    VvBrush::MakePattern(m_hMidBmp));
        if (!m_hIconBmp.isNull())
            dc.BitBlt(rc.left + m_nIconX, rc.top + m_nIconY, m_hIconBmp.width(), m_hIconBmp.height(), m_hIconBmp, 0, 0,
                      SRCCOPY);

        const QString text = m_bUseTitleText ? m_strTitleText : m_caption;
        if (!text.isEmpty()) {
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(RGB(255, 255, 255));
            const VvLogFont old = dc.SelectFont(TitleFont(400));
            RECT r = rc;
            dc.DrawText(text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS);
            dc.SelectFont(old);
        }
        if (m_bShowSecondText) {
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(RGB(255, 255, 255));
            const VvLogFont old = dc.SelectFont(TitleFont(100));
            RECT r{rc.left + 10, rc.top + 4, rc.right, rc.bottom};
            dc.DrawText(m_strSecondText, r, DT_SINGLELINE);
            dc.SelectFont(old);
        }
        // Deleting the notify object turns the QPointer null, and then nothing is posted.
        if (m_pNotifyWnd)
            VvPostMessage(m_pNotifyWnd, m_nNotifyMsg, 0, 0);
    }
}

void CStaticTitle::paintEvent(QPaintEvent *)
{
    if (m_hLeftBmp.isNull() || m_hMidBmp.isNull() || m_hRightBmp.isNull())
        return;
    QImage surface = CreateBitmap(width(), height());
    if (surface.isNull())
        return;
    VvDC dc(surface);
    PaintTitle(dc);
    QPainter p(this);
    p.drawImage(0, 0, surface);
}
