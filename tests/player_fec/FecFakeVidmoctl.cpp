// Scripted play-control library of the view-controller tests (see FecFakeControl.h).
#include "FecFakeControl.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Plays the part of the play-control library over a single state guarded by one mutex. A typical
// entry point writes its arguments to the call list, looks up its scripted result and, if that is
// not FALSE, takes the lock again to read or change the sub-ports. The FecFake_ functions script
// the results and read the same state back. Record and Result take the lock themselves and the
// mutex is not recursive, so both have to be called before a function takes its own guard.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct SubPort {
    // The circle, the sub-port number and the update flags in here are not kept up to date;
    // FillBlock puts them in when a block is handed out.
    VIDMO_FEC_PARAM block{};
    HWND window = nullptr;
    bool hasCallback = false;
};

struct FakeState {
    std::mutex lock;
    // Notified after every recorded call and waited on in FecFake_WaitCalls, together with the
    // lock above.
    std::condition_variable recorded;
    std::vector<std::string> calls;
    // Holds only the names a test has scripted; a name that is missing counts as success.
    std::map<std::string, BOOL> results;
    float pointX = 0.0f;
    float pointY = 0.0f;
    std::map<LONG, SubPort> subs;
    LONG nextSub = 1;
    // In the order left, right, top, bottom. There is one circle for all sub-ports, so a change
    // made through one of them shows in the block of every other.
    float circle[4] = {0.1f, 0.9f, 0.1f, 0.9f};
};

FakeState &State()
{
    // Built on the first call. The language makes this initialisation happen once even when two
    // threads arrive together.
    static FakeState state;
    return state;
}

// Records with the state lock held by the caller.
void RecordLocked(FakeState &s, const char *format, va_list args)
{
    // A longer record, for example one with a very long file name, is cut to 511 characters.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    s.calls.emplace_back(text);
    s.recorded.notify_all();
}

// The attribute lets the compiler check the arguments of each call against its format string,
// which a plain variadic function would not get.
void Record(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char *format, ...)
{
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    va_list args;
    va_start(args, format);
    RecordLocked(s, format, args);
    va_end(args);
}

BOOL Result(const char *name)
{
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Uses find because operator[] would add the missing name with the value 0, and the entry
    // point would then fail instead of succeed.
    const auto it = s.results.find(name);
    return it == s.results.end() ? TRUE : it->second;
}

// A float passed to a variadic function becomes a double anyway; this spells the conversion out
// for the %g arguments.
double D(float value) { return static_cast<double>(value); }

// The caller holds the state lock. The stored block is copied first and the shared values are laid
// over it, so the order of the two steps matters.
void FillBlock(FakeState &s, LONG sub, const SubPort &port, VIDMO_FEC_PARAM *out)
{
    *out = port.block;
    // A block that was just read names no field to update, so a caller has to set the flags before
    // handing it back to Vidmo_FEC_SetParam.
    out->nUpdateType = 0;
    out->fCircleLeft = s.circle[0];
    out->fCircleRight = s.circle[1];
    out->fCircleTop = s.circle[2];
    out->fCircleBottom = s.circle[3];
    out->nSubPort = sub;
}

} // namespace

// ---- scripting --------------------------------------------------------------------------------------

FAKE_EXPORT void FecFake_Reset(void)
{
    // The state lives as long as the loaded library, so whatever one test scripted or recorded
    // stays until this call puts back the starting values, including the sub-port numbering from
    // 1.
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.clear();
    s.results.clear();
    s.pointX = s.pointY = 0.0f;
    s.subs.clear();
    s.nextSub = 1;
    const float circle[4] = {0.1f, 0.9f, 0.1f, 0.9f};
    std::memcpy(s.circle, circle, sizeof circle);
}

FAKE_EXPORT void FecFake_SetResult(const char *name, BOOL result)
{
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // The name is not checked: one that no entry point looks up is stored and has no effect. A
    // second call for the same name replaces the first.
    s.results[name] = result;
}

FAKE_EXPORT void FecFake_SetPoint(float x, float y)
{
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.pointX = x;
    s.pointY = y;
}

FAKE_EXPORT int FecFake_CallCount(void)
{
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<int>(s.calls.size());
}

FAKE_EXPORT BOOL FecFake_GetCall(int index, char *text, size_t size)
{
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (index < 0 || static_cast<size_t>(index) >= s.calls.size() || !text || size == 0) return FALSE;
    // A text that does not fit is cut to size - 1 characters and still ends with a zero.
    std::snprintf(text, size, "%s", s.calls[static_cast<size_t>(index)].c_str());
    return TRUE;
}

FAKE_EXPORT BOOL FecFake_WaitCalls(const char *prefix, int count, int timeoutMs)
{
    FakeState &s = State();
    std::unique_lock<std::mutex> lock(s.lock);
    // A null prefix is treated as empty and so matches every call.
    const std::string p = prefix ? prefix : "";
    auto enough = [&] {
        // Counts the whole list again at each wake-up, so calls recorded before the wait began
        // count too: with two matches already there and a count of 2, the wait returns at once.
        int n = 0;
        for (const std::string &call : s.calls)
            if (call.rfind(p, 0) == 0) ++n;
        return n >= count;
    };
    // The lock is released while waiting, otherwise no entry point could record. On time-out the
    // condition is tested once more and its value is the result.
    return s.recorded.wait_for(lock, std::chrono::milliseconds(timeoutMs), enough) ? TRUE : FALSE;
}

FAKE_EXPORT BOOL FecFake_GetSub(LONG subPort, VIDMO_FEC_PARAM *block, HWND *window, BOOL *hasCallback)
{
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.subs.find(subPort);
    if (it == s.subs.end()) return FALSE;
    // Each output is optional; a null pointer skips it.
    if (block) FillBlock(s, subPort, it->second, block);
    if (window) *window = it->second.window;
    if (hasCallback) *hasCallback = it->second.hasCallback ? TRUE : FALSE;
    return TRUE;
}

// ---- the library's entry points ---------------------------------------------------------------------

FAKE_EXPORT BOOL Vidmo_GetPort(LONG *pPort)
{
    Record("Vidmo_GetPort");
    const BOOL ok = Result("Vidmo_GetPort");
    // On a scripted failure the caller's variable is left as it was.
    if (ok && pPort) *pPort = 7;
    return ok;
}

// Reports no error even after a call that was scripted to fail, and leaves no record.
FAKE_EXPORT DWORD Vidmo_GetLastError(LONG) { return VIDMO_ERR_NONE; }

// The macro turns the name into text for both the record and the result lookup, so the two cannot
// differ. For Vidmo_Stop on port 7 the record is "Vidmo_Stop 7".
#define FAKE_PORT_CALL(name)          \
    FAKE_EXPORT BOOL name(LONG nPort) \
    {                                 \
        Record(#name " %d", nPort);   \
        return Result(#name);         \
    }
FAKE_PORT_CALL(Vidmo_FreePort)
FAKE_PORT_CALL(Vidmo_CloseFile)
FAKE_PORT_CALL(Vidmo_CloseStream)
FAKE_PORT_CALL(Vidmo_Stop)
FAKE_PORT_CALL(Vidmo_OneByOne)
FAKE_PORT_CALL(Vidmo_OneByOneBack)
FAKE_PORT_CALL(Vidmo_RefreshPlay)
FAKE_PORT_CALL(Vidmo_PlaySound)
FAKE_PORT_CALL(Vidmo_FEC_Disable)
#undef FAKE_PORT_CALL

FAKE_EXPORT BOOL Vidmo_FEC_Enable(LONG nPort)
{
    Record("Vidmo_FEC_Enable %d", nPort);
    const BOOL ok = Result("Vidmo_FEC_Enable");
    if (ok) {
        FakeState &s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        // Only enabling drops the old set. Vidmo_FEC_Disable leaves the sub-ports in place, so a
        // test can still read their state after the correction was turned off.
        s.subs.clear();
        s.nextSub = 1;
    }
    return ok;
}

FAKE_EXPORT BOOL Vidmo_OpenFile(LONG nPort, const char *sFileName)
{
    Record("Vidmo_OpenFile %d %s", nPort, sFileName ? sFileName : "(null)");
    return Result("Vidmo_OpenFile");
}

FAKE_EXPORT DWORD Vidmo_GetFileTime(LONG nPort)
{
    Record("Vidmo_GetFileTime %d", nPort);
    return 3;
}

// Neither the callback nor its context is kept, so this library never calls back into the player.
FAKE_EXPORT BOOL Vidmo_SetFileRefCallBack(LONG nPort, VIDMO_FILE_CALLBACK, void *)
{
    Record("Vidmo_SetFileRefCallBack %d", nPort);
    return Result("Vidmo_SetFileRefCallBack");
}

FAKE_EXPORT BOOL Vidmo_SetFileEndCallback(LONG nPort, VIDMO_FILE_CALLBACK, void *)
{
    Record("Vidmo_SetFileEndCallback %d", nPort);
    return Result("Vidmo_SetFileEndCallback");
}

FAKE_EXPORT BOOL Vidmo_SetStreamOpenMode(LONG nPort, DWORD nMode)
{
    Record("Vidmo_SetStreamOpenMode %d %u", nPort, nMode);
    return Result("Vidmo_SetStreamOpenMode");
}

// The header bytes are not looked at; only the two sizes reach the record.
FAKE_EXPORT BOOL Vidmo_OpenStream(LONG nPort, const BYTE *, DWORD nSize, DWORD nBufPoolSize)
{
    Record("Vidmo_OpenStream %d %u %u", nPort, nSize, nBufPoolSize);
    return Result("Vidmo_OpenStream");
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

FAKE_EXPORT BOOL Vidmo_Pause(LONG nPort, DWORD nPause)
{
    Record("Vidmo_Pause %d %u", nPort, nPause);
    return Result("Vidmo_Pause");
}

FAKE_EXPORT BOOL Vidmo_SetPlayPos(LONG nPort, float fRelativePos)
{
    Record("Vidmo_SetPlayPos %d %g", nPort, D(fRelativePos));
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
    return 0;
}

FAKE_EXPORT BOOL Vidmo_SetDisplayBuf(LONG nPort, DWORD nNum)
{
    Record("Vidmo_SetDisplayBuf %d %u", nPort, nNum);
    return Result("Vidmo_SetDisplayBuf");
}

FAKE_EXPORT BOOL Vidmo_RegisterDrawFun(LONG nPort, VIDMO_DRAW_CALLBACK pfnDrawFun, void *)
{
    Record("Vidmo_RegisterDrawFun %d %s", nPort, pfnDrawFun ? "cb" : "null");
    return Result("Vidmo_RegisterDrawFun");
}

FAKE_EXPORT BOOL Vidmo_SetVolume(LONG nPort, WORD nVolume)
{
    Record("Vidmo_SetVolume %d %u", nPort, static_cast<unsigned>(nVolume));
    return Result("Vidmo_SetVolume");
}

FAKE_EXPORT BOOL Vidmo_FEC_GetPort(LONG nPort, LONG *pSubPort, DWORD nPlaceType, DWORD nCorrectType)
{
    // The result is looked up before the guard, and the record is written last because it contains
    // the number given out.
    const BOOL ok = Result("Vidmo_FEC_GetPort");
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Stays -1 in the record when the call is refused or there is nowhere to write the number; no
    // sub-port is created then.
    LONG sub = -1;
    if (ok && pSubPort) {
        sub = s.nextSub++;
        SubPort &port = s.subs[sub];
        port.block.nPlaceType = nPlaceType;
        port.block.nCorrectType = nCorrectType;
        port.block.fPTZX = 0.5f;
        port.block.fPTZY = 0.5f;
        port.block.fZoom = 0.5f;
        *pSubPort = sub;
    }
    char text[128];
    // The first request after enabling, on port 7 with placing type 3 and correction type 0x100,
    // reads "Vidmo_FEC_GetPort 7 3 0x100 -> 1".
    std::snprintf(text, sizeof text, "Vidmo_FEC_GetPort %d %u 0x%x -> %d", nPort, nPlaceType, nCorrectType, sub);
    s.calls.emplace_back(text);
    // Stored and notified by hand, since Record would try to take the lock this function already
    // holds.
    s.recorded.notify_all();
    return ok;
}

FAKE_EXPORT BOOL Vidmo_FEC_DelPort(LONG nPort, LONG nSubPort)
{
    Record("Vidmo_FEC_DelPort %d %d", nPort, nSubPort);
    // The sub-port stays in the map, so its state can still be read after this call.
    return Result("Vidmo_FEC_DelPort");
}

FAKE_EXPORT BOOL Vidmo_FEC_SetParam(LONG nPort, LONG nSubPort, VIDMO_FEC_PARAM *p)
{
    // Tested before recording, because the record reads the fields of the block; a null block
    // leaves no trace in the call list.
    if (!p) return FALSE;
    Record("Vidmo_FEC_SetParam %d %d %u %g %g %g %g %g %g %g %g", nPort, nSubPort, p->nUpdateType, D(p->fPTZX),
           D(p->fPTZY), D(p->fZoom), D(p->fWideScanOffset), D(p->fCircleLeft), D(p->fCircleRight),
           D(p->fCircleTop), D(p->fCircleBottom));
    // The attempt is already recorded at this point, so a test sees a refused push while the
    // sub-port keeps its old values.
    if (!Result("Vidmo_FEC_SetParam")) return FALSE;
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.subs.find(nSubPort);
    // An unknown sub-port ends the call before the circle is touched, although the circle belongs
    // to the whole set.
    if (it == s.subs.end()) return FALSE;
    VIDMO_FEC_PARAM &b = it->second.block;
    // The flags are independent of each other. With only the position flag set, zoom, offset and
    // circle stay as they were, whatever the block holds in those fields.
    if (p->nUpdateType & VIDMO_FEC_UPDATE_CIRCLE) {
        s.circle[0] = p->fCircleLeft;
        s.circle[1] = p->fCircleRight;
        s.circle[2] = p->fCircleTop;
        s.circle[3] = p->fCircleBottom;
    }
    if (p->nUpdateType & VIDMO_FEC_UPDATE_ZOOM) b.fZoom = p->fZoom;
    if (p->nUpdateType & VIDMO_FEC_UPDATE_WIDESCAN) b.fWideScanOffset = p->fWideScanOffset;
    if (p->nUpdateType & VIDMO_FEC_UPDATE_PTZ) {
        b.fPTZX = p->fPTZX;
        b.fPTZY = p->fPTZY;
    }
    return TRUE;
}

FAKE_EXPORT BOOL Vidmo_FEC_GetParam(LONG nPort, LONG nSubPort, VIDMO_FEC_PARAM *p)
{
    Record("Vidmo_FEC_GetParam %d %d", nPort, nSubPort);
    if (!Result("Vidmo_FEC_GetParam") || !p) return FALSE;
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.subs.find(nSubPort);
    if (it == s.subs.end()) return FALSE;
    FillBlock(s, nSubPort, it->second, p);
    return TRUE;
}

FAKE_EXPORT BOOL Vidmo_FEC_SetWnd(LONG nPort, LONG nSubPort, HWND hWnd)
{
    Record("Vidmo_FEC_SetWnd %d %d %p", nPort, nSubPort, static_cast<void *>(hWnd));
    if (!Result("Vidmo_FEC_SetWnd")) return FALSE;
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.subs.find(nSubPort);
    if (it == s.subs.end()) return FALSE;
    it->second.window = hWnd;
    return TRUE;
}

FAKE_EXPORT BOOL Vidmo_FEC_SetCallBack(LONG nPort, LONG nSubPort, VIDMO_FEC_DRAW_CALLBACK pfnCallBack, void *)
{
    Record("Vidmo_FEC_SetCallBack %d %d %s", nPort, nSubPort, pfnCallBack ? "cb" : "null");
    if (!Result("Vidmo_FEC_SetCallBack")) return FALSE;
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.subs.find(nSubPort);
    if (it == s.subs.end()) return FALSE;
    // Only whether a callback is set is kept; passing null clears it again.
    it->second.hasCallback = pfnCallBack != nullptr;
    return TRUE;
}

FAKE_EXPORT BOOL Vidmo_FEC_Scan(LONG nPort, LONG nSubPort, float fStep, float *pX, float *pY, DWORD nPlaceType)
{
    Record("Vidmo_FEC_Scan %d %d %g %u", nPort, nSubPort, D(fStep), nPlaceType);
    if (!Result("Vidmo_FEC_Scan")) return FALSE;
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.subs.find(nSubPort);
    // The new position is only returned, not stored, so the caller has to push it with
    // Vidmo_FEC_SetParam before the next scan can go further. From x = 0.72 a step of 0.008 gives
    // 0.728; nothing wraps or limits the value.
    if (it == s.subs.end() || !pX || !pY) return FALSE;
    *pX = it->second.block.fPTZX + fStep;
    *pY = it->second.block.fPTZY;
    return TRUE;
}

FAKE_EXPORT BOOL Vidmo_FEC_PTZ2Window(LONG nPort, LONG nSubPort, float fPTZX, float fPTZY, float fStartX,
                                      float fStartY, float fCurX, float fCurY, float *pX, float *pY)
{
    Record("Vidmo_FEC_PTZ2Window %d %d %g %g %g %g %g %g", nPort, nSubPort, D(fPTZX), D(fPTZY), D(fStartX),
           D(fStartY), D(fCurX), D(fCurY));
    if (!Result("Vidmo_FEC_PTZ2Window")) return FALSE;
    FakeState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // The point comes from FecFake_SetPoint alone. Neither the arguments nor the existence of the
    // sub-port has an influence on it.
    if (pX) *pX = s.pointX;
    if (pY) *pY = s.pointY;
    return TRUE;
}
