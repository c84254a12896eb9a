#include "module/voice/VoiceEngine.h"

#include "Brevant.h"
#include "QprBase.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {

constexpr int32_t kMaxUsers = 2048;

bool Idle(volatile int32_t *useCount) { return __atomic_load_n(useCount, __ATOMIC_SEQ_CST) == 0; }

int32_t Fail(SdkErrorCode code) {
    SetSdkLastError(code);
    return -1;
}

// An operation on a handle of an engine that holds no session: idle 12, out
// of range 17, empty slot 12.
int32_t RefuseHandle(volatile int32_t *useCount, int32_t handle, int32_t count) {
    if (Idle(useCount)) return Fail(NET_VIG_ORDER_ERROR);
    if (handle < 0 || handle >= count) return Fail(NET_VIG_PARAMETER_ERROR);
    return Fail(NET_VIG_ORDER_ERROR);
}

}  // namespace

// ---- voice broadcast -------------------------------------------------------------
int32_t CVoiceCastEngine::Init() {
    QPR_AtomicInc(&m_useCount);
    return 0;
}

int32_t CVoiceCastEngine::Fini() { return 0; }

int32_t CVoiceCastEngine::StartCapture(void *, void *) {
    if (Idle(&m_useCount)) return Fail(NET_VIG_ORDER_ERROR);
    SDK_ERROR("CVoiceCastEngine: the capture cannot start");
    return Fail(NET_VIG_ALLOC_RESOURCE_ERROR);
}

int32_t CVoiceCastEngine::StopAll() {
    if (Idle(&m_useCount)) return Fail(NET_VIG_ORDER_ERROR);
    return 0;  // no capture and no broadcast session to end
}

int32_t CVoiceCastEngine::AddDevice(int32_t userId, uint32_t, uint32_t, int32_t *handle) {
    if (handle) *handle = -1;
    if (Idle(&m_useCount)) return Fail(NET_VIG_ORDER_ERROR);
    SDK_ERROR("CVoiceCastEngine: no session can be made, UserID[%d]", userId);
    return Fail(NET_VIG_ALLOC_RESOURCE_ERROR);
}

int32_t CVoiceCastEngine::DelUserDevices(int32_t userId) {
    if (Idle(&m_useCount)) return Fail(NET_VIG_ORDER_ERROR);
    if (userId < 0 || userId >= kMaxUsers) return Fail(NET_VIG_PARAMETER_ERROR);
    return 0;  // the user has no broadcast session
}

int32_t CVoiceCastEngine::DelDevice(int32_t handle) { return RefuseHandle(&m_useCount, handle, kMaxSessions); }

CVoiceCastEngine *GetVoiceCastEngine() {
    static CVoiceCastEngine engine;
    return &engine;
}
