// Entry points of the transfer and device-task engines that the core calls
// (transfer, maintenance, long-configuration, inquest, RAID, face-database and
// passive-decode exports).
//
// The sessions of these engines are not built yet: every engine answers as a
// module that holds no session. Init takes a use reference and Fini changes
// nothing; an operation on a handle fails as for an empty slot (12 while the
// engine is idle or the slot is empty, 17 outside 0..511); a start checks its
// arguments (17), refuses while the engine is idle (12) and is then refused
// with error 41 (no session object could be made). Every start sets the
// handle output, when given, to -1 on failure.
#ifndef TRANSFER_ENGINE_H
#define TRANSFER_ENGINE_H

#include <stdint.h>

// The upgrade, format, backup and network-flow engines have sessions of their own.
#include "module/transfer/AlarmUpgradeEngine.h"
#include "module/transfer/BackupEngine.h"
#include "module/transfer/DVCSUpgradeEngine.h"
#include "module/transfer/NetFormatEngine.h"
#include "module/transfer/NetUpgradeEngine.h"
// So do the polled device tasks (e-mail test, disk expansion, one-step RAID).
#include "module/transfer/PolledTaskEngine.h"
// And the long configuration (its state requests).
#include "module/longcfg/LongCfgEngine.h"
#include "module/transfer/NetworkFlowEngine.h"
// And the audio upload and download.
#include "module/transfer/AudioUpDownEngine.h"

// Use count and the checks shared by the engines below (512 sessions each).
class CTransferEngineBase {
public:
    static constexpr int32_t kMaxSessions = 512;
    explicit CTransferEngineBase(const char *name) : m_name(name) {}
    int32_t Init();
    int32_t Fini();
    // The framework's destroy: -1 with 12 or 17.
    int32_t DestroySession(int32_t handle);

protected:
    bool Idle() const;
    int32_t RefuseHandle(int32_t handle);
    int32_t RefuseStart(int32_t *handle);

private:
    volatile int32_t m_useCount = 0;
    const char *m_name;
};

// Module 21.
class CPicUploadEngine : public CTransferEngineBase {
public:
    CPicUploadEngine() : CTransferEngineBase("CPicUploadEngine") {}
    int32_t StartUpload(int32_t userId, const char *fileName, const void *header80, int32_t *handle);
    int32_t GetProgress(int32_t handle, int32_t *value);
    int32_t GetState(int32_t handle, int32_t *value);
    int32_t StartPicPreview(int32_t userId, const void *header56, void *callback, void *user, int32_t *handle);
    int32_t StopPicPreview(int32_t handle);
    int32_t SetPicViewDataCallBack(int32_t handle, void *callback, void *user);
};
CPicUploadEngine *GetPicUploadEngine();


// Module 14.
class CInquestUploadEngine : public CTransferEngineBase {
public:
    CInquestUploadEngine() : CTransferEngineBase("CInquestUploadEngine") {}
    int32_t Start(int32_t userId, const char *filePath, int32_t *handle, uint8_t room, uint32_t command,
                  const void *param, uint32_t paramValue);
    int32_t Stop(int32_t handle);
    int32_t GetState(int32_t handle, int32_t *state);
    int32_t GetProgress(int32_t handle, int32_t *progress);
};
CInquestUploadEngine *GetInquestUploadEngine();

// Module 24. Kinds 1..4; another kind fails with 17.
class CFaceSearchEngine : public CTransferEngineBase {
public:
    CFaceSearchEngine() : CTransferEngineBase("CFaceSearchEngine") {}
    int32_t Start(const void *block, uint32_t blockSize, int32_t kind, void *callback, void *user, int32_t *handle);
    int32_t Stop(int32_t handle);
    int32_t GetProgress(int32_t handle, int32_t *progress);
};
CFaceSearchEngine *GetFaceSearchEngine();

// Module 11.
class CPassiveDecodeEngine : public CTransferEngineBase {
public:
    static constexpr uint32_t kMaxSendLength = 524288;  // lengths from this on are refused (17)
    CPassiveDecodeEngine() : CTransferEngineBase("CPassiveDecodeEngine") {}
    int32_t Start(int32_t userId, int32_t channel, const void *startRecord, int32_t *handle);
    int32_t Stop(int32_t handle);
    int32_t SendData(int32_t handle, const char *buffer, uint32_t length);
    // The decoder's last status word; -1 with 17 or 12 for a bad handle.
    int32_t GetState(int32_t handle);
};
CPassiveDecodeEngine *GetPassiveDecodeEngine();

#endif  // TRANSFER_ENGINE_H
