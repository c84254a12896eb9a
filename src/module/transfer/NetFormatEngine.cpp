/*
 * Sends the format command and turns the device's status packets into a disk number, a percentage
 * and a state, kept in atomics because the receive callback writes them while the application
 * polls. An ordinary login goes from Start straight to LinkStart; a push login only sends a
 * request there, and LinkStart runs once StartOnDeviceLink brings the socket. From then on
 * OnReceive drives the session, and the failures it meets go through Fail. Stop takes the link
 * down.
 */
#include "module/transfer/NetFormatEngine.h"

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/messcallback/MsgCallBack.h"

namespace {
enum : uint32_t {
    kCmdFormatDisk = 0x30C00,
    kStatusProgress = 28,
    kStatusFinished = 29,
    kStatusNoDisk = 12,
    kStatusBusy = 16,
};
}  // namespace

// ---- session ----------------------------------------------------------------------------

int32_t CNetFormatSession::Start(int32_t handle, int32_t userId, int32_t disk) {
    m_handle = handle;
    m_userId = userId;
    m_disk = disk;
    m_link.Bind(handle, userId, 6);
    if (CTaskLink::IsPushLogin(userId)) {
        // The request carries the disk number in bytes 0 to 3 and the low 16 bits of the handle in
        // bytes 4 and 5: disk 1 with handle 0x0102 gives 00 00 00 01 01 02 00 00. The state stays
        // idle until the link arrives.
        uint8_t body[8] = {};
        TaskStoreBE32(body, (uint32_t)disk);
        body[4] = (uint8_t)(handle >> 8);
        body[5] = (uint8_t)handle;
        return SimpleCommandToDvr(userId, kCmdFormatDisk, body, sizeof(body), 0) == 0 ? 0 : -1;
    }
    return LinkStart();
}

int32_t CNetFormatSession::StartOnDeviceLink(int32_t userId, int32_t socket) {
    if (userId != m_userId) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    m_link.AttachPushSocket(socket);
    return LinkStart();
}

int32_t CNetFormatSession::LinkStart() {
    // Stored before the link starts, because a callback may run at once and its finished or failed
    // state must not be overwritten.
    m_state.store(NET_FORMAT_STATE_FORMATTING);
    uint8_t body[4];
    TaskStoreBE32(body, (uint32_t)m_disk);
    TaskLinkStart start;
    start.command = kCmdFormatDisk;
    start.body = body;
    start.bodyLength = sizeof(body);
    if (m_link.Start(start, &CNetFormatSession::RecvCallBack, this) != 0) return -1;
    m_link.ApplyRecvTimeOut();
    m_link.Count();
    return 0;
}

void CNetFormatSession::Fail() {
    // The state goes first, so that an application that polls on hearing the exception already
    // reads the failure.
    m_state.store(NET_FORMAT_STATE_FAILED);
    m_link.StopDeliveries();
    if (m_failed.exchange(true)) return;
    CMsgCallBack *messages = GetMsgCallBackInstance();
    if (messages) messages->PostExceptionMessage(EXCEPTION_DISK_FORMAT, m_userId, m_handle);
}

int32_t CNetFormatSession::RecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    return static_cast<CNetFormatSession *>(user)->OnReceive(static_cast<const uint8_t *>(data), length, status);
}

int32_t CNetFormatSession::OnReceive(const uint8_t *data, uint32_t length, int32_t status) {
    if (status == COMMAND_RECV_TIMEOUT) {
        SDK_DEBUG("[%d] Format Recv timeout: %d", m_handle, m_link.TimeOuts() + 1);
        if (!m_link.CountTimeOut()) return 0;
        Fail();
        return -1;
    }
    if (status != COMMAND_RECV_DATA) {
        SDK_ERROR("[%d] Format Recv error!", m_handle);
        Fail();
        return -1;
    }
    // Clears the count even for a packet that fails to parse below, so only time-outs in a row can
    // end the format.
    m_link.ResetTimeOuts();
    SDK_DEBUG("[%d] FormatFormatFormat Recv data, nDatalen = %d!", m_handle, (int32_t)length);
    TaskPacket packet;
    if (!ParseTaskPacket(data, length, &packet)) return 0;
    switch (packet.status) {
        case kStatusProgress:
            m_state.store(NET_FORMAT_STATE_FORMATTING);
            // A report without a readable progress record keeps the last disk and percentage.
            if (TaskProgress progress; ReadTaskProgress(packet, &progress)) {
                m_currentDisk.store((int32_t)progress.first);
                m_percent.store((int32_t)progress.percent);
            }
            break;
        case kStatusFinished:
            // Set here because the last progress report need not have reached 100.
            m_percent.store(100);
            m_state.store(NET_FORMAT_STATE_FINISHED);
            // This runs inside the link's own callback, so it only ends deliveries and leaves
            // destroying the link to Stop.
            m_link.StopDeliveries();
            break;
        case kStatusNoDisk:
        case kStatusBusy: Fail(); break;
        default:
            SDK_ERROR("[%d] Format error: other error!", m_handle);
            Fail();
            break;
    }
    return 0;
}

int32_t CNetFormatSession::Stop() {
    m_link.Destroy();
    m_link.Uncount();
    return 0;
}

// ---- engine ------------------------------------------------------------------------------

int32_t CNetFormatEngine::StartFormat(int32_t userId, int32_t disk, int32_t *handle) {
    if (!TakeHandleOutput(handle)) return -1;
    return CreateSession(handle, [&](CNetFormatSession *session, int32_t slot) {
        return session->Start(slot, userId, disk);
    });
}

int32_t CNetFormatEngine::GetProgress(int32_t handle, int32_t *currentDisk, int32_t *percent, int32_t *state) {
    return ReadSession(handle, currentDisk && percent && state, [&](const CNetFormatSession &session) {
        session.GetProgress(currentDisk, percent, state);
    });
}

int32_t CNetFormatEngine::FormatStart3G(int32_t userId, int32_t handle, int32_t socket) {
    return StartOnDeviceLink(handle,
                             [&](CNetFormatSession &session) { return session.StartOnDeviceLink(userId, socket); });
}

CNetFormatEngine *GetNetFormatEngine() {
    static CNetFormatEngine engine;
    return &engine;
}
