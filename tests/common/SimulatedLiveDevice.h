// A simulated device on loopback for the player's live-stream tests: it logs users in with the
// test secrets and streams one recording on channel 1 over the private protocol (not RTSP).
#ifndef VV_TESTS_COMMON_SIMULATED_LIVE_DEVICE_H
#define VV_TESTS_COMMON_SIMULATED_LIVE_DEVICE_H

#include "DevSim.h"
#include "DevSimLive.h"
#include "DevSimLogin.h"

#include <cstdint>
#include <memory>
#include <string>

class SimulatedLiveDevice {
public:
    SimulatedLiveDevice() = default;
    SimulatedLiveDevice(const SimulatedLiveDevice &) = delete;
    SimulatedLiveDevice &operator=(const SimulatedLiveDevice &) = delete;

    // Starts the device with the secrets file and the recording; false with `error` set when a part
    // cannot start.
    bool Start(const std::string &secretsPath, const std::string &recording, std::string *error)
    {
        if (!m_sim.Start(error)) return false;
        devsim::LoginConfig loginConfig;
        loginConfig.content[58] = 0x0F;  // the protocol of every stream: the private one
        m_login = devsim::LoginDevice::Create(loginConfig, secretsPath, error);
        if (!m_login) return false;
        m_login->Install(m_sim);
        devsim::LiveConfig config;
        config.deviceAddress = "127.0.0.1";
        m_live = devsim::LiveDevice::Create(config);
        devsim::LiveChannel channel;
        channel.file = recording;
        if (!m_live->SetChannel(1, channel, error)) return false;
        m_live->Install(m_sim);
        return true;
    }
    // Ends the live streams (the simulator still answers).
    void StopStreams()
    {
        if (m_live) m_live->Stop();
    }

    uint16_t Port() const { return m_sim.TcpPort(); }
    const devsim::LoginDevice &Login() const { return *m_login; }

private:
    devsim::Simulator m_sim;
    std::shared_ptr<devsim::LoginDevice> m_login;
    std::shared_ptr<devsim::LiveDevice> m_live;
};

#endif
