/*
 * Runs the shared part of a file upload: a session prepares its semaphores, starts the send
 * thread, and that thread runs the session's own loop and then releases the file and the link.
 * Device answers arrive on another path and reach the loop only through the atomics and the
 * semaphores. An upload ends either by Finish, which flags and wakes the thread without waiting,
 * or by StopUpload, which also waits for it.
 */
#include "module/transfer/TaskUpload.h"

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {
enum : uint32_t {
    kThreadStack = 0x40000,
    kStatusFinished = 1,
    kStatusFailed = 22,
    kStatusFailed2 = 23,
    kStatusLanguage = 38,
};
}  // namespace

// Both counts start at 0, so a first wait blocks until a post. If the second creation fails, the
// first semaphore stays in its member for FiniUpload to destroy.
int32_t CTaskUpload::InitUpload(int32_t handle) {
    m_handle = handle;
    if (QPR_SemCreate(&m_stopSem, 0) != 0 || QPR_SemCreate(&m_paceSem, 0) != 0) {
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    return 0;
}

// Does not wait for the send thread, which still uses the file and the semaphores; StopUpload has
// to come first. The null tests let it run after a partial InitUpload.
void CTaskUpload::FiniUpload() {
    CloseFile();
    if (m_stopSem) QPR_SemDestroy(&m_stopSem);
    if (m_paceSem) QPR_SemDestroy(&m_paceSem);
}

void CTaskUpload::CloseFile() {
    if (m_file != QPR_INVALID_FILE) {
        QPR_CloseFile(m_file);
        m_file = QPR_INVALID_FILE;
    }
}

int32_t CTaskUpload::StartSendThread() {
    m_sendThread = QPR_Thread_Create(&CTaskUpload::SendThread, this, kThreadStack, 0, 0, 0);
    if (m_sendThread) return 0;
    m_link.Destroy();
    CloseFile();
    SDK_ERROR("[%d] upgrade create UpgradeSendThread failed[syserr: %d]", m_handle, (int)QPR_GetSystemLastError());
    // Set after the cleanup, so that no error from the cleanup can replace it.
    SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
    return -1;
}

uint32_t CTaskUpload::SendThread(void *arg) {
    CTaskUpload *self = static_cast<CTaskUpload *>(arg);
    SDK_INFO("[%d] Upgrade send thread start!", self->m_handle);
    self->SendLoop();
    self->CloseFile();
    SDK_INFO("[%d] Close upgrade link: %d!", self->m_handle, self->m_link.Id());
    self->m_link.Destroy();
    SDK_INFO("[%d] Upgrade send thread exit!", self->m_handle);
    return 0;
}

void CTaskUpload::Finish(int32_t state) {
    // The state goes in before the flag, so whoever sees the flag set also finds the state that
    // ended the upload.
    if (state != 0) m_state.store(state);
    m_stopping.store(true);
    QPR_SemPost(&m_stopSem);
}

int32_t CTaskUpload::TakeLinkStatus(int32_t status, const uint8_t *data, uint32_t length, TaskPacket *packet) {
    if (status == COMMAND_RECV_TIMEOUT) {
        if (!m_link.CountTimeOut()) return 0;
        SDK_ERROR("[%d] Upgrade timeout!", m_handle);
        Finish(kUploadStateNetwork);
        return -1;
    }
    if (status != COMMAND_RECV_DATA) {
        SDK_ERROR("[%d] Upgrade recv error[%d]!", m_handle, status);
        Finish(kUploadStateNetwork);
        return -1;
    }
    // Reset before the parse: even an answer too short for a packet shows that the link is alive.
    m_link.ResetTimeOuts();
    return ParseTaskPacket(data, length, packet) ? 1 : 0;
}

void CTaskUpload::TakeEndAnswer(uint32_t status) {
    switch (status) {
        case kStatusFinished:
            // Progress is stored before the state, so a caller that polls and sees "finished" then
            // reads 100.
            m_progress.store(100);
            m_state.store(kUploadStateFinished);
            SDK_INFO("[%d] Upgrade finished!", m_handle);
            break;
        case kStatusFailed:
        case kStatusFailed2:
            m_state.store(kUploadStateFailed);
            SDK_ERROR("[%d] Upgrade failed!", m_handle);
            break;
        case kStatusLanguage:
            m_state.store(kUploadStateLanguage);
            SDK_ERROR("[%d] Upgrade language mismatch!", m_handle);
            break;
        default: break;
    }
}

// Waits for the send thread, so it must not run on that thread.
void CTaskUpload::StopUpload() {
    m_stopping.store(true);
    // Comes before the wait: a thread blocked in a send would not notice the flag or the
    // semaphores.
    m_link.Close();
    if (m_sendThread) {
        // The loop may be waiting on either semaphore, so both are posted.
        QPR_SemPost(&m_stopSem);
        QPR_SemPost(&m_paceSem);
        QPR_Thread_Wait(m_sendThread);
        m_sendThread = nullptr;
    }
    // Covers an upload whose thread never ran; otherwise the thread has already destroyed the
    // link.
    m_link.Destroy();
    m_link.Uncount();
    CloseFile();
}
