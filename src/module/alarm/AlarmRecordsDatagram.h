// Records that devices send only in alarm datagrams to a listen server, never
// on an alarm channel: the snapshot statistics, the traffic record 0x5069,
// the mobile-device data record and the datagram form of the mobile V30
// alarm. Each has a row of the alarm-record shape whose `deviceType` holds
// the datagram type (the alarm-channel types are a different numbering).
#ifndef ALARM_RECORDS_DATAGRAM_H
#define ALARM_RECORDS_DATAGRAM_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "module/alarm/AlarmRecords.h"

namespace alarmrec {

// Mobile-device data record (message 0x2900): the data block follows the
// record when it is delivered; `data` names that copy (null when the data
// length is 0). The size word is the struct's size.
struct ApiMobileDataRecord {
    uint32_t size;
    uint8_t kind;
    uint8_t bytes[3];
    char device[32];
    uint8_t block1[32];
    uint32_t dataLength;
    uint8_t block2[31];
    uint8_t reserved;
    uint8_t *data;
};

constexpr uint32_t kMobileDataHead = 76;  // fixed head; the device text and then the data follow

// The row of a datagram-only record by its datagram type (39, 40, 143), or null.
const AlarmTypeRow *FindDatagramRecordRow(uint32_t datagramType);
const AlarmTypeRow *DatagramRecordRows(size_t *count);

// Snapshot statistics: 356-byte device record (size word checked, 6) to 368 bytes.
int32_t ConvertSnapStatResult(const uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen);
// Traffic record 0x5069: 3712 bytes each side, device size word checked (6).
int32_t ConvertInterComm5069NetToHost(const uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen);
// Mobile V30 alarm of a datagram: 108-byte head and device text to 300 bytes
// (the 268-byte V30 record, then the text).
int32_t ConvertMobileAlarmInfoV30Dg(const uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen);
// Mobile data record: the 76-byte head, the device text and the data block.
// The data length must fit in the bytes behind the text (else 11); `data` is
// set to the block inside `wire` (null for length 0). 0, or -1 with the last
// error set (6 short head, 17 text over 32 bytes).
int32_t ConvertMobileDataRecord(const uint8_t *wire, size_t wireLen, ApiMobileDataRecord *api);

// Every record kind of these rows is consistent.
const cfg::RecordKind *const *DatagramAlarmKinds(size_t *count);

}  // namespace alarmrec

#endif  // ALARM_RECORDS_DATAGRAM_H
