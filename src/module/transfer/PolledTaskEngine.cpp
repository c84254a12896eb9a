/*
 * Connects three pollable device tasks to the session engines. An engine checks the caller's
 * arguments, copies the parameter record if there is one and has CreateSession run the session's
 * Start; the session builds the start command's body and hands it to its CPolledTask, which keeps
 * the link and the status. Progress reads go the other way, from the task's atomic status through
 * ReadSession to the caller's output.
 */
#include "module/transfer/PolledTaskEngine.h"

#include <string.h>

#include "base/sdklog/SdkLog.h"
#include "module/messcallback/MsgCallBack.h"

namespace {
// The e-mail test ends when the device reports the mail sent (100) or failed (500).
bool EmailTestEnded(uint32_t status) { return status == 100 || status == 500; }

// After 100 or 500 the wait thread closes the link without a stop from the application, and a lost
// link is also posted as an exception.
const PolledTaskKind kEmailTest = {12, 0x111081, &EmailTestEnded, EXCEPTION_EMAIL_TEST, "EmailTest"};
// With a null endsAt no device status closes the link, so it stays open until the session stops or
// the link fails. As exceptionType is 0, a failure shows only as status 400.
const PolledTaskKind kExpand = {15, 0x111115, nullptr, 0, "Expand"};
const PolledTaskKind kFastConfig = {16, 0x111106, nullptr, 0, "FastConfig"};
}  // namespace

// ---- sessions ----------------------------------------------------------------------------

CEmailTestSession::CEmailTestSession() : m_task(kEmailTest) {}

int32_t CEmailTestSession::Start(int32_t handle, int32_t userId) { return m_task.Start(handle, userId, nullptr, 0); }

int32_t CEmailTestSession::Stop() {
    m_task.Stop();
    return 0;
}

CExpandSession::CExpandSession() : m_task(kExpand) {}

int32_t CExpandSession::Start(int32_t handle, const ExpandParam &param) {
    uint8_t body[4];
    // Sent as a big-endian word: disk 3 goes out as 00 00 00 03.
    TaskStoreBE32(body, (uint32_t)param.diskNumber);
    return m_task.Start(handle, param.userId, body, sizeof(body));
}

int32_t CExpandSession::Stop() {
    m_task.Stop();
    return 0;
}

CFastConfigSession::CFastConfigSession() : m_task(kFastConfig) {}

int32_t CFastConfigSession::Start(int32_t handle, const FastConfigParam &param) {
    // Sends the whole 16-byte field, as the name may have no terminator to measure by.
    return m_task.Start(handle, param.userId, param.name, kFastConfigNameLength);
}

int32_t CFastConfigSession::Stop() {
    m_task.Stop();
    return 0;
}

// ---- engines -----------------------------------------------------------------------------

int32_t CEmailTestEngine::StartEmailTest(int32_t userId, int32_t *handle) {
    if (!TakeHandleOutput(handle)) return -1;
    return CreateSession(handle, [&](CEmailTestSession *session, int32_t slot) { return session->Start(slot, userId); });
}

int32_t CEmailTestEngine::GetProgress(int32_t handle, int32_t *status) {
    // The lambda dereferences status only after ReadSession has seen that it is not null.
    return ReadSession(handle, status != nullptr, [&](const CEmailTestSession &s) { *status = s.Status(); });
}

int32_t CExpandEngine::Start(const void *param, uint32_t paramSize, int32_t *handle) {
    if (!StartAllowed(handle, param && paramSize == sizeof(ExpandParam))) return -1;
    ExpandParam copy;
    // Copied bytewise, so the caller's record needs no particular alignment.
    memcpy(&copy, param, sizeof(copy));
    return CreateSession(handle, [&](CExpandSession *session, int32_t slot) { return session->Start(slot, copy); });
}

int32_t CExpandEngine::GetProgress(int32_t handle, int32_t *status) {
    return ReadSession(handle, status != nullptr, [&](const CExpandSession &s) { *status = s.Status(); });
}

int32_t CFastConfigEngine::Start(const void *param, uint32_t paramSize, int32_t *handle) {
    if (!StartAllowed(handle, param && paramSize == sizeof(FastConfigParam))) return -1;
    FastConfigParam copy;
    memcpy(&copy, param, sizeof(copy));
    return CreateSession(handle,
                         [&](CFastConfigSession *session, int32_t slot) { return session->Start(slot, copy); });
}

int32_t CFastConfigEngine::GetProgress(int32_t handle, int32_t *status) {
    return ReadSession(handle, status != nullptr, [&](const CFastConfigSession &s) { *status = s.Status(); });
}

CEmailTestEngine *GetEmailTestEngine() {
    static CEmailTestEngine engine;
    return &engine;
}

CExpandEngine *GetExpandEngine() {
    static CExpandEngine engine;
    return &engine;
}

CFastConfigEngine *GetFastConfigEngine() {
    static CFastConfigEngine engine;
    return &engine;
}
