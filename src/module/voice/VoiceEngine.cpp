/*
 * Answers the voice-talk calls for an engine that holds no session. Init raises the use count, and
 * CreateSession checks its arguments and that count before it refuses with a resource error. The
 * calls on a handle all end in RefuseHandle, which only chooses the error code.
 */
#include "module/voice/VoiceEngine.h"

#include "Brevant.h"
#include "QprBase.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {

// Read atomically, since Init may raise the count on another thread.
bool Idle(volatile int32_t *useCount) { return __atomic_load_n(useCount, __ATOMIC_SEQ_CST) == 0; }

int32_t Fail(SdkErrorCode code) {
    SetSdkLastError(code);
    return -1;
}

// An operation on a handle of an engine that holds no session: idle 12, out
// of range 17, empty slot 12.
int32_t RefuseHandle(volatile int32_t *useCount, int32_t handle, int32_t count) {
    if (Idle(useCount)) return Fail(NET_VIG_ORDER_ERROR);
    // The idle test comes first: with 512 slots, handle 600 gives 12 before Init and 17 after it,
    // while handle 5 gives 12 both times.
    if (handle < 0 || handle >= count) return Fail(NET_VIG_PARAMETER_ERROR);
    return Fail(NET_VIG_ORDER_ERROR);
}

}  // namespace

// ---- voice talk ------------------------------------------------------------------
int32_t CVoiceTalkEngine::Init() {
    QPR_AtomicInc(&m_useCount);
    return 0;
}

int32_t CVoiceTalkEngine::Fini() { return 0; }

int32_t CVoiceTalkEngine::CreateSession(const VoiceTalkStartParam *param, int32_t *handle) {
    // Set before any check, so a refused call leaves no stale handle behind.
    if (handle) *handle = -1;
    if (!param || !handle) return Fail(NET_VIG_PARAMETER_ERROR);
    if (Idle(&m_useCount)) return Fail(NET_VIG_ORDER_ERROR);
    SDK_ERROR("CVoiceTalkEngine: no session can be made, UserID[%d]", param->userId);
    return Fail(NET_VIG_ALLOC_RESOURCE_ERROR);
}

int32_t CVoiceTalkEngine::DestroySession(int32_t handle) { return RefuseHandle(&m_useCount, handle, kMaxSessions); }

int32_t CVoiceTalkEngine::SetVolume(int32_t handle, uint16_t) {
    return RefuseHandle(&m_useCount, handle, kMaxSessions);
}

int32_t CVoiceTalkEngine::SendData(int32_t handle, const char *, uint32_t) {
    return RefuseHandle(&m_useCount, handle, kMaxSessions);
}

int32_t CVoiceTalkEngine::SetVoiceDataCallBack(int32_t handle, const VoiceTalkStartParam *) {
    return RefuseHandle(&m_useCount, handle, kMaxSessions);
}

CVoiceTalkEngine *GetVoiceTalkEngine() {
    static CVoiceTalkEngine engine;
    return &engine;
}
