// The configuration side of a whole simulated device: the records that the
// single-command configuration exports write and read back (RTSP port,
// output scale, ATM port, scene mode per channel) and the time-server record
// of the configuration dispatch kept in a configuration
// store with initial values, fixed answers for the lists a device reports
// (disks, IP-camera protocols, UPnP state, mobile status, record time span),
// and the batch record lists with one status per item.
#ifndef DEVSIM_CONFIG_COMMANDS_H
#define DEVSIM_CONFIG_COMMANDS_H

#include <memory>

#include "DevSim.h"
#include "DevSimBatchConfig.h"
#include "DevSimConfig.h"

namespace devsim {

struct ConfigCommands {
    std::shared_ptr<ConfigStore> store;
    std::shared_ptr<BatchStore> batches;
};

// Installs every responder on `simulator` for a device of `channels` channels.
ConfigCommands InstallConfigCommands(Simulator &simulator, int channels);

}  // namespace devsim

#endif  // DEVSIM_CONFIG_COMMANDS_H
