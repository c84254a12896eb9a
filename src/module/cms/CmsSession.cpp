// Linking, reception, command exchange and stop of one push heart link.
#include "module/cms/CmsSession.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>

#include "Brevant.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/protocol/CommandFactory.h"
#include "base/protocol/CommandProtocol.h"
#include "base/protocol/DeviceCommandCode.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/alarm/AlarmDispatch.h"
#include "module/cms/CheckProxy.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

// Last-error values set here; kErrOrder covers a second start, a command on a stopped link and a
// reply that does not match the pending command.
enum : SdkErrorCode {
    kErrLink = 7,
    kErrSend = 8,
    kErrTimeout = 10,
    kErrOrder = 12,
    kErrParameter = 17,
    kErrAlloc = 41,
    kErrBufferTooSmall = 43,
};
// Status 0 means the link delivered data. Any other status counts as a silent period; 10 differs
// only in what is logged and in setting the last error.
constexpr int32_t kStatusData = 0;
constexpr int32_t kStatusTimeout = 10;
constexpr uint32_t kMessageDeviceNotification = 0x6001;
constexpr uint32_t kDeviceRecordSize = 116;

// 0 means no override. StartCms reads it once, so a change leaves links that are already running
// as they are.
std::atomic<uint32_t> g_replyWaitForTest{0};

// The session whose callback runs on this thread, and whether the
// application stopped it from inside that callback (the session object is
// gone once the stop returns).
thread_local CCmsSession *t_inCallBack = nullptr;
// Tells the link's receive thread from the watchdog's thread, because StopCms may not close the
// link from the former.
thread_local bool t_onLinkThread = false;
thread_local bool t_stoppedInside = false;

// The writes go through a volatile pointer, so the compiler cannot drop them as dead stores on
// memory that is about to go out of scope.
void Wipe(void *p, size_t n) {
    volatile uint8_t *b = static_cast<volatile uint8_t *>(p);
    for (size_t i = 0; i < n; ++i) b[i] = 0;
}

// The device record of the register callback for a login that the device
// ended (new-login byte 0).
void BuildDeviceRecord(const USER_LOGIN_RECORD &login, uint8_t out[kDeviceRecordSize]) {
    memset(out, 0, kDeviceRecordSize);
    memcpy(out, login.userName, 32);
    // The last byte of the 32-byte name field is forced to zero, so a name that fills the field
    // loses its last character but stays terminated.
    out[31] = 0;
    memcpy(out + 32, login.password, 16);
    memcpy(out + 48, login.summary.serial, USER_SERIAL_LEN);
    out[95] = 0;
    memcpy(out + 96, &login.summary.value62, sizeof(uint16_t));
    out[100] = 0;  // not a new login
    out[101] = login.summary.zero68;
}

// Check period from the byte the push logon stored at offset 68 of the
// device information.
uint32_t CheckPeriodFor(uint8_t value) {
    if (value == 1) return 25000;
    if (value == 2) return 30000;
    return 20000;
}

}  // namespace

CCmsSession::CCmsSession() = default;

CCmsSession::~CCmsSession() { free(m_recvBuffer); }

void CCmsSession::SetReplyWaitForTest(uint32_t ms) { g_replyWaitForTest.store(ms); }

// Only prepares the session; nothing is opened or registered here. Call it once per session, since
// the buffer pointer is overwritten without a free.
int32_t CCmsSession::InitSession(int32_t index, int32_t userId, int32_t socket, uint16_t heartbeatPeriod,
                                 uint8_t limit) {
    m_sessionIndex = index;
    m_userId = userId;
    m_socket = socket;
    m_heartbeatPeriod = heartbeatPeriod;
    m_timeOutLimit = limit;
    m_recvBuffer = static_cast<uint8_t *>(malloc(kRecvBufferSize));
    if (!m_recvBuffer) {
        SDK_ERROR("push--[%d]initsesssion alloc memory failed[%d]", index, errno);
        SetSdkLastError(kErrAlloc);
        return -1;
    }
    // Order of the fields: buffer, capacity, bytes kept, bytes to skip. The state borrows
    // m_recvBuffer, so both must be reset together when the buffer is freed.
    m_recv = {m_recvBuffer, kRecvBufferSize, 0, 0};
    return 0;
}

// Opens the link with callbacks still off, registers the watchdog, counts the link and only then
// turns reception on. A failure after the open returns with the link still in m_link, where Fini
// or StopCms finds and destroys it.
int32_t CCmsSession::StartCms() {
    SDK_LOG(SDK_LOG_DEBUG, "push--[%d]StartCms in", m_sessionIndex);
    if (m_link.load() >= 0) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    // m_stop is not reset anywhere, so a stopped session cannot be started again.
    if (m_stop.load() != 0) return -1;
    UserCtrl *users = GetUserCtrl();
    USER_LOGIN_RECORD login;
    if (users->GetLoginRecord(m_userId, &login) != 0) return -1;
    COMMAND_LINK_PARAM param;
    memset(&param, 0, sizeof(param));
    param.nCommand = CMD_PUSH_HEARTLINK;
    param.nUserId = login.devUserId;
    param.nDevVersion = login.devVersion;
    param.nClientVersion = kClientVersion;
    param.struDevAddr = login.devAddress;
    param.nPushSocket = (uint32_t)m_socket;
    param.nPushFlag = 1;
    // Taken out before the wipe below, because the login record also holds the password and is
    // cleared as soon as the link parameters are filled.
    const uint8_t periodByte = login.summary.zero68;
    Wipe(&login, sizeof(login));
    int32_t link = -1;
    if (OpenCommandConnection(&param, &CCmsSession::HeartLinkRecvCallBack, this, &link) != 0) {
        SetSdkLastError(kErrLink);
        return -1;
    }
    SDK_LOG(SDK_LOG_DEBUG, "OpenCommandConnection [%d] success!", link);
    // Stored before the steps that can still fail, so that the clean-up knows the link.
    m_link.store(link);
    m_timeOutCount.store(0);
    m_checkPeriodMs = CheckPeriodFor(periodByte);
    const uint32_t testWait = g_replyWaitForTest.load();
    // For example, a stored byte of 2 gives a check period of 30000 ms, and the reply wait is the
    // same 30000 ms unless the test hook set another value.
    m_replyWaitMs = testWait != 0 ? testWait : m_checkPeriodMs;
    CommandSetRecvTimeOut(link, m_checkPeriodMs);
    const CheckProxyEntry entry = {m_sessionIndex, &CCmsSession::HeartLinkCheckCallBack, this, m_checkPeriodMs};
    if (GetCheckProxy()->Register(entry) != 0) {
        // Without the watchdog a silent device would never be noticed.
        SetSdkLastError(kErrAlloc);
        return -1;
    }
    // This flag and m_linkCounted record which steps were done, so that StopCms or Fini undoes
    // just those, and only once.
    m_registered = true;
    users->IncLinkNum(kModuleId, m_userId);
    m_linkCounted = true;
    // Receiving starts once everything it touches is in place.
    CommandCallBackContrl(link, 1);
    return 0;
}

// The check and the count share one critical section with the setting of m_stopping. Once a stop
// has begun the count can only fall, so StopCms can rely on having seen it reach 0.
bool CCmsSession::EnterSender() {
    std::lock_guard<std::mutex> guard(m_replyLock);
    if (m_stopping) return false;
    ++m_senders;
    return true;
}

void CCmsSession::LeaveSender() {
    // Notified under the lock: a stop waiting for the last sender may free
    // the session as soon as it gets the lock.
    std::lock_guard<std::mutex> guard(m_replyLock);
    --m_senders;
    m_replyCond.notify_all();
}

// Marks the session as stopping, removes the watchdog entry, closes the link to break off a send,
// waits for the senders, and only then destroys the link and frees the buffer. Freeing earlier
// would pull the reply content away from a sender that is still copying it. A second call returns
// -1 at once, without waiting for the first to finish.
int32_t CCmsSession::StopCms() {
    {
        std::lock_guard<std::mutex> guard(m_replyLock);
        if (m_stopping) {
            SDK_LOG(SDK_LOG_DEBUG, "[%d]StopCms in,m_bCmsStop[%d]", m_sessionIndex, 1);
            return -1;
        }
        m_stopping = true;
        // The copy of m_stopping that the receive and send paths read without taking m_replyLock.
        // Both are set under the lock, so a thread woken by the notification sees both.
        m_stop.store(1);
        // Wakes a waiting sender and a receive thread waiting for its reply to be taken.
        m_replyCond.notify_all();
    }
    SDK_LOG(SDK_LOG_DEBUG, "[%d]StopCms in", m_sessionIndex);
    const bool inside = t_inCallBack == this;
    const bool onLinkThread = inside && t_onLinkThread;
    // Read by the handlers further up this thread's stack once the application's callback returns.
    // It is thread-local because the session itself may be gone by then.
    if (inside) t_stoppedInside = true;
    if (m_registered) {
        GetCheckProxy()->Unregister(m_sessionIndex);
        m_registered = false;
    }
    // Only read here: senders still load m_link until they have left, so it is set to -1 after the
    // wait below.
    const int32_t link = m_link.load();
    // Ends a send in progress; on the link's own thread a close would wait for this very callback.
    if (link >= 0 && !onLinkThread) CloseCommandConnection(link);
    {
        std::unique_lock<std::mutex> lock(m_replyLock);
        // There is no time limit on this wait. A thread that has entered as a sender must leave
        // before it stops the session, or it would wait for itself.
        m_replyCond.wait(lock, [&] { return m_senders == 0; });
    }
    if (m_link.exchange(-1) >= 0) {
        // On the link's own thread the callbacks are switched off and the destruction is put off,
        // since destroying the link here would wait for the callback that is running this code.
        if (onLinkThread) {
            CommandEnableCallBack(link, 0);
            DestroyCommandConnectionsLater(link, -1);
        } else {
            DestroyCommandConnection(link);
        }
    }
    // No receive callback runs any more (or, on the link's thread, the
    // running one returns without touching the buffer).
    free(m_recvBuffer);
    m_recvBuffer = nullptr;
    m_recv = {};
    if (m_linkCounted) {
        GetUserCtrl()->DecLinkNum(kModuleId, m_userId);
        m_linkCounted = false;
    }
    SDK_LOG(SDK_LOG_DEBUG, "[%d]StopCms out", m_sessionIndex);
    return 0;
}

// After a complete StopCms the flags are false, the link is -1 and the buffer is null, so this
// finds nothing left to do.
int32_t CCmsSession::Fini() {
    // A start that failed half-way leaves its link and registration here.
    if (m_registered) {
        GetCheckProxy()->Unregister(m_sessionIndex);
        m_registered = false;
    }
    const int32_t link = m_link.exchange(-1);
    if (link >= 0) DestroyCommandConnection(link);
    if (m_linkCounted) {
        GetUserCtrl()->DecLinkNum(kModuleId, m_userId);
        m_linkCounted = false;
    }
    // Freed after the link is destroyed, because the receive callback appends to this buffer.
    free(m_recvBuffer);
    m_recvBuffer = nullptr;
    m_recv = {};
    return 0;
}

void CCmsSession::PostException(uint32_t type) {
    if (CMsgCallBack *messages = GetMsgCallBackInstance()) messages->PostExceptionMessage(type, m_userId, m_sessionIndex);
}

// ---- reception ----------------------------------------------------------------------------------

int32_t CCmsSession::HeartLinkRecvCallBack(void *user, void *buffer, uint32_t length, int32_t status) {
    return Deliver(user, buffer, length, status, true);
}

int32_t CCmsSession::HeartLinkCheckCallBack(void *user, void *buffer, uint32_t length, int32_t status) {
    return Deliver(user, buffer, length, status, false);
}

// Runs the handler with the thread-local state set to this session and restores the previous
// values afterwards, so a callback nested in another one on the same thread does not disturb the
// outer one. After OnReceive returns, self may already be freed, so only locals are used.
int32_t CCmsSession::Deliver(void *user, void *buffer, uint32_t length, int32_t status, bool linkThread) {
    CCmsSession *self = static_cast<CCmsSession *>(user);
    if (!self) return -1;
    CCmsSession *const outer = t_inCallBack;
    const bool outerLink = t_onLinkThread;
    const bool outerStopped = t_stoppedInside;
    t_inCallBack = self;
    t_onLinkThread = linkThread;
    t_stoppedInside = false;
    int32_t result = -1;
    const bool gone = self->OnReceive(static_cast<const uint8_t *>(buffer), length, status, &result);
    t_inCallBack = outer;
    t_onLinkThread = outerLink;
    t_stoppedInside = outerStopped;
    return gone ? -1 : result;
}

// Data resets the silence count and goes to the message splitter; any other status adds one silent
// period. The return value says whether the session is gone, while *result is what the link or the
// watchdog gets back.
bool CCmsSession::OnReceive(const uint8_t *data, uint32_t length, int32_t status, int32_t *result) {
    *result = -1;
    if (m_stop.load() != 0) return false;
    if (status == kStatusData) {
        // Any data callback counts as a sign of life, even one with no bytes.
        m_timeOutCount.store(0);
        GetCheckProxy()->MarkDataSeen(m_sessionIndex);
        // The exchange lets one caller alone see the flag set, so each reported loss is followed
        // by at most one resumed message.
        if (m_exceptionPosted.exchange(0) != 0) {
            // The silent periods start again from zero before the application
            // hears of it: a watchdog period that follows the news counts anew.
            m_exceptionsCounted.store(0);
            PostException(EXCEPTION_KEEPALIVE_RESUMED);
        }
        if (data && length > 0 && AppendAndProcess(data, length)) return true;
        *result = 0;
        return false;
    }
    // Once the device has been reported gone, further silence is ignored until data arrives. With
    // a limit of 3, the third exception reports the device, a fourth raises the count to 4, and
    // from then on this line returns.
    if (m_exceptionsCounted.load() > m_timeOutLimit) return false;
    const uint32_t count = m_timeOutCount.fetch_add(1) + 1;
    if (status == kStatusTimeout) {
        SetSdkLastError(kErrTimeout);
        SDK_LOG(SDK_LOG_DEBUG, "518-Cms chan [%d] recv timeout[%d]!", m_sessionIndex, (int32_t)count);
    } else {
        SDK_ERROR("Cms [%d] recv error[%d]!", m_sessionIndex, status);
    }
    SDK_INFO("pCms->m_nTimeOutCounter [%d] pCms->m_wHeartbeatTime[%d]!", (int32_t)count, (int32_t)m_heartbeatPeriod);
    // Silent for longer than the device's heartbeat period allows.
    const int64_t silentSeconds = (int64_t)(m_checkPeriodMs / 1000) * count - 1;
    // With a 20 s check period and a heartbeat of 15 s, one silent period gives 20 * 1 - 1 = 19
    // and 15 < 19 raises the exception. With a heartbeat of 30 s, the first period (19) is not
    // enough and the second (39) is.
    if ((int64_t)m_heartbeatPeriod < silentSeconds) {
        m_exceptionsCounted.fetch_add(1);
        // Starts the measurement again, so the next exception needs the same length of silence as
        // this one.
        m_timeOutCount.store(0);
        if (ProcessRecvException()) return true;
    }
    *result = 0;
    return false;
}

// The application hears of the loss once per outage, while the exceptions go on being counted. The
// device is reported gone only when the count equals the limit, so later exceptions do not repeat
// the report.
bool CCmsSession::ProcessRecvException() {
    if (m_exceptionPosted.exchange(1) == 0) PostException(EXCEPTION_KEEPALIVE_LOST);
    if (m_exceptionsCounted.load() != m_timeOutLimit) return false;
    return ReportDeviceGone("push-ProcessRecvException RegMessageCallBack logout[%d]!");
}

// Tells the application through the register callback that the device's login ended. If the login
// record can no longer be read, nothing is reported and the session counts as still there.
bool CCmsSession::ReportDeviceGone(const char *logLine) {
    USER_LOGIN_RECORD login;
    if (GetUserCtrl()->GetLoginRecord(m_userId, &login) != 0) return false;
    uint8_t device[kDeviceRecordSize];
    BuildDeviceRecord(login, device);
    Wipe(&login, sizeof(login));
    SDK_LOG(SDK_LOG_DEBUG, logLine, m_userId);
    if (CMsgCallBack *messages = GetMsgCallBackInstance())
        messages->RegMessageCallBack(m_userId, reinterpret_cast<char *>(device), nullptr);
    Wipe(device, sizeof(device));
    // Reads only thread-local state: the callback above may have stopped the link, after which no
    // member may be touched.
    return t_stoppedInside;
}

// Feeds the bytes to the splitter, which calls back for each whole message. The handlers are plain
// function pointers, so the session and the outcome travel through the context.
bool CCmsSession::AppendAndProcess(const uint8_t *data, uint32_t length) {
    if (!m_recvBuffer) return false;
    struct Context {
        CCmsSession *self;
        bool gone;
    } context = {this, false};
    const CmsMessageHandler onMessage = [](void *c, const uint8_t *message, uint32_t total,
                                           const CmsPushHeader &header) {
        Context *ctx = static_cast<Context *>(c);
        if (ctx->self->ProcessMessage(message, total, header)) {
            // Set before leaving, because the return value of CmsReceiveAppend alone does not tell
            // a session that is gone from one stopped by another thread.
            ctx->gone = true;
            return false;
        }
        // Reached only while the session still exists. A stop from another thread ends the loop
        // here, before the next buffered message.
        return ctx->self->m_stop.load() == 0;
    };
    const CmsOversizeHandler onOversize = [](void *c, const CmsPushHeader &header) {
        Context *ctx = static_cast<Context *>(c);
        SDK_ERROR("push-[%d] command[0x%x] content length[%u] beyond the receive buffer, skipped",
                  ctx->self->m_sessionIndex, header.command, header.contentLength);
    };
    // Copied before the call, since appending changes the fill and the log line should show the
    // value the bytes met.
    const uint32_t fill = m_recv.fill;
    if (CmsReceiveAppend(&m_recv, data, length, onMessage, onOversize, &context) == CMS_APPEND_NO_ROOM)
        SDK_ERROR("push-m_nWritePos[%d], nlength[%d] nor write!", (int32_t)fill, (int32_t)length);
    return context.gone;
}

// Answers with a header alone, built from the received one, with status 1. It goes out without
// m_sendLock, so a heartbeat can be answered while a command waits for its reply.
int32_t CCmsSession::SendResponse(const uint8_t *message) {
    uint8_t response[CMS_HEADER_SIZE];
    CmsBuildResponseHeader(response, message, 1);
    const COMMAND_SEND_BUF send = {response, sizeof(response)};
    if (SendCommandContentWithoutRecv(m_link.load(), &send, (int32_t)m_checkPeriodMs) != 0) {
        SetSdkLastError(kErrSend);
        // A failed answer counts like a silent period. With a heartbeat of 30 s and a 20 s check
        // period, one failure and one silent period reach a count of 2, which already raises an
        // exception.
        m_timeOutCount.fetch_add(1);
        return -1;
    }
    return 0;
}

// Runs on the thread that received the bytes and returns true only when the application stopped
// the link from inside a callback. A command that is none of the three known ones is taken as a
// reply.
bool CCmsSession::ProcessMessage(const uint8_t *message, uint32_t length, const CmsPushHeader &header) {
    switch (header.command) {
    case CMD_LOGOUT:
        SDK_LOG(SDK_LOG_DEBUG, "[%d]device logout!", m_userId);
        // Answered before the report, because the application may stop the link from inside the
        // register callback and nothing could be sent after that.
        SendResponse(message);
        return ReportDeviceGone("push-RegMessageCallBack device logout[%d] SendResponse!");
    case CMD_KEEPALIVE:
        SendResponse(message);
        return false;
    case CMS_CMD_NOTIFICATION:
        return DeliverNotification(message, length);
    default:
        ProcessReply(message, header);
        return false;
    }
}

bool CCmsSession::DeliverNotification(const uint8_t *message, uint32_t length) {
    uint8_t record[CMS_NOTIFICATION_RECORD_SIZE];
    CmsBuildNotificationRecord(message, length, record);
    USER_LOGIN_RECORD login;
    // Serial, port and address family keep these zero values when the login record cannot be read;
    // the notification is delivered all the same.
    uint8_t serial[USER_SERIAL_LEN] = {};
    uint16_t port = 0;
    bool ipv6 = false;
    if (GetUserCtrl()->GetLoginRecord(m_userId, &login) == 0) {
        // Copied out because the login record is wiped before the alarmer record is filled.
        memcpy(serial, login.summary.serial, sizeof(serial));
        port = QPR_GetAddrPort(&login.devAddress);
        ipv6 = login.devAddress.family == 23;  // the IPv6 family value of QPR addresses
        Wipe(&login, sizeof(login));
    }
    AlarmChannelInfo channel;
    channel.sessionIndex = m_sessionIndex;
    channel.userId = m_userId;
    channel.passive = true;
    channel.pushLogin = true;
    AlarmLoginView view;
    view.addressText = "";  // the device's address is not described
    view.port = port;
    view.ipv6 = ipv6;
    view.serial = serial;
    ALARMER_RECORD alarmer;
    FillAlarmerRecord(&alarmer, kMessageDeviceNotification, channel, view);
    if (CMsgCallBack *messages = GetMsgCallBackInstance())
        messages->CallDVRMessCallBack(&alarmer, reinterpret_cast<char *>(record), sizeof(record));
    return t_stoppedInside;
}

// Hands the reply over without copying it: the sender gets a pointer into the receive buffer, and
// this thread waits until the content has been taken. No further message of the link is handled in
// the meantime.
void CCmsSession::ProcessReply(const uint8_t *message, const CmsPushHeader &header) {
    SDK_INFO("ProcessCmsRecvProcessCmsRecv, other command:0x%x!", header.command);
    std::unique_lock<std::mutex> lock(m_replyLock);
    // Only the reply to the command now pending is handed over: a late reply
    // to a command that timed out must not answer the next one.
    if (!m_pending || m_replyPosted || header.sequence != m_sequence || header.command != m_pendingCommand) {
        SDK_ERROR("cms success,sequence or command is fault,index[%d], m_struHead.dwSequence[%d], command[%x], "
                  "m_struHead.dwCommand[%x]!",
                  m_sessionIndex, (int32_t)header.sequence, m_pendingCommand, header.command);
        SetSdkLastError(kErrOrder);
        return;
    }
    m_replyHeader = header;
    m_replyContent = message + CMS_HEADER_SIZE;
    m_replyLength = header.contentLength;
    m_replyPosted = true;
    m_replyCond.notify_all();
    // Any status but 1 is a refusal. The sender needs only the header copied above, so the receive
    // thread need not wait.
    if (header.status != 1) {
        ConvertCommandStatusToErrorCode(header.status);
        SDK_ERROR("cms status is error[%d] SemPost m_semExit!", (int32_t)header.status);
        return;  // the sender reads no content
    }
    // The content lives in the receive buffer until the sender has copied
    // it. A sender that already went on to its next command has taken it too.
    const uint32_t sequence = m_sequence;
    // Ends when the content is copied, the sender gave up, a newer command began or a stop
    // started. On a stop, the message handler then returns false, so the buffer is not shifted,
    // and StopCms frees it only after every entered sender has left.
    m_replyCond.wait(lock, [&] { return m_replyTaken || !m_pending || m_sequence != sequence || m_stopping; });
}

// ---- commands -----------------------------------------------------------------------------------

int32_t CCmsSession::SendCommandUseHeartLink(SHORT_COMMAND_PARAM *param) {
    if (!param) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    // Held until the reply is in or given up. It also guards m_sendArea and keeps a single command
    // pending.
    std::lock_guard<std::mutex> one(m_sendLock);
    if (m_stop.load() != 0) {
        SDK_LOG(SDK_LOG_DEBUG, "[%d]SendCommandUseHeartLink in,m_bCmsStop[%d]", m_sessionIndex, 1);
        SetSdkLastError(kErrOrder);
        return -1;
    }
    const uint32_t command = param->struLinkParam.nCommand;
    const uint8_t *content = static_cast<const uint8_t *>(param->struSendBuf.pBuf);
    const uint32_t contentLength = content ? param->struSendBuf.len : 0;
    SDK_INFO("command[0x%x]pCommCond->SendBuf.len[%d]", command, (int32_t)contentLength);
    // Summed in 64 bits, since 0xFFFFFFFF + 20 would wrap to 19 in 32 bits. Up to 1004 bytes of
    // content fit the 1024-byte send area; from 1005 on the request is allocated.
    const uint64_t total = (uint64_t)CMS_HEADER_SIZE + contentLength;
    uint8_t *request = m_sendArea;
    if (total > kSendAreaSize) {
        request = total <= UINT32_MAX ? static_cast<uint8_t *>(malloc((size_t)total)) : nullptr;
        if (!request) {
            SDK_ERROR("cms NET_VIG_ALLOC_RESOURCE_ERROR failed!");
            SetSdkLastError(kErrAlloc);
            return -1;
        }
    }
    uint32_t sequence;
    {
        std::lock_guard<std::mutex> guard(m_replyLock);
        // Set up before the send, because the reply can arrive on the receive thread before the
        // send call returns and would be refused if nothing were pending.
        m_pending = true;
        m_pendingCommand = command;
        sequence = ++m_sequence;
        m_replyPosted = false;
        m_replyTaken = false;
    }
    CmsBuildRequestHeader(request, command, sequence, contentLength);
    if (contentLength > 0) memcpy(request + CMS_HEADER_SIZE, content, contentLength);
    const COMMAND_SEND_BUF send = {request, (uint32_t)total};

    int32_t result = -1;
    bool sent = true;
    if (SendCommandContentWithoutRecv(m_link.load(), &send, (int32_t)m_replyWaitMs) != 0) {
        SDK_ERROR("SendContentWithoutRecv failed!");
        SetSdkLastError(kErrSend);
        sent = false;
    }
    {
        // Entered after a failed send too, since the pending state has to be cleared in either
        // case.
        std::unique_lock<std::mutex> lock(m_replyLock);
        if (sent) {
            // The result is that of the condition: false means the time ran out, true without a
            // posted reply means a stop. A reply posted before the stop is still delivered,
            // because m_replyPosted is tested first.
            const bool posted = m_replyCond.wait_for(lock, std::chrono::milliseconds(m_replyWaitMs),
                                                     [&] { return m_replyPosted || m_stopping; });
            COMMAND_RECV_BUF &recv = param->struRecvBuf;
            if (!m_replyPosted) {
                if (posted) {
                    SDK_ERROR("cms[%d] link stopped while command[0x%x] waited", m_sessionIndex, command);
                    SetSdkLastError(kErrOrder);
                } else {
                    SDK_ERROR("cms QPR_SemTimedWait m_nTime[%d] failed!", (int32_t)m_replyWaitMs);
                    SetSdkLastError(kErrTimeout);
                }
            } else if (m_replyHeader.status == 1) {
                recv.nDvrStatus = 1;
                if (recv.pBuf) {
                    // With a caller's buffer of 100 bytes and a reply of 116, the call fails with
                    // 43, copies nothing and leaves nActualRecvBytes alone, though nDvrStatus is
                    // already 1.
                    if (recv.len < m_replyLength) {
                        SetSdkLastError(kErrBufferTooSmall);
                    } else {
                        if (m_replyLength > 0) memcpy(recv.pBuf, m_replyContent, m_replyLength);
                        recv.nActualRecvBytes = m_replyLength;
                        result = 0;
                    }
                } else if (m_replyLength == 0) {
                    recv.nActualRecvBytes = 0;
                    result = 0;
                } else {
                    // Without a caller's buffer the content goes into a malloc block that passes
                    // to the caller through recv.pBuf, to be released with free.
                    void *copy = malloc(m_replyLength);
                    if (!copy) {
                        SDK_ERROR("cms[%d] NEWARRAY alloc memory[%u] failed[syserr: %d]", m_sessionIndex,
                                  m_replyLength, errno);
                        SetSdkLastError(kErrAlloc);
                    } else {
                        memcpy(copy, m_replyContent, m_replyLength);
                        recv.pBuf = copy;
                        recv.len = m_replyLength;
                        recv.nActualRecvBytes = m_replyLength;
                        result = 0;
                    }
                }
            } else {
                // The device's own status goes back to the caller as it is, and the conversion
                // below turns it into an SDK error code.
                recv.nDvrStatus = m_replyHeader.status;
                SDK_ERROR("cms SendCommandUseHeartLink error[%d]!", (int32_t)m_replyHeader.status);
                ConvertCommandStatusToErrorCode(m_replyHeader.status);
            }
        }
        // Releases the receive thread in every case.
        m_replyTaken = true;
        // From here ProcessReply refuses a late reply to this command. The content pointer is
        // dropped as well, because the receive thread may move the buffer once the lock is
        // released.
        m_pending = false;
        m_replyContent = nullptr;
        m_replyLength = 0;
        m_replyCond.notify_all();
    }
    // The pointer itself tells where the request was built. The shared send area is cleared over
    // the bytes used, so that the content of one command does not stay in the session.
    if (request != m_sendArea)
        free(request);
    else
        memset(m_sendArea, 0, (size_t)total);
    SDK_INFO("SendCommandUseHeartLink out[%d]!", result);
    return result;
}
