// Initialises the network library, prints its version and the text of the
// error that a refused call leaves, and cleans up.
#include <stdio.h>

#include "Brevant.h"

int main() {
    if (!NET_VIG_Init()) {
        fprintf(stderr, "NET_VIG_Init failed: %s\n", NET_VIG_GetErrorMsg(nullptr));
        return 1;
    }
    DWORD build = NET_VIG_GetSDKBuildVersion();
    printf("Brevant version %u.%u.%u.%u\n", (unsigned)(build >> 24), (unsigned)((build >> 16) & 0xFF),
           (unsigned)((build >> 8) & 0xFF), (unsigned)(build & 0xFF));

    // Network environment 2 does not exist: the library refuses it.
    if (!NET_VIG_SetNetworkEnvironment(2)) {
        LONG code = 0;
        const char *text = NET_VIG_GetErrorMsg(&code);
        printf("NET_VIG_SetNetworkEnvironment(2) refused, error %d: %s\n", (int)code, text);
    }

    if (!NET_VIG_Cleanup()) {
        fprintf(stderr, "NET_VIG_Cleanup failed: %s\n", NET_VIG_GetErrorMsg(nullptr));
        return 1;
    }
    printf("NET_VIG_Cleanup done\n");
    return 0;
}
