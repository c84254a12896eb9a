// What the two file-upload sessions (firmware upgrade, alarm-host upgrade)
// share: the local file, the send thread with its stop flag and its two
// semaphores (stop: wakes the thread's wait for the device's last answer;
// pace: the device's acknowledgements), the task link, the upgrade state and
// progress, the device's closing answers and the stop of all of it.
//
// The session writes its own send loop (SendLoop); the thread runs it, then
// closes the file and destroys the link.
#ifndef TASK_UPLOAD_H
#define TASK_UPLOAD_H

#include <stdint.h>

#include <atomic>

#include "QprFile.h"
#include "QprBase.h"
#include "QprWait.h"
#include "module/transfer/TaskLink.h"

// The states that the device's closing answers leave.
constexpr int32_t kUploadStateFinished = 1;
constexpr int32_t kUploadStateNetwork = 4;
constexpr int32_t kUploadStateFailed = 3;
constexpr int32_t kUploadStateLanguage = 5;

class CTaskUpload {
public:
    CTaskUpload() = default;
    CTaskUpload(const CTaskUpload &) = delete;
    CTaskUpload &operator=(const CTaskUpload &) = delete;
    virtual ~CTaskUpload() { FiniUpload(); }

    // -1 idle, 1 finished, 2 upgrading, 3 failed, 4 network error, 5 language mismatch.
    int32_t GetState() const { return m_state.load(); }
    int32_t GetProgress() const { return m_progress.load(); }

protected:
    // Creates the semaphores: 0, or -1 with error 41.
    int32_t InitUpload(int32_t handle);
    // Closes the file and destroys the semaphores.
    void FiniUpload();
    void CloseFile();
    // Starts the send thread; when it cannot be created the link is
    // destroyed, the file closed and the error is 41.
    int32_t StartSendThread();
    // A device's closing answer: finished (1), failed (22, 23) or a language
    // mismatch (38) sets the state (and progress 100 when finished); another
    // status leaves both.
    void TakeEndAnswer(uint32_t status);
    // Ends the upload: the state (unless 0), the stop flag, the send thread woken.
    virtual void Finish(int32_t state);
    // The link side of a device answer: a receive time-out within the limit
    // is ignored (0); one that reaches the limit, or a link error, finishes
    // the upload with state 4 (-1). Data resets the time-out count and gives
    // its packet (1), or is ignored when shorter than a packet head (0).
    int32_t TakeLinkStatus(int32_t status, const uint8_t *data, uint32_t length, TaskPacket *packet);
    // Stops the send thread (the link's close ends a send the device does not
    // take), then destroys and uncounts the link and closes the file.
    void StopUpload();

    virtual void SendLoop() = 0;

    int32_t m_handle = -1;
    QPR_FILE_T m_file = QPR_INVALID_FILE;
    QPR_THREAD_T m_sendThread = nullptr;
    std::atomic<int32_t> m_state{-1};
    std::atomic<int32_t> m_progress{0};
    QPR_SEM_T m_stopSem = nullptr;
    QPR_SEM_T m_paceSem = nullptr;
    std::atomic<bool> m_stopping{false};
    CTaskLink m_link;

private:
    static uint32_t SendThread(void *arg);
};

#endif  // TASK_UPLOAD_H
