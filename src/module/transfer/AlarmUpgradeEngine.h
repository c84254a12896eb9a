// Alarm-host upgrade (module 20): a stop-and-wait upload. The start command
// announces the file with its length and first 40 bytes; the rest follows in
// packets of at most 1024 file bytes behind a 4-byte length, one packet per
// acknowledgement (status 24) of the device.
#ifndef ALARM_UPGRADE_ENGINE_H
#define ALARM_UPGRADE_ENGINE_H

#include <stdint.h>

#include <atomic>

#include "QprFile.h"
#include "QprWait.h"
#include "base/baseengine/BaseEngine.h"
#include "module/transfer/TaskEngine.h"
#include "module/transfer/TaskLink.h"
#include "module/transfer/TaskUpload.h"

constexpr uint32_t kAlarmUpgradeHeadLen = 40;     // file bytes carried by the start command
constexpr uint32_t kAlarmUpgradePacketData = 1024;  // file bytes per upload packet

class CAlarmUpgradeSession : public CBaseSession<CAlarmUpgradeSession>, public CTaskUpload {
public:
    ~CAlarmUpgradeSession() override { Fini(); }
    int32_t GetUserID() override { return m_userId; }
    int32_t Stop() override;
    int32_t Fini() override;

    int32_t Init(int32_t handle) { return InitUpload(handle); }
    int32_t Start(int32_t userId, const char *path);

private:
    int32_t LinkStart();
    void SendLoop() override;
    void Finish(int32_t state) override;
    static int32_t RecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnReceive(const uint8_t *data, uint32_t length, int32_t status);

    int32_t m_userId = -1;
    char m_path[QPR_MAX_PATH] = {};
    uint32_t m_fileLength = 0;
};

class CAlarmUpgradeInterface {
public:
    virtual ~CAlarmUpgradeInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t StartUpgrade(int32_t userId, const char *fileName, int32_t *handle) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t GetState(int32_t handle, int32_t *state) = 0;
    virtual int32_t GetProgress(int32_t handle, int32_t *progress) = 0;
};

class CAlarmUpgradeEngine : public CTaskModule<CAlarmUpgradeInterface, CAlarmUpgradeSession, 20> {
public:
    int32_t StartUpgrade(int32_t userId, const char *fileName, int32_t *handle) override;
    int32_t GetState(int32_t handle, int32_t *state) override;
    int32_t GetProgress(int32_t handle, int32_t *progress) override;
};

CAlarmUpgradeEngine *GetAlarmUpgradeEngine();

#endif  // ALARM_UPGRADE_ENGINE_H
