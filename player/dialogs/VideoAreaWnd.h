/*
 * CVideoAreaWnd: a plain widget that the play-control library can draw into.
 * It is registered with the window layer and has an HWND; pictures presented
 * into it (from any thread) are kept and shown at the next paint. Mouse
 * events pass through to the parent, like a static control's.
 */
#ifndef VV_PLAYER_VIDEO_AREA_WND_H
#define VV_PLAYER_VIDEO_AREA_WND_H

#include "PlatformTypes.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <mutex>

class CVideoAreaWnd : public QWidget {
public:
    explicit CVideoAreaWnd(QWidget *parent = nullptr);
    /* Unregisters first: no present runs any more once the widget is gone. */
    ~CVideoAreaWnd() override;
    CVideoAreaWnd(const CVideoAreaWnd &) = delete;
    CVideoAreaWnd &operator=(const CVideoAreaWnd &) = delete;

    /* Null when the window layer refused the registration. */
    HWND GetHwnd() const { return m_hwnd; }
    /* Number of pictures presented so far. */
    long PresentCount() const { return m_presents.load(); }
    /* A copy of the last picture, at the client size (null before the first). */
    QImage LastPicture() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static BOOL GetClientSizeCB(void *user, LONG *width, LONG *height);
    static void PresentCB(void *user, const VV_DC *image, const RECT *source, const RECT *destination);
    static BOOL PostMessageCB(void *user, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;
    std::atomic<int> m_width{0};
    std::atomic<int> m_height{0};
    std::atomic<long> m_presents{0};
    mutable std::mutex m_lock;
    QImage m_picture; /* guarded by m_lock */
};

#endif
