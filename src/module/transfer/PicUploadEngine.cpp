/*
 * Sends one picture file to a device, or receives pictures from it, over a single command link per
 * session. An upload runs on its own thread, which sends a packet, then waits until the receive
 * callback reports the device's acknowledgement; the final status or a lost link wakes it to close
 * file and link. A preview has no thread of its own while the link works: the receive callback
 * passes data on, and a failure starts a reconnect thread. Both share m_lock and m_wake, and Stop
 * raises its flags before it joins anything. The engine part creates sessions in slots and resumes
 * preview deliveries afterwards.
 */
#include "module/transfer/PicUploadEngine.h"

#include <pthread.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/transfer/PicViewPacket.h"

namespace {

// The status values are compared with the status word of the device's upload packets. The two
// offsets are byte positions in request bodies: the file length fills bytes 16 to 19 of the
// 80-byte upload body.
enum : uint32_t {
    kStatusFinished = 1,
    kStatusFailed = 23,
    kStatusAcknowledged = 24,
    kFileLengthOffset = 16,
    kPreviewOldBodyOffset = 4,  // the old request carries the preview body's second word
};

// Shared by all sessions and read when a link has just been opened, so a change does not touch
// links already running. Zero means no override.
std::atomic<uint32_t> g_recvTimeOutMs{0};

// Repeats short reads until count bytes are in the buffer. An end of file before that is a
// failure, because the packet's length field already promises the full count; a count of 0
// succeeds without touching the file.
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

void CPicUploadSession::SetRecvTimeOutForTest(uint32_t ms) { g_recvTimeOutMs.store(ms); }

// A std::thread destroyed while joinable terminates the process, so both threads have to be joined
// before the members go.
CPicUploadSession::~CPicUploadSession() { Stop(); }

// The link's own time-out goes in first and a nonzero test value then replaces it. Callers run
// this after each successful link start, including every reconnect.
void CPicUploadSession::ApplyRecvTimeOut() {
    m_link.ApplyRecvTimeOut();
    const uint32_t ms = g_recvTimeOutMs.load();
    if (ms) m_link.SetRecvTimeOut(ms);
}

void CPicUploadSession::CloseFile() {
    if (m_file != QPR_INVALID_FILE) {
        QPR_CloseFile(m_file);
        m_file = QPR_INVALID_FILE;
    }
}

// ---- upload -------------------------------------------------------------------------------

int32_t CPicUploadSession::StartUpload(int32_t handle, int32_t userId, const char *path,
                                       const uint8_t body[kPicUploadBodyLen]) {
    // Each failure after the file was opened closes it again before returning, and the link is
    // counted only once the upload thread exists.
    m_handle = handle;
    m_userId = userId;
    m_command.store(CMD_PIC_UPLOAD);
    m_link.Bind(handle, userId, kPicUploadLinkModule);
    // A longer path would name another file once cut.
    if (strlen(path) >= sizeof(m_path)) {
        SetSdkLastError(TASK_ERROR_FILE);
        return -1;
    }
    strcpy(m_path, path);
    m_file = QPR_OpenFile(m_path, QPR_FILE_READ, 0);
    QPR_FILE_INFO_T info;
    memset(&info, 0, sizeof(info));
    // The request and the progress arithmetic hold the length in 32 bits, so a file above
    // 4294967295 bytes is refused. An empty file is accepted.
    if (m_file == QPR_INVALID_FILE || QPR_GetFileInfo(m_file, &info) != 0 || info.size > 0xFFFFFFFFull) {
        CloseFile();
        SetSdkLastError(TASK_ERROR_FILE);
        return -1;
    }
    m_fileLength = (uint32_t)info.size;
    m_remaining.store(m_fileLength);
    SDK_INFO("[%d] Upload file length: %d", m_handle, (int32_t)m_fileLength);
    memcpy(m_uploadBody, body, kPicUploadBodyLen);
    if (UploadLink() != 0) {
        CloseFile();
        return -1;
    }
    ApplyRecvTimeOut();
    try {
        m_uploadThread = std::thread([this] { UploadLoop(); });
    } catch (const std::system_error &e) {
        // The link is already open here and no upload thread exists to close it, so this path has
        // to do so itself.
        m_link.Destroy();
        CloseFile();
        SDK_ERROR("[%d] PicUpload create UploadThread failed[syserr: %d]", m_handle, e.code().value());
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    m_link.Count();
    return 0;
}

// Overwrites bytes 16 to 19 of the caller's body with the real file length in big-endian order,
// whatever the caller put there, then opens the link with that body.
int32_t CPicUploadSession::UploadLink() {
    TaskStoreBE32(m_uploadBody + kFileLengthOffset, m_fileLength);
    TaskLinkStart start;
    start.command = CMD_PIC_UPLOAD;
    start.body = m_uploadBody;
    start.bodyLength = kPicUploadBodyLen;
    {
        // The first packet needs no acknowledgement.
        std::lock_guard<std::mutex> guard(m_lock);
        m_paceReady = true;
    }
    return m_link.Start(start, &CPicUploadSession::UploadRecvCallBack, this);
}

// Splits the file into packets whose length word counts itself too: 2500 bytes go out as 1024,
// 1024 and 452 picture bytes with length words 1028, 1028 and 456. The thread owns the file and
// the link from here on and releases both at its end, whichever way the loop is left.
void CPicUploadSession::UploadLoop() {
    pthread_setname_np(pthread_self(), "PicUploadThrd");
    SDK_INFO("[%d] Upload send thread start!", m_handle);
    std::vector<uint8_t> packet(4 + kPicUploadPacketData);
    uint32_t remaining = m_fileLength;
    bool allSent = false;
    for (;;) {
        // After the last packet the link has to stay open, since the device's final status still
        // arrives on it. The wait ends through EndUpload or Stop.
        if (allSent) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopRequest; });
            break;
        }
        // A zero-length picture still goes out as one packet holding only its length.
        const uint32_t n = remaining < kPicUploadPacketData ? remaining : kPicUploadPacketData;
        TaskStoreBE32(packet.data(), n + 4);
        if (!ReadWhole(m_file, packet.data() + 4, n)) {
            SetSdkLastError(TASK_ERROR_FILE);
            SDK_ERROR("[%d] Read file failed! [syserr:%d]", m_handle, (int)QPR_GetSystemLastError());
            break;
        }
        {
            // One packet per acknowledgement of the device.
            std::unique_lock<std::mutex> lock(m_lock);
            // Stop and EndUpload raise both flags, so the stop request is tested before the packet
            // goes out. Clearing m_paceReady under the same lock makes one acknowledgement release
            // exactly one packet.
            m_wake.wait(lock, [this] { return m_paceReady || m_stopRequest; });
            if (m_stopRequest) break;
            m_paceReady = false;
        }
        // Counted before the send, so that an acknowledgement of this packet sees it.
        remaining -= n;
        m_remaining.store(remaining);
        COMMAND_SEND_BUF send = {packet.data(), n + 4};
        if (SendCommandContentWithoutRecv(m_link.Id(), &send, -1) != 0) {
            SDK_ERROR("[%d] Send data error[syserr: %d]!", m_handle, (int)QPR_GetSystemLastError());
            break;
        }
        if (remaining == 0) allSent = true;
    }
    CloseFile();
    SDK_INFO("[%d] Close upload link: %d!", m_handle, m_link.Id());
    m_link.Destroy();
    SDK_INFO("[%d] Upload send thread exit!", m_handle);
}

// A state of 0 keeps the one already stored. The new state is written before the wake-up, and
// nothing clears m_stopRequest again, so a session carries out one upload only.
void CPicUploadSession::EndUpload(int32_t state) {
    if (state != 0) m_state.store(state);
    std::lock_guard<std::mutex> guard(m_lock);
    m_paceReady = true;
    m_stopRequest = true;
    m_wake.notify_all();
}

int32_t CPicUploadSession::UploadRecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    return static_cast<CPicUploadSession *>(user)->OnUploadReceive(static_cast<const uint8_t *>(data), length,
                                                                   status);
}

// Runs for each event of the upload link. Returning 0 keeps receiving, -1 ends it; every -1 path
// first calls EndUpload, otherwise the upload thread would go on waiting for an acknowledgement.
int32_t CPicUploadSession::OnUploadReceive(const uint8_t *data, uint32_t length, int32_t status) {
    if (status == COMMAND_RECV_TIMEOUT) {
        // Single time-outs are tolerated until the link's counter reports its limit. Any received
        // data resets that counter, even a packet that does not parse.
        if (!m_link.CountTimeOut()) return 0;
        SDK_ERROR("[%d] Upload timeout!", m_handle);
        EndUpload(PIC_UPLOAD_LINK_LOST);
        return -1;
    }
    if (status != COMMAND_RECV_DATA) {
        SDK_ERROR("[%d] Upload recv error[%d]!", m_handle, status);
        EndUpload(PIC_UPLOAD_LINK_LOST);
        return -1;
    }
    m_link.ResetTimeOuts();
    TaskPacket packet;
    if (!ParseTaskPacket(data, length, &packet)) return 0;
    switch (packet.status) {
        case kStatusAcknowledged: {
            m_state.store(PIC_UPLOAD_RUNNING);
            const uint32_t remaining = m_remaining.load();
            // An empty file would divide by zero. The product is taken in 64 bits because a length
            // above 42949672 times 100 no longer fits 32 bits. With 2500 bytes, the first
            // acknowledgement leaves 1476 and gives 40 percent, the second leaves 452 and gives
            // 81.
            if (m_fileLength != 0)
                m_progress.store((int32_t)((uint64_t)(m_fileLength - remaining) * 100u / m_fileLength));
            // Once everything is sent there is no packet left to release; the upload stays in the
            // running state until the device sends its final status.
            if (remaining != 0) {
                std::lock_guard<std::mutex> guard(m_lock);
                m_paceReady = true;
                m_wake.notify_all();
            }
            SDK_DEBUG("[%d] Uploading...", m_handle);
            return 0;
        }
        case kStatusFinished:
            // Progress is stored before the state, so an application that reads the finished state
            // and then the progress gets 100.
            m_progress.store(100);
            m_state.store(PIC_UPLOAD_FINISHED);
            SDK_INFO("[%d] Upload finish!", m_handle);
            m_link.StopDeliveries();
            EndUpload(0);
            return -1;
        case kStatusFailed:
            m_state.store(PIC_UPLOAD_FAILED);
            SDK_ERROR("[%d] Upload failed!", m_handle);
            m_link.StopDeliveries();
            EndUpload(0);
            return -1;
        default:
            SDK_ERROR("[%d] Upload unknown status[%u]!", m_handle, packet.status);
            m_link.StopDeliveries();
            EndUpload(0);
            return -1;
    }
}

// ---- preview ------------------------------------------------------------------------------

int32_t CPicUploadSession::StartPreview(int32_t handle, int32_t userId, const uint8_t body[kPicPreviewBodyLen],
                                        PicViewDataCallBack callback, void *user) {
    // The callback and the request body are stored before the link opens, as the receive path and
    // later reconnects use them.
    m_handle = handle;
    m_userId = userId;
    m_command.store(CMD_PICVIEW_OLD);
    SetDataCallBack(callback, user);
    memcpy(m_previewBody, body, kPicPreviewBodyLen);
    return PreviewStart();
}

int32_t CPicUploadSession::StartPassivePreview(int32_t handle, int32_t userId, int32_t socket) {
    m_handle = handle;
    m_userId = userId;
    m_command.store(CMD_PICVIEW_OLD);
    // The socket is attached before the link starts. The receive path later asks Pushed() to tell
    // such a link from one the client opened, because only the latter is reconnected.
    m_link.AttachPushSocket(socket);
    return PreviewStart();
}

// Both kinds of preview start come through here. Success leaves the link open with its deliveries
// still held back, until the engine calls Release.
int32_t CPicUploadSession::PreviewStart() {
    m_link.Bind(m_handle, m_userId, kPicPreviewLinkModule);
    if (PreviewLink() != 0) return -1;
    ApplyRecvTimeOut();
    m_link.Count();
    return 0;
}

void CPicUploadSession::ResumeDeliveries() { m_link.ResumeDeliveries(); }

// Used by the first start and by each reconnect attempt, so address and device version are looked
// up anew every time.
int32_t CPicUploadSession::PreviewLink() {
    SDK_DEBUG("PreviewLinkToDVR++++!");
    // An open link is refused rather than replaced; the reconnect thread therefore destroys the
    // broken one before it calls this.
    if (m_link.IsOpen()) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    UserCtrl *users = GetUserCtrl();
    users->RefreshUserAddress(m_userId);
    TaskLinkStart start;
    // Version 0x040028C0 still gets the 4-byte request, made of bytes 4 to 7 of the preview body;
    // 0x040028C1 and later get all 56 bytes.
    if (users->GetDevVersion(m_userId) >= kPicViewNewVersion) {
        start.command = CMD_PICVIEW;
        start.body = m_previewBody;
        start.bodyLength = kPicPreviewBodyLen;
    } else {
        start.command = CMD_PICVIEW_OLD;
        start.body = m_previewBody + kPreviewOldBodyOffset;
        start.bodyLength = 4;
    }
    m_command.store(start.command);
    // Delivery waits for the start's caller (the handle handed out) or the reconnect thread.
    start.resumeDeliveries = false;
    if (m_link.Start(start, &CPicUploadSession::PreviewRecvCallBack, this) != 0) {
        SdkErrorCode error = 0;
        GetGlobalCtrl()->GetLastError(&error);
        SDK_ERROR("[%d] picture preview link not opened, error %d", m_handle, (int)error);
        return -1;
    }
    if (!m_link.Pushed()) SDK_DEBUG("CPicUploadSession:: SendCommandWithRecv, m_nCommandIndex = %d", m_link.Id());
    return 0;
}

// A null callback is allowed and makes data packets be dropped. A delivery that has already copied
// the old pair may still be running after this returns, so the old user data must outlive it.
void CPicUploadSession::SetDataCallBack(PicViewDataCallBack callback, void *user) {
    std::lock_guard<std::mutex> guard(m_callbackLock);
    m_callback = callback;
    m_callbackUser = user;
}

void CPicUploadSession::PostPicException(uint32_t type) {
    // Once Stop has begun, the application gets no more exceptions for this session, which lets
    // the reconnect thread post without checking first.
    if (m_stopping.load()) return;
    CMsgCallBack *messages = GetMsgCallBackInstance();
    if (messages) messages->PostExceptionMessage(type, m_userId, m_handle);
}

int32_t CPicUploadSession::PreviewRecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    return static_cast<CPicUploadSession *>(user)->OnPreviewReceive(static_cast<const uint8_t *>(data), length,
                                                                    status);
}

int32_t CPicUploadSession::OnPreviewReceive(const uint8_t *data, uint32_t length, int32_t status) {
    // A time-out below the limit is ignored. At the limit it falls through to the next test and is
    // handled like a broken link.
    if (status == COMMAND_RECV_TIMEOUT) {
        const bool reached = m_link.CountTimeOut();
        SDK_DEBUG("[%d] recv picture data timeout! m_nTimeOutCounter = %d", m_handle, m_link.TimeOuts());
        if (!reached) return 0;
    }
    if (status != COMMAND_RECV_DATA) {
        // A link that the device opened is not re-established; its receive thread ends.
        if (m_link.Pushed()) return -1;
        {
            // A link that a running reconnect thread opened: that thread opens the next one.
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_reconnecting) {
                m_relinkPending = true;
                return -1;
            }
        }
        // Only starts the reconnect thread: the broken link is torn down over there, not here on
        // its own receive thread.
        RelinkToDevice();
        return -1;
    }
    m_link.ResetTimeOuts();
    const PicViewPacket packet = ReadPicViewPacket(data, length);
    switch (packet.kind) {
        case PicViewKind::Malformed: return 0;
        case PicViewKind::Heartbeat: return 0;
        case PicViewKind::Data: {
            PicViewDataCallBack callback;
            void *user;
            {
                // The pair is copied and the lock released before the call, so the callback can
                // replace itself through SetPicViewDataCallBack without deadlocking on
                // m_callbackLock.
                std::lock_guard<std::mutex> guard(m_callbackLock);
                callback = m_callback;
                user = m_callbackUser;
            }
            if (callback) {
                // The scope is how Stop recognises that it was called from within this callback.
                // After such a stop no member may be touched.
                CCallbackScope scope(this);
                callback(m_handle, packet.dataType, const_cast<uint8_t *>(packet.payload), packet.length, user);
                // Stopped from inside the callback: the session is gone, the link ends.
                if (scope.Stopped()) return -1;
                SDK_DEBUG("ScreenPicRecvCallBack m_nCommandIndex = %d", m_link.Id());
            }
            return 0;
        }
        case PicViewKind::Unknown: break;
    }
    SDK_ERROR("[%d] Unknown ScreenPic type[%u]!", m_handle, packet.status);
    m_link.StopDeliveries();
    return -1;
}

// Replaces the finished reconnect thread by a new one. The old thread is joined outside
// m_threadLock so that a concurrent Stop is not held up by the join.
int32_t CPicUploadSession::RelinkToDevice() {
    SDK_INFO("Start RelinkToDVR!");
    std::thread old;
    {
        std::lock_guard<std::mutex> guard(m_threadLock);
        old = std::move(m_reconnectThread);
    }
    if (old.joinable()) old.join();
    std::lock_guard<std::mutex> guard(m_threadLock);
    // Checked under the lock that the stop takes before it joins: no thread starts behind the stop.
    if (m_stopping.load()) return 0;
    {
        // The flag is raised before the thread exists; set afterwards, it could overwrite the
        // clear of a thread that had already finished. Here m_lock is taken inside m_threadLock,
        // so no code may nest them the other way round.
        std::lock_guard<std::mutex> state(m_lock);
        m_reconnecting = true;
        m_relinkPending = false;
    }
    try {
        m_reconnectThread = std::thread([this] { PicPreviewReconnectThread(); });
    } catch (const std::system_error &e) {
        SDK_ERROR("[%d] picture preview reconnect thread failed[syserr: %d]", m_handle, e.code().value());
        std::lock_guard<std::mutex> state(m_lock);
        // Left set, the flag would make the next failure wait for a thread that does not exist.
        m_reconnecting = false;
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    return 0;
}

// Reopens the preview link until it holds, the session stops or reconnection is off. The
// reconnecting exception precedes each attempt: two failures and then a success give three of
// them, followed by one reconnected exception.
void CPicUploadSession::PicPreviewReconnectThread() {
    pthread_setname_np(pthread_self(), "PicViewRelink");
    SDK_INFO("picture preview chan [%d] reconnect thread start!", m_handle);
    m_link.Destroy();
    int32_t enable = 0, interval = 0;
    GetGlobalCtrl()->GetReconnect(&enable, &interval);
    if (!enable || m_stopping.load()) {
        PostPicException(EXCEPTION_PICTURE_PREVIEW);
    } else {
        for (;;) {
            PostPicException(EXCEPTION_PICTURE_PREVIEW_RECONNECTING);
            bool stoppedWhileWaiting = false;
            while (!m_stopping.load()) {
                if (PreviewLink() == 0) {
                    ApplyRecvTimeOut();
                    ResumeDeliveries();
                    break;
                }
                std::unique_lock<std::mutex> lock(m_lock);
                // The interval is in milliseconds, and zero or less means an immediate retry. Stop
                // cuts the wait short through m_stopRequest.
                if (m_wake.wait_for(lock, std::chrono::milliseconds(interval > 0 ? interval : 0),
                                    [this] { return m_stopRequest; })) {
                    stoppedWhileWaiting = true;
                    break;
                }
                // Messages are posted without m_lock, which the receive callback and Stop also
                // need.
                lock.unlock();
                PostPicException(EXCEPTION_PICTURE_PREVIEW_RECONNECTING);
            }
            // The inner loop can also end because m_stopping was set without a new link;
            // PostPicException then drops this message.
            if (!stoppedWhileWaiting) PostPicException(EXCEPTION_PICTURE_PREVIEW_RECONNECTED);
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // The new link broke already: its failure came while this thread still ran.
                if (!m_relinkPending || m_stopping.load()) {
                    m_reconnecting = false;
                    break;
                }
                m_relinkPending = false;
            }
            m_link.Destroy();
        }
    }
    // Needed for the path with reconnection off. After the loop it repeats a clear, which cannot
    // hit a successor's flag because RelinkToDevice joins this thread before raising it.
    std::lock_guard<std::mutex> guard(m_lock);
    m_reconnecting = false;
    SDK_INFO("picture preview chan [%d] reconnect thread Exit!", m_handle);
}

// ---- stop ---------------------------------------------------------------------------------

int32_t CPicUploadSession::Stop() {
    // From inside the picture callback the caller is the link's receive
    // thread: deliveries end there and the link is destroyed once the
    // callback has returned.
    const bool inside = CCallbackScope::StopInside(this);
    // Set before the link closes, so that a failure caused by the closing starts no reconnect. It
    // also precedes m_threadLock below: RelinkToDevice either sees the flag or has stored its
    // thread where this function finds it.
    m_stopping.store(true);
    if (inside)
        m_link.StopDeliveries();
    else
        m_link.Close();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopRequest = true;
        m_paceReady = true;
        m_wake.notify_all();
    }
    // Moving the threads out lets a second call, such as the destructor's, find nothing to join,
    // and the joins run without m_threadLock.
    std::thread reconnect, upload;
    {
        std::lock_guard<std::mutex> guard(m_threadLock);
        reconnect = std::move(m_reconnectThread);
        upload = std::move(m_uploadThread);
    }
    // Neither thread waits for a picture callback: a reconnect thread that
    // still runs while its link delivers only ends, and uploads have no callback.
    if (reconnect.joinable()) reconnect.join();
    if (upload.joinable()) upload.join();
    // A preview link (an upload thread destroys its own); also a link that a reconnect opened meanwhile.
    if (inside)
        m_link.DestroyLater();
    else
        m_link.Destroy();
    // Closed only after the join, since the upload thread reads from and closes the same file. If
    // it already did, this does nothing.
    CloseFile();
    m_link.Uncount();
    return 0;
}

// ---- engine -------------------------------------------------------------------------------

int32_t CPicUploadEngine::StartUpload(int32_t userId, const char *fileName, const void *body80, int32_t *handle) {
    if (!TakeHandleOutput(handle)) return -1;
    if (!fileName) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (Module::GetUseCount() == 0) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    if (!body80) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    return CreateSession(handle, [&](CPicUploadSession *session, int32_t slot) {
        if (session->StartUpload(slot, userId, fileName, static_cast<const uint8_t *>(body80)) == 0) return 0;
        session->Stop();
        return -1;
    });
}

// The counters behind this and GetState are atomics, so polling does not wait for the upload
// thread or the receive callback.
int32_t CPicUploadEngine::GetProgress(int32_t handle, int32_t *progress) {
    return ReadSession(handle, progress != nullptr,
                       [&](const CPicUploadSession &session) { *progress = session.GetProgress(); });
}

int32_t CPicUploadEngine::GetState(int32_t handle, int32_t *state) {
    return ReadSession(handle, state != nullptr,
                       [&](const CPicUploadSession &session) { *state = session.GetState(); });
}

int32_t CPicUploadEngine::StartPicPreview(int32_t userId, const void *body56, PicViewDataCallBack callback,
                                          void *user, int32_t *handle) {
    if (!StartAllowed(handle, body56 != nullptr)) return -1;
    const int32_t result = CreateSession(handle, [&](CPicUploadSession *session, int32_t slot) {
        if (session->StartPreview(slot, userId, static_cast<const uint8_t *>(body56), callback, user) == 0)
            return 0;
        session->Stop();
        return -1;
    });
    // Released only now that *handle is written, because the first picture may reach the callback
    // before this function returns.
    if (result == 0) Release(*handle);
    return result;
}

// No callback is set yet, so pictures that arrive before SetPicViewDataCallBack are discarded.
int32_t CPicUploadEngine::StartPassivePreview(int32_t userId, int32_t *handle, int32_t socket) {
    if (!StartAllowed(handle, true)) return -1;
    const int32_t result = CreateSession(handle, [&](CPicUploadSession *session, int32_t slot) {
        if (session->StartPassivePreview(slot, userId, socket) == 0) return 0;
        session->Stop();
        return -1;
    });
    if (result == 0) Release(*handle);
    return result;
}

void CPicUploadEngine::Release(int32_t handle) {
    QPR_MUTEX_T *mutex = Module::GetSlotMutex(handle);
    QPR_MutexLock(mutex);
    CPicUploadSession *session = Module::GetSessionUnchecked(handle);
    // Another thread may have destroyed the session since its creation. A slot user of -1 marks a
    // slot that is no longer in use, and then nothing is resumed.
    if (session && Module::GetSlotUser(handle) != -1) session->ResumeDeliveries();
    QPR_MutexUnlock(mutex);
}

int32_t CPicUploadEngine::SetPicViewDataCallBack(int32_t handle, PicViewDataCallBack callback, void *user) {
    CPicUploadSession *session = nullptr;
    if (Module::CheckHandle(handle, &session) != 0) return -1;
    // Inside the session's own picture callback the slot lock may be held by
    // a stop that waits for this very callback to return; the session lives
    // at least until then, so the callback is replaced without the lock.
    if (CCallbackScope::Inside(session)) {
        if (Module::GetSlotUser(handle) == -1) {
            SetSdkLastError(NET_VIG_ORDER_ERROR);
            return -1;
        }
        session->SetDataCallBack(callback, user);
        return 0;
    }
    QPR_MUTEX_T *mutex = Module::GetSlotMutex(handle);
    QPR_MutexLock(mutex);
    int32_t result = -1;
    // The session was looked up before the lock was taken, so the slot may have been emptied or
    // refilled meanwhile; the pointer and the slot user are compared again.
    if (Module::GetSessionUnchecked(handle) == session && Module::GetSlotUser(handle) != -1) {
        session->SetDataCallBack(callback, user);
        result = 0;
    } else {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
    }
    QPR_MutexUnlock(mutex);
    return result;
}

CPicUploadEngine *GetPicUploadEngine() {
    // Built on first use; the language guarantees a single construction even when several threads
    // call at once.
    static CPicUploadEngine engine;
    return &engine;
}
