/*
 * Streams application data to a decoder and keeps the connection alive. Start opens the links and
 * then the worker thread; Send parks one block in the session, wakes the worker and waits for the
 * outcome. The worker announces the block if needed, sends it in pieces, and relinks when the
 * receive callback has counted too many time-outs or seen a failed link. Caller, worker and
 * callback meet in flags under m_lock with one condition variable, while m_linkLock guards changes
 * of the link ids. Stop closes the links to unblock the worker, joins it, and only then destroys
 * them.
 */
#include "module/matrix/PassiveDecodeEngine.h"

#include <pthread.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

#include "QprSocket.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserLogon.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/transfer/TaskLink.h"

namespace {

constexpr int32_t kModulePassiveDecode = 11;
constexpr uint32_t kStatusRelogin = 30;
constexpr uint32_t kStatusNoPermit = 5;
constexpr uint32_t kStatusNeedWait = 25;
constexpr uint32_t kStatusRecordSize = CPassiveDecodeStatusRecords::kRecordSize;
constexpr uint32_t kAnnouncementSize = 20;
constexpr int32_t kTimeOutsBeforeRelink = 5;  // more than this many in a row relink
constexpr uint32_t kIdleMs = 100;
constexpr uint32_t kSendWaitMs = 2000;
constexpr uint32_t kSendBufferFactor = 64;
// "Device is busy.": the decoder paused the session.
constexpr SdkErrorCode kErrorDeviceBusy = 24;

// Shared by all sessions; 0 means no override. The receive time-out is read when a link is set up,
// the send wait at each Send.
std::atomic<uint32_t> g_recvTimeOutMs{0};
std::atomic<uint32_t> g_sendWaitMs{0};

}  // namespace

void BuildPassiveDecodeWireParam(const uint8_t *record, uint8_t wire[kPassiveDecodeWireParamSize]) {
    memset(wire, 0, kPassiveDecodeWireParamSize);
    // Transport and port as the caller's host-order words, sent big-endian.
    uint16_t transport, port;
    // Copied bytewise, so the record needs no alignment. On a little-endian host, port 8000
    // (0x1F40) goes out as 0x1F, 0x40.
    memcpy(&transport, record, 2);
    memcpy(&port, record + 2, 2);
    wire[0] = (uint8_t)(transport >> 8);
    wire[1] = (uint8_t)transport;
    wire[2] = (uint8_t)(port >> 8);
    wire[3] = (uint8_t)port;
    // The address text is bounded by its field (bytes 4 to 147).
    char text[17] = {};
    // One byte longer than the copy, so the text is terminated even when all 16 copied bytes are
    // used.
    memcpy(text, record + 4, 16);
    QPR_ADDR_T address;
    memset(&address, 0, sizeof(address));
    uint32_t value = 0;  // network order: a, b, c, d in memory
    // Text that does not parse as IPv4 is not reported as an error: bytes 4 to 7 simply stay zero.
    if (QPR_MakeAddrByString(QPR_AF_INET, text, 0, &address) == 0 && QPR_GetAddr4Int(&address, &value) == 0) {
        uint8_t octets[4];
        // Octets 1, 2, 3, 4 of the text therefore leave as 4, 3, 2, 1.
        memcpy(octets, &value, 4);
        // Octets last first: d, c, b, a.
        for (int i = 0; i < 4; ++i) wire[4 + i] = octets[3 - i];
    }
    // Byte 29 between these two stays 0 here; LinkToDvr sets it to 1 when it links again.
    wire[28] = record[148];
    wire[30] = 1;
}

void CPassiveDecodeSession::SetRecvTimeOutForTest(uint32_t ms) { g_recvTimeOutMs.store(ms); }
void CPassiveDecodeSession::SetSendWaitForTest(uint32_t ms) { g_sendWaitMs.store(ms); }

// Harmless after an explicit Stop, which does its work only once. The worker must be joined before
// m_thread is destroyed, or the program would terminate.
CPassiveDecodeSession::~CPassiveDecodeSession() { Stop(); }

// ---- links ---------------------------------------------------------------------------------

int32_t CPassiveDecodeSession::LinkToDvr() {
    // One control link at a time: Relink has to call DestroyLinks before it comes here again.
    if (m_controlLink.load() != -1) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    // The flag is still false during the first start and true after it succeeded, so the start
    // commands of later relinks carry the mark.
    if (m_relinkFlag) m_wireParam[29] = 1;
    // The channel takes byte 0, bytes 1 to 3 stay zero, and the 36-byte parameter fills the rest
    // of the 40 bytes.
    uint8_t body[kPassiveDecodeStartBodySize] = {};
    body[0] = (uint8_t)m_channel;
    memcpy(body + 4, m_wireParam, sizeof(m_wireParam));
    UserCtrl *users = GetUserCtrl();
    int32_t relogons = 0;
    // Goes round again only after a successful relogon. The link parameters are rebuilt inside the
    // loop, so the next attempt reads the user's id, version and address afresh.
    for (;;) {
        COMMAND_LINK_PARAM param;
        memset(&param, 0, sizeof(param));
        param.nLinkMode = COMMAND_LINK_TCP;
        param.nCommand = PASSIVE_DECODE_CMD_START;
        param.nDevVersion = users->GetDevVersion(m_userId);
        param.nUserId = users->GetDevUserID(m_userId);
        param.nClientVersion = kTaskClientVersion;
        users->GetUserAddress(m_userId, &param.struDevAddr);
        m_statusRecords.Reset();  // no receive runs before the link exists
        int32_t index = -1;
        if (OpenCommandConnection(&param, &CPassiveDecodeSession::RecvCallBack, this, &index) != 0) {
            SDK_ERROR("CPassiveDecodeSession OpenCommandConnection failed, m_nTcpCommandIndex : %d!", index);
            return -1;
        }
        COMMAND_SEND_BUF send = {body, sizeof(body)};
        COMMAND_RECV_BUF recv;
        memset(&recv, 0, sizeof(recv));
        uint8_t reply[64];
        recv.pBuf = reply;
        recv.len = sizeof(reply);
        if (SendCommandWithRecv(index, PASSIVE_DECODE_CMD_START, &send, &recv) == 0) {
            SDK_DEBUG("CPassiveDecodeSession return ok");
            // Stored before the link id is published, because Direct() uses it to decide whether
            // blocks on this link need an announcement.
            m_startReply.store((uint8_t)recv.nValue);
            std::lock_guard<std::mutex> guard(m_linkLock);
            m_controlLink.store(index);
            return 0;
        }
        // The error is taken before the connection is destroyed and set again before the final
        // return, so that the caller sees why the start failed rather than a result of the
        // cleanup.
        SdkErrorCode error = NET_VIG_NETWORK_RECV_ERROR;
        GetGlobalCtrl()->GetLastError(&error);
        DestroyCommandConnection(index);
        SDK_ERROR("CPassiveDecodeSession SendCommandWithRecv failed, m_nTcpCommandIndex: %d, RecvBuf.nDvrStatus : %d!",
                  index, (int32_t)recv.nDvrStatus);
        // The session asked for a new login. The counter bounds the attempts; if the relogon
        // itself fails, the function returns without restoring the error saved above.
        if (recv.nDvrStatus == kStatusRelogin && relogons < kCommandMaxRelogons) {
            ++relogons;
            if (ReLogonDevice(m_userId) == 0) continue;
            SDK_ERROR("CPassiveDecodeSession return ERROR333");
            return -1;
        }
        // These two statuses steer Relink, whose loop runs while m_relinkFlag is set: no
        // permission ends the retries, a request to wait keeps them going. Other statuses leave
        // the flag as it was.
        if (recv.nDvrStatus == kStatusNoPermit) {
            SDK_ERROR("CPassiveDecodeSession OPER_NOPERMIT OPER_NOPERMIT OPER_NOPERMIT");
            m_relinkFlag = false;
        } else if (recv.nDvrStatus == kStatusNeedWait) {
            SDK_ERROR("CPassiveDecodeSession NEEDWAIT");
            m_relinkFlag = true;
        } else {
            SDK_ERROR("CPassiveDecodeSession return ERROR");
        }
        SetSdkLastError(error);
        return -1;
    }
}

// Opens the data link without a receive callback, since the decoder's statuses arrive on the
// control link. On failure the control link is left open, and the caller has to deal with it.
int32_t CPassiveDecodeSession::OpenUdpLink() {
    UserCtrl *users = GetUserCtrl();
    COMMAND_LINK_PARAM param;
    memset(&param, 0, sizeof(param));
    param.nLinkMode = COMMAND_LINK_UDP;
    param.nClientVersion = kTaskClientVersion;
    param.nDevVersion = users->GetDevVersion(m_userId);
    param.nUserId = users->GetDevUserID(m_userId);
    QPR_ADDR_T device;
    memset(&device, 0, sizeof(device));
    users->GetUserAddress(m_userId, &device);
    char text[64] = {};
    // The device address goes through its text form so that it can be rebuilt with the UDP port
    // from the caller's record in place of the login's port.
    QPR_GetAddrStringEx(&device, text, sizeof(text));
    if (QPR_MakeAddrByString(device.family, text, m_udpPort, &param.struDevAddr) != 0) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    char local[16] = {};
    GetGlobalCtrl()->GetValidIPv4Text(local);
    local[15] = '\0';
    // With a local address at hand, the link is bound to it on the same port number; otherwise the
    // bind address stays zeroed.
    if (local[0] != '\0') QPR_MakeAddrByString(QPR_AF_INET, local, m_udpPort, &param.struBindAddr);
    int32_t index = -1;
    if (OpenCommandConnection(&param, nullptr, nullptr, &index) != 0) return -1;
    std::lock_guard<std::mutex> guard(m_linkLock);
    m_udpLink.store(index);
    return 0;
}

// The library's receive time-out stays unless a test shortened it; the data
// link's send buffer grows 64 times.
void CPassiveDecodeSession::ApplyLinkSettings() {
    // These settings belong to a link and not to the session, so both Start and Relink apply them
    // after opening. Transport values other than 1 send data over the control link.
    const uint32_t ms = g_recvTimeOutMs.load();
    if (ms) CommandSetRecvTimeOut(m_controlLink.load(), ms);
    const int32_t data = m_transport == 1 ? m_udpLink.load() : m_controlLink.load();
    CommandEnlargeSocketBuffer(data, kSendBufferFactor, 1);
}

void CPassiveDecodeSession::DestroyLinks() {
    // Under the lock, so that a stop's close never meets an id given to another link meanwhile.
    std::lock_guard<std::mutex> guard(m_linkLock);
    // The ids become -1 as they are taken, so a second call destroys nothing and LinkToDvr accepts
    // a new link afterwards.
    const int32_t control = m_controlLink.exchange(-1);
    const int32_t udp = m_udpLink.exchange(-1);
    if (control != -1) DestroyCommandConnection(control);
    if (udp != -1) DestroyCommandConnection(udp);
}

// ---- start ---------------------------------------------------------------------------------

int32_t CPassiveDecodeSession::Start(int32_t handle, int32_t userId, int32_t channel, const uint8_t *record) {
    m_handle = handle;
    m_userId = userId;
    m_channel = channel;
    memcpy(&m_transport, record, 2);
    memcpy(&m_udpPort, record + 2, 2);
    m_streamType = record[148];
    BuildPassiveDecodeWireParam(record, m_wireParam);
    // One buffer serves the session for its whole life. Send accepts only lengths below this size,
    // which keeps its copy in bounds.
    m_pending.reset(new (std::nothrow) uint8_t[kPassiveDecodeMaxBlock]);
    if (!m_pending) {
        SDK_ERROR("CPassiveDecodeSession:: alloc m_localSendBuf memory[%u] failed[syserr: %d]", kPassiveDecodeMaxBlock,
                  (int)QPR_GetSystemLastError());
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    if (LinkToDvr() != 0) {
        SDK_ERROR("CPassiveDecodeSession LinkToDvr failed!");
        return -1;
    }
    // Set before the remaining steps, so that a failure further down still makes Stop send the
    // stop command for the start that the decoder accepted.
    m_opened = true;
    m_relinkFlag = true;
    if (m_transport == 1 && OpenUdpLink() != 0) {
        SDK_ERROR("Passive createudplink failed");
        DestroyLinks();
        return -1;
    }
    ApplyLinkSettings();
    try {
        // The worker comes last because it uses the link ids and may replace them at once when it
        // relinks.
        m_thread = std::thread([this] { WorkLoop(); });
    } catch (const std::system_error &e) {
        DestroyLinks();
        SDK_ERROR("Passive create pThreadProc failed[syserr: %d]", e.code().value());
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    CommandCallBackContrl(m_controlLink.load(), 1);
    // Counted for the login, so that its logout ends the session.
    GetUserCtrl()->IncLinkNum(kModulePassiveDecode, m_userId);
    // Remembered so that Stop takes back the count only if it was added; a start that failed
    // earlier leaves it false.
    m_counted = true;
    return 0;
}

// ---- send ----------------------------------------------------------------------------------

int32_t CPassiveDecodeSession::Send(const void *buffer, uint32_t length) {
    // A length of 0 is accepted: the worker finds offset and length equal and reports the block as
    // sent without sending a piece.
    if (!buffer || length >= kPassiveDecodeMaxBlock) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // Checked once, on entry. A pause that arrives later does not interrupt a block already under
    // way. The worker sets the same flag while it relinks.
    if (m_paused.load()) {
        SetSdkLastError(kErrorDeviceBusy);
        return -1;
    }
    // Held until the wait below is over. That wait releases m_lock, and without this second lock
    // another caller could overwrite the pending block and its flags.
    std::lock_guard<std::mutex> sender(m_sendLock);
    std::unique_lock<std::mutex> lock(m_lock);
    memcpy(m_pending.get(), buffer, length);
    m_pendingLength = length;
    m_pendingOffset = 0;
    m_blockActive = true;
    // The results of the previous block are cleared before the worker is woken, otherwise an old
    // value could end the wait at once.
    m_sent = false;
    m_blockFailed = false;
    m_announced = false;
    // A decoder that takes data at once needs no report, so the block is ready now. Otherwise the
    // worker has to announce it first and then wait for "normal".
    if (Direct()) {
        m_dataReady = true;
    } else {
        SDK_DEBUG("post m_semNeedSend!");
        m_announceDue = true;
    }
    m_wake.notify_all();
    const uint32_t waitMs = g_sendWaitMs.load() ? g_sendWaitMs.load() : kSendWaitMs;
    // One limit covers the whole exchange: the announcement, the decoder's report and all pieces.
    // A stop or a failed piece ends the wait early.
    m_wake.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return m_sent || m_blockFailed || m_stopRequest; });
    // Taken while m_lock is held and before the flags are cleared. A time-out, a failure and a
    // stop all show up as m_sent still being false.
    const bool ok = m_sent;
    // Withdrawn: the worker sends nothing more of it.
    m_blockActive = false;
    m_announceDue = false;
    m_sent = false;
    return ok ? 0 : -1;
}

// Writes two big-endian words, the announcement's own size and the block length, and leaves the
// other 12 bytes zero. A block of 0x12345 bytes gives 00 00 00 14 00 01 23 45.
bool CPassiveDecodeSession::SendAnnouncement(uint32_t length) {
    uint8_t announcement[kAnnouncementSize] = {};
    TaskStoreBE32(announcement, kAnnouncementSize);
    TaskStoreBE32(announcement + 4, length);
    COMMAND_SEND_BUF send = {announcement, sizeof(announcement)};
    if (SendCommandContentWithoutRecv(m_controlLink.load(), &send, -1) != 0) {
        SDK_ERROR("CPassiveDecodeSession DoSendPassiveCommand SendContentWithoutRecv failed!");
        return false;
    }
    SDK_DEBUG("CPassiveDecodeSession DoSendPassiveCommand return ok!");
    return true;
}

// Sends the pending block piece by piece; false when the caller withdrew it or a piece failed.
bool CPassiveDecodeSession::SendBlock() {
    const int32_t link = m_transport == 1 ? m_udpLink.load() : m_controlLink.load();
    for (;;) {
        uint32_t taken;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Looked at again before each piece, because the caller can give up while the lock is
            // free during a send.
            if (!m_blockActive) return false;
            // Reached only after the last piece was sent without error, so m_sent is not set
            // early.
            if (m_pendingOffset == m_pendingLength) {
                SDK_DEBUG("CPassiveDecodeSession DoSendPassiveDecodeData return ok!");
                m_sent = true;
                m_wake.notify_all();
                return true;
            }
            const uint32_t left = m_pendingLength - m_pendingOffset;
            // A block of 25000 bytes leaves as 10240, 10240 and 4520.
            taken = left < kPassiveDecodePiece ? left : kPassiveDecodePiece;
            memcpy(m_piece, m_pending.get() + m_pendingOffset, taken);
            m_pendingOffset += taken;
        }
        // Sent without m_lock, as a slow peer would otherwise block the callback and keep the
        // caller from timing out. The copy in m_piece belongs to the worker alone, so m_pending is
        // not read here.
        COMMAND_SEND_BUF send = {m_piece, taken};
        if (SendCommandContentWithoutRecv(link, &send, -1) != 0) {
            SDK_ERROR("[%d] passive decode piece of %u bytes not sent", m_handle, taken);
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_blockActive) m_blockFailed = true;
            m_wake.notify_all();
            return false;
        }
    }
}

// ---- worker --------------------------------------------------------------------------------

void CPassiveDecodeSession::WorkLoop() {
    // Linux allows 15 characters and a terminator for a thread name; this one has exactly 15.
    pthread_setname_np(pthread_self(), "PassiveDecodeTh");
    SDK_INFO("PassiveDecodeThread thread start!");
    bool failed = false;
    for (;;) {
        // What to do is decided under the lock and done after it is released, since sending and
        // relinking can take long.
        bool announce = false, data = false, relink = false;
        uint32_t length = 0;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // Wakes at the latest after kIdleMs. If the condition is still false then, no action
            // is chosen and the loop starts over.
            m_wake.wait_for(lock, std::chrono::milliseconds(kIdleMs), [&] {
                return m_stopRequest || m_timeOuts.load() > kTimeOutsBeforeRelink || (m_blockActive && m_announceDue) ||
                       (m_blockActive && m_dataReady && (m_announced || Direct()));
            });
            if (m_stopRequest) {
                SDK_INFO("PassiveDecodeThread recv m_semExitThread!");
                break;
            }
            relink = m_timeOuts.load() > kTimeOutsBeforeRelink;
            // A due relink goes before sending. An announcement goes before data, and the data
            // then waits for a later round and a new report.
            if (!relink && m_blockActive && m_announceDue) {
                SDK_DEBUG("PassiveDecodeThread recv m_semNeedSend!");
                m_announceDue = false;
                // A "normal" report from before the announcement does not release the block.
                m_dataReady = false;
                m_announced = true;
                announce = true;
                length = m_pendingLength;
            } else if (!relink && m_blockActive && m_dataReady && (m_announced || Direct())) {
                // Used up here, so one "normal" report releases one block.
                m_dataReady = false;
                data = true;
            }
        }
        if (relink) {
            SDK_ERROR("CPassiveDecodeSession timeout!");
            // New calls to Send are refused while there is no working link. If relinking fails for
            // good the flag stays set, and later calls fail at once instead of waiting for a
            // worker that has ended.
            m_paused.store(true);
            {
                // A waiting caller gives up now rather than at the end of its wait.
                std::lock_guard<std::mutex> guard(m_lock);
                if (m_blockActive) m_blockFailed = true;
                m_wake.notify_all();
            }
            if (Relink()) {
                CommandCallBackContrl(m_controlLink.load(), 1);
                m_paused.store(false);
                m_timeOuts.store(0);
                // GetState would otherwise go on showing the last status from the old link.
                m_lastStatus.store(PASSIVE_DECODE_RESUME);
                continue;
            }
            failed = true;
        } else if (announce) {
            // A failed announcement fails only this block. The session goes on, and a relink is
            // left to the receive side's time-out count.
            if (!SendAnnouncement(length)) {
                std::lock_guard<std::mutex> guard(m_lock);
                if (m_blockActive) m_blockFailed = true;
                m_wake.notify_all();
            }
        } else if (data) {
            // The result is not needed: SendBlock has already told a waiting caller through m_sent
            // or m_blockFailed.
            SendBlock();
        }
        if (failed) {
            // Relink also returns false because of a stop, and an end that the application asked
            // for is not reported as an exception.
            if (!m_stopping.load()) {
                SDK_ERROR("PassiveDecodeThread exception exit!");
                CMsgCallBack *messages = GetMsgCallBackInstance();
                if (messages) messages->PostExceptionMessage(EXCEPTION_PASSIVE_DECODE, m_userId, m_handle);
            }
            break;
        }
    }
    SDK_INFO("PassiveDecodeThread thread end!");
}

bool CPassiveDecodeSession::Relink() {
    int32_t enable = 0, interval = 0;
    GetGlobalCtrl()->GetReconnect(&enable, &interval);
    // With reconnecting switched off, the first loss of the link ends the worker.
    if (!enable) return false;
    SDK_INFO("CheckReLink");
    // There is no limit on attempts: the loop ends with success, a stop, or a refusal for lack of
    // permission in LinkToDvr, which clears the flag.
    while (m_relinkFlag) {
        {
            // The pause between attempts, also before the first one. Waiting on m_wake instead of
            // sleeping lets Stop end it at once.
            std::unique_lock<std::mutex> lock(m_lock);
            if (m_wake.wait_for(lock, std::chrono::milliseconds(interval > 0 ? interval : 0),
                                [&] { return m_stopRequest; }))
                return false;
        }
        SDK_INFO("RelinkToDvr");
        // Also removes a control link left from a round in which only the UDP link failed;
        // LinkToDvr would refuse to run otherwise.
        DestroyLinks();
        if (m_stopping.load()) return false;
        GetUserCtrl()->RefreshUserAddress(m_userId);
        // Time-outs counted on the old link must not count against the new one.
        m_timeOuts.store(0);
        if (LinkToDvr() != 0) {
            SDK_ERROR("PassiveDecodeUDPThread udp mode relink tcp failed!");
            continue;
        }
        if (m_transport == 1 && OpenUdpLink() != 0) {
            SDK_ERROR("PassiveDecodeUDPThread udp mode relink udp failed!");
            continue;
        }
        ApplyLinkSettings();
        SDK_INFO("Passive createudplink success");
        // A stop during the attempt turns success into false; the new links are then destroyed by
        // Stop after the join.
        return !m_stopping.load();
    }
    return false;
}

// ---- receive -------------------------------------------------------------------------------

int32_t CPassiveDecodeSession::RecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    // The user pointer is the session that LinkToDvr passed when it opened the control link.
    static_cast<CPassiveDecodeSession *>(user)->OnReceive(static_cast<const uint8_t *>(data), length, status);
    return 0;
}

void CPassiveDecodeSession::OnReceive(const uint8_t *data, uint32_t length, int32_t status) {
    SDK_DEBUG("CPassiveDecodeSession RecvDataCallBack enter, nStatus = %u", (uint32_t)status);
    if (status == COMMAND_RECV_TIMEOUT) {
        // Five time-outs are tolerated and the sixth wakes the worker. The count goes back to 0 on
        // the statuses that OnStatus takes as a sign of life.
        const int32_t count = m_timeOuts.fetch_add(1) + 1;
        SDK_DEBUG("CPassiveDecodeSession NET_VIG_NETWORK_RECV_TIMEOUT nStatus = %d, m_nTimeDegree = %d", status, count);
        if (count > kTimeOutsBeforeRelink) {
            // The counter changes outside m_lock. Taking the lock before the notification keeps it
            // from falling between the worker's check and its sleep, where it would be lost.
            std::lock_guard<std::mutex> guard(m_lock);
            m_wake.notify_all();
        }
        return;
    }
    if (status != COMMAND_RECV_DATA) {
        SDK_ERROR("CPassiveDecodeSession other nStatus : %d", status);
        // Any other status counts as a broken link: the counter jumps straight to 6 and the relink
        // does not wait for further time-outs.
        m_timeOuts.store(kTimeOutsBeforeRelink + 1);
        std::lock_guard<std::mutex> guard(m_lock);
        m_wake.notify_all();
        return;
    }
    // Records may be split between receives: a fragment waits for its rest.
    m_statusRecords.Push(data, length, &CPassiveDecodeSession::StatusCallBack, this);
}

void CPassiveDecodeSession::StatusCallBack(void *user, int32_t status) {
    static_cast<CPassiveDecodeSession *>(user)->OnStatus(status, kStatusRecordSize);
}

// Runs on the receive path for each complete record. The length serves only the log.
void CPassiveDecodeSession::OnStatus(int32_t status, uint32_t length) {
    // Kept as received, unknown values included, and handed out by GetState.
    m_lastStatus.store(status);
    SDK_DEBUG("CPassiveDecodeSession recv dev status : %d,nDatalen : %d,nStatus: %d", status, (int32_t)length, 0);
    switch (status) {
        case PASSIVE_DECODE_NORMAL: {
            SDK_DEBUG("normal, handle = %d", m_handle);
            m_timeOuts.store(0);
            m_errors.store(0);
            std::lock_guard<std::mutex> guard(m_lock);
            // Set even if no block is pending. The worker acts on it only for an active block, and
            // an announcement discards a report that came before it.
            m_dataReady = true;
            m_wake.notify_all();
            break;
        }
        case PASSIVE_DECODE_PAUSE:
            SDK_DEBUG("pause, handle = %d,len = %d", m_handle, (int32_t)length);
            // Holds back new blocks until a resume or a successful relink. Unlike "normal" or a
            // heartbeat, a pause does not reset the time-out count.
            m_paused.store(true);
            break;
        case PASSIVE_DECODE_RESUME:
            SDK_DEBUG("resume, handle = %d,len = %d", m_handle, (int32_t)length);
            m_timeOuts.store(0);
            m_errors.store(0);
            m_paused.store(false);
            break;
        case PASSIVE_DECODE_ERROR:
            SDK_ERROR("PASSIVEDECODE_ERROR, error times = %d", m_errors.fetch_add(1) + 1);
            break;
        case PASSIVE_DECODE_HEARTBEAT:
            SDK_DEBUG("heart, handle = %d,len = %d", m_handle, (int32_t)length);
            m_timeOuts.store(0);
            break;
        default:
            SDK_DEBUG("OTHER STATUS =  %d+++++++++", status);
            m_timeOuts.store(0);
            break;
    }
}

// ---- stop ----------------------------------------------------------------------------------

int32_t CPassiveDecodeSession::Stop() {
    // The exchange lets only the first caller through; later calls, such as the destructor's,
    // return 0. The flag also tells Relink to open no further links.
    if (m_stopping.exchange(true)) return 0;
    int32_t result = 0;
    if (m_opened) {
        uint8_t body[4] = {(uint8_t)m_channel, 0, 0, 0};
        // Sent through the login and not over the control link. A failure only changes the return
        // value, and the teardown below runs all the same.
        if (SimpleCommandToDvr(m_userId, PASSIVE_DECODE_CMD_STOP, body, sizeof(body), 0) != 0) result = -1;
        SetSdkLastError(NET_VIG_NOERROR);
    }
    {
        // Ends a send that the peer does not take; the worker joins below.
        std::lock_guard<std::mutex> guard(m_linkLock);
        // Closed but not yet destroyed, because the worker may still be using these ids in a send.
        if (m_controlLink.load() != -1) CloseCommandConnection(m_controlLink.load());
        if (m_udpLink.load() != -1) CloseCommandConnection(m_udpLink.load());
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Set under m_lock so that neither the worker nor a caller waiting in Send can miss it.
        m_stopRequest = true;
        m_wake.notify_all();
    }
    // Not joinable when Start failed before the thread was created.
    if (m_thread.joinable()) m_thread.join();
    // After the join no worker is left to open another link, so this also catches one from a
    // relink that was just finishing.
    DestroyLinks();
    if (m_counted) GetUserCtrl()->DecLinkNum(kModulePassiveDecode, m_userId);
    m_counted = false;
    SDK_DEBUG("CPassiveDecodeSession Session Fini!");
    return result;
}

// ---- engine --------------------------------------------------------------------------------

int32_t CPassiveDecodeEngine::CreateSession(int32_t userId, int32_t channel, const void *record, int32_t *handle) {
    if (!TakeHandleOutput(handle)) return -1;
    if (!record) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(record);
    return Module::CreateSession(handle, [&](CPassiveDecodeSession *session, int32_t slot) {
        if (session->Start(slot, userId, channel, bytes) == 0) return 0;
        // Keeps the start's error: nothing was opened that the stop command would close.
        SdkErrorCode error = NET_VIG_NOERROR;
        GetGlobalCtrl()->GetLastError(&error);
        // The slot does not keep a half-started session, so what Start opened is released here
        // before the failure is returned.
        session->Stop();
        SetSdkLastError(error);
        return -1;
    });
}

int32_t CPassiveDecodeEngine::SendData(int32_t handle, const void *buffer, uint32_t length) {
    CPassiveDecodeSession *session = nullptr;
    if (Module::CheckHandle(handle, &session) != 0) return -1;
    if (!buffer || length >= kPassiveDecodeMaxBlock) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // The handle was checked without this lock, so the session may have been destroyed or replaced
    // while waiting for it. The slot is compared again, and a mismatch gives an order error.
    QPR_MUTEX_T *mutex = Module::GetSlotMutex(handle);
    QPR_MutexLock(mutex);
    int32_t result = -1;
    if (Module::GetSessionUnchecked(handle) == session && Module::GetSlotUser(handle) != -1) {
        // The slot's mutex stays locked during the whole wait in Send, by default up to 2 seconds,
        // so others that need it wait as long.
        result = session->Send(buffer, length);
    } else {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
    }
    QPR_MutexUnlock(mutex);
    return result;
}

int32_t CPassiveDecodeEngine::GetState(int32_t handle) {
    CPassiveDecodeSession *session = nullptr;
    if (Module::CheckHandle(handle, &session) != 0) return -1;
    // Needs no slot lock for the value itself, which is a single atomic read.
    return session->GetState();
}

CPassiveDecodeEngine *GetPassiveDecodeEngine() {
    // Built on the first call; C++ makes this initialization thread-safe.
    static CPassiveDecodeEngine engine;
    return &engine;
}
