/*
 * Answers ability requests from a table of per-type rules that a test fills through Answer and
 * Refuse. Install gives the simulator a small Handler that passes requests on to the responder.
 * OnRequest records the request, looks up its rule and replies, with m_lock guarding both the
 * rules and the records.
 */
#include "DevSimAbility.h"

namespace devsim {

class AbilityResponder::Handler : public devsim::Handler {
public:
    explicit Handler(std::shared_ptr<AbilityResponder> responder) : m_responder(std::move(responder)) {}
    void OnRequest(const Request &request, Connection &connection) override {
        m_responder->OnRequest(request, connection);
    }

private:
    // Shared ownership keeps the responder alive as long as this handler exists.
    std::shared_ptr<AbilityResponder> m_responder;
};

void AbilityResponder::Answer(uint32_t type, const std::string &content) {
    std::lock_guard<std::mutex> guard(m_lock);
    Rule &rule = m_rules[type];
    rule.answer = true;
    rule.content = content;
}

void AbilityResponder::Refuse(uint32_t type, uint32_t status) {
    std::lock_guard<std::mutex> guard(m_lock);
    Rule &rule = m_rules[type];
    rule.answer = false;
    rule.status = status;
}

void AbilityResponder::Install(Simulator &simulator) {
    simulator.SetHandler(kAbilityCommand, std::make_shared<Handler>(shared_from_this()));
}

std::vector<AbilityResponder::Asked> AbilityResponder::Requests() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

void AbilityResponder::OnRequest(const Request &request, Connection &connection) {
    Reply reply;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Asked asked;
        // The bytes 00 01 00 02 give type 0x10002. Shorter content is recorded with type 0 and
        // refused, even when type 0 has a rule.
        if (request.content.size() >= 4) {
            const uint8_t *p = request.content.data();
            asked.type = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
            asked.text.assign(request.content.begin() + 4, request.content.end());
        }
        m_requests.push_back(asked);
        auto it = request.content.size() >= 4 ? m_rules.find(asked.type) : m_rules.end();
        if (it != m_rules.end() && it->second.answer) {
            reply.status = 1;
            reply.content.assign(it->second.content.begin(), it->second.content.end());
        } else {
            reply.status = it != m_rules.end() ? it->second.status : kStatusNotSupported;
        }
    }
    // Sent after the lock is released, so a slow client cannot block Answer, Refuse or Requests.
    connection.SendReply(reply);
}

}  // namespace devsim
