// Frame upload for every format: what reaches the plane textures, the colour
// each format shows, and the frames that are refused.
#include "CpuOracle.h"
#include "D3D9Renderer.h"
#include "RenderTestUtil.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace {

using glimra::D3D9Renderer;

// Reads a plane back as RGBA and keeps every fourth byte from the first, so the samples of a
// one-channel plane come out tightly packed in row order. ReadPlane sets w and h, which the
// callers check afterwards. A failed read is noted but does not stop the test, since ASSERT cannot
// be used in a function that returns a value.
std::vector<uint8_t> PlaneRed(D3D9Renderer &r, int plane, uint32_t &w, uint32_t &h) {
    std::vector<uint8_t> rgba, red;
    EXPECT_TRUE(r.ReadPlane(plane, rgba, w, h));
    for (size_t i = 0; i < rgba.size(); i += 4) red.push_back(rgba[i]);
    return red;
}

TEST(FrameUpload, PlanarChromaOrderByFormat) {
    // 4 x 4 frame: Y bytes 0-15, then 16-19, then 20-23.
    std::vector<uint8_t> frame(24);
    // Each byte equals its offset in the frame, so a value read back tells where it was taken
    // from.
    std::iota(frame.begin(), frame.end(), 0);
    // Plane 1 holds U and plane 2 holds V whatever the order in memory. Format 1 stores V first,
    // so its plane 1 comes from offset 20; formats 3 and 9 store U first, so theirs comes from
    // offset 16.
    struct Case {
        uint32_t format;
        std::vector<uint8_t> plane1, plane2;
    } cases[] = {
        {1, {20, 21, 22, 23}, {16, 17, 18, 19}},
        {3, {16, 17, 18, 19}, {20, 21, 22, 23}},
        {9, {16, 17, 18, 19}, {20, 21, 22, 23}},
    };
    for (const Case &c : cases) {
        D3D9Renderer r;
        r.SetRenderPath(glimra::RenderPath::Gpu);  // planar frames go to textures only on this path
        ASSERT_EQ(r.Init(c.format), 1);
        ASSERT_EQ(r.UpdateFrameData(frame.data(), 4, 4), 1);
        uint32_t w = 0, h = 0;
        const auto y = PlaneRed(r, 0, w, h);
        EXPECT_EQ(w, 4u);
        EXPECT_EQ(h, 4u);
        EXPECT_EQ(y, std::vector<uint8_t>(frame.begin(), frame.begin() + 16));
        EXPECT_EQ(PlaneRed(r, 1, w, h), c.plane1) << "format " << c.format;
        // w still belongs to plane 1, the last one read: chroma is half as wide as the 4 luma
        // columns.
        EXPECT_EQ(w, 2u);
        EXPECT_EQ(PlaneRed(r, 2, w, h), c.plane2) << "format " << c.format;
    }
}

// The chroma of a 4 x 4 frame is one plane of 2 x 2 texels, with U in red and V in green. Texel i
// takes bytes 16 + 2i and 17 + 2i, so texel 3 holds bytes 22 and 23.
TEST(FrameUpload, Nv12InterleavedPlane) {
    std::vector<uint8_t> frame(16 + 8);
    std::iota(frame.begin(), frame.end(), 0);
    D3D9Renderer r;
    ASSERT_EQ(r.Init(2), 1);
    ASSERT_EQ(r.UpdateFrameData(frame.data(), 4, 4), 1);
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(r.ReadPlane(1, rgba, w, h));
    ASSERT_EQ(w * h, 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rgba[i * 4], frame[16 + i * 2]);         // U
        EXPECT_EQ(rgba[i * 4 + 1], frame[16 + i * 2 + 1]);  // V
    }
}

TEST(FrameUpload, BottomUp24BitRowsReversedWithOpaqueAlpha) {
    // 4 x 2 frame, rows of 12 bytes: row 0 holds 0-11, row 1 holds 100-111.
    std::vector<uint8_t> frame(24);
    for (int i = 0; i < 12; ++i) {
        frame[i] = uint8_t(i);
        frame[12 + i] = uint8_t(100 + i);
    }
    D3D9Renderer r;
    ASSERT_EQ(r.Init(13), 1);
    ASSERT_EQ(r.UpdateFrameData(frame.data(), 4, 2), 1);
    std::vector<uint8_t> texels;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(r.ReadPlane(0, texels, w, h));
    ASSERT_EQ(w, 4u);
    ASSERT_EQ(h, 2u);
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t x = 0; x < 4; ++x) {
            const uint8_t *t = &texels[(row * 4 + x) * 4];
            // Texture row 0 is the last row in memory: its first texel starts at (1 - 0) * 12 + 0
            // = 12 and holds 100, 101, 102. The three bytes keep their order, and only the alpha
            // is added.
            const uint8_t *in = &frame[(1 - row) * 12 + x * 3];
            EXPECT_EQ(t[0], in[0]);
            EXPECT_EQ(t[1], in[1]);
            EXPECT_EQ(t[2], in[2]);
            EXPECT_EQ(t[3], 255);
        }
}

TEST(FrameUpload, SizeChangeRemakesTextures) {
    D3D9Renderer r;
    r.SetRenderPath(glimra::RenderPath::Gpu);  // planar frames go to textures only on this path
    ASSERT_EQ(r.Init(1), 1);
    const auto small = rtest::YuvFrame(1, 4, 4);
    const auto large = rtest::YuvFrame(1, 10, 6);
    ASSERT_EQ(r.UpdateFrameData(small.data(), 4, 4), 1);
    // Taken after the first upload, so that the comparison at the end spans just the change from 4
    // x 4 to 10 x 6.
    const uint64_t device = r.DeviceSerial();
    ASSERT_EQ(r.UpdateFrameData(large.data(), 10, 6), 1);
    uint32_t w = 0, h = 0;
    const auto y = PlaneRed(r, 0, w, h);
    EXPECT_EQ(w, 10u);
    EXPECT_EQ(h, 6u);
    EXPECT_EQ(y, std::vector<uint8_t>(large.begin(), large.begin() + 60));
    // Called for the size alone: 10 x 6 luma has 5 x 3 chroma.
    PlaneRed(r, 1, w, h);
    EXPECT_EQ(w, 5u);
    EXPECT_EQ(h, 3u);
    EXPECT_EQ(r.DeviceSerial(), device);  // device kept
}

TEST(FrameUpload, RefusedFrames) {
    // These 16384 bytes cover the 16 x 16 cases but not the oversized ones: 8193 x 2 at 4 bytes a
    // pixel would take 65544. Such sizes have to be refused before a texel is read. The huge width
    // times height wraps to 1 in 32 bits, so a size worked out in that width would look small.
    std::vector<uint8_t> frame(64 * 64 * 4, 0x80);
    struct Case {
        const char *what;
        uint32_t format;
        const uint8_t *data;
        uint32_t w, h;
    } cases[] = {
        {"zero width", 1, frame.data(), 0, 16},
        {"zero height", 12, frame.data(), 16, 0},
        {"null buffer", 1, nullptr, 16, 16},
        {"width beyond the limit", 12, frame.data(), 8193, 2},
        {"huge size", 1, frame.data(), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"format without layout", 7, frame.data(), 16, 16},
        {"unknown format", 99, frame.data(), 16, 16},
        {"planar frame without chroma rows", 1, frame.data(), 16, 1},
        {"packed 4:2:2 of odd width", 4, frame.data(), 15, 4},
    };
    for (const Case &c : cases) {
        rtest::Handle h;
        // Init accepts every format number here, 7 and 99 included; the refusal comes only with
        // the frame.
        ASSERT_EQ(GLM_Init(h, LONG(c.format), GLM_RENDERER_GPU), 1) << c.what;
        EXPECT_EQ(GLM_UpdateFrameData(h, c.data, c.w, c.h), 0) << c.what;
    }
}

// Uniform frames of each format and the colour they show (BT.601: Y 81, U 90, V 240 is red).
struct ColourCase {
    const char *name;
    uint32_t format;
    std::vector<uint8_t> pixel;  // bytes of one pixel (or pixel pair for 4:2:2); planar: Y, U, V
    uint8_t r, g, b;
};

// Repeats the case's pixel over a w x h frame in the memory layout of its format. Both sizes must
// be even, because the chroma count n / 4 and the pair count n / 2 would otherwise be rounded
// down. An 8 x 8 frame takes 64 + 16 + 16 = 96 bytes when planar and 192 bytes in format 13.
std::vector<uint8_t> UniformFrame(const ColourCase &c, int w, int h) {
    const size_t n = size_t(w) * h;
    std::vector<uint8_t> frame;
    switch (c.format) {
        case 1:  // Y, V, U
            frame.assign(n, c.pixel[0]);
            // The case lists Y, U, V, so index 2 goes in before index 1 to put V first.
            frame.insert(frame.end(), n / 4, c.pixel[2]);
            frame.insert(frame.end(), n / 4, c.pixel[1]);
            break;
        case 3:
        case 9:
            frame.assign(n, c.pixel[0]);
            frame.insert(frame.end(), n / 4, c.pixel[1]);
            frame.insert(frame.end(), n / 4, c.pixel[2]);
            break;
        case 2:
            frame.assign(n, c.pixel[0]);
            for (size_t i = 0; i < n / 4; ++i) {
                frame.push_back(c.pixel[1]);
                frame.push_back(c.pixel[2]);
            }
            break;
        case 4:
            // One group of 4 bytes covers two pixels, so 64 pixels take 32 groups.
            for (size_t i = 0; i < n / 2; ++i) frame.insert(frame.end(), c.pixel.begin(), c.pixel.end());
            break;
        default:
            for (size_t i = 0; i < n; ++i) frame.insert(frame.end(), c.pixel.begin(), c.pixel.end());
            break;
    }
    return frame;
}

class FormatColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(FormatColourTest, ShowsItsColour) {
    const ColourCase &c = GetParam();
    rtest::Handle h;
    rtest::MemoryWindow window;
    ASSERT_EQ(GLM_Init(h, LONG(c.format), GLM_RENDERER_GPU), 1);
    const auto frame = UniformFrame(c, 8, 8);
    ASSERT_EQ(GLM_UpdateFrameData(h, frame.data(), 8, 8), 1);
    ASSERT_EQ(GLM_Display(h, 0, window.Handle(), nullptr, nullptr), 1);
    const auto image = window.Image();
    // A uniform frame must show the same colour at all these points, so a border left undrawn or
    // blended with something else is noticed.
    for (const auto &[x, y] : {std::pair{0, 0}, std::pair{400, 320}, std::pair{799, 639}}) {
        const uint8_t *p = window.PixelIn(image, x, y);
        // Window pixels lie as B, G, R, A, hence index 2 for red. The tolerance allows for
        // conversion rounding: video-range BT.601 gives red 1.164 * (81 - 16) + 1.596 * (240 -
        // 128) = 254.4 for the YUV cases.
        EXPECT_NEAR(p[2], c.r, 2) << x << "," << y;
        EXPECT_NEAR(p[1], c.g, 2) << x << "," << y;
        EXPECT_NEAR(p[0], c.b, 2) << x << "," << y;
        EXPECT_EQ(p[3], 255);
    }
}

// Planar cases list Y, U, V in that order even where memory differs, as UniformFrame sorts them.
// 16-bit pixels have the low byte first: E0 07 is 0x07E0, the six green bits of 5-6-5, and 00 0F
// is 0x0F00, the red nibble of 4-4-4-4. Several cases carry alpha 0, yet the window must show 255.
const ColourCase kColourCases[] = {
    {"PlanarYvu", 1, {81, 90, 240}, 255, 0, 0},
    {"PlanarYuv", 3, {81, 90, 240}, 255, 0, 0},
    {"PlanarYuv9", 9, {81, 90, 240}, 255, 0, 0},
    {"Nv12", 2, {81, 90, 240}, 255, 0, 0},
    {"Packed422", 4, {90, 81, 240, 81}, 255, 0, 0},
    {"Rgb565Green", 6, {0xE0, 0x07}, 0, 255, 0},
    {"Argb32Blue", 12, {255, 0, 0, 0}, 0, 0, 255},
    {"Bgr24Yellow", 13, {0, 255, 255}, 255, 255, 0},
    {"Argb4444Red", 14, {0x00, 0x0F}, 255, 0, 0},
    {"Argb4444Green", 15, {0xF0, 0x00}, 0, 255, 0},
};

// The case name replaces the index in the test name, so it must be unique and hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Formats, FormatColourTest, ::testing::ValuesIn(kColourCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Patterned frames of the formats drawn by the texture stage, against the CPU model.
TEST(FormatPattern, TextureStageFormatsMatchCpuModel) {
    const int w = 16, h = 12;
    const float identity[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    struct Case {
        uint32_t format;
        size_t bytes;
    } cases[] = {{4, size_t(w) * h * 2}, {6, size_t(w) * h * 2}, {12, size_t(w) * h * 4}, {13, size_t(w) * h * 3}};
    // The same bytes go through the renderer and through the CPU model, both drawn at back buffer
    // size. With 16 x 12 = 192 pixels the frames take 384, 384, 768 and 576 bytes.
    for (const Case &c : cases) {
        const auto frame = rtest::PatternBytes(c.bytes);
        rtest::Handle handle;
        rtest::MemoryWindow window;
        ASSERT_EQ(GLM_Init(handle, LONG(c.format), GLM_RENDERER_GPU), 1);
        ASSERT_EQ(GLM_UpdateFrameData(handle, frame.data(), w, h), 1);
        ASSERT_EQ(GLM_Display(handle, 0, window.Handle(), nullptr, nullptr), 1);
        const auto expected =
            oracle::RenderView(oracle::CutFrame(int(c.format), frame.data(), w, h), {}, rtest::kW, rtest::kH, identity);
        const auto d = rtest::Compare(window.Image(), expected, 3);
        // No pixel may have a colour channel off by more than 3; Compare leaves alpha out. The
        // mean limit catches what this lets through: a shift of 1 in every channel stays within 3
        // but gives a mean of 1.
        EXPECT_EQ(d.fractionOver, 0.0) << "format " << c.format << " max " << d.maxDiff;
        EXPECT_LT(d.meanDiff, 0.5) << "format " << c.format;
    }
}

}  // namespace
