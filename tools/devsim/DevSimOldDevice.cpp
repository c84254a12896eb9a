#include "DevSimOldDevice.h"

#include "DevSimConfigRecords.h"

namespace devsim {

namespace {

struct Pair {
    uint32_t get;
    uint32_t set;
    bool channelPrefix;
};

// Records an older device keeps besides the recorder's usual ones: the old
// network record and the older text record.
constexpr Pair kOlderOnly[] = {{0x20100, 0x20101, false}, {0x20110, 0x20111, false}};

// The older records the old-device answers read and write.
constexpr Pair kOlder[] = {
    {0x20100, 0x20101, false}, {0x20110, 0x20111, false}, {0x20234, 0x20235, true}, {0x20210, 0x20211, true},
    {0x20212, 0x20213, true},  {0x20218, 0x20219, true},  {0x20000, 0x20001, false}, {0x110040, 0x110041, true},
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
    for (const Pair &p : kOlderOnly) store.AddRecord(p.get, p.set, p.channelPrefix);
    store.AddRecord(0x110000, 0x110001, false);
    store.AddRecord(0x1110C2, 0x1110C3, false);
}

void RefuseNewerRecords(ConfigStore &store) { Refuse(store, kNewer, sizeof(kNewer) / sizeof(kNewer[0])); }

void RefuseOlderRecords(ConfigStore &store) { Refuse(store, kOlder, sizeof(kOlder) / sizeof(kOlder[0])); }

}  // namespace devsim
