// Shared by the alarm record files: the smart and snapshot rows, and the run
// of one record kind over a device record.
#ifndef ALARM_RECORDS_SMART_H
#define ALARM_RECORDS_SMART_H

#include <stddef.h>
#include <stdint.h>

#include "module/alarm/AlarmRecords.h"

namespace alarmrec {

// Converts a device record of `payloadLen` bytes with `kind` (device to
// application); 0, or -1 with the last error set (6 when the record is
// shorter than the kind).
int32_t RunKind(const cfg::RecordKind &kind, const uint8_t *payload, size_t payloadLen, uint8_t *api, size_t apiLen);

const AlarmTypeRow *SmartAlarmRows(size_t *count);

}  // namespace alarmrec

#endif  // ALARM_RECORDS_SMART_H
