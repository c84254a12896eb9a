/*
 * Plays the device side of push connections: it builds requests and alarm messages as byte vectors
 * and sends them to one server over stream sockets. The builders start from zero-filled buffers
 * and write fields at fixed offsets, so whatever they skip stays zero. Each send opens its own
 * connection through Connect. SendDatagram closes it again, while SendOnly and OpenLink hand the
 * open descriptor to the caller, who must close it.
 */
#include "DevSimPushDevice.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace devsim {

namespace {

// Overwrites four existing bytes, so the buffer must already reach at + 4. For 152 it writes 00 00
// 00 98.
void PutBE32(PushBytes &out, size_t at, uint32_t v) {
    out[at] = (uint8_t)(v >> 24);
    out[at + 1] = (uint8_t)(v >> 16);
    out[at + 2] = (uint8_t)(v >> 8);
    out[at + 3] = (uint8_t)v;
}

// Text longer than the field is cut and then has no terminating zero; shorter text leaves the
// buffer's zeros behind it.
void PutText(PushBytes &out, size_t at, const std::string &text, size_t width) {
    memcpy(out.data() + at, text.data(), std::min(text.size(), width));
}

// The monotonic clock keeps deadlines unaffected by changes to the system time.
int64_t NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Waits for `fd` to become readable until `deadline`; false on time-out.
bool WaitReadable(int fd, int64_t deadline) {
    for (;;) {
        // Recomputed on every pass, so a wait interrupted by a signal does not start over with the
        // full time.
        const int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, (int)left);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

}  // namespace

PushBytes BuildPushRequest(uint32_t command, const PushBytes &content, uint8_t version, uint32_t word12) {
    PushBytes out(20, 0);
    out[0] = 0xD7;
    out[1] = 0xC9;
    out[2] = 0xCE;
    out[3] = 0xC4;
    out[4] = version;
    out[5] = 20;
    PutBE32(out, 8, command);
    PutBE32(out, 12, word12);
    // Counts the content alone, without the 20 header bytes.
    PutBE32(out, 16, (uint32_t)content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Bytes 101 to 108 and 117 to 124 stay zero. The port goes low byte first, so 8000 (0x1F40)
// becomes 40 1F, and deviceValue keeps the host's byte order.
PushBytes EncodeLongSenderPrefix(const DatagramSenderSpec &s) {
    PushBytes out(125, 0);
    out[0] = s.family;
    memcpy(out.data() + 1, &s.deviceValue, 4);
    PutText(out, 5, s.name, 32);
    PutText(out, 37, s.serial, 48);
    memcpy(out.data() + 85, s.address, 16);
    out[109] = (uint8_t)s.port;
    out[110] = (uint8_t)(s.port >> 8);
    memcpy(out.data() + 111, s.mac, 6);
    return out;
}

// Reverses its arguments: 10, 0, 0, 5 gives the bytes 5, 0, 0, 10.
PushBytes EncodeShortSenderPrefix(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return PushBytes{d, c, b, a}; }

PushBytes EncodeAlarmDatagram(uint8_t type, const PushBytes &prefix, const PushBytes &records) {
    PushBytes out(7, 0);
    out[6] = type;
    out.insert(out.end(), prefix.begin(), prefix.end());
    out.insert(out.end(), records.begin(), records.end());
    // Taken after both inserts because the length covers the whole message, its own 7-byte head
    // included. A 4-byte prefix with 289 record bytes gives 300, stored low byte first as 2C 01 00
    // 00.
    const uint32_t n = (uint32_t)out.size();
    out[0] = (uint8_t)n;
    out[1] = (uint8_t)(n >> 8);
    out[2] = (uint8_t)(n >> 16);
    out[3] = (uint8_t)(n >> 24);
    return out;
}

PushBytes BuildPushLogonRequest(const PushLogonSpec &spec, uint32_t command) {
    // Offsets of the content below are those of the whole message.
    PushBytes message(20 + 152, 0);
    PutBE32(message, 24, spec.devUserId);
    PutText(message, 28, spec.deviceId, 32);
    memcpy(message.data() + 60, spec.passwordBlock, 16);
    PutText(message, 76, spec.serial, 48);
    memcpy(message.data() + 132, spec.address, 4);
    PutBE32(message, 156, spec.word156);
    PutBE32(message, 160, spec.version);
    message[164] = spec.byte164;
    // Drops the 20 placeholder bytes, as BuildPushRequest puts the real header there; offset 24
    // above thus lands at content byte 4.
    return BuildPushRequest(command, PushBytes(message.begin() + 20, message.end()));
}

PushDevice::PushDevice(const sockaddr_storage &server, socklen_t length) : m_server(server), m_length(length) {}

PushDevice::~PushDevice() = default;

int PushDevice::Connect() {
    const int fd = socket(m_server.ss_family, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&m_server), m_length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool PushDevice::ReadExact(int fd, uint8_t *out, size_t count, int timeoutMs) {
    // One deadline covers the whole count, however many pieces the stream delivers it in.
    const int64_t deadline = NowMs() + timeoutMs;
    size_t got = 0;
    while (got < count) {
        if (!WaitReadable(fd, deadline)) return false;
        const ssize_t n = recv(fd, out + got, count - got, 0);
        if (n <= 0) return false;
        got += (size_t)n;
    }
    return true;
}

bool PushDevice::WaitClosed(int fd, int timeoutMs) {
    if (!WaitReadable(fd, NowMs() + timeoutMs)) return false;
    // An orderly close or a reset (the client closes without lingering).
    uint8_t byte;
    // Data instead of a close yields false, and the byte read is lost to later reads.
    return recv(fd, &byte, 1, 0) <= 0;
}

bool PushDevice::SendDatagram(const PushBytes &bytes, int timeoutMs) {
    const int fd = Connect();
    if (fd < 0) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the process.
    const bool sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t)bytes.size();
    if (sent) {
        // The server closes the connection once it has read the message (or
        // given up on it); anything else it sends is not expected.
        const int64_t deadline = NowMs() + timeoutMs;
        uint8_t sink[256];
        while (WaitReadable(fd, deadline) && recv(fd, sink, sizeof(sink), 0) > 0) {
        }
    }
    close(fd);
    // Reports the send alone: a server that keeps the connection open past the time-out still
    // gives true.
    return sent;
}

int PushDevice::SendOnly(const PushBytes &request) {
    const int fd = Connect();
    if (fd < 0) return -1;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != (ssize_t)request.size()) {
        close(fd);
        return -1;
    }
    return fd;
}

// The time-out applies separately to the head, the content and the wait for a close, so a call can
// last up to three times timeoutMs. On failure the reply may already be partly filled.
int PushDevice::OpenLink(const PushBytes &request, PushReply *reply, bool *closedAfter, int timeoutMs) {
    const int fd = SendOnly(request);
    if (fd < 0) return -1;
    uint8_t head[20];
    if (!ReadExact(fd, head, sizeof(head), timeoutMs)) {
        close(fd);
        return -1;
    }
    reply->version = head[4];
    reply->headLength = head[5];
    reply->status = head[6];
    reply->flags = head[7];
    reply->command = (uint32_t)head[8] << 24 | (uint32_t)head[9] << 16 | (uint32_t)head[10] << 8 | head[11];
    reply->contentLength = (uint32_t)head[16] << 24 | (uint32_t)head[17] << 16 | (uint32_t)head[18] << 8 | head[19];
    // Checked before the buffer is allocated, so a bad length word cannot demand a huge one.
    if (reply->contentLength > 4096) {
        close(fd);
        return -1;
    }
    reply->content.assign(reply->contentLength, 0);
    if (reply->contentLength && !ReadExact(fd, reply->content.data(), reply->contentLength, timeoutMs)) {
        close(fd);
        return -1;
    }
    // After status 1 the wait is 0 ms, which WaitReadable rejects before polling, so closedAfter
    // becomes false at once. Even when it is true the descriptor is still the caller's to close.
    if (closedAfter) *closedAfter = WaitClosed(fd, reply->status == 1 ? 0 : timeoutMs);
    return fd;
}

}  // namespace devsim
