// RTSP replies and interleaved frames as they arrive on the RTSP connection, parsed in place
// from the receive buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ferrocast {

constexpr size_t kMaxReplyHeadBytes = 16 * 1024;
constexpr size_t kMaxReplyBodyBytes = 64 * 1024;

struct RtspReply {
    int status = 0;      // 0 for a request the server sent (kRequest)
    std::string method;  // method of such a request
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // First header of that name (case-insensitive), or null.
    const std::string *Header(const char *name) const;
    // All headers of that name, in order.
    std::vector<std::string> Headers(const char *name) const;
};

struct InterleavedFrame {
    uint8_t channel = 0;
    uint8_t *data = nullptr; // the frame's payload inside the buffer (writable in place)
    uint16_t length = 0;
};

// kRequest: the server sent a request of its own (method in reply.method, CSeq in the headers).
enum class ParseResult { kNeedMore, kReply, kFrame, kRequest, kMalformed };

// Looks at the bytes at p (n of them): a '$' frame or a complete reply. On kReply/kFrame,
// consumed is the number of bytes the item takes. expectHttp: the head is an HTTP status line
// (tunnel GET reply) instead of an RTSP one; no body is read for it.
ParseResult ParseIncoming(uint8_t *p, size_t n, size_t &consumed, RtspReply &reply, InterleavedFrame &frame,
                          bool expectHttp = false);

// CSeq of a reply, -1 when missing or not a number.
long ReplyCSeq(const RtspReply &reply);

// Parses "Session: id;timeout=n". False when the id is empty.
bool ParseSessionHeader(const std::string &value, std::string &id, int &timeoutSeconds);

// Method names of a Public header, upper-case, e.g. contains "GET_PARAMETER".
bool PublicListsMethod(const std::string &publicHeader, const char *method);

} // namespace ferrocast
