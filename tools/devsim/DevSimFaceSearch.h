// Face and snapshot databases of a simulated device, answering the four query
// kinds (0x115018 face-database inquiry, 0x11501B face-database search by
// picture, 0x115022 snapshot-database inquiry, 0x115024 snapshot-database
// search by picture). Each query's start is recorded and answered with the
// configured status (status 30 first a configured number of times); an
// accepted query then streams, each as a framed packet of status and data:
// the configured extra packets, the status-160 value, every record of the
// database of that kind with a progress report after it, and the end of the
// query (status 1). Faults: the device stops after a number of records and
// either stays silent with the link open or closes it.
#ifndef DEVSIM_FACE_SEARCH_H
#define DEVSIM_FACE_SEARCH_H

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdInquireFaceDb = 0x115018;
constexpr uint32_t kCmdSearchFaceDb = 0x11501B;
constexpr uint32_t kCmdInquireSnapDb = 0x115022;
constexpr uint32_t kCmdSearchSnapDb = 0x115024;

// Device statuses of a query link.
constexpr uint32_t kFaceDbStatusComplete = 1;
constexpr uint32_t kFaceDbStatusProgress = 2;
constexpr uint32_t kFaceDbStatusRecord = 20;
constexpr uint32_t kFaceDbStatusValue = 160;

struct FaceDbPacket {
    uint32_t status = 0;
    std::vector<uint8_t> data;
};

// The literal records of the simulated databases, in the device's layout (a
// big-endian size word first, the picture behind the record): two per query
// kind, the first with a picture, the second without. Empty for another command.
std::vector<std::vector<uint8_t>> FaceDbLiteralRecords(uint32_t command);

enum class FaceDbEnding { Silence, Close };

struct FaceDbConfig {
    uint32_t startStatus = 1;
    uint32_t relogins = 0;                 // answer the start with status 30 this many times first
    uint32_t statusValue = 0;              // sent with status 160 before the records; 0: not sent
    std::vector<FaceDbPacket> before;      // sent before the status-160 value
    // Records per command; a command without an entry answers its literal records.
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> records;
    size_t stopAfter = SIZE_MAX;           // records sent before the device stops (no status 1)
    FaceDbEnding stopEnding = FaceDbEnding::Close;  // how a device that stops ends
};

struct FaceDbStart {
    uint32_t command = 0;
    std::vector<uint8_t> content;
};

class FaceDbDevice : public Handler, public std::enable_shared_from_this<FaceDbDevice> {
public:
    static std::shared_ptr<FaceDbDevice> Create(const FaceDbConfig &config);
    void Install(Simulator &simulator);

    std::vector<FaceDbStart> Starts() const;
    // Waits until the packets of `count` accepted queries went out; false on time-out.
    bool WaitForAnswered(size_t count, uint32_t timeoutMs) const;

    void OnRequest(const Request &request, Connection &connection) override;

private:
    explicit FaceDbDevice(const FaceDbConfig &config) : m_config(config), m_reloginsLeft(config.relogins) {}

    FaceDbConfig m_config;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<FaceDbStart> m_starts;
    size_t m_answered = 0;
    uint32_t m_reloginsLeft = 0;
};

}  // namespace devsim

#endif  // DEVSIM_FACE_SEARCH_H
