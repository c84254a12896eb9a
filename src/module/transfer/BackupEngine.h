// Backup (module 13): asks a recorder to copy recordings or pictures to one of
// its own backup devices, or an interrogation-room device to restore the
// recording of an event, and keeps the device's latest status number for the
// application to poll. Five request kinds, each with its own device command
// and request layout (BackupRequest.h). The task ends with status 100, 101 or
// any value from 400 to 600; 400 is also the library's value for a lost or
// timed-out link.
#ifndef BACKUP_ENGINE_H
#define BACKUP_ENGINE_H

#include <stdint.h>

#include <atomic>

#include "base/baseengine/BaseEngine.h"
#include "module/transfer/BackupRequest.h"
#include "module/transfer/TaskEngine.h"
#include "module/transfer/TaskLink.h"

// The library's status of a lost or timed-out link.
constexpr int32_t kBackupStatusLinkLost = 400;

// True for the device statuses that end a backup.
bool IsBackupEndStatus(uint32_t status);

class CBackupSession : public CBaseSession<CBackupSession> {
public:
    int32_t GetUserID() override { return m_userId; }
    int32_t Stop() override;
    int32_t Fini() override { return 0; }

    // `block`: the 32-bit user id followed by the caller's record.
    int32_t Start(int32_t handle, const uint8_t *block, uint32_t blockLength, int32_t kind);
    int32_t GetStatus() const { return m_status.load(); }

private:
    static int32_t RecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnReceive(const uint8_t *data, uint32_t length, int32_t status);
    void Fail();

    int32_t m_handle = -1;
    int32_t m_userId = -1;
    int32_t m_kind = 0;
    std::atomic<int32_t> m_status{0};
    std::atomic<bool> m_ended{false};  // an end status or a failure came; the exception goes out once
    uint8_t m_request[kBackupRequestMax];
    CTaskLink m_link;
};

class CBackupInterface {
public:
    virtual ~CBackupInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t StartBackup(const void *block, uint32_t blockLength, int32_t kind, int32_t *handle) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t GetProgress(int32_t handle, int32_t *state) = 0;
};

class CBackupEngine : public CTaskModule<CBackupInterface, CBackupSession, 13> {
public:
    // A kind outside 1..5 or a block whose length is not the kind's record
    // length plus 4: 17.
    int32_t StartBackup(const void *block, uint32_t blockLength, int32_t kind, int32_t *handle) override;
    // A null output: 17.
    int32_t GetProgress(int32_t handle, int32_t *state) override;
};

CBackupEngine *GetBackupEngine();

#endif  // BACKUP_ENGINE_H
