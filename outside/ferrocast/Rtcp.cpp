#include "Rtcp.h"

namespace ferrocast {

long FindRtcpBye(const uint8_t *packet, size_t length) {
    size_t pos = 0;
    while (pos + 4 <= length) {
        if ((packet[pos] >> 6) != 2) return -1;
        // The length field counts 32-bit words after the 4-byte header.
        size_t partLength = (size_t(packet[pos + 2]) << 8 | packet[pos + 3]) * 4 + 4;
        if (partLength > length - pos) return -1; // cut off or lying about its length
        if (packet[pos + 1] == 203) return long(pos);
        pos += partLength;
    }
    return -1;
}

} // namespace ferrocast
