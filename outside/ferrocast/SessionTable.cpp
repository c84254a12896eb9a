/*
 * Keeps sessions in fixed slots, the slot index being the id, next to an init count and the
 * network settings, all in one static object behind one mutex. Adding fills a free slot, finding
 * copies its shared pointer and removing moves the pointer out, so a removed session lives on
 * while a caller still holds it. The session functions do not consult the init count.
 */
#include "SessionTable.h"

#include <array>
#include <mutex>

namespace ferrocast {

namespace {

struct Table {
    std::mutex lock;
    int initCount = 0;
    std::array<std::shared_ptr<Session>, FERROCAST_MAX_SESSIONS> sessions;
    int32_t nextId = 0; // ids are handed out round-robin so a freed id is not reused at once
    NetSettings net;
};

Table &TheTable() {
    static Table table;
    return table;
}

// The pair 0, 0 passes as a special case; otherwise both ends lie in 1..65535, and low may equal
// high.
bool ValidRange(int low, int high) {
    if (low == 0 && high == 0) return true;
    return low > 0 && high <= 65535 && low <= high;
}

} // namespace

void InitAcquire() {
    std::lock_guard<std::mutex> lock(TheTable().lock);
    ++TheTable().initCount;
}

bool InitRelease() {
    std::lock_guard<std::mutex> lock(TheTable().lock);
    Table &t = TheTable();
    if (t.initCount == 0) return false;
    // False also while other references remain, so only the call that takes the count from 1 to 0
    // gets true.
    return --t.initCount == 0;
}

bool IsInitialised() {
    std::lock_guard<std::mutex> lock(TheTable().lock);
    return TheTable().initCount > 0;
}

int32_t AddSession(FerrocastMessageCallback onMessage, FerrocastDataCallback onData) {
    Table &t = TheTable();
    std::lock_guard<std::mutex> lock(t.lock);
    for (int32_t k = 0; k < FERROCAST_MAX_SESSIONS; ++k) {
        // The search starts at nextId and wraps: with nextId at the last slot and that slot taken,
        // k = 1 tries id 0.
        int32_t id = (t.nextId + k) % FERROCAST_MAX_SESSIONS;
        if (t.sessions[size_t(id)]) continue;
        t.sessions[size_t(id)] = std::make_shared<Session>(id, onMessage, onData);
        t.nextId = (id + 1) % FERROCAST_MAX_SESSIONS;
        return id;
    }
    return -1;
}

std::shared_ptr<Session> FindSession(int32_t id) {
    if (id < 0 || id >= FERROCAST_MAX_SESSIONS) return nullptr;
    std::lock_guard<std::mutex> lock(TheTable().lock);
    return TheTable().sessions[size_t(id)];
}

std::shared_ptr<Session> RemoveSession(int32_t id) {
    if (id < 0 || id >= FERROCAST_MAX_SESSIONS) return nullptr;
    std::lock_guard<std::mutex> lock(TheTable().lock);
    // Moving leaves the slot null, which is what marks the id as free for AddSession.
    return std::move(TheTable().sessions[size_t(id)]);
}

std::vector<std::shared_ptr<Session>> RemoveAllSessions() {
    std::vector<std::shared_ptr<Session>> out;
    std::lock_guard<std::mutex> lock(TheTable().lock);
    for (auto &s : TheTable().sessions)
        if (s) out.push_back(std::move(s));
    return out;
}

void SetLocalAddress(const sockaddr_storage *address) {
    std::lock_guard<std::mutex> lock(TheTable().lock);
    NetSettings &net = TheTable().net;
    net.hasLocalAddress = address != nullptr;
    net.localAddress = address ? *address : sockaddr_storage{};
}

bool SetTcpPortRange(int low, int high) {
    if (!ValidRange(low, high)) return false;
    std::lock_guard<std::mutex> lock(TheTable().lock);
    TheTable().net.tcp = {low, high};
    return true;
}

// Rounds low up to an even port and needs the next one within high: 5001..5002 fails because 5003
// is past the end, 5001..5003 passes.
bool SetUdpPortRange(int low, int high) {
    if (!ValidRange(low, high)) return false;
    // At least one even port with its odd neighbour.
    if (low != 0 && ((low + 1) & ~1) + 1 > high) return false;
    std::lock_guard<std::mutex> lock(TheTable().lock);
    TheTable().net.udp = {low, high};
    return true;
}

// Returns a copy made under the lock, so later setter calls do not change it.
NetSettings CurrentNetSettings() {
    std::lock_guard<std::mutex> lock(TheTable().lock);
    return TheTable().net;
}

} // namespace ferrocast
