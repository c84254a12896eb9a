/*
 * Assembles a complete simulated device from separate parts: login, live view, recordings, RTSP
 * endpoint, upgrades and the command server they are installed in. Starting checks the
 * configuration, prepares the parts that can fail on bad files or secrets, starts the servers, and
 * then installs the handlers. The parts live in local variables until everything has succeeded,
 * and only then move into the members. Stopping halts the parts before it frees them, and the port
 * getters answer 0 while there is no server.
 */
#include "DevSimDevice.h"

#include <arpa/inet.h>
#include <stdlib.h>

#include "DevSim.h"
#include "DevSimConfigCommands.h"
#include "DevSimLive.h"
#include "DevSimLogin.h"
#include "DevSimRecordings.h"
#include "DevSimRtsp.h"
#include "DevSimUpgrade.h"
#include "DevSimWorkState.h"

namespace devsim {
namespace {

constexpr const char kSerial[] = "DEVSIM-0001";
constexpr uint8_t kPrivateProtocol = 0x0F;
constexpr uint8_t kRtspProtocol = 0xF0;
constexpr uint8_t kSupportsRtp = 0x80;
constexpr size_t kMaxChannels = 255;  // the login answer's channel count is one byte

// Only a dotted numeric address gives 1. A host name such as "localhost" or an IPv6 text gives 0
// and counts as not IPv4.
bool IsIPv4(const std::string &text) {
    in_addr a{};
    return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

}  // namespace

// The first variable is taken as it stands, even if it is a relative path. The two directory
// variables count only when they start with '/'; otherwise the search goes on to the next.
std::string DefaultSecretsFile() {
    const char *variable = getenv("BREVANT_SECRETS_FILE");
    if (variable && variable[0] != '\0') return variable;
    const char *config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/brevant/login_secrets.conf";
    const char *home = getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/brevant/login_secrets.conf";
    return std::string();
}

Device::Device() = default;

Device::~Device() { Stop(); }

// A running device is stopped first, so a failed restart leaves nothing of the former one. On each
// early return the members are still empty, and the local owners release what was built so far.
bool Device::Start(const DeviceConfig &config, std::string *error) {
    Stop();
    // Gives the parts a string to write their reason to even when the caller passed null.
    std::string ignored;
    std::string &why = error ? *error : ignored;
    if (config.channels.empty() || config.channels.size() > kMaxChannels) {
        why = "a device has 1 to 255 channels";
        return false;
    }
    const bool ipv4 = IsIPv4(config.address);
    if (config.rtspStreams && !ipv4) {
        why = "the RTSP endpoint needs an IPv4 address";
        return false;
    }
    if (config.secretsFile.empty()) {
        why = "no login-secrets file: set BREVANT_SECRETS_FILE or HOME";
        return false;
    }

    // Login: the answer names the channel count and the main stream's protocol.
    LoginConfig login;
    login.userName = config.userName;
    login.password = config.password;
    // Cannot lose bits, since more than 255 channels were refused above.
    const uint8_t channels = (uint8_t)config.channels.size();
    if (config.rtspStreams) {
        login.content = RtspLoginContent(kSerial, channels, kRtspProtocol, kPrivateProtocol, kSupportsRtp);
    } else {
        login.content = DefaultLoginContent(kSerial, channels);
        login.content[58] = kPrivateProtocol;
    }
    auto loginDevice = LoginDevice::Create(login, config.secretsFile, &why);
    if (!loginDevice) return false;

    LiveConfig liveConfig;
    liveConfig.deviceAddress = config.address;
    liveConfig.log = config.log;
    auto live = LiveDevice::Create(liveConfig);
    std::unique_ptr<RtspDevice> rtsp;
    // The endpoint depends on the address alone, not on rtspStreams. With an IPv6 address the
    // pointer stays null, which is why each later use tests it.
    if (ipv4) {
        RtspConfig rtspConfig;
        rtspConfig.address = config.address;
        rtspConfig.userName = config.userName;
        rtspConfig.password = config.password;
        rtspConfig.log = config.log;
        rtsp = std::make_unique<RtspDevice>(rtspConfig);
    }
    // Channel numbers start at 1: the file at index 0 becomes channel 1, on the private side and,
    // if there is one, on the RTSP side. One unusable file fails the whole start.
    for (size_t i = 0; i < config.channels.size(); ++i) {
        LiveChannel channel;
        channel.file = config.channels[i];
        if (!live->SetChannel((int32_t)i + 1, channel, &why)) return false;
        if (rtsp && !rtsp->SetChannel((int32_t)i + 1, channel, &why)) return false;
    }

    auto recordings = RecordingsDevice::Create(config.channels, time(nullptr), config.log, &why);
    if (!recordings) return false;

    Options options;
    options.address = config.address;
    options.port = config.port;
    options.udp = config.udp;
    options.log = config.log;
    auto sim = std::make_unique<Simulator>(options);
    if (!sim->Start(&why)) return false;
    if (rtsp && !rtsp->Start(&why)) {
        // The command server is already running here, so it has to be stopped when the second
        // endpoint cannot start.
        sim->Stop();
        return false;
    }
    loginDevice->Install(*sim);
    live->Install(*sim);
    recordings->Install(*sim);
    InstallConfigCommands(*sim, (int)config.channels.size());
    InstallWorkState(*sim, login.deviceVersion);
    UpgradeConfig upgrade;
    upgrade.keepBytes = false;
    upgrade.formatReports = {{1, 50}, {1, 100}};
    auto upgradeDevice = UpgradeDevice::Create(upgrade);
    upgradeDevice->Install(*sim);
    if (rtsp) {
        RtspPortReply ports;
        ports.ipv4 = config.address;
        rtsp->InstallPortQuery(*sim, ports);
    }
    // Nothing can fail from here on. Stop and the port getters see the new parts only after these
    // moves.
    m_sim = std::move(sim);
    m_login = std::move(loginDevice);
    m_live = std::move(live);
    m_recordings = std::move(recordings);
    m_rtsp = std::move(rtsp);
    m_upgrade = std::move(upgradeDevice);
    return true;
}

void Device::Stop() {
    // Streams first (they send on the simulator's connections), then the endpoints.
    if (m_live) m_live->Stop();
    if (m_recordings) m_recordings->Stop();
    if (m_rtsp) m_rtsp->Stop();
    if (m_sim) m_sim->Stop();
    // Freed only after all of them have stopped. Every pointer ends up null, so a second Stop, or
    // the one in the destructor, finds nothing to do.
    m_rtsp.reset();
    m_sim.reset();
    m_live.reset();
    m_recordings.reset();
    m_login.reset();
    m_upgrade.reset();
}

// With port 0 in the configuration, this is how a caller learns which port was taken.
uint16_t Device::Port() const { return m_sim ? m_sim->TcpPort() : 0; }

uint16_t Device::UdpPort() const { return m_sim ? m_sim->UdpPort() : 0; }

uint16_t Device::RtspPort() const { return m_rtsp ? m_rtsp->Port() : 0; }

}  // namespace devsim
