#include "module/player/SoftPlayerCaps.h"

#include "base/globalcontrol/GlobalCtrl.h"

// The play-control library is bound only by the players; none exists yet.
int32_t SoftPlayerGetCaps(int32_t *caps) {
    (void)caps;
    SetSdkLastError(NET_VIG_ORDER_ERROR);
    return -1;
}
