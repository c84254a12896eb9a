#include "DevSimVideoWall.h"

namespace devsim {

VideoWallStores InstallVideoWallConfig(Simulator &simulator) {
    VideoWallStores out;
    out.store = ConfigStore::Create();
    ConfigStore &store = *out.store;
    // Read and written records (get command, set command, channel in front).
    store.AddRecord(0x1119A0, 0x1119A1, true);  // wall record, 176 bytes
    store.AddRecord(0x1119AB, 0x1119AA, true);  // wall setting, 88 bytes
    store.AddRecord(0x1110C4, 0x1110C5, true);  // record of 1102/1103, 48 bytes
    store.AddRecord(0x1110C8, 0x1110C9, true);  // record of 1106/1107, 72 bytes
    // Records the device reports.
    store.AddRecord(0x1119A3, 0, true);   // screen window, 44 bytes
    store.AddRecord(0x1119A5, 0, true);   // every window list, 158600 bytes
    store.AddRecord(0x1119A8, 0, true);   // input signals, 77064 bytes
    store.AddRecord(0x1119AD, 0, true);   // plan, 1608 bytes
    store.AddRecord(0x111314, 0, true);   // screen setting, 568 bytes
    store.AddRecord(0x111315, 0, true);   // screen setting, 568 bytes
    store.AddRecord(0x1119B4, 0, false);  // 72-byte setting
    store.AddRecord(0x1119B1, 0, false);  // 140-byte setting
    store.Install(simulator);

    out.batches = BatchStore::Create();
    out.batches->AddBatchRecord(0x1119C2, 0x1119C3, 104, 64);   // windows
    out.batches->AddBatchRecord(0x1119C4, 0x1119C5, 104, 276);  // attached devices
    out.batches->AddBatchRecord(0x1119C6, 0x1119C7, 104, 88);   // wall settings
    out.batches->AddBatchRecord(0, 0x1119D1, 104, 36);
    out.batches->AddBatchRecord(0, 0x1119CE, 104, 352);         // network signals
    out.batches->AddBatchRecord(0, 0x30701, 104, 4);
    out.batches->AddBatchRecord(0, 0x1119CF, 104, 0);            // conditions alone
    out.batches->Install(simulator);
    return out;
}

}  // namespace devsim
