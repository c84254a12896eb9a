#include "views/FecViewsAdapter.h"

#include "playlayer/FecViewController.h"
#include "playlayer/VidmoctlProxy.h"

IFecViews *CFecViewsAdapter::For(CFecViewController *controller)
{
    m_target.store(controller);
    return controller ? this : nullptr;
}

int CFecViewsAdapter::GetPlayState() { return m_target.load()->GetPlayState(); }

bool CFecViewsAdapter::SetFECStat(int placing, int viewMode) { return m_target.load()->SetFECStat(placing, viewMode); }

bool CFecViewsAdapter::ShowSinglePTZ(int placing, bool single, int ptzView, int viewMode)
{
    return m_target.load()->ShowSinglePTZ(placing, single, ptzView, viewMode);
}

bool CFecViewsAdapter::MovePTZ(int pane, int direction, int placing, int panSpeed, int tiltSpeed)
{
    return m_target.load()->MovePTZ(pane, direction, placing, panSpeed, tiltSpeed);
}

bool CFecViewsAdapter::SetPTZZoom(int pane, int direction, int placing, int zoomSpeed)
{
    return m_target.load()->SetPTZZoom(pane, direction, placing, zoomSpeed);
}

bool CFecViewsAdapter::UpdatePTZParam(int placing, float x, float y, int ptzView)
{
    const PTZ_POSITION position{x, y};
    return m_target.load()->UpdatePTZParam(placing, &position, ptzView);
}

bool CFecViewsAdapter::GetPTZParam(int ptzView, float *x, float *y, int placing)
{
    PTZ_POSITION position{0.0f, 0.0f};
    if (!m_target.load()->GetPTZParam(ptzView, &position, placing)) return false;
    *x = position.fX;
    *y = position.fY;
    return true;
}

bool CFecViewsAdapter::DragPTZ(int pane, int placing, float ptzX, float ptzY, float startX, float startY, float curX,
                               float curY, float *x, float *y)
{
    return m_target.load()->DragPTZ(pane, placing, ptzX, ptzY, startX, startY, curX, curY, x, y);
}

bool CFecViewsAdapter::StartPTZAutoCruise(int pane, int placing, int viewMode)
{
    return m_target.load()->StartPTZAutoCruise(pane, placing, viewMode);
}

void CFecViewsAdapter::StopPTZAutoCruise() { m_target.load()->StopPTZAutoCruise(); }

bool CFecViewsAdapter::IsCruiseThreadRunning() { return m_target.load()->IsCruiseRunning(); }

bool CFecViewsAdapter::IsPaneCruising(int pane) { return m_target.load()->IsPaneCruising(pane); }

void CFecViewsAdapter::SetCruiseSpeed(int speed) { m_target.load()->SetAllCruiseSpeeds(static_cast<DWORD>(speed)); }

bool CFecViewsAdapter::SetPTZCallBack(int ptzView, VIDMO_FEC_DRAW_CALLBACK callBack, void *user, int placing)
{
    return m_target.load()->SetPTZCallBack(ptzView, callBack, user, placing);
}

bool CFecViewsAdapter::ProxySetPTZCallBack(int placing, int ptzView, VIDMO_FEC_DRAW_CALLBACK callBack, void *user)
{
    CFecViewController *controller = m_target.load();
    CVidmoctlProxy *proxy = controller->GetPlayProxy();
    if (!proxy) return false;
    return proxy->FEC_SetCallBack(controller->GetPTZSubPort(placing, ptzView), callBack, user);
}

bool CFecViewsAdapter::FEC_GetStart360WideScanOff(float *offset, int placing)
{
    return m_target.load()->FEC_GetStart360WideScanOff(offset, placing);
}

bool CFecViewsAdapter::FEC_GetStart180WideScanOff(float *offset, int placing)
{
    return m_target.load()->FEC_GetStart180WideScanOff(offset, placing);
}

bool CFecViewsAdapter::FEC_360WideScan(int direction, int placing, float start, float delta)
{
    return m_target.load()->FEC_360WideScan(direction, placing, start, delta);
}

bool CFecViewsAdapter::FEC_180WideScan(int direction, int placing, float start, float delta)
{
    return m_target.load()->FEC_180WideScan(direction, placing, start, delta);
}
