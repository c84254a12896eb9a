// Search responder of a simulated device: answers a search command with the
// reply header and then streams the search packets on the same connection:
// searching, batches of the device records the test wrote, done. Faults:
// silence after some packets (the connection stays open), a close instead of
// the end, count words beyond the records sent, a cut last record, a packet
// too short for its head, a malformed length word, a refused first request
// (status 30, the login was forgotten).
//
// Packet layout (big-endian): 4-byte total length (counting itself), 4-byte
// search status (25 searching, 26 done, 27 records); status 27 adds a 4-byte
// record count and the records.
#ifndef DEVSIM_SEARCH_H
#define DEVSIM_SEARCH_H

#include <stdint.h>

#include <memory>
#include <mutex>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kSearchStatusSearching = 25;
constexpr uint32_t kSearchStatusDone = 26;
constexpr uint32_t kSearchStatusRecords = 27;

struct SearchScript {
    std::vector<std::vector<uint8_t>> records;  // device records, in the order found
    uint32_t perPacket = 100;                   // records per status-27 packet (paging)
    uint32_t searchingPackets = 1;              // status-25 packets before the records
    // After this many packets nothing more is sent; the connection stays open.
    uint32_t silentAfterPackets = UINT32_MAX;
    bool closeInsteadOfDone = false;            // close the connection where the done packet would go
    bool sendDone = true;                       // false: stay silent after the records
    int64_t countOverride = -1;                 // count word of every record packet, when not -1
    uint32_t cutLastRecordBy = 0;               // bytes cut from the end of the last record packet
    uint32_t refuseFirst = 0;                   // the first N requests get status 30 and no packets
    // Packet number (0: the first) whose length word is replaced by 2, a length
    // no packet can have; nothing follows it.
    int64_t malformedLengthAt = -1;
    bool recordsHeadOnly = false;               // a status-27 packet without its count word goes first
};

// A search packet: status and, for status 27, the count word and the record bytes.
std::vector<uint8_t> EncodeSearchPacket(uint32_t status, uint32_t count = 0, const uint8_t *records = nullptr,
                                        size_t length = 0);

class SearchResponder : public Handler {
public:
    explicit SearchResponder(SearchScript script) : m_script(std::move(script)) {}
    void OnRequest(const Request &request, Connection &connection) override;
    // Requests this responder answered (including refused ones).
    size_t Answered() const;

private:
    SearchScript m_script;
    mutable std::mutex m_lock;
    size_t m_answered = 0;
};

// Installs a responder for `command` and returns it.
std::shared_ptr<SearchResponder> InstallSearch(Simulator &simulator, uint32_t command, SearchScript script);

}  // namespace devsim

#endif  // DEVSIM_SEARCH_H
