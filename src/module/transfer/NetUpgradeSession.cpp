// One firmware upgrade: the start, the send thread and the device's answers.
#include <string.h>

#include <memory>
#include <new>

#include "base/codec/LoginSecrets.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/transfer/NetUpgradeEngine.h"
#include "module/transfer/UpgradePackage.h"
#include "module/transfer/UpgradeResume.h"

namespace {

enum : uint32_t {
    kCmdFirmware = 0x30B00,
    kCmdAdapter = 0x30B01,
    kCmdCalibration = 0x30B02,
    kCmdOptical = 0x210022,
    kCmdLanguage = 0x111163,
    kLanguageReplyLen = 64,
    kResumeReplyLen = 8 + kUpgradeResumeHeadMax,
    kWidePacket = 1452,
    kWidePauseMs = 35,
    kLocalPacket = 36864,
    kLocalPauseMs = 50,
    kSendTimeOutMs = 500,
    kRetryMs = 5,
};

enum : uint32_t {
    kStatusProgress = 24,
    kStatusAck = 66,
};

// The session's file through the package reader's interface.
class SessionFileReader : public IUpgradeFileReader {
public:
    explicit SessionFileReader(QPR_FILE_T file) : m_file(file) {}
    int64_t ReadAt(uint64_t offset, void *buffer, uint32_t count) override {
        if (QPR_SeekFile(m_file, (uint32_t)offset, (int32_t)(offset >> 32), 0, nullptr) != 0) return -1;
        uint32_t got = 0;
        if (QPR_ReadFile(m_file, buffer, count, &got) != 0) return -1;
        return got;
    }

private:
    QPR_FILE_T m_file;
};

// Reads exactly `count` bytes at the file's position.
bool ReadWhole(QPR_FILE_T file, uint8_t *buffer, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        uint32_t got = 0;
        if (QPR_ReadFile(file, buffer + done, count - done, &got) != 0 || got == 0) return false;
        done += got;
    }
    return true;
}

}  // namespace

CNetUpgradeSession::CNetUpgradeSession() {}

CNetUpgradeSession::~CNetUpgradeSession() { Fini(); }

int32_t CNetUpgradeSession::Init(int32_t handle) { return InitUpload(handle); }

int32_t CNetUpgradeSession::Fini() {
    FiniUpload();
    return 0;
}

int32_t CNetUpgradeSession::Start(int32_t userId, int32_t kind, const char *path, const void *param,
                                  uint32_t paramLength) {
    m_userId = userId;
    m_link.Bind(m_handle, userId, 5);
    switch (kind) {
        case NET_UPGRADE_FIRMWARE: m_command = kCmdFirmware; break;
        case NET_UPGRADE_ADAPTER: m_command = kCmdAdapter; break;
        case NET_UPGRADE_CALIBRATION: {
            if (!param || paramLength != 4) {
                SetSdkLastError(NET_VIG_PARAMETER_ERROR);
                return -1;
            }
            int32_t channel = 0;
            memcpy(&channel, param, 4);
            TaskStoreBE32(m_startBody, (uint32_t)channel);
            m_startBodyLength = 4;
            m_command = kCmdCalibration;
            break;
        }
        case NET_UPGRADE_OPTICAL: {
            // Wire form: the size word (24) big-endian, the other bytes as they are.
            uint32_t size = 0;
            if (param && paramLength == kOpticalUpgradeParamLen) memcpy(&size, param, 4);
            if (size != kOpticalUpgradeParamLen) {
                SetSdkLastError(NET_VIG_PARAMETER_ERROR);
                return -1;
            }
            memcpy(m_startBody, param, kOpticalUpgradeParamLen);
            TaskStoreBE32(m_startBody, kOpticalUpgradeParamLen);
            m_startBodyLength = kOpticalUpgradeParamLen;
            m_command = kCmdOptical;
            break;
        }
        default: SetSdkLastError(NET_VIG_PARAMETER_ERROR); return -1;
    }
    // A path that does not fit is refused rather than cut to another file's name.
    if (!path || strlen(path) >= sizeof(m_path)) {
        SetSdkLastError(TASK_ERROR_FILE);
        return -1;
    }
    strcpy(m_path, path);
    m_file = QPR_OpenFile(m_path, QPR_FILE_READ, 0);
    if (m_file == QPR_INVALID_FILE) {
        SDK_ERROR("[%d] Open upgrade file failed! [syserr:%d]", m_handle, (int)QPR_GetSystemLastError());
        SetSdkLastError(TASK_ERROR_FILE);
        return -1;
    }
    QPR_FILE_INFO_T info;
    memset(&info, 0, sizeof(info));
    // The first packet announces the byte count plus 4 in 32 bits; an empty
    // file has nothing to upgrade with.
    // A file that cannot be read (a directory, say) is refused here rather
    // than when the upload has begun.
    uint8_t first = 0;
    if (QPR_GetFileInfo(m_file, &info) != 0 || info.size == 0 || info.size > 0xFFFFFFFBull ||
        !ReadWhole(m_file, &first, 1)) {
        CloseFile();
        SetSdkLastError(TASK_ERROR_FILE);
        return -1;
    }
    m_fileLength = (uint32_t)info.size;
    SDK_INFO("[%d] Upgrade file length: %d", m_handle, (int32_t)m_fileLength);
    if (CTaskLink::IsPushLogin(userId)) {
        if (AskDeviceForLink() != 0) {
            CloseFile();
            return -1;
        }
        return 0;
    }
    // The package reader needs the header key; without it the upgrade cannot start.
    LOGIN_SECRETS secrets;
    if (LoadLoginSecrets(&secrets, LOGIN_SECRET_PACKAGE_KEY) != 0) {
        CloseFile();
        SetSdkLastError(LoginSecretsFaultError(GetLastLoginSecretsFault()));
        return -1;
    }
    memcpy(m_packageKey, secrets.packageKey, sizeof(m_packageKey));
    WipeLoginSecrets(&secrets);
    if (LinkStart() != 0) {
        explicit_bzero(m_packageKey, sizeof(m_packageKey));
        CloseFile();
        return -1;
    }
    return 0;
}

int32_t CNetUpgradeSession::AskDeviceForLink() {
    uint8_t body[12] = {};
    body[0] = (uint8_t)(m_handle >> 8);
    body[1] = (uint8_t)m_handle;
    TaskStoreBE32(body + 4, m_fileLength);
    std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[kResumeReplyLen]());
    if (!reply) {
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    uint32_t got = 0;
    if (SimpleCommandToDvr(m_userId, kCmdFirmware, body, sizeof(body), 0, reply.get(), kResumeReplyLen, &got) != 0)
        return -1;
    UpgradeResumeReply resume;
    if (ParseUpgradeResumeReply(reply.get(), got, &resume) != 0) {
        SDK_ERROR("[%d] m_wUpgradeHeadLen length overload!", m_handle);
        SetSdkLastError(NET_VIG_NETWORK_ERRORDATA);
        return -1;
    }
    SDK_INFO("[%d] m_nContinueNums length[%d]", m_handle, (int32_t)resume.continueOffset);
    // The device holds the start of this very file only when its head equals
    // the file's first bytes, compared byte for byte (a firmware head holds
    // zero bytes, so a text comparison would prove nothing).
    uint8_t head[kUpgradeResumeHeadMax];
    uint32_t headRead = 0;
    if (resume.continueOffset != 0 && resume.headLength > 0) {
        headRead = resume.headLength < m_fileLength ? resume.headLength : m_fileLength;
        if (QPR_SeekFile(m_file, 0, 0, 0, nullptr) != 0 || !ReadWhole(m_file, head, headRead)) {
            SDK_ERROR("[%d] Read file failed! [syserr:%d]", m_handle, (int)QPR_GetSystemLastError());
            SetSdkLastError(TASK_ERROR_FILE);
            return -1;
        }
    }
    m_continueOffset = UpgradeContinueOffset(resume, head, headRead, m_fileLength);
    m_state.store(NET_UPGRADE_STATE_UPGRADING);
    return 0;
}

int32_t CNetUpgradeSession::StartOnDeviceLink(int32_t userId, int32_t socket, uint32_t *continueOffset) {
    SDK_INFO("[%d] Upgrade3GStart userid[%d]", m_handle, userId);
    if (userId != m_userId) {
        SDK_ERROR("[%d] Upgrade3GStart m_nUserIndex[%d], nUserId[%d]", m_handle, m_userId, userId);
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    m_link.AttachPushSocket(socket);
    if (continueOffset) *continueOffset = m_continueOffset;
    if (LinkStart() != 0) {
        CloseFile();
        return -1;
    }
    return 0;
}

int32_t CNetUpgradeSession::LinkStart() {
    if (m_link.IsOpen()) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    uint8_t language[kLanguageReplyLen] = {};
    uint32_t got = 0;
    m_deviceLanguage = 0;
    if (SimpleCommandToDvr(m_userId, kCmdLanguage, nullptr, 0, 0, language, sizeof(language), &got) == 0 && got >= 24)
        m_deviceLanguage = TaskLoadBE32(language + 20);
    TaskLinkStart start;
    start.command = m_command;
    start.body = m_startBodyLength ? m_startBody : nullptr;
    start.bodyLength = m_startBodyLength;
    if (m_link.Start(start, &CNetUpgradeSession::RecvCallBack, this) != 0) return -1;
    m_link.ApplyRecvTimeOut();
    if (StartSendThread() != 0) return -1;
    m_link.Count();
    // Upgrading, unless the device already answered (its answer stays).
    int32_t idle = NET_UPGRADE_STATE_IDLE;
    m_state.compare_exchange_strong(idle, NET_UPGRADE_STATE_UPGRADING);
    return 0;
}

void CNetUpgradeSession::SendLoop() {
    int32_t environment = 0;
    GetGlobalCtrl()->GetNetworkEnvironment(&environment);
    const uint32_t packetSize = environment == 1 ? kWidePacket : kLocalPacket;
    const int32_t pauseMs = environment == 1 ? kWidePauseMs : kLocalPauseMs;
    if (environment != 1) CommandEnlargeSocketBuffer(m_link.Id(), 6, 0);
    std::unique_ptr<uint8_t[]> packet(new (std::nothrow) uint8_t[packetSize]);
    if (!packet) {
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return;
    }
    uint32_t packageStart = 0;
    uint32_t packageLength = m_fileLength;
    if (!m_link.Pushed()) {
        SessionFileReader reader(m_file);
        const int32_t r =
            FindUpgradePackage(reader, m_fileLength, m_deviceLanguage, m_packageKey, &packageStart, &packageLength);
        explicit_bzero(m_packageKey, sizeof(m_packageKey));
        if (r != UPGRADE_PACKAGE_OK) {
            SDK_ERROR("[%d] upgrade package cannot be read[%d]", m_handle, r);
            SetSdkLastError(r);
            return;
        }
    }
    const UpgradeSendPlan plan =
        PlanUpgradeSend(m_link.Pushed(), m_continueOffset, m_fileLength, packageStart, packageLength);
    const uint32_t start = plan.start;
    if (QPR_SeekFile(m_file, start, 0, 0, nullptr) != 0) {
        SetSdkLastError(TASK_ERROR_FILE);
        return;
    }
    uint32_t remaining = plan.count;
    bool first = plan.prefixed;
    bool last = false;
    int32_t number = 0;
    while (!m_stopping.load()) {
        if (last) {
            // Everything went out: the device's answer or the stop ends the session.
            while (!m_stopping.load()) QPR_SemWait(&m_stopSem);
            break;
        }
        uint32_t prefix = 0;
        if (first) {
            TaskStoreBE32(packet.get(), plan.prefix);
            prefix = 4;
        }
        uint32_t data = packetSize - prefix;
        if (data > remaining) data = remaining;
        if (data > 0 && !ReadWhole(m_file, packet.get() + prefix, data)) {
            SDK_ERROR("[%d] Read file failed! [syserr:%d]", m_handle, (int)QPR_GetSystemLastError());
            SetSdkLastError(TASK_ERROR_FILE);
            return;
        }
        // Each try is bounded, so that a device that stops reading cannot hold
        // the thread once the upload has ended (the device's answer, the
        // receive time-outs or the stop post the stop semaphore). A try that
        // ran out of time may have handed part of the packet to the socket:
        // the next try goes on from the first byte not sent, since sending the
        // packet again would put bytes twice into the device's file.
        const uint32_t total = prefix + data;
        uint32_t done = 0;
        for (;;) {
            const COMMAND_SEND_BUF send = {packet.get() + done, total - done};
            uint32_t sent = 0;
            const int32_t result = SendCommandContentCounted(m_link.Id(), &send, kSendTimeOutMs, &sent);
            done += sent;
            if (result == 0 || done == total) break;
            QPR_SemTimedWait(&m_stopSem, kRetryMs);
            if (m_stopping.load()) return;
        }
        first = false;
        ++number;
        SDK_DEBUG("[%d] Packet:%d, Send data length: %d", m_handle, number, (int32_t)(prefix + data));
        if (data == remaining) last = true;
        QPR_SemTimedWait(&m_paceSem, pauseMs);
        remaining -= data;
    }
}

int32_t CNetUpgradeSession::RecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    return static_cast<CNetUpgradeSession *>(user)->OnReceive(static_cast<const uint8_t *>(data), length, status);
}

int32_t CNetUpgradeSession::OnReceive(const uint8_t *data, uint32_t length, int32_t status) {
    TaskPacket packet;
    const int32_t taken = TakeLinkStatus(status, data, length, &packet);
    if (taken <= 0) return taken;
    switch (packet.status) {
        case kStatusProgress:
            QPR_SemPost(&m_paceSem);
            m_state.store(NET_UPGRADE_STATE_UPGRADING);
            if (TaskProgress progress; ReadTaskProgress(packet, &progress)) {
                m_step.store(progress.step);
                m_subStep.store(progress.subStep);
                m_progress.store((int32_t)progress.percent);
            }
            SDK_DEBUG("[%d] Upgrading...[%d]", m_handle, m_progress.load());
            return 0;
        case kStatusAck:
            QPR_SemPost(&m_paceSem);
            m_state.store(NET_UPGRADE_STATE_UPGRADING);
            return 0;
        default: TakeEndAnswer(packet.status); break;
    }
    m_link.StopDeliveries();
    Finish(0);
    return -1;
}

int32_t CNetUpgradeSession::Stop() {
    StopUpload();
    return 0;
}
