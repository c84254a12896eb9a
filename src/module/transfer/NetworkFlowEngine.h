// Network-flow test (module 17): the device measures the traffic of the link
// between it and the library and reports figures while the test runs. Every
// packet of the device goes at once to the application's result callback; a
// lost link is reported once as an exception and ends the deliveries. Nothing
// is sent after the start, and the link stays open until the application
// stops the test.
#ifndef NETWORK_FLOW_ENGINE_H
#define NETWORK_FLOW_ENGINE_H

#include <stdint.h>

#include <atomic>

#include "base/baseengine/BaseEngine.h"
#include "module/transfer/TaskEngine.h"
#include "module/transfer/TaskLink.h"
#include "module/transfer/TaskStartGate.h"

// Result callback: session handle, the 32-byte result record, user data. It
// runs on the link's receive thread; the record is overwritten by the next packet.
typedef void (*NetworkFlowResultProc)(int32_t handle, void *result, void *user);

// The caller's test parameter: five 32-bit words.
constexpr uint32_t kNetworkFlowParamLength = 20;
constexpr uint32_t kNetworkFlowResultLength = 32;

struct NetworkFlowStart {
    uint8_t parameter[kNetworkFlowParamLength] = {};
    NetworkFlowResultProc callback = nullptr;
    int32_t userId = -1;
    void *user = nullptr;
};

// The start request body (20 bytes, big-endian words): its own size, the
// parameter's second and third words, then two zero words.
void BuildNetworkFlowRequest(const uint8_t parameter[kNetworkFlowParamLength], uint8_t out[20]);

class CNetworkFlowSession : public CBaseSession<CNetworkFlowSession> {
public:
    int32_t GetUserID() override { return m_start.userId; }
    int32_t Stop() override;
    int32_t Fini() override { return 0; }

    int32_t Start(int32_t handle, const NetworkFlowStart &start);
    // A stop during the start: nothing more reaches the result callback.
    void EndDeliveries();

private:
    static int32_t RecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnReceive(const uint8_t *data, uint32_t length, int32_t status);
    void Fail();

    NetworkFlowStart m_start;
    int32_t m_handle = -1;
    uint32_t m_result[kNetworkFlowResultLength / 4] = {};
    std::atomic<bool> m_failed{false};  // the exception goes out once
    std::atomic<bool> m_ended{false};   // stopped during the start
    CTaskLink m_link;
};

class CNetworkFlowInterface {
public:
    virtual ~CNetworkFlowInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t StartTest(const NetworkFlowStart &start, int32_t *handle) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
};

class CNetworkFlowEngine : public CTaskModule<CNetworkFlowInterface, CNetworkFlowSession, 17> {
public:
    int32_t StartTest(const NetworkFlowStart &start, int32_t *handle) override;
    int32_t DestroySession(int32_t handle) override { return m_gate.Destroy(*this, handle); }

private:
    CTaskStartGate<Module, CNetworkFlowSession> m_gate;
};

CNetworkFlowEngine *GetNetworkFlowEngine();

#endif  // NETWORK_FLOW_ENGINE_H
