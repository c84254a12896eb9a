// The message half of an alarm channel, without the channel: reads each
// message's length and device alarm type, converts the device record into
// the application record with its data blocks laid out behind it, assembles
// the video clip a device sends in chunks after a snapshot record, and hands
// every finished record to a sink.
//
// Every length a device sends is checked against the bytes received before
// anything is read: a record shorter than its layout, blocks that run past
// the message and clip chunks out of order, too many or beyond the announced
// size are dropped with a log line and the per-thread last error (6 wrong
// size, 11 picture or chunk mismatch, 17 null record, 41 no memory).
#ifndef ALARM_MESSAGE_H
#define ALARM_MESSAGE_H

#include <stddef.h>
#include <stdint.h>

namespace alarmrec {

struct AlarmTypeRow;

// Receives the finished records, synchronously; `record` is valid only
// during the call.
class AlarmSink {
public:
    virtual ~AlarmSink() = default;
    virtual void Deliver(uint32_t command, uint8_t *record, uint32_t length) = 0;
};

// Largest clip the assembly keeps (10 MB).
constexpr uint32_t kMaxClipLength = 0xA00000;

class CAlarmMessageParser {
public:
    explicit CAlarmMessageParser(int32_t sessionIndex) : m_index(sessionIndex) {}
    ~CAlarmMessageParser() { ResetClip(); }
    CAlarmMessageParser(const CAlarmMessageParser &) = delete;
    CAlarmMessageParser &operator=(const CAlarmMessageParser &) = delete;

    // One message of `length` received bytes: u32 BE total length (the 8 head
    // bytes included; it may not exceed `length`), u32 BE device alarm type,
    // the device record.
    void Process(const uint8_t *message, size_t length, AlarmSink &sink);
    // One device record of alarm type `type` without the message head
    // (`length` readable bytes at `payload`).
    void ProcessTyped(uint32_t type, const uint8_t *payload, size_t length, AlarmSink &sink);
    // One device record converted by `row`, a row of no alarm-channel type
    // (a record that only arrives in datagrams).
    void ProcessRecord(const AlarmTypeRow &row, const uint8_t *payload, size_t length, AlarmSink &sink);

    // Frees the clip being collected.
    void ResetClip();

    // Assembly state, for tests.
    bool Collecting() const { return m_writeAt != nullptr; }
    uint32_t NextChunk() const { return m_nextChunk; }

private:
    void ProcessRow(const AlarmTypeRow &row, uint32_t type, const uint8_t *payload, size_t length, AlarmSink &sink);
    void ProcessDefendDev(const uint8_t *payload, size_t length, AlarmSink &sink);
    void StartSnap(const uint8_t *payload, size_t length, AlarmSink &sink);
    void ClipChunk(const uint8_t *payload, size_t length, uint32_t total);
    void ClipEnd(AlarmSink &sink);
    // Converts and delivers one snapshot record followed by `available` - 220
    // readable bytes; `length` is the length the record claims.
    void ProcessSnapAlarm(const uint8_t *record, size_t available, uint32_t length, AlarmSink &sink);

    int32_t m_index;
    uint8_t *m_clip = nullptr;     // the 220-byte snapshot record, then the clip
    size_t m_clipSize = 0;         // bytes allocated at m_clip
    uint8_t *m_writeAt = nullptr;  // null: chunks are not collected
    uint32_t m_announced = 0;      // clip length the snapshot record announced
    uint32_t m_received = 0;
    uint32_t m_nextChunk = 0;
};

}  // namespace alarmrec

#endif  // ALARM_MESSAGE_H
