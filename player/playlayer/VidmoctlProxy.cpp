/*
 * Passes each operation straight to the one source the proxy owns, with arguments and results
 * unchanged. The null test comes first in every method, so a proxy built without a source can be
 * called like any other. It keeps no state besides the source and adds no locking, so the order of
 * calls and the threading rules are those of the source.
 */
#include "playlayer/VidmoctlProxy.h"

#include <utility>

// Takes over ownership; a null pointer is accepted and gives a proxy whose operations all fail.
CVidmoctlProxy::CVidmoctlProxy(std::unique_ptr<CPlayControl> inner) : m_pInner(std::move(inner)) {}

// Deletes the source without calling Stop or Close on it, so an owner that wants an orderly end,
// with its results, makes those calls first.
CVidmoctlProxy::~CVidmoctlProxy() = default;

bool CVidmoctlProxy::Open(const char *source, const StreamLoginInfo *login)
{
    return m_pInner && m_pInner->Open(source, login);
}

bool CVidmoctlProxy::Close() { return m_pInner && m_pInner->Close(); }

bool CVidmoctlProxy::Play(HWND window) { return m_pInner && m_pInner->Play(window); }

bool CVidmoctlProxy::Pause(DWORD pause) { return m_pInner && m_pInner->Pause(pause); }

bool CVidmoctlProxy::Stop() { return m_pInner && m_pInner->Stop(); }

bool CVidmoctlProxy::OneByOne() { return m_pInner && m_pInner->OneByOne(); }

bool CVidmoctlProxy::OneByOneBack() { return m_pInner && m_pInner->OneByOneBack(); }

bool CVidmoctlProxy::RefreshPlay() { return m_pInner && m_pInner->RefreshPlay(); }

bool CVidmoctlProxy::PlaySound() { return m_pInner && m_pInner->PlaySound(); }

bool CVidmoctlProxy::SetVolume(WORD volume) { return m_pInner && m_pInner->SetVolume(volume); }

bool CVidmoctlProxy::SetPlayedTimeEx(DWORD milliseconds)
{
    return m_pInner && m_pInner->SetPlayedTimeEx(milliseconds);
}

// Without a source the answer is 0, which a caller cannot tell from a source that itself reports
// 0.
DWORD CVidmoctlProxy::GetFileTime() { return m_pInner ? m_pInner->GetFileTime() : 0; }

DWORD CVidmoctlProxy::GetPlayedTimeEx() { return m_pInner ? m_pInner->GetPlayedTimeEx() : 0; }

bool CVidmoctlProxy::RegisterDrawFun(VIDMO_DRAW_CALLBACK drawFun, void *user)
{
    return m_pInner && m_pInner->RegisterDrawFun(drawFun, user);
}

bool CVidmoctlProxy::FEC_Enable() { return m_pInner && m_pInner->FEC_Enable(); }

bool CVidmoctlProxy::FEC_Disable() { return m_pInner && m_pInner->FEC_Disable(); }

// A false answer for want of a source leaves *subPort as the caller set it.
bool CVidmoctlProxy::FEC_GetPort(LONG *subPort, DWORD placeType, DWORD correctType)
{
    return m_pInner && m_pInner->FEC_GetPort(subPort, placeType, correctType);
}

bool CVidmoctlProxy::FEC_DelPort(LONG subPort) { return m_pInner && m_pInner->FEC_DelPort(subPort); }

bool CVidmoctlProxy::FEC_SetParam(LONG subPort, VIDMO_FEC_PARAM *param)
{
    return m_pInner && m_pInner->FEC_SetParam(subPort, param);
}

bool CVidmoctlProxy::FEC_GetParam(LONG subPort, VIDMO_FEC_PARAM *param)
{
    return m_pInner && m_pInner->FEC_GetParam(subPort, param);
}

bool CVidmoctlProxy::FEC_SetWnd(LONG subPort, HWND window)
{
    return m_pInner && m_pInner->FEC_SetWnd(subPort, window);
}

bool CVidmoctlProxy::FEC_SetCallBack(LONG subPort, VIDMO_FEC_DRAW_CALLBACK callBack, void *user)
{
    return m_pInner && m_pInner->FEC_SetCallBack(subPort, callBack, user);
}

// x and y are handed on as pointers; without a source neither is read nor written.
bool CVidmoctlProxy::FEC_Scan(LONG subPort, float step, float *x, float *y, DWORD placeType)
{
    return m_pInner && m_pInner->FEC_Scan(subPort, step, x, y, placeType);
}

bool CVidmoctlProxy::FEC_PTZ2Window(LONG subPort, float ptzX, float ptzY, float startX, float startY, float curX,
                                    float curY, float *x, float *y)
{
    return m_pInner && m_pInner->FEC_PTZ2Window(subPort, ptzX, ptzY, startX, startY, curX, curY, x, y);
}
