#include "Transport.h"

#include <strings.h>

#include <cstdlib>

namespace ferrocast {

namespace {

// "a-b" or "a"; false for anything else or values outside 0..65535.
bool ParseRange(const std::string &text, int &first, int &second) {
    char *end = nullptr;
    long a = strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || a < 0 || a > 65535) return false;
    long b = a + 1;
    if (*end == '-') {
        const char *next = end + 1;
        b = strtol(next, &end, 10);
        if (end == next || b < 0 || b > 65535) return false;
    }
    if (*end != '\0') return false;
    first = int(a);
    second = int(b);
    return true;
}

} // namespace

bool ParseTransport(const std::string &value, TransportReply &out) {
    out = TransportReply{};
    std::string spec = value.substr(0, value.find(','));
    size_t start = 0;
    bool firstItem = true;
    while (start <= spec.size()) {
        size_t semi = spec.find(';', start);
        std::string item = spec.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.erase(0, 1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
        if (firstItem) {
            if (strncasecmp(item.c_str(), "RTP/AVP", 7) != 0) return false;
            firstItem = false;
        } else {
            size_t eq = item.find('=');
            std::string name = item.substr(0, eq);
            std::string arg = eq == std::string::npos ? std::string() : item.substr(eq + 1);
            if (strcasecmp(name.c_str(), "multicast") == 0) {
                out.multicast = true;
            } else if (strcasecmp(name.c_str(), "interleaved") == 0) {
                out.interleaved = ParseRange(arg, out.channelRtp, out.channelRtcp) && out.channelRtp <= 255 &&
                                  out.channelRtcp <= 255;
                if (!out.interleaved) return false;
            } else if (strcasecmp(name.c_str(), "destination") == 0) {
                out.destination = arg;
            } else if (strcasecmp(name.c_str(), "source") == 0) {
                out.source = arg;
            } else if (strcasecmp(name.c_str(), "port") == 0) {
                if (!ParseRange(arg, out.port, out.portRtcp)) return false;
            } else if (strcasecmp(name.c_str(), "server_port") == 0) {
                if (!ParseRange(arg, out.serverPort, out.serverPortRtcp)) return false;
            } else if (strcasecmp(name.c_str(), "ssrc") == 0) {
                char *end = nullptr;
                unsigned long v = strtoul(arg.c_str(), &end, 16);
                if (end != arg.c_str() && *end == '\0' && arg.size() <= 8) {
                    out.hasSsrc = true;
                    out.ssrc = uint32_t(v);
                }
            }
        }
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return !firstItem;
}

} // namespace ferrocast
