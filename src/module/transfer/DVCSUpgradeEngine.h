// Device-side upgrade (module 25): the library sends no file. One start
// command carries the 56-byte upgrade order; the device fetches and installs
// the upgrade itself and reports progress on the session's link, and every
// report goes to the application's callback as a 36-byte progress record
// ([0] progress, [4] state 2 uploading / 1 finished / 3 failed, 28 zero
// bytes). A broken link is replaced by a reconnect thread (when reconnecting
// is on), which sends the same start command on the new link.
#ifndef DVCS_UPGRADE_ENGINE_H
#define DVCS_UPGRADE_ENGINE_H

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "QprWait.h"
#include "base/baseengine/BaseEngine.h"
#include "module/transfer/TaskEngine.h"
#include "module/transfer/TaskLink.h"

constexpr uint32_t kDvcsProgressLen = 36;

// (session handle, progress record, 36, user data), on the link's receive thread.
typedef void (*DvcsProgressCallBack)(int32_t handle, void *record, uint32_t length, void *user);

class CDVCSUpgradeSession : public CBaseSession<CDVCSUpgradeSession> {
public:
    ~CDVCSUpgradeSession() override;
    int32_t GetUserID() override { return m_userId; }
    int32_t Stop() override;
    int32_t Fini() override;

    int32_t Init(int32_t handle, int32_t userId, uint32_t command, const void *body, uint32_t length,
                 DvcsProgressCallBack callBack, void *user);
    int32_t Start();

private:
    int32_t LinkToDvr();
    void StartRelink();
    void Reconnect();
    static uint32_t ReconnectThread(void *arg);
    static int32_t RecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnReceive(const uint8_t *data, uint32_t length, int32_t status);
    // Records and reports the progress; true when the callback stopped the session.
    bool Report(int32_t progress, int32_t state);

    int32_t m_handle = -1;
    int32_t m_userId = -1;
    uint32_t m_command = 0;
    QPR_THREAD_T m_reconnectThread = nullptr;
    std::mutex m_threadLock;  // the reconnect thread's handle
    QPR_SEM_T m_wakeSem = nullptr;
    std::atomic<bool> m_relinking{false};
    std::atomic<bool> m_relinkStopped{false};
    std::atomic<bool> m_stopping{false};
    uint8_t *m_body = nullptr;
    uint32_t m_bodyLength = 0;
    DvcsProgressCallBack m_callBack = nullptr;
    void *m_user = nullptr;
    volatile int32_t m_progress[kDvcsProgressLen / 4] = {};
    CTaskLink m_link;
};

class CDVCSUpgradeInterface {
public:
    virtual ~CDVCSUpgradeInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t StartUpgrade(int32_t userId, uint32_t command, const void *header, uint32_t headerLength,
                                 int32_t *handle, DvcsProgressCallBack callBack, void *user) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t GetState(int32_t handle, int32_t *state) = 0;
};

class CDVCSUpgradeEngine : public CTaskModule<CDVCSUpgradeInterface, CDVCSUpgradeSession, 25> {
public:
    // A null header or handle output: 17.
    int32_t StartUpgrade(int32_t userId, uint32_t command, const void *header, uint32_t headerLength,
                         int32_t *handle, DvcsProgressCallBack callBack, void *user) override;
    // Reports 0 for every session.
    int32_t GetState(int32_t handle, int32_t *state) override;
};

CDVCSUpgradeEngine *GetDVCSUpgradeEngine();

#endif  // DVCS_UPGRADE_ENGINE_H
