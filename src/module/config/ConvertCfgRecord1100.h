// The device configuration record of SDK commands 1100/1101 (180 bytes on
// both sides): its record kind for the converter table.
#ifndef CONVERT_CFG_RECORD_1100_H
#define CONVERT_CFG_RECORD_1100_H

#include "module/config/RecordEngine.h"

namespace cfg {

extern const RecordKind kCfgRecord1100;

}  // namespace cfg

#endif  // CONVERT_CFG_RECORD_1100_H
