/*
 * Reads a session description line by line and derives the 40-byte stream header from the result.
 * Attributes ahead of the first m= line belong to the session, later ones to the latest media, so
 * the order of the lines decides where a value lands. BuildStreamHeader works on what ParseSdp
 * stored: it tries the announced hexadecimal texts first and composes a header from encoding and
 * clock rate when none can be decoded.
 */
#include "Sdp.h"

#include "Ferrocast.h"
#include "Vidmoctl.h"

#include <cstring>
#include <strings.h>

namespace ferrocast {

namespace {

std::string TrimLine(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool DecodeHeaderHex(const std::string &text, uint8_t header[kStreamHeaderBytes]) {
    // The exact length is checked first, so both digit lookups below stay inside the text. When a
    // bad digit turns up later, the bytes before it have already been written, and header holds
    // nothing usable on false.
    if (text.size() != 2 * kStreamHeaderBytes) return false;
    for (size_t i = 0; i < kStreamHeaderBytes; ++i) {
        int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        header[i] = uint8_t(hi << 4 | lo);
    }
    return true;
}

void PutLe16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutLe32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

} // namespace

bool ParseSdp(const std::string &text, SdpSession &out) {
    out = SdpSession{};
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = TrimLine(text.substr(start, end - start));
        start = end + 1;
        if (line.size() < 2 || line[1] != '=') continue;
        std::string value = line.substr(2);
        if (line[0] == 'm') {
            SdpMedia media;
            // m=<type> <port> <proto> <fmt> ...
            size_t sp1 = value.find(' ');
            media.type = value.substr(0, sp1);
            // A missing space makes this and the following positions npos, so a short m= line
            // still adds a media, with payload type -1.
            size_t sp2 = sp1 == std::string::npos ? sp1 : value.find(' ', sp1 + 1);
            size_t sp3 = sp2 == std::string::npos ? sp2 : value.find(' ', sp2 + 1);
            if (sp3 != std::string::npos) {
                // For "video 0 RTP/AVP 96 97" sp3 is 15 and the next space is at 18, which cuts
                // out "96". Without a further space the count is huge and substr stops at the end
                // of the text.
                std::string fmt = value.substr(sp3 + 1, value.find(' ', sp3 + 1) - sp3 - 1);
                char *endp = nullptr;
                long pt = strtol(fmt.c_str(), &endp, 10);
                // RTP has seven bits for the payload type, hence the limit of 127; a format that
                // is not a plain number leaves -1.
                if (endp && *endp == '\0' && !fmt.empty() && pt >= 0 && pt <= 127) media.payloadType = int(pt);
            }
            out.media.push_back(media);
            continue;
        }
        if (line[0] != 'a') continue;
        SdpMedia *media = out.media.empty() ? nullptr : &out.media.back();
        if (strncasecmp(value.c_str(), "control:", 8) == 0) {
            (media ? media->control : out.control) = value.substr(8);
        } else if (strncasecmp(value.c_str(), "x-stream-header:", 16) == 0) {
            (media ? media->streamHeader : out.streamHeader) = value.substr(16);
        } else if (media && strncasecmp(value.c_str(), "rtpmap:", 7) == 0) {
            // a=rtpmap:<pt> <encoding>/<clock>[/<params>]
            std::string map = value.substr(7);
            char *endp = nullptr;
            long pt = strtol(map.c_str(), &endp, 10);
            // Only the map of the media's own format counts; a media without a readable format
            // has none (its payload type -1 is no format a map could name).
            if (media->payloadType < 0 || endp == map.c_str() || pt != media->payloadType || *endp != ' ') continue;
            // For "96 H264/90000" endp stands on the space, so spec is "H264/90000". strtoul stops
            // at a second slash, so parameters after the clock rate do no harm.
            std::string spec = endp + 1;
            size_t slash = spec.find('/');
            media->encoding = spec.substr(0, slash);
            media->clockRate = slash == std::string::npos ? 0 : unsigned(strtoul(spec.c_str() + slash + 1, nullptr, 10));
        }
    }
    return !out.media.empty();
}

int32_t BuildStreamHeader(const SdpSession &sdp, uint8_t header[kStreamHeaderBytes]) {
    if (DecodeHeaderHex(sdp.streamHeader, header)) return FERROCAST_ERR_NONE;
    for (const SdpMedia &m : sdp.media)
        if (DecodeHeaderHex(m.streamHeader, header)) return FERROCAST_ERR_NONE;

    const SdpMedia *video = nullptr;
    for (const SdpMedia &m : sdp.media)
        if (strcasecmp(m.type.c_str(), "video") == 0) {
            video = &m;
            break;
        }
    // Some descriptions may name no video media; the first one then has to pass the same clock and
    // encoding tests.
    if (!video && !sdp.media.empty()) video = &sdp.media.front();
    if (!video || video->clockRate != 90000) return FERROCAST_ERR_UNKNOWN_MEDIA;
    uint16_t system = 0;
    if (strcasecmp(video->encoding.c_str(), "H264") == 0)
        system = VIDMO_SYSTEM_RTP_H264;
    else if (strcasecmp(video->encoding.c_str(), "MP2P") == 0)
        system = VIDMO_SYSTEM_RTP_MPEG_PS;
    else
        return FERROCAST_ERR_UNKNOWN_MEDIA;
    // Clears what a failed decoding may have left behind; the bytes from offset 12 on stay zero.
    memset(header, 0, kStreamHeaderBytes);
    PutLe32(header + 0, VIDMO_STREAM_MAGIC);
    PutLe16(header + 4, VIDMO_STREAM_VERSION);
    PutLe16(header + 6, VIDMO_STREAM_HEADER_SIZE);
    PutLe16(header + 8, system);
    PutLe16(header + 10, VIDMO_VIDEO_H264);
    return FERROCAST_ERR_NONE;
}

std::string HexUpper(const uint8_t *data, size_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        // High half first: 0x3A becomes "3A", the digit order DecodeHeaderHex reads.
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 15]);
    }
    return out;
}

} // namespace ferrocast
