// Push-mode heart links: a device that logged on over a connection it opened
// itself keeps that connection as its heart link. The engine (module 18,
// handles 0..2047) owns one CCmsSession per push login; every command of that
// login travels over the heart link.
#ifndef CMS_ENGINE_H
#define CMS_ENGINE_H

#include <stdint.h>

#include "base/baseengine/BaseEngine.h"
#include "module/cms/CmsSession.h"

struct SHORT_COMMAND_PARAM;

// Abstract interface of the heart-link engine.
class CCmsInterface {
public:
    virtual ~CCmsInterface() = default;
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    // StartCmsWork: (user id of the push login, handle out, the device's
    // socket, heartbeat period in seconds, time-out limit).
    virtual int32_t CreateSession(int32_t userId, int32_t *handle, int32_t socket, uint16_t heartbeatPeriod,
                                  uint8_t timeOutLimit) = 0;
    // StopCmsWork.
    virtual int32_t DestroySession(int32_t handle) = 0;
    // Sends one command over the heart link and waits for its reply.
    virtual int32_t SendCommandUseHeartLink(int32_t handle, SHORT_COMMAND_PARAM *param) = 0;
    // The heartbeat period (seconds) and time-out limit given at the start.
    virtual int32_t GetHeartbeatParam(int32_t handle, uint16_t *heartbeatPeriod, uint8_t *timeOutLimit) = 0;
};

class CCmsEngine : public CCmsInterface,
                   public CBaseModule<CCmsSession, CCmsSession::kModuleId, CCmsSession, 2048> {
public:
    typedef CBaseModule<CCmsSession, CCmsSession::kModuleId, CCmsSession, 2048> Module;
    static constexpr int32_t kMaxSessions = 2048;

    int32_t Init() override { return Module::Init(); }  // use count + 1; 0
    int32_t Fini() override { return Module::Fini(); }  // 0, changes nothing
    // 0 with the handle, or -1 with the handle -1 and error 17 (no handle
    // output), 12 (engine idle), 46 (2048 links), 41 (no memory) or the
    // error of the link (7: the socket could not be taken over).
    int32_t CreateSession(int32_t userId, int32_t *handle, int32_t socket, uint16_t heartbeatPeriod,
                          uint8_t timeOutLimit) override;
    // 0; -1 with 17 (outside 0..2047) or 12 (idle or empty slot); -1
    // without error for a link another thread is stopping.
    int32_t DestroySession(int32_t handle) override;
    // 0 with the reply in param->struRecvBuf; -1 with 17 (outside 0..2047 or
    // no record), 12 (idle or empty slot), 41, 8 (send failed), 10 (no reply
    // in time), 43 (reply buffer too small) or the error of the device's status.
    int32_t SendCommandUseHeartLink(int32_t handle, SHORT_COMMAND_PARAM *param) override;
    // 0; -1 with 17 or 12 as above (17 also for a missing output).
    int32_t GetHeartbeatParam(int32_t handle, uint16_t *heartbeatPeriod, uint8_t *timeOutLimit) override;

    // The names the push logon and the logout use.
    int32_t StartCmsWork(int32_t userId, int32_t *handle, int32_t socket, uint16_t heartbeatPeriod,
                         uint8_t timeOutLimit) {
        return CreateSession(userId, handle, socket, heartbeatPeriod, timeOutLimit);
    }
    int32_t StopCmsWork(int32_t handle) { return DestroySession(handle); }

private:
    // Range, use count and slot checks in the order of the handle operations:
    // 17 outside 0..2047, then 12 while idle or for an empty slot.
    int32_t CheckIndex(int32_t handle, CCmsSession **session) const;
};

// The process-wide engine (made on first use).
CCmsEngine *GetCmsEngine();

#endif  // CMS_ENGINE_H
