/*
 * CViewPanes: the view panes of the main window and everything that steers
 * them: their arrangement per view mode (AdjustViewPanePos), the view-mode
 * combo box, the mounting-type buttons, pane selection and the single-pane
 * toggle, the PTZ panel (direction, zoom, reset, cruise, speed combo boxes),
 * the mouse gestures inside the panes and the numbered PTZ markers drawn
 * through the play-control library's draw callbacks.
 *
 * The state it works on (view mode, mounting type, selected pane, single-pane
 * flag and pane, the four speeds and the pane table) belongs to the main
 * window; the main window hands pointers to it (ViewPaneVars). The drag
 * records and the marker rectangles are kept here.
 *
 * What the main window does (CVeyVistrelDlg implements IViewPanesHost and
 * owns one CViewPanes; its views block forwards to it):
 *   - makes a CFecViewsAdapter with its controller when it makes the
 *     controller, and answers FecViews() with it (null before);
 *   - calls CreateViewPanes at start-up once its controls and fonts exist:
 *     the twelve panes are made here and this object connects, itself, the
 *     clicked signals of buttons 1012-1022, 1016, 1083, 1079-1081, the
 *     activated signals of combos 1091-1095 and the press filter of the
 *     direction buttons; the main window does not connect them again;
 *   - calls InitComboBoxes at start-up and AdjustViewPanePos whenever it lays
 *     out its controls;
 *   - forwards its own wheel events: OnMouseWheelZoom(angle delta);
 *   - clears the pane frames (ClearPaneFrames(-1)) on a left press of its own;
 *   - in StartPlay: plays into PanePictureWnd(11), gives the controller the
 *     windows PanePictureWnd(1), (0) and (2..9), registers
 *     PTZMarkerDrawCallBack with user = this CViewPanes through the proxy's
 *     RegisterDrawFun, then calls SetPTZDrawCallBack;
 *   - on destruction ends the library's callbacks (deletes the controller)
 *     before it deletes the adapter and this object. The draw callbacks never
 *     touch the pane windows, so the panes may go first.
 */
#ifndef VV_PLAYER_VIEWS_VIEW_PANES_H
#define VV_PLAYER_VIEWS_VIEW_PANES_H

#include "gdi/VvGdi.h"
#include "views/ChildViewDlg.h"
#include "views/FecViews.h"
#include "views/PaneGestures.h"
#include "views/ViewPaneLayout.h"

#include <QObject>
#include <QSize>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class CBitComboBox;
class CButtonST;
class QWidget;

/* Control ids this module works with. */
namespace ViewCtrl {
constexpr int kPtzLeftUp = 1012;
constexpr int kPtzUp = 1013;
constexpr int kPtzRightUp = 1014;
constexpr int kPtzLeft = 1015;
constexpr int kCruise = 1016;
constexpr int kPtzRight = 1017;
constexpr int kPtzLeftDown = 1018;
constexpr int kPtzDown = 1019;
constexpr int kPtzRightDown = 1020;
constexpr int kZoomOut = 1021;
constexpr int kZoomIn = 1022;
constexpr int kWall = 1079;
constexpr int kFloor = 1080;
constexpr int kCeiling = 1081;
constexpr int kReset = 1083;
constexpr int kCruiseSpeed = 1091;
constexpr int kPanSpeed = 1092;
constexpr int kTiltSpeed = 1093;
constexpr int kZoomSpeed = 1094;
constexpr int kViewMode = 1095;
} // namespace ViewCtrl

/* Button looks of the main window's look setters. */
namespace ViewLook {
constexpr int kNormal = 0;
constexpr int kLatched = 1;
constexpr int kDisabled = 2;
constexpr int kEnabled = 3;
} // namespace ViewLook

/* Pointers to the main window's view state. */
struct ViewPaneVars {
    int *viewMode = nullptr;
    int *placing = nullptr; /* 1 wall, 2 floor, 3 ceiling */
    int *selectedPane = nullptr;
    bool *single = nullptr;
    int *singlePane = nullptr;
    int *cruiseSpeed = nullptr; /* 1 to 5 */
    int *panSpeed = nullptr;
    int *tiltSpeed = nullptr;
    int *zoomSpeed = nullptr;
    std::array<CChildViewDlg *, ViewPane::kCount> *panes = nullptr;
};

/* What the views need of the main window. */
class IViewPanesHost {
public:
    virtual ~IViewPanesHost() = default;
    /* The window the panes are children of. */
    virtual QWidget *ViewPaneParent() = 0;
    /* The view controller, null when none exists yet. */
    virtual IFecViews *FecViews() = 0;
    virtual QSize ViewClientSize() = 0;
    virtual int ViewSidebarWidth() = 0;
    virtual CButtonST *ViewButton(int id) = 0;
    virtual CBitComboBox *ViewCombo(int id) = 0;
    /* Look setters; FALSE when a button refuses its images. */
    virtual BOOL SetPTZButtonsState(int look) = 0;
    virtual BOOL SetCruiseButtonState(int look) = 0;
    virtual BOOL SetPlaceButtonsState() = 0;
    /* Registry values "CurViewMode" and "CurPlacingType". */
    virtual void SaveViewMode() = 0;
    virtual void SavePlacingType() = 0;
    /* The large font (height 40) of the PTZ numbers. */
    virtual VvLogFont ViewLargeFont() = 0;
    /* A user-interface text by number. */
    virtual QString ViewString(int number) = 0;
};

class CViewPanes : public QObject, public IChildViewOwner {
    Q_OBJECT
public:
    CViewPanes(IViewPanesHost &host, const ViewPaneVars &vars);
    ~CViewPanes() override;

    /* Creates panes 0 to 10, then 11, each shown at (0, 0, 0, 0), and connects the panel's controls. */
    BOOL CreateViewPanes();
    /* Deletes panes 0 to 10, then 11. */
    void DestroyViewPanes();
    CChildViewDlg *Pane(int pane) const;
    HWND PanePictureWnd(int pane) const;

    BOOL AdjustViewPanePos();
    void InitComboBoxes();
    /* Black frame on every pane except `skip` (-1: none). */
    void ClearPaneFrames(int skip);
    void InvalidatePanes();
    /* Blanks every pane's picture (stopped) or lets presents show again. */
    void SetPanesBlank(bool blank);

    BOOL SetPTZCtrlStatusByPlayMode();
    BOOL DealWithPTZControl(int buttonId);
    BOOL AutoCruise();
    void OnViewModeChange();
    void OnSpeedChange(int comboId);
    void OnPlacingButton(int buttonId);
    /* Zoom buttons 1021 and 1022, reset 1083, cruise 1016. */
    void OnPTZButton(int buttonId);
    /* A wheel message of the main window with its delta (120 a notch). */
    void OnMouseWheelZoom(int delta);

    /* IChildViewOwner: the pane gestures. */
    void OnPaneLButtonDown(int pane, POINT screen) override;
    void OnPaneDrag(POINT screen) override;
    void OnPaneLButtonUp() override;
    void OnChildDlgLBtnDblClk(int pane) override;
    void OnPaneResized(int pane, LONG width, LONG height) override;

    /* Clears the drag records (after every button-up in a pane). */
    void ClearPaneDrag();
    const PaneDragRecord &DragRecord() const { return m_drag; }

    /* Marker square of PTZ view `index` from its position and the size of its pane (indexes above 7 ignored). */
    void CalcPTZMarkerRect(int index);
    RECT PTZMarkerRect(int index) const;
    /* The markers over the source picture (view modes 3 and 4). */
    void DrawPTZMarkers(HDC dc);
    /* The number of PTZ view `index` over that view. */
    void DrawPTZViewNumber(int index, HDC dc);
    BOOL SetPTZDrawCallBack();

    /* Draw callback of the source picture; user = this object. */
    static void CALLBACK PTZMarkerDrawCallBack(LONG port, HDC dc, void *user);
    /* Draw callback of PTZ view `index`; user = this object. */
    static VIDMO_FEC_DRAW_CALLBACK PTZViewDrawCallBack(int index);

private:
    void OnDirectionButtonPress(QObject *watched);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void ConnectControls();
    int PlayState();
    LONG PaneWidth(int pane) const;
    LONG PaneHeight(int pane) const;
    bool PaneClientPoint(int pane, POINT screen, POINT *client) const;

    IViewPanesHost &m_host;
    ViewPaneVars m_vars;
    PaneDragRecord m_drag;
    mutable std::mutex m_markerLock; /* marker squares: written by the draw callbacks, read on clicks */
    std::array<RECT, 8> m_markers{};
    /* Client sizes of the panes, read by the draw callbacks without touching the panes. */
    std::array<std::atomic<LONG>, ViewPane::kCount> m_paneWidth{};
    std::array<std::atomic<LONG>, ViewPane::kCount> m_paneHeight{};
    VvLogFont m_largeFont;
    bool m_connected = false;
};

#endif
