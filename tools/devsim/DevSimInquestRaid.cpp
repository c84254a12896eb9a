/*
 * Builds the login answers of the two recorder kinds and gives one of them a record store, so that
 * what a set command writes can be read back by its get command.
 */
#include "DevSimInquestRaid.h"

namespace devsim {

namespace {

// Get and set commands of the records the recorder keeps.
struct KeptRecord {
    uint32_t get;
    uint32_t set;
};
// A get command and its set command share one record: a write through 0x20C01 comes back through
// 0x20C00. A new record needs just one more line here.
constexpr KeptRecord kInquestRecords[] = {
    {0x20C00, 0x20C01},  // CD burning scheme
    {0x30D0E, 0x30D0F},  // picture-in-picture layout
    {0x30D25, 0x30D26},  // system information
};

}  // namespace

LoginConfig InquestRecorderLogin(uint32_t deviceVersion) {
    LoginConfig config;
    config.deviceVersion = deviceVersion;
    config.content = LoginContentWithAbility("DEVSIM-INQUEST-01", 4, kInquestRecorderDeviceType, 0, 0, 0);
    return config;
}

LoginConfig RaidRecorderLogin(uint32_t deviceVersion) {
    LoginConfig config;
    config.deviceVersion = deviceVersion;
    config.content = LoginContentWithAbility("DEVSIM-RAID-01", 16, kRaidRecorderDeviceType, 0, 0, 0);
    return config;
}

std::shared_ptr<ConfigStore> InstallInquestRecorderRecords(Simulator &simulator) {
    std::shared_ptr<ConfigStore> store = ConfigStore::Create();
    for (const KeptRecord &r : kInquestRecords) store->AddRecord(r.get, r.set, false);
    store->Install(simulator);
    return store;
}

}  // namespace devsim
