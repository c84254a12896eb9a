// One input for what a device answers when a live view starts: the start
// reply of the private protocol (length word, 40-byte stream header, port
// offset of the second link) and the reply to the RTSP port query with the
// login address it is compared with.
#include "FuzzCheck.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "Brevant.h"
#include "module/preview/PreviewStartReply.h"

namespace {

uint32_t BE32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
uint16_t BE16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }

// Under 44 bytes the reply is refused with 6 and nothing is written; else
// the header is the 40 bytes behind the word, and the port offset is read
// only when its four bytes arrived.
void CheckStartReply(const uint8_t *data, size_t size) {
    PREVIEW_START_REPLY reply;
    memset(&reply, 0xC3, sizeof(reply));
    PREVIEW_START_REPLY untouched;
    memcpy(&untouched, &reply, sizeof(reply));
    const uint32_t length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
    const int32_t result = ParsePreviewStartReply(data, length, &reply);
    if (size < 44) {
        FUZZ_CHECK(result == NET_VIG_VERSIONNOMATCH && result == 6);
        FUZZ_CHECK(memcmp(&reply, &untouched, sizeof(reply)) == 0);
        return;
    }
    FUZZ_CHECK(result == NET_VIG_NOERROR);
    FUZZ_CHECK(reply.announcedLength == BE32(data));
    FUZZ_CHECK(memcmp(reply.header, data + 4, 40) == 0);
    FUZZ_CHECK(reply.portOffset == (size >= 48 ? BE32(data + 44) : 0u));
}

// The port query: the first input byte chooses the link mode and the login
// address (the reply's own IPv4 or IPv6 text, or the input's tail as text);
// the next 60 bytes are the reply, zero where the input ends.
void CheckRtspPort(const uint8_t *data, size_t size) {
    if (size == 0) return;
    const uint8_t choice = data[0];
    uint8_t reply[PREVIEW_RTSP_PORT_REPLY_LEN] = {0};
    const size_t replyBytes = size - 1 < sizeof(reply) ? size - 1 : sizeof(reply);
    memcpy(reply, data + 1, replyBytes);
    char ipv4[16];
    snprintf(ipv4, sizeof(ipv4), "%u.%u.%u.%u", reply[11], reply[10], reply[9], reply[8]);
    char ipv6[INET6_ADDRSTRLEN] = {0};
    FUZZ_CHECK(inet_ntop(AF_INET6, reply + 12, ipv6, sizeof(ipv6)) != nullptr);
    std::string login;
    switch ((choice >> 1) % 3) {
        case 0: login = ipv4; break;
        case 1: login = ipv6; break;
        default: {
            const size_t tail = 1 + replyBytes;
            login.assign((const char *)data + tail, size - tail);
            login = login.c_str();  // up to the first zero byte, as a text
            break;
        }
    }
    const bool http = choice & 1;
    const uint16_t port = ChoosePreviewRtspPort(reply, login.c_str(), http);

    bool noAddress = true;
    for (int i = 8; i < 28; ++i) noAddress = noAddress && reply[i] == 0;
    const bool own = login == ipv4 || login == ipv6;
    uint16_t expected;
    if (noAddress) expected = http ? 80 : BE16(reply + 4);
    else if (http) expected = BE16(reply + (own ? 34 : 32)) ? BE16(reply + (own ? 34 : 32)) : 80;
    else expected = BE16(reply + (own ? 4 : 6));
    FUZZ_CHECK(port == expected);
    FUZZ_CHECK(!http || port != 0);
}

}  // namespace

int PreviewStartFuzzOne(const uint8_t *data, size_t size) {
    CheckStartReply(data, size);
    CheckRtspPort(data, size);
    return 0;
}
