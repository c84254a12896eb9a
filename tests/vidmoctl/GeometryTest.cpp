// The library's own view geometry against the renderer's: the same positions
// are accepted, a view is centred on its PTZ position, drags keep the grabbed
// point under the cursor, and cruise steps go round or turn back.
#include "FecGeometry.h"
#include "RingBuffer.h"
#include "ViewGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

namespace {

using vidmo::Circle;

TEST(ViewGeometry, KindsPerPlacingAndCorrection) {
    // PTZ views are kinds 1, 2 and 3 for placings 3, 2 and 1. A pair without a view gives -1: the
    // wall 180 view, placing 0 and correction 0x400.
    const struct {
        uint32_t place, correct;
        int32_t kind;
    } table[] = {{3, 0x100, 1}, {3, 0x200, 5}, {3, 0x300, 4}, {2, 0x100, 2}, {2, 0x200, 7},
                 {2, 0x300, 6}, {1, 0x100, 3}, {1, 0x300, 8}, {1, 0x200, -1}, {0, 0x100, -1}, {3, 0x400, -1}};
    for (const auto &t : table) EXPECT_EQ(vidmo::ViewKindFor(t.place, t.correct), t.kind) << t.place << " " << t.correct;
}

TEST(ViewGeometry, AcceptsExactlyWhatTheRendererAccepts) {
    const Circle circle;  // (0, 1, 0, 1): picture point = circle point
    for (int32_t kind : {1, 2}) {
        // The grid covers the whole picture in steps of 1/40, corners outside the circle included,
        // so refusals are compared as well as acceptances.
        for (float zoom : {0.01f, 0.5f, 1.0f})
            for (int i = 0; i <= 40; ++i)
                for (int j = 0; j <= 40; ++j) {
                    const float x = i / 40.0f, y = j / 40.0f;
                    glimra::PtzDirection d;
                    // The renderer takes its zoom on another scale: 0.01 becomes 1.07, 0.5 becomes
                    // 4.5 and 1 becomes 8.
                    const float fZoom = 7.0f * zoom + 1.0f;
                    // PtzCandidate fills the direction that EdgeTest reads, so it must come first;
                    // when it fails, EdgeTest is not called.
                    const bool renderer = glimra::PtzCandidate(kind, x, y, &d) && glimra::EdgeTest(kind, d, fZoom, x, y);
                    EXPECT_EQ(vidmo::PtzAccepted(kind, circle, zoom, x, y), renderer) << kind << " " << x << " " << y;
                }
    }
}

TEST(ViewGeometry, ViewCentreShowsThePtzPosition) {
    // The second circle is 0.8 wide and 0.9 high, so a mix-up of the two axes or a missing scale
    // moves the centre away from the position.
    const Circle circles[] = {{0, 1, 0, 1}, {0.1f, 0.9f, 0.05f, 0.95f}};
    for (const Circle &c : circles)
        for (int32_t kind : {1, 2, 3})
            for (float px : {0.35f, 0.5f, 0.62f})
                for (float py : {0.3f, 0.5f, 0.58f}) {
                    float x, y;
                    ASSERT_TRUE(vidmo::ViewPointToPicture(kind, c, 0.5f, px, py, 0.5f, 0.5f, &x, &y));
                    EXPECT_NEAR(x, px, 2e-4) << kind;
                    EXPECT_NEAR(y, py, 2e-4) << kind;
                }
}

TEST(ViewGeometry, DragKeepsTheGrabbedPointUnderTheCursor) {
    const Circle c;
    for (int32_t kind : {1, 2, 3}) {
        // The view point (sx, sy) is grabbed and the cursor moves to (cx, cy). Under the new
        // position, the cursor must show the picture point first found at the grab.
        const float px = 0.6f, py = 0.4f, sx = 0.5f, sy = 0.5f, cx = 0.56f, cy = 0.47f;
        float gx, gy, nx, ny, hx, hy;
        ASSERT_TRUE(vidmo::ViewPointToPicture(kind, c, 0.5f, px, py, sx, sy, &gx, &gy));  // grabbed point
        ASSERT_TRUE(vidmo::DragPosition(kind, c, 0.5f, px, py, sx, sy, cx, cy, &nx, &ny));
        ASSERT_TRUE(vidmo::ViewPointToPicture(kind, c, 0.5f, nx, ny, cx, cy, &hx, &hy));
        EXPECT_NEAR(hx, gx, 2e-3) << kind;
        EXPECT_NEAR(hy, gy, 2e-3) << kind;
        EXPECT_NE(nx, px);
    }
}

TEST(ViewGeometry, CruiseTurnsAboutTheCentreOrPansAndTurnsBack) {
    const Circle c;
    int direction = 1;
    float x, y;
    // Starting 0.3 right of the centre, a step of 0.1 radians leads to about (0.7985, 0.5300):
    // same radius, new angle.
    ASSERT_TRUE(vidmo::ScanStep(1, c, 0.01f, 0.1f, 0.8f, 0.5f, &direction, &x, &y));
    EXPECT_NEAR(std::hypot(x - 0.5, y - 0.5), 0.3, 1e-5);
    EXPECT_NEAR(std::atan2(y - 0.5, x - 0.5), 0.1, 1e-5);
    // wall: x grows until the view would leave the circle, then falls
    float px = 0.5f, py = 0.5f;
    bool turned = false;
    // Each answer is the next start, and direction carries the sense of travel between calls. The
    // limit ends the loop if the view does not turn.
    for (int i = 0; i < 200 && !turned; ++i) {
        float nx, ny;
        ASSERT_TRUE(vidmo::ScanStep(3, c, 0.5f, 0.05f, px, py, &direction, &nx, &ny));
        if (nx < px) turned = true;
        EXPECT_TRUE(vidmo::PtzAccepted(3, c, 0.5f, nx, ny));
        px = nx;
        py = ny;
    }
    EXPECT_TRUE(turned);
    EXPECT_EQ(direction, -1);
}

TEST(RingBuffer, WholeWritesOnlyEndMarkerAndClose) {
    vidmo::RingBuffer ring;
    ASSERT_TRUE(ring.Init(10));
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ring.Write(data, 8), vidmo::RingBuffer::WriteResult::Ok);
    // 8 bytes are held and 3 more would make 11, over the capacity of 10, so nothing is stored.
    // Reading can cure Full; TooLarge means the block exceeds the whole ring.
    EXPECT_EQ(ring.Write(data, 3), vidmo::RingBuffer::WriteResult::Full);
    EXPECT_EQ(ring.Write(data, 11), vidmo::RingBuffer::WriteResult::TooLarge);
    uint8_t out[16];
    EXPECT_EQ(ring.Read(out, 5), 5);
    EXPECT_EQ(ring.Write(data, 6), vidmo::RingBuffer::WriteResult::Ok);  // wraps around
    EXPECT_EQ(ring.Remain(), 9u);
    EXPECT_EQ(ring.Read(out, 16), 9);
    // The 3 bytes left from the first write come before the 6 of the last. Bytes kept from a
    // refused write would break this sequence.
    const uint8_t want[9] = {6, 7, 8, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(out, want, 9), 0);
    EXPECT_EQ(ring.MarkEnd(), vidmo::RingBuffer::WriteResult::Ok);
    EXPECT_EQ(ring.Write(data, 1), vidmo::RingBuffer::WriteResult::Ended);
    // Once the end is marked, an empty ring answers 0 at once instead of waiting for data.
    EXPECT_EQ(ring.Read(out, 16), 0);
    ring.Reset();
    // Reset has lifted the end mark, so this read waits on an empty ring until Close releases it
    // with -1. The pause gives the reader time to start waiting.
    std::thread reader([&] { EXPECT_EQ(ring.Read(out, 16), -1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ring.Close();
    reader.join();
}

}  // namespace
