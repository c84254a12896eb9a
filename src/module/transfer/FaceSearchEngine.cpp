/*
 * Runs one database query per session: it sends the converted condition, hands each result record
 * with its picture to the application, and keeps a progress value that can be polled. The engine
 * checks the arguments and creates the session; the session's Start builds the request, starts the
 * closing thread and opens the link. Packets then travel from OnReceive through Process to Deliver
 * on the receive thread. m_ended marks the end of the query, and m_closeRequested, guarded by
 * m_closeLock, tells the closing thread to destroy the link, which the receive thread cannot do
 * itself.
 */
#include "module/transfer/FaceSearchEngine.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConvertFaceSearch.h"

namespace {

// Has to agree with the module number in CFaceSearchEngine's base class.
constexpr int32_t kModuleFaceSearch = 24;

// The packet statuses that Process tells apart.
enum : uint32_t {
    kStatusComplete = 1,
    kStatusProgress = 2,
    kStatusRecord = 20,
    kStatusValue = 160,
};

// The largest application record of the four kinds.
constexpr size_t kApiRecordMax = 512;

// Shared by all sessions and read once in Start, so a change affects only queries started later; 0
// means no override.
std::atomic<uint32_t> g_recvTimeOutMs{0};

// Each text is used as a format string and takes exactly one integer, the system error. Start has
// already refused unknown kinds, so the default case stands for kind 4.
const char *AllocFailureMessage(int32_t kind) {
    switch (kind) {
        case FACE_SEARCH_INQUIRE_FACEDB: return "ProcessInquireFaceData alloc memory failed[syserr: %d]";
        case FACE_SEARCH_SEARCH_FACEDB: return "ProcessSearchFaceData alloc memory failed[syserr: %d]";
        case FACE_SEARCH_INQUIRE_SNAPDB: return "ProcessInquireSnapData alloc memory failed[syserr: %d]";
        default: return "ProcessSearchSnapData alloc memory failed[syserr: %d]";
    }
}

}  // namespace

void CFaceSearchSession::SetRecvTimeOutForTest(uint32_t ms) { g_recvTimeOutMs.store(ms); }

// A std::thread still joinable when destroyed would terminate the process, so the stop that joins
// it runs here too, even after an explicit one.
CFaceSearchSession::~CFaceSearchSession() { Stop(); }

// ---- start ------------------------------------------------------------------------------

int32_t CFaceSearchSession::Start(int32_t handle, const uint8_t *block, uint32_t blockLength, int32_t kind,
                                  FaceSearchResultCallBack callBack, void *user) {
    m_handle = handle;
    m_callBack = callBack;
    m_user = user;
    // Copied bytewise because the caller's block need not be aligned for a 32-bit read.
    memcpy(&m_userId, block, 4);
    m_kind = kind;
    cfg::FaceSearchKindInfo info;
    if (!cfg::GetFaceSearchKindInfo(kind, &info)) {
        SDK_ERROR("UnKnown type");
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    m_command = info.command;
    // The condition follows the 4-byte user id. The engine has already checked that the block
    // holds both, so blockLength - 4 cannot wrap.
    const int32_t built =
        cfg::BuildFaceSearchRequest(kind, block + 4, blockLength - 4, m_request, sizeof(m_request), &m_requestLength);
    if (built != 0) {
        SDK_ERROR("[%d] face search condition of kind %d refused", handle, kind);
        // A nonzero result of the builder is itself the error code for the application.
        SetSdkLastError(built);
        return -1;
    }
    m_link.Bind(handle, m_userId, kModuleFaceSearch);

    // The closing thread exists before the link can deliver anything; without
    // it the stop destroys the link itself.
    try {
        m_closer = std::thread([this] { CloseThread(); });
    } catch (const std::system_error &e) {
        // Not fatal: the query runs without the thread, and the link then stays until Stop
        // destroys it.
        SDK_ERROR("[%d] create WaitForFaceSearchFiniThread failed[syserr: %d]", handle, e.code().value());
    }

    // Progress 0 before the link exists: the device's first report may reach
    // the receive callback before the start returns.
    m_progress.store(0);
    // Cleared before the link starts for the same reason, so that a value from an early packet is
    // not wiped out.
    m_statusValue.store(0);
    TaskLinkStart start;
    start.command = m_command;
    start.body = m_request;
    start.bodyLength = m_requestLength;
    if (m_link.Start(start, &CFaceSearchSession::FaceSearchRecvCallBack, this) != 0) {
        // The thread is already waiting and has to be woken and joined before the start can fail
        // cleanly.
        StopCloseThread();
        return -1;
    }
    m_link.ApplyRecvTimeOut();
    const uint32_t ms = g_recvTimeOutMs.load();
    // Comes after ApplyRecvTimeOut, which would otherwise replace the override.
    if (ms) m_link.SetRecvTimeOut(ms);
    m_link.Count();
    return 0;
}

// ---- closing thread -----------------------------------------------------------------------

void CFaceSearchSession::CloseThread() {
    // Linux allows 16 bytes including the terminator; this name takes 15.
    pthread_setname_np(pthread_self(), "FaceSearchFini");
    {
        // The lock is released before the link is destroyed. Destroying waits for the receive
        // thread, which may itself be in PostClose waiting for this lock, so holding it would
        // deadlock.
        std::unique_lock<std::mutex> lock(m_closeLock);
        // The condition covers a request posted before the wait began as well as spurious
        // wake-ups.
        m_closeWake.wait(lock, [this] { return m_closeRequested; });
    }
    SDK_DEBUG("WaitForFaceSearchFiniThread LinkClose");
    m_link.Destroy();
    SDK_DEBUG("WaitForFaceSearchFiniThread Exit");
}

// May be called repeatedly and without a closing thread; the flag is never taken back.
void CFaceSearchSession::PostClose() {
    std::lock_guard<std::mutex> guard(m_closeLock);
    m_closeRequested = true;
    m_closeWake.notify_all();
}

void CFaceSearchSession::StopCloseThread() {
    // Not joinable means the thread was never created or has already been joined.
    if (!m_closer.joinable()) return;
    PostClose();
    m_closer.join();
}

// ---- receive ------------------------------------------------------------------------------

void CFaceSearchSession::Fail() {
    // Only the first end of the query sets the progress, so a link that fails after completion
    // cannot turn 100 into 400.
    if (!m_ended.exchange(true)) m_progress.store(kFaceSearchLinkLost);
    PostClose();
}

int32_t CFaceSearchSession::FaceSearchRecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    return static_cast<CFaceSearchSession *>(user)->OnReceive(static_cast<const uint8_t *>(data), length, status);
}

int32_t CFaceSearchSession::OnReceive(const uint8_t *data, uint32_t length, int32_t status) {
    if (m_ended.load()) return -1;
    if (status == COMMAND_RECV_TIMEOUT) {
        // The timeout is counted only on the next line, hence the + 1.
        SDK_DEBUG("[%d] face search recv timeout [%d]", m_handle, m_link.TimeOuts() + 1);
        // False means the limit is not yet reached and the query goes on waiting.
        if (!m_link.CountTimeOut()) return 0;
        Fail();
        return -1;
    }
    if (status != COMMAND_RECV_DATA) {
        SDK_ERROR("[%d] face search recv error[%d]", m_handle, status);
        Fail();
        return -1;
    }
    m_link.ResetTimeOuts();
    TaskPacket packet;
    // A packet that cannot be parsed is skipped and the link kept.
    if (!ParseTaskPacket(data, length, &packet)) return 0;
    // Stopped from inside the result callback: the session is gone, the link ends.
    return Process(packet.status, packet.data, packet.length) ? -1 : 0;
}

bool CFaceSearchSession::Process(uint32_t status, const uint8_t *payload, uint32_t length) {
    SDK_DEBUG("ProcessFaceSearchData nStatus  = %d", (int32_t)status);
    switch (status) {
        case kStatusComplete:
            // The query is complete: nothing more is taken from the link, which the closing thread destroys.
            m_ended.store(true);
            m_progress.store(100);
            m_link.StopDeliveries();
            PostClose();
            return false;
        case kStatusProgress:
            // Stored as the device sends it, without a range check; a payload under four bytes
            // leaves the last progress in place.
            if (length >= 4) m_progress.store((int32_t)TaskLoadBE32(payload));
            return false;
        case kStatusRecord: return Deliver(payload, length);
        case kStatusValue:
            // Kept for the records that follow: Deliver passes the latest value with each of them.
            if (length >= 4) m_statusValue.store(TaskLoadBE32(payload));
            return false;
        default: SDK_ERROR("[%d] FaceSearch unknown status[%d]", m_handle, (int32_t)status); return false;
    }
}

// Builds one block holding the converted record and its picture and lends it to the callback.
bool CFaceSearchSession::Deliver(const uint8_t *payload, uint32_t length) {
    alignas(8) uint8_t api[kApiRecordMax];
    cfg::FaceSearchPicture picture;
    const int32_t r = cfg::ConvertFaceSearchRecord(m_kind, payload, length, api, sizeof(api), &picture);
    if (r != 0) {
        // One record that cannot be converted is dropped; the query continues with the next.
        SDK_ERROR("[%d] face search record of %u bytes dropped[%d]", m_handle, length, r);
        SetSdkLastError(r);
        return false;
    }
    cfg::FaceSearchKindInfo info;
    cfg::GetFaceSearchKindInfo(m_kind, &info);
    // The picture starts right behind the record: a 200-byte record with a 1000-byte picture would
    // give 1200 bytes, the picture at offset 200.
    const size_t total = (size_t)info.apiRecord + picture.length;
    char *block = static_cast<char *>(malloc(total));
    if (!block) {
        SDK_ERROR(AllocFailureMessage(m_kind), errno);
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return false;
    }
    memcpy(block, api, info.apiRecord);
    if (picture.length) memcpy(block + info.apiRecord, picture.data, picture.length);
    bool stopped = false;
    if (m_callBack) {
        CCallbackScope scope(this);
        m_callBack(m_handle, 0, m_statusValue.load(), block, (uint32_t)total, m_user);
        stopped = scope.Stopped();
    }
    // The block is local, so it can be freed even if the callback stopped the session. The
    // application has to copy what it wants to keep.
    free(block);
    return stopped;
}

// ---- stop ---------------------------------------------------------------------------------

int32_t CFaceSearchSession::Stop() {
    if (CCallbackScope::StopInside(this)) {
        // On the link's receive thread, inside the result callback: the
        // closing thread's destroy would wait for this very thread. The link
        // is taken from it and destroyed once the callback has returned; the
        // closing thread, finding no link, ends at once and is joined below.
        m_ended.store(true);
        m_link.StopDeliveries();
        m_link.DestroyLater();
    }
    if (m_closer.joinable())
        StopCloseThread();  // the closing thread destroys the link
    else
        m_link.Destroy();
    m_link.Uncount();
    return 0;
}

// ---- engine -------------------------------------------------------------------------------

int32_t CFaceSearchEngine::Start(const void *block, uint32_t blockLength, int32_t kind,
                                 FaceSearchResultCallBack callBack, void *user, int32_t *handle) {
    cfg::FaceSearchKindInfo info;
    const bool known = cfg::GetFaceSearchKindInfo(kind, &info);
    if (!known) SDK_ERROR("UnKnown type");
    // The order matters: the condition length is read only for a known kind, since info is not
    // filled otherwise.
    const bool argumentsOk = known && block && blockLength >= 4 + info.conditionLength;
    // The verdict is passed on instead of returning early, so a null handle output or an idle
    // engine is reported first.
    if (!StartAllowed(handle, argumentsOk)) return -1;
    const uint8_t *bytes = static_cast<const uint8_t *>(block);
    return CreateSession(handle, [&](CFaceSearchSession *session, int32_t slot) {
        return session->Start(slot, bytes, blockLength, kind, callBack, user);
    });
}

int32_t CFaceSearchEngine::GetProgress(int32_t handle, int32_t *progress) {
    // Yields the device's own figure while the query runs, 100 once complete and 400 after a lost
    // link.
    return ReadSession(handle, progress != nullptr,
                       [&](const CFaceSearchSession &session) { *progress = session.GetProgress(); });
}

CFaceSearchEngine *GetFaceSearchEngine() {
    static CFaceSearchEngine engine;
    return &engine;
}
