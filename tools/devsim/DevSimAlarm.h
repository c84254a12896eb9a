// Alarm pusher of a simulated device: accepts the alarm-channel set-up
// command (0x30400 or 0x111020), answers it, keeps the connection as an alarm
// link and then sends, on the test's request, whatever bytes the test gives
// (alarm messages, clip chunks, heartbeats), stays silent, or closes the
// link so that the client's relinking can be tested. Set-ups can be refused
// (a status such as 30 for a forgotten login, or any other) to keep a device
// "away".
#ifndef DEVSIM_ALARM_H
#define DEVSIM_ALARM_H

#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdSetupAlarmChan = 0x30400;
constexpr uint32_t kCmdSetupAlarmChanV30 = 0x111020;

// An alarm message as a device sends it: u32 BE total length (counting these
// 8 bytes), u32 BE alarm type, the record bytes.
std::vector<uint8_t> EncodeAlarmMessage(uint32_t type, const std::vector<uint8_t> &record);

class AlarmPusher : public Handler {
public:
    AlarmPusher() = default;
    ~AlarmPusher() override;

    void OnRequest(const Request &request, Connection &connection) override;

    // Later set-ups get this status and no link (1: accepted, the default).
    void SetSetupStatus(uint32_t status);
    // The next `count` set-ups get `status`, then the set-up status applies again.
    void RefuseNext(uint32_t count, uint32_t status);

    // Set-ups received (refused ones included), and links kept.
    size_t SetupCount() const;
    size_t LinkCount() const;
    // Waits until at least `count` links were kept; false on time-out.
    bool WaitForLinks(size_t count, uint32_t timeoutMs) const;
    // Waits until at least `count` set-ups were received; false on time-out.
    bool WaitForSetups(size_t count, uint32_t timeoutMs) const;
    // The set-up requests seen, in order.
    std::vector<Request> Setups() const;

    // Sends bytes as they are on the newest link; false when there is none or it is gone.
    bool Push(const std::vector<uint8_t> &bytes);
    bool PushMessage(uint32_t type, const std::vector<uint8_t> &record);
    // Closes the newest link (the client sees the connection end).
    void CloseLink();
    // Waits until the client closed the link number `index` (0: the first
    // kept); false on time-out.
    bool WaitClientClosed(size_t index, uint32_t timeoutMs) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_cond;
    std::vector<Request> m_setups;
    std::vector<int> m_links;  // duplicated sockets of the kept links, -1 once closed here
    uint32_t m_status = 1;
    uint32_t m_refuseCount = 0;
    uint32_t m_refuseStatus = 1;
};

// Installs a pusher for both set-up commands and returns it.
std::shared_ptr<AlarmPusher> InstallAlarmPusher(Simulator &simulator);

}  // namespace devsim

#endif  // DEVSIM_ALARM_H
