// Long configuration (module 19): a device request whose answer is a series
// of packets on a link of its own (result records, progress statuses and a
// final status) until the operation ends. One session per request.
//
// Five device commands:
//   - the state requests - setting access-camera information (0x116202), the
//     RAID secure pull-disk (0x116015) and the RAID scan (0x116016) - map the
//     device's statuses to a state (1 success, 2 failed, 3 in progress, 4 and
//     5 by command) that is stored and handed to the set callback;
//   - the stream-information list (0x11601E) hands each 72-byte record and
//     the final status (1000 complete, 1002 failed) to the remote-
//     configuration callback; started without that callback, the session
//     queues the records in its 1 MiB result ring instead, for GetNext;
//   - the vehicle GPS records (0x1118A5) hand each 68-byte record and the
//     events (0 more to come, 2 end, 3 failed) to the GPS callback or the
//     remote-configuration callback, whichever one is set.
// Push-mode logins cannot be reached by the library: for the list and GPS
// requests the session sends its request as one command carrying its index
// and waits for the device to open the link (PassiveStart).
#ifndef LONG_CFG_ENGINE_H
#define LONG_CFG_ENGINE_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "base/baseengine/BaseEngine.h"
#include "base/common/HoldGate.h"
#include "base/common/SessionLifetime.h"
#include "module/longcfg/LongCfgRing.h"
#include "module/transfer/TaskEngine.h"
#include "module/transfer/TaskLink.h"
#include "module/transfer/TaskStartGate.h"
#include "qpr/QprWait.h"

enum : uint32_t {
    LONGCFG_CMD_STREAM_INFO = 0x11601E,
    LONGCFG_CMD_ACCESS_CAMERA = 0x116202,
    LONGCFG_CMD_RAID_PULL_DISK = 0x116015,
    LONGCFG_CMD_RAID_SCAN = 0x116016,
    LONGCFG_CMD_VEHICLE_GPS = 0x1118A5,
};

// Sizes of the result records, the same on the device and for the application.
constexpr uint32_t kLongCfgStreamInfoSize = 72;
constexpr uint32_t kLongCfgGpsRecordSize = 68;

// What GetNext reports.
enum : int32_t {
    LONGCFG_NEXT_RECORD = 1000,    // a record was copied into the buffer
    LONGCFG_NEXT_WAIT = 1001,      // nothing yet, call again
    LONGCFG_NEXT_FINISHED = 1002,  // the results are complete
    LONGCFG_NEXT_FAILED = 1003,    // the results ended because the link failed
};

// Remote-configuration callback: type 0 carries a status in the buffer
// argument itself (length 4), type 2 one result record.
typedef void (*LongCfgRemoteCallBack)(uint32_t type, void *buffer, uint32_t length, void *user);
// State callback: the session handle, its new state.
typedef void (*LongCfgStateCallBack)(int32_t handle, int32_t state, void *user);
// GPS callback: the session handle; type 1 one GPS record, types 0, 2 and 3
// events without a buffer.
typedef void (*LongCfgGpsCallBack)(int32_t handle, uint32_t type, void *buffer, uint32_t length, void *user);
// How a push-mode request reaches the device (one command, no reply).
typedef int32_t (*LongCfgPushRequest)(int32_t userId, uint32_t command, const void *body, uint32_t length);

// What a state request's device status means: the state to store and
// whether the operation goes on. False for a command that is not a state request.
struct LongCfgStatusAnswer {
    int32_t state;
    bool done;
};
bool LongCfgMapStatus(uint32_t command, uint32_t deviceStatus, LongCfgStatusAnswer *answer);

class CLongCfgSession : public CBaseSession<CLongCfgSession> {
public:
    int32_t GetUserID() override { return m_userId; }
    int32_t Stop() override;
    int32_t Fini() override { return 0; }

    struct StartParam {
        int32_t userId;
        uint32_t command;
        const void *input;
        uint32_t inputLength;
        LongCfgRemoteCallBack remote;
        LongCfgStateCallBack state;
        LongCfgGpsCallBack gps;
        void *user;
        bool pushRequest;  // a push-mode login gets the request as one command
    };
    int32_t Start(int32_t handle, const StartParam &param);
    // The link that the device opened for this session.
    int32_t StartOnDeviceLink(int32_t userId, int32_t socket);
    int32_t State() const { return m_state.load(); }
    // Always 0; writes one of the LONGCFG_NEXT_ statuses.
    int32_t GetNext(void *buffer, uint32_t size, int32_t *status);
    // Waits until the receive path found the ring full; false on time-out.
    bool WaitForFullRing(uint32_t timeoutMs);
    // A stop during the start: nothing more reaches the callbacks.
    void EndDeliveries();

    // A hold keeps the session from being freed while a caller without the
    // slot mutex (GetNext, GetState) works on it: the stop waits until every
    // hold is given back. False once the stop has begun.
    bool Hold() { return m_holds.Take(); }
    void Release() { m_holds.Release(); }
    bool Closing() { return m_holds.Closed(); }

    static void SetPushRequest(LongCfgPushRequest send);

private:
    static int32_t RecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnReceive(const uint8_t *data, uint32_t length, int32_t status);
    int32_t LinkStart(const void *body, uint32_t bodyLength);
    // What became of the operation after a packet: it goes on, it ended, or
    // the application stopped the session inside a callback (the session is
    // gone and must not be touched).
    enum class Outcome { GoOn, Done, Gone };
    // Runs one application callback in a scope of the session; false when
    // the session was stopped inside it.
    template <class TCall>
    bool Call(TCall &&call) {
        CCallbackScope scope(this);
        call();
        return !scope.Stopped();
    }
    // Handles one packet (null: the link failed).
    Outcome Dispatch(const uint8_t *packet, uint32_t length);
    Outcome DispatchState(const uint8_t *packet, uint32_t length);
    Outcome DeliverStreamInfo(const uint8_t *packet, uint32_t length);
    bool QueueStreamInfo(const uint8_t *packet, uint32_t length);
    Outcome DeliverGps(const uint8_t *packet, uint32_t length);
    bool RemoteStatus(uint32_t status);
    bool GpsEvent(uint32_t event);
    // Queues one record, waiting while the ring is full; false when the session stops.
    bool Enqueue(const uint8_t *record, uint32_t size);
    // Completion for GetNext (once).
    void Finish();
    void SendWord(uint32_t word, int32_t timeOutMs);

    int32_t m_handle = -1;
    int32_t m_userId = -1;
    uint32_t m_command = 0;
    LongCfgRemoteCallBack m_remote = nullptr;
    LongCfgStateCallBack m_stateCallBack = nullptr;
    LongCfgGpsCallBack m_gps = nullptr;
    void *m_user = nullptr;
    bool m_queueing = false;  // stream information into the ring, for GetNext
    std::atomic<int32_t> m_state{0};
    std::atomic<bool> m_linkAlive{true};
    CTaskLink m_link;

    CLongCfgRing m_ring;
    CQprSemaphore m_records{0, 0x7FFFFFFF};  // records queued
    CQprSemaphore m_finish{0, 0x7FFFFFFF};   // the queued results are complete
    std::atomic<bool> m_finished{false};
    // The receive path waits here for room in the ring (or the stop).
    std::mutex m_spaceLock;
    std::condition_variable m_space;
    uint64_t m_reads = 0;      // records taken from the ring
    uint64_t m_fullWaits = 0;  // times the ring was found full
    bool m_stopping = false;
    std::atomic<bool> m_ended{false};  // stopped during the start

    CHoldGate m_holds;
};

class CLongCfgInterface {
public:
    virtual ~CLongCfgInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t Start(int32_t userId, uint32_t command, const void *request, uint32_t requestSize,
                          LongCfgRemoteCallBack callback, void *user, int32_t *handle) = 0;
    virtual int32_t GetNext(int32_t handle, void *buffer, uint32_t size, int32_t *status) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t GetState(int32_t handle, int32_t *state) = 0;
    virtual int32_t CreateStateSession(int32_t userId, uint32_t command, const void *request, uint32_t requestSize,
                                       LongCfgStateCallBack callback, void *user, int32_t *handle) = 0;
    virtual int32_t PassiveStart(int32_t userId, uint16_t sessionIndex, int32_t socket) = 0;
    virtual int32_t CreateGpsSession(int32_t userId, uint32_t command, const void *request, uint32_t requestSize,
                                     LongCfgGpsCallBack callback, void *user, int32_t *handle) = 0;
};

class CLongCfgEngine : public CTaskModule<CLongCfgInterface, CLongCfgSession, 19> {
public:
    // Results through the remote-configuration callback (or, for the
    // stream-information list without one, through GetNext).
    int32_t Start(int32_t userId, uint32_t command, const void *request, uint32_t requestSize,
                  LongCfgRemoteCallBack callback, void *user, int32_t *handle) override;
    // The next queued record into `buffer` (`size` bytes) and the status of
    // the call; a null status output: 17.
    int32_t GetNext(int32_t handle, void *buffer, uint32_t size, int32_t *status) override;
    // A null state output: 17.
    int32_t GetState(int32_t handle, int32_t *state) override;
    // States through the state callback.
    int32_t CreateStateSession(int32_t userId, uint32_t command, const void *request, uint32_t requestSize,
                               LongCfgStateCallBack callback, void *user, int32_t *handle) override;
    // The device-initiated start: the listen server hands over the socket
    // that the device opened for the session `sessionIndex` of `userId`. A
    // refusal (another user, a link already open, a link that cannot be
    // opened) ends that session; the listen server then answers 33.
    int32_t PassiveStart(int32_t userId, uint16_t sessionIndex, int32_t socket) override;
    // GPS records and events through the GPS callback.
    int32_t CreateGpsSession(int32_t userId, uint32_t command, const void *request, uint32_t requestSize,
                             LongCfgGpsCallBack callback, void *user, int32_t *handle) override;
    int32_t DestroySession(int32_t handle) override { return m_gate.Destroy(*this, handle); }
    int32_t Stop(int32_t handle) { return DestroySession(handle); }

    // Test hooks: how push-mode requests are sent (null: the library's
    // command path), and a wait for the receive path finding the ring full.
    static void SetPushRequestForTest(LongCfgPushRequest send) { CLongCfgSession::SetPushRequest(send); }
    bool WaitForFullRingForTest(int32_t handle, uint32_t timeoutMs);

private:
    int32_t Create(const CLongCfgSession::StartParam &param, int32_t *handle);
    // The handle's session under a hold (Release it), or null with error 12
    // when it is stopping or no longer the one `session` was.
    CLongCfgSession *HoldSession(int32_t handle, CLongCfgSession *session);

    CTaskStartGate<Module, CLongCfgSession> m_gate;
};

CLongCfgEngine *GetLongCfgEngine();

#endif  // LONG_CFG_ENGINE_H
