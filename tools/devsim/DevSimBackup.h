// Backup and event restore of a simulated device (0x1110E0 by name, 0x1110E1
// by time, 0x1110E2 pictures, 0x30D2C interrogation-event restore, 0x116118
// file record): the start is answered with the configured status (status 30
// first a configured number of times); then the configured status packets go
// out, and the device either stays silent with the link open or closes it.
#ifndef DEVSIM_BACKUP_H
#define DEVSIM_BACKUP_H

#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdBackupByName = 0x1110E0;
constexpr uint32_t kCmdBackupByTime = 0x1110E1;
constexpr uint32_t kCmdBackupPicture = 0x1110E2;
constexpr uint32_t kCmdInquestResume = 0x30D2C;
constexpr uint32_t kCmdBackupFileRecord = 0x116118;

struct BackupConfig {
    uint32_t startStatus = 1;
    uint32_t relogins = 0;             // answer the start with status 30 this many times first
    std::vector<uint32_t> statuses;    // status packets after the start
    bool closeAfter = false;           // close the link after them (else stay silent)
};

struct BackupStart {
    uint32_t command = 0;
    std::vector<uint8_t> content;
};

class BackupDevice : public Handler, public std::enable_shared_from_this<BackupDevice> {
public:
    static std::shared_ptr<BackupDevice> Create(const BackupConfig &config);
    void Install(Simulator &simulator);

    std::vector<BackupStart> Starts() const;
    // Waits until every status of `count` accepted starts went out; false on time-out.
    bool WaitForReported(size_t count, uint32_t timeoutMs) const;

    void OnRequest(const Request &request, Connection &connection) override;

private:
    explicit BackupDevice(const BackupConfig &config) : m_config(config), m_reloginsLeft(config.relogins) {}

    BackupConfig m_config;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<BackupStart> m_starts;
    size_t m_reported = 0;
    uint32_t m_reloginsLeft = 0;
};

}  // namespace devsim

#endif  // DEVSIM_BACKUP_H
