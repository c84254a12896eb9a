#include "module/transfer/PolledTask.h"

#include "base/sdklog/SdkLog.h"
#include "module/messcallback/MsgCallBack.h"

namespace {
constexpr uint32_t kWaitThreadStack = 0x40000;
}  // namespace

int32_t CPolledTask::Start(int32_t handle, int32_t userId, uint32_t command, const void *body, uint32_t bodyLength) {
    m_handle = handle;
    m_userId = userId;
    m_link.Bind(handle, userId, m_kind.moduleId);
    m_link.ApplyRecvTimeOut();  // the time-out limit; the link takes its time-out once it is open
    // The thread exists before the link; without it the link lasts until the stop.
    m_waitThread = QPR_Thread_Create(&CPolledTask::WaitThread, this, kWaitThreadStack, 0, 0, 0);
    m_status.store(0);
    TaskLinkStart start;
    start.command = command;
    start.body = body;
    start.bodyLength = bodyLength;
    if (m_link.Start(start, &CPolledTask::RecvCallBack, this) != 0) {
        m_finish.Post();
        JoinWaitThread();
        return -1;
    }
    m_link.ApplyRecvTimeOut();
    m_link.Count();
    return 0;
}

void CPolledTask::JoinWaitThread() {
    if (!m_waitThread) return;
    QPR_Thread_Wait(m_waitThread);
    m_waitThread = nullptr;
}

void CPolledTask::Stop() {
    SDK_DEBUG("[%d] stop %s task, wait thread %s", m_handle, m_kind.threadName, m_waitThread ? "running" : "none");
    if (m_waitThread) {
        m_finish.Post();
        JoinWaitThread();
    }
    m_link.Destroy();  // nothing left when the wait thread closed it
    m_link.Uncount();
}

uint32_t CPolledTask::WaitThread(void *self) {
    CPolledTask *task = static_cast<CPolledTask *>(self);
    if (task->m_finish.Wait(-1) == 0) {
        SDK_DEBUG("WaitFor%sFiniThread LinkClose", task->m_kind.threadName);
        task->m_link.Destroy();
    }
    SDK_DEBUG("WaitFor%sFiniThread Exit", task->m_kind.threadName);
    return 0;
}

int32_t CPolledTask::RecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    return static_cast<CPolledTask *>(user)->OnReceive(static_cast<const uint8_t *>(data), length, status);
}

void CPolledTask::Fail() {
    // A link that ends after the task's own end leaves the final status as it was.
    if (m_ended.exchange(true)) return;
    m_status.store(kPolledTaskLinkLost);
    m_finish.Post();
    if (m_kind.exceptionType == 0 || m_failed.exchange(true)) return;
    CMsgCallBack *messages = GetMsgCallBackInstance();
    if (messages) messages->PostExceptionMessage(m_kind.exceptionType, m_userId, m_handle);
}

int32_t CPolledTask::OnReceive(const uint8_t *data, uint32_t length, int32_t status) {
    if (status == COMMAND_RECV_TIMEOUT) {
        if (!m_link.CountTimeOut()) return 0;
        SDK_ERROR("[%d] %s task timed out", m_handle, m_kind.threadName);
        Fail();
        return -1;
    }
    if (status != COMMAND_RECV_DATA) {
        SDK_ERROR("[%d] %s task link failed: %d", m_handle, m_kind.threadName, status);
        Fail();
        return -1;
    }
    m_link.ResetTimeOuts();
    TaskPacket packet;
    // A packet without its status word carries nothing to report.
    if (m_ended.load() || !ParseTaskPacket(data, length, &packet)) return 0;
    const int32_t deviceStatus = (int32_t)packet.status;
    m_status.store(deviceStatus);
    SDK_DEBUG("nStatus  = %d", deviceStatus);
    if (m_kind.endsAt && m_kind.endsAt(packet.status)) {
        m_ended.store(true);
        m_finish.Post();
    }
    return 0;
}
