/*
 * Turns a list of media files into a playback catalogue and a search index that agree with each
 * other. Create registers each file with the playback device first and then asks that device for
 * the play time and size, so an entry describes what playback will really deliver under the same
 * name. Install sets up playback and gives the search command a handler with its own copy of the
 * entries. Each search filters that copy and passes the encoded records to a responder built for
 * that one request.
 */
#include "DevSimRecordings.h"

#include <string.h>

#include "DevSimSearch.h"

namespace devsim {

namespace {

constexpr size_t kRequestLength = 80;
constexpr size_t kRecordLength = 44;
constexpr size_t kNameLength = 32;
constexpr int64_t kSecondsFrom1970To2000 = 946684800;

uint32_t GetBE32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

void PutBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}


DevTime LocalTime(time_t at) {
    struct tm local {};
    localtime_r(&at, &local);
    DevTime t;
    t.year = (uint32_t)local.tm_year + 1900;
    t.month = (uint32_t)local.tm_mon + 1;
    t.day = (uint32_t)local.tm_mday;
    t.hour = (uint32_t)local.tm_hour;
    t.minute = (uint32_t)local.tm_min;
    t.second = (uint32_t)local.tm_sec;
    return t;
}

// The 44-byte search record of a recording.
std::vector<uint8_t> SearchRecord(const RecordingsDevice::Entry &e) {
    std::vector<uint8_t> r(kRecordLength, 0);
    // A name longer than 32 bytes is cut without a terminator; a shorter one is padded by the
    // zeros already in the record.
    memcpy(r.data(), e.name.data(), std::min(e.name.size(), kNameLength));
    // Entry times count from 2000 and record times from 1970, so a start of 0 goes out as
    // 946684800.
    PutBE32(r.data() + 32, (uint32_t)(e.start + kSecondsFrom1970To2000));
    PutBE32(r.data() + 36, (uint32_t)(e.start + e.seconds + kSecondsFrom1970To2000));
    PutBE32(r.data() + 40, e.size);
    return r;
}

}  // namespace

// Answers each search with the records that match it, through a search
// responder made for that request.
class RecordingsDevice::SearchHandler : public Handler {
public:
    explicit SearchHandler(std::vector<Entry> entries) : m_entries(std::move(entries)) {}
    void OnRequest(const Request &request, Connection &connection) override {
        SearchScript script;
        // A request shorter than 80 bytes is not read at all; the responder then runs with an
        // empty record list.
        if (request.content.size() >= kRequestLength) {
            const uint8_t *c = request.content.data();
            const int32_t channel = (int32_t)GetBE32(c);
            for (const Entry &e :
                 FindEntries(m_entries, channel, DevTimeSeconds(ReadDevTime(c + 32)), DevTimeSeconds(ReadDevTime(c + 56))))
                script.records.push_back(SearchRecord(e));
        }
        SearchResponder(std::move(script)).OnRequest(request, connection);
    }

private:
    const std::vector<Entry> m_entries;  // the catalogue never changes once made
};

std::shared_ptr<RecordingsDevice> RecordingsDevice::Create(const std::vector<std::string> &channelFiles, time_t now,
                                                          FILE *log, std::string *error) {
    std::shared_ptr<RecordingsDevice> device(new RecordingsDevice());
    PlaybackConfig config;
    config.log = log;
    device->m_playback = PlaybackDevice::Create(config);
    // The hour is taken off before the breakdown into fields, so 00:30 becomes 23:30 of the day
    // before.
    const DevTime start = LocalTime(now - 3600);
    for (size_t i = 0; i < channelFiles.size(); ++i) {
        char name[64];
        snprintf(name, sizeof name, "ch%02zu_%04u%02u%02u%02u%02u%02u.ps", i + 1, start.year, start.month, start.day,
                 start.hour, start.minute, start.second);
        PlaybackRecording recording;
        recording.name = name;
        recording.channel = (int32_t)i + 1;
        recording.start = start;
        recording.file = channelFiles[i];
        // This must come before PlayTime and RecordingBytes, which look the recording up by name.
        // One unusable file gives up the whole device.
        if (!device->m_playback->AddRecording(recording, error)) return nullptr;
        Entry e;
        e.name = name;
        e.channel = recording.channel;
        e.start = DevTimeSeconds(start);
        e.seconds = device->m_playback->PlayTime(name);
        e.size = (uint32_t)device->m_playback->RecordingBytes(name).size();
        device->m_entries.push_back(std::move(e));
    }
    return device;
}

void RecordingsDevice::Install(Simulator &simulator) {
    m_playback->Install(simulator);
    simulator.SetHandler(kCmdFindFile, std::make_shared<SearchHandler>(m_entries));
}

void RecordingsDevice::Stop() { m_playback->Stop(); }

std::vector<RecordingsDevice::Entry> RecordingsDevice::FindEntries(const std::vector<Entry> &entries, int32_t channel,
                                                                   int64_t from, int64_t to) {
    // Both ends are exclusive: a recording at 1000 lasting 60 seconds is missed by a search from
    // 1060 but found by one from 1059.
    std::vector<Entry> out;
    for (const Entry &e : entries)
        if (e.channel == channel && e.start < to && e.start + e.seconds > from) out.push_back(e);
    return out;
}

}  // namespace devsim
