#include "module/voice/AudioMonopolize.h"

#include "Brevant.h"
#include "QprBase.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {

constexpr int32_t kNoOwner = -1;
constexpr int32_t kMonopolizedError = 69;

// The owner and its mutex live for the whole process; the owner is -1 before
// the mutex exists. The mutex is never destroyed: engines that end at process
// exit give their hold back after the other globals are gone.
int32_t g_owner = kNoOwner;
CQprMutex &OwnerMutex() {
    static CQprMutex *const mutex = new CQprMutex;
    return *mutex;
}

}  // namespace

int32_t EnterAudioIn(int32_t owner) {
    OwnerMutex().Lock();
    if (g_owner == kNoOwner) {
        g_owner = owner;
        OwnerMutex().Unlock();
        SDK_INFO("Enter audio in success:%d", owner);
        return 0;
    }
    SDK_INFO("Enter audio in failed:%d", owner);
    SetSdkLastError(kMonopolizedError);
    OwnerMutex().Unlock();
    return -1;
}

int32_t LeaveAudioIn(int32_t owner) {
    // Under the same mutex as the entry, so that a leave never races with an
    // entry of another thread.
    OwnerMutex().Lock();
    if (g_owner == kNoOwner || g_owner != owner) {
        SetSdkLastError(g_owner == kNoOwner ? NET_VIG_ORDER_ERROR : kMonopolizedError);
        OwnerMutex().Unlock();
        return -1;
    }
    g_owner = kNoOwner;
    OwnerMutex().Unlock();
    SDK_INFO("Leave audio in success:%d", owner);
    return 0;
}
