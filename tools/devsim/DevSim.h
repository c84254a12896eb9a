// Device simulator: the device side of the private command protocol on
// loopback, for in-process tests and the `devsim` command-line program.
//
// It accepts TCP connections and UDP datagrams (IPv4 or IPv6), decodes every
// request header form with its own decoder, records and logs each request,
// and answers from a script: per command a status, value, content, delay,
// stream after the reply, or a fault (silence, close, reset, short or
// partial replies, malformed lengths). Commands can also get a handler object
// of their own, so that later behaviours (login modes, keep-alive, live
// streams) plug in per command.
#ifndef DEVSIM_H
#define DEVSIM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace devsim {

// ---------------------------------------------------------------------------
// Requests

enum class HeaderForm { NormalV4, NormalV6, LoginV4, LoginV6, Push, Raw };
const char *HeaderFormName(HeaderForm form);

// One request as the simulator received it.
struct Request {
    uint64_t connection = 0;  // 1, 2, ... per accepted TCP connection; 0 for UDP
    bool udp = false;
    HeaderForm form = HeaderForm::Raw;
    uint32_t headerLength = 0;
    uint32_t totalLength = 0;    // the header's total length (push: header + content)
    uint32_t contentLength = 0;
    uint8_t version = 0;         // 90/99 for normal and login forms, the push version
    uint8_t family = 0;          // address-family byte (normal and login forms)
    uint32_t command = 0;
    uint32_t userId = 0;         // normal forms
    uint32_t clientVersion = 0;  // login forms
    uint32_t clientIPv4 = 0;     // a.b.c.d as a<<24 | b<<16 | c<<8 | d
    std::array<uint8_t, 16> clientIPv6{};
    std::array<uint8_t, 6> clientMac{};
    uint8_t marker = 0;          // login IPv4 form, byte 34
    uint8_t pushKind = 0;        // push form, bytes 6 and 7
    uint8_t pushFlags = 0;
    std::vector<uint8_t> header;   // the header bytes as received
    std::vector<uint8_t> content;  // the content bytes (raw requests: the bytes received)
};

enum class DecodeStatus { Ok, NeedMore, Malformed };

// Decodes the request header at the start of `bytes`. NeedMore sets `*needed`
// to the byte count required to go on; Malformed describes the fault in
// `*error`. On Ok, `out` holds every header field and `contentLength` (the
// content itself is not read). Content above `maxContent` is malformed.
DecodeStatus DecodeRequestHeader(const uint8_t *bytes, size_t length, uint32_t maxContent, Request *out,
                                 size_t *needed, std::string *error);

// ---------------------------------------------------------------------------
// Script

enum class Fault {
    None,
    Silence,       // read the request, never answer (the connection stays open)
    Close,         // close without an answer
    Reset,         // reset the connection without an answer
    ShortReply,    // send the first `cutAt` bytes of the answer, then stay silent
    PartialReply,  // send the first `cutAt` bytes of the answer, then close
};

// Data sent after the reply: `bytes` payload bytes, byte i of the stream
// being (i & 0xFF); raw in pieces of `chunk` bytes, or framed as
// length-prefixed packets with `chunk` payload bytes each (the last shorter).
struct Stream {
    uint64_t bytes = 0;
    bool framed = false;
    uint32_t chunk = 4096;
};

struct Reply {
    uint32_t status = 1;
    uint32_t value = 0;
    std::vector<uint8_t> content;
    uint32_t delayMs = 0;          // wait before answering
    Fault fault = Fault::None;
    uint32_t cutAt = 0;            // ShortReply / PartialReply
    bool overrideLength = false;   // write `totalLength` instead of the true length word
    uint32_t totalLength = 0;
    bool hostOrder = false;        // length word little-endian
    bool lengthPrefixed = false;   // answer as a length-prefixed packet (4-byte total + content)
    Stream stream;                 // sent after the reply
    bool rawAfter = false;         // later bytes on this connection are raw content, not headers
    bool closeAfter = false;       // close once the reply (and stream) went out
};

// The bytes of a reply as the script describes them (without stream and faults).
std::vector<uint8_t> EncodeReply(const Reply &reply);
// A length-prefixed packet: 4-byte big-endian total (4 + payload) then the payload.
std::vector<uint8_t> EncodeFramedPacket(const uint8_t *payload, size_t length, bool hostOrder = false);
// A 20-byte push header (magic, version 1, length 20, kind 1, flags 0x80).
std::vector<uint8_t> EncodePushHead(uint32_t command, uint32_t contentLength);

// What a handler may do on the connection a request came from.
class Connection {
public:
    virtual ~Connection() = default;
    virtual uint64_t Id() const = 0;
    virtual bool IsUdp() const = 0;
    // Sends bytes as they are (one datagram on UDP); false when the peer is gone or the simulator stops.
    virtual bool Send(const void *bytes, size_t length) = 0;
    // Answers as the script row would: delay, fault, reply, stream, close.
    virtual bool SendReply(const Reply &reply) = 0;
    virtual void Close() = 0;
    virtual void Reset() = 0;
    // Waits `ms` milliseconds; false when the simulator stops first.
    virtual bool Wait(uint32_t ms) = 0;
    // Treats later bytes on this connection as raw content (TCP only).
    virtual void SetRawMode(bool raw) = 0;
    // A duplicate of the connection's socket for a streaming thread of a
    // handler (closed by its taker); -1 on UDP or when the connection is gone.
    virtual int DuplicateSocket() { return -1; }
    // Reads exactly `length` bytes that follow the request on this connection
    // (TCP only), within `timeoutMs` in all (-1: no limit); false when the
    // peer closes first, the time is up or the simulator stops.
    virtual bool Receive(void *bytes, size_t length, int32_t timeoutMs) {
        (void)bytes;
        (void)length;
        (void)timeoutMs;
        return false;
    }
};

class Handler {
public:
    virtual ~Handler() = default;
    virtual void OnRequest(const Request &request, Connection &connection) = 0;
};

// ---------------------------------------------------------------------------
// Simulator

struct Options {
    std::string address = "127.0.0.1";  // or "::1"
    uint16_t port = 0;                   // 0: any free port (read it back)
    bool tcp = true;
    bool udp = false;
    uint32_t maxContent = 32u << 20;     // larger request contents are malformed
    FILE *log = nullptr;                 // one line per request and per fault seen
};

class Simulator {
public:
    explicit Simulator(Options options = Options());
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Binds and starts serving; false (with `*error`) when a socket fails.
    bool Start(std::string *error = nullptr);
    // Closes every socket and joins every thread; waits and handlers end early.
    void Stop();
    uint16_t TcpPort() const;
    uint16_t UdpPort() const;

    // Script rows. A command without row or handler gets the default reply (status 1, no content).
    void SetReply(uint32_t command, const Reply &reply);
    void SetDefaultReply(const Reply &reply);
    void SetHandler(uint32_t command, std::shared_ptr<Handler> handler);
    // Answer to each piece of raw content; none (the default) answers nothing.
    void SetRawReply(const Reply &reply);
    // A device that stops inside a frame: on TCP connections that get
    // `command`, the `send`-th send after the reply (1: the first; a handler
    // sends a packet at a time) goes out only in its first half; later sends
    // are dropped as if they went out, closes and resets are ignored, and the
    // connection stays open and goes on reading. A `send` of 0 removes the fault.
    void SetStallMidFrame(uint32_t command, uint32_t send);
    void ClearScript();

    // Requests seen so far, in arrival order.
    std::vector<Request> Requests() const;
    // Waits until at least `count` requests were seen; false on time-out.
    bool WaitForRequests(size_t count, uint32_t timeoutMs) const;
    // Descriptions of malformed input seen (the connection was closed each time).
    std::vector<std::string> Faults() const;
    uint64_t ConnectionCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Script text, one row per line ('#' starts a comment):
//   cmd <code> | default | raw    then any of:
//   status N  value N  content HEX  delay MS  fault none|silence|close|reset|short|partial
//   cut N  length N  hostorder  prefixed  stream raw|framed N  chunk N  rawafter  closeafter
// Numbers are decimal or 0x-hex. Returns false with `*error` naming the line.
bool LoadScript(Simulator &simulator, const std::string &text, std::string *error);

}  // namespace devsim

#endif  // DEVSIM_H
