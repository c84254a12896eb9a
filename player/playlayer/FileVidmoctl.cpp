/*
 * Plays one file on one play-control port, with m_lPort as the shared state: -1 means no port is
 * held. Open takes a port, hooks the callbacks and opens the file. Stop and Close undo this in
 * steps and give up at the first failure, whereas ReleasePlayResource, run by the destructor and
 * by a repeated Open, carries on past failures. CheckFile borrows the same m_lPort for its
 * test-open, so it refuses to run while a port is held.
 */
#include "playlayer/FileVidmoctl.h"

#include "playlayer/DebugTrace.h"
#include "playlayer/FileFailureCause.h"

#include <utility>

namespace {
constexpr DWORD kNoValue = static_cast<DWORD>(-1);
}

CFileVidmoctl::CFileVidmoctl(std::shared_ptr<const CVidmoctlLib> lib) : CVidmoctlSource(std::move(lib)) {}

CFileVidmoctl::~CFileVidmoctl()
{
    // The port must go while the object still exists, since FileEndCB is registered with `this` as
    // its user pointer.
    ReleasePlayResource();
}

void CALLBACK CFileVidmoctl::FileRefCB(LONG, void *) {}

void CALLBACK CFileVidmoctl::FileEndCB(LONG port, void *user)
{
    DebugTrace("vtrace::FileEndCB\n");
    auto *self = static_cast<CFileVidmoctl *>(user);
    if (!self || !self->m_lib) return;
    // Loop: start again from the beginning.
    if (!self->m_lib->Vidmo_SetPlayPos(port, 0.0f)) {
        DebugTrace("vtrace::FileEndCB Vidmo_SetPlayPos Fail %u\n", self->LastError(port));
    }
}

bool CFileVidmoctl::Open(const char *path, const StreamLoginInfo *)
{
    if (!m_lib) return false;
    // A source opened again gives back what it held first, so no port is lost.
    ReleasePlayResource();

    if (!m_lib->Vidmo_GetPort(&m_lPort)) {
        m_lPort = -1;
        DebugTrace("vtrace::Vidmo_GetPort Fail %u\n", LastError(VIDMO_NO_PORT));
        return false;
    }
    if (!m_lib->Vidmo_SetFileRefCallBack(m_lPort, &CFileVidmoctl::FileRefCB, this)) {
        DebugTrace("vtrace::Vidmo_SetFileRefCallBack Fail %u\n", LastError(m_lPort));
        return false;
    }
    if (!m_lib->Vidmo_SetFileEndCallback(m_lPort, &CFileVidmoctl::FileEndCB, this)) {
        DebugTrace("vtrace::Vidmo_SetFileEndCallback Fail %u\n", LastError(m_lPort));
        return false;
    }
    // A failure here or at the callbacks above leaves m_lPort set; the next Open or the destructor
    // gives that port back.
    if (!m_lib->Vidmo_OpenFile(m_lPort, path)) {
        DebugTrace("vtrace::Vidmo_OpenFile Fail Port %d FileName %s Error %u\n", m_lPort, path ? path : "",
                   LastError(m_lPort));
        return false;
    }
    DebugTrace("vtrace::Vidmo_OpenFile Succ Port %d FileName %s \n", m_lPort, path);
    return true;
}

bool CFileVidmoctl::Close()
{
    if (!m_lib) return false;
    if (!m_lib->Vidmo_CloseFile(m_lPort)) return false;
    if (!m_lib->Vidmo_FreePort(m_lPort)) return false;
    // Reached only when both calls succeeded. After a failure m_lPort still names the port, so
    // ReleasePlayResource can try again.
    m_lPort = -1;
    return true;
}

bool CFileVidmoctl::Play(HWND window) { return m_lib && m_lib->Vidmo_Play(m_lPort, window); }

bool CFileVidmoctl::Pause(DWORD pause) { return m_lib && m_lib->Vidmo_Pause(m_lPort, pause); }

bool CFileVidmoctl::Stop()
{
    if (!m_lib) return false;
    if (!m_lib->Vidmo_Stop(m_lPort)) return false;
    // Correction ends after playback has stopped. If DisableFEC fails, the cell is kept and the
    // result is false although the picture has already stopped.
    if (HasFECCell()) {
        if (!DisableFEC()) return false;
        FreeFECCell();
    }
    return true;
}

bool CFileVidmoctl::OneByOne() { return m_lib && m_lib->Vidmo_OneByOne(m_lPort); }

bool CFileVidmoctl::OneByOneBack() { return m_lib && m_lib->Vidmo_OneByOneBack(m_lPort); }

bool CFileVidmoctl::PlaySound() { return m_lib && m_lib->Vidmo_PlaySound(m_lPort); }

bool CFileVidmoctl::SetPlayedTimeEx(DWORD milliseconds)
{
    return m_lib && m_lib->Vidmo_SetPlayedTimeEx(m_lPort, milliseconds);
}

DWORD CFileVidmoctl::GetFileTime()
{
    if (!m_lib) return 0;
    const DWORD seconds = m_lib->Vidmo_GetFileTime(m_lPort);
    // The library answers in seconds, the callers want milliseconds: 90 becomes 90000. The
    // no-value mark has to be caught before the multiplication, which would wrap it to 4294966296
    // and pass for a huge length.
    return seconds == kNoValue ? 0 : seconds * 1000;
}

DWORD CFileVidmoctl::GetPlayedTimeEx()
{
    if (!m_lib) return 0;
    const DWORD milliseconds = m_lib->Vidmo_GetPlayedTimeEx(m_lPort);
    return milliseconds == kNoValue ? 0 : milliseconds;
}

bool CFileVidmoctl::RegisterDrawFun(VIDMO_DRAW_CALLBACK drawFun, void *user)
{
    return m_lib && m_lib->Vidmo_RegisterDrawFun(m_lPort, drawFun, user);
}

bool CFileVidmoctl::CheckFile(const char *path)
{
    // Cleared ahead of the guards, so a check refused below cannot show the cause of an earlier
    // file.
    m_strCheckFailure.clear();
    if (!path || !*path || !m_lib) return false;
    if (m_lPort != -1) {
        // The check would take the place of the port this source plays on.
        DebugTrace("vtrace::CheckFile Port %d In Use\n", m_lPort);
        return false;
    }
    if (!m_lib->Vidmo_GetPort(&m_lPort)) {
        m_lPort = -1;
        const DWORD error = LastError(VIDMO_NO_PORT);
        DebugTrace("vtrace::CheckFile Vidmo_GetPort Fail %u\n", error);
        SetCheckFailure(path, error);
        return false;
    }
    const bool opened = m_lib->Vidmo_OpenFile(m_lPort, path);
    if (opened) {
        if (!m_lib->Vidmo_CloseFile(m_lPort)) {
            DebugTrace("vtrace::CheckFile Vidmo_CloseFile Fail %u\n", LastError(m_lPort));
        }
    } else {
        // The error is read and the cause built before the port is freed, because LastError asks
        // about this port.
        const DWORD error = LastError(m_lPort);
        DebugTrace("vtrace::CheckFile Vidmo_OpenFile Fail %u\n", error);
        SetCheckFailure(path, error);
    }
    if (!m_lib->Vidmo_FreePort(m_lPort)) {
        DebugTrace("vtrace::CheckFile Vidmo_FreePort Fail %u\n", LastError(m_lPort));
    }
    m_lPort = -1;
    return opened;
}

void CFileVidmoctl::SetCheckFailure(const char *path, DWORD error)
{
    m_strCheckFailure = FileFailureCause(path, error);
    DebugTrace("vtrace::CheckFile %s\n", m_strCheckFailure.c_str());
}

// Each step is tried whatever the one before answered, since a port may hold no open file or may
// not be playing. The port is freed last because the other steps still work on it, and m_lPort is
// reset even if that fails, so a second call does nothing.
void CFileVidmoctl::ReleasePlayResource() noexcept
{
    try {
        if (m_lPort == -1 || !m_lib) return;
        if (!m_lib->Vidmo_Stop(m_lPort)) {
            DebugTrace("vtrace::ReleasePlayResource Vidmo_Stop Fail %u\n", LastError(m_lPort));
        }
        if (!m_lib->Vidmo_CloseFile(m_lPort)) {
            DebugTrace("vtrace::ReleasePlayResource Vidmo_CloseFile Fail %u\n", LastError(m_lPort));
        }
        if (HasFECCell()) {
            DisableFEC();  // traces its own failure
            FreeFECCell();
        }
        if (!m_lib->Vidmo_FreePort(m_lPort)) {
            DebugTrace("vtrace::ReleasePlayResource Vidmo_FreePort Fail %u\n", LastError(m_lPort));
        }
        m_lPort = -1;
    } catch (...) {
        // The release runs from the destructor, which always completes.
    }
}
