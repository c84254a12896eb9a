// Transparent serial channel (module 4): raw bytes between the application
// and a serial port of the device (RS-232/RS-485 of a recorder, the serial
// bus of an alarm host, or the debug port of the device's algorithms) over a
// command link of its own.
//
// Data from the application leave in packets of at most 1016 data bytes,
// sent by the session's send thread while the caller waits; data from the
// port reach the application's callback on the link's receive thread. When
// the device falls silent (or the link fails) the send thread relinks, as
// the library's reconnect setting allows, and reports it with exceptions.
//
// The send thread never touches the caller's buffer after the send call has
// returned: each piece is copied into the session's own packet under the
// session lock, and a caller that gives up withdraws its buffer under the
// same lock.
#ifndef NET_SERIAL_ENGINE_H
#define NET_SERIAL_ENGINE_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/baseengine/BaseEngine.h"
#include "module/transfer/TaskEngine.h"
#include "module/transfer/TaskLink.h"
#include "module/transfer/TaskStartGate.h"

// Device commands of the three channel forms.
enum : uint32_t {
    NET_SERIAL_CMD_SERIAL = 0x30600,
    NET_SERIAL_CMD_ALGO_DEBUG = 0x30602,
    NET_SERIAL_CMD_ALARM_HOST = 0x30603,
};

// Largest data part of one outgoing packet, and the packet with its head.
constexpr uint32_t kNetSerialPacketData = 1016;
constexpr uint32_t kNetSerialPacketMax = kNetSerialPacketData + 8;

typedef void (*NetSerialDataCallBack)(int32_t handle, char *buffer, uint32_t length, void *user);
typedef void (*NetSerialAlgoDebugCallBack)(int32_t handle, int32_t port, char *buffer, uint32_t length, void *user);
typedef void (*NetSerialAlarmHostCallBack)(int32_t handle, int32_t value, int32_t kind, char *buffer,
                                           uint32_t length, void *user);

// What a start copies into the session.
struct NetSerialStartRecord {
    int32_t userId = -1;
    uint32_t port = 0;     // the caller's port type or number, the start command's body
    uint32_t command = 0;  // one of the commands above
    NetSerialDataCallBack serialCallBack = nullptr;
    void *serialUser = nullptr;
    NetSerialAlgoDebugCallBack algoDebugCallBack = nullptr;
    void *otherUser = nullptr;  // user data of the algorithm-debug and alarm-host forms
    NetSerialAlarmHostCallBack alarmHostCallBack = nullptr;
};

class CNetSerialSession : public CBaseSession<CNetSerialSession> {
public:
    CNetSerialSession() = default;
    ~CNetSerialSession() override;
    int32_t GetUserID() override { return m_record.userId; }
    int32_t Stop() override;
    int32_t Fini() override { return 0; }

    int32_t Start(int32_t handle, const NetSerialStartRecord &record);
    int32_t StartOnDeviceLink(int32_t userId, int32_t socket);
    // 0 when every byte went out; -1 with error 8 while relinking (or after
    // the channel gave up), -1 without a new error when the send failed or
    // the send thread did not finish within the wait.
    int32_t Send(int32_t channel, const void *buffer, uint32_t length);
    // A stop during the start: nothing more reaches the data callbacks.
    void EndDeliveries();

    // Test hook: the link's receive time-out (ms; 0 restores the network environment's).
    static void SetRecvTimeOutForTest(uint32_t ms);

private:
    int32_t ChannelStart();
    int32_t OpenLink();
    void ApplyRecvTimeOut();
    void SendLoop();
    bool DoSendData();
    enum class Relink { Done, Impossible, Failed };
    Relink TryRelink();
    void PostException(int32_t code);
    void Wake();
    static int32_t RecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnReceive(const uint8_t *data, uint32_t length, int32_t status);

    int32_t m_handle = -1;
    NetSerialStartRecord m_record;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_relinking{false};
    std::atomic<int32_t> m_timeOuts{0};
    CTaskLink m_link;
    std::thread m_thread;

    std::mutex m_sendLock;  // one sender at a time

    // Between the sender, the send thread and the receive callback.
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopRequest = false;
    bool m_jobPending = false;  // a send waits for the thread
    bool m_jobDone = false;
    bool m_jobOk = false;
    int32_t m_jobChannel = 0;
    const uint8_t *m_TmpSendBuf = nullptr;  // the caller's bytes; null once withdrawn
    uint32_t m_jobLeft = 0;
    uint8_t m_packet[kNetSerialPacketMax] = {};
};

class CNetSerialInterface {
public:
    virtual ~CNetSerialInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t StartSerial(const NetSerialStartRecord *record, int32_t *handle) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t SendData(int32_t handle, int32_t channel, const void *buffer, uint32_t length) = 0;
    virtual int32_t SerialStart3G(int32_t userId, int32_t handle, int32_t socket) = 0;
};

class CNetSerialEngine : public CTaskModule<CNetSerialInterface, CNetSerialSession, 4> {
public:
    // A null record: 17.
    int32_t StartSerial(const NetSerialStartRecord *record, int32_t *handle) override;
    // Runs under the slot's lock; a null buffer: 17.
    int32_t SendData(int32_t handle, int32_t channel, const void *buffer, uint32_t length) override;
    int32_t SerialStart3G(int32_t userId, int32_t handle, int32_t socket) override;
    int32_t DestroySession(int32_t handle) override { return m_gate.Destroy(*this, handle); }

private:
    CTaskStartGate<Module, CNetSerialSession> m_gate;
};

CNetSerialEngine *GetNetSerialEngine();

#endif  // NET_SERIAL_ENGINE_H
