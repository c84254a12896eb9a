// Player panes (the player's presentation widget, 3 x 3 in one window) fed
// by the play-control library from a generated 2048 x 2048 fisheye recording,
// in one of two modes:
//  - whole pictures (the default): nine ports each play the recording at
//    normal speed, each shown whole in its own pane. Over a window of whole
//    seconds in the middle of the playback it prints, per pane and in total:
//    pictures the library presented per second, pictures the panes painted
//    per second, video frames played per second (the video clock; 25 is real
//    time), and the CPU share of the user-interface thread and of the whole
//    process.
//  - PTZ views (--ptz): one port plays the recording with fisheye correction
//    on, as the player's view controller sets it up for its PTZ panes:
//    Vidmo_FEC_Enable, then nine ceiling PTZ sub-ports (Vidmo_FEC_GetPort),
//    each given the player's initial zoom 0.01 and a position
//    (Vidmo_FEC_SetParam, read back with Vidmo_FEC_GetParam) and its own pane
//    (Vidmo_FEC_SetWnd); the whole picture is not shown. The positions are
//    the ten-view renderer benchmark's PTZ directions, yaw i * 45 - 180
//    (i = 0..7) at pitch -45, and a ninth at yaw 22.5: the circle point at
//    that direction's azimuth and angle off the lens axis, stepped back
//    towards the centre 0.5 degrees at a time (from at most 90) until the
//    library takes it. At the default pane size of 800 x 640 (the views'
//    size) the library draws each view straight into its pane's memory. The
//    recording plays at normal speed, or with --fast at the library's top
//    speed (16x, more than the picture path keeps up with: as fast as it
//    goes), from the start again at its end. Over the measured window it
//    prints, per pane, pictures presented (and of those drawn into the pane's
//    memory) and painted per second; the video clock; the CPU share of the
//    user-interface thread and of the process; and the process CPU time per
//    view picture (process CPU time / pictures presented by all panes).
// CPU time is the process's (getrusage) and the user-interface thread's
// (its thread clock), taken on the user-interface thread at both ends of the
// window; the window starts 1.5 s after playing starts.
//   player_pane_bench [media folder] [pane width] [pane height]
//   player_pane_bench --ptz [--fast] [--seconds N] [media folder] [pane width] [pane height]
// Run it with a display (for example scripts/with-xvfb.sh); the PTZ mode's
// 800 x 640 panes need a screen of 2404 x 1924 to be all on it, for example
// xvfb-run -a -s "-screen 0 2560x2048x24".
#include "MediaWriter.h"
#include "Vidmoctl.h"
#include "gdi/VvPresentWidget.h"

#include <QApplication>
#include <QGridLayout>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kPanes = 9;
constexpr int kRecordingFrames = 250;  // 10 s at 25 frames per second
constexpr int kStartMs = 1500, kMeasureMs = 6000;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

// PTZ mode: the ten-view benchmark's PTZ ring (yaw i * 45 - 180, pitch -45) and one more view on it.
constexpr double kPtzYaw[kPanes] = {-180, -135, -90, -45, 0, 45, 90, 135, 22.5};
constexpr double kPtzPitch = -45.0;
constexpr float kPlayerPtzZoom = 0.01f;  // the player's initial zoom of its PTZ views
constexpr int kFastSteps = 4;            // Vidmo_Fast four times: 16x, the library's top speed

double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double ProcessCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Sample {
    double wall = 0, uiCpu = 0, cpu = 0;
    std::vector<long> presented, painted, lent;
    std::vector<double> played;
};

// A sample's clocks: wall time, the user-interface thread's CPU time (it runs there) and the process's.
Sample ClockSample() {
    Sample s;
    s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    s.uiCpu = ThreadCpu();
    s.cpu = ProcessCpu();
    return s;
}

// Runs the event loop; `take` samples kStartMs after the start and again measureMs later, which ends
// the loop. The two samples bound the measured window.
std::pair<Sample, Sample> MeasureWindow(QApplication &app, int measureMs, const std::function<Sample()> &take) {
    Sample first, last;
    QTimer::singleShot(kStartMs, [&] { first = take(); });
    QTimer::singleShot(kStartMs + measureMs, [&] {
        last = take();
        app.quit();
    });
    app.exec();
    return {first, last};
}

struct Options {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "player_pane_bench";
    int paneW = 0, paneH = 0;
    bool ptz = false, fast = false;
    int measureMs = kMeasureMs;
};

bool ParseOptions(int argc, char **argv, Options *o) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--ptz") o->ptz = true;
        else if (a == "--fast") o->fast = true;
        else if (a == "--seconds" && i + 1 < argc) o->measureMs = std::max(1, std::atoi(argv[++i])) * 1000;
        else if (a.rfind("--", 0) == 0) return false;
        else positional.push_back(a);
    }
    // The fast mode and a longer window need the recording played round: PTZ mode only.
    if (!o->ptz && (o->fast || o->measureMs != kMeasureMs)) return false;
    if (positional.size() > 3) return false;
    if (positional.size() > 0) o->dir = positional[0];
    o->paneW = positional.size() > 1 ? std::atoi(positional[1].c_str()) : o->ptz ? 800 : 400;
    o->paneH = positional.size() > 2 ? std::atoi(positional[2].c_str()) : o->ptz ? 640 : 320;
    return o->paneW > 0 && o->paneH > 0;
}

// The recording, generated on the first run.
bool EnsureRecording(const std::string &base) {
    if (std::filesystem::exists(base + ".mp4")) return true;
    std::printf("player_pane_bench: generating %s.mp4 ...\n", base.c_str());
    std::fflush(stdout);
    mediagen::MediaSpec spec;
    spec.size = 2048;
    spec.frames = kRecordingFrames;
    spec.raw264 = spec.ps = false;
    spec.basePath = base;
    std::string error;
    if (!mediagen::WriteMedia(spec, &error)) {
        std::fprintf(stderr, "player_pane_bench: %s\n", error.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- PTZ mode

// Playing round: the end of the recording seeks to its start and counts the pass.
std::atomic<long> g_passes{0};

void CALLBACK PlayRound(LONG port, void *) {
    ++g_passes;
    Vidmo_SetPlayPos(port, 0.0f);
}

// A PTZ position on the benchmark's ring: the circle point (picture fractions, circle the whole
// square picture) at the direction's azimuth and angle off the lens axis (x right, y down in the
// picture, z along the axis; yaw about the picture's vertical, then pitch).
struct RingPoint {
    double azimuth = 0, offAxisDeg = 0;
};

RingPoint RingDirection(double yawDeg, double pitchDeg) {
    const double yaw = yawDeg * kDegree, pitch = pitchDeg * kDegree;
    const double x = std::sin(yaw) * std::cos(pitch), y = -std::sin(pitch), z = std::cos(yaw) * std::cos(pitch);
    return {std::atan2(y, x), std::acos(std::clamp(z, -1.0, 1.0)) / kDegree};
}

// Sets the sub-port's zoom, then its position: the ring point, stepped back towards the centre
// until the library takes it. The angle used goes to *usedDeg.
bool AimPtz(LONG port, LONG sub, const RingPoint &ring, double *usedDeg) {
    VIDMO_FEC_PARAM block;
    std::memset(&block, 0, sizeof block);
    block.nUpdateType = VIDMO_FEC_UPDATE_ZOOM;
    block.fZoom = kPlayerPtzZoom;
    if (!Vidmo_FEC_SetParam(port, sub, &block)) return false;
    block.nUpdateType = VIDMO_FEC_UPDATE_PTZ;
    for (double deg = std::min(ring.offAxisDeg, 90.0); deg >= 0; deg -= 0.5) {
        const double r = 0.5 * std::sin(deg * kDegree);
        block.fPTZX = float(0.5 + r * std::cos(ring.azimuth));
        block.fPTZY = float(0.5 + r * std::sin(ring.azimuth));
        if (Vidmo_FEC_SetParam(port, sub, &block)) {
            *usedDeg = deg;
            return Vidmo_FEC_GetParam(port, sub, &block) != 0;
        }
    }
    return false;
}

int RunPtz(QApplication &app, const Options &o, const std::string &file,
           const std::vector<CVvPresentWidget *> &panes) {
    LONG port = -1;
    if (!Vidmo_GetPort(&port) || !Vidmo_OpenFile(port, file.c_str()) ||
        !Vidmo_SetFileEndCallback(port, &PlayRound, nullptr) || !Vidmo_FEC_Enable(port)) {
        std::fprintf(stderr, "player_pane_bench: the recording does not open with fisheye correction\n");
        return 1;
    }
    const DWORD total = Vidmo_GetFileTotalFrames(port);
    std::vector<LONG> subs(kPanes, 0);
    std::printf("player_pane_bench: one 2048x2048 H.264 recording at %s, fisheye correction on, %d ceiling PTZ "
                "views (zoom %.2f) in panes of %dx%d\n",
                o.fast ? "the top speed (16x)" : "25 frames/s", kPanes, double(kPlayerPtzZoom), o.paneW, o.paneH);
    for (int i = 0; i < kPanes; ++i) {
        const RingPoint ring = RingDirection(kPtzYaw[i], kPtzPitch);
        double used = 0;
        if (!Vidmo_FEC_GetPort(port, &subs[i], VIDMO_FEC_PLACE_CEILING, VIDMO_FEC_CORRECT_PTZ) ||
            !AimPtz(port, subs[i], ring, &used) || !Vidmo_FEC_SetWnd(port, subs[i], panes[i]->GetHwnd())) {
            std::fprintf(stderr, "player_pane_bench: PTZ view %d cannot be set up (error %u)\n", i,
                         unsigned(Vidmo_GetLastError(port)));
            Vidmo_FreePort(port);
            return 1;
        }
        std::printf("  pane %d: yaw %6.1f pitch %.0f, %5.1f degrees off the axis | shown %4.1f degrees off the axis\n",
                    i, kPtzYaw[i], kPtzPitch, ring.offAxisDeg, used);
    }
    bool playing = Vidmo_Play(port, nullptr);
    for (int k = 0; playing && o.fast && k < kFastSteps; ++k) playing = Vidmo_Fast(port);
    if (!playing) {
        std::fprintf(stderr, "player_pane_bench: the recording does not play\n");
        Vidmo_FreePort(port);
        return 1;
    }
    auto take = [&] {
        Sample s = ClockSample();
        for (int i = 0; i < kPanes; ++i) {
            s.presented.push_back(panes[i]->PresentCount());
            s.painted.push_back(panes[i]->PaintedCount());
            s.lent.push_back(panes[i]->LentCount());
        }
        s.played.push_back(double(g_passes.load()) * total + Vidmo_GetPlayedFrames(port));
        return s;
    };
    const auto [first, last] = MeasureWindow(app, o.measureMs, take);
    Vidmo_FreePort(port);

    const double seconds = last.wall - first.wall;
    double presented = 0, painted = 0;
    std::printf("measured over %.2f s\n", seconds);
    for (int i = 0; i < kPanes; ++i) {
        const double pr = double(last.presented[i] - first.presented[i]) / seconds;
        const double le = double(last.lent[i] - first.lent[i]) / seconds;
        const double pa = double(last.painted[i] - first.painted[i]) / seconds;
        presented += pr, painted += pa;
        std::printf("pane %d: presented %6.2f/s (drawn in the pane's memory %6.2f/s)  shown %6.2f/s\n", i, pr, le, pa);
    }
    const double cpu = last.cpu - first.cpu;
    std::printf("mean per pane: presented %.2f/s  shown %.2f/s  video clock %.2fx real time\n", presented / kPanes,
                painted / kPanes, (last.played[0] - first.played[0]) / seconds / 25.0);
    std::printf("user-interface thread CPU %.1f %%   process CPU %.1f %% (of one core)\n",
                100.0 * (last.uiCpu - first.uiCpu) / seconds, 100.0 * cpu / seconds);
    if (presented > 0)
        std::printf("process CPU per view picture %.3f ms (%.0f pictures)\n", 1000.0 * cpu / (presented * seconds),
                    presented * seconds);
    return 0;
}

// ---------------------------------------------------------------- whole pictures

int RunWhole(QApplication &app, const Options &o, const std::string &file,
             const std::vector<CVvPresentWidget *> &panes) {
    std::vector<LONG> ports(kPanes, -1);
    for (int i = 0; i < kPanes; ++i) {
        if (!Vidmo_GetPort(&ports[i]) || !Vidmo_OpenFile(ports[i], file.c_str()) ||
            !Vidmo_Play(ports[i], panes[i]->GetHwnd())) {
            std::fprintf(stderr, "player_pane_bench: pane %d does not play\n", i);
            return 1;
        }
    }
    auto take = [&] {
        Sample s = ClockSample();
        for (int i = 0; i < kPanes; ++i) {
            s.presented.push_back(panes[i]->PresentCount());
            s.painted.push_back(panes[i]->PaintedCount());
            s.played.push_back(Vidmo_GetPlayedFrames(ports[i]));
        }
        return s;
    };
    const auto [first, last] = MeasureWindow(app, o.measureMs, take);
    for (LONG p : ports) Vidmo_FreePort(p);

    const double seconds = last.wall - first.wall;
    double presented = 0, painted = 0, played = 0;
    std::printf("player_pane_bench: %d panes of %dx%d, 2048x2048 H.264 at 25 frames/s, measured over %.2f s\n",
                kPanes, o.paneW, o.paneH, seconds);
    for (int i = 0; i < kPanes; ++i) {
        const double pr = double(last.presented[i] - first.presented[i]) / seconds;
        const double pa = double(last.painted[i] - first.painted[i]) / seconds;
        const double pl = (last.played[i] - first.played[i]) / seconds;
        presented += pr, painted += pa, played += pl;
        std::printf("pane %d: presented %6.2f/s  shown %6.2f/s  video frames %6.2f/s\n", i, pr, pa, pl);
    }
    std::printf("mean per pane: presented %.2f/s  shown %.2f/s  video clock %.2fx real time\n", presented / kPanes,
                painted / kPanes, played / kPanes / 25.0);
    std::printf("user-interface thread CPU %.1f %%   process CPU %.1f %% (of one core)\n",
                100.0 * (last.uiCpu - first.uiCpu) / seconds, 100.0 * (last.cpu - first.cpu) / seconds);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: %s [media folder] [pane width] [pane height]\n"
                     "       %s --ptz [--fast] [--seconds N] [media folder] [pane width] [pane height]\n",
                     argv[0], argv[0]);
        return 2;
    }
    std::filesystem::create_directories(o.dir);
    const std::string base = (o.dir / "ceiling_2048_long").string();
    if (!EnsureRecording(base)) return 1;
    QApplication app(argc, argv);
    if (!(Vidmo_GetCaps() & VIDMO_CAP_DISPLAY)) {
        std::fprintf(stderr, "player_pane_bench: no display device for the play-control library\n");
        return 1;
    }
    QWidget window;
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    std::vector<CVvPresentWidget *> panes;
    for (int i = 0; i < kPanes; ++i) {
        auto *pane = new CVvPresentWidget(&window);
        pane->setFixedSize(o.paneW, o.paneH);
        grid->addWidget(pane, i / 3, i % 3);
        panes.push_back(pane);
    }
    window.show();
    const std::string file = base + ".mp4";
    return o.ptz ? RunPtz(app, o, file, panes) : RunWhole(app, o, file, panes);
}
