#include "module/longcfg/LongCfgEngine.h"

#include "base/sdklog/SdkLog.h"

bool LongCfgMapStatus(uint32_t command, uint32_t s, LongCfgStatusAnswer *answer) {
    switch (command) {
        case LONGCFG_CMD_ACCESS_CAMERA:
            if (s == 500) *answer = {1, true};
            else if (s == 502) *answer = {3, false};
            else *answer = {2, true};
            return true;
        case LONGCFG_CMD_RAID_PULL_DISK:
            if (s == 600) *answer = {1, true};
            else if (s == 602) *answer = {3, false};
            else if (s == 603) *answer = {4, true};
            else if (s == 604) *answer = {5, true};
            else *answer = {2, true};
            return true;
        case LONGCFG_CMD_RAID_SCAN:
            if (s == 700) *answer = {1, true};
            else if (s == 702) *answer = {3, false};
            else if (s == 703) *answer = {4, true};
            else *answer = {2, true};
            return true;
        default: return false;
    }
}

namespace {
// What the log says of a final state, by command and state.
const char *StateLogLine(uint32_t command, int32_t state) {
    switch (command) {
        case LONGCFG_CMD_ACCESS_CAMERA:
            return state == 1 ? "SET_ACCESS_CAMERA_SUC!" : "SET_ACCESS_CAMERA_FAIL!";
        case LONGCFG_CMD_RAID_PULL_DISK:
            if (state == 1) return "RAID_SECURE_PULL_DISK_SUC!";
            if (state == 4) return "RAID_STOP_ARRAY_NO_ARRAY!";
            if (state == 5) return "RAID_STOP_ARRAY_NOT_SUPPORT!";
            return "RAID_SECURE_PULL_DISK_FAIL!";
        default:
            if (state == 1) return "RAID_SCAN_RAID_SUC!";
            if (state == 4) return "RAID_SCAN_RAID_NOT_SUPPORT!";
            return "RAID_SCAN_RAID_FAIL!";
    }
}
}  // namespace

// ---- session ----------------------------------------------------------------------------

int32_t CLongCfgSession::Start(int32_t handle, const StartParam &param) {
    m_handle = handle;
    m_userId = param.userId;
    m_command = param.command;
    m_remote = param.remote;
    m_stateCallBack = param.state;
    m_user = param.user;
    m_link.Bind(handle, param.userId, 19);
    TaskLinkStart start;
    start.command = param.command;
    start.body = param.input;
    start.bodyLength = param.input ? param.inputLength : 0;
    if (m_link.Start(start, &CLongCfgSession::RecvCallBack, this) != 0) return -1;
    m_link.ApplyRecvTimeOut();
    m_link.Count();
    return 0;
}

int32_t CLongCfgSession::Stop() {
    const int32_t id = m_link.Id();
    m_link.Destroy();
    if (id != -1) SDK_DEBUG("[CLongCfgSession::LinkClose] session id:%d command index: %d!", m_handle, -1);
    m_link.Uncount();
    return 0;
}

int32_t CLongCfgSession::RecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    return static_cast<CLongCfgSession *>(user)->OnReceive(static_cast<const uint8_t *>(data), length, status);
}

int32_t CLongCfgSession::OnReceive(const uint8_t *data, uint32_t length, int32_t status) {
    if (status == COMMAND_RECV_DATA) {
        m_link.ResetTimeOuts();
        if (!Dispatch(data, length)) return 0;
        m_link.StopDeliveries();
        return -1;
    }
    if (status == COMMAND_RECV_TIMEOUT) {
        if (!m_link.CountTimeOut()) return 0;
        SDK_DEBUG("session id:[%d]long config timeout!", m_handle);
    } else {
        SDK_ERROR("session id:[%d] long config recv error status:[%d]!", m_handle, status);
    }
    m_linkAlive.store(false);
    Dispatch(nullptr, 0);
    return -1;
}

bool CLongCfgSession::Dispatch(const uint8_t *packet, uint32_t length) {
    uint32_t deviceStatus = 0;
    if (packet && length >= 8) deviceStatus = TaskLoadBE32(packet + 4);
    LongCfgStatusAnswer answer;
    if (!LongCfgMapStatus(m_command, deviceStatus, &answer)) {
        SDK_ERROR("session id:[%d] Unknow long config type!", m_handle);
        return true;
    }
    if (answer.done) {
        if (answer.state == 1) SDK_INFO("session id:[%d] %s", m_handle, StateLogLine(m_command, answer.state));
        else SDK_DEBUG("session id:[%d] %s", m_handle, StateLogLine(m_command, answer.state));
    }
    m_state.exchange(answer.state);
    // The status itself travels in the buffer argument.
    if (m_remote) m_remote(0, reinterpret_cast<void *>((intptr_t)answer.state), 4, m_user);
    if (m_stateCallBack) m_stateCallBack(m_handle, answer.state, m_user);
    return answer.done;
}

// ---- engine ------------------------------------------------------------------------------

int32_t CLongCfgEngine::Create(const CLongCfgSession::StartParam &param, int32_t *handle) {
    if (!TakeHandleOutput(handle)) return -1;
    return CreateSession(handle, [&](CLongCfgSession *session, int32_t slot) { return session->Start(slot, param); });
}

int32_t CLongCfgEngine::Start(int32_t userId, uint32_t command, const void *request, uint32_t requestSize,
                              LongCfgRemoteCallBack callback, void *user, int32_t *handle) {
    return Create({userId, command, request, requestSize, callback, nullptr, user}, handle);
}

int32_t CLongCfgEngine::StartWithCallback(int32_t userId, uint32_t command, const void *request,
                                          uint32_t requestSize, LongCfgStateCallBack callback, void *user,
                                          int32_t *handle) {
    return Create({userId, command, request, requestSize, nullptr, callback, user}, handle);
}

int32_t CLongCfgEngine::GetState(int32_t handle, int32_t *state) {
    return ReadSession(handle, state != nullptr, [&](const CLongCfgSession &s) { *state = s.State(); });
}

CLongCfgEngine *GetLongCfgEngine() {
    static CLongCfgEngine engine;
    return &engine;
}
