// Linking, reception, dispatch, keep-alive ticks and reconnect of a live view.
#include "module/preview/NetPreviewSession.h"

#include <string.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <new>

#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserLogon.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/preview/ExchangeProxy.h"
#include "module/preview/NetPreviewEngine.h"
#include "module/preview/PreviewStartReply.h"

namespace {

// kErrOrder marks a link attempted while one is already open, and kErrLength a start reply too
// short to hold the length word and the header.
enum : SdkErrorCode {
    kErrLength = 6,
    kErrOrder = 12,
    kErrParameter = 17,
    kErrAlloc = 41,
};

// kTickMs has two jobs that must stay in step: it is the receive timeout set on the media link and
// the divisor that turns the configured receive timeout into the silence limit counted in those
// timeouts.
enum : uint32_t {
    kCmdRealPlay = 0x30000,
    kCmdRealPlayStd = 0x30004,
    kCmdZeroRealPlay = 0x130000,
    kCmdPreviewKeepAlive = 0x30006,
    kTickMs = 5000,
    kStartReplyBuffer = 512,
    kHeaderSize = 40,
    kStatusSessionUnknown = 30,
};

// Placement new constructs in the caller's block, so the block must be at least the size
// registered below. The session does not own that memory.
INetPreviewSession *MakeSession(void *block) { return new (block) CNetPreviewSession(); }

// Destroys links whose receive thread is the calling one: their threads end
// once the callback returns, so another thread destroys them. `then` runs on
// that thread once the links are gone, when their threads have left whatever
// the callback was inside.
void DestroyLinksLater(int32_t second, int32_t main, std::function<void()> then = nullptr) {
    DestroyCommandConnectionsLater(second, main, std::move(then));
}

}  // namespace

// The size travels with the maker because the maker allocates nothing: whoever calls it must
// already have a block this large.
int32_t InstallNetPreviewSession() {
    return CNetPreviewEngine::SetSessionMaker(sizeof(CNetPreviewSession), &MakeSession);
}

namespace {
// The library gives the live-view engine its sessions when it is loaded.
const int32_t g_sessionInstalledAtLoad = InstallNetPreviewSession();
}  // namespace

// The -1 values mark a session that belongs to no user and no channel. Stop puts userId back to -1
// in the same way.
CNetPreviewSession::CNetPreviewSession() {
    memset(&m_param, 0, sizeof(m_param));
    m_param.userId = -1;
    m_param.channel = -1;
}

// Destroying a std::thread that is still joinable terminates the process, so both are joined here.
// A thread cannot join itself, so this must not run on either of them.
CNetPreviewSession::~CNetPreviewSession() {
    // A session always goes through Stop before the engine destroys it; this
    // only covers a start that failed before any thread began.
    if (m_reconnectThread.joinable()) m_reconnectThread.join();
    if (m_workerThread.joinable()) m_workerThread.join();
}

// Link modes 1 to 3 are added to the base command, and other modes use the base alone. Mode 1
// gives 0x30001, mode 2 on the zero channel 0x130002, and mode 7 plain 0x30000. Separate audio is
// tested first and overrides both the mode and the zero channel.
uint32_t CNetPreviewSession::StartCommand() const {
    const int32_t m = m_param.linkMode;
    if (m_param.separateAudio) return kCmdRealPlayStd;
    const uint32_t base = m_param.zeroChannel ? kCmdZeroRealPlay : kCmdRealPlay;
    return (m >= 1 && m <= 3) ? base + static_cast<uint32_t>(m) : base;
}

// The user id and handle are read at the moment of the call, so this has to run before Stop resets
// them to -1.
void CNetPreviewSession::PostException(uint32_t type) {
    CMsgCallBack *msg = GetMsgCallBackInstance();
    if (msg) msg->PostExceptionMessage(type, m_param.userId, m_handle);
}

// True tells the caller to link again with the renewed login. The count is raised before the
// attempt, so a relogin that fails uses up one try as well.
bool CNetPreviewSession::RelogonForStart(uint32_t status, int32_t *relogons) {
    // A device that forgets every renewed login would otherwise be linked to
    // again and again: as for a command, a few relogins, then the start fails
    // with the device's answer (session unknown: 47).
    if (status != kStatusSessionUnknown || *relogons >= kCommandMaxRelogons) return false;
    ++*relogons;
    return ReLogonDevice(m_param.userId) == 0;
}

// ---- start ------------------------------------------------------------------------

int32_t CNetPreviewSession::PreviewStart(int32_t handle, const PreviewStartParam *param) {
    // Blocking starts link on the calling thread and report failure through the return value.
    // Non-blocking starts return 0 once the worker thread runs, and a later link failure reaches
    // the application as EXCEPTION_LIVE_VIEW instead.
    if (!param) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    SDK_LOG(SDK_LOG_DEBUG,
            "[%d] userid[%d] this[%x]PreviewStart in block[%d] cbreal[%x]stand[%d] userdatap[%x] dw[%x]", handle,
            param->userId, (uint32_t)(uintptr_t)this, param->blocking, (uint32_t)(uintptr_t)param->dataCallBack,
            (int32_t)(uintptr_t)param->standardCallBack, (uint32_t)(uintptr_t)param->user,
            (uint32_t)(uintptr_t)param->user2);
    m_param = *param;
    if (m_param.linkMode > 8 || m_param.linkMode < 0) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    // Modes are folded before anything reads them: 4 becomes 7, 3 becomes 1 and 5 becomes 8. The
    // later code, from StartCommand to the port choice, sees just the folded value.
    if (m_param.linkMode == 4) m_param.linkMode = 7;
    else if (m_param.linkMode == 3) m_param.linkMode = 1;
    else if (m_param.linkMode == 5) m_param.linkMode = 8;
    m_handle = handle;

    UserCtrl *users = GetUserCtrl();
    // The device flag moves only a view left at mode 0 to mode 7; a mode the caller picked
    // explicitly is kept.
    if (users->GetDevInfoByte55(m_param.userId) & 0x80) {
        SDK_LOG(SDK_LOG_DEBUG, "Preview[%d] support rtp/rtsp.", handle);
        if (m_param.linkMode == 0) m_param.linkMode = 7;
    }
    const uint8_t byte58 = users->GetDevInfoByte58(m_param.userId);
    const int32_t s = m_param.streamType;
    // Stream types 2 to 5 map to bits 0 to 3 of the byte, so type 4 tests bit 2 (0x04). Other
    // types are merely logged here and the start goes on.
    if (s >= 2 && s <= 5) {
        if (byte58 & (1u << (s - 2))) {
            SDK_LOG(SDK_LOG_DEBUG, "Preview[%d] support rtp/rtsp.", handle);
            if (m_param.linkMode == 0) m_param.linkMode = 7;
        }
    } else {
        SDK_LOG(SDK_LOG_DEBUG, "Stream mod %d not support", s);
    }

    if (m_param.blocking) {
        if (MainPreview() != 0) return -1;
        // MainPreview has already left links open and perhaps a player attached, so a failure from
        // here on has to undo both.
        if (PrepareToRecv() != kPrepared) {
            DestroyLinks();
            DetachPlayer();
            return -1;
        }
        // Registration comes after linking because the entry carries the main link's index and
        // each tick sends a keep-alive on that link.
        RegisterWithProxy();
    } else if (!m_workerThread.joinable()) {
        try {
            // The std::thread constructor throws when the system cannot create a thread. It is
            // caught here so that the start fails with an error code instead of an exception
            // crossing the library's interface.
            m_workerThread = std::thread(&CNetPreviewSession::NonBlockThread, this);
        } catch (...) {
            SDK_LOG(SDK_LOG_ERROR, "[%d] preview start AysoNonBlockThread thread failed[syserr: %d]", handle, errno);
            SetSdkLastError(kErrAlloc);
            DestroyLinks();
            DetachPlayer();
            return -1;
        }
    }
    users->IncLinkNum(0, m_param.userId);
    // Remembers that this session raised the user's link count, so that Stop lowers it once and a
    // session that never got this far does not lower it at all.
    m_linkCounted = 1;
    SDK_LOG(SDK_LOG_DEBUG, "[%d] PreviewStart out", handle);
    return 0;
}

void CNetPreviewSession::RegisterWithProxy() {
    ExchangeProxyEntry entry;
    entry.handle = m_handle;
    entry.commandIndex = m_mainLink;
    entry.callBack = &CNetPreviewSession::TimeoutCallBack;
    entry.user = this;
    entry.registered = 1;
    // The flag is set only when the proxy accepted the entry. Stop exchanges it with 0, which
    // keeps an entry from being unregistered twice.
    m_registered = GetExchangeProxy()->RigisterCommandIndex(&entry) == 0;
}

void CNetPreviewSession::NonBlockThread() {
    // MainPreview cleans up after its own failures, so only the exception is left to post. It is
    // withheld while stopping, because the application itself asked for the end.
    if (MainPreview() != 0) {
        if (!Stopping()) {
            PostException(EXCEPTION_LIVE_VIEW);
            SDK_LOG(SDK_LOG_DEBUG, "userid[%d] Preview[%d] CommandThread callback exception", m_param.userId, m_handle);
        }
        return;
    }
    const int32_t prepared = PrepareToRecv();
    if (prepared == kStoppedInside) return;  // stopped from the header's callback: the session is gone
    if (prepared != kPrepared) {
        if (!Stopping()) {
            PostException(EXCEPTION_LIVE_VIEW);
            SDK_LOG(SDK_LOG_DEBUG, "userid[%d] Preview[%d] CommandThread callback exception", m_param.userId, m_handle);
        }
        DestroyLinks();
        DetachPlayer();
        return;
    }
    if (!Stopping()) RegisterWithProxy();
    // The wait is slightly longer than one 5000 ms receive timeout and ends early on the first
    // receive callback or on a stop. Nothing depends on which of them ended it.
    WaitForDataOrStop(5010);
    SDK_LOG(SDK_LOG_INFO, "[%d] preview AysoNonBlockThread thread exit", m_handle);
}

int32_t CNetPreviewSession::Preview3GStart(int32_t handle, const PassivePreviewParam *param,
                                           CommandDataCallBack sharedRecv, int32_t sharing) {
    if (!param) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    // A restart reuses this same object, so the old links, threads and player are taken down
    // first. Stop leaves m_stop set, and it must be cleared again before linking.
    if (param->restart) Stop();
    m_stop = 0;
    memset(&m_param, 0, sizeof(m_param));
    m_param.userId = param->userId;
    m_param.channel = param->channel;
    m_param.linkMode = param->linkMode;
    m_param.streamType = param->streamType;
    m_attachedConnection = static_cast<int32_t>(param->attachedConnection);
    m_deviceInitiated = 1;
    m_passiveUdpPort = param->udpPort;
    // The stream kind lies at offset 8 of the header and is copied bytewise, which avoids an
    // unaligned read. Kind 4 selects the standard-stream path here and in Dispatch.
    memcpy(&m_streamKind, param->header + 8, sizeof(m_streamKind));
    // Only kind 4 on mode 0 needs the reassembly buffer: there the frames must be cut out of the
    // received blocks, and Dispatch refuses such data when the buffer is missing.
    if (m_streamKind == 4 && m_param.linkMode == 0 && !m_tcpFrames.Init()) {
        SDK_LOG(SDK_LOG_ERROR, "Alloc tcp buffer memory[%d] failed[syserr: %d]", 524288, errno);
        SetSdkLastError(kErrAlloc);
        return -1;
    }
    // The announced length is clamped to what m_header can hold: -1 becomes 0 and an oversized
    // value becomes sizeof(m_header). A length of 0 later makes PrepareToRecv skip the header
    // callback.
    const uint32_t headerLen = param->headerLength < 0 ? 0u
                               : static_cast<uint32_t>(param->headerLength) > sizeof(m_header)
                                   ? (uint32_t)sizeof(m_header)
                                   : (uint32_t)param->headerLength;
    if (m_streamKind == 4) {
        // A standard stream: its header is the standard header, and the data
        // callbacks get the stream converted to the library's own format.
        memcpy(m_stdHeader, param->header, sizeof(m_stdHeader));
        m_stdHeaderLen = headerLen;
        if (CreateStreamConvert() != 0) return -1;
    } else {
        memcpy(m_header, param->header, sizeof(m_header));
        m_headerLen = headerLen;
    }
    m_streamTag = param->streamTag;
    // Both values must be set before MainPreview, which uses them to decide whether a second link
    // is opened and which function receives on it.
    m_sharedRecv = sharedRecv;
    m_sharing = sharing;
    m_handle = handle;
    if (MainPreview() != 0) return -1;
    if (PrepareToRecv() != kPrepared) {
        DestroyLinks();
        DetachPlayer();
        return -1;
    }
    RegisterWithProxy();
    SDK_LOG(SDK_LOG_DEBUG, "[%d] Preview3GStart out", handle);
    GetUserCtrl()->IncLinkNum(0, m_param.userId);
    m_linkCounted = 1;
    return 0;
}

// ---- linking ------------------------------------------------------------------------

int32_t CNetPreviewSession::MainPreview() {
    // Brings up the main link, then a second one when media does not travel on the main link, then
    // the player. Apart from the shared case below, success means all needed parts are up. The
    // order matters because LinkToDvr decides m_rtsp, which the following steps read.
    if (LinkToDvr() != 0) {
        SDK_LOG(SDK_LOG_ERROR, "[%d] preview MainPreview link failed!!!", m_handle);
        return -1;
    }
    int32_t ok = 0;
    // With mode 0 or RTSP the media arrives on the main link, so that socket gets the larger
    // buffer and no second link is needed.
    if (m_param.linkMode == 0 || m_rtsp) {
        CommandEnlargeSocketBuffer(m_mainLink, 1, 16);
    } else {
        // A view that shares another's reception and brings no receiver of its own opens no second
        // link and attaches no player. PrepareToRecv recognises it by m_secLink being negative.
        if (m_sharing && !m_sharedRecv) return 0;
        if (SecLinkToDvr() != 0) {
            ok = -1;
        } else {
            CommandEnlargeSocketBuffer(m_secLink, 1, 32);
            if (m_sharedRecv) CommandEnlargeSocketBuffer(m_secLink, 1, 1024);
        }
    }
    if (ok == 0) {
        std::lock_guard<std::recursive_mutex> guard(m_playerLock);
        // A player that survived the reconnect is fed the stream header again, since the new link
        // begins a new stream. RTSP views keep theirs in m_stdHeader, the others in m_header.
        if (m_reconnecting && m_player) {
            if (m_rtsp) {
                SDK_LOG(SDK_LOG_DEBUG, "[%d]Rtsp Head InputDataToPlayer", m_handle);
                InputDataToPlayer(m_stdHeader, m_stdHeaderLen);
            } else {
                SDK_LOG(SDK_LOG_DEBUG, "[%d] Head InputDataToPlayer", m_handle);
                InputDataToPlayer(m_header, m_headerLen);
            }
        } else if (!m_reconnecting || m_reattachPlayer) {
            // A player that a failed reconnect attempt detached is attached
            // again, so the live view keeps showing in its window; one the
            // application paused stays detached.
            ok = AttachPlayer();
            // Cleared only after a successful attach, so that a failed one is tried again on the
            // next reconnect attempt.
            if (ok == 0) m_reattachPlayer = 0;
        }
    }
    // The player and both links are undone together, so callers have nothing to release after a
    // failure and the next attempt starts with m_mainLink at -1.
    if (ok != 0) {
        DetachPlayer();
        DestroyLinks();
        SDK_LOG(SDK_LOG_ERROR, "[%d] preview MainPreview link failed!!!", m_handle);
        return -1;
    }
    return 0;
}

int32_t CNetPreviewSession::LinkToDvr() {
    // Linking over an open link would overwrite its index and leave it with nobody to close it.
    // ReConnectThread therefore calls DestroyLinks before each attempt.
    if (m_mainLink >= 0) {
        SetSdkLastError(kErrOrder);
        SDK_LOG(SDK_LOG_ERROR, "[%d]LinkToDvr cmd[%d] err[%d]", m_handle, m_mainLink.load(), 12);
        return -1;
    }
    UserCtrl *users = GetUserCtrl();
    COMMAND_LINK_PARAM link;
    memset(&link, 0, sizeof(link));
    const uint32_t command = StartCommand();
    link.nCommand = command;
    users->GetUserAddress(m_param.userId, &link.struDevAddr);
    uint32_t waitMs = 0;
    int32_t tries = 0;
    GetGlobalCtrl()->GetConnectTime(&waitMs, &tries);
    link.nConnectTimeOut = waitMs;
    char addressText[128];
    QPR_GetAddrStringEx(&link.struDevAddr, addressText, sizeof(addressText));
    SDK_LOG(SDK_LOG_DEBUG, "[%d][%s:%d]preview LinkToDvr", m_handle, addressText,
            (int32_t)QPR_GetAddrPort(&link.struDevAddr));

    int32_t relogons = 0;
    for (;;) {
        // Everything a relogin can change is read again on each pass. A renewed login has a new
        // device user id, and a link made with the old one would be refused again.
        m_rtsp = 0;
        link.nUserId = users->GetDevUserID(m_param.userId);
        link.nDevVersion = users->GetDevVersion(m_param.userId);
        link.nDevProtocol = users->GetDevProtocol(m_param.userId);
        link.nPushSocket = static_cast<uint32_t>(m_attachedConnection);
        link.nPushFlag = m_deviceInitiated;
        // RTSP when the device streams this stream type over it.
        const uint32_t protocol = link.nDevProtocol;
        const int32_t s = m_param.streamType;
        // Each stream type has its own RTSP indicator: bits 12 to 15 of the protocol word for type
        // 0, bits 4 to 7 for type 1, and byte 58 for types 2 to 5. A protocol word of 0x1000 means
        // RTSP for type 0 but not for type 1.
        const bool rtsp = (s == 0 && (protocol & 0xF000) != 0) || (s == 1 && (protocol & 0x00F0) != 0) ||
                          (s >= 2 && s <= 5 && (users->GetDevInfoByte58(m_param.userId) & (1u << (s - 2))) != 0);
        if (rtsp) {
            const int32_t m = m_param.linkMode;
            // RTSP link modes are the plain ones shifted by 4, so mode 0 becomes 4 and mode 2
            // becomes 6. Modes 7 and 8 are already in that range and pass unchanged.
            link.nLinkMode = static_cast<uint32_t>(m == 7 || m == 8 ? m : m + 4);
            m_rtsp = 1;
        } else if (m_param.linkMode > 3) {
            // Modes above 3 can be linked only over RTSP, so without it the request is refused
            // before any connection is opened.
            SetSdkLastError(kErrParameter);
            SDK_LOG(SDK_LOG_DEBUG, "[%d] m_PreviewPara.nPreviewMode > PRT_RTP", m_handle);
            return -1;
        } else {
            // The main link is opened with mode 0 even for modes 1 to 3, because their own mode is
            // applied to the second link in SecLinkToDvr.
            link.nLinkMode = 0;
        }
        const bool carriesMedia = m_param.linkMode == 0 || m_rtsp;
        int32_t index = -1;
        // When the media goes over the second link, the main link carries commands alone and gets
        // no receive callback.
        if (OpenCommandConnection(&link, carriesMedia ? &CNetPreviewSession::PreviewRecvCallBack : nullptr,
                                  carriesMedia ? this : nullptr, &index) != 0) {
            SDK_LOG(SDK_LOG_DEBUG, "[%d] preview OpenCommandConnection with[%u] failed", m_handle, link.nLinkMode);
            return -1;
        }
        m_mainLink = index;
        // When the device opened the connection, no start request is sent: the stream header
        // already came with the parameters of Preview3GStart.
        if (m_deviceInitiated) return 0;

        if (m_rtsp) {
            const int32_t r = RtspStart(command, &relogons);
            if (r == 1) continue;  // logged in again: link again
            return r;
        }
        uint8_t request[8];
        // The request is the channel and the stream type as two big-endian 32-bit words. Channel
        // 33 with stream type 1 is sent as 00 00 00 21 00 00 00 01.
        const uint32_t words[2] = {static_cast<uint32_t>(m_param.channel), static_cast<uint32_t>(m_param.streamType)};
        for (int i = 0; i < 2; ++i) {
            request[4 * i] = static_cast<uint8_t>(words[i] >> 24);
            request[4 * i + 1] = static_cast<uint8_t>(words[i] >> 16);
            request[4 * i + 2] = static_cast<uint8_t>(words[i] >> 8);
            request[4 * i + 3] = static_cast<uint8_t>(words[i]);
        }
        COMMAND_SEND_BUF send = {request, sizeof(request)};
        uint8_t reply[kStartReplyBuffer];
        COMMAND_RECV_BUF recv;
        memset(&recv, 0, sizeof(recv));
        recv.pBuf = reply;
        recv.len = sizeof(reply);
        if (SendCommandWithRecv(m_mainLink, command, &send, &recv) == 0) {
            SDK_LOG(SDK_LOG_DEBUG, "[%d]preview [0x%x]SendCommandWithRecv out", m_handle, m_mainLink.load());
            // The reported count is capped at the buffer size, so 600 reported bytes are parsed as
            // 512 and the parser stays inside the buffer.
            const uint32_t got = recv.nActualRecvBytes < sizeof(reply) ? recv.nActualRecvBytes : sizeof(reply);
            if (ParseStartReply(reply, got) != 0) {
                DestroyLinks();
                return -1;
            }
            return 0;
        }
        SDK_LOG(SDK_LOG_ERROR, "[%d]preview SendCommand failed with status[%u]2", m_handle, recv.nDvrStatus);
        // The link goes before the relogin because it was opened under the old login, and because
        // the next pass needs m_mainLink free. The status is still at hand, since recv is a local.
        DestroyLinks();
        if (RelogonForStart(recv.nDvrStatus, &relogons)) {
            SDK_LOG(SDK_LOG_ERROR, "[%d]preview ReLogonDevice success!", m_handle);
            // A relogin can take a while. If a stop arrived meanwhile, no new link is opened.
            if (Stopping()) return -1;
            continue;
        }
        SDK_LOG(SDK_LOG_ERROR, "[%d]preview SendCommand failed with status[%u]3", m_handle, recv.nDvrStatus);
        return -1;
    }
}

int32_t CNetPreviewSession::ParseStartReply(const uint8_t *content, uint32_t length) {
    // The reply must hold the length word and a whole 40-byte header; the
    // port offset is read only when it was received.
    PREVIEW_START_REPLY reply;
    if (ParsePreviewStartReply(content, length, &reply) != NET_VIG_NOERROR) {
        SDK_LOG(SDK_LOG_ERROR, "[%d] m_nHeadLen %d", m_handle, (int32_t)length);
        SetSdkLastError(kErrLength);
        return -1;
    }
    const uint32_t announced = reply.announcedLength;
    // A different announced length is logged but tolerated: 40 bytes are copied and m_headerLen is
    // 40 in either case. The parser has already made sure that those bytes were received.
    if (announced != kHeaderSize) SDK_LOG(SDK_LOG_ERROR, "[%d] m_nHeadLen %d", m_handle, (int32_t)announced);
    memset(m_header, 0, sizeof(m_header));
    memcpy(m_header, reply.header, kHeaderSize);
    m_headerLen = kHeaderSize;
    // Kept for SecLinkToDvr, which adds it to the device port when it links with mode 1.
    m_portOffset = reply.portOffset;
    SDK_LOG(SDK_LOG_DEBUG, "[%d] Head[%x%x%x%x]", m_handle, (int32_t)(int8_t)content[0], (int32_t)(int8_t)content[1],
            (int32_t)(int8_t)content[2], (int32_t)(int8_t)content[3]);
    return 0;
}

int32_t CNetPreviewSession::SecLinkToDvr() {
    // A stop may have come while the main link was being made, so the second link is not started
    // after it.
    if (Stopping()) return -1;
    UserCtrl *users = GetUserCtrl();
    GlobalCtrl *global = GetGlobalCtrl();
    COMMAND_LINK_PARAM link;
    memset(&link, 0, sizeof(link));
    link.nLinkMode = static_cast<uint32_t>(m_param.linkMode);
    link.nCommand = StartCommand();
    link.nDevVersion = users->GetDevVersion(m_param.userId);
    link.nDevProtocol = users->GetDevProtocol(m_param.userId);
    link.nUserId = users->GetDevUserID(m_param.userId);
    link.nPushFlag = m_deviceInitiated;
    if (m_deviceInitiated) {
        global->GetLocalIP();
        global->RefreshLocalIPv6();
        if (global->IsBindEnabled() != 0) global->SetValidIP(0, 1);
    }
    QPR_ADDR_T device;
    users->GetUserAddress(m_param.userId, &device);
    const uint16_t p = QPR_GetAddrPort(&device);
    const uint16_t c = static_cast<uint16_t>(m_param.channel);
    const uint16_t d = static_cast<uint16_t>(m_portOffset);
    uint16_t port = 0;
    // Ports derive from the device port p. With p 8000, channel 1 and offset 0, mode 1 gives 8206,
    // or 9742 on the zero channel. Other modes give 8601 for stream type 0 and 8665 for the rest,
    // or 8857 and 8921 on the zero channel. Sums are cut to 16 bits, so they wrap past 65535.
    if (m_param.linkMode == 1) {
        if (m_param.zeroChannel) port = static_cast<uint16_t>(p + d + 6 * c + 1736);
        else if (m_deviceInitiated) port = m_passiveUdpPort;
        else port = static_cast<uint16_t>(p + d + 6 * c + 200);
    } else {
        const bool main = m_param.streamType == 0;
        if (m_param.zeroChannel) port = static_cast<uint16_t>(p + c + (main ? 856 : 920));
        else port = static_cast<uint16_t>(p + c + (main ? 600 : 664));
    }
    // The derived port is set on a copy, so device keeps the login port. The same derived port is
    // also used for the local bind address and the multicast group.
    link.struDevAddr = device;
    QPR_SetAddrPort(&link.struDevAddr, port);
    char deviceText[128];
    QPR_GetAddrStringEx(&device, deviceText, sizeof(deviceText));
    SDK_LOG(SDK_LOG_INFO, "[%d] preview sec-link to dvr ip[%s], port[%u], type[%d]", m_handle, deviceText,
            (uint32_t)port, (int32_t)device.family);
    if (device.family == QPR_AF_INET || m_deviceInitiated) {
        char local[16] = {};
        global->GetValidIPv4Text(local);
        QPR_MakeAddrByString(QPR_AF_INET, local[0] ? local : "0.0.0.0", port, &link.struBindAddr);
    } else {
        uint8_t local6[16] = {};
        global->GetValidIPv6(local6);
        QPR_MakeAddr6ByBytes(local6, port, &link.struBindAddr);
    }
    if (m_param.linkMode == 2) {
        // The caller's address fields may be filled to the last byte without a terminator, so they
        // are copied into zeroed arrays before being read as strings. When both are given, the
        // IPv4 group wins.
        char v4[17] = {};
        memcpy(v4, m_param.multicastIPv4, sizeof(m_param.multicastIPv4));
        char v6[129] = {};
        memcpy(v6, m_param.multicastIPv6, sizeof(m_param.multicastIPv6));
        // The device's own multicast group is not queried here: without a
        // group from the caller the well-known default group is joined.
        if (v4[0]) QPR_MakeAddrByString(QPR_AF_INET, v4, port, &link.struMCastAddr);
        else if (v6[0]) QPR_MakeAddrByString(QPR_AF_INET6, v6, port, &link.struMCastAddr);
        else QPR_MakeAddrByString(QPR_AF_INET, "234.5.6.7", port, &link.struMCastAddr);
    }
    uint32_t waitMs = 0;
    int32_t tries = 0;
    global->GetConnectTime(&waitMs, &tries);
    link.nConnectTimeOut = waitMs;
    int32_t index = -1;
    // The shared receive gets this live view, the link's owner, as its user.
    const int32_t r = m_sharedRecv ? OpenCommandConnection(&link, m_sharedRecv, this, &index)
                                   : OpenCommandConnection(&link, &CNetPreviewSession::PreviewRecvCallBack, this, &index);
    if (r != 0) {
        SDK_LOG(SDK_LOG_ERROR, "[%d] preview sec-link[%d] fail", m_handle, index);
        return -1;
    }
    m_secLink = index;
    SDK_LOG(SDK_LOG_INFO, "[%d] preview sec-link[%x] succ", m_handle, index);
    return 0;
}

// Delivers the stream header first and enables reception last, so the application has the header
// before the first data block. After kStoppedInside the session no longer exists and the caller
// must not touch it, whereas after any other failure the caller has to release the links and the
// player.
int32_t CNetPreviewSession::PrepareToRecv() {
    if (m_rtsp) {
        bool dataWanted;
        {
            std::lock_guard<std::mutex> guard(m_callBackLock);
            dataWanted = m_param.dataCallBack || m_param.dataCallBack2;
        }
        // The converter exists for the data callbacks alone. The standard-data callback receives
        // the stream as it came and does not need it.
        if (dataWanted && CreateStreamConvert() != 0) {
            PostException(EXCEPTION_LIVE_VIEW);
            return -1;
        }
        CCallbackScope scope(this);
        Dispatch(1, m_stdHeader, m_stdHeaderLen);
        if (scope.Stopped()) return kStoppedInside;
    } else if (m_headerLen != 0) {
        // A standard stream's header reaches the data callbacks from its converter.
        if (!CallDataCallBacks(1, m_header, m_headerLen)) return kStoppedInside;
    }
    // The limit counts whole ticks: a scaled timeout of 30000 ms gives 6, and 32000 ms gives 6 too
    // because the remainder is dropped.
    m_silentLimit = static_cast<int32_t>(GetGlobalCtrl()->GetScaledRecvTimeOut() / kTickMs);
    if (m_param.linkMode != 0 && !m_rtsp) {
        if (m_secLink < 0) return 0;  // receives through a shared socket
        if (m_param.linkMode == 1) {
            const uint8_t fore = 0x55;
            COMMAND_SEND_BUF send = {&fore, 1};
            SendCommandContentWithoutRecv(m_secLink, &send, -1);
        }
        // With this timeout a silent link reports COMMAND_RECV_TIMEOUT after each tick without
        // data, and PreviewRecvCallBack counts those reports.
        CommandSetRecvTimeOut(m_secLink, kTickMs);
        if (CommandCallBackContrl(m_secLink, 1) != 0) return -1;
    } else {
        SDK_LOG(SDK_LOG_DEBUG, "[%d]preview PrepareToRecv CommandCallBackContrl", m_handle);
        CommandSetRecvTimeOut(m_mainLink, kTickMs);
        if (CommandCallBackContrl(m_mainLink, 1) != 0) return -1;
    }
    SDK_LOG(SDK_LOG_DEBUG, "[%d]preview PrepareToRecv return ok", m_handle);
    return 0;
}

void CNetPreviewSession::DestroyLinks() {
    // Each index is taken out atomically, so when two threads get here together each link is still
    // destroyed by just one of them.
    const int32_t second = m_secLink.exchange(-1);
    const int32_t main = m_mainLink.exchange(-1);
    if (CCallbackScope::Inside(this)) {
        DestroyLinksLater(second, main);
        return;
    }
    if (second >= 0) DestroyCommandConnection(second);
    if (main >= 0) DestroyCommandConnection(main);
}

// Closes without giving up the indexes. Stop uses it before joining the threads, and DestroyLinks
// still finds the links afterwards.
void CNetPreviewSession::CloseLinks() {
    const int32_t second = m_secLink.load();
    const int32_t main = m_mainLink.load();
    if (second >= 0) CloseCommandConnection(second);
    if (main >= 0) CloseCommandConnection(main);
}

// ---- reception ------------------------------------------------------------------------

void CNetPreviewSession::WaitForDataOrStop(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_waitLock);
    m_waitCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Stopping() || m_dataSeen.load() != 0; });
}

bool CNetPreviewSession::WaitExit(uint32_t ms) {
    // An interruptible sleep: true means Stop was called, false means the full time passed.
    std::unique_lock<std::mutex> lock(m_waitLock);
    return m_waitCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_exitPosted != 0; });
}

int32_t CNetPreviewSession::PreviewRecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    CNetPreviewSession *self = static_cast<CNetPreviewSession *>(user);
    // Any receive event counts here, a timeout included, and only the first one pays for the lock.
    // Taking the lock before notifying closes the gap in which a waiter has tested its condition
    // but is not yet asleep, which would lose the wake-up.
    if (self->m_dataSeen.exchange(1) == 0) {
        std::lock_guard<std::mutex> guard(self->m_waitLock);
        self->m_waitCond.notify_all();
    }
    if (self->Stopping()) return -1;
    if (status == COMMAND_RECV_DATA) {
        self->m_silentCount = 0;
        uint8_t *bytes = static_cast<uint8_t *>(data);
        // The player and the recording are served before the application's callback, because that
        // callback may stop the session and nothing of it may be used afterwards.
        self->InputDataToPlayer(bytes, length);
        self->SaveRealDataBlock(bytes, length);
        CCallbackScope scope(self);
        self->Dispatch(self->m_param.separateAudio ? 3 : 2, bytes, length);
        // Stopped from inside the application's callback: the object is gone.
        return scope.Stopped() ? -1 : 0;
    }
    if (status == COMMAND_RECV_TIMEOUT) {
        // A sharing view is not counted here, nor in TimeoutCallBack, so passing timeouts alone do
        // not push it to the silence limit.
        if (!self->m_sharing) ++self->m_silentCount;
        SDK_LOG(SDK_LOG_ERROR, "[%d] preview recv timeout [%d], rct[%d], maxtimes[%d]!", self->m_handle,
                self->m_silentCount.load(), self->m_reconnecting.load(), self->m_silentLimit.load());
        return 0;
    }
    // Running out of memory is final: the next tick posts the exception and does not try to
    // reconnect.
    if (status == COMMAND_RECV_NO_MEMORY) self->m_fatal = 1;
    SDK_LOG(SDK_LOG_ERROR, "[%d] preview recv error[%d]!", self->m_handle, status);
    // An error on the link is not counted up tick by tick. Setting the count to the limit makes
    // the next tick treat the link as lost at once.
    self->m_silentCount = self->m_silentLimit.load();
    return 0;
}

bool CNetPreviewSession::CallDataCallBacks(uint32_t type, uint8_t *buffer, uint32_t length) {
    PreviewDataCallBack first, second;
    void *firstUser, *secondUser;
    {
        // Functions and user pointers are copied under the lock and called without it. A callback
        // may call Stop, which takes this same non-recursive mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> guard(m_callBackLock);
        first = m_param.dataCallBack;
        firstUser = m_param.user;
        second = m_param.dataCallBack2;
        secondUser = m_param.user2;
    }
    const int32_t handle = m_handle;
    CCallbackScope scope(this);
    if (first) {
        first(handle, type, buffer, length, firstUser);
        // Once the first callback has stopped the session, the second one must not hear of it any
        // more, and false tells the caller to leave the object alone.
        if (scope.Stopped()) return false;
    }
    if (second) second(handle, type, buffer, length, secondUser);
    return !scope.Stopped();
}

void CNetPreviewSession::OnTcpFrame(void *user, uint8_t *payload, uint32_t length) {
    // One received block can complete several frames. If the callback for an earlier one stopped
    // the session, the rest are dropped, and the test uses the pointer only as a key without
    // reading the object.
    if (CCallbackScope::StoppedInside(user)) return;  // the session is gone
    static_cast<CNetPreviewSession *>(user)->StdDispatch(2, payload, length);
}

void CNetPreviewSession::StdDispatch(uint32_t type, uint8_t *buffer, uint32_t length) {
    StandardDispatch(type, buffer, length, false);
}

// A block of a standard stream: to the standard-data callback with its type (1 for
// the header; by the RTP payload type, byte 1, low 7 bits: 96 -> 4, 0 or 98 -> 5,
// any other payload type is the type itself on RTSP live views and keeps the
// incoming type on streams the device sent), then, when it is not a header, to the
// stream converter that feeds the data callbacks.
void CNetPreviewSession::StandardDispatch(uint32_t type, uint8_t *buffer, uint32_t length, bool rtsp) {
    PreviewDataCallBack fn;
    void *user;
    bool dataWanted;
    {
        std::lock_guard<std::mutex> guard(m_callBackLock);
        fn = m_param.standardCallBack;
        user = m_param.standardUser;
        dataWanted = m_param.dataCallBack || m_param.dataCallBack2;
    }
    uint32_t kind = type;
    if (fn) {
        if (type != 1 && (rtsp || length >= 2)) {
            // The mask removes the RTP marker bit: a byte of 0xE0 gives 0x60, which is 96, so kind
            // 4. An RTSP block shorter than two bytes counts as payload type 0 and goes out as
            // kind 5.
            const uint32_t payloadType = length >= 2 ? buffer[1] & 0x7F : 0;
            if (payloadType == 96) kind = 4;
            else if (payloadType == 0 || payloadType == 98) kind = 5;
            else if (rtsp) kind = payloadType;
        }
        CCallbackScope scope(this);
        fn(m_handle, kind, buffer, length, user);
        if (scope.Stopped()) return;
    }
    if (kind != 1 && dataWanted) ConvertBlock(buffer, length);
}

// Picks the route by transport, and the order of the tests matters: RTSP first, then datagrams
// from a device-initiated view, then framed standard streams, and what is left goes to the data
// callbacks unchanged.
int32_t CNetPreviewSession::Dispatch(uint32_t type, uint8_t *buffer, uint32_t length) {
    if (m_rtsp) {
        RtspDispatch(type, buffer, length);
        return 0;
    }
    if (m_deviceInitiated && m_param.linkMode == 1) {
        // Datagrams carry an 8-byte prefix; a shorter one has no payload.
        if (length < 8) return 0;
        CallDataCallBacks(type, buffer + 8, length - 8);
        return 0;
    }
    if (type != 1 && m_streamKind == 4 && m_param.linkMode == 0) {
        if (!m_tcpFrames.HasBuffer()) {
            SDK_LOG(SDK_LOG_ERROR, "[%d] ProcTcpData m_pBuffer is null", m_handle);
            return -1;
        }
        // The blocks need not line up with frames, so they are collected here, and each completed
        // frame reaches StandardDispatch through OnTcpFrame with type 2.
        m_tcpFrames.Push(buffer, length, &CNetPreviewSession::OnTcpFrame, this);
        return 0;
    }
    CallDataCallBacks(type, buffer, length);
    return 0;
}

// ---- keep-alive ticks and reconnect -------------------------------------------------------

int32_t CNetPreviewSession::TimeoutCallBack(void *user, void *, uint32_t, int32_t) {
    CNetPreviewSession *self = static_cast<CNetPreviewSession *>(user);
    if (self->Stopping()) return -1;
    int32_t enable = 0, interval = 0;
    // The reconnect setting is not read for views the device initiated. Their enable stays 0, so
    // reaching the limit ends them with an exception.
    if (!self->m_deviceInitiated) GetGlobalCtrl()->GetReconnect(&enable, &interval);
    if (self->m_fatal || (!enable && self->m_silentCount >= self->m_silentLimit)) {
        // Later ticks come back here with the same state, and the exchange keeps the application
        // from getting the exception more than once.
        if (self->m_exceptionPosted.exchange(1) == 0) self->PostException(EXCEPTION_LIVE_VIEW);
        return -1;
    }
    // While a reconnect runs, the links are being replaced, so a tick neither sends on them nor
    // counts.
    if (self->m_reconnecting) return 0;
    if (self->m_silentCount < self->m_silentLimit) {
        SendCommandWithoutRecv(self->m_mainLink, kCmdPreviewKeepAlive, nullptr);
        if (!self->m_sharing) {
            // Received data sets the count back to 0, so a view with steady data stays at about 1
            // here. That is why logging begins at 2.
            const int32_t count = ++self->m_silentCount;
            if (count >= 2)
                SDK_LOG(SDK_LOG_DEBUG, "[%d] (TimeoutCallBack)preview recv timeout [%d], rct[%d], maxtimes[%d]!",
                        self->m_handle, count, self->m_reconnecting.load(), self->m_silentLimit.load());
        }
        return 0;
    }
    self->m_silentCount = 0;
    // Set before the thread starts, so that the next tick cannot start a second one.
    self->m_reconnecting = 1;
    // The previous thread has already cleared m_reconnecting, which is nearly its last step, so
    // this join is short. It is needed because assigning to a joinable std::thread terminates the
    // process.
    if (self->m_reconnectThread.joinable()) self->m_reconnectThread.join();
    SDK_LOG(SDK_LOG_INFO, "[%d] start preview  reConnectThread.", self->m_handle);
    try {
        self->m_reconnectThread = std::thread(&CNetPreviewSession::ReConnectThread, self);
    } catch (...) {
        SDK_LOG(SDK_LOG_ERROR, "[%d] preview create ReConnectThread failed[syserr: %d]", self->m_handle, errno);
        self->m_reconnecting = 0;
        return -1;
    }
    return 0;
}

void CNetPreviewSession::ReConnectThread() {
    m_silentCount = 0;
    m_dataSeen = 0;
    bool done = false;
    // The one-second wait paces the attempts, since each continue below returns to it, and a stop
    // cuts it short.
    while (!done && !WaitExit(1000) && !Stopping()) {
        DestroyLinks();
        PostException(EXCEPTION_LIVE_VIEW_RECONNECTING);
        SDK_LOG(SDK_LOG_ERROR, "[%d] asco preview start RelinkToDvr!", m_handle);
        // The device may have a new address by now. LinkToDvr reads the refreshed one through
        // GetUserAddress.
        GetUserCtrl()->RefreshUserAddress(m_param.userId);
        const bool hadPlayer = HasPlayer();
        if (MainPreview() != 0) {
            // A failed attempt may have detached the player. Comparing before and after tells that
            // apart from a player the application had already detached, which must stay so.
            if (hadPlayer && !HasPlayer()) m_reattachPlayer = 1;
            continue;
        }
        const int32_t prepared = PrepareToRecv();
        if (prepared == kStoppedInside) return;  // stopped from the header's callback: the session is gone
        if (prepared != kPrepared) {
            DestroyLinks();
            // Noted before DetachPlayer, since afterwards HasPlayer can no longer tell that there
            // was one.
            if (HasPlayer()) m_reattachPlayer = 1;
            DetachPlayer();
            continue;
        }
        if (!Stopping()) {
            SDK_LOG(SDK_LOG_DEBUG, "[%d] asco preview reconnect success", m_handle);
            PostException(EXCEPTION_LIVE_VIEW_RECONNECTED);
        }
        done = true;
        WaitExit(1000);
    }
    // m_reconnecting stays set until the first receive event or about five seconds, so ticks do
    // not count silence against a link that has only just come up.
    WaitForDataOrStop(5010);
    m_reconnecting = 0;
    SDK_LOG(SDK_LOG_INFO, "[%d] asco preview HeartThread exit", m_handle);
}

// ---- stop ------------------------------------------------------------------------------

int32_t CNetPreviewSession::Stop() {
    {
        // The flags change under the lock the waiters use, so a thread about to sleep in WaitExit
        // or WaitForDataOrStop either sees them or gets the notification.
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_stop = 1;
        m_exitPosted = 1;
        m_waitCond.notify_all();
    }
    SDK_LOG(SDK_LOG_DEBUG, "[%d] NetPreview SessionStop in", m_handle);
    // From inside one of its callbacks (a link's receive thread, the start's
    // worker or the reconnect thread) the session is gone once this returns:
    // nothing here waits for the calling thread, and its caller touches the
    // session no more.
    const bool inside = CCallbackScope::StopInside(this);
    // The ticks are ended before the links are touched, because a tick can start a reconnect
    // thread.
    if (m_registered.exchange(0)) GetExchangeProxy()->UnRigisterCommandIndex(m_handle);
    if (inside) {
        // On the link's own delivery thread a close would wait for this very
        // callback: only stop further deliveries here; the links are
        // destroyed on another thread once the callback has returned.
        const int32_t second = m_secLink.load();
        const int32_t main = m_mainLink.load();
        if (second >= 0) CommandEnableCallBack(second, 0);
        if (main >= 0) CommandEnableCallBack(main, 0);
    } else {
        CloseLinks();
    }
    // Both threads open links themselves, so they are finished before the links are destroyed.
    // Otherwise a link opened late could be left behind.
    JoinOrHandOver(m_reconnectThread);
    JoinOrHandOver(m_workerThread);
    // A non-blocking start may have registered just before it saw the stop.
    if (m_registered.exchange(0)) GetExchangeProxy()->UnRigisterCommandIndex(m_handle);
    if (inside) {
        // This thread is still inside the stream converter (the callback came
        // from its output): the converter and its library go only after the
        // links, whose destruction waits for this thread to leave them.
        const int32_t second = m_secLink.exchange(-1);
        const int32_t main = m_mainLink.exchange(-1);
        DestroyLinksLater(second, main, TakeStreamConvert());
    } else {
        DestroyLinks();
    }
    DetachPlayer();
    // When called from inside a callback, the converter has already been handed over with the
    // links above, so it is deleted here only in the other case.
    if (!inside) DeleteStreamConvert();
    if (m_saveFile >= 0 || m_saveConvert) StopSaveRealData();
    // Has to come before m_param is cleared below, because the count belongs to the user id stored
    // there.
    if (m_linkCounted) {
        GetUserCtrl()->DecLinkNum(0, m_param.userId);
        m_linkCounted = 0;
    }
    // The handle doubles as the mark of a live session: once it is -1, a repeated Stop skips this
    // block.
    if (m_handle >= 0) {
        {
            // Readers copy each callback together with its user pointer under this lock, so they
            // get either the full set or none, not a callback whose user pointer is already
            // cleared.
            std::lock_guard<std::mutex> guard(m_callBackLock);
            memset(&m_param, 0, sizeof(m_param));
        }
        m_param.userId = -1;
        SDK_LOG(SDK_LOG_DEBUG, "[%d] NetPreview SessionStop out", m_handle);
        m_handle = -1;
    }
    return 0;
}
