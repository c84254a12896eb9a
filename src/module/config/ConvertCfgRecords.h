// Record kinds of the newer configuration records: those reached by
// conversion id (0x107B-0x10A5, 0x5071-0x5073 and the alarm-host ids 0x4009,
// 0x4020) and those reached by SDK command (1114-9013, 155649).
#ifndef CONVERT_CFG_RECORDS_H
#define CONVERT_CFG_RECORDS_H

#include <stdint.h>

#include <string>

#include "module/config/RecordEngine.h"

namespace cfg {

// The name of a device type, as the library's device-type table gives it
// (kept apart so that the converters build on their own).
const char *ConfigDeviceTypeName(uint32_t deviceType);

// By conversion id.
extern const RecordKind kCfgRecord1100, kCfgRecord1112, kCfgRecord11070, kCfgRecord1240, kCfgRecord1242,
    kCfgRecord1252, kCfgRecord1254, kCfgRecord1256, kCfgRecord1278, kCfgRecord1280, kCfgRecord1282, kCfgRecord1286,
    kCfgRecord6109, kCfgRecord6111, kCfgRecord6113, kCfgRecord6114, kCfgRecord6116, kCfgRecord1710,
    kCfgRecord6401, kCfgRecord9005, kAlarmHostCfg4009, kAlarmHostCfg4020;

// By SDK command.
extern const RecordKind kCfgRecord1114, kCfgRecord6118, kCfgRecord6120, kCfgRecord6124, kCfgRecord6126,
    kCfgRecord6140, kCfgRecord6301, kCfgRecord155649, kCfgRecord3226, kCfgRecord3227, kCfgRecord3228,
    kCfgRecord6001, kCfgRecord6005, kCfgRecord6008, kCfgRecord6009, kCfgRecord6012, kCfgRecord6013,
    kCfgRecord6100, kCfgRecord6101, kCfgRecord6102, kCfgRecord6201, kCfgRecord6405, kCfgRecord9009,
    kCfgRecord9010, kCfgRecord9013;

// The kinds of this file that no converter row reaches yet (the alarm-host step).
const RecordKind *const *UnreachedCfgRecordKinds(size_t *count);

}  // namespace cfg

#endif  // CONVERT_CFG_RECORDS_H
