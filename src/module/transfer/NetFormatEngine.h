// Disk format (module 6): formats one disk of a device (or all of them, as
// the device reads the disk number) and follows the device's progress
// reports on a link of its own. The session has no thread of its own: the
// start and the receive callback do everything. A push-mode device is asked
// for the link with one short command and opens it itself.
#ifndef NET_FORMAT_ENGINE_H
#define NET_FORMAT_ENGINE_H

#include <stdint.h>

#include <atomic>

#include "base/baseengine/BaseEngine.h"
#include "module/transfer/TaskEngine.h"
#include "module/transfer/TaskLink.h"

// Format states.
enum NetFormatState : int32_t {
    NET_FORMAT_STATE_IDLE = -1,
    NET_FORMAT_STATE_FORMATTING = 0,
    NET_FORMAT_STATE_FINISHED = 1,
    NET_FORMAT_STATE_FAILED = 2,
};

class CNetFormatSession : public CBaseSession<CNetFormatSession> {
public:
    int32_t GetUserID() override { return m_userId; }
    int32_t Stop() override;
    int32_t Fini() override { return 0; }

    int32_t Start(int32_t handle, int32_t userId, int32_t disk);
    int32_t StartOnDeviceLink(int32_t userId, int32_t socket);
    void GetProgress(int32_t *currentDisk, int32_t *percent, int32_t *state) const {
        *currentDisk = m_currentDisk.load();
        *percent = m_percent.load();
        *state = m_state.load();
    }

private:
    int32_t LinkStart();
    void Fail();
    static int32_t RecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnReceive(const uint8_t *data, uint32_t length, int32_t status);

    int32_t m_handle = -1;
    int32_t m_userId = -1;
    int32_t m_disk = 0;
    std::atomic<int32_t> m_currentDisk{-1};
    std::atomic<int32_t> m_percent{0};
    std::atomic<int32_t> m_state{NET_FORMAT_STATE_IDLE};
    std::atomic<bool> m_failed{false};  // the exception goes out once
    CTaskLink m_link;
};

class CNetFormatInterface {
public:
    virtual ~CNetFormatInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t StartFormat(int32_t userId, int32_t disk, int32_t *handle) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t GetProgress(int32_t handle, int32_t *currentDisk, int32_t *percent, int32_t *state) = 0;
    virtual int32_t FormatStart3G(int32_t userId, int32_t handle, int32_t socket) = 0;
};

class CNetFormatEngine : public CTaskModule<CNetFormatInterface, CNetFormatSession, 6> {
public:
    int32_t StartFormat(int32_t userId, int32_t disk, int32_t *handle) override;
    // Any null output: 17.
    int32_t GetProgress(int32_t handle, int32_t *currentDisk, int32_t *percent, int32_t *state) override;
    int32_t FormatStart3G(int32_t userId, int32_t handle, int32_t socket) override;
};

CNetFormatEngine *GetNetFormatEngine();

#endif  // NET_FORMAT_ENGINE_H
