/*
 * Turns device alarm messages into application records and passes them to the sink. Process checks
 * the head, then ProcessTyped picks a path: table rows with optional picture blocks, the
 * defend-device list, or the snapshot sequence. Snapshots keep state between messages: StartSnap
 * stores the record, ClipChunk appends clip bytes in order, and ClipEnd delivers the result. A
 * delivered record lives only until Deliver returns, so the sink must use or copy it before then.
 */
#include "module/alarm/AlarmMessage.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "base/sdklog/SdkLog.h"
#include "module/alarm/AlarmRecords.h"
#include "module/config/ConfigBaseFun.h"

namespace alarmrec {

namespace {

constexpr int32_t kErrDeviceSize = 6;
constexpr int32_t kErrPictureData = 11;
constexpr int32_t kErrParameter = 17;
constexpr int32_t kErrNoMemory = 41;

constexpr uint32_t kHeadSize = 8;
constexpr uint32_t kChunkHead = 20;        // sequence, length, 12 bytes not read
constexpr uint32_t kClipLengthAt = 52;     // in the snapshot record
constexpr uint32_t kSnapNewWireSize = 756;  // type 170: a payload of at most this size carries no pictures
constexpr uint32_t kMaxDefendNumbers = 0xFFFF;
constexpr uint32_t kApiScratch = 16384;  // the largest application record of the rows fits

uint32_t LoadBE32(const uint8_t *p) { return CfgLoadBE32(p); }

// Frees with free() at the end of the scope.
struct FreeOnExit {
    // May be null, since free() ignores a null pointer; ClipEnd relies on this when no snapshot
    // was stored.
    void *p;
    ~FreeOnExit() { free(p); }
};

}  // namespace

// Releases the stored snapshot and clears what described it. With m_nextChunk at 0, ClipChunk
// refuses chunks until StartSnap begins a new collection. Calling it again is harmless, as the
// pointer is null by then.
void CAlarmMessageParser::ResetClip() {
    free(m_clip);
    m_clip = nullptr;
    m_clipSize = 0;
    m_writeAt = nullptr;
    m_announced = 0;
    m_received = 0;
    m_nextChunk = 0;
}

void CAlarmMessageParser::Process(const uint8_t *message, size_t length, AlarmSink &sink) {
    if (!message || length < kHeadSize) {
        SDK_ERROR("[%d] Alarm message of %zu bytes has no head", m_index, message ? length : (size_t)0);
        SetConfigLastError(kErrDeviceSize);
        return;
    }
    const uint32_t total = LoadBE32(message);
    const uint32_t type = LoadBE32(message + 4);
    // The length word counts, but it may not reach past what was received.
    if (total < kHeadSize || total > length) {
        SDK_ERROR("[%d] Alarm message length[%u] outside the %zu bytes received, type[%u]", m_index, total, length,
                  type);
        SetConfigLastError(kErrDeviceSize);
        return;
    }
    // Bytes after the stated total are ignored: with 48 bytes received and a total of 40, the
    // payload is 32 bytes.
    ProcessTyped(type, message + kHeadSize, total - kHeadSize, sink);
}

void CAlarmMessageParser::ProcessTyped(uint32_t type, const uint8_t *payload, size_t payloadLen, AlarmSink &sink) {
    switch (type) {
        case kTypeKeepAlive: return;
        case kTypeSnap:
            SDK_INFO("[%d]Snap alarm!", m_index);
            StartSnap(payload, payloadLen, sink);
            return;
        case kTypeClipChunk:
            SDK_INFO("[%d]Snap alarm send video!", m_index);
            // The head size is added back because ClipChunk compares the chunk's own length with
            // the size of the whole message.
            ClipChunk(payload, payloadLen, (uint32_t)(payloadLen + kHeadSize));
            return;
        case kTypeClipEnd:
            SDK_INFO("[%d]Snap alarm send video over!", m_index);
            ClipEnd(sink);
            return;
        case kTypeDefendDev: ProcessDefendDev(payload, payloadLen, sink); return;
        default: break;
    }
    const AlarmTypeRow *row = FindAlarmTypeRow(type);
    if (!row) {
        SDK_DEBUG("[%d] Unknown alarm type[%d]!", m_index, (int32_t)type);
        return;
    }
    // The row's text is the format string, filled with the parser index and the first payload
    // word, or 0 when the payload is shorter than 4 bytes.
    if (row->logText) SDK_INFO(row->logText, m_index, payloadLen >= 4 ? (int32_t)LoadBE32(payload) : 0);
    ProcessRow(*row, type, payload, payloadLen, sink);
}

// Runs a table row on a bare record that has no message head. The row's own device type is passed
// on, so the checks tied to a type apply here as well.
void CAlarmMessageParser::ProcessRecord(const AlarmTypeRow &row, const uint8_t *payload, size_t length,
                                        AlarmSink &sink) {
    ProcessRow(row, row.deviceType, payload, length, sink);
}

void CAlarmMessageParser::ProcessRow(const AlarmTypeRow &row, uint32_t type, const uint8_t *payload, size_t length,
                                     AlarmSink &sink) {
    if (!row.convert || row.command == 0) return;  // received and logged only
    if (type == 170 && length <= kSnapNewWireSize) {
        SDK_DEBUG("[%d] Snap new alarm of %zu bytes carries no pictures, dropped", m_index, length);
        return;
    }
    if (type == 102 || type == 103 || type == 120 || type == 121)  // the analysis results
        SDK_DEBUG("[%d] FormatMsgHeader nCommand %#x", m_index, row.command);
    // The block check further down subtracts wireSize from length and depends on this test to stay
    // above zero.
    if (length < row.wireSize) {
        SDK_ERROR("[%d] Alarm type[%u] record of %zu bytes is shorter than its %u bytes", m_index, type, length,
                  row.wireSize);
        SetConfigLastError(kErrDeviceSize);
        return;
    }
    // A row with a sizeWord of 0 skips this comparison. A mismatch drops the record without
    // setting the last error.
    if (row.sizeWord && LoadBE32(payload) != row.sizeWord) {
        SDK_INFO("BEHAVIOR result version mismatch!recv[%d] stru[%d]", (int32_t)LoadBE32(payload),
                 (int32_t)row.sizeWord);
        return;
    }
    if (row.apiSize > kApiScratch) return;  // the table test keeps every row below

    alignas(8) uint8_t api[kApiScratch];
    memset(api, 0, row.apiSize);
    const int32_t result = row.convert(payload, length, api, row.apiSize);
    // Rows with deliverOnFailure go on after a failed conversion, with whatever the converter
    // wrote over the zeroed record.
    if (result != 0 && !row.deliverOnFailure) {
        SDK_DEBUG("[%d] Alarm type[%u] record refused", m_index, type);
        return;
    }
    if (row.blockCount == 0) {
        sink.Deliver(row.command, api, row.apiSize);
        return;
    }

    // The blocks follow the device record in table order; all of them must lie
    // inside the message.
    uint64_t blocks = 0;
    // The lengths come from the converted record, not from the wire. The sum is 64 bits wide so it
    // can't wrap: two lengths of 0x80000000 add up to 0x100000000, not 0, and fail the test below.
    for (uint32_t i = 0; i < row.blockCount; ++i) {
        uint32_t n;
        memcpy(&n, api + row.blocks[i].lengthAt, 4);
        blocks += n;
    }
    if (blocks > length - row.wireSize) {
        SDK_ERROR("[%d] Alarm type[%u] pictures of %llu bytes run past the %zu bytes after the record", m_index, type,
                  (unsigned long long)blocks, length - row.wireSize);
        SetConfigLastError(kErrPictureData);
        return;
    }
    // One allocation holds the record and its blocks behind it. With an apiSize of 200 and block
    // lengths 100, 0 and 50, the size is 350 and the pointers become out + 200, null and out +
    // 300.
    const size_t size = row.apiSize + (size_t)blocks;
    uint8_t *out = static_cast<uint8_t *>(calloc(1, size));
    if (!out) {
        if (row.allocText)
            SDK_ERROR(row.allocText, errno);
        else
            SDK_ERROR("[%d] Alarm type[%u] alloc memory failed[syserr: %d]", m_index, type, errno);
        SetConfigLastError(kErrNoMemory);
        return;
    }
    FreeOnExit guard{out};
    memcpy(out, api, row.apiSize);
    size_t at = row.apiSize;
    size_t wireAt = row.wireSize;
    for (uint32_t i = 0; i < row.blockCount; ++i) {
        uint32_t n;
        memcpy(&n, api + row.blocks[i].lengthAt, 4);
        uint8_t *copy = nullptr;
        if (n > 0) {
            copy = out + at;
            memcpy(copy, payload + wireAt, n);
        }
        // Copied bytewise, so pointerAt need not be aligned for a pointer.
        memcpy(out + row.blocks[i].pointerAt, &copy, sizeof(copy));
        at += n;
        wireAt += n;
    }
    sink.Deliver(row.command, out, (uint32_t)size);
}

// Handles a 32-byte head followed by a list of 16-bit numbers. The list is converted into a
// separate array that the record points to; an empty list is delivered without one.
void CAlarmMessageParser::ProcessDefendDev(const uint8_t *payload, size_t length, AlarmSink &sink) {
    if (length < 32) {
        SDK_ERROR("[%d] Defend device alarm of %zu bytes is shorter than its 32-byte head", m_index, length);
        SetConfigLastError(kErrDeviceSize);
        return;
    }
    ApiDefendDevAlarm record;
    ConvertDefendDevAlarm(payload, &record);
    const uint32_t count = record.count;
    if (count == 0) {
        sink.Deliver(0x4004, reinterpret_cast<uint8_t *>(&record), sizeof(record));
        return;
    }
    if (count >= kMaxDefendNumbers) {
        SDK_ERROR("ProcessDefendDevAlarm nNumber[%d] is too large.", (int32_t)count);
        return;
    }
    // Ten numbers need 20 bytes, so the payload must have at least 52.
    if ((uint64_t)count * 2 > length - 32) {
        SDK_ERROR("[%d] Defend device list of %u numbers runs past the %zu-byte record", m_index, count, length);
        SetConfigLastError(kErrPictureData);
        return;
    }
    uint16_t *numbers = new (std::nothrow) uint16_t[count];
    if (!numbers) {
        SDK_ERROR("ProcessDefendDevAlarm new fail. syserror=%d", errno);
        SetConfigLastError(kErrNoMemory);
        return;
    }
    ConvertDefendDevNumbers(payload, count, numbers);
    record.numbers = numbers;
    sink.Deliver(0x4004, reinterpret_cast<uint8_t *>(&record), sizeof(record));
    // The record's list pointer is dead from here on, which is why the delivery has to be finished
    // first.
    delete[] numbers;
}

// The payload length decides the path: longer than the fixed record means the data came along and
// is delivered now, exactly that length means the record is stored for a later clip, and shorter
// is refused. A collection still open from an earlier snapshot is dropped first.
void CAlarmMessageParser::StartSnap(const uint8_t *payload, size_t length, AlarmSink &sink) {
    ResetClip();
    if (length > kSnapWireSize) {  // the whole snapshot in one message
        ProcessSnapAlarm(payload, length, (uint32_t)length, sink);
        return;
    }
    if (length < kSnapWireSize) {
        SDK_ERROR("[%d] Snap record of %zu bytes is shorter than its %u bytes", m_index, length, kSnapWireSize);
        SetConfigLastError(kErrDeviceSize);
        return;
    }
    // The record alone: its clip follows in chunks.
    const uint32_t announced = LoadBE32(payload + kClipLengthAt);
    // For a length of 0 or one at or above the limit, only the record is stored. m_nextChunk then
    // stays 0, so chunks are refused, while ClipEnd can still process the record.
    const bool collect = announced > 0 && announced < kMaxClipLength;
    const size_t size = kSnapWireSize + (collect ? announced : 0);
    m_clip = static_cast<uint8_t *>(calloc(1, size));
    if (!m_clip) {
        SDK_ERROR("[%d] Snap clip of %u bytes: alloc memory failed[syserr: %d]", m_index, announced, errno);
        SetConfigLastError(kErrNoMemory);
        return;
    }
    memcpy(m_clip, payload, kSnapWireSize);
    m_clipSize = size;
    m_announced = announced;
    m_received = 0;
    if (collect) {
        m_writeAt = m_clip + kSnapWireSize;
        m_nextChunk = 1;
    }
}

// Appends one chunk to the stored snapshot. It must carry the expected sequence number, fill its
// message exactly and fit in the announced space; otherwise the collection is broken off.
void CAlarmMessageParser::ClipChunk(const uint8_t *payload, size_t length, uint32_t total) {
    bool inOrder = false;
    uint32_t sequence = 0, chunk = 0;
    if (length >= kChunkHead) {
        sequence = LoadBE32(payload);
        chunk = LoadBE32(payload + 4);
        // Chunks count from 1; 0 means the assembly was reset.
        inOrder = chunk == total - 28 && m_nextChunk != 0 && sequence == m_nextChunk;
    }
    if (inOrder && !m_writeAt) return;  // the clip is not collected
    // Accepted chunks never take m_received past m_announced, so the difference can't wrap. With
    // 2500 bytes announced and 2000 received, a chunk of 500 fits and one of 600 is refused.
    if (inOrder && chunk > m_announced - m_received) {
        SDK_ERROR("[%d] Clip chunk %u of %u bytes runs past the announced %u bytes", m_index, sequence, chunk,
                  m_announced);
        inOrder = false;
    } else if (!inOrder) {
        SDK_ERROR("[%d] Clip chunk %u of %u bytes out of order (expected %u) or not matching the message", m_index,
                  sequence, chunk, m_nextChunk);
    }
    if (!inOrder) {
        SetConfigLastError(kErrPictureData);
        // The buffer is kept, but later chunks now fail the order test. With m_received at 0,
        // ClipEnd sees a nonzero announced length as incomplete and marks the record.
        m_nextChunk = 0;
        m_received = 0;
        return;
    }
    memcpy(m_writeAt, payload + kChunkHead, chunk);
    m_writeAt += chunk;
    m_received += chunk;
    ++m_nextChunk;
}

void CAlarmMessageParser::ClipEnd(AlarmSink &sink) {
    // The assembly is taken over and reset before the delivery: the
    // application may close the channel, and so destroy this parser, from
    // inside its callback.
    FreeOnExit clip{m_clip};
    // Size, completeness and length are taken before ResetClip sets the members to 0.
    const size_t size = m_clipSize;
    const bool complete = m_received == m_announced;
    const uint32_t length = m_announced + kSnapWireSize;
    // Cleared first so that ResetClip doesn't free the buffer that the guard now owns.
    m_clip = nullptr;
    ResetClip();
    uint8_t *record = static_cast<uint8_t *>(clip.p);
    if (!complete && record) memset(record + kClipLengthAt, 0xFF, 4);  // marked incomplete; the check decides
    // If no snapshot was stored, 0 received equals 0 announced, so the null record is passed on
    // and reported as a parameter error.
    if (complete || record) ProcessSnapAlarm(record, size, length, sink);
}

// Converts a snapshot and delivers it with its data packed behind the record. `available` is the
// number of bytes in the buffer, while `length` is the size the snapshot claims; after a clip the
// two can differ.
void CAlarmMessageParser::ProcessSnapAlarm(const uint8_t *record, size_t available, uint32_t length, AlarmSink &sink) {
    if (!record) {
        SetConfigLastError(kErrParameter);
        return;
    }
    if (available < kSnapWireSize || LoadBE32(record) != kSnapWireSize) {
        SetConfigLastError(kErrDeviceSize);
        return;
    }
    ApiSnapResult api;
    if (ConvertSnapResult(record, available, &api, length, true) != 0) {
        SDK_ERROR("SnapAlarm picture data error[%d]", (int32_t)length);
        return;
    }
    // Picture and clip share block1 as their data pointer, so a record can carry only one of them.
    if (api.length1 != 0 && api.length3 != 0) {
        SDK_ERROR("[%d] Snap record with both a picture and a clip", m_index);
        SetConfigLastError(kErrPictureData);
        return;
    }
    // UINT32_MAX is a mark, not a size. Such a record is delivered at its fixed size, with no
    // blocks added or copied.
    const bool clipMarked = api.length3 == UINT32_MAX;
    uint64_t size = sizeof(api);
    if (!clipMarked)
        size += (uint64_t)api.length1 + api.length2 + api.length3 + api.length4 + api.length5 + api.length6;
    uint8_t *out = static_cast<uint8_t *>(calloc(1, (size_t)size));
    if (!out) {
        SDK_ERROR("SnapAlarm alloc memory failed[syserr: %d]", errno);
        SetConfigLastError(kErrNoMemory);
        return;
    }
    FreeOnExit guard{out};
    ApiSnapResult *copy = reinterpret_cast<ApiSnapResult *>(out);
    memcpy(copy, &api, sizeof(api));
    uint8_t *at = out + sizeof(api);
    // Clip data is found through block1 but measured by length3.
    if (api.length1 == 0 && api.length3 > 0 && !clipMarked) {
        if (api.block1) {
            memcpy(at, api.block1, api.length3);
            copy->block1 = at;
        }
    } else if (!clipMarked) {
        struct Block {
            uint32_t length;
            uint8_t *ApiSnapResult::*pointer;
        };
        // length3 is left out because it is 0 whenever this branch runs.
        const Block blocks[] = {{api.length1, &ApiSnapResult::block1},
                                {api.length2, &ApiSnapResult::block2},
                                {api.length4, &ApiSnapResult::block4},
                                {api.length5, &ApiSnapResult::block5},
                                {api.length6, &ApiSnapResult::block6}};
        for (const Block &b : blocks) {
            // A skipped block doesn't move the write position, so the copied ones stay packed:
            // with lengths 300, 0 and 100 for blocks 1, 2 and 4, block 4 starts 300 bytes after
            // the record.
            if (b.length == 0 || !(api.*b.pointer)) continue;
            memcpy(at, api.*b.pointer, b.length);
            copy->*b.pointer = at;
            at += b.length;
        }
    }
    sink.Deliver(kSnapCommand, out, (uint32_t)size);
}

}  // namespace alarmrec
