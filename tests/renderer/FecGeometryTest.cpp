// The fisheye updates: PTZ direction with the edge test, zoom, wide-scan angle
// and circle bounds, with the numbers of the worked examples.
#include "D3D9Renderer.h"
#include "FecGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using glimra::D3D9Renderer;
using glimra::PtzDirection;

constexpr float kEps = 1e-5f;

void ExpectDirection(const glimra::RenderPort *p, float hc, float hs, float vc, float vs) {
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->fHAngleCos, hc, kEps);
    EXPECT_NEAR(p->fHAngleSin, hs, kEps);
    EXPECT_NEAR(p->fVAngleCos, vc, kEps);
    EXPECT_NEAR(p->fVAngleSin, vs, kEps);
}

TEST(PtzCandidate, WorkedExamples) {
    PtzDirection d;
    // Kind 1 at (0.5, 0.2): e = 0.3, cos = 1, sin = 0, vertical sqrt(0.16)/0.5 = 0.8 and 0.3/0.5 = 0.6.
    ASSERT_TRUE(glimra::PtzCandidate(1, 0.5f, 0.2f, &d));
    EXPECT_NEAR(d.hCos, 1.0f, kEps);
    EXPECT_NEAR(d.hSin, 0.0f, kEps);
    EXPECT_NEAR(d.vCos, 0.8f, kEps);
    EXPECT_NEAR(d.vSin, 0.6f, kEps);
    // Kind 2 reverses the horizontal cosine: (y - 0.5)/e = -1.
    ASSERT_TRUE(glimra::PtzCandidate(2, 0.5f, 0.2f, &d));
    EXPECT_NEAR(d.hCos, -1.0f, kEps);
    // Kind 3 at (0.7, 0.5): pan 0.2 * pi, tilt 0, each less 0.000001.
    ASSERT_TRUE(glimra::PtzCandidate(3, 0.7f, 0.5f, &d));
    EXPECT_NEAR(d.hCos, 0.809016f, kEps);
    EXPECT_NEAR(d.hSin, 0.587784f, kEps);
    EXPECT_NEAR(d.vCos, 0.999999f, kEps);
    EXPECT_NEAR(d.vSin, -0.000001f, kEps);
    // Centre: the straight-down direction.
    ASSERT_TRUE(glimra::PtzCandidate(1, 0.5f, 0.5005f, &d));
    EXPECT_FLOAT_EQ(d.hCos, 1.0f);
    EXPECT_FLOAT_EQ(d.vSin, 0.0f);
    // Outside the circle: e = 0.566 > 0.5.
    EXPECT_FALSE(glimra::PtzCandidate(1, 0.9f, 0.9f, &d));
    EXPECT_FALSE(glimra::PtzCandidate(1, std::numeric_limits<float>::quiet_NaN(), 0.5f, &d));
}

class FecPortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(renderer.Init(1), 1); }
    D3D9Renderer renderer;
};

TEST_F(FecPortTest, PtzUpdateStoresDirectionOrRefuses) {
    ASSERT_EQ(renderer.AddSubPort(1, 1), 1);
    // Centre gives (1, 0, 1, 0).
    EXPECT_EQ(renderer.FEC_UpDatePTZPosition(1, 0.5f, 0.5f), 1);
    ExpectDirection(renderer.Port(1), 1, 0, 1, 0);
    // (0.5, 0.2) with zoom 4.5: the view's top edge stays inside 0.4, so it is taken.
    EXPECT_EQ(renderer.FEC_UpDatePTZPosition(1, 0.5f, 0.2f), 1);
    ExpectDirection(renderer.Port(1), 1, 0, 0.8f, 0.6f);
    // (0.9, 0.9) lies outside the circle: refused, values kept.
    EXPECT_EQ(renderer.FEC_UpDatePTZPosition(1, 0.9f, 0.9f), 0);
    ExpectDirection(renderer.Port(1), 1, 0, 0.8f, 0.6f);
    // (0.5, 0.01): e = 0.49, vertical 0.199 / 0.98; the top edge midpoint (0.5, 0) of the
    // view maps 0.457 from the centre, beyond 0.4: refused by the edge test, values kept.
    EXPECT_EQ(renderer.FEC_UpDatePTZPosition(1, 0.5f, 0.01f), 0);
    ExpectDirection(renderer.Port(1), 1, 0, 0.8f, 0.6f);
}

TEST_F(FecPortTest, EdgePointOfAcceptedAndRefusedViews) {
    // The same two views checked point by point.
    PtzDirection accepted{1, 0, 0.8f, 0.6f};
    EXPECT_TRUE(glimra::EdgePointPasses(1, accepted, 4.5f, 0.5f, 0.0f));
    PtzDirection refused{1, 0, float(std::sqrt(0.25 - 0.49 * 0.49) / 0.5), 0.98f};
    EXPECT_FALSE(glimra::EdgePointPasses(1, refused, 4.5f, 0.5f, 0.0f));
    // Kinds without PTZ always pass.
    EXPECT_TRUE(glimra::EdgePointPasses(4, refused, 4.5f, 0.5f, 0.0f));
}

TEST_F(FecPortTest, PtzUpdateRefusedForWrongPortsAndKinds) {
    ASSERT_EQ(renderer.AddSubPort(2, 4), 1);
    EXPECT_EQ(renderer.FEC_UpDatePTZPosition(0, 0.5f, 0.5f), 0);   // kind 0
    EXPECT_EQ(renderer.FEC_UpDatePTZPosition(2, 0.5f, 0.5f), 0);   // panorama
    EXPECT_EQ(renderer.FEC_UpDatePTZPosition(7, 0.5f, 0.5f), 0);   // no such port
    EXPECT_EQ(renderer.FEC_UpDatePTZPosition(32, 0.5f, 0.5f), 0);  // out of range
    EXPECT_EQ(renderer.FEC_UpDatePTZPosition(-1, 0.5f, 0.5f), 0);
}

TEST_F(FecPortTest, ZoomIsSevenTimesRangePlusOne) {
    ASSERT_EQ(renderer.AddSubPort(1, 3), 1);
    ASSERT_EQ(renderer.AddSubPort(2, 4), 1);
    EXPECT_FLOAT_EQ(renderer.Port(1)->fZoom, 4.5f);  // at creation
    EXPECT_EQ(renderer.FEC_UpDateRangeParam(1, 1.0f), 1);
    EXPECT_FLOAT_EQ(renderer.Port(1)->fZoom, 8.0f);
    EXPECT_EQ(renderer.FEC_UpDateRangeParam(1, 0.00001f), 1);
    EXPECT_NEAR(renderer.Port(1)->fZoom, 1.00007f, 1e-6f);
    EXPECT_EQ(renderer.FEC_UpDateRangeParam(1, 0.0f), 0);
    EXPECT_EQ(renderer.FEC_UpDateRangeParam(1, 1.5f), 0);
    EXPECT_EQ(renderer.FEC_UpDateRangeParam(1, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_NEAR(renderer.Port(1)->fZoom, 1.00007f, 1e-6f);
    EXPECT_EQ(renderer.FEC_UpDateRangeParam(2, 0.5f), 0);  // panorama port
}

TEST_F(FecPortTest, WideScanAngleOnlyForPanoramas) {
    for (LONG kind = 4; kind <= 8; ++kind) ASSERT_EQ(renderer.AddSubPort(kind, kind), 1);
    for (LONG kind = 4; kind <= 7; ++kind) {
        EXPECT_EQ(renderer.FEC_UpDateWideScanAngle(kind, 0.75f), 1);
        EXPECT_FLOAT_EQ(renderer.Port(kind)->fAngle, 0.75f);
    }
    EXPECT_EQ(renderer.FEC_UpDateWideScanAngle(8, 0.75f), 0);
    EXPECT_EQ(renderer.FEC_UpDateWideScanAngle(0, 0.75f), 0);
    EXPECT_EQ(renderer.FEC_UpDateWideScanAngle(4, std::numeric_limits<float>::infinity()), 0);
}

TEST(FecCircle, StoredInPortZeroAndIgnoredBeforeInit) {
    D3D9Renderer renderer;
    EXPECT_EQ(renderer.FEC_UpDateCircyeParam(0.1f, 0.9f, 0.2f, 0.8f), 1);
    EXPECT_EQ(renderer.Port(0), nullptr);
    ASSERT_EQ(renderer.Init(1), 1);
    const glimra::RenderPort *p = renderer.Port(0);
    EXPECT_FLOAT_EQ(p->fRX1, 0.0f);  // creation values
    EXPECT_FLOAT_EQ(p->fRX2, 1.0f);
    EXPECT_EQ(renderer.FEC_UpDateCircyeParam(0.1f, 0.9f, 0.2f, 0.8f), 1);
    EXPECT_FLOAT_EQ(p->fRX1, 0.1f);
    EXPECT_FLOAT_EQ(p->fRX2, 0.9f);
    EXPECT_FLOAT_EQ(p->fRY1, 0.2f);
    EXPECT_FLOAT_EQ(p->fRY2, 0.8f);
}

}  // namespace
