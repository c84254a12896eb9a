/*
 * Runs the view panes and the PTZ panel: it creates and places the panes, reacts to the controls
 * and turns mouse gestures into calls on the fisheye controller. The mode, mounting, selected pane
 * and speeds live in variables shared through m_vars, and handlers update them before calling
 * helpers that read them back. A button press fills m_drag, moves work from that record and the
 * release clears it. Draw callbacks use the same selection to decide which numbers and markers to
 * paint, with the marker rectangles guarded by a mutex.
 */
#include "views/ViewPanes.h"

#include "controls/BitComboBox.h"
#include "controls/ButtonST.h"
#include "playlayer/DebugTrace.h"
#include "views/ChildViewDlg.h"
#include "views/PtzMarkers.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

using namespace ViewPane;

constexpr int kPlayClosed = 0;
constexpr int kPlayStopped = 3;

/* Direction buttons of the PTZ panel and the direction each one steps. */
struct DirectionButton {
    int id;
    int direction;
};
constexpr DirectionButton kDirectionButtons[] = {
    {ViewCtrl::kPtzLeftUp, 4}, {ViewCtrl::kPtzUp, 0},       {ViewCtrl::kPtzRightUp, 5},   {ViewCtrl::kPtzLeft, 2},
    {ViewCtrl::kPtzRight, 3},  {ViewCtrl::kPtzLeftDown, 6}, {ViewCtrl::kPtzDown, 1}, {ViewCtrl::kPtzRightDown, 7},
};

/* Entries of the view-mode combo box in order, by string number; the third is absent with wall mounting. */
constexpr int kViewModeStrings[] = {73, 68, 67, 74, 75};
constexpr int k180EntryString = 67;
// Position of string 67 in kViewModeStrings. Removing and reinserting the entry relies on this
// index, so the two must change together.
constexpr int k180EntryIndex = 2;

constexpr int kSpeedCombos[] = {ViewCtrl::kCruiseSpeed, ViewCtrl::kPanSpeed, ViewCtrl::kTiltSpeed,
                                ViewCtrl::kZoomSpeed};

/* Skin bitmaps of the combo boxes: left end, right end with the arrow, stretched middle. */
constexpr int kComboLeftBmp = 417;
constexpr int kComboRightBmp = 408;
constexpr int kComboMidBmp = 409;

constexpr float kResetPosition = 0.51f;

bool IsPtzViewMode(int mode) { return mode == 3 || mode == 4; }

// Returns -1 for a button that is not a direction button; 0 cannot serve for that because it means
// up.
int DirectionOf(int buttonId)
{
    for (const DirectionButton &b : kDirectionButtons)
        if (b.id == buttonId) return b.direction;
    return -1;
}

// The callback arguments used here do not tell which view is being drawn, so each view gets its
// own instantiation with the index built in. The user pointer must be the CViewPanes object
// itself.
template <int Index>
void CALLBACK ViewNumberCallBack(void *user, LONG, void *, HDC dc, LONG, LONG)
{
    if (!user) return;
    static_cast<CViewPanes *>(user)->DrawPTZViewNumber(Index, dc);
}

constexpr VIDMO_FEC_DRAW_CALLBACK kViewNumberCallBacks[8] = {
    &ViewNumberCallBack<0>, &ViewNumberCallBack<1>, &ViewNumberCallBack<2>, &ViewNumberCallBack<3>,
    &ViewNumberCallBack<4>, &ViewNumberCallBack<5>, &ViewNumberCallBack<6>, &ViewNumberCallBack<7>,
};

} // namespace

CViewPanes::CViewPanes(IViewPanesHost &host, const ViewPaneVars &vars) : m_host(host), m_vars(vars) {}

// The draw callbacks carry a raw pointer to this object, so none may still be registered or
// running once destruction begins.
CViewPanes::~CViewPanes() { DestroyViewPanes(); }

// ---- panes -------------------------------------------------------------------------------------------

BOOL CViewPanes::CreateViewPanes()
{
    // The host must already provide its parent widget and controls, because the controls are
    // connected at the end of this call. If a pane fails, those made before it stay in the table
    // until DestroyViewPanes.
    QWidget *parent = m_host.ViewPaneParent();
    if (!parent) return FALSE;
    m_largeFont = m_host.ViewLargeFont();
    auto create = [&](int index) {
        auto *pane = new CChildViewDlg(parent, this, index);
        // A pane is of no use for playback without a window handle for its picture, so it is
        // discarded before it reaches the table.
        if (!pane->PictureWnd()) {
            delete pane;
            return false;
        }
        pane->show();
        // The panes start with no area and stay that way until AdjustViewPanePos gives them a
        // place.
        pane->setGeometry(0, 0, 0, 0);
        (*m_vars.panes)[index] = pane;
        return true;
    };
    for (int i = 0; i <= kUnused; ++i)
        if (!create(i)) return FALSE;
    // The source pane comes last; its index 11 follows the unused pane 10, so all twelve table
    // entries are filled.
    if (!create(kSource)) return FALSE;
    ConnectControls();
    return TRUE;
}

void CViewPanes::DestroyViewPanes()
{
    // Can be called again, or after a partial creation: the entries are nulled below and deleting
    // a null pointer does nothing.
    if (!m_vars.panes) return;
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, kSource}) {
        delete (*m_vars.panes)[i];
        (*m_vars.panes)[i] = nullptr;
        // Resets the recorded size, so PaneWidth and PaneHeight answer 0 for a pane that no longer
        // exists.
        OnPaneResized(i, 0, 0);
    }
}

CChildViewDlg *CViewPanes::Pane(int pane) const
{
    // Checks the index only. The result can still be null when the pane has not been created, so
    // callers test it.
    if (pane < 0 || pane >= kCount) return nullptr;
    return (*m_vars.panes)[pane];
}

HWND CViewPanes::PanePictureWnd(int pane) const
{
    CChildViewDlg *p = Pane(pane);
    return p ? p->PictureWnd() : nullptr;
}

LONG CViewPanes::PaneWidth(int pane) const
{
    // Reads the recorded size rather than the widget, so drawing code can ask for it without
    // touching a QWidget. An index out of range gives 0.
    return pane >= 0 && pane < kCount ? m_paneWidth[pane].load() : 0;
}

LONG CViewPanes::PaneHeight(int pane) const
{
    return pane >= 0 && pane < kCount ? m_paneHeight[pane].load() : 0;
}

// Called by the panes from their resize events and by DestroyViewPanes. Width and height are
// stored separately, so a reader may briefly see a new width with an old height.
void CViewPanes::OnPaneResized(int pane, LONG width, LONG height)
{
    if (pane < 0 || pane >= kCount) return;
    m_paneWidth[pane].store(width);
    m_paneHeight[pane].store(height);
}

bool CViewPanes::PaneClientPoint(int pane, POINT screen, POINT *client) const
{
    // Fails without touching the output when the pane does not exist.
    CChildViewDlg *p = Pane(pane);
    if (!p) return false;
    const QPoint c = p->mapFromGlobal(QPoint(screen.x, screen.y));
    *client = POINT{c.x(), c.y()};
    return true;
}

int CViewPanes::PlayState()
{
    IFecViews *c = m_host.FecViews();
    // With no controller the state counts as closed, not as stopped, and the two are treated
    // differently by the handlers.
    return c ? c->GetPlayState() : kPlayClosed;
}

BOOL CViewPanes::AdjustViewPanePos()
{
    DebugTrace("vtrace::AdjustViewPanePos\n");
    // The layout is applied only when panes 0 to 9 and the source pane exist, so a half-built set
    // is never rearranged. Pane 10 is not required.
    for (int i = 0; i <= kLastPtz; ++i)
        if (!Pane(i)) return FALSE;
    if (!Pane(kSource)) return FALSE;

    ViewPaneLayoutInput in;
    in.viewMode = *m_vars.viewMode;
    in.placing = *m_vars.placing;
    in.single = *m_vars.single;
    in.singlePane = *m_vars.singlePane;
    const QSize client = m_host.ViewClientSize();
    in.clientWidth = client.width();
    in.clientHeight = client.height();
    in.sidebarWidth = m_host.ViewSidebarWidth();
    const ViewPanePlan plan = PlanViewPanes(in);

    if (plan.invalidateOwner) m_host.ViewPaneParent()->update();
    for (int i = 0; i < kCount; ++i) {
        const PanePlacement &p = plan.panes[i];
        // Panes the plan does not mention keep their geometry; an unknown view mode therefore
        // changes nothing.
        if (!p.move) continue;
        CChildViewDlg *pane = Pane(i);
        // A small window can give negative sizes: the plan takes 105 off the client height, so a
        // height of 100 yields -5 and is clamped to 0.
        pane->setGeometry(p.x, p.y, std::max<LONG>(0, p.width), std::max<LONG>(0, p.height));
        if (p.repaint) pane->update();
    }
    return TRUE;
}

// Gives the panes the plain frame except the one at index skip; -1 matches no pane and clears them
// all.
void CViewPanes::ClearPaneFrames(int skip)
{
    for (int i = 0; i < kCount; ++i)
        if (i != skip && Pane(i)) Pane(i)->DrawPaneFrame(CChildViewDlg::kPlainFrame);
}

void CViewPanes::InvalidatePanes()
{
    for (int i = 0; i < kCount; ++i)
        if (Pane(i)) Pane(i)->update();
}

void CViewPanes::SetPanesBlank(bool blank)
{
    for (int i = 0; i < kCount; ++i)
        if (Pane(i)) Pane(i)->PictureStatic()->SetBlank(blank);
}

// ---- combo boxes and controls ------------------------------------------------------------------------

void CViewPanes::InitComboBoxes()
{
    if (CBitComboBox *combo = m_host.ViewCombo(ViewCtrl::kViewMode)) {
        combo->clear();
        // All five entries are added here, including the 180-degree one, which OnPlacingButton
        // takes out when wall mounting is chosen.
        for (int number : kViewModeStrings) combo->addItem(m_host.ViewString(number));
        combo->setCurrentIndex(0);
    }
    for (int id : kSpeedCombos) {
        if (CBitComboBox *combo = m_host.ViewCombo(id)) {
            combo->clear();
            // Index 0 stands for speed 1, which is why OnSpeedChange adds one to the index.
            for (int speed = 1; speed <= 5; ++speed) combo->addItem(QString::number(speed));
            combo->setCurrentIndex(0);
        }
    }
    for (int id : {ViewCtrl::kViewMode, ViewCtrl::kCruiseSpeed, ViewCtrl::kPanSpeed, ViewCtrl::kTiltSpeed,
                   ViewCtrl::kZoomSpeed}) {
        if (CBitComboBox *combo = m_host.ViewCombo(id)) {
            combo->m_nLeftBmpId = kComboLeftBmp;
            combo->m_nRightBmpId = kComboRightBmp;
            combo->m_nMidBmpId = kComboMidBmp;
            // The boxes start disabled. The four speed boxes are enabled by
            // SetPTZCtrlStatusByPlayMode once a PTZ pane is selected.
            combo->setEnabled(false);
        }
    }
}

void CViewPanes::ConnectControls()
{
    // Connecting twice would run the handlers twice per click, so recreating the panes does not
    // repeat this. A control that is missing the first time is not connected later either.
    if (m_connected) return;
    m_connected = true;
    // Direction buttons act on the press, through the event filter, while the others below act on
    // the completed click.
    for (const DirectionButton &b : kDirectionButtons)
        if (CButtonST *button = m_host.ViewButton(b.id)) button->installEventFilter(this);
    for (int id : {ViewCtrl::kZoomOut, ViewCtrl::kZoomIn, ViewCtrl::kReset, ViewCtrl::kCruise})
        if (CButtonST *button = m_host.ViewButton(id))
            connect(button, &QPushButton::clicked, this, [this, id] { OnPTZButton(id); });
    for (int id : {ViewCtrl::kWall, ViewCtrl::kFloor, ViewCtrl::kCeiling})
        if (CButtonST *button = m_host.ViewButton(id))
            connect(button, &QPushButton::clicked, this, [this, id] { OnPlacingButton(id); });
    // The activated signal is sent for choices by the user and not for setCurrentIndex, so filling
    // the box in code does not change the mode.
    if (CBitComboBox *combo = m_host.ViewCombo(ViewCtrl::kViewMode))
        connect(combo, &QComboBox::activated, this, [this] { OnViewModeChange(); });
    for (int id : kSpeedCombos)
        if (CBitComboBox *combo = m_host.ViewCombo(id))
            connect(combo, &QComboBox::activated, this, [this, id] { OnSpeedChange(id); });
}

bool CViewPanes::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        OnDirectionButtonPress(watched);
    // The base filter returns false, so the button still receives the press and draws itself as
    // pushed.
    return QObject::eventFilter(watched, event);
}

void CViewPanes::OnDirectionButtonPress(QObject *watched)
{
    // A press on a direction button steps the view before the button sees it; its click does nothing more.
    if (!IsPtzViewMode(*m_vars.viewMode)) return;
    for (const DirectionButton &b : kDirectionButtons) {
        if (m_host.ViewButton(b.id) != watched) continue;
        if (!DealWithPTZControl(b.id)) DebugTrace("vtrace::DealWithPTZControl Fail\n");
        return;
    }
}

static void FocusWallButton(IViewPanesHost &host)
{
    if (CButtonST *wall = host.ViewButton(ViewCtrl::kWall)) wall->setFocus();
}

// ---- view mode, mounting, speeds ---------------------------------------------------------------------

void CViewPanes::OnViewModeChange()
{
    // Moves the keyboard focus off the combo box even when the choice is then ignored.
    FocusWallButton(m_host);
    IFecViews *c = m_host.FecViews();
    if (!c || c->GetPlayState() == kPlayClosed) return;
    CBitComboBox *combo = m_host.ViewCombo(ViewCtrl::kViewMode);
    if (!combo || combo->currentIndex() < 0) return;
    const int selection = combo->currentIndex();
    // With wall mounting the 180-degree entry is gone and later entries move up by one: selection
    // 2 is mode 3 and selection 3 is mode 4. Selections 0 and 1 need no shift.
    const int mode = (selection > 1 && *m_vars.placing == kPlaceWall) ? selection + 1 : selection;
    // Choosing the current mode again must not stop a running cruise or reset the selection.
    if (mode == *m_vars.viewMode) return;

    *m_vars.viewMode = mode;
    DebugTrace("vtrace::CurViewMode%d\n", mode);
    if (!c->SetFECStat(*m_vars.placing, mode)) DebugTrace("vtrace::SetFECStat Fail\n");
    // Reads the view mode from the shared variables, so it has to come after the new mode is
    // stored.
    SetPTZDrawCallBack();
    c->StopPTZAutoCruise();
    m_host.SetCruiseButtonState(ViewLook::kNormal);
    *m_vars.selectedPane = 0;
    // The new mode and mounting are read from the shared variables here, and the panes are moved
    // to match.
    AdjustViewPanePos();
    m_host.SetPTZButtonsState(ViewLook::kDisabled);
    m_host.SetCruiseButtonState(ViewLook::kDisabled);
    // The selection was reset above, so no pane may go on showing the selected frame.
    ClearPaneFrames(-1);
    m_host.SaveViewMode();
}

void CViewPanes::OnPlacingButton(int buttonId)
{
    IFecViews *c = m_host.FecViews();
    if (!c || c->GetPlayState() == kPlayStopped) return;
    // Maps the wall button to 1, floor to 2 and ceiling to 3, which needs the three button ids to
    // be consecutive.
    const int type = buttonId - (ViewCtrl::kWall - 1);
    if (type < kPlaceWall || type > kPlaceCeiling) return;
    CBitComboBox *combo = m_host.ViewCombo(ViewCtrl::kViewMode);

    if (type == kPlaceWall) {
        if (*m_vars.placing == kPlaceWall) return;
        *m_vars.placing = kPlaceWall;
        // Removal shifts the current index along with its item: a box on index 3, mode 3, moves to
        // index 2, which OnViewModeChange again reads as mode 3.
        if (combo) combo->removeItem(k180EntryIndex);
        if (*m_vars.viewMode == 2) {
            if (combo) combo->setCurrentIndex(0);
            // The 180-degree view is not offered with wall mounting, so the mode falls back to
            // entry 0. The handler is called directly because setCurrentIndex does not send
            // activated.
            OnViewModeChange();
        }
    } else {
        if (*m_vars.placing == type) return;
        *m_vars.placing = type;
        const QString entry180 = m_host.ViewString(k180EntryString);
        // Going from floor to ceiling finds the entry already there; the search prevents a
        // duplicate.
        if (combo && combo->findText(entry180) < 0) combo->insertItem(k180EntryIndex, entry180);
    }

    m_host.SetPlaceButtonsState();
    // Only mode 1 is laid out by mounting: the wall view fills the area, while the others get the
    // middle half. An area 400 high gives a pane 200 high at y = 131.
    if (*m_vars.viewMode == 1) AdjustViewPanePos();
    if (!c->SetFECStat(*m_vars.placing, *m_vars.viewMode)) DebugTrace("vtrace::SetFECStat Fail\n");
    // Callbacks are registered per mounting, so they must be moved to the sub-ports of the new
    // one.
    if (!SetPTZDrawCallBack()) DebugTrace("vtrace::SetPTZDrawCallBack Fail\n");
    if (c->IsCruiseThreadRunning()) {
        c->StopPTZAutoCruise();
        m_host.SetCruiseButtonState(ViewLook::kNormal);
    }
    m_host.SavePlacingType();
}

void CViewPanes::OnSpeedChange(int comboId)
{
    CBitComboBox *combo = m_host.ViewCombo(comboId);
    if (combo && combo->currentIndex() >= 0) {
        const int speed = combo->currentIndex() + 1;
        switch (comboId) {
        case ViewCtrl::kCruiseSpeed: {
            *m_vars.cruiseSpeed = speed;
            IFecViews *c = m_host.FecViews();
            // Outside the PTZ modes the speed is only remembered, not written to the cruise table.
            if (c && IsPtzViewMode(*m_vars.viewMode)) c->SetCruiseSpeed(speed);
            break;
        }
        case ViewCtrl::kPanSpeed: *m_vars.panSpeed = speed; break;
        case ViewCtrl::kTiltSpeed: *m_vars.tiltSpeed = speed; break;
        case ViewCtrl::kZoomSpeed: *m_vars.zoomSpeed = speed; break;
        default: break;
        }
    }
    FocusWallButton(m_host);
}

// ---- PTZ panel ---------------------------------------------------------------------------------------

BOOL CViewPanes::SetPTZCtrlStatusByPlayMode()
{
    // The panel follows the selected pane and not the view mode, so selecting the source picture
    // disables it even in a PTZ mode.
    const bool ptz = IsPtzPane(*m_vars.selectedPane);
    BOOL ok = TRUE;
    if (!m_host.SetPTZButtonsState(ptz ? ViewLook::kEnabled : ViewLook::kDisabled)) ok = FALSE;
    // Still attempted when the buttons above failed, so one failure does not leave the other
    // controls in their old state.
    if (!m_host.SetCruiseButtonState(ptz ? ViewLook::kNormal : ViewLook::kDisabled)) ok = FALSE;
    for (int id : kSpeedCombos)
        if (CBitComboBox *combo = m_host.ViewCombo(id)) combo->setEnabled(ptz);
    return ok;
}

BOOL CViewPanes::DealWithPTZControl(int buttonId)
{
    IFecViews *c = m_host.FecViews();
    if (!c) return FALSE;
    const int direction = DirectionOf(buttonId);
    // Rejects ids outside the direction table before a meaningless -1 could reach the controller.
    if (direction < 0) return FALSE;
    return c->MovePTZ(*m_vars.selectedPane, direction, *m_vars.placing, *m_vars.panSpeed, *m_vars.tiltSpeed)
               ? TRUE
               : FALSE;
}

BOOL CViewPanes::AutoCruise()
{
    IFecViews *c = m_host.FecViews();
    if (!c || !IsPtzViewMode(*m_vars.viewMode)) return FALSE;
    const int pane = *m_vars.selectedPane;
    // The cruise table has one entry per pane 0 to 10; the source picture has none.
    if (pane < 0 || pane > kUnused) return FALSE;
    const bool ok = c->StartPTZAutoCruise(pane, *m_vars.placing, *m_vars.viewMode);
    // The button shows what the controller reports for this pane, not whether the call succeeded,
    // so it stays right when the call leaves the pane not cruising.
    m_host.SetCruiseButtonState(c->IsPaneCruising(pane) ? ViewLook::kLatched : ViewLook::kNormal);
    return ok ? TRUE : FALSE;
}

void CViewPanes::OnPTZButton(int buttonId)
{
    IFecViews *c = m_host.FecViews();
    switch (buttonId) {
    case ViewCtrl::kZoomOut:
    case ViewCtrl::kZoomIn:
        // Zooming out is sent as 1 and zooming in as -1.
        if (c && !c->SetPTZZoom(*m_vars.selectedPane, buttonId == ViewCtrl::kZoomOut ? 1 : -1, *m_vars.placing,
                                *m_vars.zoomSpeed))
            DebugTrace("vtrace::SetPTZZoom Fail\n");
        break;
    case ViewCtrl::kReset:
        if (c) {
            // Only a PTZ pane has a view to reset.
            const int pane = *m_vars.selectedPane;
            // Views are numbered from 0 while PTZ panes start at 2, so pane 5 resets view 3.
            if (!IsPtzPane(pane) ||
                !c->UpdatePTZParam(*m_vars.placing, kResetPosition, kResetPosition, pane - kFirstPtz))
                DebugTrace("vtrace::ResetPTZParam Fail\n");
        }
        break;
    case ViewCtrl::kCruise:
        if (!AutoCruise()) DebugTrace("vtrace::AutoCruise Fail\n");
        break;
    default:
        break;
    }
}

void CViewPanes::OnMouseWheelZoom(int delta)
{
    IFecViews *c = m_host.FecViews();
    if (!c || !IsPtzViewMode(*m_vars.viewMode)) return;
    // One wheel notch is 120, so 240 gives 2 steps. The division drops the remainder, and a delta
    // of 60 gives 0.
    if (!c->SetPTZZoom(*m_vars.selectedPane, delta / 120, *m_vars.placing, *m_vars.zoomSpeed))
        DebugTrace("vtrace::SetPTZZoom Fail\n");
}

void CViewPanes::OnChildDlgLBtnDblClk(int pane)
{
    IFecViews *c = m_host.FecViews();
    if (!c || c->GetPlayState() == kPlayStopped) return;
    // The source pane cannot be shown alone, and the other view modes already show a single
    // picture.
    if (!IsPtzViewMode(*m_vars.viewMode) || pane == kSource) return;
    DebugTrace("vtrace::OnChildDlgLBtnDblClk In\n");
    *m_vars.singlePane = pane;
    *m_vars.single = !*m_vars.single;
    c->ShowSinglePTZ(*m_vars.placing, *m_vars.single, pane - kFirstPtz, *m_vars.viewMode);
    // The layout reads single and singlePane, so both are set before this: the first double-click
    // enlarges the pane and the next one brings back the grid.
    AdjustViewPanePos();
    DebugTrace("vtrace::OnChildDlgLBtnDblClk Out\n");
}

// ---- gestures ----------------------------------------------------------------------------------------

void CViewPanes::ClearPaneDrag() { m_drag = PaneDragRecord{}; }

// Clearing also sets the marker back to -1, so a later drag on the source picture moves nothing
// unless its own press hits a marker.
void CViewPanes::OnPaneLButtonUp() { ClearPaneDrag(); }

void CViewPanes::OnPaneLButtonDown(int pane, POINT screen)
{
    m_drag.start = screen;
    ClearPaneFrames(pane);
    *m_vars.selectedPane = pane;
    DebugTrace("vtrace:CurSelectedView %d\n", pane);
    // Selection and frames change even while stopped; the rest of the drag record and the panel
    // state are left alone.
    if (PlayState() == kPlayStopped) return;

    IFecViews *c = m_host.FecViews();
    const int placing = *m_vars.placing;
    // The scan offset at the click is kept because OnPaneDrag passes it with the total angle since
    // the click, not with the step since the last move.
    if (c && pane == k360 && !c->FEC_GetStart360WideScanOff(&m_drag.start360Offset, placing))
        DebugTrace("vtrace::FEC_GetStart360WideScanOff Fail\n");
    if (c && pane == k180 && !c->FEC_GetStart180WideScanOff(&m_drag.start180Offset, placing))
        DebugTrace("vtrace::FEC_GetStart180WideScanOff Fail\n");

    if (IsPtzViewMode(*m_vars.viewMode)) {
        POINT client{0, 0};
        if (pane == kSource) {
            m_drag.marker = -1;
            if (PaneClientPoint(kSource, screen, &client)) {
                // The rectangles are also rewritten while markers are being drawn, so the hit test
                // holds the lock throughout.
                std::lock_guard<std::mutex> lock(m_markerLock);
                for (int i = 0; i < 8; ++i) {
                    // The right and bottom edges do not count as inside. Where markers overlap,
                    // the lowest index wins.
                    if (PtInRect(m_markers[i], client)) {
                        m_drag.marker = i;
                        DebugTrace("vtrace: Pt In %d PTZIcon\n", i);
                        break;
                    }
                }
            }
        } else if (PaneClientPoint(pane, screen, &client)) {
            const LONG w = PaneWidth(pane);
            const LONG h = PaneHeight(pane);
            if (w > 0 && h > 0) {
                // Positions are kept as fractions of the pane: x = 100 in a 400-pixel pane is
                // 0.25.
                m_drag.startFx = static_cast<float>(client.x) / static_cast<float>(w);
                m_drag.startFy = static_cast<float>(client.y) / static_cast<float>(h);
            }
            // Remembers the size the fractions were based on, so that OnPaneDrag can detect a
            // resize.
            m_drag.paneRect = RECT{0, 0, w, h};
            if (c && IsPtzPane(pane)) c->GetPTZParam(pane - kFirstPtz, &m_drag.startPtzX, &m_drag.startPtzY, placing);
        }
    }
    // Depends on the selected pane stored above, so it cannot run before that assignment.
    if (!SetPTZCtrlStatusByPlayMode()) DebugTrace("vtrace::SetPTZCtrlStatusByPlayMode Fail\n");
}

void CViewPanes::OnPaneDrag(POINT screen)
{
    // Measured from the button-down point on each move, so a skipped move event loses nothing.
    const LONG dx = screen.x - m_drag.start.x;
    const LONG dy = screen.y - m_drag.start.y;
    // Back at the start point there is no direction, and DragDirectionCode would give -1.
    if (dx == 0 && dy == 0) return;
    m_drag.direction = DragDirectionCode(dx, dy);

    IFecViews *c = m_host.FecViews();
    const int pane = *m_vars.selectedPane;
    const int placing = *m_vars.placing;
    if (pane == k360 || pane == k180) {
        // The angle has no sign; the direction code tells the controller which way to turn. A
        // 200-pixel drag over an 800-pixel pane gives about 3.14.
        const float angle = CalcWideScanAngle(dx, PaneWidth(pane));
        if (!c) return;
        if (pane == k360) {
            if (!c->FEC_360WideScan(m_drag.direction, placing, m_drag.start360Offset, angle))
                DebugTrace("vtrace::FEC_360WideScan Fail\n");
        } else {
            c->FEC_180WideScan(m_drag.direction, placing, m_drag.start180Offset, angle);
        }
        return;
    }

    POINT client{0, 0};
    if (IsPtzPane(pane)) {
        const LONG w = PaneWidth(pane);
        const LONG h = PaneHeight(pane);
        const RECT now{0, 0, w, h};
        const RECT &then = m_drag.paneRect;
        // A pane resized since the click keeps still until the next click.
        if (now.right != then.right || now.bottom != then.bottom || w <= 0 || h <= 0) return;
        if (!PaneClientPoint(pane, screen, &client)) return;
        m_drag.curFx = static_cast<float>(client.x) / static_cast<float>(w);
        m_drag.curFy = static_cast<float>(client.y) / static_cast<float>(h);
        if (!c) return;
        float x = 0.0f;
        float y = 0.0f;
        // The controller works out the new position from the view's position at the click and the
        // two cursor fractions; the result is then applied by UpdatePTZParam.
        if (c->DragPTZ(pane, placing, m_drag.startPtzX, m_drag.startPtzY, m_drag.startFx, m_drag.startFy,
                       m_drag.curFx, m_drag.curFy, &x, &y)) {
            if (c->UpdatePTZParam(placing, x, y, pane - kFirstPtz))
                DebugTrace("vtrace::PTZ Move!!!\n");
            else
                DebugTrace("vtrace::UpdatePTZParam Fail\n");
        }
        return;
    }

    // The marker index is also the view index, so dragging marker 0 steers the view in pane 2. A
    // press that hit no marker leaves -1 and the drag is ignored.
    if (pane == kSource && m_drag.marker >= 0 && m_drag.marker < 8) {
        if (!PaneClientPoint(kSource, screen, &client)) return;
        CalcPTZMarkerRect(m_drag.marker);
        const LONG w = PaneWidth(kSource);
        const LONG h = PaneHeight(kSource);
        if (!c || w <= 0 || h <= 0) return;
        c->UpdatePTZParam(placing, static_cast<float>(client.x) / static_cast<float>(w),
                          static_cast<float>(client.y) / static_cast<float>(h), m_drag.marker);
    }
}

// ---- markers and draw callbacks ----------------------------------------------------------------------

void CViewPanes::CalcPTZMarkerRect(int index)
{
    if (index < 0 || index > 7) return;
    IFecViews *c = m_host.FecViews();
    float x = 0.0f;
    float y = 0.0f;
    // On failure the previous rectangle stays in place.
    if (!c || !c->GetPTZParam(index, &x, &y, *m_vars.placing)) return;
    const RECT r = PtzMarkerRect(PaneWidth(index + kFirstPtz), PaneHeight(index + kFirstPtz), x, y);
    // Taken only after the controller has answered, so the lock is not held during that call.
    // Callers must not hold it either, since std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(m_markerLock);
    m_markers[index] = r;
}

RECT CViewPanes::PTZMarkerRect(int index) const
{
    if (index < 0 || index > 7) return RECT{0, 0, 0, 0};
    std::lock_guard<std::mutex> lock(m_markerLock);
    // Returns a copy made under the lock, so the caller can draw without holding it.
    return m_markers[index];
}

void CViewPanes::DrawPTZMarkers(HDC dc)
{
    const int mode = *m_vars.viewMode;
    if (!IsPtzViewMode(mode)) return;
    // Mode 3 shows three PTZ views and mode 4 shows eight.
    const int count = mode == 3 ? 3 : 8;
    const int selected = *m_vars.selectedPane;
    for (int i = 0; i < count; ++i) {
        // With the source pane selected all markers of the mode are drawn; with a PTZ pane
        // selected only its own is, so pane 4 shows just marker 3. Any other selection draws none.
        if (selected != kSource && selected != i + kFirstPtz) continue;
        CalcPTZMarkerRect(i);
        ::DrawPTZMarker(dc, PTZMarkerRect(i), i + 1, m_largeFont, PaneWidth(kSource), PaneHeight(kSource));
    }
}

void CViewPanes::DrawPTZViewNumber(int index, HDC dc)
{
    const int selected = *m_vars.selectedPane;
    // Follows the same selection rule as the markers, so the numbers in the views and on the
    // source picture appear together.
    if (selected == kSource || selected == index + kFirstPtz) ::DrawPTZViewNumber(dc, index + 1, m_largeFont);
}

BOOL CViewPanes::SetPTZDrawCallBack()
{
    IFecViews *c = m_host.FecViews();
    if (!c) return FALSE;
    // Clears 24 registrations, eight views for each of three mountings, so no sub-port of an
    // earlier mode or mounting keeps drawing numbers.
    for (int placing = kPlaceWall; placing <= kPlaceCeiling; ++placing)
        for (int i = 0; i < 8; ++i)
            if (!c->ProxySetPTZCallBack(placing, i, nullptr, this)) return FALSE;
    const int mode = *m_vars.viewMode;
    // The other modes need no numbers, so clearing alone counts as success.
    if (!IsPtzViewMode(mode)) return TRUE;
    const int placing = *m_vars.placing;
    for (int i = 0; i < 2; ++i)
        if (!c->ProxySetPTZCallBack(placing, i, kViewNumberCallBacks[i], this)) return FALSE;
    // Views 0 and 1 were set through the proxy above. This adds view 2 in mode 3, for three in
    // total, or views 2 to 7 in mode 4, for eight.
    const int last = mode == 3 ? 2 : 7;
    for (int i = 2; i <= last; ++i)
        if (!c->SetPTZCallBack(i, kViewNumberCallBacks[i], this, placing)) return FALSE;
    return TRUE;
}

// Static entry point for the drawing library; the user pointer must be the CViewPanes object, and
// null is ignored.
void CALLBACK CViewPanes::PTZMarkerDrawCallBack(LONG, HDC dc, void *user)
{
    if (!user) return;
    static_cast<CViewPanes *>(user)->DrawPTZMarkers(dc);
}

VIDMO_FEC_DRAW_CALLBACK CViewPanes::PTZViewDrawCallBack(int index)
{
    // Gives null for an index outside 0 to 7 instead of reading past the table.
    return index >= 0 && index < 8 ? kViewNumberCallBacks[index] : nullptr;
}
