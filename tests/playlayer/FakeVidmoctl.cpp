// Scripted play-control library for the play-layer tests (see FakeVidmoctlControl.h).
#include "FakeVidmoctlControl.h"
#include "Vidmoctl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// C linkage keeps the names unmangled and default visibility keeps them exported even in a build
// that hides symbols; a dlsym lookup by plain name needs both.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Everything the scripting functions and the entry points share; `lock` guards all the other
// fields. Both maps are keyed by entry-point name, and a missing key means the default answer. The
// three end fields are written together, so they describe one registration.
struct FakeState {
    std::mutex lock;
    std::vector<std::string> calls;
    std::map<std::string, BOOL> results;
    std::map<std::string, DWORD> values;
    float pointX = 0.0f;
    float pointY = 0.0f;
    VIDMO_FILE_CALLBACK endCallback = nullptr;
    void *endUser = nullptr;
    LONG endPort = -1;
};

FakeState &State()
{
    // A local static is built on first use, safely even when threads race for it. It lives as long
    // as the loaded library, so scripts and records carry over from test to test until
    // FakeVidmo_Reset.
    static FakeState state;
    return state;
}

void Record(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char *format, ...)
{
    // Formatting happens before the lock is taken. A line is cut at 511 characters, which a long
    // file path can reach.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.emplace_back(text);
}

// Takes and releases the lock itself, as Record and Value do. An entry point can call them one
// after another, but not while holding the lock, since std::mutex is not recursive.
BOOL Result(const char *name)
{
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.results.find(name);
    return it == s.results.end() ? TRUE : it->second;
}

// The caller passes the default, so it stands beside its use in the entry point. A scripted 0
// counts as an answer and is not replaced by the fallback.
DWORD Value(const char *name, DWORD fallback)
{
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.values.find(name);
    return it == s.values.end() ? fallback : it->second;
}

} // namespace

// ---- scripting --------------------------------------------------------------------------------------

FAKE_EXPORT void FakeVidmo_Reset(void)
{
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.clear();
    s.results.clear();
    s.values.clear();
    s.pointX = s.pointY = 0.0f;
    // The registration goes too, so FakeVidmo_FireFileEnd answers FALSE until a new callback is
    // set.
    s.endCallback = nullptr;
    s.endUser = nullptr;
    s.endPort = -1;
}

FAKE_EXPORT void FakeVidmo_SetResult(const char *name, BOOL result)
{
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Overwrites an earlier script for the same name and holds until the next one or a reset. The
    // name must match the entry point's spelling exactly, because Result looks it up as text.
    s.results[name] = result;
}

FAKE_EXPORT void FakeVidmo_SetValue(const char *name, DWORD value)
{
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.values[name] = value;
}

FAKE_EXPORT void FakeVidmo_SetPoint(float x, float y)
{
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.pointX = x;
    s.pointY = y;
}

FAKE_EXPORT int FakeVidmo_CallCount(void)
{
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<int>(s.calls.size());
}

FAKE_EXPORT BOOL FakeVidmo_GetCall(int index, char *text, size_t size)
{
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (index < 0 || static_cast<size_t>(index) >= s.calls.size() || !text || size == 0) return FALSE;
    // The "%s" keeps a percent sign in a recorded path from being read as a format. Text that does
    // not fit is cut and terminated; when the answer is FALSE the buffer is left alone.
    std::snprintf(text, size, "%s", s.calls[static_cast<size_t>(index)].c_str());
    return TRUE;
}

FAKE_EXPORT BOOL FakeVidmo_FireFileEnd(void)
{
    VIDMO_FILE_CALLBACK callback;
    void *user;
    LONG port;
    {
        // The registration is copied under the lock and called after its release. A callback that
        // enters any recording Vidmo_ function needs the same lock, so holding it across the call
        // would deadlock.
        FakeState &s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        callback = s.endCallback;
        user = s.endUser;
        port = s.endPort;
    }
    if (!callback) return FALSE;
    // Joining means the callback's effects are visible to the test on return. The callback must
    // therefore not wait for the thread that called this function.
    std::thread playThread([=] { callback(port, user); });
    playThread.join();
    return TRUE;
}

// ---- the library's entry points ---------------------------------------------------------------------

FAKE_EXPORT BOOL Vidmo_GetPort(LONG *pPort)
{
    // The call is recorded before its result is looked up, so scripted failures show up in the
    // record as well.
    Record("Vidmo_GetPort");
    const BOOL ok = Result("Vidmo_GetPort");
    // The port is written only on success. No ports are tracked: repeated calls hand out the same
    // number, 5 or whatever FakeVidmo_SetValue last gave.
    if (ok && pPort) *pPort = static_cast<LONG>(Value("Vidmo_GetPort", 5));
    return ok;
}

FAKE_EXPORT BOOL Vidmo_FreePort(LONG nPort)
{
    Record("Vidmo_FreePort %d", nPort);
    return Result("Vidmo_FreePort");
}

FAKE_EXPORT DWORD Vidmo_GetLastError(LONG nPort)
{
    Record("Vidmo_GetLastError %d", nPort);
    // The error is scripted on its own. Making another call fail with FakeVidmo_SetResult does not
    // change it, so a test that needs both sets both.
    return Value("Vidmo_GetLastError", VIDMO_ERR_NONE);
}

FAKE_EXPORT BOOL Vidmo_OpenFile(LONG nPort, const char *sFileName)
{
    // Passing null to %s is undefined, so a null name is recorded as text.
    Record("Vidmo_OpenFile %d %s", nPort, sFileName ? sFileName : "(null)");
    return Result("Vidmo_OpenFile");
}

FAKE_EXPORT BOOL Vidmo_CloseFile(LONG nPort)
{
    Record("Vidmo_CloseFile %d", nPort);
    return Result("Vidmo_CloseFile");
}

FAKE_EXPORT DWORD Vidmo_GetFileTime(LONG nPort)
{
    Record("Vidmo_GetFileTime %d", nPort);
    return Value("Vidmo_GetFileTime", 0);
}

FAKE_EXPORT BOOL Vidmo_SetFileRefCallBack(LONG nPort, VIDMO_FILE_CALLBACK pfnCallBack, void *pUser)
{
    // This callback is recorded but not stored; FakeVidmo_FireFileEnd runs only the one given to
    // Vidmo_SetFileEndCallback.
    Record("Vidmo_SetFileRefCallBack %d %s %p", nPort, pfnCallBack ? "cb" : "null", pUser);
    return Result("Vidmo_SetFileRefCallBack");
}

FAKE_EXPORT BOOL Vidmo_SetFileEndCallback(LONG nPort, VIDMO_FILE_CALLBACK pfnCallBack, void *pUser)
{
    Record("Vidmo_SetFileEndCallback %d %s %p", nPort, pfnCallBack ? "cb" : "null", pUser);
    const BOOL ok = Result("Vidmo_SetFileEndCallback");
    // A scripted failure keeps the earlier registration in place. A successful call with a null
    // callback removes it, after which FakeVidmo_FireFileEnd answers FALSE.
    if (ok) {
        FakeState &s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        s.endCallback = pfnCallBack;
        s.endUser = pUser;
        s.endPort = nPort;
    }
    return ok;
}

FAKE_EXPORT BOOL Vidmo_SetStreamOpenMode(LONG nPort, DWORD nMode)
{
    Record("Vidmo_SetStreamOpenMode %d %u", nPort, nMode);
    return Result("Vidmo_SetStreamOpenMode");
}

// The data pointer is neither read nor recorded, only the sizes: port 5 with 40 bytes and a pool
// of 1024 gives "Vidmo_OpenStream 5 40 1024".
FAKE_EXPORT BOOL Vidmo_OpenStream(LONG nPort, const BYTE *, DWORD nSize, DWORD nBufPoolSize)
{
    Record("Vidmo_OpenStream %d %u %u", nPort, nSize, nBufPoolSize);
    return Result("Vidmo_OpenStream");
}

FAKE_EXPORT BOOL Vidmo_CloseStream(LONG nPort)
{
    Record("Vidmo_CloseStream %d", nPort);
    return Result("Vidmo_CloseStream");
}

FAKE_EXPORT BOOL Vidmo_InputData(LONG nPort, const BYTE *, DWORD nSize)
{
    Record("Vidmo_InputData %d %u", nPort, nSize);
    return Result("Vidmo_InputData");
}

FAKE_EXPORT BOOL Vidmo_Play(LONG nPort, HWND hWnd)
{
    Record("Vidmo_Play %d %p", nPort, static_cast<void *>(hWnd));
    return Result("Vidmo_Play");
}

// Defines an entry point that takes only a port. Stringizing the name keeps the exported symbol,
// the recorded text and the script key identical: Vidmo_Stop on port 5 records "Vidmo_Stop 5".
#define FAKE_PORT_CALL(name)                      \
    FAKE_EXPORT BOOL name(LONG nPort)             \
    {                                             \
        Record(#name " %d", nPort);               \
        return Result(#name);                     \
    }
FAKE_PORT_CALL(Vidmo_Stop)
FAKE_PORT_CALL(Vidmo_OneByOne)
FAKE_PORT_CALL(Vidmo_OneByOneBack)
FAKE_PORT_CALL(Vidmo_RefreshPlay)
FAKE_PORT_CALL(Vidmo_PlaySound)
FAKE_PORT_CALL(Vidmo_FEC_Enable)
FAKE_PORT_CALL(Vidmo_FEC_Disable)
#undef FAKE_PORT_CALL

FAKE_EXPORT BOOL Vidmo_Pause(LONG nPort, DWORD nPause)
{
    Record("Vidmo_Pause %d %u", nPort, nPause);
    return Result("Vidmo_Pause");
}

FAKE_EXPORT BOOL Vidmo_SetPlayPos(LONG nPort, float fRelativePos)
{
    // %g drops trailing zeros and keeps six significant digits, so 0.5 is recorded as "0.5" and
    // not "0.500000".
    Record("Vidmo_SetPlayPos %d %g", nPort, static_cast<double>(fRelativePos));
    return Result("Vidmo_SetPlayPos");
}

FAKE_EXPORT BOOL Vidmo_SetPlayedTimeEx(LONG nPort, DWORD nTime)
{
    Record("Vidmo_SetPlayedTimeEx %d %u", nPort, nTime);
    return Result("Vidmo_SetPlayedTimeEx");
}

FAKE_EXPORT DWORD Vidmo_GetPlayedTimeEx(LONG nPort)
{
    Record("Vidmo_GetPlayedTimeEx %d", nPort);
    return Value("Vidmo_GetPlayedTimeEx", 0);
}

FAKE_EXPORT BOOL Vidmo_SetDisplayBuf(LONG nPort, DWORD nNum)
{
    Record("Vidmo_SetDisplayBuf %d %u", nPort, nNum);
    return Result("Vidmo_SetDisplayBuf");
}

FAKE_EXPORT BOOL Vidmo_RegisterDrawFun(LONG nPort, VIDMO_DRAW_CALLBACK pfnDrawFun, void *pUser)
{
    Record("Vidmo_RegisterDrawFun %d %s %p", nPort, pfnDrawFun ? "cb" : "null", pUser);
    return Result("Vidmo_RegisterDrawFun");
}

FAKE_EXPORT BOOL Vidmo_SetVolume(LONG nPort, WORD nVolume)
{
    Record("Vidmo_SetVolume %d %u", nPort, static_cast<unsigned>(nVolume));
    return Result("Vidmo_SetVolume");
}

FAKE_EXPORT BOOL Vidmo_FEC_GetPort(LONG nPort, LONG *pSubPort, DWORD nPlaceType, DWORD nCorrectType)
{
    // The correction type is recorded in hexadecimal and the placing in decimal: 256 appears as
    // 0x100.
    Record("Vidmo_FEC_GetPort %d %u 0x%x", nPort, nPlaceType, nCorrectType);
    const BOOL ok = Result("Vidmo_FEC_GetPort");
    // Successive calls get the same sub-port unless the test scripts a new value between them.
    if (ok && pSubPort) *pSubPort = static_cast<LONG>(Value("Vidmo_FEC_GetPort", 1));
    return ok;
}

FAKE_EXPORT BOOL Vidmo_FEC_DelPort(LONG nPort, LONG nSubPort)
{
    Record("Vidmo_FEC_DelPort %d %d", nPort, nSubPort);
    return Result("Vidmo_FEC_DelPort");
}

FAKE_EXPORT BOOL Vidmo_FEC_SetParam(LONG nPort, LONG nSubPort, VIDMO_FEC_PARAM *pPara)
{
    // Of the whole structure only the update type is recorded, and a null pointer is recorded as
    // 0.
    Record("Vidmo_FEC_SetParam %d %d %u", nPort, nSubPort, pPara ? pPara->nUpdateType : 0u);
    return Result("Vidmo_FEC_SetParam");
}

FAKE_EXPORT BOOL Vidmo_FEC_GetParam(LONG nPort, LONG nSubPort, VIDMO_FEC_PARAM *pPara)
{
    Record("Vidmo_FEC_GetParam %d %d", nPort, nSubPort);
    const BOOL ok = Result("Vidmo_FEC_GetParam");
    if (ok && pPara) {
        // The answer is built afresh each time: all zero except the sub-port and a zoom of 0.5.
        // Values given to Vidmo_FEC_SetParam do not come back, and a failed call leaves the
        // caller's structure as it was.
        std::memset(pPara, 0, sizeof *pPara);
        pPara->nSubPort = nSubPort;
        pPara->fZoom = 0.5f;
    }
    return ok;
}

FAKE_EXPORT BOOL Vidmo_FEC_SetWnd(LONG nPort, LONG nSubPort, HWND hWnd)
{
    Record("Vidmo_FEC_SetWnd %d %d %p", nPort, nSubPort, static_cast<void *>(hWnd));
    return Result("Vidmo_FEC_SetWnd");
}

FAKE_EXPORT BOOL Vidmo_FEC_SetCallBack(LONG nPort, LONG nSubPort, VIDMO_FEC_DRAW_CALLBACK pfnCallBack, void *pUser)
{
    Record("Vidmo_FEC_SetCallBack %d %d %s %p", nPort, nSubPort, pfnCallBack ? "cb" : "null", pUser);
    return Result("Vidmo_FEC_SetCallBack");
}

FAKE_EXPORT BOOL Vidmo_FEC_Scan(LONG nPort, LONG nSubPort, float fStep, float *pX, float *pY, DWORD nPlaceType)
{
    Record("Vidmo_FEC_Scan %d %d %g %u", nPort, nSubPort, static_cast<double>(fStep), nPlaceType);
    const BOOL ok = Result("Vidmo_FEC_Scan");
    // The lock is taken only after Result has released it. Reading both coordinates under one lock
    // keeps them from the same FakeVidmo_SetPoint call; either output may be null.
    if (ok) {
        FakeState &s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        if (pX) *pX = s.pointX;
        if (pY) *pY = s.pointY;
    }
    return ok;
}

#ifndef FAKE_DROP_Vidmo_FEC_PTZ2Window
// A build that defines FAKE_DROP_Vidmo_FEC_PTZ2Window leaves this symbol out, so a dlsym lookup of
// it in that library finds nothing.
FAKE_EXPORT BOOL Vidmo_FEC_PTZ2Window(LONG nPort, LONG nSubPort, float fPTZX, float fPTZY, float fStartX,
                                      float fStartY, float fCurX, float fCurY, float *pX, float *pY)
{
    Record("Vidmo_FEC_PTZ2Window %d %d %g %g %g %g %g %g", nPort, nSubPort, static_cast<double>(fPTZX),
           static_cast<double>(fPTZY), static_cast<double>(fStartX), static_cast<double>(fStartY),
           static_cast<double>(fCurX), static_cast<double>(fCurY));
    const BOOL ok = Result("Vidmo_FEC_PTZ2Window");
    // The inputs are recorded but do not affect the answer: after FakeVidmo_SetPoint(0.3, 0.7) any
    // drag yields that point. On failure the outputs keep their old values.
    if (ok) {
        FakeState &s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        if (pX) *pX = s.pointX;
        if (pY) *pY = s.pointY;
    }
    return ok;
}
#endif
