// devsim: runs a simulated device until SIGINT or SIGTERM.
//
//   devsim [--address A] [--port P] [--user U] [--password W] [--secrets FILE]
//          [--channel FILE]... [--rtsp] [--udp] [--quiet]
//     A whole device (the default): logins checked with the login secrets,
//     live view of every channel over TCP, UDP, multicast and RTSP, PTZ
//     commands logged. Defaults: 127.0.0.1, port 8000, user admin, password
//     12345, the secrets file the network library reads, channels 1 and 2 the
//     sample recordings. --rtsp makes the login announce RTSP for the main
//     stream. Once listening it prints
//       devsim tcp <port>        (and "devsim udp <port>" with --udp)
//       devsim rtsp <port>       (IPv4 addresses only)
//       devsim address <address>
//       devsim user <name>
//       devsim password <password>
//       devsim channel <n> <file>
//       devsim streams private|rtsp
//       devsim ready
//
//   devsim --script FILE [--address A] [--port P] [--udp] [--no-tcp] [--quiet]
//     Only the script's answers (port 0 unless given). Prints "devsim tcp
//     <port>" and/or "devsim udp <port>" once listening.
//
// Then one line per request, PTZ command, RTSP request and malformed input
// seen (unless --quiet).
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "DevSim.h"
#include "DevSimDevice.h"

namespace {

int Usage() {
    fprintf(stderr,
            "usage: devsim [--address A] [--port P] [--user U] [--password W] [--secrets FILE]\n"
            "              [--channel FILE]... [--rtsp] [--udp] [--quiet]\n"
            "       devsim --script FILE [--address A] [--port P] [--udp] [--no-tcp] [--quiet]\n");
    return 2;
}

bool ParsePort(const char *text, uint16_t *port) {
    char *end = nullptr;
    errno = 0;
    const unsigned long value = strtoul(text, &end, 10);
    if (text[0] == '\0' || text[0] == '-' || *end != '\0' || errno != 0 || value > 65535) return false;
    *port = (uint16_t)value;
    return true;
}

// Blocks the stop signals (before any thread starts, so that every thread
// inherits the mask) and returns them for sigwait.
sigset_t BlockStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

void WaitForStop(const sigset_t &stopSignals) {
    int signal = 0;
    sigwait(&stopSignals, &signal);
}

int RunScript(const devsim::Options &options, const std::string &scriptPath) {
    const sigset_t stopSignals = BlockStopSignals();
    devsim::Simulator simulator(options);
    std::ifstream file(scriptPath);
    if (!file) {
        fprintf(stderr, "devsim: cannot read %s\n", scriptPath.c_str());
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    if (!devsim::LoadScript(simulator, text.str(), &error)) {
        fprintf(stderr, "devsim: %s: %s\n", scriptPath.c_str(), error.c_str());
        return 1;
    }
    if (!simulator.Start(&error)) {
        fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }
    if (options.tcp) printf("devsim tcp %u\n", simulator.TcpPort());
    if (options.udp) printf("devsim udp %u\n", simulator.UdpPort());
    fflush(stdout);
    WaitForStop(stopSignals);
    simulator.Stop();
    return 0;
}

// The sample recordings of the build: the program lies in <build>/bin, the recordings in <build>/media.
std::string SampleMediaDir() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "media";
    std::string program(path, static_cast<size_t>(length));
    const size_t binSlash = program.rfind('/');
    const size_t buildSlash = binSlash == std::string::npos || binSlash == 0 ? std::string::npos
                                                                            : program.rfind('/', binSlash - 1);
    if (buildSlash == std::string::npos) return "media";
    return program.substr(0, buildSlash) + "/media";
}

int RunDevice(devsim::DeviceConfig config) {
    if (config.secretsFile.empty()) config.secretsFile = devsim::DefaultSecretsFile();
    if (config.channels.empty()) {
        const std::string media = SampleMediaDir();
        config.channels = {media + "/ceiling_512.ps", media + "/wall_512_audio.ps"};
    }
    const sigset_t stopSignals = BlockStopSignals();
    devsim::Device device;
    std::string error;
    if (!device.Start(config, &error)) {
        fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }
    printf("devsim tcp %u\n", device.Port());
    if (config.udp) printf("devsim udp %u\n", device.UdpPort());
    if (device.RtspPort()) printf("devsim rtsp %u\n", device.RtspPort());
    printf("devsim address %s\n", config.address.c_str());
    printf("devsim user %s\n", config.userName.c_str());
    printf("devsim password %s\n", config.password.c_str());
    for (size_t i = 0; i < config.channels.size(); ++i) printf("devsim channel %zu %s\n", i + 1, config.channels[i].c_str());
    printf("devsim streams %s\n", config.rtspStreams ? "rtsp" : "private");
    printf("devsim ready\n");
    fflush(stdout);
    WaitForStop(stopSignals);
    device.Stop();
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    devsim::DeviceConfig device;
    device.log = stdout;
    devsim::Options script;
    script.log = stdout;
    std::string scriptPath;
    bool deviceOnly = false;  // an option that only a whole device takes
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--address" && hasValue) {
            device.address = script.address = argv[++i];
        } else if (arg == "--port" && hasValue) {
            if (!ParsePort(argv[++i], &device.port)) return Usage();
            script.port = device.port;
        } else if (arg == "--udp") {
            device.udp = script.udp = true;
        } else if (arg == "--no-tcp") {
            script.tcp = false;
        } else if (arg == "--script" && hasValue) {
            scriptPath = argv[++i];
        } else if (arg == "--quiet") {
            device.log = script.log = nullptr;
        } else if (arg == "--user" && hasValue) {
            device.userName = argv[++i];
            deviceOnly = true;
        } else if (arg == "--password" && hasValue) {
            device.password = argv[++i];
            deviceOnly = true;
        } else if (arg == "--secrets" && hasValue) {
            device.secretsFile = argv[++i];
            deviceOnly = true;
        } else if (arg == "--channel" && hasValue) {
            device.channels.push_back(argv[++i]);
            deviceOnly = true;
        } else if (arg == "--rtsp") {
            device.rtspStreams = true;
            deviceOnly = true;
        } else {
            return Usage();
        }
    }
    if (!scriptPath.empty()) {
        if (deviceOnly || (!script.tcp && !script.udp)) return Usage();
        return RunScript(script, scriptPath);
    }
    if (!script.tcp) return Usage();
    return RunDevice(device);
}
