// RTSP endpoint of a simulated device: the standard RTSP server a camera runs
// beside its private protocol, written from the RTSP, RTP and SDP standards.
//
// Requests: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER, TEARDOWN (and
// SET_PARAMETER, answered like GET_PARAMETER). The device's user and password
// are checked with Digest (MD5, qop "auth" offered) or, when configured, Basic;
// a request without valid credentials gets 401 with a new challenge.
//
// Paths (those of the live-view URLs):
//   /mpeg4/chNN/main/av_stream, /mpeg4/chNN/sub/av_stream,
//   /mpeg4/chNN/streamK/av_stream (K = stream type + 1),
//   /mpeg4/ch00/zeroNN/main/av_stream (zero channel: streams channel NN's file)
// anything below a stream path (a SETUP of ".../trackID=1") names that stream.
// An unknown path or channel gets 404.
//
// DESCRIBE answers an SDP with one video media, payload type 96
// "MP2P/90000", and the attribute a=x-stream-header with the 80 hexadecimal
// digits of the play-control stream header (system format 4, RTP MPEG-PS).
// SETUP takes "RTP/AVP/TCP;interleaved=a-b" (media on the RTSP connection,
// '$' framing), "RTP/AVP;unicast;client_port=a-b" (datagrams from a socket of
// the device to the client's port a) or "RTP/AVP;multicast" (datagrams to the
// configured group, looped back to this host). The same port takes RTSP
// tunnelled over HTTP: a GET with an x-sessioncookie header opens the
// connection that carries the replies and the media (interleaved as over
// TCP), a POST with the same cookie carries the base64-encoded requests.
// PLAY streams the channel's
// MPEG-PS file as RTP (payload type 96, 90 kHz timestamps from the byte
// position at the channel's bitrate, at most `maxPayload` bytes per packet)
// paced at the bitrate with absolute deadlines, `loops` times (0: until
// TEARDOWN or the connection ends).
//
// The private-protocol side answers the RTSP-port query 0x20C04 (16-byte
// request {16, 1, 0...}) with the 60-byte reply: RTSP port at 4, RTSP port for
// another address at 6, the device IPv4 address at 8 (first octet at 11), the
// IPv6 address at 12, HTTP port for another address at 32, HTTP port at 34,
// 16-bit fields big-endian.
#ifndef DEVSIM_RTSP_H
#define DEVSIM_RTSP_H

#include <stdint.h>
#include <stdio.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DevSim.h"
#include "DevSimLive.h"

namespace devsim {

constexpr uint32_t kCmdGetRtspPort = 0x20C04;

enum class RtspAuth { None, Digest, Basic };

// Faults of the RTSP side.
struct RtspFaults {
    uint32_t describeStatus = 0;   // non-zero: DESCRIBE (after authentication) is answered with it
    uint32_t setupStatus = 0;      // the same for SETUP
    uint64_t silenceAfterPackets = 0;  // non-zero: stop sending media after that many packets (session stays)
    bool noStreamHeader = false;   // leave a=x-stream-header out of the SDP
};

struct RtspConfig {
    std::string address = "127.0.0.2";  // listen address (and the datagram sockets' address)
    std::string userName = "admin";
    std::string password = "12345";
    RtspAuth auth = RtspAuth::Digest;
    bool digestQop = true;              // Digest challenges offer qop="auth"
    std::string realm = "devsim-rtsp";
    uint32_t sessionTimeout = 60;       // seconds, in the Session header
    uint32_t maxPayload = 1400;         // RTP payload bytes per packet
    uint32_t loops = 0;                 // plays of the file per PLAY; 0: until TEARDOWN
    std::string multicastGroup = "234.5.6.8";
    uint16_t multicastPort = 0;         // 0: a free port chosen at start
    std::string multicastInterface = "127.0.0.1";
    uint32_t ssrc = 0x0DE51700;         // SSRC of the first session; later ones count up
    RtspFaults faults;
    FILE *log = nullptr;                // one line per request answered
};

// What the RTSP-port query answers (0x20C04).
struct RtspPortReply {
    uint16_t rtspPort = 0;        // 0: the RTSP endpoint's port
    uint16_t rtspPortOther = 0;   // 0: the same
    std::string ipv4;             // device IPv4 address text; empty: none
    std::array<uint8_t, 16> ipv6{};
    uint16_t httpPortOther = 0;   // 0: the RTSP endpoint's port (it takes HTTP tunnels too)
    uint16_t httpPort = 0;        // 0: the same
    uint32_t status = 1;          // another status refuses the query
};

// One request as the endpoint saw it.
struct RtspRequestRecord {
    std::string method;
    std::string uri;
    std::string userAgent;
    bool authorized = false;   // carried valid credentials
    std::string authScheme;    // "Digest", "Basic" or empty
    uint32_t status = 0;       // the status answered
};

// The login reply content of a device whose live views run over RTSP:
// `mainProtocol` and `subProtocol` are the stream-protocol bytes (0xF0 or any
// value with bits in the high nibble: RTSP), `rtspByte` is reply byte 63, which
// the client keeps as byte 55 of its device summary (bit 0x80: "supports
// RTP/RTSP"). The content is the longer login form.
std::vector<uint8_t> RtspLoginContent(const std::string &serial, uint8_t channels, uint8_t mainProtocol,
                                      uint8_t subProtocol, uint8_t rtspByte);

// The play-control stream header of an RTP MPEG-PS channel.
std::array<uint8_t, kLiveHeaderSize> EncodeRtspHeader(const LiveChannel &channel);

class RtspDevice {
public:
    explicit RtspDevice(const RtspConfig &config = RtspConfig());
    ~RtspDevice();
    RtspDevice(const RtspDevice &) = delete;
    RtspDevice &operator=(const RtspDevice &) = delete;

    // Reads the channel's MPEG-PS file; false with `*error` as LiveDevice::SetChannel.
    bool SetChannel(int32_t channel, const LiveChannel &config, std::string *error = nullptr);
    // Binds and serves; false with `*error`.
    bool Start(std::string *error = nullptr);
    // Ends every connection and stream and joins every thread.
    void Stop();
    uint16_t Port() const;
    uint16_t MulticastPort() const;

    // Installs the 0x20C04 handler on the private-protocol simulator.
    void InstallPortQuery(Simulator &simulator, const RtspPortReply &reply = RtspPortReply());

    std::vector<RtspRequestRecord> Requests() const;
    // Waits until a request of `method` was answered `count` times; false on time-out.
    bool WaitForMethod(const std::string &method, size_t count, uint32_t timeoutMs) const;
    uint64_t PacketsSent() const;
    bool WaitForPackets(uint64_t count, uint32_t timeoutMs) const;
    size_t ActiveStreams() const;  // sessions streaming now
    size_t PortQueries() const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

}  // namespace devsim

#endif  // DEVSIM_RTSP_H
