// A recorder of an older generation: it keeps the older configuration
// records and answers the newer record commands with the "not supported"
// status (13), as devices from before those records did.
#ifndef DEVSIM_OLD_DEVICE_H
#define DEVSIM_OLD_DEVICE_H

#include "DevSimConfig.h"

namespace devsim {

// The "not supported" reply status.
constexpr uint32_t kStatusNotSupported = 13;

// Registers the older records and the newer ones (before ConfigStore::Install).
void AddOldDeviceRecords(ConfigStore &store);
// From now on the newer record commands are refused with "not supported".
void RefuseNewerRecords(ConfigStore &store);
// From now on the older ones are refused too.
void RefuseOlderRecords(ConfigStore &store);

}  // namespace devsim

#endif  // DEVSIM_OLD_DEVICE_H
