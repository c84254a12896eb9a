/*
 * Runs a device-side upgrade from the library's end: it sends one start command, listens on the
 * link, and turns the device's status packets into progress records for the application's
 * callback. StartUpgrade creates a session, whose Init copies the order and whose Start opens the
 * link; from then on OnReceive does the work on the link's receive thread. A silent or broken link
 * goes to StartRelink, whose thread destroys the old link and sends the same order on a new one.
 * m_stopping, m_relinking and the thread handle under m_threadLock coordinate the receive thread,
 * the reconnect thread and Stop, which may itself be called from inside the callback.
 */
#include "module/transfer/DVCSUpgradeEngine.h"

#include <stdlib.h>
#include <string.h>

#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {
// kThreadStack is the reconnect thread's stack size; the other three are the device statuses that
// OnReceive tells apart.
enum : uint32_t {
    kThreadStack = 0x40000,
    kStatusFinished = 1,
    kStatusFailed = 23,
    kStatusProgress = 24,
};
}  // namespace

// ---- session ----------------------------------------------------------------------------

CDVCSUpgradeSession::~CDVCSUpgradeSession() {
    // The reconnect thread waits on the semaphore and sends m_body, so it must have been joined by
    // Stop before either is released here.
    Fini();
    free(m_body);
}

// Prepares everything Start needs, without touching the network. On failure it returns -1 with the
// last error set, and whatever was already allocated is left to the destructor.
int32_t CDVCSUpgradeSession::Init(int32_t handle, int32_t userId, uint32_t command, const void *body,
                                  uint32_t length, DvcsProgressCallBack callBack, void *user) {
    m_handle = handle;
    m_userId = userId;
    m_command = command;
    m_link.Bind(handle, userId, 25);
    if (length > 0) {
        // The session keeps its own copy because each reconnect sends the order again, long after
        // the caller's buffer may be gone. With length 0 m_body stays null and the command goes
        // out without a body.
        m_body = static_cast<uint8_t *>(malloc(length));
        if (!m_body) {
            SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
            return -1;
        }
        memcpy(m_body, body, length);
    }
    m_bodyLength = length;
    m_callBack = callBack;
    m_user = user;
    // Starts at 0, so the reconnect thread's wait runs its full interval unless someone posts.
    if (QPR_SemCreate(&m_wakeSem, 0) != 0) {
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    return 0;
}

int32_t CDVCSUpgradeSession::Fini() {
    if (m_wakeSem) QPR_SemDestroy(&m_wakeSem);
    return 0;
}

int32_t CDVCSUpgradeSession::Start() {
    SDK_INFO("[%d]StartUpgrade in", m_handle);
    if (LinkToDvr() != 0) return -1;
    m_link.ApplyRecvTimeOut();
    // Counted only once the link is up; Stop gives the count back with Uncount.
    m_link.Count();
    return 0;
}

int32_t CDVCSUpgradeSession::LinkToDvr() {
    // A stop counts as success here, which makes the retry loop in Reconnect end instead of
    // opening a link nobody wants.
    if (m_stopping.load()) return 0;
    TaskLinkStart start;
    start.command = m_command;
    start.body = m_body;
    start.bodyLength = m_bodyLength;
    if (m_link.Start(start, &CDVCSUpgradeSession::RecvCallBack, this) != 0) return -1;
    SDK_INFO("Upgrade Index [%d] LinkToDVR ok[%d]!", m_handle, m_link.Id());
    return 0;
}

// Runs on the receive thread. After a true result the session may no longer exist, so the caller
// has to return without touching any member.
bool CDVCSUpgradeSession::Report(int32_t progress, int32_t state) {
    // All nine words are cleared first, so words 2 to 8 stay zero as in the record the callback
    // gets.
    for (uint32_t i = 0; i < kDvcsProgressLen / 4; ++i) QPR_AtomicSet(&m_progress[i], 0);
    QPR_AtomicSet(&m_progress[0], progress);
    QPR_AtomicSet(&m_progress[1], state);
    if (!m_callBack) return false;
    // The callback gets a local copy in host byte order, not m_progress itself; it is valid only
    // during the call.
    uint8_t record[kDvcsProgressLen] = {};
    memcpy(record, &progress, 4);
    memcpy(record + 4, &state, 4);
    // The scope has to surround the callback: it is how Stop learns that it runs inside it, and
    // how this method learns afterwards that a stop took place.
    CCallbackScope scope(this);
    m_callBack(m_handle, record, kDvcsProgressLen, m_user);
    return scope.Stopped();
}

int32_t CDVCSUpgradeSession::RecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    return static_cast<CDVCSUpgradeSession *>(user)->OnReceive(static_cast<const uint8_t *>(data), length, status);
}

// A result of 0 keeps the link delivering and -1 ends it. Timeouts and link errors lead to a
// relink, while a final device status ends the upgrade for good.
int32_t CDVCSUpgradeSession::OnReceive(const uint8_t *data, uint32_t length, int32_t status) {
    if (m_stopping.load()) return -1;
    if (status == COMMAND_RECV_TIMEOUT) {
        const bool limit = m_link.CountTimeOut();
        if (m_link.TimeOuts() >= 2) SDK_DEBUG("Upgrade Index [%d] recv timeout[%d]!", m_handle, m_link.TimeOuts());
        // Below the limit a silent link is simply given more time.
        if (!limit) return 0;
        // A new link can already deliver while the reconnect thread that opened it is still
        // finishing; a second thread must not be started then.
        if (m_relinking.load()) return 0;
        StartRelink();
        return -1;
    }
    if (status != COMMAND_RECV_DATA) {
        SDK_ERROR("Upgrade Index [%d] failed,status[%d], rct[%d]!", m_handle, status, (int32_t)m_relinking.load());
        // Running out of memory is no fault of the link, so no reconnect is tried.
        if (status == COMMAND_RECV_NO_MEMORY) {
            SDK_ERROR("Upgrade Index [%d] err %d alloc!", m_handle, status);
            return -1;
        }
        SDK_ERROR("Upgrade Index [%d] recv error[%d]!", m_handle, status);
        if (m_relinking.load()) return 0;
        StartRelink();
        return -1;
    }
    // Only timeouts in a row count: any data starts the count afresh, even a packet that cannot be
    // parsed.
    m_link.ResetTimeOuts();
    TaskPacket packet;
    if (!ParseTaskPacket(data, length, &packet)) return 0;
    // The progress is the first four payload bytes, big-endian: 00 00 00 2A gives 42. A shorter
    // payload counts as 0.
    const int32_t value = packet.length >= 4 ? (int32_t)TaskLoadBE32(packet.data) : 0;
    // Progress returns at once and keeps the link; finished, failed and every status not listed
    // reach the code below the switch, which ends the deliveries.
    switch (packet.status) {
        case kStatusProgress:
            SDK_DEBUG("[%d] Uploading...", m_handle);
            // Stopped from inside the callback: the session is gone, the link ends.
            return Report(value, 2) ? -1 : 0;
        case kStatusFinished:
            SDK_INFO("[%d] Upload finish!", m_handle);
            // If the callback stopped the session, the link and semaphore below must not be used
            // any more.
            if (Report(100, 1)) return -1;
            break;
        case kStatusFailed:
            SDK_ERROR("[%d] Upload failed!", m_handle);
            if (Report(0, 3)) return -1;
            break;
        default: break;
    }
    m_link.StopDeliveries();
    QPR_SemPost(&m_wakeSem);
    return -1;
}

void CDVCSUpgradeSession::StartRelink() {
    // The receive thread of the broken link calls this; an earlier reconnect
    // thread is over by now (a relink starts only while none runs). It is
    // joined outside the lock, which the stop takes.
    QPR_THREAD_T old = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_threadLock);
        old = m_reconnectThread;
        m_reconnectThread = nullptr;
    }
    if (old) QPR_Thread_Wait(old);
    // Held over the check and the creation together. Stop sets m_stopping before it takes this
    // lock, so either it finds the new handle and joins it, or this method sees the stop and
    // creates nothing.
    std::lock_guard<std::mutex> guard(m_threadLock);
    if (m_stopping.load()) return;
    m_link.ResetTimeOuts();
    // Set before the thread exists, because the thread clears it when it ends; set afterwards, it
    // could overwrite that and block later relinks.
    m_relinking.store(true);
    m_relinkStopped.store(false);
    m_reconnectThread = QPR_Thread_Create(&CDVCSUpgradeSession::ReconnectThread, this, kThreadStack, 0, 0, 0);
    if (!m_reconnectThread) {
        SDK_ERROR("[%d]Upgrade create ReConnectThread failed[syserr: %d]", m_handle, (int)QPR_GetSystemLastError());
        m_relinking.store(false);
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
    }
}

uint32_t CDVCSUpgradeSession::ReconnectThread(void *arg) {
    static_cast<CDVCSUpgradeSession *>(arg)->Reconnect();
    return 0;
}

void CDVCSUpgradeSession::Reconnect() {
    SDK_INFO("Upgrade Index [%d] reconnect thread start!", m_handle);
    // The old link goes first, even when reconnecting is off; in that case the thread ends here
    // without a new one.
    m_link.Destroy();
    int32_t enabled = 0;
    int32_t interval = 0;
    GetGlobalCtrl()->GetReconnect(&enabled, &interval);
    if (enabled) {
        while (!m_stopping.load()) {
            SDK_INFO("Upgrade Index [%d] LinkToDVR!", m_handle);
            if (LinkToDvr() == 0) break;
            SDK_ERROR("Upgrade Index [%d] LinkToDVR failed!", m_handle);
            // Waits out the reconnect interval between attempts. A result of 0 means the semaphore
            // was posted, as Stop does, and ends the attempts early.
            if (QPR_SemTimedWait(&m_wakeSem, interval) == 0) {
                m_relinkStopped.store(true);
                break;
            }
        }
    }
    m_relinking.store(false);
    SDK_INFO("Upgrade Index [%d] reconnect thread Exit!", m_handle);
}

int32_t CDVCSUpgradeSession::Stop() {
    // From inside the progress callback the caller is the link's receive
    // thread: deliveries end there and the link is destroyed once the
    // callback has returned.
    const bool inside = CCallbackScope::StopInside(this);
    m_stopping.store(true);
    SDK_INFO("[%d]StopUpgrade in", m_handle);
    // The handle is taken under the lock, the thread joined outside it: the
    // receive thread that starts a relink takes the same lock, and closing
    // the link waits for that thread.
    QPR_THREAD_T thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_threadLock);
        thread = m_reconnectThread;
        m_reconnectThread = nullptr;
    }
    if (inside) m_link.StopDeliveries();
    if (thread) {
        // A reconnect thread never waits for the progress callback: while a
        // link it opened delivers, it only ends.
        if (!inside) m_link.Close();
        // Wakes a reconnect thread that is waiting between attempts, so the join need not last a
        // whole interval.
        QPR_SemPost(&m_wakeSem);
        QPR_Thread_Wait(thread);
    }
    // Destroying the link waits for its receive thread; inside the callback that is the current
    // thread, so the destruction is put off.
    if (inside)
        m_link.DestroyLater();
    else
        m_link.Destroy();
    m_link.Uncount();
    return 0;
}

// ---- engine ------------------------------------------------------------------------------

int32_t CDVCSUpgradeEngine::StartUpgrade(int32_t userId, uint32_t command, const void *header,
                                         uint32_t headerLength, int32_t *handle, DvcsProgressCallBack callBack,
                                         void *user) {
    if (!StartAllowed(handle, header != nullptr)) return -1;
    return CreateSession(handle, [&](CDVCSUpgradeSession *session, int32_t slot) {
        // Init has to come first: Start sends the copied body and relies on the link being bound.
        if (session->Init(slot, userId, command, header, headerLength, callBack, user) != 0) {
            SDK_ERROR("[%d] InitSession fail in FiniSession", slot);
            return -1;
        }
        return session->Start();
    });
}

int32_t CDVCSUpgradeEngine::GetState(int32_t handle, int32_t *state) {
    return ReadSession(handle, state != nullptr, [&](const CDVCSUpgradeSession &) { *state = 0; });
}

CDVCSUpgradeEngine *GetDVCSUpgradeEngine() {
    // Built on the first call; the language makes that initialization thread-safe.
    static CDVCSUpgradeEngine engine;
    return &engine;
}
