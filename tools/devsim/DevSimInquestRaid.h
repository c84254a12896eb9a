// Simulated interrogation-room recorders and storage-array recorders: their
// login answers (device type word and version) and, for the interrogation-room
// recorder, the records that a set writes and a get reads back (CD burning
// scheme, picture-in-picture layout, system information), kept by the older
// commands that carry no room header.
#ifndef DEVSIM_INQUEST_RAID_H
#define DEVSIM_INQUEST_RAID_H

#include <stdint.h>

#include <memory>

#include "DevSim.h"
#include "DevSimConfig.h"
#include "DevSimLogin.h"

namespace devsim {

// The device type words this simulator gives these recorders.
constexpr uint16_t kInquestRecorderDeviceType = 8;
constexpr uint16_t kRaidRecorderDeviceType = 95;

// The login of such a recorder with `deviceVersion`.
LoginConfig InquestRecorderLogin(uint32_t deviceVersion);
LoginConfig RaidRecorderLogin(uint32_t deviceVersion);

// Installs the interrogation-room recorder's kept records on `simulator`; the
// store starts empty (a get before any set answers without content).
std::shared_ptr<ConfigStore> InstallInquestRecorderRecords(Simulator &simulator);

}  // namespace devsim

#endif  // DEVSIM_INQUEST_RAID_H
