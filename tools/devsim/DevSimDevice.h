// A whole simulated device, as the `devsim` program runs it: logins with real
// credential checks (scrambled credentials, the secrets of the login-secrets
// file), live view of its channels over the private protocol's TCP, UDP and
// multicast links and over its RTSP endpoint (with the RTSP-port query),
// keep-alives, PTZ commands logged with their bytes, a recording of each
// channel to search, play back and download, the configuration records of
// InstallConfigCommands, and upgrades and disk formats that always succeed.
//
// The login answer tells clients which protocol carries the main stream: the
// private one (the default) or RTSP. Both sides always answer, so a client
// that asks the other way still gets its stream.
#ifndef DEVSIM_DEVICE_H
#define DEVSIM_DEVICE_H

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

namespace devsim {

class Simulator;
class LoginDevice;
class LiveDevice;
class RecordingsDevice;
class RtspDevice;
class UpgradeDevice;

struct DeviceConfig {
    std::string address = "127.0.0.1";  // IPv4 or IPv6 text; RTSP needs IPv4
    uint16_t port = 8000;                // 0: any free port
    std::string userName = "admin";
    std::string password = "12345";
    std::string secretsFile;             // the login-secrets file (see DefaultSecretsFile)
    std::vector<std::string> channels;   // MPEG-PS file of channel 1, 2, ...
    bool rtspStreams = false;            // the login announces RTSP for the main stream
    bool udp = false;                    // also answer commands sent as datagrams
    FILE *log = nullptr;                 // requests, PTZ commands and RTSP requests, one line each
};

// The secrets file the network library reads: $BREVANT_SECRETS_FILE, else
// $XDG_CONFIG_HOME/brevant/login_secrets.conf, else
// $HOME/.config/brevant/login_secrets.conf; empty when none can be named.
std::string DefaultSecretsFile();

class Device {
public:
    Device();
    ~Device();
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    // Reads the secrets and the channel files, binds and serves; false with
    // `*error` when any part cannot start (nothing keeps running then).
    bool Start(const DeviceConfig &config, std::string *error);
    // Ends every stream and connection and joins every thread.
    void Stop();

    uint16_t Port() const;
    uint16_t UdpPort() const;   // 0 unless `udp`
    uint16_t RtspPort() const;  // 0 when the address is IPv6

private:
    std::unique_ptr<Simulator> m_sim;
    std::shared_ptr<LoginDevice> m_login;
    std::shared_ptr<LiveDevice> m_live;
    std::shared_ptr<RecordingsDevice> m_recordings;
    std::unique_ptr<RtspDevice> m_rtsp;
    std::shared_ptr<UpgradeDevice> m_upgrade;
};

}  // namespace devsim

#endif  // DEVSIM_DEVICE_H
