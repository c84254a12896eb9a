#include "module/cms/CmsSession.h"

#include <stdlib.h>

#include "Brevant.h"
#include "base/globalcontrol/GlobalCtrl.h"

CCmsSession::CCmsSession() = default;

CCmsSession::~CCmsSession() { free(m_recvBuffer); }

int32_t CCmsSession::Fini() { return 0; }

int32_t CCmsSession::InitSession(int32_t index, int32_t userId, int32_t socket, uint16_t heartbeatPeriod,
                                 uint8_t limit) {
    m_sessionIndex = index;
    m_userId = userId;
    m_socket = socket;
    m_heartbeatPeriod = heartbeatPeriod;
    m_timeOutLimit = limit;
    return 0;
}

int32_t CCmsSession::StartCms() {
    SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
    return -1;
}

int32_t CCmsSession::StopCms() { return 0; }

int32_t CCmsSession::SendCommandUseHeartLink(SHORT_COMMAND_PARAM *) {
    SetSdkLastError(NET_VIG_ORDER_ERROR);
    return -1;
}

int32_t CCmsSession::HeartLinkRecvCallBack(void *, void *, uint32_t, int32_t) { return -1; }

void CCmsSession::SetReplyWaitForTest(uint32_t) {}
