// One input for what devices send to the listen server: the byte stream of
// one TCP connection, read message by message as a connection worker reads
// it, and the input as a UDP datagram that may be an address query.
//
// Input: byte 0 chooses the length byte order (bit 0), what the connection
// does after the input's last byte (bit 1: goes on with zero bytes, up to
// 8 MiB; else fails with the receive error that bits 2-3 choose), and whether
// large buffers can be had (bit 4 clear); the rest is the stream.
#include "FuzzCheck.h"

#include <string.h>

#include <memory>
#include <vector>

#include "base/protocol/CommandProtocol.h"
#include "base/protocol/MonitorMessage.h"

namespace {

constexpr size_t kPadLimit = 8u << 20;

struct Connection {
    const uint8_t *stream;
    size_t size;
    size_t position = 0;  // bytes handed out, zero padding included
    bool pad;
    int32_t error;
    bool largeAvailable;
    std::unique_ptr<uint8_t[]> large;
    uint32_t largeSize = 0;
    uint32_t largeRequests = 0;
};

int32_t Recv(void *context, uint8_t *buffer, uint32_t count) {
    Connection *c = static_cast<Connection *>(context);
    // Never more than the largest message asks for.
    FUZZ_CHECK(count <= MONITOR_MESSAGE_MAX);
    const size_t limit = c->pad ? c->size + kPadLimit : c->size;
    if (count > limit - c->position) {
        c->position = limit;
        return c->error;
    }
    const size_t real = c->position < c->size ? (c->size - c->position < count ? c->size - c->position : count) : 0;
    if (real) memcpy(buffer, c->stream + c->position, real);
    memset(buffer + real, 0, count - real);
    c->position += count;
    return 0;
}

uint8_t *Large(void *context, uint32_t size) {
    Connection *c = static_cast<Connection *>(context);
    ++c->largeRequests;
    FUZZ_CHECK(size > MONITOR_AREA_SIZE && size <= MONITOR_MESSAGE_MAX);
    if (!c->largeAvailable) return nullptr;
    // Exactly the size asked for, so that a write past it shows.
    c->large.reset(new uint8_t[size]);
    c->largeSize = size;
    return c->large.get();
}

uint8_t StreamByte(const Connection &c, size_t at) { return at < c.size ? c.stream[at] : 0; }

uint32_t StreamWord(const Connection &c, size_t at, bool bigEndian) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t b = StreamByte(c, at + i);
        v |= bigEndian ? b << (8 * (3 - i)) : b << (8 * i);
    }
    return v;
}

bool SameAsStream(const Connection &c, size_t at, const uint8_t *data, size_t length) {
    const size_t real = at < c.size ? (c.size - at < length ? c.size - at : length) : 0;
    if (real && memcmp(data, c.stream + at, real) != 0) return false;
    for (size_t i = real; i < length; ++i)
        if (data[i] != 0) return false;
    return true;
}

// Reads messages until the connection would end: after a push packet, a
// message it hands on, or a failure; skipped messages are followed by the
// next.
void CheckConnection(const uint8_t *data, size_t size) {
    if (size == 0) return;
    const uint8_t options = data[0];
    static const int32_t kErrors[] = {9, 10, 73, 9};
    Connection c;
    c.stream = data + 1;
    c.size = size - 1;
    c.pad = options & 2;
    c.error = kErrors[(options >> 2) & 3];
    c.largeAvailable = !(options & 0x10);
    const bool bigEndian = options & 1;
    const MONITOR_CONNECTION_IO io{&Recv, &Large, &c};
    // The worker's area, exactly its size.
    static std::unique_ptr<uint8_t[]> area(new uint8_t[MONITOR_AREA_SIZE]);

    for (;;) {
        const size_t start = c.position;
        const uint32_t requestsBefore = c.largeRequests;
        MONITOR_MESSAGE message;
        const MonitorReadResult read = ReadMonitorMessage(io, bigEndian, area.get(), &message);
        bool push = true;
        for (int i = 0; i < 4; ++i) push = push && StreamByte(c, start + i) == kPushMagic[i];
        switch (read) {
            case MONITOR_READ_RECV_FAILED:
                FUZZ_CHECK((int32_t)message.detail == c.error);
                FUZZ_CHECK(c.position == (c.pad ? c.size + kPadLimit : c.size));
                return;
            case MONITOR_READ_BAD_PUSH_HEAD: {
                const uint8_t version = StreamByte(c, start + 4), headLength = StreamByte(c, start + 5);
                FUZZ_CHECK(push && (version == 0 || (version == 1 && headLength != 20) || headLength < 20));
                FUZZ_CHECK(c.position == start + 8);
                return;
            }
            case MONITOR_READ_BAD_PUSH_CONTENT: {
                const uint8_t headLength = StreamByte(c, start + 5);
                FUZZ_CHECK(push && message.detail == StreamWord(c, start + headLength - 4, true));
                FUZZ_CHECK(message.detail < 4 || message.detail > 3145728);
                FUZZ_CHECK(c.position == start + headLength);
                return;
            }
            case MONITOR_READ_BAD_LENGTH:
                FUZZ_CHECK(!push && message.detail == StreamWord(c, start, bigEndian));
                FUZZ_CHECK(message.detail < 4 || message.detail > 6291456);
                FUZZ_CHECK(c.position == start + 4);
                return;
            case MONITOR_READ_NO_PUSH_BUFFER:
            case MONITOR_READ_NO_BUFFER:
                FUZZ_CHECK(!c.largeAvailable && message.detail > MONITOR_AREA_SIZE);
                FUZZ_CHECK(push == (read == MONITOR_READ_NO_PUSH_BUFFER));
                return;
            case MONITOR_READ_PUSH: {
                // 16 header bytes as sent, the content length at 16, the content.
                FUZZ_CHECK(push);
                const uint8_t headLength = StreamByte(c, start + 5);
                const uint32_t content = StreamWord(c, start + headLength - 4, true);
                FUZZ_CHECK(content >= 4 && content <= 3145728 && message.length == content + 20);
                FUZZ_CHECK(c.position == start + headLength + content);
                FUZZ_CHECK(message.data == (message.length > MONITOR_AREA_SIZE ? c.large.get() : area.get()));
                FUZZ_CHECK(message.length <= MONITOR_AREA_SIZE || message.length <= c.largeSize);
                FUZZ_CHECK(c.largeRequests == requestsBefore + (message.length > MONITOR_AREA_SIZE ? 1u : 0u));
                FUZZ_CHECK(SameAsStream(c, start, message.data, 16));
                FUZZ_CHECK(LoadBE32(message.data + 16) == content);
                FUZZ_CHECK(SameAsStream(c, start + headLength, message.data + 20, content));
                return;
            }
            case MONITOR_READ_LENGTH_PREFIXED: {
                // The whole message as sent, prefix included.
                FUZZ_CHECK(!push);
                const uint32_t length = StreamWord(c, start, bigEndian);
                FUZZ_CHECK(length >= 4 && length <= 6291456 && message.length == length);
                FUZZ_CHECK(c.position == start + length);
                FUZZ_CHECK(message.data == (length > MONITOR_AREA_SIZE ? c.large.get() : area.get()));
                FUZZ_CHECK(length <= MONITOR_AREA_SIZE || length <= c.largeSize);
                FUZZ_CHECK(c.largeRequests == requestsBefore + (length > MONITOR_AREA_SIZE ? 1u : 0u));
                FUZZ_CHECK(SameAsStream(c, start, message.data, length));
                const MonitorMessageUse use = ClassifyMonitorMessage(message.data, length);
                const bool skip = length > 6 && message.data[4] == 0xFF && message.data[6] == 2;
                const bool lend = length > 4 && message.data[4] == 30;
                FUZZ_CHECK(use == (skip ? MONITOR_USE_SKIP : lend ? MONITOR_USE_LEND_SOCKET : MONITOR_USE_CLOSE_FIRST));
                if (use != MONITOR_USE_SKIP) return;
                break;
            }
        }
    }
}

// The input as a datagram from a sender whose port and addresses are the
// input's last 22 bytes (its last bit chooses IPv6): only an address query
// is answered, with its first 20 bytes and the sender's address and port.
void CheckDatagram(const uint8_t *data, size_t size) {
    const uint32_t length = size < MONITOR_DATAGRAM_MAX ? (uint32_t)size : MONITOR_DATAGRAM_MAX;
    QPR_ADDR_T sender;
    memset(&sender, 0, sizeof(sender));
    sender.family = size > 0 && (data[size - 1] & 1) ? 23 : 2;
    uint8_t source[22] = {0};
    memcpy(source, data + (size > 22 ? size - 22 : 0), size < 22 ? size : 22);
    memcpy(&sender.port, source, 2);
    memcpy(&sender.addr4, source + 2, 4);
    memcpy(sender.addr6, source + 6, 16);

    uint8_t reply[MONITOR_ADDRESS_REPLY_LEN];
    memset(reply, 0xA5, sizeof(reply));
    const bool answered = BuildAddressQueryReply(data, length, sender, reply);
    const bool query = length >= 20 && memcmp(data, kPushMagic, 4) == 0 && LoadBE32(data + 8) == 0x111420;
    FUZZ_CHECK(answered == query);
    if (!answered) {
        for (uint8_t b : reply) FUZZ_CHECK(b == 0xA5);
        return;
    }
    static const uint8_t kZero[16] = {0};
    FUZZ_CHECK(memcmp(reply, data, 20) == 0);
    if (sender.family == 2) {
        FUZZ_CHECK(memcmp(reply + 20, &sender.addr4, 4) == 0 && memcmp(reply + 24, kZero, 16) == 0);
    } else {
        FUZZ_CHECK(memcmp(reply + 20, kZero, 4) == 0 && memcmp(reply + 24, sender.addr6, 16) == 0);
    }
    FUZZ_CHECK(memcmp(reply + 40, kZero, 4) == 0 && memcmp(reply + 44, &sender.port, 2) == 0);
    FUZZ_CHECK(reply[46] == 0 && reply[47] == 0);
}

}  // namespace

int ListenFuzzOne(const uint8_t *data, size_t size) {
    CheckConnection(data, size);
    CheckDatagram(data, size);
    return 0;
}
