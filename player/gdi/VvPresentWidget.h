/*
 * CVvPresentWidget: a plain widget with a window-layer handle (VvWindow.h) that
 * the play-control library presents pictures into.
 *
 * The library calls from its own threads: the client size is kept in atomics,
 * presented pixels are drawn (scaled there, on the library's thread) into a
 * client-sized back picture, which is then swapped with the front picture
 * under a short lock; the user-interface thread only draws the ready front
 * picture, unscaled and unconverted. The widget also lends the back picture
 * for a whole picture of its client size (the window layer's draw calls): the
 * library draws straight into it, and the end of the draw swaps it to the
 * front as a present would. The back picture is re-made at the client size
 * when a present or draw finds it of another size; a draw of any other size
 * is refused, and the library presents instead. Mouse input passes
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
    /* Of those, pictures drawn straight into the widget's lent memory. */
    long LentCount() const { return m_lent.load(); }
    /* Number of presented pictures the widget has painted (each counted once). */
    long PaintedCount() const { return m_painted.load(); }
    /* A copy of the picture as last presented, client-sized (null before the first). */
    QImage FrameCopy() const;
    /* Blanked, the widget drops its picture and every present and lent draw until it is unblanked;
       a present or draw under way when blanking starts ends first. */
    void SetBlank(bool blank);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    static BOOL GetClientSizeCb(void *user, LONG *width, LONG *height);
    static void PresentCb(void *user, const VV_DC *image, const RECT *source, const RECT *destination);
    static BOOL PostMessageCb(void *user, UINT message, WPARAM wParam, LPARAM lParam);
    static BOOL BeginDrawCb(void *user, LONG width, LONG height, VV_DC *surface);
    static void EndDrawCb(void *user);
    /* Makes m_back client-sized (w x h); false when memory is short. Under m_presentLock. */
    bool FitBack(LONG w, LONG h);
    /* Swaps the drawn back picture to the front and asks for a paint. Under m_presentLock. */
    void ShowBack();

    HWND m_hwnd = nullptr;
    std::atomic<LONG> m_width{0};
    std::atomic<LONG> m_height{0};
    std::atomic<long> m_presents{0};
    std::atomic<long> m_lent{0};
    std::atomic<long> m_painted{0};
    /* One present or lent draw at a time; guards m_back and m_blank. A lent draw holds it from its
       begin to its end, so the back picture is the drawing thread's alone meanwhile. */
    std::mutex m_presentLock;
    bool m_blank = false;
    QImage m_back;            /* drawn by the presenting thread, never shared */
    mutable std::mutex m_frameLock;
    QImage m_frame;           /* the front picture, guarded by m_frameLock */
    long m_frameSerial = 0;   /* guarded by m_frameLock */
    long m_paintedSerial = 0; /* user-interface thread only */
};

#endif
