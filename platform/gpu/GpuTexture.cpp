/*
 * Stores frame planes as single-level textures and moves their bytes in and out. One table,
 * indexed by TexFormat, drives everything: the storage format, the upload layout, the pixels
 * packed into a texel and the channel order seen when sampling. Create checks the size and fixes
 * storage and sampling state, Upload replaces the whole content, and ReadBack fetches it through a
 * temporary framebuffer. The calls need a current context and leave no 2D texture bound when
 * Create or Upload has done its GL work.
 */
#include "GpuTexture.h"

namespace vvgpu {
namespace {

struct FormatInfo {
    GLenum internalFormat, format, type;
    uint32_t bytesPerTexel;
    uint32_t pixelsPerTexel;
    GLint swizzle[4];  // what red, green, blue, alpha sample
};

// Rows stand in the order of the TexFormat enumerators, which index the table directly; a new
// format needs its row at the same position.
const FormatInfo &Info(TexFormat f) {
    static const FormatInfo table[] = {
        /* Luminance8 */ {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 1, {GL_RED, GL_RED, GL_RED, GL_ONE}},
        /* AlphaLuminance16 */ {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, 1, {GL_RED, GL_RED, GL_RED, GL_GREEN}},
        /* UYVY */ {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 2, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
        /* R5G6B5 */ {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 1, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
        // Bytes B, G, R, A arrive as red, green, blue, alpha: swap red and blue when sampling.
        /* A8R8G8B8 */ {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 1, {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA}},
        // Nibbles A, R, G, B (high to low) arrive as red, green, blue, alpha.
        /* A4R4G4B4 */ {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2, 1, {GL_GREEN, GL_BLUE, GL_ALPHA, GL_RED}},
    };
    return table[static_cast<int>(f)];
}

}  // namespace

uint64_t RowBytes(TexFormat format, uint32_t pixelWidth) {
    const FormatInfo &info = Info(format);
    // For UYVY, 6 pixels make 3 texels of 4 bytes, 12 bytes in all; R5G6B5 also needs 12 bytes for
    // 6 pixels.
    return uint64_t(pixelWidth / info.pixelsPerTexel) * info.bytesPerTexel;
}

std::unique_ptr<GpuTexture> GpuTexture::Create(TexFormat format, uint32_t width, uint32_t height) {
    const FormatInfo &info = Info(format);
    // An odd UYVY width is refused because its last pixel would have no partner to share a texel
    // with.
    if (width == 0 || height == 0 || width % info.pixelsPerTexel != 0) return nullptr;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The device limit applies to texels, so a UYVY picture may be twice as many pixels wide as
    // the limit.
    const uint32_t texelWidth = width / info.pixelsPerTexel;
    if (maxSize <= 0 || texelWidth > uint32_t(maxSize) || height > uint32_t(maxSize)) return nullptr;

    std::unique_ptr<GpuTexture> tex(new GpuTexture());
    tex->format_ = format;
    tex->width_ = width;
    tex->height_ = height;
    tex->texelWidth_ = texelWidth;
    // Empties errors left by earlier calls, so that the check at the end speaks for this texture
    // alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &tex->id_);
    glBindTexture(GL_TEXTURE_2D, tex->id_);
    glTexStorage2D(GL_TEXTURE_2D, 1, info.internalFormat, GLsizei(texelWidth), GLsizei(height));
    // The packed 4:2:2 texture is filtered by its program; the others by the sampler.
    const GLint filter = format == TexFormat::UYVY ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Swizzling spares the upload a byte shuffle. For the A4R4G4B4 word 0xF123, the stored red is
    // F and green is 1; sampling then yields alpha F and red 1.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, info.swizzle[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, info.swizzle[1]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, info.swizzle[2]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, info.swizzle[3]);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Returning null also deletes the texture object through the destructor of tex.
    if (glGetError() != GL_NO_ERROR) return nullptr;
    return tex;
}

GpuTexture::~GpuTexture() {
    if (id_) glDeleteTextures(1, &id_);
}

bool GpuTexture::Upload(const uint8_t *rows) {
    if (!rows) return false;
    const FormatInfo &info = Info(format_);
    glBindTexture(GL_TEXTURE_2D, id_);
    // Rows arrive without padding. With the default alignment of 4, a Luminance8 row of 5 bytes
    // would be read as 8 and the picture would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(texelWidth_), GLsizei(height_), info.format, info.type, rows);
    glBindTexture(GL_TEXTURE_2D, 0);
    return glGetError() == GL_NO_ERROR;
}

bool GpuTexture::ReadBack(std::vector<uint8_t> &rgba, uint32_t &texelWidth, uint32_t &texelHeight) const {
    // Remembered and bound again below, so a read in the middle of a frame does not redirect later
    // drawing.
    GLint prevFbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prevFbo);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id_, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // The outputs are written only when the framebuffer is complete; each texel takes 4 bytes
        // whatever its stored format.
        rgba.resize(size_t(texelWidth_) * height_ * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, GLsizei(texelWidth_), GLsizei(height_), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        texelWidth = texelWidth_;
        texelHeight = height_;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(prevFbo));
    glDeleteFramebuffers(1, &fbo);
    return complete && glGetError() == GL_NO_ERROR;
}

}  // namespace vvgpu
