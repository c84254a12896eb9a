/*
 * Turns raw device replies into host values without touching a session: one parser splits the
 * start reply into length word, header and optional offset, the other compares the device's
 * reported addresses with the login address to pick a port. Both read through the big-endian
 * helpers.
 */
#include "module/preview/PreviewStartReply.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

#include "Brevant.h"

namespace {

constexpr uint16_t kDefaultHttpPort = 80;

uint32_t BigEndian32(const uint8_t *p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The bytes 0x02 0x2A give 0x022A, which is 554.
uint16_t BigEndian16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }

}  // namespace

int32_t ParsePreviewStartReply(const uint8_t *content, uint32_t length, PREVIEW_START_REPLY *out) {
    if (!content || !out) return NET_VIG_PARAMETER_ERROR;
    if (length < PREVIEW_START_REPLY_MIN) return NET_VIG_VERSIONNOMATCH;
    out->announcedLength = BigEndian32(content);
    memcpy(out->header, content + 4, PREVIEW_STREAM_HEADER_LEN);
    // The offset needs 48 bytes in all; a reply of 44 to 47 bytes is still accepted, with offset
    // 0.
    out->portOffset = length >= PREVIEW_START_REPLY_MIN + 4 ? BigEndian32(content + PREVIEW_START_REPLY_MIN) : 0;
    return NET_VIG_NOERROR;
}

uint16_t ChoosePreviewRtspPort(const uint8_t reply[PREVIEW_RTSP_PORT_REPLY_LEN], const char *loginAddress, bool http) {
    const uint16_t rtspPort = BigEndian16(reply + 4);
    const uint16_t rtspPortOther = BigEndian16(reply + 6);
    const uint16_t httpPortOther = BigEndian16(reply + 32);
    const uint16_t httpPort = BigEndian16(reply + 34);
    static const uint8_t kNone[20] = {0};
    if (memcmp(reply + 8, kNone, 20) == 0) return http ? kDefaultHttpPort : rtspPort;
    // Is the device reached at an address it knows as its own?
    char ipv4[16];
    snprintf(ipv4, sizeof(ipv4), "%u.%u.%u.%u", reply[11], reply[10], reply[9], reply[8]);
    char ipv6[INET6_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET6, reply + 12, ipv6, sizeof(ipv6));
    const char *login = loginAddress ? loginAddress : "";
    // Both tests compare text, so another spelling of the same IPv6 address does not match. A null
    // login address became "" and matches neither.
    const bool own = strcmp(ipv4, login) == 0 || strcmp(ipv6, login) == 0;
    if (own) return http ? (httpPort ? httpPort : kDefaultHttpPort) : rtspPort;
    // Zero is replaced for the HTTP port alone; an RTSP port of 0 is returned as it is.
    return http ? (httpPortOther ? httpPortOther : kDefaultHttpPort) : rtspPortOther;
}
