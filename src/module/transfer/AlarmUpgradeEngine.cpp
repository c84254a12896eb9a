/*
 * Uploads an upgrade file to a device, with sending and receiving on different threads. Start
 * opens the file and has LinkStart announce it; SendLoop then reads on from the file position the
 * announcement left behind. The receive callback posts m_paceSem for each progress status, and
 * each packet has to take one post before it goes out. Any other packet status is recorded as the
 * end answer and finishes the session. The engine at the end creates the sessions and reads their
 * state and progress.
 */
#include "module/transfer/AlarmUpgradeEngine.h"

#include <string.h>

#include "QprUtil.h"

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"

namespace {
enum : uint32_t {
    kCmdAlarmUpgrade = 0x11124D,
    kConnectMs = 10000,
    kStartRecvMs = 15000,
    kAckWaitMs = 35,
    kAckSleepMs = 5,
    kStatusProgress = 24,
};

// Collects short reads until `count` bytes are there. The end of the file is not an error: the
// result is then true with `*done` below `count`, so a caller that needs every byte must compare
// the two.
bool ReadWhole(QPR_FILE_T file, uint8_t *buffer, uint32_t count, uint32_t *done) {
    *done = 0;
    while (*done < count) {
        uint32_t got = 0;
        if (QPR_ReadFile(file, buffer + *done, count - *done, &got) != 0) return false;
        if (got == 0) break;
        *done += got;
    }
    return true;
}
}  // namespace

// ---- session ----------------------------------------------------------------------------

int32_t CAlarmUpgradeSession::Fini() {
    FiniUpload();
    return 0;
}

int32_t CAlarmUpgradeSession::Start(int32_t userId, const char *path) {
    m_userId = userId;
    m_link.Bind(m_handle, userId, 20);
    // The `>=` leaves room for the terminator, which the strcpy below relies on.
    if (!path || strlen(path) >= sizeof(m_path)) {
        SetSdkLastError(TASK_ERROR_FILE);
        return -1;
    }
    strcpy(m_path, path);
    m_file = QPR_OpenFile(m_path, QPR_FILE_READ, 0);
    QPR_FILE_INFO_T info;
    memset(&info, 0, sizeof(info));
    // The device is told the length as a 32-bit word, so a longer file is refused, and so is an
    // empty one.
    if (m_file == QPR_INVALID_FILE || QPR_GetFileInfo(m_file, &info) != 0 || info.size == 0 ||
        info.size > 0xFFFFFFFFull) {
        CloseFile();
        SetSdkLastError(TASK_ERROR_FILE);
        return -1;
    }
    m_fileLength = (uint32_t)info.size;
    SDK_INFO("[%d] Upgrade file length: %d", m_handle, (int32_t)m_fileLength);
    if (LinkStart() != 0) {
        CloseFile();
        return -1;
    }
    m_link.ApplyRecvTimeOut();
    if (StartSendThread() != 0) return -1;
    m_link.Count();
    // Upgrading, unless the device already answered (its answer stays).
    int32_t idle = -1;
    m_state.compare_exchange_strong(idle, 2);
    return 0;
}

int32_t CAlarmUpgradeSession::LinkStart() {
    if (m_link.IsOpen()) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    // The file length and its first 40 bytes; a shorter file is carried whole,
    // padded with zero bytes, and leaves nothing for upload packets.
    uint8_t body[4 + kAlarmUpgradeHeadLen] = {};
    TaskStoreBE32(body, m_fileLength);
    uint32_t got = 0;
    // The count read must be exact: 40 for a 5000-byte file, 30 for a 30-byte file. The read
    // leaves the position behind the head, and SendLoop goes on from there without a seek of its
    // own.
    if (QPR_SeekFile(m_file, 0, 0, 0, nullptr) != 0 || !ReadWhole(m_file, body + 4, kAlarmUpgradeHeadLen, &got) ||
        got != (m_fileLength < kAlarmUpgradeHeadLen ? m_fileLength : kAlarmUpgradeHeadLen)) {
        SDK_ERROR("[%d] Read file failed! [syserr:%d]", m_handle, (int)QPR_GetSystemLastError());
        SetSdkLastError(TASK_ERROR_FILE);
        return -1;
    }
    TaskLinkStart start;
    start.command = kCmdAlarmUpgrade;
    start.body = body;
    start.bodyLength = sizeof(body);
    start.connectTimeOutMs = kConnectMs;
    start.startRecvTimeOutMs = kStartRecvMs;
    return m_link.Start(start, &CAlarmUpgradeSession::RecvCallBack, this);
}

void CAlarmUpgradeSession::SendLoop() {
    uint8_t packet[4 + kAlarmUpgradePacketData];
    // The head has already travelled with the start command. A file of 2100 bytes leaves 2060,
    // which go out as packets of 1024, 1024 and 12 bytes.
    uint32_t remaining = m_fileLength > kAlarmUpgradeHeadLen ? m_fileLength - kAlarmUpgradeHeadLen : 0;
    bool last = remaining == 0;
    int32_t number = 0;
    while (!m_stopping.load()) {
        // With nothing left to send, the thread stays until the session is stopped, and a post of
        // m_stopSem without the stop flag does not end the wait.
        if (last) {
            while (!m_stopping.load()) QPR_SemWait(&m_stopSem);
            break;
        }
        const uint32_t n = remaining < kAlarmUpgradePacketData ? remaining : kAlarmUpgradePacketData;
        // The length word counts itself: a full packet of 1024 file bytes announces 1028.
        TaskStoreBE32(packet, n + 4);
        uint32_t got = 0;
        if (!ReadWhole(m_file, packet + 4, n, &got) || got != n) {
            SDK_ERROR("[%d] Read file failed! [syserr:%d]", m_handle, (int)QPR_GetSystemLastError());
            SetSdkLastError(TASK_ERROR_FILE);
            return;
        }
        // One packet per acknowledgement of the device.
        while (QPR_SemTimedWait(&m_paceSem, kAckWaitMs) != 0) {
            if (m_stopping.load()) return;
            QPR_Sleep(kAckSleepMs);
        }
        // Finish posts this semaphore too, so waking up does not prove an acknowledgement; the
        // stop flag is checked again before anything is sent.
        if (m_stopping.load()) return;
        COMMAND_SEND_BUF send = {packet, n + 4};
        if (SendCommandContentWithoutRecv(m_link.Id(), &send, -1) != 0) {
            SDK_ERROR("[%d] Send data error[syserr: %d]!", m_handle, (int)QPR_GetSystemLastError());
            return;
        }
        ++number;
        SDK_DEBUG("[%d] Packet:%d, Send data length: %d", m_handle, number, (int32_t)(n + 4));
        // Compared before the subtraction. When exactly 1024 bytes remain, that packet is already
        // the last one and no empty packet follows it.
        if (n == remaining) last = true;
        remaining -= n;
    }
}

void CAlarmUpgradeSession::Finish(int32_t state) {
    CTaskUpload::Finish(state);
    // The send loop may wait for an acknowledgement.
    QPR_SemPost(&m_paceSem);
}

int32_t CAlarmUpgradeSession::RecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    return static_cast<CAlarmUpgradeSession *>(user)->OnReceive(static_cast<const uint8_t *>(data), length, status);
}

int32_t CAlarmUpgradeSession::OnReceive(const uint8_t *data, uint32_t length, int32_t status) {
    TaskPacket packet;
    const int32_t taken = TakeLinkStatus(status, data, length, &packet);
    // Only a positive result leaves a packet to be judged here; other results go straight back to
    // the link.
    if (taken <= 0) return taken;
    switch (packet.status) {
        case kStatusProgress:
            QPR_SemPost(&m_paceSem);
            m_state.store(2);
            // A progress packet that cannot be read still releases the next packet and leaves the
            // last known percentage in place.
            if (TaskProgress progress; ReadTaskProgress(packet, &progress)) m_progress.store((int32_t)progress.percent);
            SDK_DEBUG("[%d] Upgrading...[%d]", m_handle, m_progress.load());
            return 0;
        default: TakeEndAnswer(packet.status); break;
    }
    m_link.StopDeliveries();
    Finish(0);
    return -1;
}

int32_t CAlarmUpgradeSession::Stop() {
    StopUpload();
    return 0;
}

// ---- engine ------------------------------------------------------------------------------

int32_t CAlarmUpgradeEngine::StartUpgrade(int32_t userId, const char *fileName, int32_t *handle) {
    // A null file name is reported to StartAllowed, so the lambda below never passes one on to the
    // session.
    if (!StartAllowed(handle, fileName != nullptr)) return -1;
    return CreateSession(handle, [&](CAlarmUpgradeSession *session, int32_t slot) {
        if (session->Init(slot) != 0) return -1;
        return session->Start(userId, fileName);
    });
}

int32_t CAlarmUpgradeEngine::GetState(int32_t handle, int32_t *state) {
    return ReadSession(handle, state != nullptr,
                       [&](const CAlarmUpgradeSession &session) { *state = session.GetState(); });
}

int32_t CAlarmUpgradeEngine::GetProgress(int32_t handle, int32_t *progress) {
    return ReadSession(handle, progress != nullptr,
                       [&](const CAlarmUpgradeSession &session) { *progress = session.GetProgress(); });
}

CAlarmUpgradeEngine *GetAlarmUpgradeEngine() {
    // Built on the first call; the language makes that initialization happen once even when
    // several threads call together.
    static CAlarmUpgradeEngine engine;
    return &engine;
}
