/*
 * Opens, times, counts and ends the command link of a device task. A session binds its handle and
 * login first, may attach a socket that the device opened, and then calls Start. The link id is
 * the central shared state: -1 means no link, and whoever destroys the link exchanges the id for
 * -1, so one caller alone gets it. Calls that use the id without taking it run under m_closeLock,
 * except those that must also work on the receive thread.
 */
#include "module/transfer/TaskLink.h"

#include <string.h>

#include "base/common/TimeScale.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserLogon.h"

namespace {
constexpr uint32_t kWideAreaRecvMs = 15000;
constexpr uint32_t kLocalRecvMs = 5000;
}  // namespace

void CTaskLink::Bind(int32_t handle, int32_t userId, int32_t moduleId) {
    m_handle = handle;
    m_userId = userId;
    m_moduleId = moduleId;
}

bool CTaskLink::IsPushLogin(int32_t userId) {
    USER_LOGIN_RECORD record;
    memset(&record, 0, sizeof(record));
    // A login whose record cannot be read counts as an ordinary one.
    if (GetUserCtrl()->GetLoginRecord(userId, &record) != 0) return false;
    return record.summary.pushLogin != 0;
}

void CTaskLink::AttachPushSocket(int32_t socket) {
    m_pushFlag = 1;
    m_pushSocket = socket;
}

int32_t CTaskLink::Start(const TaskLinkStart &start, CommandDataCallBack callBack, void *user) {
    // A second start would overwrite the id of the open link, which nobody could then destroy.
    if (IsOpen()) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        SDK_ERROR("[%d] task link already open[%d]", m_handle, Id());
        return -1;
    }
    UserCtrl *users = GetUserCtrl();
    COMMAND_LINK_PARAM param;
    memset(&param, 0, sizeof(param));
    param.nLinkMode = COMMAND_LINK_TCP;
    param.nCommand = start.command;
    param.nClientVersion = kTaskClientVersion;
    param.nConnectTimeOut = start.connectTimeOutMs;
    int32_t relogons = 0;
    for (;;) {
        // Read again on each pass, because logging in again may change what the device knows the
        // login by.
        param.nUserId = users->GetDevUserID(m_userId);
        param.nDevVersion = users->GetDevVersion(m_userId);
        users->GetUserAddress(m_userId, &param.struDevAddr);
        param.nPushFlag = m_pushFlag;
        param.nPushSocket = (uint32_t)m_pushSocket;
        int32_t index = -1;
        if (OpenCommandConnection(&param, callBack, user, &index) != 0) {
            SDK_ERROR("[%d] task link for command %#x cannot be opened", m_handle, start.command);
            SetSdkLastError(NET_VIG_NETWORK_FAIL_CONNECT);
            return -1;
        }
        // Published before the start command goes out, so that a Close on another thread can end a
        // blocked send.
        m_linkId.store(index);
        // A pushed link skips the send even when sendStart is true; the reply outputs then stay
        // untouched.
        if (m_pushFlag || !start.sendStart) break;
        if (start.startRecvTimeOutMs) CommandSetRecvTimeOut(index, start.startRecvTimeOutMs);
        COMMAND_SEND_BUF send = {start.body, start.bodyLength};
        COMMAND_RECV_BUF recv;
        memset(&recv, 0, sizeof(recv));
        uint8_t reply[64];
        recv.pBuf = start.reply ? start.reply : reply;
        recv.len = start.reply ? start.replyCapacity : (uint32_t)sizeof(reply);
        if (SendCommandWithRecv(index, start.command, &send, &recv) == 0) {
            if (start.replyLength) *start.replyLength = recv.nActualRecvBytes;
            break;
        }
        // The device's answer is the start's error; the destroy must not replace it.
        SdkErrorCode error = NET_VIG_NETWORK_RECV_ERROR;
        GetGlobalCtrl()->GetLastError(&error);
        SDK_ERROR("[%d] task start command %#x failed with status[%u]", m_handle, start.command, recv.nDvrStatus);
        Destroy();
        // The refused link is already destroyed here, so a retry opens a new one and sends the
        // same body. If the new login fails, its error replaces the refusal's.
        if (recv.nDvrStatus == kTaskStatusRelogin && relogons < kCommandMaxRelogons) {
            ++relogons;
            if (ReLogonDevice(m_userId) == 0) continue;
            GetGlobalCtrl()->GetLastError(&error);
        }
        SetSdkLastError(error);
        return -1;
    }
    if (start.resumeDeliveries) ResumeDeliveries();
    m_timeOuts.store(0);
    return 0;
}

// Before the link is open only the limit takes effect, since SetRecvTimeOut does nothing without a
// link.
void CTaskLink::ApplyRecvTimeOut() {
    GlobalCtrl *global = GetGlobalCtrl();
    int32_t environment = 0;
    global->GetNetworkEnvironment(&environment);
    const uint32_t ms = environment == 1 ? kWideAreaRecvMs : kLocalRecvMs;
    SetRecvTimeOut(ScaleLongPeriodMs(ms));
    // The quotient is truncated: a total of 30000 ms allows 6 time-outs of 5000 ms, but 2 of 15000
    // ms. A total below one period gives 0, and the first time-out then reaches the limit.
    m_timeOutLimit.store((int32_t)(global->GetScaledRecvTimeOut() / ms));
}

// fetch_add returns the old count, hence the + 1: with a limit of 6 the sixth time-out in a row
// returns true.
bool CTaskLink::CountTimeOut() { return m_timeOuts.fetch_add(1) + 1 >= m_timeOutLimit.load(); }

void CTaskLink::Count() {
    if (!m_counted.exchange(true)) GetUserCtrl()->IncLinkNum(m_moduleId, m_userId);
}

void CTaskLink::Uncount() {
    // Without an earlier Count this does nothing, so a stop after a failed start leaves the
    // login's link number alone.
    if (m_counted.exchange(false)) GetUserCtrl()->DecLinkNum(m_moduleId, m_userId);
}

void CTaskLink::SetRecvTimeOut(uint32_t ms) {
    WithOpenLink([ms](int32_t id) { CommandSetRecvTimeOut(id, ms); });
}

void CTaskLink::ResumeDeliveries() {
    WithOpenLink([](int32_t id) { CommandCallBackContrl(id, 1); });
}

// Called from receive callbacks too, so it takes no lock: a Close holding the
// lock may be waiting for that very receive thread to end.
void CTaskLink::StopDeliveries() {
    const int32_t id = Id();
    if (id != -1) CommandEnableCallBack(id, 0);
}

void CTaskLink::Close() {
    WithOpenLink([](int32_t id) { CloseCommandConnection(id); });
}

void CTaskLink::Destroy() {
    int32_t id;
    {
        // Waits for a running WithOpenLink call, and is released before the destroy, which may
        // itself wait for the receive thread.
        std::lock_guard<std::mutex> guard(m_closeLock);
        id = m_linkId.exchange(-1);
    }
    if (id != -1) {
        SDK_DEBUG("[%d] close task link: %d", m_handle, id);
        DestroyCommandConnection(id);
    }
}

void CTaskLink::DestroyLater() {
    const int32_t id = m_linkId.exchange(-1);
    if (id != -1) {
        SDK_DEBUG("[%d] close task link later: %d", m_handle, id);
        DestroyCommandConnectionsLater(id, -1);
    }
}
