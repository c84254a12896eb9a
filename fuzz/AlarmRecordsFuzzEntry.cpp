// The alarm dispatcher's message side over device bytes of any length: each
// input is a sequence of alarm messages (the known device alarm types, the
// snapshot clip chunks and any other type), run through one parser so that
// the clip assembly sees sequences too. Every delivered record is read whole
// (ASan sees a read past it) and its data pointers must address bytes inside
// the delivered block.
#include <string.h>

#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "module/alarm/AlarmMessage.h"
#include "module/alarm/AlarmRecords.h"
#include "module/alarm/AlarmRecordsDatagram.h"

namespace {

using namespace alarmrec;

constexpr uint32_t kTypes[] = {2,   20,  23,  102, 103, 104, 105, 106, 107, 108, 110, 120, 121, 123,
                               124, 125, 127, 130, 131, 132, 133, 134, 135, 136, 140, 142, 143, 144,
                               150, 151, 170, 0x20001, 0x20002, 999};
constexpr size_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

// A pointer field of a delivered record must be null or address bytes behind
// the record inside the delivered block.
void CheckPointer(const uint8_t *record, uint32_t length, uint32_t apiSize, uint32_t pointerAt, uint32_t blockLen) {
    FUZZ_CHECK(pointerAt + sizeof(void *) <= length);
    const uint8_t *p;
    memcpy(&p, record + pointerAt, sizeof(p));
    if (!p) return;
    FUZZ_CHECK(p >= record + apiSize && p <= record + length);
    FUZZ_CHECK((uint64_t)(record + length - p) >= blockLen);
}

class CheckingSink : public AlarmSink {
public:
    void Deliver(uint32_t command, uint8_t *record, uint32_t length) override {
        FUZZ_CHECK(record != nullptr && length > 0);
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < length; ++i) sum = (uint8_t)(sum + record[i]);
        if (command == kSnapCommand) {
            FUZZ_CHECK(length >= sizeof(ApiSnapResult));
            ApiSnapResult r;
            memcpy(&r, record, sizeof(r));
            const uint32_t n = sizeof(ApiSnapResult);
            const bool clipAlone = r.length1 == 0 && r.length3 != 0 && r.length3 != UINT32_MAX;
            CheckPointer(record, length, n, offsetof(ApiSnapResult, block1), clipAlone ? r.length3 : r.length1);
            CheckPointer(record, length, n, offsetof(ApiSnapResult, block2), r.length2);
            CheckPointer(record, length, n, offsetof(ApiSnapResult, block4), r.length4);
            CheckPointer(record, length, n, offsetof(ApiSnapResult, block5), r.length5);
            CheckPointer(record, length, n, offsetof(ApiSnapResult, block6), r.length6);
            return;
        }
        if (command == 0x4004) {
            FUZZ_CHECK(length == sizeof(ApiDefendDevAlarm));
            ApiDefendDevAlarm r;
            memcpy(&r, record, sizeof(r));
            FUZZ_CHECK(r.count < 0xFFFF);
            FUZZ_CHECK((r.count == 0) == (r.numbers == nullptr));
            for (uint32_t i = 0; i < r.count; ++i) sum = (uint8_t)(sum + r.numbers[i]);
            return;
        }
        const AlarmTypeRow *row = nullptr;
        size_t count = 0;
        const AlarmTypeRow *rows = AlarmTypeRows(&count);
        for (size_t i = 0; i < count && !row; ++i)
            if (rows[i].command == command) row = &rows[i];
        for (uint32_t t : kTypes) {
            if (row) break;
            const AlarmTypeRow *r = FindAlarmTypeRow(t);
            if (r && r->command == command) row = r;
        }
        FUZZ_CHECK(row != nullptr);
        FUZZ_CHECK(length >= row->apiSize);
        uint64_t blocks = 0;
        for (uint32_t i = 0; i < row->blockCount; ++i) {
            uint32_t n;
            memcpy(&n, record + row->blocks[i].lengthAt, 4);
            blocks += n;
            CheckPointer(record, length, row->apiSize, row->blocks[i].pointerAt, n);
        }
        FUZZ_CHECK(length == row->apiSize + blocks);
    }
};

// The records that only arrive in datagrams: one delivery of the row's size,
// or the data record whose pointer names its block inside the device bytes.
class DatagramRecordSink : public AlarmSink {
public:
    explicit DatagramRecordSink(const AlarmTypeRow &row) : m_row(row) {}
    void Deliver(uint32_t command, uint8_t *record, uint32_t length) override {
        FUZZ_CHECK(command == m_row.command && length == m_row.apiSize && ++m_count == 1);
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < length; ++i) sum = (uint8_t)(sum + record[i]);
    }

private:
    const AlarmTypeRow &m_row;
    int m_count = 0;
};

void DatagramRecords(const uint8_t *payload, size_t n) {
    size_t count = 0;
    const AlarmTypeRow *rows = DatagramRecordRows(&count);
    for (size_t i = 0; i < count; ++i) {
        CAlarmMessageParser parser(0);
        DatagramRecordSink sink(rows[i]);
        parser.ProcessRecord(rows[i], payload, n, sink);
    }
    ApiMobileDataRecord r;
    if (ConvertMobileDataRecord(payload, n, &r) != 0) return;
    FUZZ_CHECK(n >= kMobileDataHead + payload[kMobileDataHead - 1]);
    const size_t dataAt = kMobileDataHead + payload[kMobileDataHead - 1];
    FUZZ_CHECK(r.dataLength <= n - dataAt);
    FUZZ_CHECK(r.dataLength == 0 ? r.data == nullptr : r.data == payload + dataAt);
    FUZZ_CHECK(r.size == sizeof(r) && strnlen(r.device, sizeof(r.device)) <= payload[kMobileDataHead - 1]);
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < r.dataLength; ++i) sum = (uint8_t)(sum + r.data[i]);
}

}  // namespace

// Input: messages of [type index, length flag, u16 BE payload length, payload];
// a set length flag takes the next 4 bytes as the message's own length word.
// A type index of 0xF0 and above also converts the payload as each record that
// only arrives in datagrams.
int AlarmRecordsFuzzOne(const uint8_t *data, size_t size) {
    CAlarmMessageParser parser(0);
    CheckingSink sink;
    size_t at = 0;
    while (at + 4 <= size) {
        const uint8_t pick = data[at];
        const uint32_t type = kTypes[pick % kTypeCount];
        const bool ownLength = data[at + 1] & 1;
        size_t n = (size_t)data[at + 2] << 8 | data[at + 3];
        at += 4;
        uint32_t word = 0;
        if (ownLength && at + 4 <= size) {
            word = (uint32_t)data[at] << 24 | (uint32_t)data[at + 1] << 16 | (uint32_t)data[at + 2] << 8 | data[at + 3];
            at += 4;
        }
        if (n > size - at) n = size - at;
        // Exactly the bytes received, so that ASan sees any read past them.
        const size_t length = 8 + n;
        std::unique_ptr<uint8_t[]> message(new uint8_t[length]);
        const uint32_t total = ownLength ? word : (uint32_t)length;
        const uint8_t head[8] = {(uint8_t)(total >> 24), (uint8_t)(total >> 16), (uint8_t)(total >> 8),
                                 (uint8_t)total,         (uint8_t)(type >> 24),  (uint8_t)(type >> 16),
                                 (uint8_t)(type >> 8),   (uint8_t)type};
        memcpy(message.get(), head, 8);
        if (n) memcpy(message.get() + 8, data + at, n);
        at += n;
        parser.Process(message.get(), length, sink);
        // A pick of 0xF0 and above also runs the payload through the datagram-only records.
        if (pick >= 0xF0) DatagramRecords(message.get() + 8, n);
        FUZZ_CHECK(parser.NextChunk() == 0 || parser.Collecting());
    }
    return 0;
}
