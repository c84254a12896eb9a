// The recordings of a whole simulated device: each channel's file is one
// recording of that channel that began an hour before the device started
// (device time is the computer's local time). They are played back and
// downloaded by name and by time (the playback responder), and the plain
// record-file search (0x30100) finds those whose channel and time span match
// the request.
//
// Search request (80 bytes, big-endian): channel at 0, file type at 4, start
// and stop time as six u32 each at 32 and 56. Each record found (44 bytes):
// the name (32 bytes), start and stop as seconds whose UTC breakdown is the
// device time, and the recording's size (its header included).
#ifndef DEVSIM_RECORDINGS_H
#define DEVSIM_RECORDINGS_H

#include <stdio.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "DevSim.h"
#include "DevSimPlayback.h"

namespace devsim {

constexpr uint32_t kCmdFindFile = 0x30100;

class RecordingsDevice {
public:
    // Recording n + 1 of channel n + 1 is `channelFiles[n]`; `now` is the
    // device's start. Null with `*error` when a file cannot be used.
    static std::shared_ptr<RecordingsDevice> Create(const std::vector<std::string> &channelFiles, time_t now,
                                                    FILE *log, std::string *error);
    void Install(Simulator &simulator);
    // Ends every playback stream (call before the simulator stops).
    void Stop();

    // A recording as the search reports it.
    struct Entry {
        std::string name;
        int32_t channel = 0;
        int64_t start = 0;  // seconds since 2000-01-01 of device time
        uint32_t seconds = 0;
        uint32_t size = 0;
    };
private:
    // The entries of `channel` that overlap [from, to) (seconds since 2000-01-01).
    static std::vector<Entry> FindEntries(const std::vector<Entry> &entries, int32_t channel, int64_t from,
                                          int64_t to);

    RecordingsDevice() = default;
    class SearchHandler;
    std::shared_ptr<PlaybackDevice> m_playback;
    std::vector<Entry> m_entries;
};

}  // namespace devsim

#endif  // DEVSIM_RECORDINGS_H
