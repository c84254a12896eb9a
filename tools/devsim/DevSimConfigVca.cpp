/*
 * Gives a configuration store its device command pairs and serves the group of pairs whose two
 * commands lay out their content differently. One table goes straight into the store, row by row.
 * Each row of the other gets a handler that cuts the channel word off a set and then uses the same
 * store. That handler files the data under the get command with key 0, so a get returns what the
 * last set left.
 */
#include "DevSimConfigVca.h"

namespace devsim {

namespace {

// A command of 0 leaves that side of the pair out: {0x10009C, 0, false} names only a get.
struct RecordCommands {
    uint32_t get;
    uint32_t set;
    bool channelPrefix;
};

constexpr RecordCommands kRecords[] = {
    // Rule sets of both generations and the position rules.
    {0x100033, 0x100032, true}, {0x115032, 0x115031, true},
    // Regions, scenes, parameters, calibration.
    {0x100048, 0x100047, true}, {0x10004E, 0x10004D, true}, {0x10004C, 0x10004B, false},
    {0x100054, 0x100055, true}, {0x100056, 0x100057, true}, {0x10005C, 0x10005D, true},
    {0x10005E, 0x10005F, true}, {0x100061, 0x100060, true}, {0x10006E, 0x10006F, true},
    {0x100081, 0x100080, true}, {0x100083, 0x100082, true}, {0x100086, 0x100087, true},
    {0x10009B, 0x10009A, true}, {0x100095, 0x100094, true}, {0x10009C, 0, false},
    {0x1000B0, 0x1000B1, true}, {0x1000B2, 0x1000B3, true}, {0x1000B5, 0x1000B4, true},
    {0x1000B7, 0x1000B6, true}, {0x1000BD, 0x1000BC, true}, {0x1000F1, 0x1000F0, true},
    {0x115001, 0x115002, true}, {0x115011, 0x115012, true}, {0x115013, 0x115014, true},
    // Traffic records.
    {0x115060, 0, true}, {0x115063, 0x115064, true}, {0x115065, 0x115066, true}, {0x115069, 0, true},
    {0x11506A, 0x11506B, true}, {0x115070, 0, true},
    // The 1145 group: records without a channel, and 1145/1146 with one.
    {0x1111FA, 0x1111FB, true}, {0x111300, 0x111301, false}, {0x111304, 0, false}, {0x111305, 0x111306, false},
    {0x11130A, 0, false}, {0, 0x11130B, false},
    // 1147 (batch form): the condition word in front, read as the record's key.
    {0x111071, 0, true},
};

// Gets without a channel, sets with one, of the 8000-8015 records.
constexpr RecordCommands kMixed[] = {
    {0x111800, 0x111801, false}, {0x111802, 0x111803, false}, {0x111804, 0x111805, false},
    {0x111806, 0x111807, false}, {0x111808, 0x111809, false}, {0x111810, 0x111811, false},
    {0x111812, 0x111813, false}, {0x111814, 0x111815, false},
};

uint32_t ReadBE32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

// One instance serves both commands of a row. Whatever is not the get command is handled as a set.
class MixedHandler : public Handler {
public:
    MixedHandler(std::shared_ptr<ConfigStore> store, uint32_t get) : m_store(std::move(store)), m_get(get) {}
    void OnRequest(const Request &request, Connection &connection) override {
        Reply reply;
        if (request.command == m_get) {
            reply.content = m_store->Stored(m_get, 0);
        } else if (request.content.size() < 4 || ReadBE32(request.content.data()) > 0xFFFF) {
            // The length test runs first, so the channel word is read only when four bytes exist.
            // Bytes 00 00 FF FF pass, 00 01 00 00 (65536) is refused.
            reply.status = 17;  // the channel is missing
        } else {
            // The channel value is not part of the key: sets for channels 1 and 2 overwrite the
            // same record. Content of just four bytes stores an empty one.
            m_store->Store(m_get, 0, std::vector<uint8_t>(request.content.begin() + 4, request.content.end()));
        }
        connection.SendReply(reply);
    }

private:
    std::shared_ptr<ConfigStore> m_store;
    uint32_t m_get;
};

}  // namespace

void AddVcaConfigRecords(ConfigStore &store) {
    for (const RecordCommands &r : kRecords) store.AddRecord(r.get, r.set, r.channelPrefix);
}

void InstallVcaMixedRecords(std::shared_ptr<ConfigStore> store, Simulator &simulator) {
    for (const RecordCommands &r : kMixed) {
        auto handler = std::make_shared<MixedHandler>(store, r.get);
        simulator.SetHandler(r.get, handler);
        simulator.SetHandler(r.set, handler);
    }
}

}  // namespace devsim
