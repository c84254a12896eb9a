// The asynchronous command link: see VeyAsyncIOInstance.h.
//
// Memory that a posted operation writes into or sends from always belongs to
// the link and stays untouched until the operation's completion has run:
//   - requests are copied into the send area; a request takes a place there
//     that no send still in flight covers (a request waits for such a place);
//   - a reply is received into the link's own header area and, for content,
//     into the receive area or a buffer the link owns; it reaches the caller's
//     buffer only after its receive completed. A reply read that times out
//     leaves its receive pending in link memory, and the link refuses a new
//     receive until that one has completed.
//
// Locks: the socket lock guards the socket, posting and closing (so that no
// operation is ever posted on a closed, possibly reused, descriptor); the send
// lock guards the send area and its in-flight records; the state lock guards
// the outstanding-operation count, the callback, the reply state and the
// receive-chain flags. Order: send lock, socket lock, state lock. No lock is
// held while the receive callback runs.
#include "base/protocol/VeyAsyncIOInstance.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "QprAsyncIO.h"
#include "QprSocket.h"
#include "QprUtil.h"
#include "base/common/MemoryPool.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/AsyncIOQueue.h"
#include "base/protocol/CommandFactory.h"
#include "base/protocol/CommandProtocol.h"
#include "base/protocol/FramedPacketBuffer.h"
#include "base/sdklog/SdkLog.h"

namespace {

using Clock = std::chrono::steady_clock;

// Kinds of the operation records.
enum AsyncOpKind : int32_t {
    ASYNC_OP_REPLY = 0,   // reply read
    ASYNC_OP_STREAM = 1,  // raw stream
    ASYNC_OP_FRAMED = 2,  // length-prefixed packets
    ASYNC_OP_SEND = 3,
    ASYNC_OP_PUSH = 4,  // push heart link, raw
};

// Error codes without a name in the public header.
constexpr SdkErrorCode kErrBufferTooSmall = 43;
constexpr SdkErrorCode kErrCreateSocket = 44;
constexpr SdkErrorCode kErrJoinMultiCast = 70;
constexpr SdkErrorCode kErrBindSocket = 72;

// Requests that may be in flight at once (each holds its range of the send area).
constexpr uint32_t kSendRecords = 32;
// How long a request waits for its place in the send area.
constexpr int32_t kSendPlaceWaitMs = 5000;

// Commands whose links carry a raw stream after the start reply.
bool IsRawStreamCommand(uint32_t command) {
    return (command >= CMD_REALPLAY && command <= 0x30005) || (command >= CMD_ZERO_REALPLAY && command <= 0x130003) ||
           command == CMD_PASSIVEDECODE_START;
}

uint32_t ThisId(const void *p) { return (uint32_t)(uintptr_t)p; }

class IVeyAsyncIOInstance;

// The context of one posted operation.
struct AsyncOperation {
    int32_t kind = ASYNC_OP_REPLY;
    IVeyAsyncIOInstance *owner = nullptr;
    uint8_t *dest = nullptr;  // receive destination (reply reads)
    uint32_t wanted = 0;      // reply reads: bytes asked for; sends: request length
    uint32_t done = 0;        // reply reads: bytes received so far
    uint32_t offset = 0;      // sends: place in the send area
    bool inFlight = false;    // sends: the place is taken
};

class IVeyAsyncIOInstance final : public ICommandInterface {
public:
    IVeyAsyncIOInstance();
    ~IVeyAsyncIOInstance() override;
    IVeyAsyncIOInstance(const IVeyAsyncIOInstance &) = delete;
    IVeyAsyncIOInstance &operator=(const IVeyAsyncIOInstance &) = delete;

    int32_t OpenConnection(const COMMAND_LINK_PARAM *pParam) override;
    int32_t SendHeaderWithRecv(uint32_t dwCommand, const COMMAND_SEND_BUF *pSend, COMMAND_RECV_BUF *pRecv) override;
    int32_t SetLinkParam(const COMMAND_LINK_PARAM *pParam) override;
    int32_t SendHeaderWithoutRecv(uint32_t dwCommand, const COMMAND_SEND_BUF *pSend) override;
    int32_t SendContentWithRecv(const COMMAND_SEND_BUF *, COMMAND_RECV_BUF *) override { return COMMAND_NOT_OFFERED; }
    int32_t SendContentWithoutRecv(const COMMAND_SEND_BUF *pSend, int32_t nTimeOutMs) override;
    int32_t SetRecvDataCallBack(CommandDataCallBack fnCallBack, void *pUser) override;
    int32_t DestroySocket() override;
    int32_t CloseConnection() override;
    int32_t EnlargeSocketBuffer(uint32_t nSendFactor, uint32_t nRecvFactor) override;
    int32_t ReduceSocketBuffer(uint32_t nSendDivisor, uint32_t nRecvDivisor) override;
    int32_t SetRecvTimeOut(uint32_t nTimeOutMs) override {
        m_recvTimeOut = nTimeOutMs;  // kept only: receives on this link have no time limit
        return 0;
    }
    int32_t AbandonDataInSocketBuffer() override { return COMMAND_NOT_OFFERED; }
    int32_t CallBackContrl(int32_t nFlag) override;
    int32_t EnableCallBack(int32_t nFlag) override;
    int32_t OpenConnectionBySocket(const COMMAND_LINK_PARAM *pParam, QPR_SOCK_T sock, CommandDataCallBack fnCallBack,
                                   void *pUser) override;

    static void OnCompletion(uint32_t error, uint32_t bytes, void *context);

private:
    enum ReplyState { REPLY_IDLE, REPLY_PENDING, REPLY_DONE, REPLY_FAILED, REPLY_CLOSED, REPLY_TIMEOUT };

    int32_t Socket() const { return m_socket.load(std::memory_order_relaxed); }
    int32_t CreateConnectedSocket(QPR_SOCK_T *out);
    int32_t BindToQueue();
    void ShutSocket();
    int32_t ResizeSocketBuffer(uint32_t sendFactor, uint32_t recvFactor, bool divide);

    int32_t PostRequest(const CommandHeaderInput *header, uint32_t headerLength, const uint8_t *content,
                        uint32_t contentLength, int32_t waitMs);
    AsyncOperation *TakeSendPlace(uint32_t length, uint32_t *offset);
    bool PostReceive(int32_t kind, uint8_t *dest, uint32_t length);

    bool ReceivePathFree();
    int32_t ReadReply(COMMAND_RECV_BUF *pRecv);
    ReplyState ReceiveForReply(uint8_t *dest, uint32_t length, Clock::time_point deadline);

    void Dispatch(AsyncOperation *op, uint32_t error, uint32_t bytes);
    void OnReply(uint32_t error, uint32_t bytes);
    void OnRaw(int32_t kind, uint32_t error, uint32_t bytes);
    void OnFramed(uint32_t error, uint32_t bytes);
    void OnSent(AsyncOperation *op);
    bool PostNextFramed();
    static void DeliverPacket(void *user, uint8_t *packet, uint32_t total);
    void Deliver(void *data, uint32_t length, int32_t status);
    void EndReceiving();
    void ReleaseOutstanding();
    void FreeReceiveBuffers();

    // Socket and queue binding.
    std::atomic<int32_t> m_socket{QPR_INVALID_SOCKET};
    std::mutex m_socketLock;
    QPR_HANDLE m_queue = nullptr;
    std::atomic<bool> m_closing{false};
    bool m_ipv6 = false;

    COMMAND_LINK_PARAM m_linkParam{};
    uint32_t m_recvTimeOut = 5000;
    std::atomic<bool> m_enableCallBack{true};

    // Guarded by m_stateLock.
    std::mutex m_stateLock;
    std::condition_variable m_stateCv;
    CommandDataCallBack m_callback = nullptr;
    void *m_user = nullptr;
    int32_t m_outstanding = 0;     // posted operations whose completion has not finished
    int32_t m_delivering = 0;      // callbacks running now
    bool m_recvBusy = false;       // a receive is outstanding (one at a time)
    bool m_receiving = false;      // CallBackContrl(1) started the receive chain
    ReplyState m_replyState = REPLY_IDLE;
    bool m_replyAbandoned = false;  // the reply read gave up waiting

    // Receive side (touched by one receive chain at a time).
    AsyncOperation m_recvOp;
    uint8_t m_replyHead[kReplyHeaderLen];
    uint8_t *m_replyHeap = nullptr;  // content buffer of a reply receive that was given up
    CFramedPacketBuffer m_packets;   // framed packets: the receive area or the large buffer

    // Send side, guarded by m_sendLock.
    std::mutex m_sendLock;
    std::condition_variable m_sendCv;
    AsyncOperation m_sendOps[kSendRecords];
    uint32_t m_writeOffset = 0;

    alignas(16) uint8_t m_recvArea[kAsyncRecvAreaSize];
    alignas(16) uint8_t m_sendArea[kAsyncSendAreaSize];
};

IVeyAsyncIOInstance::IVeyAsyncIOInstance() : m_packets(m_recvArea, kAsyncRecvAreaSize, kAsyncLargePacketSize) {
    m_recvOp.owner = this;
    for (AsyncOperation &op : m_sendOps) {
        op.kind = ASYNC_OP_SEND;
        op.owner = this;
    }
}

IVeyAsyncIOInstance::~IVeyAsyncIOInstance() {
    // No completion may outlive the object.
    CloseConnection();
    FreeReceiveBuffers();
}

// ---- opening ---------------------------------------------------------------------------------

int32_t IVeyAsyncIOInstance::OpenConnection(const COMMAND_LINK_PARAM *pParam) {
    if (!pParam) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (Socket() != QPR_INVALID_SOCKET || m_closing.load()) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    GlobalCtrl *ctrl = GetGlobalCtrl();
    m_linkParam = *pParam;
    if (m_linkParam.nConnectTimeOut == 0) ctrl->GetConnectTime(&m_linkParam.nConnectTimeOut, nullptr);
    const bool bindOn = ctrl->IsBindEnabled() == 0;
    if (bindOn && m_linkParam.struBindAddr.family == 0) {
        if (m_linkParam.struDevAddr.family == QPR_AF_INET) {
            uint32_t local = 0;
            ctrl->GetValidIPv4(&local);
            QPR_MakeAddr4ByInt(QPR_Htonl(local), 0, &m_linkParam.struBindAddr);
        } else {
            uint8_t local[16] = {};
            ctrl->GetValidIPv6(local);
            QPR_MakeAddr6ByBytes(local, 0, &m_linkParam.struBindAddr);
        }
    }
    if (m_linkParam.nLinkMode > COMMAND_LINK_RTP_UDP) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    QPR_SOCK_T sock = QPR_INVALID_SOCKET;
    int32_t error = CreateConnectedSocket(&sock);
    if (error != NET_VIG_NOERROR) {
        SetSdkLastError(error);
        return -1;
    }
    {
        std::lock_guard<std::mutex> lk(m_socketLock);
        m_socket.store(sock);
    }
    if (BindToQueue() != 0) {
        CloseConnection();
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    return 0;
}

// Creates the socket of the link mode, binds it and connects it. Returns 0
// or the error code; no socket is left open on failure.
int32_t IVeyAsyncIOInstance::CreateConnectedSocket(QPR_SOCK_T *out) {
    const COMMAND_LINK_PARAM &p = m_linkParam;
    m_ipv6 = p.struDevAddr.family == QPR_AF_INET6;
    const int32_t family = m_ipv6 ? QPR_AF_INET6 : QPR_AF_INET;
    const bool tcp = p.nLinkMode == COMMAND_LINK_TCP;
    QPR_SOCK_T sock = QPR_CreateSocket(family, tcp ? QPR_SOCK_STREAM : QPR_SOCK_DGRAM, 0);
    if (sock < 0) {
        SDK_DEBUG("private[0x%x] create socket failed, family[%d] mode[%u] [syserr:%d]", ThisId(this), family,
                  p.nLinkMode, (int32_t)QPR_GetSystemLastError());
        return kErrCreateSocket;
    }
    QPR_SetReuseAddr(sock, 1);
    GlobalCtrl *ctrl = GetGlobalCtrl();
    int32_t error = NET_VIG_NOERROR;
    if (tcp) {
        int32_t environment = 0;
        ctrl->GetNetworkEnvironment(&environment);
        QPR_SetNoDelay(sock, environment == 0 ? 1 : 0);
        QPR_LingerOn(sock, 0);
    }
    if (p.nLinkMode == COMMAND_LINK_MCAST) {
        // Multicast datagrams are addressed to the group: the socket takes the
        // any-address of the bind family on the bind port, and the bind address
        // names the interface that joins the group.
        QPR_ADDR_T any{};
        QPR_MakeAddrByString(p.struBindAddr.family == QPR_AF_INET6 ? QPR_AF_INET6 : QPR_AF_INET, nullptr,
                             QPR_GetAddrPort(&p.struBindAddr), &any);
        if (QPR_Bind(sock, &any) != 0) {
            SDK_DEBUG("private[0x%x] bind[%s:%d] before join multi-cast group failed[syserr:%d]", ThisId(this),
                      QPR_GetAddrString(&any), QPR_GetAddrPort(&any), (int32_t)QPR_GetSystemLastError());
            error = kErrBindSocket;
        } else if (QPR_JoinMultiCastGroup(sock, &p.struBindAddr, &p.struMCastAddr) != 0) {
            SDK_DEBUG("private[0x%x] join multi-cast group[%s:%d] failed[syserr:%d]", ThisId(this),
                      QPR_GetAddrString(&p.struMCastAddr), QPR_GetAddrPort(&p.struMCastAddr),
                      (int32_t)QPR_GetSystemLastError());
            error = kErrJoinMultiCast;
        }
    } else if (ctrl->IsBindEnabled() == 0 && p.struBindAddr.family != 0 && QPR_Bind(sock, &p.struBindAddr) != 0) {
        SDK_DEBUG("private[0x%x] bind[%s:%d] failed[syserr:%d]", ThisId(this), QPR_GetAddrString(&p.struBindAddr),
                  QPR_GetAddrPort(&p.struBindAddr), (int32_t)QPR_GetSystemLastError());
        error = kErrBindSocket;
    }
    const bool push = (p.nPushFlag & 0xFF) != 0;
    if (error == NET_VIG_NOERROR && !push && p.nLinkMode != COMMAND_LINK_MCAST) {
        if (QPR_ConnectWithTimeOut(sock, &p.struDevAddr, (int32_t)p.nConnectTimeOut) != 0) {
            SDK_DEBUG("private[0x%x] connect[%s:%d] cmd[0x%x]failed[syserr:%d]", ThisId(this),
                      QPR_GetAddrString(&p.struDevAddr), QPR_GetAddrPort(&p.struDevAddr), p.nCommand,
                      (int32_t)QPR_GetSystemLastError());
            error = NET_VIG_NETWORK_FAIL_CONNECT;
        } else if (p.nCommand != CMD_KEEPALIVE) {
            SDK_INFO("private[0x%x] connect[%s:%d] cmd[0x%x]", ThisId(this), QPR_GetAddrString(&p.struDevAddr),
                     QPR_GetAddrPort(&p.struDevAddr), p.nCommand);
        }
    }
    if (error != NET_VIG_NOERROR) {
        QPR_CloseSocket(sock, 0);
        return error;
    }
    *out = sock;
    return NET_VIG_NOERROR;
}

int32_t IVeyAsyncIOInstance::BindToQueue() {
    QPR_HANDLE queue = GetSdkAsyncIOQueue();
    if (!queue) {
        SDK_DEBUG("------BindInstanceToAsyncIO failed!m_hAsyncIO is null");
        return -1;
    }
    std::lock_guard<std::mutex> lk(m_socketLock);
    if (QPR_AsyncIO_BindIOHandleToQueue(Socket(), queue) != 0) {
        SDK_DEBUG("--------QPR_AsyncIO_BindIOHandleToQueue failed!");
        return -1;
    }
    m_queue = queue;
    SDK_INFO("-----BindInstanceToAsyncIO success");
    return 0;
}

int32_t IVeyAsyncIOInstance::OpenConnectionBySocket(const COMMAND_LINK_PARAM *pParam, QPR_SOCK_T sock,
                                                    CommandDataCallBack fnCallBack, void *pUser) {
    if (!pParam || sock < 0) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (Socket() != QPR_INVALID_SOCKET || m_closing.load()) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    m_linkParam = *pParam;
    if (m_linkParam.struDevAddr.family == QPR_AF_INET || m_linkParam.struDevAddr.family == QPR_AF_INET6) {
        m_ipv6 = m_linkParam.struDevAddr.family == QPR_AF_INET6;
    } else {
        QPR_ADDR_T local{};
        m_ipv6 = QPR_GetSocketAddr(sock, &local, nullptr) == 0 && local.family == QPR_AF_INET6;
    }
    {
        std::lock_guard<std::mutex> lk(m_socketLock);
        m_socket.store(sock);
    }
    if (BindToQueue() != 0) {
        CloseConnection();
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    return SetRecvDataCallBack(fnCallBack, pUser);
}

int32_t IVeyAsyncIOInstance::SetLinkParam(const COMMAND_LINK_PARAM *pParam) {
    if (!pParam) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    m_linkParam = *pParam;
    return 0;
}

// ---- sending ---------------------------------------------------------------------------------

int32_t IVeyAsyncIOInstance::SendHeaderWithoutRecv(uint32_t dwCommand, const COMMAND_SEND_BUF *pSend) {
    const bool hasContent = pSend && pSend->pBuf && pSend->len > 0;
    const uint8_t *content = hasContent ? static_cast<const uint8_t *>(pSend->pBuf) : nullptr;
    const uint32_t contentLength = hasContent ? pSend->len : 0;

    CommandHeaderInput header{};
    header.command = dwCommand;
    header.deviceVersion = m_linkParam.nDevVersion;
    header.userId = m_linkParam.nUserId;
    header.clientVersion = m_linkParam.nClientVersion;
    header.ipv6 = m_ipv6;
    header.push = (m_linkParam.nPushFlag & 0xFF) != 0;
    FillCommandClientAddress(&header);
    const uint32_t headerLength = CommandHeaderLength(ChooseCommandHeaderForm(dwCommand, header.ipv6, header.push));
    return PostRequest(&header, headerLength, content, contentLength, kSendPlaceWaitMs);
}

int32_t IVeyAsyncIOInstance::SendContentWithoutRecv(const COMMAND_SEND_BUF *pSend, int32_t nTimeOutMs) {
    if (!pSend) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (!pSend->pBuf || pSend->len == 0) return 0;
    return PostRequest(nullptr, 0, static_cast<const uint8_t *>(pSend->pBuf), pSend->len, nTimeOutMs);
}

// Finds a place for `length` bytes at the write offset (or at the start of
// the area when the request would pass its end) that no send in flight covers,
// and a free record. Under the send lock.
AsyncOperation *IVeyAsyncIOInstance::TakeSendPlace(uint32_t length, uint32_t *offset) {
    const uint32_t start = m_writeOffset + length > kAsyncMaxRequestSize ? 0 : m_writeOffset;
    AsyncOperation *vacant = nullptr;
    for (AsyncOperation &op : m_sendOps) {
        if (!op.inFlight) {
            if (!vacant) vacant = &op;
            continue;
        }
        if (start < op.offset + op.wanted && op.offset < start + length) return nullptr;
    }
    *offset = start;
    return vacant;
}

// Copies the request (a header built from `header` when headerLength is not
// 0, then the content) into the send area and posts it as one send.
int32_t IVeyAsyncIOInstance::PostRequest(const CommandHeaderInput *header, uint32_t headerLength,
                                         const uint8_t *content, uint32_t contentLength, int32_t waitMs) {
    const uint64_t total = (uint64_t)headerLength + contentLength;
    if (total > kAsyncMaxRequestSize) {
        SDK_ERROR("AsyncIOPostSend request of %llu bytes does not fit the send area, m_CommandSocket:%d",
                  (unsigned long long)total, Socket());
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    const uint32_t length = (uint32_t)total;
    std::unique_lock<std::mutex> lk(m_sendLock);
    uint32_t offset = 0;
    AsyncOperation *op = nullptr;
    auto ready = [&] {
        if (m_closing.load()) return true;
        op = TakeSendPlace(length, &offset);
        return op != nullptr;
    };
    if (waitMs < 0)
        m_sendCv.wait(lk, ready);
    else
        m_sendCv.wait_for(lk, std::chrono::milliseconds(waitMs), ready);
    if (m_closing.load() || Socket() == QPR_INVALID_SOCKET) {
        SetSdkLastError(NET_VIG_NETWORK_SEND_ERROR);
        return -1;
    }
    if (!op) {
        SDK_ERROR("AsyncIOPostSend no room in the send area within %d ms, m_CommandSocket:%d", waitMs, Socket());
        SetSdkLastError(NET_VIG_NETWORK_SEND_ERROR);
        return -1;
    }
    uint8_t *place = m_sendArea + offset;
    if (headerLength > 0 && BuildCommandRequestHeader(*header, contentLength, place, headerLength) != headerLength) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (contentLength > 0) memcpy(place + headerLength, content, contentLength);
    op->offset = offset;
    op->wanted = length;
    op->inFlight = true;

    SDK_INFO("AsyncIOPostSend m_CommandSocket:%d", Socket());
    int32_t posted = -1;
    {
        std::lock_guard<std::mutex> sl(m_socketLock);
        if (!m_closing.load() && Socket() != QPR_INVALID_SOCKET) {
            {
                std::lock_guard<std::mutex> st(m_stateLock);
                ++m_outstanding;
            }
            posted = QPR_AsyncIO_Send(Socket(), place, length, op, OnCompletion);
            if (posted != 0) ReleaseOutstanding();
        }
    }
    if (posted != 0) {
        SDK_DEBUG("QPR_AsyncIO_Send failed! SysError:%d", (int32_t)QPR_GetSystemLastError());
        op->inFlight = false;
        SetSdkLastError(NET_VIG_NETWORK_SEND_ERROR);
        return -1;
    }
    m_writeOffset = offset + length;
    return 0;
}

void IVeyAsyncIOInstance::OnSent(AsyncOperation *op) {
    std::lock_guard<std::mutex> lk(m_sendLock);
    op->inFlight = false;
    m_sendCv.notify_all();
}

// Posts one receive on the link's socket; false when the link is closed or
// the post fails.
bool IVeyAsyncIOInstance::PostReceive(int32_t kind, uint8_t *dest, uint32_t length) {
    std::lock_guard<std::mutex> sl(m_socketLock);
    if (m_closing.load() || Socket() == QPR_INVALID_SOCKET) return false;
    m_recvOp.kind = kind;
    {
        std::lock_guard<std::mutex> st(m_stateLock);
        ++m_outstanding;
    }
    if (QPR_AsyncIO_Recv(Socket(), dest, length, &m_recvOp, OnCompletion) != 0) {
        ReleaseOutstanding();
        return false;
    }
    return true;
}

// ---- replies ---------------------------------------------------------------------------------

int32_t IVeyAsyncIOInstance::SendHeaderWithRecv(uint32_t dwCommand, const COMMAND_SEND_BUF *pSend,
                                                COMMAND_RECV_BUF *pRecv) {
    if (!pRecv) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (!ReceivePathFree()) return -1;  // a request whose reply cannot be read is not sent
    if (SendHeaderWithoutRecv(dwCommand, pSend) != 0) {
        SetSdkLastError(NET_VIG_NETWORK_SEND_ERROR);
        return -1;
    }
    return ReadReply(pRecv);
}

// Receives `length` bytes into link memory for a reply read and waits for
// them until the deadline.
IVeyAsyncIOInstance::ReplyState IVeyAsyncIOInstance::ReceiveForReply(uint8_t *dest, uint32_t length,
                                                                      Clock::time_point deadline) {
    {
        std::lock_guard<std::mutex> st(m_stateLock);
        m_replyState = REPLY_PENDING;
        m_replyAbandoned = false;
        m_recvBusy = true;
    }
    m_recvOp.dest = dest;
    m_recvOp.wanted = length;
    m_recvOp.done = 0;
    if (!PostReceive(ASYNC_OP_REPLY, dest, length)) {
        std::lock_guard<std::mutex> st(m_stateLock);
        m_replyState = REPLY_IDLE;
        m_recvBusy = false;
        return REPLY_FAILED;
    }
    std::unique_lock<std::mutex> lk(m_stateLock);
    if (!m_stateCv.wait_until(lk, deadline, [this] { return m_replyState != REPLY_PENDING; })) {
        // The receive stays posted into link memory and ends on its own.
        m_replyAbandoned = true;
        return REPLY_TIMEOUT;
    }
    ReplyState result = m_replyState;
    m_replyState = REPLY_IDLE;
    return result;
}

// A reply can be read only while no other receive is outstanding: it could
// not be told apart from data of the running receive chain, or from the late
// rest of a reply that was given up.
bool IVeyAsyncIOInstance::ReceivePathFree() {
    std::lock_guard<std::mutex> st(m_stateLock);
    if (m_recvBusy || m_receiving) {
        SDK_ERROR("[%d] reply read refused: a receive is still outstanding", Socket());
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return false;
    }
    return true;
}

int32_t IVeyAsyncIOInstance::ReadReply(COMMAND_RECV_BUF *pRecv) {
    pRecv->nDvrStatus = 0;
    const uint32_t waitMs = pRecv->nTimeOut ? pRecv->nTimeOut : kAsyncDefaultReplyWaitMs;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    if (!ReceivePathFree()) return -1;
    free(m_replyHeap);
    m_replyHeap = nullptr;

    ReplyState state = ReceiveForReply(m_replyHead, kReplyHeaderLen, deadline);
    if (state == REPLY_TIMEOUT) {
        SDK_ERROR("Recv dvr command timeout!");
        SetSdkLastError(NET_VIG_NETWORK_RECV_TIMEOUT);
        return -1;
    }
    if (state != REPLY_DONE) {
        SDK_ERROR("Recv command failed!");
        SetSdkLastError(NET_VIG_NETWORK_RECV_ERROR);
        return -1;
    }
    pRecv->nActualRecvBytes = kReplyHeaderLen;
    CommandReplyInfo info{};
    const int32_t parsed = ParseCommandReplyHeader(m_replyHead, pRecv->bHostOrder != 0, &info);
    pRecv->nDvrStatus = info.status;
    pRecv->nValue = info.value;
    if (parsed != NET_VIG_NOERROR) {
        SDK_ERROR("[%d] reply total length[%u] is shorter than its header", Socket(), info.totalLength);
        SetSdkLastError(parsed);
        return -1;
    }
    ConvertCommandStatusToErrorCode(info.status);

    const uint32_t length = info.contentLength;
    if (length > 0) {
        pRecv->nActualRecvBytes = length;
        if (pRecv->pBuf && pRecv->len < length) {
            SDK_ERROR("[%d] DoRealContentRecv no enough ,need length[%u] length[%d]", Socket(), length,
                      (int32_t)pRecv->len);
            SetSdkLastError(kErrBufferTooSmall);
            return -1;
        }
        if (!pRecv->pBuf && length > CommandReplyContentLimit(m_linkParam.nCommand)) {
            SDK_ERROR("[%d] ContentRecv len[%u] is too large, limit[%u]", Socket(), length,
                      CommandReplyContentLimit(m_linkParam.nCommand));
            SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
            return -1;
        }
        // The content is received into link memory: the caller's buffer is
        // filled only once the receive has completed.
        uint8_t *owned = nullptr;
        uint8_t *dest = m_recvArea;
        if (!pRecv->pBuf || length > kAsyncRecvAreaSize) {
            owned = static_cast<uint8_t *>(malloc(length));
            if (!owned) {
                SDK_ERROR("[%d] ContentRecv alloc memory[%u] failed", Socket(), length);
                SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
                return -1;
            }
            dest = owned;
        }
        state = ReceiveForReply(dest, length, deadline);
        if (state != REPLY_DONE) {
            if (state == REPLY_TIMEOUT) {
                SDK_DEBUG("Recv reply content timeout!");
                m_replyHeap = owned;  // still written by the pending receive
                SetSdkLastError(NET_VIG_NETWORK_RECV_TIMEOUT);
            } else {
                SDK_DEBUG("Recv reply content failed!");
                free(owned);
                SetSdkLastError(NET_VIG_NETWORK_RECV_ERROR);
            }
            return -1;
        }
        if (pRecv->pBuf) {
            memcpy(pRecv->pBuf, dest, length);
            free(owned);
        } else {
            pRecv->pBuf = owned;
            pRecv->len = length;
        }
    }
    return info.status == kReplyStatusOk ? 0 : -1;
}

void IVeyAsyncIOInstance::OnReply(uint32_t error, uint32_t bytes) {
    ReplyState result;
    if (error != 0) {
        if (!m_closing.load())
            SDK_ERROR("RecvCommandData recv op failed, nErrorCode[%d], system error is[%d]!", (int32_t)error,
                      (int32_t)error);
        result = REPLY_FAILED;
    } else if (bytes == 0) {
        result = REPLY_CLOSED;
    } else {
        m_recvOp.done += bytes;
        if (m_recvOp.done >= m_recvOp.wanted) {
            result = REPLY_DONE;
        } else {
            bool abandoned;
            {
                std::lock_guard<std::mutex> st(m_stateLock);
                abandoned = m_replyAbandoned;
            }
            if (!abandoned && PostReceive(ASYNC_OP_REPLY, m_recvOp.dest + m_recvOp.done,
                                          m_recvOp.wanted - m_recvOp.done))
                return;
            result = REPLY_FAILED;
        }
    }
    std::lock_guard<std::mutex> st(m_stateLock);
    m_replyState = m_replyAbandoned ? REPLY_IDLE : result;
    m_recvBusy = false;
    m_stateCv.notify_all();
}

// ---- receiving -------------------------------------------------------------------------------

int32_t IVeyAsyncIOInstance::CallBackContrl(int32_t nFlag) {
    if (nFlag == 0) return 0;  // nothing to pause: delivery follows the posted receives
    {
        std::lock_guard<std::mutex> st(m_stateLock);
        if (m_receiving) return 0;
        if (m_recvBusy) {
            SDK_ERROR("[%d] CallBackContrl refused: a reply receive is still outstanding", Socket());
            SetSdkLastError(NET_VIG_ORDER_ERROR);
            return -1;
        }
        m_recvBusy = true;
        m_receiving = true;
    }
    const uint32_t command = m_linkParam.nCommand;
    bool posted;
    if (IsRawStreamCommand(command) || command == CMD_PUSH_HEARTLINK) {
        posted = PostReceive(command == CMD_PUSH_HEARTLINK ? ASYNC_OP_PUSH : ASYNC_OP_STREAM, m_recvArea,
                             kAsyncRecvAreaSize);
    } else {
        m_packets.Restart();
        posted = PostReceive(ASYNC_OP_FRAMED, m_packets.Buffer(), m_packets.Size());
    }
    if (!posted) {
        {
            std::lock_guard<std::mutex> st(m_stateLock);
            m_recvBusy = false;
            m_receiving = false;
        }
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    return 0;
}

int32_t IVeyAsyncIOInstance::EnableCallBack(int32_t nFlag) {
    SDK_INFO("EnableCallBack m_CommandSocket[%d] m_bEnableCallBack[%d]!", Socket(), m_enableCallBack.load() ? 1 : 0);
    m_enableCallBack.store(nFlag != 0);
    return 0;
}

int32_t IVeyAsyncIOInstance::SetRecvDataCallBack(CommandDataCallBack fnCallBack, void *pUser) {
    std::unique_lock<std::mutex> lk(m_stateLock);
    m_callback = fnCallBack;
    m_user = pUser;
    if (!fnCallBack && !pUser) {
        // Once closing, every outstanding completion is about to end: wait for
        // all of them. On a live link a receive may stay posted for good, so
        // wait only for callbacks that are running with the old function.
        if (m_closing.load())
            m_stateCv.wait(lk, [this] { return m_outstanding == 0; });
        else
            m_stateCv.wait(lk, [this] { return m_delivering == 0; });
    }
    return 0;
}

void IVeyAsyncIOInstance::Deliver(void *data, uint32_t length, int32_t status) {
    CommandDataCallBack callback;
    void *user;
    bool enabled;
    {
        std::lock_guard<std::mutex> st(m_stateLock);
        callback = m_callback;
        user = m_user;
        enabled = m_enableCallBack.load();
        if (callback && enabled) ++m_delivering;
    }
    if (!callback || !enabled) {
        SDK_INFO("CallRecvDataCBFunc m_CommandSocket[%d] m_bEnableCallBack[%d]!", Socket(), enabled ? 1 : 0);
        return;
    }
    callback(user, data, length, status);
    std::lock_guard<std::mutex> st(m_stateLock);
    if (--m_delivering == 0) m_stateCv.notify_all();
}

void IVeyAsyncIOInstance::EndReceiving() {
    std::lock_guard<std::mutex> st(m_stateLock);
    m_recvBusy = false;
}

void IVeyAsyncIOInstance::OnRaw(int32_t kind, uint32_t error, uint32_t bytes) {
    if (error != 0) {
        if (!m_closing.load()) {
            if (kind == ASYNC_OP_STREAM) {
                SDK_DEBUG("sokcet error[%d], m_CommandSocket[%d]nErrorCode[%d]!", (int32_t)error, Socket(),
                          (int32_t)error);
            } else {
                SDK_ERROR("sokcet error!");
                SetSdkLastError(COMMAND_RECV_CLOSED);
            }
            Deliver(m_recvArea, bytes, COMMAND_RECV_CLOSED);
        }
        EndReceiving();
        return;
    }
    if (bytes == 0) {
        if (!m_closing.load()) {
            if (kind == ASYNC_OP_STREAM) {
                SDK_DEBUG("recv error[%d]!", Socket());
            } else {
                SDK_DEBUG("recv error!");
                SetSdkLastError(NET_VIG_NETWORK_RECV_ERROR);
            }
            Deliver(m_recvArea, 0, COMMAND_RECV_FAILED);
        }
        EndReceiving();
        return;
    }
    Deliver(m_recvArea, bytes, COMMAND_RECV_DATA);
    if (!PostReceive(kind, m_recvArea, kAsyncRecvAreaSize)) {
        if (!m_closing.load()) Deliver(m_recvArea, 0, COMMAND_RECV_FAILED);
        EndReceiving();
    }
}

void IVeyAsyncIOInstance::OnFramed(uint32_t error, uint32_t bytes) {
    if (error != 0 || bytes == 0) {
        if (!m_closing.load()) {
            if (error != 0)
                SDK_DEBUG("sokcet error[%d], m_CommandSocket[%d]nErrorCode[%d]!", (int32_t)error, Socket(),
                          (int32_t)error);
            Deliver(m_packets.Unparsed(), m_packets.UnparsedLength(),
                    error != 0 ? COMMAND_RECV_CLOSED : COMMAND_RECV_FAILED);
        }
        EndReceiving();
        return;
    }
    // Every complete packet, in order, straight from the buffer.
    if (!m_packets.Received(bytes, &IVeyAsyncIOInstance::DeliverPacket, this)) {
        SDK_ERROR("framed packet length[%u] cannot be received, m_CommandSocket[%d]!",
                  LoadBE32(m_packets.Unparsed()), Socket());
        Deliver(m_packets.Unparsed(), m_packets.UnparsedLength(), COMMAND_RECV_FAILED);
        EndReceiving();
        return;
    }
    if (!PostNextFramed()) EndReceiving();
}

void IVeyAsyncIOInstance::DeliverPacket(void *user, uint8_t *packet, uint32_t total) {
    static_cast<IVeyAsyncIOInstance *>(user)->Deliver(packet, total, COMMAND_RECV_DATA);
}

// Makes room behind the received data for the rest of the current packet and
// posts the next receive of framed packets.
bool IVeyAsyncIOInstance::PostNextFramed() {
    switch (m_packets.Prepare()) {
        case CFramedPacketBuffer::NO_MEMORY:
            SDK_INFO("Copy data to the begin of recvbuf!");
            SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
            if (!m_closing.load()) Deliver(m_packets.Unparsed(), m_packets.UnparsedLength(), COMMAND_RECV_NO_MEMORY);
            return false;
        case CFramedPacketBuffer::MOVED:
            SDK_INFO("Copy data to the begin of recvbuf!");
            break;
        case CFramedPacketBuffer::PREPARED:
            break;
    }
    if (PostReceive(ASYNC_OP_FRAMED, m_packets.Room(), m_packets.RoomSize())) return true;
    if (!m_closing.load()) Deliver(m_packets.Unparsed(), m_packets.UnparsedLength(), COMMAND_RECV_FAILED);
    return false;
}

void IVeyAsyncIOInstance::OnCompletion(uint32_t error, uint32_t bytes, void *context) {
    AsyncOperation *op = static_cast<AsyncOperation *>(context);
    op->owner->Dispatch(op, error, bytes);
}

void IVeyAsyncIOInstance::Dispatch(AsyncOperation *op, uint32_t error, uint32_t bytes) {
    switch (op->kind) {
        case ASYNC_OP_REPLY:
            OnReply(error, bytes);
            break;
        case ASYNC_OP_STREAM:
        case ASYNC_OP_PUSH:
            OnRaw(op->kind, error, bytes);
            break;
        case ASYNC_OP_FRAMED:
            OnFramed(error, bytes);
            break;
        case ASYNC_OP_SEND:
            OnSent(op);
            break;
        default:
            SDK_DEBUG("unkown io optype!\n");
            break;
    }
    ReleaseOutstanding();  // last: the link may be gone once the count is 0
}

void IVeyAsyncIOInstance::ReleaseOutstanding() {
    std::lock_guard<std::mutex> st(m_stateLock);
    if (--m_outstanding == 0) m_stateCv.notify_all();
}

// ---- closing ---------------------------------------------------------------------------------

// Marks the link closing, unbinds the socket (its pending operations complete
// with the abort code, which the closing flag silences) and closes it.
void IVeyAsyncIOInstance::ShutSocket() {
    {
        std::lock_guard<std::mutex> sl(m_socketLock);
        if (m_closing.exchange(true)) return;
        const QPR_SOCK_T sock = Socket();
        if (sock != QPR_INVALID_SOCKET) {
            if (m_linkParam.nLinkMode == COMMAND_LINK_MCAST &&
                QPR_LeaveMultiCastGroup(sock, &m_linkParam.struBindAddr, &m_linkParam.struMCastAddr) != 0) {
                // The socket is closed all the same: its membership ends with it.
                SDK_ERROR("leave multi-cast group[%s] failed, m_CommandSocket[%d]!",
                          QPR_GetAddrString(&m_linkParam.struMCastAddr), sock);
            }
            if (m_queue && QPR_AsyncIO_UnBindIOHandleFromQueue(sock, m_queue) != 0)
                SDK_ERROR("UnBindInstanceFromAsyncIO failed, m_CommandSocket[%d]!", sock);
            m_queue = nullptr;
            QPR_ShutDown(sock, QPR_SHUT_RDWR);
            QPR_Sleep(5);
            QPR_CloseSocket(sock, 0);
            m_socket.store(QPR_INVALID_SOCKET);
        }
    }
    // Requests waiting for room in the send area give up. The send lock comes before the socket lock,
    // so it is taken only once the socket lock is released; a request that has not yet looked at the
    // closing flag under the send lock sees it set.
    std::lock_guard<std::mutex> lk(m_sendLock);
    m_sendCv.notify_all();
}

int32_t IVeyAsyncIOInstance::DestroySocket() {
    ShutSocket();
    return 0;
}

int32_t IVeyAsyncIOInstance::CloseConnection() {
    const int32_t sock = Socket();
    ShutSocket();
    if (sock != QPR_INVALID_SOCKET)
        SDK_INFO("CloseConnection m_CommandSocket[%d] m_bEnableCallBack[%d]!", sock, m_enableCallBack.load() ? 1 : 0);
    {
        std::unique_lock<std::mutex> lk(m_stateLock);
        m_stateCv.wait(lk, [this] { return m_outstanding == 0; });
    }
    FreeReceiveBuffers();
    return 0;
}

// Only once no operation is outstanding.
void IVeyAsyncIOInstance::FreeReceiveBuffers() {
    m_packets.Free();
    free(m_replyHeap);
    m_replyHeap = nullptr;
}

// ---- socket buffers --------------------------------------------------------------------------

int32_t IVeyAsyncIOInstance::ResizeSocketBuffer(uint32_t sendFactor, uint32_t recvFactor, bool divide) {
    std::lock_guard<std::mutex> sl(m_socketLock);
    const QPR_SOCK_T sock = Socket();
    if (sock == QPR_INVALID_SOCKET) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    int32_t sizes[2] = {0, 0};
    if (QPR_GetBuffSize(sock, &sizes[0], &sizes[1]) != 0) return -1;
    const uint32_t factors[2] = {sendFactor, recvFactor};
    for (int i = 0; i < 2; ++i) {
        if (factors[i] == 0) {
            sizes[i] = 0;  // unchanged
            continue;
        }
        uint64_t size = divide ? (uint64_t)sizes[i] / factors[i] : (uint64_t)sizes[i] * factors[i];
        if (size > INT32_MAX) size = INT32_MAX;
        if (size == 0) size = 1;
        sizes[i] = (int32_t)size;
    }
    return QPR_SetBuffSize(sock, sizes[0], sizes[1]) == 0 ? 0 : -1;
}

int32_t IVeyAsyncIOInstance::EnlargeSocketBuffer(uint32_t nSendFactor, uint32_t nRecvFactor) {
    return ResizeSocketBuffer(nSendFactor, nRecvFactor, false);
}

int32_t IVeyAsyncIOInstance::ReduceSocketBuffer(uint32_t nSendDivisor, uint32_t nRecvDivisor) {
    return ResizeSocketBuffer(nSendDivisor, nRecvDivisor, true);
}

// ---- the kind's pool and registration --------------------------------------------------------

CMemoryPool &InstancePool() {
    static CMemoryPool pool(sizeof(IVeyAsyncIOInstance), 16, 10240);
    return pool;
}

const COMMAND_INSTANCE_FUNCS kAsyncInstanceFuncs = {CreateVeyAsyncIOInstance, DestroyVeyAsyncIOInstance,
                                                    IsVeyAsyncIOInstance};

}  // namespace

ICommandInterface *CreateVeyAsyncIOInstance() {
    void *block = InstancePool().Alloc(sizeof(IVeyAsyncIOInstance));
    if (!block) {
        SDK_ERROR("CreateInstance failed");
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return nullptr;
    }
    return new (block) IVeyAsyncIOInstance();
}

int32_t DestroyVeyAsyncIOInstance(ICommandInterface *pInstance) {
    IVeyAsyncIOInstance *link = dynamic_cast<IVeyAsyncIOInstance *>(pInstance);
    if (!link) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    link->~IVeyAsyncIOInstance();
    InstancePool().Free(link, sizeof(IVeyAsyncIOInstance));
    return 0;
}

int32_t IsVeyAsyncIOInstance(const ICommandInterface *pInstance) {
    return dynamic_cast<const IVeyAsyncIOInstance *>(pInstance) ? 0 : -1;
}

int32_t RegisterVeyAsyncIOInstanceType() { return RegisterCommandInstanceType(COMMAND_TYPE_ASYNC, &kAsyncInstanceFuncs); }

namespace {
[[maybe_unused]] const int32_t g_asyncTypeRegistered = RegisterVeyAsyncIOInstanceType();
}
