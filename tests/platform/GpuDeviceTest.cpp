// The GPU device layer without a display: contexts, textures of every format,
// the program cache, the quad, lines, back-buffer read and write, image files.
#include "GpuDevice.h"
#include "ImageFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace vvgpu;

// Gives each test its own 64 by 32 device. Members are destroyed in reverse order of declaration,
// so the scope, which Create takes by reference, outlives the device; swapping the two
// declarations would end that.
class GpuDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes googletest skip the test body, so the tests use the
        // device without checking it for null again.
        ASSERT_TRUE(GpuAvailable());
        device = GpuDevice::Create(scope, 64, 32);
        ASSERT_NE(device, nullptr);
    }
    CurrentScope scope;
    std::unique_ptr<GpuDevice> device;
};

TEST_F(GpuDeviceTest, ClearAndReadBackIsOpaqueBgraTopRowFirst) {
    ASSERT_TRUE(device->BeginScene());
    // The colour is read as 0xAARRGGBB: 0xFF102030 is alpha FF, red 10, green 20, blue 30, and the
    // image holds it in memory as the bytes 30 20 10 FF.
    device->Clear(0xFF102030u, 1.0f, 0);
    device->EndScene();
    VV_DC *image = device->ReadBackBuffer();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 32);
    EXPECT_EQ(image->pixels[0], 0x30);  // blue
    EXPECT_EQ(image->pixels[1], 0x20);
    EXPECT_EQ(image->pixels[2], 0x10);
    EXPECT_EQ(image->pixels[3], 0xFF);
    // Written images come back unchanged, and row 0 stays the top row.
    image->pixels[0] = 0x77;
    // Rows are reached through the pitch and not through width * 4. One byte changes in the top
    // row (blue) and one in the bottom row (red), so a write that flipped the image would bring
    // each back at the wrong end.
    const size_t last = size_t(31) * image->pitch;
    image->pixels[last + 2] = 0x55;
    ASSERT_TRUE(device->WriteBackBuffer(*image));
    // The write must also leave the caller's image as it was, with no rows turned round in place.
    EXPECT_EQ(image->pixels[0], 0x77);
    VV_DC *again = device->ReadBackBuffer();
    EXPECT_EQ(again->pixels[0], 0x77);
    EXPECT_EQ(again->pixels[last + 2], 0x55);
}

TEST_F(GpuDeviceTest, TexturesStoreEveryFormat) {
    // The stored texel holds the raw channels of the format, not a colour put in order: the
    // A8R8G8B8 bytes 1, 2, 3, 4 stay in that order. The 16-bit formats are little-endian words: 00
    // F8 is 0xF800, whose top five bits are 31 and widen to 255; 00 F0 is 0xF000, whose top four
    // bits are 15 and land as 255 in the first channel.
    struct Case {
        TexFormat format;
        uint32_t w, h;
        std::vector<uint8_t> bytes;      // frame bytes
        std::vector<uint8_t> firstTexel;  // RGBA as stored
    } cases[] = {
        {TexFormat::Luminance8, 2, 1, {7, 9}, {7, 0, 0, 255}},
        {TexFormat::AlphaLuminance16, 1, 1, {7, 9}, {7, 9, 0, 255}},
        {TexFormat::UYVY, 2, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {TexFormat::R5G6B5, 1, 1, {0x00, 0xF8}, {255, 0, 0, 255}},
        {TexFormat::A8R8G8B8, 1, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {TexFormat::A4R4G4B4, 1, 1, {0x00, 0xF0}, {255, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        auto tex = GpuTexture::Create(c.format, c.w, c.h);
        ASSERT_NE(tex, nullptr) << int(c.format);
        // Upload gets a pointer and no length, so each table row must hold exactly RowBytes * h
        // bytes. For UYVY at width 2 that is 4 bytes.
        EXPECT_EQ(RowBytes(c.format, c.w) * c.h, c.bytes.size());
        ASSERT_TRUE(tex->Upload(c.bytes.data()));
        std::vector<uint8_t> rgba;
        uint32_t tw = 0, th = 0;
        ASSERT_TRUE(tex->ReadBack(rgba, tw, th));
        // The first four bytes are the top left texel. For UYVY this one texel carries both pixels
        // of the pair.
        EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4), c.firstTexel) << int(c.format);
    }
    // Two UYVY pixels share four bytes, so an odd width has no whole number of pairs. A zero width
    // and one of 1048576 are refused in the same way, by a null result.
    EXPECT_EQ(GpuTexture::Create(TexFormat::UYVY, 3, 2), nullptr);
    EXPECT_EQ(GpuTexture::Create(TexFormat::Luminance8, 0, 2), nullptr);
    EXPECT_EQ(GpuTexture::Create(TexFormat::Luminance8, 1u << 20, 2), nullptr);
}

TEST_F(GpuDeviceTest, ProgramCacheCompilesOnceAndLooksUpConstants) {
    const std::string text =
        "#version 300 es\nprecision highp float;\nuniform float fLevel;\nin vec2 uvCoords0;\n"
        "layout(location = 0) out vec4 Color;\nvoid main() { Color = vec4(fLevel, uvCoords0.x, 0.0, 1.0); }\n";
    ProgramCache &cache = ProgramCache::Instance();
    // The cache is one instance for the whole process and other code may have filled it already,
    // so the counts are compared with this starting value and not with zero.
    const int before = cache.CompileCount();
    const ProgramCache::Entry *entry = cache.Find("test.level");
    if (!entry) entry = cache.Compile("test.level", text, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(cache.Find("test.level"), entry);
    EXPECT_EQ(cache.CompileCount(), before + 1);
    auto program = GpuProgram::Create(*entry);
    ASSERT_NE(program, nullptr);
    EXPECT_GE(program->Constant("fLevel"), 0);
    EXPECT_EQ(program->Constant("fMissing"), -1);

    // A second device makes its own program from the cached entry, without compiling.
    CurrentScope other;
    auto second = GpuDevice::Create(other, 8, 8);
    ASSERT_NE(second, nullptr);
    auto again = GpuProgram::Create(*entry);
    ASSERT_NE(again, nullptr);
    // One (u, v) pair per corner: (0, 0), (1, 0), (0, 1), (1, 1), left before right in each row.
    const float tc[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    ASSERT_TRUE(second->SetQuad(tc));
    ASSERT_TRUE(second->BeginScene());
    again->Use();
    // SetFloat is static and gets only a location, so the value goes to the program in use; Use
    // has to come first. The shader writes fLevel to red, and 1.0 reads back as 255.
    GpuProgram::SetFloat(again->Constant("fLevel"), 1.0f);
    second->DrawQuad();
    second->EndScene();
    VV_DC *image = second->ReadBackBuffer();
    EXPECT_EQ(image->pixels[2], 255);  // red from the constant
    EXPECT_EQ(cache.CompileCount(), before + 1);

    std::string log;
    // A failed compile returns null, fills the log and leaves no entry under its name, so a later
    // Find cannot hand out a broken program.
    EXPECT_EQ(cache.Compile("test.broken", "#version 300 es\nnot a program", &log), nullptr);
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(cache.Find("test.broken"), nullptr);
}

TEST_F(GpuDeviceTest, QuadWithTextureStageAndLines) {
    auto tex = GpuTexture::Create(TexFormat::A8R8G8B8, 2, 1);
    const uint8_t bytes[8] = {255, 0, 0, 255, 0, 0, 255, 255};  // blue, red
    ASSERT_TRUE(tex->Upload(bytes));
    // Against the plain order 0, 0, 1, 0, 0, 1, 1, 1 each u is swapped within its row, so the left
    // corners sample u = 1.
    const float mirrored[8] = {1, 0, 0, 0, 1, 1, 0, 1};
    ASSERT_TRUE(device->SetQuad(mirrored));
    ASSERT_TRUE(device->BeginScene());
    device->Clear(0xFF000000u, 1.0f, 0);
    ASSERT_TRUE(device->UseTextureStage(*tex));
    device->DrawQuad();
    device->EndScene();
    VV_DC *image = device->ReadBackBuffer();
    EXPECT_EQ(image->pixels[2], 255);  // left edge shows the right texel (red)
    EXPECT_EQ(image->pixels[0], 0);
    const uint8_t *right = image->pixels + 63 * 4;
    EXPECT_EQ(right[0], 255);  // right edge blue

    // Two points as x, y pairs: a level line from (4, 10) to (40, 10). DrawLineStrip counts
    // points, so the four floats are passed as 2.
    const float line[4] = {4, 10, 40, 10};
    ASSERT_TRUE(device->DrawLineStrip(line, 2, 2.0f, 0xFF00FF00u));
    image = device->ReadBackBuffer();
    const uint8_t *on = image->pixels + 10 * image->pitch + 20 * 4;
    EXPECT_EQ(on[1], 255);
    EXPECT_EQ(on[2], 0);
    // Ten rows below the line. Neither texel of the quad has any green, so a green of 255 here
    // could only come from the line.
    const uint8_t *off = image->pixels + 20 * image->pitch + 20 * 4;
    EXPECT_NE(off[1], 255);
    // A single point makes no segment and is refused.
    EXPECT_FALSE(device->DrawLineStrip(line, 1, 2.0f, 0xFF00FF00u));
}

TEST_F(GpuDeviceTest, ForcedStateIsReportedOnceAndResetKeepsDrawing) {
    EXPECT_EQ(device->TestState(), DeviceState::Ok);
    device->ForceState(DeviceState::Lost);
    // The forced state is used up by the first query; the second one reports Ok again without a
    // Reset in between.
    EXPECT_EQ(device->TestState(), DeviceState::Lost);
    EXPECT_EQ(device->TestState(), DeviceState::Ok);
    ASSERT_TRUE(device->Reset());
    ASSERT_TRUE(device->BeginScene());
    device->Clear(0xFFFFFFFFu, 1.0f, 0);
    EXPECT_EQ(device->ReadBackBuffer()->pixels[0], 255);
}

TEST(ImageFile, BmpRowsBottomUpAndPadded) {
    std::vector<uint8_t> pixels = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    const VV_DC image{pixels.data(), 8, 2, 2};
    const std::string path = ::testing::TempDir() + "vv_image.bmp";
    ASSERT_TRUE(WriteBmp(path.c_str(), image));
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), {});
    // 54 bytes are the 14-byte file header and the 40-byte info header, so the whole file has 54 +
    // 16 = 70 bytes.
    ASSERT_EQ(b.size(), 54u + 2 * 8);  // rows of 6 bytes padded to 8
    EXPECT_EQ(b[28], 24);              // bits per pixel
    // First stored row is the bottom row: pixels (7, 8, 9) and (10, 11, 12).
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.begin() + 60), (std::vector<uint8_t>{7, 8, 9, 10, 11, 12}));
    // The second stored row starts at 54 + 8 = 62, after the two padding bytes at 60 and 61, and
    // is the top row of the image.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 62, b.begin() + 68), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    std::remove(path.c_str());
    EXPECT_FALSE(WriteBmp("/nonexistent-dir/x.bmp", image));
    EXPECT_FALSE(WriteJpeg("/nonexistent-dir/x.jpg", image, 90));
    const VV_DC empty{nullptr, 0, 0, 0};
    // The same path took a file above, so the refusal comes from the empty image and not from the
    // folder.
    EXPECT_FALSE(WriteBmp(path.c_str(), empty));
}

}  // namespace
