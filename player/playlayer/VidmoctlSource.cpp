/*
 * Implements the operations common to the playing sources on top of the library binding. Refresh
 * and volume go to the play port, while correction calls go to the port kept in the FEC cell,
 * which FEC_Enable fills and FEC_Disable resets to -1. FEC_Enable therefore has to come before the
 * other correction calls, which fail without reaching the library while no cell exists. A refused
 * correction call is traced with the library's error code and answered with false.
 */
#include "playlayer/VidmoctlSource.h"

#include "playlayer/DebugTrace.h"

#include <new>
#include <utility>

CVidmoctlSource::CVidmoctlSource(std::shared_ptr<const CVidmoctlLib> lib) : m_lib(std::move(lib)) {}

DWORD CVidmoctlSource::LastError(LONG port) const
{
    return m_lib ? m_lib->Vidmo_GetLastError(port) : 0;
}

bool CVidmoctlSource::RefreshPlay()
{
    return m_lib && m_lib->Vidmo_RefreshPlay(m_lPort);
}

bool CVidmoctlSource::SetVolume(WORD volume)
{
    return m_lib && m_lib->Vidmo_SetVolume(m_lPort, volume);
}

// Correction is switched on once per cell: with play port 3 the first success stores 3, and a
// further call returns true without reaching the library until FEC_Disable puts -1 back.
bool CVidmoctlSource::FEC_Enable()
{
    if (!m_pFECPort) {
        // The cell is created before the library is asked, so it exists with -1 even when enabling
        // then fails. The nothrow form turns a failed allocation into a false answer instead of an
        // exception.
        m_pFECPort.reset(new (std::nothrow) LONG(-1));
        if (!m_pFECPort) return false;
    }
    if (*m_pFECPort != -1) return true;
    if (!m_lib) return false;
    if (!m_lib->Vidmo_FEC_Enable(m_lPort)) {
        // The cell holds no port yet: the reason is on the play port.
        DebugTrace("vtrace::Vidmo_FEC_Enable Fail %d %u\n", m_lPort, LastError(m_lPort));
        return false;
    }
    *m_pFECPort = m_lPort;
    return true;
}

bool CVidmoctlSource::FEC_Disable()
{
    if (!m_pFECPort || !m_lib) return false;
    const LONG port = *m_pFECPort;
    // The cell is reset only after the library agrees. After a refusal it keeps its port, so a
    // later attempt addresses the same one and FEC_Enable still takes correction as on.
    if (!m_lib->Vidmo_FEC_Disable(port)) {
        DebugTrace("vtrace::Vidmo_FEC_Disable Fail %d %u\n", port, LastError(port));
        return false;
    }
    *m_pFECPort = -1;
    return true;
}

bool CVidmoctlSource::DisableFEC()
{
    // A missing cell counts as success here, whereas FEC_Disable answers false for it; a source
    // that never used correction can thus be shut down without reporting a failure.
    if (!m_pFECPort) return true;
    if (*m_pFECPort == -1) return true;
    return FEC_Disable();
}

bool CVidmoctlSource::FEC_GetPort(LONG *subPort, DWORD placeType, DWORD correctType)
{
    // The test is for the cell, not for its value: a cell holding -1 passes, and the library is
    // then called with port -1 and decides the result.
    if (!m_pFECPort || !subPort || !m_lib) return false;
    const LONG port = *m_pFECPort;
    if (!m_lib->Vidmo_FEC_GetPort(port, subPort, placeType, correctType)) {
        // The error code is asked of the port in the cell, since a refused request has no sub-port
        // to ask about.
        DebugTrace("vtrace::Vidmo_FEC_GetPort Fail %x %x %u\n", placeType, correctType, LastError(port));
        return false;
    }
    return true;
}

bool CVidmoctlSource::FEC_DelPort(LONG subPort)
{
    if (!m_pFECPort || !m_lib) return false;
    const LONG port = *m_pFECPort;
    if (!m_lib->Vidmo_FEC_DelPort(port, subPort)) {
        DebugTrace("vtrace::Vidmo_FEC_DelPort Fail %d %u\n", subPort, LastError(port));
        return false;
    }
    return true;
}

bool CVidmoctlSource::FEC_SetParam(LONG subPort, VIDMO_FEC_PARAM *param)
{
    // A null param is refused here, before the library sees it; FEC_GetParam does the same.
    if (!m_pFECPort || !param || !m_lib) return false;
    const LONG port = *m_pFECPort;
    if (!m_lib->Vidmo_FEC_SetParam(port, subPort, param)) {
        DebugTrace("vtrace::Vidmo_FEC_SetParam Fail %d %u\n", subPort, LastError(port));
        return false;
    }
    return true;
}

bool CVidmoctlSource::FEC_GetParam(LONG subPort, VIDMO_FEC_PARAM *param)
{
    if (!m_pFECPort || !param || !m_lib) return false;
    const LONG port = *m_pFECPort;
    if (!m_lib->Vidmo_FEC_GetParam(port, subPort, param)) {
        DebugTrace("vtrace::Vidmo_FEC_GetParam Fail %d %u\n", subPort, LastError(port));
        return false;
    }
    return true;
}

bool CVidmoctlSource::FEC_SetWnd(LONG subPort, HWND window)
{
    if (!m_pFECPort || !m_lib) return false;
    const LONG port = *m_pFECPort;
    // The window is passed on unchecked, null included, so its meaning is left to the library.
    if (!m_lib->Vidmo_FEC_SetWnd(port, subPort, window)) {
        DebugTrace("vtrace::Vidmo_FEC_SetWnd Fail %d %u\n", subPort, LastError(port));
        return false;
    }
    return true;
}

bool CVidmoctlSource::FEC_SetCallBack(LONG subPort, VIDMO_FEC_DRAW_CALLBACK callBack, void *user)
{
    if (!m_pFECPort || !m_lib) return false;
    const LONG port = *m_pFECPort;
    // Neither callBack nor user is kept in this class; both go directly to the library, and a null
    // callBack is not filtered out.
    if (!m_lib->Vidmo_FEC_SetCallBack(port, subPort, callBack, user)) {
        DebugTrace("vtrace::Vidmo_FEC_SetCallBack Fail %d %u\n", subPort, LastError(port));
        return false;
    }
    return true;
}

bool CVidmoctlSource::FEC_Scan(LONG subPort, float step, float *x, float *y, DWORD placeType)
{
    // Both coordinates are required: if either pointer is null the call fails before the library
    // runs, and the other value stays untouched.
    if (!m_pFECPort || !x || !y || !m_lib) return false;
    const LONG port = *m_pFECPort;
    if (!m_lib->Vidmo_FEC_Scan(port, subPort, step, x, y, placeType)) {
        DebugTrace("vtrace::Vidmo_FEC_Scan Fail %d %u\n", subPort, LastError(port));
        return false;
    }
    return true;
}

bool CVidmoctlSource::FEC_PTZ2Window(LONG subPort, float ptzX, float ptzY, float startX, float startY, float curX,
                                     float curY, float *x, float *y)
{
    if (!m_pFECPort || !x || !y || !m_lib) return false;
    const LONG port = *m_pFECPort;
    // The result comes back through x and y, written by the library itself; this method does no
    // conversion or range check on the coordinates.
    if (!m_lib->Vidmo_FEC_PTZ2Window(port, subPort, ptzX, ptzY, startX, startY, curX, curY, x, y)) {
        DebugTrace("vtrace::Vidmo_FEC_PTZ2Window Fail %d %u\n", subPort, LastError(port));
        return false;
    }
    return true;
}
