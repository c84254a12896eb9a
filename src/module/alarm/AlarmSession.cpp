// Linking, reception, watchdog ticks, relinking and stop of one alarm channel.
#include "module/alarm/AlarmSession.h"

#include <string.h>

#include <chrono>
#include <new>
#include <thread>
#include <system_error>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserLogon.h"
#include "module/alarm/AlarmSetupBlock.h"
#include "module/alarm/TimeoutProxy.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

enum : SdkErrorCode { kErrOrder = 12, kErrAlloc = 41 };
constexpr uint32_t kStatusSessionUnknown = 30;
// Bit of device information byte 56: the device takes the set-up block.
constexpr uint8_t kSetupBlockBit = 0x04;

// The channel whose receive callback runs on this thread, and whether it was
// stopped from inside that callback (the channel object is gone once the
// stop returns).
thread_local CAlarmSession *t_inCallBack = nullptr;
thread_local bool t_stoppedInside = false;

// Clears a copied login record (it holds the user name and password).
void Wipe(USER_LOGIN_RECORD *record) {
    volatile uint8_t *p = reinterpret_cast<volatile uint8_t *>(record);
    for (size_t i = 0; i < sizeof(*record); ++i) p[i] = 0;
}

}  // namespace

CAlarmSession::CAlarmSession() = default;

CAlarmSession::~CAlarmSession() {
    // A started channel always went through StopAlarm; this covers a start
    // that failed after its thread began.
    if (m_reconnectThread.joinable()) m_reconnectThread.join();
}

int32_t CAlarmSession::InitSession(int32_t sessionIndex, int32_t userId, uint32_t command, int32_t pushSocket) {
    UserCtrl *users = GetUserCtrl();
    m_pushSocket = pushSocket;
    m_userId = userId;
    if (pushSocket != -1) {
        m_passive = true;
        USER_LOGIN_RECORD login;
        if (users->GetLoginRecord(userId, &login) == 0 && login.summary.pushLogin == 1) m_pushLogin = true;
        Wipe(&login);
    }
    m_sessionIndex = sessionIndex;
    if (command == 0) command = users->GetDevVersion(userId) < kV30DeviceVersion ? CMD_SETUP_ALARMCHAN
                                                                                  : CMD_SETUP_ALARMCHAN_V30;
    m_command = command;
    AlarmChannelInfo info;
    info.sessionIndex = sessionIndex;
    info.userId = userId;
    info.passive = m_passive;
    info.pushLogin = m_pushLogin;
    try {
        m_dispatcher = std::make_shared<CAlarmDispatcher>(info);
    } catch (const std::bad_alloc &) {
        SetSdkLastError(kErrAlloc);
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_stopPosted = false;
    }
    m_proxy = GetTimeoutProxy();
    return 0;
}

int32_t CAlarmSession::StartAlarm(const void *setupRecord) {
    SDK_LOG(SDK_LOG_DEBUG, "[%d]StartAlarm in", m_sessionIndex);
    if (setupRecord) memcpy(m_setupRecord, setupRecord, kSetupRecordSize);
    int32_t environment = 0;
    GetGlobalCtrl()->GetNetworkEnvironment(&environment);
    const uint32_t timeOut = environment != 0 ? kLinkTimeOutSlowNetMs : kLinkTimeOutMs;
    // Known before the link delivers anything. A receive time-out shorter
    // than one link time-out still allows one silent period.
    m_timeOutLimit = GetGlobalCtrl()->GetScaledRecvTimeOut() / timeOut;
    if (m_timeOutLimit < 1) m_timeOutLimit = 1;
    if (LinkToDVR() != 0) return -1;
    if (!m_passive) {
        const TimeoutProxyEntry entry = {m_sessionIndex, &CAlarmSession::AlarmTimeoutCallBack, this};
        if (m_proxy->Register(entry) != 0) {
            // Without the watchdog the channel could never relink.
            DropLink();
            SetSdkLastError(kErrAlloc);
            return -1;
        }
        m_registered = true;
    }
    CommandSetRecvTimeOut(m_link.load(), timeOut);
    GetUserCtrl()->IncLinkNum(kModuleId, m_userId);
    m_linkCounted = true;
    return 0;
}

int32_t CAlarmSession::LinkToDVR() {
    if (m_link.load() >= 0) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    UserCtrl *users = GetUserCtrl();
    // A login that is gone (logged out meanwhile) has nothing to link to.
    if (users->CheckUserIndex(m_userId) != 0) return -1;
    // A host name is looked up again; on failure the address known so far stays.
    users->RefreshUserAddress(m_userId);
    uint8_t content[kContentSize];
    memset(content, 0, sizeof(content));
    uint32_t contentLength = kContentSize;
    int32_t relogons = 0;
    while (m_stop.load() == 0) {
        COMMAND_LINK_PARAM param;
        memset(&param, 0, sizeof(param));
        param.nCommand = m_command;
        param.nUserId = users->GetDevUserID(m_userId);
        param.nDevVersion = users->GetDevVersion(m_userId);
        param.nClientVersion = kClientVersion;
        if (users->GetUserAddress(m_userId, &param.struDevAddr) != 0) return -1;
        param.nPushFlag = m_passive ? 1 : 0;
        param.nPushSocket = (uint32_t)m_pushSocket;
        if (users->GetDevInfoByte56(m_userId) & kSetupBlockBit) {
            // Without a set-up record the block is 20 bytes of 0.
            ConvertAlarmSetupParam(m_setupRecord, content);
            contentLength = kSetupRecordSize;
        } else {
            contentLength = 0;
        }
        int32_t link = -1;
        if (OpenCommandConnection(&param, &CAlarmSession::AlarmRecvDataCallBack, this, &link) != 0) return -1;
        m_link.store(link);
        if (m_passive) break;
        const COMMAND_SEND_BUF send = {content, contentLength};
        uint8_t reply[64];
        COMMAND_RECV_BUF recv;
        memset(&recv, 0, sizeof(recv));
        recv.pBuf = reply;
        recv.len = sizeof(reply);
        if (SendCommandWithRecv(link, m_command, &send, &recv) == 0) break;
        DropLink();
        // A device that forgot the login: log in again and link again, a few
        // times at most (a device that forgets every renewed login would
        // otherwise hold the caller for ever).
        if (recv.nDvrStatus != kStatusSessionUnknown || relogons >= kCommandMaxRelogons) return -1;
        ++relogons;
        if (ReLogonDevice(m_userId) != 0) return -1;
    }
    m_timeOutCount.store(0);
    const int32_t link = m_link.load();
    if (link >= 0) CommandCallBackContrl(link, 1);
    SDK_LOG(SDK_LOG_DEBUG, "Alarm chan [%d] LinkToDVR ok[%d]!", m_sessionIndex, link);
    return 0;
}

void CAlarmSession::DropLink() {
    const int32_t link = m_link.exchange(-1);
    if (link >= 0) DestroyCommandConnection(link);
    m_dataSeen.store(0);
}

void CAlarmSession::PostException(uint32_t type) {
    if (m_stop.load() != 0) return;
    if (CMsgCallBack *messages = GetMsgCallBackInstance())
        messages->PostExceptionMessage(type, m_userId, m_sessionIndex);
}

// ---- reception ------------------------------------------------------------------------------

int32_t CAlarmSession::AlarmRecvDataCallBack(void *user, void *buffer, uint32_t length, int32_t status) {
    CAlarmSession *self = static_cast<CAlarmSession *>(user);
    if (!self) return -1;
    // A delivery on a link that the watchdog has just handed to a relink is
    // dropped: the relink destroys that link and waits for this callback,
    // which must then not reach the application (a close from there would
    // wait for the relink in turn).
    self->m_delivering.fetch_add(1);
    uint32_t dropping;
    while ((dropping = self->m_dropping.load()) == kDropDeciding) std::this_thread::yield();
    if (dropping == kDropCommitted) {
        self->m_delivering.fetch_sub(1);
        return -1;
    }
    CAlarmSession *outer = t_inCallBack;
    const bool outerStopped = t_stoppedInside;
    t_inCallBack = self;
    t_stoppedInside = false;
    int32_t result = self->OnReceive(static_cast<const uint8_t *>(buffer), length, status);
    const bool stopped = t_stoppedInside;
    t_inCallBack = outer;
    t_stoppedInside = outerStopped;
    if (stopped) return -1;  // the channel is gone: nothing of it may be touched
    self->m_delivering.fetch_sub(1);
    const bool failure = status != COMMAND_RECV_DATA && status != COMMAND_RECV_TIMEOUT;
    if (failure || self->m_idleWaiters.load() != 0) {
        // Link failures are counted once the callback has left the channel.
        std::lock_guard<std::mutex> guard(self->m_waitLock);
        if (failure) ++self->m_linkFailures;
        self->m_waitCond.notify_all();
    }
    return result;
}

int32_t CAlarmSession::OnReceive(const uint8_t *data, uint32_t length, int32_t status) {
    if (m_stop.load() != 0) return -1;
    if (status == COMMAND_RECV_DATA) {
        m_received.fetch_add(1);
        m_dataSeen.store(1);
        m_timeOutCount.store(0);
        if (m_reconnecting.load() != 0) {
            std::lock_guard<std::mutex> guard(m_waitLock);
            m_waitCond.notify_all();
        }
        // The local reference keeps the dispatcher alive should the
        // application close the channel from inside its message callback.
        std::shared_ptr<CAlarmDispatcher> dispatcher = m_dispatcher;
        if (dispatcher && data) dispatcher->ProcessAlarmMessage(data, length);
        return 0;
    }
    const bool keep = m_reconnecting.load() != 0 || m_passive || m_stop.load() != 0;
    if (status == COMMAND_RECV_TIMEOUT) {
        const uint32_t count = m_timeOutCount.fetch_add(1) + 1;
        if (count >= 2) SDK_LOG(SDK_LOG_DEBUG, "Alarm chan [%d] recv timeout[%d]!", m_sessionIndex, (int32_t)count);
        return count < m_timeOutLimit || keep ? 0 : -1;
    }
    SDK_LOG(SDK_LOG_DEBUG, "Alarm chan [%d] failed,status[%d], rct[%d]!", m_sessionIndex, status,
            (int32_t)m_reconnecting.load());
    if (status == COMMAND_RECV_NO_MEMORY) {
        SDK_ERROR("Alarm chan [%d] err %d alloc!", m_sessionIndex, status);
        return -1;
    }
    SDK_LOG(SDK_LOG_DEBUG, "Alarm chan [%d] recv error[%d]!", m_sessionIndex, status);
    if (keep) return 0;
    m_timeOutCount.store(m_timeOutLimit);  // the next watchdog tick relinks
    return -1;
}

// ---- watchdog and relinking ---------------------------------------------------------------------

int32_t CAlarmSession::AlarmTimeoutCallBack(void *user, void *, uint32_t, int32_t) {
    CAlarmSession *self = static_cast<CAlarmSession *>(user);
    return self ? self->OnTick() : -1;
}

int32_t CAlarmSession::OnTick() {
    if (m_stop.load() != 0) return -1;
    if (m_reconnecting.load() != 0) return 0;
    const uint32_t count = m_timeOutCount.load();
    if (count < m_timeOutLimit) {
        m_timeOutCount.store(count + 1);
        return 0;
    }
    // The link is not handed to a relink under a running delivery (the next
    // tick decides again); a delivery that starts from here on sees the
    // decision and stays away from the application.
    m_dropping.store(kDropDeciding);
    if (m_delivering.load() != 0) {
        m_dropping.store(kDropNone);  // the next tick decides again
        return 0;
    }
    m_dropping.store(kDropCommitted);
    m_timeOutCount.store(0);
    m_reconnecting.store(1);
    // The previous thread has cleared the flag as its last step.
    if (m_reconnectThread.joinable()) m_reconnectThread.join();
    SDK_INFO("[%d] QPR_Thread_Create ReConnectThread", m_sessionIndex);
    try {
        m_reconnectThread = std::thread([this] { ReConnectThread(); });
    } catch (const std::system_error &e) {
        SDK_ERROR("[%d] Alarm create ReConnectThread failed[syserr: %d]", m_sessionIndex, e.code().value());
        m_reconnecting.store(0);
        m_dropping.store(kDropNone);
        return -1;
    }
    return 0;
}

void CAlarmSession::ReConnectThread() {
    SDK_LOG(SDK_LOG_DEBUG, "Alarm chan [%d] reconnect thread start!", m_sessionIndex);
    DropLink();
    // No callback of the old link runs any more, and the next link has none yet.
    if (m_dispatcher) m_dispatcher->ResetClip();
    m_dropping.store(kDropNone);
    int32_t enabled = 0;
    int32_t interval = 0;
    GetGlobalCtrl()->GetReconnect(&enabled, &interval);
    if (!enabled || m_stop.load() != 0) {
        PostException(EXCEPTION_ALARM_CHANNEL);
    } else {
        PostException(EXCEPTION_ALARM_RECONNECTING);
        while (m_stop.load() == 0) {
            SDK_LOG(SDK_LOG_DEBUG, "Alarm chan [%d] LinkToDVR!", m_sessionIndex);
            if (LinkToDVR() == 0) break;
            SDK_LOG(SDK_LOG_DEBUG, "Alarm chan [%d] LinkToDVR failed!", m_sessionIndex);
            std::unique_lock<std::mutex> lock(m_waitLock);
            if (m_waitCond.wait_for(lock, std::chrono::milliseconds(interval > 0 ? interval : 0),
                                    [this] { return m_stopPosted; })) {
                m_stoppedWhileWaiting.store(1);
                break;
            }
            lock.unlock();
            PostException(EXCEPTION_ALARM_RECONNECTING);
        }
        if (m_stoppedWhileWaiting.load() == 0) {
            PostException(EXCEPTION_ALARM_RECONNECTED);
        }
    }
    {
        // Until the link brings data, the channel counts as reconnecting (the
        // watchdog leaves it alone).
        std::unique_lock<std::mutex> lock(m_waitLock);
        m_waitCond.wait(lock, [this] { return m_dataSeen.load() != 0 || m_stop.load() != 0; });
    }
    m_reconnecting.store(0);
    SDK_LOG(SDK_LOG_DEBUG, "Alarm chan [%d] reconnect thread Exit!", m_sessionIndex);
}

// ---- stop --------------------------------------------------------------------------------------------

int32_t CAlarmSession::StopAlarm() {
    SDK_LOG(SDK_LOG_DEBUG, "[%d]StopAlarm in", m_sessionIndex);
    m_stop.store(1);
    const bool inside = t_inCallBack == this;
    if (inside) t_stoppedInside = true;
    // After this no watchdog tick reaches the channel.
    if (m_registered) {
        m_proxy->Unregister(m_sessionIndex);
        m_registered = false;
    }
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_stopPosted = true;
        m_waitCond.notify_all();
    }
    if (m_reconnectThread.joinable()) {
        // A set-up exchange of the thread ends with the closed socket.
        const int32_t link = m_link.load();
        if (link >= 0 && !inside) CloseCommandConnection(link);
        m_reconnectThread.join();
    }
    const int32_t link = m_link.exchange(-1);
    if (link >= 0) {
        if (inside) {
            // On the link's own delivery thread a destroy would wait for this
            // very callback: only further deliveries stop here.
            CommandEnableCallBack(link, 0);
            DestroyCommandConnectionsLater(link, -1);
        } else {
            DestroyCommandConnection(link);
        }
    }
    m_dataSeen.store(0);
    if (m_linkCounted) {
        GetUserCtrl()->DecLinkNum(kModuleId, m_userId);
        m_linkCounted = false;
    }
    return 0;
}

bool CAlarmSession::WaitLinkFailures(uint32_t count, uint32_t guardMs) {
    std::unique_lock<std::mutex> lock(m_waitLock);
    return m_waitCond.wait_for(lock, std::chrono::milliseconds(guardMs), [&] { return m_linkFailures >= count; });
}

bool CAlarmSession::WaitReceived(uint32_t count, uint32_t guardMs) {
    m_idleWaiters.fetch_add(1);
    bool done;
    {
        std::unique_lock<std::mutex> lock(m_waitLock);
        done = m_waitCond.wait_for(lock, std::chrono::milliseconds(guardMs), [&] {
            return m_received.load() >= count && m_delivering.load() == 0;
        });
    }
    m_idleWaiters.fetch_sub(1);
    return done;
}

int32_t CAlarmSession::Fini() {
    // Frees a clip still being collected; a dispatch still running on this
    // thread holds its own reference.
    m_dispatcher.reset();
    return 0;
}
