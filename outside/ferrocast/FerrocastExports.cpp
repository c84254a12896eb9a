// The exported Ferrocast_ functions: argument checks, the per-thread last error, and the hand-off
// to the session table and the sessions.
#include "Ferrocast.h"

#include "LastError.h"
#include "Log.h"
#include "SessionTable.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

using namespace ferrocast;

namespace {

// Stores the reason for the calling thread, so the caller must ask for it on the same thread that
// got the -1.
int32_t Fail(int32_t error) {
    SetLastError(error);
    return -1;
}

// Resets the error so that a success does not leave an earlier failure to be read.
int32_t Ok() {
    SetLastError(FERROCAST_ERR_NONE);
    return 0;
}

// The whole text must be a decimal number from 1 to 3600000, one hour. "500" gives 500, while
// "500ms", "0" and an empty variable give the fallback.
int EnvMilliseconds(const char *name, int fallback) {
    const char *text = getenv(name);
    if (!text || !*text) return fallback;
    char *end = nullptr;
    long value = strtol(text, &end, 10);
    // A number too large for long is clamped by strtol to its limit, which the upper bound then
    // refuses.
    if (*end != '\0' || value < 1 || value > 3600000) return fallback;
    return int(value);
}

// Checks that the library runs and the id names a session; sets the error otherwise.
std::shared_ptr<Session> CheckedSession(int32_t session) {
    if (!IsInitialised()) {
        SetLastError(FERROCAST_ERR_NOT_INIT);
        return nullptr;
    }
    std::shared_ptr<Session> s = FindSession(session);
    if (!s) SetLastError(FERROCAST_ERR_BAD_SESSION);
    return s;
}

// A library that is not running or an unknown id is reported ahead of the missing support, and the
// result is -1 in each case.
int32_t NotSupported(int32_t session) {
    if (!CheckedSession(session)) return -1;
    return Fail(FERROCAST_ERR_NOT_SUPPORTED);
}

} // namespace

extern "C" {

// Needs no initialisation, so a hook can be set early enough to receive the line logged by
// Ferrocast_InitLib.
FERROCAST_API int32_t Ferrocast_SetWriteLogFun(FerrocastLogCallback hook) {
    SetLogHook(hook);
    return Ok();
}

FERROCAST_API int32_t Ferrocast_InitLib(void) {
    InitAcquire();
    Log(kLogInfo, "Ferrocast_InitLib");
    return Ok();
}

// Sessions are stopped and the local address is dropped only when InitRelease returns true;
// otherwise the call still succeeds and leaves them alone.
FERROCAST_API int32_t Ferrocast_FiniLib(void) {
    if (InitRelease()) {
        for (auto &session : RemoveAllSessions()) session->Stop();
        SetLocalAddress(nullptr);
        Log(kLogInfo, "Ferrocast_FiniLib: library stopped");
    }
    return Ok();
}

// The family decides how address is read: 2 means IPv4 text, 23 means the 16 raw bytes of an IPv6
// address, so that buffer must hold at least 16 bytes.
FERROCAST_API int32_t Ferrocast_SetLocalIP(const char *address, int32_t family) {
    if (!IsInitialised()) return Fail(FERROCAST_ERR_NOT_INIT);
    if (!address) return Fail(FERROCAST_ERR_PARAMETER);
    sockaddr_storage local{};
    if (family == 2) {
        // Dotted IPv4 text has at most 15 characters. Copying up to 16 into 17 zeroed bytes keeps
        // the text terminated, and overlong input fails in inet_pton.
        char text[17] = {};
        strncpy(text, address, 16);
        // An empty IPv4 text removes the configured address instead of being an error.
        if (text[0] == '\0') {
            SetLocalAddress(nullptr);
            return Ok();
        }
        auto *v4 = reinterpret_cast<sockaddr_in *>(&local);
        v4->sin_family = AF_INET;
        if (inet_pton(AF_INET, text, &v4->sin_addr) != 1) return Fail(FERROCAST_ERR_PARAMETER);
    } else if (family == 23) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&local);
        v6->sin6_family = AF_INET6;
        memcpy(&v6->sin6_addr, address, 16);
    } else {
        return Fail(FERROCAST_ERR_PARAMETER);
    }
    SetLocalAddress(&local);
    return Ok();
}

// Returns the new id on success, not 0, so callers must test for a negative result.
FERROCAST_API int32_t Ferrocast_CreateSessionEx(FerrocastMessageCallback onMessage, FerrocastDataCallback onData,
                                                void *reserved) {
    (void)reserved;
    if (!IsInitialised()) return Fail(FERROCAST_ERR_NOT_INIT);
    int32_t id = -1;
    // Exceptions must not cross the C interface; one thrown here is reported as lack of memory.
    try {
        id = AddSession(onMessage, onData);
    } catch (...) {
        return Fail(FERROCAST_ERR_NO_MEMORY);
    }
    if (id < 0) return Fail(FERROCAST_ERR_NO_SESSION_SLOT);
    Log(kLogDebug, "[%d] session created", id);
    SetLastError(FERROCAST_ERR_NONE);
    return id;
}

// Null is refused for url only; a null userAgent or base64Credentials counts as empty.
FERROCAST_API int32_t Ferrocast_Start(int32_t session, const char *url, const char *userAgent, int32_t transportKind,
                                      const char *base64Credentials) {
    std::shared_ptr<Session> s = CheckedSession(session);
    if (!s) return -1;
    if (!url || transportKind < FERROCAST_TRANSPORT_TCP || transportKind > FERROCAST_TRANSPORT_HTTP)
        return Fail(FERROCAST_ERR_PARAMETER);
    StartParams params;
    params.url = url;
    params.userAgent = userAgent ? userAgent : "";
    if (!IsSafeHeaderText(params.userAgent)) return Fail(FERROCAST_ERR_PARAMETER);
    params.kind = transportKind;
    params.credentials = base64Credentials ? base64Credentials : "";
    params.net = CurrentNetSettings();
    // The environment is read at each start, so a changed variable takes effect with the next
    // Ferrocast_Start.
    params.heartbeatMs = EnvMilliseconds("FERROCAST_HEARTBEAT_MS", FERROCAST_HEARTBEAT_DEFAULT_MS);
    params.replyTimeoutMs = EnvMilliseconds("FERROCAST_REPLY_TIMEOUT_MS", FERROCAST_REPLY_TIMEOUT_DEFAULT_MS);
    // Set beforehand so that an exception swallowed below is reported as lack of memory.
    int32_t error = FERROCAST_ERR_NO_MEMORY;
    try {
        error = s->Start(params);
    } catch (...) {
    }
    if (error != FERROCAST_ERR_NONE) return Fail(error);
    return Ok();
}

// The id is not removed here; Ferrocast_DestroySession does that.
FERROCAST_API int32_t Ferrocast_Stop(int32_t session) {
    std::shared_ptr<Session> s = CheckedSession(session);
    if (!s) return -1;
    s->Stop();
    return Ok();
}

// The session leaves the table before it is stopped, and s keeps the object alive until Stop has
// returned.
FERROCAST_API int32_t Ferrocast_DestroySession(int32_t session) {
    if (!IsInitialised()) return Fail(FERROCAST_ERR_NOT_INIT);
    std::shared_ptr<Session> s = RemoveSession(session);
    if (!s) return Fail(FERROCAST_ERR_BAD_SESSION);
    s->Stop();
    Log(kLogDebug, "[%d] session destroyed", session);
    return Ok();
}

// Reading does not reset the error, so repeated calls give the same number until another call on
// this thread sets it.
FERROCAST_API int32_t Ferrocast_GetLastErrorByTls(void) { return LastError(); }

FERROCAST_API int32_t Ferrocast_SetUDPRetrans(int32_t session, int32_t enable) {
    (void)enable;
    return NotSupported(session);
}

FERROCAST_API int32_t Ferrocast_Pause(int32_t session) { return NotSupported(session); }

FERROCAST_API int32_t Ferrocast_Resume(int32_t session) { return NotSupported(session); }

FERROCAST_API int32_t Ferrocast_RandomPlay(int32_t session, int32_t startSeconds, int32_t endSeconds) {
    (void)startSeconds;
    (void)endSeconds;
    return NotSupported(session);
}

FERROCAST_API int32_t Ferrocast_ChangeRate(int32_t session, int32_t rate) {
    (void)rate;
    return NotSupported(session);
}

FERROCAST_API int32_t Ferrocast_PrivateTrans(int32_t session, int32_t value1, int32_t value2, int32_t value3,
                                             void *value4, int32_t value5) {
    (void)value1;
    (void)value2;
    (void)value3;
    (void)value4;
    (void)value5;
    return NotSupported(session);
}

// The callback is passed on without a check of its own.
FERROCAST_API int32_t Ferrocast_ResetDataCallBackEx(int32_t session, FerrocastDataCallback onData) {
    std::shared_ptr<Session> s = CheckedSession(session);
    if (!s) return -1;
    s->SetDataCallback(onData);
    return Ok();
}

FERROCAST_API int32_t Ferrocast_SetTCPPortRange(int32_t low, int32_t high) {
    if (!SetTcpPortRange(low, high)) return Fail(FERROCAST_ERR_PARAMETER);
    return Ok();
}

// OpenUdpPair needs an even port and the one after it, so a range such as 5001 to 5002 offers it
// no pair.
FERROCAST_API int32_t Ferrocast_SetUDPPortRange(int32_t low, int32_t high) {
    if (!SetUdpPortRange(low, high)) return Fail(FERROCAST_ERR_PARAMETER);
    return Ok();
}

} // extern "C"
