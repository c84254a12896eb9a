#include "FerrocastFuzzEntry.h"

#include "FrameStreamReference.h"
#include "FuzzCheck.h"

#include <nettle/md5.h>
#include <string.h>
#include <strings.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Auth.h"
#include "Ferrocast.h"
#include "Rtcp.h"
#include "Rtp.h"
#include "RtspMessage.h"
#include "Sdp.h"
#include "Transport.h"
#include "Url.h"

using namespace ferrocast;

namespace {

constexpr size_t npos = std::string::npos;

bool SafeText(const std::string &text) { return FuzzNoControlChars(text.data(), text.size()); }

bool StartsWithNoCase(const std::string &text, const char *prefix) {
    return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

bool ContainsNoCase(const std::string &text, const char *needle) {
    const size_t length = strlen(needle);
    for (size_t i = 0; i + length <= text.size(); ++i)
        if (strncasecmp(text.c_str() + i, needle, length) == 0) return true;
    return false;
}

bool AllOf(const std::string &text, const char *allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == npos;
}

std::string Md5Hex(const std::string &text) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, text.size(), reinterpret_cast<const uint8_t *>(text.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof digest, digest);
    std::string out;
    for (uint8_t b : digest) {
        out.push_back("0123456789abcdef"[b >> 4]);
        out.push_back("0123456789abcdef"[b & 15]);
    }
    return out;
}

// ---- reply stream ---------------------------------------------------------------------------------

// A session id that the client accepted goes into the Session header of every later request.
void CheckSessionHeader(const std::string &value) {
    std::string id;
    int timeout = -1;
    if (!ParseSessionHeader(value, id, timeout)) return;
    FUZZ_CHECK(!id.empty() && value.find(id) != npos);
    for (unsigned char c : id) FUZZ_CHECK(c > 0x20 && c != 0x7F && c != ';');
    FUZZ_CHECK(timeout >= 0 && timeout <= 86400);
}

void CheckFrame(const uint8_t *p, size_t consumed, const InterleavedFrame &frame) {
    FUZZ_CHECK(consumed >= 4 && p[0] == '$');
    FUZZ_CHECK(frame.channel == p[1] && frame.length == (p[2] << 8 | p[3]));
    FUZZ_CHECK(frame.data == p + 4 && consumed == 4u + frame.length);
}

// A reply or a request of the server that took the first `consumed` bytes at p.
void CheckMessage(const uint8_t *p, size_t consumed, const RtspReply &reply, bool request, bool http) {
    const std::string &body = reply.body;
    FUZZ_CHECK(body.size() <= consumed && body.size() <= kMaxReplyBodyBytes);
    const size_t head = consumed - body.size();
    FUZZ_CHECK(head >= 5 && head <= kMaxReplyHeadBytes);
    FUZZ_CHECK(memcmp(body.data(), p + head, body.size()) == 0);
    // The head ends with its empty line.
    FUZZ_CHECK(p[head - 1] == '\n' && (p[head - 2] == '\n' || (p[head - 2] == '\r' && p[head - 3] == '\n')));
    if (request) {
        const std::string &method = reply.method;
        FUZZ_CHECK(!http && reply.status == 0 && AllOf(method, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_") && method.size() < 32);
        FUZZ_CHECK(memcmp(p, method.data(), method.size()) == 0 && p[method.size()] == ' ');
    } else {
        FUZZ_CHECK(memcmp(p, http ? "HTTP/" : "RTSP/", 5) == 0 && reply.method.empty());
        // The status is the three digits after the first space.
        const auto *space = static_cast<const uint8_t *>(memchr(p, ' ', head));
        FUZZ_CHECK(space && space + 4 <= p + head);
        FUZZ_CHECK(reply.status >= 100 && reply.status == (space[1] - '0') * 100 + (space[2] - '0') * 10 + (space[3] - '0'));
    }
    if (http) {
        FUZZ_CHECK(body.empty());
    } else if (!body.empty()) {
        const std::string *length = reply.Header("Content-Length");
        FUZZ_CHECK(length && AllOf(*length, "0123456789") && strtoul(length->c_str(), nullptr, 10) == body.size());
    }
    for (const auto &h : reply.headers)
        FUZZ_CHECK(h.first.find(':') == npos && h.first.find('\n') == npos && h.second.find('\n') == npos);
    const long cseq = ReplyCSeq(reply);
    FUZZ_CHECK(cseq >= -1 && cseq <= 0x7FFFFFFF);
    if (const std::string *session = reply.Header("Session")) CheckSessionHeader(*session);
}

// ---- Transport ------------------------------------------------------------------------------------

// A port pair as read: none (both 0) or both within 1..65535; a lone port names RTCP as the next.
void CheckPorts(const std::string &text, int rtp, int rtcp) {
    if (rtp == 0) {
        FUZZ_CHECK(rtcp == 0);
        return;
    }
    FUZZ_CHECK(rtp >= 1 && rtp <= 65535 && rtcp >= 1 && rtcp <= 65535);
    FUZZ_CHECK(rtcp == rtp + 1 || text.find('-') != npos);
}

void CheckTransport(const std::string &text, const TransportReply &t) {
    const size_t first = text.find_first_not_of(" \t");
    FUZZ_CHECK(first != npos && StartsWithNoCase(text.substr(first), "RTP/AVP"));
    if (t.interleaved) {
        FUZZ_CHECK(t.channelRtp >= 0 && t.channelRtp <= 255 && t.channelRtcp >= 0 && t.channelRtcp <= 255);
        FUZZ_CHECK(ContainsNoCase(text, "interleaved="));
    } else {
        FUZZ_CHECK(t.channelRtp == -1 && t.channelRtcp == -1);
    }
    CheckPorts(text, t.port, t.portRtcp);
    CheckPorts(text, t.serverPort, t.serverPortRtcp);
    FUZZ_CHECK(!t.hasSsrc || ContainsNoCase(text, "ssrc="));
    FUZZ_CHECK(!t.multicast || ContainsNoCase(text, "multicast"));
    for (const std::string *address : {&t.destination, &t.source})
        FUZZ_CHECK(address->find(';') == npos && address->find(',') == npos);
}

// Values drawn from the input, written as a server writes them, read back.
void CheckTransportRoundTrip(const uint8_t *data, size_t size) {
    if (size < 8) return;
    const unsigned port = data[0] << 8 | data[1], port2 = data[2] << 8 | data[3];
    const unsigned channel = data[4];
    const uint32_t ssrc = uint32_t(data[4]) << 24 | uint32_t(data[5]) << 16 | uint32_t(data[6]) << 8 | data[7];
    TransportReply t;

    bool ok = ParseTransport("RTP/AVP;multicast;destination=239.255.42.17;port=" + std::to_string(port) + ";ttl=1", t);
    FUZZ_CHECK(ok == (port >= 1 && port <= 65534));
    FUZZ_CHECK(!ok || (t.multicast && t.destination == "239.255.42.17" && unsigned(t.port) == port &&
                       unsigned(t.portRtcp) == port + 1));

    ok = ParseTransport("RTP/AVP;unicast;client_port=50000-50001;server_port=" + std::to_string(port) + "-" +
                            std::to_string(port2),
                        t);
    FUZZ_CHECK(ok == (port >= 1 && port2 >= 1));
    FUZZ_CHECK(!ok || (unsigned(t.serverPort) == port && unsigned(t.serverPortRtcp) == port2));

    ok = ParseTransport("RTP/AVP/TCP;unicast;interleaved=" + std::to_string(channel), t);
    FUZZ_CHECK(ok == (channel <= 254));
    FUZZ_CHECK(!ok || (t.interleaved && unsigned(t.channelRtp) == channel && unsigned(t.channelRtcp) == channel + 1));

    char hex[16];
    for (const char *format : {"%08X", "%x"}) {
        snprintf(hex, sizeof hex, format, ssrc);
        ok = ParseTransport(std::string("RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=") + hex, t);
        FUZZ_CHECK(ok && t.hasSsrc && t.ssrc == ssrc);
        FUZZ_CHECK(!ParseTransport(std::string("RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=-") + hex, t));
        FUZZ_CHECK(!ParseTransport(std::string("RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=+") + hex, t));
    }
}

// ---- authentication -------------------------------------------------------------------------------

struct Credentials {
    const char *user, *password, *base64;
};

const Credentials kCredentials[] = {
    {"operator", "pa55:word", "b3BlcmF0b3I6cGE1NTp3b3Jk"},
    {"us\"er\\", "pw", "dXMiZXJcOnB3"},
    {"admin", "", "YWRtaW46"},
};

// Parameters of a Digest Authorization value: name=value or name="quoted", separated by ", ".
// False when it does not read cleanly that way (an open quote, a stray character).
bool ReadDigest(const std::string &text, std::vector<std::pair<std::string, std::string>> &params) {
    if (text.rfind("Digest ", 0) != 0) return false;
    size_t i = 7;
    for (;;) {
        const size_t eq = text.find('=', i);
        if (eq == npos) return false;
        std::string name = text.substr(i, eq - i);
        if (!AllOf(name, "abcdefghijklmnopqrstuvwxyz")) return false;
        i = eq + 1;
        std::string value;
        if (i < text.size() && text[i] == '"') {
            for (++i;;) {
                if (i >= text.size()) return false;
                char c = text[i++];
                if (c == '"') break;
                if (c == '\\') {
                    if (i >= text.size()) return false;
                    c = text[i++];
                }
                value.push_back(c);
            }
        } else {
            const size_t comma = text.find(',', i);
            value = text.substr(i, comma == npos ? npos : comma - i);
            i = comma == npos ? text.size() : comma;
            if (value.find_first_of("\" ") != npos) return false;
        }
        params.emplace_back(name, value);
        if (i == text.size()) return true;
        if (text.compare(i, 2, ", ") != 0) return false;
        i += 2;
    }
}

// One Authorization value: a header line of its own, Basic with the credentials, or Digest with
// exactly the parameters of a response and a response that matches what it echoes.
void CheckAuthorization(const std::string &text, const Credentials &who, const std::string &uri, uint32_t count) {
    FUZZ_CHECK(SafeText(text));
    if (text.rfind("Basic ", 0) == 0) {
        FUZZ_CHECK(text == std::string("Basic ") + who.base64);
        return;
    }
    std::vector<std::pair<std::string, std::string>> list;
    FUZZ_CHECK(ReadDigest(text, list));
    std::set<std::string> names;
    for (const auto &p : list) FUZZ_CHECK(names.insert(p.first).second); // each at most once
    static const std::set<std::string> kKnown = {"username", "realm", "nonce",  "uri",    "response",
                                                 "qop",      "nc",    "cnonce", "opaque", "algorithm"};
    for (const std::string &name : names) FUZZ_CHECK(kKnown.count(name) == 1);
    auto param = [&](const char *name) {
        for (const auto &p : list)
            if (p.first == name) return p.second;
        return std::string();
    };
    FUZZ_CHECK(param("username") == who.user && param("uri") == uri && !param("nonce").empty());
    FUZZ_CHECK(!names.count("algorithm") || param("algorithm") == "MD5");
    const std::string ha1 = Md5Hex(std::string(who.user) + ":" + param("realm") + ":" + who.password);
    const std::string ha2 = Md5Hex("DESCRIBE:" + uri);
    if (names.count("qop")) {
        char nc[9];
        snprintf(nc, sizeof nc, "%08x", count);
        FUZZ_CHECK(param("qop") == "auth" && param("nc") == nc && param("cnonce").size() == 16);
        FUZZ_CHECK(param("response") ==
                   Md5Hex(ha1 + ":" + param("nonce") + ":" + nc + ":" + param("cnonce") + ":auth:" + ha2));
    } else {
        FUZZ_CHECK(!names.count("nc") && !names.count("cnonce"));
        FUZZ_CHECK(param("response") == Md5Hex(ha1 + ":" + param("nonce") + ":" + ha2));
    }
}

} // namespace

int FerroReplyFuzzOne(const uint8_t *data, size_t size) {
    // The parser takes a writable buffer (frames are rewritten in place later): a copy of exactly
    // the input's size, so that a read past its end is seen.
    std::vector<uint8_t> buffer(data, data + size);
    // The RTSP connection: items one after another, as the session reads them.
    size_t offset = 0;
    while (offset < size) {
        RtspReply reply;
        InterleavedFrame frame;
        size_t consumed = 0;
        uint8_t *p = buffer.data() + offset;
        const size_t n = size - offset;
        const ParseResult r = ParseIncoming(p, n, consumed, reply, frame);
        if (r == ParseResult::kNeedMore) {
            // The receive buffer keeps this much room: a longer wait could never end.
            FUZZ_CHECK(n < kMaxReplyHeadBytes + kMaxReplyBodyBytes);
            break;
        }
        if (r == ParseResult::kMalformed) break;
        FUZZ_CHECK(consumed > 0 && consumed <= n);
        if (r == ParseResult::kFrame)
            CheckFrame(p, consumed, frame);
        else
            CheckMessage(p, consumed, reply, r == ParseResult::kRequest, false);
        offset += consumed;
    }
    // The same bytes as the reply to a tunnel's GET.
    RtspReply reply;
    InterleavedFrame frame;
    size_t consumed = 0;
    const ParseResult r = ParseIncoming(buffer.data(), size, consumed, reply, frame, true);
    FUZZ_CHECK(r != ParseResult::kFrame && r != ParseResult::kRequest);
    if (r == ParseResult::kNeedMore) FUZZ_CHECK(size < kMaxReplyHeadBytes);
    if (r == ParseResult::kReply) {
        FUZZ_CHECK(consumed > 0 && consumed <= size);
        CheckMessage(buffer.data(), consumed, reply, false, true);
    }
    return 0;
}

int FerroHeaderFuzzOne(const uint8_t *data, size_t size) {
    const std::string value(reinterpret_cast<const char *>(data), size);
    CheckSessionHeader(value);

    RtspReply reply;
    reply.headers.emplace_back("CSeq", value);
    const long cseq = ReplyCSeq(reply);
    FUZZ_CHECK(cseq >= -1 && cseq <= 0x7FFFFFFF);
    FUZZ_CHECK(cseq == -1 || (AllOf(value, "0123456789") && strtoul(value.c_str(), nullptr, 10) == (unsigned long)cseq));

    if (PublicListsMethod(value, "GET_PARAMETER")) FUZZ_CHECK(ContainsNoCase(value, "GET_PARAMETER"));

    // Content-Base or Content-Location: the base of the request URIs of SETUP and PLAY.
    const std::string requestUri = "rtsp://127.0.0.1:554/live";
    const std::string location = "rtsp://127.0.0.1:554/other/";
    for (const std::string &base : {DescriptionBase(&value, nullptr, requestUri), DescriptionBase(nullptr, &value, requestUri),
                                    DescriptionBase(&value, &location, requestUri)}) {
        FUZZ_CHECK(SafeText(base) && StartsWithNoCase(base, "rtsp://"));
        FUZZ_CHECK(base == value || base == requestUri);
    }

    RtspUrl url;
    if (ParseRtspUrl(value, url)) {
        FUZZ_CHECK(!url.host.empty() && url.port >= 1 && !url.path.empty() && url.path[0] == '/');
        for (unsigned char c : url.requestUri) FUZZ_CHECK(c > 0x20 && c != 0x7F);
        FUZZ_CHECK(StartsWithNoCase(url.requestUri, "rtsp://"));
        // User information never goes into a request line.
        const std::string authority = url.requestUri.substr(7, url.requestUri.find('/', 7) - 7);
        FUZZ_CHECK(authority.find('@') == npos);
        FUZZ_CHECK(url.requestUri.size() >= url.path.size() &&
                   url.requestUri.compare(url.requestUri.size() - url.path.size(), npos, url.path) == 0);
    }
    return 0;
}

int FerroTransportFuzzOne(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    TransportReply t;
    if (ParseTransport(text, t)) CheckTransport(text, t);
    CheckTransportRoundTrip(data, size);
    return 0;
}

int FerroAuthFuzzOne(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the credentials; then lines: the request URI (one the session could
    // send: without control characters), then WWW-Authenticate values.
    const Credentials &who = kCredentials[data[0] % (sizeof kCredentials / sizeof kCredentials[0])];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    std::vector<std::string> lines;
    for (size_t start = 0; start <= text.size() && lines.size() < 5;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == npos ? npos : end - start));
        if (end == npos) break;
        start = end + 1;
    }
    std::string uri = lines.front();
    if (uri.empty() || !SafeText(uri)) uri = "rtsp://127.0.0.1:554/live/trackID=1";
    const std::vector<std::string> challenges(lines.begin() + 1, lines.end());
    Authenticator auth;
    FUZZ_CHECK(auth.SetCredentials(who.base64) && auth.HasCredentials());
    bool stale = false;
    if (!auth.TakeChallenge(challenges, stale)) {
        FUZZ_CHECK(!auth.Active() && auth.Authorization("DESCRIBE", uri).empty());
        return 0;
    }
    FUZZ_CHECK(!stale || ContainsNoCase(text, "stale"));
    for (uint32_t count = 1; count <= 2; ++count) CheckAuthorization(auth.Authorization("DESCRIBE", uri), who, uri, count);
    return 0;
}

int FerroSdpFuzzOne(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    SdpSession sdp;
    const bool ok = ParseSdp(text, sdp);
    FUZZ_CHECK(ok == !sdp.media.empty());
    // One media for every line that starts with "m=".
    size_t lines = text.rfind("m=", 0) == 0 ? 1 : 0;
    for (size_t at = text.find("\nm="); at != npos; at = text.find("\nm=", at + 1)) ++lines;
    FUZZ_CHECK(sdp.media.size() == lines);
    for (const SdpMedia &m : sdp.media) {
        FUZZ_CHECK(m.payloadType >= -1 && m.payloadType <= 127);
        // An rtpmap names the encoding of the media's own format.
        FUZZ_CHECK(m.encoding.empty() || m.payloadType >= 0);
        FUZZ_CHECK(m.control.find('\n') == npos && m.streamHeader.find('\n') == npos);
    }
    if (!ok) return 0;

    uint8_t header[kStreamHeaderBytes];
    const int32_t error = BuildStreamHeader(sdp, header);
    FUZZ_CHECK(error == FERROCAST_ERR_NONE || error == FERROCAST_ERR_UNKNOWN_MEDIA);
    if (error == FERROCAST_ERR_NONE) FUZZ_CHECK(AllOf(HexUpper(header, sizeof header), "0123456789ABCDEF"));

    // The request URIs of SETUP (media it sets up) and PLAY.
    const std::string base = "rtsp://127.0.0.1:554/live/ch1/";
    for (size_t i = 0; i < sdp.media.size() && i < 8; ++i) {
        std::string uri;
        if (MediaControlUri(base, sdp.media[i].control, uri)) FUZZ_CHECK(SafeText(uri) && !uri.empty());
    }
    const std::string play = SessionControlUri(base, sdp.control);
    FUZZ_CHECK(SafeText(play) && !play.empty());
    return 0;
}

int FerroRtcpFuzzOne(const uint8_t *data, size_t size) {
    const long at = FindRtcpBye(data, size);
    if (at < 0) {
        FUZZ_CHECK(at == -1);
        return 0;
    }
    const size_t pos = size_t(at);
    FUZZ_CHECK(pos % 4 == 0 && pos + 4 <= size && (data[pos] >> 6) == 2 && data[pos + 1] == 203);
    // The BYE part lies whole within the packet.
    FUZZ_CHECK(pos + 4 + 4 * (size_t(data[pos + 2]) << 8 | data[pos + 3]) <= size);
    return 0;
}

namespace {

// One packet through the intake: taken or not, its SSRC, and the frame it becomes in the
// framed TCP kind, the packet copied behind 4 bytes of room at the end of an area so that a
// write or read past either end shows.
void CheckRtpIntake(const uint8_t *packet, size_t size) {
    const bool rtp = size >= 12 && (packet[0] >> 6) == 2;
    FUZZ_CHECK(IsRtpPacket(packet, size) == rtp);
    if (!rtp) return;
    FUZZ_CHECK(RtpSsrc(packet) == (uint32_t(packet[8]) << 24 | uint32_t(packet[9]) << 16 |
                                   uint32_t(packet[10]) << 8 | packet[11]));
    static std::vector<uint8_t> area;
    if (area.size() < size + 4) area.resize(size + 4);
    uint8_t *frame = area.data() + area.size() - (size + 4);
    memset(frame, 0xA5, 4);
    memcpy(frame + 4, packet, size);
    const uint32_t total = RtpToFrame(frame + 4, size);
    if (size + 4 > 0xffff) {
        // Too long for a frame: nothing written.
        FUZZ_CHECK(total == 0 && frame[0] == 0xA5 && frame[3] == 0xA5 && memcmp(frame + 4, packet, size) == 0);
        return;
    }
    FUZZ_CHECK(total == size + 4);
    // A head the stream input takes, of the frame's whole length, with the packet's bytes
    // around the marker unchanged.
    FUZZ_CHECK(fuzzref::IsFrameHead(frame) && (frame[2] | size_t(frame[3]) << 8) == total);
    FUZZ_CHECK(memcmp(frame + 4, packet, 8) == 0 && memcmp(frame + 16, packet + 12, size - 12) == 0);
}

} // namespace

// The input is one datagram (or interleaved frame) as received. A packet whose CSRC count is 15
// is also taken in padded with zero bytes to the two lengths around the largest a frame holds.
int FerroRtpFuzzOne(const uint8_t *data, size_t size) {
    CheckRtpIntake(data, size);
    if (size >= 12 && size <= 0xffff - 4 && (data[0] & 0x0F) == 0x0F) {
        static std::vector<uint8_t> padded;
        for (size_t length : {size_t(0xffff - 4), size_t(0xffff - 3)}) {
            padded.assign(length, 0);
            memcpy(padded.data(), data, size);
            CheckRtpIntake(padded.data(), length);
        }
    }
    return 0;
}
