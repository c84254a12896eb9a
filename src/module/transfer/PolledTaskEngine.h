// The three device tasks that the application polls: the e-mail sending test
// (module 12), the expansion of a disk (module 15) and the one-step RAID
// configuration (module 16). Each engine holds 512 sessions; a session is one
// task on its own link (see PolledTask.h).
#ifndef POLLED_TASK_ENGINE_H
#define POLLED_TASK_ENGINE_H

#include <stdint.h>

#include "base/baseengine/BaseEngine.h"
#include "module/transfer/PolledTask.h"
#include "module/transfer/TaskEngine.h"

// Size of the RAID name field that the one-step configuration sends.
constexpr uint32_t kFastConfigNameLength = 16;

// Parameter records of the disk expansion and the one-step RAID configuration.
struct ExpandParam {
    int32_t userId;
    int32_t diskNumber;
};
struct FastConfigParam {
    int32_t userId;
    char name[kFastConfigNameLength];  // not terminated when all 16 characters are used
};
static_assert(sizeof(ExpandParam) == 8 && sizeof(FastConfigParam) == 20, "parameter record sizes");

class CEmailTestSession : public CBaseSession<CEmailTestSession> {
public:
    CEmailTestSession();
    int32_t GetUserID() override { return m_task.UserId(); }
    int32_t Stop() override;
    int32_t Fini() override { return 0; }
    int32_t Start(int32_t handle, int32_t userId);
    int32_t Status() const { return m_task.Status(); }

private:
    CPolledTask m_task;
};

class CExpandSession : public CBaseSession<CExpandSession> {
public:
    CExpandSession();
    int32_t GetUserID() override { return m_task.UserId(); }
    int32_t Stop() override;
    int32_t Fini() override { return 0; }
    int32_t Start(int32_t handle, const ExpandParam &param);
    int32_t Status() const { return m_task.Status(); }

private:
    CPolledTask m_task;
};

class CFastConfigSession : public CBaseSession<CFastConfigSession> {
public:
    CFastConfigSession();
    int32_t GetUserID() override { return m_task.UserId(); }
    int32_t Stop() override;
    int32_t Fini() override { return 0; }
    int32_t Start(int32_t handle, const FastConfigParam &param);
    int32_t Status() const { return m_task.Status(); }

private:
    CPolledTask m_task;
};

class CEmailTestInterface {
public:
    virtual ~CEmailTestInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t StartEmailTest(int32_t userId, int32_t *handle) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t GetProgress(int32_t handle, int32_t *status) = 0;
};

class CExpandInterface {
public:
    virtual ~CExpandInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t Start(const void *param, uint32_t paramSize, int32_t *handle) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t GetProgress(int32_t handle, int32_t *status) = 0;
};

class CFastConfigInterface {
public:
    virtual ~CFastConfigInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t Start(const void *param, uint32_t paramSize, int32_t *handle) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t GetProgress(int32_t handle, int32_t *status) = 0;
};

class CEmailTestEngine : public CTaskModule<CEmailTestInterface, CEmailTestSession, 12> {
public:
    int32_t StartEmailTest(int32_t userId, int32_t *handle) override;
    // A null status output: 17.
    int32_t GetProgress(int32_t handle, int32_t *status) override;
};

// The parameter record is an ExpandParam of exactly its size (17 otherwise).
class CExpandEngine : public CTaskModule<CExpandInterface, CExpandSession, 15> {
public:
    int32_t Start(const void *param, uint32_t paramSize, int32_t *handle) override;
    int32_t Stop(int32_t handle) { return DestroySession(handle); }
    int32_t GetProgress(int32_t handle, int32_t *status) override;
};

// The parameter record is a FastConfigParam of exactly its size (17 otherwise).
class CFastConfigEngine : public CTaskModule<CFastConfigInterface, CFastConfigSession, 16> {
public:
    int32_t Start(const void *param, uint32_t paramSize, int32_t *handle) override;
    int32_t Stop(int32_t handle) { return DestroySession(handle); }
    int32_t GetProgress(int32_t handle, int32_t *status) override;
};

CEmailTestEngine *GetEmailTestEngine();
CExpandEngine *GetExpandEngine();
CFastConfigEngine *GetFastConfigEngine();

#endif  // POLLED_TASK_ENGINE_H
