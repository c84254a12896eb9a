/*
 * Implements a view pane that paints its own border and passes left-button gestures and size
 * changes to its owner, tagged with the pane index where the call takes one. The picture widget
 * inside covers all but the outer pixel, so the frame stays visible around it. The owner pointer
 * may be null, in which case the pane still paints and changes its own frame.
 */
#include "views/ChildViewDlg.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace {

POINT ScreenPoint(const QMouseEvent *event)
{
    const QPoint p = event->globalPosition().toPoint();
    return POINT{p.x(), p.y()};
}

} // namespace

CChildViewDlg::CChildViewDlg(QWidget *parent, IChildViewOwner *owner, int paneIndex)
    : QWidget(parent), m_pOwner(owner), m_picture(new CPictureStatic(this)), m_nPaneIndex(paneIndex)
{
    // Qt does not clear the background with this attribute, so paintEvent has to fill the whole
    // pane itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    m_picture->setGeometry(1, 1, 0, 0);
}

CChildViewDlg::~CChildViewDlg() = default;

void CChildViewDlg::DrawPaneFrame(COLORREF colour)
{
    m_frameColour = colour;
    update();
}

void CChildViewDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (width() > 0 && height() > 0) {
        painter.setPen(QColor(GetRValue(m_frameColour), GetGValue(m_frameColour), GetBValue(m_frameColour)));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the outline one pixel past the given size, so a width of 100 is
        // passed as 99 to reach column 99.
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }
}

void CChildViewDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A 100 x 80 pane gives a 98 x 78 picture; the clamp keeps a hidden 0 x 0 pane from asking for
    // a negative size.
    m_picture->setGeometry(1, 1, std::max(0, width() - 2), std::max(0, height() - 2));
    if (m_pOwner) m_pOwner->OnPaneResized(m_nPaneIndex, width(), height());
}

void CChildViewDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The press grabs the mouse for this pane until the release.
    DrawPaneFrame(kSelectedFrame);
    if (m_pOwner) m_pOwner->OnPaneLButtonDown(m_nPaneIndex, ScreenPoint(event));
}

void CChildViewDlg::mouseMoveEvent(QMouseEvent *event)
{
    // The comparison is exact, so holding a second button along with the left one suspends the
    // drag reports.
    if (event->buttons() == Qt::LeftButton && m_pOwner) m_pOwner->OnPaneDrag(ScreenPoint(event));
}

void CChildViewDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (m_pOwner) m_pOwner->OnPaneLButtonUp();
}

void CChildViewDlg::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    DrawPaneFrame(kPlainFrame);
    if (m_pOwner) m_pOwner->OnChildDlgLBtnDblClk(m_nPaneIndex);
}

void CChildViewDlg::keyPressEvent(QKeyEvent *event)
{
    // Key-down messages end at the pane.
    event->accept();
}
