// The one place that keeps the application's callbacks for events it did not
// ask for in a call (alarms, device requests, exceptions). Library start-up
// creates the object and shut-down destroys it.
#ifndef MSG_CALLBACK_H
#define MSG_CALLBACK_H

#include <stdint.h>

#include "QprBase.h"

class CMsgCallBack {
public:
    CMsgCallBack();
    ~CMsgCallBack();
    CMsgCallBack(const CMsgCallBack &) = delete;
    CMsgCallBack &operator=(const CMsgCallBack &) = delete;

    // -1 until an alarm callback setter has chosen a style (0..4).
    int32_t AlarmCallbackStyle() const { return m_alarmStyle; }

private:
    int32_t m_alarmStyle = -1;
    QPR_MUTEX_T m_poolLock;
};

// Creates the process's message-callback object; 0, or -1 when it cannot be
// allocated. A second call while one exists keeps the existing object.
int32_t CreateMsgCallBackInstance();
// Destroys it; safe when none exists.
void DestroyMsgCallBackInstance();
// The current object, or null outside the library's initialised life.
CMsgCallBack *GetMsgCallBackInstance();

// Test hook: the next CreateMsgCallBackInstance fails.
void MsgCallBackTestFailNextCreate();

#endif  // MSG_CALLBACK_H
