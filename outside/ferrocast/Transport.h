// The Transport header of SETUP: the request for each transport kind and the server's answer.
#pragma once

#include <cstdint>
#include <string>

namespace ferrocast {

struct TransportReply {
    bool interleaved = false;
    int channelRtp = -1, channelRtcp = -1;
    bool multicast = false;
    std::string destination; // multicast group (or unicast destination)
    std::string source;      // sender address when the server names one
    int port = 0, portRtcp = 0;             // multicast ports
    int serverPort = 0, serverPortRtcp = 0; // unicast server ports
    bool hasSsrc = false;
    uint32_t ssrc = 0;
};

// Parses the first transport entry (before any comma) of a Transport header value. False when it is
// not RTP/AVP or an item is malformed: a port outside 1..65535 (a port given alone stands for it and
// the next one, which must be within too), a channel outside 0..255, an ssrc with a sign.
bool ParseTransport(const std::string &value, TransportReply &out);

} // namespace ferrocast
