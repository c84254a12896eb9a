#include "module/monitor/ListenPushLink.h"

#include "Brevant.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace listensvc {

int32_t StartPushHeartLink(int32_t userId, QPR_SOCK_T, uint16_t, uint8_t, int32_t *handle) {
    // The push heart-link engine takes no session yet: the logon is refused.
    *handle = -1;
    SDK_ERROR("push--CmsInit failed, nUserId = %d", userId);
    SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
    return -1;
}

}  // namespace listensvc
