// The one place that keeps the application's callbacks for events it did not
// ask for in a call: alarm and device messages, requests that devices start
// themselves, and exceptions. Library start-up creates the object and
// shut-down destroys it.
//
// Alarm messages and device requests reach the application synchronously on
// the caller's thread. Exceptions are posted to the application's window, or
// run through its exception callback on a pool of at most 10 threads, so that
// the posting module never waits for the application.
//
// Each callback is stored together with its user data as one pair: a delivery
// never sees a callback with the user data of another setter call. No lock is
// held while an application callback runs.
#ifndef MSG_CALLBACK_H
#define MSG_CALLBACK_H

#include <stdint.h>

#include "Brevant.h"
#include "QprBase.h"
#include "QprThreadPool.h"

typedef NET_VIG_ALARMER ALARMER_V30;
static_assert(sizeof(ALARMER_V30) == 376, "alarmer record is 376 bytes");

// Describes an alarm or device message for CallDVRMessCallBack (filled by the
// alarm and listen modules).
struct ALARMER_RECORD {
    uint32_t command;         // message command
    int32_t userId;
    char deviceAddress[128];  // styles 0 and 2: the device address text;
    char senderAddress[128];  // style 3: both texts as one 256-byte block
    uint16_t devicePort;      // host order
    uint16_t senderPort;
    ALARMER_V30 alarmer;      // style 4
    uint8_t reserved[16];
};

// Exception types carried by PostExceptionMessage.
enum SdkExceptionType : uint32_t {
    EXCEPTION_KEEPALIVE_LOST = 0x8000,                // keep-alive test or push heart link failed
    EXCEPTION_VOICE_TALK = 0x8001,                    // voice talk link error
    EXCEPTION_ALARM_CHANNEL = 0x8002,                 // alarm channel broken, reconnection off
    EXCEPTION_LIVE_VIEW = 0x8003,                     // live-view link error
    EXCEPTION_SERIAL_CHANNEL = 0x8004,                // serial transparent channel error
    EXCEPTION_LIVE_VIEW_RECONNECTING = 0x8005,        // live view reconnecting
    EXCEPTION_ALARM_RECONNECTING = 0x8006,            // alarm channel reconnecting
    EXCEPTION_SERIAL_RECONNECTING = 0x8007,           // serial channel reconnecting
    EXCEPTION_SERIAL_RECONNECTED = 0x8008,            // serial channel reconnected
    EXCEPTION_PLAYBACK = 0x8010,                      // playback or download ended abnormally
    EXCEPTION_DISK_FORMAT = 0x8011,                   // disk format exception
    EXCEPTION_PASSIVE_DECODE = 0x8012,                // passive decode exception
    EXCEPTION_EMAIL_TEST = 0x8013,                    // e-mail test exception
    EXCEPTION_BACKUP = 0x8014,                        // backup exception
    EXCEPTION_LIVE_VIEW_RECONNECTED = 0x8015,         // live view reconnected
    EXCEPTION_ALARM_RECONNECTED = 0x8016,             // alarm channel reconnected
    EXCEPTION_KEEPALIVE_RESUMED = 0x8017,             // keep-alive or push heart link working again
    EXCEPTION_NETWORK_FLOW_TEST = 0x8018,             // network-flow test exception
    EXCEPTION_PICTURE_PREVIEW_RECONNECTING = 0x8019,  // picture-preview link reconnecting
    EXCEPTION_PICTURE_PREVIEW_RECONNECTED = 0x8020,   // picture-preview link reconnected
    EXCEPTION_PICTURE_PREVIEW = 0x8021,               // picture-preview link broken
    EXCEPTION_PUSH_LOGON = 0x8030,                    // a push-mode device logged on
};

// A callback with the user data given in the same setter call.
template <typename F>
struct CallbackPair {
    F callback = nullptr;
    void *user = nullptr;
};

class CMsgCallBack {
public:
    CMsgCallBack();
    ~CMsgCallBack();
    CMsgCallBack(const CMsgCallBack &) = delete;
    CMsgCallBack &operator=(const CMsgCallBack &) = delete;

    // -1 until an alarm callback setter has chosen a style (0..4).
    int32_t AlarmCallbackStyle();

    // Alarm message callbacks: each stores its callback and selects its style.
    int32_t SetMessCallBack(NET_VIG_MessCallBackProc callback);
    int32_t SetMessCallBackEx(NET_VIG_MessCallBackExProc callback);
    int32_t SetMessCallBackNew(NET_VIG_MessCallBackNewProc callback);
    int32_t SetMessageCallBack(NET_VIG_MessageCallBackProc callback, void *user);
    int32_t SetMessageCallBackV30(NET_VIG_MessageCallBackV30Proc callback, void *user);

    int32_t SetRegisterCallBack(NET_VIG_RegisterCallBackProc callback, void *user);
    int32_t SetPreviewResponseCallBack(NET_VIG_PreviewResponseProc callback, void *user);
    int32_t SetPlaybackResponseCallBack(NET_VIG_PlaybackResponseProc callback, void *user);
    int32_t SetVoiceResponseCallBack(NET_VIG_VoiceResponseProc callback, void *user);
    int32_t SetAlarmSetupResponseCallBack(NET_VIG_AlarmSetupResponseProc callback, void *user);
    int32_t SetPicViewResponseCallBack(NET_VIG_PicViewResponseProc callback, void *user);

    // Window (null: none), message id, exception callback and its user data.
    int32_t SetExceptionCallBackV30(uint32_t messageId, HWND window, NET_VIG_ExceptionCallBackProc callback,
                                    void *user);
    // Window and message id only; the exception callback stays.
    int32_t SetExceptionMessage(uint32_t messageId, HWND window);

    // Calls the callback of the active style; 17 for a null record or buffer.
    int32_t CallDVRMessCallBack(ALARMER_RECORD *record, char *buffer, uint32_t length);
    // The register callback's result (0 accepts); -1 when none is set, 17 for
    // a null device record.
    int32_t RegMessageCallBack(int32_t userId, char *device, void *response);
    // The response callback's result (0 accepts); -1 when none is set.
    int32_t CallPreviewResponseCallBack(int32_t userId, int32_t index, void *info);
    int32_t CallPlaybackResponseCallBack(int32_t userId, int32_t handle, void *info);
    int32_t CallVoiceResponseCallBack(int32_t userId, int32_t handle, int32_t channel, uint8_t audioType);
    int32_t CallAlarmSetupResponseCallBack(int32_t userId, int32_t handle);
    int32_t CallPicViewResponseCallBack(void *info);

    // Posts an exception: to the window when one is set, else to the exception
    // callback on the exception pool, else nowhere (0). -1 when a work item or
    // the pool cannot be made (the exception is lost).
    int32_t PostExceptionMessage(uint32_t type, int32_t userId, int32_t handle);

private:
    struct ExceptionTarget {
        uint32_t messageId = 0;
        HWND window = nullptr;
        CallbackPair<NET_VIG_ExceptionCallBackProc> callback;
    };
    struct ExceptionWork;
    static void *RunExceptionWork(void *arg);

    template <typename F>
    void Store(CallbackPair<F> &slot, F callback, void *user);
    template <typename F>
    CallbackPair<F> Load(const CallbackPair<F> &slot);
    QPR_THREADPOOL_T ExceptionPool();

    // Guards every stored callback, user datum and the exception target; held
    // only to copy them, never while a callback runs.
    QPR_MUTEX_T m_storeLock;
    int32_t m_alarmStyle = -1;
    CallbackPair<NET_VIG_MessCallBackProc> m_mess;
    CallbackPair<NET_VIG_MessCallBackExProc> m_messEx;
    CallbackPair<NET_VIG_MessCallBackNewProc> m_messNew;
    CallbackPair<NET_VIG_MessageCallBackProc> m_message;
    CallbackPair<NET_VIG_MessageCallBackV30Proc> m_messageV30;
    CallbackPair<NET_VIG_RegisterCallBackProc> m_register;
    CallbackPair<NET_VIG_PreviewResponseProc> m_previewResponse;
    CallbackPair<NET_VIG_PlaybackResponseProc> m_playbackResponse;
    CallbackPair<NET_VIG_VoiceResponseProc> m_voiceResponse;
    CallbackPair<NET_VIG_AlarmSetupResponseProc> m_alarmSetupResponse;
    CallbackPair<NET_VIG_PicViewResponseProc> m_picViewResponse;
    ExceptionTarget m_exception;

    QPR_THREADPOOL_T m_exceptionPool = nullptr;  // created at the first exception in callback mode
    QPR_MUTEX_T m_poolLock;
};

// Creates the process's message-callback object; 0, or -1 (error 41) when it
// cannot be allocated. A second call while one exists keeps the existing object.
int32_t CreateMsgCallBackInstance();
// Destroys it (the exception pool first, waiting for running callbacks); safe
// when none exists.
void DestroyMsgCallBackInstance();
// The current object, or null outside the library's initialised life.
CMsgCallBack *GetMsgCallBackInstance();

// Test hook: the next CreateMsgCallBackInstance fails.
void MsgCallBackTestFailNextCreate();

#endif  // MSG_CALLBACK_H
