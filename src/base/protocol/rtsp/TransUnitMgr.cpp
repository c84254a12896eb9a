/*
 * Loads the stream-transport library at run time and forwards calls to it. Each forwarding method
 * asks Entry for the function by name, casts it to the matching type and calls it, or returns -1
 * when the library is not loaded or lacks the function. Loading and unloading run under one lock,
 * while Entry reads the atomic module handle without it. LoadTransUnitLib has to succeed before
 * the other calls have any effect, and sessions should be finished before UnloadTransUnitLib.
 */
#include "base/protocol/rtsp/TransUnitMgr.h"

#include <errno.h>
#include <string.h>

#include "QprLibrary.h"
#include "QprUtil.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {

// The casts from a looked-up symbol to these types are not checked by the compiler, so each
// signature must match the library's exported function exactly.
typedef int32_t (*SetWriteLogFunFn)(FerrocastLogCallback);
typedef int32_t (*NoArgFn)();
typedef int32_t (*SetLocalIPFn)(const char *, int32_t);
typedef int32_t (*CreateSessionFn)(FerrocastMessageCallback, FerrocastDataCallback, void *);
typedef int32_t (*SessionFn)(int32_t);
typedef int32_t (*SessionValueFn)(int32_t, int32_t);
typedef int32_t (*StartFn)(int32_t, const char *, const char *, int32_t, const char *);
typedef int32_t (*RandomPlayFn)(int32_t, int32_t, int32_t);
typedef int32_t (*PrivateTransFn)(int32_t, int32_t, int32_t, int32_t, void *, int32_t);
typedef int32_t (*ResetDataFn)(int32_t, FerrocastDataCallback);
typedef int32_t (*RangeFn)(int32_t, int32_t);

constexpr SdkErrorCode kErrLoadFerrocast = 84;

// Writes the transport library's lines into our log as plain text.
void TransportLogHook(int32_t level, const char *text) {
    // The text is passed as an argument, not as the format, so percent signs in it are printed and
    // not interpreted.
    if (text) WriteSdkLog(level, "src/base/protocol/rtsp/TransUnit", 0, "%s", text);
}

// Error numbers of a failed start and the library's codes for them: a row
// maps [first, last] to `code`, or, with `offset` set, to the number minus it.
struct ErrorRow {
    int32_t first;
    int32_t last;
    int32_t code;
    int32_t offset;
};
// Rows are tried from the top and the first match wins. The last row turns a status number back
// into itself: base + 404 becomes 404, while base + 447 lies outside the row and ends as
// kOtherStartError.
constexpr ErrorRow kErrorRows[] = {
    {FERROCAST_ERR_NONE, FERROCAST_ERR_NONE, 0, 0},
    {FERROCAST_ERR_FORBIDDEN, FERROCAST_ERR_FORBIDDEN, 403, 0},
    {FERROCAST_ERR_NOT_FOUND, FERROCAST_ERR_NOT_FOUND, 402, 0},
    {FERROCAST_ERR_STATUS_BASE + 401, FERROCAST_ERR_STATUS_BASE + 446, 0, FERROCAST_ERR_STATUS_BASE},
};
constexpr int32_t kOtherStartError = 7;

}  // namespace

int32_t TranslateFerrocastError(int32_t error) {
    for (const ErrorRow &row : kErrorRows) {
        if (error < row.first || error > row.last) continue;
        return row.offset ? error - row.offset : row.code;
    }
    return kOtherStartError;
}

// The single manager of the process, built on first use; all links share its library handle.
CTransUnitMgr *GetTransUnitMgr() {
    static CTransUnitMgr mgr;
    return &mgr;
}

// Looks the name up anew on each call, so no function pointer outlives an unload. It takes no
// lock, which lets InitLib and FiniLib use it while m_lock is held. The wrapper name only appears
// in the log line.
void *CTransUnitMgr::Entry(const char *wrapper, const char *name) {
    QPR_HANDLE module = m_module.load();
    if (!module) {
        SDK_LOG(SDK_LOG_DEBUG, "%s dll(Ferrocast.dll) Not Load", wrapper);
        return nullptr;
    }
    return QPR_GetLibrarySymbol(module, name);
}

// Later calls return true at once, so every link can call this when it opens. Both ways of failing
// set the error number, and callers need not add one.
bool CTransUnitMgr::LoadTransUnitLib() {
    CQprMutexGuard guard(m_lock.Get());
    if (m_module.load()) return true;
    QPR_HANDLE module = GetGlobalCtrl()->LoadOutsideLib(OUTSIDE_LIB_FERROCAST);
    if (!module) {
        SDK_LOG(SDK_LOG_ERROR, "Load Ferrocast failed[syserr: %d]", (int32_t)QPR_GetSystemLastError());
        SetSdkLastError(kErrLoadFerrocast);
        return false;
    }
    // The handle is stored before InitLib runs, because InitLib finds its functions through it.
    // Only a result of -1 counts as failure and undoes the load.
    m_module = module;
    if (InitLib() == -1) {
        m_module = nullptr;
        QPR_FreeLibrary(module);
        SetSdkLastError(kErrLoadFerrocast);
        return false;
    }
    SDK_LOG(SDK_LOG_INFO, "CTransUnitMgr::LoadTransUnitLib Load Succ, m_iInitCount = %d", m_iInitCount);
    return true;
}

bool CTransUnitMgr::UnloadTransUnitLib() {
    SDK_LOG(SDK_LOG_INFO, "CTransUnitMgr::UnloadTransUnitLib");
    CQprMutexGuard guard(m_lock.Get());
    QPR_HANDLE module = m_module.load();
    if (!module) return true;
    // The library is shut down while the handle is still set, since FiniLib needs it for the
    // lookup; only then is the handle cleared and the module freed.
    FiniLib();
    // Lets the library's own threads run out before its code goes away.
    QPR_Sleep(100);
    m_module = nullptr;
    QPR_FreeLibrary(module);
    SDK_LOG(SDK_LOG_INFO, "CTransUnitMgr::UnloadTransUnitLib, m_iInitCount = %d", m_iInitCount);
    return true;
}

// Returns the library's own result, except when that is 0 and a local address cannot be set: then
// the start-up is undone and -1 is returned. A result other than 0 is passed on even if an address
// failed as well.
int32_t CTransUnitMgr::InitLib() {
    if (!m_module.load()) {
        SDK_LOG(SDK_LOG_DEBUG, "CTransUnitMgr::InitLib dll(Ferrocast.dll) Not Load");
        return -1;
    }
    // The log hook goes in first, so lines written during the library's start-up reach our log
    // too. A library without this function is still accepted.
    if (auto setLog = reinterpret_cast<SetWriteLogFunFn>(Entry("CTransUnitMgr::InitLib", "Ferrocast_SetWriteLogFun")))
        setLog(TransportLogHook);
    auto initLib = reinterpret_cast<NoArgFn>(Entry("CTransUnitMgr::InitLib", "Ferrocast_InitLib"));
    const int32_t result = initLib ? initLib() : -1;
    GlobalCtrl *global = GetGlobalCtrl();
    // With binding enabled no local address is set here.
    if (global->IsBindEnabled() != 0) return result;
    // 16 bytes hold the longest dotted address, 15 characters, and its terminator.
    char ipv4[16] = {0};
    global->GetValidIPv4Text(ipv4);
    bool failed = false;
    if (SetLocalIP(ipv4, 2) == -1) {
        SDK_LOG(SDK_LOG_ERROR, "Set ipv4 fail.");
        failed = true;
    } else {
        // The IPv6 address is passed as 16 raw bytes, whereas the IPv4 address goes as text. It is
        // tried only after the IPv4 address was accepted.
        uint8_t ipv6[16] = {0};
        global->GetValidIPv6(ipv6);
        if (SetLocalIP(ipv6, 23) == -1) {
            SDK_LOG(SDK_LOG_DEBUG, "Set ipv6 fail.");
            failed = true;
        }
    }
    if (!failed || result != 0) return result;
    FiniLib();
    return -1;
}

int32_t CTransUnitMgr::FiniLib() {
    auto fn = reinterpret_cast<NoArgFn>(Entry("CTransUnitMgr::FiniLib", "Ferrocast_FiniLib"));
    return fn ? fn() : -1;
}

// A negative result means that there is no session; OpenConnection relies on this.
int32_t CTransUnitMgr::CreateSession(FerrocastMessageCallback onMessage, FerrocastDataCallback onData,
                                     void *reserved) {
    auto fn = reinterpret_cast<CreateSessionFn>(Entry("CTransUnitMgr::CreateSession", "Ferrocast_CreateSessionEx"));
    return fn ? fn(onMessage, onData, reserved) : -1;
}

int32_t CTransUnitMgr::DestroySession(int32_t session) {
    auto fn = reinterpret_cast<SessionFn>(Entry("CTransUnitMgr::DestroySession", "Ferrocast_DestroySession"));
    return fn ? fn(session) : -1;
}

int32_t CTransUnitMgr::Start(int32_t session, const char *url, const char *userAgent, int32_t transportKind,
                             const char *base64Credentials) {
    auto fn = reinterpret_cast<StartFn>(Entry("CTransUnitMgr::Start", "Ferrocast_Start"));
    return fn ? fn(session, url, userAgent, transportKind, base64Credentials) : -1;
}

int32_t CTransUnitMgr::Stop(int32_t session) {
    auto fn = reinterpret_cast<SessionFn>(Entry("CTransUnitMgr::Stop", "Ferrocast_Stop"));
    return fn ? fn(session) : -1;
}

// The address is an untyped pointer because it may be text or raw bytes; the family tells the
// library which one it gets.
int32_t CTransUnitMgr::SetLocalIP(const void *address, int32_t family) {
    // Its not-loaded line names the start wrapper.
    auto fn = reinterpret_cast<SetLocalIPFn>(Entry("CTransUnitMgr::Start", "Ferrocast_SetLocalIP"));
    return fn ? fn(static_cast<const char *>(address), family) : -1;
}

// A missing function gives -1 and "no error" gives 0; SendHeaderWithRecv turns both into its
// general start error.
int32_t CTransUnitMgr::Ferrocast_GetLastError() {
    auto fn = reinterpret_cast<NoArgFn>(Entry("CTransUnitMgr::Ferrocast_GetLastError", "Ferrocast_GetLastErrorByTls"));
    return fn ? TranslateFerrocastError(fn()) : -1;
}

int32_t CTransUnitMgr::SetUDPReTrans(int32_t session, int32_t enable) {
    auto fn = reinterpret_cast<SessionValueFn>(Entry("CTransUnitMgr::SetUDPReTrans", "Ferrocast_SetUDPRetrans"));
    return fn ? fn(session, enable) : -1;
}

// Acts on the library's session. The pause of CallBackContrl is a separate thing: it holds packets
// back in the link and does not come through here.
int32_t CTransUnitMgr::Pause(int32_t session) {
    auto fn = reinterpret_cast<SessionFn>(Entry("CTransUnitMgr::Pause", "Ferrocast_Pause"));
    return fn ? fn(session) : -1;
}

int32_t CTransUnitMgr::Resume(int32_t session) {
    auto fn = reinterpret_cast<SessionFn>(Entry("CTransUnitMgr::Resume", "Ferrocast_Resume"));
    return fn ? fn(session) : -1;
}

// The bounds go through as given; their order is not checked here.
int32_t CTransUnitMgr::RandomPlay(int32_t session, int32_t startSeconds, int32_t endSeconds) {
    auto fn = reinterpret_cast<RandomPlayFn>(Entry("CTransUnitMgr::RandomPlay", "Ferrocast_RandomPlay"));
    return fn ? fn(session, startSeconds, endSeconds) : -1;
}

int32_t CTransUnitMgr::ChangeRate(int32_t session, int32_t rate) {
    auto fn = reinterpret_cast<SessionValueFn>(Entry("CTransUnitMgr::ChangeRate", "Ferrocast_ChangeRate"));
    return fn ? fn(session, rate) : -1;
}

int32_t CTransUnitMgr::PrivateTrans(int32_t session, int32_t value1, int32_t value2, int32_t value3, void *value4,
                                    int32_t value5) {
    auto fn = reinterpret_cast<PrivateTransFn>(Entry("CTransUnitMgr::PrivateTrans", "Ferrocast_PrivateTrans"));
    return fn ? fn(session, value1, value2, value3, value4, value5) : -1;
}

// The new function replaces the one given to CreateSession and must have the same signature, as
// the session id remains its only link to an object.
int32_t CTransUnitMgr::ResetDataCallback(int32_t session, FerrocastDataCallback onData) {
    auto fn = reinterpret_cast<ResetDataFn>(Entry("CTransUnitMgr::ResetDataCallback", "Ferrocast_ResetDataCallBackEx"));
    return fn ? fn(session, onData) : -1;
}

// Takes no session id, so it is a setting of the library and not of one link; low and high are
// passed on unchecked.
int32_t CTransUnitMgr::SetTcpPortRange(int32_t low, int32_t high) {
    auto fn = reinterpret_cast<RangeFn>(Entry("CTransUnitMgr::SetTcpPortRange", "Ferrocast_SetTCPPortRange"));
    return fn ? fn(low, high) : -1;
}

int32_t CTransUnitMgr::SetUdpPortRange(int32_t low, int32_t high) {
    auto fn = reinterpret_cast<RangeFn>(Entry("CTransUnitMgr::SetUdpPortRange", "Ferrocast_SetUDPPortRange"));
    return fn ? fn(low, high) : -1;
}
