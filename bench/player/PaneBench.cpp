// Nine player panes (the player's presentation widget, 3 x 3 in one window),
// each playing the same generated 2048 x 2048 fisheye recording at normal
// speed through the play-control library. Over a window of whole seconds in
// the middle of the playback it prints, per pane and in total: pictures the
// library presented per second, pictures the panes painted per second, video
// frames played per second (the video clock; 25 is real time), and the CPU
// share of the user-interface thread and of the whole process.
//   player_pane_bench [media folder] [pane width] [pane height]
// Run it with a display (for example scripts/with-xvfb.sh).
#include "MediaWriter.h"
#include "Vidmoctl.h"
#include "gdi/VvPresentWidget.h"

#include <QApplication>
#include <QGridLayout>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kPanes = 9;
constexpr int kRecordingFrames = 250;  // 10 s at 25 frames per second
constexpr int kStartMs = 1500, kMeasureMs = 6000;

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
    std::vector<long> presented, painted;
    std::vector<DWORD> played;
};

}  // namespace

int main(int argc, char **argv) {
    const std::filesystem::path dir =
        argc > 1 ? argv[1] : std::filesystem::temp_directory_path() / "player_pane_bench";
    const int paneW = argc > 2 ? std::atoi(argv[2]) : 400, paneH = argc > 3 ? std::atoi(argv[3]) : 320;
    std::filesystem::create_directories(dir);
    const std::string base = (dir / "ceiling_2048_long").string();
    if (!std::filesystem::exists(base + ".mp4")) {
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
            return 1;
        }
    }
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
        pane->setFixedSize(paneW, paneH);
        grid->addWidget(pane, i / 3, i % 3);
        panes.push_back(pane);
    }
    window.show();
    std::vector<LONG> ports(kPanes, -1);
    for (int i = 0; i < kPanes; ++i) {
        if (!Vidmo_GetPort(&ports[i]) || !Vidmo_OpenFile(ports[i], (base + ".mp4").c_str()) ||
            !Vidmo_Play(ports[i], panes[i]->GetHwnd())) {
            std::fprintf(stderr, "player_pane_bench: pane %d does not play\n", i);
            return 1;
        }
    }
    auto take = [&] {
        Sample s;
        s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        s.uiCpu = ThreadCpu();  // runs on the user-interface thread
        s.cpu = ProcessCpu();
        for (int i = 0; i < kPanes; ++i) {
            s.presented.push_back(panes[i]->PresentCount());
            s.painted.push_back(panes[i]->PaintedCount());
            s.played.push_back(Vidmo_GetPlayedFrames(ports[i]));
        }
        return s;
    };
    Sample first, last;
    QTimer::singleShot(kStartMs, [&] { first = take(); });
    QTimer::singleShot(kStartMs + kMeasureMs, [&] {
        last = take();
        app.quit();
    });
    app.exec();
    for (LONG p : ports) Vidmo_FreePort(p);

    const double seconds = last.wall - first.wall;
    double presented = 0, painted = 0, played = 0;
    std::printf("player_pane_bench: %d panes of %dx%d, 2048x2048 H.264 at 25 frames/s, measured over %.2f s\n",
                kPanes, paneW, paneH, seconds);
    for (int i = 0; i < kPanes; ++i) {
        const double pr = double(last.presented[i] - first.presented[i]) / seconds;
        const double pa = double(last.painted[i] - first.painted[i]) / seconds;
        const double pl = double(last.played[i] - first.played[i]) / seconds;
        presented += pr, painted += pa, played += pl;
        std::printf("pane %d: presented %6.2f/s  shown %6.2f/s  video frames %6.2f/s\n", i, pr, pa, pl);
    }
    std::printf("mean per pane: presented %.2f/s  shown %.2f/s  video clock %.2fx real time\n", presented / kPanes,
                painted / kPanes, played / kPanes / 25.0);
    std::printf("user-interface thread CPU %.1f %%   process CPU %.1f %% (of one core)\n",
                100.0 * (last.uiCpu - first.uiCpu) / seconds, 100.0 * (last.cpu - first.cpu) / seconds);
    return 0;
}
