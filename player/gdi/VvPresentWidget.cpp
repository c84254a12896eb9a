#include "gdi/VvPresentWidget.h"

#include "VvWindow.h"
#include "msg/VvMessage.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

CVvPresentWidget::CVvPresentWidget(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    const VV_WINDOW_CALLBACKS callbacks{&GetClientSizeCb, &PresentCb, &PostMessageCb};
    m_hwnd = VvWindow_Register(&callbacks, this);
}

CVvPresentWidget::~CVvPresentWidget()
{
    if (m_hwnd) VvWindow_Unregister(m_hwnd);
}

QImage CVvPresentWidget::FrameCopy() const
{
    std::lock_guard<std::mutex> lock(m_frameLock);
    return m_frame.copy();
}

void CVvPresentWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_width.store(width());
    m_height.store(height());
}

void CVvPresentWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    std::lock_guard<std::mutex> lock(m_frameLock);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) painter.drawImage(0, 0, m_frame);
}

bool CVvPresentWidget::event(QEvent *event)
{
    if (VvMessageEvent::From(event)) return true;
    return QWidget::event(event);
}

BOOL CVvPresentWidget::GetClientSizeCb(void *user, LONG *width, LONG *height)
{
    auto *self = static_cast<CVvPresentWidget *>(user);
    *width = self->m_width.load();
    *height = self->m_height.load();
    return TRUE;
}

void CVvPresentWidget::PresentCb(void *user, const VV_DC *image, const RECT *source, const RECT *destination)
{
    auto *self = static_cast<CVvPresentWidget *>(user);
    const LONG w = self->m_width.load();
    const LONG h = self->m_height.load();
    if (!image || !image->pixels || w <= 0 || h <= 0) return;
    // The image is valid only during this call: its source rectangle is drawn into a picture of our own.
    const QImage src(image->pixels, image->width, image->height, image->pitch, QImage::Format_RGB32);
    const QRect from(source->left, source->top, source->right - source->left, source->bottom - source->top);
    const QRect to(destination->left, destination->top, destination->right - destination->left,
                   destination->bottom - destination->top);
    {
        std::lock_guard<std::mutex> lock(self->m_frameLock);
        if (self->m_frame.width() != w || self->m_frame.height() != h) {
            self->m_frame = QImage(w, h, QImage::Format_RGB32);
            self->m_frame.fill(Qt::black);
        }
        QPainter painter(&self->m_frame);
        painter.drawImage(to, src, from);
    }
    ++self->m_presents;
    QMetaObject::invokeMethod(self, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

BOOL CVvPresentWidget::PostMessageCb(void *user, UINT message, WPARAM wParam, LPARAM lParam)
{
    return VvPostMessage(static_cast<CVvPresentWidget *>(user), message, wParam, lParam) ? TRUE : FALSE;
}
