// Every pixel program and every frame format drawn on the GPU, compared with
// the CPU model of the same formulas.
#include "CpuOracle.h"
#include "RenderTestUtil.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
