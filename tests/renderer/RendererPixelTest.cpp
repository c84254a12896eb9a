// Every pixel program and every frame format drawn on the GPU, compared with
// the CPU model of the same formulas.
#include "CpuOracle.h"
#include "RenderTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using rtest::Compare;

// Tolerance: a channel may differ from the CPU model by at most 3 of 255 (the
// device filters with fixed-point weights); at most 0.5 % of the pixels may
// differ by more, which covers pixels on the black-out border where the two
// round a coordinate to opposite sides.
constexpr int kTolerance = 3;
constexpr double kMaxFractionOver = 0.005;

const float kIdentity[8] = {0, 0, 1, 0, 0, 1, 1, 1};

struct ProgramCase {
    const char *name;
    int format;
    int kind;
    float ptzX, ptzY;  // PTZ point (kinds 1 to 3); negative: none
    float range;       // zoom range value; negative: none
    float angle;       // wide-scan angle (kinds 4 to 7)
};

class ProgramPixelTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramPixelTest, MatchesCpuModel) {
    const ProgramCase &c = GetParam();
    const int fw = 64, fh = 48;
    std::vector<uint8_t> frame;
    if (c.format == 1 || c.format == 2 || c.format == 3 || c.format == 9) {
        frame = rtest::YuvFrame(c.format, fw, fh);
    } else {
        frame = rtest::PatternBytes(size_t(fw) * fh * 2);
    }

    rtest::Handle h;
    rtest::MemoryWindow window;
    ASSERT_NE(window.Handle(), nullptr);
    ASSERT_EQ(GLM_Init(h, c.format, GLM_RENDERER_GPU), 1);
    // A circle wider than the frame: its left and right edges fall outside and
    // are blacked out (kinds 1 to 7).
    const float rx1 = -0.08f, rx2 = 1.08f, ry1 = 0.02f, ry2 = 0.98f;
    ASSERT_EQ(GLM_FEC_UpDateCircyeParam(h, rx1, rx2, ry1, ry2), 1);
    const LONG port = c.kind == 0 ? 0 : 3;
    if (port != 0) {
        ASSERT_EQ(GLM_AddSubPort(h, port, c.kind), 1);
    }
    if (c.range >= 0) {
        ASSERT_EQ(GLM_FEC_UpDateRangeParam(h, port, c.range), 1);
    }
    if (c.ptzX >= 0) {
        ASSERT_EQ(GLM_FEC_UpDatePTZPosition(h, port, c.ptzX, c.ptzY), 1);
    }
    if (c.kind >= 4 && c.kind <= 7) {
        ASSERT_EQ(GLM_FEC_UpDateWideScanAngle(h, port, c.angle), 1);
    }
    ASSERT_EQ(GLM_UpdateFrameData(h, frame.data(), fw, fh), 1);
    ASSERT_EQ(GLM_Display(h, port, window.Handle(), nullptr, nullptr), 1);

    // The expected view from the model, with the direction the update computed
    // from the same point (PtzCandidate is covered by the geometry tests).
    oracle::ViewParams p;
    p.kind = c.kind;
    p.rx1 = rx1;
    p.rx2 = rx2;
    p.ry1 = ry1;
    p.ry2 = ry2;
    p.zoom = c.range >= 0 ? 7.0f * c.range + 1.0f : 4.5f;
    p.angle = c.angle;
    if (c.ptzX >= 0) {
        const double dx = c.ptzX - 0.5, dy = c.ptzY - 0.5;
        const double e = float(std::sqrt(dx * dx + dy * dy));
        if (c.kind == 3) {
            p.hCos = float(std::cos(dx * 3.1415926) - 0.000001);
            p.hSin = float(std::sin(dx * 3.1415926) - 0.000001);
            p.vCos = float(std::cos(dy * 3.1415926) - 0.000001);
            p.vSin = float(std::sin(dy * 3.1415926) - 0.000001);
        } else {
            p.hCos = float((c.kind == 1 ? -dy : dy) / e);
            p.hSin = float(-dx / e);
            p.vCos = float(std::sqrt(0.25 - e * e) / 0.5);
            p.vSin = float(e / 0.5);
        }
    }
    const oracle::Frame model = oracle::CutFrame(c.format, frame.data(), fw, fh);
    const std::vector<uint8_t> expected = oracle::RenderView(model, p, rtest::kW, rtest::kH, kIdentity);
    const auto image = window.Image();
    const auto d = Compare(image, expected, kTolerance);
    EXPECT_LE(d.fractionOver, kMaxFractionOver) << "max " << d.maxDiff << " mean " << d.meanDiff;
    EXPECT_LT(d.meanDiff, 0.5) << "max " << d.maxDiff;
}

const ProgramCase kProgramCases[] = {
    {"PlainPlanarYvu", 1, 0, -1, -1, -1, 0},
    {"PlainPlanarYuv", 3, 0, -1, -1, -1, 0},
    {"PlainPlanarYuv9", 9, 0, -1, -1, -1, 0},
    {"PlainNv12", 2, 0, -1, -1, -1, 0},
    {"Rgb16First", 14, 0, -1, -1, -1, 0},
    {"Rgb16Second", 15, 0, -1, -1, -1, 0},
    {"PtzA", 1, 1, 0.62f, 0.41f, 0.2f, 0},
    {"PtzAReversed", 3, 2, 0.35f, 0.6f, 0.1f, 0},
    {"PtzB", 1, 3, 0.6f, 0.45f, 0.3f, 0},
    {"Panorama4", 1, 4, -1, -1, -1, 0.4f},
    {"Panorama5", 1, 5, -1, -1, -1, 0.0f},
    {"Panorama6", 3, 6, -1, -1, -1, -0.7f},
    {"Panorama7", 1, 7, -1, -1, -1, 1.2f},
    {"Stretch8", 1, 8, -1, -1, -1, 0},
    // With a non-fisheye format every view kind shows the plain picture.
    {"Nv12WithPtzKind", 2, 1, -1, -1, -1, 0},
};

INSTANTIATE_TEST_SUITE_P(Programs, ProgramPixelTest, ::testing::ValuesIn(kProgramCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Row order: frame row 0 is the top of the picture and view row 0 the top of
// the view, as the programs' formulas take them. A planar frame (format 3) is
// split into four triangles by its diagonals, each of its own colour; a view
// point is checked against the triangle its formula names.
enum Side { kTop, kRight, kBottom, kLeft };

std::vector<uint8_t> SidesFrame(int size) {
    // Y, U, V of the sides top, right, bottom, left: red, green, blue, yellow (BT.601).
    const uint8_t yuv[4][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146}};
    std::vector<uint8_t> frame(size_t(size) * size * 3 / 2);
    const int half = size / 2;
    auto side = [&](double x, double y) {  // x, y relative to the middle, y down
        if (std::fabs(y) >= std::fabs(x)) return y < 0 ? kTop : kBottom;
        return x > 0 ? kRight : kLeft;
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) frame[size_t(y) * size + x] = yuv[side(x + 0.5 - half, y + 0.5 - half)][0];
    for (int y = 0; y < half; ++y)
        for (int x = 0; x < half; ++x) {
            const Side s = side(2 * x + 1.0 - half, 2 * y + 1.0 - half);
            frame[size_t(size) * size + size_t(y) * half + x] = yuv[s][1];
            frame[size_t(size) * size * 5 / 4 + size_t(y) * half + x] = yuv[s][2];
        }
    return frame;
}

// The side whose colour is nearest (chroma is blended near the middle).
Side SideOfColour(const uint8_t *bgra) {
    const int pure[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};  // r, g, b of each side
    int best = 0, bestDistance = 1 << 30;
    for (int s = 0; s < 4; ++s) {
        const int d = std::abs(bgra[2] - pure[s][0]) + std::abs(bgra[1] - pure[s][1]) + std::abs(bgra[0] - pure[s][2]);
        if (d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return Side(best);
}

TEST(ViewRowOrder, ViewsSeeTheSidesTheFormulasName) {
    const struct {
        const char *what;
        int kind;
        float u, v;  // view point
        Side side;   // side of the frame it shows
    } cases[] = {
        {"plain, top middle", 0, 0.5f, 0.1f, kTop},
        {"plain, middle left", 0, 0.1f, 0.5f, kLeft},
        {"PTZ A at the middle, upper part", 1, 0.5f, 0.2f, kTop},
        {"PTZ A at the middle, right part", 1, 0.9f, 0.5f, kRight},
        {"PTZ A reversed at the middle, upper part", 2, 0.5f, 0.2f, kTop},
        {"PTZ B at the middle, lower part", 3, 0.5f, 0.8f, kBottom},
        // theta = 1.57 - 6.28 u: u = 0 the circle point (0.5, 0.5 + r), below the middle
        {"panorama 4, left edge", 4, 0.02f, 0.3f, kBottom},
        {"panorama 4, a quarter in", 4, 0.25f, 0.3f, kRight},
        {"panorama 4, middle", 4, 0.5f, 0.3f, kTop},
        {"panorama 4, three quarters in", 4, 0.75f, 0.3f, kLeft},
        {"panorama 6, a quarter in", 6, 0.25f, 0.7f, kRight},
        // upper half: theta = 1.57 - 3.14 u; lower half: the opposite point
        {"panorama 5, upper half middle", 5, 0.5f, 0.2f, kRight},
        {"panorama 5, lower half middle", 5, 0.5f, 0.8f, kLeft},
        {"panorama 7, upper half near its end", 7, 0.9f, 0.4f, kTop},
    };
    const int size = 64;
    const std::vector<uint8_t> frame = SidesFrame(size);
    for (const auto &c : cases) {
        rtest::Handle h;
        rtest::MemoryWindow window;
        ASSERT_EQ(GLM_Init(h, 3, GLM_RENDERER_GPU), 1);
        const LONG port = c.kind == 0 ? 0 : 1;
        if (port != 0) {
            ASSERT_EQ(GLM_AddSubPort(h, port, c.kind), 1);
        }
        if (c.kind >= 1 && c.kind <= 3) {
            ASSERT_EQ(GLM_FEC_UpDatePTZPosition(h, port, 0.5f, 0.5f), 1);
        }
        ASSERT_EQ(GLM_UpdateFrameData(h, frame.data(), size, size), 1);
        ASSERT_EQ(GLM_Display(h, port, window.Handle(), nullptr, nullptr), 1);
        const std::vector<uint8_t> image = window.Image();
        EXPECT_EQ(SideOfColour(window.PixelIn(image, int(c.u * rtest::kW), int(c.v * rtest::kH))), c.side) << c.what;
    }
}

}  // namespace
