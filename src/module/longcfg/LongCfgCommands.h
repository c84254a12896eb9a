// The long configurations that NET_VIG_StartRemoteConfig starts, by the
// application's command: the device command, the size of the caller's input
// and of the request sent, and the input's conversion into that request.
#ifndef LONG_CFG_COMMANDS_H
#define LONG_CFG_COMMANDS_H

#include <stdint.h>

struct LongCfgCommand {
    uint32_t sdkCommand;
    uint32_t deviceCommand;
    uint32_t inputSize;    // 0: no input (whatever the caller gives is ignored)
    uint32_t requestSize;  // bytes sent with the device command
};

// The row of `sdkCommand`, or null.
const LongCfgCommand *LookupLongCfgCmd(uint32_t sdkCommand);
// The caller's input into the request (direction 0, application to device):
// 0, or -1 (with the converter's last error, if any); -1 for a command
// without a conversion.
int32_t ConvertLongCfgInput(uint32_t sdkCommand, void *request, void *input, int32_t direction);

#endif  // LONG_CFG_COMMANDS_H
