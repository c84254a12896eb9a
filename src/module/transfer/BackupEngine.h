// Backup (module 13): asks a recorder to copy recordings or pictures to one of
// its own backup devices, or an interrogation-room device to restore the
// recording of an event, and keeps the device's latest status number for the
// application to poll. Five request kinds, each with its own device command
// and request layout (BackupRequest.h). A backup is a polled device task
// (PolledTask.h): it ends with status 100, 101 or any value from 400 to 600,
// and then its wait thread closes the link; 400 is also the library's value
// for a lost or timed-out link.
#ifndef BACKUP_ENGINE_H
#define BACKUP_ENGINE_H

#include <stdint.h>

#include "base/baseengine/BaseEngine.h"
#include "module/transfer/BackupRequest.h"
#include "module/transfer/PolledTask.h"
#include "module/transfer/TaskEngine.h"

// True for the device statuses that end a backup.

class CBackupSession : public CBaseSession<CBackupSession> {
public:
    CBackupSession();
    int32_t GetUserID() override { return m_task.UserId(); }
    int32_t Stop() override;
    int32_t Fini() override { return 0; }

    // `block`: the 32-bit user id followed by the caller's record.
    int32_t Start(int32_t handle, const uint8_t *block, uint32_t blockLength, int32_t kind);
    int32_t GetStatus() const { return m_task.Status(); }

private:
    uint8_t m_request[kBackupRequestMax];  // the wire request; a relogin sends it again
    CPolledTask m_task;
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
