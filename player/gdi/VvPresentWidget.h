/*
 * CVvPresentWidget: a plain widget with a window-layer handle (VvWindow.h) that
 * the play-control library presents pictures into.
 *
 * The library calls from its own threads: the client size is kept in atomics,
 * presented pixels are drawn (scaled there, on the library's thread) into a
 * client-sized back picture, which is then swapped with the front picture
 * under a short lock; the user-interface thread only draws the ready front
 * picture, unscaled and unconverted. Mouse input passes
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
    /* Number of presented pictures the widget has painted (each counted once). */
    long PaintedCount() const { return m_painted.load(); }
    /* A copy of the picture as last presented, client-sized (null before the first). */
    QImage FrameCopy() const;
    /* Blanked, the widget drops its picture and every present until it is unblanked; a present
       under way when blanking starts ends first. */
    void SetBlank(bool blank);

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
    std::atomic<long> m_painted{0};
    std::mutex m_presentLock; /* one present at a time; guards m_back and m_blank */
    bool m_blank = false;
    QImage m_back;            /* drawn by the presenting thread, never shared */
    mutable std::mutex m_frameLock;
    QImage m_frame;           /* the front picture, guarded by m_frameLock */
    long m_frameSerial = 0;   /* guarded by m_frameLock */
    long m_paintedSerial = 0; /* user-interface thread only */
};

#endif
