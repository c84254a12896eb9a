// What a device sends to the listen server, read without a socket: one framed
// message of a TCP connection (a push packet or a length-prefixed message),
// what the server does with a length-prefixed message, and the UDP address
// query with its reply. The caller supplies the receive and the large buffer,
// keeps the socket and logs by the results.
#ifndef MONITOR_MESSAGE_H
#define MONITOR_MESSAGE_H

#include <stdint.h>

#include "QprSocket.h"

enum : uint32_t {
    MONITOR_AREA_SIZE = 102400,       // messages up to this size are read into the caller's area
    MONITOR_PUSH_CONTENT_MIN = 4,
    MONITOR_PUSH_CONTENT_MAX = 3145728,
    MONITOR_MESSAGE_MIN = 4,          // total of a length-prefixed message, prefix included
    MONITOR_MESSAGE_MAX = 6291456,
    MONITOR_DATAGRAM_MAX = 1024,
    MONITOR_ADDRESS_QUERY_MIN = 20,   // the reply echoes the first 20 bytes
    MONITOR_ADDRESS_REPLY_LEN = 48,
    MONITOR_ADDRESS_QUERY_COMMAND = 0x111420,
};

// How a connection delivers bytes to the reading.
struct MONITOR_CONNECTION_IO {
    // Receives exactly `count` bytes into `buffer`: 0, or the receive error
    // (9 failure, 10 time-out, 73 closed by the peer).
    int32_t (*recvExact)(void *context, uint8_t *buffer, uint32_t count);
    // A buffer of at least `size` bytes for a message larger than the area,
    // or null when none can be had.
    uint8_t *(*largeBuffer)(void *context, uint32_t size);
    void *context;
};

enum MonitorReadResult : int32_t {
    MONITOR_READ_PUSH = 0,          // a push packet: a 20-byte push header and the content
    MONITOR_READ_LENGTH_PREFIXED,   // a length-prefixed message, prefix included
    MONITOR_READ_RECV_FAILED,       // detail: the receive error
    MONITOR_READ_BAD_PUSH_HEAD,     // version 0, or version 1 with a header length other than 20 (error 6)
    MONITOR_READ_BAD_PUSH_CONTENT,  // detail: the content length, outside 4 to 3 MiB (error 9)
    MONITOR_READ_BAD_LENGTH,        // detail: the total, outside 4 to 6 MiB (error 9)
    MONITOR_READ_NO_PUSH_BUFFER,    // detail: the packet size, no large buffer (error 41)
    MONITOR_READ_NO_BUFFER,         // detail: the message size, no large buffer (error 41)
};

struct MONITOR_MESSAGE {
    uint8_t *data;    // the area or the large buffer
    uint32_t length;  // push: content + 20; length-prefixed: the total
    uint32_t detail;  // see MonitorReadResult
};

// Reads one message from the connection into `area` (MONITOR_AREA_SIZE bytes)
// or, when larger, into the large buffer. A push packet (first bytes D7 C9 CE
// C4) is handed on as its first 16 header bytes, the content length
// big-endian at 16 and the content at 20, whatever its header length on the
// wire. Any other first four bytes are the total length of the message, in
// the byte order `lengthBigEndian` names.
MonitorReadResult ReadMonitorMessage(const MONITOR_CONNECTION_IO &io, int32_t lengthBigEndian,
                                     uint8_t area[MONITOR_AREA_SIZE], MONITOR_MESSAGE *message);

enum MonitorMessageUse : int32_t {
    MONITOR_USE_SKIP = 0,     // byte 4 is 0xFF and byte 6 is 2: read the next message instead
    MONITOR_USE_LEND_SOCKET,  // byte 4 is 30: the socket goes with the message for the callback
    MONITOR_USE_CLOSE_FIRST,  // anything else: the socket is closed, then the message handed on
};

// What the server does with a length-prefixed message of `length` bytes
// (bytes 4 and 6 count only when the message holds them).
MonitorMessageUse ClassifyMonitorMessage(const uint8_t *message, uint32_t length);

// Builds the reply to a datagram: only an address query (magic, command
// 0x111420 big-endian at offset 8, at least 20 bytes) gets one: its first 20
// bytes, the sender's IPv4 address (family 2) or IPv6 address, and the
// sender's port. False, with `reply` untouched, for any other datagram.
bool BuildAddressQueryReply(const uint8_t *datagram, uint32_t length, const QPR_ADDR_T &sender,
                            uint8_t reply[MONITOR_ADDRESS_REPLY_LEN]);

#endif  // MONITOR_MESSAGE_H
