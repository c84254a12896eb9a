// The analysis (VCA) and traffic records of a simulated analysis device and
// the configuration group of SDK commands 1145-1176 / 8000-8015, kept in a
// configuration store. Most records travel per channel; the group's gets of
// 8000-8015 carry no channel while their sets do, and both reach the same
// stored record.
#ifndef DEVSIM_CONFIG_VCA_H
#define DEVSIM_CONFIG_VCA_H

#include <memory>

#include "DevSimConfig.h"

namespace devsim {

// Registers the records whose get and set carry the same channel form
// (before ConfigStore::Install).
void AddVcaConfigRecords(ConfigStore &store);
// Installs the handlers of the records whose get carries no channel and whose
// set does (after ConfigStore::Install: they replace the store's handlers).
void InstallVcaMixedRecords(std::shared_ptr<ConfigStore> store, Simulator &simulator);

}  // namespace devsim

#endif  // DEVSIM_CONFIG_VCA_H
