// Playback of a simulated device: catalogue, start answers, paced status
// packets on the playback link, logged control commands and faults.
#include "DevSimPlayback.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "DevSimLive.h"

namespace devsim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kStatusOk = 1;
constexpr uint32_t kStatusSessionUnknown = 30;
constexpr uint32_t kHeaderSize = 40;
// With the 8 bytes of length and status in front, a full packet is 32768 bytes.
constexpr uint32_t kMaxPacketData = 32760;

enum : uint32_t {
    kCtrlStart = 0x30103,
    kCtrlStop = 0x30104,
    kCtrlPosition = 0x30105,
    kCtrlPause = 0x30107,
    kCtrlResume = 0x30108,
    kCtrlKeepAlive = 0x30109,
    kCtrlPlayFromTime = 0x30120,
    kCtrl24 = 0x30122,
    kCtrlForwardFromTime = 0x30125,
    kCtrlReverseFromTime = 0x30126,
    kCtrlLabelInsert = 0x111156,
};

enum : uint32_t { kPacketHeader = 19, kPacketData = 20, kPacketEnd = 21, kPacketPosition = 92 };

uint32_t GetBE32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
void PutBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
void AppendBE32(std::vector<uint8_t> &out, uint32_t v) {
    uint8_t b[4];
    PutBE32(b, v);
    out.insert(out.end(), b, b + 4);
}

// send may take only a part, so the loop goes on with the rest, and an interrupted call is
// repeated. MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE that would
// end the process.
bool SendAll(int fd, const uint8_t *p, size_t n) {
    while (n > 0) {
        const ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= (size_t)r;
    }
    return true;
}

}  // namespace

// Puts times on one scale of seconds, so that starts, ends and seek targets can be compared and
// subtracted. No time zone is applied.
int64_t DevTimeSeconds(const DevTime &t) {
    // Days from civil (Howard Hinnant's algorithm), counted from 2000-03-01.
    const int64_t y = (int64_t)t.year - (t.month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t m = t.month;
    // The year begins in March here, which puts the leap day at its end. For 2000-01-01, y is
    // 1999, era 4, yoe 399, doy 306 and doe 146037; 4 * 146097 + 146037 is 730425, so the result
    // is 0.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + (int64_t)t.day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 730425;  // 2000-01-01 is day 0
    return days * 86400 + (int64_t)t.hour * 3600 + (int64_t)t.minute * 60 + (int64_t)t.second;
}

// Reads six big-endian words, so the caller must have checked that 24 bytes are there.
DevTime ReadDevTime(const uint8_t *p) {
    DevTime t;
    t.year = GetBE32(p);
    t.month = GetBE32(p + 4);
    t.day = GetBE32(p + 8);
    t.hour = GetBE32(p + 12);
    t.minute = GetBE32(p + 16);
    t.second = GetBE32(p + 20);
    return t;
}

// The state behind PlaybackDevice, shared with the installed handler and the stream threads, so it
// outlives the device while one of them still holds it. Two kinds of lock exist: the device's and
// each stream's. Where both are held, the device's is taken first; the other order could deadlock
// with Run's end or WaitForStreamsEnded.
struct PlaybackDevice::Impl : std::enable_shared_from_this<PlaybackDevice::Impl> {
    struct Recording {
        PlaybackRecording config;
        // Shared and constant: streams copy the Recording but not the file's bytes, and read them
        // without a lock.
        std::shared_ptr<const std::vector<uint8_t>> data;
        uint32_t bitrate = 1;  // bits per second
        uint32_t seconds = 0;  // play time, rounded up
        uint32_t frames = 0;
        int64_t startSeconds = 0;
    };

    // One playback link: the data it sends and what the controls ask of it.
    struct Stream {
        std::vector<Recording> recordings;
        bool byName = true;
        // Owned by the stream: Run closes it and sets it to -1 under the stream's lock.
        int fd = -1;
        PlaybackFault fault = PlaybackFault::None;
        uint64_t afterBytes = 0;
        std::mutex lock;
        std::condition_variable cv;
        bool paused = false;
        bool halted = false;  // 0x30104 until 0x30103
        bool seek = false;
        // Offset into the data of all the stream's recordings laid end to end, without the 40-byte
        // header.
        uint64_t seekTo = 0;
        bool stopping = false;
        bool ended = false;
        std::thread thread;
    };

    PlaybackConfig config;
    mutable std::mutex lock;
    mutable std::condition_variable eventCv;
    std::vector<Recording> recordings;
    PlaybackFaultPlan fault;
    uint32_t faultHits = 0;
    std::vector<PlaybackEvent> events;
    // The newest stream of each connection, for finding the target of a control command.
    std::map<uint64_t, std::shared_ptr<Stream>> streams;
    // Keeps every started stream until Stop joins its thread, also when a later start on the same
    // connection has replaced it in the map.
    std::list<std::shared_ptr<Stream>> all;
    size_t starts = 0;
    // Atomic because stream threads add to it without the device's lock.
    std::atomic<uint64_t> streamed{0};
    bool stopped = false;

    void AddEvent(const Request &request) {
        PlaybackEvent e;
        e.connection = request.connection;
        e.command = request.command;
        e.content = request.content;
        e.when = Clock::now();
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(std::move(e));
        eventCv.notify_all();
    }

    static Reply Status(uint32_t status) {
        Reply r;
        r.status = status;
        return r;
    }

    // Takes no lock itself: Header and RecordingBytes call it with the device's lock held, and
    // std::mutex must not be locked twice by one thread. The frame rate is the first recording's,
    // or 25000 when there is none.
    std::array<uint8_t, 40> HeaderBytes() const {
        LiveChannel channel;
        channel.width = 512;
        channel.height = 512;
        channel.frameRateMilli = recordings.empty() ? 25000 : recordings.front().config.frameRateMilli;
        return EncodeLiveHeader(channel);
    }

    void OnRequest(const Request &request, Connection &connection);
    void OnStart(const Request &request, Connection &connection);
    void OnControl(const Request &request);
    void Run(std::shared_ptr<Stream> stream);
    void LogControl(const Request &request);
};

void PlaybackDevice::Impl::OnRequest(const Request &request, Connection &connection) {
    switch (request.command) {
        case kCmdPlayBackByName:
        case kCmdPlayBackByNameEx:
        case kCmdPlayBackReverseByName:
        case kCmdPlayBackByTime:
        case kCmdPlayBackReverseByTime:
        case kCmdPlayBackByTimeNew:
        case kCmdPlayBackByTimeStream:
        case kCmdPlayBackByTimePcNvr:
            // Recorded before the answer, so a client whose start has returned finds its event
            // already there.
            AddEvent(request);
            OnStart(request, connection);
            return;
        case kCmdPlayBackLabelQuery: {
            AddEvent(request);
            Reply reply;
            // The answer is 64 bytes: the first 16 of the query, then zeros. A query of fewer than
            // 16 bytes gets the refusal status.
            reply.content.assign(64, 0);
            if (request.content.size() >= 16)
                std::copy(request.content.begin(), request.content.begin() + 16, reply.content.begin());
            else
                reply.status = config.refusalStatus;
            connection.SendReply(reply);
            return;
        }
        // Control commands are recorded, logged and applied to the stream, but this handler sends
        // no answer to them.
        default:
            AddEvent(request);
            LogControl(request);
            OnControl(request);
            return;
    }
}

void PlaybackDevice::Impl::LogControl(const Request &request) {
    if (!config.log) return;
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (uint8_t b : request.content) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    // Two digits for each byte, so 0x0A 0xFF prints as 0AFF; an empty content prints as a dash to
    // keep the field visible.
    fprintf(config.log, "devsim: playback conn=%llu cmd=%#x content=%s\n", (unsigned long long)request.connection,
            request.command, hex.empty() ? "-" : hex.c_str());
    fflush(config.log);
}

// Reads the request, picks the recordings and the fault, answers, and then gives the link to a new
// thread running Run. A malformed request is not answered separately: it leaves the list of
// recordings empty and so ends in the refusal.
void PlaybackDevice::Impl::OnStart(const Request &request, Connection &connection) {
    const uint32_t c = request.command;
    const std::vector<uint8_t> &b = request.content;
    const bool byName = c == kCmdPlayBackByName || c == kCmdPlayBackByNameEx || c == kCmdPlayBackReverseByName;
    std::string name;
    int32_t channel = -1;
    DevTime from, to;
    bool valid = true;
    if (c == kCmdPlayBackByNameEx) {
        // The body is a 4-byte name length, the name and one more byte, so a 9-byte name needs
        // exactly 14 bytes. UINT32_MAX marks a body too short to hold the length.
        const uint32_t n = b.size() >= 4 ? GetBE32(b.data()) : UINT32_MAX;
        valid = n != UINT32_MAX && b.size() == 5 + (size_t)n;
        if (valid) name.assign(b.begin() + 4, b.begin() + 4 + n);
    } else if (byName) {
        name.assign(b.begin(), b.end());
    } else {
        // Offsets of the channel, the start time and the stop time, and the exact body size; the
        // defaults serve the two commands not named below. The size check covers each read, as a
        // time takes 24 bytes.
        size_t ch = 0, st = 4, sp = 28, want = 54;
        if (c == kCmdPlayBackByTimeNew) want = 60;
        if (c == kCmdPlayBackByTimeStream) want = 156, ch = 40, st = 76, sp = 100;
        if (c == kCmdPlayBackByTimePcNvr) want = 192, ch = 140, st = 144, sp = 168;
        valid = b.size() == want;
        if (valid) {
            channel = (int32_t)GetBE32(&b[ch]);
            from = ReadDevTime(&b[st]);
            to = ReadDevTime(&b[sp]);
        }
    }

    auto stream = std::make_shared<Stream>();
    stream->byName = byName;
    stream->halted = config.startHalted;
    PlaybackFault hit = PlaybackFault::None;
    {
        std::lock_guard<std::mutex> guard(lock);
        ++starts;
        // A plan with starts 0 hits every start; otherwise only the first ones after SetFault.
        // Starts that would be refused anyway use up hits as well.
        if (fault.kind != PlaybackFault::None && (fault.starts == 0 || faultHits < fault.starts)) {
            ++faultHits;
            hit = fault.kind;
            stream->afterBytes = fault.afterBytes;
        }
        if (valid && byName) {
            for (const Recording &r : recordings)
                if (r.config.name == name) stream->recordings.push_back(r);
        } else if (valid) {
            const int64_t a = DevTimeSeconds(from), z = DevTimeSeconds(to);
            // Takes recordings that overlap the asked span, ends excluded: one from second 100 to
            // 160 matches 150..200 but not 160..200. A match is taken whole, not cut to the span.
            for (const Recording &r : recordings)
                if (r.config.channel == channel && r.startSeconds < z && r.startSeconds + r.seconds > a)
                    stream->recordings.push_back(r);
            // Time order matters beyond the playing order: a seek by time in OnControl walks the
            // list and stops at the first recording that ends after the wanted time.
            std::sort(stream->recordings.begin(), stream->recordings.end(),
                      [](const Recording &x, const Recording &y) { return x.startSeconds < y.startSeconds; });
        }
    }
    stream->fault = hit;
    if (hit == PlaybackFault::Status30) {
        connection.SendReply(Status(kStatusSessionUnknown));
        return;
    }
    if (hit == PlaybackFault::Refuse || stream->recordings.empty()) {
        connection.SendReply(Status(config.refusalStatus));
        return;
    }
    const auto header = HeaderBytes();
    Reply reply;
    uint64_t dataLength = 0;
    uint32_t seconds = 0, frames = 0;
    for (const Recording &r : stream->recordings) {
        dataLength += r.data->size();
        seconds += r.seconds;
        frames += r.frames;
    }
    if (byName) {
        // By name the header travels in the answer and counts in the length, so 1000 data bytes
        // are reported as 1040.
        AppendBE32(reply.content, (uint32_t)(kHeaderSize + dataLength));
        AppendBE32(reply.content, seconds);
        AppendBE32(reply.content, frames);
        AppendBE32(reply.content, kHeaderSize);
        reply.content.insert(reply.content.end(), header.begin(), header.end());
    } else {
        // By time the length covers the data alone, low word first: 0x100000005 goes out as 5,
        // then 1. The header itself follows as the first packet from Run.
        AppendBE32(reply.content, (uint32_t)dataLength);
        AppendBE32(reply.content, (uint32_t)(dataLength >> 32) & 0x7FFFFFFFu);
        reply.content.insert(reply.content.end(), 16, 0);
        AppendBE32(reply.content, kHeaderSize);
    }
    // The answer must be out before the thread starts, since both write to the same link and a
    // packet could otherwise come first.
    if (!connection.SendReply(reply)) return;
    stream->fd = connection.DuplicateSocket();
    if (stream->fd < 0) return;
    std::lock_guard<std::mutex> guard(lock);
    // Stop has already taken its list of streams, so a thread started now would never be joined.
    // The descriptor has no other owner yet and is closed here.
    if (stopped) {
        close(stream->fd);
        return;
    }
    streams[request.connection] = stream;
    all.push_back(stream);
    auto self = shared_from_this();
    // Started under the device's lock, so Stop cannot find the stream in the list before its
    // thread member is set. The captured self keeps the state alive for Run.
    stream->thread = std::thread([self, stream] { self->Run(stream); });
}

// Only sets what the stream should do and wakes its thread; Run carries it out between packets. A
// command on a connection without a stream has no effect here, and a body under 4 bytes counts as
// value 0.
void PlaybackDevice::Impl::OnControl(const Request &request) {
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = streams.find(request.connection);
        if (it != streams.end()) stream = it->second;
    }
    if (!stream) return;
    const std::vector<uint8_t> &b = request.content;
    const uint32_t value = b.size() >= 4 ? GetBE32(b.data()) : 0;
    uint64_t total = 0;
    for (const Recording &r : stream->recordings) total += r.data->size();
    std::lock_guard<std::mutex> guard(stream->lock);
    switch (request.command) {
        case kCtrlPause: stream->paused = true; break;
        case kCtrlResume: stream->paused = false; break;
        case kCtrlStop: stream->halted = true; break;
        case kCtrlStart: {
            uint64_t offset = value;
            // Offsets by name include the header: 1040 means data byte 1000, and anything up to 40
            // means the beginning.
            if (stream->byName) offset = offset > kHeaderSize ? offset - kHeaderSize : 0;
            stream->halted = false;
            stream->seek = true;
            stream->seekTo = std::min<uint64_t>(offset, total);
            break;
        }
        case kCtrlPosition:
            stream->seek = true;
            // A percentage of all the data, capped at 100: with 5000 bytes in total, 50 seeks to
            // 2500 and 150 to 5000, where the end packet follows.
            stream->seekTo = total * std::min<uint32_t>(value, 100) / 100;
            break;
        case kCtrlPlayFromTime:
        case kCtrlForwardFromTime:
        case kCtrlReverseFromTime: {
            if (b.size() != 24) break;
            const int64_t at = DevTimeSeconds(ReadDevTime(b.data()));
            // A time after the last recording keeps offset at total, which ends the stream.
            uint64_t base = 0, offset = total;
            for (const Recording &r : stream->recordings) {
                if (at < r.startSeconds + (int64_t)r.seconds) {
                    // A time before this recording, such as one in a gap, starts at its first
                    // byte. Otherwise the average bit rate turns seconds into bytes: 3 seconds
                    // into a recording of 8000 bits per second is byte 3000, at most the
                    // recording's size.
                    const int64_t into = std::max<int64_t>(0, at - r.startSeconds);
                    offset = base + std::min<uint64_t>(r.data->size(), (uint64_t)into * r.bitrate / 8);
                    break;
                }
                base += r.data->size();
            }
            stream->seek = true;
            stream->seekTo = offset;
            break;
        }
        default: return;  // keep-alive, control 24, labels: logged only
    }
    stream->cv.notify_all();
}

// Sends the stream of one playback link on its own thread.
void PlaybackDevice::Impl::Run(std::shared_ptr<Stream> s) {
    // The thread first waits out a start halt, sends the header packet when playing by time, then
    // loops: wait for a control or the next due time, apply a fault, send one piece. It leaves the
    // loop on a stop, a failed send, the end of the data or a fault that ends the stream.
    const auto header = HeaderBytes();
    uint64_t total = 0, bits = 0, micros = 0;
    uint32_t seconds = 0, frames = 0;
    for (const Recording &r : s->recordings) {
        total += r.data->size();
        bits += r.data->size() * 8;
        micros += (uint64_t)r.data->size() * 8 * 1000000 / r.bitrate;
        seconds += r.seconds;
        frames += r.frames;
    }
    // The mean rate over the whole play time: 1,000,000 bytes at 8,000,000 bits per second and as
    // many at 4,000,000 take 3 seconds, giving 5,333,333, times the speed. The lower bounds
    // prevent a division by zero here and in the pacing.
    const uint64_t rate = std::max<uint64_t>(1, bits * 1000000 / std::max<uint64_t>(1, micros)) * config.speed;
    const uint32_t chunk = std::max<uint32_t>(1, std::min(config.packetData, kMaxPacketData));
    std::vector<uint8_t> packet;
    packet.reserve(8 + std::max<uint32_t>(chunk, 64));
    auto sendPacket = [&](uint32_t status, const uint8_t *payload, size_t length) {
        packet.clear();
        // The length counts itself and the status word, so 64 payload bytes are announced as 72.
        AppendBE32(packet, (uint32_t)(8 + length));
        AppendBE32(packet, status);
        packet.insert(packet.end(), payload, payload + length);
        return SendAll(s->fd, packet.data(), packet.size());
    };
    auto sendPosition = [&](uint64_t pos) {
        uint8_t p[8];
        // By name the position is one word that includes the header, as in the start's answer; by
        // time it is two words, low first, for the data alone.
        if (s->byName) {
            PutBE32(p, (uint32_t)(kHeaderSize + pos));
            return sendPacket(kPacketPosition, p, 4);
        }
        PutBE32(p, (uint32_t)pos);
        PutBE32(p + 4, (uint32_t)(pos >> 32));
        return sendPacket(kPacketPosition, p, 8);
    };
    bool alive = true;
    {
        std::unique_lock<std::mutex> guard(s->lock);
        s->cv.wait(guard, [&] { return s->stopping || !s->halted; });
        // Without this the loop would take the seek as a new one and send a position packet ahead
        // of the first data.
        s->seek = false;  // the start from an offset that ended the halt applies to the data below
        alive = !s->stopping;
    }
    uint64_t pos = 0;
    {
        std::lock_guard<std::mutex> guard(s->lock);
        pos = s->seekTo;
    }
    if (alive && !s->byName) {
        uint8_t p[16 + kHeaderSize];
        PutBE32(p, 1);
        PutBE32(p + 4, seconds);
        PutBE32(p + 8, frames);
        // The fault changes only the announced length; 40 header bytes are still sent.
        PutBE32(p + 12, s->fault == PlaybackFault::BadHeaderLength ? 36 : kHeaderSize);
        memcpy(p + 16, header.data(), kHeaderSize);
        alive = sendPacket(kPacketHeader, p, sizeof(p));
    }
    uint64_t sent = 0, sinceOrigin = 0;
    uint64_t nextReport = config.positionEvery;
    bool faultDone = false;
    auto origin = Clock::now();
    while (alive) {
        std::unique_lock<std::mutex> guard(s->lock);
        // A stop or a seek is taken even while paused or halted; data only when neither is set.
        s->cv.wait(guard, [&] { return s->stopping || s->seek || (!s->paused && !s->halted); });
        if (s->stopping) break;
        if (s->seek) {
            s->seek = false;
            pos = s->seekTo;
            // Pacing begins again at the new position, with the bytes sent before the seek left
            // out.
            origin = Clock::now();
            sinceOrigin = 0;
            guard.unlock();
            alive = sendPosition(pos);
            continue;
        }
        // Due times are worked out from the origin, not from the previous packet, so small delays
        // do not add up. At 8,000,000 bits per second, 100,000 bytes after the origin means 100 ms
        // after it.
        const auto due = origin + std::chrono::microseconds(sinceOrigin * 8 * 1000000 / rate);
        // True means that a control came in before the due time, so the state is looked at again
        // before anything is sent.
        if (s->cv.wait_until(guard, due, [&] { return s->stopping || s->seek || s->paused || s->halted; })) continue;
        // Sending may block on a slow client; with the lock held, OnControl and Stop would block
        // too.
        guard.unlock();
        // Strikes once, after afterBytes bytes of data sent on this link, whatever the position
        // after seeks. It is tested before the end of the data, so afterBytes equal to the total
        // still strikes, while a larger value is never reached without a seek back.
        if (!faultDone && s->fault != PlaybackFault::None && s->fault != PlaybackFault::BadHeaderLength &&
            sent >= s->afterBytes) {
            faultDone = true;
            if (s->fault == PlaybackFault::StallMidPacket) {
                // The packet announces 64 data bytes but only 32 follow, which leaves the client
                // waiting inside it.
                const uint8_t data[64] = {};
                packet.clear();
                AppendBE32(packet, (uint32_t)(8 + sizeof(data)));
                AppendBE32(packet, kPacketData);
                packet.insert(packet.end(), data, data + sizeof(data) / 2);
                alive = SendAll(s->fd, packet.data(), packet.size());
            }
            if (s->fault == PlaybackFault::Silence || s->fault == PlaybackFault::StallMidPacket) {
                std::unique_lock<std::mutex> wait(s->lock);
                // Controls no longer matter from here on; only Stop ends the wait.
                s->cv.wait(wait, [&] { return s->stopping; });
                break;
            }
            if (s->fault == PlaybackFault::Close) {
                // shutdown acts on the socket itself, so the client sees the end even while
                // another descriptor for it is open.
                shutdown(s->fd, SHUT_RDWR);
                break;
            }
            if (s->fault == PlaybackFault::ShortPacket) {
                // A header packet with 4 bytes of body in place of 56; the stream then goes on as
                // usual.
                const uint8_t p[4] = {0, 0, 0, 1};
                alive = sendPacket(kPacketHeader, p, sizeof(p));
                continue;
            }
            if (s->fault == PlaybackFault::UnknownStatus) {
                const uint8_t p[4] = {0, 0, 0, 1};
                alive = sendPacket(77, p, sizeof(p));
                continue;
            }
        }
        if (pos >= total) {
            alive = sendPacket(kPacketEnd, nullptr, 0);
            break;
        }
        // The piece never crosses from one recording into the next.
        uint64_t base = 0;
        // Always found, because pos is below the total here; base ends as the offset of this
        // recording's first byte.
        const Recording *r = nullptr;
        for (const Recording &each : s->recordings) {
            if (pos < base + each.data->size()) {
                r = &each;
                break;
            }
            base += each.data->size();
        }
        size_t n = (size_t)std::min<uint64_t>(chunk, base + r->data->size() - pos);
        // Cuts the piece so that the fault strikes at the exact byte: with afterBytes 1000 and
        // pieces of 400, the sizes are 400, 400 and 200.
        if (s->fault != PlaybackFault::None && !faultDone && s->afterBytes > sent)
            n = (size_t)std::min<uint64_t>(n, s->afterBytes - sent);
        alive = sendPacket(kPacketData, r->data->data() + (pos - base), n);
        if (!alive) break;
        pos += n;
        sent += n;
        sinceOrigin += n;
        streamed += n;
        // At most one report after a piece. With positionEvery 1000 and pieces of 400, the first
        // comes at 1200 and the next at 2000; 0 turns reports off.
        if (config.positionEvery && sent >= nextReport) {
            nextReport += config.positionEvery;
            alive = sendPosition(pos);
        }
    }
    // The device's lock is held so that WaitForStreamsEnded cannot miss the notification between
    // its check and its sleep. Closing under the stream's lock keeps Stop from shutting down a
    // descriptor number that has since been given to something else.
    std::lock_guard<std::mutex> guard(lock);
    {
        std::lock_guard<std::mutex> inner(s->lock);
        close(s->fd);
        s->fd = -1;
        s->ended = true;
    }
    eventCv.notify_all();
}

PlaybackDevice::PlaybackDevice(const PlaybackConfig &config) : m_impl(std::make_shared<Impl>()) {
    m_impl->config = config;
    // At speed 0 the rate in Run would be 0 and the pacing would divide by it.
    m_impl->config.speed = std::max<uint32_t>(1, config.speed);
}

std::shared_ptr<PlaybackDevice> PlaybackDevice::Create(const PlaybackConfig &config) {
    return std::shared_ptr<PlaybackDevice>(new PlaybackDevice(config));
}

PlaybackDevice::~PlaybackDevice() { Stop(); }

// Reads and measures the file before taking the lock, so running requests are not held up. A
// missing or empty file, or one without a time span, adds nothing and returns false.
bool PlaybackDevice::AddRecording(const PlaybackRecording &recording, std::string *error) {
    std::ifstream in(recording.file, std::ios::binary);
    auto data = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                       std::istreambuf_iterator<char>());
    if (data->empty()) {
        if (error) *error = "cannot read " + recording.file;
        return false;
    }
    const uint64_t span = VideoTimeSpan(*data);
    if (span == 0) {
        if (error) *error = "no video time stamps in " + recording.file;
        return false;
    }
    // The length of one frame in units of 1/90000 second: 25000 gives 3600, which is also used
    // when no rate is set.
    const uint64_t frame = recording.frameRateMilli ? 90000000ull / recording.frameRateMilli : 3600;
    Impl::Recording r;
    r.config = recording;
    r.data = std::move(data);
    // The span runs from the first to the last time stamp, so one frame is added for the last
    // picture. 250 frames of 3600 span 896400, making 900000, or 10 seconds; 1,000,000 bytes then
    // mean 800,000 bits per second.
    r.bitrate = (uint32_t)std::max<uint64_t>(1, r.data->size() * 8 * 90000 / (span + frame));
    r.seconds = (uint32_t)((span + frame + 89999) / 90000);
    r.frames = (uint32_t)((span + frame) / frame);
    r.startSeconds = DevTimeSeconds(recording.start);
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->recordings.push_back(std::move(r));
    return true;
}

// The header and then the data, so an index into the result equals an offset of playback by name.
// The first recording of that name is used; an unknown name gives an empty result.
std::vector<uint8_t> PlaybackDevice::RecordingBytes(const std::string &name) const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    for (const Impl::Recording &r : m_impl->recordings) {
        if (r.config.name != name) continue;
        const auto header = m_impl->HeaderBytes();
        std::vector<uint8_t> out(header.begin(), header.end());
        out.insert(out.end(), r.data->begin(), r.data->end());
        return out;
    }
    return {};
}

std::array<uint8_t, 40> PlaybackDevice::Header() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->HeaderBytes();
}

uint32_t PlaybackDevice::PlayTime(const std::string &name) const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    for (const Impl::Recording &r : m_impl->recordings)
        if (r.config.name == name) return r.seconds;
    return 0;
}

// Counts hits from zero again. Streams already started keep the fault they were given.
void PlaybackDevice::SetFault(const PlaybackFaultPlan &plan) {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->fault = plan;
    m_impl->faultHits = 0;
}

void PlaybackDevice::Install(Simulator &simulator) {
    {
        std::lock_guard<std::mutex> guard(m_impl->lock);
        // Lets a device that was stopped accept starts again.
        m_impl->stopped = false;
    }
    // A local class reaches the device's private state as this function does.
    class PlaybackHandler : public Handler {
    public:
        explicit PlaybackHandler(std::shared_ptr<Impl> impl) : m_state(std::move(impl)) {}
        void OnRequest(const Request &request, Connection &connection) override {
            m_state->OnRequest(request, connection);
        }

    private:
        std::shared_ptr<Impl> m_state;
    };
    auto handler = std::make_shared<PlaybackHandler>(m_impl);
    // The casts give the braced list a single element type, which the range loop needs.
    for (uint32_t command :
         {kCmdPlayBackByName, kCmdPlayBackByNameEx, kCmdPlayBackByTime, kCmdPlayBackReverseByName,
          kCmdPlayBackReverseByTime, kCmdPlayBackByTimeNew, kCmdPlayBackByTimeStream, kCmdPlayBackByTimePcNvr,
          kCmdPlayBackLabelQuery, (uint32_t)kCtrlStart, (uint32_t)kCtrlStop, (uint32_t)kCtrlPosition,
          (uint32_t)kCtrlPause, (uint32_t)kCtrlResume, (uint32_t)kCtrlKeepAlive, (uint32_t)kCtrlPlayFromTime,
          (uint32_t)kCtrl24, (uint32_t)kCtrlForwardFromTime, (uint32_t)kCtrlReverseFromTime,
          (uint32_t)kCtrlLabelInsert})
        simulator.SetHandler(command, handler);
}

// Refuses new streams first, then tells all the running ones to stop, and only then joins them, so
// they wind down side by side. A second call finds an empty list.
void PlaybackDevice::Stop() {
    std::list<std::shared_ptr<Impl::Stream>> all;
    {
        std::lock_guard<std::mutex> guard(m_impl->lock);
        m_impl->stopped = true;
        all.swap(m_impl->all);
        m_impl->streams.clear();
    }
    for (auto &s : all) {
        {
            std::lock_guard<std::mutex> guard(s->lock);
            // Set under the stream's lock, so Run cannot miss it between testing its condition and
            // going to sleep.
            s->stopping = true;
            // Wakes a thread blocked in send, which the condition variable cannot reach.
            if (s->fd >= 0) shutdown(s->fd, SHUT_RDWR);
        }
        s->cv.notify_all();
    }
    // Joined without the device's lock, because Run takes that lock before it finishes.
    for (auto &s : all)
        if (s->thread.joinable()) s->thread.join();
}

std::vector<PlaybackEvent> PlaybackDevice::Events() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->events;
}

// Counts every event since the device was created, not only those after the call.
bool PlaybackDevice::WaitForCommand(uint32_t command, size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> guard(m_impl->lock);
    return m_impl->eventCv.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        size_t n = 0;
        for (const PlaybackEvent &e : m_impl->events) n += e.command == command ? 1 : 0;
        return n >= count;
    });
}

// Also true at once when no stream was started, or after Stop, which empties the list.
bool PlaybackDevice::WaitForStreamsEnded(uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> guard(m_impl->lock);
    return m_impl->eventCv.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto &s : m_impl->all) {
            std::lock_guard<std::mutex> inner(s->lock);
            if (!s->ended) return false;
        }
        return true;
    });
}

// Data bytes of all streams together, without packet headers, the stream header or position
// packets.
uint64_t PlaybackDevice::BytesStreamed() const { return m_impl->streamed; }

size_t PlaybackDevice::StartCount() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->starts;
}

}  // namespace devsim
