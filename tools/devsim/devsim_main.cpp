// devsim: runs the device simulator until SIGINT or SIGTERM.
//
//   devsim [--address A] [--port P] [--udp] [--no-tcp] [--script FILE] [--quiet]
//
// Prints "devsim tcp <port>" and/or "devsim udp <port>" once listening, then
// one line per request and per malformed input seen (unless --quiet).
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "DevSim.h"

namespace {

int Usage() {
    fprintf(stderr, "usage: devsim [--address A] [--port P] [--udp] [--no-tcp] [--script FILE] [--quiet]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    devsim::Options options;
    options.log = stdout;
    std::string scriptPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--address" && hasValue) {
            options.address = argv[++i];
        } else if (arg == "--port" && hasValue) {
            char *end = nullptr;
            unsigned long port = strtoul(argv[++i], &end, 10);
            if (*end != '\0' || port > 65535) return Usage();
            options.port = (uint16_t)port;
        } else if (arg == "--udp") {
            options.udp = true;
        } else if (arg == "--no-tcp") {
            options.tcp = false;
        } else if (arg == "--script" && hasValue) {
            scriptPath = argv[++i];
        } else if (arg == "--quiet") {
            options.log = nullptr;
        } else {
            return Usage();
        }
    }
    if (!options.tcp && !options.udp) return Usage();

    // Block the stop signals before any thread starts, then wait for them here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    devsim::Simulator simulator(options);
    if (!scriptPath.empty()) {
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
    }
    std::string error;
    if (!simulator.Start(&error)) {
        fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }
    if (options.tcp) printf("devsim tcp %u\n", simulator.TcpPort());
    if (options.udp) printf("devsim udp %u\n", simulator.UdpPort());
    fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    simulator.Stop();
    return 0;
}
