// The RTSP command link: see RtspProtocolInstance.h.
//
// The transport library calls back on its own threads: the session
// description during Ferrocast_Start on the starting thread, media packets
// and heartbeat time-outs on the session's I/O thread. The callbacks find
// their link through the session table; a link leaves the table only after
// Ferrocast_Stop has returned, after which no callback of its session runs.
//
// Locks: the pause lock guards the pause flags and the count of deliveries in
// progress; the header lock is held around every delivery and around storing
// the stream header; the semaphore lock guards the header count. No lock is
// held while the transport library starts or stops a session.
#include "base/protocol/rtsp/RtspProtocolInstance.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "QprUtil.h"
#include "base/common/MemoryPool.h"
#include "base/common/SdkHelpers.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandFactory.h"
#include "base/protocol/rtsp/TransUnitMgr.h"
#include "base/sdklog/SdkLog.h"

namespace {

using Clock = std::chrono::steady_clock;

// SendHeaderWithRecv also writes these numbers into nDvrStatus when the start fails or the header
// does not come in time; success there is 1.
enum : SdkErrorCode {
    kErrTimeout = 10,
    kErrOrder = 12,
    kErrParameter = 17,
    kErrAlloc = 41,
    kOtherStartError = 7,
};

constexpr uint32_t kHeaderSize = 40;
constexpr uint32_t kCredentialsMax = 256;
// Keeps a pause that nobody lifts from blocking the transport library's thread for good; each new
// delivery gets a fresh 5 seconds.
constexpr auto kPauseLimit = std::chrono::seconds(5);

// Low 32 bits of an address, for log lines only: in a 64-bit process two objects can print the
// same value.
uint32_t ThisId(const void *p) { return (uint32_t)(uintptr_t)p; }

// Link mode -> transport kind: rows of (mode, kind); other modes take UDP.
struct KindRow {
    uint32_t mode;
    int32_t kind;
};
constexpr KindRow kKindRows[] = {
    {4, FERROCAST_TRANSPORT_TCP_FRAMED}, {5, FERROCAST_TRANSPORT_UDP}, {6, FERROCAST_TRANSPORT_MULTICAST},
    {7, FERROCAST_TRANSPORT_TCP},        {8, FERROCAST_TRANSPORT_HTTP},
};

class IRtspProtocolInstance;

// Session id -> link.
std::atomic<IRtspProtocolInstance *> g_sessionTable[kRtspMaxSessions];

// The link whose delivery runs on this thread (a pause asked from inside a
// delivery must not wait for that very delivery).
thread_local const IRtspProtocolInstance *t_delivering = nullptr;

// The id serves as an array index, so its range is checked first. The acquire load pairs with the
// exchange in OpenConnection: a callback that finds the link also sees the parameters, transport
// kind and buffer set before it was entered.
IRtspProtocolInstance *FindLink(int32_t session) {
    if (session < 0 || session >= kRtspMaxSessions) return nullptr;
    return g_sessionTable[session].load(std::memory_order_acquire);
}

// Two fields give the state: a negative m_session means there is no session, and m_stopped means
// stopped but not yet destroyed. The usual order is OpenConnection, SendHeaderWithRecv,
// CallBackContrl(1), DestroySocket, CloseConnection; after that the object can be opened again.
class IRtspProtocolInstance final : public ICommandInterface {
public:
    // m_param has no initialiser of its own; without this it would hold whatever the pool block
    // contained before.
    IRtspProtocolInstance() { memset(&m_param, 0, sizeof(m_param)); }
    ~IRtspProtocolInstance() override = default;
    IRtspProtocolInstance(const IRtspProtocolInstance &) = delete;
    IRtspProtocolInstance &operator=(const IRtspProtocolInstance &) = delete;

    int32_t OpenConnection(const COMMAND_LINK_PARAM *pParam) override;
    int32_t SendHeaderWithRecv(uint32_t dwCommand, const COMMAND_SEND_BUF *pSend, COMMAND_RECV_BUF *pRecv) override;
    // Replaces the stored parameters only. The transport kind is derived in OpenConnection, so a
    // new link mode does not change an open session.
    int32_t SetLinkParam(const COMMAND_LINK_PARAM *pParam) override {
        if (!pParam) {
            SetSdkLastError(kErrParameter);
            return -1;
        }
        m_param = *pParam;
        return 0;
    }
    int32_t SendHeaderWithoutRecv(uint32_t, const COMMAND_SEND_BUF *) override { return COMMAND_NOT_OFFERED; }
    int32_t SendContentWithRecv(const COMMAND_SEND_BUF *, COMMAND_RECV_BUF *) override { return COMMAND_NOT_OFFERED; }
    int32_t SendContentWithoutRecv(const COMMAND_SEND_BUF *, int32_t) override { return COMMAND_NOT_OFFERED; }
    // The lock makes the function and its user pointer change together. Media packets are
    // delivered with this same non-recursive lock held, so a receive callback must not call this
    // for its own link while it handles a packet.
    int32_t SetRecvDataCallBack(CommandDataCallBack fnCallBack, void *pUser) override {
        std::lock_guard<std::mutex> guard(m_headerLock);
        m_callBack = fnCallBack;
        m_user = pUser;
        return 0;
    }
    int32_t DestroySocket() override;
    int32_t CloseConnection() override;
    int32_t EnlargeSocketBuffer(uint32_t, uint32_t) override { return COMMAND_NOT_OFFERED; }
    int32_t ReduceSocketBuffer(uint32_t, uint32_t) override { return COMMAND_NOT_OFFERED; }
    int32_t SetRecvTimeOut(uint32_t) override { return COMMAND_NOT_OFFERED; }
    int32_t AbandonDataInSocketBuffer() override { return COMMAND_NOT_OFFERED; }
    int32_t CallBackContrl(int32_t nFlag) override;
    // Unlike CallBackContrl this holds nothing back and waits for nobody: what arrives while the
    // flag is 0 is dropped.
    int32_t EnableCallBack(int32_t nFlag) override {
        m_enabled = nFlag;
        return 0;
    }
    int32_t OpenConnectionBySocket(const COMMAND_LINK_PARAM *pParam, QPR_SOCK_T sock, CommandDataCallBack fnCallBack,
                                   void *pUser) override;

    // Static, because the library takes plain function pointers; the session id is the way back to
    // the object.
    static int32_t OnMessage(int32_t session, int32_t code, void *data, int32_t value1, int32_t value2, void *value3);
    static int32_t OnData(int32_t session, int32_t value1, int32_t value2, uint8_t *packet, uint32_t length);

private:
    void ProcDescribe(void *data);
    void ProcSsrc(const char *text);
    void ProcHeartbeatTimeout();
    void ProcPacket(uint8_t *packet, uint32_t length);
    void ProcTcpData(uint8_t *packet, uint32_t length);
    void Deliver(uint8_t *data, uint32_t length);
    static void OnFrame(void *user, uint8_t *data, uint32_t length);
    static void OnFrameEvent(void *user, CRtspFrameAssembler::Event event, uint32_t position, uint32_t buffered);
    // Pause handshake of a delivery: acknowledges a pending pause and waits
    // while it stands (at most 5 seconds). Counts the delivery in progress.
    void EnterDelivery();
    void LeaveDelivery();
    bool WaitHeader(uint32_t timeoutMs);
    void SetPauseControl(bool on);
    void AddrText(char *text, size_t size, uint32_t *port) const;

    int32_t m_session = -1;
    int32_t m_transport = FERROCAST_TRANSPORT_UDP;
    COMMAND_LINK_PARAM m_param;
    CommandDataCallBack m_callBack = nullptr;
    void *m_user = nullptr;
    std::atomic<int32_t> m_enabled{1};
    std::atomic<bool> m_stopped{false};

    // Stream-header holder.
    std::mutex m_semLock;
    std::condition_variable m_semCond;
    // Headers stored but not yet taken by WaitHeader. A count is needed because the description
    // arrives during the start, before anyone waits, and a bare notification would be lost.
    int32_t m_semCount = 0;
    uint8_t m_header[100] = {};
    uint32_t m_headerLen = 0;
    std::mutex m_headerLock;

    // Pause handshake.
    std::mutex m_pauseLock;
    std::condition_variable m_pauseCond;
    // A pause is wanted; stands until CallBackContrl(1) or DestroySocket clears it.
    bool m_pauseRequest = false;
    // A delivery is blocked in EnterDelivery; that delivery alone sets and clears this.
    bool m_pauseAck = false;
    // The handshake is in force, from OpenConnection to DestroySocket. While false, CallBackContrl
    // returns at once and deliveries run straight through.
    bool m_pauseControl = false;
    int32_t m_inDelivery = 0;

    // Transport kind 1: reassembly of interleaved frames.
    CRtspFrameAssembler m_frames;

    // SSRC filter (transport kind 3).
    CRtspSsrcFilter m_ssrc;
};

// The text is emptied first, so that it is a valid string even if the conversion writes nothing.
void IRtspProtocolInstance::AddrText(char *text, size_t size, uint32_t *port) const {
    QPR_ADDR_T addr = m_param.struDevAddr;
    text[0] = '\0';
    QPR_GetAddrStringEx(&addr, text, (int32_t)size);
    *port = QPR_GetAddrPort(&addr);
}

void IRtspProtocolInstance::SetPauseControl(bool on) {
    std::lock_guard<std::mutex> guard(m_pauseLock);
    m_pauseControl = on;
    m_pauseRequest = on;
    m_pauseCond.notify_all();
}

// Sets up what the callbacks read before the link can be found in the table, then creates the
// session and claims its slot. The session is not started yet. On failure m_session stays
// negative, so the call may be repeated.
int32_t IRtspProtocolInstance::OpenConnection(const COMMAND_LINK_PARAM *pParam) {
    if (!pParam) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    if (m_session >= 0) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    m_param = *pParam;
    m_transport = RtspTransportKind(m_param.nLinkMode);
    // Only framed TCP needs the buffer. It survives CloseConnection and is freed with the link, so
    // opening again does not allocate a second one.
    if (m_transport == FERROCAST_TRANSPORT_TCP_FRAMED && !m_frames.HasBuffer()) {
        if (!m_frames.Init()) {
            SDK_LOG(SDK_LOG_ERROR, "Alloc tcp buffer memory[%d] failed[syserr: %d]", (int32_t)kRtspTcpBufferSize, errno);
            SetSdkLastError(kErrAlloc);
            return -1;
        }
    }
    CTransUnitMgr *mgr = GetTransUnitMgr();
    if (!mgr->LoadTransUnitLib()) return -1;
    char text[128];
    uint32_t port = 0;
    AddrText(text, sizeof(text), &port);
    const int32_t session = mgr->CreateSession(&IRtspProtocolInstance::OnMessage, &IRtspProtocolInstance::OnData, nullptr);
    // A session id the table cannot hold cannot reach its link: given back.
    if (session >= kRtspMaxSessions) mgr->DestroySession(session);
    IRtspProtocolInstance *expected = nullptr;
    // The slot is claimed only while it is empty, so another link's entry is never overwritten. A
    // negative id means that no session was created and nothing has to be given back.
    if (session < 0 || session >= kRtspMaxSessions ||
        !g_sessionTable[session].compare_exchange_strong(expected, this, std::memory_order_acq_rel)) {
        if (session >= 0 && session < kRtspMaxSessions) mgr->DestroySession(session);
        SDK_LOG(SDK_LOG_ERROR, "Create Rtsp Session to[%s:%u] failed", text, port);
        SetSdkLastError(kErrAlloc);
        return -1;
    }
    m_session = session;
    m_stopped = false;
    SDK_LOG(SDK_LOG_DEBUG, "[%d]rtsp this[%x] CreateSession to[%s:%u] success", session, ThisId(this), text, port);
    SetPauseControl(true);  // delivery starts paused
    return 0;
}

// Takes one count, so one stored header satisfies one wait. The condition is tested before
// sleeping, so a description that came during the start returns at once, and after each wake-up,
// which covers spurious ones.
bool IRtspProtocolInstance::WaitHeader(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_semLock);
    if (!m_semCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_semCount > 0; }))
        return false;
    --m_semCount;
    return true;
}

// Starts the session, then waits until OnMessage has stored the stream header. The receive buffer
// is used twice, as input for the credentials and as output for the header, so the credentials are
// copied out first.
int32_t IRtspProtocolInstance::SendHeaderWithRecv(uint32_t, const COMMAND_SEND_BUF *pSend, COMMAND_RECV_BUF *pRecv) {
    if (m_session < 0 || m_stopped) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    if (!pSend || !pRecv || !pRecv->pBuf || !pSend->pBuf) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    const std::string url(static_cast<const char *>(pSend->pBuf), pSend->len);
    char credentials[kCredentialsMax + 1] = {0};
    // A len of 20 copies 20 bytes and a len of 300 is cut to 256; the array has 257 zeroed bytes,
    // so the text always ends in a zero.
    const uint32_t given = pRecv->len < kCredentialsMax ? pRecv->len : kCredentialsMax;
    memcpy(credentials, pRecv->pBuf, given);
    char *encoded = Base64EncodeText(0, reinterpret_cast<const uint8_t *>(credentials));
    memset(credentials, 0, sizeof(credentials));
    if (!encoded) {
        SetSdkLastError(kErrAlloc);
        return -1;
    }
    SDK_LOG(SDK_LOG_INFO, "[%d]rtsp this[%x] start in", m_session, ThisId(this));
    CTransUnitMgr *mgr = GetTransUnitMgr();
    const int32_t started = mgr->Start(m_session, url.c_str(), TRANS_UNIT_USER_AGENT, m_transport, encoded);
    // Done before the result is looked at, so that success and failure both pass through it; the
    // wipe needs the terminator and so comes before the free.
    memset(encoded, 0, strlen(encoded));
    free(encoded);
    if (started != 0) {
        // A failed start is never reported as success: without a reason of
        // its own (none given, or the entry point missing) it is error 7.
        int32_t error = mgr->Ferrocast_GetLastError();
        if (error <= 0) error = kOtherStartError;
        SetSdkLastError(error);
        pRecv->nDvrStatus = (uint32_t)error;
        SDK_LOG(SDK_LOG_ERROR, "[%d]rtsp this[%x] start out err[%d]", m_session, ThisId(this), error);
        return -1;
    }
    SDK_LOG(SDK_LOG_DEBUG, "[%d]rtsp this[%x] start out", m_session, ThisId(this));
    const uint32_t waitMs = pRecv->nTimeOut ? pRecv->nTimeOut : GetGlobalCtrl()->GetRecvTimeOut();
    // After a time-out the session is still started, and DestroySocket or CloseConnection is
    // needed to stop it.
    if (!WaitHeader(waitMs)) {
        SetSdkLastError(kErrTimeout);
        pRecv->nDvrStatus = kErrTimeout;
        return -1;
    }
    // Removes the credentials over the whole len before the header goes in: with a len of 64,
    // bytes 40 to 63 end up zero.
    memset(pRecv->pBuf, 0, pRecv->len);
    {
        std::lock_guard<std::mutex> guard(m_headerLock);
        memcpy(pRecv->pBuf, m_header, kHeaderSize);
        pRecv->nActualRecvBytes = m_headerLen;
    }
    pRecv->nDvrStatus = 1;
    return 0;
}

// Stops the session but keeps its id and table slot, so callbacks that run until the stop returns
// still find a live link. A second call returns 0 without stopping again.
int32_t IRtspProtocolInstance::DestroySocket() {
    if (m_session < 0) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    {
        // The pause is lifted before the stop; otherwise a delivery blocked in EnterDelivery could
        // hold up the stop until its time limit, and a caller waiting in CallBackContrl would stay
        // blocked too.
        std::lock_guard<std::mutex> guard(m_pauseLock);
        m_pauseControl = false;
        m_pauseRequest = false;
        m_pauseCond.notify_all();
    }
    if (m_stopped.exchange(true)) return 0;
    const int32_t result = GetTransUnitMgr()->Stop(m_session);
    SDK_LOG(SDK_LOG_INFO, "[%d] Rtsp stop session return %d", m_session, result);
    return result;
}

// The order matters: stop, clear the slot, destroy the session. If the library reused the id while
// the slot was still filled, the new link's claim in OpenConnection would fail.
int32_t IRtspProtocolInstance::CloseConnection() {
    if (m_session < 0) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    DestroySocket();
    IRtspProtocolInstance *self = this;
    g_sessionTable[m_session].compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    GetTransUnitMgr()->DestroySession(m_session);
    m_session = -1;
    return 0;
}

int32_t IRtspProtocolInstance::OpenConnectionBySocket(const COMMAND_LINK_PARAM *pParam, QPR_SOCK_T sock,
                                                      CommandDataCallBack fnCallBack, void *pUser) {
    if (!pParam) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    m_param = *pParam;
    m_session = (int32_t)sock;
    std::lock_guard<std::mutex> guard(m_headerLock);
    m_callBack = fnCallBack;
    m_user = pUser;
    return 0;
}

// 0 asks for a pause, any other value lifts it. Both wait for the delivering thread to respond,
// except when called from inside this link's own delivery, which would then wait for itself. While
// the handshake is not in force the call does nothing and returns 0.
int32_t IRtspProtocolInstance::CallBackContrl(int32_t nFlag) {
    std::unique_lock<std::mutex> lock(m_pauseLock);
    if (!m_pauseControl) return 0;
    const bool inside = t_delivering == this;
    if (nFlag == 0) {
        if (!m_pauseRequest && !m_pauseAck) m_pauseRequest = true;
        // Returns once no delivery runs past the pause: a delivery either
        // acknowledged it or has ended.
        if (!inside)
            m_pauseCond.wait(lock, [this] { return m_pauseAck || m_inDelivery == 0 || !m_pauseControl; });
        return 0;
    }
    // Clearing the request ends the wait in EnterDelivery; the wait below lasts until that
    // delivery has taken back its acknowledgement.
    m_pauseRequest = false;
    m_pauseCond.notify_all();
    if (!inside) m_pauseCond.wait(lock, [this] { return !m_pauseAck || !m_pauseControl; });
    return 0;
}

// A packet that meets a standing request sets m_pauseAck, which releases CallBackContrl(0), and
// sleeps with the pause lock released. CallBackContrl(1) clears the request; the packet wakes,
// clears m_pauseAck and so releases CallBackContrl(1) in turn.
void IRtspProtocolInstance::EnterDelivery() {
    std::unique_lock<std::mutex> lock(m_pauseLock);
    ++m_inDelivery;
    if (m_pauseControl && m_pauseRequest && !m_pauseAck) {
        const auto noted = Clock::now();
        m_pauseAck = true;
        m_pauseCond.notify_all();
        // At the limit this delivery goes on although the request still stands, and the next
        // packet waits anew. The deadline is fixed once, so early wake-ups do not extend it.
        m_pauseCond.wait_until(lock, noted + kPauseLimit,
                               [this] { return !m_pauseRequest || !m_pauseControl || m_stopped.load(); });
        m_pauseAck = false;
        m_pauseCond.notify_all();
    }
}

// Must follow every EnterDelivery: a pause waiting in CallBackContrl(0) may be waiting for the
// count to reach 0.
void IRtspProtocolInstance::LeaveDelivery() {
    std::lock_guard<std::mutex> guard(m_pauseLock);
    --m_inDelivery;
    m_pauseCond.notify_all();
}

// ---- callbacks of the transport library -------------------------------------------------

int32_t IRtspProtocolInstance::OnMessage(int32_t session, int32_t code, void *data, int32_t, int32_t, void *) {
    switch (code) {
    case FERROCAST_MSG_SESSION_DESCRIPTION: {
        if (!data) {
            SDK_LOG(SDK_LOG_ERROR, "[%d] rtsp proc_describe pSDPInfo = NULL, failed", session);
            return -1;
        }
        uint8_t header[kHeaderSize];
        // The hexadecimal text starts 8 bytes into the data. Decoding into a local array first
        // means that a bad text neither changes the stored header nor wakes the waiting starter.
        if (!ConvertStrToStreamHeader(static_cast<const char *>(data) + 8, header)) {
            SDK_LOG(SDK_LOG_ERROR, "[%d] proc_describe ConvertStrToStreamHeader fail", session);
            return -1;
        }
        IRtspProtocolInstance *link = FindLink(session);
        if (link) {
            SDK_LOG(SDK_LOG_DEBUG, "[%d]rtsp this[%x] proc_describe write header", session, ThisId(link));
            {
                // The header is stored before the count is raised, so whoever WaitHeader releases
                // finds it complete. The two locks are taken one after the other, not nested.
                std::lock_guard<std::mutex> guard(link->m_headerLock);
                memcpy(link->m_header, header, kHeaderSize);
                link->m_headerLen = kHeaderSize;
            }
            std::lock_guard<std::mutex> guard(link->m_semLock);
            ++link->m_semCount;
            link->m_semCond.notify_all();
        }
        return 0;
    }
    case FERROCAST_MSG_SSRC:
        if (IRtspProtocolInstance *link = FindLink(session)) link->ProcSsrc(static_cast<const char *>(data));
        return 0;
    case FERROCAST_MSG_HEARTBEAT_TIMEOUT:
        if (IRtspProtocolInstance *link = FindLink(session)) link->ProcHeartbeatTimeout();
        return 0;
    case 21: case 22: case 23: case 31: case 41: case 51: case 61: case 71: case 91:
        return 0;
    default:
        return -1;
    }
}

void IRtspProtocolInstance::ProcSsrc(const char *text) {
    if (!text) return;
    std::lock_guard<std::mutex> guard(m_headerLock);
    m_ssrc.Announce(text);
}

// Reports the closed connection with length 0. The callback is copied under the lock but called
// without it, so here it may call SetRecvDataCallBack. The pause handshake is not used, so the
// report arrives even while delivery is paused.
void IRtspProtocolInstance::ProcHeartbeatTimeout() {
    CommandDataCallBack callBack;
    void *user;
    {
        std::lock_guard<std::mutex> guard(m_headerLock);
        callBack = m_callBack;
        user = m_user;
    }
    if (!m_enabled || !callBack || m_stopped) return;
    try {
        callBack(user, m_header, 0, COMMAND_RECV_CLOSED);
    } catch (...) {
        SDK_LOG(SDK_LOG_ERROR, "[%d] rtsp proc_heartbeat_timeout pRtsp->SetReConnect Exception[syserr: %d]", m_session,
                errno);
    }
}

int32_t IRtspProtocolInstance::OnData(int32_t session, int32_t, int32_t, uint8_t *packet, uint32_t length) {
    IRtspProtocolInstance *link = FindLink(session);
    if (!link) return -1;
    if (link->m_stopped) return 0;
    link->EnterDelivery();
    // The earlier value is put back afterwards rather than cleared, so a delivery nested in
    // another link's delivery on this thread leaves the outer mark correct.
    const IRtspProtocolInstance *outer = t_delivering;
    t_delivering = link;
    link->ProcPacket(packet, length);
    t_delivering = outer;
    link->LeaveDelivery();
    return 0;
}

// The lock is held for the whole packet, so callback, SSRC filter and reassembly buffer cannot
// change midway.
void IRtspProtocolInstance::ProcPacket(uint8_t *packet, uint32_t length) {
    std::lock_guard<std::mutex> guard(m_headerLock);
    if (m_session < 0 || !packet) return;
    if (!m_ssrc.Accepts(m_transport == FERROCAST_TRANSPORT_MULTICAST, packet, length)) return;
    if (m_transport == FERROCAST_TRANSPORT_TCP_FRAMED) ProcTcpData(packet, length);
    else Deliver(packet, length);
}

// Called with the header lock held.
void IRtspProtocolInstance::Deliver(uint8_t *data, uint32_t length) {
    // Tested for each frame, so disabling or stopping takes effect even between two frames of one
    // packet.
    if (m_enabled && m_callBack && !m_stopped) m_callBack(m_user, data, length, COMMAND_RECV_DATA);
}

// Called with the header lock held.
void IRtspProtocolInstance::ProcTcpData(uint8_t *packet, uint32_t length) {
    if (!m_frames.HasBuffer()) return;
    if (!m_frames.Push(packet, length, &IRtspProtocolInstance::OnFrame, &IRtspProtocolInstance::OnFrameEvent, this)) {
        SDK_LOG(SDK_LOG_ERROR, "[%d] ProcTcpData buffer[size: %u B] overflow, it should not happen!!!", m_session,
                kRtspTcpBufferSize);
    }
}

// The data points into the reassembly buffer, which Push shifts and refills, so the receiver must
// use or copy it before returning.
void IRtspProtocolInstance::OnFrame(void *user, uint8_t *data, uint32_t length) {
    static_cast<IRtspProtocolInstance *>(user)->Deliver(data, length);
}

// Skipped bytes pause the reading for 1 ms.
void IRtspProtocolInstance::OnFrameEvent(void *user, CRtspFrameAssembler::Event event, uint32_t position,
                                         uint32_t buffered) {
    // Runs inside Push with the header lock held, so the sleep below also delays
    // SetRecvDataCallBack. For EVENT_NO_HEAD the kept bytes have already been moved, so the logged
    // addresses tell where the reading was, not what is there now.
    const IRtspProtocolInstance *self = static_cast<const IRtspProtocolInstance *>(user);
    if (event == CRtspFrameAssembler::EVENT_NO_HEAD) {
        const uint8_t *buffer = self->m_frames.Buffer();
        SDK_LOG(SDK_LOG_DEBUG,
                "[%d] ProcTcpData didn't find correct head till end at[%#08x] hpos[%u], wpos[%u] with buf[%#08x] "
                "len[%u]",
                self->m_session, ThisId(buffer + position), position, buffered, ThisId(buffer), buffered - position);
    }
    QPR_Sleep(1);
}

CMemoryPool &InstancePool() {
    static CMemoryPool pool(sizeof(IRtspProtocolInstance), 16, kRtspMaxSessions);
    return pool;
}

const COMMAND_INSTANCE_FUNCS kRtspInstanceFuncs = {CreateRtspProtocolInstance, DestroyRtspProtocolInstance,
                                                   IsRtspProtocolInstance};

}  // namespace

// Mode 6 matches the third row and gives multicast; mode 9 matches no row and gives UDP.
int32_t RtspTransportKind(uint32_t linkMode) {
    for (const KindRow &row : kKindRows)
        if (row.mode == linkMode) return row.kind;
    return FERROCAST_TRANSPORT_UDP;
}

// The pool hands out raw memory, so the object is constructed in place; if the constructor throws,
// the block goes back to the pool.
ICommandInterface *CreateRtspProtocolInstance() {
    void *block = InstancePool().Alloc(sizeof(IRtspProtocolInstance));
    if (!block) {
        SDK_LOG(SDK_LOG_ERROR, "CreateInstance failed");
        SetSdkLastError(kErrAlloc);
        return nullptr;
    }
    try {
        return new (block) IRtspProtocolInstance();
    } catch (...) {
        SDK_LOG(SDK_LOG_ERROR, "CreateInstance exception!!");
        InstancePool().Free(block, sizeof(IRtspProtocolInstance));
        SetSdkLastError(kErrAlloc);
        return nullptr;
    }
}

int32_t DestroyRtspProtocolInstance(ICommandInterface *pInstance) {
    IRtspProtocolInstance *link = dynamic_cast<IRtspProtocolInstance *>(pInstance);
    if (!link) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    // The destructor is called by hand because the memory belongs to the pool, not to the heap. It
    // neither stops the session nor clears the table slot, so CloseConnection must have run
    // before.
    link->~IRtspProtocolInstance();
    InstancePool().Free(link, sizeof(IRtspProtocolInstance));
    return 0;
}

// 0 means yes and -1 means no, also for null, so the result must not be used as a truth value.
int32_t IsRtspProtocolInstance(const ICommandInterface *pInstance) {
    return dynamic_cast<const IRtspProtocolInstance *>(pInstance) ? 0 : -1;
}

int32_t RegisterRtspProtocolInstanceType() {
    return RegisterCommandInstanceType(COMMAND_TYPE_RTSP, &kRtspInstanceFuncs);
}
