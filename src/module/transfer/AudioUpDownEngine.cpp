/*
 * Moves audio between the computer and a device, one session per transfer. An upload describes
 * itself with fields taken from the head of the WAVE data; a send thread then reads chunk after
 * chunk and spends one acknowledgement, counted by the receive callback, on each. A download has
 * no thread of its own: the receive callback writes each packet to a temporary file or hands it to
 * the caller's callback, and the finishing status gives the file its real name. m_lock guards the
 * acknowledgement count and the stop request, and m_wake signals changes of both. Stop ends either
 * direction and releases what it holds.
 */
#include "module/transfer/AudioUpDownEngine.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"

namespace {

enum : uint32_t {
    kModuleId = 23,
    kStatusAck = 3,
    kStatusRefused = 4,
    kStatusFinished = 5,
    kStatusData = 20,
};

// Zero means no override: ApplyRecvTimeOut then keeps the link's own timeout.
std::atomic<uint32_t> g_recvTimeOutMs{0};
// Tells apart the temporary names made by one process; the process id in the name separates
// processes.
std::atomic<uint32_t> g_tempCounter{0};

// WAVE headers store their numbers little-endian, while the words sent to the device are
// big-endian, hence separate loaders.
uint16_t LoadLE16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t LoadLE32(const uint8_t *p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Sets the error and gives back -1, so that a failing path can leave in one statement.
int32_t Fail(int32_t code) {
    SetSdkLastError(code);
    return -1;
}

// Reads up to `count` bytes; false on a read error.
bool ReadUpTo(QPR_FILE_T file, uint8_t *buffer, uint32_t count, uint32_t *done) {
    *done = 0;
    while (*done < count) {
        uint32_t got = 0;
        if (QPR_ReadFile(file, buffer + *done, count - *done, &got) != 0) return false;
        // The end of the file ends the loop without an error, so `*done` may stay below `count`;
        // callers that need all bytes compare the two.
        if (got == 0) break;
        *done += got;
    }
    return true;
}

// The caller's path, when it fits the session's 260 characters (terminator included).
bool TakePath(const char *path, size_t capacity, std::string *out) {
    // strnlen stops at `capacity` even when no terminator was found. Both callers pass
    // QPR_MAX_PATH, so such a path gives n == QPR_MAX_PATH and is refused, as is an empty one.
    const size_t n = strnlen(path, capacity);
    if (n == 0 || n >= QPR_MAX_PATH) return false;
    out->assign(path, n);
    return true;
}

}  // namespace

// Translates the WAVE head into the body of the upload command. The offsets are those of the
// common layout with the format chunk directly behind the RIFF header: channels at 22, sample rate
// at 24, bits per sample at 34. The last of these ends at byte 36, so the shorter head of a memory
// block still covers them all.
void BuildAudioUploadBody(const uint8_t *head, uint32_t headLength, uint32_t audioIndex, uint32_t audioType,
                          uint32_t totalLength, uint8_t body[kAudioUploadBodyLen]) {
    // The head is copied into a zeroed array of full length, so the fixed offsets can be read even
    // when the head is short or null; missing fields then read as zero.
    uint8_t wave[kAudioWaveHeadLen] = {};
    if (head) memcpy(wave, head, std::min(headLength, kAudioWaveHeadLen));
    memset(body, 0, kAudioUploadBodyLen);
    TaskStoreBE32(body, audioIndex);
    body[4] = (uint8_t)audioType;
    const uint16_t bits = LoadLE16(wave + 34);
    // The sample width travels as a code: 8 bits give 1, 16 bits give 2, and any other width, a
    // missing field included, gives 0.
    body[5] = bits == 8 ? 1 : bits == 16 ? 2 : 0;
    const uint16_t channels = LoadLE16(wave + 22);
    body[6] = (uint8_t)(channels >> 8);
    body[7] = (uint8_t)channels;
    // Here the byte order turns: a rate of 8000 stands in the file as 40 1F 00 00 and goes out as
    // 00 00 1F 40.
    TaskStoreBE32(body + 8, LoadLE32(wave + 24));
    TaskStoreBE32(body + 32, totalLength);
}

// ---- session: common ----------------------------------------------------------------------

void CAudioUploadDownloadSession::SetRecvTimeOutForTest(uint32_t ms) { g_recvTimeOutMs.store(ms); }

// The send thread must be joined before its std::thread member is destroyed, since destroying a
// joinable one terminates the program; Stop does that.
CAudioUploadDownloadSession::~CAudioUploadDownloadSession() { Stop(); }

void CAudioUploadDownloadSession::ApplyRecvTimeOut() {
    m_link.ApplyRecvTimeOut();
    const uint32_t ms = g_recvTimeOutMs.load();
    // Set after the link's own timeout so that the override is the one that stays.
    if (ms) m_link.SetRecvTimeOut(ms);
}

// Percentage done, rounded down: total 1000 with 250 remaining gives 75, and 1 remaining gives 99.
// A total of zero gives 0 instead of a division by zero. A remaining value above the total counts
// as the total, so the subtraction cannot wrap. The product needs 64 bits, since 50,000,000 times
// 100 already exceeds 32.
int32_t AudioTransferProgress(uint32_t total, uint32_t remaining) {
    if (total == 0) return 0;
    const uint64_t left = std::min(remaining, total);
    return (int32_t)(((uint64_t)total - left) * 100 / total);
}

int32_t CAudioUploadDownloadSession::GetProgress() const {
    return AudioTransferProgress(m_total.load(), m_remaining.load());
}

// Ends the transfer and wakes the send thread. State 0 raises the stop request but keeps the
// current state, which is how Stop uses it. The state is stored first, so a thread woken by the
// request already finds the final one.
void CAudioUploadDownloadSession::End(int32_t state) {
    if (state != 0) m_state.store(state);
    {
        // The flag changes under the lock: otherwise the send thread could test it, miss the
        // change and the notification, and sleep on.
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopRequest = true;
    }
    m_wake.notify_all();
}

void CAudioUploadDownloadSession::CloseFile() {
    // Resetting the handle makes a repeated call do nothing, which matters because several ending
    // paths close the file.
    if (m_file != QPR_INVALID_FILE) {
        QPR_CloseFile(m_file);
        m_file = QPR_INVALID_FILE;
    }
}

int32_t CAudioUploadDownloadSession::Stop() {
    // From inside the download's data callback the caller is the link's
    // receive thread: deliveries end there and the link is destroyed once
    // the callback has returned. Otherwise no callback runs once the link is
    // closed, and a send blocked on it returns.
    const bool inside = CCallbackScope::StopInside(this);
    if (inside)
        m_link.StopDeliveries();
    else
        m_link.Close();
    // Only uploads have this thread, and uploads have no callback.
    if (m_uploadThread.joinable()) {
        // Wakes a thread waiting for an acknowledgement or for the last answer, without touching
        // the state. The join comes before the link is destroyed below because the thread still
        // uses the link.
        End(0);
        m_uploadThread.join();
    }
    if (inside)
        m_link.DestroyLater();
    else
        m_link.Destroy();
    m_link.Uncount();
    // Removes the temporary file of an unfinished download. After a completed one, and for
    // uploads, m_tempPath is empty and nothing happens.
    DiscardDownloadFile();
    CloseFile();
    return 0;
}

// ---- upload -------------------------------------------------------------------------------

int32_t CAudioUploadDownloadSession::StartUploadAudio(int32_t userId, uint32_t audioIndex, uint32_t audioType,
                                                      const char *path) {
    m_userId = userId;
    m_audioIndex = audioIndex;
    m_audioType = audioType;
    m_link.Bind(m_handle, userId, kModuleId);
    // Every audio type goes out under the upload command; the type travels in the body.
    m_command = CMD_AUDIO_UPLOAD;
    if (OpenUploadFile(path) != 0) return -1;
    return UploadStart();
}

int32_t CAudioUploadDownloadSession::StartUploadFile(int32_t userId, const AudioUploadFileParam &param) {
    m_userId = userId;
    m_fileType = param.byFileType;
    m_source = param.bySource;
    m_link.Bind(m_handle, userId, kModuleId);
    // Only file type 1 is accepted; anything else is refused before a file is opened or the device
    // is contacted.
    if (m_fileType != 1) return Fail(NET_VIG_PARAMETER_ERROR);
    m_audioIndex = param.byAudioIndex;
    m_audioType = param.byAudioType;
    m_command = CMD_AUDIO_UPLOAD;
    if (m_source == 1) {
        if (OpenUploadFile(param.szFilePath) != 0) return -1;
        return UploadStart();
    }
    // Source 2 sends from the caller's memory. Only the pointer is kept, not a copy, so the block
    // must stay valid and unchanged until the send thread has read its last chunk. A null pointer
    // or a length of zero falls through to the parameter error.
    if (m_source == 2 && param.pData && param.dwDataLength != 0) {
        m_memory = static_cast<const uint8_t *>(param.pData);
        m_memoryRead = m_memory;
        m_total.store(param.dwDataLength);
        m_remaining.store(param.dwDataLength);
        return UploadStart();
    }
    return Fail(NET_VIG_PARAMETER_ERROR);
}

int32_t CAudioUploadDownloadSession::OpenUploadFile(const char *path) {
    if (!TakePath(path, QPR_MAX_PATH, &m_path)) return Fail(TASK_ERROR_FILE);
    m_file = QPR_OpenFile(m_path.c_str(), QPR_FILE_READ, 0);
    QPR_FILE_INFO_T info;
    memset(&info, 0, sizeof(info));
    // The length is announced as a 32-bit word, so a larger file is refused. An empty file passes:
    // the send thread then sends no packet and only waits for the device's answer.
    if (m_file == QPR_INVALID_FILE || QPR_GetFileInfo(m_file, &info) != 0 || info.size > 0xFFFFFFFFull) {
        SDK_ERROR("[%d] Open upload file failed! [syserr:%d]", m_handle, (int)QPR_GetSystemLastError());
        CloseFile();
        return Fail(TASK_ERROR_FILE);
    }
    m_total.store((uint32_t)info.size);
    m_remaining.store((uint32_t)info.size);
    SDK_INFO("[%d] Upload file length: %d", m_handle, (int32_t)info.size);
    return 0;
}

int32_t CAudioUploadDownloadSession::UploadStart() {
    if (UploadLinkToDVR() != 0) {
        CloseFile();
        return -1;
    }
    ApplyRecvTimeOut();
    // std::thread reports a failed creation by throwing. The link is already open at that point,
    // so it has to be destroyed here together with the file.
    try {
        m_uploadThread = std::thread([this] { AudioUploadThread(); });
    } catch (const std::system_error &e) {
        m_link.Destroy();
        CloseFile();
        SDK_ERROR("[%d] UploadAudio create UploadThread failed[syserr: %d]", m_handle, e.code().value());
        return Fail(NET_VIG_ALLOC_RESOURCE_ERROR);
    }
    m_link.Count();
    // Running, unless the device already ended the upload (its state stays).
    int32_t idle = AUDIO_STATE_IDLE;
    m_state.compare_exchange_strong(idle, AUDIO_STATE_RUNNING);
    return 0;
}

int32_t CAudioUploadDownloadSession::UploadLinkToDVR() {
    if (m_link.IsOpen()) return Fail(NET_VIG_ORDER_ERROR);
    // The head of the WAVE data: a file's first 44 bytes (the position goes
    // back to the start), a memory block's first 36. A shorter file or block
    // gives a zero-padded head.
    uint8_t head[kAudioWaveHeadLen] = {};
    uint32_t got = 0;
    if (m_file != QPR_INVALID_FILE) {
        // The head only describes the audio, and the packets carry the whole file including these
        // bytes. Without the seek back, ReadChunk would begin at byte 44 and run short at the end.
        if (!ReadUpTo(m_file, head, kAudioWaveHeadLen, &got) || QPR_SeekFile(m_file, 0, 0, 0, nullptr) != 0) {
            SDK_ERROR("[%d] Read file failed! [syserr:%d]", m_handle, (int)QPR_GetSystemLastError());
            return Fail(TASK_ERROR_FILE);
        }
    } else {
        // The minimum keeps the copy inside the caller's block: a block of 20 bytes gives 20, and
        // the rest of the head stays zero.
        got = std::min(m_total.load(), kAudioMemoryHeadLen);
        memcpy(head, m_memory, got);
    }
    uint8_t body[kAudioUploadBodyLen];
    BuildAudioUploadBody(head, got, m_audioIndex, m_audioType, m_total.load(), body);
    TaskLinkStart start;
    start.command = m_command;
    start.body = body;
    start.bodyLength = sizeof(body);
    return m_link.Start(start, &CAudioUploadDownloadSession::AudioUploadRecvCallBack, this);
}

bool CAudioUploadDownloadSession::ReadChunk(uint8_t *into, uint32_t n) {
    if (m_file == QPR_INVALID_FILE) {
        // There is no bounds check here: the send thread asks for at most m_remaining bytes, which
        // keeps the read pointer within the block.
        memcpy(into, m_memoryRead, n);
        m_memoryRead += n;
        return true;
    }
    // The file must keep the length the device was told.
    QPR_FILE_INFO_T info;
    memset(&info, 0, sizeof(info));
    if (QPR_GetFileInfo(m_file, &info) != 0 || info.size != m_total.load()) {
        SDK_ERROR("[%d] Upload file changed its length to %lld!", m_handle, (long long)info.size);
        return false;
    }
    uint32_t got = 0;
    // A short read is a failure too, because the packet's length word promises `n` bytes.
    if (!ReadUpTo(m_file, into, n, &got) || got != n) {
        SDK_ERROR("[%d] Read file failed! [syserr:%d]", m_handle, (int)QPR_GetSystemLastError());
        return false;
    }
    return true;
}

// Body of the send thread. Each chunk is read before the wait, so it is ready when the
// acknowledgement arrives. The loop ends on a stop request, a failed read or a failed send.
void CAudioUploadDownloadSession::AudioUploadThread() {
    SDK_INFO("[%d] Upload send thread start!", m_handle);
    uint8_t packet[4 + kAudioPacketData];
    for (;;) {
        const uint32_t remaining = m_remaining.load();
        if (remaining == 0) {
            // Everything went out: the device's last answer or the stop ends the wait.
            std::unique_lock<std::mutex> lock(m_lock);
            // The predicate is tested before sleeping, so an end that was requested earlier is not
            // missed.
            m_wake.wait(lock, [&] { return m_stopRequest; });
            break;
        }
        const uint32_t n = std::min(remaining, kAudioPacketData);
        if (!ReadChunk(packet + 4, n)) {
            End(AUDIO_STATE_FAILED);
            break;
        }
        // The length word counts its own four bytes as well as the data.
        TaskStoreBE32(packet, n + 4);
        {
            // One packet per acknowledgement of the device.
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [&] { return m_acks > 0 || m_stopRequest; });
            // A stop request wins even when an acknowledgement is waiting, so no packet starts
            // after it has been seen here.
            if (m_stopRequest) break;
            // Acknowledgements are counted, not flagged: two that arrive before this thread wakes
            // release two packets.
            --m_acks;
        }
        // Counted before the send: the device may answer the last packet at once.
        m_remaining.fetch_sub(n);
        COMMAND_SEND_BUF send = {packet, n + 4};
        if (SendCommandContentWithoutRecv(m_link.Id(), &send, -1) != 0) {
            SDK_ERROR("[%d] Send data error[syserr: %d]!", m_handle, (int)QPR_GetSystemLastError());
            bool stopping;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                stopping = m_stopRequest;
            }
            // A send can fail just because Stop closed the link or the device's last answer ended
            // the upload. The state then stays, so a finished upload does not turn into a failed
            // one.
            if (!stopping) End(AUDIO_STATE_FAILED);
            break;
        }
    }
    // Every exit of the loop comes here, so file and link are released when the upload ends and
    // need not wait for the caller's Stop.
    CloseFile();
    SDK_INFO("[%d] Close upload link: %d!", m_handle, m_link.Id());
    m_link.Destroy();
    SDK_INFO("[%d] Upload send thread exit!", m_handle);
}

int32_t CAudioUploadDownloadSession::AudioUploadRecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    return static_cast<CAudioUploadDownloadSession *>(user)->OnUploadReceive(static_cast<const uint8_t *>(data),
                                                                             length, status);
}

// Runs for whatever the link delivers to an upload. It returns 0 to go on receiving and -1 once
// the upload has ended.
int32_t CAudioUploadDownloadSession::OnUploadReceive(const uint8_t *data, uint32_t length, int32_t status) {
    if (status == COMMAND_RECV_TIMEOUT) {
        // One timeout does not have to end the upload: the link counts them and says when the
        // limit is reached. Received data resets the count below, so only timeouts in a row add
        // up.
        if (!m_link.CountTimeOut()) return 0;
        SDK_ERROR("[%d] Upload timeout!", m_handle);
        End(AUDIO_STATE_FAILED);
        return -1;
    }
    if (status != COMMAND_RECV_DATA) {
        SDK_ERROR("[%d] Upload recv error[%d]!", m_handle, status);
        End(AUDIO_STATE_FAILED);
        return -1;
    }
    m_link.ResetTimeOuts();
    TaskPacket packet;
    // A packet that cannot be parsed is skipped; it neither acknowledges anything nor ends the
    // upload.
    if (!ParseTaskPacket(data, length, &packet)) return 0;
    switch (packet.status) {
        case kStatusAck: {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                ++m_acks;
            }
            m_wake.notify_all();
            // An acknowledgement only moves an idle upload to running: one that
            // arrives after the send thread ended the upload (the local file
            // changed, a send failed) must not take back its final state.
            int32_t idle = AUDIO_STATE_IDLE;
            m_state.compare_exchange_strong(idle, AUDIO_STATE_RUNNING);
            SDK_DEBUG("[%d] Uploading...", m_handle);
            return 0;
        }
        case kStatusRefused:
            SDK_ERROR("[%d] Upload failed!", m_handle);
            // End wakes the send thread, which goes on to destroy the link, so the link is told to
            // stop delivering first.
            m_link.StopDeliveries();
            End(AUDIO_STATE_FAILED);
            return -1;
        case kStatusFinished:
            SDK_INFO("[%d] Upload finished!", m_handle);
            m_link.StopDeliveries();
            End(AUDIO_STATE_FINISHED);
            return -1;
        default:
            // An answer the upload does not know ends it.
            SDK_ERROR("[%d] Upload ended by status[%u]!", m_handle, packet.status);
            m_link.StopDeliveries();
            End(AUDIO_STATE_FAILED);
            return -1;
    }
}

// ---- download -----------------------------------------------------------------------------

int32_t CAudioUploadDownloadSession::StartDownloadAudio(int32_t userId, uint32_t audioIndex, const char *path) {
    m_userId = userId;
    m_audioIndex = audioIndex;
    m_link.Bind(m_handle, userId, kModuleId);
    m_command = CMD_AUDIO_DOWNLOAD;
    if (OpenDownloadFile(path) != 0) return -1;
    return DownloadStart();
}

int32_t CAudioUploadDownloadSession::StartDownloadFile(int32_t userId, const AudioDownloadFileParam &param) {
    m_userId = userId;
    m_audioIndex = param.byAudioIndex;
    m_dataUser = param.pUser;
    m_link.Bind(m_handle, userId, kModuleId);
    m_command = CMD_AUDIO_DOWNLOAD;
    if (param.byDestination == 1) {
        if (OpenDownloadFile(param.szFilePath) != 0) return -1;
    } else if (param.byDestination == 2) {
        // No file is opened in this mode. m_tempPath stays empty, so CompleteDownloadFile succeeds
        // at once and DiscardDownloadFile does nothing.
        m_dataCallBack = param.fnDataCallBack;
    } else {
        return Fail(NET_VIG_PARAMETER_ERROR);
    }
    return DownloadStart();
}

int32_t CAudioUploadDownloadSession::OpenDownloadFile(const char *path) {
    if (!TakePath(path, QPR_MAX_PATH, &m_path)) return Fail(TASK_ERROR_FILE);
    // A new file beside the target, in the same directory so that the rename
    // at the end replaces the target in one step.
    char suffix[48];
    // For the target a.wav, process 812 and counter 3 the name is a.wav.812.3.part.
    snprintf(suffix, sizeof(suffix), ".%d.%u.part", (int)getpid(), g_tempCounter.fetch_add(1));
    m_tempPath = m_path + suffix;
    m_file = QPR_OpenFile(m_tempPath.c_str(), QPR_FILE_WRITE | QPR_FILE_CREATE | QPR_FILE_EXCLUSIVE, 0);
    if (m_file == QPR_INVALID_FILE) {
        SDK_ERROR("[%d] Open download file failed! [syserr:%d]", m_handle, (int)QPR_GetSystemLastError());
        // Emptied so that a later DiscardDownloadFile does not delete a file this session did not
        // create.
        m_tempPath.clear();
        return Fail(TASK_ERROR_FILE);
    }
    return 0;
}

int32_t CAudioUploadDownloadSession::DownloadStart() {
    if (DownloadLinkToDVR() != 0) {
        DiscardDownloadFile();
        return -1;
    }
    ApplyRecvTimeOut();
    m_link.Count();
    // Stored before deliveries resume. The other way round, a short download could already have
    // reached its final state, which this store would overwrite.
    m_state.store(AUDIO_STATE_RUNNING);
    // The announced length is in place: packets may now reach the callback.
    m_link.ResumeDeliveries();
    return 0;
}

int32_t CAudioUploadDownloadSession::DownloadLinkToDVR() {
    if (m_link.IsOpen()) return Fail(NET_VIG_ORDER_ERROR);
    uint8_t body[4];
    TaskStoreBE32(body, m_audioIndex);
    uint8_t reply[64] = {};
    uint32_t replyLength = 0;
    TaskLinkStart start;
    start.command = CMD_AUDIO_DOWNLOAD;
    start.body = body;
    start.bodyLength = sizeof(body);
    start.reply = reply;
    start.replyCapacity = sizeof(reply);
    start.replyLength = &replyLength;
    // Packets are held back until the reply's length is stored; a data packet arriving earlier
    // would be measured against a remaining length of zero.
    start.resumeDeliveries = false;
    if (m_link.Start(start, &CAudioUploadDownloadSession::AudioDownloadRecvCallBack, this) != 0) return -1;
    uint32_t total = 0;
    if (!ReadAudioDownloadReply(reply, replyLength, &total)) {
        SDK_ERROR("[%d] Download reply too short[%u]!", m_handle, replyLength);
        // The link is already open when the reply proves too short, so it must be taken down here;
        // the caller only discards the file.
        m_link.Destroy();
        return Fail(NET_VIG_NETWORK_ERRORDATA);
    }
    m_total.store(total);
    m_remaining.store(total);
    SDK_INFO("[%d] Download length: %u", m_handle, total);
    return 0;
}

// Gives the temporary file its real name. Flushing comes first and a failed flush prevents the
// rename, so an older file under the target name is replaced only after the new data has been
// written out. On failure the temporary file is removed.
bool CAudioUploadDownloadSession::CompleteDownloadFile() {
    if (m_tempPath.empty()) return true;
    const bool flushed = QPR_FlushFile(m_file) == 0;
    CloseFile();
    if (!flushed || rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        SDK_ERROR("[%d] Download file cannot take its name! [syserr:%d]", m_handle, (int)QPR_GetSystemLastError());
        DiscardDownloadFile();
        return false;
    }
    // The temporary name no longer exists; clearing it turns later discards into no-ops.
    m_tempPath.clear();
    return true;
}

// Closes and deletes the temporary file. The emptied path marks that none is left, so the error
// paths, Stop and the destructor may each call this.
void CAudioUploadDownloadSession::DiscardDownloadFile() {
    if (m_tempPath.empty()) return;
    CloseFile();
    QPR_DeleteFile(m_tempPath.c_str());
    m_tempPath.clear();
}

int32_t CAudioUploadDownloadSession::AudioDownloadRecvCallBack(void *user, void *data, uint32_t length,
                                                              int32_t status) {
    return static_cast<CAudioUploadDownloadSession *>(user)->OnDownloadReceive(static_cast<const uint8_t *>(data),
                                                                               length, status);
}

int32_t CAudioUploadDownloadSession::OnDownloadReceive(const uint8_t *data, uint32_t length, int32_t status) {
    if (status == COMMAND_RECV_TIMEOUT) {
        if (!m_link.CountTimeOut()) return 0;
        SDK_ERROR("[%d] Download timeout!", m_handle);
        // Discarded before the state changes, so a caller that sees the failed state finds no
        // leftover of this file.
        DiscardDownloadFile();
        End(AUDIO_STATE_FAILED);
        return -1;
    }
    if (status != COMMAND_RECV_DATA) {
        SDK_ERROR("[%d] Download recv error[%d]!", m_handle, status);
        DiscardDownloadFile();
        End(AUDIO_STATE_FAILED);
        return -1;
    }
    m_link.ResetTimeOuts();
    TaskPacket packet;
    if (!ParseTaskPacket(data, length, &packet)) return 0;
    // Failure is the starting value: only a finishing status with nothing outstanding and a
    // completed file changes it. The data branch leaves early when all went well, and its errors
    // fall through to the common ending below.
    int32_t state = AUDIO_STATE_FAILED;
    if (packet.status == kStatusData) {
        const uint32_t count = m_packets.fetch_add(1) + 1;
        m_state.store(AUDIO_STATE_RUNNING);
        SDK_DEBUG("[%d] Downloading...[%u][%u]", m_handle, m_remaining.load(), count);
        const uint32_t remaining = m_remaining.load();
        // The check must come before the subtraction further down: 150 bytes against 100 remaining
        // would wrap the unsigned counter to a huge value.
        if (!DownloadDataFits(packet, remaining)) {
            SDK_ERROR("[%d] Download longer than announced[%u > %u]!", m_handle, packet.length, remaining);
        } else if (m_file != QPR_INVALID_FILE &&
                   QPR_WriteFile(m_file, packet.data, packet.length, nullptr) != 0) {
            SDK_ERROR("[%d] Write file failed! [syserr:%d]", m_handle, (int)QPR_GetSystemLastError());
        } else {
            if (m_dataCallBack) {
                // Marks this thread as being inside the session's callback, which lets Stop
                // recognize a call made from there and put off destroying the link.
                CCallbackScope scope(this);
                m_dataCallBack(m_userId, 0, reinterpret_cast<char *>(const_cast<uint8_t *>(packet.data)),
                               packet.length, m_dataUser);
                // Stopped from inside the callback: the session is gone, the link ends.
                if (scope.Stopped()) return -1;
            }
            // Lowered only after the bytes were written or handed over. With 3000 announced,
            // packets of 1400, 1400 and 200 leave 1600, 200 and 0, and only 0 allows the finishing
            // status to succeed.
            m_remaining.store(remaining - packet.length);
            return 0;
        }
    } else if (packet.status == kStatusFinished) {
        // The device's finishing status alone is not enough: a transfer that ends with bytes
        // outstanding counts as failed and its file is discarded.
        if (m_remaining.load() != 0) {
            SDK_ERROR("[%d] Download ended %u bytes short!", m_handle, m_remaining.load());
        } else if (CompleteDownloadFile()) {
            SDK_INFO("[%d] Download finished!", m_handle);
            state = AUDIO_STATE_FINISHED;
        }
    } else {
        SDK_ERROR("[%d] Download ended by status[%u]!", m_handle, packet.status);
    }
    // After a failed CompleteDownloadFile the file is already gone, and this second call does
    // nothing.
    if (state == AUDIO_STATE_FAILED) DiscardDownloadFile();
    m_link.StopDeliveries();
    End(state);
    return -1;
}

// ---- engine -------------------------------------------------------------------------------

template <class TStart>
int32_t CAudioUploadDownloadEngine::Start(bool argumentOk, int32_t *handle, TStart &&start) {
    if (!TakeHandleOutput(handle)) return -1;
    if (!argumentOk) return Fail(NET_VIG_PARAMETER_ERROR);
    // The session gets its slot through Init before the start step runs, because that step binds
    // the link to the session's handle.
    return CreateSession(handle, [&](CAudioUploadDownloadSession *session, int32_t slot) {
        session->Init(slot);
        return start(*session);
    });
}

int32_t CAudioUploadDownloadEngine::StartUploadAudio(int32_t userId, uint32_t audioIndex, uint32_t audioType,
                                                     const char *path, int32_t *handle) {
    return Start(path != nullptr, handle, [&](CAudioUploadDownloadSession &s) {
        return s.StartUploadAudio(userId, audioIndex, audioType, path);
    });
}

int32_t CAudioUploadDownloadEngine::StartUploadFile(int32_t userId, const void *uploadRecord, int32_t *handle) {
    return Start(uploadRecord != nullptr, handle, [&](CAudioUploadDownloadSession &s) {
        // The untyped pointer is read as an AudioUploadFileParam without any check of size or
        // version, so the caller must pass exactly that layout. For a memory upload the data it
        // points to has to outlive this call.
        return s.StartUploadFile(userId, *static_cast<const AudioUploadFileParam *>(uploadRecord));
    });
}

int32_t CAudioUploadDownloadEngine::StartDownloadAudio(int32_t userId, uint32_t audioIndex, const char *path,
                                                       int32_t *handle) {
    return Start(path != nullptr, handle, [&](CAudioUploadDownloadSession &s) {
        return s.StartDownloadAudio(userId, audioIndex, path);
    });
}

int32_t CAudioUploadDownloadEngine::StartDownloadFile(int32_t userId, const void *downloadRecord, int32_t *handle) {
    return Start(downloadRecord != nullptr, handle, [&](CAudioUploadDownloadSession &s) {
        // The session takes over the path, the callback and the user pointer while starting and
        // keeps no pointer to the record itself. The user pointer goes back to the callback with
        // each packet, so what it refers to must last as long as the download.
        return s.StartDownloadFile(userId, *static_cast<const AudioDownloadFileParam *>(downloadRecord));
    });
}

int32_t CAudioUploadDownloadEngine::GetProgress(int32_t handle, int32_t *value) {
    return ReadSession(handle, value != nullptr,
                       [&](const CAudioUploadDownloadSession &session) { *value = session.GetProgress(); });
}

int32_t CAudioUploadDownloadEngine::GetState(int32_t handle, int32_t *value) {
    return ReadSession(handle, value != nullptr,
                       [&](const CAudioUploadDownloadSession &session) { *value = session.GetState(); });
}

CAudioUploadDownloadEngine *GetAudioUploadDownloadEngine() {
    // Created on the first call and shared by all callers; initialization of a local static is
    // thread-safe in C++.
    static CAudioUploadDownloadEngine engine;
    return &engine;
}
