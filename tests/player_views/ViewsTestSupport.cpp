/*
 * Gives the view-pane tests a window to drive and a controller that answers from preset fields.
 * Commands from the panes reach the fake controller, which stores them as text lines, while look
 * and save requests land in the host's own list; tests then compare both. The view state lives in
 * the host and is shared with the panes by pointer. A test calls Start or StartPlaying before it
 * touches the views or sends mouse input, because both need created panes and an exposed window.
 */
#include "ViewsTestSupport.h"

#include "common/QtTestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

namespace {

// The variable exists only for its initializer, which registers the environment before main runs.
// GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment *const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtTestEnvironment("test_player_views"));

std::string Fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char *format, ...)
{
    // vsnprintf cuts a longer line to 255 characters and still terminates it.
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

const int kPanelButtons[] = {1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1079, 1080, 1081, 1083};
const int kPanelCombos[] = {1091, 1092, 1093, 1094, 1095};

} // namespace

// ---- fake controller -----------------------------------------------------------------------------------

std::vector<std::string> FakeFecViews::Calls(const std::string &prefix) const
{
    std::vector<std::string> out;
    // The match is anchored at the start of the line, and an empty prefix returns every line.
    // "SetPTZ" picks up both SetPTZZoom and SetPTZCallBack lines, so a test that wants one of them
    // passes the longer name.
    for (const std::string &c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

bool FakeFecViews::SetFECStat(int placing, int viewMode)
{
    Add(Fmt("SetFECStat %d %d", placing, viewMode));
    return result;
}

bool FakeFecViews::ShowSinglePTZ(int placing, bool single, int ptzView, int viewMode)
{
    Add(Fmt("ShowSinglePTZ %d %d %d %d", placing, single ? 1 : 0, ptzView, viewMode));
    return result;
}

bool FakeFecViews::MovePTZ(int pane, int direction, int placing, int panSpeed, int tiltSpeed)
{
    Add(Fmt("MovePTZ %d %d %d %d %d", pane, direction, placing, panSpeed, tiltSpeed));
    // Only panes 2 to 9 can succeed, whatever `result` says. The line is added first, so a call
    // for pane 1 is recorded and still answers false.
    return result && pane >= 2 && pane <= 9;
}

bool FakeFecViews::SetPTZZoom(int pane, int direction, int placing, int zoomSpeed)
{
    Add(Fmt("SetPTZZoom %d %d %d %d", pane, direction, placing, zoomSpeed));
    return result && pane >= 2 && pane <= 9;
}

bool FakeFecViews::UpdatePTZParam(int placing, float x, float y, int ptzView)
{
    Add(Fmt("UpdatePTZParam %d %.4f %.4f %d", placing, x, y, ptzView));
    return result;
}

// Leaves no line in the record and ignores `result`. `ptzView` counts from 0 to 7 here; outside
// that range the outputs stay untouched.
bool FakeFecViews::GetPTZParam(int ptzView, float *x, float *y, int)
{
    if (ptzView < 0 || ptzView > 7) return false;
    *x = positions[ptzView][0];
    *y = positions[ptzView][1];
    return true;
}

bool FakeFecViews::DragPTZ(int pane, int placing, float ptzX, float ptzY, float startX, float startY, float curX,
                           float curY, float *x, float *y)
{
    // Four fixed decimals give floats one spelling to compare with: 0.5 is recorded as 0.5000. The
    // scripted point is written even when `result` is false.
    Add(Fmt("DragPTZ %d %d %.4f %.4f %.4f %.4f %.4f %.4f", pane, placing, ptzX, ptzY, startX, startY, curX, curY));
    *x = dragX;
    *y = dragY;
    return result;
}

bool FakeFecViews::StartPTZAutoCruise(int pane, int placing, int viewMode)
{
    Add(Fmt("StartPTZAutoCruise %d %d %d", pane, placing, viewMode));
    // Works as a toggle, so the old flag must be read before the loop clears it. With pane 3
    // cruising, a call for 3 stops it, while a call for 4 moves the cruise to 4. The flags change
    // even when `result` is false, and `pane` must lie within 0 to 10.
    const bool was = cruising[pane];
    for (bool &c : cruising) c = false;
    cruising[pane] = !was;
    cruiseRunning = cruising[pane];
    return result;
}

void FakeFecViews::StopPTZAutoCruise()
{
    Add("StopPTZAutoCruise");
    for (bool &c : cruising) c = false;
    cruiseRunning = false;
}

void FakeFecViews::SetCruiseSpeed(int speed) { Add(Fmt("SetCruiseSpeed %d", speed)); }

bool FakeFecViews::SetPTZCallBack(int ptzView, VIDMO_FEC_DRAW_CALLBACK callBack, void *user, int placing)
{
    // Pointers are recorded as words because their addresses differ from run to run.
    Add(Fmt("SetPTZCallBack %d %s %d %s", ptzView, callBack ? "cb" : "none", placing, user ? "user" : "null"));
    return result;
}

bool FakeFecViews::ProxySetPTZCallBack(int placing, int ptzView, VIDMO_FEC_DRAW_CALLBACK callBack, void *user)
{
    Add(Fmt("ProxySetPTZCallBack %d %d %s %s", placing, ptzView, callBack ? "cb" : "none", user ? "user" : "null"));
    return result;
}

bool FakeFecViews::FEC_GetStart360WideScanOff(float *offset, int placing)
{
    Add(Fmt("FEC_GetStart360WideScanOff %d", placing));
    *offset = start360;
    return result;
}

bool FakeFecViews::FEC_GetStart180WideScanOff(float *offset, int placing)
{
    Add(Fmt("FEC_GetStart180WideScanOff %d", placing));
    *offset = start180;
    return result;
}

bool FakeFecViews::FEC_360WideScan(int direction, int placing, float start, float delta)
{
    Add(Fmt("FEC_360WideScan %d %d %.4f %.4f", direction, placing, start, delta));
    return result;
}

bool FakeFecViews::FEC_180WideScan(int direction, int placing, float start, float delta)
{
    Add(Fmt("FEC_180WideScan %d %d %.4f %.4f", direction, placing, start, delta));
    return result;
}

// ---- host ----------------------------------------------------------------------------------------------

TestHost::TestHost(int sidebarWidth) : sidebar(sidebarWidth)
{
    setAttribute(Qt::WA_DontShowOnScreen, false);
    resize(1024, 768);
    largeFont.height = 40;
    // Panel controls in the sidebar, away from the picture area.
    int y = 40;
    // The buttons span x 5 to 65 and the combo boxes x 80 to 200, inside the default sidebar of
    // 219. The window owns them as their parent; the maps only look them up.
    for (int id : kPanelButtons) {
        auto *b = new CButtonST(this);
        b->setGeometry(5, y, 60, 20);
        y += 22;
        m_buttons[id] = b;
    }
    y = 40;
    for (int id : kPanelCombos) {
        auto *c = new CBitComboBox(this);
        c->setGeometry(80, y, 120, 21);
        y += 30;
        m_combos[id] = c;
    }
}

TestHost::~TestHost()
{
    // The control maps are declared after `views` and would be destroyed before it. Resetting here
    // lets the panes go while the host is still whole.
    views.reset();
}

void TestHost::Start()
{
    // The panes get addresses of the host's fields, so the values StartPlaying writes after Start
    // still reach them.
    ViewPaneVars vars;
    vars.viewMode = &viewMode;
    vars.placing = &placing;
    vars.selectedPane = &selectedPane;
    vars.single = &single;
    vars.singlePane = &singlePane;
    vars.cruiseSpeed = &cruiseSpeed;
    vars.panSpeed = &panSpeed;
    vars.tiltSpeed = &tiltSpeed;
    vars.zoomSpeed = &zoomSpeed;
    vars.panes = &panes;
    views = std::make_unique<CViewPanes>(*this, vars);
    // The ASSERT macros need a function returning void, so a failed start is reported through
    // GoogleTest and not by a return value.
    ASSERT_TRUE(views->CreateViewPanes());
    views->InitComboBoxes();
    show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(this));
}

void TestHost::StartPlaying(int mode, int placingType)
{
    Start();
    viewMode = mode;
    placing = placingType;
    QComboBox *combo = Box(1095);
    // Placing 1 has no entry 2, so later modes move up by one: mode 3 is selected at index 2,
    // while modes 0 and 1 keep their index.
    if (placing == 1) combo->removeItem(2);
    combo->setCurrentIndex(placing == 1 && mode > 1 ? mode - 1 : mode);
    combo->setEnabled(true);
    ASSERT_TRUE(views->AdjustViewPanePos());
    fake.playState = 1;
    // Drops what the setup itself recorded, so a test's first comparison starts from empty lists.
    fake.Clear();
    looks.clear();
    DeliverPosted();
}

void TestHost::Choose(int comboId, int index)
{
    CBitComboBox *combo = Box(comboId);
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for user choices, so it is emitted
    // by hand. The index is set first so that a slot reading currentIndex sees the new entry.
    emit combo->activated(index);
}

CButtonST *TestHost::ViewButton(int id)
{
    // An unknown id gives null here, whereas Btn throws because it uses at().
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

CBitComboBox *TestHost::ViewCombo(int id)
{
    auto it = m_combos.find(id);
    return it == m_combos.end() ? nullptr : it->second;
}

BOOL TestHost::SetPTZButtonsState(int look)
{
    looks.push_back("ptz " + std::to_string(look));
    // Only look 2 disables the buttons. Button 1016 is left out because SetCruiseButtonState
    // controls it separately.
    for (int id : {1012, 1013, 1014, 1015, 1017, 1018, 1019, 1020, 1021, 1022, 1083}) Btn(id)->setEnabled(look != 2);
    return TRUE;
}

BOOL TestHost::SetCruiseButtonState(int look)
{
    looks.push_back("cruise " + std::to_string(look));
    Btn(1016)->setEnabled(look != 2);
    return TRUE;
}

BOOL TestHost::SetPlaceButtonsState()
{
    looks.push_back("place " + std::to_string(placing));
    return TRUE;
}

QString TestHost::ViewString(int number)
{
    // The trailing blanks belong to the texts, so comparisons have to include them.
    switch (number) {
    case 73: return QStringLiteral("Original Picture");
    case 68: return QStringLiteral("360 degrees correction ");
    case 67: return QStringLiteral("180 degrees correction ");
    case 74: return QStringLiteral("Virtual Platform (four pictures) ");
    case 75: return QStringLiteral("Virtual Platform (nine pictures) ");
    default: return QStringLiteral("???");
    }
}

QRect PaneGeometry(const TestHost &host, int pane) { return host.panes[pane]->geometry(); }

QPoint PaneCentre(const TestHost &host, int pane) { return PaneGeometry(host, pane).center(); }

// The event goes to the native window rather than a widget, so Qt itself finds the child under the
// point. The window handle exists only once the host has been shown.
void MousePress(TestHost &host, QPoint at) { QTest::mousePress(host.windowHandle(), Qt::LeftButton, {}, at); }

void MouseMove(TestHost &host, QPoint to) { QTest::mouseMove(host.windowHandle(), to); }

void MouseRelease(TestHost &host, QPoint at) { QTest::mouseRelease(host.windowHandle(), Qt::LeftButton, {}, at); }

void MouseDoubleClick(TestHost &host, QPoint at) { QTest::mouseDClick(host.windowHandle(), Qt::LeftButton, {}, at); }

void DeliverPosted()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool ProcessUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // One last check after the deadline counts a condition that came true during the final
        // sleep. Even a timeout of 0 tests it at least once.
        if (timer.elapsed() > timeoutMs) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short sleep keeps the loop from spinning and gives other threads time to make the
        // condition true.
        QThread::msleep(5);
    }
    return true;
}
