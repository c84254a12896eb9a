#include "gdi/VvPresentWidget.h"

#include "VvWindow.h"
#include "msg/VvMessage.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <cstring>

CVvPresentWidget::CVvPresentWidget(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    const VV_WINDOW_CALLBACKS callbacks{&GetClientSizeCb, &PresentCb, &PostMessageCb, nullptr, nullptr};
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

void CVvPresentWidget::SetBlank(bool blank)
{
    {
        std::lock_guard<std::mutex> presenting(m_presentLock);
        m_blank = blank;
        if (blank) {
            std::lock_guard<std::mutex> lock(m_frameLock);
            m_frame = QImage();
        }
    }
    if (blank)
        update();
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
    if (m_frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The picture is client-sized and in the widget's pixel format: a plain copy.
    painter.drawImage(0, 0, m_frame);
    if (m_frame.width() < width()) painter.fillRect(m_frame.width(), 0, width() - m_frame.width(), height(), Qt::black);
    if (m_frame.height() < height())
        painter.fillRect(0, m_frame.height(), m_frame.width(), height() - m_frame.height(), Qt::black);
    if (m_frameSerial != m_paintedSerial) {
        m_paintedSerial = m_frameSerial;
        ++m_painted;
    }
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
    std::lock_guard<std::mutex> presenting(self->m_presentLock);
    if (self->m_blank) return;
    QImage &back = self->m_back;
    if (back.width() != w || back.height() != h) {
        back = QImage(w, h, QImage::Format_RGB32);
        back.fill(Qt::black);
    }
    if (!to.contains(QRect(0, 0, w, h))) {
        // A partial present changes only its rectangle of the current picture.
        std::lock_guard<std::mutex> lock(self->m_frameLock);
        if (self->m_frame.size() == back.size() && self->m_frame.format() == back.format())
            std::memcpy(back.bits(), self->m_frame.constBits(), size_t(back.sizeInBytes()));
    }
    {
        QPainter painter(&back);
        painter.drawImage(to, src, from);
    }
    {
        std::lock_guard<std::mutex> lock(self->m_frameLock);
        self->m_frame.swap(back);
        ++self->m_frameSerial;
    }
    ++self->m_presents;
    QMetaObject::invokeMethod(self, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

BOOL CVvPresentWidget::PostMessageCb(void *user, UINT message, WPARAM wParam, LPARAM lParam)
{
    return VvPostMessage(static_cast<CVvPresentWidget *>(user), message, wParam, lParam) ? TRUE : FALSE;
}
