/*
 * Turns a YV12 picture into packed BGR, encodes that as a BMP or JPEG image in memory, and writes
 * such an image to disk. The BGR buffer that links the steps has its top row first and no padding
 * between rows. The encoders do not compare its size with the width and height, so callers must
 * pass the same dimensions that Yv12ToBgr used.
 */
#include "Capture.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>

namespace vidmo {
namespace {

// Rounds before it limits: 254.6 becomes 255 and -3.2 becomes 0. Without the limit, the cast would
// wrap out-of-range colours.
uint8_t Clamp(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// Writes the low byte first, as BMP needs, whatever the byte order of the machine.
void Put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

bool Yv12ToBgr(const uint8_t *yv12, size_t size, int width, int height, std::vector<uint8_t> *bgr) {
    if (!yv12 || width < 2 || height < 2 || width % 2 || height % 2 || width > 16384 || height > 16384) return false;
    // Even sizes make luma / 4 exact. A 4x2 picture has 8 luma bytes and 2 for each chroma plane,
    // so it needs 12 bytes.
    const size_t luma = size_t(width) * height, chroma = luma / 4;
    if (size < luma + 2 * chroma) return false;
    const uint8_t *Y = yv12, *V = yv12 + luma, *U = V + chroma;
    bgr->resize(luma * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A block of 2x2 pixels shares one chroma sample: at width 4, pixel (3, 1) uses sample
            // 0 * 2 + 1 = 1.
            const size_t c = size_t(y / 2) * (width / 2) + x / 2;
            // Stretches video-range luma to full range: with neutral chroma, 16 comes out as 0 and
            // 235 as 255.
            const double yy = 1.1643 * (Y[size_t(y) * width + x] / 255.0 - 0.0625);
            const double u = U[c] / 255.0 - 0.5, v = V[c] / 255.0 - 0.5;
            uint8_t *p = bgr->data() + (size_t(y) * width + x) * 3;
            p[0] = Clamp(255.0 * (yy + 2.017 * u));
            p[1] = Clamp(255.0 * (yy - 0.39173 * u - 0.81290 * v));
            p[2] = Clamp(255.0 * (yy + 1.5958 * v));
        }
    return true;
}

std::vector<uint8_t> EncodeBmp(const std::vector<uint8_t> &bgr, int width, int height) {
    // BMP rows are padded to a multiple of 4 bytes: width 2 needs 6 bytes and takes 8.
    const size_t row = (size_t(width) * 3 + 3) & ~size_t(3);
    const size_t imageSize = row * height;
    // 54 is the 14-byte file header plus the 40-byte info header. The zero fill supplies the row
    // padding and the header fields not set below.
    std::vector<uint8_t> out(54 + imageSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, uint32_t(out.size()));
    Put32(out, 10, 54);
    Put32(out, 14, 40);
    Put32(out, 18, uint32_t(width));
    Put32(out, 22, uint32_t(height));  // positive: bottom row first
    Put16(out, 26, 1);
    Put16(out, 28, 24);
    Put32(out, 34, uint32_t(imageSize));
    Put32(out, 38, 2835);
    Put32(out, 42, 2835);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + 54 + row * (height - 1 - y), bgr.data() + size_t(y) * width * 3, size_t(width) * 3);
    return out;
}

namespace {
// mgr must stay the first member, because error_exit casts the pointer to it back to JpegError.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
}  // namespace

bool EncodeJpeg(const std::vector<uint8_t> &bgr, int width, int height, int quality, std::vector<uint8_t> *out) {
    jpeg_compress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    // libjpeg ends the process on errors by default: jump back here instead
    err.mgr.error_exit = [](j_common_ptr info) { longjmp(reinterpret_cast<JpegError *>(info->err)->jump, 1); };
    unsigned char *mem = nullptr;
    unsigned long memSize = 0;
    // Set before the first libjpeg call that can fail, so that error_exit has a place to jump to.
    // Destroying a cinfo that is still zeroed is allowed.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(mem);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    // A libjpeg-turbo colour space that takes BGR rows without swapping. It must be set before
    // jpeg_set_defaults, which derives the JPEG colour space from it.
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t *>(bgr.data()) + size_t(cinfo.next_scanline) * width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // mem and memSize are final only after jpeg_finish_compress, as libjpeg may replace the buffer
    // while it grows. The buffer belongs to this function and is released with free.
    out->assign(mem, mem + memSize);
    jpeg_destroy_compress(&cinfo);
    free(mem);
    return true;
}

bool WriteWholeFile(const char *path, const std::vector<uint8_t> &data) {
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, since buffered data may fail to reach the disk only then. A failed
    // write leaves the partial file behind.
    return std::fclose(f) == 0 && ok;
}

}  // namespace vidmo
