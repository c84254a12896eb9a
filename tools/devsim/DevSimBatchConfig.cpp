/*
 * Answers batch get and set requests from an in-memory table of records, keyed by a list's get
 * command and an item's condition bytes. AddBatchRecord describes the lists and Install then
 * points the simulator's commands at the store, so the lists have to be added first. A request
 * passes from Handler to OnRequest, which finds the list by its command and lets Answer check and
 * process it. One mutex guards lists, records and scripted statuses, and it is released before the
 * reply is sent.
 */
#include "DevSimBatchConfig.h"

namespace devsim {

namespace {

constexpr uint32_t kStatusDone = 1;
constexpr uint32_t kStatusMalformed = 17;
// The device takes at most this many items in one request.
constexpr uint64_t kMaxItems = 256;

uint32_t ReadBE32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

void AppendBE32(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back((uint8_t)(v >> 24));
    out.push_back((uint8_t)(v >> 16));
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)v);
}

}  // namespace

// Holds a shared reference, so the store lives at least as long as a handler that forwards to it.
class BatchStore::Handler : public devsim::Handler {
public:
    explicit Handler(std::shared_ptr<BatchStore> store) : m_store(std::move(store)) {}
    void OnRequest(const Request &request, Connection &connection) override { m_store->OnRequest(request, connection); }

private:
    std::shared_ptr<BatchStore> m_store;
};

void BatchStore::AddBatchRecord(uint32_t getCommand, uint32_t setCommand, uint32_t condSize, uint32_t recordSize,
                                bool oneCondition) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lists.push_back({getCommand, setCommand, condSize, recordSize, oneCondition});
}

void BatchStore::Install(Simulator &simulator) {
    // Works on a copy so that m_lock is not held while calling into the simulator.
    std::vector<List> lists;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        lists = m_lists;
    }
    auto handler = std::make_shared<Handler>(shared_from_this());
    for (const List &l : lists) {
        if (l.getCommand) simulator.SetHandler(l.getCommand, handler);
        if (l.setCommand) simulator.SetHandler(l.setCommand, handler);
    }
}

void BatchStore::SetItemStatus(const std::vector<uint8_t> &condition, uint32_t status) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_itemStatuses[condition] = status;
}

void BatchStore::Store(uint32_t getCommand, const std::vector<uint8_t> &condition,
                       const std::vector<uint8_t> &record) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The size is not checked here, but Answer gives a record out just when it matches the list's
    // recordSize. For a one-condition list the caller has to append the big-endian item index to
    // the condition.
    m_records[{getCommand, condition}] = record;
}

std::vector<uint8_t> BatchStore::Stored(uint32_t getCommand, const std::vector<uint8_t> &condition) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_records.find({getCommand, condition});
    return it == m_records.end() ? std::vector<uint8_t>() : it->second;
}

// Touches the maps without locking, because OnRequest already holds the non-recursive m_lock.
Reply BatchStore::Answer(const List &list, bool get, const std::vector<uint8_t> &content) {
    Reply reply;
    if (content.size() < 4) {
        reply.status = kStatusMalformed;
        return reply;
    }
    const uint32_t count = ReadBE32(content.data());
    const uint64_t n = count == 0 ? 1 : count;
    const uint64_t conditions = list.oneCondition ? 1 : n;
    // Two items with 4-byte conditions and 116-byte records need 4 + 8 + 232 = 244 bytes for a set
    // and 12 for a get. Surplus bytes are accepted. The 64-bit sum cannot wrap for a count within
    // kMaxItems.
    const uint64_t need = 4 + conditions * list.condSize + (get ? 0 : n * list.recordSize);
    if (n > kMaxItems || content.size() < need) {
        reply.status = kStatusMalformed;
        return reply;
    }
    std::vector<uint8_t> records;
    std::vector<uint8_t> statuses;
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t *c = content.data() + 4 + (list.oneCondition ? 0 : i * list.condSize);
        std::vector<uint8_t> key(c, c + list.condSize);
        // Items sharing one condition are told apart by index: item 2 under a 20-byte condition
        // gets a 24-byte key ending in 00 00 00 02.
        if (list.oneCondition) AppendBE32(key, (uint32_t)i);
        // Looked up by the bare condition without the index, so in a one-condition list a scripted
        // status applies to all items.
        auto refused = m_itemStatuses.find(std::vector<uint8_t>(c, c + list.condSize));
        const uint32_t status = refused == m_itemStatuses.end() ? kStatusDone : refused->second;
        AppendBE32(statuses, status);
        if (get) {
            // An item without a usable record still fills recordSize bytes, which keeps item i at
            // i * recordSize and the statuses behind the last record. A record that was merely not
            // found keeps status 1.
            auto it = m_records.find({list.getCommand, key});
            if (status == kStatusDone && it != m_records.end() && it->second.size() == list.recordSize) {
                records.insert(records.end(), it->second.begin(), it->second.end());
            } else {
                // Nothing to give: an empty record with its size word.
                std::vector<uint8_t> empty;
                AppendBE32(empty, list.recordSize);
                empty.resize(list.recordSize, 0);
                records.insert(records.end(), empty.begin(), empty.end());
            }
        } else if (status == kStatusDone) {
            const uint8_t *r = content.data() + 4 + conditions * list.condSize + i * list.recordSize;
            m_records[{list.getCommand, key}] = std::vector<uint8_t>(r, r + list.recordSize);
        }
    }
    reply.content = get ? records : std::vector<uint8_t>();
    reply.content.insert(reply.content.end(), statuses.begin(), statuses.end());
    return reply;
}

void BatchStore::OnRequest(const Request &request, Connection &connection) {
    Reply reply;
    // This status stands when no list matches the command.
    reply.status = kStatusMalformed;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const List &l : m_lists) {
            if (l.getCommand == request.command) {
                reply = Answer(l, true, request.content);
                break;
            }
            if (l.setCommand == request.command) {
                reply = Answer(l, false, request.content);
                break;
            }
        }
    }
    connection.SendReply(reply);
}

}  // namespace devsim
