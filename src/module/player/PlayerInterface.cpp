/*
 * Makes and ends players in pooled memory. Creation takes a library reference, then a block,
 * constructs the player in place and claims its port or channel; a failure undoes the finished
 * steps in reverse. Destruction follows the same reverse order, and the destructor must run before
 * the unload because it still calls through the function table, which the last unload clears.
 */
#include "module/player/PlayerInterface.h"

#include <new>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "module/player/HardDecodePlayer.h"
#include "module/player/HardPlayerDLinker.h"
#include "module/player/SoftDecodePlayer.h"
#include "module/player/SoftPlayerDLinker.h"

IPlayerInterface *CreateSoftDecodePlayer() {
    if (LoadSoftPlayerLib() != 0) return nullptr;
    CMemoryPool &pool = SoftPlayerPool();
    void *block = pool.Alloc(sizeof(ISoftDecodePlayer));
    if (!block) {
        UnloadSoftPlayerLib();
        return nullptr;
    }
    ISoftDecodePlayer *player = new (block) ISoftDecodePlayer();
    // TakePort stores a port only on success and has set the last error itself, so the cleanup has
    // no port to free.
    if (player->TakePort() != 0) {
        player->~ISoftDecodePlayer();
        pool.Free(block, sizeof(ISoftDecodePlayer));
        UnloadSoftPlayerLib();
        return nullptr;
    }
    return player;
}

int32_t DestroySoftDecodePlayer(IPlayerInterface *player) {
    // The cast gives null for a null pointer and for a hard-decode player alike, so one test
    // refuses both.
    ISoftDecodePlayer *soft = dynamic_cast<ISoftDecodePlayer *>(player);
    if (!soft) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    soft->~ISoftDecodePlayer();
    SoftPlayerPool().Free(soft, sizeof(ISoftDecodePlayer));
    UnloadSoftPlayerLib();
    return 0;
}

IPlayerInterface *CreateHardDecodePlayer(int32_t channel) {
    if (LoadHardPlayerLib() != 0) return nullptr;
    CMemoryPool &pool = HardPlayerPool();
    void *block = pool.Alloc(sizeof(IHardDecodePlayer));
    if (!block) {
        UnloadHardPlayerLib();
        return nullptr;
    }
    IHardDecodePlayer *player = new (block) IHardDecodePlayer();
    if (player->TakeChannel(channel) != 0) {
        player->~IHardDecodePlayer();
        pool.Free(block, sizeof(IHardDecodePlayer));
        UnloadHardPlayerLib();
        return nullptr;
    }
    return player;
}

int32_t DestroyHardDecodePlayer(IPlayerInterface *player) {
    IHardDecodePlayer *hard = dynamic_cast<IHardDecodePlayer *>(player);
    if (!hard) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    hard->~IHardDecodePlayer();
    HardPlayerPool().Free(hard, sizeof(IHardDecodePlayer));
    UnloadHardPlayerLib();
    return 0;
}
