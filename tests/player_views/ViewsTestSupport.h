/*
 * Shared helpers of the view-pane tests: a stand-in main window with the real
 * panel controls, a recording fake of the view controller, and real mouse
 * input through the window system.
 */
#ifndef VV_TESTS_PLAYER_VIEWS_SUPPORT_H
#define VV_TESTS_PLAYER_VIEWS_SUPPORT_H

#include "controls/BitComboBox.h"
#include "controls/ButtonST.h"
#include "views/ViewPanes.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

/* Records every call as one line ("MovePTZ 2 4 2 1 1") and answers as scripted. */
class FakeFecViews : public IFecViews {
public:
    std::vector<std::string> calls;
    int playState = 1;
    bool result = true;           /* every bool call */
    bool cruiseRunning = false;
    bool cruising[11] = {};
    float positions[8][2] = {};   /* GetPTZParam, any placing */
    float dragX = 0.25f;          /* DragPTZ's answer */
    float dragY = 0.75f;
    float start360 = 0.0f;
    float start180 = 0.0f;

    /* Calls whose line starts with `prefix`. */
    std::vector<std::string> Calls(const std::string &prefix) const;
    void Clear() { calls.clear(); }

    int GetPlayState() override { return playState; }
    bool SetFECStat(int placing, int viewMode) override;
    bool ShowSinglePTZ(int placing, bool single, int ptzView, int viewMode) override;
    bool MovePTZ(int pane, int direction, int placing, int panSpeed, int tiltSpeed) override;
    bool SetPTZZoom(int pane, int direction, int placing, int zoomSpeed) override;
    bool UpdatePTZParam(int placing, float x, float y, int ptzView) override;
    bool GetPTZParam(int ptzView, float *x, float *y, int placing) override;
    bool DragPTZ(int pane, int placing, float ptzX, float ptzY, float startX, float startY, float curX, float curY,
                 float *x, float *y) override;
    bool StartPTZAutoCruise(int pane, int placing, int viewMode) override;
    void StopPTZAutoCruise() override;
    bool IsCruiseThreadRunning() override { return cruiseRunning; }
    bool IsPaneCruising(int pane) override { return pane >= 0 && pane < 11 && cruising[pane]; }
    void SetCruiseSpeed(int speed) override;
    bool SetPTZCallBack(int ptzView, VIDMO_FEC_DRAW_CALLBACK callBack, void *user, int placing) override;
    bool ProxySetPTZCallBack(int placing, int ptzView, VIDMO_FEC_DRAW_CALLBACK callBack, void *user) override;
    bool FEC_GetStart360WideScanOff(float *offset, int placing) override;
    bool FEC_GetStart180WideScanOff(float *offset, int placing) override;
    bool FEC_360WideScan(int direction, int placing, float start, float delta) override;
    bool FEC_180WideScan(int direction, int placing, float start, float delta) override;

private:
    void Add(const std::string &line) { calls.push_back(line); }
};

/*
 * A top-level window standing in for the main window: 1024 x 768, sidebar
 * 219, the PTZ panel's buttons and combo boxes, the view state, and looks
 * and saved settings recorded as text.
 */
class TestHost : public QWidget, public IViewPanesHost {
public:
    explicit TestHost(int sidebar = 219);
    ~TestHost() override;

    /* State the views work on (the main window's in the program). */
    int viewMode = 0;
    int placing = 2;
    int selectedPane = 0;
    bool single = false;
    int singlePane = 0;
    int cruiseSpeed = 1;
    int panSpeed = 1;
    int tiltSpeed = 1;
    int zoomSpeed = 1;
    std::array<CChildViewDlg *, ViewPane::kCount> panes{};

    FakeFecViews fake;
    bool hasController = true;
    IFecViews *controller = nullptr; /* a real controller's adapter in place of the fake */
    int sidebar;
    std::vector<std::string> looks; /* "ptz 2", "cruise 1", "place", "save view", "save placing" */
    VvLogFont largeFont;

    std::unique_ptr<CViewPanes> views;

    /* Creates the views with their panes and combo boxes; the window is shown and exposed. */
    void Start();
    /* Start, then the state a playing source has in `mode` (combo entry selected, panes laid out). */
    void StartPlaying(int mode, int placingType = 2);

    CButtonST *Btn(int id) const { return m_buttons.at(id); }
    CBitComboBox *Box(int id) const { return m_combos.at(id); }
    /* The user's choice of a combo entry (activation, as a click in the list gives it). */
    void Choose(int comboId, int index);

    QWidget *ViewPaneParent() override { return this; }
    IFecViews *FecViews() override { return hasController ? (controller ? controller : &fake) : nullptr; }
    QSize ViewClientSize() override { return size(); }
    int ViewSidebarWidth() override { return sidebar; }
    CButtonST *ViewButton(int id) override;
    CBitComboBox *ViewCombo(int id) override;
    BOOL SetPTZButtonsState(int look) override;
    BOOL SetCruiseButtonState(int look) override;
    BOOL SetPlaceButtonsState() override;
    void SaveViewMode() override { looks.push_back("save view " + std::to_string(viewMode)); }
    void SavePlacingType() override { looks.push_back("save placing " + std::to_string(placing)); }
    VvLogFont ViewLargeFont() override { return largeFont; }
    QString ViewString(int number) override;

private:
    std::map<int, CButtonST *> m_buttons;
    std::map<int, CBitComboBox *> m_combos;
};

/* Pane geometry as (x, y, w, h). */
QRect PaneGeometry(const TestHost &host, int pane);

/* Real mouse input through the window system, in the host's client coordinates. */
void MousePress(TestHost &host, QPoint at);
void MouseMove(TestHost &host, QPoint to);
void MouseRelease(TestHost &host, QPoint at);
void MouseDoubleClick(TestHost &host, QPoint at);
/* The centre of a pane, in the host's client coordinates. */
QPoint PaneCentre(const TestHost &host, int pane);

/* Delivers every posted event that is waiting. */
void DeliverPosted();
/* Runs the event loop until the condition holds or the time is up; the condition's last answer. */
bool ProcessUntil(const std::function<bool()> &condition, int timeoutMs);

#endif
