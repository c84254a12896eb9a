/*
 * Uploads one file to the device: a start command announces its name and size, then a send thread
 * passes the content in length-prefixed packets while the receive thread follows the device's
 * statuses. The engine calls Init and Start; Start builds the body for the command, opens the file
 * and the link, and starts SendLoop. The two threads meet in m_paceSem, which lets a device report
 * release the next packet early, and in the atomic m_state and m_progress that the application
 * polls. Either thread can end the upload through End, after which ShowProgressState keeps late
 * reports from changing the result.
 */
#include "module/transfer/InquestUploadEngine.h"

#include <string.h>

#include <atomic>
#include <memory>
#include <new>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConvertExportRecords.h"

namespace {

constexpr int32_t kModuleUpload = 14;
// The two pauses are the longest wait between packets; a report from the device cuts them short.
constexpr uint32_t kLocalPauseMs = 1000;
constexpr uint32_t kWidePauseMs = 35;
// The wait before a failed send is tried again.
constexpr uint32_t kRetryMs = 5;
// The statuses OnReceive tells apart; 501 to 505 are handled as one range.
enum : uint32_t {
    kStatusFinished = 1,
    kStatusFailed = 23,
    kStatusUploading = 24,
    kStatusWaiting = 301,
    kStatusInquestFirst = 501,
    kStatusInquestLast = 505,
};

// Test overrides shared by all sessions; 0 leaves the normal value in force.
std::atomic<uint32_t> g_recvTimeOutMs{0};
std::atomic<uint32_t> g_pauseMs{0};

// Reads exactly `count` bytes at the file's position.
bool ReadWhole(QPR_FILE_T file, uint8_t *buffer, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        uint32_t got = 0;
        // A read may return less than asked, so the loop goes on from where it stopped. A
        // successful read of 0 bytes is the end of the file and counts as failure. A count of 0
        // succeeds without reading.
        if (QPR_ReadFile(file, buffer + done, count - done, &got) != 0 || got == 0) return false;
        done += got;
    }
    return true;
}

}  // namespace

// Takes the part after the last slash or backslash: "/a/b.dat" has its last separator at index 2,
// so the name is the 5 characters from index 3. False when the path or the name is too long.
bool InquestUploadFileName(const char *path, char name[33]) {
    // Clearing all 33 bytes terminates the name even at its full 32 characters.
    memset(name, 0, 33);
    // Looks at most one character past the limit, enough to recognize a path that is too long
    // without running through it.
    const size_t length = strnlen(path, kInquestUploadPathMax + 1);
    if (length > kInquestUploadPathMax) return false;
    size_t start = 0;
    for (size_t i = 0; i < length; ++i)
        if (path[i] == '/' || path[i] == '\\') start = i + 1;
    const size_t nameLength = length - start;
    // The limit is 31 characters when the path contains a separator and 32 for a bare name.
    if (nameLength > (start > 0 ? 31u : 32u)) return false;
    memcpy(name, path + start, nameLength);
    return true;
}

void CInquestUploadSession::SetRecvTimeOutForTest(uint32_t ms) { g_recvTimeOutMs.store(ms); }
void CInquestUploadSession::SetPauseForTest(uint32_t ms) { g_pauseMs.store(ms); }

// A session destroyed without an explicit stop goes through the same stop path.
CInquestUploadSession::~CInquestUploadSession() { Stop(); }

int32_t CInquestUploadSession::Fini() {
    FiniUpload();
    return 0;
}

// ---- start ---------------------------------------------------------------------------------

int32_t CInquestUploadSession::Start(int32_t userId, const char *path, uint8_t room, uint32_t command,
                                     const void *param, uint32_t paramLength) {
    char name[33];
    if (!InquestUploadFileName(path, name)) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    m_userId = userId;
    m_command = command;
    // Takes the 32-byte field without the terminator, so a name of 32 characters fills it
    // completely.
    memcpy(m_name, name, 32);
    m_link.Bind(m_handle, userId, kModuleUpload);
    // The start body: what precedes the file record, by command.
    uint32_t prefix = 0;
    // Each command puts a different block before the file record, and prefix is the length of that
    // block; for the plain file command it stays 0.
    switch (command) {
        case INQUEST_UPLOAD_CMD_FILE: break;
        case INQUEST_UPLOAD_CMD_ROOM_FILE:
            m_body[0] = room;
            prefix = kInquestRoomRecordSize;
            break;
        case INQUEST_UPLOAD_CMD_TYPED:
            // The length is tested before the pointer, so a wrong size is reported as a version
            // mismatch even when param is null.
            if (paramLength != kInquestUploadParamSize) {
                SetSdkLastError(NET_VIG_VERSIONNOMATCH);
                return -1;
            }
            if (!param || cfg::ConvertInquestUploadParam(m_body, const_cast<void *>(param), 0) != 0) {
                SetSdkLastError(NET_VIG_PARAMETER_ERROR);
                return -1;
            }
            prefix = kInquestUploadParamSize;
            break;
        default: SetSdkLastError(NET_VIG_PARAMETER_ERROR); return -1;
    }
    // Opened only after the arguments are accepted; from here on a failure has an open file to
    // deal with.
    m_file = QPR_OpenFile(path, QPR_FILE_READ, 0);
    if (m_file == QPR_INVALID_FILE) {
        SDK_ERROR("[%d] Open upload file failed! [syserr:%d]", m_handle, (int)QPR_GetSystemLastError());
        SetSdkLastError(TASK_ERROR_FILE);
        return -1;
    }
    // An empty file is refused before any link opens.
    QPR_FILE_INFO_T info;
    memset(&info, 0, sizeof(info));
    if (QPR_GetFileInfo(m_file, &info) != 0 || info.size == 0) {
        CloseFile();
        SetSdkLastError(TASK_ERROR_FILE_FORMAT);
        return -1;
    }
    m_fileSize = (uint32_t)info.size;
    // The file record holds the name in bytes 0 to 31 and the size big-endian at offset 36: 1000
    // bytes are stored as 00 00 03 E8.
    uint8_t *record = m_body + prefix;
    memcpy(record, m_name, 32);
    TaskStoreBE32(record + 36, m_fileSize);
    m_bodyLength = prefix + kInquestFileRecordSize;
    if (LinkStart() != 0) {
        CloseFile();
        return -1;
    }
    if (StartSendThread() != 0) return -1;
    m_link.Count();
    int32_t idle = -1;
    // The receive thread may already have set a state, even a final one. Only the idle value -1 is
    // replaced, so that result is not lost.
    m_state.compare_exchange_strong(idle, INQUEST_UPLOAD_UPLOADING);
    return 0;
}

int32_t CInquestUploadSession::LinkStart() {
    TaskLinkStart start;
    start.command = m_command;
    start.body = m_body;
    start.bodyLength = m_bodyLength;
    if (m_link.Start(start, &CInquestUploadSession::RecvCallBack, this) != 0) return -1;
    m_link.ApplyRecvTimeOut();
    const uint32_t ms = g_recvTimeOutMs.load();
    // Set after ApplyRecvTimeOut, which would otherwise replace the override.
    if (ms) m_link.SetRecvTimeOut(ms);
    return 0;
}

// ---- send thread ---------------------------------------------------------------------------

void CInquestUploadSession::SendLoop() {
    int32_t environment = 0;
    GetGlobalCtrl()->GetNetworkEnvironment(&environment);
    // The network environment chooses both packet size and pause: 0 is the local setting, anything
    // else the wide one.
    const uint32_t packetSize = environment != 0 ? kInquestWidePacket : kInquestLocalPacket;
    const uint32_t pauseMs = g_pauseMs.load() ? g_pauseMs.load() : environment != 0 ? kWidePauseMs : kLocalPauseMs;
    // The size announced in the start: a file that grew meanwhile is sent as announced.
    const uint32_t total = m_fileSize;
    SDK_INFO("Upload file length: %d", (int32_t)total);
    std::unique_ptr<uint8_t[]> packet(new (std::nothrow) uint8_t[packetSize]);
    if (!packet) {
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return;
    }
    uint32_t remaining = total;
    bool allSent = false;
    while (!m_stopping.load()) {
        // With everything sent the thread stays until the stop. The inner loop checks m_stopping
        // again after each wake-up, because a post alone does not mean a stop.
        if (allSent) {
            while (!m_stopping.load()) QPR_SemWait(&m_stopSem);
            break;
        }
        memset(packet.get(), 0, packetSize);
        // Four bytes of each packet are kept for the length. With a 1024-byte packet, a 1500-byte
        // file goes out as 1020 and then 480 bytes of content.
        const uint32_t n = remaining < packetSize - 4 ? remaining : packetSize - 4;
        TaskStoreBE32(packet.get(), n);
        if (!ReadWhole(m_file, packet.get() + 4, n)) {
            // The file yields fewer bytes than announced: the upload cannot complete.
            SDK_ERROR("[%d] Upload file read failed! [syserr:%d]", m_handle, (int)QPR_GetSystemLastError());
            End(INQUEST_UPLOAD_FAILED);
            return;
        }
        // No time limit: a send cut short may have handed part of the packet
        // to the socket, and sending it again would put bytes twice into the
        // device's file. The stop closes the link, which ends a blocked send.
        COMMAND_SEND_BUF send = {packet.get(), n + 4};
        while (SendCommandContentWithoutRecv(m_link.Id(), &send, -1) != 0) {
            // The wait only spaces the attempts; whether to give up is decided by m_stopping on
            // the next line.
            QPR_SemTimedWait(&m_stopSem, kRetryMs);
            if (m_stopping.load()) return;
        }
        // The percentage counts the bytes before this packet; the last one makes it 100.
        const uint32_t before = remaining;
        remaining -= n;
        if (remaining == 0) {
            m_progress.store(100);
            allSent = true;
        } else {
            // For 3000 bytes in packets of 1020, the first gives 100 - 100 = 0 and the second,
            // with 1980 left before it, 100 - 66 = 34. The product is formed in 64 bits because it
            // would overflow 32 bits from about 43 million bytes on.
            m_progress.store((int32_t)(100 - (uint64_t)before * 100 / total));
            // Ends as soon as the device reports uploading, otherwise after pauseMs, so a device
            // that sends no reports still gets its packets.
            QPR_SemTimedWait(&m_paceSem, pauseMs);
        }
    }
}

// ---- receive -------------------------------------------------------------------------------

int32_t CInquestUploadSession::RecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    return static_cast<CInquestUploadSession *>(user)->OnReceive(static_cast<const uint8_t *>(data), length, status);
}

void CInquestUploadSession::Finish(int32_t state) {
    CTaskUpload::Finish(state);
    // Wakes a sender that is in its pause between packets, which could otherwise sleep on for up
    // to a second in the local setting.
    QPR_SemPost(&m_paceSem);
}

// Called from the send thread on a read error and from the receive thread on a final status;
// deliveries are stopped before the final state is set.
void CInquestUploadSession::End(int32_t state) {
    m_link.StopDeliveries();
    Finish(state);
}

// A device status that arrives after the upload ended (the send thread found
// the file shorter than announced) must not take back the final state: only an
// idle, uploading or waiting upload changes to uploading or waiting.
void CInquestUploadSession::ShowProgressState(int32_t state) {
    int32_t current = m_state.load();
    while (current == -1 || current == INQUEST_UPLOAD_UPLOADING || current == INQUEST_UPLOAD_WAITING) {
        // A failed exchange loads the state found into current, so the loop condition tests it
        // again and a final state set in between is respected.
        if (m_state.compare_exchange_weak(current, state)) return;
    }
}

int32_t CInquestUploadSession::OnReceive(const uint8_t *data, uint32_t length, int32_t status) {
    TaskPacket packet;
    const int32_t taken = TakeLinkStatus(status, data, length, &packet);
    // Zero or less means there is no device status to handle, and the value goes straight back to
    // the link; only a positive one leaves a packet to look at.
    if (taken <= 0) return taken;
    const uint32_t device = packet.status;
    if (device == kStatusUploading) {
        // The post is remembered if the sender is not waiting yet, and its next pause then ends at
        // once.
        QPR_SemPost(&m_paceSem);
        ShowProgressState(INQUEST_UPLOAD_UPLOADING);
        SDK_INFO("[%d] Uploading...", m_handle);
        return 0;
    }
    if (device == kStatusWaiting) {
        // Unlike uploading, this does not post m_paceSem, so the sender keeps to its full pause.
        ShowProgressState(INQUEST_UPLOAD_WAITING);
        SDK_INFO("[%d] Waiting...", m_handle);
        return 0;
    }
    if (device == kStatusFinished) {
        SDK_INFO("[%d] Upload finished!", m_handle);
        // The device has every byte: the sender may not have counted its last packet yet.
        m_progress.store(100);
        // The progress is stored before the state, so whoever sees the upload finished also finds
        // 100.
        End(INQUEST_UPLOAD_FINISHED);
    } else if (device == kStatusFailed) {
        SDK_DEBUG("[%d] Upload failed!", m_handle);
        End(INQUEST_UPLOAD_FAILED);
    } else if (device >= kStatusInquestFirst && device <= kStatusInquestLast) {
        SDK_DEBUG("[%d] Upload Inquest Error!", m_handle);
        // Maps the range onto the states 6 to 10: 501 - 495 = 6 and 505 - 495 = 10.
        End((int32_t)device - 495);
    } else {
        // A status outside the known ones also ends the upload, with state 0.
        End(0);
    }
    return -1;
}

// ---- stop ----------------------------------------------------------------------------------

int32_t CInquestUploadSession::Stop() {
    StopUpload();
    return 0;
}

// ---- engine --------------------------------------------------------------------------------

int32_t CInquestUploadEngine::Start(int32_t userId, const char *filePath, int32_t *handle, uint8_t room,
                                    uint32_t command, const void *param, uint32_t paramLength) {
    if (!StartAllowed(handle, filePath != nullptr)) return -1;
    return CreateSession(handle, [&](CInquestUploadSession *session, int32_t slot) {
        // Init comes first because Start binds the link and logs with m_handle, which it does not
        // set itself.
        if (session->Init(slot) != 0) return -1;
        return session->Start(userId, filePath, room, command, param, paramLength);
    });
}

int32_t CInquestUploadEngine::GetState(int32_t handle, int32_t *state) {
    return ReadSession(handle, state != nullptr, [&](const CInquestUploadSession &s) { *state = s.GetState(); });
}

int32_t CInquestUploadEngine::GetProgress(int32_t handle, int32_t *progress) {
    return ReadSession(handle, progress != nullptr,
                       [&](const CInquestUploadSession &s) { *progress = s.GetProgress(); });
}

CInquestUploadEngine *GetInquestUploadEngine() {
    // Built on the first call, which the language makes safe for concurrent callers.
    static CInquestUploadEngine engine;
    return &engine;
}
