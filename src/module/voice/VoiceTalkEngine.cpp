#include "module/voice/VoiceTalkEngine.h"

#include "Brevant.h"
#include "base/globalcontrol/GlobalCtrl.h"

CVoiceTalkEngine::CVoiceTalkEngine() {}
int32_t CVoiceTalkEngine::Init() { return 0; }
int32_t CVoiceTalkEngine::Fini() { return 0; }
int32_t CVoiceTalkEngine::CreateSession(const VoiceTalkStartParam *, int32_t *handle) {
    if (handle) *handle = -1;
    SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
    return -1;
}
int32_t CVoiceTalkEngine::DestroySession(int32_t) { SetSdkLastError(NET_VIG_ORDER_ERROR); return -1; }
int32_t CVoiceTalkEngine::SetVolume(int32_t, uint16_t) { SetSdkLastError(NET_VIG_ORDER_ERROR); return -1; }
int32_t CVoiceTalkEngine::SendData(int32_t, const char *, uint32_t) { SetSdkLastError(NET_VIG_ORDER_ERROR); return -1; }
int32_t CVoiceTalkEngine::SetVoiceDataCallBack(int32_t, const VoiceTalkStartParam *) { SetSdkLastError(NET_VIG_ORDER_ERROR); return -1; }
CVoiceTalkEngine *GetVoiceTalkEngine() { static CVoiceTalkEngine engine; return &engine; }
int32_t StartPushedVoiceTalk(int32_t, uint32_t, uint32_t, int32_t, uint8_t, int32_t *handle) {
    if (handle) *handle = -1;
    SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
    return -1;
}
