/*
 * Frames and interprets what a device sends without touching a socket: bytes come through the
 * caller's receive function, and memory for big messages through its buffer function. The first
 * four bytes decide between a push packet and a length-prefixed message. Both paths check the
 * length before they ask for a buffer, and message->data stays null unless a whole message was
 * read. Classifying a message and answering an address query work on bytes already in memory.
 */
#include "base/protocol/MonitorMessage.h"

#include <string.h>

#include "Brevant.h"
#include "base/protocol/CommandProtocol.h"

namespace {

// Byte 4 / byte 6 of a length-prefixed message: 0xFF with 2 is skipped; 30
// lends the socket to the callback.
constexpr uint8_t kSkipByte4 = 0xFF;
constexpr uint8_t kSkipByte6 = 2;
constexpr uint8_t kLendSocketByte4 = 30;

}  // namespace

MonitorReadResult ReadMonitorMessage(const MONITOR_CONNECTION_IO &io, int32_t lengthBigEndian,
                                     uint8_t area[MONITOR_AREA_SIZE], MONITOR_MESSAGE *message) {
    message->data = nullptr;
    message->length = 0;
    message->detail = 0;
    auto failed = [&](int32_t error) {
        message->detail = (uint32_t)error;
        return MONITOR_READ_RECV_FAILED;
    };
    int32_t error = io.recvExact(io.context, area, 4);
    if (error != 0) return failed(error);

    if (memcmp(area, kPushMagic, sizeof(kPushMagic)) == 0) {
        if ((error = io.recvExact(io.context, area + 4, kPushHeadPrefixLen - 4)) != 0) return failed(error);
        uint32_t headLength = 0;
        if (ParsePushHeadPrefix(area, &headLength) != NET_VIG_NOERROR) return MONITOR_READ_BAD_PUSH_HEAD;
        if ((error = io.recvExact(io.context, area + kPushHeadPrefixLen, headLength - kPushHeadPrefixLen)) != 0)
            return failed(error);
        // The content length is the last field of the header as sent, so its place moves with
        // headLength; in a 20-byte header it is at 16.
        const uint32_t content = LoadBE32(area + headLength - 4);
        if (content < MONITOR_PUSH_CONTENT_MIN || content > MONITOR_PUSH_CONTENT_MAX) {
            message->detail = content;
            return MONITOR_READ_BAD_PUSH_CONTENT;
        }
        // The checked content keeps this sum from wrapping. Content of 102380 bytes still fits the
        // area; one byte more takes the large buffer.
        const uint32_t total = content + kPushHeadLen;
        uint8_t *packet = area;
        if (total > MONITOR_AREA_SIZE) {
            packet = io.largeBuffer(io.context, total);
            if (!packet) {
                message->detail = total;
                return MONITOR_READ_NO_PUSH_BUFFER;
            }
            // Bytes 16 to 19 are written next and the content follows, so nothing else of the
            // header needs carrying over.
            memcpy(packet, area, 16);
        }
        // Handed on as a 20-byte header whatever its length on the wire.
        StoreBE32(packet + 16, content);
        if ((error = io.recvExact(io.context, packet + kPushHeadLen, content)) != 0) return failed(error);
        message->data = packet;
        message->length = total;
        return MONITOR_READ_PUSH;
    }

    // The byte order matters: 00 00 01 00 is 256 read big-endian but 65536 read little-endian.
    const uint32_t length = lengthBigEndian ? LoadBE32(area) : LoadLE32(area);
    if (length < MONITOR_MESSAGE_MIN || length > MONITOR_MESSAGE_MAX) {
        message->detail = length;
        return MONITOR_READ_BAD_LENGTH;
    }
    uint8_t *data = area;
    if (length > MONITOR_AREA_SIZE) {
        data = io.largeBuffer(io.context, length);
        if (!data) {
            message->detail = length;
            return MONITOR_READ_NO_BUFFER;
        }
        memcpy(data, area, 4);
    }
    // A total of 4 is valid and asks for 0 bytes here, which gives a message of the prefix alone.
    if ((error = io.recvExact(io.context, data + 4, length - 4)) != 0) return failed(error);
    message->data = data;
    message->length = length;
    return MONITOR_READ_LENGTH_PREFIXED;
}

MonitorMessageUse ClassifyMonitorMessage(const uint8_t *message, uint32_t length) {
    // Bytes 4 and 6 count only when the message holds them.
    const int32_t byte4 = length > 4 ? message[4] : -1;
    // The -1 for an absent byte equals no byte value, so a message of 5 bytes can lend the socket
    // but is never skipped.
    const int32_t byte6 = length > 6 ? message[6] : -1;
    if (byte4 == kSkipByte4 && byte6 == kSkipByte6) return MONITOR_USE_SKIP;
    if (byte4 == kLendSocketByte4) return MONITOR_USE_LEND_SOCKET;
    return MONITOR_USE_CLOSE_FIRST;
}

bool BuildAddressQueryReply(const uint8_t *datagram, uint32_t length, const QPR_ADDR_T &sender,
                            uint8_t reply[MONITOR_ADDRESS_REPLY_LEN]) {
    if (length < MONITOR_ADDRESS_QUERY_MIN) return false;
    // The length check above comes first because these reads reach up to byte 11 of the datagram.
    if (memcmp(datagram, kPushMagic, sizeof(kPushMagic)) != 0 || LoadBE32(datagram + 8) != MONITOR_ADDRESS_QUERY_COMMAND)
        return false;
    // Layout: the echo at 0 to 19, IPv4 at 20 to 23 or IPv6 at 24 to 39, the port at 44 and 45.
    // Bytes not written stay zero.
    memset(reply, 0, MONITOR_ADDRESS_REPLY_LEN);
    memcpy(reply, datagram, 20);
    if (sender.family == QPR_AF_INET)
        memcpy(reply + 20, &sender.addr4, 4);
    else
        memcpy(reply + 24, sender.addr6, 16);
    memcpy(reply + 44, &sender.port, 2);  // network order is big-endian
    return true;
}
