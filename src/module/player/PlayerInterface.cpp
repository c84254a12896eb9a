#include "module/player/PlayerInterface.h"

#include <new>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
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
    if (player->TakePort() != 0) {
        player->~ISoftDecodePlayer();
        pool.Free(block, sizeof(ISoftDecodePlayer));
        UnloadSoftPlayerLib();
        return nullptr;
    }
    return player;
}

int32_t DestroySoftDecodePlayer(IPlayerInterface *player) {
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

// No decode card can be open in this build: the card channel table stays
// empty, so every request for a channel is answered as for a card without
// free or valid channels.
IPlayerInterface *CreateHardDecodePlayer(int32_t channel) {
    if (channel < 0) {
        SDK_ERROR("decaro get channel index failed, possibly no channel could be used");
    } else {
        SDK_ERROR("decaro specified channel index[%d] invalid", (int)channel);
    }
    SetSdkLastError(NET_VIG_CHANNEL_ERROR);
    return nullptr;
}

// No hard-decode player can exist (see above): every player given here is of
// another kind or null.
int32_t DestroyHardDecodePlayer(IPlayerInterface *) {
    SetSdkLastError(NET_VIG_PARAMETER_ERROR);
    return -1;
}
