// Batch configuration store of a simulated device: a batch request carries a
// big-endian item count, one condition per item (or one for all items) and,
// for a set, one record per item; the device answers a set with one status
// per item and a get with one record per item followed by one status per
// item. Items are kept by their condition bytes. An item can be scripted to
// be refused with a status: the device then stores nothing for it and answers
// a get with an empty record (only its size word) for it.
#ifndef DEVSIM_BATCH_CONFIG_H
#define DEVSIM_BATCH_CONFIG_H

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "DevSim.h"

namespace devsim {

class BatchStore : public std::enable_shared_from_this<BatchStore> {
public:
    static std::shared_ptr<BatchStore> Create() { return std::shared_ptr<BatchStore>(new BatchStore()); }

    // A record list read by `getCommand` and written by `setCommand` (0: none):
    // wire conditions of `condSize` bytes and records of `recordSize` bytes
    // that begin with their big-endian size word. `oneCondition`: the request
    // carries one condition whatever the count (item i is then that condition
    // and its index).
    void AddBatchRecord(uint32_t getCommand, uint32_t setCommand, uint32_t condSize, uint32_t recordSize,
                        bool oneCondition = false);
    void Install(Simulator &simulator);

    // Items named by `condition` are refused with `status` from now on (1: accepted again).
    void SetItemStatus(const std::vector<uint8_t> &condition, uint32_t status);
    void Store(uint32_t getCommand, const std::vector<uint8_t> &condition, const std::vector<uint8_t> &record);
    // The stored record; empty when none.
    std::vector<uint8_t> Stored(uint32_t getCommand, const std::vector<uint8_t> &condition) const;

private:
    BatchStore() = default;
    class Handler;
    struct List {
        uint32_t getCommand = 0;
        uint32_t setCommand = 0;
        uint32_t condSize = 0;
        uint32_t recordSize = 0;
        bool oneCondition = false;
    };
    void OnRequest(const Request &request, Connection &connection);
    // The reply to one request of `list`; status 17 for a request that does not hold what its count says.
    Reply Answer(const List &list, bool get, const std::vector<uint8_t> &content);

    mutable std::mutex m_lock;
    std::vector<List> m_lists;
    std::map<std::pair<uint32_t, std::vector<uint8_t>>, std::vector<uint8_t>> m_records;
    std::map<std::vector<uint8_t>, uint32_t> m_itemStatuses;
};

}  // namespace devsim

#endif  // DEVSIM_BATCH_CONFIG_H
