#include "module/transfer/BackupEngine.h"

#include <string.h>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "module/messcallback/MsgCallBack.h"

bool IsBackupEndStatus(uint32_t status) { return status == 100 || status == 101 || (status >= 400 && status <= 600); }

// ---- session ----------------------------------------------------------------------------

int32_t CBackupSession::Start(int32_t handle, const uint8_t *block, uint32_t blockLength, int32_t kind) {
    m_handle = handle;
    memcpy(&m_userId, block, 4);
    m_kind = kind;
    BackupKindInfo info;
    GetBackupKindInfo(kind, &info);
    const uint32_t length = BuildBackupRequest(kind, block + 4, blockLength - 4, m_request);
    m_link.Bind(handle, m_userId, 13);
    TaskLinkStart start;
    start.command = info.command;
    start.body = m_request;
    start.bodyLength = length;
    // Status 0 before the link exists: the device's first status may reach
    // the receive callback before the start returns.
    m_status.store(0);
    if (m_link.Start(start, &CBackupSession::RecvCallBack, this) != 0) return -1;
    m_link.ApplyRecvTimeOut();
    m_link.Count();
    return 0;
}

void CBackupSession::Fail() {
    m_link.StopDeliveries();
    if (m_ended.exchange(true)) return;
    m_status.store(kBackupStatusLinkLost);
    CMsgCallBack *messages = GetMsgCallBackInstance();
    if (messages) messages->PostExceptionMessage(EXCEPTION_BACKUP, m_userId, m_handle);
}

int32_t CBackupSession::RecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    return static_cast<CBackupSession *>(user)->OnReceive(static_cast<const uint8_t *>(data), length, status);
}

int32_t CBackupSession::OnReceive(const uint8_t *data, uint32_t length, int32_t status) {
    if (status == COMMAND_RECV_TIMEOUT) {
        if (!m_link.CountTimeOut()) return 0;
        Fail();
        return -1;
    }
    if (status != COMMAND_RECV_DATA) {
        Fail();
        return -1;
    }
    m_link.ResetTimeOuts();
    TaskPacket packet;
    if (!ParseTaskPacket(data, length, &packet) || m_ended.load()) return 0;
    m_status.store((int32_t)packet.status);
    SDK_DEBUG("nStatus  = %d", (int32_t)packet.status);
    if (IsBackupEndStatus(packet.status)) {
        // The task has ended: nothing more is delivered; the link closes with the stop.
        m_ended.store(true);
        m_link.StopDeliveries();
    }
    return 0;
}

int32_t CBackupSession::Stop() {
    m_link.Destroy();
    m_link.Uncount();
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
    static CBackupEngine engine;
    return &engine;
}
