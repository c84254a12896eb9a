// The configuration records a simulated recorder keeps for the picture,
// compression, alarm-input, schedule, user, IP-channel, channel-flag,
// address, server-list, text and entry-list settings: their device command
// pairs registered in a configuration store. Which generation the library
// asks for follows from the device version and ability bytes of the login.
#ifndef DEVSIM_CONFIG_RECORDS_H
#define DEVSIM_CONFIG_RECORDS_H

#include "DevSimConfig.h"

namespace devsim {

// Registers every record (before ConfigStore::Install).
void AddBaseConfigRecords(ConfigStore &store);

}  // namespace devsim

#endif  // DEVSIM_CONFIG_RECORDS_H
