/*
 * Runs the play-control calls that belong to the process rather than to one player. Apart from the
 * two flag accessors, each function holds SoftPlayerLibLock from the table read through the
 * library call, so the last unload cannot clear the table in between. Only
 * SoftPlayerInitDDrawDevice loads the library; the others fail on a null entry while nothing holds
 * it.
 */
#include "module/player/SoftPlayerCaps.h"

#include <atomic>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "module/player/SoftPlayerDLinker.h"

namespace {

constexpr SdkErrorCode kPlayerCallFailed = 51;

std::atomic<int32_t> SoftPlayerExclusiveSound{0};

// Library references taken by SoftPlayerInitDDrawDevice, counted apart from
// the players' references so that an unmatched release cannot drop a
// reference a player still holds. Guarded by the library lock.
int32_t g_ddrawRefs = 0;

}  // namespace

void SoftPlayerSetExclusiveSound() { SoftPlayerExclusiveSound.store(1); }

bool SoftPlayerExclusiveSoundOn() { return SoftPlayerExclusiveSound.load() != 0; }

int32_t SoftPlayerGetCaps(int32_t *caps) {
    SoftPlayerLibLock lock;
    auto fn = GetSoftPlayerFunctions()->Vidmo_GetCaps;
    if (!fn) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    const int32_t bits = fn();
    if (caps) *caps = bits;
    return 0;
}

int32_t SoftPlayerInitDDrawDevice() {
    SoftPlayerLibLock lock;
    if (LoadSoftPlayerLib() != 0) return -1;
    // Counted before the lookup, so a failed start still leaves a reference for
    // SoftPlayerReleaseDDrawDevice to drop.
    ++g_ddrawRefs;
    auto fn = GetSoftPlayerFunctions()->Vidmo_InitDDrawDevice;
    // The load has just succeeded, so null means the library lacks the name, not that it is
    // unbound.
    if (!fn) {
        SetSdkLastError(NET_VIG_LOADPLAYERSDKPROC_ERROR);
        return -1;
    }
    if (fn()) return 0;
    SDK_DEBUG("Vidmo_InitDDrawDevice failed");
    SetSdkLastError(kPlayerCallFailed);
    return -1;
}

int32_t SoftPlayerReleaseDDrawDevice() {
    SoftPlayerLibLock lock;
    auto fn = GetSoftPlayerFunctions()->Vidmo_ReleaseDDrawDevice;
    if (!fn) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    // Must precede the unload, which may free the library this pointer leads into. After one init
    // and two releases g_ddrawRefs goes 1, 0, 0: the second release unloads nothing.
    fn();
    if (g_ddrawRefs > 0) {
        --g_ddrawRefs;
        UnloadSoftPlayerLib();
    }
    return 0;
}

int32_t SoftPlayerGetDDrawDeviceTotalNums(int32_t *count) {
    SoftPlayerLibLock lock;
    auto fn = GetSoftPlayerFunctions()->Vidmo_GetDDrawDeviceTotalNums;
    if (!fn) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    // Tested after the binding, so a null count while unbound reports 12, not 17.
    if (!count) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    *count = fn();
    return 0;
}

int32_t SoftPlayerSetDDrawDevice(int32_t port, int32_t deviceIndex) {
    SoftPlayerLibLock lock;
    auto fn = GetSoftPlayerFunctions()->Vidmo_SetDDrawDevice;
    if (!fn) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    if (fn(port, static_cast<DWORD>(deviceIndex))) return 0;
    SDK_DEBUG("[%d] Vidmo_SetDDrawDevice[%d] failed", (int)port, (int)deviceIndex);
    SetSdkLastError(kPlayerCallFailed);
    return -1;
}

int32_t SoftPlayerStopSound() {
    SoftPlayerLibLock lock;
    auto fn = GetSoftPlayerFunctions()->Vidmo_StopSound;
    if (!fn) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    if (!fn()) {
        SDK_DEBUG("Vidmo_StopSound failed");
        SetSdkLastError(kPlayerCallFailed);
        return -1;
    }
    // Reached only on success; a refused stop leaves the flag as it was.
    SoftPlayerExclusiveSound.store(0);
    return 0;
}
