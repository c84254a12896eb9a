/*
 * Encodes BGRA images, dropping alpha, into 24-bit BMP or JPEG files. Both writers check the
 * image, open the file and convert one row at a time through a small buffer, so no second full
 * picture is held in memory. BMP output is assembled here byte by byte, while JPEG output goes
 * through libjpeg, whose fatal errors are turned into a false result by a long jump. Success is
 * reported only after the file has closed without error.
 */
#include "ImageFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace vvgpu {
namespace {

struct FileCloser {
    void operator()(FILE *f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Low byte first, as BMP requires on any host: 0x1234 becomes 34, 12.
void Put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t> &out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The pitch must cover a full row of 4-byte pixels and may be larger; negative pitches are
// refused.
bool ValidImage(const VV_DC &image) {
    return image.pixels && image.width > 0 && image.height > 0 && image.pitch >= image.width * 4;
}

}  // namespace

bool WriteBmp(const char *path, const VV_DC &image) {
    if (!path || !ValidImage(image)) return false;
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives (15 + 3) & ~3 = 16, one byte of
    // padding.
    const uint32_t rowBytes = (uint32_t(image.width) * 3 + 3) & ~3u;
    const uint32_t dataBytes = rowBytes * uint32_t(image.height);
    std::vector<uint8_t> header;
    header.reserve(54);
    header.push_back('B');
    header.push_back('M');
    Put32(header, 54 + dataBytes);
    Put32(header, 0);
    Put32(header, 54);
    Put32(header, 40);  // info header
    Put32(header, uint32_t(image.width));
    Put32(header, uint32_t(image.height));  // positive: bottom row first
    Put16(header, 1);
    Put16(header, 24);
    Put32(header, 0);
    Put32(header, dataBytes);
    Put32(header, 2835);
    Put32(header, 2835);
    Put32(header, 0);
    Put32(header, 0);

    FilePtr file(std::fopen(path, "wb"));
    if (!file) return false;
    if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size()) return false;
    // Zeroed once; the loop writes only the pixel bytes, so the padding at the end stays zero in
    // each row.
    std::vector<uint8_t> row(rowBytes, 0);
    for (int32_t y = image.height - 1; y >= 0; --y) {
        const uint8_t *src = image.pixels + size_t(y) * size_t(image.pitch);
        for (int32_t x = 0; x < image.width; ++x) {
            row[size_t(x) * 3 + 0] = src[x * 4 + 0];
            row[size_t(x) * 3 + 1] = src[x * 4 + 1];
            row[size_t(x) * 3 + 2] = src[x * 4 + 2];
        }
        if (std::fwrite(row.data(), 1, row.size(), file.get()) != row.size()) return false;
    }
    // Closing flushes buffered data and can fail, so its result counts; release() keeps FilePtr
    // from closing the file again.
    return std::fclose(file.release()) == 0;
}

namespace {

struct JpegError {
    // Must stay the first member: the handler gets a pointer to base and casts it back to the
    // whole struct.
    jpeg_error_mgr base;
    jmp_buf escape;
};

// libjpeg expects its error exit not to return, so control jumps back to the setjmp in Compress.
[[noreturn]] void OnJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError *>(info->err)->escape, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// Compresses the image; holds no object with a destructor, so the error jump is safe.
bool Compress(FILE *file, const VV_DC &image, int quality, uint8_t *row) {
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = OnJpegError;
    error.base.emit_message = OnJpegMessage;
    // Reached a second time, with a nonzero value, when libjpeg reports a fatal error in the calls
    // below.
    if (setjmp(error.escape)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const uint8_t *src = image.pixels + size_t(info.next_scanline) * size_t(image.pitch);
        for (int32_t x = 0; x < image.width; ++x) {
            // Red and blue change places, since libjpeg is told JCS_RGB while the source holds B,
            // G, R, A.
            row[size_t(x) * 3 + 0] = src[x * 4 + 2];
            row[size_t(x) * 3 + 1] = src[x * 4 + 1];
            row[size_t(x) * 3 + 2] = src[x * 4 + 0];
        }
        JSAMPROW rows[1] = {row};
        // Advances next_scanline, which drives the loop and selects the next source row.
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool WriteJpeg(const char *path, const VV_DC &image, int quality) {
    if (!path || !ValidImage(image)) return false;
    FilePtr file(std::fopen(path, "wb"));
    if (!file) return false;
    std::vector<uint8_t> row(size_t(image.width) * 3);
    const bool ok = Compress(file.get(), image, quality, row.data());
    // fclose stands first so that the file is closed even when compression failed.
    return std::fclose(file.release()) == 0 && ok;
}

}  // namespace vvgpu
