// Start, link, reception of the status packets, the command thread and the
// stop of a playback or download.
#include "module/vod/NetVODSession.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "base/common/SessionLifetime.h"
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

// The running playback of each handle, for the controls' holds. The lock is
// taken alone or under the slot mutex, and only the playback's hold lock is
// taken under it.
struct VodRunning {
    std::mutex lock;
    std::shared_ptr<CVodPlayback> playbacks[VOD_MAX_SESSIONS];
};

VodRunning &RunningTable() {
    static VodRunning *running = new VodRunning;  // controls may run while the library unloads
    return *running;
}

void Publish(int32_t handle, const std::shared_ptr<CVodPlayback> &playback) {
    if (handle < 0 || handle >= VOD_MAX_SESSIONS) return;
    VodRunning &running = RunningTable();
    std::lock_guard<std::mutex> guard(running.lock);
    running.playbacks[handle] = playback;
}

}  // namespace

// ---- the engine's slot object and the controls' holds ----------------------------------

bool CVodHold::Take(int32_t handle) {
    Release();
    if (handle < 0 || handle >= VOD_MAX_SESSIONS) return false;
    VodRunning &running = RunningTable();
    std::lock_guard<std::mutex> guard(running.lock);
    const std::shared_ptr<CVodPlayback> &playback = running.playbacks[handle];
    if (!playback) return false;
    if (!playback->m_holds.Take()) return false;
    m_playback = playback;
    return true;
}

void CVodHold::Release() {
    if (!m_playback) return;
    m_playback->m_holds.Release();
    m_playback.reset();
}

CNetVODSession::~CNetVODSession() {
    // A start that failed leaves its playback here; its stop already ran.
    Publish(m_handle, nullptr);
}

int32_t CNetVODSession::VODStart(int32_t handle, const PlaybackStartParam *param) {
    m_playback = std::make_shared<CVodPlayback>();
    return Started(handle, m_playback->VODStart(handle, param));
}

int32_t CNetVODSession::PassiveStart(int32_t handle, const PassivePlayBackParam *param) {
    m_playback = std::make_shared<CVodPlayback>();
    return Started(handle, m_playback->PassiveStart(handle, param));
}

int32_t CNetVODSession::Started(int32_t handle, int32_t result) {
    if (result != 0) {
        m_playback.reset();
        return result;
    }
    m_handle = handle;
    m_userId = m_playback->GetUserID();
    Publish(handle, m_playback);
    return 0;
}

int32_t CNetVODSession::Stop() {
    std::shared_ptr<CVodPlayback> playback = std::move(m_playback);
    Publish(m_handle, nullptr);  // no new hold from here on
    m_userId = -1;
    return playback ? playback->Stop() : 0;
}

// ---- the playback ------------------------------------------------------------------------

CVodPlayback::CVodPlayback() {
    memset(&m_param, 0, sizeof(m_param));
    m_param.userId = -1;
}

CVodPlayback::~CVodPlayback() {
    // The stop joins the command thread of a started playback; this covers a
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

int32_t CVodPlayback::VODStart(int32_t handle, const PlaybackStartParam *param) {
    SDK_DEBUG("[CNetVODSession::VODStart] VODStart, session_id=%d", handle);
    if (AcceptStart(handle, param) != 0) return -1;
    m_param = *param;
    return LinkAndRun();
}

int32_t CVodPlayback::PassiveStart(int32_t handle, const PassivePlayBackParam *param) {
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
int32_t CVodPlayback::AcceptStart(int32_t handle, const void *param) {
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
int32_t CVodPlayback::LinkAndRun() {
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
        m_commandThread = std::thread(&CVodPlayback::CommandThread, this);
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

void CVodPlayback::ApplyStartReply(const VodStartReply &reply) {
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

int32_t CVodPlayback::LinkToDvr() {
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
        if (OpenCommandConnection(&link, &CVodPlayback::RecvDataCallBack, this, &index) != 0) {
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

int32_t CVodPlayback::RecvDataCallBack(void *user, void *data, uint32_t length, int32_t status) {
    CVodPlayback *self = static_cast<CVodPlayback *>(user);
    if (!self->Running() || self->m_threadEnded.load()) return -1;
    if (status == COMMAND_RECV_DATA) return self->OnPacket(static_cast<const uint8_t *>(data), length);
    if (status == COMMAND_RECV_TIMEOUT) {
        const int32_t state = self->m_state.load();
        if (state == 4 || state == 8 || self->m_allFilesEnd.load()) return 0;
        const int32_t limit = self->m_param.kind == VOD_PLAY_BY_TIME_NEW ? 5 * self->m_silentLimit : self->m_silentLimit;
        if (++self->m_silentCount < limit) return 0;
    }
    return self->OnError(status);
}

int32_t CVodPlayback::OnError(int32_t status) {
    m_healthy = 0;
    m_signals.PostExit();
    SDK_ERROR("[CNetVODSession::RecvDataCallBack] session_id=%d, vod error occurred in callback, status=%d", m_handle,
              status);
    return -1;
}

int32_t CVodPlayback::OnPacket(const uint8_t *buffer, uint32_t length) {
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
            if (CallDataCallBacksStopped(1, m_header, m_headerLen)) return -1;
            break;
        }
        case VOD_PACKET_DATA:
        case VOD_PACKET_DATA_B:
        case VOD_PACKET_DATA_C: {
            SDK_INFO("[%d] vod recv data[%d]", m_handle, (int32_t)packet.dataLength);
            uint8_t *data = const_cast<uint8_t *>(packet.data);
            SaveBlock(data, packet.dataLength);
            InputToPlayer(data, packet.dataLength);
            if (CallDataCallBacksStopped(2, data, packet.dataLength)) return -1;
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

bool CVodPlayback::CallDataCallBacksStopped(uint32_t type, uint8_t *buffer, uint32_t length) {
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
    CCallbackScope scope(this);
    if (first) {
        first(handle, type, buffer, length, firstUser);
        if (scope.Stopped()) return true;
    }
    if (second) second(handle, type, buffer, length, secondUser);
    return scope.Stopped();
}

// ---- command thread -------------------------------------------------------------------

bool CVodPlayback::PauseAndDrain(int32_t level, const char *failureLog) {
    const int32_t link = m_link.load();
    CommandCallBackContrl(link, 0);
    if (!Running()) {
        // Stopped while the pause was awaited (a stop from inside a data
        // callback wakes this wait by ending the delivery): nothing more is sent.
        CommandCallBackContrl(link, 1);
        SetSdkLastError(kErrOrder);
        return false;
    }
    SendControl(VOD_CTRL_PAUSE, 0);
    if (CommandAbandonDataInSocketBuffer(link) != 0) {
        CommandCallBackContrl(link, 1);
        m_healthy = 0;
        SDK_LOG(level, "[%d] %s", m_handle, failureLog);
        return false;
    }
    return true;
}

void CVodPlayback::CommandThread() {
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

int32_t CVodPlayback::Stop() {
    m_running = 0;
    m_holds.Close();
    {
        // No data callback starts from here on.
        std::lock_guard<std::mutex> guard(m_callBackLock);
        m_callBack1 = m_callBack2 = nullptr;
    }
    const int32_t link = m_link.load();
    m_signals.PostExit();
    ReleaseLinkCount();
    if (CCallbackScope::StopInside(this)) {
        // Inside one of the playback's own callbacks: the receive thread (or
        // the control) that runs it would be waited for by the close and the
        // joins, and the command thread may be waiting for it. Only the
        // deliveries end here; the rest follows once they are done.
        if (link >= 0) CommandEnableCallBack(link, 0);
        std::shared_ptr<CVodPlayback> self = shared_from_this();
        if (!RunLater([self] { self->FinishStop(); }))
            new std::shared_ptr<CVodPlayback>(self);  // cannot be finished: kept rather than freed under its threads
        return 0;
    }
    if (link >= 0) CloseCommandConnection(link);
    FinishStop();
    return 0;
}

void CVodPlayback::ReleaseLinkCount() {
    if (!m_linkCounted) return;
    GetUserCtrl()->DecLinkNum(kModuleId, m_param.userId);
    m_linkCounted = 0;
}

void CVodPlayback::FinishStop() {
    // Controls running on other threads end first: they use the link and the
    // player. A control that waits for the delivery ends when it is closed.
    m_holds.WaitReleased();
    // The command thread may itself be the caller (an application that stops
    // the playback from a notice posted there): then the join and the rest
    // follow on a thread of their own.
    std::shared_ptr<CVodPlayback> self = shared_from_this();
    JoinOrHandOver(m_commandThread, [self] { self->FinishAfterJoin(); });
}

void CVodPlayback::FinishAfterJoin() {
    const int32_t last = m_link.exchange(-1);
    if (last >= 0) DestroyCommandConnection(last);
    DetachPlayer();
    {
        std::lock_guard<std::mutex> guard(m_saveLock);
        if (m_saveFile >= 0) close(m_saveFile);
        m_saveFile = -1;
    }
}

// ---- link commands ----------------------------------------------------------------------

int32_t CVodPlayback::SendControl(uint32_t command, uint32_t value) {
    uint8_t content[4];
    VodPutBE32(content, value);
    return SendControlData(command, content, sizeof(content));
}

int32_t CVodPlayback::SendControlData(uint32_t command, const void *content, uint32_t length) {
    const int32_t link = m_link.load();
    if (link < 0) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    COMMAND_SEND_BUF send = {content, length};
    return SendCommandWithoutRecv(link, command, &send);
}
