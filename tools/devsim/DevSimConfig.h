// Configuration store of a simulated device: a set command stores the record
// bytes it carries per (record, channel), the matching get command answers
// with them. Records are registered by their pair of device commands and
// whether the request carries the channel as a big-endian u32 in front.
// Statuses can be scripted per command (the device then refuses with it and
// stores nothing).
//
// The device version and ability bytes of a simulated device come with its
// login answer: LoginContentWithAbility builds the long login content that
// carries them (see LoginConfig::content and LoginConfig::deviceVersion).
#ifndef DEVSIM_CONFIG_H
#define DEVSIM_CONFIG_H

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "DevSim.h"

namespace devsim {

class ConfigStore : public std::enable_shared_from_this<ConfigStore> {
public:
    static std::shared_ptr<ConfigStore> Create() { return std::shared_ptr<ConfigStore>(new ConfigStore()); }

    // A record read by `getCommand` and written by `setCommand` (0: none).
    void AddRecord(uint32_t getCommand, uint32_t setCommand, bool channelPrefix);
    // Installs the handlers of every registered command.
    void Install(Simulator &simulator);

    void Store(uint32_t getCommand, uint32_t channel, const std::vector<uint8_t> &bytes);
    // The stored bytes; empty when nothing was stored.
    std::vector<uint8_t> Stored(uint32_t getCommand, uint32_t channel) const;
    bool Has(uint32_t getCommand, uint32_t channel) const;
    size_t SetCount(uint32_t setCommand) const;

    // Answers `command` with `status` (1: normal) from now on.
    void SetStatus(uint32_t command, uint32_t status);

private:
    ConfigStore() = default;
    class Handler;
    struct Record {
        uint32_t getCommand = 0;
        uint32_t setCommand = 0;
        bool channelPrefix = false;
    };
    void OnRequest(const Request &request, Connection &connection);

    mutable std::mutex m_lock;
    std::vector<Record> m_records;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> m_values;
    std::map<uint32_t, uint32_t> m_statuses;
    std::map<uint32_t, size_t> m_setCounts;
};

// The long login answer content (92 bytes) with the device type word and
// the ability bytes the library reads as device-information bytes 55, 56 and 57.
std::vector<uint8_t> LoginContentWithAbility(const std::string &serial, uint8_t channels, uint16_t deviceType,
                                             uint8_t byte55, uint8_t byte56, uint8_t byte57);

}  // namespace devsim

#endif  // DEVSIM_CONFIG_H
