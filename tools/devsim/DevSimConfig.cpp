/*
 * Keeps configuration records in memory and answers the device commands that read and write them.
 * AddRecord registers command pairs, and Install then routes them through Handler to OnRequest, so
 * records have to be registered before it. Values are keyed by get command and channel, which lets
 * a set be read back by the matching get and lets Store and Stored reach the same bytes from
 * outside. One mutex guards all the maps. The file also builds the long login content that
 * announces a device's type and abilities.
 */
#include "DevSimConfig.h"

#include <string.h>

#include <algorithm>

namespace devsim {

namespace {

uint32_t ReadBE32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

}  // namespace

// Shares ownership of the store, so a registered handler cannot outlive it.
class ConfigStore::Handler : public devsim::Handler {
public:
    explicit Handler(std::shared_ptr<ConfigStore> store) : m_store(std::move(store)) {}
    void OnRequest(const Request &request, Connection &connection) override { m_store->OnRequest(request, connection); }

private:
    std::shared_ptr<ConfigStore> m_store;
};

void ConfigStore::AddRecord(uint32_t getCommand, uint32_t setCommand, bool channelPrefix) {
    std::lock_guard<std::mutex> guard(m_lock);
    Record r;
    r.getCommand = getCommand;
    r.setCommand = setCommand;
    r.channelPrefix = channelPrefix;
    m_records.push_back(r);
}

void ConfigStore::Install(Simulator &simulator) {
    // Copied so that the simulator is called without m_lock held.
    std::vector<Record> records;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        records = m_records;
    }
    auto handler = std::make_shared<Handler>(shared_from_this());
    for (const Record &r : records) {
        if (r.getCommand) simulator.SetHandler(r.getCommand, handler);
        if (r.setCommand) simulator.SetHandler(r.setCommand, handler);
    }
}

void ConfigStore::Store(uint32_t getCommand, uint32_t channel, const std::vector<uint8_t> &bytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Records without a channel prefix are looked up under channel 0 by OnRequest, so they have to
    // be stored under 0 as well.
    m_values[{getCommand, channel}] = bytes;
}

std::vector<uint8_t> ConfigStore::Stored(uint32_t getCommand, uint32_t channel) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_values.find({getCommand, channel});
    return it == m_values.end() ? std::vector<uint8_t>() : it->second;
}

bool ConfigStore::Has(uint32_t getCommand, uint32_t channel) const {
    std::lock_guard<std::mutex> guard(m_lock);
    // Unlike Stored, this tells a record stored with no bytes from one that was not stored.
    return m_values.count({getCommand, channel}) != 0;
}

size_t ConfigStore::SetCount(uint32_t setCommand) const {
    std::lock_guard<std::mutex> guard(m_lock);
    // Counts sets accepted from requests; direct calls of Store and refused sets do not add to it.
    auto it = m_setCounts.find(setCommand);
    return it == m_setCounts.end() ? 0 : it->second;
}

void ConfigStore::SetStatus(uint32_t command, uint32_t status) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_statuses[command] = status;
}

void ConfigStore::OnRequest(const Request &request, Connection &connection) {
    Reply reply;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto status = m_statuses.find(request.command);
        // A scripted status of 1 behaves like no entry, so setting 1 ends an earlier refusal.
        if (status != m_statuses.end() && status->second != 1) {
            reply.status = status->second;
        } else {
            for (const Record &r : m_records) {
                // The first record that matches answers. If both commands of a record were equal,
                // the request would be taken as a get.
                const bool get = r.getCommand == request.command;
                const bool set = r.setCommand == request.command;
                if (!get && !set) continue;
                uint32_t channel = 0;
                size_t skip = 0;
                if (r.channelPrefix) {
                    if (request.content.size() < 4) {
                        reply.status = 17;  // a malformed request
                        break;
                    }
                    channel = ReadBE32(request.content.data());
                    skip = 4;
                }
                if (get) {
                    auto it = m_values.find({r.getCommand, channel});
                    // With nothing stored the reply keeps its default status and content.
                    if (it != m_values.end()) reply.content = it->second;
                } else {
                    // Filed under the get command, not the set command. With a channel prefix,
                    // content 00 00 00 05 AA stores the single byte AA for channel 5.
                    m_values[{r.getCommand, channel}] =
                        std::vector<uint8_t>(request.content.begin() + (long)skip, request.content.end());
                    ++m_setCounts[r.setCommand];
                }
                break;
            }
        }
    }
    connection.SendReply(reply);
}

std::vector<uint8_t> LoginContentWithAbility(const std::string &serial, uint8_t channels, uint16_t deviceType,
                                             uint8_t byte55, uint8_t byte56, uint8_t byte57) {
    std::vector<uint8_t> c(92, 0);
    // The serial takes bytes 4 to 51; a longer one is cut at 48 bytes and a shorter one is
    // followed by zeros.
    memcpy(c.data() + 4, serial.data(), std::min<size_t>(48, serial.size()));
    c[52] = 0;         // 0: the device type is the 16-bit word at 66
    c[53] = channels;
    c[54] = 1;
    c[55] = 4;
    c[56] = 2;
    c[57] = 1;
    c[58] = 0xF0;      // main-stream protocol
    c[59] = 1;
    c[61] = 0x0F;      // sub-stream protocol
    // The three ability bytes are not adjacent: they go to 63, 64 and 68, around the device type
    // word.
    c[63] = byte55;
    c[64] = byte56;
    // Big-endian: type 602 (0x025A) becomes 02 at 66 and 5A at 67.
    c[66] = (uint8_t)(deviceType >> 8);
    c[67] = (uint8_t)deviceType;
    c[68] = byte57;
    return c;
}

}  // namespace devsim
