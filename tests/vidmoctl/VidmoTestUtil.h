// Helpers of the play-control tests: media paths, waiting for a condition,
// memory windows and reading pixels back.
#pragma once

#include "Vidmoctl.h"
#include "VvWindow.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vidmotest {

inline std::string Media(const std::string &name) { return std::string(VV_MEDIA_DIR) + "/" + name; }

// Polls until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

struct MemoryWindow {
    HWND hwnd;
    LONG width, height;
    MemoryWindow(LONG w, LONG h) : hwnd(VvMemoryWindow_Create(w, h)), width(w), height(h) {}
    ~MemoryWindow() { VvMemoryWindow_Destroy(hwnd); }
    std::vector<uint8_t> Pixels() const {
        std::vector<uint8_t> p(size_t(width) * height * 4);
        VvMemoryWindow_CopyImage(hwnd, p.data(), p.size());
        return p;
    }
    // Mean B, G, R of a square of half-size r about (x, y).
    void Mean(LONG x, LONG y, LONG r, double bgr[3]) const {
        const std::vector<uint8_t> p = Pixels();
        bgr[0] = bgr[1] = bgr[2] = 0;
        int n = 0;
        for (LONG yy = y - r; yy <= y + r; ++yy)
            for (LONG xx = x - r; xx <= x + r; ++xx) {
                const uint8_t *px = p.data() + (size_t(yy) * width + xx) * 4;
                for (int c = 0; c < 3; ++c) bgr[c] += px[c];
                ++n;
            }
        for (int c = 0; c < 3; ++c) bgr[c] /= n;
    }
    LONG Presents() const { return VvMemoryWindow_PresentCount(hwnd); }
};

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
