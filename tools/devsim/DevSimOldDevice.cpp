#include "DevSimOldDevice.h"

#include "DevSimConfigRecords.h"

namespace devsim {

namespace {

struct Pair {
    uint32_t get;
    uint32_t set;
    bool channelPrefix;
};

// The older records the old-device answers read and write: network,
// pictures, compression, schedules, users, ports, alarm inputs, values,
// entry lists, addresses, device records, IP channels, texts and storage.
constexpr Pair kOlder[] = {
    {0x20100, 0x20101, false}, {0x20110, 0x20111, false}, {0x20200, 0x20201, true},  {0x20232, 0x20233, true},
    {0x20210, 0x20211, true},  {0x20212, 0x20213, true},  {0x20218, 0x20219, true},  {0x20220, 0x20221, true},
    {0x20800, 0x20801, false}, {0x20802, 0x20803, false}, {0x90400, 0x90401, false}, {0x20410, 0x20411, true},
    {0x20420, 0x20421, true},  {0x20700, 0x20701, false}, {0x20234, 0x20235, true},  {0x20610, 0x20611, false},
    {0x20900, 0x20901, false}, {0x20310, 0x20311, false}, {0x20230, 0x20231, true},  {0x20600, 0x20601, false},
    {0x20602, 0x20603, false}, {0x110150, 0x110151, false}, {0x110152, 0x110153, false}, {0x20000, 0x20001, false},
    {0x1110D5, 0x1110D6, false}, {0x110040, 0x110041, true},
};

// Newer records an older device does not know: the network record, the
// entry list of 1030, the stream compression record, the storage list, the
// single text entry, the device record of 1100 and the extended IP channels.
constexpr Pair kNewer[] = {
    {0x110000, 0x110001, false}, {0x110130, 0x110131, true}, {0x110040, 0x110041, true},
    {0x20120, 0x20121, false},   {0x2011A, 0x2011B, false},  {0x1110C2, 0x1110C3, false},
    {0x110152, 0x110153, false},
};

void Refuse(ConfigStore &store, const Pair *pairs, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        store.SetStatus(pairs[i].get, kStatusNotSupported);
        store.SetStatus(pairs[i].set, kStatusNotSupported);
    }
}

}  // namespace

void AddOldDeviceRecords(ConfigStore &store) {
    AddBaseConfigRecords(store);
    for (const Pair &p : kOlder) store.AddRecord(p.get, p.set, p.channelPrefix);
    for (const Pair &p : kNewer) store.AddRecord(p.get, p.set, p.channelPrefix);
}

void RefuseNewerRecords(ConfigStore &store) { Refuse(store, kNewer, sizeof(kNewer) / sizeof(kNewer[0])); }

void RefuseOlderRecords(ConfigStore &store) { Refuse(store, kOlder, sizeof(kOlder) / sizeof(kOlder[0])); }

}  // namespace devsim
