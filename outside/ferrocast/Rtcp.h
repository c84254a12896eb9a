// RTCP as far as the client reads it: whether a compound packet says BYE.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ferrocast {

// Offset of the first BYE part (packet type 203) of a compound RTCP packet, or -1 when it holds
// none. The parts are walked by their length fields; the walk ends at a part that is not RTP
// version 2 or that does not lie whole within the packet.
long FindRtcpBye(const uint8_t *packet, size_t length);

} // namespace ferrocast
