/*
 * Answers logins, keep-alives and guarded commands from one shared set of session ids, so that a
 * test decides which sessions the device still recognises. The handlers hold a shared pointer to
 * the device and look up the request's user id in that set; a login or OpenSession adds to it, and
 * forgetting empties it. Install and Guard connect the handlers to a simulator. State that changes
 * after construction sits behind one mutex.
 */
#include "DevSimSession.h"

namespace devsim {

namespace {

constexpr uint32_t kCmdLogin = 0x10000;
constexpr uint32_t kCmdLoginEncrypted = 0x10010;
constexpr uint32_t kCmdKeepAlive = 0x10200;

// Login reply content: session id (big-endian), serial number, channel count.
// 60 bytes, the short form without the later device fields.
std::vector<uint8_t> LoginContent(uint32_t sessionId) {
    std::vector<uint8_t> content(60, 0);
    // The first id, 0x5E5510, goes out as 00 5E 55 10.
    content[0] = (uint8_t)(sessionId >> 24);
    content[1] = (uint8_t)(sessionId >> 16);
    content[2] = (uint8_t)(sessionId >> 8);
    content[3] = (uint8_t)sessionId;
    static const char kSerial[] = "DEVSIM-SESSION-DEVICE";
    // The bound leaves out the terminating NUL: 21 characters fill bytes 4 to 24, and the zeros
    // after them end the string.
    for (size_t i = 0; i + 1 < sizeof(kSerial); ++i) content[4 + i] = (uint8_t)kSerial[i];
    content[53] = 1;  // channel count
    return content;
}

Reply StatusReply(uint32_t status) {
    Reply reply;
    reply.status = status;
    return reply;
}

}  // namespace

class SessionDevice::LoginHandler : public Handler {
public:
    explicit LoginHandler(std::shared_ptr<SessionDevice> device) : m_device(std::move(device)) {}
    void OnRequest(const Request &, Connection &connection) override { m_device->AnswerLogin(connection); }

private:
    std::shared_ptr<SessionDevice> m_device;
};

class SessionDevice::KeepAliveHandler : public Handler {
public:
    explicit KeepAliveHandler(std::shared_ptr<SessionDevice> device) : m_device(std::move(device)) {}
    void OnRequest(const Request &request, Connection &connection) override {
        Reply reply;
        {
            std::lock_guard<std::mutex> guard(m_device->m_lock);
            // Lookup and copy share one lock, so the answer fits the session state of a single
            // moment; sending waits until the lock is released, so a slow client does not hold up
            // the other handlers.
            reply = m_device->m_known.count(request.userId) ? m_device->m_keepAlive
                                                            : StatusReply(kStatusSessionUnknown);
        }
        connection.SendReply(reply);
    }

private:
    std::shared_ptr<SessionDevice> m_device;
};

class SessionDevice::GuardHandler : public Handler {
public:
    GuardHandler(std::shared_ptr<SessionDevice> device, const Reply &reply, bool contentFollows)
        : m_device(std::move(device)), m_reply(reply), m_contentFollows(contentFollows) {}
    void OnRequest(const Request &request, Connection &connection) override {
        // Knows takes the lock itself, so it must not be held here. m_reply needs no lock because
        // it is fixed when the handler is built.
        const Reply reply = m_device->Knows(request.userId) ? m_reply : StatusReply(kStatusSessionUnknown);
        connection.SendReply(reply);
        // Applies after a status 30 as well, since the switch depends on the command and not on
        // the answer.
        if (m_contentFollows) connection.SetRawMode(true);
    }

private:
    std::shared_ptr<SessionDevice> m_device;
    Reply m_reply;
    bool m_contentFollows;
};

std::shared_ptr<SessionDevice> SessionDevice::Create(uint32_t deviceVersion) {
    // The constructor is private, which rules out make_shared; Install and Guard need a shared
    // owner for shared_from_this.
    return std::shared_ptr<SessionDevice>(new SessionDevice(deviceVersion));
}

void SessionDevice::Install(Simulator &simulator) {
    auto login = std::make_shared<LoginHandler>(shared_from_this());
    simulator.SetHandler(kCmdLogin, login);
    simulator.SetHandler(kCmdLoginEncrypted, login);
    simulator.SetHandler(kCmdKeepAlive, std::make_shared<KeepAliveHandler>(shared_from_this()));
}

void SessionDevice::Guard(Simulator &simulator, uint32_t command, const Reply &reply, bool contentFollows) {
    simulator.SetHandler(command, std::make_shared<GuardHandler>(shared_from_this(), reply, contentFollows));
}

void SessionDevice::AnswerLogin(Connection &connection) {
    Reply reply;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Refused logins count too, but they use up no session id and leave m_lastId alone.
        ++m_logins;
        reply.status = m_loginStatus;
        if (m_loginStatus == kStatusOk) {
            const uint32_t id = m_nextId++;
            m_lastId = id;
            // A forgetful device still hands out the id, so the login succeeds and the next
            // request that carries it gets status 30.
            if (!m_forgetful) m_known.insert(id);
            reply.value = m_deviceVersion;
            reply.content = LoginContent(id);
        }
    }
    connection.SendReply(reply);
}

uint32_t SessionDevice::OpenSession() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Draws from the same counter as the logins, so ids do not clash, but leaves m_logins
    // unchanged.
    const uint32_t id = m_nextId++;
    m_lastId = id;
    if (!m_forgetful) m_known.insert(id);
    return id;
}

void SessionDevice::ForgetSessions() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_known.clear();
}

void SessionDevice::SetForgetful(bool forgetful) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_forgetful = forgetful;
    // Sessions given out earlier are dropped as well; switching the mode off again does not bring
    // them back.
    if (forgetful) m_known.clear();
}

void SessionDevice::SetLoginStatus(uint32_t status) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_loginStatus = status;
}

void SessionDevice::SetKeepAliveReply(const Reply &reply) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_keepAlive = reply;
}

bool SessionDevice::Knows(uint32_t sessionId) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_known.count(sessionId) != 0;
}

uint32_t SessionDevice::LastSessionId() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastId;
}

size_t SessionDevice::LoginCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_logins;
}

}  // namespace devsim
