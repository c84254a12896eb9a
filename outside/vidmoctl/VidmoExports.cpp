// The exported Vidmo_ functions: argument checks, the port table, the
// process-wide exclusive sound, and forwarding to the port's session.
#include "Capture.h"
#include "Port.h"
#include "RenderLib.h"
#include "Session.h"
#include "VvWindow.h"
#include "Vidmoctl.h"

#include <cmath>
#include <cstring>
#include <ctime>

static_assert(sizeof(VIDMO_STREAM_HEADER) == VIDMO_STREAM_HEADER_SIZE, "stream header is 40 bytes");
// Callers pass this block by pointer, so a build that lays it out differently has to stop here
// rather than read fields at the wrong offsets.
static_assert(sizeof(VIDMO_FEC_PARAM) == 104, "FEC parameter block is 104 bytes");
static_assert(offsetof(VIDMO_FEC_PARAM, fZoom) == 36 && offsetof(VIDMO_FEC_PARAM, byRes) == 48,
              "FEC parameter block layout");

namespace vidmo {
namespace {

// Each port learns its own index once, which lets CloseSession compare a Port with gExclusivePort
// without being given the number.
struct PortTable {
    Port ports[VIDMO_MAX_PORTS];
    PortTable() {
        for (LONG i = 0; i < VIDMO_MAX_PORTS; ++i) ports[i].number = i;
    }
};

// Built on the first call, which C++ makes thread-safe for a local static. The ports are never
// moved, so a Port pointer stays good between calls.
PortTable &Table() {
    static PortTable table;
    return table;
}

// Being per thread, it has to be read with VIDMO_NO_PORT on the same thread that made the failing
// call.
thread_local uint32_t tLastError = 0;  // errors of calls without a port

// Lock order: Vidmo_PlaySound and Vidmo_StopSound hold this mutex while Begin takes a port's
// mutex. Taking it with a port's mutex already held could therefore deadlock, which is why
// CloseSession lets go of the port first.
std::mutex gSoundMutex;       // guards gExclusivePort
// -1 means that no port holds it. Shared sound is not recorded here.
LONG gExclusivePort = -1;     // the port that holds the exclusive sound

// The port and its session for one call; error != 0 when the call cannot go on.
struct Call {
    // Stays null only when the port number is out of range. A port that is merely not taken is
    // still set, so its error can be stored on it.
    Port *port = nullptr;
    // This reference keeps the session object alive until the call ends, even if another thread
    // closes the port meanwhile.
    std::shared_ptr<Session> session;
    int error = VIDMO_ERR_NONE;
};

// Looks up the port and takes a reference to its session. An out-of-range number gives PARA_OVER;
// a port not taken, or without a session when needSession is set, gives ORDER. With needSession
// false the session may be null, and the caller has to check it. Callers normally pass an error on
// to Fail, which stores it.
Call Begin(LONG number, bool needSession) {
    Call c;
    c.port = PortAt(number);
    if (!c.port) {
        c.error = VIDMO_ERR_PARA_OVER;
        tLastError = VIDMO_ERR_PARA_OVER;
        return c;
    }
    // The lock ends with this function, so another thread may free or open the port right
    // afterwards. Steps that depend on the state, as in InstallSession and Vidmo_FreePort, test it
    // again under the lock.
    std::lock_guard<std::mutex> lock(c.port->mutex);
    if (!c.port->taken)
        c.error = VIDMO_ERR_ORDER;
    else if (needSession && !c.port->session)
        c.error = VIDMO_ERR_ORDER;
    else
        c.session = c.port->session;
    return c;
}

// Stores the code and turns it into TRUE or FALSE. Success is stored too, so it wipes out an
// earlier error. It takes no lock, which lets the setters call it while they hold the port's
// mutex.
BOOL Result(Port *port, int code) {
    if (port) port->lastError = uint32_t(code);
    else tLastError = uint32_t(code);
    return code == VIDMO_ERR_NONE ? TRUE : FALSE;
}

BOOL Fail(const Call &c) { return Result(c.port, c.error); }

// Takes the session off the port and ends it outside the port's lock.
int CloseSession(Port &port, bool wantStream, bool any) {
    std::shared_ptr<Session> session;
    {
        std::lock_guard<std::mutex> lock(port.mutex);
        // Vidmo_FreePort passes any = true, because a port with nothing open may be freed. For the
        // close calls an empty port is an error.
        if (!port.session) return any ? VIDMO_ERR_NONE : VIDMO_ERR_ORDER;
        // The error names the kind that the call supports: closing a stream through
        // Vidmo_CloseFile gives SUPPORT_FILE_ONLY. The session stays open in that case.
        if (!any && port.session->IsStream() != wantStream)
            return wantStream ? VIDMO_ERR_SUPPORT_STREAM_ONLY : VIDMO_ERR_SUPPORT_FILE_ONLY;
        // Emptying the port under the lock means that new calls no longer find the session and
        // that only one of two racing closes gets it.
        session = std::move(port.session);
    }
    {
        std::lock_guard<std::mutex> lock(gSoundMutex);
        // Without this, a later Vidmo_PlaySound on the same port would take it for the current
        // holder and return before turning the sound on.
        if (gExclusivePort == port.number) gExclusivePort = -1;
    }
    session->Shutdown();
    return VIDMO_ERR_NONE;
}

// Second half of opening a file or stream. The session was created without the port's lock, so the
// port is checked again before the session goes in. A null session means that creation failed, and
// error then says why.
BOOL InstallSession(Call &c, std::shared_ptr<Session> session, int error) {
    if (!session) return Result(c.port, error);
    {
        std::lock_guard<std::mutex> lock(c.port->mutex);
        // Of two threads opening the same port at once, the first to get here wins. The other
        // falls through, shuts its own session down and reports ORDER.
        if (!c.port->session && c.port->taken) {
            c.port->session = std::move(session);
            c.port->lastError = VIDMO_ERR_NONE;
            return TRUE;
        }
    }
    session->Shutdown();  // the port was opened or freed meanwhile
    return Result(c.port, VIDMO_ERR_ORDER);
}

BOOL OpenStreamCommon(LONG nPort, const BYTE *header, DWORD size, DWORD bufSize, bool ex) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    // An early way out that avoids building a session for a busy port. The check that decides is
    // the one under the lock in InstallSession.
    if (c.session) return Result(c.port, VIDMO_ERR_ORDER);
    int error = VIDMO_ERR_NONE;
    auto session = Session::OpenStream(*c.port, header, size, bufSize, ex, &error);
    return InstallSession(c, std::move(session), error);
}

// For calls that return a number instead of a BOOL. Failure is 0xFFFFFFFF, so 0 remains an
// ordinary value, such as no frames played yet. The error argument is ignored when ok is true.
DWORD ValueOrFail(Port *port, bool ok, DWORD value, int error) {
    Result(port, ok ? VIDMO_ERR_NONE : error);
    return ok ? value : DWORD(-1);
}

// Copies the session's current picture as YV12, turns it into BGR, encodes that as JPEG or BMP and
// copies the result to the caller. The whole image is built in local memory first, so out is
// untouched unless the image fits.
BOOL Capture(LONG nPort, BYTE *out, DWORD size, DWORD *written, bool jpeg) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    if (!out || !written) return Result(c.port, VIDMO_ERR_PARA_OVER);
    std::vector<uint8_t> yv12, bgr, image;
    int w = 0, h = 0;
    if (!c.session->CopyPicture(&yv12, &w, &h) || !Yv12ToBgr(yv12.data(), yv12.size(), w, h, &bgr))
        return Result(c.port, VIDMO_ERR_EXTRACT_DATA);
    if (jpeg) {
        if (!EncodeJpeg(bgr, w, h, 90, &image)) return Result(c.port, VIDMO_ERR_JPEG_COMPRESS);
    } else {
        image = EncodeBmp(bgr, w, h);
    }
    *written = DWORD(image.size());
    // The needed size has already been stored in *written, so a caller with too small a buffer can
    // try again with more room. The picture may have changed by then, and with it the size of a
    // JPEG.
    if (image.size() > size) return Result(c.port, VIDMO_ERR_BUF_OVER);
    std::memcpy(out, image.data(), image.size());
    return Result(c.port, VIDMO_ERR_NONE);
}

// Needs no port, so its errors go to the calling thread's slot and are read with VIDMO_NO_PORT.
// YV12 is the only accepted input, and a buffer that Yv12ToBgr refuses counts as a bad parameter.
BOOL ConvertToFile(char *buf, LONG size, LONG w, LONG h, LONG type, const char *path, bool jpeg) {
    std::vector<uint8_t> bgr, image;
    if (!buf || size <= 0 || type != VIDMO_T_YV12 || !path || !*path ||
        !Yv12ToBgr(reinterpret_cast<const uint8_t *>(buf), size_t(size), w, h, &bgr))
        return Result(nullptr, VIDMO_ERR_PARA_OVER);
    if (jpeg) {
        if (!EncodeJpeg(bgr, w, h, 90, &image)) return Result(nullptr, VIDMO_ERR_JPEG_COMPRESS);
    } else {
        image = EncodeBmp(bgr, w, h);
    }
    // A failure at any stage of writing is reported as OPEN_FILE.
    return Result(nullptr, WriteWholeFile(path, image) ? VIDMO_ERR_NONE : VIDMO_ERR_OPEN_FILE);
}

// FEC calls go to the port's session; a change shows at once on a paused picture.
template <typename F>
BOOL FecCall(LONG nPort, bool redraw, F &&f) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    // Begin was asked for a session, so the pointer is not null here. The callable runs without
    // the port's mutex.
    const int rc = f(*c.session);
    // The result of Refresh is ignored: the FEC change has already succeeded, and a redraw that
    // cannot happen does not turn it into an error.
    if (rc == VIDMO_ERR_NONE && redraw) c.session->Refresh();
    return Result(c.port, rc);
}

}  // namespace

// The one place where a port number becomes a pointer. Valid numbers run from 0 to VIDMO_MAX_PORTS
// - 1, and a port inside that range is returned whether it is taken or not.
Port *PortAt(LONG number) {
    if (number < 0 || number >= VIDMO_MAX_PORTS) return nullptr;
    return &Table().ports[number];
}

}  // namespace vidmo

using namespace vidmo;

extern "C" {

// ---- ports -------------------------------------------------------------------------------------------------

VIDMOCTL_API BOOL WINAPI Vidmo_GetPort(LONG *pPort) {
    if (!pPort) return Result(nullptr, VIDMO_ERR_PARA_OVER);
    for (LONG i = 0; i < VIDMO_MAX_PORTS; ++i) {
        Port &p = *PortAt(i);
        // Testing and claiming happen under one lock, so two threads cannot be given the same
        // port. The lowest free number wins: with 0 and 2 taken, the caller gets 1.
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.taken) continue;
        p.taken = true;
        // Settings live on the port and outlast its sessions, so they go back to their defaults
        // here. Otherwise a new owner would inherit the volume, skip level or modes of the
        // previous one.
        p.callbacks = PortCallbacks{};
        p.streamMode = VIDMO_STREAM_REALTIME;
        p.displayBuffers = 15;
        p.overlay = FALSE;
        p.colorKey = 0;
        p.checkDiscontinuous = FALSE;
        p.syncToAudio = FALSE;
        p.lastError = 0;
        p.volume = 0xFFFF;
        p.skipLevel = 0;
        p.throwB = 0;
        p.decodeType = 0;
        *pPort = i;
        // The outcome goes to the thread's slot, as the caller had no port when making the call.
        return Result(nullptr, VIDMO_ERR_NONE);
    }
    // Reached when all ports are taken.
    return Result(nullptr, VIDMO_ERR_ALLOC_MEMORY);
}

VIDMOCTL_API BOOL WINAPI Vidmo_FreePort(LONG nPort) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    // Closes a file or a stream alike. It has to come before the lock below, because CloseSession
    // takes the same mutex and std::mutex cannot be locked twice by one thread.
    CloseSession(*c.port, false, true);
    std::lock_guard<std::mutex> lock(c.port->mutex);
    // Another thread may have freed the port since Begin looked at it.
    if (!c.port->taken) return Result(c.port, VIDMO_ERR_ORDER);
    c.port->taken = false;
    // Dropping the callbacks also drops the user pointers, which may not outlive the owner's use
    // of the port.
    c.port->callbacks = PortCallbacks{};
    c.port->lastError = 0;
    return TRUE;
}

// Reading the error does not clear it. A number outside the table gives PARA_OVER directly, while
// a port that is not taken still returns what was last stored on it.
VIDMOCTL_API DWORD WINAPI Vidmo_GetLastError(LONG nPort) {
    if (nPort == VIDMO_NO_PORT) return tLastError;
    Port *p = PortAt(nPort);
    return p ? p->lastError.load() : DWORD(VIDMO_ERR_PARA_OVER);
}

VIDMOCTL_API DWORD WINAPI Vidmo_GetSdkVersion(void) { return VIDMO_SDK_VERSION; }

VIDMOCTL_API LONG WINAPI Vidmo_GetCaps(void) {
    LONG caps = avcodec_find_decoder(AV_CODEC_ID_H264) ? VIDMO_CAP_H264_DECODE : 0;
    // Display and fisheye depend on the same renderer, so they are reported together or not at
    // all.
    if (RendererUsable()) caps |= VIDMO_CAP_DISPLAY | VIDMO_CAP_FISHEYE;
    return caps;
}

// ---- files -------------------------------------------------------------------------------------------------

VIDMOCTL_API BOOL WINAPI Vidmo_OpenFile(LONG nPort, const char *sFileName) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    if (c.session) return Result(c.port, VIDMO_ERR_ORDER);
    int error = VIDMO_ERR_NONE;
    auto session = Session::OpenFile(*c.port, sFileName, &error);
    if (!InstallSession(c, std::move(session), error)) return FALSE;
    // Works on a local copy of the callbacks. The call comes after the session is installed and
    // with no lock held here, so the callback may already query the file through this port.
    const PortCallbacks cb = c.port->Callbacks();
    if (cb.fileRef) cb.fileRef(nPort, cb.fileRefUser);
    return TRUE;
}

VIDMOCTL_API BOOL WINAPI Vidmo_CloseFile(LONG nPort) {
    // No session is demanded here, since CloseSession itself reports an empty port or a session of
    // the wrong kind.
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    return Result(c.port, CloseSession(*c.port, false, false));
}

VIDMOCTL_API DWORD WINAPI Vidmo_GetFileTime(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return ValueOrFail(c.port, false, 0, c.error);
    if (c.session->IsStream()) return ValueOrFail(c.port, false, 0, VIDMO_ERR_SUPPORT_FILE_ONLY);
    return ValueOrFail(c.port, true, c.session->FileTimeSeconds(), 0);
}

VIDMOCTL_API DWORD WINAPI Vidmo_GetFileTotalFrames(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return ValueOrFail(c.port, false, 0, c.error);
    if (c.session->IsStream()) return ValueOrFail(c.port, false, 0, VIDMO_ERR_SUPPORT_FILE_ONLY);
    return ValueOrFail(c.port, true, c.session->TotalFrames(), 0);
}

// Has to be set before Vidmo_OpenFile, which makes the call once the file is open. A null function
// removes the callback and the user pointer with it.
VIDMOCTL_API BOOL WINAPI Vidmo_SetFileRefCallBack(LONG nPort, VIDMO_FILE_CALLBACK pfnCallBack, void *pUser) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    std::lock_guard<std::mutex> lock(c.port->mutex);
    c.port->callbacks.fileRef = pfnCallBack;
    c.port->callbacks.fileRefUser = pfnCallBack ? pUser : nullptr;
    return Result(c.port, VIDMO_ERR_NONE);
}

VIDMOCTL_API BOOL WINAPI Vidmo_SetFileEndCallback(LONG nPort, VIDMO_FILE_CALLBACK pfnCallBack, void *pUser) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    std::lock_guard<std::mutex> lock(c.port->mutex);
    c.port->callbacks.fileEnd = pfnCallBack;
    c.port->callbacks.fileEndUser = pfnCallBack ? pUser : nullptr;
    return Result(c.port, VIDMO_ERR_NONE);
}

// ---- streams -----------------------------------------------------------------------------------------------

VIDMOCTL_API BOOL WINAPI Vidmo_SetStreamOpenMode(LONG nPort, DWORD nMode) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    if (nMode != VIDMO_STREAM_REALTIME && nMode != VIDMO_STREAM_FILE) return Result(c.port, VIDMO_ERR_PARA_OVER);
    // The mode is fixed while a session exists, so it belongs between Vidmo_GetPort and opening
    // the stream.
    if (c.session) return Result(c.port, VIDMO_ERR_ORDER);
    std::lock_guard<std::mutex> lock(c.port->mutex);
    c.port->streamMode = nMode;
    return Result(c.port, VIDMO_ERR_NONE);
}

VIDMOCTL_API BOOL WINAPI Vidmo_OpenStream(LONG nPort, const BYTE *pFileHeadBuf, DWORD nSize, DWORD nBufPoolSize) {
    return OpenStreamCommon(nPort, pFileHeadBuf, nSize, nBufPoolSize, false);
}

VIDMOCTL_API BOOL WINAPI Vidmo_OpenStreamEx(LONG nPort, const BYTE *pFileHeadBuf, DWORD nSize, DWORD nBufPoolSize) {
    return OpenStreamCommon(nPort, pFileHeadBuf, nSize, nBufPoolSize, true);
}

VIDMOCTL_API BOOL WINAPI Vidmo_CloseStream(LONG nPort) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    return Result(c.port, CloseSession(*c.port, true, false));
}

// One close serves both ways of opening, because CloseSession only asks whether the session is a
// stream.
VIDMOCTL_API BOOL WINAPI Vidmo_CloseStreamEx(LONG nPort) { return Vidmo_CloseStream(nPort); }

VIDMOCTL_API BOOL WINAPI Vidmo_InputData(LONG nPort, const BYTE *pBuf, DWORD nSize) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    return Result(c.port, c.session->Input(pBuf, nSize));
}

VIDMOCTL_API BOOL WINAPI Vidmo_InputVideoData(LONG nPort, const BYTE *pBuf, DWORD nSize) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    // Feeds the same Input as Vidmo_InputData, but only for a stream opened through
    // Vidmo_OpenStreamEx; other sessions get ORDER.
    if (!c.session->IsStreamEx()) return Result(c.port, VIDMO_ERR_ORDER);
    return Result(c.port, c.session->Input(pBuf, nSize));
}

VIDMOCTL_API BOOL WINAPI Vidmo_InputAudioData(LONG nPort, const BYTE *pBuf, DWORD nSize) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    return Result(c.port, c.session->InputAudio(pBuf, nSize));
}

VIDMOCTL_API DWORD WINAPI Vidmo_GetSourceBufferRemain(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return ValueOrFail(c.port, false, 0, c.error);
    if (!c.session->IsStream()) return ValueOrFail(c.port, false, 0, VIDMO_ERR_SUPPORT_STREAM_ONLY);
    return ValueOrFail(c.port, true, c.session->SourceRemain(), 0);
}

VIDMOCTL_API BOOL WINAPI Vidmo_ResetSourceBuffer(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    return Result(c.port, c.session->ResetSource());
}

VIDMOCTL_API BOOL WINAPI Vidmo_ResetBuffer(LONG nPort, DWORD nBufType) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    // Unknown types are refused first, so the success at the end is given only for the known types
    // after VIDEO_SRC.
    if (nBufType < VIDMO_BUF_VIDEO_SRC || nBufType > VIDMO_BUF_AUDIO_RENDER) return Result(c.port, VIDMO_ERR_PARA_OVER);
    if (nBufType == VIDMO_BUF_VIDEO_SRC) return Result(c.port, c.session->ResetSource());
    return Result(c.port, VIDMO_ERR_NONE);  // no such buffer is kept
}

// The key arguments are left unnamed because they are not used. A valid port gets SYS_NOT_SUPPORT,
// and a bad one its own error.
VIDMOCTL_API BOOL WINAPI Vidmo_SetSecretKey(LONG nPort, LONG, const char *, LONG) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    return Result(c.port, VIDMO_ERR_SYS_NOT_SUPPORT);
}

// ---- play control ------------------------------------------------------------------------------------------

VIDMOCTL_API BOOL WINAPI Vidmo_Play(LONG nPort, HWND hWnd) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    // A null window is let through to the session; only a non-null handle has to name an existing
    // window.
    if (hWnd && !VvWindow_IsWindow(hWnd)) return Result(c.port, VIDMO_ERR_PARA_OVER);
    return Result(c.port, c.session->Play(hWnd));
}

VIDMOCTL_API BOOL WINAPI Vidmo_Stop(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    return Result(c.port, c.session->Stop());
}

VIDMOCTL_API BOOL WINAPI Vidmo_Pause(LONG nPort, DWORD nPause) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    return Result(c.port, c.session->Pause(nPause != 0));
}

// Vidmo_Fast and Vidmo_Slow ask for one step up or down from the current speed. ChangeSpeed
// decides whether the step is possible, and its code goes back to the caller.
VIDMOCTL_API BOOL WINAPI Vidmo_Fast(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    return Result(c.port, c.session->ChangeSpeed(1));
}

VIDMOCTL_API BOOL WINAPI Vidmo_Slow(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    return Result(c.port, c.session->ChangeSpeed(-1));
}

VIDMOCTL_API BOOL WINAPI Vidmo_OneByOne(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    return Result(c.port, c.session->Step(1));
}

VIDMOCTL_API BOOL WINAPI Vidmo_OneByOneBack(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    return Result(c.port, c.session->Step(-1));
}

VIDMOCTL_API BOOL WINAPI Vidmo_ReversePlay(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    return Result(c.port, c.session->Reverse());
}

VIDMOCTL_API BOOL WINAPI Vidmo_RefreshPlay(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    return Result(c.port, c.session->Refresh());
}

VIDMOCTL_API BOOL WINAPI Vidmo_SetPlayPos(LONG nPort, float fRelativePos) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    return Result(c.port, c.session->SeekPosition(fRelativePos));
}

VIDMOCTL_API float WINAPI Vidmo_GetPlayPos(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) {
        // Fail is called only to store the error; its FALSE would read as 0.0, a valid position,
        // so -1 is returned instead.
        Fail(c);
        return -1.0f;
    }
    if (c.session->IsStream()) {
        Result(c.port, VIDMO_ERR_SUPPORT_FILE_ONLY);
        return -1.0f;
    }
    Result(c.port, VIDMO_ERR_NONE);
    return c.session->Position();
}

VIDMOCTL_API BOOL WINAPI Vidmo_SetPlayedTimeEx(LONG nPort, DWORD nTime) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    return Result(c.port, c.session->SeekTime(nTime));
}

VIDMOCTL_API DWORD WINAPI Vidmo_GetPlayedTime(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return ValueOrFail(c.port, false, 0, c.error);
    // Whole seconds, rounded down: 2999 ms gives 2. Vidmo_GetPlayedTimeEx returns the milliseconds
    // themselves.
    return ValueOrFail(c.port, true, c.session->PlayedTimeMs() / 1000, 0);
}

VIDMOCTL_API DWORD WINAPI Vidmo_GetPlayedTimeEx(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return ValueOrFail(c.port, false, 0, c.error);
    return ValueOrFail(c.port, true, c.session->PlayedTimeMs(), 0);
}

VIDMOCTL_API DWORD WINAPI Vidmo_GetPlayedFrames(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return ValueOrFail(c.port, false, 0, c.error);
    return ValueOrFail(c.port, true, c.session->PlayedFrames(), 0);
}

VIDMOCTL_API BOOL WINAPI Vidmo_GetPictureSize(LONG nPort, LONG *pWidth, LONG *pHeight) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    if (!pWidth || !pHeight) return Result(c.port, VIDMO_ERR_PARA_OVER);
    return Result(c.port, c.session->PictureSize(pWidth, pHeight) ? VIDMO_ERR_NONE : VIDMO_ERR_ORDER);
}

VIDMOCTL_API DWORD WINAPI Vidmo_GetSpecialData(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) {
        Fail(c);
        // Zero cannot be a real time, because the month field is at least 1.
        return 0;
    }
    struct tm t {};
    int ms = 0;
    if (!c.session->AbsoluteTime(&t, &ms)) {
        Result(c.port, VIDMO_ERR_SYS_NOT_SUPPORT);
        return 0;
    }
    Result(c.port, VIDMO_ERR_NONE);
    // Packs the time into 32 bits: six for years since 2000, four for the month, five each for day
    // and hour, six each for minute and second. 14:30:15 fills the low 17 bits with 14 * 4096 + 30
    // * 64 + 15 = 59279. The year field reaches 2063. Milliseconds have no place here;
    // Vidmo_GetSystemTime returns them.
    return DWORD(t.tm_year + 1900 - 2000) << 26 | DWORD(t.tm_mon + 1) << 22 | DWORD(t.tm_mday) << 17 |
           DWORD(t.tm_hour) << 12 | DWORD(t.tm_min) << 6 | DWORD(t.tm_sec);
}

VIDMOCTL_API BOOL WINAPI Vidmo_GetSystemTime(LONG nPort, VIDMO_SYSTEM_TIME *pSystemTime) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    if (!pSystemTime) return Result(c.port, VIDMO_ERR_PARA_OVER);
    struct tm t {};
    int ms = 0;
    if (!c.session->AbsoluteTime(&t, &ms)) return Result(c.port, VIDMO_ERR_SYS_NOT_SUPPORT);
    *pSystemTime = {DWORD(t.tm_year + 1900), DWORD(t.tm_mon + 1), DWORD(t.tm_mday), DWORD(t.tm_hour),
                    DWORD(t.tm_min),         DWORD(t.tm_sec),     DWORD(ms)};
    return Result(c.port, VIDMO_ERR_NONE);
}

VIDMOCTL_API BOOL WINAPI Vidmo_SetDisplayBuf(LONG nPort, DWORD nNum) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    if (nNum < VIDMO_MIN_DISPLAY_BUF || nNum > VIDMO_MAX_DISPLAY_BUF) return Result(c.port, VIDMO_ERR_PARA_OVER);
    std::lock_guard<std::mutex> lock(c.port->mutex);
    c.port->displayBuffers = nNum;
    return Result(c.port, VIDMO_ERR_NONE);
}

VIDMOCTL_API DWORD WINAPI Vidmo_GetDisplayBuf(LONG nPort) {
    Call c = Begin(nPort, false);
    if (c.error) return ValueOrFail(c.port, false, 0, c.error);
    std::lock_guard<std::mutex> lock(c.port->mutex);
    return ValueOrFail(c.port, true, c.port->displayBuffers, 0);
}

// Derives one skip level from two independent settings, with decodeType 1 taking priority. With
// throwB 3 and decodeType 1 the level is 2; setting decodeType back to 0 gives 1, as throwB was
// kept. Both setters have to call this after storing their value.
static void UpdateSkip(Port &p) { p.skipLevel = p.decodeType == 1 ? 2 : p.throwB != 0 ? 1 : 0; }

VIDMOCTL_API BOOL WINAPI Vidmo_ThrowBFrameNum(LONG nPort, DWORD nNum) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    // For the skip level only zero or non-zero matters, so 1 and 3 have the same effect.
    c.port->throwB = nNum;
    UpdateSkip(*c.port);
    return Result(c.port, VIDMO_ERR_NONE);
}

VIDMOCTL_API BOOL WINAPI Vidmo_SetDecodeFrameType(LONG nPort, DWORD nFrameType) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    if (nFrameType > 1) return Result(c.port, VIDMO_ERR_PARA_OVER);
    c.port->decodeType = nFrameType;
    UpdateSkip(*c.port);
    return Result(c.port, VIDMO_ERR_NONE);
}

VIDMOCTL_API BOOL WINAPI Vidmo_CheckDiscontinuousFrameNum(LONG nPort, BOOL bCheck) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    std::lock_guard<std::mutex> lock(c.port->mutex);
    c.port->checkDiscontinuous = bCheck ? TRUE : FALSE;
    return Result(c.port, VIDMO_ERR_NONE);
}

VIDMOCTL_API BOOL WINAPI Vidmo_SyncToAudio(LONG nPort, BOOL bSyncToAudio) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    std::lock_guard<std::mutex> lock(c.port->mutex);
    c.port->syncToAudio = bSyncToAudio ? TRUE : FALSE;
    return Result(c.port, VIDMO_ERR_NONE);
}

VIDMOCTL_API BOOL WINAPI Vidmo_SetOverlayMode(LONG nPort, BOOL bOverlay, DWORD colorKey) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    std::lock_guard<std::mutex> lock(c.port->mutex);
    c.port->overlay = bOverlay ? TRUE : FALSE;
    // The colour key means nothing without overlay, so switching overlay off also resets it.
    c.port->colorKey = bOverlay ? colorKey : 0;
    return Result(c.port, VIDMO_ERR_NONE);
}

// ---- callbacks ---------------------------------------------------------------------------------------------

VIDMOCTL_API BOOL WINAPI Vidmo_SetDecCallBack(LONG nPort, VIDMO_DEC_CALLBACK pfnDecCallBack) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    std::lock_guard<std::mutex> lock(c.port->mutex);
    c.port->callbacks.decoded = pfnDecCallBack;
    return Result(c.port, VIDMO_ERR_NONE);
}

VIDMOCTL_API BOOL WINAPI Vidmo_SetDisplayCallBack(LONG nPort, VIDMO_DISPLAY_CALLBACK pfnDisplayCallBack) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    std::lock_guard<std::mutex> lock(c.port->mutex);
    c.port->callbacks.display = pfnDisplayCallBack;
    return Result(c.port, VIDMO_ERR_NONE);
}

VIDMOCTL_API BOOL WINAPI Vidmo_RegisterDrawFun(LONG nPort, VIDMO_DRAW_CALLBACK pfnDrawFun, void *pUser) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    std::lock_guard<std::mutex> lock(c.port->mutex);
    c.port->callbacks.draw = pfnDrawFun;
    c.port->callbacks.drawUser = pfnDrawFun ? pUser : nullptr;
    return Result(c.port, VIDMO_ERR_NONE);
}

// A second exported name for the same function, for callers that link against this spelling.
VIDMOCTL_API BOOL WINAPI Vidmo_RigisterDrawFun(LONG nPort, VIDMO_DRAW_CALLBACK pfnDrawFun, void *pUser) {
    return Vidmo_RegisterDrawFun(nPort, pfnDrawFun, pUser);
}

// ---- sound -------------------------------------------------------------------------------------------------

VIDMOCTL_API BOOL WINAPI Vidmo_PlaySound(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    std::lock_guard<std::mutex> lock(gSoundMutex);
    if (gExclusivePort == nPort) return Result(c.port, VIDMO_ERR_NONE);
    // The new port is switched on before the old one goes off, so if this fails the previous
    // holder keeps its sound.
    const int rc = c.session->SoundOn(true);
    if (rc != VIDMO_ERR_NONE) return Result(c.port, rc);
    if (gExclusivePort >= 0) {
        Call other = Begin(gExclusivePort, true);
        // The old holder may have been closed in the meantime. Begin then returns no session and
        // there is nothing to switch off.
        if (other.session) other.session->SoundOff(true);
    }
    gExclusivePort = nPort;
    return Result(c.port, VIDMO_ERR_NONE);
}

// Takes no port, since at most one can hold the exclusive sound. It succeeds even when none does.
VIDMOCTL_API BOOL WINAPI Vidmo_StopSound(void) {
    std::lock_guard<std::mutex> lock(gSoundMutex);
    if (gExclusivePort >= 0) {
        Call c = Begin(gExclusivePort, true);
        if (c.session) c.session->SoundOff(true);
        gExclusivePort = -1;
    }
    return Result(nullptr, VIDMO_ERR_NONE);
}

VIDMOCTL_API BOOL WINAPI Vidmo_PlaySoundShare(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    // Leaves gExclusivePort alone, so several ports can sound at once. The false tells the session
    // that this is shared sound.
    return Result(c.port, c.session->SoundOn(false));
}

VIDMOCTL_API BOOL WINAPI Vidmo_StopSoundShare(LONG nPort) {
    Call c = Begin(nPort, true);
    if (c.error) return Fail(c);
    c.session->SoundOff(false);
    return Result(c.port, VIDMO_ERR_NONE);
}

VIDMOCTL_API BOOL WINAPI Vidmo_SetVolume(LONG nPort, WORD nVolume) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    // Kept on the port, so it can be set before anything is open and stays across sessions until
    // Vidmo_GetPort restores 0xFFFF.
    c.port->volume = nVolume;
    return Result(c.port, VIDMO_ERR_NONE);
}

VIDMOCTL_API WORD WINAPI Vidmo_GetVolume(LONG nPort) {
    Call c = Begin(nPort, false);
    if (c.error) {
        Fail(c);
        // The same value as a volume of zero; only Vidmo_GetLastError tells the two apart.
        return 0;
    }
    Result(c.port, VIDMO_ERR_NONE);
    return c.port->volume;
}

// ---- display devices ---------------------------------------------------------------------------------------

VIDMOCTL_API BOOL WINAPI Vidmo_InitDDrawDevice(void) {
    return Result(nullptr, RendererUsable() ? VIDMO_ERR_NONE : VIDMO_ERR_CREATE_DDRAW);
}

// Does nothing, so it may be called at any time and does not have to be paired with
// Vidmo_InitDDrawDevice.
VIDMOCTL_API void WINAPI Vidmo_ReleaseDDrawDevice(void) {}

// The renderer counts as a single device, which makes 0 the device number to use.
VIDMOCTL_API LONG WINAPI Vidmo_GetDDrawDeviceTotalNums(void) { return RendererUsable() ? 1 : 0; }

VIDMOCTL_API BOOL WINAPI Vidmo_SetDDrawDevice(LONG nPort, DWORD nDeviceNum) {
    Call c = Begin(nPort, false);
    if (c.error) return Fail(c);
    return Result(c.port, LONG(nDeviceNum) < Vidmo_GetDDrawDeviceTotalNums() ? VIDMO_ERR_NONE : VIDMO_ERR_PARA_OVER);
}

// ---- capture -----------------------------------------------------------------------------------------------

VIDMOCTL_API BOOL WINAPI Vidmo_ConvertToBmpFile(char *pBuf, LONG nSize, LONG nWidth, LONG nHeight, LONG nType,
                                               const char *sFileName) {
    return ConvertToFile(pBuf, nSize, nWidth, nHeight, nType, sFileName, false);
}

VIDMOCTL_API BOOL WINAPI Vidmo_ConvertToJpegFile(char *pBuf, LONG nSize, LONG nWidth, LONG nHeight, LONG nType,
                                                const char *sFileName) {
    return ConvertToFile(pBuf, nSize, nWidth, nHeight, nType, sFileName, true);
}

VIDMOCTL_API BOOL WINAPI Vidmo_GetBMP(LONG nPort, BYTE *pBitmap, DWORD nBufSize, DWORD *pBmpSize) {
    return Capture(nPort, pBitmap, nBufSize, pBmpSize, false);
}

VIDMOCTL_API BOOL WINAPI Vidmo_GetJPEG(LONG nPort, BYTE *pJpeg, DWORD nBufSize, DWORD *pJpegSize) {
    return Capture(nPort, pJpeg, nBufSize, pJpegSize, true);
}

// ---- fisheye correction ------------------------------------------------------------------------------------

VIDMOCTL_API BOOL WINAPI Vidmo_FEC_Enable(LONG nPort) {
    return FecCall(nPort, false, [](Session &s) {
        // Without a renderer Enable is not called at all, so the correction state stays as it was.
        return s.HasRenderer() ? s.Fec().Enable() : int(VIDMO_ERR_CREATE_DDRAW);
    });
}

VIDMOCTL_API BOOL WINAPI Vidmo_FEC_Disable(LONG nPort) {
    return FecCall(nPort, true, [](Session &s) { return s.Fec().Disable(); });
}

VIDMOCTL_API BOOL WINAPI Vidmo_FEC_GetPort(LONG nPort, LONG *pSubPort, DWORD nPlaceType, DWORD nCorrectType) {
    return FecCall(nPort, false, [&](Session &s) { return s.Fec().Add(nPlaceType, nCorrectType, pSubPort); });
}

VIDMOCTL_API BOOL WINAPI Vidmo_FEC_DelPort(LONG nPort, LONG nSubPort) {
    return FecCall(nPort, true, [&](Session &s) { return s.Fec().Delete(nSubPort); });
}

VIDMOCTL_API BOOL WINAPI Vidmo_FEC_SetParam(LONG nPort, LONG nSubPort, VIDMO_FEC_PARAM *pPara) {
    return FecCall(nPort, true, [&](Session &s) {
        // The block is dereferenced right here, so null has to be caught before SetParam.
        // Vidmo_FEC_GetParam hands its pointer on instead.
        return pPara ? s.Fec().SetParam(nSubPort, *pPara) : int(VIDMO_ERR_PARA_OVER);
    });
}

VIDMOCTL_API BOOL WINAPI Vidmo_FEC_GetParam(LONG nPort, LONG nSubPort, VIDMO_FEC_PARAM *pPara) {
    return FecCall(nPort, false, [&](Session &s) { return s.Fec().GetParam(nSubPort, pPara); });
}

VIDMOCTL_API BOOL WINAPI Vidmo_FEC_SetWnd(LONG nPort, LONG nSubPort, HWND hWnd) {
    if (hWnd && !VvWindow_IsWindow(hWnd)) {
        // The window is tested before the session, so a bad handle gives PARA_OVER even with
        // nothing open. Begin serves to find the port on which to store the error, and an error of
        // the port itself comes first.
        Call c = Begin(nPort, false);
        return Result(c.port, c.error ? c.error : VIDMO_ERR_PARA_OVER);
    }
    return FecCall(nPort, true, [&](Session &s) { return s.Fec().SetWindow(nSubPort, hWnd); });
}

VIDMOCTL_API BOOL WINAPI Vidmo_FEC_SetCallBack(LONG nPort, LONG nSubPort, VIDMO_FEC_DRAW_CALLBACK pfnCallBack,
                                               void *pUser) {
    return FecCall(nPort, false,
                   [&](Session &s) { return s.Fec().SetCallback(nSubPort, pfnCallBack, pfnCallBack ? pUser : nullptr); });
}

VIDMOCTL_API BOOL WINAPI Vidmo_FEC_Scan(LONG nPort, LONG nSubPort, float fStep, float *pX, float *pY,
                                        DWORD nPlaceType) {
    // No redraw is asked for, as the outcome goes back through pX and pY. Scan takes the place
    // type ahead of those two pointers, unlike the exported function.
    return FecCall(nPort, false, [&](Session &s) { return s.Fec().Scan(nSubPort, fStep, nPlaceType, pX, pY); });
}

VIDMOCTL_API BOOL WINAPI Vidmo_FEC_PTZ2Window(LONG nPort, LONG nSubPort, float fPTZX, float fPTZY, float fStartX,
                                              float fStartY, float fCurX, float fCurY, float *pX, float *pY) {
    return FecCall(nPort, false, [&](Session &s) {
        // As with Scan, the result is handed back through pX and pY, and no redraw follows.
        return s.Fec().Drag(nSubPort, fPTZX, fPTZY, fStartX, fStartY, fCurX, fCurY, pX, pY);
    });
}

}  // extern "C"
