/*
 * A constant table gives each application command its device command and buffer sizes, and a
 * separate switch converts the input. Nothing links the two, so a new command that takes input
 * needs both a row and a case.
 */
#include "module/longcfg/LongCfgCommands.h"

#include <string.h>

#include "module/config/ConvertExportRecords.h"
#include "module/config/ConvertRemoteCtrlCfg.h"
#include "module/longcfg/LongCfgEngine.h"

namespace {
constexpr LongCfgCommand kCommands[] = {
    {6023, LONGCFG_CMD_STREAM_INFO, 0, 0},
    {6202, LONGCFG_CMD_ACCESS_CAMERA, 68, 72},
    {6203, LONGCFG_CMD_RAID_PULL_DISK, 4, 4},
    {6204, LONGCFG_CMD_RAID_SCAN, 0, 0},
    {8016, LONGCFG_CMD_VEHICLE_GPS, 132, 132},
};
}  // namespace

const LongCfgCommand *LookupLongCfgCmd(uint32_t sdkCommand) {
    for (const LongCfgCommand &c : kCommands)
        if (c.sdkCommand == sdkCommand) return &c;
    return nullptr;
}

int32_t ConvertLongCfgInput(uint32_t sdkCommand, void *request, void *input, int32_t direction) {
    switch (sdkCommand) {
        case 6023:
            return cfg::ConvertStreamInfo(static_cast<uint8_t *>(request), static_cast<uint8_t *>(input), direction);
        case 6202: return cfg::ConvertAccessCameraInfo(request, input, direction);
        // Ignores `direction`: the host-order word always goes from `input` to `request`, so 5 is
        // stored as 00 00 00 05.
        case 6203: {
            if (!request || !input) return -1;
            uint32_t value;
            memcpy(&value, input, 4);
            TaskStoreBE32(static_cast<uint8_t *>(request), value);
            return 0;
        }
        case 8016: return cfg::ConvertVehicleGpsInfoCond(request, input, direction);
        // Command 6204 ends here too: it has a row but no input to convert, so -1 does not prove
        // the command unknown.
        default: return -1;
    }
}
