// The shape shared by the device tasks whose progress the application polls
// (e-mail test, disk expansion, one-step RAID configuration, backup): one command
// link per task that carries only the start command, a status word that
// follows the device's status packets, and a small wait thread whose only job
// is to close the link once the task has ended or failed.
//
// The status starts at 0, takes each device status as it arrives and keeps
// its last value after the end; 400 means the library lost the link or timed
// out. The link ends when the wait thread closes it (after an ending status
// or a failure) or at the stop.
#ifndef POLLED_TASK_H
#define POLLED_TASK_H

#include <stdint.h>

#include <atomic>

#include "QprBase.h"
#include "QprWait.h"
#include "module/transfer/TaskLink.h"

// Status of a task whose link failed or timed out.
constexpr int32_t kPolledTaskLinkLost = 400;

struct PolledTaskKind {
    int32_t moduleId;
    uint32_t command;                  // the device command that starts the task (unless the start names one)
    bool (*endsAt)(uint32_t status);   // true for the device statuses that end the task; null: none does
    uint32_t exceptionType;            // posted once when the link fails; 0: none
    const char *threadName;            // names the wait thread in log lines
};

class CPolledTask {
public:
    explicit CPolledTask(const PolledTaskKind &kind) : m_kind(kind) {}
    ~CPolledTask() { Stop(); }
    CPolledTask(const CPolledTask &) = delete;
    CPolledTask &operator=(const CPolledTask &) = delete;

    // Starts the wait thread, opens the link and sends the start command with
    // `body`: 0, or -1 with the link's or the device's error (nothing left running).
    int32_t Start(int32_t handle, int32_t userId, const void *body, uint32_t bodyLength) {
        return Start(handle, userId, m_kind.command, body, bodyLength);
    }
    // The same with a start command of the task's own (a task of several request kinds).
    int32_t Start(int32_t handle, int32_t userId, uint32_t command, const void *body, uint32_t bodyLength);
    // Ends the wait thread and the link (once); safe to call again.
    void Stop();
    int32_t Status() const { return m_status.load(); }
    int32_t UserId() const { return m_userId; }

private:
    static uint32_t WaitThread(void *self);
    static int32_t RecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnReceive(const uint8_t *data, uint32_t length, int32_t status);
    void Fail();
    void JoinWaitThread();

    const PolledTaskKind m_kind;
    int32_t m_handle = -1;
    int32_t m_userId = -1;
    QPR_THREAD_T m_waitThread = nullptr;
    CQprCountingSemaphore m_finish;
    std::atomic<int32_t> m_status{0};
    std::atomic<bool> m_ended{false};   // an ending status or a failure came: later packets change nothing
    std::atomic<bool> m_failed{false};  // the exception goes out once
    CTaskLink m_link;
};

#endif  // POLLED_TASK_H
