/*
 * Keeps a widget-sized picture of what was last presented and paints it on request. Construction
 * registers callbacks with the window layer; a present scales its image into the picture under the
 * lock and then queues a repaint, which draws the picture under the same lock. Resizes store the
 * size in members, so the callbacks read it there and not from the widget.
 */
#include "dialogs/VideoAreaWnd.h"

#include "msg/VvMessage.h"

#include "VvWindow.h"

#include <QMetaObject>
#include <QPainter>

CVideoAreaWnd::CVideoAreaWnd(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // paintEvent covers the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const VV_WINDOW_CALLBACKS callbacks{&CVideoAreaWnd::GetClientSizeCB, &CVideoAreaWnd::PresentCB,
                                        &CVideoAreaWnd::PostMessageCB};
    m_hwnd = VvWindow_Register(&callbacks, this);
}

CVideoAreaWnd::~CVideoAreaWnd()
{
    if (m_hwnd)
        VvWindow_Unregister(m_hwnd);
}

QImage CVideoAreaWnd::LastPicture() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A deep copy: later presents draw into m_picture and must not change the caller's image.
    return m_picture.copy();
}

void CVideoAreaWnd::resizeEvent(QResizeEvent *event)
{
    m_width = width();
    m_height = height();
    QWidget::resizeEvent(event);
}

void CVideoAreaWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    std::lock_guard<std::mutex> guard(m_lock);
    // Black until the first present. After a resize the old picture is stretched to the new size
    // until the next present replaces it.
    if (m_picture.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), m_picture);
}

BOOL CVideoAreaWnd::GetClientSizeCB(void *user, LONG *width, LONG *height)
{
    auto *self = static_cast<CVideoAreaWnd *>(user);
    *width = self->m_width.load();
    *height = self->m_height.load();
    return TRUE;
}

void CVideoAreaWnd::PresentCB(void *user, const VV_DC *image, const RECT *source, const RECT *destination)
{
    auto *self = static_cast<CVideoAreaWnd *>(user);
    const int w = self->m_width.load();
    const int h = self->m_height.load();
    if (w <= 0 || h <= 0)
        return;
    // The image is valid only during this call: scale its source rectangle into a picture of our own.
    const QImage frame(image->pixels, image->width, image->height, image->pitch, QImage::Format_RGB32);
    const QRect src(source->left, source->top, source->right - source->left, source->bottom - source->top);
    const QRect dst(destination->left, destination->top, destination->right - destination->left,
                    destination->bottom - destination->top);
    {
        std::lock_guard<std::mutex> guard(self->m_lock);
        // A new size discards the old picture. The black fill covers whatever lies outside this
        // present's destination.
        if (self->m_picture.size() != QSize(w, h)) {
            self->m_picture = QImage(w, h, QImage::Format_RGB32);
            self->m_picture.fill(Qt::black);
        }
        QPainter painter(&self->m_picture);
        painter.drawImage(dst, frame, src);
    }
    ++self->m_presents;
    // Queued, so update() runs on the widget's own thread whichever thread presents.
    QMetaObject::invokeMethod(self, [self] { self->update(); }, Qt::QueuedConnection);
}

BOOL CVideoAreaWnd::PostMessageCB(void *user, UINT message, WPARAM wParam, LPARAM lParam)
{
    return VvPostMessage(static_cast<CVideoAreaWnd *>(user), message, wParam, lParam) ? TRUE : FALSE;
}
