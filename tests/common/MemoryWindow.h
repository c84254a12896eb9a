// A memory window of the platform's window layer for the duration of a test, and reading its
// presented pixels back.
#ifndef VV_TESTS_COMMON_MEMORY_WINDOW_H
#define VV_TESTS_COMMON_MEMORY_WINDOW_H

#include "VvWindow.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct MemoryWindow {
    HWND hwnd;
    LONG width, height;
    MemoryWindow(LONG w, LONG h) : hwnd(VvMemoryWindow_Create(w, h)), width(w), height(h) {}
    ~MemoryWindow() { VvMemoryWindow_Destroy(hwnd); }
    MemoryWindow(const MemoryWindow &) = delete;
    MemoryWindow &operator=(const MemoryWindow &) = delete;
    // The window's BGRA pixels, row by row.
    std::vector<uint8_t> Pixels() const
    {
        std::vector<uint8_t> p(size_t(width) * height * 4);
        VvMemoryWindow_CopyImage(hwnd, p.data(), p.size());
        return p;
    }
    // Mean B, G, R of a square of half-size r about (x, y).
    void Mean(LONG x, LONG y, LONG r, double bgr[3]) const
    {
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

#endif
