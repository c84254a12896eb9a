// Socket layer start and stop. (Sockets, select and address records are added
// to this module with the rest of the socket layer.)
#include "QprStartup.h"

#include <atomic>

namespace {
std::atomic<bool> g_networkStarted{false};
}

int32_t QPR_InitNetwork() {
    // Nothing to start on POSIX beyond remembering that the layer is up;
    // sends use MSG_NOSIGNAL so no process-wide signal setting is needed.
    g_networkStarted.store(true);
    return 0;
}

int32_t QPR_FiniNetwork() {
    g_networkStarted.store(false);
    return 0;
}
