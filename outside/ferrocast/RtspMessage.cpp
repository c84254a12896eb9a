/*
 * Takes one item at a time off the front of a receive buffer: an interleaved frame, a reply or a
 * request sent by the server. ParseIncoming picks the kind from the first bytes and reports a size
 * only when the item lies whole in the buffer, so a caller can append bytes and call again from
 * the same position. A frame points into the buffer, while head and body text is copied into the
 * reply. The other functions then read single header values out of that copy.
 */
#include "RtspMessage.h"

#include <cstring>
#include <strings.h>

namespace ferrocast {

namespace {

std::string Trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

bool ParseDecimal(const std::string &s, unsigned long limit, unsigned long &value) {
    // Ten digits keep the sum below 10^10, which a 64-bit unsigned long holds without wrapping. A
    // sign or an inner space fails in the loop, as only digits pass.
    if (s.empty() || s.size() > 10) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
    }
    return value <= limit;
}

// Position just past the blank line that ends the head, or 0 when not there yet.
size_t FindHeadEnd(const uint8_t *p, size_t n) {
    // Lines may end in CR LF or in a bare LF. In "A\r\n\r\n" the first LF is at i = 2, CR LF
    // follows, and the result is 5.
    for (size_t i = 0; i + 1 < n; ++i) {
        if (p[i] != '\n') continue;
        if (p[i + 1] == '\n') return i + 2;
        if (i + 2 < n && p[i + 1] == '\r' && p[i + 2] == '\n') return i + 3;
    }
    return 0;
}

} // namespace

const std::string *RtspReply::Header(const char *name) const {
    for (const auto &h : headers)
        if (strcasecmp(h.first.c_str(), name) == 0) return &h.second;
    return nullptr;
}

std::vector<std::string> RtspReply::Headers(const char *name) const {
    std::vector<std::string> out;
    for (const auto &h : headers)
        if (strcasecmp(h.first.c_str(), name) == 0) out.push_back(h.second);
    return out;
}

ParseResult ParseIncoming(uint8_t *p, size_t n, size_t &consumed, RtspReply &reply, InterleavedFrame &frame,
                          bool expectHttp) {
    if (n == 0) return ParseResult::kNeedMore;
    if (p[0] == '$' && !expectHttp) {
        if (n < 4) return ParseResult::kNeedMore;
        // The bytes 24 01 00 64 announce channel 1 with 100 bytes of payload, so the item takes
        // 104 bytes.
        size_t length = size_t(p[2]) << 8 | p[3];
        if (n < 4 + length) return ParseResult::kNeedMore;
        frame.channel = p[1];
        frame.data = p + 4;
        frame.length = uint16_t(length);
        consumed = 4 + length;
        return ParseResult::kFrame;
    }
    const char *prefix = expectHttp ? "HTTP/" : "RTSP/";
    // Compares no more bytes than have arrived: a lone "RT" may still become a reply and ends in
    // kNeedMore below, not in kMalformed.
    size_t check = n < 5 ? n : 5;
    bool isRequest = false;
    if (memcmp(p, prefix, check) != 0) {
        // Else only a request of the server: an upper-case method name, then a space.
        if (expectHttp) return ParseResult::kMalformed;
        size_t i = 0;
        while (i < n && i < 32 && ((p[i] >= 'A' && p[i] <= 'Z') || p[i] == '_')) ++i;
        // Everything so far could be the start of a method name, so the decision waits for more
        // bytes.
        if (i == n && i < 32) return ParseResult::kNeedMore;
        if (i == 0 || i >= 32 || p[i] != ' ') return ParseResult::kMalformed;
        isRequest = true;
    }
    size_t headEnd = FindHeadEnd(p, n < kMaxReplyHeadBytes ? n : kMaxReplyHeadBytes);
    // A head without its blank line in the first 16 KiB is given up, otherwise the caller would go
    // on collecting bytes without end.
    if (headEnd == 0) return n >= kMaxReplyHeadBytes ? ParseResult::kMalformed : ParseResult::kNeedMore;

    std::string head(reinterpret_cast<const char *>(p), headEnd);
    // From here on reply is overwritten even when the result is kNeedMore or kMalformed, so its
    // content counts only with kReply or kRequest.
    reply = RtspReply{};
    size_t lineStart = 0;
    bool first = true;
    while (lineStart < head.size()) {
        size_t lineEnd = head.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = head.size();
        std::string line = head.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first && isRequest) {
            // "SET_PARAMETER rtsp://... RTSP/1.0"
            first = false;
            static const char kVersion[] = " RTSP/1.0";
            // sizeof includes the terminating zero, so the shortest line accepted has 10
            // characters: the nine of the version text and one before them.
            if (line.size() < sizeof kVersion || line.compare(line.size() - (sizeof kVersion - 1), std::string::npos, kVersion) != 0)
                return ParseResult::kMalformed;
            reply.method = line.substr(0, line.find(' '));
            continue;
        }
        if (first) {
            first = false;
            // "RTSP/1.0 200 OK": version, a space, three digits, then a space or the end.
            size_t sp = line.find(' ');
            if (sp == std::string::npos || line.size() < sp + 4) return ParseResult::kMalformed;
            std::string code = line.substr(sp + 1, 3);
            unsigned long status = 0;
            if (!ParseDecimal(code, 999, status) || status < 100) return ParseResult::kMalformed;
            if (line.size() > sp + 4 && line[sp + 4] != ' ') return ParseResult::kMalformed;
            reply.status = int(status);
            continue;
        }
        if (line.empty()) break;
        if (line[0] == ' ' || line[0] == '\t') continue; // folded continuation: not used by RTSP servers
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) return ParseResult::kMalformed;
        // The split is at the first colon, so a value that is itself a URL keeps its own colons.
        reply.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    size_t bodyLength = 0;
    if (!expectHttp) {
        if (const std::string *cl = reply.Header("Content-Length")) {
            unsigned long value = 0;
            if (!ParseDecimal(*cl, kMaxReplyBodyBytes, value)) return ParseResult::kMalformed;
            bodyLength = value;
        }
    }
    // Nothing is consumed while the body is incomplete; the next call parses the same head again.
    if (n < headEnd + bodyLength) return ParseResult::kNeedMore;
    reply.body.assign(reinterpret_cast<const char *>(p + headEnd), bodyLength);
    consumed = headEnd + bodyLength;
    return isRequest ? ParseResult::kRequest : ParseResult::kReply;
}

long ReplyCSeq(const RtspReply &reply) {
    const std::string *value = reply.Header("CSeq");
    unsigned long cseq = 0;
    // The limit keeps the number within a 32-bit long, and -1 cannot be mistaken for a parsed
    // value.
    if (!value || !ParseDecimal(*value, 0x7fffffffUL, cseq)) return -1;
    return long(cseq);
}

bool ParseSessionHeader(const std::string &value, std::string &id, int &timeoutSeconds) {
    size_t semi = value.find(';');
    // Without a semicolon semi is npos and the whole value is the id. "1234; timeout=60" gives the
    // id 1234 and 60 seconds; a missing, unreadable or too large timeout stays 0.
    id = Trim(value.substr(0, semi));
    timeoutSeconds = 0;
    while (semi != std::string::npos) {
        size_t next = value.find(';', semi + 1);
        std::string param = Trim(value.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1));
        if (strncasecmp(param.c_str(), "timeout=", 8) == 0) {
            unsigned long t = 0;
            if (ParseDecimal(param.substr(8), 86400, t)) timeoutSeconds = int(t);
        }
        semi = next;
    }
    if (id.empty()) return false;
    // The id is sent back inside a header line of later requests, where a space or control
    // character would break the line.
    for (unsigned char c : id)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

bool PublicListsMethod(const std::string &publicHeader, const char *method) {
    size_t start = 0;
    while (start <= publicHeader.size()) {
        size_t comma = publicHeader.find(',', start);
        // Whole items are compared, so "SET_PARAMETER" in the list does not count as
        // "GET_PARAMETER".
        std::string item = Trim(publicHeader.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (strcasecmp(item.c_str(), method) == 0) return true;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return false;
}

} // namespace ferrocast
