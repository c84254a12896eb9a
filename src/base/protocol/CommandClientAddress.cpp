// Client address fields of the request headers, taken from the library's
// selected local adapter.
#include <string.h>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandProtocol.h"

void FillCommandClientAddress(CommandHeaderInput *input) {
    if (input == nullptr) return;
    GlobalCtrl *ctrl = GetGlobalCtrl();
    if (!input->push && IsLoginCommand(input->command)) ctrl->GetLocalIP();
    input->clientIPv4 = 0;
    memset(input->clientIPv6, 0, sizeof(input->clientIPv6));
    memset(input->clientMac, 0, sizeof(input->clientMac));
    ctrl->GetValidIPv4(&input->clientIPv4);
    ctrl->GetValidIPv6(input->clientIPv6);
    ctrl->GetValidMac(input->clientMac);
}
