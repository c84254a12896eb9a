// One alarm channel: a long-lived command link to a logged-in device over
// which the device pushes its alarm messages. The channel links (sending the
// set-up command and, where the device takes one, the 20-byte set-up block),
// hands every received message to its dispatcher, is ticked by the shared
// watchdog (TimeoutProxy) and relinks on a thread of its own when the link
// stays silent or fails.
//
// A passive channel runs on a link that the device opened itself (the listen
// session hands over the socket): it is not watched and never relinks.
#ifndef ALARM_SESSION_H
#define ALARM_SESSION_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/baseengine/BaseEngine.h"
#include "module/alarm/AlarmDispatch.h"

class TimeoutProxy;

// Device commands of the set-up request.
enum : uint32_t {
    CMD_SETUP_ALARMCHAN = 0x30400,
    CMD_SETUP_ALARMCHAN_V30 = 0x111020,
};

class CAlarmSession : public CBaseSession<CAlarmSession> {
public:
    static constexpr int32_t kModuleId = 7;
    static constexpr uint32_t kSetupRecordSize = 20;
    // Devices from this version (3.0 build 2008-02-28) on take the V30 set-up command.
    static constexpr uint32_t kV30DeviceVersion = 0x0300209C;
    static constexpr uint32_t kClientVersion = 0x04012E05;
    static constexpr uint32_t kLinkTimeOutMs = 5000;
    static constexpr uint32_t kLinkTimeOutSlowNetMs = 15000;
    static constexpr uint32_t kContentSize = 1024;

    CAlarmSession();
    ~CAlarmSession() override;

    int32_t GetUserID() override { return m_userId; }
    int32_t Stop() override { return StopAlarm(); }
    int32_t Fini() override;

    // Fills the fields; always 0.
    int32_t InitSession(int32_t sessionIndex, int32_t userId, uint32_t command, int32_t pushSocket);
    // Copies the set-up record (null: none), links, registers with the
    // watchdog and sets the link time-out; 0 or -1 with the last error set.
    int32_t StartAlarm(const void *setupRecord);
    int32_t StopAlarm();

    // The link receive callback and the watchdog callback.
    static int32_t AlarmRecvDataCallBack(void *user, void *buffer, uint32_t length, int32_t status);
    static int32_t AlarmTimeoutCallBack(void *user, void *buffer, uint32_t length, int32_t status);

    uint32_t Command() const { return m_command; }
    int32_t LinkId() const { return m_link.load(); }
    uint32_t TimeOutLimit() const { return m_timeOutLimit; }
    bool Passive() const { return m_passive; }
    bool PushLogin() const { return m_pushLogin; }
    // Waits until the link has reported `count` receive failures in all
    // (a closed or broken connection); false after `guardMs`.
    bool WaitLinkFailures(uint32_t count, uint32_t guardMs);
    // Waits until the channel has received `count` messages in all (whatever
    // they were) and no receive callback of it runs; false after `guardMs`.
    bool WaitReceived(uint32_t count, uint32_t guardMs);

private:
    int32_t LinkToDVR();
    void DropLink();
    void PostException(uint32_t type);
    void ReConnectThread();
    int32_t OnReceive(const uint8_t *data, uint32_t length, int32_t status);
    int32_t OnTick();

    int32_t m_sessionIndex = -1;
    int32_t m_userId = -1;
    uint32_t m_command = 0;
    std::atomic<int32_t> m_link{-1};
    std::atomic<uint32_t> m_timeOutCount{0};
    uint32_t m_timeOutLimit = 6;
    std::thread m_reconnectThread;
    std::atomic<uint32_t> m_reconnecting{0};
    std::atomic<uint32_t> m_stoppedWhileWaiting{0};
    std::atomic<uint32_t> m_stop{0};
    std::atomic<uint32_t> m_dataSeen{0};
    // Receive callbacks running, and the watchdog's hand-over of the link to
    // a relink (none, being decided, committed: the link is to be dropped).
    enum : uint32_t { kDropNone = 0, kDropDeciding = 1, kDropCommitted = 2 };
    std::atomic<int32_t> m_delivering{0};
    std::atomic<uint32_t> m_dropping{kDropNone};
    std::atomic<int32_t> m_idleWaiters{0};
    std::atomic<uint32_t> m_received{0};  // messages received on every link so far
    uint8_t m_setupRecord[kSetupRecordSize] = {};
    bool m_passive = false;
    int32_t m_pushSocket = -1;
    bool m_pushLogin = false;
    bool m_registered = false;
    bool m_linkCounted = false;
    TimeoutProxy *m_proxy = nullptr;  // the process-wide watchdog
    std::shared_ptr<CAlarmDispatcher> m_dispatcher;

    // The stop semaphore (posted by StopAlarm) and the wake-up of the
    // reconnect thread's final wait for data.
    std::mutex m_waitLock;
    std::condition_variable m_waitCond;
    bool m_stopPosted = false;
    uint32_t m_linkFailures = 0;
};

#endif  // ALARM_SESSION_H
