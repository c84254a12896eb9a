// Playback of a simulated device's recordings: a catalogue of recordings (the
// sample media as files with a channel and times), the start forms by name
// and by time, the status packets that follow the start on the same link,
// paced at the recording's bitrate, position reports, the end of all files,
// the control commands (logged, never answered) and faults.
//
// A recording as the device keeps it is its 40-byte stream header followed by
// the MPEG-PS data of its file.
//
// Start by name (0x30101 the name's bytes; 0x11610A {u32 n, n name bytes, byte
// download}; 0x30123 reverse): status 1 with {u32 recording size (header
// included), u32 total time (s), u32 total frames, u32 40, the header}; then
// status-20 packets carrying the data (the header is not sent again), a
// status-92 packet with the byte offset in the recording after every
// `positionEvery` data bytes, and a status-21 packet at the end.
// Start by time (0x30102 and 0x30124: 54 bytes {channel, start, stop, stream
// byte, download byte}; 0x3010C: 60 bytes; 0x11601A: 156 bytes; 0x116004: 192
// bytes): every recording of the channel that overlaps the range, whole, in
// time order. Status 1 with {u32 low, u32 high (bit 31 clear) of the data
// length, 16 zero bytes, u32 40}; then a status-19 packet {u32 1, u32 total
// time, u32 total frames, u32 40, header}, the data of each recording,
// status-92 packets with the data bytes sent so far (u32 low, u32 high), and
// status 21. A status packet is {u32 total length, u32 status, payload}.
//
// Controls on the playback link: 0x30107 pause, 0x30108 resume, 0x30105
// position percent (the data go on from that share of the data), 0x30103
// start from a byte offset (of the recording by name, of the data by time),
// 0x30104 stop sending, 0x30120 / 0x30125 / 0x30126 play (forward / reverse)
// from a time (the data go on from that time; in reverse the data still go
// forward), 0x30109 keep-alive, 0x30122, 0x111156 recording label. Each is
// logged with its bytes and never answered. 0x111154 on its own connection
// answers status 1 with 64 bytes: the 16-byte identifier of the request, 48
// zero bytes.
#ifndef DEVSIM_PLAYBACK_H
#define DEVSIM_PLAYBACK_H

#include <stdint.h>
#include <stdio.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdPlayBackByName = 0x30101;
constexpr uint32_t kCmdPlayBackByNameEx = 0x11610A;
constexpr uint32_t kCmdPlayBackByTime = 0x30102;
constexpr uint32_t kCmdPlayBackReverseByName = 0x30123;
constexpr uint32_t kCmdPlayBackReverseByTime = 0x30124;
constexpr uint32_t kCmdPlayBackByTimeNew = 0x3010C;
constexpr uint32_t kCmdPlayBackByTimeStream = 0x11601A;
constexpr uint32_t kCmdPlayBackByTimePcNvr = 0x116004;
constexpr uint32_t kCmdPlayBackLabelQuery = 0x111154;

// A device date-time (the six u32 of the wire).
struct DevTime {
    uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// Seconds since 2000-01-01 00:00:00 (proleptic calendar, no time zone).
int64_t DevTimeSeconds(const DevTime &t);
// The date-time of the wire at p (six big-endian u32: year, month, day, hour, minute, second).
DevTime ReadDevTime(const uint8_t *p);

struct PlaybackRecording {
    std::string name;    // the device's file name (shorter than 100 characters)
    int32_t channel = 1;
    DevTime start;       // its end is start + its play time
    std::string file;    // MPEG-PS sample file
    uint32_t frameRateMilli = 25000;
};

enum class PlaybackFault {
    None,
    Silence,          // send `afterBytes` data bytes, then nothing (the link stays open)
    StallMidPacket,   // send `afterBytes` data bytes, then the first half of a data packet and
                      // nothing more (the link stays open)
    Close,            // send `afterBytes` data bytes, then close the link
    BadHeaderLength,  // by time: a status-19 packet announcing a header of 36 bytes
    ShortPacket,      // after `afterBytes` data bytes, a packet of status 19 with 12 bytes
    UnknownStatus,    // after `afterBytes` data bytes, a packet of status 77 (then the stream goes on)
    Refuse,           // answer the start with `refusalStatus`
    Status30,         // answer the start with status 30 (session unknown)
};

struct PlaybackFaultPlan {
    PlaybackFault kind = PlaybackFault::None;
    uint64_t afterBytes = 0;
    uint32_t starts = 0;  // how many starts it hits; 0: every start
};

struct PlaybackConfig {
    uint32_t packetData = 8192;      // data bytes per status-20 packet (at most 32760)
    uint32_t positionEvery = 65536;  // data bytes between two position reports; 0: none
    uint32_t speed = 1;              // the pacing runs this many times faster than the bitrate
    uint32_t refusalStatus = 23;     // unknown recordings, bad requests, PlaybackFault::Refuse
    bool startHalted = false;        // after the start reply nothing is sent until a 0x30103
    FILE *log = nullptr;             // one line per control command, with its bytes
};

// A request on a playback link (control commands), logged and not answered;
// also the start requests and the label query.
struct PlaybackEvent {
    uint64_t connection = 0;
    uint32_t command = 0;
    std::vector<uint8_t> content;
    std::chrono::steady_clock::time_point when;
};

class PlaybackDevice : public std::enable_shared_from_this<PlaybackDevice> {
public:
    static std::shared_ptr<PlaybackDevice> Create(const PlaybackConfig &config = PlaybackConfig());
    ~PlaybackDevice();
    PlaybackDevice(const PlaybackDevice &) = delete;
    PlaybackDevice &operator=(const PlaybackDevice &) = delete;

    // Reads the recording's file; false with `*error` when it cannot be read,
    // is empty or has no video time span.
    bool AddRecording(const PlaybackRecording &recording, std::string *error = nullptr);
    // The recording as the device keeps it (header, then data); empty for an unknown name.
    std::vector<uint8_t> RecordingBytes(const std::string &name) const;
    // The 40-byte stream header of the recordings.
    std::array<uint8_t, 40> Header() const;
    // A recording's play time in seconds (rounded up), 0 for an unknown name.
    uint32_t PlayTime(const std::string &name) const;
    void SetFault(const PlaybackFaultPlan &plan);

    void Install(Simulator &simulator);
    // Ends every stream (also done by the destructor; call before the simulator stops).
    void Stop();

    std::vector<PlaybackEvent> Events() const;
    // Waits until `count` events of `command` were logged; false on time-out.
    bool WaitForCommand(uint32_t command, size_t count, uint32_t timeoutMs) const;
    // Waits until every stream started so far has ended (sent status 21, closed
    // or stopped); false on time-out.
    bool WaitForStreamsEnded(uint32_t timeoutMs) const;
    uint64_t BytesStreamed() const;  // data bytes sent, all links
    size_t StartCount() const;

private:
    explicit PlaybackDevice(const PlaybackConfig &config);
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

}  // namespace devsim

#endif  // DEVSIM_PLAYBACK_H
