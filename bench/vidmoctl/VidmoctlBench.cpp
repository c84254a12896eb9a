// Plays a generated 2048 x 2048 fisheye recording as fast as it decodes (16x)
// into memory windows: port 0 alone, then port 0 plus nine correction
// sub-ports (one 360-degree, one 180-degree, seven PTZ views). Prints frames per
// second and CPU time per frame for both, and the nine-view figures as ratios
// to port 0 alone (the baseline of the same run).
//   vidmoctl_bench [media folder]   (the recording is made there when missing)
#include "MediaWriter.h"
#include "Vidmoctl.h"
#include "VvWindow.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sums user and system time over all threads of the process, so decoding threads count too and the
// result can exceed the wall time. Only the difference between two readings is used.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Atomic because the end callback may arrive on another thread than the loop in Run that polls it.
std::atomic<bool> gEnded{false};
void CALLBACK OnEnd(LONG, void *) { gEnded = true; }

struct Figures {
    double fps = 0, cpuMsPerFrame = 0;
    DWORD frames = 0;
};

// Each step runs only while ok holds, and the cleanup at the end runs whichever step failed. The
// early return comes before any window exists, so it leaves nothing to release and does not touch
// out.
bool Run(const std::string &file, int subPorts, Figures *out) {
    LONG port = -1;
    if (!Vidmo_GetPort(&port)) return false;
    HWND main = VvMemoryWindow_Create(400, 400);
    std::vector<HWND> views;
    bool ok = Vidmo_SetFileEndCallback(port, OnEnd, nullptr) && Vidmo_OpenFile(port, file.c_str());
    if (ok && subPorts > 0) {
        ok = Vidmo_FEC_Enable(port);
        for (int i = 0; ok && i < subPorts; ++i) {
            const DWORD correct = i == 0 ? VIDMO_FEC_CORRECT_360 : i == 1 ? VIDMO_FEC_CORRECT_180 : VIDMO_FEC_CORRECT_PTZ;
            LONG sub = -1;
            ok = Vidmo_FEC_GetPort(port, &sub, VIDMO_FEC_PLACE_CEILING, correct);
            if (!ok) break;
            if (correct == VIDMO_FEC_CORRECT_PTZ) {
                // Views 2 to 8 spread their centres evenly on a circle of radius 0.2 around (0.5,
                // 0.5). View 2 has angle 0 and looks at (0.7, 0.5); both coordinates stay within
                // 0.3 to 0.7.
                const double a = 6.2831853 * (i - 2) / 7.0;
                VIDMO_FEC_PARAM p{};
                p.nUpdateType = VIDMO_FEC_UPDATE_PTZ | VIDMO_FEC_UPDATE_ZOOM;
                p.fZoom = 0.3f;
                p.fPTZX = float(0.5 + 0.2 * std::cos(a));
                p.fPTZY = float(0.5 + 0.2 * std::sin(a));
                Vidmo_FEC_SetParam(port, sub, &p);
            }
            views.push_back(VvMemoryWindow_Create(266, 213));
            ok = Vidmo_FEC_SetWnd(port, sub, views.back());
        }
    }
    // The flag is still true from an earlier run. It must be cleared before playback starts, or
    // the wait would end at once.
    gEnded = false;
    // Both clocks start after the setup, which keeps opening the file and creating the views out
    // of the figures.
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    ok = ok && Vidmo_Play(port, main);
    // Four doublings of the speed give the 16x.
    for (int i = 0; ok && i < 4; ++i) Vidmo_Fast(port);
    while (ok && !gEnded) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The wait polls every 5 ms, so the measured time can overrun the real end by about that much.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    // Read while the port still exists, as it is freed below.
    out->frames = Vidmo_GetPlayedFrames(port);
    out->fps = out->frames / seconds;
    // The lower bound of 1 avoids a division by zero when nothing was played. For example, 0.5 CPU
    // seconds over 100 frames give 5 ms.
    out->cpuMsPerFrame = cpu * 1000.0 / std::max<DWORD>(out->frames, 1);
    // The port goes first because it draws into the windows destroyed after it.
    Vidmo_FreePort(port);
    for (HWND v : views) VvMemoryWindow_Destroy(v);
    VvMemoryWindow_Destroy(main);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    const std::filesystem::path dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path() / "vidmoctl_bench";
    std::filesystem::create_directories(dir);
    const std::string base = (dir / "ceiling_2048").string();
    // An existing file is reused whatever its contents, so a change to the spec below takes effect
    // only after the old recording is deleted.
    if (!std::filesystem::exists(base + ".mp4")) {
        std::printf("vidmoctl_bench: generating %s.mp4 ...\n", base.c_str());
        mediagen::MediaSpec spec;
        spec.size = 2048;
        spec.frames = 100;
        spec.raw264 = spec.ps = false;
        spec.basePath = base;
        std::string error;
        if (!mediagen::WriteMedia(spec, &error)) {
            std::fprintf(stderr, "vidmoctl_bench: %s\n", error.c_str());
            return 1;
        }
    }
    if (!(Vidmo_GetCaps() & VIDMO_CAP_DISPLAY)) {
        std::fprintf(stderr, "vidmoctl_bench: no GPU device\n");
        return 1;
    }
    Figures plain, fec;
    // The baseline run comes first, and a failure there skips the second run.
    if (!Run(base + ".mp4", 0, &plain) || !Run(base + ".mp4", 9, &fec)) {
        std::fprintf(stderr, "vidmoctl_bench: playback failed\n");
        return 1;
    }
    std::printf("vidmoctl_bench: %u frames of 2048x2048 H.264, decoded and shown as fast as possible\n", fec.frames);
    std::printf("port 0 only                 %8.2f frames/s  %8.2f ms CPU per frame  (baseline)\n", plain.fps,
                plain.cpuMsPerFrame);
    // With 100 frames/s alone and 50 with the views, the line shows x0.50 fps.
    std::printf("port 0 + 9 sub-ports        %8.2f frames/s  %8.2f ms CPU per frame  (x%.2f fps, x%.2f CPU)\n",
                fec.fps, fec.cpuMsPerFrame, fec.fps / plain.fps, fec.cpuMsPerFrame / plain.cpuMsPerFrame);
    return 0;
}
