// Ten views of the same 2048 x 2048 fisheye frames, made by this renderer and,
// in the same run when ffmpeg is installed, by ffmpeg's v360 filter doing the
// work of this reference command: frames read from a raw 4:2:0 file each frame;
// eight flat PTZ views 800 x 640 at yaw i * 45 - 180 (i = 0..7), pitch -45,
// 60 x 48 degrees; a 360-degree equirectangular panorama and a 180-degree one,
// both at pitch 90; fisheye input of 180 degrees; bilinear. The renderer makes
// the same ten views as far as it can (PTZ kind 1 at the same directions,
// panorama kinds 4 and 5, all 800 x 640): the comments at kPtzRange and
// PtzTarget say where it cannot, and the first lines of the output show the
// angles each PTZ view gets. Each side runs in child processes of its own,
// rounds interleaved.
//
// How it is measured:
//  - renderer: one child opens the raw file, makes the ten views and draws one
//    frame (device, tables), then times `frames` frames of: read the next
//    frame from the file into the one buffer it keeps (back to the start at
//    its end), one GLM_UpdateFrameData, ten GLM_Display calls into 800 x 640
//    memory windows. Start-up excluded: wall clock and the process's CPU time
//    over that loop only. Start-up included: the child's whole life, fork to
//    exit (wall clock, and its CPU time from wait4), over frames + 1 frames.
//  - v360: two ffmpeg runs reading the same file (-stream_loop), a short one
//    of 8 frames and a long one of 8 + `frames`. Start-up excluded: the
//    differences of the two runs' wall clock and CPU time over `frames`.
//    Start-up included: the long run's whole process over 8 + `frames`.
//  - peak memory: the child's maximum resident set (wait4), whole run.
// A second renderer child, outside those figures, times table builds for a
// view move (each of the ten geometries built once more) and a drag in which
// one PTZ view moves at every frame (builds run in the background; the frame
// rate shows whether they stall).
//
//   tenview_bench [--frames N] [--rounds N] [--path cpu|gpu|auto] [--no-ffmpeg]
#include "DewarpMap.h"
#include "FecGeometry.h"
#include "Glimra.h"
#include "VvWindow.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
constexpr size_t kFrameBytes = size_t(kSize) * kSize * 3 / 2;
constexpr int kDistinctFrames = 4;
constexpr int kViewW = 800, kViewH = 640;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

// The reference PTZ views: yaw i * 45 - 180, pitch -45, 60 x 48 degrees.
constexpr int kPtzViews = 8;
constexpr double kPtzPitch = -45.0, kPtzHFov = 60.0, kPtzVFov = 48.0;
double PtzYaw(int i) { return i * 45.0 - 180.0; }

// The PTZ views' range value. The renderer's PTZ program turns view point
// (u, v) into the ray (u - 0.5, 0.5 - v, fZoom) before tilting it, so a view
// spans 2 atan(0.5 / fZoom) both across and down, whatever its pixel aspect:
// 60 degrees across needs fZoom 0.5 / tan 30 = 0.866, 48 down needs
// 0.5 / tan 24 = 1.123, and no one zoom gives 60 x 48. fZoom is 7 x + 1 for a
// range value x of 0.00001 to 1, so 0.866 cannot be set at all. The widest
// zoom it gives, x = 0.00001 (fZoom 1.00007), makes 53.13 x 53.13 degrees:
// on the view's image plane 1.0 x 1.0 against 2 tan 30 x 2 tan 24 =
// 1.155 x 0.890 (area 1.03) for the reference, so both cover nearly the same
// solid angle. main() measures the angles through the renderer's projection.
constexpr float kPtzRange = 0.00001f;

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
    std::vector<uint8_t> f(kFrameBytes, 128);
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

// ---------------------------------------------------------------- view directions

// A direction in the fisheye's frame: x right and y down in the image, z along the lens axis.
struct Ray {
    double x = 0, y = 0, z = 1;
};

double AngleBetween(const Ray &a, const Ray &b) {
    const double dot = a.x * b.x + a.y * b.y + a.z * b.z;
    const double n = std::sqrt((a.x * a.x + a.y * a.y + a.z * a.z) * (b.x * b.x + b.y * b.y + b.z * b.z));
    return std::acos(std::clamp(dot / n, -1.0, 1.0)) / kDegree;
}

// The centre direction of reference PTZ view i as v360 turns it: yaw about the
// image's vertical, then pitch (yaw 0 pitch -45 looks at the circle point
// below the centre, halfway to the edge; yaw +-90 at the edge). Yaw 135 and
// 180 look behind a 180-degree lens: v360 makes those views black.
Ray ReferenceDirection(int i) {
    const double yaw = PtzYaw(i) * kDegree, pitch = kPtzPitch * kDegree;
    return {std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

// The renderer's lens model, read off its PTZ program: the circle point of a
// unit ray is the centre plus half its x and y, so a point at distance r from
// the centre (circle radius 0.5) lies asin(2 r) off the axis.
Ray RayOfCirclePoint(double x, double y) {
    Ray r{2 * (x - 0.5), 2 * (y - 0.5), 0};
    r.z = std::sqrt(std::max(0.0, 1 - r.x * r.x - r.y * r.y));
    return r;
}

void CirclePointOf(double offAxis, double azimuth, float *x, float *y) {
    *x = float(0.5 + 0.5 * std::sin(offAxis) * std::cos(azimuth));
    *y = float(0.5 + 0.5 * std::sin(offAxis) * std::sin(azimuth));
}

// Where the renderer's PTZ view i looks: the reference direction's azimuth,
// and its angle off the axis as far as the renderer takes it. The renderer
// sees no further than 90 degrees off the axis, and its edge test refuses a
// move that puts a checked view point more than 0.4 from the circle centre
// (53.13 degrees off the axis in its lens model); from the reference angle
// (at most 90) the tilt steps back towards the axis, 0.5 degrees at a time,
// until the edge test passes.
struct PtzTarget {
    double wantedDeg = 0, usedDeg = 0;
    float x = 0.5f, y = 0.5f;
};

PtzTarget FindPtzTarget(int i, float zoom) {
    const Ray d = ReferenceDirection(i);
    PtzTarget t;
    t.wantedDeg = AngleBetween(d, Ray{});
    const double azimuth = std::atan2(d.y, d.x);
    for (double deg = std::min(t.wantedDeg, 90.0); deg > 0; deg -= 0.5) {
        float x, y;
        CirclePointOf(deg * kDegree, azimuth, &x, &y);
        glimra::PtzDirection dir;
        if (glimra::PtzCandidate(1, x, y, &dir) && glimra::EdgeTest(1, dir, zoom, x, y)) {
            t.usedDeg = deg;
            t.x = x;
            t.y = y;
            return t;
        }
    }
    return t;  // the circle centre, which the edge test always passes
}

glimra::ViewGeometry PtzGeometry(const PtzTarget &t, float zoom) {
    glimra::ViewGeometry g;
    g.program = glimra::ProgramId::PtzA;
    g.frameWidth = g.frameHeight = kSize;
    g.viewWidth = kViewW;
    g.viewHeight = kViewH;
    glimra::PtzDirection d;
    glimra::PtzCandidate(1, t.x, t.y, &d);
    const float c[5] = {d.hCos, d.hSin, d.vCos, d.vSin, zoom};
    std::memcpy(g.constants, c, sizeof c);
    return g;
}

// The angles a PTZ view of the zoom spans, through the renderer's own
// projection: between the rays of the left and right edge centres, and of the
// top and bottom ones, for the view along the lens axis (the tilt turns all
// of a view's rays alike, so the angles are the same at any direction; past
// 90 degrees off the axis the lens model has no ray to give back).
bool MeasuredFov(float zoom, double *across, double *down) {
    const glimra::ViewGeometry g = PtzGeometry(PtzTarget{}, zoom);
    const float points[4][2] = {{0.0f, 0.5f}, {1.0f, 0.5f}, {0.5f, 0.0f}, {0.5f, 1.0f}};
    Ray rays[4];
    for (int k = 0; k < 4; ++k) {
        float x, y;
        if (!glimra::ProgramSamplePoint(g, points[k][0], points[k][1], &x, &y)) return false;
        rays[k] = RayOfCirclePoint(x, y);
    }
    *across = AngleBetween(rays[0], rays[1]);
    *down = AngleBetween(rays[2], rays[3]);
    return true;
}

struct Figures {
    double fps = 0, cpuMs = 0, peakMb = 0;
    // start-up included: the whole child process
    double wholeFps = 0, wholeCpuMs = 0;
    // renderer's second child only
    double buildMeanMs = 0, buildMaxMs = 0, sweepFps = 0, sweepWorstMs = 0;
    double steadyWorstMs = 0;
    bool ok = false;
};

// ---------------------------------------------------------------- renderer children

// Reads frames from the raw file in turn into one buffer, from the start again at its end.
class FrameReader {
public:
    explicit FrameReader(const std::string &file) : fd_(open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FrameReader() {
        if (fd_ >= 0) close(fd_);
    }
    FrameReader(const FrameReader &) = delete;
    FrameReader &operator=(const FrameReader &) = delete;

    // The next frame, or null when the file cannot be read.
    const uint8_t *Next() {
        if (fd_ < 0) return nullptr;
        size_t got = 0;
        bool rewound = false;
        while (got < kFrameBytes) {
            const ssize_t n = read(fd_, buffer_.data() + got, kFrameBytes - got);
            if (n > 0) {
                got += size_t(n);
            } else if (n == 0 && got == 0 && !rewound) {
                if (lseek(fd_, 0, SEEK_SET) != 0) return nullptr;
                rewound = true;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return nullptr;  // a short frame at the end, or a read error
            }
        }
        return buffer_.data();
    }

private:
    int fd_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kFrameBytes);
};

// The ten views on one handle: ports 1-8 PTZ, 9 the 360-degree panorama
// (kind 4), 10 the 180-degree panorama (kind 5, two 180-degree halves).
class TenViews {
public:
    explicit TenViews(const std::string &file) : reader_(file) {
        handle_ = GLM_CreateHandle();
        if (!handle_ || GLM_Init(handle_, 3, GLM_RENDERER_GPU) != 1) return;
        for (auto &w : windows_) w = VvMemoryWindow_Create(kViewW, kViewH);
        float zoom = 0;
        glimra::ZoomFromRange(kPtzRange, &zoom);
        bool ok = true;
        for (LONG p = 1; p <= kPtzViews; ++p) {
            const PtzTarget t = FindPtzTarget(int(p - 1), zoom);
            ok = GLM_AddSubPort(handle_, p, 1) == 1 && GLM_FEC_UpDateRangeParam(handle_, p, kPtzRange) == 1 &&
                 GLM_FEC_UpDatePTZPosition(handle_, p, t.x, t.y) == 1 && ok;
        }
        ok_ = ok && GLM_AddSubPort(handle_, 9, 4) == 1 && GLM_AddSubPort(handle_, 10, 5) == 1;
    }
    ~TenViews() {
        if (handle_) GLM_DestroyHandle(handle_);
        for (auto &w : windows_)
            if (w) VvMemoryWindow_Destroy(w);
    }
    TenViews(const TenViews &) = delete;
    TenViews &operator=(const TenViews &) = delete;

    bool Ok() const { return ok_; }
    void *Handle() const { return handle_; }

    // One frame: read it from the file, hand it over, show the ten views.
    bool Frame(double *worstMs) {
        const auto t0 = Clock::now();
        const uint8_t *data = reader_.Next();
        bool ok = data && GLM_UpdateFrameData(handle_, data, kSize, kSize) == 1;
        for (LONG p = 1; p <= 10; ++p) ok = GLM_Display(handle_, p, windows_[p], nullptr, nullptr) == 1 && ok;
        *worstMs = std::max(*worstMs, Seconds(Clock::now() - t0) * 1000);
        return ok;
    }

private:
    FrameReader reader_;
    void *handle_ = nullptr;
    HWND windows_[11] = {};
    bool ok_ = false;
};

// The measured child: start-up, one frame, then `frames` timed frames.
Figures RendererViews(const std::string &file, int frames) {
    Figures fig;
    TenViews views(file);
    double ignore = 0;
    if (!views.Ok() || !views.Frame(&ignore)) return fig;  // device, tables

    const double cpu0 = SelfCpu();
    const auto t0 = Clock::now();
    bool ok = true;
    for (int f = 0; f < frames; ++f) ok = views.Frame(&fig.steadyWorstMs) && ok;
    const double wall = Seconds(Clock::now() - t0);
    fig.fps = frames / wall;
    fig.cpuMs = (SelfCpu() - cpu0) * 1000 / frames;
    fig.ok = ok;
    return fig;
}

// The second child: table builds and a drag, outside the compared figures.
Figures RendererExtras(const std::string &file, int frames) {
    Figures fig;
    float zoom = 0;
    glimra::ZoomFromRange(kPtzRange, &zoom);
    // Table builds of the ten geometries, one after another (each built on all workers).
    std::vector<glimra::ViewGeometry> geometries;
    for (int i = 0; i < 10; ++i) {
        glimra::ViewGeometry g;
        if (i < kPtzViews) {
            g = PtzGeometry(FindPtzTarget(i, zoom), zoom);
        } else {
            g.program = i == kPtzViews ? glimra::ProgramId::Panorama4 : glimra::ProgramId::Panorama5;
            g.frameWidth = g.frameHeight = kSize;
            g.viewWidth = kViewW;
            g.viewHeight = kViewH;
        }
        geometries.push_back(g);
    }
    bool ok = true;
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
    TenViews views(file);
    double ignore = 0;
    if (!views.Ok() || !views.Frame(&ignore)) return fig;
    const PtzTarget start = FindPtzTarget(0, zoom);
    const int sweep = std::max(10, frames / 2);
    const auto s0 = Clock::now();
    for (int f = 0; f < sweep; ++f) {
        const float a = 0.02f * float(f);
        GLM_FEC_UpDatePTZPosition(views.Handle(), 1, 0.5f + (start.x - 0.5f) * std::cos(a),
                                  0.5f + (start.y - 0.5f) * std::sin(a + 1.0f));
        ok = views.Frame(&fig.sweepWorstMs) && ok;
    }
    fig.sweepFps = sweep / Seconds(Clock::now() - s0);
    fig.ok = ok;
    return fig;
}

// Runs `run` in a child; its figures come back through a pipe. Whole-process
// wall clock (fork to reaped), CPU time and peak memory come from the parent.
template <typename Run>
Figures InChild(Run run, int wholeFrames) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Figures f = run();
        ssize_t n = write(fds[1], &f, sizeof f);
        _exit(n == ssize_t(sizeof f) ? 0 : 1);
    }
    close(fds[1]);
    Figures f;
    const ssize_t n = pid > 0 ? read(fds[0], &f, sizeof f) : 0;
    close(fds[0]);
    int status = 0;
    rusage u{};
    if (pid <= 0 || wait4(pid, &status, 0, &u) != pid) return {};
    const double wall = Seconds(Clock::now() - t0);
    if (n != ssize_t(sizeof f) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    f.peakMb = double(u.ru_maxrss) / 1024.0;
    f.wholeFps = wholeFrames / wall;
    f.wholeCpuMs = CpuSeconds(u) * 1000 / wholeFrames;
    return f;
}

// ---------------------------------------------------------------- ffmpeg v360

struct ChildRun {
    double wall = 0, cpu = 0, peakMb = 0;
    bool ok = false;
};

// The reference command's filter graph: the input split ten ways, one v360 per view.
std::string V360Graph() {
    std::string g = "[0:v]split=10";
    for (int i = 0; i < 10; ++i) g += "[s" + std::to_string(i) + "]";
    for (int i = 0; i < 10; ++i) {
        g += ";[s" + std::to_string(i) + "]v360=input=fisheye:ih_fov=180:iv_fov=180:interp=linear:w=" +
             std::to_string(kViewW) + ":h=" + std::to_string(kViewH) + ":";
        if (i < kPtzViews) {
            char opts[128];
            std::snprintf(opts, sizeof opts, "output=flat:h_fov=%g:v_fov=%g:yaw=%g:pitch=%g", kPtzHFov, kPtzVFov,
                          PtzYaw(i), kPtzPitch);
            g += opts;
        } else {
            g += i == kPtzViews ? "output=equirect:pitch=90" : "output=hequirect:pitch=90";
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
    f.wholeFps = (shortRun + frames) / b.wall;
    f.wholeCpuMs = b.cpu * 1000 / (shortRun + frames);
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
    float zoom = 0;
    glimra::ZoomFromRange(kPtzRange, &zoom);
    double across = 0, down = 0;
    if (MeasuredFov(zoom, &across, &down))
        std::printf("  renderer PTZ views: fZoom %.5f, %.2f x %.2f degrees measured through its projection "
                    "(v360: %.0f x %.0f)\n",
                    double(zoom), across, down, kPtzHFov, kPtzVFov);
    for (int i = 0; i < kPtzViews; ++i) {
        const PtzTarget t = FindPtzTarget(i, zoom);
        std::printf("  PTZ %d: v360 yaw %4.0f pitch %.0f, %5.1f degrees off the axis | renderer %4.1f degrees off "
                    "the axis (%s)\n",
                    i + 1, PtzYaw(i), kPtzPitch, t.wantedDeg, t.usedDeg,
                    t.usedDeg == t.wantedDeg ? "as asked" : "nearest the edge test takes");
    }
    Range rf, rc, rwf, rwc, rm, vf, vc, vwf, vwc, vm, qf, qc, qwf, qwc, qm, bm, bx, sf, sw, ww;
    int failures = 0;
    for (int r = 1; r <= rounds; ++r) {
        const Figures g = InChild([&] { return RendererViews(file, frames); }, frames + 1);
        const Figures e = InChild([&] { return RendererExtras(file, frames); }, 1);
        if (!g.ok || !e.ok) {
            std::printf("round %d: renderer run failed\n", r);
            ++failures;
            continue;
        }
        rf.Add(g.fps), rc.Add(g.cpuMs), rwf.Add(g.wholeFps), rwc.Add(g.wholeCpuMs), rm.Add(g.peakMb);
        ww.Add(g.steadyWorstMs), bm.Add(e.buildMeanMs), bx.Add(e.buildMaxMs), sf.Add(e.sweepFps),
            sw.Add(e.sweepWorstMs);
        std::printf("round %d renderer: %7.2f frames/s  %7.2f ms CPU/frame | whole process %7.2f frames/s  %7.2f ms "
                    "CPU/frame | peak %6.1f MB | table build %.2f ms mean, %.2f max | dragging a PTZ view %.2f "
                    "frames/s, worst frame %.2f ms (steady worst %.2f)\n",
                    r, g.fps, g.cpuMs, g.wholeFps, g.wholeCpuMs, g.peakMb, e.buildMeanMs, e.buildMaxMs, e.sweepFps,
                    e.sweepWorstMs, g.steadyWorstMs);
        std::fflush(stdout);
        if (!ffmpeg) continue;
        const Figures v = V360(file, frames);
        if (!v.ok) {
            std::printf("round %d: ffmpeg v360 run failed\n", r);
            ++failures;
            continue;
        }
        vf.Add(v.fps), vc.Add(v.cpuMs), vwf.Add(v.wholeFps), vwc.Add(v.wholeCpuMs), vm.Add(v.peakMb);
        qf.Add(g.fps / v.fps), qc.Add(g.cpuMs / v.cpuMs), qm.Add(g.peakMb / v.peakMb);
        qwf.Add(g.wholeFps / v.wholeFps), qwc.Add(g.wholeCpuMs / v.wholeCpuMs);
        std::printf("round %d v360:     %7.2f frames/s  %7.2f ms CPU/frame | whole process %7.2f frames/s  %7.2f ms "
                    "CPU/frame | peak %6.1f MB\n",
                    r, v.fps, v.cpuMs, v.wholeFps, v.wholeCpuMs, v.peakMb);
        std::printf("round %d ratio renderer/v360: start-up excluded frames/s x%.2f, CPU/frame x%.2f | start-up "
                    "included frames/s x%.2f, CPU/frame x%.2f | peak memory x%.2f\n",
                    r, g.fps / v.fps, g.cpuMs / v.cpuMs, g.wholeFps / v.wholeFps, g.wholeCpuMs / v.wholeCpuMs,
                    g.peakMb / v.peakMb);
        std::fflush(stdout);
    }
    auto show = [](const char *what, const Range &x) {
        if (x.hi >= x.lo) std::printf("  %-48s %9.2f .. %9.2f\n", what, x.lo, x.hi);
    };
    std::printf("ranges over the rounds:\n");
    show("renderer frames/s", rf);
    show("renderer ms CPU/frame", rc);
    show("renderer frames/s, whole process", rwf);
    show("renderer ms CPU/frame, whole process", rwc);
    show("renderer peak MB", rm);
    show("renderer table build ms (mean)", bm);
    show("renderer table build ms (max)", bx);
    show("renderer frames/s, PTZ drag", sf);
    show("renderer worst frame ms, PTZ drag", sw);
    show("renderer worst frame ms, steady", ww);
    show("v360 frames/s", vf);
    show("v360 ms CPU/frame", vc);
    show("v360 frames/s, whole process", vwf);
    show("v360 ms CPU/frame, whole process", vwc);
    show("v360 peak MB", vm);
    show("ratio frames/s (renderer/v360)", qf);
    show("ratio CPU/frame (renderer/v360)", qc);
    show("ratio frames/s, start-up included", qwf);
    show("ratio CPU/frame, start-up included", qwc);
    show("ratio peak memory (renderer/v360)", qm);
    std::remove(file.c_str());
    rmdir(dir);
    return failures ? 1 : 0;
}
