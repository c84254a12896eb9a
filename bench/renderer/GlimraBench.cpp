// Feeds 2048 x 2048 planar 4:2:0 fisheye frames to a render handle and shows,
// per frame, port 0 and ten sub-ports (one 360-degree, one 180-degree, eight
// PTZ views) in a memory window. Prints frames per second, milliseconds per
// frame upload and per view, and each figure as a ratio to the plain view of
// port 0 measured in the same run.
//   glimra_bench [frames]   (default 30)
#include "Glimra.h"
#include "VvWindow.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::vector<uint8_t> MakeFrame(int size, int phase) {
    const size_t luma = size_t(size) * size;
    std::vector<uint8_t> frame(luma * 3 / 2);
    const double c = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double r = std::hypot(x - c, y - c) / c;
            frame[size_t(y) * size + x] =
                r > 1.0 ? 16 : uint8_t(128 + 100 * std::sin(x * 0.02 + phase) * std::cos(y * 0.015));
        }
    for (size_t i = luma; i < frame.size(); ++i) frame[i] = uint8_t(128 + 60 * std::sin(double(i) * 0.001 + phase));
    return frame;
}

}  // namespace

int main(int argc, char **argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int size = 2048;
    HWND window = VvMemoryWindow_Create(GLM_BACKBUFFER_WIDTH, GLM_BACKBUFFER_HEIGHT);
    void *h = GLM_CreateHandle();
    if (!window || !h || GLM_Init(h, 1, GLM_RENDERER_GPU) != 1) {
        std::fprintf(stderr, "glimra_bench: no GPU device\n");
        return 1;
    }
    // Sub-ports: 1 the 360-degree panorama, 2 the 180-degree halves, 3 to 10 PTZ views.
    GLM_AddSubPort(h, 1, 4);
    GLM_AddSubPort(h, 2, 5);
    for (LONG p = 3; p <= 10; ++p) {
        GLM_AddSubPort(h, p, 1);
        const float a = 6.2831853f * float(p - 3) / 8.0f;
        GLM_FEC_UpDatePTZPosition(h, p, 0.5f + 0.25f * std::cos(a), 0.5f + 0.25f * std::sin(a));
        GLM_FEC_UpDateRangeParam(h, p, 0.3f);
    }
    const std::vector<uint8_t> frameData[2] = {MakeFrame(size, 0), MakeFrame(size, 1)};

    // Warm-up: device, textures and programs are made here.
    GLM_UpdateFrameData(h, frameData[0].data(), size, size);
    for (LONG p = 0; p <= 10; ++p) GLM_Display(h, p, window, nullptr, nullptr);

    Clock::duration upload{}, plain{}, panorama{}, ptz{};
    int failures = 0;
    const auto start = Clock::now();
    for (int f = 0; f < frames; ++f) {
        auto t0 = Clock::now();
        failures += GLM_UpdateFrameData(h, frameData[f % 2].data(), size, size) != 1;
        auto t1 = Clock::now();
        failures += GLM_Display(h, 0, window, nullptr, nullptr) != 1;
        auto t2 = Clock::now();
        failures += GLM_Display(h, 1, window, nullptr, nullptr) != 1;
        failures += GLM_Display(h, 2, window, nullptr, nullptr) != 1;
        auto t3 = Clock::now();
        for (LONG p = 3; p <= 10; ++p) failures += GLM_Display(h, p, window, nullptr, nullptr) != 1;
        auto t4 = Clock::now();
        upload += t1 - t0;
        plain += t2 - t1;
        panorama += t3 - t2;
        ptz += t4 - t3;
    }
    const double total = Ms(Clock::now() - start);
    const double plainMs = Ms(plain) / frames;
    const double panoramaMs = Ms(panorama) / frames / 2;
    const double ptzMs = Ms(ptz) / frames / 8;
    const double subPortMs = (Ms(panorama) + Ms(ptz)) / frames / 10;
    std::printf("glimra_bench: %d frames of %dx%d planar 4:2:0, port 0 + 10 sub-ports per frame\n", frames, size,
                size);
    std::printf("frames per second          %8.2f\n", frames * 1000.0 / total);
    std::printf("ms per frame upload        %8.3f  (x%.2f of port 0 view)\n", Ms(upload) / frames,
                Ms(upload) / frames / plainMs);
    std::printf("ms per port 0 view         %8.3f  (baseline)\n", plainMs);
    std::printf("ms per sub-port (all 10)   %8.3f  (x%.2f)\n", subPortMs, subPortMs / plainMs);
    std::printf("ms per panorama sub-port   %8.3f  (x%.2f)\n", panoramaMs, panoramaMs / plainMs);
    std::printf("ms per PTZ sub-port        %8.3f  (x%.2f)\n", ptzMs, ptzMs / plainMs);
    if (failures) std::printf("refused calls              %8d\n", failures);
    GLM_DestroyHandle(h);
    VvMemoryWindow_Destroy(window);
    return failures ? 1 : 0;
}
