// Helpers of the play-control tests: media paths, waiting for a condition,
// memory windows and reading pixels back.
#pragma once

#include "Vidmoctl.h"
#include "VvWindow.h"
#include "common/MemoryWindow.h"
#include "common/WaitDeadline.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vidmotest {

inline std::string Media(const std::string &name) { return std::string(VV_MEDIA_DIR) + "/" + name; }

// Polls until the condition holds or the time is up (see WaitDeadline).
inline bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 10000) {
    const auto end = WaitDeadline(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Memory windows as the other player tests use them.
using ::MemoryWindow;

// A port that is freed at the end of the test.
struct PortGuard {
    LONG port = -1;
    PortGuard() { Vidmo_GetPort(&port); }
    ~PortGuard() {
        if (port >= 0) Vidmo_FreePort(port);
    }
};

inline bool Renderable() { return (Vidmo_GetCaps() & VIDMO_CAP_DISPLAY) != 0; }

}  // namespace vidmotest
