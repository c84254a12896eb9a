/*
 * Passes the voice-talk calls on to one module object that keeps the sessions by slot.
 * CreateSession builds a talk through the session's Init and Start, and lets its deliveries run
 * only once the handle is known. Volume, data and callback calls first look the session up with
 * CheckHandle and stop there if that fails. StartPushedVoiceTalk fills a start record for a link
 * the device opened and then takes the same path.
 */
#include "module/voice/VoiceTalkEngine.h"

#include <string.h>

#include "Brevant.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "module/voice/VoiceTalkSession.h"

namespace {

typedef CBaseModule<CVoiceTalkSession, 8, CVoiceTalkSession, CVoiceTalkEngine::kMaxSessions> TalkModule;

// Made at load: the module registers its forced close at logout then.
TalkModule g_module;

}  // namespace

CVoiceTalkEngine::CVoiceTalkEngine() {}

int32_t CVoiceTalkEngine::Init() { return g_module.Init(); }

int32_t CVoiceTalkEngine::Fini() { return g_module.Fini(); }

int32_t CVoiceTalkEngine::CreateSession(const VoiceTalkStartParam *param, int32_t *handle) {
    if (handle) *handle = -1;
    if (!param || !handle) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    const int32_t result = g_module.CreateSession(handle, [param](CVoiceTalkSession *session, int32_t slot) {
        // A failed Init returns without Stop, because Start has not run yet.
        if (session->Init(slot, *param) != 0) return -1;
        if (session->Start() != 0) {
            // The start's error survives the clean-up.
            SdkErrorCode error = NET_VIG_ALLOC_RESOURCE_ERROR;
            GetGlobalCtrl()->GetLastError(&error);
            // Start may have failed part way, so Stop clears up whatever it had already set up.
            session->Stop();
            SetSdkLastError(error);
            return -1;
        }
        return 0;
    });
    if (result != 0) return -1;
    // Under the slot's lock: a stop on another thread may already have ended the talk.
    QPR_MUTEX_T *mutex = TalkModule::GetSlotMutex(*handle);
    QPR_MutexLock(mutex);
    CVoiceTalkSession *session = TalkModule::GetSessionUnchecked(*handle);
    // The slot may be empty or its talk ending by now, hence both tests. Holding the lock keeps
    // their answer valid until the deliveries are resumed.
    if (session && !TalkModule::IsStopping(*handle)) session->ResumeDeliveries();
    QPR_MutexUnlock(mutex);
    return 0;
}

int32_t CVoiceTalkEngine::DestroySession(int32_t handle) { return g_module.DestroySession(handle); }

int32_t CVoiceTalkEngine::SetClientVolume(int32_t handle, uint16_t volume) {
    CVoiceTalkSession *session = nullptr;
    if (g_module.CheckHandle(handle, &session) != 0) return -1;
    // A talk without local playback has no volume to set and is refused with 12.
    if (!session->HasPlayback()) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    return session->SetVolume(volume);
}

int32_t CVoiceTalkEngine::SendData(int32_t handle, const char *buffer, uint32_t length) {
    CVoiceTalkSession *session = nullptr;
    if (g_module.CheckHandle(handle, &session) != 0) return -1;
    // The buffer and length go on unchecked here; QueuePacket's result is the answer.
    return session->QueuePacket(reinterpret_cast<const uint8_t *>(buffer), length);
}

int32_t CVoiceTalkEngine::SetVoiceDataCallBack(int32_t handle, const VoiceTalkStartParam *param) {
    CVoiceTalkSession *session = nullptr;
    if (g_module.CheckHandle(handle, &session) != 0) return -1;
    // Tested after the handle, so a bad handle is reported ahead of a missing record.
    if (!param) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    session->SetV30CallBack(reinterpret_cast<VoiceDataCallBack>(param->dataCallBack), param->userData,
                            param->dataFlag);
    return 0;
}

CVoiceTalkEngine *GetVoiceTalkEngine() {
    static CVoiceTalkEngine engine;
    return &engine;
}

int32_t StartPushedVoiceTalk(int32_t userId, uint32_t command, uint32_t channel, int32_t socket, uint8_t audioType,
                             int32_t *handle) {
    uint8_t push[GLOBAL_PUSH_PARAM_LEN];
    memset(push, 0, sizeof(push));
    GetGlobalCtrl()->GetPushModeParam(push);
    VoiceTalkStartParam param;
    // Fields not set below stay zero, so a pushed talk starts without a data callback or user
    // data.
    memset(&param, 0, sizeof(param));
    param.userId = userId;
    // A nonzero push[1] turns local capture and playback off; zero turns them on.
    param.localAudio = push[1] != 0 ? 0 : 1;
    param.command = command;
    param.channel = channel;
    param.pushSocket = socket;
    param.pushFlag = 1;
    param.audioType = audioType;
    CVoiceTalkEngine *engine = GetVoiceTalkEngine();
    // Raises the use count first, as an idle engine would refuse the new session.
    engine->Init();
    if (engine->CreateSession(&param, handle) != 0) {
        engine->Fini();
        return -1;
    }
    return 0;
}
