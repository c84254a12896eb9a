// The old network record (376 bytes) as the network record of newer devices
// (1956 bytes), for devices that only know the old one. Besides the fields
// both records share, it reads and writes the device's network-service
// record itself (and, on a set, the old record's fields the newer one lacks).
#ifndef CONVERT_NET_CFG_OLD_H
#define CONVERT_NET_CFG_OLD_H

#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace cfg {

// The shared fields as a record kind: "device" side the old API record,
// "application" side the newer API record (direction 1 old to new).
extern const RecordKind kNetCfgOldToV30Kind;

// Direction 1: old record -> newer record; 0: newer -> old. 0, or -1 with
// the last error (17 for a wrong size word; on a set the error of reading
// the old device record).
int32_t ConvertNetCfgOldToV30(void *oldRecord, void *v30Record, int32_t direction, int32_t userId);

}  // namespace cfg

#endif  // CONVERT_NET_CFG_OLD_H
