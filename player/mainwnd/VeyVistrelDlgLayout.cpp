/*
 * Main window layout and window states: control placement, window shape,
 * sidebar, maximise, full screen, dragging by the title bar and keys.
 */
#include "mainwnd/VeyVistrelDlg.h"

#include "app/VeyVistrelApp.h"
#include "controls/BitComboBox.h"
#include "controls/BitmapSlider.h"
#include "controls/ButtonST.h"
#include "controls/StaticTitle.h"
#include "mainwnd/MainLayout.h"
#include "playlayer/DebugTrace.h"
#include "playlayer/FecViewController.h"
#include "playlayer/VidmoctlProxy.h"
#include "skin/SkinResources.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QWheelEvent>

namespace {

/* Maximise: the window is moved 2 pixels left and made 3 pixels wider than the work area. */
constexpr int kMaxShiftLeft = 2;
// With a work area 1920 wide starting at x 0, the frame runs from -2 to 1920. UpdateWindowShape
// cuts the first 2 pixels away, so the visible part begins at the work area's edge.
constexpr int kMaxWiden = 3;

/* Controls shown and hidden with the sidebar. */
bool IsSidebarCtrl(int id)
{
    // The ranges rely on the numeric order of the control ids: a new id placed inside one of them
    // is hidden with the sidebar too. IDC_BTN_SIDEBAR (1027) lies outside both, so the button that
    // reopens the sidebar stays visible.
    return (id >= IDC_BTN_WALL && id <= IDC_COMBO_ZOOM_SPEED && id != 1082) || id == IDC_COMBO_VIEWMODE ||
           (id >= IDC_BTN_PTZ_LEFTUP && id <= IDC_BTN_ZOOM_CAPTION);
}

QRect MaximizedFrame(const QRect &workArea)
{
    return QRect(workArea.left() - kMaxShiftLeft, workArea.top(), workArea.width() + kMaxWiden, workArea.height());
}

} // namespace

QRect CVeyVistrelDlg::PictureArea() const { return PictureAreaRect(width(), height(), m_nSidebarWidth); }

QRect CVeyVistrelDlg::WorkArea() const
{
    QScreen *s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    return s != nullptr ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

void CVeyVistrelDlg::UpdateWindowShape()
{
    // The window cut 2 pixels in from the left edge, its corners rounded by 5 x 5 ellipses.
    QPainterPath path;
    // The mask depends on the window size and must be rebuilt after each resize, which is why
    // LayoutDlgCtrls starts with it.
    path.addRoundedRect(QRectF(kMaxShiftLeft, 0, width() - kMaxShiftLeft, height()), 2.5, 2.5);
    setMask(QRegion(path.toFillPolygon().toPolygon()).intersected(QRegion(rect())));
}

// Places the controls from the current client size and m_nSidebarWidth, so both must be final
// before the call. Placements whose control does not exist are skipped. The view panes are moved
// only once a view controller exists, and FALSE means that this step failed.
BOOL CVeyVistrelDlg::LayoutDlgCtrls()
{
    UpdateWindowShape();
    for (const CtrlPlacement &p : ComputeDlgLayout(width(), height(), m_nSidebarWidth)) {
        if (QWidget *w = GetDlgItem(p.id))
            w->setGeometry(p.rect);
    }
    if (m_pFecCtrl && !AdjustViewPanePos())
        return FALSE;
    return TRUE;
}

void CVeyVistrelDlg::RedrawStillPanes()
{
    if (!m_pFecCtrl)
        return;
    // Only sources that send no new frame need help here: a stopped one has its panes invalidated,
    // a paused or stepped file is presented again.
    const int state = m_pFecCtrl->GetPlayState();
    if (state == CFecViewController::kPlayStopped) {
        InvalidatePanes();
        return;
    }
    // A paused or stepped file gets no new frame: the play layer presents the held one again at the
    // panes' present size. A live stream keeps presenting.
    if (m_pFecCtrl->GetSourceKind() == CFecViewController::kSourceFile &&
        (state == CFecViewController::kPlayPaused || state == CFecViewController::kPlayStepping)) {
        CVidmoctlProxy *proxy = m_pFecCtrl->GetPlayProxy();
        if (proxy == nullptr || !proxy->RefreshPlay())
            DebugTrace("vtrace::RefreshPlay Fail\n");
    }
}

void CVeyVistrelDlg::ShowSidebarCtrls(bool show)
{
    for (const auto &[id, widget] : m_ctrls) {
        if (IsSidebarCtrl(id))
            widget->setVisible(show);
    }
}

void CVeyVistrelDlg::ToggleSidebar()
{
    // The window keeps its size here, so no resizeEvent follows: layout, the stale mark on the
    // surface and the redraw of still panes must all be done by hand. The width is set first
    // because LayoutDlgCtrls reads it.
    m_bSidebarOpen = !m_bSidebarOpen;
    m_nSidebarWidth = m_bSidebarOpen ? kSidebarOpenWidth : 0;
    CButtonST *button = Button(IDC_BTN_SIDEBAR);
    if (m_bSidebarOpen) {
        button->SetStateBitmaps(LoadPngBitmap(233, kSkinBackground), kSkinBackground,
                                LoadPngBitmap(189, kSkinBackground), kSkinBackground,
                                LoadPngBitmap(277, kSkinBackground), kSkinBackground, QImage(), kSkinBackground);
        button->SetTooltipText(PlayerStrings().fGetString(23));
    } else {
        button->SetStateBitmaps(LoadPngBitmap(244, kSkinBackground), kSkinBackground,
                                LoadPngBitmap(200, kSkinBackground), kSkinBackground,
                                LoadPngBitmap(288, kSkinBackground), kSkinBackground, QImage(), kSkinBackground);
        button->SetTooltipText(PlayerStrings().fGetString(34));
    }
    ShowSidebarCtrls(m_bSidebarOpen);
    LayoutDlgCtrls();
    m_bSurfaceStale = true;
    update();
    RedrawStillPanes();
}

void CVeyVistrelDlg::ToggleMaximize()
{
    // The flag changes before the window moves because resizeEvent tests it. Were it still set
    // while restoring, resizeEvent would put the window back on the maximised frame.
    m_bMaximized = !m_bMaximized;
    CButtonST *button = Button(IDC_BTN_MAXIMIZE);
    // The three images lie 44 numbers apart: 243, 199 and 287 when maximised, 212, 168 and 256
    // when restored.
    const int normal = m_bMaximized ? 199 : 168;
    button->SetStateBitmaps(LoadPngBitmap(normal + 44, kSkinBackground), kSkinBackground,
                            LoadPngBitmap(normal, kSkinBackground), kSkinBackground,
                            LoadPngBitmap(normal + 88, kSkinBackground), kSkinBackground, QImage(), kSkinBackground);
    ApplyMaximize();
    RedrawStillPanes();
}

void CVeyVistrelDlg::ApplyMaximize()
{
    const QRect workArea = WorkArea();
    if (m_bMaximized) {
        // Must be saved before the move, and once per switch: a second run while maximised would
        // store the maximised frame as the one to restore.
        m_rcSavedWindow = geometry();
        Title(IDC_STATIC_TITLE)->update();
        Title(IDC_STATIC_SOURCE)->update();
        MoveWindowTo(MaximizedFrame(workArea));
    } else if (m_rcSavedWindow.isValid()) {
        // Restoring gives back the rectangle saved before maximising, exactly.
        MoveWindowTo(m_rcSavedWindow);
    }
}

void CVeyVistrelDlg::MoveWindowTo(const QRect &frame)
{
    // resizeEvent can call this again from within the move; the comparison ends that recursion
    // once the frame is reached.
    if (geometry() != frame)
        setGeometry(frame);
}

void CVeyVistrelDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_bSurfaceStale = true;
    // A resize can arrive before the controls are built; then marking the surface stale is enough.
    if (Title(IDC_STATIC_PICTURE) == nullptr)
        return;
    DebugTrace("vtrace::OnSize\n");
    // Full screen sets its own rectangle; a maximised window that is not full screen stays on the work area.
    if (m_bMaximized && !m_bFullScreen)
        MoveWindowTo(MaximizedFrame(WorkArea()));
    LayoutDlgCtrls();
    RedrawStillPanes();
}

void CVeyVistrelDlg::OnDisplayChange(int newWidth, int newHeight)
{
    DebugTrace("vtrace::DisplayChange %d %d\n", newWidth, newHeight);
    if (m_bMaximized && !m_bFullScreen)
        MoveWindowTo(MaximizedFrame(WorkArea()));
    // Either side being too small is enough: 1024 x 768 passes, 1280 x 720 shows the message.
    if (newWidth < 1024 || newHeight < 768)
        ShowMessage(81);
}

void CVeyVistrelDlg::FullScreen()
{
    const int state = m_pFecCtrl ? m_pFecCtrl->GetPlayState() : CFecViewController::kPlayClosed;
    if (state != CFecViewController::kPlayPlaying && state != CFecViewController::kPlayPaused &&
        state != CFecViewController::kPlayStepping) {
        DebugTrace("vtrace:: FullScreen State_Play return\n");
        return;
    }
    // Set before the move so that resizeEvent does not pull a maximised window back onto the work
    // area.
    m_bFullScreen = !m_bFullScreen;
    if (m_bFullScreen) {
        m_rcSavedPlacement = geometry();
        const QRect wr = frameGeometry();
        const QRect cr = geometry();
        QScreen *s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
        const QSize screenSize = s != nullptr ? s->geometry().size() : QSize(1024, 768);
        // Rectangles as left, top and exclusive right, bottom: the picture area covers the screen.
        const int left = wr.left() - cr.left() - (m_nSidebarWidth + kSidebarButtonColumn);
        const int top = wr.top() - cr.top() - kTitleBarHeight;
        // QRect::right() and bottom() are inclusive, hence the + 1 on each. In a frameless window
        // both rectangles are equal and cancel out: a 1920 x 1080 screen gives right 1921 and
        // bottom 1080 plus the transport band, while left and top go negative by the bands to be
        // pushed off the screen.
        const int right = (wr.right() + 1) + screenSize.width() - (cr.right() + 1) + 1;
        const int bottom = (wr.bottom() + 1) + screenSize.height() - (cr.bottom() + 1) + kTransportBandHeight;
        MoveWindowTo(QRect(left, top, right - left, bottom - top));
    } else {
        MoveWindowTo(m_rcSavedPlacement);
    }
    m_bSurfaceStale = true;
    update();
}

void CVeyVistrelDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    ClearPaneFrames(-1);
    if (!m_bMaximized && QRect(0, 0, width(), kTitleBarHeight).contains(event->position().toPoint())) {
        m_bDragging = true;
        m_ptDragStart = event->position().toPoint();
        // The grab keeps move and release events coming when the pointer leaves the window;
        // mouseReleaseEvent must give it back.
        grabMouse();
    }
}

void CVeyVistrelDlg::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() != Qt::LeftButton || !m_bDragging)
        return;
    // The start point is in window coordinates and stays fixed, since the window follows the
    // pointer. Pressed at (100, 10) and now at (130, 15), the window moves by (30, 5) and the
    // pointer is at (100, 10) in it again.
    const QPoint delta = event->position().toPoint() - m_ptDragStart;
    if (!delta.isNull())
        move(pos() + delta);
}

void CVeyVistrelDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_bDragging) {
        // Applies whatever distance the last move event did not cover.
        const QPoint delta = event->position().toPoint() - m_ptDragStart;
        if (!delta.isNull())
            move(pos() + delta);
        m_bDragging = false;
        releaseMouse();
    }
}

void CVeyVistrelDlg::mouseDoubleClickEvent(QMouseEvent *event)
{
    // QWidget's own handler would treat the double click as another press; without that call the
    // second click starts no drag.
    if (event->button() == Qt::LeftButton &&
        QRect(0, 0, width(), kTitleBarHeight).contains(event->position().toPoint()))
        ToggleMaximize();
}

void CVeyVistrelDlg::wheelEvent(QWheelEvent *event) { OnMouseWheelZoom(event->angleDelta().y()); }

bool CVeyVistrelDlg::PreTranslateMessage(QObject *, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        // Every key stops here: Esc only leaves full screen, Enter and Esc never close the window.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_bFullScreen)
            FullScreen();
        return true;
    }
    // Releases are consumed like presses, whichever object receives them; other events return
    // false and go on to their receiver.
    return event->type() == QEvent::KeyRelease;
}
