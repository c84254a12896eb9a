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
// And the face and snapshot database queries.
#include "module/transfer/FaceSearchEngine.h"
// And the picture upload and preview.
#include "module/transfer/PicUploadEngine.h"
// And passive decoding and the inquest and file upload.
#include "module/matrix/PassiveDecodeEngine.h"
#include "module/transfer/InquestUploadEngine.h"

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

// Module 23.
class CAudioUploadDownloadEngine : public CTransferEngineBase {
public:
    CAudioUploadDownloadEngine() : CTransferEngineBase("CAudioUploadDownloadEngine") {}
    int32_t StartUploadAudio(int32_t userId, uint32_t value1, uint32_t value2, const char *fileName, int32_t *handle);
    int32_t StartUploadFile(int32_t userId, const void *uploadRecord, int32_t *handle);
    int32_t StartDownloadAudio(int32_t userId, uint32_t value, const char *fileName, int32_t *handle);
    int32_t StartDownloadFile(int32_t userId, const void *downloadRecord, int32_t *handle);
    int32_t StopSession(int32_t handle);
    int32_t GetProgress(int32_t handle, int32_t *value);
    int32_t GetState(int32_t handle, int32_t *value);
};
CAudioUploadDownloadEngine *GetAudioUploadDownloadEngine();



#endif  // TRANSFER_ENGINE_H
