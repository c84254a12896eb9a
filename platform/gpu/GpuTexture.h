// Textures of the frame formats. Each holds one plane of a decoded frame and
// samples the way the frame renderer expects:
//   Luminance8       8-bit luminance: red, green, blue = L, alpha = 1
//   AlphaLuminance16 two bytes L, A per texel: red, green, blue = L, alpha = A
//   UYVY             packed 4:2:2, 4 bytes U, Y0, V, Y1 per two pixels (drawn by the texture stage)
//   R5G6B5           16-bit words, red in the high bits
//   A8R8G8B8         32-bit words; bytes B, G, R, A in memory
//   A4R4G4B4         16-bit words, alpha in the high bits
#pragma once

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vvgpu {

enum class TexFormat { Luminance8, AlphaLuminance16, UYVY, R5G6B5, A8R8G8B8, A4R4G4B4 };

// Bytes of one pixel row of the given width in the frame's own layout.
uint64_t RowBytes(TexFormat format, uint32_t pixelWidth);

class GpuTexture {
public:
    // A texture for width x height pixels (for UYVY: pixels, two per texel).
    // Null when the size is empty, beyond the device limit, or invalid for the format.
    static std::unique_ptr<GpuTexture> Create(TexFormat format, uint32_t width, uint32_t height);
    ~GpuTexture();
    GpuTexture(const GpuTexture &) = delete;
    GpuTexture &operator=(const GpuTexture &) = delete;

    TexFormat Format() const { return format_; }
    uint32_t Width() const { return width_; }    // pixels
    uint32_t Height() const { return height_; }
    GLuint Id() const { return id_; }

    // Copies Height() rows of RowBytes(Width()) bytes each, one after another.
    bool Upload(const uint8_t *rows);
    // Reads the stored texels back (tests): RGBA bytes per texel as the device
    // converts them, before sampling swizzles.
    bool ReadBack(std::vector<uint8_t> &rgba, uint32_t &texelWidth, uint32_t &texelHeight) const;

private:
    GpuTexture() = default;
    TexFormat format_ = TexFormat::Luminance8;
    uint32_t width_ = 0, height_ = 0;
    uint32_t texelWidth_ = 0;
    GLuint id_ = 0;
};

}  // namespace vvgpu
