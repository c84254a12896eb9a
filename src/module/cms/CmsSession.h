// One push heart link: the connection a push-mode device opened to a listen
// server and logged on over. The device sends heartbeats, notifications and
// its logout over it; the library sends every command of the login over it,
// one at a time, and waits for the reply with the same sequence and command.
//
// The link's receive thread collects the bytes, splits them into messages,
// answers heartbeats and logouts, delivers notifications and hands the reply
// of the pending command to the sender. The shared watchdog (CheckProxy)
// reports a link that stayed silent for a whole check period.
#ifndef CMS_SESSION_H
#define CMS_SESSION_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "base/baseengine/BaseEngine.h"
#include "module/cms/CmsMessage.h"

struct SHORT_COMMAND_PARAM;

class CCmsSession : public CBaseSession<CCmsSession> {
public:
    static constexpr int32_t kModuleId = 18;
    static constexpr uint32_t kSendAreaSize = 1024;
    static constexpr uint32_t kRecvBufferSize = 0x200000;
    static constexpr uint16_t kDefaultHeartbeat = 15;
    static constexpr uint8_t kDefaultTimeOutLimit = 3;
    static constexpr uint32_t kClientVersion = 0x04012E05;

    CCmsSession();
    ~CCmsSession() override;

    int32_t GetUserID() override { return m_userId; }
    int32_t Stop() override { return StopCms(); }
    int32_t Fini() override;

    // Stores the fields and allocates the receive buffer; 0, or -1 with 41.
    int32_t InitSession(int32_t index, int32_t userId, int32_t socket, uint16_t heartbeatPeriod, uint8_t limit);
    // Takes the socket over as a link, chooses the check period and
    // registers with the watchdog; 0, or -1 with the last error set. The
    // socket belongs to the link once it opened (error 7 otherwise: the
    // socket stays the caller's).
    int32_t StartCms();
    int32_t StopCms();

    int32_t SendCommandUseHeartLink(SHORT_COMMAND_PARAM *param);

    // A sender enters before it may call SendCommandUseHeartLink without
    // the engine's slot mutex (false once the link is stopping) and leaves
    // afterwards; StopCms wakes a waiting sender and waits until every
    // sender has left, so a stop never waits for a reply time-out.
    bool EnterSender();
    void LeaveSender();

    uint16_t HeartbeatPeriod() const { return m_heartbeatPeriod; }
    uint8_t TimeOutLimit() const { return m_timeOutLimit; }
    uint32_t CheckPeriod() const { return m_checkPeriodMs; }
    int32_t LinkId() const { return m_link.load(); }

    // The link receive callback, and the watchdog's callback (the same
    // handling, called with (session, null, 0, 10) on the watchdog thread).
    static int32_t HeartLinkRecvCallBack(void *user, void *buffer, uint32_t length, int32_t status);
    static int32_t HeartLinkCheckCallBack(void *user, void *buffer, uint32_t length, int32_t status);

    // Test hook: the reply wait of every session started after the call
    // (0: the check period).
    static void SetReplyWaitForTest(uint32_t ms);

private:
    static int32_t Deliver(void *user, void *buffer, uint32_t length, int32_t status, bool linkThread);
    // The handlers below return true when the application stopped this
    // link from inside a callback: the session must not be touched then.
    bool OnReceive(const uint8_t *data, uint32_t length, int32_t status, int32_t *result);
    bool AppendAndProcess(const uint8_t *data, uint32_t length);
    bool ProcessMessage(const uint8_t *message, uint32_t length, const CmsPushHeader &header);
    void ProcessReply(const uint8_t *message, const CmsPushHeader &header);
    int32_t SendResponse(const uint8_t *message);
    bool ReportDeviceGone(const char *logLine);
    bool DeliverNotification(const uint8_t *message, uint32_t length);
    bool ProcessRecvException();
    void PostException(uint32_t type);

    int32_t m_sessionIndex = -1;
    int32_t m_userId = -1;
    std::atomic<int32_t> m_link{-1};
    std::atomic<uint32_t> m_timeOutCount{0};
    std::atomic<uint32_t> m_stop{0};
    std::atomic<uint32_t> m_exceptionPosted{0};
    int32_t m_socket = -1;
    uint8_t m_sendArea[kSendAreaSize] = {};
    uint16_t m_heartbeatPeriod = kDefaultHeartbeat;
    uint8_t m_timeOutLimit = kDefaultTimeOutLimit;
    std::atomic<uint32_t> m_exceptionsCounted{0};
    uint32_t m_checkPeriodMs = 20000;
    uint32_t m_replyWaitMs = 20000;
    bool m_registered = false;
    bool m_linkCounted = false;

    // One command at a time per heart link.
    std::mutex m_sendLock;
    // Hand-over of the pending command's reply between the sender and the
    // receive thread (guarded by m_replyLock).
    std::mutex m_replyLock;
    std::condition_variable m_replyCond;
    bool m_pending = false;        // a sender waits for a reply
    uint32_t m_pendingCommand = 0;
    uint32_t m_sequence = 0;       // last sequence sent
    bool m_replyPosted = false;    // reply (or stop) arrived for the pending command
    bool m_replyTaken = false;     // the sender has copied the reply
    bool m_stopping = false;       // StopCms has begun
    int32_t m_senders = 0;         // senders entered
    CmsPushHeader m_replyHeader = {};
    const uint8_t *m_replyContent = nullptr;
    uint32_t m_replyLength = 0;

    uint8_t *m_recvBuffer = nullptr;
    CmsReceiveState m_recv = {};
};

#endif  // CMS_SESSION_H
