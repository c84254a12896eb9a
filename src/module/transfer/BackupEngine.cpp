/*
 * Checks a caller's backup block, converts it to the device's request and hands that to a polled
 * task, whose status is later read by handle. The engine validates kind and length before creating
 * a session, and the session relies on those checks when it splits the block.
 */
#include "module/transfer/BackupEngine.h"

#include <string.h>

#include "base/sdklog/SdkLog.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/transfer/TaskPacket.h"

// ---- session ----------------------------------------------------------------------------

namespace {
const PolledTaskKind kBackupTask = {13, 0, &IsBackupEndStatus, EXCEPTION_BACKUP, "Backup"};
}  // namespace

CBackupSession::CBackupSession() : m_task(kBackupTask) {}

int32_t CBackupSession::Start(int32_t handle, const uint8_t *block, uint32_t blockLength, int32_t kind) {
    int32_t userId;
    // Copied bytewise because the block need not be aligned for a 32-bit read.
    memcpy(&userId, block, 4);
    BackupKindInfo info;
    GetBackupKindInfo(kind, &info);
    const uint32_t length = BuildBackupRequest(kind, block + 4, blockLength - 4, m_request);
    return m_task.Start(handle, userId, info.command, m_request, length);
}

int32_t CBackupSession::Stop() {
    m_task.Stop();
    return 0;
}

// ---- engine ------------------------------------------------------------------------------

int32_t CBackupEngine::StartBackup(const void *block, uint32_t blockLength, int32_t kind, int32_t *handle) {
    if (!TakeHandleOutput(handle)) return -1;
    BackupKindInfo info;
    if (!GetBackupKindInfo(kind, &info)) {
        SDK_DEBUG("UnKnown type");
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // The exact match keeps the session's reads in bounds and its unsigned subtraction from
    // wrapping: a by-time block must be 120 + 4 = 124 bytes.
    if (!block || blockLength != info.recordLength + 4) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(block);
    return CreateSession(handle, [&](CBackupSession *session, int32_t slot) {
        return session->Start(slot, bytes, blockLength, kind);
    });
}

int32_t CBackupEngine::GetProgress(int32_t handle, int32_t *state) {
    return ReadSession(handle, state != nullptr, [&](const CBackupSession &session) { *state = session.GetStatus(); });
}

CBackupEngine *GetBackupEngine() {
    // Built on the first call and shared by all callers.
    static CBackupEngine engine;
    return &engine;
}
