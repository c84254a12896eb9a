/*
 * Answers the backup commands and, for an accepted start, plays a configured list of statuses to
 * the client. OnRequest records the start, sends the answer and the status packets, and then
 * counts the start as reported. Tests read the starts or wait on that count, both guarded by
 * m_lock.
 */
#include "DevSimBackup.h"

#include <chrono>

namespace devsim {

std::shared_ptr<BackupDevice> BackupDevice::Create(const BackupConfig &config) {
    return std::shared_ptr<BackupDevice>(new BackupDevice(config));
}

void BackupDevice::Install(Simulator &simulator) {
    auto self = shared_from_this();
    for (uint32_t command :
         {kCmdBackupByName, kCmdBackupByTime, kCmdBackupPicture, kCmdInquestResume, kCmdBackupFileRecord})
        simulator.SetHandler(command, self);
}

std::vector<BackupStart> BackupDevice::Starts() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_starts;
}

bool BackupDevice::WaitForReported(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_reported >= count; });
}

void BackupDevice::OnRequest(const Request &request, Connection &c) {
    Reply answer;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Recorded before the answer, so refused starts are listed too.
        m_starts.push_back({request.command, request.content});
        answer.status = m_config.startStatus;
        // Takes precedence over the configured status: with 2 left and startStatus 1, three starts
        // get 30, 30 and 1.
        if (m_reloginsLeft > 0) {
            --m_reloginsLeft;
            answer.status = 30;
        }
    }
    if (c.SendReply(answer) && answer.status == 1) {
        for (uint32_t status : m_config.statuses) {
            // A device packet: total length, status.
            const uint8_t payload[4] = {(uint8_t)(status >> 24), (uint8_t)(status >> 16), (uint8_t)(status >> 8),
                                        (uint8_t)status};
            const std::vector<uint8_t> packet = EncodeFramedPacket(payload, sizeof(payload));
            // A failed send ends the list early, but the start still counts as reported.
            if (!c.Send(packet.data(), packet.size())) break;
        }
        if (m_config.closeAfter) c.Close();
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // Counted after the packets and the optional close, so a test woken by WaitForReported knows
    // the device is done with that start. Refused starts do not count.
    if (answer.status == 1) ++m_reported;
    m_changed.notify_all();
}

}  // namespace devsim
