/*
 * Hands a push login's socket to the CMS engine, with one Init per link and a handle of -1 on
 * failure.
 */
#include "module/monitor/ListenPushLink.h"

#include "base/sdklog/SdkLog.h"
#include "module/cms/CmsEngine.h"

namespace listensvc {

int32_t StartPushHeartLink(int32_t userId, QPR_SOCK_T sock, uint16_t period, uint8_t count, int32_t *handle) {
    *handle = -1;
    CCmsEngine *engine = GetCmsEngine();
    if (engine->Init() != 0) {
        SDK_ERROR("push--CmsInit failed, nUserId = %d", userId);
        return -1;
    }
    if (engine->StartCmsWork(userId, handle, sock, period, count) != 0) {
        SDK_ERROR("push--StartCmsWork failed, nUserId = %d, nCmsHandle[%d]", userId, *handle);
        // Pairs with the Init above, which a successful start leaves in force.
        engine->Fini();
        *handle = -1;
        return -1;
    }
    return 0;
}

}  // namespace listensvc
