// Session description (SDP) as far as the client needs it, and the 40-byte stream header that
// the session announces (a=x-stream-header) or that is built from its first video media.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ferrocast {

struct SdpMedia {
    std::string type;     // "video", "audio", ...
    int payloadType = -1; // first format of the m= line
    std::string encoding; // rtpmap encoding name of that format ("H264")
    unsigned clockRate = 0;
    std::string control;
    std::string streamHeader; // a=x-stream-header value at media level
};

struct SdpSession {
    std::string control;
    std::string streamHeader; // a=x-stream-header value at session level
    std::vector<SdpMedia> media;
};

// False when the text holds no m= line.
bool ParseSdp(const std::string &text, SdpSession &out);

constexpr size_t kStreamHeaderBytes = 40;

// Fills header: the x-stream-header attribute (session level first, then the media in order)
// when one holds exactly 80 hexadecimal digits; else a header built from the first video media
// (the first media when none is video): H264/90000 -> RTP H.264, MP2P/90000 -> RTP MPEG-PS.
// Returns 0 or FERROCAST_ERR_UNKNOWN_MEDIA.
int32_t BuildStreamHeader(const SdpSession &sdp, uint8_t header[kStreamHeaderBytes]);

// Upper-case hexadecimal text of the bytes.
std::string HexUpper(const uint8_t *data, size_t length);

} // namespace ferrocast
