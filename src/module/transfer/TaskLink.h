// The command link of one device-task session (upgrade, format and the other
// long-running tasks against one logged-in device), with the steps that all
// these sessions share:
//   - whether the login is a push login (the device opens the task's link
//     itself, so the session asks for it with one short command);
//   - the link start: open the link (or attach the socket that the device
//     opened), send the task's start command and, when the device answers
//     that it no longer knows the session (status 30), log in again and
//     start over on a new link - at most kCommandMaxRelogons times, like a
//     command; then hand received packets to the session's receive callback;
//   - the receive time-out by network environment and the count of
//     consecutive time-outs the session tolerates;
//   - the link count of the login;
//   - closing and destroying the link exactly once, whichever thread ends it.
//
// The link id is taken atomically by whoever destroys the link, so that a
// worker thread that ends the link and the stop path never both act on an id
// that may have been given to another link meanwhile.
#ifndef TASK_LINK_H
#define TASK_LINK_H

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "base/protocol/ICommandInterface.h"
#include "module/transfer/TaskPacket.h"

// The library's own version in the device version word encoding.
constexpr uint32_t kTaskClientVersion = 0x04012E05;
// Device status of a start command that the device refused because it no
// longer knows the login.
constexpr uint32_t kTaskStatusRelogin = 30;

// Errors of the task sessions that the public header does not name.
enum : int32_t {
    TASK_ERROR_FILE = 35,         // a file cannot be opened, sized or read
    TASK_ERROR_FILE_FORMAT = 39,  // a file's format is not correct
};

// What a link start sends.
struct TaskLinkStart {
    uint32_t command = 0;           // the task's device command
    const void *body = nullptr;     // start command content
    uint32_t bodyLength = 0;
    uint32_t connectTimeOutMs = 0;  // 0: the library's connect time
    uint32_t startRecvTimeOutMs = 0;  // set on the link before the start command when not 0
    bool sendStart = true;          // false: the link only opens (device-initiated links never send)
    void *reply = nullptr;          // receives the start reply's content when given
    uint32_t replyCapacity = 0;
    uint32_t *replyLength = nullptr;  // out: the content length (16, the header length, for a reply without content)
    bool resumeDeliveries = true;   // false: received packets wait until the caller resumes the link
};

class CTaskLink {
public:
    CTaskLink() = default;
    CTaskLink(const CTaskLink &) = delete;
    CTaskLink &operator=(const CTaskLink &) = delete;

    // Identifies the session in log lines and names the login.
    void Bind(int32_t handle, int32_t userId, int32_t moduleId);
    // True when the login is a push login (the device cannot be reached).
    static bool IsPushLogin(int32_t userId);
    // Uses the socket that the device opened for the next link start.
    void AttachPushSocket(int32_t socket);
    bool Pushed() const { return m_pushFlag != 0; }

    // Opens the link and sends the start command (see the header comment):
    // 0, or -1 with the last error of the link or of the device's status (12
    // when a link is already open, 7 when none can be opened).
    int32_t Start(const TaskLinkStart &start, CommandDataCallBack callBack, void *user);
    // Receive time-out 15000 ms on a wide-area network, 5000 ms on a local
    // one (a long period of TimeScale.h); the time-out limit is the library's
    // scaled receive time-out over the unscaled period.
    void ApplyRecvTimeOut();
    // A receive time-out: true when the count reached the limit.
    bool CountTimeOut();
    void ResetTimeOuts() { m_timeOuts.store(0); }
    int32_t TimeOuts() const { return m_timeOuts.load(); }
    int32_t TimeOutLimit() const { return m_timeOutLimit.load(); }

    // Counts the link for the login (once); Uncount gives it back (once).
    void Count();
    void Uncount();

    int32_t Id() const { return m_linkId.load(); }
    bool IsOpen() const { return m_linkId.load() != -1; }
    // Sets the link's receive time-out when a link is open. Not from a
    // receive callback (as Close).
    void SetRecvTimeOut(uint32_t ms);
    // Received packets reach the receive callback again (after a start with
    // resumeDeliveries false). Not from a receive callback.
    void ResumeDeliveries();
    // Delivery off: nothing more reaches the receive callback.
    void StopDeliveries();
    // Ends the link's traffic and receive thread (a send blocked on the link
    // returns); the link keeps its id. Safe against a Destroy on another thread.
    void Close();
    // Destroys the link when this caller is the one that takes its id.
    void Destroy();
    // For a stop on the link's own receive thread (inside one of its
    // callbacks), where a destroy would wait for that very thread: takes the
    // id and destroys the link on a thread of its own once the callback has
    // returned. Takes no lock, as StopDeliveries.
    void DestroyLater();

private:
    // Runs fn(id) on the open link while no Destroy can take the id (a
    // delivery may end the session and destroy the link on another thread at
    // any moment after the start resumed deliveries); nothing when no link is open.
    template <typename Fn>
    void WithOpenLink(Fn &&fn) {
        std::lock_guard<std::mutex> guard(m_closeLock);
        const int32_t id = Id();
        if (id != -1) fn(id);
    }

    int32_t m_handle = -1;
    int32_t m_userId = -1;
    int32_t m_moduleId = -1;
    std::mutex m_closeLock;  // uses of the id (Close, time-out, resume) never meet the destroy of the same link
    std::atomic<int32_t> m_linkId{-1};
    std::atomic<int32_t> m_timeOuts{0};
    std::atomic<int32_t> m_timeOutLimit{6};
    std::atomic<bool> m_counted{false};
    uint8_t m_pushFlag = 0;
    int32_t m_pushSocket = -1;
};

#endif  // TASK_LINK_H
