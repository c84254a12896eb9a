// Records of the alarm host's dedicated exports: device users, keyboard
// users, operators, the air-condition control, report-mode entries, the
// entries of the device-type and device-protocol lists and the channel mask
// of the arm, disarm and bypass commands.
//
// Record kinds take (device record, application record, direction) as the
// record engine does (direction 1: device to application). On a get the
// application record is the caller's own: the bytes a layout does not name
// keep what they held.
#ifndef CONVERT_ALARM_HOST_USERS_H
#define CONVERT_ALARM_HOST_USERS_H

#include "module/config/RecordEngine.h"

namespace cfg {

extern const RecordKind kAlarmDeviceUserKind;       // 212 / 440
extern const RecordKind kKeyboardUserKind;          // 200 / 1080
extern const RecordKind kOperateUserKind;           // 116 / 116, a set tests the application size word (17)
extern const RecordKind kAirConditionKind;          // 16 / 16, application to device only
extern const RecordKind kAlarmHostReportModeKind;   // 44 / 44, a wrong size word is 6 either way
extern const RecordKind kDeviceTypeItemKind;        // 20 / 20, device to application only
extern const RecordKind kDeviceProtoItemKind;       // 20 / 20, device to application only
// The 512 channel flags packed into the 64-byte bit map at the start of the
// 96-byte request (its other 32 bytes zero); application to device only.
extern const RecordKind kAlarmHostChanMaskKind;     // 96 / 512

}  // namespace cfg

#endif  // CONVERT_ALARM_HOST_USERS_H
