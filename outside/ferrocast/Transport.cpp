#include "Transport.h"

#include <strings.h>

#include <cstring>

namespace ferrocast {

namespace {

// Decimal digits only (no sign, no blanks), at most five, from p on; p moves past them.
bool ParseNumber(const char *&p, long &value) {
    const char *start = p;
    value = 0;
    while (*p >= '0' && *p <= '9' && p - start < 5) value = value * 10 + (*p++ - '0');
    return p != start && !(*p >= '0' && *p <= '9');
}

// "a-b" or "a" with both numbers within low..high; "a" alone stands for a and a + 1, so a + 1
// must be within the limits too (RTP port 65535 has no RTCP port after it).
bool ParseRange(const std::string &text, long low, long high, int &first, int &second) {
    const char *p = text.c_str();
    long a = 0, b = 0;
    if (!ParseNumber(p, a)) return false;
    b = a + 1;
    if (*p == '-' && !ParseNumber(++p, b)) return false;
    if (p != text.c_str() + text.size()) return false;
    if (a < low || a > high || b < low || b > high) return false;
    first = int(a);
    second = int(b);
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One to eight hexadecimal digits and nothing else.
bool ParseSsrc(const std::string &text, uint32_t &value) {
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (char c : text) {
        int digit = HexValue(c);
        if (digit < 0) return false;
        value = value << 4 | uint32_t(digit);
    }
    return true;
}

// The whole name, case-insensitive: a name that goes on past a NUL is another name.
bool NameIs(const std::string &name, const char *expected) {
    return name.size() == strlen(expected) && strncasecmp(name.data(), expected, name.size()) == 0;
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
            if (NameIs(name, "multicast")) {
                out.multicast = true;
            } else if (NameIs(name, "interleaved")) {
                out.interleaved = ParseRange(arg, 0, 255, out.channelRtp, out.channelRtcp);
                if (!out.interleaved) return false;
            } else if (NameIs(name, "destination")) {
                out.destination = arg;
            } else if (NameIs(name, "source")) {
                out.source = arg;
            } else if (NameIs(name, "port")) {
                if (!ParseRange(arg, 1, 65535, out.port, out.portRtcp)) return false;
            } else if (NameIs(name, "server_port")) {
                if (!ParseRange(arg, 1, 65535, out.serverPort, out.serverPortRtcp)) return false;
            } else if (NameIs(name, "ssrc")) {
                // A sign is malformed: read as a number it would wrap to another SSRC. Any other
                // value that is not hexadecimal is left out; the first RTP packet names the SSRC then.
                size_t digits = arg.find_first_not_of(" \t");
                if (digits != std::string::npos && (arg[digits] == '-' || arg[digits] == '+')) return false;
                uint32_t v = 0;
                if (ParseSsrc(arg, v)) {
                    out.hasSsrc = true;
                    out.ssrc = v;
                }
            }
        }
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return !firstItem;
}

} // namespace ferrocast
