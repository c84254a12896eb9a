// A push-mode device that connects to the client's listen server on its own:
// it sends alarm datagrams (one message per connection, which the server
// closes), logs itself on and opens links that it offers for live view,
// playback, alarm channels, searches and device tasks. Each request is a push
// packet (20-byte header, big-endian fields) and is answered by the client
// with a status reply that echoes the header.
#ifndef DEVSIM_PUSH_DEVICE_H
#define DEVSIM_PUSH_DEVICE_H

#include <netinet/in.h>
#include <stdint.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace devsim {

using PushBytes = std::vector<uint8_t>;

// Status reply to a push request: the echoed header fields and the content.
struct PushReply {
    uint8_t version = 0;
    uint8_t headLength = 0;
    uint8_t status = 0;
    uint8_t flags = 0;
    uint32_t command = 0;
    uint32_t contentLength = 0;
    PushBytes content;
};

// A push request: the header (magic, version, length 20, flags 0, the command,
// the u32 at 12) followed by `content`.
PushBytes BuildPushRequest(uint32_t command, const PushBytes &content, uint8_t version = 1, uint32_t word12 = 0);

// The sender description of an alarm datagram, long form (125 bytes).
struct DatagramSenderSpec {
    uint8_t family = 0;
    uint32_t deviceValue = 0;
    std::string name;
    std::string serial;
    uint8_t address[16] = {0};  // IPv4 in the first 4 bytes, first number last (as the device sends it)
    uint16_t port = 0;
    uint8_t mac[6] = {0};
};
PushBytes EncodeLongSenderPrefix(const DatagramSenderSpec &sender);
// Short form: the IPv4 address a.b.c.d as four bytes d, c, b, a.
PushBytes EncodeShortSenderPrefix(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
// A datagram: u32 LE length (the whole message), 2 bytes 0, the type byte,
// the prefix and the records.
PushBytes EncodeAlarmDatagram(uint8_t type, const PushBytes &prefix, const PushBytes &records);

// Push logon content (152 bytes): device user id, device id, the 16-byte
// password block as sent (already encrypted), serial number, IPv4 address
// bytes as sent, the word at 156 and the device version.
struct PushLogonSpec {
    uint32_t devUserId = 0;
    std::string deviceId;
    uint8_t passwordBlock[16] = {0};
    std::string serial;
    uint8_t address[4] = {0};
    uint32_t word156 = 0;
    uint32_t version = 0;
    uint8_t byte164 = 0;
};
PushBytes BuildPushLogonRequest(const PushLogonSpec &spec, uint32_t command = 0x10000);

class PushDevice {
public:
    // The client's listen server (IPv4 or IPv6 socket address).
    PushDevice(const sockaddr_storage &server, socklen_t length);
    ~PushDevice();
    PushDevice(const PushDevice &) = delete;
    PushDevice &operator=(const PushDevice &) = delete;

    // Sends `bytes` on a fresh connection and waits until the server closes
    // it (at most `timeoutMs`). True when all bytes went out.
    bool SendDatagram(const PushBytes &bytes, int timeoutMs = 10000);

    // Opens a link, sends `request` and reads the reply (20 bytes and the
    // content it announces). Returns the connected socket, which the caller
    // keeps (for the session that took it over) and closes, or -1 when the
    // connection, the send or the reply failed; `*closedAfter` tells whether
    // the client closed the link after its reply.
    int OpenLink(const PushBytes &request, PushReply *reply, bool *closedAfter = nullptr, int timeoutMs = 10000);

    // Opens a link and sends `request` without waiting for anything.
    int SendOnly(const PushBytes &request);

    // Reads exactly `count` bytes from `fd` (at most `timeoutMs` in all).
    static bool ReadExact(int fd, uint8_t *out, size_t count, int timeoutMs);
    // True when the peer closed or reset `fd` within `timeoutMs`, with no bytes before.
    static bool WaitClosed(int fd, int timeoutMs);

private:
    int Connect();
    sockaddr_storage m_server{};
    socklen_t m_length = 0;
};

}  // namespace devsim

#endif  // DEVSIM_PUSH_DEVICE_H
