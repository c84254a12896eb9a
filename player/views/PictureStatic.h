/*
 * CPictureStatic: the picture static of a view pane (control 1064), a window of
 * the window layer (VvWindow.h) that the play-control library presents into.
 *
 * The library calls from its own threads: the client size is kept in atomics,
 * presented pixels go into a frame image under a lock and the widget repaints
 * itself on the user-interface thread. Mouse input passes through to the pane.
 */
#ifndef VV_PLAYER_VIEWS_PICTURE_STATIC_H
#define VV_PLAYER_VIEWS_PICTURE_STATIC_H

#include "PlatformTypes.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <mutex>

class CPictureStatic : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 1064;

    explicit CPictureStatic(QWidget *parent);
    ~CPictureStatic() override;

    /* The window handle, null when registration failed. */
    HWND GetHwnd() const { return m_hwnd; }
    /* A copy of the picture as last presented (client-sized). */
    QImage FrameCopy() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    static BOOL GetClientSizeCb(void *user, LONG *width, LONG *height);
    static void PresentCb(void *user, const VV_DC *image, const RECT *source, const RECT *destination);
    static BOOL PostMessageCb(void *user, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;
    std::atomic<LONG> m_width{0};
    std::atomic<LONG> m_height{0};
    mutable std::mutex m_frameLock;
    QImage m_frame;
};

#endif
