// Scripted stand-in for the play-control library, built by the player tests
// in several variants: FAKE_DROP_<name> leaves that one export out.
//
// Every Vidmo_ call is recorded as "<arguments>" under its name; BOOL calls
// answer TRUE unless scripted, value queries answer their scripted value (0
// by default). Vidmo_GetPort hands out the lowest free port of 1024 unless a
// port is scripted. Vidmo_GetLastError answers the scripted code. The
// registered decoded-frame, display and end-of-file callbacks can be run on
// demand with fixed values (see FireDecoded and friends below).
#include "Vidmoctl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

// Exports C-linkage functions that share one FakeState: a test scripts answers through the
// FakePlayCtl_ functions, the player makes its Vidmo_ calls, and the test reads counts and last
// arguments back by function name. A Vidmo_ call is recorded first and takes its answer
// afterwards, so refused calls are counted too. The callback setters store into the port's slot,
// and the Fire functions run what they find there. The state lasts as long as the loaded library,
// so FakePlayCtl_Reset is what separates one test from the next.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Valid port numbers are 0 to 1023; PortOf turns down everything else.
constexpr int kFakePorts = 1024;

// A default-built Port is a free slot without callbacks, so assigning Port() both releases a port
// and forgets what was registered on it.
struct Port {
    bool taken = false;
    VIDMO_DEC_CALLBACK decoded = nullptr;
    VIDMO_DISPLAY_CALLBACK display = nullptr;
    VIDMO_FILE_CALLBACK fileEnd = nullptr;
    // Handed back unchanged as the second argument of the end-of-file callback.
    void *fileEndUser = nullptr;
};

// The maps are keyed by the full export name. A missing key means "not scripted", which differs
// from a scripted FALSE or 0. The play position is kept apart because a fraction would be lost in
// the DWORD map.
struct FakeState {
    // Recursive, so that code already holding the lock may call Record, Result or Value, which
    // take it again.
    std::recursive_mutex lock;
    std::map<std::string, int> counts;
    std::map<std::string, std::string> lastArgs;
    std::map<std::string, BOOL> results;
    std::map<std::string, DWORD> values;
    float playPos = 0.0f;
    Port ports[kFakePorts];
};

// A function-local static is built on first use, and the language makes that construction
// thread-safe, so a call from any thread finds it ready.
FakeState &State() {
    static FakeState state;
    return state;
}

// The attribute has the compiler check the arguments against the format: the format is parameter 2
// and the values start at 3. It sits on a separate declaration because GCC does not take it in
// this place on a definition.
void Record(const char *name, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Record(const char *name, const char *format, ...) {
    // vsnprintf cuts the text at 511 characters and always terminates it, so a very long file name
    // is recorded shortened.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    FakeState &s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.counts[name]++;
    // Only the latest arguments are kept, while the count grows with every call.
    s.lastArgs[name] = text;
}

// Looks the name up with find, so asking never creates an entry. After
// FakePlayCtl_SetResult("Vidmo_Play", FALSE), Vidmo_Play answers FALSE until the result is set
// again or Reset clears it.
BOOL Result(const char *name) {
    FakeState &s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const auto it = s.results.find(name);
    return it == s.results.end() ? TRUE : it->second;
}

// The same lookup for numbers: a scripted 0 is returned as such, and the fallback applies only
// when nothing was scripted.
DWORD Value(const char *name, DWORD fallback = 0) {
    FakeState &s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const auto it = s.values.find(name);
    return it == s.values.end() ? fallback : it->second;
}

// The result points into the shared state and stays valid as long as the library is loaded. Ports
// -1 and 1024 give null, so callers must test it before use.
Port *PortOf(LONG port) {
    if (port < 0 || port >= kFakePorts) return nullptr;
    return &State().ports[port];
}

// Keeps the low 32 bits of a pointer so that it can be printed with %#x. A handle of 0x1234 prints
// as 0x1234 and null as plain 0; two pointers that differ only in their upper half print alike.
unsigned Low(const void *p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// ---- scripting ------------------------------------------------------------------------------------

FAKE_EXPORT void FakePlayCtl_Reset(void) {
    FakeState &s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.counts.clear();
    s.lastArgs.clear();
    s.results.clear();
    s.values.clear();
    s.playPos = 0.0f;
    // Frees every port as well, so the next Vidmo_GetPort starts again at 0. The fields are
    // cleared one by one because a state holding a mutex cannot be assigned.
    for (Port &p : s.ports) p = Port();
}

// The name is not checked. It takes effect only for functions that consult Result; Vidmo_FreePort,
// for example, answers TRUE whatever is scripted.
FAKE_EXPORT void FakePlayCtl_SetResult(const char *name, BOOL result) {
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    State().results[name] = result;
}

// For Vidmo_GetPort a value also replaces the search for a free port.
FAKE_EXPORT void FakePlayCtl_SetValue(const char *name, DWORD value) {
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    State().values[name] = value;
}

FAKE_EXPORT void FakePlayCtl_SetPlayPos(float position) {
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    State().playPos = position;
}

// Calls that answered FALSE are included, because recording comes before the answer.
FAKE_EXPORT int FakePlayCtl_CallCount(const char *name) {
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    const auto it = State().counts.find(name);
    return it == State().counts.end() ? 0 : it->second;
}

// The arguments of the last call of the name ("" when it was not called).
FAKE_EXPORT void FakePlayCtl_LastArgs(const char *name, char *text, size_t size) {
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    const auto it = State().lastArgs.find(name);
    // Copying through "%s" keeps a percent sign in a recorded file name from being read as a
    // format. Text longer than the caller's buffer is cut and still terminated.
    std::snprintf(text, size, "%s", it == State().lastArgs.end() ? "" : it->second.c_str());
}

// Runs the port's decoded-frame callback with (port, buffer, 11, info, 4, 5); FALSE when none is set.
FAKE_EXPORT BOOL FakePlayCtl_FireDecoded(LONG port, char *buffer, VIDMO_FRAME_INFO *info) {
    Port *p = PortOf(port);
    if (!p || !p->decoded) return FALSE;
    // The fixed numbers differ from one another, so a receiver that swaps or drops an argument
    // gives itself away.
    p->decoded(port, buffer, 11, info, 4, 5);
    return TRUE;
}

// Runs the port's display callback with (port, buffer, 21, 22, 23, 24, 25, 26); FALSE when none is set.
FAKE_EXPORT BOOL FakePlayCtl_FireDisplay(LONG port, char *buffer) {
    Port *p = PortOf(port);
    if (!p || !p->display) return FALSE;
    p->display(port, buffer, 21, 22, 23, 24, 25, 26);
    return TRUE;
}

// Runs the port's end-of-file callback with the context it was given; FALSE when none is set.
FAKE_EXPORT BOOL FakePlayCtl_FireFileEnd(LONG port) {
    Port *p = PortOf(port);
    if (!p || !p->fileEnd) return FALSE;
    p->fileEnd(port, p->fileEndUser);
    return TRUE;
}

// Runs an end-of-file callback as a library would for a port it does not hold.
FAKE_EXPORT BOOL FakePlayCtl_FireFileEndAs(LONG fromPort, LONG asPort) {
    Port *p = PortOf(fromPort);
    if (!p || !p->fileEnd) return FALSE;
    // The callback is looked up under fromPort but told asPort, which is not checked, so even -1
    // can be reported.
    p->fileEnd(asPort, p->fileEndUser);
    return TRUE;
}

// ---- the play-control functions --------------------------------------------------------------------

#define FAKE_BOOL(name, format, ...)            \
    Record(#name, format, __VA_ARGS__);         \
    return Result(#name)

FAKE_EXPORT LONG Vidmo_GetCaps(void) {
    // An empty text stands for a call without arguments; the call is still counted.
    Record("Vidmo_GetCaps", "%s", "");
    return LONG(Value("Vidmo_GetCaps"));
}
#ifndef FAKE_DROP_Vidmo_GetPort
// A scripted FALSE returns before pPort is written. Otherwise, with ports 0 and 1 taken and 0
// freed again, the next call hands out 0.
FAKE_EXPORT BOOL Vidmo_GetPort(LONG *pPort) {
    Record("Vidmo_GetPort", "%s", "");
    if (!Result("Vidmo_GetPort")) return FALSE;
    FakeState &s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // A scripted port wins over the search. It is not range-checked and its slot is not marked as
    // taken, so the same number is given on each call.
    const auto scripted = s.values.find("Vidmo_GetPort");
    if (scripted != s.values.end()) {
        *pPort = LONG(scripted->second);
        return TRUE;
    }
    for (int i = 0; i < kFakePorts; ++i) {
        if (!s.ports[i].taken) {
            s.ports[i].taken = true;
            *pPort = i;
            return TRUE;
        }
    }
    // Reached when all 1024 ports are taken; pPort keeps the caller's value.
    return FALSE;
}
#endif
FAKE_EXPORT BOOL Vidmo_FreePort(LONG nPort) {
    Record("Vidmo_FreePort", "%d", (int)nPort);
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    // Freeing also drops the port's callbacks, so a later Fire call on it answers FALSE. A number
    // out of range is ignored.
    if (Port *p = PortOf(nPort)) *p = Port();
    return TRUE;
}
#ifndef FAKE_DROP_Vidmo_GetLastError
// A variant built with the matching FAKE_DROP_ define lacks this symbol, which lets a test load a
// library without it.
FAKE_EXPORT DWORD Vidmo_GetLastError(LONG nPort) {
    Record("Vidmo_GetLastError", "%d", (int)nPort);
    // One code serves all ports; the port number is only recorded.
    return Value("Vidmo_GetLastError");
}
#endif
FAKE_EXPORT DWORD Vidmo_GetSdkVersion(void) {
    Record("Vidmo_GetSdkVersion", "%s", "");
    return Value("Vidmo_GetSdkVersion");
}
FAKE_EXPORT BOOL Vidmo_OpenFile(LONG nPort, const char *sFileName) {
    // FAKE_BOOL expands to two statements, the second a return, so it must stand last in a braced
    // body. Port 3 with "a b.mp4" is recorded as "3 a b.mp4", unquoted.
    FAKE_BOOL(Vidmo_OpenFile, "%d %s", (int)nPort, sFileName);
}
FAKE_EXPORT BOOL Vidmo_CloseFile(LONG nPort) { FAKE_BOOL(Vidmo_CloseFile, "%d", (int)nPort); }
FAKE_EXPORT DWORD Vidmo_GetFileTime(LONG nPort) {
    Record("Vidmo_GetFileTime", "%d", (int)nPort);
    return Value("Vidmo_GetFileTime");
}
FAKE_EXPORT DWORD Vidmo_GetFileTotalFrames(LONG nPort) {
    Record("Vidmo_GetFileTotalFrames", "%d", (int)nPort);
    return Value("Vidmo_GetFileTotalFrames");
}
FAKE_EXPORT BOOL Vidmo_SetFileEndCallback(LONG nPort, VIDMO_FILE_CALLBACK pfnCallBack, void *pUser) {
    // Addresses change from run to run, so only whether each pointer was given is recorded.
    Record("Vidmo_SetFileEndCallback", "%d %s %s", (int)nPort, pfnCallBack ? "fn" : "null", pUser ? "ctx" : "null");
    // A refused registration leaves the earlier callback and its context in place.
    if (!Result("Vidmo_SetFileEndCallback")) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    // A port out of range stores nothing, yet the call answers TRUE.
    if (Port *p = PortOf(nPort)) {
        p->fileEnd = pfnCallBack;
        p->fileEndUser = pUser;
    }
    return TRUE;
}
FAKE_EXPORT BOOL Vidmo_SetStreamOpenMode(LONG nPort, DWORD nMode) {
    FAKE_BOOL(Vidmo_SetStreamOpenMode, "%d %u", (int)nPort, (unsigned)nMode);
}
FAKE_EXPORT BOOL Vidmo_OpenStream(LONG nPort, const BYTE *pFileHeadBuf, DWORD nSize, DWORD nBufPoolSize) {
    // The pool size is written in hexadecimal: port 7 with a 40-byte header and a pool of 1048576
    // gives "7 buf 40 0x100000".
    FAKE_BOOL(Vidmo_OpenStream, "%d %s %u %#x", (int)nPort, pFileHeadBuf ? "buf" : "null", (unsigned)nSize,
              (unsigned)nBufPoolSize);
}
FAKE_EXPORT BOOL Vidmo_CloseStream(LONG nPort) { FAKE_BOOL(Vidmo_CloseStream, "%d", (int)nPort); }
FAKE_EXPORT BOOL Vidmo_OpenStreamEx(LONG nPort, const BYTE *pFileHeadBuf, DWORD nSize, DWORD nBufPoolSize) {
    FAKE_BOOL(Vidmo_OpenStreamEx, "%d %s %u %#x", (int)nPort, pFileHeadBuf ? "buf" : "null", (unsigned)nSize,
              (unsigned)nBufPoolSize);
}
FAKE_EXPORT BOOL Vidmo_CloseStreamEx(LONG nPort) { FAKE_BOOL(Vidmo_CloseStreamEx, "%d", (int)nPort); }
FAKE_EXPORT BOOL Vidmo_InputData(LONG nPort, const BYTE *pBuf, DWORD nSize) {
    // The data are neither read nor kept; a test sees just the size and whether a buffer was
    // passed.
    FAKE_BOOL(Vidmo_InputData, "%d %s %u", (int)nPort, pBuf ? "buf" : "null", (unsigned)nSize);
}
FAKE_EXPORT BOOL Vidmo_InputVideoData(LONG nPort, const BYTE *, DWORD nSize) {
    FAKE_BOOL(Vidmo_InputVideoData, "%d %u", (int)nPort, (unsigned)nSize);
}
FAKE_EXPORT BOOL Vidmo_InputAudioData(LONG nPort, const BYTE *pBuf, DWORD nSize) {
    FAKE_BOOL(Vidmo_InputAudioData, "%d %s %u", (int)nPort, pBuf ? "buf" : "null", (unsigned)nSize);
}
FAKE_EXPORT DWORD Vidmo_GetSourceBufferRemain(LONG nPort) {
    Record("Vidmo_GetSourceBufferRemain", "%d", (int)nPort);
    return Value("Vidmo_GetSourceBufferRemain");
}
FAKE_EXPORT BOOL Vidmo_ResetSourceBuffer(LONG nPort) { FAKE_BOOL(Vidmo_ResetSourceBuffer, "%d", (int)nPort); }
FAKE_EXPORT BOOL Vidmo_ResetBuffer(LONG nPort, DWORD nBufType) {
    FAKE_BOOL(Vidmo_ResetBuffer, "%d %u", (int)nPort, (unsigned)nBufType);
}
FAKE_EXPORT BOOL Vidmo_SetSecretKey(LONG nPort, LONG lKeyType, const char *, LONG lKeyLen) {
    // The key itself stays out of the record, which holds only its type and length.
    FAKE_BOOL(Vidmo_SetSecretKey, "%d %d %d", (int)nPort, (int)lKeyType, (int)lKeyLen);
}
// The window passes through Low, so port 0 with a null window is recorded as "0 0".
FAKE_EXPORT BOOL Vidmo_Play(LONG nPort, HWND hWnd) { FAKE_BOOL(Vidmo_Play, "%d %#x", (int)nPort, Low(hWnd)); }
FAKE_EXPORT BOOL Vidmo_Stop(LONG nPort) { FAKE_BOOL(Vidmo_Stop, "%d", (int)nPort); }
FAKE_EXPORT BOOL Vidmo_Pause(LONG nPort, DWORD nPause) {
    FAKE_BOOL(Vidmo_Pause, "%d %u", (int)nPort, (unsigned)nPause);
}
FAKE_EXPORT BOOL Vidmo_Fast(LONG nPort) { FAKE_BOOL(Vidmo_Fast, "%d", (int)nPort); }
FAKE_EXPORT BOOL Vidmo_Slow(LONG nPort) { FAKE_BOOL(Vidmo_Slow, "%d", (int)nPort); }
FAKE_EXPORT BOOL Vidmo_OneByOne(LONG nPort) { FAKE_BOOL(Vidmo_OneByOne, "%d", (int)nPort); }
FAKE_EXPORT BOOL Vidmo_OneByOneBack(LONG nPort) { FAKE_BOOL(Vidmo_OneByOneBack, "%d", (int)nPort); }
#ifndef FAKE_DROP_Vidmo_ReversePlay
FAKE_EXPORT BOOL Vidmo_ReversePlay(LONG nPort) { FAKE_BOOL(Vidmo_ReversePlay, "%d", (int)nPort); }
#endif
FAKE_EXPORT BOOL Vidmo_RefreshPlay(LONG nPort) { FAKE_BOOL(Vidmo_RefreshPlay, "%d", (int)nPort); }
FAKE_EXPORT BOOL Vidmo_SetPlayPos(LONG nPort, float fRelativePos) {
    // Three decimals are kept: 0.5 is recorded as "0.500" and 0.12345 as "0.123". Tests must
    // compare with the rounded text.
    FAKE_BOOL(Vidmo_SetPlayPos, "%d %.3f", (int)nPort, (double)fRelativePos);
}
FAKE_EXPORT float Vidmo_GetPlayPos(LONG nPort) {
    Record("Vidmo_GetPlayPos", "%d", (int)nPort);
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    // Comes from FakePlayCtl_SetPlayPos alone; a Vidmo_SetPlayPos call is recorded but does not
    // move the position.
    return State().playPos;
}
FAKE_EXPORT BOOL Vidmo_SetPlayedTimeEx(LONG nPort, DWORD nTime) {
    FAKE_BOOL(Vidmo_SetPlayedTimeEx, "%d %u", (int)nPort, (unsigned)nTime);
}
FAKE_EXPORT DWORD Vidmo_GetPlayedTime(LONG nPort) {
    Record("Vidmo_GetPlayedTime", "%d", (int)nPort);
    return Value("Vidmo_GetPlayedTime");
}
FAKE_EXPORT DWORD Vidmo_GetPlayedFrames(LONG nPort) {
    Record("Vidmo_GetPlayedFrames", "%d", (int)nPort);
    return Value("Vidmo_GetPlayedFrames");
}
FAKE_EXPORT BOOL Vidmo_GetPictureSize(LONG nPort, LONG *pWidth, LONG *pHeight) {
    Record("Vidmo_GetPictureSize", "%d", (int)nPort);
    // On a refusal width and height keep the caller's values; otherwise every port reports the
    // same 640 by 480.
    if (!Result("Vidmo_GetPictureSize")) return FALSE;
    *pWidth = 640;
    *pHeight = 480;
    return TRUE;
}
FAKE_EXPORT DWORD Vidmo_GetSpecialData(LONG nPort) {
    Record("Vidmo_GetSpecialData", "%d", (int)nPort);
    return Value("Vidmo_GetSpecialData");
}
FAKE_EXPORT BOOL Vidmo_GetSystemTime(LONG nPort, VIDMO_SYSTEM_TIME *pSystemTime) {
    Record("Vidmo_GetSystemTime", "%d", (int)nPort);
    if (!Result("Vidmo_GetSystemTime")) return FALSE;
    // Only the year is written, so the other fields hold whatever the caller put there.
    pSystemTime->dwYear = 2012;
    return TRUE;
}
FAKE_EXPORT BOOL Vidmo_SetDisplayBuf(LONG nPort, DWORD nNum) {
    FAKE_BOOL(Vidmo_SetDisplayBuf, "%d %u", (int)nPort, (unsigned)nNum);
}
FAKE_EXPORT DWORD Vidmo_GetDisplayBuf(LONG nPort) {
    Record("Vidmo_GetDisplayBuf", "%d", (int)nPort);
    // Not linked to Vidmo_SetDisplayBuf: the number set there is recorded, and this one has to be
    // scripted.
    return Value("Vidmo_GetDisplayBuf");
}
FAKE_EXPORT BOOL Vidmo_ThrowBFrameNum(LONG nPort, DWORD nNum) {
    FAKE_BOOL(Vidmo_ThrowBFrameNum, "%d %u", (int)nPort, (unsigned)nNum);
}
FAKE_EXPORT BOOL Vidmo_SetDecodeFrameType(LONG nPort, DWORD nFrameType) {
    FAKE_BOOL(Vidmo_SetDecodeFrameType, "%d %u", (int)nPort, (unsigned)nFrameType);
}
FAKE_EXPORT BOOL Vidmo_CheckDiscontinuousFrameNum(LONG nPort, BOOL bCheck) {
    FAKE_BOOL(Vidmo_CheckDiscontinuousFrameNum, "%d %d", (int)nPort, (int)bCheck);
}
FAKE_EXPORT BOOL Vidmo_SyncToAudio(LONG nPort, BOOL bSyncToAudio) {
    FAKE_BOOL(Vidmo_SyncToAudio, "%d %d", (int)nPort, (int)bSyncToAudio);
}
FAKE_EXPORT BOOL Vidmo_SetOverlayMode(LONG nPort, BOOL bOverlay, DWORD colorKey) {
    FAKE_BOOL(Vidmo_SetOverlayMode, "%d %d %#x", (int)nPort, (int)bOverlay, (unsigned)colorKey);
}
FAKE_EXPORT BOOL Vidmo_SetDecCallBack(LONG nPort, VIDMO_DEC_CALLBACK pfnDecCallBack) {
    Record("Vidmo_SetDecCallBack", "%d %s", (int)nPort, pfnDecCallBack ? "fn" : "null");
    if (!Result("Vidmo_SetDecCallBack")) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    // Passing null here clears the callback, after which FakePlayCtl_FireDecoded answers FALSE.
    if (Port *p = PortOf(nPort)) p->decoded = pfnDecCallBack;
    return TRUE;
}
FAKE_EXPORT BOOL Vidmo_SetDisplayCallBack(LONG nPort, VIDMO_DISPLAY_CALLBACK pfnDisplayCallBack) {
    Record("Vidmo_SetDisplayCallBack", "%d %s", (int)nPort, pfnDisplayCallBack ? "fn" : "null");
    if (!Result("Vidmo_SetDisplayCallBack")) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    if (Port *p = PortOf(nPort)) p->display = pfnDisplayCallBack;
    return TRUE;
}
FAKE_EXPORT BOOL Vidmo_RigisterDrawFun(LONG nPort, VIDMO_DRAW_CALLBACK pfnDrawFun, void *pUser) {
    // The draw function is recorded but not stored, so none of the Fire functions can run it. The
    // context is shown by its low 32 bits and not just as "ctx".
    FAKE_BOOL(Vidmo_RigisterDrawFun, "%d %s %#x", (int)nPort, pfnDrawFun ? "fn" : "null", Low(pUser));
}
FAKE_EXPORT BOOL Vidmo_PlaySound(LONG nPort) { FAKE_BOOL(Vidmo_PlaySound, "%d", (int)nPort); }
// FAKE_BOOL needs at least one value after the format, hence "%s" with an empty text for a
// function without parameters.
FAKE_EXPORT BOOL Vidmo_StopSound(void) { FAKE_BOOL(Vidmo_StopSound, "%s", ""); }
FAKE_EXPORT BOOL Vidmo_PlaySoundShare(LONG nPort) { FAKE_BOOL(Vidmo_PlaySoundShare, "%d", (int)nPort); }
FAKE_EXPORT BOOL Vidmo_StopSoundShare(LONG nPort) { FAKE_BOOL(Vidmo_StopSoundShare, "%d", (int)nPort); }
FAKE_EXPORT BOOL Vidmo_SetVolume(LONG nPort, WORD nVolume) {
    FAKE_BOOL(Vidmo_SetVolume, "%d %u", (int)nPort, (unsigned)nVolume);
}
FAKE_EXPORT WORD Vidmo_GetVolume(LONG nPort) {
    Record("Vidmo_GetVolume", "%d", (int)nPort);
    // The scripted DWORD is narrowed to 16 bits: 65546 would come back as 10.
    return WORD(Value("Vidmo_GetVolume"));
}
FAKE_EXPORT BOOL Vidmo_InitDDrawDevice(void) { FAKE_BOOL(Vidmo_InitDDrawDevice, "%s", ""); }
FAKE_EXPORT void Vidmo_ReleaseDDrawDevice(void) { Record("Vidmo_ReleaseDDrawDevice", "%s", ""); }
FAKE_EXPORT LONG Vidmo_GetDDrawDeviceTotalNums(void) {
    Record("Vidmo_GetDDrawDeviceTotalNums", "%s", "");
    return LONG(Value("Vidmo_GetDDrawDeviceTotalNums"));
}
FAKE_EXPORT BOOL Vidmo_SetDDrawDevice(LONG nPort, DWORD nDeviceNum) {
    FAKE_BOOL(Vidmo_SetDDrawDevice, "%d %u", (int)nPort, (unsigned)nDeviceNum);
}
FAKE_EXPORT BOOL Vidmo_ConvertToBmpFile(char *, LONG nSize, LONG nWidth, LONG nHeight, LONG nType,
                                        const char *sFileName) {
    // No file is written and the picture buffer is not read; the record keeps the numbers and the
    // file name in parameter order.
    FAKE_BOOL(Vidmo_ConvertToBmpFile, "%d %d %d %d %s", (int)nSize, (int)nWidth, (int)nHeight, (int)nType,
              sFileName);
}
FAKE_EXPORT BOOL Vidmo_ConvertToJpegFile(char *, LONG nSize, LONG nWidth, LONG nHeight, LONG nType,
                                         const char *sFileName) {
    FAKE_BOOL(Vidmo_ConvertToJpegFile, "%d %d %d %d %s", (int)nSize, (int)nWidth, (int)nHeight, (int)nType,
              sFileName);
}
FAKE_EXPORT BOOL Vidmo_GetBMP(LONG nPort, BYTE *, DWORD nBufSize, DWORD *pBmpSize) {
    // The buffer stays untouched. Its size is recorded but not compared, so 54 is reported for a
    // buffer of any size.
    Record("Vidmo_GetBMP", "%d %u", (int)nPort, (unsigned)nBufSize);
    if (!Result("Vidmo_GetBMP")) return FALSE;
    *pBmpSize = 54;
    return TRUE;
}
FAKE_EXPORT BOOL Vidmo_GetJPEG(LONG nPort, BYTE *, DWORD nBufSize, DWORD *pJpegSize) {
    Record("Vidmo_GetJPEG", "%d %u", (int)nPort, (unsigned)nBufSize);
    // A refusal leaves pJpegSize alone. The 99 reported otherwise differs from the 54 of
    // Vidmo_GetBMP, so a caller that mixes up the two functions is noticed.
    if (!Result("Vidmo_GetJPEG")) return FALSE;
    *pJpegSize = 99;
    return TRUE;
}
