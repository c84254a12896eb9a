// A scripted stream-transport library for the binder tests: every entry point
// of the binder's table (Ferrocast_Start left out when FAKE_NO_START is
// defined), with results, error numbers and session descriptions set by the
// test through the FakeFerrocast_ control functions, calls counted and the
// arguments of the last start kept. Media packets and messages reach the
// link when the test asks for them, on the test's thread.
#include <stdint.h>
#include <string.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Ferrocast.h"

// Plays the transport library's part from one process-wide state: the control functions write the
// script into it, and the library entry points read it and record what they were given. Creating a
// session stores the two callbacks, a successful start sends its messages through them before
// returning, and later deliveries use the same pair. Callbacks and the log hook run with the lock
// released, so they may call back in. Nothing resets the state, so scripted values and counts
// carry over within a process. C linkage and default visibility keep the entry points findable by
// plain name.
#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

// There is one callback pair for all sessions: each create overwrites the one before.
struct State {
    std::mutex lock;
    std::map<std::string, int32_t> calls;
    int32_t initResult = 0;
    int32_t localIpResult = 0;
    int32_t createResult = -100;  // -100: ids 0, 1, 2, ...
    int32_t nextId = 0;
    int32_t startResult = 0;
    int32_t startError = 0;
    bool describe = true;
    bool describeNull = false;
    std::string describeText;
    std::vector<std::string> ssrcs;
    std::string url, agent, credentials;
    int32_t kind = -1;
    int32_t lastDestroyed = -1;
    int32_t lastCreated = -1;
    FerrocastMessageCallback onMessage = nullptr;
    FerrocastDataCallback onData = nullptr;
    FerrocastLogCallback log = nullptr;
};

// A local static is built on first use, and C++11 makes that construction thread-safe.
State &S() {
    static State s;
    return s;
}

// Per thread, so the error of a start is seen only on the thread that made it; other threads read
// 0.
thread_local int32_t t_error = 0;

// Takes the lock itself, and the mutex is not recursive, so call it before locking, never while
// holding the guard.
void Count(const char *name) {
    std::lock_guard<std::mutex> guard(S().lock);
    ++S().calls[name];
}

}  // namespace

// ---- control ---------------------------------------------------------------------------

FAKE_API void FakeFerrocast_SetResults(int32_t init, int32_t localIp, int32_t create, int32_t start,
                                       int32_t startError) {
    std::lock_guard<std::mutex> guard(S().lock);
    S().initResult = init;
    S().localIpResult = localIp;
    S().createResult = create;
    S().startResult = start;
    S().startError = startError;
}
// text: the header's hexadecimal text sent as message 1 during a start; null:
// no message 1; describeNull: message 1 without data.
FAKE_API void FakeFerrocast_SetDescription(const char *text, int32_t describeNull) {
    std::lock_guard<std::mutex> guard(S().lock);
    // Null text with describeNull 0 sends nothing; empty text still sends a record, of length 0.
    S().describe = text != nullptr || describeNull;
    S().describeNull = describeNull != 0;
    S().describeText = text ? text : "";
}
FAKE_API void FakeFerrocast_AddSsrc(const char *text) {
    std::lock_guard<std::mutex> guard(S().lock);
    // Entries accumulate, and every later successful start sends them all in this order. The text
    // must not be null.
    S().ssrcs.push_back(text);
}
FAKE_API int32_t FakeFerrocast_Calls(const char *name) {
    std::lock_guard<std::mutex> guard(S().lock);
    // A name never counted, or misspelled, reads as 0. Names are stored without the Ferrocast_
    // prefix.
    return S().calls[name];
}
// Copies the last start's URL, user agent and credentials (each up to 255
// characters) and returns its transport kind.
FAKE_API int32_t FakeFerrocast_LastStart(char *url, char *agent, char *credentials) {
    std::lock_guard<std::mutex> guard(S().lock);
    // strncpy zero-fills the rest of the 255 bytes but writes no terminator for a text of 255 or
    // more characters; a zeroed 256-byte buffer stays terminated.
    strncpy(url, S().url.c_str(), 255);
    strncpy(agent, S().agent.c_str(), 255);
    strncpy(credentials, S().credentials.c_str(), 255);
    return S().kind;
}
FAKE_API int32_t FakeFerrocast_LastDestroyed() {
    std::lock_guard<std::mutex> guard(S().lock);
    return S().lastDestroyed;
}
// Session -1: the session created last.
FAKE_API int32_t FakeFerrocast_Deliver(int32_t session, const uint8_t *packet, uint32_t length) {
    FerrocastDataCallback fn;
    {
        std::lock_guard<std::mutex> guard(S().lock);
        fn = S().onData;
        if (session < 0) session = S().lastCreated;
    }
    // The callback takes writable data, so it gets a copy that lives only for this call. Without a
    // callback the result is -100.
    std::vector<uint8_t> copy(packet, packet + length);
    return fn ? fn(session, 0, 0, copy.data(), length) : -100;
}
FAKE_API int32_t FakeFerrocast_Message(int32_t session, int32_t code, void *data) {
    FerrocastMessageCallback fn;
    {
        std::lock_guard<std::mutex> guard(S().lock);
        fn = S().onMessage;
        if (session < 0) session = S().lastCreated;
    }
    return fn ? fn(session, code, data, 0, 0, nullptr) : -100;
}

// ---- the library ------------------------------------------------------------------------

FAKE_API int32_t Ferrocast_SetWriteLogFun(FerrocastLogCallback hook) {
    Count("SetWriteLogFun");
    std::lock_guard<std::mutex> guard(S().lock);
    S().log = hook;
    return 0;
}
FAKE_API int32_t Ferrocast_InitLib(void) {
    Count("InitLib");
    FerrocastLogCallback log;
    {
        std::lock_guard<std::mutex> guard(S().lock);
        log = S().log;
    }
    // The line is logged even when the scripted result is a failure, but only if the hook was set
    // beforehand.
    if (log) log(3, "fake transport started");
    return S().initResult;
}
FAKE_API int32_t Ferrocast_SetLocalIP(const char *, int32_t) {
    Count("SetLocalIP");
    return S().localIpResult;
}
FAKE_API int32_t Ferrocast_FiniLib(void) {
    Count("FiniLib");
    return 0;
}
FAKE_API int32_t Ferrocast_CreateSessionEx(FerrocastMessageCallback onMessage, FerrocastDataCallback onData, void *) {
    Count("CreateSessionEx");
    std::lock_guard<std::mutex> guard(S().lock);
    S().onMessage = onMessage;
    S().onData = onData;
    // With -100, successive creates return 0, 1, 2; a scripted -1 is returned as is, leaves nextId
    // alone and still becomes the last created session.
    S().lastCreated = S().createResult == -100 ? S().nextId++ : S().createResult;
    return S().lastCreated;
}
#ifndef FAKE_NO_START
FAKE_API int32_t Ferrocast_Start(int32_t session, const char *url, const char *userAgent, int32_t transportKind,
                                 const char *base64Credentials) {
    Count("Start");
    FerrocastMessageCallback onMessage;
    bool describe, describeNull;
    std::string text;
    std::vector<std::string> ssrcs;
    int32_t result, error;
    {
        std::lock_guard<std::mutex> guard(S().lock);
        S().url = url ? url : "";
        S().agent = userAgent ? userAgent : "";
        S().credentials = base64Credentials ? base64Credentials : "";
        S().kind = transportKind;
        onMessage = S().onMessage;
        describe = S().describe;
        describeNull = S().describeNull;
        text = S().describeText;
        ssrcs = S().ssrcs;
        result = S().startResult;
        error = S().startError;
    }
    // Messages arrive on the caller's thread before it has the start's result; a failed start
    // sends none.
    if (result == 0 && onMessage) {
        if (describe) {
            // Layout: 4-byte length in host order, 4 zero bytes, text, terminator. For "AB12" the
            // length field is 4, the text starts at byte 8 and the record has 13 bytes.
            std::vector<uint8_t> record(8 + text.size() + 1, 0);
            const uint32_t length = (uint32_t)text.size();
            memcpy(record.data(), &length, 4);
            memcpy(record.data() + 8, text.c_str(), text.size() + 1);
            // The size argument counts header and terminator, and stays nonzero even when the data
            // pointer is null.
            onMessage(session, FERROCAST_MSG_SESSION_DESCRIPTION, describeNull ? nullptr : record.data(),
                      (int32_t)record.size(), 0, nullptr);
        }
        for (std::string &ssrc : ssrcs) onMessage(session, FERROCAST_MSG_SSRC, ssrc.data(), 0, 0, nullptr);
    }
    // Set after the callbacks, so a nested start cannot leave its own error behind; a success also
    // overwrites the old value.
    t_error = error;
    return result;
}
#endif
FAKE_API int32_t Ferrocast_Stop(int32_t) {
    Count("Stop");
    return 0;
}
FAKE_API int32_t Ferrocast_DestroySession(int32_t session) {
    Count("DestroySession");
    std::lock_guard<std::mutex> guard(S().lock);
    // Only the id is noted: the callbacks stay stored, so packets can still be delivered after a
    // destroy.
    S().lastDestroyed = session;
    return 0;
}
FAKE_API int32_t Ferrocast_GetLastErrorByTls(void) { return t_error; }
FAKE_API int32_t Ferrocast_SetUDPRetrans(int32_t, int32_t) { return -1; }
FAKE_API int32_t Ferrocast_Pause(int32_t) { return -1; }
FAKE_API int32_t Ferrocast_Resume(int32_t) { return -1; }
FAKE_API int32_t Ferrocast_RandomPlay(int32_t, int32_t, int32_t) { return -1; }
FAKE_API int32_t Ferrocast_ChangeRate(int32_t, int32_t) { return -1; }
FAKE_API int32_t Ferrocast_PrivateTrans(int32_t, int32_t, int32_t, int32_t, void *, int32_t) { return -1; }
FAKE_API int32_t Ferrocast_ResetDataCallBackEx(int32_t, FerrocastDataCallback) { return -1; }
// The result depends on both arguments, so a test can tell they came through: 1000 and 2000 give
// 3000.
FAKE_API int32_t Ferrocast_SetTCPPortRange(int32_t low, int32_t high) { return low + high; }
FAKE_API int32_t Ferrocast_SetUDPPortRange(int32_t, int32_t) { return -1; }
