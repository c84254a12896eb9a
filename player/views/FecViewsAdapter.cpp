/*
 * Implements the view interface by passing calls to the controller held by reference, with the
 * results handed straight back in most cases. The methods that do more convert between separate x
 * and y floats and the controller's PTZ_POSITION, or resolve a PTZ sub-port before calling the
 * play proxy. No state is kept here, so the behaviour between calls is that of the controller.
 */
#include "views/FecViewsAdapter.h"

#include "playlayer/FecViewController.h"
#include "playlayer/VidmoctlProxy.h"

int CFecViewsAdapter::GetPlayState() { return m_ctrl.GetPlayState(); }

bool CFecViewsAdapter::SetFECStat(int placing, int viewMode) { return m_ctrl.SetFECStat(placing, viewMode); }

bool CFecViewsAdapter::ShowSinglePTZ(int placing, bool single, int ptzView, int viewMode)
{
    return m_ctrl.ShowSinglePTZ(placing, single, ptzView, viewMode);
}

bool CFecViewsAdapter::MovePTZ(int pane, int direction, int placing, int panSpeed, int tiltSpeed)
{
    return m_ctrl.MovePTZ(pane, direction, placing, panSpeed, tiltSpeed);
}

bool CFecViewsAdapter::SetPTZZoom(int pane, int direction, int placing, int zoomSpeed)
{
    return m_ctrl.SetPTZZoom(pane, direction, placing, zoomSpeed);
}

bool CFecViewsAdapter::UpdatePTZParam(int placing, float x, float y, int ptzView)
{
    // The controller takes the position by pointer, so the two floats are packed into a local that
    // lives for the length of the call.
    const PTZ_POSITION position{x, y};
    return m_ctrl.UpdatePTZParam(placing, &position, ptzView);
}

bool CFecViewsAdapter::GetPTZParam(int ptzView, float *x, float *y, int placing)
{
    PTZ_POSITION position{0.0f, 0.0f};
    // On failure the caller's x and y are left as they were, so a caller that ignores the result
    // should initialise them first.
    if (!m_ctrl.GetPTZParam(ptzView, &position, placing)) return false;
    *x = position.fX;
    *y = position.fY;
    return true;
}

bool CFecViewsAdapter::DragPTZ(int pane, int placing, float ptzX, float ptzY, float startX, float startY, float curX,
                               float curY, float *x, float *y)
{
    return m_ctrl.DragPTZ(pane, placing, ptzX, ptzY, startX, startY, curX, curY, x, y);
}

bool CFecViewsAdapter::StartPTZAutoCruise(int pane, int placing, int viewMode)
{
    return m_ctrl.StartPTZAutoCruise(pane, placing, viewMode);
}

void CFecViewsAdapter::StopPTZAutoCruise() { m_ctrl.StopPTZAutoCruise(); }

bool CFecViewsAdapter::IsCruiseThreadRunning() { return m_ctrl.IsCruiseRunning(); }

bool CFecViewsAdapter::IsPaneCruising(int pane) { return m_ctrl.IsPaneCruising(pane); }

// The cast to DWORD would turn a negative speed into a very large one, so the value must already
// be in range here.
void CFecViewsAdapter::SetCruiseSpeed(int speed) { m_ctrl.SetAllCruiseSpeeds(static_cast<DWORD>(speed)); }

bool CFecViewsAdapter::SetPTZCallBack(int ptzView, VIDMO_FEC_DRAW_CALLBACK callBack, void *user, int placing)
{
    return m_ctrl.SetPTZCallBack(ptzView, callBack, user, placing);
}

bool CFecViewsAdapter::ProxySetPTZCallBack(int placing, int ptzView, VIDMO_FEC_DRAW_CALLBACK callBack, void *user)
{
    // The proxy is fetched anew for each call, and without one the registration is reported as
    // failed.
    CVidmoctlProxy *proxy = m_ctrl.GetPlayProxy();
    if (!proxy) return false;
    // The proxy addresses views by sub-port, so the mounting and view index are first translated
    // by the controller. A null callBack is passed on as it is.
    return proxy->FEC_SetCallBack(m_ctrl.GetPTZSubPort(placing, ptzView), callBack, user);
}

bool CFecViewsAdapter::FEC_GetStart360WideScanOff(float *offset, int placing)
{
    return m_ctrl.FEC_GetStart360WideScanOff(offset, placing);
}

bool CFecViewsAdapter::FEC_GetStart180WideScanOff(float *offset, int placing)
{
    return m_ctrl.FEC_GetStart180WideScanOff(offset, placing);
}

bool CFecViewsAdapter::FEC_360WideScan(int direction, int placing, float start, float delta)
{
    return m_ctrl.FEC_360WideScan(direction, placing, start, delta);
}

bool CFecViewsAdapter::FEC_180WideScan(int direction, int placing, float start, float delta)
{
    return m_ctrl.FEC_180WideScan(direction, placing, start, delta);
}
