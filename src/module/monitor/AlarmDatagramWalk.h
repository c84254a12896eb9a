// The record walk of a decoded alarm datagram: each record the datagram's
// route names is converted with the alarm channel's converters (or the
// datagram's own) and handed to a sink. No I/O and no state beyond the call,
// so that the listen server and the fuzz target run the same walk.
#ifndef ALARM_DATAGRAM_WALK_H
#define ALARM_DATAGRAM_WALK_H

#include "module/alarm/AlarmMessage.h"
#include "module/monitor/AlarmDatagram.h"

namespace listensvc {

// Converts the records of `d` (decoded with result Ok) and delivers each
// application record to `sink`, synchronously. `deviceText` names the
// sending device in log lines. A walk stops at the first record that does
// not fit or (for the variable mobile records) does not convert.
void WalkAlarmDatagram(const DecodedDatagram &d, const char *deviceText, alarmrec::AlarmSink &sink);

}  // namespace listensvc

#endif  // ALARM_DATAGRAM_WALK_H
