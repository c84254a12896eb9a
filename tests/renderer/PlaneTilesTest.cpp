// The processor path's copy of a frame into tiled, padded planes: every 2 x 2
// block a table can name holds the frame's texels in the order the layout
// gives, with the edge texels repeated outside the frame, and the tiles stay
// inside the buffer.
#include "CpuFrame.h"
#include "FrameFormat.h"
#include "PlaneTiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A texel value that differs between neighbours and between planes.
uint8_t Texel(int plane, uint32_t x, uint32_t y) { return uint8_t(x * 7 + y * 31 + plane * 85); }

uint32_t ClampPadded(uint32_t padded, uint32_t size) { return padded == 0 ? 0 : padded > size ? size - 1 : padded - 1; }

TEST(PlaneTiles, EveryBlockHoldsTheFramesTexelsWithEdgesRepeated) {
    const glimra::FrameFormatInfo &format = *glimra::FindFrameFormat(1);
    ASSERT_EQ(format.planeCount, 3);
    const struct {
        uint32_t w, h;
    } sizes[] = {{2, 2}, {38, 26}, {64, 50}, {130, 14}, {17 * 2, 9 * 2}};
    for (const auto &s : sizes) {
        const uint32_t cw = s.w / 2, ch = s.h / 2;
        std::vector<uint8_t> bytes(size_t(s.w) * s.h + size_t(cw) * ch * 2);
        uint8_t *planes[3];
        for (int p = 0; p < 3; ++p) planes[p] = bytes.data() + glimra::PlaneOffsetBytes(format.planes[p].offset, s.w, s.h);
        for (uint32_t y = 0; y < s.h; ++y)
            for (uint32_t x = 0; x < s.w; ++x) planes[0][size_t(y) * s.w + x] = Texel(0, x, y);
        for (int p = 1; p < 3; ++p)
            for (uint32_t y = 0; y < ch; ++y)
                for (uint32_t x = 0; x < cw; ++x) planes[p][size_t(y) * cw + x] = Texel(p, x, y);

        glimra::CpuFrame frame;
        ASSERT_TRUE(frame.Load(format, bytes.data(), s.w, s.h));
        const glimra::PlaneTiling luma = glimra::LumaTiling(s.w, s.h), chroma = glimra::ChromaTiling(s.w, s.h);
        // Blocks start at padded texels 0 .. size (the block then reaches size + 1).
        for (uint32_t y = 0; y <= s.h; ++y)
            for (uint32_t x = 0; x <= s.w; ++x) {
                const size_t at = luma.Offset(x, y);
                ASSERT_LE(at + 4, luma.Bytes()) << s.w << "x" << s.h;
                const uint8_t *p = frame.Luma() + at;  // left column top, bottom, then the right column
                for (uint32_t dy = 0; dy < 2; ++dy)
                    for (uint32_t dx = 0; dx < 2; ++dx)
                        ASSERT_EQ(p[dx * 2 + dy],
                                  Texel(0, ClampPadded(x + dx, s.w), ClampPadded(y + dy, s.h)))
                            << s.w << "x" << s.h << " luma block " << x << "," << y << " +" << dx << "," << dy;
            }
        for (uint32_t y = 0; y <= ch; ++y)
            for (uint32_t x = 0; x <= cw; ++x) {
                const size_t at = chroma.Offset(x, y);
                ASSERT_LE(at + 8, chroma.Bytes()) << s.w << "x" << s.h;
                const uint8_t *p = frame.Chroma() + at;  // U, V pairs in the same order
                for (uint32_t dy = 0; dy < 2; ++dy)
                    for (uint32_t dx = 0; dx < 2; ++dx)
                        for (int c = 0; c < 2; ++c)
                            ASSERT_EQ(p[dx * 4 + dy * 2 + c],
                                      Texel(1 + c, ClampPadded(x + dx, cw), ClampPadded(y + dy, ch)))
                                << s.w << "x" << s.h << " chroma block " << x << "," << y << " +" << dx << "," << dy;
            }
    }
}

// A frame loaded again unchanged is reported as such; one changed texel
// anywhere (here the last, in the last tile) is seen and copied.
TEST(PlaneTiles, UnchangedAndChangedFramesAreTold) {
    const glimra::FrameFormatInfo &format = *glimra::FindFrameFormat(1);
    const uint32_t w = 90, h = 60;
    std::vector<uint8_t> bytes(size_t(w) * h * 3 / 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13);
    glimra::CpuFrame frame;
    ASSERT_TRUE(frame.Load(format, bytes.data(), w, h));
    EXPECT_TRUE(frame.Changed());
    ASSERT_TRUE(frame.Load(format, bytes.data(), w, h));
    EXPECT_FALSE(frame.Changed());
    uint8_t *y = bytes.data() + glimra::PlaneOffsetBytes(format.planes[0].offset, w, h);
    y[size_t(w) * h - 1] ^= 0x5A;
    ASSERT_TRUE(frame.Load(format, bytes.data(), w, h));
    EXPECT_TRUE(frame.Changed());
    const glimra::PlaneTiling luma = glimra::LumaTiling(w, h);
    EXPECT_EQ(frame.Luma()[luma.Offset(w, h)], y[size_t(w) * h - 1]);
    ASSERT_TRUE(frame.Load(format, bytes.data(), w, h));
    EXPECT_FALSE(frame.Changed());
}

}  // namespace
