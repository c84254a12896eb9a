/*
 * Answers the session calls of engines that make no sessions: each start and each operation on a
 * handle ends in -1 with an SDK error. Starts check their own arguments first, then go through
 * RefuseArgument or RefuseStart, which also store -1 in the caller's handle. Calls on a handle
 * rely on RefuseHandle. Init raises a use count that these shared checks read through Idle, so the
 * error chosen depends on whether the engine was initialised.
 */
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
    // The handle itself may be the missing argument, so it is tested before the store.
    if (handle) *handle = -1;
    return Fail(NET_VIG_PARAMETER_ERROR);
}

// One object for each engine type, built on the first call; the language makes that first
// construction thread-safe.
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

// An atomic read, because Init may raise the count on another thread at the same moment.
bool CTransferEngineBase::Idle() const { return __atomic_load_n(&m_useCount, __ATOMIC_SEQ_CST) == 0; }

// The order of the tests decides the error: before Init even handle -1 gives the order error,
// after Init it gives the parameter error. An in-range handle such as 0 gives the order error both
// times.
int32_t CTransferEngineBase::RefuseHandle(int32_t handle) {
    if (Idle()) return Fail(NET_VIG_ORDER_ERROR);
    if (handle < 0 || handle >= kMaxSessions) return Fail(NET_VIG_PARAMETER_ERROR);
    return Fail(NET_VIG_ORDER_ERROR);  // the slot is empty
}

// A null handle is refused before the use count is looked at. From then on the caller's handle is
// -1, whichever error follows.
int32_t CTransferEngineBase::RefuseStart(int32_t *handle) {
    if (!handle) return Fail(NET_VIG_PARAMETER_ERROR);
    *handle = -1;
    if (Idle()) return Fail(NET_VIG_ORDER_ERROR);
    SDK_ERROR("%s: no session can be made", m_name);
    return Fail(NET_VIG_ALLOC_RESOURCE_ERROR);
}

// ---- picture upload and preview ------------------------------------------------------------
int32_t CPicUploadEngine::StartUpload(int32_t, const char *fileName, const void *header, int32_t *handle) {
    // A missing file name or header is a parameter error even before Init, since RefuseArgument
    // does not look at the use count.
    return fileName && header ? RefuseStart(handle) : RefuseArgument(handle);
}
int32_t CPicUploadEngine::GetProgress(int32_t handle, int32_t *) { return RefuseHandle(handle); }
int32_t CPicUploadEngine::GetState(int32_t handle, int32_t *) { return RefuseHandle(handle); }
int32_t CPicUploadEngine::StartPicPreview(int32_t, const void *header, void *, void *, int32_t *handle) {
    return header ? RefuseStart(handle) : RefuseArgument(handle);
}
int32_t CPicUploadEngine::StopPicPreview(int32_t handle) { return RefuseHandle(handle); }
int32_t CPicUploadEngine::SetPicViewDataCallBack(int32_t handle, void *, void *) { return RefuseHandle(handle); }
CPicUploadEngine *GetPicUploadEngine() { return Instance<CPicUploadEngine>(); }


// ---- inquest and file upload ----------------------------------------------------------------
int32_t CInquestUploadEngine::Start(int32_t, const char *filePath, int32_t *handle, uint8_t, uint32_t,
                                    const void *, uint32_t) {
    return filePath ? RefuseStart(handle) : RefuseArgument(handle);
}
int32_t CInquestUploadEngine::Stop(int32_t handle) { return RefuseHandle(handle); }
int32_t CInquestUploadEngine::GetState(int32_t handle, int32_t *) { return RefuseHandle(handle); }
int32_t CInquestUploadEngine::GetProgress(int32_t handle, int32_t *) { return RefuseHandle(handle); }
CInquestUploadEngine *GetInquestUploadEngine() { return Instance<CInquestUploadEngine>(); }

// ---- face search ----------------------------------------------------------------------------
int32_t CFaceSearchEngine::Start(const void *block, uint32_t, int32_t kind, void *, void *, int32_t *handle) {
    // Kinds 1 to 4 pass; 0 and 5 are parameter errors, like a null block.
    if (!block || kind < 1 || kind > 4) return RefuseArgument(handle);
    return RefuseStart(handle);
}
int32_t CFaceSearchEngine::Stop(int32_t handle) { return RefuseHandle(handle); }
int32_t CFaceSearchEngine::GetProgress(int32_t handle, int32_t *) { return RefuseHandle(handle); }
CFaceSearchEngine *GetFaceSearchEngine() { return Instance<CFaceSearchEngine>(); }

// ---- passive decode -------------------------------------------------------------------------
int32_t CPassiveDecodeEngine::Start(int32_t, int32_t, const void *record, int32_t *handle) {
    return record ? RefuseStart(handle) : RefuseArgument(handle);
}
int32_t CPassiveDecodeEngine::Stop(int32_t handle) { return RefuseHandle(handle); }
// Unlike the starts, this reports the order error first: before Init the buffer is not judged at
// all. After Init a bad buffer or length wins over an empty slot, so handle 0 with a null buffer
// gives the parameter error.
int32_t CPassiveDecodeEngine::SendData(int32_t handle, const char *buffer, uint32_t length) {
    // The limit itself is refused: the longest length accepted is kMaxSendLength - 1.
    if (!Idle() && (!buffer || length >= kMaxSendLength)) return Fail(NET_VIG_PARAMETER_ERROR);
    return RefuseHandle(handle);
}
// Has no output argument, so the -1 of the refusal takes the place of the state.
int32_t CPassiveDecodeEngine::GetState(int32_t handle) { return RefuseHandle(handle); }
CPassiveDecodeEngine *GetPassiveDecodeEngine() { return Instance<CPassiveDecodeEngine>(); }
