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
    const VV_WINDOW_CALLBACKS callbacks{&GetClientSizeCb, &PresentCb, &PostMessageCb, &BeginDrawCb, &EndDrawCb};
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
    if (self->m_blank || !self->FitBack(w, h)) return;
    QImage &back = self->m_back;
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
    self->ShowBack();
}

bool CVvPresentWidget::FitBack(LONG w, LONG h)
{
    if (m_back.width() == w && m_back.height() == h) return true;
    // A picture of the old size is dropped with the size; the next one starts black.
    m_back = QImage(w, h, QImage::Format_RGB32);
    if (m_back.isNull()) return false;
    m_back.fill(Qt::black);
    return true;
}

void CVvPresentWidget::ShowBack()
{
    {
        std::lock_guard<std::mutex> lock(m_frameLock);
        m_frame.swap(m_back);
        ++m_frameSerial;
    }
    ++m_presents;
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

// Lends the back picture when the whole picture is of the client size. The
// present lock stays held until EndDrawCb (the window layer calls both on one
// thread): presents, other draws and blanking wait for the picture, while
// painting goes on with the front picture.
BOOL CVvPresentWidget::BeginDrawCb(void *user, LONG width, LONG height, VV_DC *surface)
{
    auto *self = static_cast<CVvPresentWidget *>(user);
    if (width <= 0 || height <= 0 || width != self->m_width.load() || height != self->m_height.load())
        return FALSE;
    self->m_presentLock.lock();
    if (!self->FitBack(width, height)) {
        self->m_presentLock.unlock();
        return FALSE;
    }
    *surface = VV_DC{self->m_back.bits(), int32_t(self->m_back.bytesPerLine()), int32_t(width), int32_t(height)};
    return TRUE;
}

// Shows the drawn picture; blanked, the widget drops it as it drops presents.
void CVvPresentWidget::EndDrawCb(void *user)
{
    auto *self = static_cast<CVvPresentWidget *>(user);
    if (!self->m_blank) {
        ++self->m_lent;
        self->ShowBack();
    }
    self->m_presentLock.unlock();
}

BOOL CVvPresentWidget::PostMessageCb(void *user, UINT message, WPARAM wParam, LPARAM lParam)
{
    return VvPostMessage(static_cast<CVvPresentWidget *>(user), message, wParam, lParam) ? TRUE : FALSE;
}
