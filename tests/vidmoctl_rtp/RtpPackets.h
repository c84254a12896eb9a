// Cuts sample media into RTP packets the way a camera's RTSP server sends
// them: H.264 Annex B into single NAL units, STAP-A (parameter sets) and FU-A
// (large units); an MPEG-PS byte string into packets of at most 1400 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rtptest {

using Packet = std::vector<uint8_t>;

inline Packet RtpHead(uint16_t sequence, uint32_t timestamp, uint8_t payloadType, bool marker) {
    return Packet{0x80,
                  uint8_t((marker ? 0x80 : 0) | payloadType),
                  uint8_t(sequence >> 8),
                  uint8_t(sequence),
                  uint8_t(timestamp >> 24),
                  uint8_t(timestamp >> 16),
                  uint8_t(timestamp >> 8),
                  uint8_t(timestamp),
                  0x12,
                  0x34,
                  0x56,
                  0x78};
}

// The NAL units of an Annex B stream, without their start codes.
inline std::vector<std::string> SplitAnnexB(const std::string &data) {
    std::vector<std::string> units;
    size_t at = std::string::npos;
    for (size_t i = 0; i + 3 <= data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (at != std::string::npos) {
                size_t end = i;
                while (end > at && data[end - 1] == 0) --end;  // trailing zeros belong to the next start code
                units.push_back(data.substr(at, end - at));
            }
            at = i + 3;
            i += 2;
        }
    }
    if (at != std::string::npos && at < data.size()) units.push_back(data.substr(at));
    return units;
}

// H.264 packets: SPS and PPS that follow each other share one STAP-A packet,
// units above `maxPayload` bytes go out as FU-A fragments.
inline std::vector<Packet> PacketiseH264(const std::string &annexB, size_t maxPayload = 1400) {
    std::vector<Packet> packets;
    uint16_t sequence = 1000;
    uint32_t timestamp = 0;
    const std::vector<std::string> units = SplitAnnexB(annexB);
    for (size_t i = 0; i < units.size(); ++i) {
        const std::string &u = units[i];
        const uint8_t type = uint8_t(u[0]) & 0x1F;
        if (type == 7 && i + 1 < units.size() && (uint8_t(units[i + 1][0]) & 0x1F) == 8) {
            Packet p = RtpHead(sequence++, timestamp, 96, false);
            p.push_back(uint8_t((uint8_t(u[0]) & 0x60) | 24));
            for (const std::string *n : {&u, &units[i + 1]}) {
                p.push_back(uint8_t(n->size() >> 8));
                p.push_back(uint8_t(n->size()));
                p.insert(p.end(), n->begin(), n->end());
            }
            packets.push_back(p);
            ++i;
            continue;
        }
        const bool picture = type == 1 || type == 5;
        if (u.size() <= maxPayload) {
            Packet p = RtpHead(sequence++, timestamp, 96, picture);
            p.insert(p.end(), u.begin(), u.end());
            packets.push_back(p);
        } else {
            const uint8_t indicator = uint8_t((uint8_t(u[0]) & 0xE0) | 28);
            for (size_t at = 1; at < u.size();) {
                const size_t n = std::min(maxPayload - 2, u.size() - at);
                const bool first = at == 1, last = at + n == u.size();
                Packet p = RtpHead(sequence++, timestamp, 96, picture && last);
                p.push_back(indicator);
                p.push_back(uint8_t((first ? 0x80 : 0) | (last ? 0x40 : 0) | type));
                p.insert(p.end(), u.begin() + long(at), u.begin() + long(at + n));
                packets.push_back(p);
                at += n;
            }
        }
        if (picture) timestamp += 3600;
    }
    return packets;
}

inline std::vector<Packet> PacketiseBytes(const std::string &data, size_t maxPayload = 1400) {
    std::vector<Packet> packets;
    uint16_t sequence = 65530;  // wraps within the stream
    for (size_t at = 0; at < data.size(); at += maxPayload) {
        const size_t n = std::min(maxPayload, data.size() - at);
        Packet p = RtpHead(sequence++, uint32_t(at), 96, false);
        p.insert(p.end(), data.begin() + long(at), data.begin() + long(at + n));
        packets.push_back(p);
    }
    return packets;
}

}  // namespace rtptest
