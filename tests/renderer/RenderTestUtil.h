// Shared helpers of the renderer tests: test frames, a memory window the size
// of the back buffer, and image comparison.
#pragma once

#include "Glimra.h"
#include "VvWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace rtest {

constexpr int kW = GLM_BACKBUFFER_WIDTH;
constexpr int kH = GLM_BACKBUFFER_HEIGHT;

// A memory window that unregisters itself.
class MemoryWindow {
public:
    explicit MemoryWindow(int width = kW, int height = kH) : width_(width), height_(height) {
        window_ = VvMemoryWindow_Create(width, height);
    }
    ~MemoryWindow() {
        if (window_) VvMemoryWindow_Destroy(window_);
    }
    HWND Handle() const { return window_; }
    std::vector<uint8_t> Image() const {
        std::vector<uint8_t> pixels(size_t(width_) * height_ * 4);
        VvMemoryWindow_CopyImage(window_, pixels.data(), pixels.size());
        return pixels;
    }
    const uint8_t *PixelIn(const std::vector<uint8_t> &image, int x, int y) const {
        return &image[(size_t(y) * width_ + x) * 4];
    }
    int Presents() const { return VvMemoryWindow_PresentCount(window_); }

private:
    int width_, height_;
    HWND window_ = nullptr;
};

// A render handle that is destroyed with the test.
class Handle {
public:
    Handle() : handle_(GLM_CreateHandle()) {}
    ~Handle() {
        if (handle_) GLM_DestroyHandle(handle_);
    }
    void *Get() const { return handle_; }
    operator void *() const { return handle_; }

private:
    void *handle_;
};

// A smooth, colourful planar 4:2:0 frame in the layout of the format (1: Y V U; 3, 9: Y U V;
// 2: Y then interleaved U, V). The picture is a disc of varied colour inside a darker ring.
inline std::vector<uint8_t> YuvFrame(int format, int w, int h) {
    const size_t luma = size_t(w) * h;
    const int cw = w / 2, ch = h / 2;
    std::vector<uint8_t> frame(luma + size_t(cw) * ch * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame[size_t(y) * w + x] =
                uint8_t(128 + 90 * std::sin(x * 0.21) * std::cos(y * 0.17) + 10 * std::sin((x + y) * 0.05));
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const uint8_t u = uint8_t(128 + 80 * std::sin(x * 0.3 + 1.0));
            const uint8_t v = uint8_t(128 + 80 * std::cos(y * 0.27));
            const size_t i = size_t(y) * cw + x;
            if (format == 2) {
                frame[luma + i * 2] = u;
                frame[luma + i * 2 + 1] = v;
            } else if (format == 1) {
                frame[luma + luma / 4 + i] = u;  // U after V
                frame[luma + i] = v;
            } else {
                frame[luma + i] = u;
                frame[luma + luma / 4 + i] = v;
            }
        }
    return frame;
}

// Bytes of a smooth pattern for the packed and RGB formats.
inline std::vector<uint8_t> PatternBytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(128 + 100 * std::sin(double(i) * 0.013));
    return bytes;
}

struct Difference {
    int maxDiff = 0;
    double meanDiff = 0;
    double fractionOver = 0;  // share of pixels with a channel differing by more than the tolerance
};

inline Difference Compare(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int tolerance) {
    Difference d;
    size_t over = 0, sum = 0;
    const size_t pixels = a.size() / 4;
    for (size_t i = 0; i < pixels; ++i) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int diff = std::abs(int(a[i * 4 + c]) - int(b[i * 4 + c]));
            worst = std::max(worst, diff);
            sum += size_t(diff);
        }
        d.maxDiff = std::max(d.maxDiff, worst);
        if (worst > tolerance) ++over;
    }
    d.meanDiff = double(sum) / double(pixels * 3);
    d.fractionOver = double(over) / double(pixels);
    return d;
}

}  // namespace rtest
