// The correction views show the generated room the way a person at the camera
// sees it, for every mounting (ceiling camera looking down, floor camera looking
// up, wall camera looking into the room): going right in a view is turning
// right in the room, and a wall's cells appear in the order the scene lays them
// out (columns increasing to the right, rows downwards). The views are drawn by
// the real renderer into windows of the back buffer's size, so a view point
// (u, v) is the pixel (800 u, 640 v).
#include "Scene.h"
#include "VidmoTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace vidmotest;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kViewW = 800, kViewH = 640;

double Wrap(double a) {
    while (a > kPi) a -= 2 * kPi;
    while (a <= -kPi) a += 2 * kPi;
    return a;
}

// Compass bearing of the middle of a wall cell seen from the room's vertical
// centre line (where the ceiling and floor cameras are): 0 north, growing as a
// person turns right (east pi/2). A wall's columns run left to right for a person
// facing it: west to east on the north wall, north to south on the east wall, and
// so on round the room.
double WallCellBearing(const mediagen::Cell &c) {
    const double a = c.col + 0.5, w = mediagen::kHalfWidth;
    double x = 0, y = 0;
    switch (c.surface) {
    case 1: x = a - w; y = w; break;
    case 2: x = w; y = w - a; break;
    case 3: x = w - a; y = -w; break;
    default: x = -w; y = a - w; break;
    }
    return std::atan2(x, y);
}

bool Near(const double bgr[3], const mediagen::Rgb &want, double tolerance) {
    return std::fabs(bgr[2] - want.r) < tolerance && std::fabs(bgr[1] - want.g) < tolerance &&
           std::fabs(bgr[0] - want.b) < tolerance;
}

double Distance(const double bgr[3], const mediagen::Rgb &c) {
    return std::fabs(bgr[2] - c.r) + std::fabs(bgr[1] - c.g) + std::fabs(bgr[0] - c.b);
}

std::string Name(const mediagen::Cell &c) {
    std::ostringstream s;
    s << "surface " << c.surface << " column " << c.col << " row " << c.row;
    return s.str();
}

class Handedness : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Renderable()) GTEST_SKIP() << "no GPU device";
    }
    // Opens the file, shows frame 0 held, and makes a sub-port shown in the view window.
    void Open(const char *file, DWORD place, DWORD correct) {
        ASSERT_TRUE(Vidmo_OpenFile(p.port, Media(file).c_str()));
        ASSERT_TRUE(Vidmo_Play(p.port, main.hwnd));
        ASSERT_TRUE(Vidmo_Pause(p.port, 1));
        ASSERT_TRUE(WaitFor([&] { return Vidmo_GetPlayedFrames(p.port) >= 1; }));
        ASSERT_TRUE(Vidmo_FEC_Enable(p.port));
        ASSERT_TRUE(Vidmo_FEC_GetPort(p.port, &sub, place, correct));
        ASSERT_TRUE(Vidmo_FEC_SetWnd(p.port, sub, view.hwnd));
    }
    void Set(VIDMO_FEC_PARAM &param) {
        ASSERT_TRUE(Vidmo_FEC_SetParam(p.port, sub, &param)) << Vidmo_GetLastError(p.port);
    }
    // Waits until the view shows every expected colour (or the time is up), then
    // checks each.
    struct Expected {
        mediagen::Cell cell;
        double u, v;
    };
    void ExpectColours(const std::vector<Expected> &expected, const std::string &what) {
        std::vector<uint8_t> pixels;
        auto seen = [&](const Expected &e, double bgr[3]) {
            MeanAround(pixels, LONG(e.u * kViewW), LONG(e.v * kViewH), bgr);
            return Near(bgr, mediagen::CellColour(e.cell), 40);
        };
        WaitFor([&] {
            pixels = view.Pixels();
            double bgr[3];
            for (const Expected &e : expected)
                if (!seen(e, bgr)) return false;
            return true;
        });
        for (const Expected &e : expected) {
            double bgr[3];
            EXPECT_TRUE(seen(e, bgr)) << what << ": " << Name(e.cell) << " expected at (" << e.u << ", " << e.v
                                      << "): seen " << bgr[2] << "," << bgr[1] << "," << bgr[0];
        }
    }
    // Mean B, G, R of the 3 x 3 pixels about (x, y) of the view.
    static void MeanAround(const std::vector<uint8_t> &pixels, LONG x, LONG y, double bgr[3]) {
        bgr[0] = bgr[1] = bgr[2] = 0;
        for (LONG yy = y - 1; yy <= y + 1; ++yy)
            for (LONG xx = x - 1; xx <= x + 1; ++xx)
                for (int c = 0; c < 3; ++c) bgr[c] += pixels[(size_t(yy) * kViewW + size_t(xx)) * 4 + size_t(c)] / 9.0;
    }
    PortGuard p;
    MemoryWindow main{200, 160};
    MemoryWindow view{kViewW, kViewH};
    LONG sub = -1;
};

// ---------------------------------------------------------------- panoramas

// Where a panorama shows a direction: the view's middle column looks along
// `centre` (a bearing); the 180-degree views stack two halves, the upper one
// looking along `centre`, the lower one the opposite way. Rows follow the
// circle's radius, which in an equidistant lens is the angle from the optical
// axis: the circle's edge (the horizon) and its centre (straight down or up)
// lie where the view kind puts them.
struct PanoramaCase {
    const char *name;
    const char *file;
    DWORD place, correct;
    mediagen::Mount mount;
    double centre;     // bearing shown in the middle column (wide-scan offset 0)
    bool edgeAtTop;    // the circle's edge along the top of the view (or of each half)
};

bool PanoramaPoint(const PanoramaCase &c, double bearing, double radius, double offset, double *u, double *v) {
    if (c.correct == VIDMO_FEC_CORRECT_360) {
        // a larger wide-scan offset moves the picture to the right
        *u = 0.5 + Wrap(bearing - c.centre) / (2 * kPi) + offset / (2 * kPi);
        *u -= std::floor(*u);
        *v = c.edgeAtTop ? 1.0 - 2.0 * radius : 2.0 * radius;
        return true;
    }
    for (int half = 0; half < 2; ++half) {
        const double d = Wrap(bearing - c.centre - half * kPi) + offset;
        if (std::fabs(d) >= kPi / 2) continue;
        *u = 0.5 + d / kPi;
        *v = half * 0.5 + (c.edgeAtTop ? 0.5 - radius : radius);
        return true;
    }
    return false;
}

class PanoramaHandedness : public Handedness, public ::testing::WithParamInterface<PanoramaCase> {};

// Every cell of the four walls whose middle the view shows away from its edges
// has the cell's colour there; then the wide-scan offset moves all of them right.
TEST_P(PanoramaHandedness, WallCellsRunLeftToRightAsThePersonTurnsRight) {
    const PanoramaCase c = GetParam();
    Open(c.file, c.place, c.correct);
    for (const double offset : {0.0, 0.4}) {
        VIDMO_FEC_PARAM param{};
        param.nUpdateType = VIDMO_FEC_UPDATE_WIDESCAN;
        param.fWideScanOffset = float(offset);
        Set(param);
        std::vector<Expected> expected;
        for (int surface = 1; surface <= 4; ++surface)
            for (int row = 0; row < mediagen::CellRows(surface); ++row)
                for (int col = 0; col < mediagen::CellColumns(surface); ++col) {
                    const mediagen::Cell cell{surface, col, row};
                    double fx, fy, u, v;
                    if (!mediagen::CellCentreInPicture(c.mount, cell, &fx, &fy)) continue;
                    const double radius = std::hypot(fx - 0.5, fy - 0.5);
                    if (!PanoramaPoint(c, WallCellBearing(cell), radius, offset, &u, &v)) continue;
                    // away from the view's edges and from the line between the halves
                    const double inHalf = c.correct == VIDMO_FEC_CORRECT_360 ? v : std::fmod(v, 0.5) * 2;
                    if (u < 0.03 || u > 0.97 || inHalf < 0.05 || inHalf > 0.95) continue;
                    expected.push_back({cell, u, v});
                }
        EXPECT_GT(expected.size(), 40u);
        ExpectColours(expected, "offset " + std::to_string(offset));
    }
}

// Ceiling camera: north at the top of the picture; floor camera: south at the
// top. The 180-degree views look east in their upper half (the picture's right).
INSTANTIATE_TEST_SUITE_P(
    Mountings, PanoramaHandedness,
    ::testing::Values(
        PanoramaCase{"Ceiling360", "ceiling_512.mp4", 3, VIDMO_FEC_CORRECT_360, mediagen::Mount::Ceiling, 0, true},
        PanoramaCase{"Ceiling180", "ceiling_512.mp4", 3, VIDMO_FEC_CORRECT_180, mediagen::Mount::Ceiling, kPi / 2,
                     true},
        PanoramaCase{"Floor360", "floor_512.mp4", 2, VIDMO_FEC_CORRECT_360, mediagen::Mount::Floor, kPi, false},
        PanoramaCase{"Floor180", "floor_512.mp4", 2, VIDMO_FEC_CORRECT_180, mediagen::Mount::Floor, kPi / 2,
                     false}),
    [](const ::testing::TestParamInfo<PanoramaCase> &info) { return std::string(info.param.name); });

// The wall camera's panorama stretches the circle row by row: the north wall
// ahead runs left to right with its rows downwards, and the side walls lie on
// the side they are on.
TEST_F(Handedness, WallPanoramaKeepsTheRoomsSides) {
    Open("wall_512_audio.mp4", 1, VIDMO_FEC_CORRECT_360);
    std::vector<Expected> seen;
    for (int surface : {1, 2, 4})
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 8; ++col) {
                const mediagen::Cell cell{surface, col, row};
                double fx, fy;
                if (!mediagen::CellCentreInPicture(mediagen::Mount::Wall, cell, &fx, &fy)) continue;
                // each row of the circle stretched to the full width
                const double half = std::sqrt(std::max(0.0, 0.25 - (fy - 0.5) * (fy - 0.5)));
                if (half < 0.1) continue;
                const double u = 0.5 + (fx - 0.5) * 0.5 / half;
                if (u < 0.03 || u > 0.97 || fy < 0.03 || fy > 0.97) continue;
                seen.push_back({cell, u, fy});
            }
    EXPECT_GT(seen.size(), 20u);
    ExpectColours(seen, "wall panorama");
    // and, said in words: on the north wall column 4 lies right of column 3, row 2 below row 1;
    // the west wall is on the left, the east wall on the right
    auto at = [&](int surface, int col, int row) {
        for (const Expected &s : seen)
            if (s.cell.surface == surface && s.cell.col == col && s.cell.row == row) return s;
        ADD_FAILURE() << "cell not seen";
        return Expected{};
    };
    EXPECT_GT(at(1, 4, 1).u, at(1, 3, 1).u);
    EXPECT_GT(at(1, 3, 2).v, at(1, 3, 1).v);
    EXPECT_LT(at(4, 6, 1).u, at(1, 0, 1).u);
    EXPECT_GT(at(2, 1, 1).u, at(1, 7, 1).u);
}

// ---------------------------------------------------------------- PTZ views

// A PTZ view aimed at a cell shows it in its middle; the neighbouring cells lie
// where a person at the camera looking at that cell sees them. `right` and
// `below` name the column and row steps that lead to the cell seen right of and
// below the middle: (+1, +1) for a cell read upright, (-1, -1) for one seen
// turned by a half (a floor cell south of a ceiling camera, looked at from the
// north); a mirrored view would pair a column step with the opposite row step.
struct PtzCase {
    const char *name;
    const char *file;
    DWORD place;
    mediagen::Mount mount;
    mediagen::Cell cell;
    float zoom;
    int right, below;
};

class PtzHandedness : public Handedness, public ::testing::WithParamInterface<PtzCase> {};

// Walks from the view's middle in direction (dx, dy) past the aimed cell and the
// dark border, and gives the mean colour of the first even stretch of another
// colour (the blurred edges between cells are not even).
bool NextCellColour(const MemoryWindow &w, const std::vector<uint8_t> &pixels, const mediagen::Rgb &own, int dx,
                    int dy, double out[3]) {
    constexpr int kRun = 12;
    std::vector<std::array<double, 3>> run;
    int x = kViewW / 2, y = kViewH / 2;
    while (x > 0 && x < kViewW - 1 && y > 0 && y < kViewH - 1) {
        x += dx;
        y += dy;
        const uint8_t *p = pixels.data() + (size_t(y) * w.width + x) * 4;
        const double bgr[3] = {double(p[0]), double(p[1]), double(p[2])};
        const bool dark = 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2] < 55;  // border or digit (every cell is lighter)
        if (dark || Near(bgr, own, 40)) {
            run.clear();
            continue;
        }
        run.push_back({bgr[0], bgr[1], bgr[2]});
        if (run.size() > size_t(kRun)) run.erase(run.begin());
        if (run.size() < size_t(kRun)) continue;
        bool even = true;
        for (int c = 0; c < 3 && even; ++c) {
            double lo = 255, hi = 0;
            for (const auto &q : run) {
                lo = std::min(lo, q[c]);
                hi = std::max(hi, q[c]);
            }
            even = hi - lo < 12;
        }
        if (!even) continue;
        for (int c = 0; c < 3; ++c) {
            out[c] = 0;
            for (const auto &q : run) out[c] += q[c] / kRun;
        }
        return true;
    }
    return false;
}

TEST_P(PtzHandedness, NeighboursLieWhereThePersonSeesThem) {
    const PtzCase c = GetParam();
    Open(c.file, c.place, VIDMO_FEC_CORRECT_PTZ);
    double fx, fy;
    ASSERT_TRUE(mediagen::CellCentreInPicture(c.mount, c.cell, &fx, &fy));
    VIDMO_FEC_PARAM param{};
    param.nUpdateType = VIDMO_FEC_UPDATE_ZOOM | VIDMO_FEC_UPDATE_PTZ;
    param.fZoom = c.zoom;
    param.fPTZX = float(fx);
    param.fPTZY = float(fy);
    Set(param);
    const mediagen::Rgb own = mediagen::CellColour(c.cell);
    ExpectColours({{c.cell, 0.5, 0.5}}, "middle");
    const std::vector<uint8_t> pixels = view.Pixels();
    const int rows = mediagen::CellRows(c.cell.surface);
    const struct {
        const char *where;
        int dx, dy, dcol, drow;
    } steps[] = {{"right", 1, 0, c.right, 0}, {"left", -1, 0, -c.right, 0},
                 {"below", 0, 1, 0, c.below}, {"above", 0, -1, 0, -c.below}};
    for (const auto &s : steps) {
        const mediagen::Cell next{c.cell.surface, c.cell.col + s.dcol, c.cell.row + s.drow};
        const mediagen::Cell mirrored{c.cell.surface, c.cell.col - s.dcol, c.cell.row - s.drow};
        if (next.row < 0 || next.row >= rows || next.col < 0 || next.col > 7) continue;
        double seen[3];
        ASSERT_TRUE(NextCellColour(view, pixels, own, s.dx, s.dy, seen)) << s.where;
        EXPECT_TRUE(Near(seen, mediagen::CellColour(next), 45))
            << s.where << ": expected " << Name(next) << ", seen " << seen[2] << "," << seen[1] << "," << seen[0];
        if (mirrored.row >= 0 && mirrored.row < rows && mirrored.col >= 0 && mirrored.col <= 7) {
            EXPECT_LT(Distance(seen, mediagen::CellColour(next)), Distance(seen, mediagen::CellColour(mirrored)))
                << s.where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mountings, PtzHandedness,
    ::testing::Values(
        // ceiling camera: floor cells north and south of it, and the north wall's lowest row
        PtzCase{"CeilingFloorNorth", "ceiling_512.mp4", 3, mediagen::Mount::Ceiling, {0, 3, 1}, 0.3f, +1, +1},
        PtzCase{"CeilingFloorSouth", "ceiling_512.mp4", 3, mediagen::Mount::Ceiling, {0, 4, 6}, 0.3f, -1, -1},
        PtzCase{"CeilingNorthWall", "ceiling_512.mp4", 3, mediagen::Mount::Ceiling, {1, 4, 2}, 0.4f, +1, +1},
        // floor camera: ceiling cells north and south of it
        PtzCase{"FloorCeilingNorth", "floor_512.mp4", 2, mediagen::Mount::Floor, {5, 3, 6}, 0.3f, +1, +1},
        PtzCase{"FloorCeilingSouth", "floor_512.mp4", 2, mediagen::Mount::Floor, {5, 4, 1}, 0.3f, -1, -1},
        // wall camera: the wall ahead and the side walls
        PtzCase{"WallAhead", "wall_512_audio.mp4", 1, mediagen::Mount::Wall, {1, 3, 1}, 0.3f, +1, +1},
        PtzCase{"WallEast", "wall_512_audio.mp4", 1, mediagen::Mount::Wall, {2, 5, 1}, 0.3f, +1, +1},
        PtzCase{"WallWest", "wall_512_audio.mp4", 1, mediagen::Mount::Wall, {4, 2, 1}, 0.3f, +1, +1}),
    [](const ::testing::TestParamInfo<PtzCase> &info) { return std::string(info.param.name); });

}  // namespace
