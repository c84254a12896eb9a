#include "DevSimConfigRecords.h"

namespace devsim {

namespace {

struct RecordCommands {
    uint32_t get;
    uint32_t set;
    bool channelPrefix;
};

constexpr RecordCommands kRecords[] = {
    // Pictures and compression (per channel).
    {0x20200, 0x20201, true}, {0x20232, 0x20233, true}, {0x110010, 0x110011, true},
    {0x20210, 0x20211, true}, {0x20212, 0x20213, true}, {0x20218, 0x20219, true}, {0x110040, 0x110041, true},
    // Record schedules, channel flags, addresses.
    {0x20220, 0x20221, true}, {0x110020, 0x110021, true}, {0x20230, 0x20231, true}, {0x110070, 0x110071, true},
    {0x20310, 0x20311, false}, {0x110060, 0x110061, false},
    // Alarm inputs and schedules.
    {0x20410, 0x20411, true}, {0x110050, 0x110051, true}, {0x20420, 0x20421, true}, {0x1100A0, 0x1100A1, true},
    // Users of the three generations.
    {0x20800, 0x20801, false}, {0x20802, 0x20803, false}, {0x110030, 0x110031, false},
    // IP channels of the three generations.
    {0x110150, 0x110151, false}, {0x110152, 0x110153, false}, {0x110154, 0x110155, true},
    // Server lists, texts, copied records.
    {0x20120, 0x20121, false}, {0x110090, 0x110091, false}, {0x110140, 0x110141, false}, {0x2011A, 0x2011B, false},
    {0x1100B0, 0x1100B1, false}, {0x1100E0, 0x1100E1, false}, {0x110160, 0x110161, false},
    {0x110170, 0x110171, false}, {0x90400, 0x90401, false}, {0x20114, 0x20115, false}, {0x20116, 0x20117, false},
    // Entry lists and small records.
    {0x20234, 0x20235, true}, {0x20236, 0x20237, true}, {0x110130, 0x110131, true}, {0x20610, 0x20611, false},
    {0x11007C, 0x11007D, false}, {0x111050, 0x111051, false}, {0x116119, 0x11611A, true},
    {0x111052, 0x111053, false}, {0x20000, 0x20001, false}, {0x110042, 0x110043, false},
    {0x113201, 0x113202, true}, {0x113007, 0x113008, true},
};

}  // namespace

void AddBaseConfigRecords(ConfigStore &store) {
    for (const RecordCommands &r : kRecords) store.AddRecord(r.get, r.set, r.channelPrefix);
}

}  // namespace devsim
