// Live view of a simulated device: the start commands of the three private
// link modes, the stream they start, the live link's keep-alives and PTZ
// commands, and the video-effect commands.
//
// Start (0x30000 TCP, 0x30001 UDP, 0x30002 multicast; 0x130000..0x130002 for
// the zero channel): the 8-byte request {channel, stream type} is answered with
// status 1 and {u32 40, the 40-byte stream header, u32 port offset}; then
//   - mode 0: the stream follows on the same connection, raw;
//   - mode 1: the device binds a datagram socket on its own address at port
//     P + d + 6c + 200 (P the device port, c the channel, d the port offset;
//     zero channel: + 1736), waits for the client's fore-send byte 0x55 and
//     streams raw datagrams back to its sender. The device picks d so that the
//     port is a free one; a client that binds its own side to the same port
//     must do so on another address (the device runs on 127.0.0.2 for that);
//   - mode 2: datagrams go to the IPv4 multicast group on port P + c + 600
//     (+ 664 for other stream types; zero channel + 856 / + 920), looped back
//     to this host and not beyond it.
// A datagram stream ends after its plays, when the client's side refuses it
// (mode 1), or at Stop; the device cannot see its command link close.
// The stream header is the play-control stream header for an MPEG-PS stream;
// the data are the channel's file, paced at its bitrate with absolute
// deadlines, played `loops` times (0: until the client goes away).
//
// The simulator answers the requests of one connection on one thread, so a
// mode-0 stream runs on that thread in slices of `sliceMs`: after a slice the
// link's waiting requests (keep-alives, PTZ) are read and logged, and the next
// request on the link resumes the stream. The client's keep-alive every 5000 ms
// keeps it flowing; a client that sends nothing sees the stream pause.
//
// Keep-alives 0x30006 and PTZ commands on a live link are logged with their
// bytes and never answered; PTZ commands on other connections get status 1.
// Video effects: 0x30007 {channel} -> 4 level bytes; 0x30008 {channel, 4 level
// bytes} -> status 1.
#ifndef DEVSIM_LIVE_H
#define DEVSIM_LIVE_H

#include <stdint.h>
#include <stdio.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DevSim.h"

namespace devsim {

// Device commands of the live view.
constexpr uint32_t kCmdRealPlay = 0x30000;          // + link mode 1, 2
constexpr uint32_t kCmdZeroRealPlay = 0x130000;     // + link mode 1, 2
constexpr uint32_t kCmdPreviewKeepAlive = 0x30006;
constexpr uint32_t kCmdGetVideoEffect = 0x30007;
constexpr uint32_t kCmdSetVideoEffect = 0x30008;
constexpr uint32_t kCmdPtzControl = 0x30200;
constexpr uint32_t kCmdPtzControlWithSpeed = 0x30203;
constexpr uint32_t kCmdPtzTransparent = 0x30601;

constexpr size_t kLiveHeaderSize = 40;

// One channel: the MPEG-PS file it streams and what its header announces.
struct LiveChannel {
    std::string file;
    uint16_t width = 0;             // header hints, 0 when unknown
    uint16_t height = 0;
    uint32_t frameRateMilli = 25000;
    uint32_t bitrate = 0;           // bits per second; 0: the file's size over its play time
    std::array<uint8_t, 4> videoEffect = {128, 128, 128, 128};
};

enum class LiveFault {
    None,
    Silence,  // stream `afterBytes` bytes, then send nothing (the links stay open)
    Close,    // stream `afterBytes` bytes, then close the command link
    Status30, // answer the start with status 30 (session unknown), no content
    Refuse,   // answer the start with `refusalStatus`, no content
};

struct LiveFaultPlan {
    LiveFault kind = LiveFault::None;
    uint64_t afterBytes = 0;
    uint32_t starts = 0;  // how many starts it hits; 0: every start
};

struct LiveConfig {
    std::string deviceAddress = "127.0.0.2";  // the simulator's own address (for the datagram links)
    std::string multicastGroup = "234.5.6.7";
    std::string multicastInterface;           // IPv4 text of the sending interface; empty: the kernel's choice
    uint32_t chunk = 1400;                    // bytes per send (per datagram on UDP)
    uint32_t loops = 0;                       // plays of the file per start; 0: until the client goes away
    uint32_t sliceMs = 5000;                  // mode 0: stream slice between reads of the link
    uint32_t foreSendWaitMs = 10000;          // mode 1: how long the device waits for the byte 0x55
    uint32_t refusalStatus = 23;              // unknown channel, bad request, LiveFault::Refuse
    FILE *log = nullptr;                      // one line per PTZ command, with its bytes
};

// A request on a live link that the device logs and does not answer, and the
// fore-send byte of a datagram link.
struct LiveEvent {
    enum Kind { KeepAlive, Ptz, ForeSend } kind = KeepAlive;
    uint64_t connection = 0;  // the command link (ForeSend: the start's link)
    uint32_t command = 0;
    std::vector<uint8_t> content;
    std::chrono::steady_clock::time_point when;
};

// The stream header of an MPEG-PS channel (little-endian fields).
std::array<uint8_t, kLiveHeaderSize> EncodeLiveHeader(const LiveChannel &channel);
// The span of the video presentation times of an MPEG-PS byte string (MPEG-1
// or MPEG-2 system layer), in 90 kHz ticks; 0 when fewer than two differ.
uint64_t VideoTimeSpan(const std::vector<uint8_t> &stream);

class LiveDevice : public std::enable_shared_from_this<LiveDevice> {
public:
    static std::shared_ptr<LiveDevice> Create(const LiveConfig &config = LiveConfig());
    ~LiveDevice();
    LiveDevice(const LiveDevice &) = delete;
    LiveDevice &operator=(const LiveDevice &) = delete;

    // Reads the channel's file; false with `*error` when it cannot be read or
    // is empty, or when no bitrate is given and the file has no video time span.
    bool SetChannel(int32_t channel, const LiveChannel &config, std::string *error = nullptr);
    // The zero channel (the multi-picture channel) streams this channel's file.
    void SetZeroChannel(int32_t channel);
    void SetFault(const LiveFaultPlan &plan);

    // Installs the handlers; the simulator must already run (its port is read).
    void Install(Simulator &simulator);
    // Ends every datagram stream (also done by the destructor; call before the simulator stops).
    void Stop();

    uint32_t Bitrate(int32_t channel) const;  // bits per second, 0 for no channel
    std::vector<LiveEvent> Events() const;
    bool WaitForEvents(size_t count, uint32_t timeoutMs) const;
    uint64_t BytesStreamed() const;  // stream data bytes sent so far, all links
    size_t StartCount() const;       // start requests seen

private:
    explicit LiveDevice(const LiveConfig &config);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace devsim

#endif  // DEVSIM_LIVE_H
