/*
 * CVvPresentWidget: a plain widget with a window-layer handle (VvWindow.h) that
 * the play-control library presents pictures into.
 *
 * The library calls from its own threads: the client size is kept in atomics,
 * presented pixels are drawn into a client-sized picture under a lock, and the
 * widget repaints itself on the user-interface thread. Mouse input passes
 * through to the parent, as with a static control; messages posted to the
 * handle have no receiver here and are dropped.
 */
#ifndef VV_PLAYER_GDI_PRESENT_WIDGET_H
#define VV_PLAYER_GDI_PRESENT_WIDGET_H

#include "PlatformTypes.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <mutex>

class CVvPresentWidget : public QWidget {
public:
    explicit CVvPresentWidget(QWidget *parent = nullptr);
    /* Unregisters first: waits for presents still running; none starts afterwards. */
    ~CVvPresentWidget() override;
    CVvPresentWidget(const CVvPresentWidget &) = delete;
    CVvPresentWidget &operator=(const CVvPresentWidget &) = delete;

    /* The window handle, null when the window layer refused the registration. */
    HWND GetHwnd() const { return m_hwnd; }
    /* Number of pictures presented so far. */
    long PresentCount() const { return m_presents.load(); }
    /* A copy of the picture as last presented, client-sized (null before the first). */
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
    std::atomic<long> m_presents{0};
    mutable std::mutex m_frameLock;
    QImage m_frame; /* guarded by m_frameLock */
};

#endif
