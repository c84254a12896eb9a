// Configuration records of a simulated video-wall controller: the wall,
// window, input-signal, plan and screen records that the configuration
// exports read and write (channel in front where the device expects it),
// the records of commands 1102-1107, and the batch lists of windows,
// attached devices, wall settings and network signals named by 104-byte
// device conditions.
#ifndef DEVSIM_VIDEO_WALL_H
#define DEVSIM_VIDEO_WALL_H

#include <memory>

#include "DevSim.h"
#include "DevSimBatchConfig.h"
#include "DevSimConfig.h"

namespace devsim {

struct VideoWallStores {
    std::shared_ptr<ConfigStore> store;
    std::shared_ptr<BatchStore> batches;
};

// Installs the responders on `simulator`; the stores start empty.
VideoWallStores InstallVideoWallConfig(Simulator &simulator);

}  // namespace devsim

#endif  // DEVSIM_VIDEO_WALL_H
