// Entry points of the alarm-channel engine that the core calls (logout,
// alarm exports); the push-link engine is reached through this header too.
#ifndef ALARM_ENGINE_H
#define ALARM_ENGINE_H

#include <stdint.h>

#include "base/baseengine/BaseEngine.h"
#include "module/alarm/AlarmSession.h"
#include "module/cms/CmsEngine.h"

// Abstract interface of the alarm-channel engine.
class CAlarmInterface {
public:
    virtual ~CAlarmInterface() = default;
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t CreateSession(int32_t userId, uint32_t command, int32_t *handle, int32_t pushSocket,
                                  const void *setup) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
};

// Alarm-channel engine: module 7 of the engine framework, 1024 channels
// (handles 0..1023) of CAlarmSession; the module's per-user close stops every
// channel of a login at logout.
class CAlarmEngine : public CAlarmInterface,
                     public CBaseModule<CAlarmSession, CAlarmSession::kModuleId, CAlarmSession, 1024> {
public:
    typedef CBaseModule<CAlarmSession, CAlarmSession::kModuleId, CAlarmSession, 1024> Module;
    static constexpr int32_t kMaxSessions = 1024;

    int32_t Init() override { return Module::Init(); }  // use count + 1; 0
    int32_t Fini() override { return Module::Fini(); }  // 0, changes nothing
    // (user id, set-up command: 0x30400, 0 to choose by device version, or
    // the command of a device-opened link; handle out; push socket of a
    // device-opened link or -1; optional 20-byte alarm set-up record). 0 with
    // the handle, or -1 with the handle -1 and error 17 (no handle output),
    // 12 (engine idle), 46 (1024 channels open), 41, or the link's error.
    int32_t CreateSession(int32_t userId, uint32_t command, int32_t *handle, int32_t pushSocket,
                          const void *setup) override;
    // 0, or -1 with 12 (idle or empty slot) or 17 (outside 0..1023); -1
    // without error for a channel another thread is closing.
    int32_t DestroySession(int32_t handle) override { return Module::DestroySession(handle); }
};
CAlarmEngine *GetAlarmEngine();


#endif  // ALARM_ENGINE_H
