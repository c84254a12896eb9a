// Long configuration (module 19): a device request whose answer is a series
// of packets on a link of its own (progress statuses and a final status)
// until the operation ends. One session per request; the results reach the
// application through the callback that its start set, and its state can be
// read at any time.
//
// Built here: the state requests - setting access-camera information
// (0x116202), the RAID secure pull-disk (0x116015) and the RAID scan
// (0x116016) - each mapping the device's statuses to a state (1 success,
// 2 failed, 3 in progress, 4 and 5 by command) that is stored and handed to
// the set callback. Any other device command ends delivery at its first
// packet without delivering anything.
#ifndef LONG_CFG_ENGINE_H
#define LONG_CFG_ENGINE_H

#include <stdint.h>

#include <atomic>

#include "base/baseengine/BaseEngine.h"
#include "module/transfer/TaskEngine.h"
#include "module/transfer/TaskLink.h"

enum : uint32_t {
    LONGCFG_CMD_STREAM_INFO = 0x11601E,
    LONGCFG_CMD_ACCESS_CAMERA = 0x116202,
    LONGCFG_CMD_RAID_PULL_DISK = 0x116015,
    LONGCFG_CMD_RAID_SCAN = 0x116016,
    LONGCFG_CMD_VEHICLE_GPS = 0x1118A5,
};

// Remote-configuration callback: type 0 carries a status in the buffer
// argument itself (length 4), type 2 one result record.
typedef void (*LongCfgRemoteCallBack)(uint32_t type, void *buffer, uint32_t length, void *user);
// State callback: the session handle, its new state.
typedef void (*LongCfgStateCallBack)(int32_t handle, int32_t state, void *user);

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
        void *user;
    };
    int32_t Start(int32_t handle, const StartParam &param);
    int32_t State() const { return m_state.load(); }

private:
    static int32_t RecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnReceive(const uint8_t *data, uint32_t length, int32_t status);
    // Handles one packet (null: the link failed); true when the operation ended.
    bool Dispatch(const uint8_t *packet, uint32_t length);

    int32_t m_handle = -1;
    int32_t m_userId = -1;
    uint32_t m_command = 0;
    LongCfgRemoteCallBack m_remote = nullptr;
    LongCfgStateCallBack m_stateCallBack = nullptr;
    void *m_user = nullptr;
    std::atomic<int32_t> m_state{0};
    std::atomic<bool> m_linkAlive{true};
    CTaskLink m_link;
};

class CLongCfgInterface {
public:
    virtual ~CLongCfgInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t Start(int32_t userId, uint32_t command, const void *request, uint32_t requestSize,
                          LongCfgRemoteCallBack callback, void *user, int32_t *handle) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t GetState(int32_t handle, int32_t *state) = 0;
    virtual int32_t StartWithCallback(int32_t userId, uint32_t command, const void *request, uint32_t requestSize,
                                      LongCfgStateCallBack callback, void *user, int32_t *handle) = 0;
};

class CLongCfgEngine : public CTaskModule<CLongCfgInterface, CLongCfgSession, 19> {
public:
    // Results through the remote-configuration callback.
    int32_t Start(int32_t userId, uint32_t command, const void *request, uint32_t requestSize,
                  LongCfgRemoteCallBack callback, void *user, int32_t *handle) override;
    // States through the state callback.
    int32_t StartWithCallback(int32_t userId, uint32_t command, const void *request, uint32_t requestSize,
                              LongCfgStateCallBack callback, void *user, int32_t *handle) override;
    // A null state output: 17.
    int32_t GetState(int32_t handle, int32_t *state) override;
    int32_t Stop(int32_t handle) { return DestroySession(handle); }

private:
    int32_t Create(const CLongCfgSession::StartParam &param, int32_t *handle);
};

CLongCfgEngine *GetLongCfgEngine();

#endif  // LONG_CFG_ENGINE_H
