// Ability queries of a simulated device (command 0x11000): the request
// carries the ability type as a big-endian word, then the caller's request
// text. Per type the device answers with a text of its own (a whole or a
// partial XML document, or any bytes), or refuses with a status; a type
// without a rule is refused as not supported (status 13).
#ifndef DEVSIM_ABILITY_H
#define DEVSIM_ABILITY_H

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kAbilityCommand = 0x11000;
constexpr uint32_t kStatusNotSupported = 13;

class AbilityResponder : public std::enable_shared_from_this<AbilityResponder> {
public:
    static std::shared_ptr<AbilityResponder> Create() {
        return std::shared_ptr<AbilityResponder>(new AbilityResponder());
    }

    // Answers `type` with `content` from now on.
    void Answer(uint32_t type, const std::string &content);
    // Refuses `type` with the reply status `status`.
    void Refuse(uint32_t type, uint32_t status = kStatusNotSupported);
    void Install(Simulator &simulator);

    // One ability request as received.
    struct Asked {
        uint32_t type = 0;
        std::string text;
    };
    std::vector<Asked> Requests() const;

private:
    AbilityResponder() = default;
    class Handler;
    struct Rule {
        bool answer = false;
        std::string content;
        uint32_t status = kStatusNotSupported;
    };
    void OnRequest(const Request &request, Connection &connection);

    mutable std::mutex m_lock;
    std::map<uint32_t, Rule> m_rules;
    std::vector<Asked> m_requests;
};

}  // namespace devsim

#endif  // DEVSIM_ABILITY_H
