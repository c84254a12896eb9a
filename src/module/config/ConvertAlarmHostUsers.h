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

#include <stddef.h>
#include <stdint.h>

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

// The application device-type or protocol list (5140 bytes): size word,
// count, 256 entries of 20 bytes, 12 reserved bytes.
constexpr size_t kDeviceListSize = 5140;
constexpr size_t kDeviceListMaxEntries = 256;
constexpr size_t kDeviceListEntryLen = 20;
// A device-type or protocol list reply of `returned` bytes (a big-endian
// count, then that many 20-byte entries, unused entries may follow) into the
// application list `list` (cleared first, then the counted entries converted
// with `item`). 0, or 6 for a count beyond the reply or the list, with
// `list` untouched.
int32_t ConvertDeviceList(const RecordKind &item, uint8_t *reply, size_t returned, uint8_t *list, size_t listLen);

constexpr size_t kReportModeLen = 44;
constexpr size_t kReportModeHeadLen = 4;
// The report-mode list of a reply of `returned` bytes (a 4-byte head whose
// first byte is the entry count, then the entries) into `outLen` bytes of
// `out`: the count must fill them exactly and lie inside the reply. 0 with
// every entry converted, or an error code (6) with `out` untouched.
int32_t ConvertReportModeList(uint8_t *reply, size_t returned, uint8_t *out, size_t outLen);

}  // namespace cfg

#endif  // CONVERT_ALARM_HOST_USERS_H
