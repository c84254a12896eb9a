/*
 * This is the blocking link of the library: it opens a TCP, UDP or multicast socket, sends
 * assembled requests, reads replies against a deadline on the caller's thread, and can run a
 * receive thread that hands incoming data to a callback. Requests and content go out under
 * m_sendLock, and replies are read under m_replyLock. m_pauseLock guards the flags by which
 * callers pause, resume and stop the thread. A link is opened or given a socket first, then used,
 * then closed. Closing shuts the socket down, ends the thread and waits for both I/O locks before
 * the descriptor is released.
 */
#include "base/protocol/CommandInstance.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <new>
#include <typeinfo>

#include "QprUtil.h"
#include "base/common/MemoryPool.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandProtocol.h"
#include "base/protocol/FramedPacketRead.h"
#include "base/sdklog/SdkLog.h"

namespace {

constexpr uint32_t kRecvThreadStack = 256 * 1024;
// RecvLoop takes this size when a user pointer was given with the callback and the 1 MiB size
// below when it was null. Both are at least kDatagramMax, which lets the raw stream step receive a
// whole datagram straight into the buffer.
constexpr uint32_t kLargeBufWithUser = 256 * 1024;
constexpr uint32_t kLargeBufWithoutUser = 1024 * 1024;
// The length field of a UDP header has 16 bits, so a datagram of this size cannot occur and recv
// into such a buffer does not cut one short.
constexpr uint32_t kDatagramMax = 65536;
constexpr uint32_t kStepPauseMs = 5;
// DoHttpReplyRecv divides its waiting time into rounds of this length, so the default of 3000 ms
// gives 30 rounds.
constexpr uint32_t kHttpRoundMs = 100;
constexpr uint32_t kHttpDefaultWaitMs = 3000;
// Once the HTTP header is complete, the rest of the content gets this wait of its own, whatever
// time the header took.
constexpr uint32_t kHttpRestWaitMs = 3000;
// Six digits allow at most 999999, which keeps the length sum in DoHttpReplyRecv far from
// overflowing 32 bits.
constexpr uint32_t kHttpMaxLengthText = 6;
// Counts the payload without its 4-byte length word, so the largest total the drain accepts is
// 32772.
constexpr uint32_t kDrainMaxPayload = 32768;
// DoRealRecvEx: the wait was interrupted by the link's wake-up before any byte came.
constexpr int32_t kRecvWoken = -3;

// Error codes the links set that the public header does not name.
constexpr SdkErrorCode kErrBufferTooSmall = 43;
constexpr SdkErrorCode kErrCreateSocket = 44;
constexpr SdkErrorCode kErrJoinMCast = 70;
constexpr SdkErrorCode kErrBind = 72;
constexpr SdkErrorCode kErrClosedByDevice = 73;
constexpr SdkErrorCode kErrHttpReply = 97;

// Set by RecvThreadFunc for the life of its thread and compared in OnRecvThread. It holds the link
// and not just a flag, because a callback of one link may call methods of another link, and there
// waiting for the other link's thread is allowed.
thread_local const IVeyProtocolInstance *t_recvLink = nullptr;

// The steady clock does not jump when the system time is set, so deadlines computed from it keep
// their length.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Gives what is left of a time budget, with 0 once it is used up. With waitMs 5000 and 3000 ms
// gone the result is 2000; with 6000 ms gone the signed difference is -1000 and becomes 0 instead
// of wrapping to a huge unsigned wait.
uint32_t Remaining(uint32_t waitMs, int64_t startMs) {
    int64_t left = (int64_t)waitMs - (NowMs() - startMs);
    return left > 0 ? (uint32_t)left : 0;
}

// Pointers in the log lines keep the lines' 32-bit format.
uint32_t Id(const void *p) { return (uint32_t)(uintptr_t)p; }

// Commands whose bytes go to the callback as they arrive, without looking for length words.
// RecvLoop picks the framing from this once, when the thread starts, so a command missing here is
// read as length-prefixed packets.
bool IsRawStreamCommand(uint32_t cmd) {
    return (cmd >= 0x30000 && cmd <= 0x30005) || (cmd >= 0x130000 && cmd <= 0x130003) ||
           cmd == CMD_PASSIVEDECODE_START;
}

// These commands keep the packet framing but get the large receive buffer in RecvLoop instead of
// the small one inside the object.
bool IsPlaybackCommand(uint32_t cmd) {
    switch (cmd) {
        case CMD_PLAYBACK_BYNAME:
        case CMD_PLAYBACK_BYTIME:
        case 0x30110:
        case 0x30111:
        case CMD_REVERSE_PLAYBACK_BYNAME:
        case CMD_REVERSE_PLAYBACK_BYTIME:
        case CMD_PLAYBACK_BYNAME_EX:
            return true;
        default:
            return false;
    }
}

// A function-local static is built on first use and under the language's own lock, so links can be
// created from several threads and from static initialisers without an order between them.
CMemoryPool &InstancePool() {
    static CMemoryPool pool(sizeof(IVeyProtocolInstance), 16, 10240);
    return pool;
}

// Constructs the link in a pool block with placement new. If the constructor throws, the block
// goes back to the pool before null is returned; without that step it would be lost to the pool.
ICommandInterface *CreateVeyInstance() {
    void *block = InstancePool().Alloc(sizeof(IVeyProtocolInstance));
    if (!block) {
        SDK_ERROR("CreateInstance failed");
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return nullptr;
    }
    try {
        return new (block) IVeyProtocolInstance();
    } catch (...) {
        InstancePool().Free(block, sizeof(IVeyProtocolInstance));
        SDK_ERROR("CreateInstance exception!!");
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return nullptr;
    }
}

// Compares the exact dynamic type, so an object of a derived class would not match. The null test
// has to come first, since typeid on a dereferenced null pointer throws, and p must otherwise
// point to a live object.
int32_t IsVeyInstance(const ICommandInterface *p) {
    return p && typeid(*p) == typeid(IVeyProtocolInstance) ? 0 : -1;
}

int32_t DestroyVeyInstance(ICommandInterface *p) {
    if (IsVeyInstance(p) != 0) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    IVeyProtocolInstance *link = static_cast<IVeyProtocolInstance *>(p);
    // The object was made by placement new, so the destructor is called by hand and the memory
    // returned to the pool with the size it was taken with. A plain delete would pass the block to
    // the wrong allocator.
    link->~IVeyProtocolInstance();
    InstancePool().Free(link, sizeof(IVeyProtocolInstance));
    return 0;
}

constexpr COMMAND_INSTANCE_FUNCS kVeyFuncs = {CreateVeyInstance, DestroyVeyInstance, IsVeyInstance};

// Returns the caller's buffer so that the call can stand in a log argument list. Two addresses in
// one log line need two buffers, as the second text would otherwise overwrite the first.
const char *AddrText(const QPR_ADDR_T &addr, char *buf, uint32_t size) {
    if (!QPR_GetAddrStringEx(&addr, buf, size)) snprintf(buf, size, "?");
    return buf;
}

}  // namespace

const COMMAND_INSTANCE_FUNCS *IVeyProtocolInstance::Funcs() { return &kVeyFuncs; }

IVeyProtocolInstance::IVeyProtocolInstance() {
    memset(m_byRequest, 0, sizeof(m_byRequest));
    memset(m_byRecvSmall, 0, sizeof(m_byRecvSmall));
}

IVeyProtocolInstance::~IVeyProtocolInstance() {
    // The link table stops the thread and closes the socket first; a link
    // released without that must still not leave a thread or a socket behind.
    if (!OnRecvThread()) StopRecvThread();
    CloseSocketNow();
    // StopRecvThread closes this descriptor after it has joined the thread. One can still be open
    // here, for example when the eventfd was made but the thread could not be created.
    if (m_wakeFd >= 0) close(m_wakeFd);
}

// ---- opening ------------------------------------------------------------------------------

int32_t IVeyProtocolInstance::OpenConnection(const COMMAND_LINK_PARAM *pParam) {
    if (!pParam) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // A link is opened once. m_bClosing is set when an open link is destroyed and stays set, so a
    // closed link is refused here. A failed open closes its socket without setting the flag, and
    // the same object can then try again.
    if (m_socket.load() != QPR_INVALID_SOCKET || m_bClosing.load()) {
        SDK_ERROR("[IVeyProtocolInstance::OpenConnection] this=%#x, socket=%d, LastError=%d", Id(this),
                  (int)m_socket.load(), NET_VIG_ORDER_ERROR);
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    m_struParam = *pParam;
    return DoOpen();
}

int32_t IVeyProtocolInstance::DoOpen() {
    GlobalCtrl *ctrl = GetGlobalCtrl();
    // A connect time-out of 0 means the library's setting, which is written back into the link's
    // own copy of the parameters, where DoRealConnect reads it.
    if (m_struParam.nConnectTimeOut == 0) {
        uint32_t wait = 0;
        int32_t tries = 0;
        ctrl->GetConnectTime(&wait, &tries);
        m_struParam.nConnectTimeOut = wait;
    }
    // The value 0 from IsBindEnabled is the case in which CheckEnableBind binds. The local address
    // is therefore filled in under the same test, and just when the caller left the family at 0.
    // Port 0 leaves the choice of port to the system.
    if (ctrl->IsBindEnabled() == 0 && m_struParam.struBindAddr.family == 0) {
        if (m_struParam.struDevAddr.family == QPR_AF_INET) {
            uint32_t local = 0;
            ctrl->GetValidIPv4(&local);
            QPR_MakeAddr4ByInt(htonl(local), 0, &m_struParam.struBindAddr);
        } else {
            uint8_t local[16] = {};
            ctrl->GetValidIPv6(local);
            QPR_MakeAddr6ByBytes(local, 0, &m_struParam.struBindAddr);
        }
    }
    // The range check comes before CreateSocket, so this failure has no descriptor to give back.
    if (m_struParam.nLinkMode > COMMAND_LINK_RTP_UDP) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (CreateSocket() != 0) return -1;

    int32_t result;
    if (m_struParam.nLinkMode == COMMAND_LINK_MCAST) {
        result = CreateMCastConnection();
    } else {
        result = CheckEnableBind();
        // A nonzero low byte in nPushFlag gives a link that is created and bound but not connected
        // to the device. The higher bytes play no part: 0x100 still connects, 0x101 does not.
        if (result == 0 && (m_struParam.nPushFlag & 0xFF) == 0) result = DoRealConnect();
    }
    // Failures of bind, connect and group join meet here, so those steps need not close the socket
    // themselves and the link is back in its unopened state.
    if (result != 0) CloseSocketNow();
    return result;
}

// TCP mode gives a stream socket and any other mode a datagram socket. m_bDatagram and m_bIPv6 are
// settled here for the receive and request code. The descriptor is stored in m_socket as the last
// step, so a failure leaves the link without a socket.
int32_t IVeyProtocolInstance::CreateSocket() {
    const QPR_ADDR_T &dev = m_struParam.struDevAddr;
    const bool tcp = m_struParam.nLinkMode == COMMAND_LINK_TCP;
    m_bIPv6 = dev.family == QPR_AF_INET6;
    m_bDatagram = !tcp;
    QPR_SOCK_T sock = QPR_CreateSocket(m_bIPv6 ? QPR_AF_INET6 : QPR_AF_INET, tcp ? QPR_SOCK_STREAM : QPR_SOCK_DGRAM,
                                       tcp ? IPPROTO_TCP : IPPROTO_UDP);
    // A device family that is neither IPv4 nor IPv6 has been tried as IPv4 above, so the call may
    // have succeeded; the descriptor is then closed below and the family reported as an error.
    if (sock == QPR_INVALID_SOCKET || (dev.family != QPR_AF_INET && dev.family != QPR_AF_INET6)) {
        char text[64];
        SDK_DEBUG("[IVeyProtocolInstance::CreateSocket]this=%#x, [%s:%d] CreateSocket FAILED, sock_family=%d, "
                  "protocol=%d, sys_err=%d",
                  Id(this), AddrText(dev, text, sizeof(text)), QPR_GetAddrPort(&dev), dev.family,
                  tcp ? IPPROTO_TCP : IPPROTO_UDP, (int)QPR_GetSystemLastError());
        if (sock != QPR_INVALID_SOCKET) QPR_CloseSocket(sock, 0);
        SetSdkLastError(kErrCreateSocket);
        return -1;
    }
    QPR_SetReuseAddr(sock, 1);
    if (tcp) {
        int32_t env = 0;
        GetGlobalCtrl()->GetNetworkEnvironment(&env);
        // Environment 0 switches no-delay on, so small requests leave at once; another value lets
        // the system gather small writes into fuller segments.
        QPR_SetNoDelay(sock, env == 0 ? 1 : 0);
        QPR_LingerOn(sock, 0);
    }
    m_socket.store(sock);
    return 0;
}

// Reports success without binding when IsBindEnabled is nonzero; the system then picks the local
// address during the connect.
int32_t IVeyProtocolInstance::CheckEnableBind() {
    if (GetGlobalCtrl()->IsBindEnabled() != 0) return 0;
    if (QPR_Bind(m_socket.load(), &m_struParam.struBindAddr) != 0) {
        SDK_DEBUG("[IVeyProtocolInstance::CheckEnableBind] this=%#x, socket=%d, bind socket FAILED, sys_err=%d",
                  Id(this), (int)m_socket.load(), (int)QPR_GetSystemLastError());
        SetSdkLastError(kErrBind);
        return -1;
    }
    return 0;
}

// UDP links go through here too. Connecting a datagram socket fixes its peer, which the later
// sends and recv calls rely on, as they name no address.
int32_t IVeyProtocolInstance::DoRealConnect() {
    const QPR_ADDR_T &dev = m_struParam.struDevAddr;
    char text[64];
    QPR_SOCK_T sock = m_socket.load();
    if (QPR_ConnectWithTimeOut(sock, &dev, (int32_t)m_struParam.nConnectTimeOut) != 0) {
        SDK_DEBUG("[IVeyProtocolInstance::DoRealConnect] connect %s:%d FAILED, socket=%d, this=%#x, cmd=%#x, "
                  "sys_err=%d",
                  AddrText(dev, text, sizeof(text)), QPR_GetAddrPort(&dev), (int)sock, Id(this),
                  m_struParam.nCommand, (int)QPR_GetSystemLastError());
        SetSdkLastError(NET_VIG_NETWORK_FAIL_CONNECT);
        return -1;
    }
    if (m_struParam.nCommand != CMD_KEEPALIVE)
        SDK_INFO("[IVeyProtocolInstance::DoRealConnect] connect %s:%d OK, socket=%d, this=%#x, cmd=%#x",
                 AddrText(dev, text, sizeof(text)), QPR_GetAddrPort(&dev), (int)sock, Id(this), m_struParam.nCommand);
    return 0;
}

int32_t IVeyProtocolInstance::CreateMCastConnection() {
    const QPR_ADDR_T &group = m_struParam.struMCastAddr;
    const QPR_ADDR_T &bindAddr = m_struParam.struBindAddr;
    QPR_SOCK_T sock = m_socket.load();
    char groupText[64], bindText[64];
    AddrText(group, groupText, sizeof(groupText));
    SDK_DEBUG("[IVeyProtocolInstance::CreateMCastConnection]this=%#x, socket=%d, join multi-cast group[%s, %d] [%s %d]",
              Id(this), (int)sock, groupText, QPR_GetAddrPort(&group), AddrText(bindAddr, bindText, sizeof(bindText)),
              QPR_GetAddrPort(&bindAddr));
    // The family follows the bind address, or the device address when none was given. The bind
    // itself uses the wildcard address with the bind address's port, because on Linux a socket
    // bound to one unicast address does not receive datagrams sent to a group.
    const int32_t family = bindAddr.family != 0 ? bindAddr.family : m_bIPv6 ? QPR_AF_INET6 : QPR_AF_INET;
    QPR_ADDR_T any{};
    QPR_MakeAddrByString(family, family == QPR_AF_INET6 ? "::" : "0.0.0.0", QPR_GetAddrPort(&bindAddr), &any);
    if (QPR_Bind(sock, &any) != 0) {
        SDK_DEBUG("[IVeyProtocolInstance::CreateMCastConnection]this=%#x, socket=%d, bind[%s, %d] before join "
                  "multi-cast group failed, sys_err=%d",
                  Id(this), (int)sock, AddrText(any, bindText, sizeof(bindText)), QPR_GetAddrPort(&any),
                  (int)QPR_GetSystemLastError());
        SetSdkLastError(kErrBind);
        return -1;
    }
    if (QPR_JoinMultiCastGroup(sock, &any, &group) != 0) {
        SDK_DEBUG("[IVeyProtocolInstance::CreateMCastConnection]this=%#x, socket=%d, join multi-cast group[%s, %d] "
                  "failed, sys_err=%d",
                  Id(this), (int)sock, groupText, QPR_GetAddrPort(&group), (int)QPR_GetSystemLastError());
        SetSdkLastError(kErrJoinMCast);
        return -1;
    }
    // Set after the join has succeeded, so DestroySocket leaves the group just when there is a
    // membership to leave.
    m_bMCastJoined = true;
    return 0;
}

int32_t IVeyProtocolInstance::OpenConnectionBySocket(const COMMAND_LINK_PARAM *pParam, QPR_SOCK_T sock,
                                                     CommandDataCallBack fnCallBack, void *pUser) {
    if (!pParam) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (m_socket.load() != QPR_INVALID_SOCKET || m_bClosing.load()) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    if (sock < 0) {
        SetSdkLastError(kErrCreateSocket);
        return -1;
    }
    m_struParam = *pParam;
    m_bIPv6 = m_struParam.struDevAddr.family == QPR_AF_INET6;
    // The socket was made elsewhere, so its kind is asked of the system and not taken from the
    // link mode. If the query fails the socket is treated as a stream.
    int type = 0;
    socklen_t len = sizeof(type);
    m_bDatagram = getsockopt(sock, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_DGRAM;
    // From here the link owns the descriptor. When an earlier check fails the caller keeps it, but
    // when starting the receive thread fails it stays with the link and is closed by
    // CloseConnection or the destructor, so the caller must not close it as well.
    m_socket.store(sock);
    return SetRecvDataCallBack(fnCallBack, pUser);
}

int32_t IVeyProtocolInstance::SetLinkParam(const COMMAND_LINK_PARAM *pParam) {
    if (!pParam) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // Replaces the parameters without touching the socket. Later requests use the new user and
    // version values, while a running receive thread keeps the framing it chose from the old
    // command.
    m_struParam = *pParam;
    return 0;
}

// ---- closing ------------------------------------------------------------------------------

void IVeyProtocolInstance::CloseSocketNow() {
    // The atomic exchange hands the descriptor to one caller, and later calls find the invalid
    // value and do nothing. A descriptor closed twice could belong to another socket by the second
    // time.
    QPR_SOCK_T sock = m_socket.exchange(QPR_INVALID_SOCKET);
    if (sock != QPR_INVALID_SOCKET) QPR_CloseSocket(sock, 0);
}

int32_t IVeyProtocolInstance::DestroySocket() {
    // A repeated close succeeds at once, for instance a CloseConnection after the callback has
    // already closed the link.
    if (m_bClosing.load()) return 0;
    QPR_SOCK_T sock = m_socket.load();
    // The group is left while the descriptor is still open and before the shutdown, since leaving
    // needs a working socket.
    if (sock != QPR_INVALID_SOCKET && m_bMCastJoined) {
        QPR_ADDR_T any{};
        const QPR_ADDR_T &group = m_struParam.struMCastAddr;
        QPR_MakeAddrByString(group.family == QPR_AF_INET6 ? QPR_AF_INET6 : QPR_AF_INET,
                             group.family == QPR_AF_INET6 ? "::" : "0.0.0.0", 0, &any);
        QPR_LeaveMultiCastGroup(sock, &any, &group);
        m_bMCastJoined = false;
    }
    if (sock == QPR_INVALID_SOCKET) return 0;
    // Set before the shutdown, so that the threads it wakes already see the link as closing and do
    // not record their broken waits as errors.
    m_bClosing.store(true);
    // Shut down first so that every wait on the socket ends, then let the
    // receive thread finish, and only then give the descriptor back: a
    // descriptor closed under a running thread could be reused by another
    // socket of the process before that thread reads it again.
    QPR_ShutDown(sock, QPR_SHUT_RDWR);
    if (!OnRecvThread()) StopRecvThread();
    SDK_INFO("[DestroySocket] close socket[%d], this=%#x, command=%#x", (int)sock, Id(this), m_struParam.nCommand);
    // The same holds for a send or a reply read on another thread (an upload
    // that the device stopped taking, a command waiting for its answer): the
    // shutdown ends it, and the descriptor goes back only once it has left
    // the socket.
    std::lock_guard<std::mutex> replyGuard(m_replyLock);
    // The reply lock is taken before the send lock. Other methods hold one of the two at a time,
    // which rules out a deadlock; code that ever needs both has to keep this order.
    std::lock_guard<std::mutex> sendGuard(m_sendLock);
    CloseSocketNow();
    return 0;
}

int32_t IVeyProtocolInstance::CloseConnection() { return DestroySocket(); }

// ---- socket options -----------------------------------------------------------------------

int32_t IVeyProtocolInstance::EnlargeSocketBuffer(uint32_t nSendFactor, uint32_t nRecvFactor) {
    QPR_SOCK_T sock = m_socket.load();
    if (sock == QPR_INVALID_SOCKET) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    int32_t sendSize = 0, recvSize = 0;
    if (QPR_GetBuffSize(sock, &sendSize, &recvSize) != 0) return -1;
    auto scale = [](int32_t size, uint32_t factor) -> int32_t {
        if (factor == 0) return 0;  // unchanged
        // The product is taken in 64 bits and capped. A size of 1 GiB with factor 4 would overflow
        // an int32_t, and here becomes INT32_MAX.
        int64_t v = (int64_t)size * factor;
        return v > INT32_MAX ? INT32_MAX : (int32_t)v;
    };
    return QPR_SetBuffSize(sock, scale(sendSize, nSendFactor), scale(recvSize, nRecvFactor)) == 0 ? 0 : -1;
}

int32_t IVeyProtocolInstance::ReduceSocketBuffer(uint32_t nSendDivisor, uint32_t nRecvDivisor) {
    QPR_SOCK_T sock = m_socket.load();
    if (sock == QPR_INVALID_SOCKET) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    int32_t sendSize = 0, recvSize = 0;
    if (QPR_GetBuffSize(sock, &sendSize, &recvSize) != 0) return -1;
    auto scale = [](int32_t size, uint32_t divisor) -> int32_t {
        if (divisor == 0) return 0;  // unchanged
        // Dividing a small size by a larger divisor gives 0, which would be read as "unchanged".
        // The lower bound of 1 keeps it a request to shrink: 3 / 4 becomes 1, while 65536 / 4 is
        // 16384.
        int32_t v = (int32_t)(size / divisor);
        return v > 0 ? v : 1;
    };
    return QPR_SetBuffSize(sock, scale(sendSize, nSendDivisor), scale(recvSize, nRecvDivisor)) == 0 ? 0 : -1;
}

int32_t IVeyProtocolInstance::SetRecvTimeOut(uint32_t nTimeOutMs) {
    // Applies to the receive thread and the drain, which load the value at each step, so a wait
    // already running keeps the old one. Reply reads take their time-out from the receive record
    // instead.
    m_dwRecvTimeOut.store(nTimeOutMs);
    return 0;
}

int32_t IVeyProtocolInstance::EnableCallBack(int32_t nFlag) {
    // With the flag off the receive thread keeps reading, and Deliver drops the data, so the
    // socket does not fill up.
    m_bEnableCallBack.store(nFlag != 0);
    return 0;
}

// ---- sending ------------------------------------------------------------------------------

uint32_t IVeyProtocolInstance::SendSome(const void *data, uint32_t length, int32_t timeoutMs) {
    QPR_SOCK_T sock = m_socket.load();
    if (sock == QPR_INVALID_SOCKET) return 0;
    const int32_t sent = QPR_SendWithTimeOut(sock, data, (int32_t)length, timeoutMs);
    // An error and nothing sent both come back as 0. Callers detect failure by comparing the count
    // with the length they asked for, which also catches a send that stopped part of the way.
    return sent > 0 ? (uint32_t)sent : 0;
}

int32_t IVeyProtocolInstance::SendAll(const void *data, uint32_t length, int32_t timeoutMs) {
    return SendSome(data, length, timeoutMs) == length ? 0 : -1;
}

int32_t IVeyProtocolInstance::SendHeaderWithoutRecv(uint32_t dwCommand, const COMMAND_SEND_BUF *pSend) {
    CommandHeaderInput input{};
    input.command = dwCommand;
    input.deviceVersion = m_struParam.nDevVersion;
    input.userId = m_struParam.nUserId;
    input.clientVersion = m_struParam.nClientVersion;
    input.ipv6 = m_bIPv6;
    input.push = (m_struParam.nPushFlag & 0xFF) != 0;
    // The command and push fields must be set before this call, because it reads them to decide
    // whether a login looks up the local address again.
    FillCommandClientAddress(&input);

    // A send record without a buffer counts as no content, and its length is then ignored.
    const uint8_t *content = pSend ? static_cast<const uint8_t *>(pSend->pBuf) : nullptr;
    const uint32_t contentLength = content ? pSend->len : 0;

    // The lock covers assembly as well as sending. m_byRequest is one buffer for the whole link,
    // so a second thread assembling now would overwrite this request, and two sends at once would
    // mix their bytes on the stream.
    std::lock_guard<std::mutex> guard(m_sendLock);
    CommandRequestBuffer request(m_byRequest, sizeof(m_byRequest));
    int32_t error = request.Assemble(input, content, contentLength);
    if (error != NET_VIG_NOERROR) {
        SetSdkLastError(error);
        return -1;
    }
    // The whole request goes out, however many sends the socket needs, within
    // the library's receive time-out.
    if (SendAll(request.Data(), request.Size(), (int32_t)GetGlobalCtrl()->GetRecvTimeOut()) != 0) {
        SDK_ERROR("[IVeyProtocolInstance::SendHeaderWithoutRecv]QPR_Send failed, sys_err=%d, this=%#x, socket=%d",
                  (int)QPR_GetSystemLastError(), Id(this), (int)m_socket.load());
        SetSdkLastError(NET_VIG_NETWORK_SEND_ERROR);
        return -1;
    }
    return 0;
}

int32_t IVeyProtocolInstance::SendHeaderWithRecv(uint32_t dwCommand, const COMMAND_SEND_BUF *pSend,
                                                 COMMAND_RECV_BUF *pRecv) {
    if (!pRecv) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (SendHeaderWithoutRecv(dwCommand, pSend) != 0) {
        SDK_ERROR("[IVeyProtocolInstance::SendHeaderWithRecv] SendHeaderWithoutRecv FAILED, cmd=%#x, this=%#x, "
                  "socket=%d",
                  dwCommand, Id(this), (int)m_socket.load());
        return -1;
    }
    // The send lock is free again by now, so another thread can send while this one waits for its
    // reply.
    return GuardedReplyRecv(pRecv, &IVeyProtocolInstance::DoReplyRecv);
}

int32_t IVeyProtocolInstance::SendContentWithoutRecv(const COMMAND_SEND_BUF *pSend, int32_t nTimeOutMs) {
    uint32_t sent = 0;
    return SendContentCounted(pSend, nTimeOutMs, &sent);
}

int32_t IVeyProtocolInstance::SendContentCounted(const COMMAND_SEND_BUF *pSend, int32_t nTimeOutMs, uint32_t *pSent) {
    *pSent = 0;
    if (!pSend) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // Empty content succeeds without a look at the socket, so it returns 0 even on a link that is
    // not open.
    if (!pSend->pBuf || pSend->len == 0) return 0;
    if (m_bClosing.load() || m_socket.load() == QPR_INVALID_SOCKET) {
        SetSdkLastError(NET_VIG_NETWORK_SEND_ERROR);
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_sendLock);
    *pSent = SendSome(pSend->pBuf, pSend->len, nTimeOutMs);
    // A short send fails, yet *pSent keeps the number of bytes that did go out, from which the
    // caller can tell how far the content got.
    if (*pSent != pSend->len) {
        const QPR_ADDR_T &dev = m_struParam.struDevAddr;
        char text[64];
        SDK_ERROR("[IVeyProtocolInstance::SendContentWithoutRecv] socket=%d, send content to[%d, %s, %d] failed, "
                  "sys_err=%d, this=%#x",
                  (int)m_socket.load(), dev.family, AddrText(dev, text, sizeof(text)), QPR_GetAddrPort(&dev),
                  (int)QPR_GetSystemLastError(), Id(this));
        SetSdkLastError(NET_VIG_NETWORK_SEND_ERROR);
        return -1;
    }
    return 0;
}

int32_t IVeyProtocolInstance::SendContentWithRecv(const COMMAND_SEND_BUF *pSend, COMMAND_RECV_BUF *pRecv) {
    if (!pRecv) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (SendContentWithoutRecv(pSend, -1) != 0) return -1;
    // nValue is an input here and selects the reply format: an HTTP text reply or a block led by
    // its length. In SendHeaderWithRecv the same field is an output filled from the reply header.
    return GuardedReplyRecv(pRecv, pRecv->nValue == COMMAND_RECV_KIND_HTTP ? &IVeyProtocolInstance::DoHttpReplyRecv
                                                                           : &IVeyProtocolInstance::DoLengthPrefixedRecv);
}

int32_t IVeyProtocolInstance::GuardedReplyRecv(COMMAND_RECV_BUF *pRecv,
                                               int32_t (IVeyProtocolInstance::*read)(COMMAND_RECV_BUF *)) {
    // Holding the lock through the read keeps replies of different threads apart and keeps the
    // descriptor open until the read has left it, because DestroySocket takes the same lock before
    // closing.
    std::lock_guard<std::mutex> guard(m_replyLock);
    // A link closed since the request went out has nothing more to read.
    if (m_bClosing.load() || m_socket.load() == QPR_INVALID_SOCKET) {
        SetSdkLastError(NET_VIG_NETWORK_RECV_ERROR);
        return -1;
    }
    return (this->*read)(pRecv);
}

// ---- replies ------------------------------------------------------------------------------

int32_t IVeyProtocolInstance::DoReplyRecv(COMMAND_RECV_BUF *pRecv) {
    const uint32_t waitMs = pRecv->nTimeOut != 0 ? pRecv->nTimeOut : GetGlobalCtrl()->GetRecvTimeOut();
    pRecv->nDvrStatus = 0;
    // Header and content share one time budget counted from here. With 5000 ms in total and a
    // header that took 1200 ms, the content has 3800 ms left.
    const int64_t start = NowMs();

    uint8_t header[kReplyHeaderLen];
    uint32_t got = 0;
    if (DoRealRecvEx(header, kReplyHeaderLen, &got, waitMs, false, false) != 0) return -1;
    pRecv->nActualRecvBytes = kReplyHeaderLen;

    CommandReplyInfo info{};
    int32_t error = ParseCommandReplyHeader(header, pRecv->bHostOrder != 0, &info);
    if (error != NET_VIG_NOERROR) {
        SetSdkLastError(error);
        return -1;
    }
    pRecv->nDvrStatus = info.status;
    pRecv->nValue = info.value;
    ConvertCommandStatusToErrorCode(info.status);

    // The content is read before the status is judged. A reply with a failing status can carry
    // content too, and leaving it unread would put it in front of the next reply.
    if (info.contentLength > 0 && DoRealContentRecv(pRecv, info.contentLength, Remaining(waitMs, start)) != 0) {
        SDK_ERROR("[IVeyProtocolInstance::DoReplyRecv] DoRealContentRecv FAILED, this=%#x, socket=%d, length=%d",
                  Id(this), (int)m_socket.load(), (int)info.contentLength);
        return -1;
    }
    if (info.status == kReplyStatusOk) return 0;
    // These two statuses also return -1, but without an error line in the log; the caller tells
    // them from a failure by nDvrStatus.
    if (info.status == kReplyStatusEncryptedLogin || info.status == kReplyStatusLoginChallenge) return -1;
    SDK_ERROR("[IVeyProtocolInstance::DoReplyRecv] status[%d] is wrong, this=%#x, socket=%d", (int)info.status,
              Id(this), (int)m_socket.load());
    return -1;
}

int32_t IVeyProtocolInstance::DoRealContentRecv(COMMAND_RECV_BUF *pRecv, uint32_t contentLength, uint32_t waitMs) {
    // Set before the checks, so a caller whose buffer was too small finds the needed size here.
    pRecv->nActualRecvBytes = contentLength;
    bool allocated = false;
    if (pRecv->pBuf) {
        if (pRecv->len < contentLength) {
            SetSdkLastError(kErrBufferTooSmall);
            return -1;
        }
    } else {
        // The length comes from the device, so it is held against a limit for the command before
        // memory is taken. A caller's own buffer is bounded by its len and needs no such limit.
        if (contentLength > CommandReplyContentLimit(m_struParam.nCommand)) {
            SDK_ERROR("[IVeyProtocolInstance::DoRealContentRecv] alloc memory failed, len[%u] is too large, "
                      "this=%#x, socket=%d",
                      contentLength, Id(this), (int)m_socket.load());
            SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
            return -1;
        }
        void *buf = malloc(contentLength);
        if (!buf) {
            SDK_ERROR("[IVeyProtocolInstance::DoRealContentRecv] alloc memory failed, len=%u, this=%#x, socket=%d, "
                      "sys_err=%d",
                      contentLength, Id(this), (int)m_socket.load(), errno);
            SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
            return -1;
        }
        pRecv->pBuf = buf;
        pRecv->len = contentLength;
        allocated = true;
    }
    uint32_t got = 0;
    if (DoRealRecvEx(static_cast<uint8_t *>(pRecv->pBuf), contentLength, &got, waitMs, false, false) != 0) {
        // A buffer allocated here is released on failure and the pointer cleared, so the caller
        // does not free it a second time. A buffer the caller supplied stays the caller's. After
        // success an allocated one is left for the caller to free().
        if (allocated) {
            free(pRecv->pBuf);
            pRecv->pBuf = nullptr;
            pRecv->len = 0;
        }
        return -1;
    }
    return 0;
}

int32_t IVeyProtocolInstance::DoLengthPrefixedRecv(COMMAND_RECV_BUF *pRecv) {
    const uint32_t waitMs = pRecv->nTimeOut != 0 ? pRecv->nTimeOut : GetGlobalCtrl()->GetRecvTimeOut();
    pRecv->nDvrStatus = 0;
    const int64_t start = NowMs();
    uint8_t prefix[kLengthPrefixLen];
    uint32_t got = 0;
    if (DoRealRecvEx(prefix, kLengthPrefixLen, &got, waitMs, false, false) != 0) return -1;
    pRecv->nActualRecvBytes = kLengthPrefixLen;
    uint32_t contentLength = 0;
    int32_t error = ParseLengthPrefix(prefix, pRecv->bHostOrder != 0, &contentLength);
    if (error != NET_VIG_NOERROR) {
        SetSdkLastError(error);
        return -1;
    }
    // An empty block is a success that leaves pBuf as it was; nActualRecvBytes then still shows
    // the length of the prefix and not 0.
    if (contentLength == 0) return 0;
    return DoRealContentRecv(pRecv, contentLength, Remaining(waitMs, start));
}

int32_t IVeyProtocolInstance::DoHttpReplyRecv(COMMAND_RECV_BUF *pRecv) {
    static const char kHeaderEnd[] = "\r\n\r\n";
    static const char kLengthField[] = "Content-Length: ";
    if (!pRecv->pBuf || pRecv->len < 2) {
        SetSdkLastError(pRecv->pBuf ? kErrBufferTooSmall : NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    char *buf = static_cast<char *>(pRecv->pBuf);
    const uint32_t room = pRecv->len - 1;  // one byte stays for the terminating zero
    // Rounds count silent waits and not elapsed time, so data that keeps coming does not use them
    // up. 250 ms gives 2 rounds, and a time below 100 ms gives 0, which still allows one wait
    // before the time-out.
    uint32_t rounds = (pRecv->nTimeOut != 0 ? pRecv->nTimeOut : kHttpDefaultWaitMs) / kHttpRoundMs;
    uint32_t have = 0;
    buf[0] = '\0';
    const char *headerEnd = nullptr;
    while (!headerEnd) {
        if (have >= room) {  // the header alone does not fit
            SetSdkLastError(kErrBufferTooSmall);
            return -1;
        }
        WaitResult w = WaitReadable((int32_t)kHttpRoundMs, false);
        if (w == WAIT_ERROR) {
            SetSdkLastError(NET_VIG_NETWORK_RECV_ERROR);
            return -1;
        }
        if (w == WAIT_TIMEOUT) {
            if (rounds <= 1) {
                SetSdkLastError(NET_VIG_NETWORK_RECV_TIMEOUT);
                return -1;
            }
            --rounds;
            continue;
        }
        int32_t n = RecvSome(reinterpret_cast<uint8_t *>(buf) + have, room - have);
        // Nothing was there to read after all, so the loop waits again without spending a round.
        if (n == -2) continue;
        if (n <= 0) {
            SetSdkLastError(NET_VIG_NETWORK_RECV_ERROR);
            return -1;
        }
        have += (uint32_t)n;
        buf[have] = '\0';
        // The search covers everything read so far and not just the new bytes, because the four
        // end characters may be split between two reads.
        headerEnd = static_cast<const char *>(memmem(buf, have, kHeaderEnd, 4));
    }
    const uint32_t headerLength = (uint32_t)(headerEnd - buf) + 4;
    // The search stops at the end of the header, so the same words inside the content are not
    // mistaken for the field.
    const char *field = static_cast<const char *>(memmem(buf, headerLength, kLengthField, sizeof(kLengthField) - 1));
    if (!field) {
        SetSdkLastError(kErrHttpReply);
        return -1;
    }
    const char *value = field + sizeof(kLengthField) - 1;
    // The header ends with a line break, so a field found in it has one after its value. For
    // "Content-Length: 1024" the value is 4 characters long and the loop below builds 1, 10, 102,
    // 1024.
    const char *valueEnd = static_cast<const char *>(memmem(value, (size_t)(buf + headerLength - value), "\r\n", 2));
    // The value is at most six characters of decimal digits, and not 0.
    uint32_t contentLength = 0;
    bool valid = valueEnd && valueEnd > value && (uint32_t)(valueEnd - value) <= kHttpMaxLengthText;
    for (const char *p = value; valid && p < valueEnd; ++p) {
        if (*p < '0' || *p > '9') valid = false;
        else contentLength = contentLength * 10 + (uint32_t)(*p - '0');
    }
    if (!valid || contentLength == 0) {
        SetSdkLastError(kErrHttpReply);
        return -1;
    }
    const uint32_t total = headerLength + contentLength;
    // A header of 120 bytes with 300 of content makes 420, and the buffer must hold 421 to fit the
    // final zero. With 200 bytes read so far another 220 are fetched; with 500 the reply holds
    // more than it declared and is refused.
    if (total > room) {
        SetSdkLastError(kErrBufferTooSmall);
        return -1;
    }
    if (have > total) {
        SetSdkLastError(kErrHttpReply);
        return -1;
    }
    if (have < total) {
        uint32_t got = 0;
        if (DoRealRecvEx(reinterpret_cast<uint8_t *>(buf) + have, total - have, &got, kHttpRestWaitMs, false, false) !=
            0) {
            // Replaces whatever code the read left, so a time-out in the content is reported as a
            // receive error, unlike one in the header.
            SetSdkLastError(NET_VIG_NETWORK_RECV_ERROR);
            return -1;
        }
    }
    buf[total] = '\0';
    pRecv->nActualRecvBytes = total;
    return 0;
}

// ---- timed receive ------------------------------------------------------------------------

IVeyProtocolInstance::WaitResult IVeyProtocolInstance::WaitReadable(int32_t timeoutMs, bool wakeable) {
    // The rest of a datagram already taken from the socket lies in m_pDatagram, where poll cannot
    // see it. Without this test the wait could time out with data at hand.
    if (m_bDatagram && m_dwDatagramPos < m_dwDatagramLen) return WAIT_READY;
    // Only the receive thread's own waits are wakeable. Other threads (a reply
    // read) never look at the wake descriptor, which a stop closes once the
    // receive thread has ended, without waiting for them.
    const int wakeFd = wakeable ? m_wakeFd : -1;
    pollfd fds[2] = {{m_socket.load(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    // The deadline is fixed once, so a wait restarted after a signal continues with the remaining
    // time. A time-out of 0 or less checks the socket once without waiting.
    const int64_t deadline = NowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        int64_t left = deadline - NowMs();
        int rc = poll(fds, count, left > 0 ? (int)left : 0);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return WAIT_ERROR;
        if (rc == 0) return WAIT_TIMEOUT;
        // The wake-up is looked at before the socket, so a stop or pause is noticed even under
        // steady traffic. Data that arrived at the same time stays in the socket for a later step.
        if (count == 2 && (fds[1].revents & POLLIN)) {
            DrainWake();
            return WAIT_WOKEN;
        }
        // poll reports a closed descriptor as an event and not as a failure, so it is turned into
        // an error here, with errno set for the log lines.
        if (fds[0].revents & POLLNVAL) {
            errno = EBADF;
            return WAIT_ERROR;
        }
        // Hang-up and socket errors count as ready as well; the following recv then tells which of
        // them it is.
        return WAIT_READY;
    }
}

// Returns the number of bytes, 0 when a stream has been closed by the peer, -1 on an error, and -2
// when nothing can be read right now and the caller should wait again. An empty datagram gives -2,
// since 0 would look like a closed connection.
int32_t IVeyProtocolInstance::RecvSome(uint8_t *dest, uint32_t size) {
    QPR_SOCK_T sock = m_socket.load();
    if (m_bDatagram) {
        if (m_dwDatagramPos >= m_dwDatagramLen) {
            if (!m_pDatagram) {
                m_pDatagram.reset(new (std::nothrow) uint8_t[kDatagramMax]);
                if (!m_pDatagram) {
                    errno = ENOMEM;
                    return -1;
                }
            }
            // A socket reported as ready can still have nothing to give, for example when a
            // datagram fails its checksum. The non-blocking read keeps the deadline with
            // WaitReadable instead of hanging here.
            ssize_t n = recv(sock, m_pDatagram.get(), kDatagramMax, MSG_DONTWAIT);
            if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? -2 : -1;
            if (n == 0) return -2;  // an empty datagram carries nothing
            m_dwDatagramLen = (uint32_t)n;
            m_dwDatagramPos = 0;
        }
        // recv discards what does not fit from a datagram, so the whole one is kept and handed out
        // in parts. From 1500 bytes a read of 4 moves the position to 4, and the next read can
        // take the other 1496.
        uint32_t take = m_dwDatagramLen - m_dwDatagramPos;
        if (take > size) take = size;
        memcpy(dest, m_pDatagram.get() + m_dwDatagramPos, take);
        m_dwDatagramPos += take;
        return (int32_t)take;
    }
    ssize_t n = recv(sock, dest, size, MSG_DONTWAIT);
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? -2 : -1;
    return (int32_t)n;
}

int32_t IVeyProtocolInstance::BytesWaiting() {
    uint32_t waiting = 0;
    if (QPR_IoCtl(m_socket.load(), FIONREAD, &waiting) != 0) return -1;
    // The kernel no longer counts a datagram that has been taken out, so its undelivered rest is
    // added.
    if (m_bDatagram) waiting += m_dwDatagramLen - m_dwDatagramPos;
    return (int32_t)waiting;
}

// Reads exactly `wanted` bytes within the time-out and returns 0, kRecvWoken or an error code that
// is also set as the last error. *got holds the partial count on failure, from which callers see
// whether a packet was begun. `wanted` must be above 0, because a zero-length read on a stream
// returns 0 and would be taken for a closed connection.
int32_t IVeyProtocolInstance::DoRealRecvEx(uint8_t *dest, uint32_t wanted, uint32_t *got, uint32_t timeoutMs,
                                           bool wakeable, bool recordAlways) {
    const int64_t start = NowMs();
    uint32_t count = 0;
    *got = 0;
    // While the link is closing, failures are its own doing and are not recorded. The drain passes
    // recordAlways to have them recorded even then.
    auto record = [&]() { return recordAlways || !m_bClosing.load(); };
    for (;;) {
        // A wake-up is accepted just until the first byte has come. Stopping later would drop part
        // of a length word, and the next read would start in the middle of a packet.
        WaitResult w = WaitReadable((int32_t)Remaining(timeoutMs, start), wakeable && count == 0);
        if (w == WAIT_WOKEN) return kRecvWoken;
        if (w == WAIT_ERROR) {
            if (record()) {
                SDK_ERROR("[DoRealRecvEx] select return %d, this=%#x, socket=%d, bCloseSocket=%d, sys_err=%d", -1,
                          Id(this), (int)m_socket.load(), (int)m_bClosing.load(), errno);
                SetSdkLastError(NET_VIG_NETWORK_RECV_ERROR);
            }
            return NET_VIG_NETWORK_RECV_ERROR;
        }
        if (w == WAIT_TIMEOUT) {
            if (record()) {
                SDK_ERROR("[DoRealRecvEx] select time out, timeout=%d, this=%#x, socket=%d, bCloseSocket=%d, "
                          "sys_err=%d",
                          (int)(NowMs() - start), Id(this), (int)m_socket.load(), (int)m_bClosing.load(), errno);
                SetSdkLastError(NET_VIG_NETWORK_RECV_TIMEOUT);
            }
            return NET_VIG_NETWORK_RECV_TIMEOUT;
        }
        int32_t n = RecvSome(dest + count, wanted - count);
        if (n == 0) {
            if (record()) SetSdkLastError(kErrClosedByDevice);
            return kErrClosedByDevice;
        }
        if (n > 0) {
            count += (uint32_t)n;
            *got = count;
            if (count == wanted) return 0;
        } else if (n == -1) {
            if (!record()) return NET_VIG_NETWORK_RECV_ERROR;
            SDK_DEBUG("[DoRealRecvEx] recv return %d, Socket=%d,  this=%#x, sys_err=%d, nBytesWanted=%d", n,
                      (int)m_socket.load(), Id(this), errno, (int)wanted);
            SetSdkLastError(NET_VIG_NETWORK_RECV_ERROR);
            return NET_VIG_NETWORK_RECV_ERROR;
        }
        // Ends a read whose bytes trickle in too slowly. With 8 bytes wanted, one arriving each
        // second and a time-out of 5000 ms, it gives up after about five. A read that completes
        // returns above, even if it was late.
        if ((uint64_t)(NowMs() - start) >= timeoutMs) {
            if (record()) {
                SDK_ERROR("[DoRealRecvEx] recv timeout, time[%d]>=%d, this=%#x, socket=%d, bCloseSocket=%d, "
                          "sys_err=%d",
                          (int)(NowMs() - start), (int)timeoutMs, Id(this), (int)m_socket.load(),
                          (int)m_bClosing.load(), errno);
                SetSdkLastError(NET_VIG_NETWORK_RECV_TIMEOUT);
            }
            return NET_VIG_NETWORK_RECV_TIMEOUT;
        }
    }
}

// ---- draining -----------------------------------------------------------------------------

int32_t IVeyProtocolInstance::AbandonDataInSocketBuffer() {
    // The drain reads the socket on the caller's thread, as a reply read
    // does: under the reply lock, so that a destroy gives the descriptor back
    // only once the drain has left it (the destroy's shutdown ends its waits).
    std::lock_guard<std::mutex> replyGuard(m_replyLock);
    QPR_SOCK_T sock = m_socket.load();
    if (sock == QPR_INVALID_SOCKET) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    std::unique_ptr<uint8_t[]> sink(new (std::nothrow) uint8_t[kDrainMaxPayload]);
    if (!sink) {
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    // Gives data that is still on its way a short time to arrive before an empty socket is taken
    // as finished.
    if (BytesWaiting() == 0) QPR_Sleep(20);
    int32_t result = 0;
    int32_t abandoned = 0;
    for (;;) {
        int32_t waiting = BytesWaiting();
        if (waiting <= 0) break;
        // Packets are read whole, so the stream stays at a packet boundary. With 100 bytes waiting
        // and packets of 60, the count goes to 40 and then to -20: the second packet is completed
        // from bytes that arrive later, and the outer loop asks the socket again.
        while (waiting > 0) {
            uint8_t word[4];
            uint32_t got = 0;
            if (DoRealRecvEx(word, 4, &got, m_dwRecvTimeOut.load(), false, true) != 0) {
                result = -1;
                break;
            }
            const uint32_t total = LoadBE32(word);
            SDK_INFO("[IVeyProtocolInstance::AbandonDataInSocketBuffer] this=%#x, socket=%d, abandon data_len[%d] "
                     "with all_len[%d]",
                     Id(this), (int)sock, (int)total, waiting);
            // The total includes the length word itself, so 4 or less has no payload. Testing that
            // first also keeps total - 4 from wrapping around.
            if (total <= 4 || total - 4 > kDrainMaxPayload) {
                SDK_DEBUG("[IVeyProtocolInstance::AbandonDataInSocketBuffer] get invalid data length[%d], this=%#x, "
                          "socket=%d",
                          (int)total, Id(this), (int)sock);
                result = -1;
                break;
            }
            if (DoRealRecvEx(sink.get(), total - 4, &got, m_dwRecvTimeOut.load(), false, true) != 0) {
                result = -1;
                break;
            }
            abandoned += (int32_t)total;
            waiting -= (int32_t)total;
        }
        if (result != 0) break;
        SDK_INFO("[IVeyProtocolInstance::AbandonDataInSocketBuffer] wait for another loop_len[%d], this=%#x, "
                 "socket=%d",
                 abandoned, Id(this), (int)sock);
        QPR_Sleep(2);
    }
    SDK_INFO("[IVeyProtocolInstance::AbandonDataInSocketBuffer] abandon data_len[%d], loop break with nRet[%d], "
             "this=%#x, socket=%d",
             abandoned, result, Id(this), (int)sock);
    return result;
}

// ---- receive thread -----------------------------------------------------------------------

bool IVeyProtocolInstance::OnRecvThread() const { return t_recvLink == this; }

void IVeyProtocolInstance::Wake() {
    if (m_wakeFd >= 0) {
        // An eventfd adds up what is written, so several wake-ups before the next wait are taken
        // back by a single read in DrainWake.
        uint64_t one = 1;
        ssize_t n = write(m_wakeFd, &one, sizeof(one));
        (void)n;
    }
}

void IVeyProtocolInstance::DrainWake() {
    uint64_t value = 0;
    ssize_t n = read(m_wakeFd, &value, sizeof(value));
    (void)n;
}

void IVeyProtocolInstance::StopRecvThread() {
    if (!m_hRecvThread) return;
    {
        // The flags change under the lock that the waiting threads hold while testing them;
        // otherwise a notification could fall between the test and the wait and be lost. The lock
        // is released before the join below, because RecvLoop takes it on its way out.
        std::lock_guard<std::mutex> guard(m_pauseLock);
        m_bPauseControl = false;
        m_bPauseRequest = false;
        m_bStop.store(true);
    }
    m_pauseCond.notify_all();
    // The thread may be paused on the condition variable or waiting in poll, and each needs its
    // own signal: the notification above ends the first wait, the eventfd the second.
    Wake();
    if (OnRecvThread()) return;  // joined later by the owner
    QPR_Thread_Wait(m_hRecvThread);
    m_hRecvThread = nullptr;
    // The join has to come first, as the thread polls this descriptor until it ends.
    if (m_wakeFd >= 0) {
        close(m_wakeFd);
        m_wakeFd = -1;
    }
}

int32_t IVeyProtocolInstance::SetRecvDataCallBack(CommandDataCallBack fnCallBack, void *pUser) {
    if (OnRecvThread()) {
        // From inside the callback the thread can only be told to end.
        if (fnCallBack) {
            SetSdkLastError(NET_VIG_ORDER_ERROR);
            return -1;
        }
        StopRecvThread();
        return 0;
    }
    // The old thread reads m_fnCallBack and m_pUser without a lock, so it must have ended before
    // they change. A null callback thus just stops the reception.
    StopRecvThread();
    if (!fnCallBack) {
        m_fnCallBack = nullptr;
        m_pUser = nullptr;
        return 0;
    }
    m_fnCallBack = fnCallBack;
    m_pUser = pUser;
    if (m_wakeFd < 0) m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    {
        std::lock_guard<std::mutex> guard(m_pauseLock);
        m_bPauseControl = true;
        // The thread starts paused and reads nothing until CallBackContrl is called with a nonzero
        // flag, which leaves the socket to the caller for the first exchange.
        m_bPauseRequest = true;
        m_bPauseAck = false;
        m_bStop.store(false);
    }
    // Without an eventfd the thread could not be woken from its waits, so it is not started and
    // both cases end in the same error.
    m_hRecvThread = m_wakeFd >= 0 ? QPR_Thread_Create(RecvThreadFunc, this, kRecvThreadStack, 0, 0, 0) : nullptr;
    if (!m_hRecvThread) {
        SDK_ERROR("[IVeyProtocolInstance::SetRecvDataCallBack] create RecvThreadFunc thread failed, socket=%d, "
                  "this=%#x, sys_err=%d",
                  (int)m_socket.load(), Id(this), (int)QPR_GetSystemLastError());
        // With no thread to answer, a later CallBackContrl would wait without end; clearing
        // m_bPauseControl makes it return at once.
        std::lock_guard<std::mutex> guard(m_pauseLock);
        m_bPauseControl = false;
        m_bPauseRequest = false;
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    return 0;
}

int32_t IVeyProtocolInstance::CallBackContrl(int32_t nFlag) {
    std::unique_lock<std::mutex> lock(m_pauseLock);
    // Zero pauses and any other value resumes. Without a running thread there is nothing to wait
    // for, which is also the state RecvLoop leaves behind when it ends.
    if (!m_bPauseControl) return 0;
    if (nFlag == 0) {
        // The wake-up ends a wait for new data, so the pause need not last until the receive
        // time-out. A packet already begun is finished first, and the acknowledgement follows it.
        if (!m_bPauseRequest && !m_bPauseAck) {
            m_bPauseRequest = true;
            lock.unlock();
            Wake();
            lock.lock();
        }
        // The thread acknowledges between two receive steps; from then on it
        // reads nothing until resumed. Inside the callback there is no wait.
        if (!OnRecvThread()) m_pauseCond.wait(lock, [this] { return m_bPauseAck || !m_bPauseControl; });
    } else {
        m_bPauseRequest = false;
        m_pauseCond.notify_all();
        // The resume waits until the thread has withdrawn its acknowledgement. Otherwise a pause
        // that follows directly could take the old one for its own and return while the thread is
        // reading again.
        if (!OnRecvThread()) m_pauseCond.wait(lock, [this] { return !m_bPauseAck || !m_bPauseControl; });
    }
    return 0;
}

uint32_t IVeyProtocolInstance::RecvThreadFunc(void *arg) {
    IVeyProtocolInstance *self = static_cast<IVeyProtocolInstance *>(arg);
    t_recvLink = self;
    self->RecvLoop();
    t_recvLink = nullptr;
    return 0;
}

int32_t IVeyProtocolInstance::Deliver(void *data, uint32_t count, int32_t status) {
    // A closing link or a disabled callback drops the data and returns 0, which by itself does not
    // end the loop, while a stop returns -1. The data pointer leads into a buffer that the next
    // step reuses, so a callback that needs the bytes later must copy them.
    if (m_bClosing.load()) return 0;
    if (!m_bEnableCallBack.load() || !m_fnCallBack) return 0;
    if (m_bStop.load()) return -1;
    return m_fnCallBack(m_pUser, data, count, status);
}

void IVeyProtocolInstance::RecvLoop() {
    const uint32_t cmd = m_struParam.nCommand;
    const Framing framing = IsRawStreamCommand(cmd) ? FRAMING_RAW : FRAMING_PACKETS;
    const bool large = framing == FRAMING_RAW || IsPlaybackCommand(cmd);
    std::unique_ptr<uint8_t[]> largeBuf;
    uint8_t *buf = m_byRecvSmall;
    uint32_t size = sizeof(m_byRecvSmall);
    if (large) {
        size = m_pUser ? kLargeBufWithUser : kLargeBufWithoutUser;
        largeBuf.reset(new (std::nothrow) uint8_t[size]);
        buf = largeBuf.get();
        if (!buf) {
            SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
            // The callback gets a valid pointer with a count of 0 instead of null. The null `buf`
            // then skips the receive loop, and the thread ends through the common exit below.
            uint8_t empty = 0;
            Deliver(&empty, 0, COMMAND_RECV_NO_MEMORY);
            SDK_ERROR("[IVeyProtocolInstance::RecvThreadFunc] alloc FAILED, this=%#x, socket=%d, sys_err=%d",
                      Id(this), (int)m_socket.load(), ENOMEM);
        }
    }
    while (buf && !m_bStop.load() && !m_bClosing.load()) {
        if (m_socket.load() == QPR_INVALID_SOCKET) {
            QPR_Sleep(100);
            break;
        }
        {
            std::unique_lock<std::mutex> lock(m_pauseLock);
            if (m_bPauseControl && m_bPauseRequest) {
                // The acknowledgement tells CallBackContrl that no receive step is running. It is
                // withdrawn after the wait and announced again, because a resume waits for just
                // that.
                m_bPauseAck = true;
                m_pauseCond.notify_all();
                m_pauseCond.wait(lock, [this] { return !m_bPauseRequest || !m_bPauseControl || m_bStop.load(); });
                m_bPauseAck = false;
                m_pauseCond.notify_all();
            }
        }
        if (m_bStop.load() || m_bClosing.load()) break;
        int32_t result =
            framing == FRAMING_RAW ? DoRealStreamRecvInFollow(buf, size) : DoRealCommonRecvInFollow(buf, size);
        if (result != 0) break;
    }
    {
        // Whatever ended the loop, threads still waiting in CallBackContrl are released here,
        // since no acknowledgement can come any more.
        std::lock_guard<std::mutex> guard(m_pauseLock);
        m_bPauseControl = false;
        m_bPauseRequest = false;
        m_bPauseAck = false;
    }
    m_pauseCond.notify_all();
    SDK_INFO("[IVeyProtocolInstance::RecvThreadFunc] RecvThreadFunc EXIT, this=%#x, socket=%d", Id(this),
             (int)m_socket.load());
}

int32_t IVeyProtocolInstance::DoRealStreamRecvInFollow(uint8_t *buf, uint32_t size) {
    const uint32_t timeoutMs = m_dwRecvTimeOut.load();
    const bool closing = m_bClosing.load();
    int32_t status = COMMAND_RECV_DATA;
    uint32_t count = 0;
    WaitResult w = WaitReadable((int32_t)timeoutMs, true);
    // Nothing is reported for a wake-up; RecvLoop goes on and looks at the stop and pause flags.
    if (w == WAIT_WOKEN) return 0;
    if (w == WAIT_ERROR) {
        status = COMMAND_RECV_FAILED;
        if (!closing)
            SDK_DEBUG("[IVeyProtocolInstance::DoRealStreamRecvInFollow] select return %d, this=%#x, socket=%d, "
                      "timeout=%d, sys_err=%d",
                      -1, Id(this), (int)m_socket.load(), (int)timeoutMs, errno);
    } else if (w == WAIT_TIMEOUT) {
        // A quiet period is passed to the callback with a count of 0 and reception goes on, unless
        // the callback returns nonzero.
        status = COMMAND_RECV_TIMEOUT;
        if (!closing)
            SDK_DEBUG("[IVeyProtocolInstance::DoRealStreamRecvInFollow] select timeout, this=%#x, socket=%d, "
                      "timeout=%d, sys_err=%d",
                      Id(this), (int)m_socket.load(), (int)timeoutMs, errno);
    } else {
        int32_t n;
        // Taking the datagram directly saves a copy, but is allowed just when no rest of an
        // earlier one is kept, which would otherwise be overtaken.
        if (m_bDatagram && m_dwDatagramPos >= m_dwDatagramLen && size >= kDatagramMax) {
            // A whole datagram fits: straight into the stream buffer.
            ssize_t r = recv(m_socket.load(), buf, size, MSG_DONTWAIT);
            n = r < 0 ? ((errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? -2 : -1) : r == 0 ? -2 : (int32_t)r;
        } else {
            n = RecvSome(buf, size);
        }
        if (n == -2) return 0;
        if (n < 0) {
            status = COMMAND_RECV_FAILED;
            SDK_DEBUG("[IVeyProtocolInstance::DoRealStreamRecvInFollow] recv return %d, socket=%d, this=%#x, "
                      "timeout=%d, sys_err=%d",
                      n, (int)m_socket.load(), Id(this), (int)timeoutMs, errno);
        } else if (n == 0) {
            status = COMMAND_RECV_CLOSED;
            SDK_DEBUG("[IVeyProtocolInstance::DoRealStreamRecvInFollow] recv length is 0, socket=%d, this=%#x, "
                      "timeout=%d, sys_err=%d",
                      (int)m_socket.load(), Id(this), (int)timeoutMs, errno);
        } else {
            count = (uint32_t)n;
        }
    }
    int32_t result = Deliver(buf, count, status);
    if (status != COMMAND_RECV_DATA) {
        // The status numbers given to the callback serve as last-error codes too.
        if (!m_bClosing.load()) SetSdkLastError(status);
        // A closed connection stays closed: reported once, then the thread ends.
        if (status == COMMAND_RECV_CLOSED) return -1;
        // A broken socket fails at once in each step, and this short pause keeps the loop from
        // spinning.
        QPR_Sleep(kStepPauseMs);
    }
    return result;
}

// One read of a framed packet on the receive thread, with the time-out the
// packet's reading started with.
struct IVeyProtocolInstance::FramedRead {
    IVeyProtocolInstance *link;
    uint32_t timeoutMs;
};

int32_t IVeyProtocolInstance::ReadForFramed(void *user, uint8_t *dest, uint32_t wanted, uint32_t *got, bool first) {
    const FramedRead *read = static_cast<const FramedRead *>(user);
    // The payload gets the full receive time-out from the moment its length
    // word is complete; only the wait for the length word can be woken.
    return read->link->DoRealRecvEx(dest, wanted, got, read->timeoutMs, first, false);
}

int32_t IVeyProtocolInstance::DoRealCommonRecvInFollow(uint8_t *buf, uint32_t size) {
    FramedRead read = {this, m_dwRecvTimeOut.load()};
    // Declared in this function so that a buffer ReadFramedPacket puts into it lives until Deliver
    // has returned.
    std::unique_ptr<uint8_t[]> own;
    const FramedReadResult r = ReadFramedPacket(&IVeyProtocolInstance::ReadForFramed, &read, buf, size, &own);
    int32_t status = COMMAND_RECV_DATA;
    bool fatal = false;
    uint8_t *packet = r.packet;
    const uint32_t count = r.count;
    switch (r.outcome) {
        case FRAMED_READ_WOKEN:
            return 0;
        case FRAMED_READ_PREFIX_FAILED:
            // While the link closes, the failed read is passed on as empty data and not as an
            // error. Otherwise a silent time-out with no byte read is not fatal and the loop
            // continues, whereas 2 bytes of a length word followed by silence end it.
            status = m_bClosing.load() ? COMMAND_RECV_DATA : r.status;
            // Part of a length word consumed, or the device gone: the packet
            // boundaries cannot be found again on this connection.
            fatal = r.count > 0 || r.status == COMMAND_RECV_CLOSED;
            break;
        case FRAMED_READ_BAD_TOTAL:
            if (CheckFramedPacketTotal(r.total) == FRAMED_PACKET_TOO_LARGE)
                SDK_ERROR("[IVeyProtocolInstance::DoRealCommonRecvInFollow] head-packed data ERROR, this=%#x, "
                          "socket=%d, data_len=%u",
                          Id(this), (int)m_socket.load(), r.total);
            else
                SDK_ERROR("[IVeyProtocolInstance::DoRealCommonRecvInFollow] fatal head-packed data error, captured "
                          "len=%u, this=%#x, socket=%d",
                          r.total, Id(this), (int)m_socket.load());
            // A wrong length leaves no way to tell where the next packet starts, so reception ends
            // instead of skipping ahead.
            status = COMMAND_RECV_FAILED;
            fatal = true;
            break;
        case FRAMED_READ_NO_MEMORY:
            SDK_ERROR("[IVeyProtocolInstance::DoRealCommonRecvInFollow] alloc memory FAILED, this=%#x, "
                      "socket=%d, len=%u, sys_err=%d",
                      Id(this), (int)m_socket.load(), r.total, ENOMEM);
            status = COMMAND_RECV_NO_MEMORY;
            fatal = true;
            break;
        case FRAMED_READ_BODY_FAILED: {
            const bool closing = m_bClosing.load();
            if (!closing)
                SDK_ERROR("[IVeyProtocolInstance::DoRealCommonRecvInFollow] DoRealRecvEx FAILED, need recv "
                          "data_len(=%u) again, this=%#x, socket=%d, LastError=%u",
                          r.total, Id(this), (int)m_socket.load(), (unsigned)r.status);
            status = closing ? COMMAND_RECV_DATA : r.status;
            fatal = true;
            break;
        }
        case FRAMED_READ_PACKET:
            break;
    }
    // A link that ends here is broken, not quiet: a time-out inside a packet
    // reaches the owner as a receive failure, since no later step follows
    // that could count towards its silence limit. The last error keeps the
    // time-out.
    int32_t result =
        Deliver(packet, count, fatal && status == COMMAND_RECV_TIMEOUT ? COMMAND_RECV_FAILED : status);
    // The callback's return value does not count for a data packet here, unlike in the raw stream
    // step; it can end the loop just for the non-fatal statuses that reach the last line. A fatal
    // read has data status when the link is closing, and still ends the loop.
    if (status == COMMAND_RECV_DATA) return fatal ? -1 : 0;
    if (!m_bClosing.load()) SetSdkLastError(status);
    if (fatal) return -1;
    QPR_Sleep(kStepPauseMs);
    return result;
}
