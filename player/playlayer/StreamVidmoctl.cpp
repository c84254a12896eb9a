#include "playlayer/StreamVidmoctl.h"

#include "Brevant.h"
#include "playlayer/DebugTrace.h"
#include "playlayer/LoginFailureCause.h"
#include "playlayer/UserMessage.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace {
// Error of NET_VIG_Login_V30 for a wrong user name or password.
constexpr DWORD kLoginErrorPassword = 1;
// Display buffer count of the stream port.
constexpr DWORD kDisplayBuffers = 3;
} // namespace

CStreamVidmoctl::CStreamVidmoctl(std::shared_ptr<const CVidmoctlLib> lib) : CVidmoctlSource(std::move(lib)) {}

CStreamVidmoctl::~CStreamVidmoctl()
{
    ReleaseAll();
    m_hWnd = nullptr;
}

void CStreamVidmoctl::ReleaseAll() noexcept
{
    try {
        // A live view still running would call back into this object once it is gone.
        if (m_lRealHandle != -1) Stop();
        if (m_lUserID != -1 || m_lPort != -1) Close();
    } catch (...) {
    }
}

void CStreamVidmoctl::SetHeaderTimeout(DWORD milliseconds)
{
    m_headerTimeoutMs = milliseconds ? milliseconds : 1;
}

bool CStreamVidmoctl::LoginDevice(const char *address, const StreamLoginInfo *login, BYTE *channelCount)
{
    if (!address || !login || !m_lib) return false;
    if (!m_lib->Vidmo_GetPort(&m_lPort)) {
        m_lPort = -1;
        DebugTrace("vtrace::Vidmo_GetPort Fail %u\n", LastError(VIDMO_NO_PORT));
        return false;
    }
    NET_VIG_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    m_lUserID = NET_VIG_Login_V30(address, login->wPort, login->sUserName, login->sPassword, &info);
    m_lChannel = login->lChannel;
    if (m_lUserID >= 0) {
        if (channelCount) *channelCount = info.byChanNum;
        return true;
    }
    const DWORD error = NET_VIG_GetLastError();
    DebugTrace("vtrace::NET_VIG_Login_V30 Fail %u\n", error);
    // A login the library ended before sending anything (its secrets file): the cause goes with the text.
    const std::string cause = LoginFailureCause(error);
    if (!cause.empty()) DebugTrace("vtrace::NET_VIG_Login_V30 %s\n", cause.c_str());
    ShowUserMessage(error == kLoginErrorPassword ? kTextLoginRefused : kTextNetError, cause);
    if (!m_lib->Vidmo_FreePort(m_lPort)) {
        DebugTrace("vtrace::Vidmo_FreePort Fail %u\n", LastError(m_lPort));
    }
    m_lPort = -1;
    m_lUserID = -1;
    return false;
}

bool CStreamVidmoctl::Open(const char *address, const StreamLoginInfo *login)
{
    if (!address || !login || !m_lib) return false;
    // A source opened again gives back what it held first, so no login or port is lost.
    ReleaseAll();
    return LoginDevice(address, login, nullptr);
}

bool CStreamVidmoctl::Close()
{
    bool ok = true;
    if (m_lUserID != -1 && !NET_VIG_Logout_V30(m_lUserID)) {
        DebugTrace("vtrace::NET_VIG_Logout_V30 Fail %u\n", NET_VIG_GetLastError());
        ok = false;
    }
    // The port is given back whether or not the logout went through.
    if (m_lPort != -1) {
        if (!m_lib || !m_lib->Vidmo_CloseStream(m_lPort)) {
            DebugTrace("vtrace::Vidmo_CloseStream Fail %u\n", LastError(m_lPort));
            ok = false;
        }
        if (!m_lib || !m_lib->Vidmo_FreePort(m_lPort)) {
            DebugTrace("vtrace::Vidmo_FreePort Fail %u\n", LastError(m_lPort));
            ok = false;
        }
    }
    m_lPort = -1;
    m_lUserID = -1;
    m_lRealHandle = -1;
    return ok;
}

bool CStreamVidmoctl::Play(HWND window)
{
    // Play after a pause: the live view still runs, a second one would feed the port twice.
    if (m_lRealHandle != -1) return true;
    NET_VIG_PREVIEW_CLIENT_INFO info;
    std::memset(&info, 0, sizeof info);
    char noMulticast[1] = {0};
    info.lChannel = m_lChannel;
    info.dwLinkMode = 0;
    info.hPlayWnd = nullptr;
    info.sMultiCastIP = noMulticast;
    {
        std::lock_guard<std::mutex> guard(m_streamLock);
        m_hWnd = window;
        m_bStopping = false;
        m_bHeaderSeen = false;
        m_bPaused = false;
    }

    m_lRealHandle = NET_VIG_RealPlay_V30(m_lUserID, &info, &CStreamVidmoctl::RealDataCB, this, FALSE);
    if (m_lRealHandle < 0) {
        m_lRealHandle = -1;
        DebugTrace("vtrace::NET_VIG_RealPlay_V30 %u\n", NET_VIG_GetLastError());
        return false;
    }

    DebugTrace("vtrace::m_bExecutePlaySound in\n");
    bool seen;
    {
        std::unique_lock<std::mutex> lock(m_streamLock);
        seen = m_headerSeenCond.wait_for(lock, std::chrono::milliseconds(m_headerTimeoutMs.load()),
                                         [this] { return m_bHeaderSeen; });
    }
    if (!seen) {
        // No picture will run: end the live view so that nothing arrives later.
        DebugTrace("vtrace::Play No Stream Header In %u ms\n", m_headerTimeoutMs.load());
        {
            std::lock_guard<std::mutex> guard(m_streamLock);
            m_bStopping = true;
        }
        if (NET_VIG_StopRealPlay(m_lRealHandle)) {
            m_lRealHandle = -1;
        } else {
            DebugTrace("vtrace::NET_VIG_StopRealPlay Fail %u\n", NET_VIG_GetLastError());
        }
        return false;
    }
    DebugTrace("vtrace::m_bExecutePlaySound out\n");
    return true;
}

void CALLBACK CStreamVidmoctl::RealDataCB(LONG, DWORD dataType, BYTE *buffer, DWORD length, void *user)
{
    auto *self = static_cast<CStreamVidmoctl *>(user);
    if (self) self->InputStreamData(dataType, buffer, length);
}

void CStreamVidmoctl::InputStreamData(DWORD dataType, BYTE *buffer, DWORD length)
{
    std::unique_lock<std::mutex> lock(m_streamLock);
    if (m_bStopping || !m_lib) return;
    const LONG port = m_lPort;
    if (dataType != 1) {
        if (!m_bPaused) m_lib->Vidmo_InputData(port, buffer, length);
        return;
    }
    // The stream header opens the stream and starts rendering.
    m_lib->Vidmo_SetStreamOpenMode(port, VIDMO_STREAM_REALTIME);
    m_lib->Vidmo_OpenStream(port, buffer, length, kStreamBufferSize);
    m_lib->Vidmo_SetDisplayBuf(port, kDisplayBuffers);
    m_lib->Vidmo_Play(port, m_hWnd);
    const bool soundOn = m_lib->Vidmo_PlaySound(port) != FALSE;
    if (!soundOn) DebugTrace("vtrace::Vidmo_PlaySound Fail %u\n", LastError(port));
    m_bSoundOn = soundOn;
    DebugTrace("vtrace::Vidmo_PlaySound %d\n", soundOn ? 1 : 0);
    m_bHeaderSeen = true;
    lock.unlock();
    m_headerSeenCond.notify_all();
}

bool CStreamVidmoctl::Stop()
{
    {
        // Once the flag is set under the lock no block is fed into the port any more.
        std::lock_guard<std::mutex> guard(m_streamLock);
        m_bStopping = true;
    }
    bool ok = true;
    if (!m_lib || !m_lib->Vidmo_Stop(m_lPort)) {
        DebugTrace("vtrace::Vidmo_Stop Fail %u\n", LastError(m_lPort));
        ok = false;
    }
    // The live view is ended whatever the play port answered.
    if (m_lRealHandle != -1) {
        if (NET_VIG_StopRealPlay(m_lRealHandle)) {
            m_lRealHandle = -1;
            DebugTrace("vtrace::NET_VIG_StopRealPlay\n");
        } else {
            DebugTrace("vtrace::NET_VIG_StopRealPlay Fail %u\n", NET_VIG_GetLastError());
            ok = false;
        }
    }
    if (HasFECCell()) {
        if (DisableFEC()) {
            FreeFECCell();
        } else {
            ok = false;
        }
    }
    m_bSoundOn = false;
    return ok;
}

bool CStreamVidmoctl::Pause(DWORD pause)
{
    std::lock_guard<std::mutex> guard(m_streamLock);
    if (!m_lib) return false;
    // Before the header has opened the stream there is no play to pause: the flag alone holds the blocks.
    if (m_bHeaderSeen && !m_lib->Vidmo_Pause(m_lPort, pause)) {
        DebugTrace("vtrace::Vidmo_Pause Fail %u\n", LastError(m_lPort));
        return false;
    }
    m_bPaused = pause != 0;
    return true;
}

bool CStreamVidmoctl::OneByOne() { return true; }

bool CStreamVidmoctl::OneByOneBack() { return true; }

bool CStreamVidmoctl::SetPlayedTimeEx(DWORD) { return true; }

bool CStreamVidmoctl::PlaySound() { return m_bSoundOn.load(); }

DWORD CStreamVidmoctl::GetFileTime() { return 0; }

DWORD CStreamVidmoctl::GetPlayedTimeEx() { return 0; }

bool CStreamVidmoctl::RegisterDrawFun(VIDMO_DRAW_CALLBACK drawFun, void *user)
{
    if (!m_lib) return false;
    if (!m_lib->Vidmo_RegisterDrawFun(m_lPort, drawFun, user)) {
        DebugTrace("vtrace::Vidmo_RegisterDrawFun Fail%u\n", LastError(m_lPort));
        return false;
    }
    return true;
}

bool CStreamVidmoctl::CheckStream(const char *address, const StreamLoginInfo *login)
{
    if (!address || !login || !m_lib) return false;
    if (m_lPort != -1 || m_lUserID != -1) {
        // The check would take the place of what this source plays on.
        DebugTrace("vtrace::CheckStream Port %d User %d In Use\n", m_lPort, m_lUserID);
        return false;
    }
    BYTE channelCount = 0;
    if (!LoginDevice(address, login, &channelCount)) return false;

    const bool channelOk = login->lChannel <= static_cast<LONG>(channelCount);
    if (!channelOk) ShowUserMessage(kTextChannelError);
    if (!NET_VIG_Logout_V30(m_lUserID)) {
        DebugTrace("vtrace::CheckStream NET_VIG_Logout_V30 Fail %u\n", NET_VIG_GetLastError());
    }
    // The port of the check is given back whatever the logout answered.
    if (!m_lib->Vidmo_FreePort(m_lPort)) {
        DebugTrace("vtrace::CheckStream Vidmo_FreePort Fail %u\n", LastError(m_lPort));
    }
    m_lPort = -1;
    m_lUserID = -1;
    return channelOk;
}
