/*
 * Shows frames handed over through window-layer callbacks. PresentCb draws the incoming pixels
 * into a stored frame under a mutex and queues a repaint, and paintEvent later draws that frame
 * under the same mutex. The widget's size is mirrored in separate members for the callbacks to
 * read.
 */
#include "views/PictureStatic.h"

#include "VvWindow.h"
#include "msg/VvMessage.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

CPictureStatic::CPictureStatic(QWidget *parent) : QWidget(parent)
{
    // Mouse events pass through to the widget underneath, so the surrounding pane receives the
    // gestures.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    const VV_WINDOW_CALLBACKS callbacks{&GetClientSizeCb, &PresentCb, &PostMessageCb};
    m_hwnd = VvWindow_Register(&callbacks, this);
}

CPictureStatic::~CPictureStatic()
{
    // Waits for callbacks still running; none starts afterwards.
    if (m_hwnd) VvWindow_Unregister(m_hwnd);
}

QImage CPictureStatic::FrameCopy() const
{
    std::lock_guard<std::mutex> lock(m_frameLock);
    // A deep copy made under the lock, so later presents cannot alter what the caller holds.
    return m_frame.copy();
}

void CPictureStatic::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The callbacks read these copies instead of calling width() and height() on the widget, which
    // belongs to the GUI thread.
    m_width.store(width());
    m_height.store(height());
}

void CPictureStatic::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    std::lock_guard<std::mutex> lock(m_frameLock);
    if (m_frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(0, 0, m_frame);
}

bool CPictureStatic::event(QEvent *event)
{
    // Messages posted through the window layer have no receiver of their own here.
    if (VvMessageEvent::From(event)) return true;
    return QWidget::event(event);
}

BOOL CPictureStatic::GetClientSizeCb(void *user, LONG *width, LONG *height)
{
    auto *self = static_cast<CPictureStatic *>(user);
    *width = self->m_width.load();
    *height = self->m_height.load();
    return TRUE;
}

void CPictureStatic::PresentCb(void *user, const VV_DC *image, const RECT *source, const RECT *destination)
{
    auto *self = static_cast<CPictureStatic *>(user);
    const LONG w = self->m_width.load();
    const LONG h = self->m_height.load();
    if (!image || !image->pixels || w <= 0 || h <= 0) return;
    // This wraps the caller's pixels without copying them, so they only need to stay valid until
    // the drawing below is done.
    const QImage src(image->pixels, image->width, image->height, image->pitch, QImage::Format_RGB32);
    const QRect from(source->left, source->top, source->right - source->left, source->bottom - source->top);
    const QRect to(destination->left, destination->top, destination->right - destination->left,
                   destination->bottom - destination->top);
    {
        std::lock_guard<std::mutex> lock(self->m_frameLock);
        // A new size starts from a black frame; at an unchanged size, areas outside the
        // destination keep their earlier pixels.
        if (self->m_frame.width() != w || self->m_frame.height() != h) {
            self->m_frame = QImage(w, h, QImage::Format_RGB32);
            self->m_frame.fill(Qt::black);
        }
        QPainter painter(&self->m_frame);
        // Scales when the two rectangles differ in size.
        painter.drawImage(to, src, from);
    }
    // Widgets may only be updated on their own thread, so the repaint is queued to it rather than
    // called directly.
    QMetaObject::invokeMethod(self, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

BOOL CPictureStatic::PostMessageCb(void *user, UINT message, WPARAM wParam, LPARAM lParam)
{
    return VvPostMessage(static_cast<CPictureStatic *>(user), message, wParam, lParam) ? TRUE : FALSE;
}
