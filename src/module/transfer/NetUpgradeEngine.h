// Firmware upgrade (module 5): sends a device firmware, a network adapter's
// firmware, a channel's calibration data or an optical module's firmware
// from a local file over a link of its own, and keeps the device's answers
// (state, progress, step) for the application to poll.
//
// A package file of several language images is cut down to the image of the
// device's language. A push-mode device (it opens its links itself) is asked
// for the link with one short command, tells how much of the file it already
// holds and gets the rest over the link it opens (Upgrade3GStart).
//
// Every session keeps its own state; nothing of one upgrade is shared with
// another, so several upgrades may run at once, on one login or on many.
#ifndef NET_UPGRADE_ENGINE_H
#define NET_UPGRADE_ENGINE_H

#include <stdint.h>

#include <atomic>

#include "QprFile.h"
#include "QprWait.h"
#include "base/baseengine/BaseEngine.h"
#include "module/transfer/TaskEngine.h"
#include "module/transfer/TaskLink.h"
#include "module/transfer/TaskUpload.h"
#include "module/transfer/UpgradePackage.h"

// Upload kinds.
enum NetUpgradeKind : int32_t {
    NET_UPGRADE_FIRMWARE = 0,     // 0x30B00, no start content
    NET_UPGRADE_ADAPTER = 1,      // 0x30B01, no start content
    NET_UPGRADE_CALIBRATION = 2,  // 0x30B02, the channel (4 bytes)
    NET_UPGRADE_OPTICAL = 3,      // 0x210022, the 24-byte optical record
};

// Upgrade states.
enum NetUpgradeState : int32_t {
    NET_UPGRADE_STATE_IDLE = -1,
    NET_UPGRADE_STATE_FINISHED = 1,
    NET_UPGRADE_STATE_UPGRADING = 2,
    NET_UPGRADE_STATE_FAILED = 3,
    NET_UPGRADE_STATE_NETWORK = 4,
    NET_UPGRADE_STATE_LANGUAGE = 5,
};

static_assert(NET_UPGRADE_STATE_FINISHED == kUploadStateFinished, "the shared upload part sets this state");
static_assert(NET_UPGRADE_STATE_FAILED == kUploadStateFailed, "the shared upload part sets this state");
static_assert(NET_UPGRADE_STATE_NETWORK == kUploadStateNetwork, "the shared upload part sets this state");
static_assert(NET_UPGRADE_STATE_LANGUAGE == kUploadStateLanguage, "the shared upload part sets this state");

constexpr uint32_t kOpticalUpgradeParamLen = 24;

class CNetUpgradeSession : public CBaseSession<CNetUpgradeSession>, public CTaskUpload {
public:
    CNetUpgradeSession();
    ~CNetUpgradeSession() override;

    int32_t GetUserID() override { return m_userId; }
    int32_t Stop() override;
    int32_t Fini() override;

    // Initialisation and start (the engine's create).
    int32_t Init(int32_t handle);
    int32_t Start(int32_t userId, int32_t kind, const char *path, const void *param, uint32_t paramLength);
    // The link that a push-mode device opened.
    int32_t StartOnDeviceLink(int32_t userId, int32_t socket, uint32_t *continueOffset);

    void GetStep(int32_t *step, int32_t *subStep) const {
        *step = m_step.load();
        *subStep = m_subStep.load();
    }

private:
    int32_t LinkStart();
    int32_t AskDeviceForLink();
    void SendLoop() override;
    static int32_t RecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnReceive(const uint8_t *data, uint32_t length, int32_t status);

    int32_t m_userId = -1;
    uint32_t m_command = 0;
    char m_path[QPR_MAX_PATH] = {};
    std::atomic<int32_t> m_step{0};
    std::atomic<int32_t> m_subStep{0};
    uint8_t m_startBody[kOpticalUpgradeParamLen] = {};
    uint32_t m_startBodyLength = 0;
    uint32_t m_fileLength = 0;
    uint32_t m_continueOffset = 0;
    uint32_t m_deviceLanguage = 0;
    // The package_key setting, read at the start of an upload from a file
    // (the reader descrambles package headers with it) and wiped once used.
    uint8_t m_packageKey[kUpgradeScrambleKeyLen] = {};
};

class CNetUpgradeInterface {
public:
    virtual ~CNetUpgradeInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t StartUpgrade(int32_t userId, int32_t kind, const char *fileName, int32_t *handle,
                                 const void *extra, uint32_t extraLength) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t Upgrade3GStart(int32_t userId, int32_t handle, int32_t socket, uint32_t *continueOffset) = 0;
    virtual int32_t GetState(int32_t handle, int32_t *state) = 0;
    virtual int32_t GetProgress(int32_t handle, int32_t *progress) = 0;
    virtual int32_t GetStep(int32_t handle, int32_t *step, int32_t *subStep) = 0;
};

class CNetUpgradeEngine : public CTaskModule<CNetUpgradeInterface, CNetUpgradeSession, 5> {
public:
    // The kind, the file and the handle output are required (17); a kind of 2
    // needs the 4-byte channel and a kind of 3 the 24-byte optical record.
    int32_t StartUpgrade(int32_t userId, int32_t kind, const char *fileName, int32_t *handle, const void *extra,
                         uint32_t extraLength) override;
    int32_t Upgrade3GStart(int32_t userId, int32_t handle, int32_t socket, uint32_t *continueOffset) override;
    int32_t GetState(int32_t handle, int32_t *state) override;
    int32_t GetProgress(int32_t handle, int32_t *progress) override;
    int32_t GetStep(int32_t handle, int32_t *step, int32_t *subStep) override;
};

CNetUpgradeEngine *GetNetUpgradeEngine();

#endif  // NET_UPGRADE_ENGINE_H
