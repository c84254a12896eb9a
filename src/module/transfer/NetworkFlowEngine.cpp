/*
 * Runs a network flow test: sends one 20-byte request over a link of its own and turns the data
 * packets that come back into three host-order words for the application's callback. StartTest
 * creates the session through the gate, and from then on OnReceive does the work as the link calls
 * it. A failure stops the deliveries and posts an exception message; releasing the link is left to
 * Stop.
 */
#include "module/transfer/NetworkFlowEngine.h"

#include <string.h>

#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "module/messcallback/MsgCallBack.h"

namespace {
constexpr uint32_t kCmdNetworkFlowTest = 0x111145;
constexpr uint32_t kRequestLength = 20;
}  // namespace

// Only the second and third words of the parameter travel, in big-endian order: a second word of 5
// becomes 00 00 00 05 at offset 4. The first word is replaced by the length 20, and bytes 12 to 19
// stay zero.
void BuildNetworkFlowRequest(const uint8_t parameter[kNetworkFlowParamLength], uint8_t out[20]) {
    uint32_t words[5];
    memcpy(words, parameter, sizeof(words));
    memset(out, 0, kRequestLength);
    TaskStoreBE32(out, kRequestLength);
    TaskStoreBE32(out + 4, words[1]);
    TaskStoreBE32(out + 8, words[2]);
}

// ---- session ----------------------------------------------------------------------------

int32_t CNetworkFlowSession::Start(int32_t handle, const NetworkFlowStart &start) {
    m_handle = handle;
    m_start = start;
    m_link.Bind(handle, start.userId, 17);
    uint8_t body[kRequestLength];
    BuildNetworkFlowRequest(start.parameter, body);
    TaskLinkStart linkStart;
    linkStart.command = kCmdNetworkFlowTest;
    linkStart.body = body;
    linkStart.bodyLength = sizeof(body);
    if (m_link.Start(linkStart, &CNetworkFlowSession::RecvCallBack, this) != 0) return -1;
    m_link.ApplyRecvTimeOut();
    m_link.Count();
    return 0;
}

void CNetworkFlowSession::Fail() {
    m_link.StopDeliveries();
    // The exchange lets only the first failure through, so the application gets at most one
    // exception per session.
    if (m_failed.exchange(true)) return;
    CMsgCallBack *messages = GetMsgCallBackInstance();
    if (messages) messages->PostExceptionMessage(EXCEPTION_NETWORK_FLOW_TEST, m_start.userId, m_handle);
}

int32_t CNetworkFlowSession::RecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    return static_cast<CNetworkFlowSession *>(user)->OnReceive(static_cast<const uint8_t *>(data), length, status);
}

void CNetworkFlowSession::EndDeliveries() {
    // Set before the link is told to stop, so that a packet arriving in between is dropped by the
    // first test in OnReceive.
    m_ended.store(true);
    m_link.StopDeliveries();
}

int32_t CNetworkFlowSession::OnReceive(const uint8_t *data, uint32_t length, int32_t status) {
    if (m_ended.load() || TaskUserGone(m_start.userId)) return -1;
    if (status == COMMAND_RECV_TIMEOUT) {
        SDK_DEBUG("[%d] Network Flow Recv data time out", m_handle);
        if (!m_link.CountTimeOut()) return 0;
        Fail();
        return -1;
    }
    if (status != COMMAND_RECV_DATA) {
        Fail();
        SDK_DEBUG("[%d] Network flow Recv error!", m_handle);
        return 0;
    }
    // Data ends a run of silence, so time-outs before this packet no longer count towards the
    // failure.
    m_link.ResetTimeOuts();
    // Words 0 to 2 of the packet (length, device status, first data word) in
    // host order; a short packet leaves the missing words zero.
    memset(m_result, 0, sizeof(m_result));
    // With a length of 10, words 0 and 1 are read and word 2 stays zero, since it would need 12
    // bytes.
    for (uint32_t i = 0; i < 3 && (i + 1) * 4 <= length; ++i) m_result[i] = TaskLoadBE32(data + 4 * i);
    if (m_start.callback) {
        // The callback may stop this very test. The scope is a local object, so it can still be
        // asked afterwards without touching a member of the session.
        CCallbackScope scope(this);
        m_start.callback(m_handle, m_result, m_start.user);
        // Stopped inside: the session is gone, and the link ends its thread.
        if (scope.Stopped()) return -1;
    }
    return 0;
}

int32_t CNetworkFlowSession::Stop() {
    // From inside the result callback the link layer ends the deliveries at
    // once and releases the link after its receive thread has left it.
    CCallbackScope::StopInside(this);
    m_link.Destroy();
    m_link.Uncount();
    return 0;
}

// ---- engine ------------------------------------------------------------------------------

int32_t CNetworkFlowEngine::StartTest(const NetworkFlowStart &start, int32_t *handle) {
    if (!TakeHandleOutput(handle)) return -1;
    return m_gate.Create(*this, handle, [&](CNetworkFlowSession *session, int32_t slot) {
        return session->Start(slot, start);
    });
}

CNetworkFlowEngine *GetNetworkFlowEngine() {
    static CNetworkFlowEngine engine;
    return &engine;
}
