// Sessions of a simulated device: logins hand out session ids, the device
// answers keep-alives and guarded commands with status 30 when the request
// carries a session id it does not know (never given out, or forgotten), and
// tests can make it forget its sessions, refuse logins or drop keep-alives.
#ifndef DEVSIM_SESSION_H
#define DEVSIM_SESSION_H

#include <stdint.h>

#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "DevSim.h"

namespace devsim {

// Device statuses the session model answers with.
constexpr uint32_t kStatusOk = 1;
constexpr uint32_t kStatusSessionUnknown = 30;

class SessionDevice : public std::enable_shared_from_this<SessionDevice> {
public:
    // `deviceVersion` is the value word of every login reply.
    static std::shared_ptr<SessionDevice> Create(uint32_t deviceVersion = 0x04012E05);

    // Installs the login (0x10000, 0x10010) and keep-alive (0x10200) handlers.
    void Install(Simulator &simulator);
    // Answers `command` with `reply` for a known session and with status 30
    // otherwise. With `contentFollows` the answer goes out right after the
    // header and the connection's later bytes are taken as raw content (the
    // configuration-file upload: header, then the file, then one reply).
    void Guard(Simulator &simulator, uint32_t command, const Reply &reply = Reply(), bool contentFollows = false);

    // A new session id for a login that did not go through the simulator.
    uint32_t OpenSession();
    // Forgets every session given out so far.
    void ForgetSessions();
    // Forgetful: every session is forgotten as soon as it is given out.
    void SetForgetful(bool forgetful);
    // Status of later login answers (1 accepts, the default).
    void SetLoginStatus(uint32_t status);
    // Answer of later keep-alives of known sessions (default: status 1).
    // A fault such as Close makes the keep-alive fail on the wire.
    void SetKeepAliveReply(const Reply &reply);

    bool Knows(uint32_t sessionId) const;
    uint32_t LastSessionId() const;
    size_t LoginCount() const;

private:
    explicit SessionDevice(uint32_t deviceVersion) : m_deviceVersion(deviceVersion) {}
    class LoginHandler;
    class KeepAliveHandler;
    class GuardHandler;

    void AnswerLogin(Connection &connection);

    const uint32_t m_deviceVersion;
    mutable std::mutex m_lock;
    std::set<uint32_t> m_known;
    uint32_t m_nextId = 0x5E5510;
    uint32_t m_lastId = 0;
    size_t m_logins = 0;
    bool m_forgetful = false;
    uint32_t m_loginStatus = kStatusOk;
    Reply m_keepAlive;
};

}  // namespace devsim

#endif  // DEVSIM_SESSION_H
