// Ten views of the same 2048 x 2048 fisheye frames, made by this renderer and,
// in the same run when ffmpeg is installed, by ffmpeg's v360 filter: eight flat
// 800 x 640 PTZ views, a 360-degree and a 180-degree panorama, bilinear.
// Each side runs in a child process of its own, rounds interleaved; printed per
// round and as ranges: frames per second, CPU milliseconds per frame, peak
// resident memory, and the ratios renderer / v360.
//
// How it is measured:
//  - renderer: the child loads the frames, makes the views once (tables,
//    device), then times `frames` frames of one GLM_UpdateFrameData plus ten
//    GLM_Display calls into 800 x 640 memory windows (wall clock and the
//    process's CPU time over that loop only).
//  - v360: two ffmpeg runs on the same frames (raw 4:2:0 from a file, looped),
//    a short and a long one; the per-frame figures are the differences, so
//    start-up and table set-up count for neither side.
//  - peak memory: the child's maximum resident set (wait4), whole run.
// The renderer child also times table builds for a view move (each of the ten
// geometries built once more) and a drag in which one PTZ view moves at every
// frame (builds run in the background; the frame rate shows whether they stall).
//
//   tenview_bench [--frames N] [--rounds N] [--path cpu|gpu|auto] [--no-ffmpeg]
#include "DewarpMap.h"
#include "FecGeometry.h"
#include "Glimra.h"
#include "VvWindow.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSize = 2048;
constexpr int kDistinctFrames = 4;
constexpr int kViewW = 800, kViewH = 640;
constexpr float kPtzRange = 0.05f;  // fZoom 1.35: the widest view the edge test accepts on the whole ring

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds(const rusage &u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double SelfCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return CpuSeconds(u);
}

// A fisheye-like 4:2:0 frame (Y, U, V): a textured disc on black, varied by phase.
std::vector<uint8_t> MakeFrame(int phase) {
    const size_t luma = size_t(kSize) * kSize;
    std::vector<uint8_t> f(luma * 3 / 2, 128);
    const double c = kSize / 2.0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double r = std::hypot(x - c, y - c) / c;
            f[size_t(y) * kSize + x] =
                r > 1.0 ? 16 : uint8_t(128 + 90 * std::sin(x * 0.031 + phase) * std::cos(y * 0.023 - phase));
        }
    const int h = kSize / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < h; ++x) {
            f[luma + size_t(y) * h + x] = uint8_t(128 + 50 * std::sin(x * 0.01 + phase));
            f[luma * 5 / 4 + size_t(y) * h + x] = uint8_t(128 + 50 * std::cos(y * 0.012 + phase));
        }
    return f;
}

struct Figures {
    double fps = 0, cpuMs = 0, peakMb = 0;
    // renderer only
    double buildMeanMs = 0, buildMaxMs = 0, sweepFps = 0, sweepWorstMs = 0, steadyWorstMs = 0;
    bool ok = false;
};

// PTZ view i of 8 looks at a point on a ring around the circle centre.
void PtzPoint(int i, float *x, float *y) {
    const float a = 6.2831853f * float(i) / 8.0f;
    *x = 0.5f + 0.25f * std::cos(a);
    *y = 0.5f + 0.25f * std::sin(a);
}

// ---------------------------------------------------------------- renderer child

Figures RendererRun(const std::string &file, int frames) {
    Figures fig;
    std::vector<std::vector<uint8_t>> data;
    FILE *in = std::fopen(file.c_str(), "rb");
    if (!in) return fig;
    for (int i = 0; i < kDistinctFrames; ++i) {
        data.emplace_back(size_t(kSize) * kSize * 3 / 2);
        if (std::fread(data.back().data(), 1, data.back().size(), in) != data.back().size()) {
            std::fclose(in);
            return fig;
        }
    }
    std::fclose(in);

    void *h = GLM_CreateHandle();
    if (!h || GLM_Init(h, 3, GLM_RENDERER_GPU) != 1) return fig;
    HWND windows[11] = {};
    for (auto &w : windows) w = VvMemoryWindow_Create(kViewW, kViewH);
    // Ports 1-8 PTZ, 9 the 360-degree panorama, 10 the two 180-degree halves.
    for (LONG p = 1; p <= 8; ++p) {
        GLM_AddSubPort(h, p, 1);
        GLM_FEC_UpDateRangeParam(h, p, kPtzRange);
        float x, y;
        PtzPoint(int(p - 1), &x, &y);
        if (GLM_FEC_UpDatePTZPosition(h, p, x, y) != 1) std::fprintf(stderr, "PTZ %ld refused\n", long(p));
    }
    GLM_AddSubPort(h, 9, 4);
    GLM_AddSubPort(h, 10, 5);
    auto frame = [&](int f, double *worst) {
        const auto t0 = Clock::now();
        bool ok = GLM_UpdateFrameData(h, data[size_t(f % kDistinctFrames)].data(), kSize, kSize) == 1;
        for (LONG p = 1; p <= 10; ++p) ok = GLM_Display(h, p, windows[p], nullptr, nullptr) == 1 && ok;
        *worst = std::max(*worst, Seconds(Clock::now() - t0) * 1000);
        return ok;
    };
    double ignore = 0;
    if (!frame(0, &ignore)) return fig;  // device, tables

    const double cpu0 = SelfCpu();
    const auto t0 = Clock::now();
    bool ok = true;
    for (int f = 0; f < frames; ++f) ok = frame(f, &fig.steadyWorstMs) && ok;
    const double wall = Seconds(Clock::now() - t0);
    fig.fps = frames / wall;
    fig.cpuMs = (SelfCpu() - cpu0) * 1000 / frames;

    // Table builds of the ten geometries, one after another (each built on all workers).
    std::vector<glimra::ViewGeometry> geometries;
    for (int i = 0; i < 10; ++i) {
        glimra::ViewGeometry g;
        g.frameWidth = g.frameHeight = kSize;
        g.viewWidth = kViewW;
        g.viewHeight = kViewH;
        if (i < 8) {
            g.program = glimra::ProgramId::PtzA;
            float x, y;
            PtzPoint(i, &x, &y);
            glimra::PtzDirection d;
            glimra::PtzCandidate(1, x, y, &d);
            const float c[5] = {d.hCos, d.hSin, d.vCos, d.vSin, 7.0f * kPtzRange + 1.0f};
            std::memcpy(g.constants, c, sizeof c);
        } else {
            g.program = i == 8 ? glimra::ProgramId::Panorama4 : glimra::ProgramId::Panorama5;
        }
        geometries.push_back(g);
    }
    double sum = 0;
    for (const auto &g : geometries) {
        const auto b0 = Clock::now();
        auto table = glimra::BuildRemapTable(g);
        const double ms = Seconds(Clock::now() - b0) * 1000;
        ok = table != nullptr && ok;
        sum += ms;
        fig.buildMaxMs = std::max(fig.buildMaxMs, ms);
    }
    fig.buildMeanMs = sum / 10;

    // A drag: PTZ view 1 moves at every frame while all ten views are shown.
    const int sweep = std::max(10, frames / 2);
    const auto s0 = Clock::now();
    for (int f = 0; f < sweep; ++f) {
        float x, y;
        PtzPoint(0, &x, &y);
        const float a = 0.02f * float(f);
        GLM_FEC_UpDatePTZPosition(h, 1, 0.5f + (x - 0.5f) * std::cos(a), 0.5f + (y - 0.5f) * std::sin(a + 1.0f));
        ok = frame(f, &fig.sweepWorstMs) && ok;
    }
    fig.sweepFps = sweep / Seconds(Clock::now() - s0);
    GLM_DestroyHandle(h);
    for (auto &w : windows) VvMemoryWindow_Destroy(w);
    fig.ok = ok;
    return fig;
}

// Runs the renderer in a child; its figures come back through a pipe.
Figures RendererChild(const std::string &file, int frames) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Figures f = RendererRun(file, frames);
        ssize_t n = write(fds[1], &f, sizeof f);
        _exit(n == ssize_t(sizeof f) ? 0 : 1);
    }
    close(fds[1]);
    Figures f;
    const ssize_t n = read(fds[0], &f, sizeof f);
    close(fds[0]);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    if (n != ssize_t(sizeof f) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    f.peakMb = double(u.ru_maxrss) / 1024.0;
    return f;
}

// ---------------------------------------------------------------- ffmpeg v360

struct ChildRun {
    double wall = 0, cpu = 0, peakMb = 0;
    bool ok = false;
};

std::string V360Graph() {
    std::string g = "[0:v]split=10";
    for (int i = 0; i < 10; ++i) g += "[s" + std::to_string(i) + "]";
    for (int i = 0; i < 10; ++i) {
        g += ";[s" + std::to_string(i) + "]v360=input=fisheye:ih_fov=180:iv_fov=180:interp=linear:w=" +
             std::to_string(kViewW) + ":h=" + std::to_string(kViewH) + ":";
        if (i < 8) {
            // The same ring of directions as the renderer's PTZ views, 45 degrees off the axis.
            const double a = 2 * M_PI * i / 8;
            char opts[128];
            std::snprintf(opts, sizeof opts, "output=flat:h_fov=60:v_fov=48:yaw=%.2f:pitch=%.2f",
                          45 * std::cos(a), 45 * std::sin(a));
            g += opts;
        } else {
            g += i == 8 ? "output=equirect" : "output=hequirect";
        }
        g += "[o" + std::to_string(i) + "]";
    }
    return g;
}

ChildRun FfmpegRun(const std::string &file, int frames) {
    ChildRun r;
    const std::string size = std::to_string(kSize) + "x" + std::to_string(kSize);
    const std::string loops = std::to_string(frames / kDistinctFrames + 1);
    const std::string count = std::to_string(frames);
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin",
                                     "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size,
                                     "-stream_loop", loops, "-i", file, "-filter_complex", V360Graph()};
    for (int i = 0; i < 10; ++i) {
        for (const char *a : {"-map", ""}) args.push_back(a);
        args.back() = "[o" + std::to_string(i) + "]";
        for (const std::string &a : {std::string("-frames:v"), count, std::string("-f"), std::string("null"),
                                     std::string("-")})
            args.push_back(a);
    }
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    r.wall = Seconds(Clock::now() - t0);
    r.cpu = CpuSeconds(u);
    r.peakMb = double(u.ru_maxrss) / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

Figures V360(const std::string &file, int frames) {
    const int shortRun = 8;
    const ChildRun a = FfmpegRun(file, shortRun);
    const ChildRun b = FfmpegRun(file, shortRun + frames);
    Figures f;
    if (!a.ok || !b.ok || b.wall <= a.wall) return f;
    f.fps = frames / (b.wall - a.wall);
    f.cpuMs = (b.cpu - a.cpu) * 1000 / frames;
    f.peakMb = b.peakMb;
    f.ok = true;
    return f;
}

bool HaveFfmpeg() {
    return std::system("ffmpeg -hide_banner -loglevel error -h filter=v360 >/dev/null 2>&1") == 0;
}

struct Range {
    double lo = 1e300, hi = -1e300;
    void Add(double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
};

}  // namespace

int main(int argc, char **argv) {
    int frames = 100, rounds = 3;
    bool ffmpeg = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) frames = std::max(4, std::atoi(argv[++i]));
        else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--path" && i + 1 < argc) setenv("GLIMRA_RENDER_PATH", argv[++i], 1);
        else if (a == "--no-ffmpeg") ffmpeg = false;
        else {
            std::fprintf(stderr, "usage: %s [--frames N] [--rounds N] [--path cpu|gpu|auto] [--no-ffmpeg]\n", argv[0]);
            return 2;
        }
    }
    ffmpeg = ffmpeg && HaveFfmpeg();
    char dir[] = "/tmp/tenview-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string file = std::string(dir) + "/frames.yuv";
    {
        FILE *out = std::fopen(file.c_str(), "wb");
        if (!out) return 1;
        for (int i = 0; i < kDistinctFrames; ++i) {
            const auto f = MakeFrame(i);
            std::fwrite(f.data(), 1, f.size(), out);
        }
        std::fclose(out);
    }
    const char *path = std::getenv("GLIMRA_RENDER_PATH");
    std::printf("tenview_bench: 8 PTZ + 360 + 180 views of %dx%d, %d frames per run, %d rounds, path %s%s\n", kViewW,
                kViewH, frames, rounds, path ? path : "auto", ffmpeg ? "" : ", no ffmpeg (renderer only)");
    Range rf, rc, rm, vf, vc, vm, qf, qc, qm, bm, bx, sf, sw, ww;
    int failures = 0;
    for (int r = 1; r <= rounds; ++r) {
        const Figures g = RendererChild(file, frames);
        if (!g.ok) {
            std::printf("round %d: renderer run failed\n", r);
            ++failures;
            continue;
        }
        rf.Add(g.fps), rc.Add(g.cpuMs), rm.Add(g.peakMb), bm.Add(g.buildMeanMs), bx.Add(g.buildMaxMs);
        sf.Add(g.sweepFps), sw.Add(g.sweepWorstMs), ww.Add(g.steadyWorstMs);
        std::printf("round %d renderer: %7.2f frames/s  %7.2f ms CPU/frame  peak %6.1f MB | table build %.2f ms mean, "
                    "%.2f max | dragging a PTZ view %.2f frames/s, worst frame %.2f ms (steady worst %.2f)\n",
                    r, g.fps, g.cpuMs, g.peakMb, g.buildMeanMs, g.buildMaxMs, g.sweepFps, g.sweepWorstMs,
                    g.steadyWorstMs);
        if (!ffmpeg) continue;
        const Figures v = V360(file, frames);
        if (!v.ok) {
            std::printf("round %d: ffmpeg v360 run failed\n", r);
            ++failures;
            continue;
        }
        vf.Add(v.fps), vc.Add(v.cpuMs), vm.Add(v.peakMb);
        qf.Add(g.fps / v.fps), qc.Add(g.cpuMs / v.cpuMs), qm.Add(g.peakMb / v.peakMb);
        std::printf("round %d v360:     %7.2f frames/s  %7.2f ms CPU/frame  peak %6.1f MB | ratio renderer/v360: "
                    "frames/s x%.2f, CPU/frame x%.2f, peak memory x%.2f\n",
                    r, v.fps, v.cpuMs, v.peakMb, g.fps / v.fps, g.cpuMs / v.cpuMs, g.peakMb / v.peakMb);
        std::fflush(stdout);
    }
    auto show = [](const char *what, const Range &x) {
        if (x.hi >= x.lo) std::printf("  %-34s %9.2f .. %9.2f\n", what, x.lo, x.hi);
    };
    std::printf("ranges over the rounds:\n");
    show("renderer frames/s", rf);
    show("renderer ms CPU/frame", rc);
    show("renderer peak MB", rm);
    show("renderer table build ms (mean)", bm);
    show("renderer table build ms (max)", bx);
    show("renderer frames/s, PTZ drag", sf);
    show("renderer worst frame ms, PTZ drag", sw);
    show("renderer worst frame ms, steady", ww);
    show("v360 frames/s", vf);
    show("v360 ms CPU/frame", vc);
    show("v360 peak MB", vm);
    show("ratio frames/s (renderer/v360)", qf);
    show("ratio CPU/frame (renderer/v360)", qc);
    show("ratio peak memory (renderer/v360)", qm);
    std::remove(file.c_str());
    rmdir(dir);
    return failures ? 1 : 0;
}
