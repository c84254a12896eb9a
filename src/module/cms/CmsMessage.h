// Framing of the messages on a push heart link (both directions): a 20-byte
// header (magic D7 C9 CE C4, version, header length, status, flags, then
// command, sequence and content length as big-endian u32) and the content.
// Pure functions without state, so that they can be checked on any input.
#ifndef CMS_MESSAGE_H
#define CMS_MESSAGE_H

#include <stddef.h>
#include <stdint.h>

// The heart link's own command codes (CMD_PUSH_HEARTLINK, CMD_LOGOUT and
// CMD_KEEPALIVE) are those of DeviceCommandCode.h.
enum : uint32_t {
    CMS_HEADER_SIZE = 20,
    CMS_CMD_NOTIFICATION = 0x116144,  // a device notification pushed over the heart link
    CMS_NOTIFICATION_RECORD_SIZE = 116,
};

struct CmsPushHeader {
    uint8_t version;
    uint8_t headerLength;
    uint8_t status;
    uint8_t flags;
    uint32_t command;
    uint32_t sequence;
    uint32_t contentLength;
};

enum CmsFrameResult {
    CMS_FRAME_NEED_MORE = 0,  // fewer than a whole message buffered
    CMS_FRAME_COMPLETE = 1,   // *header filled, *total = 20 + content length
    CMS_FRAME_TOO_LARGE = 2,  // the message could never fit `capacity` bytes
};

// Looks at the first message of `fill` buffered bytes; `capacity` is the
// most bytes the receive buffer can hold. From 20 bytes on *header is filled (for a
// message too large as well); *total is set for a complete message only.
CmsFrameResult CmsNextMessage(const uint8_t *buffer, size_t fill, size_t capacity, CmsPushHeader *header,
                              uint32_t *total);

// Collecting received bytes into whole messages. The buffer is the
// caller's; at most capacity - 1 bytes are ever kept in it.
struct CmsReceiveState {
    uint8_t *buffer;
    uint32_t capacity;
    uint32_t fill;  // bytes kept, the start of an incomplete message
    uint64_t skip;  // bytes still to come of a message too large for the buffer
};

enum CmsAppendResult {
    CMS_APPEND_DONE = 0,     // appended; every whole message handed over
    CMS_APPEND_NO_ROOM = 1,  // the bytes did not fit and were dropped (after any skip)
    CMS_APPEND_STOPPED = 2,  // the handler asked to stop: the state was not touched since
};

// Handler of one whole message (header included, valid during the call
// only); false stops at once.
typedef bool (*CmsMessageHandler)(void *context, const uint8_t *message, uint32_t total,
                                  const CmsPushHeader &header);
// Told of a message too large for the buffer, which is skipped whole.
typedef void (*CmsOversizeHandler)(void *context, const CmsPushHeader &header);

// Skips what is left of a too-large message, appends the rest of `data`
// when it fits (length < capacity - fill), then hands every whole message at
// the front to `onMessage` and keeps the bytes of an incomplete one.
CmsAppendResult CmsReceiveAppend(CmsReceiveState *state, const uint8_t *data, uint32_t length,
                                 CmsMessageHandler onMessage, CmsOversizeHandler onOversize, void *context);

// Writes the 20-byte header of a request the library sends.
void CmsBuildRequestHeader(uint8_t out[CMS_HEADER_SIZE], uint32_t command, uint32_t sequence,
                           uint32_t contentLength);
// Turns the first 20 bytes of a received message into the library's
// response to it: version 1, header length 20, `status`, flag bit 0, no content.
void CmsBuildResponseHeader(uint8_t out[CMS_HEADER_SIZE], const uint8_t received[CMS_HEADER_SIZE],
                            uint8_t status);
// The 116-byte record of a device notification from the whole message
// (header included); bytes the message does not have are 0.
void CmsBuildNotificationRecord(const uint8_t *message, size_t length, uint8_t out[CMS_NOTIFICATION_RECORD_SIZE]);

#endif  // CMS_MESSAGE_H
