// Start, link, reception of the status packets, the command thread and the
// stop of a playback or download.
#include "module/vod/NetVODSession.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "base/common/TimeScale.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserLogon.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/player/PlayerInterface.h"

namespace {

enum : SdkErrorCode {
    kErrOrder = 12,
    kErrParameter = 17,
    kErrAlloc = 41,
    kErrHeaderLength = 11,
};

enum : uint32_t {
    kStartReplyBuffer = 512,
    kStatusSessionUnknown = 30,
    kLinkRecvTimeOutMs = 10000,
    kKeepAliveMs = 5000,
    kModuleId = 1,
};

// The playback whose receive callback runs on this thread, and whether the
// application stopped it from inside one of its callbacks (the session object
// is then gone once the stop returns).
thread_local CNetVODSession *t_inCallBack = nullptr;
thread_local bool t_stoppedInside = false;

}  // namespace

CNetVODSession::CNetVODSession() {
    memset(&m_param, 0, sizeof(m_param));
    m_param.userId = -1;
}

CNetVODSession::~CNetVODSession() {
    // Stop runs before the engine destroys a started session; this covers a
    // start that failed after its command thread began.
    if (m_commandThread.joinable()) {
        m_running = 0;
        m_signals.PostExit();
        m_commandThread.join();
    }
    if (m_param.kind == VOD_PLAY_BY_TIME_STREAM) {
        delete m_param.selection.stream.start;
        delete m_param.selection.stream.stop;
    }
}

// ---- start ------------------------------------------------------------------------

int32_t CNetVODSession::VODStart(int32_t handle, const PlaybackStartParam *param) {
    SDK_DEBUG("[CNetVODSession::VODStart] VODStart, session_id=%d", handle);
    if (AcceptStart(handle, param) != 0) return -1;
    m_param = *param;
    return LinkAndRun();
}

int32_t CNetVODSession::PassiveStart(int32_t handle, const PassivePlayBackParam *param) {
    SDK_DEBUG("[%d] VODStart", handle);
    if (AcceptStart(handle, param) != 0) return -1;
    memset(&m_param, 0, sizeof(m_param));
    m_param.kind = param->kind;
    m_param.command = param->command;
    m_param.userId = param->userId;
    m_param.selection = param->selection;
    if (m_param.kind == VOD_PLAY_BY_TIME_STREAM) {
        // The listen engine's record keeps its own time copies.
        m_param.selection.stream.start = nullptr;
        m_param.selection.stream.stop = nullptr;
    }
    m_attachedConnection = static_cast<int32_t>(param->attachedConnection);
    m_deviceInitiated = 1;
    uint32_t n = param->headerLength < 0 ? 0u : static_cast<uint32_t>(param->headerLength);
    if (n > sizeof(m_header)) n = sizeof(m_header);
    memcpy(m_header, param->header, n);
    m_headerLen = n;
    m_totalSize = param->totalSize;
    m_totalTime = param->totalTime;
    m_totalFrames = param->totalFrames;
    return LinkAndRun();
}

// A start needs a record and a session not yet started; the handle is kept.
int32_t CNetVODSession::AcceptStart(int32_t handle, const void *param) {
    if (!param) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    if (m_handle != -1) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    m_handle = handle;
    return 0;
}

// The rest of a start once m_param is filled: the direction, the link, the
// player of a by-name playback and the command thread; a failure undoes what
// was done before it.
int32_t CNetVODSession::LinkAndRun() {
    if (m_param.command == VOD_CMD_REVERSE_BYNAME || m_param.command == VOD_CMD_REVERSE_BYTIME) m_direction = 2;
    if (LinkToDvr() != 0) return -1;
    auto dropLink = [this] {
        const int32_t link = m_link.exchange(-1);
        if (link >= 0) DestroyCommandConnection(link);
    };
    if (m_param.kind == VOD_PLAY_BY_NAME && AttachPlayer() != 0) {
        dropLink();
        return -1;
    }
    try {
        m_commandThread = std::thread(&CNetVODSession::CommandThread, this);
    } catch (...) {
        dropLink();
        DetachPlayer();
        SDK_ERROR("[%d] vod create CommandThread failed[syserr: %d]", m_handle, errno);
        SetSdkLastError(kErrAlloc);
        return -1;
    }
    GetUserCtrl()->IncLinkNum(kModuleId, m_param.userId);
    m_linkCounted = 1;
    return 0;
}

void CNetVODSession::ApplyStartReply(const VodStartReply &reply) {
    if (IsByName()) {
        m_totalSize = reply.totalSize;
        m_totalTime = reply.totalTime;
        m_totalFrames = reply.totalFrames;
        memcpy(m_header, reply.header, reply.headerLength);
        m_headerLen = reply.headerLength;
        return;
    }
    m_totalSize = reply.totalSize;
    m_timeFlag = reply.timeFlag;
    m_timeLength = reply.timeLength;
    m_totalLength = reply.totalLength;
}

int32_t CNetVODSession::LinkToDvr() {
    if (m_link.load() >= 0) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    UserCtrl *users = GetUserCtrl();
    COMMAND_LINK_PARAM link;
    memset(&link, 0, sizeof(link));
    link.nLinkMode = m_param.linkMode;
    link.nCommand = m_param.command;
    users->GetUserAddress(m_param.userId, &link.struDevAddr);
    uint32_t waitMs = 0;
    int32_t tries = 0;
    GetGlobalCtrl()->GetConnectTime(&waitMs, &tries);
    link.nConnectTimeOut = waitMs;
    link.nPushSocket = static_cast<uint32_t>(m_attachedConnection);
    link.nPushFlag = m_deviceInitiated;

    int32_t relogons = 0;
    for (;;) {
        link.nUserId = users->GetDevUserID(m_param.userId);
        link.nDevVersion = users->GetDevVersion(m_param.userId);
        int32_t index = -1;
        if (OpenCommandConnection(&link, &CNetVODSession::RecvDataCallBack, this, &index) != 0) {
            SDK_DEBUG("[%d] vod OpenCommandConnection failed", m_handle);
            return -1;
        }
        m_link = index;
        CommandEnlargeSocketBuffer(index, 1, 4);
        if (m_deviceInitiated) return 0;

        uint8_t request[VOD_REQUEST_MAX];
        const int32_t length = BuildVodStartRequest(m_param, request, sizeof(request));
        if (length < 0) {
            m_link = -1;
            DestroyCommandConnection(index);
            SetSdkLastError(kErrParameter);
            return -1;
        }
        COMMAND_SEND_BUF send = {request, static_cast<uint32_t>(length)};
        uint8_t reply[kStartReplyBuffer];
        COMMAND_RECV_BUF recv;
        memset(&recv, 0, sizeof(recv));
        recv.pBuf = reply;
        recv.len = sizeof(reply);
        if (SendCommandWithRecv(index, m_param.command, &send, &recv) == 0) {
            SDK_DEBUG("[CNetVODSession::LinkToDvr] vod SendCommandWithRecv succ, session_id=%d", m_handle);
            const uint32_t got = recv.nActualRecvBytes < sizeof(reply) ? recv.nActualRecvBytes : sizeof(reply);
            VodStartReply parsed;
            ParseVodStartReply(m_param.kind, reply, got, &parsed);
            ApplyStartReply(parsed);
            return 0;
        }
        SdkErrorCode error = 0;
        GetGlobalCtrl()->GetLastError(&error);
        m_link = -1;
        DestroyCommandConnection(index);
        char address[128] = {};
        QPR_GetAddrStringEx(&link.struDevAddr, address, sizeof(address));
        SDK_ERROR("[%d] vod link dvr[%s:%d] failed status[%u]", m_handle, address,
                  (int32_t)QPR_GetAddrPort(&link.struDevAddr), recv.nDvrStatus);
        if (recv.nDvrStatus == kStatusSessionUnknown && relogons < kCommandMaxRelogons) {
            ++relogons;
            if (ReLogonDevice(m_param.userId) == 0) continue;
        }
        SetSdkLastError(error);
        return -1;
    }
}

// ---- reception ------------------------------------------------------------------------

int32_t CNetVODSession::RecvDataCallBack(void *user, void *data, uint32_t length, int32_t status) {
    CNetVODSession *self = static_cast<CNetVODSession *>(user);
    if (!self->Running() || self->m_threadEnded.load()) return -1;
    if (status == COMMAND_RECV_DATA) {
        CNetVODSession *outer = t_inCallBack;
        t_inCallBack = self;
        t_stoppedInside = false;
        const int32_t result = self->OnPacket(static_cast<const uint8_t *>(data), length);
        const bool stopped = t_stoppedInside;
        t_inCallBack = outer;
        t_stoppedInside = false;
        return stopped ? -1 : result;
    }
    if (status == COMMAND_RECV_TIMEOUT) {
        const int32_t state = self->m_state.load();
        if (state == 4 || state == 8 || self->m_allFilesEnd.load()) return 0;
        const int32_t limit = self->m_param.kind == VOD_PLAY_BY_TIME_NEW ? 5 * self->m_silentLimit : self->m_silentLimit;
        if (++self->m_silentCount < limit) return 0;
    }
    return self->OnError(status);
}

int32_t CNetVODSession::OnError(int32_t status) {
    m_healthy = 0;
    m_signals.PostExit();
    SDK_ERROR("[CNetVODSession::RecvDataCallBack] session_id=%d, vod error occurred in callback, status=%d", m_handle,
              status);
    return -1;
}

int32_t CNetVODSession::OnPacket(const uint8_t *buffer, uint32_t length) {
    VodPacket packet;
    const VodPacketResult parsed = ParseVodPacket(buffer, length, &packet);
    if (parsed == VOD_PACKET_BAD_HEADER) {
        SDK_ERROR("[%d] vod header errlen[%d]", m_handle, (int32_t)packet.headerLength);
        SetSdkLastError(kErrHeaderLength);
        return OnError(COMMAND_RECV_DATA);
    }
    const bool byTimePosition = packet.status == VOD_PACKET_POSITION && IsByTime() && !packet.hasHigh;
    if (parsed == VOD_PACKET_TOO_SHORT || byTimePosition) {
        // A packet shorter than its fields: the link's framing can no longer be trusted.
        SDK_ERROR("[%d] vod short packet status[%u] len[%u]", m_handle, packet.status, length);
        return OnError(COMMAND_RECV_DATA);
    }
    switch (packet.status) {
        case VOD_PACKET_HEADER: {
            for (int i = 0; i < 3; ++i) m_headerWords[i] = packet.headerWords[i];
            m_totalTime = packet.headerWords[1];
            m_totalFrames = packet.headerWords[2];
            memcpy(m_header, packet.header, VOD_HEADER_SIZE);
            m_headerLen = VOD_HEADER_SIZE;
            m_bytesSincePos += VOD_HEADER_SIZE;
            if (IsPlayKind()) {
                if (m_playerOpen.load()) {
                    InputToPlayer(m_header, m_headerLen);
                } else if (AttachPlayer() == 0) {
                    ApplyPendingControls();
                } else {
                    SDK_ERROR("[%d] vod attach player at header failed", m_handle);
                }
            }
            SaveBlock(m_header, m_headerLen);
            CallDataCallBacks(1, m_header, m_headerLen);
            if (t_stoppedInside) return -1;
            break;
        }
        case VOD_PACKET_DATA:
        case VOD_PACKET_DATA_B:
        case VOD_PACKET_DATA_C: {
            SDK_INFO("[%d] vod recv data[%d]", m_handle, (int32_t)packet.dataLength);
            uint8_t *data = const_cast<uint8_t *>(packet.data);
            SaveBlock(data, packet.dataLength);
            InputToPlayer(data, packet.dataLength);
            CallDataCallBacks(2, data, packet.dataLength);
            if (t_stoppedInside) return -1;
            m_bytesSincePos += packet.dataLength;
            m_playedLength += packet.dataLength;
            break;
        }
        case VOD_PACKET_ALL_FILES_END:
            SDK_DEBUG("[%d] PLAYBACK_ALLFILEEND", m_handle);
            m_allFilesEnd = 1;
            EndOfStream();
            m_signals.PostExit();
            break;
        case VOD_PACKET_POSITION:
            if (IsByName()) {
                // A report of the old position must not undo a requested one.
                if (m_repositioning.load()) break;
                m_bytesSincePos = 0;
                m_posBase = VodBaseFromOffset(m_posBase.load(), packet.positionLow, m_totalSize);
            } else if (IsByTime()) {
                m_playedLength = (uint64_t)packet.positionHigh << 32 | packet.positionLow;
            }
            break;
        default:
            SDK_ERROR("[%d] vod unknown status[%d]", m_handle, (int32_t)packet.status);
            break;
    }
    m_silentCount = 0;
    return 0;
}

void CNetVODSession::CallDataCallBacks(uint32_t type, uint8_t *buffer, uint32_t length) {
    VodDataCallBack first, second;
    void *firstUser, *secondUser;
    {
        std::lock_guard<std::mutex> guard(m_callBackLock);
        first = m_callBack1;
        firstUser = m_user1;
        second = m_callBack2;
        secondUser = m_user2;
    }
    const int32_t handle = m_handle;
    if (first) {
        first(handle, type, buffer, length, firstUser);
        if (t_stoppedInside) return;
    }
    if (second) second(handle, type, buffer, length, secondUser);
}

// ---- command thread -------------------------------------------------------------------

bool CNetVODSession::PauseAndDrain(int32_t level, const char *failureLog) {
    const int32_t link = m_link.load();
    CommandCallBackContrl(link, 0);
    SendControl(VOD_CTRL_PAUSE, 0);
    if (CommandAbandonDataInSocketBuffer(link) != 0) {
        CommandCallBackContrl(link, 1);
        m_healthy = 0;
        SDK_LOG(level, "[%d] %s", m_handle, failureLog);
        return false;
    }
    return true;
}

void CNetVODSession::CommandThread() {
    m_healthy = 1;
    m_silentLimit = static_cast<int32_t>(GetGlobalCtrl()->GetScaledRecvTimeOut() / kLinkRecvTimeOutMs);
    const int32_t link = m_link.load();
    CommandSetRecvTimeOut(link, ScaleLongPeriodMs(kLinkRecvTimeOutMs));
    // A download's export opens its local file right after the start: nothing
    // is delivered before, so that the file holds every byte the device sent.
    if (!IsPlayKind()) m_signals.WaitSaveReadyOrExit();
    CommandCallBackContrl(link, 1);
    const uint32_t tickMs = ScaleLongPeriodMs(kKeepAliveMs);
    auto tick = std::chrono::steady_clock::now();
    while (!m_signals.TakeExit()) {
        const auto due = tick + std::chrono::milliseconds(tickMs);
        const auto now = std::chrono::steady_clock::now();
        const uint32_t waitMs =
            due > now ? (uint32_t)std::chrono::ceil<std::chrono::milliseconds>(due - now).count() : 0;
        const bool positionAsked = m_signals.TakePosition(waitMs);
        if (positionAsked && m_state.load() != 7) m_repositioning = 0;  // overtaken by another control
        if (positionAsked && m_state.load() == 7) {
            std::lock_guard<std::recursive_mutex> control(m_controlLock);
            if (!PauseAndDrain(SDK_LOG_INFO, "CommandAbandonDataInSocketBuffer failed")) break;
            const uint32_t base = m_posBase.load();
            SDK_INFO("[%d] vod set new pos[%d]", m_handle, (int32_t)base);
            SendControl(VOD_CTRL_POSITION, m_direction.load() == 2 ? 100 - base : base);
            SendControl(VOD_CTRL_RESUME, 0);
            m_bytesSincePos = 0;
            ResetPlayerBuffers();
            if (m_direction.load() == 2) {
                std::lock_guard<std::recursive_mutex> guard(m_playerLock);
                if (m_player) m_player->SetPlayedTimeEx(0);
            }
            m_repositioning = 0;
            CommandCallBackContrl(link, 1);
        }
        if (std::chrono::steady_clock::now() >= tick + std::chrono::milliseconds(tickMs)) {
            SendControl(VOD_CTRL_KEEPALIVE, 0);
            tick = std::chrono::steady_clock::now();
        }
    }
    if (m_healthy.load() == 0) {
        if (m_normalExit.load()) {
            SDK_INFO("[%d] CommandThread vod finish uid[%d]", m_handle, m_param.userId);
        } else if (Running()) {
            CMsgCallBack *msg = GetMsgCallBackInstance();
            if (msg) msg->PostExceptionMessage(EXCEPTION_PLAYBACK, m_param.userId, m_handle);
            SDK_ERROR("[%d] vod EXCEPTION_PLAYBACK uid[%d]", m_handle, m_param.userId);
        }
    }
    // The link's deliveries end here: the receive callback asks its thread to
    // end at its next call. The link itself (and its id) stays the session's
    // until the stop, so that a control racing the end never reaches a link of
    // someone else, and so that no close here waits for a callback that may
    // itself be stopping the session.
    m_threadEnded = 1;
}

// ---- stop ------------------------------------------------------------------------------

int32_t CNetVODSession::Stop() {
    m_running = 0;
    const bool inside = t_inCallBack == this;
    if (inside) t_stoppedInside = true;
    const int32_t link = m_link.load();
    if (link >= 0) {
        // On the link's own delivery thread a close would wait for this very
        // callback: only further deliveries stop here.
        if (inside)
            CommandEnableCallBack(link, 0);
        else
            CloseCommandConnection(link);
    }
    if (m_commandThread.joinable()) {
        m_signals.PostExit();
        m_commandThread.join();
    }
    const int32_t last = m_link.exchange(-1);
    if (last >= 0) {
        if (inside)
            DestroyCommandConnectionsLater(last, -1);
        else
            DestroyCommandConnection(last);
    }
    DetachPlayer();
    {
        std::lock_guard<std::mutex> guard(m_saveLock);
        if (m_saveFile >= 0) close(m_saveFile);
        m_saveFile = -1;
    }
    if (m_linkCounted) {
        GetUserCtrl()->DecLinkNum(kModuleId, m_param.userId);
        m_linkCounted = 0;
    }
    if (m_handle >= 0) {
        std::lock_guard<std::mutex> guard(m_callBackLock);
        m_callBack1 = m_callBack2 = nullptr;
        const int32_t kind = m_param.kind;
        VodTime *start = kind == VOD_PLAY_BY_TIME_STREAM ? m_param.selection.stream.start : nullptr;
        VodTime *stop = kind == VOD_PLAY_BY_TIME_STREAM ? m_param.selection.stream.stop : nullptr;
        memset(&m_param, 0, sizeof(m_param));
        // The time copies stay owned until the session is destroyed.
        if (start || stop) {
            m_param.kind = VOD_PLAY_BY_TIME_STREAM;
            m_param.selection.stream.start = start;
            m_param.selection.stream.stop = stop;
        }
        m_param.userId = -1;
        m_handle = -1;
    }
    return 0;
}

// ---- link commands ----------------------------------------------------------------------

int32_t CNetVODSession::SendControl(uint32_t command, uint32_t value) {
    uint8_t content[4];
    VodPutBE32(content, value);
    return SendControlData(command, content, sizeof(content));
}

int32_t CNetVODSession::SendControlData(uint32_t command, const void *content, uint32_t length) {
    const int32_t link = m_link.load();
    if (link < 0) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    COMMAND_SEND_BUF send = {content, length};
    return SendCommandWithoutRecv(link, command, &send);
}
