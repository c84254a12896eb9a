/*
 * Moves serial data both ways over one device link. Send lends the caller's buffer to the
 * session's send thread, which cuts it into packets, while OnReceive hands incoming bytes to the
 * application's callbacks. The same thread watches a time-out count that OnReceive raises and,
 * once it reaches the limit, replaces the link. The job fields and the stop request are guarded by
 * m_lock, and m_wake signals new jobs, results and stops. Sends are refused until ChannelStart has
 * started the thread, and Stop joins that thread before its final release of the link.
 */
#include "module/transfer/NetSerialEngine.h"

#include <pthread.h>
#include <string.h>

#include <chrono>
#include <climits>

#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/messcallback/MsgCallBack.h"
#include "QprSocket.h"

namespace {

constexpr int32_t kModuleSerial = 4;
// The send thread's idle period; the sender waits at most kSendWaitSteps of them.
constexpr uint32_t kPollMs = 100;
// 36 periods of 100 ms let a sender wait about 3.6 seconds for its whole buffer.
constexpr int32_t kSendWaitSteps = 36;
// The time-out count after a receive failure.
constexpr int32_t kFailedCount = INT32_MAX / 2;

// Shared by all sessions and read when a link is opened, so a change reaches a running session
// only at its next relink. Zero keeps the link's own time-out.
std::atomic<uint32_t> g_recvTimeOutMs{0};

}  // namespace

void CNetSerialSession::SetRecvTimeOutForTest(uint32_t ms) { g_recvTimeOutMs.store(ms); }

void CNetSerialSession::ApplyRecvTimeOut() {
    m_link.ApplyRecvTimeOut();
    const uint32_t ms = g_recvTimeOutMs.load();
    if (ms) m_link.SetRecvTimeOut(ms);
}

// A std::thread destroyed while still joinable terminates the process, so the join in Stop has to
// happen before the members go.
CNetSerialSession::~CNetSerialSession() { Stop(); }

// ---- start ------------------------------------------------------------------------------

int32_t CNetSerialSession::Start(int32_t handle, const NetSerialStartRecord &record) {
    m_handle = handle;
    // Kept for the session's whole life: a relink needs the command and port again, and each
    // delivery needs the callbacks.
    m_record = record;
    m_link.Bind(handle, record.userId, kModuleSerial);
    if (CTaskLink::IsPushLogin(record.userId)) {
        // The device opens the channel's link itself once asked.
        uint8_t body[8] = {};
        // Port in bytes 0 to 3, low 16 bits of the handle in bytes 4 and 5: port 2 with handle
        // 0x0103 gives 00 00 00 02 01 03 00 00. No send thread exists until StartOnDeviceLink, so
        // Send fails in the meantime.
        TaskStoreBE32(body, record.port);
        body[4] = (uint8_t)(handle >> 8);
        body[5] = (uint8_t)handle;
        return SimpleCommandToDvr(record.userId, record.command, body, sizeof(body), 0) == 0 ? 0 : -1;
    }
    return ChannelStart();
}

int32_t CNetSerialSession::StartOnDeviceLink(int32_t userId, int32_t socket) {
    // Checked before the socket is attached, so a call for another user leaves this session's link
    // as it was.
    if (userId != m_record.userId) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    m_link.AttachPushSocket(socket);
    return ChannelStart();
}

// Used by the first start and by every relink, so both announce the channel with the same command
// and port.
int32_t CNetSerialSession::OpenLink() {
    uint8_t body[4];
    TaskStoreBE32(body, m_record.port);
    TaskLinkStart start;
    start.command = m_record.command;
    start.body = body;
    start.bodyLength = sizeof(body);
    return m_link.Start(start, &CNetSerialSession::RecvCallBack, this);
}

int32_t CNetSerialSession::ChannelStart() {
    // Counted from zero before the link delivers: a failure it reports at once must stay counted.
    m_timeOuts.store(0);
    if (OpenLink() != 0) return -1;
    ApplyRecvTimeOut();
    try {
        m_thread = std::thread([this] { SendLoop(); });
    } catch (const std::system_error &e) {
        // Without a send thread nothing could send or relink, so the link just opened is given up
        // as well.
        m_link.Destroy();
        SDK_ERROR("[%d] serial create SerialSendThread failed[syserr: %d]", m_handle, e.code().value());
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    // Reached once per started channel, with link and thread both in place; a relink goes through
    // OpenLink and does not count again.
    m_link.Count();
    return 0;
}

// ---- send -------------------------------------------------------------------------------

int32_t CNetSerialSession::Send(int32_t channel, const void *buffer, uint32_t length) {
    if (!buffer) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    SDK_DEBUG("[%d] SerialSend in,nLen[%d]", m_handle, (int32_t)length);
    // There is one job slot, and waiting on m_wake releases m_lock. This outer lock keeps a second
    // sender from overwriting the job while the first still waits.
    std::lock_guard<std::mutex> sender(m_sendLock);
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_relinking.load() || !m_thread.joinable()) {
        SetSdkLastError(NET_VIG_NETWORK_SEND_ERROR);
        return -1;
    }
    m_jobChannel = channel;
    // The buffer is borrowed, not copied. The caller must keep it intact until Send returns, and
    // the fields are cleared before that.
    m_TmpSendBuf = static_cast<const uint8_t *>(buffer);
    m_jobLeft = length;
    m_jobDone = false;
    m_jobOk = false;
    m_jobPending = true;
    m_wake.notify_all();
    int32_t steps = 0;
    // Ends when the job is done, a relink begins or 36 full periods have passed. Pieces sent
    // before a time-out or a relink are not taken back, so -1 does not mean that the device
    // received nothing.
    while (!m_jobDone && !m_relinking.load() && steps < kSendWaitSteps) {
        if (m_wake.wait_for(lock, std::chrono::milliseconds(kPollMs),
                            [&] { return m_jobDone || m_relinking.load(); }))
            break;
        ++steps;
    }
    const bool ok = m_jobDone && m_jobOk;
    if (!m_jobDone) SDK_ERROR("[%d] SerialSend wait m_semSendFini failed,times:%d", m_handle, steps);
    // Withdraw the caller's buffer: the thread checks it under this lock before every piece.
    m_jobPending = false;
    m_TmpSendBuf = nullptr;
    m_jobLeft = 0;
    return ok ? 0 : -1;
}

// Cuts the job into packets of an 8-byte header and data. The header holds the whole packet length
// and the channel, both big-endian: 10 bytes on channel 1, if they fit one packet, go out as 00 00
// 00 12, 00 00 00 01 and the data, 18 bytes in all. A job of length 0 succeeds without sending.
bool CNetSerialSession::DoSendData() {
    for (;;) {
        uint32_t taken;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_TmpSendBuf) return false;  // the caller gave up
            if (m_jobLeft == 0) return true;
            taken = m_jobLeft < kNetSerialPacketData ? m_jobLeft : kNetSerialPacketData;
            TaskStoreBE32(m_packet, taken + 8);
            TaskStoreBE32(m_packet + 4, (uint32_t)m_jobChannel);
            memcpy(m_packet + 8, m_TmpSendBuf, taken);
            m_TmpSendBuf += taken;
            m_jobLeft -= taken;
        }
        // Sent outside the lock from the session's own copy, so a slow network call neither blocks
        // a sender that wants to give up nor reads a buffer already withdrawn.
        COMMAND_SEND_BUF send = {m_packet, taken + 8};
        if (SendCommandContentWithoutRecv(m_link.Id(), &send, -1) != 0) {
            SDK_ERROR("[%d] serial packet of %u bytes not sent", m_handle, taken + 8);
            return false;
        }
    }
}

// ---- send thread --------------------------------------------------------------------------

void CNetSerialSession::Wake() {
    // The time-out count changes outside this lock. Taking it here keeps the signal from falling
    // between the send thread's test of the count and its sleep, where it would be lost.
    std::lock_guard<std::mutex> guard(m_lock);
    m_wake.notify_all();
}

void CNetSerialSession::PostException(int32_t code) {
    CMsgCallBack *messages = GetMsgCallBackInstance();
    if (messages) messages->PostExceptionMessage((uint32_t)code, m_record.userId, m_handle);
}

void CNetSerialSession::SendLoop() {
    // Linux accepts thread names of at most 15 characters; this one has 14.
    pthread_setname_np(pthread_self(), "SerialSendThrd");
    for (;;) {
        bool job = false;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait_for(lock, std::chrono::milliseconds(kPollMs), [&] {
                return m_stopRequest || m_jobPending || m_timeOuts.load() >= m_link.TimeOutLimit();
            });
            // A stop wins over a waiting job. EndDeliveries sets m_stopping without a wake-up, and
            // an idle thread then notices it when the 100 ms wait runs out.
            if (m_stopRequest || m_stopping.load()) return;
            job = m_jobPending;
        }
        if (job) {
            SDK_DEBUG("[%d] SerialSendThread before DoSendData", m_handle);
            const bool ok = DoSendData();
            SDK_DEBUG("[%d] DoSendData out,m_bSendFalg[%d]", m_handle, ok ? 1 : 0);
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_jobPending) {
                m_jobOk = ok;
                m_jobDone = true;
                m_jobPending = false;
                m_wake.notify_all();
            }
            // Back to the wait even if the time-out limit is reached: its condition then holds at
            // once, and the relink follows in the next pass that finds no job.
            continue;
        }
        if (m_timeOuts.load() < m_link.TimeOutLimit()) continue;
        SDK_INFO("[%d] SerialSendThread start relink", m_handle);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Set under the lock, so a sender either sees the flag on entry and is refused, or is
            // already waiting and is woken.
            m_relinking.store(true);
            m_wake.notify_all();  // a waiting sender gives up
        }
        const Relink r = TryRelink();
        if (r == Relink::Done) {
            SDK_INFO("[%d] SerialSendThread relink success", m_handle);
            m_timeOuts.store(0);
            m_relinking.store(false);
            // Told after the channel takes sends again, so that a send made on the news succeeds.
            if (!m_stopping.load()) PostException(EXCEPTION_SERIAL_RECONNECTED);
            continue;
        }
        // The relinking flag stays set: every later send fails with error 8.
        if (r == Relink::Impossible) {
            SDK_ERROR("[%d] SerialSendThread notsupport relink", m_handle);
            if (!m_stopping.load()) PostException(EXCEPTION_SERIAL_CHANNEL);
        } else {
            SDK_ERROR("[%d] SerialSendThread relink exception", m_handle);
        }
        // The ended thread stays joinable until Stop joins it, which is why Send tests the
        // relinking flag as well as the thread.
        return;
    }
}

// Runs on the send thread and repeats until a link opens or the session stops. Impossible means
// that no attempt may be made, and SendLoop reports it to the application; Failed means that a
// stop cut the relink short.
CNetSerialSession::Relink CNetSerialSession::TryRelink() {
    // Only the device can open a pushed link, so there is nothing to retry from this side.
    if (m_link.Pushed()) return Relink::Impossible;
    int32_t enable = 0, interval = 0;
    GetGlobalCtrl()->GetReconnect(&enable, &interval);
    if (!enable) {
        if (m_stopping.load()) return Relink::Failed;
        m_link.Destroy();
        return Relink::Impossible;
    }
    while (!m_stopping.load()) {
        // Posted before each attempt, so the application may hear it several times before one
        // reconnected message.
        PostException(EXCEPTION_SERIAL_RECONNECTING);
        QPR_ADDR_T address;
        memset(&address, 0, sizeof(address));
        GetUserCtrl()->GetUserAddress(m_record.userId, &address);
        char text[64] = {};
        QPR_GetAddrStringEx(&address, text, sizeof(text));
        SDK_INFO("Serial port [%d] reconnect to dvr[%s:%u]!", m_handle, text, (uint32_t)QPR_GetAddrPort(&address));
        // Comes before OpenLink so that the attempt follows a refresh of the user's address; the
        // address read above serves only the log.
        GetUserCtrl()->RefreshUserAddress(m_record.userId);
        m_link.Destroy();
        m_timeOuts.store(0);
        if (OpenLink() == 0) {
            ApplyRecvTimeOut();
            return Relink::Done;
        }
        std::unique_lock<std::mutex> lock(m_lock);
        // Pauses between attempts, with an interval of 5000 giving 5001 ms and 0 still giving 1
        // ms. A stop request ends the pause at once.
        if (m_wake.wait_for(lock, std::chrono::milliseconds((uint32_t)interval + 1), [&] { return m_stopRequest; }))
            return Relink::Failed;
    }
    return Relink::Failed;
}

// ---- receive ------------------------------------------------------------------------------

int32_t CNetSerialSession::RecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    return static_cast<CNetSerialSession *>(user)->OnReceive(static_cast<const uint8_t *>(data), length, status);
}

int32_t CNetSerialSession::OnReceive(const uint8_t *data, uint32_t length, int32_t status) {
    if (m_stopping.load() || TaskUserGone(m_record.userId)) return -1;
    if (status == COMMAND_RECV_TIMEOUT) {
        // fetch_add returns the count before this time-out, so 1 is added: an old count of 2 makes
        // this the third. The link stays open, and reaching the limit only wakes the send thread,
        // which does the relinking.
        const int32_t count = m_timeOuts.fetch_add(1) + 1;
        SDK_DEBUG("Serial port [%d] recv timeout [%d]!", m_handle, count);
        if (count >= m_link.TimeOutLimit()) Wake();
        return 0;
    }
    if (status != COMMAND_RECV_DATA) {
        // At or above any limit, so that the send thread relinks at its next pass.
        m_timeOuts.store(kFailedCount);
        SDK_ERROR("Serial port [%d] recv error[%d]!", m_handle, status);
        Wake();
        return -1;
    }
    TaskPacket packet;
    if (!ParseTaskPacket(data, length, &packet)) return 0;
    const NetSerialStartRecord &r = m_record;
    const bool alarmHost = r.command == NET_SERIAL_CMD_ALARM_HOST;
    const SerialPacketContent content = ReadSerialPacket(packet, alarmHost);
    char *bytes = reinterpret_cast<char *>(const_cast<uint8_t *>(content.bytes));
    switch (content.kind) {
        // A keep-alive proves the link alive and clears the count; ignored and short packets leave
        // it as it is.
        case SerialPacketKind::KeepAlive: m_timeOuts.store(0); return 0;
        case SerialPacketKind::Ignored: return 0;
        case SerialPacketKind::Short:
            SDK_ERROR("Serial port [%d] short packet[%u] dropped", m_handle, length);
            return 0;
        case SerialPacketKind::AlarmHostEvent:
        case SerialPacketKind::Data: break;
    }
    const bool isData = content.kind == SerialPacketKind::Data;
    // Each application callback runs in a scope of the session; a stop inside
    // one ends the session, which is then touched no more.
    if (alarmHost) {
        if (r.alarmHostCallBack) {
            CCallbackScope scope(this);
            // The third argument tells the two kinds apart: 0 for data, 1 for an alarm host event.
            r.alarmHostCallBack(m_handle, content.value, isData ? 0 : 1, bytes, content.length, r.otherUser);
            if (scope.Stopped()) return -1;
        }
        // An event is delivered but does not clear the time-out count; on an alarm host channel
        // only data and keep-alives do.
        if (isData) m_timeOuts.store(0);
        return 0;
    }
    if (r.serialCallBack) {
        CCallbackScope scope(this);
        r.serialCallBack(m_handle, bytes, content.length, r.serialUser);
        if (scope.Stopped()) return -1;
    }
    // Gets the same bytes as the serial callback, after it, and is skipped if that one stopped the
    // session.
    if (r.algoDebugCallBack) {
        CCallbackScope scope(this);
        r.algoDebugCallBack(m_handle, (int32_t)r.port, bytes, content.length, r.otherUser);
        if (scope.Stopped()) return -1;
    }
    // Cleared only after the callbacks have returned without a stop, since the session may not be
    // touched after one.
    m_timeOuts.store(0);
    return 0;
}

// ---- stop ---------------------------------------------------------------------------------

void CNetSerialSession::EndDeliveries() {
    m_stopping.store(true);
    m_link.StopDeliveries();
}

int32_t CNetSerialSession::Stop() {
    // Set before the link goes, so that OnReceive turns away late deliveries and a running relink
    // makes no further attempt.
    m_stopping.store(true);
    // From inside a data callback the link goes first: the link layer ends
    // its deliveries and releases it once its receive thread (this one) has
    // left it, and the send thread, joined below, finds no link to use.
    if (CCallbackScope::StopInside(this)) m_link.Destroy();
    m_link.Close();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopRequest = true;
        m_wake.notify_all();
    }
    // Not joinable when the channel never started or an earlier Stop has already joined it.
    if (m_thread.joinable()) m_thread.join();
    // Waits for the join because the send thread uses the link until it ends, and a relink under
    // way may have opened a new one after the Close above.
    m_link.Destroy();
    m_link.Uncount();
    return 0;
}

// ---- engine -------------------------------------------------------------------------------

int32_t CNetSerialEngine::StartSerial(const NetSerialStartRecord *record, int32_t *handle) {
    if (!TakeHandleOutput(handle)) return -1;
    if (!record) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    return m_gate.Create(*this, handle, [&](CNetSerialSession *session, int32_t slot) {
        if (session->Start(slot, *record) == 0) return 0;
        // A start can fail after the link was bound, so the session is stopped here before the
        // failure is returned.
        session->Stop();
        return -1;
    });
}

int32_t CNetSerialEngine::SendData(int32_t handle, int32_t channel, const void *buffer, uint32_t length) {
    CNetSerialSession *session = nullptr;
    if (Module::CheckHandle(handle, &session) != 0) return -1;
    if (!buffer) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    QPR_MUTEX_T *mutex = Module::GetSlotMutex(handle);
    QPR_MutexLock(mutex);
    int32_t result = -1;
    // The session may have been destroyed or its slot reused between CheckHandle and the lock, so
    // both are tested again. The slot stays locked during Send, which can hold it for the full
    // sender wait.
    if (Module::GetSessionUnchecked(handle) == session && Module::GetSlotUser(handle) != -1) {
        result = session->Send(channel, buffer, length);
    } else {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
    }
    QPR_MutexUnlock(mutex);
    return result;
}

int32_t CNetSerialEngine::SerialStart3G(int32_t userId, int32_t handle, int32_t socket) {
    return StartOnDeviceLink(handle,
                             [&](CNetSerialSession &session) { return session.StartOnDeviceLink(userId, socket); });
}

CNetSerialEngine *GetNetSerialEngine() {
    static CNetSerialEngine engine;
    return &engine;
}
