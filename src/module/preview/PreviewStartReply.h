// What a device answers when a live view starts, read without a session: the
// reply to the private start command (the stream header and the port offset
// of the second link) and the reply to the RTSP port query.
//
// Parsers have no side effects: they return NET_VIG_NOERROR or the error code
// that the caller sets as the thread's last error.
#ifndef PREVIEW_START_REPLY_H
#define PREVIEW_START_REPLY_H

#include <stdint.h>

enum {
    PREVIEW_STREAM_HEADER_LEN = 40,
    PREVIEW_START_REPLY_MIN = 4 + PREVIEW_STREAM_HEADER_LEN,  // length word and header
    PREVIEW_RTSP_PORT_REPLY_LEN = 60,
};

struct PREVIEW_START_REPLY {
    uint32_t announcedLength;                   // the reply's header length word (40 expected)
    uint8_t header[PREVIEW_STREAM_HEADER_LEN];  // the stream header, whatever the word says
    uint32_t portOffset;                        // 0 when the reply ends before it
};

// Reads the start reply content (`length` bytes): the header length word
// (big-endian), the 40-byte stream header behind it, and the port offset
// (big-endian) when all four of its bytes arrived. NET_VIG_VERSIONNOMATCH
// when the content is shorter than the word and the header (`out` then
// untouched).
int32_t ParsePreviewStartReply(const uint8_t *content, uint32_t length, PREVIEW_START_REPLY *out);

// The port of the RTSP URL from the 60-byte reply of the RTSP port query
// (bytes not received are 0): with no device address in the reply, the RTSP
// port at offset 4 (80 for the HTTP link mode); else, when the reply's IPv4
// address (bytes 11, 10, 9, 8 as dotted text) or IPv6 address (text of bytes
// 12-27) is `loginAddress`, the RTSP port at 4 or the HTTP port at 34;
// otherwise the RTSP port at 6 or the HTTP port at 32. An HTTP port of 0
// gives 80. `http`: the live view's link mode is the HTTP one.
uint16_t ChoosePreviewRtspPort(const uint8_t reply[PREVIEW_RTSP_PORT_REPLY_LEN], const char *loginAddress, bool http);

#endif  // PREVIEW_START_REPLY_H
