#include "module/transfer/TransferEngine.h"

#include "Brevant.h"
#include "QprBase.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {

int32_t Fail(SdkErrorCode code) {
    SetSdkLastError(code);
    return -1;
}

// Start arguments: the handle output is required; -1 is stored on failure.
int32_t RefuseArgument(int32_t *handle) {
    if (handle) *handle = -1;
    return Fail(NET_VIG_PARAMETER_ERROR);
}

template <typename Engine>
Engine *Instance() {
    static Engine engine;
    return &engine;
}

}  // namespace

// ---- shared checks ----------------------------------------------------------------
int32_t CTransferEngineBase::Init() {
    QPR_AtomicInc(&m_useCount);
    return 0;
}

int32_t CTransferEngineBase::Fini() { return 0; }

int32_t CTransferEngineBase::DestroySession(int32_t handle) { return RefuseHandle(handle); }

bool CTransferEngineBase::Idle() const { return __atomic_load_n(&m_useCount, __ATOMIC_SEQ_CST) == 0; }

int32_t CTransferEngineBase::RefuseHandle(int32_t handle) {
    if (Idle()) return Fail(NET_VIG_ORDER_ERROR);
    if (handle < 0 || handle >= kMaxSessions) return Fail(NET_VIG_PARAMETER_ERROR);
    return Fail(NET_VIG_ORDER_ERROR);  // the slot is empty
}

int32_t CTransferEngineBase::RefuseStart(int32_t *handle) {
    if (!handle) return Fail(NET_VIG_PARAMETER_ERROR);
    *handle = -1;
    if (Idle()) return Fail(NET_VIG_ORDER_ERROR);
    SDK_ERROR("%s: no session can be made", m_name);
    return Fail(NET_VIG_ALLOC_RESOURCE_ERROR);
}

// ---- audio upload and download ----------------------------------------------------
int32_t CAudioUploadDownloadEngine::StartUploadAudio(int32_t, uint32_t, uint32_t, const char *fileName,
                                                     int32_t *handle) {
    return fileName ? RefuseStart(handle) : RefuseArgument(handle);
}
int32_t CAudioUploadDownloadEngine::StartUploadFile(int32_t, const void *record, int32_t *handle) {
    return record ? RefuseStart(handle) : RefuseArgument(handle);
}
int32_t CAudioUploadDownloadEngine::StartDownloadAudio(int32_t, uint32_t, const char *fileName, int32_t *handle) {
    return fileName ? RefuseStart(handle) : RefuseArgument(handle);
}
int32_t CAudioUploadDownloadEngine::StartDownloadFile(int32_t, const void *record, int32_t *handle) {
    return record ? RefuseStart(handle) : RefuseArgument(handle);
}
int32_t CAudioUploadDownloadEngine::StopSession(int32_t handle) { return RefuseHandle(handle); }
int32_t CAudioUploadDownloadEngine::GetProgress(int32_t handle, int32_t *) { return RefuseHandle(handle); }
int32_t CAudioUploadDownloadEngine::GetState(int32_t handle, int32_t *) { return RefuseHandle(handle); }
CAudioUploadDownloadEngine *GetAudioUploadDownloadEngine() { return Instance<CAudioUploadDownloadEngine>(); }


