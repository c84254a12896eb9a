// Display, callbacks and overlays, transforms, display rectangles, sub-ports,
// re-initialisation, lost devices, snapshots and concurrent use.
#include "CpuOracle.h"
#include "D3D9Renderer.h"
#include "GlimraInternal.h"
#include "RenderTestUtil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

using rtest::kH;
using rtest::kW;

const float kIdentity[8] = {0, 0, 1, 0, 0, 1, 1, 1};

// A handle with a window and a fisheye frame of format 1.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(window.Handle(), nullptr);
        ASSERT_EQ(GLM_Init(h, 1, GLM_RENDERER_GPU), 1);
        frame = rtest::YuvFrame(1, kFw, kFh);
    }
    void Feed() { ASSERT_EQ(GLM_UpdateFrameData(h, frame.data(), kFw, kFh), 1); }
    std::vector<uint8_t> Expected(const float texCoords[8], int kind = 0) const {
        oracle::ViewParams p;
        p.kind = kind;
        return oracle::RenderView(oracle::CutFrame(1, frame.data(), kFw, kFh), p, kW, kH, texCoords);
    }
    glimra::D3D9Renderer &Renderer() const {
        return *static_cast<glimra::D3D9Renderer *>(glimra::RendererOfHandle(h.Get()));
    }

    static constexpr int kFw = 32, kFh = 24;
    rtest::Handle h;
    rtest::MemoryWindow window;
    std::vector<uint8_t> frame;
};

void ExpectMatches(const std::vector<uint8_t> &image, const std::vector<uint8_t> &expected) {
    const auto d = rtest::Compare(image, expected, 3);
    EXPECT_LE(d.fractionOver, 0.005) << "max " << d.maxDiff;
    EXPECT_LT(d.meanDiff, 0.5);
}

bool IsBlack(const uint8_t *p) { return p[0] < 3 && p[1] < 3 && p[2] < 3; }

TEST_F(DisplayTest, DisplayNeedsFrameValidPortAndWindow) {
    EXPECT_EQ(GLM_Display(h, 0, window.Handle(), nullptr, nullptr), 0);  // before the first frame
    Feed();
    EXPECT_EQ(GLM_Display(h, 0, window.Handle(), nullptr, nullptr), 1);
    ExpectMatches(window.Image(), Expected(kIdentity));
    EXPECT_EQ(GLM_Display(h, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(GLM_Display(h, -1, window.Handle(), nullptr, nullptr), 0);
    EXPECT_EQ(GLM_Display(h, 32, window.Handle(), nullptr, nullptr), 0);
    EXPECT_EQ(GLM_Display(h, 4, window.Handle(), nullptr, nullptr), 0);  // no such port
}

struct CallbackRecord {
    void *user = nullptr;
    LONG port = -1;
    void *value = nullptr;
    LONG width = 0, height = 0;
    bool dcValid = false;
    void *handle = nullptr;
    int calls = 0;
};

void CALLBACK PaintingCallback(void *user, LONG port, void *value, HDC dc, LONG width, LONG height) {
    auto *rec = static_cast<CallbackRecord *>(user);
    rec->user = user;
    rec->port = port;
    rec->value = value;
    rec->width = width;
    rec->height = height;
    ++rec->calls;
    rec->dcValid = dc && dc->pixels && dc->width == width && dc->height == height && dc->pitch >= width * 4;
    if (!rec->dcValid) return;
    // Paint a white block at (10..19, 10..19) on the image.
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x) {
            uint8_t *p = dc->pixels + y * dc->pitch + x * 4;
            p[0] = p[1] = p[2] = 255;
        }
    // Overlays from inside the callback: a red line, a green rectangle, a blue ellipse.
    const GLM_POINT a{100, 300}, b{300, 300};
    const DWORD red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000;
    GLM_DrawLine(rec->handle, &a, &b, &red, 4);
    const GLM_AREA rect{400, 100, 100, 50};
    GLM_DrawRect(rec->handle, &rect, &green, 0);
    const GLM_POINT centre{100, 100};
    GLM_DrawCircle(rec->handle, &centre, 10, 5, &blue, 1);
}

TEST_F(DisplayTest, CallbackPaintsAndOverlaysAreShown) {
    Feed();
    CallbackRecord rec;
    rec.handle = h.Get();
    int valueTag = 0;
    ASSERT_EQ(GLM_SetCallBack(h, 0, &valueTag, PaintingCallback, &rec), 1);
    ASSERT_EQ(GLM_Display(h, 0, window.Handle(), nullptr, nullptr), 1);
    EXPECT_EQ(rec.calls, 1);
    EXPECT_EQ(rec.user, &rec);
    EXPECT_EQ(rec.port, 0);
    EXPECT_EQ(rec.value, &valueTag);
    EXPECT_EQ(rec.width, 800);
    EXPECT_EQ(rec.height, 640);
    EXPECT_TRUE(rec.dcValid);

    const auto image = window.Image();
    auto px = [&](int x, int y) { return window.PixelIn(image, x, y); };
    // Painted block.
    EXPECT_EQ(px(15, 15)[0], 255);
    EXPECT_EQ(px(15, 15)[2], 255);
    // Red line of width 4 along y = 300 (BGRA).
    EXPECT_EQ(px(200, 300)[2], 255);
    EXPECT_EQ(px(200, 300)[1], 0);
    EXPECT_EQ(px(200, 300)[0], 0);
    // Green rectangle outline of width 2: its top edge, not its inside.
    EXPECT_EQ(px(450, 100)[1], 255);
    EXPECT_EQ(px(450, 100)[2], 0);
    EXPECT_EQ(px(500, 125)[1], 255);
    const auto inside = Expected(kIdentity);
    EXPECT_NEAR(px(450, 125)[1], inside[(125 * kW + 450) * 4 + 1], 3);
    // Blue ellipse with radii 10 and 5 about (100, 100): starts and ends at (110, 100),
    // passes (90, 100), (100, 105) and (100, 95), leaves the centre alone.
    for (const auto &[x, y] : {std::pair{109, 99}, std::pair{90, 100}, std::pair{100, 104}, std::pair{100, 95}}) {
        bool found = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const uint8_t *p = px(x + dx, y + dy);
                found = found || (p[0] == 255 && p[1] == 0 && p[2] == 0);
            }
        EXPECT_TRUE(found) << x << "," << y;
    }
    const uint8_t *centre = px(100, 100);
    EXPECT_FALSE(centre[0] == 255 && centre[1] == 0 && centre[2] == 0);
}

TEST_F(DisplayTest, OverlaysNeedADevice) {
    const GLM_POINT a{1, 1}, b{50, 50};
    EXPECT_EQ(GLM_DrawLine(h, &a, &b, nullptr, 0), 0);
    Feed();
    EXPECT_EQ(GLM_DrawLine(h, &a, &b, nullptr, 0), 1);
    EXPECT_EQ(GLM_DrawLine(h, nullptr, &b, nullptr, 0), 0);
    EXPECT_EQ(GLM_DrawRect(h, nullptr, nullptr, 0), 0);
    EXPECT_EQ(GLM_DrawCircle(h, nullptr, 1, 1, nullptr, 0), 0);
}

TEST_F(DisplayTest, TransformsTurnThePicture) {
    // Corner texture coordinates (top-left, top-right, bottom-left, bottom-right) of the six transforms.
    const float table[6][8] = {
        {0, 0, 1, 0, 0, 1, 1, 1}, {0, 1, 0, 0, 1, 1, 1, 0}, {1, 1, 0, 1, 1, 0, 0, 0},
        {1, 0, 1, 1, 0, 0, 0, 1}, {0, 1, 1, 1, 0, 0, 1, 0}, {1, 0, 0, 0, 1, 1, 0, 1},
    };
    // Before the first frame the transform is stored but the quad cannot be made.
    EXPECT_EQ(GLM_SetTransform(h, 3), 0);
    Feed();
    ASSERT_EQ(GLM_Display(h, 0, window.Handle(), nullptr, nullptr), 1);
    ExpectMatches(window.Image(), Expected(table[2]));
    for (int t = 1; t <= 6; ++t) {
        ASSERT_EQ(GLM_SetTransform(h, t), 1);
        ASSERT_EQ(GLM_Display(h, 0, window.Handle(), nullptr, nullptr), 1);
        ExpectMatches(window.Image(), Expected(table[t - 1]));
    }
    // The same number again does not remake the quad; an unknown one keeps the coordinates.
    const int builds = Renderer().QuadBuilds();
    EXPECT_EQ(GLM_SetTransform(h, 6), 1);
    EXPECT_EQ(Renderer().QuadBuilds(), builds);
    EXPECT_EQ(GLM_SetTransform(h, 7), 1);
    EXPECT_EQ(Renderer().QuadBuilds(), builds + 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Renderer().TexCoords()[i], table[5][i]);
}

TEST_F(DisplayTest, DisplayRectanglesAndClearCommand) {
    Feed();
    // Stored: the top-left quarter of the back buffer into a 200 x 160 area at (50, 40).
    const GLM_AREA src{0, 0, 400, 320}, dst{50, 40, 200, 160};
    ASSERT_EQ(GLM_SetDisplayRect(h, 0, &src, &dst), 1);
    ASSERT_EQ(GLM_Display(h, 0, window.Handle(), nullptr, nullptr), 1);
    auto image = window.Image();
    const auto full = Expected(kIdentity);
    // Destination pixel (50 + x, 40 + y) shows back-buffer pixel (2x, 2y).
    for (const auto &[x, y] : {std::pair{0, 0}, std::pair{100, 80}, std::pair{199, 159}}) {
        const uint8_t *got = window.PixelIn(image, 50 + x, 40 + y);
        const uint8_t *want = &full[(size_t(2 * y) * kW + 2 * x) * 4];
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 3) << x << "," << y;
    }
    // Outside the destination the window was cleared to black.
    EXPECT_TRUE(IsBlack(window.PixelIn(image, 600, 500)));
    EXPECT_TRUE(IsBlack(window.PixelIn(image, 10, 10)));

    // Width 0, height 255: clear the port's last window; the stored rectangles stay.
    const GLM_AREA clear{0, 0, 0, 255};
    EXPECT_EQ(GLM_SetDisplayRect(h, 0, &clear, nullptr), 1);
    image = window.Image();
    EXPECT_TRUE(IsBlack(window.PixelIn(image, 100, 80)));
    const glimra::RenderPort *port = Renderer().Port(0);
    ASSERT_TRUE(port->source.has_value());
    EXPECT_EQ(port->source->right, 400);
    ASSERT_TRUE(port->destination.has_value());
    EXPECT_EQ(port->destination->bottom, 200);

    // Rectangles given to the display win over the stored ones.
    const RECT whole{0, 0, 800, 640};
    ASSERT_EQ(GLM_Display(h, 0, window.Handle(), &whole, &whole), 1);
    ExpectMatches(window.Image(), full);
}

TEST_F(DisplayTest, SubPortOfKindZeroShowsPortZeroProgram) {
    Feed();
    ASSERT_EQ(GLM_AddSubPort(h, 9, 0), 1);
    // Port 0 has never been displayed: its program is prepared on demand.
    ASSERT_EQ(GLM_Display(h, 9, window.Handle(), nullptr, nullptr), 1);
    ExpectMatches(window.Image(), Expected(kIdentity));
}

TEST(SubPortWithoutProgram, FormatsDrawnByTheTextureStage) {
    // 32-bit frames have no program: a kind-0 sub-port shows the plain picture.
    rtest::Handle h;
    rtest::MemoryWindow window;
    ASSERT_EQ(GLM_Init(h, 12, GLM_RENDERER_GPU), 1);
    const std::vector<uint8_t> frame(8 * 8 * 4, 0x40);
    ASSERT_EQ(GLM_UpdateFrameData(h, frame.data(), 8, 8), 1);
    ASSERT_EQ(GLM_AddSubPort(h, 1, 0), 1);
    ASSERT_EQ(GLM_AddSubPort(h, 2, 1), 1);
    for (LONG port : {1, 2}) {
        ASSERT_EQ(GLM_Display(h, port, window.Handle(), nullptr, nullptr), 1);
        const auto image = window.Image();
        EXPECT_EQ(window.PixelIn(image, 400, 300)[1], 0x40) << "port " << port;
    }
}

TEST_F(DisplayTest, ReInitWithAnotherFormatUsesNewTextures) {
    Feed();
    ASSERT_EQ(GLM_Display(h, 0, window.Handle(), nullptr, nullptr), 1);
    // From 8-bit planes to 32-bit pixels at the same size: new textures, no overrun.
    ASSERT_EQ(GLM_Init(h, 12, GLM_RENDERER_GPU), 1);
    std::vector<uint8_t> bgra(size_t(kFw) * kFh * 4);
    for (size_t i = 0; i < bgra.size(); i += 4) {
        bgra[i] = 200;
        bgra[i + 1] = 100;
        bgra[i + 2] = 50;
        bgra[i + 3] = 255;
    }
    ASSERT_EQ(GLM_UpdateFrameData(h, bgra.data(), kFw, kFh), 1);
    ASSERT_EQ(GLM_Display(h, 0, window.Handle(), nullptr, nullptr), 1);
    auto image = window.Image();
    EXPECT_NEAR(window.PixelIn(image, 400, 320)[0], 200, 1);
    EXPECT_NEAR(window.PixelIn(image, 400, 320)[2], 50, 1);
    // And back to the fisheye format.
    ASSERT_EQ(GLM_Init(h, 1, GLM_RENDERER_GPU), 1);
    Feed();
    ASSERT_EQ(GLM_Display(h, 0, window.Handle(), nullptr, nullptr), 1);
    ExpectMatches(window.Image(), Expected(kIdentity));
}

TEST_F(DisplayTest, DeletedPortZeroRefusesFramesUntilInit) {
    Feed();
    ASSERT_EQ(GLM_DelSubPort(h, 0), 1);
    EXPECT_EQ(GLM_UpdateFrameData(h, frame.data(), kFw, kFh), 0);
    EXPECT_EQ(GLM_Display(h, 0, window.Handle(), nullptr, nullptr), 0);
    ASSERT_EQ(GLM_Init(h, 1, GLM_RENDERER_GPU), 1);
    Feed();
    EXPECT_EQ(GLM_Display(h, 0, window.Handle(), nullptr, nullptr), 1);
}

TEST_F(DisplayTest, LostAndRemadeDevice) {
    ASSERT_EQ(GLM_AddSubPort(h, 1, 4), 1);
    Feed();
    ASSERT_EQ(GLM_Display(h, 1, window.Handle(), nullptr, nullptr), 1);
    const uint64_t first = Renderer().DeviceSerial();

    // Lost: the device is reset and the frame still taken.
    Renderer().ForceDeviceState(vvgpu::DeviceState::Lost);
    Feed();
    EXPECT_EQ(Renderer().DeviceSerial(), first);
    ASSERT_EQ(GLM_Display(h, 0, window.Handle(), nullptr, nullptr), 1);
    ExpectMatches(window.Image(), Expected(kIdentity));

    // Not reset: everything is made anew; programs and overlays work on the new device.
    Renderer().ForceDeviceState(vvgpu::DeviceState::NotReset);
    Feed();
    EXPECT_NE(Renderer().DeviceSerial(), first);
    ASSERT_EQ(GLM_Display(h, 1, window.Handle(), nullptr, nullptr), 1);
    ExpectMatches(window.Image(), Expected(kIdentity, 4));
    const GLM_POINT a{1, 1}, b{50, 50};
    EXPECT_EQ(GLM_DrawLine(h, &a, &b, nullptr, 0), 1);
}

TEST(TwoHandles, EachShowsItsOwnFormat) {
    const int w = 16, hgt = 16;
    const auto planar = rtest::YuvFrame(1, w, hgt);
    const auto nv12 = rtest::YuvFrame(2, w, hgt);
    rtest::Handle a, b;
    rtest::MemoryWindow wa, wb;
    ASSERT_EQ(GLM_Init(a, 1, GLM_RENDERER_GPU), 1);
    ASSERT_EQ(GLM_Init(b, 2, GLM_RENDERER_GPU), 1);
    ASSERT_EQ(GLM_UpdateFrameData(a, planar.data(), w, hgt), 1);
    ASSERT_EQ(GLM_UpdateFrameData(b, nv12.data(), w, hgt), 1);
    ASSERT_EQ(GLM_Display(a, 0, wa.Handle(), nullptr, nullptr), 1);
    ASSERT_EQ(GLM_Display(b, 0, wb.Handle(), nullptr, nullptr), 1);
    // Both frames carry the same picture, so both views match the same model.
    const auto expected = oracle::RenderView(oracle::CutFrame(1, planar.data(), w, hgt), {}, kW, kH, kIdentity);
    ExpectMatches(wa.Image(), expected);
    ExpectMatches(wb.Image(), expected);
}

TEST_F(DisplayTest, SnapShotWritesBmpAndJpeg) {
    EXPECT_EQ(Renderer().SnapShot("/tmp/unused.bmp", 1), 0);  // no device yet
    Feed();
    ASSERT_EQ(GLM_Display(h, 0, window.Handle(), nullptr, nullptr), 1);
    // The test runs once per path setting, possibly at the same time: names of its own.
    const std::string stem = ::testing::TempDir() + "glimra_snapshot_" + std::to_string(getpid());
    const std::string bmp = stem + ".bmp", jpg = stem + ".jpg";
    ASSERT_EQ(Renderer().SnapShot(bmp.c_str(), 1), 1);
    ASSERT_EQ(Renderer().SnapShot(jpg.c_str(), 0), 1);
    std::ifstream fb(bmp, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(fb)), {});
    ASSERT_EQ(b.size(), 54u + 800u * 640u * 3u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(b[18] | (b[19] << 8), 800);
    EXPECT_EQ(b[22] | (b[23] << 8), 640);
    // The last stored row is the top row of the view: compare its first pixel.
    const auto full = Expected(kIdentity);
    const size_t topLeft = 54 + size_t(639) * 800 * 3;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(b[topLeft + c], full[c], 3);
    std::ifstream fj(jpg, std::ios::binary);
    const std::vector<uint8_t> j((std::istreambuf_iterator<char>(fj)), {});
    ASSERT_GT(j.size(), 4u);
    EXPECT_EQ(j[0], 0xFF);
    EXPECT_EQ(j[1], 0xD8);
    EXPECT_EQ(j[j.size() - 2], 0xFF);
    EXPECT_EQ(j[j.size() - 1], 0xD9);
    EXPECT_EQ(Renderer().SnapShot("/nonexistent-dir/x.bmp", 1), 0);
    std::remove(bmp.c_str());
    std::remove(jpg.c_str());
}

void CALLBACK DestroyingCallback(void *user, LONG, void *, HDC, LONG, LONG) {
    EXPECT_EQ(GLM_DestroyHandle(user), 1);
}

TEST(HandleLifetime, DestroyFromInsideOwnCallback) {
    rtest::MemoryWindow window;
    void *h = GLM_CreateHandle();
    ASSERT_EQ(GLM_Init(h, 1, GLM_RENDERER_GPU), 1);
    const auto frame = rtest::YuvFrame(1, 8, 8);
    ASSERT_EQ(GLM_UpdateFrameData(h, frame.data(), 8, 8), 1);
    ASSERT_EQ(GLM_SetCallBack(h, 0, nullptr, DestroyingCallback, h), 1);
    EXPECT_EQ(GLM_Display(h, 0, window.Handle(), nullptr, nullptr), 1);
    EXPECT_EQ(GLM_UpdateFrameData(h, frame.data(), 8, 8), 0);
}

TEST(HandleLifetime, FramesAndDisplaysFromTwoThreads) {
    rtest::Handle h;
    rtest::MemoryWindow window;
    ASSERT_EQ(GLM_Init(h, 1, GLM_RENDERER_GPU), 1);
    ASSERT_EQ(GLM_AddSubPort(h, 1, 1), 1);
    const auto frame = rtest::YuvFrame(1, 16, 16);
    ASSERT_EQ(GLM_UpdateFrameData(h, frame.data(), 16, 16), 1);
    std::atomic<int> failures{0};
    std::thread feeder([&] {
        for (int i = 0; i < 20; ++i)
            if (GLM_UpdateFrameData(h, frame.data(), 16, 16) != 1) ++failures;
    });
    std::thread shower([&] {
        for (int i = 0; i < 20; ++i) {
            if (GLM_Display(h, i % 2, window.Handle(), nullptr, nullptr) != 1) ++failures;
            GLM_FEC_UpDatePTZPosition(h, 1, 0.5f + 0.005f * float(i), 0.5f);
        }
    });
    feeder.join();
    shower.join();
    EXPECT_EQ(failures.load(), 0);
    // Twenty views, plus one clearing present at the first display of each port.
    EXPECT_EQ(window.Presents(), 22);
}

}  // namespace
